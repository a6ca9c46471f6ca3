// Every vector path against the scalar definition, byte for byte, on seeded
// random frames and on frames and settings chosen to hit the corners of the
// arithmetic: saturation, NaN and infinities, divisions by 0 and -0, the
// limits of the integer path, and median ties.
#include <gtest/gtest.h>

#include <climits>
#include <initializer_list>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "filter/effect_table.h"
#include "tests/support/frame_kinds.h"
#include "tests/support/frames.h"
#include "tests/support/kernel_families.h"

namespace qor::filter {
namespace {

using testing::RgbImage;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kTiny = std::numeric_limits<double>::denorm_min();
constexpr double kHuge = std::numeric_limits<double>::max();

class DifferentialTest : public ::testing::TestWithParam<LinePath> {
protected:
    void SetUp() override {
        if (!linePathAvailable(GetParam())) GTEST_SKIP() << "this CPU or build has no such path";
    }

    // Runs `frame` through the path under test and through the scalar path,
    // and reports the first pixel where they differ. Gives up on a setting
    // after the first difference so one fault does not flood the log.
    void expectSameBytes(const RgbImage& frame, const FilterInstance& instance) {
        const RgbImage expected = testing::filtered(frame, instance, LinePath::kScalar);
        const RgbImage actual = testing::filtered(frame, instance, GetParam());
        if (expected == actual) return;
        for (int32_t y = 0; y < frame.height; ++y)
            for (int32_t x = 0; x < frame.width; ++x)
                if (std::memcmp(expected.at(x, y), actual.at(x, y), 3) != 0) {
                    const uint8_t* e = expected.at(x, y);
                    const uint8_t* a = actual.at(x, y);
                    ADD_FAILURE() << frame.width << "x" << frame.height << " frame, effect " << instance.effect
                                  << ", pixel " << x << "," << y << ": scalar " << int(e[0]) << " "
                                  << int(e[1]) << " " << int(e[2]) << ", got " << int(a[0]) << " "
                                  << int(a[1]) << " " << int(a[2]);
                    return;
                }
    }

    void expectSameBytes(const std::vector<RgbImage>& frames, const std::vector<FilterInstance>& settings) {
        for (const FilterInstance& instance : settings)
            for (const RgbImage& frame : frames) expectSameBytes(frame, instance);
    }
};

// Every path but the definition itself, so a path that joins kEveryLinePath
// is compared with the definition here without being listed again.
std::vector<LinePath> pathsBesideScalar() {
    std::vector<LinePath> paths;
    for (LinePath path : kEveryLinePath)
        if (path != LinePath::kScalar) paths.push_back(path);
    return paths;
}

INSTANTIATE_TEST_SUITE_P(Paths, DifferentialTest, ::testing::ValuesIn(pathsBesideScalar()),
                         [](const auto& info) { return std::string(linePathName(info.param)); });

FilterInstance withKernel(const std::vector<double>& coefficients, double divisor) {
    FilterInstance instance = testing::userKernel({}, divisor);
    for (size_t i = 0; i < 9; ++i) instance.coefficients[i] = coefficients[i];
    return instance;
}

std::vector<FilterInstance> everyEffect() {
    std::vector<FilterInstance> settings;
    for (int32_t effect : {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, INT_MIN})
        settings.push_back(testing::instanceWithEffect(effect));
    // The user's kernel, fractional, so effect 0 also takes the double path.
    settings.push_back(withKernel({0.1, -0.7, 1.3, 2.25, -3.5, 0.333, 1.0 / 3, 0.9, -0.05}, 1.7));
    return settings;
}

// Seeded user kernels: coefficients of every size and sign, some whole.
std::vector<FilterInstance> randomKernels(uint32_t seed, int count) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-12, 12), whole(-7, 7), pick(0, 3);
    std::vector<FilterInstance> settings;
    for (int n = 0; n < count; ++n) {
        std::vector<double> k(9);
        const int kind = pick(random);
        for (double& w : k) w = kind == 0 ? double(whole(random)) : unit(random) * std::ldexp(1.0, exponent(random));
        const double divisors[] = {1, 2, 4, 5, 3, unit(random) * 40, std::ldexp(unit(random), exponent(random))};
        settings.push_back(withKernel(k, divisors[n % 7]));
    }
    return settings;
}

