// Binary PPM (P6) in and out; binary PGM (P5) is read as grey RGB.
// Samples of more than 8 bits (maxval above 255) and maxvals below 255 are
// scaled to 0..255 with rounding on reading; writing is always maxval 255.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/qor-filter/image.h"

namespace qor::tool {

// Reads a P6 or P5 image from `file` (positioned at its start); `name` names
// it in messages. Refuses an image of more than `maxPixels` pixels before
// allocating its pixels. Throws ToolError for a malformed header, a maxval
// outside 1..65535 or a truncated raster.
Image readPpm(FILE* file, const std::string& name, int64_t maxPixels);

// Writes the RGB of `image` as P6 (a PPM has no alpha). Returns false when
// a write failed.
bool writePpm(FILE* file, const Image& image);

}  // namespace qor::tool
