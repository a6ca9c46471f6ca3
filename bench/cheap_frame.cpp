#include "bench/cheap_frame.h"

#include <cstring>
#include <random>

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

CheapFrame::CheapFrame(int32_t width, int32_t height, uint32_t seed)
    : width_(width),
      height_(height),
      planes_(3 * size_t(width) * size_t(height)),
      lines_(3 * size_t(height)),
      output_(3 * size_t(width) * size_t(height)) {
    std::mt19937 random(seed);
    for (uint8_t& v : planes_) v = static_cast<uint8_t>(random() >> 24);
    for (size_t i = 0; i < lines_.size(); ++i) lines_[i] = planes_.data() + i * size_t(width);
    access_.width = width;
    access_.height = height;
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
