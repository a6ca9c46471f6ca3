#include "bench/cheap_frame.h"

#include <cstring>

namespace qor::bench {

namespace {

// What the callbacks work on: the frame bound last.
const uint8_t* const* boundLines = nullptr;
uint8_t* boundOutput = nullptr;
int32_t boundWidth = 0;

const uint8_t* fetchLine(int32_t type, int32_t line) {
    return boundLines[3 * line + (type - kRedChannel)];
}

void putPixel(int32_t column, int32_t line, const uint8_t* rgb) {
    std::memcpy(boundOutput + 3 * (size_t(line) * size_t(boundWidth) + size_t(column)), rgb, 3);
}

}  // namespace

CheapFrame::CheapFrame(const standin::RgbImage& image)
    : width_(image.width),
      height_(image.height),
      planes_(image.pixels.size()),
      lines_(3 * size_t(image.height)),
      output_(image.pixels.size()) {
    const size_t width = size_t(width_);
    for (int32_t y = 0; y < height_; ++y)
        for (int c = 0; c < 3; ++c) {
            uint8_t* line = planes_.data() + (3 * size_t(y) + size_t(c)) * width;
            for (size_t x = 0; x < width; ++x) line[x] = image.at(int32_t(x), y)[c];
            lines_[3 * size_t(y) + size_t(c)] = line;
        }
    access_.width = width_;
    access_.height = height_;
    access_.fetchLine = fetchLine;
    access_.putPixel = putPixel;
    access_.progress = nullptr;
}

const FrameAccess& CheapFrame::bind() {
    boundLines = lines_.data();
    boundOutput = output_.data();
    boundWidth = width_;
    return access_;
}

}  // namespace qor::bench
