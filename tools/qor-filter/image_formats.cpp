// Signatures are the formats' own magic numbers; TGA has none and is taken
// by its name only. The depths are those OpenImageIO's writers store as
// given, without narrowing them to another type.
#include "tools/qor-filter/image_formats.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "tools/qor-filter/tool_error.h"

namespace qor::tool {

namespace {

using enum SampleType;

std::string lower(std::string text) {
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // a plain char holds for bytes above 0x7f where char is signed.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::string lowerExtension(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    // A dot before the last slash belongs to a folder: "shots.v2/frame" has its dot at 5 and its
    // slash at 8, so it has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    // The dot stays in the result, so "a/B.TIF" gives ".tif", spelled as the table spells its
    // extensions.
    return lower(path.substr(dot));
}

// The length is passed in because some signatures contain zero bytes, where strlen would stop
// early. The size test comes first so that short data is never read past its end.
bool startsWith(const uint8_t* data, size_t size, const char* magic, size_t length) {
    return size >= length && std::memcmp(data, magic, length) == 0;
}

}  // namespace

// The table is built once, on the first call, and lives until the program ends, so the pointers
// and references the lookups below hand out stay valid.
const std::vector<ImageFormat>& imageFormats() {
    // clang-format off
    static const std::vector<ImageFormat> formats = {
        {"PNG", "png", {".png"}, true, {kUint8, kUint16}, true, true, false, true},
        {"OpenEXR", "openexr", {".exr"}, true, {kHalf, kFloat, kUint32}, true, true, true, true},
        {"TIFF", "tiff", {".tif", ".tiff"}, true, {kUint8, kUint16, kUint32, kHalf, kFloat}, true, true, true, true},
        {"TGA", "targa", {".tga"}, true, {kUint8}, true, true, false, false},
        {"JPEG", "jpeg", {".jpg", ".jpeg"}, true, {kUint8}, true, false, false, true},
        {"BMP", "bmp", {".bmp"}, true, {kUint8}, false, true, false, false},
        {"DPX", "dpx", {".dpx"}, true, {kUint8, kUint16}, false, true, false, false},
        {"PPM", "pnm", {".ppm", ".pgm", ".pnm"}, true, {kUint8, kUint16}, true, false, false, false},
        {"PAM", "pam", {".pam"}, true, {kUint8, kUint16}, true, true, false, false},
        {"WebP", "webp", {".webp"}, true, {kUint8}, false, true, false, false},
        {"HDR", "hdr", {".hdr"}, true, {kFloat}, false, false, false, false},
        {"GIF", "gif", {".gif"}, false, {}, true, true, false, false},
    };
    // clang-format on
    return formats;
}

const ImageFormat* formatForName(const std::string& path) {
    const std::string ext = lowerExtension(path);
    if (ext.empty()) return nullptr;
    for (const ImageFormat& f : imageFormats())
        for (const char* e : f.extensions)
            if (ext == e) return &f;
    return nullptr;
}

const ImageFormat* formatForContent(const uint8_t* data, size_t size) {
    // Finds a row by its OpenImageIO name, so rows can be reordered freely; a name missing from
    // the table gives null, the same answer as unknown content.
    const auto named = [](const char* oiioName) -> const ImageFormat* {
        for (const ImageFormat& f : imageFormats())
            if (std::strcmp(f.oiioName, oiioName) == 0) return &f;
        return nullptr;
    };
    if (startsWith(data, size, "\x89PNG\r\n\x1a\n", 8)) return named("png");
    if (startsWith(data, size, "\x76\x2f\x31\x01", 4)) return named("openexr");
    // II marks little-endian and MM big-endian files; the star (42) is classic TIFF and the plus
    // (43) BigTIFF.
    if (startsWith(data, size, "II*\0", 4) || startsWith(data, size, "MM\0*", 4) ||
        startsWith(data, size, "II+\0", 4) || startsWith(data, size, "MM\0+", 4))
        return named("tiff");
    if (startsWith(data, size, "\xff\xd8\xff", 3)) return named("jpeg");
    if (startsWith(data, size, "BM", 2)) return named("bmp");
    if (startsWith(data, size, "SDPX", 4) || startsWith(data, size, "XPDS", 4)) return named("dpx");
    if (startsWith(data, size, "GIF87a", 6) || startsWith(data, size, "GIF89a", 6)) return named("gif");
    // Other kinds of file, such as WAV, also start with RIFF, so bytes 8 to 11 decide. The size
    // test must precede that memcmp, which reads up to byte 11.
    if (size >= 12 && startsWith(data, size, "RIFF", 4) && std::memcmp(data + 8, "WEBP", 4) == 0)
        return named("webp");
    if (startsWith(data, size, "#?RADIANCE", 10) || startsWith(data, size, "#?RGBE", 6)) return named("hdr");
    if (startsWith(data, size, "P7", 2)) return named("pam");
    // P7 has its own row and is outside this range. Pf and PF, the float variants, count as pnm
    // too.
    if (size >= 2 && data[0] == 'P' && ((data[1] >= '1' && data[1] <= '6') || data[1] == 'f' || data[1] == 'F'))
        return named("pnm");
    return nullptr;
}

const ImageFormat& outputFormatFor(const std::string& path) {
    const ImageFormat* format = formatForName(path);
    if (!format) throw fileError(path, "unknown output format (use a name ending in one of: " + writableFormatList() + ")");
    // GIF gets this far: its extension is known, but its row is not writable.
    if (!format->writable)
        throw fileError(path, std::string(format->name) + " is read, not written (write one of: " +
                                  writableFormatList() + ")");
    return *format;
}

const ImageFormat* writableFormatNamed(const std::string& name) {
    const std::string wanted = lower(name);
    for (const ImageFormat& f : imageFormats()) {
        if (!f.writable) continue;
        if (wanted == lower(f.name) || wanted == f.oiioName) return &f;
        // Adding 1 to the pointer skips the dot, so ".exr" is compared as "exr".
        for (const char* e : f.extensions)
            if (wanted == e + 1) return &f;
    }
    return nullptr;
}

std::string writableFormatList() {
    std::string list;
    for (const ImageFormat& f : imageFormats()) {
        if (!f.writable) continue;
        if (!list.empty()) list += ", ";
        list += f.extensions.front() + 1;
    }
    return list;
}

int sampleBits(SampleType type) {
    // With no default case, compilers can warn when a new sample type is not handled here.
    switch (type) {
        case kUint8: return 8;
        case kUint16: case kHalf: return 16;
        case kUint32: case kFloat: return 32;
    }
    return 0;
}

// Needed beside sampleBits, which gives 32 for both kUint32 and kFloat.
bool isFloat(SampleType type) { return type == kHalf || type == kFloat; }

}  // namespace qor::tool
