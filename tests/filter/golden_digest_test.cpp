// A table of output digests, one per effect and kernel family, over a fixed,
// varied set of frames. The same table must hold in every build (x86-64,
// i386 and the Windows DLL's code) and on every line path: the arithmetic
// is defined to the bit, so any drift in how a compiler or a CPU rounds
// shows up here, under the name of the family it touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/frames.h"

namespace qor::filter {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kTiny = 5e-324;

// Settings whose outputs share one digest, and that digest: computed once by
// the x86-64 build and kept here; every build and every path must agree.
struct Family {
    std::string name;
    std::vector<FilterInstance> settings;
    uint64_t digest;
};

Family ofEffects(const char* name, std::initializer_list<int32_t> effects, uint64_t digest) {
    Family family{name, {}, digest};
    for (int32_t effect : effects) family.settings.push_back(testing::instanceWithEffect(effect));
    return family;
}

// The user's kernel of the given coefficients over divisors of every kind:
// ordinary, negative, zeros of both signs, NaN, infinities, subnormal, huge.
Family ofUserKernel(const char* name, const std::vector<double>& kernel, uint64_t digest) {
    const double divisors[] = {1, 3, 0.7, -2.5, 0, -0.0, kNaN, kInf, -kInf, kTiny, 1e-300, 1e300, 9};
    Family family{name, {}, digest};
    for (double divisor : divisors) {
        FilterInstance instance = testing::userKernel({}, divisor);
        std::copy(kernel.begin(), kernel.end(), instance.coefficients);
        family.settings.push_back(instance);
    }
    return family;
}

std::vector<Family> families() {
    return {
        ofEffects("a new instance's own kernel", {0}, 0xdd27fdff58559237ull),
        ofEffects("Soften", {1}, 0xb115145e7d9263adull),
        ofEffects("Sharpen", {2}, 0xe6d38b314a0f6221ull),
        ofEffects("Emboss", {3}, 0x1045da3b2f08c522ull),
        ofEffects("Hor.Edges", {4}, 0xdb24761a0406654eull),
        ofEffects("Ver.Edges", {5}, 0x153e580d08b6e850ull),
        ofEffects("Lighten", {6}, 0x4ba306baf6042bb4ull),
        ofEffects("Darken", {7}, 0xee5af76cb0e09650ull),
        ofEffects("All Edges", {8}, 0xfb538bf3a92bf3b0ull),
        ofEffects("Median", {9}, 0x8bba3829f52c3243ull),
        ofEffects("effects out of range (All Edges)", {-5, -1, 10, 11, 12, 1000, INT_MIN, INT_MAX},
                  0x48564e6821c14a8dull),
        ofUserKernel("user kernel of tenths", {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9},
                     0x206d7f5cc6e79342ull),
        ofUserKernel("user kernel of mixed fractions",
                     {1.0 / 3, -2.0 / 7, 0.37, -0.125, 1.75, 0.3333, -1e-3, 2.5, -0.61}, 0xd65e1c946900ff08ull),
        ofUserKernel("user kernel of alternating signs", {-1, 2.5, -3.75, 4.125, -5.0625, 6.5, -7.25, 8.75, -9.125},
                     0x674d81910ea36c66ull),
        ofUserKernel("user kernel of huge weights", {1e300, -1e300, 1e308, 1, 2, 3, -1e308, 0, 1e-300},
                     0xbfce5db387dea643ull),
        ofUserKernel("user kernel of subnormal weights", {kTiny, 2 * kTiny, 1e-310, -1e-310, 1, 1e-320, 0, -0.0, kTiny},
                     0x0227e9db46c30d5cull),
        // Every window's sum is a NaN in these two (NaN, inf - inf, 0 * inf):
        // all bytes 0, hence one digest.
        ofUserKernel("user kernel with a NaN weight", {kNaN, 1, 1, 1, 1, 1, 1, 1, 1}, 0x975119dd7ce286a7ull),
        ofUserKernel("user kernel with infinite weights", {1, 1, 1, 1, kInf, 1, 1, 1, -kInf},
                     0x975119dd7ce286a7ull),
        ofUserKernel("user kernel of luminance weights", {0.3, 0.59, 0.11, -0.3, -0.59, -0.11, 0.7, 0.7, 0.7},
                     0x55b4bb9ea4db9c7aull),
    };
}

// Random frames from a single pixel to 70 wide or tall, and a gradient.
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

uint64_t digestOf(const Family& family, const std::vector<testing::RgbImage>& frames, LinePath path) {
    uint64_t hash = testing::fnv1a(nullptr, 0);
    for (const FilterInstance& instance : family.settings)
        for (const testing::RgbImage& frame : frames) {
            const testing::RgbImage out = testing::filtered(frame, instance, path);
            hash = testing::fnv1a(out.pixels.data(), out.pixels.size(), hash);
        }
    return hash;
}

TEST(GoldenDigest, EveryFamilyGivesTheSameBytesInEveryBuildAndOnEveryPath) {
    const std::vector<testing::RgbImage> frames = variedFrames();
    for (LinePath path : kEveryLinePath) {
        if (!linePathAvailable(path)) continue;
        for (const Family& family : families()) {
            const uint64_t digest = digestOf(family, frames, path);
            EXPECT_EQ(digest, family.digest)
                << family.name << " on the " << linePathName(path) << " path gives 0x" << std::hex << digest;
        }
    }
}

}  // namespace
}  // namespace qor::filter
