// Image files by name: the format read is told by the file's first bytes,
// the format written by the destination's extension.
#pragma once

#include <cstdint>
#include <string>

#include "tools/qor-filter/image.h"

namespace qor::tool {

enum class ImageFormat { kPng, kPpm };

// The format for writing `path`: ".png" or ".ppm"/".pnm" (any case).
// Throws ToolError naming the path for any other extension.
ImageFormat outputFormatFor(const std::string& path);

// Reads a PNG, PPM or PGM file. Throws ToolError naming `path` when it cannot
// be opened, is not one of these, is damaged or truncated, or has more than
// `maxPixels` pixels (refused before its pixels are allocated).
Image readImage(const std::string& path, int64_t maxPixels);

// Writes `image` to `path` whole or not at all (a temporary file renamed).
// Returns false, with nothing at `path`, when the tool was interrupted part
// way. Throws ToolError naming `path` when it cannot be written.
bool writeImage(const std::string& path, const Image& image);

}  // namespace qor::tool
