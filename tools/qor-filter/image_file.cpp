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

std::string lowerExtension(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

}  // namespace

ImageFormat outputFormatFor(const std::string& path) {
    const std::string ext = lowerExtension(path);
    if (ext == ".png") return ImageFormat::kPng;
    if (ext == ".ppm" || ext == ".pnm") return ImageFormat::kPpm;
    throw fileError(path, "unknown output format (use a .png or .ppm name)");
}

Image readImage(const std::string& path, int64_t maxPixels) {
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) throw fileError(path, std::string("cannot be read: ") + std::strerror(errno));
    unsigned char magic[8] = {};
    const size_t n = std::fread(magic, 1, sizeof magic, file.get());
    if (std::ferror(file.get())) throw fileError(path, std::string("cannot be read: ") + std::strerror(errno));
    std::rewind(file.get());
    static const unsigned char kPngMagic[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (n == 8 && std::memcmp(magic, kPngMagic, 8) == 0) return readPng(file.get(), path, maxPixels);
    if (n >= 2 && magic[0] == 'P' && (magic[1] == '6' || magic[1] == '5'))
        return readPpm(file.get(), path, maxPixels);
    if (n == 0) throw fileError(path, "empty file, not an image");
    throw fileError(path, "not a PNG or binary PPM image");
}

bool writeImage(const std::string& path, const Image& image) {
    const ImageFormat format = outputFormatFor(path);
    OutputFile file(path);
    if (format == ImageFormat::kPng) {
        if (!writePng(file.stream(), path, image)) return false;
    } else if (!writePpm(file.stream(), image)) {
        throw fileError(path, std::string("cannot be written: ") + std::strerror(errno));
    }
    file.commit();
    return true;
}

}  // namespace qor::tool
