// Frames and runs shared by the tests: seeded images, and the engine run
// through the recording stand-in frame host.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <ostream>

#include "filter/filter_instance.h"
#include "filter/process.h"
#include "standin/frame_host.h"
#include "standin/rgb_image.h"

namespace qor::filter {
// Names the line path in test output.
inline void PrintTo(LinePath path, std::ostream* os) { *os << linePathName(path) << " path"; }
}  // namespace qor::filter

namespace qor::testing {

using standin::FrameHost;
using standin::FrameOptions;
using standin::RgbImage;

// A reproducible image of random bytes.
RgbImage randomImage(int32_t width, int32_t height, uint32_t seed);
// Every pixel the same colour.
RgbImage uniformImage(int32_t width, int32_t height, uint8_t r, uint8_t g, uint8_t b);
// A grey image from rows of values, top row first.
RgbImage greyImage(std::initializer_list<std::initializer_list<uint8_t>> rows);

// An instance with the given effect; the other fields are the defaults.
filter::FilterInstance instanceWithEffect(int32_t effect);
// The user's kernel (effect 0) with these coefficients and divisor.
filter::FilterInstance userKernel(std::initializer_list<double> coefficients, double divisor);

// Every field bit for bit (padding aside): -0 differs from 0, a NaN equals
// the same NaN.
bool sameFields(const filter::FilterInstance& a, const filter::FilterInstance& b);

// Runs the engine on `source` through a FrameHost with `options`.
void runEngine(FrameHost& host, const filter::FilterInstance& instance,
               filter::LinePath path = filter::LinePath::kFastest);
RgbImage filtered(const RgbImage& source, const filter::FilterInstance& instance,
                  filter::LinePath path = filter::LinePath::kFastest);

// FNV-1a, 64 bits, continued from `hash`.
uint64_t fnv1a(const uint8_t* data, size_t size, uint64_t hash = 0xcbf29ce484222325ull);

}  // namespace qor::testing