std::vector<RgbImage> narrowFrames(uint32_t seed) {
    std::vector<RgbImage> frames;
    for (int32_t width = 1; width <= 70; ++width) frames.push_back(testing::randomImage(width, 4, seed + width));
    frames.push_back(testing::randomImage(19, 1, seed));
    frames.push_back(testing::randomImage(33, 2, seed));
    return frames;
}

// Widths about the tile size and the vector widths, and a few thousand.
std::vector<RgbImage> wideFrames(uint32_t seed) {
    std::vector<RgbImage> frames;
    for (int32_t width : {255, 256, 257, 258, 511, 513, 1000, 2049, 4099})
        frames.push_back(testing::randomImage(width, 3, seed + width));
    return frames;
}

TEST_P(DifferentialTest, EveryEffectOnEveryNarrowWidth) { expectSameBytes(narrowFrames(100), everyEffect()); }

TEST_P(DifferentialTest, EveryEffectOnWideFrames) { expectSameBytes(wideFrames(200), everyEffect()); }

TEST_P(DifferentialTest, RandomUserKernels) {
    std::vector<RgbImage> frames = wideFrames(300);
    for (int32_t width : {3, 4, 5, 6, 7, 17, 18, 19, 20, 33, 67}) frames.push_back(testing::randomImage(width, 3, width));
    expectSameBytes(frames, randomKernels(7, 60));
}

TEST_P(DifferentialTest, NonFiniteHugeTinyAndSignedZeroKernels) {
    const std::vector<std::vector<double>> kernels = {
        {kNaN, 1, 1, 1, 1, 1, 1, 1, 1},
        {1, 1, 1, 1, 1, 1, 1, 1, kNaN},
        {kInf, 0, 0, 0, 1, 0, 0, 0, 0},
        {1, 1, 1, 1, kInf, 1, 1, 1, -kInf},
        {-kInf, -kInf, -kInf, 0, 0, 0, 0, 0, 0},
        {kHuge, kHuge, 0, 0, 0, 0, 0, 0, 0},
        {kHuge, -kHuge, 1e308, 1, 2, 3, -1e308, 0, 1e-300},
        {kTiny, 2 * kTiny, 1e-310, -1e-310, 1, 1e-320, 0, -0.0, kTiny},
        {-0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0},
        {0, 0, 0, 0, 1, 0, 0, 0, 0},
        {-1, -1, -1, -1, -1, -1, -1, -1, -1},
        {0.3, 0.59, 0.11, -0.3, -0.59, -0.11, 0.7, 0.7, 0.7},
    };
    const double divisors[] = {1, 0, -0.0, kNaN, kInf, -kInf, kTiny, -kTiny, 1e-300, 1e300, kHuge, 2, 5, -1, 9};
    std::vector<FilterInstance> settings;
    for (const auto& k : kernels)
        for (double d : divisors) settings.push_back(withKernel(k, d));
    expectSameBytes({testing::randomImage(37, 3, 1), testing::uniformImage(21, 3, 255, 0, 128),
                     testing::uniformImage(21, 3, 0, 0, 0)},
                    settings);
}

