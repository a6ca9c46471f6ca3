// Image files in and out, through OpenImageIO: the tool's one door to image
// formats (see image_formats.h for the list).
//
// Reading gives the 8-bit RGB (and alpha) the module filters, converted by
// the rule of depth_conversion.h, with the rest of the file kept beside it.
// Writing puts the filtered RGB back into the input's own layout: its depth
// where the output format holds it, its alpha and extra channels, its ICC
// profile and metadata. Whatever is converted or cannot be kept is said in
// a notice, one sentence each, for the caller to show.
//
// Formats are named by a usual file extension ("png", "exr", "tif"), and
// "-" names stdin or stdout.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/qor-filter/image.h"
#include "tools/qor-filter/image_formats.h"

namespace qor::tool {

// The name "-": stdin as an input, stdout as an output.
constexpr const char* kStandardStream = "-";

// The zlib level of PNG files unless --compression says otherwise: chosen by
// measurement (README), fast and still smaller than vips's default output.
constexpr int kDefaultPngCompression = 2;

struct WriteSettings {
    int pngCompression = kDefaultPngCompression;  // 0 (none) to 9 (smallest)
    int threads = 0;  // threads one PNG may deflate on; 0: one per core
};

// The usual extension of every format this build writes ("png", "exr", ...).
const std::vector<std::string>& writableFormats();

// Whether `format` (an extension or a format's name, any case, without the
// dot) is one this build writes.
bool canWriteFormat(const std::string& format);

// The format a destination's name asks for: its extension, lower case,
// without the dot; empty when it has none. It may be one this build does
// not write.
std::string formatOfName(const std::string& path);

// Whether a folder's file named `path` is taken as a picture to read, by
// its extension.
bool isReadableImageName(const std::string& path);

// How the messages name `path` ("stdin" for "-").
std::string displayName(const std::string& path);

// Reads the image file `path`, or stdin for "-". Its format is told by its
// first bytes (TGA, which has none, by its name); a file whose content and
// name disagree (a JPEG named .png) is refused. Refuses, from the header
// and before any pixel memory is allocated, an image of more than
// `maxPixels` pixels. Throws ToolError naming `path` and the reason for a
// file that cannot be read, is of no known format, or is damaged,
// truncated or of a layout the format's reader does not take.
Image readImage(const std::string& path, int64_t maxPixels);

// The same for a file already in memory (an upload, a pipe): the format is
// told by the bytes alone, or by `name`'s extension for TGA. `name` names
// the image in messages.
Image readImageBuffer(const uint8_t* data, size_t size, const std::string& name, int64_t maxPixels);

// Writes `image` to `path` in `format` (empty: the format of the name),
// whole or not at all (a temporary file beside it, renamed); "-" writes to
// stdout, which needs a format. Appends to `notices` (may be null) what the
// output format could not keep. Returns false, with nothing at `path`, when
// the tool was interrupted part way. Throws ToolError naming `path` for a
// format this build does not write or a failed write.
bool writeImage(const std::string& path, const Image& image, const std::string& format = "",
                const WriteSettings& settings = {}, std::vector<std::string>* notices = nullptr);

// Encodes `image` in `format` into memory, for a stream or an answer.
// `name` names it in messages. Throws ToolError when encoding fails.
std::vector<uint8_t> encodeImage(const ImageFormat& format, const Image& image, const std::string& name,
                                 const WriteSettings& settings = {}, std::vector<std::string>* notices = nullptr);

// What reading `image` converted (empty for an image made in memory).
const std::vector<std::string>& readNotices(const Image& image);

}  // namespace qor::tool
