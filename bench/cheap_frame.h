// The cheapest host a frame can have, for benchmarks: fetchLine returns a
// pointer into planes prepared up front, putPixel copies three bytes into an
// interleaved output image. Nothing is checked or recorded.
//
// The callbacks are compiled in cheap_frame.cpp, apart from everything that
// calls them, so neither the module's loop nor the floor loop can inline
// them: each call costs what a call through the host's pointers costs.
//
// A frame may hold several copies of its planes and output. Repeating one
// copy keeps its bytes in the shared cache from one call to the next, which
// no real host does: it renders a fresh frame each time. Rotating through
// copies that together exceed the last-level cache (freshCopies) makes every
// call read and write memory the previous calls have pushed out.
#pragma once

#include <cstdint>
#include <vector>

#include "interface/host_records.h"
#include "standin/rgb_image.h"

namespace qor::bench {

class CheapFrame {
public:
    // The pixels of `image`, split into one plane line per channel and line,
    // `copies` times over, each copy with its own output.
    explicit CheapFrame(const standin::RgbImage& image, int32_t copies = 1);
    CheapFrame(const CheapFrame&) = delete;
    CheapFrame& operator=(const CheapFrame&) = delete;

    // The frame's FrameAccess, bound to its first copy until another
    // CheapFrame binds or bindNext is called (the callbacks carry no
    // context, like the host's); no monitor.
    const FrameAccess& bind();
    // Binds the copy after the one bound, the first after the last. The
    // FrameAccess stays the same; only what its callbacks read and write
    // moves.
    void bindNext();

    int64_t pixels() const { return int64_t(width_) * height_; }
    int32_t copies() const { return copies_; }
    // The first copy's output.
    std::vector<uint8_t> output() const;

private:
    void bindCopy(int32_t copy);

    int32_t width_, height_, copies_;
    int32_t bound_ = 0;
    size_t copyBytes_;                   // 3 bytes per pixel, for the planes and for the output
    std::vector<uint8_t> planes_;        // copy k, line y, channel c at k * copyBytes_ + (3 * y + c) * width
    std::vector<const uint8_t*> lines_;  // [3 * (k * height + y) + c]
    std::vector<uint8_t> output_;        // copy k at k * copyBytes_, 3 bytes per pixel, row by row
    FrameAccess access_{};
};

// How many copies of a width x height frame, planes and output, add up to
// more than 64 MiB, twice the 32 MiB of L3 of the machines the table runs
// on, so that a copy is gone from the cache by the time it comes round
// again: 6 for 1080p. At least 2; at most 256 (small frames).
int32_t freshCopies(int32_t width, int32_t height);

}  // namespace qor::bench
