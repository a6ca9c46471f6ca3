// `check`: the clip counts agree with what the module writes, and the report
// names gains, zero-sum kernels and bad divisors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "tests/tool/tool_harness.h"
#include "tools/qor-filter/kernel_check.h"

namespace qor::tool::testing {
namespace {

filter::FilterInstance matrix(std::initializer_list<double> k, double divisor) {
    filter::FilterInstance f = filter::kDefaultInstance;
    std::copy(k.begin(), k.end(), f.coefficients);
    f.divisor = divisor;
    return f;
}

TEST(KernelCheck, LightenClipsExactlyTheValuesFrom128Up) {
    const Image source = randomToolImage(23, 19, 31);
    const ClipCounts c = countClipping(withEffect(6), source);
    // Each pixel's value is its window's centre: itself inside the frame, the
    // neighbour one step in on the borders.
    const auto centre = [](int32_t i, int32_t extent) { return i == 0 ? 1 : i == extent - 1 ? extent - 2 : i; };
    int64_t bright = 0;
    for (int32_t y = 0; y < source.height; ++y)
        for (int32_t x = 0; x < source.width; ++x)
            for (int c = 0; c < 3; ++c)
                bright += source.at(centre(x, source.width), centre(y, source.height))[c] >= 128;
    EXPECT_EQ(c.values, int64_t(source.rgb.size()));
    EXPECT_EQ(c.above, bright);
    EXPECT_EQ(c.below, 0);
}

TEST(KernelCheck, TheCountsAreExactlyTheValuesTheModuleWritesAtTheLimits) {
    // Channel values of 4n + 1 on noise, and kernels of whole weights whose
    // quotient is an integer congruent to 1 modulo 4 (the weights, or the
    // weights over the divisor, sum to 1): no value in range can be 0 or
    // 255, so the module writes 0 exactly where a value lies below the
    // range and 255 exactly where one lies above it.
    Image source = randomToolImage(29, 13, 32);
    for (uint8_t& v : source.rgb) v = uint8_t((v & 0xFC) | 1);
    const filter::FilterInstance kernels[] = {
        withEffect(2),                                            // Sharpen
        matrix({1, -2, 1, 2, 3, -2, 1, -1, -2}, 1),               // on the image as it is
        matrix({0.5, -1, 0.5, 1, 1.5, -1, 0.5, -0.5, -1}, 0.5),   // halves, over a half
        matrix({-1, 2, -1, -2, -3, 2, -1, 1, 2}, -1),             // negated, over -1
    };
    for (const filter::FilterInstance& settings : kernels) {
        SCOPED_TRACE(::testing::Message() << "kernel starting " << settings.coefficients[0] << ", effect "
                                          << settings.effect);
        const ClipCounts c = countClipping(settings, source);
        const Image out = moduleResult(source, settings);
        EXPECT_EQ(c.values, int64_t(out.rgb.size()));
        EXPECT_GT(c.below, 0);
        EXPECT_GT(c.above, 0);
        EXPECT_EQ(c.notANumber, 0);
        EXPECT_EQ(c.below, std::count(out.rgb.begin(), out.rgb.end(), 0));
        EXPECT_EQ(c.above, std::count(out.rgb.begin(), out.rgb.end(), 255));
        // Lines shared out among threads, down to one a thread and fewer
        // lines than threads, count the same.
        for (const int threads : {2, 5, 13, 40}) {
            const ClipCounts t = countClipping(settings, source, threads);
            EXPECT_EQ(t.values, c.values) << threads;
            EXPECT_EQ(t.below, c.below) << threads;
            EXPECT_EQ(t.above, c.above) << threads;
        }
    }
}

TEST(KernelCheck, TheLimitsNotANumberAndTheMedianAsTheModuleWritesThem) {
    // Values of exactly 0 and 255 are in range: written as they are.
    const Image limits = uniformToolImage(6, 5, 0, 255, 0);
    const filter::FilterInstance identity = matrix({0, 0, 0, 0, 1, 0, 0, 0, 0}, 1);
    const ClipCounts atLimits = countClipping(identity, limits);
    EXPECT_EQ(atLimits.below + atLimits.above + atLimits.notANumber, 0);
    EXPECT_TRUE(samePixels(moduleResult(limits, identity), limits));

    const Image source = randomToolImage(17, 11, 33);
    // A NaN divisor: every value is not a number, and the module writes 0.
    const filter::FilterInstance nanDivisor =
        matrix({1, 2, 1, 2, 4, 2, 1, 2, 1}, std::numeric_limits<double>::quiet_NaN());
    const ClipCounts c = countClipping(nanDivisor, source);
    const Image out = moduleResult(source, nanDivisor);
    EXPECT_EQ(c.notANumber, c.values);
    EXPECT_EQ(c.below + c.above, 0);
    EXPECT_EQ(std::count(out.rgb.begin(), out.rgb.end(), 0), c.values);
    // The median takes a pixel of the frame: nothing clips.
    const ClipCounts median = countClipping(withEffect(9), source);
    EXPECT_EQ(median.values, int64_t(source.rgb.size()));
    EXPECT_EQ(median.below + median.above + median.notANumber, 0);
}

TEST(KernelCheck, ReportNamesGainZeroSumAndBadDivisors) {
    struct Case {
        filter::FilterInstance settings;
        const char* says;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {withEffect(1), "overall gain 1 (flat areas keep their brightness)"},
        {withEffect(6), "overall gain 2 (flat areas get brighter)"},
        {withEffect(7), "overall gain 0.5 (flat areas get darker)"},
        {withEffect(4), "zero-sum kernel: flat areas go black"},
        {withEffect(12), "an index outside 0..9 selects All Edges"},
        {withEffect(9), "median selection"},
        {matrix({0, 0, 0, 0, 1, 0, 0, 0, 0}, 0), "divisor is 0"},
        {matrix({0, 0, 0, 0, 1, 0, 0, 0, 0}, -0.0), "divisor is 0"},
        {matrix({0, 0, 0, 0, 1, 0, 0, 0, 0}, nan), "divisor is not a number: every channel of every pixel becomes 0"},
        {matrix({0, 0, 0, 0, 1, 0, 0, 0, 0}, HUGE_VAL), "divisor is infinite"},
        {matrix({1, 1, 1, 1, 1, 1, 1, 1, 1}, 9), "sum of weights 9 against divisor 9: overall gain 1"},
        {matrix({1, 1, 1, 1, -8, 1, 1, 1, 1}, -3), "zero-sum kernel"},
        {matrix({0, 0, 0, 0, 1, 0, 0, 0, 0}, -1), "negative: flat areas go black"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        EXPECT_NE(checkReport(c.settings, nullptr, "").find(c.says), std::string::npos)
            << checkReport(c.settings, nullptr, "");
    }
}

TEST(KernelCheck, NineZerosAreBlackWhateverTheDivisor) {
    // What a new instance holds until --matrix says otherwise; the module
    // must agree that the frame goes black.
    const Image source = randomToolImage(9, 7, 33);
    for (double divisor : {9.0, 1.0, -2.0, 0.0, -0.0, std::numeric_limits<double>::quiet_NaN(), HUGE_VAL}) {
        SCOPED_TRACE(divisor);
        filter::FilterInstance zeros = matrix({0, -0.0, 0, 0, 0, 0, 0, 0, 0}, divisor);
        const std::string report = checkReport(zeros, nullptr, "");
        EXPECT_NE(report.find("all weights zero: the frame goes black\n"), std::string::npos) << report;
        EXPECT_EQ(report.find("zero-sum"), std::string::npos) << report;
        const Image out = moduleResult(source, zeros);
        EXPECT_EQ(std::count(out.rgb.begin(), out.rgb.end(), 0), int64_t(out.rgb.size()));
    }
    ScratchDir dir;
    const ToolRun run = runTool({"check"}, dir.path());
    EXPECT_NE(run.out.find("all weights zero: the frame goes black\n"), std::string::npos) << run.out;
}

TEST(KernelCheck, TheToolReportsClippingOnAnInput) {
    ScratchDir dir;
    // Half the values are 200, half 50: Lighten clips exactly the 200s.
    Image source = uniformToolImage(8, 8, 200, 50, 200);
    writeFixture(dir / "in.png", source);
    const ToolRun run = runTool({"check", "--effect", "lighten", "in.png"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("on in.png (8x8): 0.00% of channel values clip at 0, 66.67% at 255"), std::string::npos)
        << run.out;
}

}  // namespace
}  // namespace qor::tool::testing
