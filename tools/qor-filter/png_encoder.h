// A PNG encoder built for speed: one fixed row filter and zlib's deflate
// spread over threads, each thread compressing its own band of rows into
// a piece of one zlib stream (the way pigz does: every band but the last
// ends on a byte boundary with a sync flush, and starts with the previous
// band's last 32 KiB as its dictionary, so the bands together compress
// nearly as well as one stream).
//
// OpenImageIO's PNG writer goes through libpng, one thread and adaptive
// filters; writing was most of the tool's time on a frame (README).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qor::tool {

struct PngText {
    std::string keyword;  // 1 to 79 Latin-1 characters
    std::string text;     // UTF-8: written as tEXt when ASCII, else iTXt
};

struct PngPicture {
    int width = 0;
    int height = 0;
    int channels = 3;  // 1 grey, 2 grey + alpha, 3 RGB, 4 RGB + alpha
    int bits = 8;      // 8 or 16; 16-bit samples are in native byte order
    const uint8_t* samples = nullptr;  // interleaved, row by row
    std::vector<uint8_t> iccProfile;   // iCCP, when not empty
    bool srgb = false;                 // an sRGB chunk (when there is no ICC profile)
    double gamma = 0;                  // a gAMA chunk of 1 / gamma, when above 0 (and not sRGB)
    double pixelsPerMetreX = 0, pixelsPerMetreY = 0;  // a pHYs chunk, when both are above 0
    std::vector<PngText> texts;
};

struct PngEncoding {
    int level = 2;    // zlib level, 0 to 9
    int threads = 1;  // bands compressed at once
};

// The PNG file of `picture`. Returns an empty vector when `stop()` (may be
// null) answered true between two bands; throws std::bad_alloc when out of
// memory and ToolError when zlib fails.
std::vector<uint8_t> encodePng(const PngPicture& picture, const PngEncoding& encoding, bool (*stop)() = nullptr);

}  // namespace qor::tool
