// What each effect does to a frame, through the loaded module file: one
// bright pixel on a flat grey shows every weight of the kernel in force, its
// divisor, the clamping and the truncation, so each expected frame below is
// the effect's behaviour written out by hand, not a copy of its table.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <sstream>
#include <string>

#include "filter/filter_instance.h"
#include "tests/support/frames.h"
#include "tests/support/loaded_module.h"

namespace qor::testing {
namespace {

using filter::FilterInstance;

// 5x5 grey 100 with 121 in the middle. Output pixel (x, y) of the inner
// 3x3 weights the bright pixel with kernel entry (3 - y, 3 - x); the border
// pixels have their window shifted inward, so they repeat the inner ones.
RgbImage impulse() {
    return greyImage({{100, 100, 100, 100, 100},
                      {100, 100, 100, 100, 100},
                      {100, 100, 121, 100, 100},
                      {100, 100, 100, 100, 100},
                      {100, 100, 100, 100, 100}});
}

// The 5x5 grey frame whose inner 3x3 is `inner`, repeated out to the borders.
RgbImage spread(const uint8_t (&inner)[3][3]) {
    RgbImage image(5, 5);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 5; ++x)
            std::fill_n(image.at(x, y), 3, inner[std::clamp(y, 1, 3) - 1][std::clamp(x, 1, 3) - 1]);
    return image;
}

std::string rowsOf(const RgbImage& image) {
    std::ostringstream out;
    for (int32_t y = 0; y < image.height; ++y) {
        out << "\n ";
        for (int32_t x = 0; x < image.width; ++x) {
            const uint8_t* p = image.at(x, y);
            out << ' ' << int(p[0]);
            if (p[1] != p[0] || p[2] != p[0]) out << '/' << int(p[1]) << '/' << int(p[2]);
        }
    }
    return out.str();
}

// The module's output for `instance` on `source`.
RgbImage throughModule(const FilterInstance& instance, const RgbImage& source) {
    standin::FilterInstanceHandle handle = filterServer().create();
    fieldsOf(handle) = instance;
    return handle.process(source);
}

// An instance whose own kernel would give none of the results below, so a
// preset that took any of it shows.
FilterInstance withOwnKernel(int32_t effect) {
    FilterInstance instance = userKernel({3, 1, 4, 1, 5, 9, 2, 6, 5}, 7);
    instance.effect = effect;
    return instance;
}

struct EffectCase {
    int32_t effect;
    const char* name;
    uint8_t inner[3][3];
};

const EffectCase kAllEdges = {8, "All Edges", {{0, 84, 0}, {84, 0, 84}, {0, 84, 0}}};

TEST(Effects, EachGivesItsOwnKernelAndDivisor) {
    const EffectCase cases[] = {
        // (100 * 5 + 21) / 5 = 104.2 on the cross, 100 off it.
        {1, "Soften", {{100, 104, 100}, {104, 104, 104}, {100, 104, 100}}},
        // 100 - 21 around; 100 + 8 * 21 = 289 in the middle, clamped.
        {2, "Sharpen", {{79, 79, 79}, {79, 255, 79}, {79, 79, 79}}},
        // Weight -2 top left, 1 in the middle, 2 bottom right: seen mirrored.
        {3, "Emboss", {{58, 100, 100}, {100, 121, 100}, {100, 100, 142}}},
        // Flat areas go to 0; 21 / 4 and 42 / 4 truncated below, negatives above.
        {4, "Hor.Edges", {{0, 0, 0}, {0, 0, 0}, {5, 10, 5}}},
        {5, "Ver.Edges", {{0, 0, 5}, {0, 0, 10}, {0, 0, 5}}},
        {6, "Lighten", {{200, 200, 200}, {200, 242, 200}, {200, 200, 200}}},
        // 121 / 2 = 60.5, truncated.
        {7, "Darken", {{50, 50, 50}, {50, 60, 50}, {50, 50, 50}}},
        // 4 * 21 on the cross; -16 * 21 in the middle, clamped to 0.
        kAllEdges,
        // Eight of every window's nine pixels are the grey.
        {9, "Median", {{100, 100, 100}, {100, 100, 100}, {100, 100, 100}}},
    };
    for (const EffectCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RgbImage out = throughModule(withOwnKernel(c.effect), impulse());
        EXPECT_TRUE(out == spread(c.inner)) << "got" << rowsOf(out) << "\nexpected" << rowsOf(spread(c.inner));
    }
}

TEST(Effects, EveryIndexOutsideZeroToNineIsAllEdges) {
    for (int32_t effect : {-1, 10, 12, 1000, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(effect);
        const RgbImage out = throughModule(withOwnKernel(effect), impulse());
        EXPECT_TRUE(out == spread(kAllEdges.inner)) << "got" << rowsOf(out);
    }
}

TEST(Effects, TheUserKernelIsTheInstancesOwnWithItsDivisorUnmirrored) {
    // Weights 1..9 over 45: 100 + 21 k / 45, truncated, for the weight k that
    // meets the bright pixel; weight 9 (window line 2, column 2) meets it
    // from the top-left output pixel.
    const uint8_t inner[3][3] = {{104, 103, 103}, {102, 102, 101}, {101, 100, 100}};
    standin::FilterInstanceHandle handle = filterServer().create();
    FilterInstance& instance = fieldsOf(handle);
    instance = userKernel({1, 2, 3, 4, 5, 6, 7, 8, 9}, 45);
    RgbImage out = handle.process(impulse());
    EXPECT_TRUE(out == spread(inner)) << "got" << rowsOf(out);

    // The same instance after a preset: effect 0 is its own kernel again.
    instance.effect = 2;
    ASSERT_FALSE(handle.process(impulse()) == spread(inner));
    instance.effect = 0;
    out = handle.process(impulse());
    EXPECT_TRUE(out == spread(inner)) << "got" << rowsOf(out);
}

}  // namespace
}  // namespace qor::testing
