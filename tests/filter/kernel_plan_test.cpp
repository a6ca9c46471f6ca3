// Which kernels each vector plan takes, and what it plans from them. These
// decide only speed, never bytes (differential_test.cpp checks the bytes on
// every path), so what is checked here is that the kernels meant for a fast
// path do get it, and that the kernels outside its proof do not.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "filter/double_plan.h"
#include "filter/float_plan.h"
#include "filter/kernel_selection.h"
#include "filter/whole_plan.h"
#include "tests/support/frames.h"

namespace qor::filter {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kTiny = std::numeric_limits<double>::denorm_min();
constexpr double kHuge = std::numeric_limits<double>::max();

ActiveKernel kernelOf(const std::vector<double>& coefficients, double divisor) {
    FilterInstance instance = testing::userKernel({}, divisor);
    for (size_t i = 0; i < 9; ++i) instance.coefficients[i] = coefficients[i];
    return selectKernel(instance).kernel;
}

TEST(DoubleKernel, ZeroWeightsDropOutAndTheReciprocalNeedsANormalOne) {
    simd::DoubleKernel plan;
    simd::planDoubleKernel(kernelOf({0, -0.0, 2, 0, kNaN, 0, 0, -3, 0}, 4), &plan);
    ASSERT_EQ(plan.tapCount, 3);
    EXPECT_EQ(plan.taps[0].weight, 2);
    EXPECT_EQ(plan.taps[0].column, 2);
    EXPECT_TRUE(std::isnan(plan.taps[1].weight));
    EXPECT_EQ(plan.taps[1].line * 3 + plan.taps[1].column, 4);
    EXPECT_EQ(plan.taps[2].weight, -3);
    EXPECT_EQ(plan.taps[2].line * 3 + plan.taps[2].column, 7);
    EXPECT_EQ(plan.lines, 0b111u);
    simd::planDoubleKernel(kernelOf({0, -0.0, 0, 0, 0, 0, 0.5, 0, kInf}, 4), &plan);
    EXPECT_EQ(plan.lines, 0b100u);  // -0 reads nothing
    struct Case {
        double divisor;
        bool reciprocal;
    };
    const Case cases[] = {{3.7, true},   {-1, true},     {1e-300, true}, {0x1p1022, true}, {0x1p1023, false},
                          {0, false},    {-0.0, false},  {kNaN, false},  {kInf, false},    {-kInf, false},
                          {kTiny, false}, {kHuge, false}, {0x1p-1023, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.divisor);
        simd::planDoubleKernel(kernelOf({1, 0, 0, 0, 0, 0, 0, 0, 0}, c.divisor), &plan);
        EXPECT_EQ(plan.useReciprocal, c.reciprocal);
    }
}

// Which kernels the float lanes take decides only speed (the differential
// tests check the bytes on the Avx2 path, which has them, and on
// Avx2Doubles, which does not): fractional weights of ordinary sizes take
// them, kernels their error bound does not cover are left to the double
// lanes.
TEST(FloatKernel, OrdinaryFractionsQualifyAndKernelsOutsideTheBoundDoNot) {
    simd::FloatKernel plan;
    ASSERT_TRUE(simd::planFloatKernel(kernelOf({0.137, 0, 1.31, -0.0, 2.2, -0.91, 0, 0, 0}, 3.7), &plan));
    const double weights[3][3] = {{0.137, 0, 1.31}, {0, 2.2, -0.91}, {0, 0, 0}};
    for (int p = 0; p < 3; ++p)
        for (int q = 0; q < 3; ++q) EXPECT_EQ(plan.grid[p][q], static_cast<float>(weights[p][q] / 3.7));
    EXPECT_EQ(plan.lines, 0b011u);
    // W = 4.557 / 3.7 = 1.23; the partial sums down the columns (0.137;
    // 2.2; 1.31, 2.22), W_0 + W_1 = 2.337 and W add up to 12.761 / 3.7 =
    // 3.45: E is about 7e-5, so a guard of three units of 2^-15 (the
    // rounding of the fraction itself taking half a unit).
    EXPECT_EQ(plan.guard, 3);

    struct Case {
        std::vector<double> kernel;
        double divisor;
        bool floats;
    };
    const std::vector<double> one = {0, 0, 0, 0, 1, 0, 0, 0, 0};
    const Case cases[] = {
        {{0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1}, 1, true},
        {{-3, 7, 0.5, 2, 9, 1, -4, 6, 0}, -3, true},
        {{12, 12, 12, 12, 12, 12, 12, 12, 12}, 1, true},   // E below 2^-7
        {{13, 13, 13, 13, 13, 13, 13, 13, 13}, 1, false},  // E above it
        {one, 0x1p99, true},    {one, 0x1p101, false},  // c / d below 2^-100
        {one, 0x1p901, false},  {one, 0, false},        {one, -0.0, false},
        {one, kNaN, false},     {one, kInf, false},     {one, kTiny, false},
        {{0, 0, 0, 0, 0x1p-901, 0, 0, 0, 0}, 0x1p-901, false},
        {{0, 0, 0, 0, 1, kNaN, 0, 0, 0}, 1, false},
        {{0, 0, 0, 0, 1, 0, kInf, 0, 0}, 1, false},
        {{0, -0.0, 0, 0, 0, 0, 0, 0, 0}, 1, false},  // no taps
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.kernel[0] << " " << c.kernel[4] << " / " << c.divisor);
        EXPECT_EQ(simd::planFloatKernel(kernelOf(c.kernel, c.divisor), &plan), c.floats);
    }
}

