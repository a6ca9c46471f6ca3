#include "bench/cheap_frame.h"

#include <algorithm>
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

CheapFrame::CheapFrame(const standin::RgbImage& image, int32_t copies)
    : width_(image.width),
      height_(image.height),
      copies_(std::max(copies, 1)),
      copyBytes_(image.pixels.size()),
      planes_(size_t(copies_) * copyBytes_),
      lines_(size_t(copies_) * 3 * size_t(image.height)),
      output_(size_t(copies_) * copyBytes_) {
    const size_t width = size_t(width_);
    for (int32_t k = 0; k < copies_; ++k)
        for (int32_t y = 0; y < height_; ++y)
            for (int c = 0; c < 3; ++c) {
                uint8_t* line = planes_.data() + size_t(k) * copyBytes_ + (3 * size_t(y) + size_t(c)) * width;
                for (size_t x = 0; x < width; ++x) line[x] = image.at(int32_t(x), y)[c];
                lines_[3 * (size_t(k) * size_t(height_) + size_t(y)) + size_t(c)] = line;
            }
    access_.width = width_;
    access_.height = height_;
    access_.fetchLine = fetchLine;
    access_.putPixel = putPixel;
    access_.progress = nullptr;
}

void CheapFrame::bindCopy(int32_t copy) {
    bound_ = copy;
    boundLines = lines_.data() + 3 * size_t(copy) * size_t(height_);
    boundOutput = output_.data() + size_t(copy) * copyBytes_;
    boundWidth = width_;
}

const FrameAccess& CheapFrame::bind() {
    bindCopy(0);
    return access_;
}

void CheapFrame::bindNext() { bindCopy(bound_ + 1 == copies_ ? 0 : bound_ + 1); }

std::vector<uint8_t> CheapFrame::output() const {
    return std::vector<uint8_t>(output_.begin(), output_.begin() + std::ptrdiff_t(copyBytes_));
}

int32_t freshCopies(int32_t width, int32_t height) {
    const double copyBytes = 2.0 * 3.0 * double(width) * double(height);  // planes and output
    const double wanted = 64.0 * 1024 * 1024 / copyBytes;
    return int32_t(std::clamp(wanted + 1.0, 2.0, 256.0));
}

}  // namespace qor::bench
