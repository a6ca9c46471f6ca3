// The frame loop and the pixel arithmetic, through the recording frame host.
#include "filter/process.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "filter/line_window.h"
#include "tests/support/frames.h"

namespace qor::filter {
namespace {

using standin::FrameCall;
using testing::filtered;
using testing::FrameHost;
using testing::FrameOptions;
using testing::RgbImage;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Both paths of the engine must pass every behaviour test.
class ProcessTest : public ::testing::TestWithParam<LinePath> {
protected:
    // GetParam is the line path this run was instantiated with, so a test body runs once on the
    // scalar path and once on the fastest one against the same expected values. A difference
    // between the paths then shows up as one of the two runs failing.
    RgbImage run(const RgbImage& source, const FilterInstance& instance) {
        return filtered(source, instance, GetParam());
    }
};

INSTANTIATE_TEST_SUITE_P(Paths, ProcessTest, ::testing::Values(LinePath::kScalar, LinePath::kFastest),
                         [](const auto& info) {
                             // The returned word becomes the suffix of the test's name, where
                             // googletest accepts only letters, digits and underscores and wants
                             // no duplicates. A further path needs its own word here.
                             return info.param == LinePath::kScalar ? "Scalar" : "Fastest";
                         });

TEST_P(ProcessTest, KernelIsAppliedWithoutMirroring) {
    // One weight at kernel position (P, Q) copies the neighbour at
    // (x - 1 + Q, y - 1 + P) into every interior pixel.
    const RgbImage source = testing::randomImage(6, 5, 11);
    // k counts the weights line by line: k / 3 is the line P and k % 3 the column Q. For k = 5
    // that is P = 1, Q = 2, so the output at (x, y) must equal the source at (x + 1, y). A kernel
    // applied mirrored would give (x - 1, y) instead.
    for (int k = 0; k < 9; ++k) {
        SCOPED_TRACE(k);
        FilterInstance instance = testing::userKernel({}, 1);
        instance.coefficients[k] = 1;
        const RgbImage out = run(source, instance);
        // Only x 1 to 4 and y 1 to 3 of the 6x5 frame are compared. A border pixel takes the
        // result of its inner neighbour, so the formula for the neighbour's position does not hold
        // there.
        for (int32_t y = 1; y < 4; ++y)
            for (int32_t x = 1; x < 5; ++x)
                ASSERT_EQ(std::memcmp(out.at(x, y), source.at(x - 1 + k % 3, y - 1 + k / 3), 3), 0)
                    << x << "," << y;
    }
}

TEST_P(ProcessTest, PresetOrientation) {
    // A bright pixel above the centre: Hor.Edges weights line y-1 positively,
    // so the centre brightens; below, negatively, so it stays black.
    const RgbImage above = testing::greyImage({{0, 40, 0}, {0, 0, 0}, {0, 0, 0}});
    const RgbImage below = testing::greyImage({{0, 0, 0}, {0, 0, 0}, {0, 40, 0}});
    const RgbImage left = testing::greyImage({{0, 0, 0}, {40, 0, 0}, {0, 0, 0}});
    const RgbImage topLeft = testing::greyImage({{40, 0, 0}, {0, 0, 0}, {0, 0, 0}});
    const RgbImage bottomRight = testing::greyImage({{0, 0, 0}, {0, 0, 0}, {0, 0, 40}});
    const RgbImage right = testing::greyImage({{0, 0, 0}, {0, 0, 40}, {0, 0, 0}});
    struct Case {
        const char* name;
        // The table holds references to the images above, so these must stay alive as long as the
        // loop below runs. A temporary image must not be put into a member of this kind through a
        // detour such as a function's result.
        const RgbImage& source;
        int32_t effect;
        uint8_t centre;
    };
    // The single 40 makes each result the share of one weight: 20 is a half, 8 a fifth, 80 twice
    // the pixel. A 0 alone would not tell a negative weight from a missing one, so the directional
    // presets come in pairs: a kernel turned upside down or mirrored would swap 20 and 0, or 80
    // and 0.
    const Case cases[] = {
        {"hor.edges above", above, 4, 20},     {"hor.edges below", below, 4, 0},
        {"ver.edges left", left, 5, 20},        {"ver.edges right", right, 5, 0},
        {"emboss top-left", topLeft, 3, 80},    {"emboss bottom-right", bottomRight, 3, 0},
        {"soften above", above, 1, 8},          {"sharpen above", above, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RgbImage out = run(c.source, testing::instanceWithEffect(c.effect));
        EXPECT_EQ(out.at(1, 1)[0], c.centre);
    }
}

TEST_P(ProcessTest, UniformFramesKeepTheirColourOrTurnBlack) {
    // The three channels differ, so a result with channels exchanged would not compare equal. The
    // whole image can be compared, borders included, because a border repeats an inner pixel of
    // the same colour.
    const RgbImage source = testing::uniformImage(5, 4, 90, 130, 250);
    for (int32_t effect : {1, 2, 3}) {
        SCOPED_TRACE(effect);
        EXPECT_EQ(run(source, testing::instanceWithEffect(effect)), source);
    }
    const RgbImage black = testing::uniformImage(5, 4, 0, 0, 0);
    for (int32_t effect : {4, 5, 8, 0}) {  // 0: a new instance's kernel of zeros
        SCOPED_TRACE(effect);
        EXPECT_EQ(run(source, testing::instanceWithEffect(effect)), black);
    }
}

TEST_P(ProcessTest, LightenDarkenAndAllEdgesClamp) {
    struct Case {
        int32_t effect;
        uint8_t centre, neighbours, expected;
    };
    // Lighten doubles the centre: 100 gives 200, and 200 gives 400, cut to 255. Darken halves it
    // and drops the fraction: 255 gives 127 from 127.5, and 1 gives 0 from 0.5. The numbers 10 and
    // -1, outside the presets, are expected to give what effect 8 gives for the same pixels.
    const Case cases[] = {
        {6, 100, 0, 200}, {6, 200, 0, 255}, {7, 255, 0, 127}, {7, 1, 0, 0},
        {8, 100, 0, 0},   {8, 0, 100, 255}, {10, 0, 100, 255}, {-1, 100, 0, 0},
    };
    for (const Case& c : cases) {
        // The cast makes the message show a number, since a uint8_t would be streamed as a
        // character.
        SCOPED_TRACE(::testing::Message() << c.effect << " " << int(c.centre));
        const uint8_t n = c.neighbours;
        const RgbImage source = testing::greyImage({{0, n, 0}, {n, c.centre, n}, {0, n, 0}});
        EXPECT_EQ(run(source, testing::instanceWithEffect(c.effect)).at(1, 1)[1], c.expected);
    }
}

TEST_P(ProcessTest, DivisorsOfZeroNegativeZeroAndNaN) {
    const RgbImage source = testing::greyImage({{9, 9, 9}, {9, 0, 9}, {9, 9, 9}});
    const RgbImage bright = testing::greyImage({{9, 9, 9}, {9, 50, 9}, {9, 9, 9}});
    struct Case {
        double divisor;
        double centreWeight;
        const RgbImage& source;
        uint8_t expected;
    };
    // The sum is divided as a double without a test for zero, and the quotient is then brought
    // into 0 to 255. With the smallest positive double, 5e-324, the division 50 / 5e-324 overflows
    // to +inf and ends at 255 as well.
    const Case cases[] = {
        {0.0, 1, bright, 255},  // +inf
        {0.0, 1, source, 0},    // 0/0 is NaN, written as 0
        {0.0, -1, bright, 0},   // -inf
        {-0.0, 1, bright, 0},   // the opposite infinity
        {-0.0, -1, bright, 255},
        {kNaN, 1, bright, 0},
        {kInf, 1, bright, 0},   // 50/inf is 0
        {5e-324, 1, bright, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.divisor << " " << c.centreWeight);
        // Only the centre has a weight, so the surrounding nines add nothing and the sum is the
        // centre pixel times centreWeight: 50, -50 or 0.
        const FilterInstance instance = testing::userKernel({0, 0, 0, 0, c.centreWeight, 0, 0, 0, 0}, c.divisor);
        EXPECT_EQ(run(c.source, instance).at(1, 1)[0], c.expected);
    }
}

TEST_P(ProcessTest, NonFiniteAndFractionalWeights) {
    // None of the nine pixels is 0, which the infinite weights depend on: infinity times 0 is NaN,
    // and the expected 255 would become 0.
    const RgbImage source = testing::greyImage({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    struct Case {
        double weight;
        uint8_t expected;
    };
    // Each pixel times the weight, summed: 45 * w, truncated toward zero.
    const Case cases[] = {{kNaN, 0}, {kInf, 255}, {-kInf, 0}, {0.1, 4}, {5.667, 255}, {5.666, 254},
                          {-0.1, 0}, {1e300, 255}, {1e-300, 0}};
    // The cases around 255 tell truncation from rounding: 45 * 5.666 is 254.97 and must give 254,
    // while 45 * 5.667 is 255.015 and gives 255. A negative sum such as -4.5 ends at 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weight);
        const double w = c.weight;
        EXPECT_EQ(run(source, testing::userKernel({w, w, w, w, w, w, w, w, w}, 1)).at(1, 1)[2], c.expected);
    }
}

TEST_P(ProcessTest, BordersRepeatTheirInnerNeighbours) {
    const RgbImage source = testing::randomImage(7, 6, 3);
    // The range runs one past the numbered effects at both ends, so the border rule is checked for
    // the user's kernel, the presets, the median and numbers that name no preset.
    for (int32_t effect = -1; effect <= 10; ++effect) {
        SCOPED_TRACE(effect);
        FilterInstance instance = testing::userKernel({0.5, -1, 2, 0.25, 1, 0.125, -0.5, 3, 1}, 2.5);
        instance.effect = effect;
        const RgbImage out = run(source, instance);
        // Lines are compared over the full width and columns over the full height, corners
        // included. Together they tie the corner (0, 0) to (1, 0) and that to (1, 1), so a corner
        // holds the result of the nearest interior pixel.
        for (int32_t x = 0; x < 7; ++x) {
            EXPECT_EQ(std::memcmp(out.at(x, 0), out.at(x, 1), 3), 0) << x;
            EXPECT_EQ(std::memcmp(out.at(x, 5), out.at(x, 4), 3), 0) << x;
        }
        for (int32_t y = 0; y < 6; ++y) {
            EXPECT_EQ(std::memcmp(out.at(0, y), out.at(1, y), 3), 0) << y;
            EXPECT_EQ(std::memcmp(out.at(6, y), out.at(5, y), 3), 0) << y;
        }
    }
}

TEST_P(ProcessTest, AThreeByThreeFrameIsOneWindow) {
    const RgbImage source = testing::randomImage(3, 3, 5);
    for (int32_t effect : {0, 1, 2, 5, 9}) {
        FilterInstance instance = testing::userKernel({1, 2, 3, 4, 5, 6, 7, 8, 9}, 30);
        instance.effect = effect;
        const RgbImage out = run(source, instance);
        // Pixel 0 is the reference, so the loop starts at 1. The only place a 3x3 window fits is
        // the frame itself, and therefore the nine results must be identical, whatever the effect
        // computes.
        for (int32_t i = 1; i < 9; ++i)
            EXPECT_EQ(std::memcmp(out.at(i % 3, i / 3), out.at(0, 0), 3), 0) << effect << " " << i;
    }
}

TEST_P(ProcessTest, MedianOfColumnMedians) {
    // Columns 1,2,3 / 4,5,6 / 0,0,100: the column middles are 2, 5 and 0, so
    // the grey-2 pixel is chosen, although the median of all nine is 3.
    const RgbImage source = testing::greyImage({{1, 4, 0}, {2, 5, 0}, {3, 6, 100}});
    const RgbImage out = run(source, testing::instanceWithEffect(9));
    // The frame is a single window, so the one chosen pixel must appear at all nine positions.
    for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(out.at(i % 3, i / 3)[0], 2) << i;
}

TEST_P(ProcessTest, MedianTiesKeepTheWindowCentre) {
    // (100,100,100) and (58,140,0) have the same luminance as doubles.
    const uint8_t a[3] = {100, 100, 100}, b[3] = {58, 140, 0};
    RgbImage source(6, 5);
    // The test on (x * 7 + y * 3) % 4 is zero exactly where x + y is a multiple of 4, so b lies on
    // diagonals among the a pixels, for example at (2, 2). Windows thus hold both colours, and a
    // selection that moved on a tie would pick up the wrong one at some centre.
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 6; ++x) std::memcpy(source.at(x, y), (x * 7 + y * 3) % 4 ? a : b, 3);
    const RgbImage out = run(source, testing::instanceWithEffect(9));
    for (int32_t y = 0; y < 5; ++y) {
        for (int32_t x = 0; x < 6; ++x) {
            // A border pixel uses the window of its inner neighbour, so the centre to expect is
            // the position moved into 1 to 4 across and 1 to 3 down. The corner (5, 0) must show
            // source pixel (4, 1).
            const int32_t sx = x == 0 ? 1 : x == 5 ? 4 : x;
            const int32_t sy = y == 0 ? 1 : y == 4 ? 3 : y;
            EXPECT_EQ(std::memcmp(out.at(x, y), source.at(sx, sy), 3), 0) << x << "," << y;
        }
    }
}

TEST_P(ProcessTest, MedianIsAlwaysAPixelOfTheWindow) {
    const RgbImage source = testing::randomImage(9, 8, 21);
    const RgbImage out = run(source, testing::instanceWithEffect(9));
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 9; ++x) {
            // These are the top line and left column of the window, taken from the engine's own
            // windowStart, so the window looked at here follows any change made there.
            const int32_t n = windowStart(y, 8), c = windowStart(x, 9);
            bool found = false;
            // A match needs all three channels from one source pixel; channels mixed from
            // different pixels would fail. The loop proves membership only; which pixel is right
            // is the matter of the two tests before.
            for (int p = 0; p < 3; ++p)
                for (int q = 0; q < 3; ++q) found |= std::memcmp(out.at(x, y), source.at(c + q, n + p), 3) == 0;
            EXPECT_TRUE(found) << x << "," << y;
        }
    }
}

// The calls a frame of this size must make, in order, without a monitor.
std::vector<FrameCall> expectedCalls(int32_t width, int32_t height) {
    std::vector<FrameCall> calls;
    // Each output line begins with nine fetches, three types for each of three window lines, even
    // where neighbouring lines share source lines. A 4x5 frame makes 5 * (9 + 4) = 65 calls, and a
    // frame of width 0 still makes the fetches.
    for (int32_t y = 0; y < height; ++y) {
        for (int p = 0; p < 3; ++p)
            for (int32_t type = 32; type <= 34; ++type)
                calls.push_back(FrameCall::fetch(type, windowIndex(windowStart(y, height), p, height)));
        for (int32_t x = 0; x < width; ++x) calls.push_back(FrameCall::put(x, y));
    }
    return calls;
}

TEST_P(ProcessTest, FetchesNineLinesThenPutsEveryPixelInOrder) {
    // Only the first entry names std::pair. It fixes the element type of the list, and the bare
    // braces after it convert to that type, so it must stay in front or be spelled out elsewhere.
    for (auto [w, h] : {std::pair{4, 5}, {3, 3}, {300, 4}, {1, 1}, {2, 2}, {5, 1}, {1, 6}, {0, 3}}) {
        SCOPED_TRACE(::testing::Message() << w << "x" << h);
        FrameHost host(testing::randomImage(w, h, 7), FrameOptions{.record = true});
        testing::runEngine(host, testing::instanceWithEffect(9), GetParam());
        EXPECT_EQ(host.calls(), expectedCalls(w, h));
        // The streamed part is evaluated only if the expectation fails, so front() is not reached
        // while the list is empty.
        EXPECT_TRUE(host.violations().empty()) << host.violations().front();
        EXPECT_TRUE(host.everyPixelOnceInOrder());
    }
}

TEST_P(ProcessTest, NarrowFramesRepeatTheirEdgeInsteadOfReadingOutside) {
    // A frame one or two columns (or lines) wide reads as if its edge
    // columns were repeated: the same as the 3-wide frame made that way.
    const RgbImage narrow = testing::randomImage(1, 4, 9);
    RgbImage wide(3, 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 3; ++x) std::memcpy(wide.at(x, y), narrow.at(0, y), 3);
    for (int32_t effect : {0, 2, 4, 5, 9}) {
        FilterInstance instance = testing::userKernel({1, -2, 3, 0.5, 1, 2, -1, 0.25, 4}, 3);
        instance.effect = effect;
        const RgbImage a = run(narrow, instance), b = run(wide, instance);
        // The 3-wide frame is read at its middle column, whose window covers the three equal
        // columns. The 1-wide frame must arrive at the same three values for its only column.
        for (int32_t y = 0; y < 4; ++y) EXPECT_EQ(std::memcmp(a.at(0, y), b.at(1, y), 3), 0) << effect << " " << y;
    }
}

TEST_P(ProcessTest, ProgressCallsForSeveralHeights) {
    for (int32_t height : {0, 1, 9, 10, 11, 25}) {
        SCOPED_TRACE(height);
        FrameHost host(testing::randomImage(4, height, 1), FrameOptions{.record = true, .monitor = true});
        testing::runEngine(host, testing::instanceWithEffect(1), GetParam());
        // The fetches are checked on their own above; here, where the
        // monitor's calls fall among the pixels.
        std::vector<FrameCall> expected{FrameCall::begin(height)}, actual;
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < 4; ++x) expected.push_back(FrameCall::put(x, y));
            if (y % 10 == 0) expected.push_back(FrameCall::advance(10));
        }
        expected.push_back(FrameCall::finish());
        for (const FrameCall& call : host.calls())
            if (call.kind != FrameCall::kFetch) actual.push_back(call);
        EXPECT_EQ(actual, expected);
    }
}