// The float lanes' integer sums take the kernels users type, decimals, with
// the whole weights K = c 10^p of the fewest places p, split into signed
// bytes as the dot products read them; a coefficient with more places than
// the lanes look for, or a weight or sum past their limits, keeps the float
// sums.
TEST(WholeSums, DecimalWeightsQualifyWithTheirWholeWeights) {
    struct Case {
        std::vector<double> kernel;
        double divisor;
        std::vector<int32_t> whole;  // K, empty when the sums do not take the kernel
        double scale;                // 10^p d
    };
    const Case cases[] = {
        {{0.1, -0.37, 1.9, 0.73, -0.61, 0.27, -1.3, 0.05, 0.93}, 1.7, {10, -37, 190, 73, -61, 27, -130, 5, 93}, 170},
        {{0.137, -0.52, 1.31, 0.763, 2.2, -0.91, 0.0417, 0.5, -0.27},
         3.7,
         {1370, -5200, 13100, 7630, 22000, -9100, 417, 5000, -2700},
         37000},
        {{1.5, 0, 0, 0, -0.0, 0, 0, 0, 2}, -0.3, {15, 0, 0, 0, 0, 0, 0, 0, 20}, -3},
        {{10, 20, 10, 0, 0, 0, -10, -20, -10}, 1.234, {10, 20, 10, 0, 0, 0, -10, -20, -10}, 1.234},
        // The largest weight, and the largest sum of positive weights, 65793
        // (255 times it is 2^24 - 1), with negative ones beside them.
        {{3.2512, 0, 0, 0, 0, 0, 0, 0, -3.2512}, 1, {32512, 0, 0, 0, 0, 0, 0, 0, -32512}, 1e4},
        {{3.2512, 3.2512, 0.0769, -3, -3, 0, 0, 0, 0}, 2, {32512, 32512, 769, -30000, -30000, 0, 0, 0, 0}, 2e4},
        {{0.000000001, 0, 0, 0, -0.000000002, 0, 0, 0, 0}, 1, {1, 0, 0, 0, -2, 0, 0, 0, 0}, 1e9},
        {{3.2513, 0, 0, 0, 0, 0, 0, 0, 0}, 1, {}, 0},                 // a weight past 32512
        {{3.2512, 3.2512, 0.077, 0, 0, 0, 0, 0, 0}, 2, {}, 0},        // a sum past 65793
        {{1.0 / 3, 0, 0, 0, 1, 0, 0, 0, 0}, 1, {}, 0},                // no last decimal place
        {{0.1 + 0x1p-30, 0, 0, 0, 1, 0, 0, 0, 0}, 1, {}, 0},          // nor here
        {{0.0000000001, 0, 0, 0, 0.0000000002, 0, 0, 0, 0}, 1, {}, 0},  // ten places
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.kernel[0] << " " << c.kernel[4] << " / " << c.divisor);
        const ActiveKernel kernel = kernelOf(c.kernel, c.divisor);
        simd::FloatKernel plan;
        ASSERT_TRUE(simd::planFloatKernel(kernel, &plan));
        const bool taken = simd::planWholeSums(kernel, &plan);
        ASSERT_EQ(taken, !c.whole.empty());
        if (!taken) continue;
        uint32_t highLines = 0;
        for (int k = 0; k < 9; ++k) {
            const int p = k / 3, shift = 8 * (k % 3);
            const int32_t low = static_cast<int8_t>(plan.sums.low[p] >> shift);
            const int32_t high = static_cast<int8_t>(plan.sums.high[p] >> shift);
            EXPECT_EQ(256 * high + low, c.whole[k]) << "weight " << k;
            if (high != 0) highLines |= 1u << p;
        }
        for (int p = 0; p < 3; ++p) EXPECT_EQ((plan.sums.low[p] | plan.sums.high[p]) >> 24, 0u) << "byte 3 of line " << p;
        EXPECT_EQ(plan.sums.highLines, highLines);
        EXPECT_EQ(plan.sums.scale, static_cast<float>(1.0 / c.scale));
    }
}

