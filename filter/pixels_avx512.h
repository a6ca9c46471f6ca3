// AVX-512 tile layout: 64 pixels' channel bytes interleaved into tile
// words, used by the AVX-512 files that make a block's channels apart.
//
// Included only by the AVX-512 files; internal linkage, as in vector_line.h,
// so each file gets its own copy compiled with its own flags.
#pragma once

#include "filter/dispatch.h"
#include "filter/intrinsics_avx512.h"
#include "filter/vector_line.h"

namespace qor::filter {
namespace {

static_assert(kTileStride == 4, "four tile bytes a pixel");

// Sixty-four pixels from three vectors of 64 channel bytes (column j in byte
// j) as four vectors of tile bytes R, G, B, 0: words[g] holds columns 16g to
// 16g + 15. The unpacks leave, in 128-bit lane L of p[k], pixels 16L + 4k ..
// 16L + 4k + 3; words[g] wants lane g of p[0] to p[3], a transpose of
// 128-bit lanes in two rounds of shuffles.
QOR_HOT void sixtyFourPixels(__m512i red, __m512i green, __m512i blue, __m512i (&words)[4]) {
    const __m512i zero = _mm512_setzero_si512();
    const __m512i rgLow = _mm512_unpacklo_epi8(red, green), rgHigh = _mm512_unpackhi_epi8(red, green);
    const __m512i bLow = _mm512_unpacklo_epi8(blue, zero), bHigh = _mm512_unpackhi_epi8(blue, zero);
    const __m512i p0 = _mm512_unpacklo_epi16(rgLow, bLow), p1 = _mm512_unpackhi_epi16(rgLow, bLow);
    const __m512i p2 = _mm512_unpacklo_epi16(rgHigh, bHigh), p3 = _mm512_unpackhi_epi16(rgHigh, bHigh);
    // Lanes 0, 1 of two registers, then lanes 2, 3; then the even lanes of
    // a pair, then the odd ones.
    const __m512i low01 = _mm512_shuffle_i64x2(p0, p1, _MM_SHUFFLE(1, 0, 1, 0));   // p0.0 p0.1 p1.0 p1.1
    const __m512i low23 = _mm512_shuffle_i64x2(p2, p3, _MM_SHUFFLE(1, 0, 1, 0));   // p2.0 p2.1 p3.0 p3.1
    const __m512i high01 = _mm512_shuffle_i64x2(p0, p1, _MM_SHUFFLE(3, 2, 3, 2));  // p0.2 p0.3 p1.2 p1.3
    const __m512i high23 = _mm512_shuffle_i64x2(p2, p3, _MM_SHUFFLE(3, 2, 3, 2));  // p2.2 p2.3 p3.2 p3.3
    words[0] = _mm512_shuffle_i64x2(low01, low23, _MM_SHUFFLE(2, 0, 2, 0));
    words[1] = _mm512_shuffle_i64x2(low01, low23, _MM_SHUFFLE(3, 1, 3, 1));
    words[2] = _mm512_shuffle_i64x2(high01, high23, _MM_SHUFFLE(2, 0, 2, 0));
    words[3] = _mm512_shuffle_i64x2(high01, high23, _MM_SHUFFLE(3, 1, 3, 1));
}

}  // namespace
}  // namespace qor::filter
