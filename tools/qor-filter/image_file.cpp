// Dispatch by content on reading (a misnamed file still reads) and by name
// on writing (the user says which format they want).
#include "tools/qor-filter/image_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "tools/qor-filter/output_file.h"
#include "tools/qor-filter/png_io.h"
#include "tools/qor-filter/ppm_io.h"
#include "tools/qor-filter/tool_error.h"

namespace qor::tool {

namespace {

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::string lowerExtension(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return lowered(path.substr(dot + 1));
}

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using FileHandle = std::unique_ptr<FILE, FileCloser>;

// stdin, read whole into memory so the readers can look at its first bytes
// and start again, as they do with a file. The buffer must outlive the
// stream made over it. No image of `maxPixels` pixels takes more than eight
// bytes a pixel (16-bit RGBA, uncompressed) and some headers, so an endless
// stream is refused at that size rather than filling the memory.
FileHandle standardInput(std::string& bytes, int64_t maxPixels) {
    const uint64_t limit = uint64_t(std::min<int64_t>(maxPixels, int64_t(1) << 40)) * 8 + (uint64_t(1) << 20);
    char block[65536];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, stdin)) > 0) {
        bytes.append(block, n);
        if (bytes.size() > limit)
            throw fileError("stdin", "more bytes than any image within the limit of " + std::to_string(maxPixels) +
                                         " pixels");
    }
    if (std::ferror(stdin)) throw fileError("stdin", std::string("cannot be read: ") + std::strerror(errno));
    if (bytes.empty()) throw fileError("stdin", "empty, not an image");
    FileHandle file(fmemopen(bytes.data(), bytes.size(), "rb"));
    if (!file) throw fileError("stdin", "out of memory");
    return file;
}

// Writes `image` in `format` to `file`; false when interrupted part way.
bool writeTo(FILE* file, const std::string& name, const Image& image, const std::string& format) {
    if (format == "png") return writePng(file, name, image);
    if (!writePpm(file, image)) throw fileError(name, std::string("cannot be written: ") + std::strerror(errno));
    return true;
}

}  // namespace

const std::vector<std::string>& writableFormats() {
    static const std::vector<std::string> formats = {"png", "ppm"};
    return formats;
}

bool canWriteFormat(const std::string& format) {
    const auto& formats = writableFormats();
    return std::find(formats.begin(), formats.end(), lowered(format)) != formats.end();
}

std::string formatOfName(const std::string& path) {
    const std::string ext = lowerExtension(path);
    return ext == "pnm" ? "ppm" : ext;
}

bool isReadableImageName(const std::string& path) {
    const std::string ext = lowerExtension(path);
    return ext == "png" || ext == "ppm" || ext == "pnm" || ext == "pgm";
}

std::string displayName(const std::string& path) { return path == kStandardStream ? "stdin" : path; }

Image readImage(const std::string& path, int64_t maxPixels) {
    std::string stdinBytes;
    FileHandle file =
        path == kStandardStream ? standardInput(stdinBytes, maxPixels) : FileHandle(std::fopen(path.c_str(), "rb"));
    const std::string name = displayName(path);
    if (!file) throw fileError(name, std::string("cannot be read: ") + std::strerror(errno));
    unsigned char magic[8] = {};
    const size_t n = std::fread(magic, 1, sizeof magic, file.get());
    if (std::ferror(file.get())) throw fileError(name, std::string("cannot be read: ") + std::strerror(errno));
    std::rewind(file.get());
    static const unsigned char kPngMagic[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (n == 8 && std::memcmp(magic, kPngMagic, 8) == 0) return readPng(file.get(), name, maxPixels);
    if (n >= 2 && magic[0] == 'P' && (magic[1] == '6' || magic[1] == '5'))
        return readPpm(file.get(), name, maxPixels);
    if (n == 0) throw fileError(name, "empty file, not an image");
    throw fileError(name, "not a PNG or binary PPM image");
}

bool writeImage(const std::string& path, const Image& image, const std::string& format) {
    const std::string chosen = lowered(format.empty() ? formatOfName(path) : format);
    if (!canWriteFormat(chosen)) throw fileError(path, "unknown output format (use a .png or .ppm name)");
    if (path == kStandardStream) {
        if (!writeTo(stdout, "stdout", image, chosen)) return false;
        if (std::fflush(stdout) != 0 || std::ferror(stdout))
            throw fileError("stdout", std::string("cannot be written: ") + std::strerror(errno));
        return true;
    }
    OutputFile file(path);
    if (!writeTo(file.stream(), path, image, chosen)) return false;
    file.commit();
    return true;
}

}  // namespace qor::tool