// The integer path: the presets, and the whole and dyadic kernels people
// type over any divisor, with the D and the weights their quotients need.
TEST(WholeKernel, WholeAndDyadicWeightsOverAnyDivisorQualify) {
    simd::WholeKernel whole;
    for (int32_t effect = 1; effect <= 8; ++effect) {
        SCOPED_TRACE(effect);
        const KernelChoice choice = selectKernel(testing::instanceWithEffect(effect));
        ASSERT_TRUE(simd::asWholeKernel(choice.kernel, &whole));
        EXPECT_EQ(double(whole.divisor), choice.kernel.divisor);
        for (int k = 0; k < 9; ++k) EXPECT_EQ(double(whole.weight[k / 3][k % 3]), choice.kernel.coefficient[k / 3][k % 3]);
    }
    struct Case {
        std::vector<double> kernel;
        double divisor;
        bool whole;
        int32_t wholeDivisor;  // D, when whole
        int16_t first;         // the first tap's weight, when whole
    };
    const Case cases[] = {
        {{1, 2, 1, 2, 4, 2, 1, 2, 1}, 16, true, 16, 1},
        {{1, 1, 1, 1, 1, 1, 1, 1, 1}, 9, true, 9, 1},
        {{0.0625, 0.125, 0.0625, 0.125, 0.25, 0.125, 0.0625, 0.125, 0.0625}, 1, true, 16, 1},
        {{2, 4, 2, 4, 8, 4, 2, 4, 2}, 32, true, 16, 1},  // common factors divided out
        {{3, 0, 0, 0, 0, 0, 0, 0, 0}, 2.5, true, 5, 6},
        {{3, 0, 0, 0, 0, 0, 0, 0, 0}, -7, true, 7, -3},
        {{8, 8, 8, 8, 1, 8, 8, 8, 8}, 5, true, 5, 8},
        {{-128, 0, 0, 0, 0, 0, 0, 0, 0}, 1, true, 1, -128},
        {{14, 14, 14, 14, 16, 14, 14, 14, 14}, 1e9, true, simd::kZeroQuotient, 7},
        {{128, 0, 0, 0, 0, 0, 0, 0, 0}, 3, false, 0, 0},
        {{64, 64, 0, 0, 0, 0, 0, 0, 1}, 3, false, 0, 0},  // magnitudes add up to 129
        {{0.1, 0, 0, 0, 0, 0, 0, 0, 0}, 1, false, 0, 0},
        {{1, 0x1p-60, 0, 0, 0, 0, 0, 0, 0}, 1, false, 0, 0},
        {{1, 0, 0, 0, 0, 0, 0, 0, 0}, 1e-300, false, 0, 0},
        {{1, 0, 0, 0, 0, 0, 0, 0, 0}, 0.1, false, 0, 0},
        {{1, 0, 0, 0, 0, 0, 0, 0, 0}, -0.0, false, 0, 0},
        {{1, 0, 0, 0, 0, 0, 0, 0, 0}, kNaN, false, 0, 0},
        {{1, 0, 0, 0, 0, 0, 0, 0, 0}, kInf, false, 0, 0},
        {{kNaN, 0, 0, 0, 0, 0, 0, 0, 0}, 1, false, 0, 0},
        {{kInf, 0, 0, 0, 0, 0, 0, 0, 0}, 1, false, 0, 0},
        {{1e10, 0, 0, 0, 0, 0, 0, 0, 0}, 1, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.kernel[0] << " " << c.kernel[4] << " / " << c.divisor);
        ASSERT_EQ(simd::asWholeKernel(kernelOf(c.kernel, c.divisor), &whole), c.whole);
        if (!c.whole) continue;
        EXPECT_EQ(whole.divisor, c.wholeDivisor);
        EXPECT_EQ(whole.taps[0].weight, c.first);
    }
}

