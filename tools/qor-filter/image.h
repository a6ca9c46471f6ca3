// An image as the tool reads and writes it: 8-bit RGB, interleaved, row by
// row, with an optional 8-bit alpha plane that the module never sees, and
// what the file held beyond them (deeper samples, more channels, metadata),
// which the writer puts back around the filtered RGB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace qor::tool {

struct ImageOrigin;  // tools/qor-filter/image_origin.h

struct Image {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;    // 3 * width * height bytes: R, G, B per pixel
    std::vector<uint8_t> alpha;  // width * height bytes, or empty: no alpha
    // The file this image was read from; null for an image made in memory.
    std::shared_ptr<const ImageOrigin> origin;

    bool hasAlpha() const { return !alpha.empty(); }
    int64_t pixelCount() const { return int64_t(width) * height; }
    uint8_t* at(int32_t x, int32_t y) { return &rgb[3 * (size_t(y) * size_t(width) + size_t(x))]; }
    const uint8_t* at(int32_t x, int32_t y) const {
        return &rgb[3 * (size_t(y) * size_t(width) + size_t(x))];
    }
};

// Allocates an RGB image of the given size, black, without alpha.
inline Image blankImage(int32_t width, int32_t height) {
    Image image;
    image.width = width;
    image.height = height;
    image.rgb.assign(3 * size_t(width) * size_t(height), 0);
    return image;
}

}  // namespace qor::tool