TEST_P(DifferentialTest, WholeKernelsAtTheLimitsOfTheIntegerPath) {
    // Sums up to 128 * 255 on saturated frames, divisions at every
    // remainder, and kernels just past the limit, which take the doubles.
    const std::vector<std::vector<double>> kernels = {
        {8, 8, 8, 8, 0, 8, 8, 8, 8},       {-8, -8, -8, -8, 0, -8, -8, -8, -8},
        {64, 0, 0, 0, 0, 0, 0, 0, 0},      {0, 0, 0, 0, -64, 0, 0, 0, 0},
        {7, -7, 7, -7, 7, -7, 7, -7, 8},   {8, 8, 8, 8, 1, 8, 8, 8, 8},
        {65, 0, 0, 0, 0, 0, 0, 0, 0},      {1, 2, 3, 4, 5, 6, 7, 8, 9},
        {-0.0, 1, -0.0, 1, 1, 1, 0, 1, 0}, {3, 1, 4, 1, 5, 9, 2, 6, 5},
        {16, 16, 16, 16, 0, 16, 16, 16, 0}, {-127, 0, 0, 0, 0, 0, 0, 0, -1},
        {127, 0, 0, 0, 0, 0, 0, 0, 2},     {-16, 16, -16, 16, -16, 16, -16, 16, 1},
    };
    std::vector<FilterInstance> settings;
    for (const auto& k : kernels)
        for (double d : {1.0, 2.0, 4.0, 5.0, 3.0, -5.0, 9.0, 16.0, 255.0, 32767.0, 32768.0})
            settings.push_back(withKernel(k, d));
    std::vector<RgbImage> frames = {testing::uniformImage(40, 3, 255, 255, 255), testing::randomImage(53, 3, 5)};
    // Every channel value across a line, and its complement below.
    RgbImage ramp(260, 3);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 260; ++x) {
            uint8_t* p = ramp.at(x, y);
            p[0] = uint8_t(x), p[1] = uint8_t(255 - x), p[2] = uint8_t(y == 1 ? 255 : x * 7);
        }
    frames.push_back(ramp);
    expectSameBytes(frames, settings);
}

// One setting per set of non-zero taps (tap i in the set where bit i of the
// shape is) and divisor, weight() giving each tap in the set its weight.
template <class Weight>
std::vector<FilterInstance> kernelsOfEveryShape(Weight&& weight, std::initializer_list<double> divisors) {
    std::vector<FilterInstance> settings;
    for (uint32_t shape = 0; shape < 512; ++shape) {
        std::vector<double> k(9, 0.0);
        for (int i = 0; i < 9; ++i)
            if (shape >> i & 1) k[i] = weight();
        for (double d : divisors) settings.push_back(withKernel(k, d));
    }
    return settings;
}

TEST_P(DifferentialTest, WholeKernelsOfEveryShape) {
    // Every set of non-zero taps (the vector paths read the preset shapes
    // through their own fixed offsets, every other shape through planned
    // pointers), seeded weights that are never zero on the set, every
    // divisor of the integer path.
    std::mt19937 random(41);
    std::uniform_int_distribution<int> magnitude(1, 7), sign(0, 1);
    const auto weight = [&] { return double(sign(random) ? magnitude(random) : -magnitude(random)); };
    expectSameBytes({testing::randomImage(70, 3, 17), testing::uniformImage(35, 3, 255, 255, 255)},
                    kernelsOfEveryShape(weight, {1.0, 2.0, 4.0, 5.0}));
}

TEST_P(DifferentialTest, FractionalKernelsOfEveryShape) {
    // Every set of non-zero taps again, with weights in hundredths over a
    // divisor of 1.7 (quotients on whole numbers among them): the float lanes
    // read only the window lines that have taps and sum each window column
    // before the columns are added, so a shape whose first line, or whole
    // column, is empty takes a different order of operations.
    std::mt19937 random(43);
    std::uniform_int_distribution<int> hundredths(5, 190), sign(0, 1);
    const auto weight = [&] { return (sign(random) ? hundredths(random) : -hundredths(random)) / 100.0; };
    expectSameBytes({testing::randomImage(70, 3, 19), testing::uniformImage(70, 3, 200, 17, 96)},
                    kernelsOfEveryShape(weight, {1.7}));
}