// The blur form: the factors down and across, the sign and the centre's
// term, for the blurs, Sharpen and the masks that take a blur from the
// pixel; kernels with a weight off the form are not of it.
TEST(WholeKernel, BlursAndMasksOfABlurHaveTheBlurForm) {
    struct Case {
        std::vector<double> kernel;
        double divisor;
        bool blur;
        std::vector<int> down, across;  // when of the form
        int sign, centre;
    };
    const Case cases[] = {
        {{1, 1, 1, 1, 1, 1, 1, 1, 1}, 9, true, {1, 1, 1}, {1, 1, 1}, 1, 0},
        {{1, 2, 1, 2, 4, 2, 1, 2, 1}, 16, true, {1, 2, 1}, {1, 2, 1}, 1, 0},
        {{0.0625, 0.125, 0.0625, 0.125, 0.25, 0.125, 0.0625, 0.125, 0.0625}, 1, true, {1, 2, 1}, {1, 2, 1}, 1, 0},
        {{3, 3, 3, 3, 3, 3, 3, 3, 3}, 27, true, {1, 1, 1}, {1, 1, 1}, 1, 0},     // common factors divided out
        {{1, 1, 1, 1, 1, 1, 1, 1, 1}, -9, true, {1, 1, 1}, {1, 1, 1}, -1, 0},    // the divisor's sign
        {{1, 2, 1, 1, 2, 1, 1, 2, 1}, 12, true, {1, 1, 1}, {1, 2, 1}, 1, 0},
        {{-1, -1, -1, -1, 9, -1, -1, -1, -1}, 1, true, {1, 1, 1}, {1, 1, 1}, -1, 10},  // Sharpen
        {{-0.125, -0.25, -0.125, -0.25, 2.5, -0.25, -0.125, -0.25, -0.125}, 1, true, {1, 2, 1}, {1, 2, 1}, -1, 24},
        {{1, 1, 1, 1, -120, 1, 1, 1, 1}, 1, true, {1, 1, 1}, {1, 1, 1}, 1, -121},
        {{-1, -2, -1, -2, -128, -2, -1, -2, -1}, 1, false, {}, {}, 0, 0},      // magnitudes past 128
        {{1, 1, 1, 1, 1, 1, 1, 1, 2}, 9, false, {}, {}, 0, 0},
        {{1, 2, 1, 0, 0, 0, -1, -2, -1}, 4, false, {}, {}, 0, 0},                // Hor.Edges
        {{0, 0, 0, 0, 2, 0, 0, 0, 0}, 1, false, {}, {}, 0, 0},                   // Lighten
    };
    simd::WholeKernel whole;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.kernel[0] << " " << c.kernel[1] << " " << c.kernel[4] << " / " << c.divisor);
        if (!simd::asWholeKernel(kernelOf(c.kernel, c.divisor), &whole)) {
            EXPECT_FALSE(c.blur) << "not whole";
            continue;
        }
        ASSERT_EQ(whole.blur, c.blur);
        if (!c.blur) continue;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(whole.down[i], c.down[i]) << "down " << i;
            EXPECT_EQ(whole.across[i], c.across[i]) << "across " << i;
        }
        EXPECT_EQ(whole.sign, c.sign);
        EXPECT_EQ(whole.centre, c.centre);
    }
}

// The multiply-high of every D against the division itself, over every sum
// the lanes can hold: the lanes' quotient never decreases as N grows, so it
// is right everywhere when it is right on both sides of every multiple of D.
TEST(WholeKernel, MultiplyHighDividesExactlyForEveryDivisor) {
    simd::WholeKernel whole;
    const int32_t largest = 255 * simd::kMaxWeightMagnitude;
    for (int32_t d = 3; d <= simd::kZeroQuotient; ++d) {
        if (d == 4) continue;
        ASSERT_TRUE(simd::asWholeKernel(kernelOf({1, 0, 0, 0, 0, 0, 0, 0, 0}, d), &whole));
        ASSERT_EQ(whole.divisor, d);
        // A power of two is divided by an arithmetic shift alone (the lanes
        // take a zero multiplier to mean it), which must floor negative sums
        // as well, so that the byte pack makes them 0.
        if ((d & (d - 1)) == 0) {
            ASSERT_EQ(whole.multiplier, 0) << "D " << d;
            for (int32_t n = -largest; n <= largest; ++n) {
                const int32_t floor = n >= 0 ? n / d : -((-n + d - 1) / d);
                if ((n >> whole.shift) != floor) FAIL() << "D " << d << ", N " << n << ": " << (n >> whole.shift);
            }
            continue;
        }
        ASSERT_NE(whole.multiplier, 0) << "D " << d;
        const auto lanes = [&](int32_t n) { return ((n * int32_t(whole.multiplier)) >> 16) >> whole.shift; };
        for (int32_t k = 0; k * d <= largest + d; ++k) {
            for (int32_t n : {k * d - 1, k * d}) {
                if (n < 0 || n > largest) continue;
                if (lanes(n) != n / d) FAIL() << "D " << d << ", N " << n << ": " << lanes(n) << " instead of " << n / d;
            }
        }
    }
}

}  // namespace
}  // namespace qor::filter
