// Where the taps of a whole kernel (simd::WholeKernel) read, for the integer
// vector paths: tap K of channel c reads output column x's value at
// taps.at<K>(c) + x. Tap indices are template arguments, so a loop over the
// taps unrolls into loads from fixed places.
//
// Two kinds, chosen per frame by dispatch on the kernel's shape:
//   PlannedTaps<Count>: any kernel of Count taps; one pointer per channel
//                       and tap, planned once per call;
//   ShapedTaps<Mask>:   a kernel whose tapMask is the constant Mask (the
//                       shapes of the presets); the nine channel lines are
//                       the only pointers and each tap a fixed offset.
// Both answer for every K >= 0: a K past the kernel's last tap reads where
// the last tap reads (the AVX2 path pairs an odd last tap with itself at
// weight 0), and a kernel without taps reads the centre (at weight 0).
//
// Included only by the instruction-set files; nothing here is vector code.
#pragma once

#include <cstdint>

#include "filter/line_window.h"
#include "filter/whole_plan.h"

namespace qor::filter {
namespace {

template <int Count>
struct PlannedTaps {
    static constexpr int kTaps = Count;
    const uint8_t* source[3][Count > 0 ? Count : 1];  // [channel][tap], one column early

    PlannedTaps(const simd::WholeKernel& kernel, const LineWindow& window) {
        const simd::KernelTap<int16_t> centre = {0, 1, 1};
        for (int k = 0; k < (Count > 0 ? Count : 1); ++k) {
            const simd::KernelTap<int16_t>& tap = k < kernel.tapCount ? kernel.taps[k] : centre;
            for (int c = 0; c < 3; ++c) source[c][k] = window.rows[tap.line][c] + tap.column - 1;
        }
    }
    template <int K>
    [[gnu::always_inline]] const uint8_t* at(int c) const {
        constexpr int k = K < Count ? K : (Count > 0 ? Count - 1 : 0);
        return source[c][k];
    }
};

template <uint32_t Mask>
struct ShapedTaps {
    static_assert(Mask != 0 && Mask < 512);
    static constexpr int kTaps = __builtin_popcount(Mask);

    // Window position 3P + Q of tap k in window order (past the last: the
    // last).
    static constexpr int position(int k) {
        int found = -1, last = 0;
        for (int i = 0; i < 9; ++i) {
            if (Mask >> i & 1) {
                last = i;
                if (++found == k) return i;
            }
        }
        return last;
    }

    const uint8_t* rows[3][3];  // [channel][window line], one column early

    ShapedTaps(const simd::WholeKernel&, const LineWindow& window) {
        for (int c = 0; c < 3; ++c)
            for (int p = 0; p < 3; ++p) rows[c][p] = window.rows[p][c] - 1;
    }
    template <int K>
    [[gnu::always_inline]] const uint8_t* at(int c) const {
        constexpr int k = position(K);
        return rows[c][k / 3] + k % 3;
    }
};

// The paths that add taps two at a time (maddubs: unsigned bytes by signed
// byte weights, each pair of products added into 16 bits) read pair T as
// taps 2T and 2T + 1 in window order, an odd last tap paired with itself at
// weight 0 (at<K> reads the last tap's place past it). Weights whose
// magnitudes add up to at most 128 keep every pair sum within 255 * 128, so
// it never saturates.
template <class Taps>
constexpr int kPairs = Taps::kTaps > 0 ? (Taps::kTaps + 1) / 2 : 1;

// Pair t's two weights as maddubs reads them from a 16-bit word: tap 2t's in
// the low byte, tap 2t + 1's (or 0) in the high byte.
inline int16_t pairWeight(const simd::WholeKernel& kernel, int t) {
    const int32_t a = 2 * t < kernel.tapCount ? kernel.taps[2 * t].weight : 0;
    const int32_t b = 2 * t + 1 < kernel.tapCount ? kernel.taps[2 * t + 1].weight : 0;
    return static_cast<int16_t>((a & 0xff) | (b & 0xff) << 8);
}

// The shapes of the presets, by their tap masks (bit 3P + Q).
constexpr uint32_t kAllNineShape = 0x1ff;       // Sharpen
constexpr uint32_t kPlusShape = 0x0ba;          // Soften, All Edges
constexpr uint32_t kDiagonalShape = 0x111;      // Emboss
constexpr uint32_t kOuterRowsShape = 0x1c7;     // Hor.Edges
constexpr uint32_t kOuterColumnsShape = 0x16d;  // Ver.Edges
constexpr uint32_t kCentreShape = 0x010;        // Lighten, Darken

// The Divisor of a kernel whose D is a power of two of 8 or more, divided
// by an arithmetic shift by the plan's shift (the plan gives it no
// multiplier).
constexpr int kShiftedDivisor = -1;

// Calls body.template operator()<Divisor>() with the kernel's D as a
// constant where it is 1, 2 or 4, kShiftedDivisor for the other powers of
// two, and 0 for any other D, divided at run time by the multiply-high.
template <class Body>
[[gnu::always_inline]] inline void withWholeDivisor(const simd::WholeKernel& kernel, Body&& body) {
    switch (kernel.divisor) {
        case 1: return body.template operator()<1>();
        case 2: return body.template operator()<2>();
        case 4: return body.template operator()<4>();
        default:
            if (kernel.multiplier == 0) return body.template operator()<kShiftedDivisor>();
            return body.template operator()<0>();
    }
}

// Calls body.template operator()<Divisor, Taps>() with the Divisor of
// withWholeDivisor and the Taps type for `kernel`: ShapedTaps for the
// preset shapes, PlannedTaps<tapCount> otherwise (MinTaps at least, so a
// path that needs a tap to read gets one).
template <int MinTaps, class Body>
[[gnu::always_inline]] inline void withWholeTaps(const simd::WholeKernel& kernel, Body&& body) {
    const auto withDivisor = [&]<class Taps>() {
        withWholeDivisor(kernel, [&]<int Divisor>() { return body.template operator()<Divisor, Taps>(); });
    };
    switch (kernel.tapMask) {
        case kAllNineShape: return withDivisor.template operator()<ShapedTaps<kAllNineShape>>();
        case kPlusShape: return withDivisor.template operator()<ShapedTaps<kPlusShape>>();
        case kDiagonalShape: return withDivisor.template operator()<ShapedTaps<kDiagonalShape>>();
        case kOuterRowsShape: return withDivisor.template operator()<ShapedTaps<kOuterRowsShape>>();
        case kOuterColumnsShape: return withDivisor.template operator()<ShapedTaps<kOuterColumnsShape>>();
        case kCentreShape: return withDivisor.template operator()<ShapedTaps<kCentreShape>>();
        default: break;
    }
    switch (kernel.tapCount) {
        case 0: return withDivisor.template operator()<PlannedTaps<MinTaps>>();
        case 1: return withDivisor.template operator()<PlannedTaps<1>>();
        case 2: return withDivisor.template operator()<PlannedTaps<2>>();
        case 3: return withDivisor.template operator()<PlannedTaps<3>>();
        case 4: return withDivisor.template operator()<PlannedTaps<4>>();
        case 5: return withDivisor.template operator()<PlannedTaps<5>>();
        case 6: return withDivisor.template operator()<PlannedTaps<6>>();
        case 7: return withDivisor.template operator()<PlannedTaps<7>>();
        case 8: return withDivisor.template operator()<PlannedTaps<8>>();
        default: return withDivisor.template operator()<PlannedTaps<9>>();
    }
}

}  // namespace
}  // namespace qor::filter