TEST_P(DifferentialTest, MedianTiesAndNearTies) {
    // (100, 100, 100) and (58, 140, 0) have the same luminance double; the
    // others have luminances a few units in the last place apart, or equal
    // integer weights with different doubles.
    const uint8_t palette[][3] = {{100, 100, 100}, {58, 140, 0}, {0, 0, 0},    {1, 0, 0},
                                  {0, 1, 0},       {0, 0, 1},    {11, 0, 30},  {59, 0, 0},
                                  {0, 30, 0},      {30, 0, 0},   {0, 11, 59},  {255, 255, 255}};
    std::mt19937 random(11);
    std::vector<RgbImage> frames;
    for (int32_t width : {5, 23, 300}) {
        for (int colours : {2, 4, 12}) {
            RgbImage frame(width, 4);
            for (int32_t y = 0; y < 4; ++y)
                for (int32_t x = 0; x < width; ++x) std::memcpy(frame.at(x, y), palette[random() % colours], 3);
            frames.push_back(frame);
        }
    }
    frames.push_back(testing::uniformImage(30, 3, 58, 140, 0));
    expectSameBytes(frames, {testing::instanceWithEffect(kMedianEffect)});
}

TEST_P(DifferentialTest, QuotientsOnAndNearIntegers) {
    // Whole sums over divisors whose reciprocal is inexact land exactly on
    // integers (a product by 1/3 may fall just below one) and just beside
    // them; the weights that are powers of two keep the sums exact. The
    // +-2^-18 weights put quotients a few 2^-16 units on either side of
    // integers, where the vector paths read the byte off a rounded fraction.
    const std::vector<std::vector<double>> kernels = {
        {1, 1, 1, 1, 1, 1, 1, 1, 1},           {0, 0, 0, 0, 3, 0, 0, 0, 0},
        {0.5, 0.25, 0.5, 1, 2, 1, 0.5, 0.25, 0.5}, {-1, 2, -1, 2, 5, 2, -1, 2, -1},
        {0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1}, {1, 0, 0, 0, 1e-14, 0, 0, 0, -1e-14},
        {0, 0, 0, 0, 1, 0x1p-18, 0, 0, 0},     {0, 0, 0, -0x1p-18, 1, 0, 0, 0, 0},
    };
    const double divisors[] = {3, 7, 9, 10, 49, 0.1, 0.3, 1.0 / 3, 6, 11, 1e-3, -3, 255.0 / 254, 1e300, 3e-306};
    std::vector<FilterInstance> settings;
    for (const auto& k : kernels)
        for (double d : divisors) settings.push_back(withKernel(k, d));
    RgbImage ramp(260, 3);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 260; ++x) {
            uint8_t* p = ramp.at(x, y);
            p[0] = uint8_t(x), p[1] = uint8_t(3 * x + y), p[2] = uint8_t(255 - x);
        }
    expectSameBytes({ramp, testing::randomImage(97, 3, 9), testing::uniformImage(24, 3, 255, 85, 51)}, settings);
}

TEST_P(DifferentialTest, KernelsWithZeroWeights) {
    const std::vector<std::vector<double>> kernels = {
        {0, 0, 0, 0, 0, 0, 0, 0, 0},          {-0.0, 0, -0.0, 0, 1.7, 0, -0.0, 0, 0},
        {0.3, 0, 0, 0, 0, 0, 0, 0, -0.0},      {0, -0.0, 0, -2.5, 0, 2.5, 0, -0.0, 0},
        {kNaN, 0, 0, 0, -0.0, 0, 0, 0, 0},     {0, 0, kInf, 0, 0, 0, 0, 0, 0},
        {-0.0, -0.3, 0, 0, 0, 0, 0, 0, 0.3},   {0.7, -0.7, 0, 0.7, -0.7, 0, 0.7, -0.7, 0},
    };
    std::vector<FilterInstance> settings;
    for (const auto& k : kernels)
        for (double d : {1.7, 1.0, 0.0, -0.0, kNaN, kInf, -3.0}) settings.push_back(withKernel(k, d));
    expectSameBytes({testing::randomImage(45, 3, 21), testing::uniformImage(20, 3, 0, 0, 0)}, settings);
}

