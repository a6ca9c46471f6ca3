// libpng reports errors by longjmp. The functions that call it hold only
// plain locals across setjmp and write their results through pointers into
// objects owned by their callers, so no C++ destructor is ever jumped over.
#include "tools/qor-filter/png_io.h"

#include <png.h>

#include <csetjmp>
#include <string>
#include <vector>

#include "tools/qor-filter/interrupt.h"
#include "tools/qor-filter/tool_error.h"

namespace qor::tool {

namespace {

// What libpng's error callback leaves for the caller after its longjmp.
struct PngFailure {
    char message[200] = "";
    bool tooLarge = false;
};

void onPngError(png_structp png, png_const_charp message) {
    auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    std::snprintf(failure->message, sizeof failure->message, "%s", message ? message : "unknown error");
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

struct ReadHeader {
    png_uint_32 width = 0, height = 0;
    int channels = 0;  // after the transformations: 3 or 4
};

// Reads the header, sets the transformations to 8-bit RGB(A), and on success
// leaves the decoder ready for the rows. Returns false after a libpng error.
bool readHeader(png_structp png, png_infop info, FILE* file, int64_t maxPixels, ReadHeader* header,
                PngFailure* failure) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    // The tool's own pixel limit is the guard; libpng's smaller default
    // width and height limits would refuse images the tool can handle.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_read_info(png, info);
    header->width = png_get_image_width(png, info);
    header->height = png_get_image_height(png, info);
    if (int64_t(header->width) * int64_t(header->height) > maxPixels) {
        failure->tooLarge = true;
        return false;
    }
    const int colourType = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (depth == 16) png_set_scale_16(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    header->channels = png_get_channels(png, info);
    return header->channels == 3 || header->channels == 4;
}

bool readRows(png_structp png, png_infop info, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    png_read_end(png, info);
    return true;
}

// Moves the alpha of 4-channel pixels into its own plane and packs the RGB
// values to the front of the same buffer.
void splitAlpha(std::vector<uint8_t>& pixels, std::vector<uint8_t>& alpha, size_t count) {
    alpha.resize(count);
    for (size_t i = 0; i < count; ++i) {
        pixels[3 * i] = pixels[4 * i];
        pixels[3 * i + 1] = pixels[4 * i + 1];
        pixels[3 * i + 2] = pixels[4 * i + 2];
        alpha[i] = pixels[4 * i + 3];
    }
    pixels.resize(3 * count);
    pixels.shrink_to_fit();
}

bool writeAll(png_structp png, png_infop info, FILE* file, const Image* image, std::vector<uint8_t>* row,
              bool* cancelled) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    const bool alpha = image->hasAlpha();
    png_set_IHDR(png, info, png_uint_32(image->width), png_uint_32(image->height), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // A lighter level than zlib's default: batches spend much of their time here.
    png_set_compression_level(png, 4);
    png_write_info(png, info);
    const size_t w = size_t(image->width);
    for (int32_t y = 0; y < image->height; ++y) {
        if (interrupted()) {
            *cancelled = true;
            return true;
        }
        const uint8_t* source = image->at(0, y);
        if (alpha) {
            const uint8_t* a = &image->alpha[size_t(y) * w];
            for (size_t x = 0; x < w; ++x) {
                (*row)[4 * x] = source[3 * x];
                (*row)[4 * x + 1] = source[3 * x + 1];
                (*row)[4 * x + 2] = source[3 * x + 2];
                (*row)[4 * x + 3] = a[x];
            }
            png_write_row(png, row->data());
        } else {
            png_write_row(png, source);
        }
    }
    png_write_end(png, info);
    return true;
}

}  // namespace

Image readPng(FILE* file, const std::string& name, int64_t maxPixels) {
    PngFailure failure;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &failure, onPngError, onPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        throw fileError(name, "out of memory for the PNG decoder");
    }
    struct Destroy {
        png_structp* png;
        png_infop* info;
        ~Destroy() { png_destroy_read_struct(png, info, nullptr); }
    } destroy{&png, &info};

    ReadHeader header;
    if (!readHeader(png, info, file, maxPixels, &header, &failure)) {
        if (failure.tooLarge)
            throw fileError(name, std::to_string(header.width) + "x" + std::to_string(header.height) +
                                      " is more than the limit of " + std::to_string(maxPixels) +
                                      " pixels (--max-pixels)");
        throw fileError(name, failure.message[0] ? std::string("not a valid PNG image: ") + failure.message
                                                 : "unsupported PNG layout");
    }
    if (header.width > 0x7fffffffu || header.height > 0x7fffffffu)
        throw fileError(name, "PNG image too large");

    Image image;
    image.width = int32_t(header.width);
    image.height = int32_t(header.height);
    const size_t count = size_t(header.width) * size_t(header.height);
    const size_t stride = size_t(header.channels) * size_t(header.width);
    image.rgb.resize(count * size_t(header.channels));
    std::vector<png_bytep> rows(header.height);
    for (size_t y = 0; y < rows.size(); ++y) rows[y] = image.rgb.data() + y * stride;
    if (!readRows(png, info, rows.data()))
        throw fileError(name, std::string("truncated or damaged PNG image: ") + failure.message);
    if (header.channels == 4) splitAlpha(image.rgb, image.alpha, count);
    return image;
}

bool writePng(FILE* file, const std::string& name, const Image& image) {
    PngFailure failure;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, onPngError, onPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw fileError(name, "out of memory for the PNG encoder");
    }
    struct Destroy {
        png_structp* png;
        png_infop* info;
        ~Destroy() { png_destroy_write_struct(png, info); }
    } destroy{&png, &info};

    std::vector<uint8_t> row(image.hasAlpha() ? 4 * size_t(image.width) : 0);
    bool cancelled = false;
    if (!writeAll(png, info, file, &image, &row, &cancelled))
        throw fileError(name, std::string("cannot be written: ") + failure.message);
    return !cancelled;
}

}  // namespace qor::tool
