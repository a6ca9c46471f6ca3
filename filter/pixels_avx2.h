// AVX2 tile layout: 32 pixels' channel bytes interleaved into tile words,
// used by the AVX2 files that make a block's channels apart.
//
// Included only by the AVX2 files; internal linkage, as in vector_line.h, so
// each file gets its own copy compiled with its own flags.
#pragma once

#include <immintrin.h>

#include "filter/dispatch.h"
#include "filter/vector_line.h"

namespace qor::filter {
namespace {

static_assert(kTileStride == 4, "four tile bytes a pixel");

// Thirty-two pixels from three vectors of 32 channel bytes (column j in byte
// j) as four vectors of tile bytes R, G, B, 0: words[g] holds columns 8g to
// 8g + 7. Each 128-bit half of an unpack holds four pixels of the first
// sixteen and four of the second, which the last step puts back in order.
QOR_HOT void thirtyTwoPixels(__m256i red, __m256i green, __m256i blue, __m256i (&words)[4]) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i rgLow = _mm256_unpacklo_epi8(red, green), rgHigh = _mm256_unpackhi_epi8(red, green);
    const __m256i bLow = _mm256_unpacklo_epi8(blue, zero), bHigh = _mm256_unpackhi_epi8(blue, zero);
    const __m256i p0 = _mm256_unpacklo_epi16(rgLow, bLow);    // pixels 0-3 | 16-19
    const __m256i p1 = _mm256_unpackhi_epi16(rgLow, bLow);    // 4-7 | 20-23
    const __m256i p2 = _mm256_unpacklo_epi16(rgHigh, bHigh);  // 8-11 | 24-27
    const __m256i p3 = _mm256_unpackhi_epi16(rgHigh, bHigh);  // 12-15 | 28-31
    words[0] = _mm256_permute2x128_si256(p0, p1, 0x20);
    words[1] = _mm256_permute2x128_si256(p2, p3, 0x20);
    words[2] = _mm256_permute2x128_si256(p0, p1, 0x31);
    words[3] = _mm256_permute2x128_si256(p2, p3, 0x31);
}

}  // namespace
}  // namespace qor::filter
