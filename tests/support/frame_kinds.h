// Frames like the ones users render, for the differential tests: flat
// areas, linear ramps, two colours, and real pictures. On such frames many
// quotients land exactly on whole numbers, or all nine values of a window
// are equal, which noise almost never gives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "standin/rgb_image.h"

namespace qor::testing {

// A linear ramp: along x (`across`) or y, rising or falling, each channel
// moving by slope = numerator / 8 per pixel from its own start, folded back
// at 0 and 255 so that it stays linear between the folds.
struct Ramp {
    bool across;
    bool rising;
    int32_t slopeEighths;  // 1 (1/8 a pixel) to 64 (8 a pixel)
};
standin::RgbImage rampImage(int32_t width, int32_t height, const Ramp& ramp);

// Every ramp of the differential tests: both axes, both directions, slopes
// 1/8, 1/4, 1/2, 1, 2, 4 and 8.
std::vector<Ramp> everyRamp();

// Runs of two colours in a seeded pattern: runs of 1 to 12 pixels, so some
// windows hold one colour, some both.
standin::RgbImage twoColourImage(int32_t width, int32_t height, const uint8_t (&a)[3], const uint8_t (&b)[3],
                                 uint32_t seed);

// A real picture the build made with ImageMagick into the test folder
// (tests/CMakeLists.txt): "rose" (its built-in photograph, 70x46) or
// "logo" (its built-in drawing, scaled to 320x240). Empty when the file is
// missing or short, which the caller must treat as a failure.
standin::RgbImage testPicture(const std::string& name);

}  // namespace qor::testing