TEST_P(ProcessTest, EmptyAndNegativeSizesWriteNothing) {
    for (auto [w, h] : {std::pair{0, 0}, {-4, 3}, {3, -4}, {-1, -1}, {0, 12}}) {
        for (bool monitor : {false, true}) {
            SCOPED_TRACE(::testing::Message() << w << "x" << h << (monitor ? " monitor" : ""));
            FrameOptions options{.record = true, .monitor = monitor, .overrideSize = true, .width = w, .height = h};
            // The image has lines but no columns, so the fetches made for a positive height find a
            // line to return, while the size the engine is told comes from the options.
            RgbImage source = h > 0 ? testing::randomImage(0, h, 1) : RgbImage();
            FrameHost host(source, options);
            testing::runEngine(host, testing::instanceWithEffect(2), GetParam());
            EXPECT_EQ(host.pixelsWritten(), 0);
            EXPECT_TRUE(host.violations().empty());
            int32_t fetches = 0, advances = 0;
            for (const FrameCall& call : host.calls()) {
                fetches += call.kind == FrameCall::kFetch;
                advances += call.kind == FrameCall::kAdvance;
            }
            // The line loop depends on the height alone: -4x3 still fetches 27 lines although no
            // pixel follows, and a height of zero or less fetches none.
            EXPECT_EQ(fetches, h > 0 ? 9 * h : 0);
            if (monitor) {
                EXPECT_EQ(host.calls().front(), FrameCall::begin(h));
                EXPECT_EQ(host.calls().back(), FrameCall::finish());
                EXPECT_EQ(advances, h > 0 ? (h + 9) / 10 : 0);
            }
        }
    }
}

