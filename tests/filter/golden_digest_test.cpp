// One digest over the outputs of a fixed, varied set of frames and settings.
// The same value must come out of every build (x86-64, i386 and the Windows
// DLL's code): the arithmetic is defined to the bit, so any drift in how a
// compiler or a CPU rounds shows up here.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <limits>
#include <vector>

#include "tests/support/frames.h"

namespace qor::filter {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kTiny = 5e-324;

std::vector<FilterInstance> variedSettings() {
    std::vector<FilterInstance> settings;
    for (int32_t effect : {-5, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1000, INT_MIN, INT_MAX})
        settings.push_back(testing::instanceWithEffect(effect));
    const std::vector<std::vector<double>> kernels = {
        {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9},
        {1.0 / 3, -2.0 / 7, 0.37, -0.125, 1.75, 0.3333, -1e-3, 2.5, -0.61},
        {-1, 2.5, -3.75, 4.125, -5.0625, 6.5, -7.25, 8.75, -9.125},
        {1e300, -1e300, 1e308, 1, 2, 3, -1e308, 0, 1e-300},
        {kTiny, 2 * kTiny, 1e-310, -1e-310, 1, 1e-320, 0, -0.0, kTiny},
        {kNaN, 1, 1, 1, 1, 1, 1, 1, 1},
        {1, 1, 1, 1, kInf, 1, 1, 1, -kInf},
        {0.3, 0.59, 0.11, -0.3, -0.59, -0.11, 0.7, 0.7, 0.7},
    };
    const double divisors[] = {1, 3, 0.7, -2.5, 0, -0.0, kNaN, kInf, -kInf, kTiny, 1e-300, 1e300, 9};
    for (const auto& kernel : kernels)
        for (double divisor : divisors) {
            FilterInstance instance = testing::userKernel({}, divisor);
            std::copy(kernel.begin(), kernel.end(), instance.coefficients);
            settings.push_back(instance);
        }
    return settings;
}

std::vector<testing::RgbImage> variedFrames() {
    std::vector<testing::RgbImage> frames = {
        testing::randomImage(17, 13, 1), testing::randomImage(3, 3, 2), testing::randomImage(1, 1, 3),
        testing::randomImage(2, 5, 4),   testing::randomImage(70, 4, 5), testing::randomImage(4, 70, 6),
    };
    testing::RgbImage gradient(64, 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            uint8_t* p = gradient.at(x, y);
            p[0] = uint8_t(4 * x), p[1] = uint8_t(255 - 4 * x), p[2] = uint8_t(60 * y + x);
        }
    frames.push_back(gradient);
    return frames;
}

uint64_t digestOf(LinePath path) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const FilterInstance& instance : variedSettings())
        for (const testing::RgbImage& frame : variedFrames()) {
            const testing::RgbImage out = testing::filtered(frame, instance, path);
            hash = testing::fnv1a(out.pixels.data(), out.pixels.size(), hash);
        }
    return hash;
}

// Computed once by the x86-64 build and kept here: every build must agree.
constexpr uint64_t kGoldenDigest = 0xa79b6127d4b7b02cull;

TEST(GoldenDigest, EveryBuildGivesTheSameBytes) {
    for (LinePath path : {LinePath::kScalar, LinePath::kFastest}) {
        const uint64_t digest = digestOf(path);
        std::printf("output digest (%s path): %016llx\n", path == LinePath::kScalar ? "scalar" : "fastest",
                    static_cast<unsigned long long>(digest));
        EXPECT_EQ(digest, kGoldenDigest);
    }
}

}  // namespace
}  // namespace qor::filter
