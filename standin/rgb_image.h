// An 8-bit RGB image held in memory, pixels interleaved R, G, B, row by row.
#pragma once

#include <cstdint>
#include <vector>

namespace qor::standin {

struct RgbImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;  // 3 * width * height bytes

    RgbImage() = default;
    RgbImage(int32_t w, int32_t h) : width(w), height(h), pixels(3 * size_t(w > 0 ? w : 0) * size_t(h > 0 ? h : 0)) {}

    uint8_t* at(int32_t x, int32_t y) { return &pixels[3 * (size_t(y) * size_t(width) + size_t(x))]; }
    const uint8_t* at(int32_t x, int32_t y) const {
        return &pixels[3 * (size_t(y) * size_t(width) + size_t(x))];
    }
    bool operator==(const RgbImage&) const = default;
};

}  // namespace qor::standin
