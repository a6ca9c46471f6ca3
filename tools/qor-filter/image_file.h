// Image files by name: the format read is told by the file's first bytes,
// the format written by the destination's extension or, for stdout, by a
// format name. Formats are named by their usual file extension ("png",
// "ppm"), and "-" names stdin or stdout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/qor-filter/image.h"

namespace qor::tool {

// The name "-": stdin as an input, stdout as an output.
constexpr const char* kStandardStream = "-";

// The formats this build writes, by extension, lower case.
const std::vector<std::string>& writableFormats();

// Whether `format` (an extension, any case, without the dot) is one this
// build writes.
bool canWriteFormat(const std::string& format);

// The format a destination's name asks for: its extension, lower case,
// without the dot, with "pnm" taken as "ppm"; empty when it has none. The
// format may be one this build does not write.
std::string formatOfName(const std::string& path);

// Whether a folder's file named `path` is taken as a picture to read, by
// its extension.
bool isReadableImageName(const std::string& path);

// How the messages name `path` ("stdin" for "-").
std::string displayName(const std::string& path);

// Reads a PNG, PPM or PGM file, or stdin for "-". Throws ToolError naming
// `path` when it cannot be opened, is not one of these, is damaged or
// truncated, or has more than `maxPixels` pixels (refused before its pixels
// are allocated).
Image readImage(const std::string& path, int64_t maxPixels);

// Writes `image` to `path` in `format` (empty: the format of the name), whole
// or not at all (a temporary file renamed); "-" writes to stdout, which
// needs a format. Returns false, with nothing at `path`, when the tool was
// interrupted part way. Throws ToolError naming `path` when it cannot be
// written or the format is not one this build writes.
bool writeImage(const std::string& path, const Image& image, const std::string& format = "");

}  // namespace qor::tool