TEST_P(DifferentialTest, MedianEqualKeysOfDifferentColours) {
    // Pairs whose integer keys 30r + 59g + 11b are equal while their
    // luminance doubles differ, so only the doubles can order them; and
    // windows of one colour, and of one luminance in two colours.
    const uint8_t pairs[][2][3] = {
        {{0, 15, 20}, {2, 0, 95}},      {{0, 39, 170}, {2, 24, 245}},   {{0, 90, 180}, {2, 75, 255}},
        {{0, 141, 180}, {2, 126, 255}}, {{0, 192, 180}, {2, 177, 255}}, {{100, 100, 100}, {58, 140, 0}},
    };
    std::mt19937 random(13);
    std::vector<RgbImage> frames;
    for (const auto& pair : pairs) {
        for (int32_t width : {9, 40, 301}) {
            RgbImage frame(width, 5);
            for (int32_t y = 0; y < 5; ++y)
                for (int32_t x = 0; x < width; ++x) {
                    // Mostly the pair, some other colours around them.
                    const uint32_t pick = random() % 8;
                    uint8_t* p = frame.at(x, y);
                    if (pick < 6) {
                        std::memcpy(p, pair[pick % 2], 3);
                    } else {
                        for (int c = 0; c < 3; ++c) p[c] = uint8_t(pair[0][c] + (pick == 6 ? 1 : -1));
                    }
                }
            frames.push_back(frame);
        }
        frames.push_back(testing::uniformImage(50, 3, pair[1][0], pair[1][1], pair[1][2]));
    }
    expectSameBytes(frames, {testing::instanceWithEffect(kMedianEffect)});
}

TEST_P(DifferentialTest, MedianColumnsWhoseMiddleKeyHoldsTwoColours) {
    // Three-line frames built column by column from an equal-key pair P, Q
    // (luminances apart, or equal), a dark D and a bright W: uniform
    // columns, whose middle is certain, and columns of P, Q and D or W in
    // every order of window lines, whose middle key is held by both P and Q.
    // Every ordered triple of these columns is one window: between a D and
    // a W column such a column alone holds the chosen key; a P, a Q and a D
    // or W column hold it in two middles of different colours. Only the
    // doubles can tell P from Q.
    const uint8_t pairs[][2][3] = {
        {{0, 15, 20}, {2, 0, 95}}, {{0, 90, 180}, {2, 75, 255}}, {{100, 100, 100}, {58, 140, 0}}};
    const int kinds[][3] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0},
                            {2, 0, 1}, {2, 1, 0}, {0, 1, 3}, {0, 3, 1}, {1, 0, 3}, {1, 3, 0}, {3, 0, 1}, {3, 1, 0}};
    std::vector<RgbImage> frames;
    for (const auto& pair : pairs) {
        const uint8_t dark[3] = {0, 0, 0}, bright[3] = {255, 255, 255};
        const uint8_t* colours[] = {pair[0], pair[1], dark, bright};
        RgbImage every(3 * 16 * 16 * 16, 3);
        for (int32_t x = 0; x < every.width; ++x) {
            // Column x is column x % 3 of triple x / 3, whose kinds are the
            // digits of x / 3 in base 16.
            const int* kind = kinds[x / 3 >> 4 * (2 - x % 3) & 15];
            for (int32_t y = 0; y < 3; ++y) std::memcpy(every.at(x, y), colours[kind[y]], 3);
        }
        frames.push_back(every);
        // A block of 16 (or 8) output columns falls back to the doubles as a
        // whole, so a window whose doubt only one check sees is put alone in
        // its block: triples of uniform columns, 16 columns apart in a grey
        // of another key, each the first window of a block (output 16 t + 1)
        // or the last (16 t + 16).
        const uint8_t grey[3] = {200, 200, 200};
        for (int32_t offset : {0, 15}) {
            for (int part = 0; part < 2; ++part) {
                RgbImage frame(16 * 34, 3);
                for (int32_t x = 0; x < frame.width; ++x)
                    for (int32_t y = 0; y < 3; ++y) std::memcpy(frame.at(x, y), grey, 3);
                for (int t = 0; t < 32; ++t) {
                    const int triple = 32 * part + t;  // three digits in base 4
                    for (int q = 0; q < 3; ++q) {
                        const int* kind = kinds[triple >> 2 * (2 - q) & 3];
                        for (int32_t y = 0; y < 3; ++y)
                            std::memcpy(frame.at(16 * t + offset + q, y), colours[kind[y]], 3);
                    }
                }
                frames.push_back(frame);
            }
        }
    }
    expectSameBytes(frames, {testing::instanceWithEffect(kMedianEffect)});
}

