// The kinds of frame the benchmarks run on: what users render is mostly not
// noise. Flat areas, smooth gradients and photographs put many windows where
// every value is equal or the quotient lands on a whole number, which costs
// some paths far more than random bytes do.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "standin/rgb_image.h"

namespace qor::bench {

enum class FrameKind {
    kNoise,     // seeded pseudo-random bytes
    kUniform,   // one colour everywhere
    kGradient,  // red across, green down, blue along the diagonal
    kRose,      // ImageMagick's built-in "rose:" picture scaled up
    kLogo,      // ImageMagick's built-in "logo:" picture scaled up
};

// Every kind, in the order tables list them.
const std::vector<FrameKind>& frameKinds();

// "noise", "uniform", "gradient", "rose", "logo": as benchmark names and
// the table script print them.
const char* frameKindName(FrameKind kind);

// A width x height frame of that kind. The pictures come from the files the
// build made (bench/CMakeLists.txt) at 1920x1080; other sizes take their
// top-left corner, tiled where the size is larger. Exits with a message when
// a picture's file is missing or short: the numbers would mean nothing.
standin::RgbImage makeFrame(FrameKind kind, int32_t width, int32_t height);

}  // namespace qor::bench
