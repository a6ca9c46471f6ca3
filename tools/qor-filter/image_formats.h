// The image file formats qor-filter knows: how each is recognised (by its
// name and by its first bytes), and what each can hold when it is written.
//
// Reading and writing go through OpenImageIO; this table is the tool's own
// knowledge of which of OpenImageIO's formats it offers, and what a file of
// each format keeps, so that nothing is dropped or narrowed without a notice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qor::tool {

// Sample types the tool reads into and writes from.
enum class SampleType { kUint8, kUint16, kUint32, kHalf, kFloat };

struct ImageFormat {
    const char* name;        // as the user sees it: "PNG", "OpenEXR", ...
    const char* oiioName;    // OpenImageIO's format name: "png", "openexr", ...
    std::vector<const char*> extensions;  // lower case, with the dot; the first is the usual one
    bool writable;
    std::vector<SampleType> depths;  // what a written file can hold, narrowest first; empty if not writable
    bool holdsGrey;    // one colour channel; otherwise grey is written as R = G = B
    bool holdsAlpha;
    bool holdsExtraChannels;  // channels beyond colour and alpha
    bool holdsIcc;            // an ICC profile
};

// Every format the tool reads, in the order `--help` lists them.
const std::vector<ImageFormat>& imageFormats();

// The format whose extension `path` has (any case), or null.
const ImageFormat* formatForName(const std::string& path);

// The format the bytes [data, data + size) begin like, or null when they
// begin like none (TGA has no signature and is known by name alone).
const ImageFormat* formatForContent(const uint8_t* data, size_t size);

// The format for writing `path`, by its extension. Throws ToolError naming
// the path when the extension is unknown or names a format read only.
const ImageFormat& outputFormatFor(const std::string& path);

// A writable format by its name or one of its extensions without the dot
// ("png", "exr", "TIFF"); null when there is none.
const ImageFormat* writableFormatNamed(const std::string& name);

// "png, exr, tif, ...": the usual extension of every writable format.
std::string writableFormatList();

// Bits of one sample of `type`: 8, 16, 32, 16 (half) or 32.
int sampleBits(SampleType type);
bool isFloat(SampleType type);

}  // namespace qor::tool