// A window flat but for one value, at each of its nine places: isolated
// dots on stripes of every value, under kernels whose quotient there is the
// dot's value (its weight equals the divisor; two others cancel on the
// flat part, and are not dyadic, so the float lanes take the kernel). The
// float lanes leave such a quotient in doubt, and only a flat test that
// looks at all nine values tells it from a flat window of the stripe's.
TEST_P(DifferentialTest, WindowsFlatButForOneValue) {
    RgbImage frame(8 * 256, 5);
    for (int32_t x = 0; x < frame.width; ++x)
        for (int32_t y = 0; y < frame.height; ++y) {
            const int stripe = x / 8;
            const bool dot = x % 8 == 4 && y == 2;
            uint8_t* pixel = frame.at(x, y);
            for (int c = 0; c < 3; ++c)
                pixel[c] = static_cast<uint8_t>(dot ? stripe * 37 + 11 * c + 5 : stripe + 85 * c);
        }
    std::vector<FilterInstance> settings;
    for (int k = 0; k < 9; ++k) {
        std::vector<double> weights(9, 0.0);
        weights[k] = 1.7;
        weights[(k + 1) % 9] = 0.1;
        weights[(k + 5) % 9] = -0.1;
        settings.push_back(withKernel(weights, 1.7));
    }
    expectSameBytes({frame}, settings);
}

// Frames like rendered ones: flat, ramps of every slope and direction, two
// colours, and ImageMagick's pictures (the drawing cut to a strip through
// its middle, where flat white meets lines and letters).
std::vector<RgbImage> renderedFrames() {
    std::vector<RgbImage> frames = {testing::uniformImage(40, 3, 200, 120, 40),
                                    testing::uniformImage(40, 3, 255, 255, 255),
                                    testing::uniformImage(40, 3, 1, 0, 254)};
    for (const testing::Ramp& ramp : testing::everyRamp()) frames.push_back(testing::rampImage(67, 4, ramp));
    const uint8_t pairs[][2][3] = {
        {{0, 0, 0}, {255, 255, 255}}, {{200, 120, 40}, {201, 119, 40}}, {{17, 17, 17}, {18, 60, 17}}};
    for (const auto& pair : pairs) frames.push_back(testing::twoColourImage(101, 4, pair[0], pair[1], 5));
    // Flat stripes of every value, four columns wide, so every value has
    // flat windows (columns 4v + 1 and 4v + 2) in every channel; the float
    // lanes correct the flat windows of some values by one.
    RgbImage stripes(1024, 3);
    for (int32_t y = 0; y < stripes.height; ++y)
        for (int32_t x = 0; x < stripes.width; ++x) {
            const int v = x / 4;
            uint8_t* pixel = stripes.at(x, y);
            pixel[0] = static_cast<uint8_t>(v);
            pixel[1] = static_cast<uint8_t>(255 - v);
            pixel[2] = static_cast<uint8_t>(v * 7);
        }
    frames.push_back(stripes);
    const RgbImage rose = testing::testPicture("rose");
    const RgbImage logo = testing::testPicture("logo");
    EXPECT_FALSE(rose.pixels.empty() || logo.pixels.empty()) << "the test pictures were not made (tests/CMakeLists.txt)";
    if (!rose.pixels.empty()) frames.push_back(rose);
    if (!logo.pixels.empty()) {
        RgbImage strip(logo.width, 8);
        std::memcpy(strip.pixels.data(), logo.at(0, 150), strip.pixels.size());
        frames.push_back(strip);
    }
    return frames;
}

