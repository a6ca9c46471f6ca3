/*
 * Makes frames that depend on their arguments alone, so a failing comparison can be repeated, and
 * reads prepared pictures from disk. Ramps are computed directly from the pixel position, while
 * two-colour frames draw their runs from a seeded generator. Picture loading reports failure
 * through an empty image.
 */
#include "tests/support/frame_kinds.h"

#include <cstdio>
#include <cstring>
#include <random>

namespace qor::testing {

namespace {

// t folded into 0..255: 0..255 up, 256..511 down, and so on.
uint8_t folded(int64_t t) {
    // % keeps the sign of t, hence the second step: -1 gives 509, which folds to 1.
    const int64_t m = ((t % 510) + 510) % 510;
    return static_cast<uint8_t>(m <= 255 ? m : 510 - m);
}

}  // namespace

standin::RgbImage rampImage(int32_t width, int32_t height, const Ramp& ramp) {
    standin::RgbImage image(width, height);
    // Different starts make the channels fold at different pixels.
    const int64_t starts[3] = {0, 77, 201};
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const int64_t along = ramp.across ? x : y;
            const int64_t step = ramp.rising ? along : -along;
            // Multiplying before dividing keeps the eighths: at slope 1 the first channel moves by
            // 0 at pixel 7 and by 1 at pixel 8, where the third has moved by 3.
            for (int c = 0; c < 3; ++c)
                image.at(x, y)[c] = folded(starts[c] + (step * ramp.slopeEighths * (c + 1)) / 8);
        }
    return image;
}

std::vector<Ramp> everyRamp() {
    std::vector<Ramp> ramps;
    // 2 axes, 2 directions and 7 slopes give 28 ramps.
    for (bool across : {true, false})
        for (bool rising : {true, false})
            for (int32_t eighths : {1, 2, 4, 8, 16, 32, 64}) ramps.push_back({across, rising, eighths});
    return ramps;
}

standin::RgbImage twoColourImage(int32_t width, int32_t height, const uint8_t (&a)[3], const uint8_t (&b)[3],
                                 uint32_t seed) {
    standin::RgbImage image(width, height);
    std::mt19937 random(seed);
    bool first = true;
    int32_t run = 0;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // run counts the pixels still to come after this one, so a draw of 0 to 11 gives 1 to
            // 12 pixels. Runs carry on across row ends, and neighbouring runs may draw the same
            // colour.
            if (run-- == 0) {
                first = random() % 2 == 0;
                run = static_cast<int32_t>(random() % 12);
            }
            std::memcpy(image.at(x, y), first ? a : b, 3);
        }
    return image;
}

standin::RgbImage testPicture(const std::string& name) {
    const int32_t width = name == "rose" ? 70 : 320, height = name == "rose" ? 46 : 240;
    // The tests run in the build folder (tests/CMakeLists.txt).
    const std::string path = "test-pictures/" + name + ".rgb";
    standin::RgbImage picture(width, height);
    FILE* file = std::fopen(path.c_str(), "rb");
    // A file that cannot be opened counts as 0 bytes read and fails the size check below.
    const size_t read = file ? std::fread(picture.pixels.data(), 1, picture.pixels.size(), file) : 0;
    if (file) std::fclose(file);
    if (read != picture.pixels.size()) return {};
    return picture;
}

}  // namespace qor::testing
