// PNG files through libpng: 8-bit RGB and RGBA in and out.
//
// On reading, grey, grey with alpha, palette and 16-bit images become 8-bit
// RGB, with alpha when the file has an alpha channel or a transparency
// chunk; interlaced files are read whole.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/qor-filter/image.h"

namespace qor::tool {

// Reads a PNG from `file` (positioned at its start); `name` names it in
// messages. Refuses, before any pixel memory is allocated, an image of more
// than `maxPixels` pixels. Throws ToolError naming `name` and the reason for
// anything that is not a whole, valid PNG.
Image readPng(FILE* file, const std::string& name, int64_t maxPixels);

// Writes `image` as an 8-bit RGB or RGBA PNG to `file`. Returns false, with
// the file incomplete, when the tool was interrupted part way; throws
// ToolError naming `name` when libpng reports a failure.
bool writePng(FILE* file, const std::string& name, const Image& image);

}  // namespace qor::tool