TEST_P(DifferentialTest, EveryEffectOnRenderedFrames) { expectSameBytes(renderedFrames(), everyEffect()); }

TEST_P(DifferentialTest, KernelsSummingToTheirDivisorOnRenderedFrames) {
    expectSameBytes(renderedFrames(), testing::kernelsSummingToTheirDivisor());
}

TEST_P(DifferentialTest, WholeKernelsOfEveryDivisorOnRenderedFrames) {
    std::vector<RgbImage> frames = renderedFrames();
    frames.push_back(testing::randomImage(61, 3, 4));
    expectSameBytes(frames, testing::wholeKernelsOfEveryDivisor());
}

TEST_P(DifferentialTest, BlursAndMasksOfABlurOnRenderedFrames) {
    // The box blur and the Gaussian, and kernels that take one of them from
    // a multiple of the pixel or add one to it, which the AVX2 integer lanes
    // sum down the window's lines and then across, once per column, with
    // the centre's term beside; the largest centres the integer path takes;
    // the same kernels scaled or negated; and kernels near the form, which
    // the taps take. Widths about the block and the tile, where the down
    // sums of one chunk end.
    const std::vector<std::vector<double>> kernels = {
        {1, 1, 1, 1, 1, 1, 1, 1, 1},            {1, 2, 1, 2, 4, 2, 1, 2, 1},
        {-1, -1, -1, -1, 9, -1, -1, -1, -1},    {-1, -2, -1, -2, 20, -2, -1, -2, -1},
        {1, 1, 1, 1, 5, 1, 1, 1, 1},            {1, 2, 1, 2, -3, 2, 1, 2, 1},
        {-1, -1, -1, -1, 120, -1, -1, -1, -1},  {1, 1, 1, 1, -120, 1, 1, 1, 1},
        {-1, -2, -1, -2, 116, -2, -1, -2, -1},  {-1, -1, -1, -1, -1, -1, -1, -1, -1},
        {3, 3, 3, 3, 3, 3, 3, 3, 3},            {0.0625, 0.125, 0.0625, 0.125, 0.25, 0.125, 0.0625, 0.125, 0.0625},
        {1, 2, 1, 1, 2, 1, 1, 2, 1},            {1, 0, -1, 2, 0, -2, 1, 0, -1},
        {1, 1, 1, 1, 1, 1, 1, 1, 2},            {1, 2, 1, 2, 4, 2, 1, 2, 0},
    };
    std::vector<FilterInstance> settings;
    for (const auto& k : kernels)
        for (double d : {1.0, 2.0, 3.0, 4.0, 5.0, 8.0, 9.0, 12.0, 16.0, 17.0, 255.0, 4096.0, 32767.0, -9.0, 2.5, 0.5})
            settings.push_back(withKernel(k, d));
    std::vector<RgbImage> frames = renderedFrames();
    for (int32_t width : {32, 33, 34, 35, 63, 1025, 2049}) frames.push_back(testing::randomImage(width, 3, width));
    frames.push_back(testing::uniformImage(40, 3, 255, 255, 255));
    expectSameBytes(frames, settings);
}

TEST_P(DifferentialTest, DyadicKernelsOnRenderedFrames) {
    std::vector<RgbImage> frames = renderedFrames();
    frames.push_back(testing::randomImage(61, 3, 6));
    expectSameBytes(frames, testing::dyadicKernels());
}

TEST_P(DifferentialTest, DecimalKernelsOnRenderedFrames) {
    std::vector<RgbImage> frames = renderedFrames();
    frames.push_back(testing::randomImage(61, 3, 10));
    frames.push_back(testing::randomImage(300, 3, 11));
    expectSameBytes(frames, testing::decimalKernels());
}

TEST_P(DifferentialTest, QuotientsWithin2ToTheMinus40OfAnInteger) {
    std::vector<RgbImage> frames = renderedFrames();
    frames.push_back(testing::randomImage(61, 3, 8));
    expectSameBytes(frames, testing::nearIntegerKernels());
}

}  // namespace
}  // namespace qor::filter
