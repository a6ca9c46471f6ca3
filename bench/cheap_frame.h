// The cheapest host a frame can have, for benchmarks: fetchLine returns a
// pointer into planes prepared up front, putPixel copies three bytes into an
// interleaved output image. Nothing is checked or recorded.
//
// The callbacks are compiled in cheap_frame.cpp, apart from everything that
// calls them, so neither the module's loop nor the floor loop can inline
// them: each call costs what a call through the host's pointers costs.
#pragma once

#include <cstdint>
#include <vector>

#include "interface/host_records.h"
#include "standin/rgb_image.h"

namespace qor::bench {

class CheapFrame {
public:
    // The pixels of `image`, split into one plane line per channel and line.
    explicit CheapFrame(const standin::RgbImage& image);
    CheapFrame(const CheapFrame&) = delete;
    CheapFrame& operator=(const CheapFrame&) = delete;

    // The frame's FrameAccess, bound to this frame until another CheapFrame
    // binds (the callbacks carry no context, like the host's); no monitor.
    const FrameAccess& bind();

    int64_t pixels() const { return int64_t(width_) * height_; }
    const std::vector<uint8_t>& output() const { return output_; }

private:
    int32_t width_, height_;
    std::vector<uint8_t> planes_;        // line y, channel c at (3 * y + c) * width
    std::vector<const uint8_t*> lines_;  // [3 * y + c]
    std::vector<uint8_t> output_;        // 3 bytes per pixel, row by row
    FrameAccess access_{};
};

}  // namespace qor::bench
