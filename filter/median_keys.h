// The median's 16-bit keys: what the vector median paths compute in place
// of the luminance doubles.
//
// The key of a pixel (r, g, b) is k = 30 r + 59 g + 11 b (0..25500). The
// median network run on the keys moves them exactly as the network on the
// luminance doubles does; only which pixel of the chosen key comes out can
// depend on the doubles. So a vector path takes the chosen key's colour
// wherever every pixel that could hold it has one colour, and redoes the
// window with the doubles wherever two colours share the key that matters.
// Given k, the colour g << 8 | r tells colours apart, and the chosen pixel's
// blue comes back from it by a high multiply. The proof: docs/exactness.md,
// section 6.
#pragma once

#include <cstdint>

namespace qor::filter::simd {

// The key's weights: 100 times the luminance constants 0.3, 0.59, 0.11.
constexpr int16_t kRedKeyWeight = 30;
constexpr int16_t kGreenKeyWeight = 59;
constexpr int16_t kBlueKeyWeight = 11;
// b = ((11 b) * kEleventhMultiplier) >> 16 for b in 0..255.
constexpr uint16_t kEleventhMultiplier = 5958;
static_assert(kEleventhMultiplier * 11 == 65536 + 2);
// Every key fits a signed 16-bit lane.
static_assert((kRedKeyWeight + kGreenKeyWeight + kBlueKeyWeight) * 255 < 32768);

}  // namespace qor::filter::simd