TEST_P(ProcessTest, FramesBeyondSixteenBitCountersAreProcessedWhole) {
    // 70000 is above 65535, so a 16-bit counter for columns or lines would wrap before the end of
    // the frame.
    for (auto [w, h] : {std::pair{70000, 3}, {3, 70000}}) {
        SCOPED_TRACE(::testing::Message() << w << "x" << h);
        const RgbImage source = testing::randomImage(w, h, 2);
        FrameHost host(source);
        testing::runEngine(host, testing::instanceWithEffect(6), GetParam());
        EXPECT_TRUE(host.violations().empty());
        EXPECT_TRUE(host.everyPixelOnceInOrder());
        // The last pixel is Lighten of its own value, as everywhere else.
        const uint8_t v = source.at(w - 2, h - 2)[0];
        // The last pixel lies on the border and repeats (w - 2, h - 2), which is why v is read
        // there. Doubling 127 gives 254 and still fits; from 128 on the result is cut to 255.
        EXPECT_EQ(host.output().at(w - 1, h - 1)[0], v > 127 ? 255 : 2 * v);
    }
}

TEST(Process, NeverWritesTheInstance) {
    FilterInstance instance = testing::userKernel({1, 2, 3, 4, 5, 6, 7, 8, 9}, 0);
    // The copy is taken before any frame is run, so a change made by one effect would also be
    // noticed in the rounds after it. Only the effect is adjusted in the expected record; the
    // divisor of 0 must stay as it is too.
    const FilterInstance before = instance;
    for (int32_t effect : {0, 3, 9, 44}) {
        instance.effect = effect;
        filtered(testing::randomImage(5, 5, 3), instance);
        FilterInstance expected = before;
        expected.effect = effect;
        EXPECT_TRUE(testing::sameFields(instance, expected));
    }
}

}  // namespace
}  // namespace qor::filter
