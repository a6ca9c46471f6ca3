// Netpbm files where OpenImageIO falls short. PAM (P7) it neither reads
// nor writes: a text header of WIDTH, HEIGHT, DEPTH, MAXVAL and TUPLTYPE
// lines ending in ENDHDR, then the samples, big-endian when MAXVAL is above
// 255. PPM and PGM it reads well, but its writer gives 16-bit images
// 8-bit headers and writes a sample at a time (a second for a 4K frame),
// so the tool writes them too: P6/P5 binary, or P3/P2 text.
//
// PAM samples come out as 8 bits (MAXVAL 255) or 16 (any other MAXVAL,
// scaled to 0..65535 with rounding), so the rest of the tool sees a PAM
// like any 8- or 16-bit file.
#pragma once

#include <OpenImageIO/imageio.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qor::tool {

struct PamHeader {
    int64_t width = 0, height = 0;
    int depth = 0;       // channels: 1 grey, 2 grey + alpha, 3 RGB, 4 RGB + alpha
    uint32_t maxval = 0;
    size_t headerSize = 0;  // bytes before the first sample
};

// Parses the header at the start of [data, data + size). Throws ToolError
// naming `name` for a malformed or incomplete header, a DEPTH outside 1..4
// or a MAXVAL outside 1..65535.
PamHeader parsePamHeader(const uint8_t* data, size_t size, const std::string& name);

// The image description (size, channels, 8 or 16 bits) that a parsed header
// gives, in the form the readers and writers take.
OIIO::ImageSpec pamSpec(const PamHeader& header);

// The samples after the header, as 8-bit or 16-bit (native-endian) values
// per pamSpec. Throws ToolError naming `name` when they are cut short.
std::vector<uint8_t> readPamSamples(const PamHeader& header, const uint8_t* data, size_t size,
                                    const std::string& name);

// A PAM file of `channels` (1 to 4; 2 and 4 with alpha last) samples of
// `bits` (8 or 16) per pixel, from native-endian `samples`.
std::vector<uint8_t> encodePam(int width, int height, int channels, int bits, const uint8_t* samples);

// A PPM (3 channels) or PGM (1) file of `bits` (8 or 16) per sample from
// native-endian `samples`: binary, or text when `ascii`.
std::vector<uint8_t> encodePnm(int width, int height, int channels, int bits, const uint8_t* samples, bool ascii);

}  // namespace qor::tool
