// SSE2 byte loads and tile stores, used as they stand by the SSE2 files and
// by the AVX2 files where a 128-bit step is all they need.
//
// Included only by the instruction-set files; internal linkage, as in
// vector_line.h, so each file gets its own copy compiled with its own flags.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "filter/vector_line.h"

namespace qor::filter {
namespace {

// Four bytes from p into the low 32 bits; no alignment assumed.
QOR_HOT __m128i loadFour(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return _mm_cvtsi32_si128(v);
}

// Four bytes from p as four 32-bit integers (the AVX2 files have their own
// twin, one instruction).
QOR_HOT __m128i widenFour(const uint8_t* p) {
    const __m128i zero = _mm_setzero_si128();
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(loadFour(p), zero), zero);
}

// Four pixels from their red, green and blue values as 32-bit integers
// (anything: negatives and the 0x80000000 that a NaN truncates to saturate
// to 0, values above 255 to 255) into 16 tile bytes R, G, B, 0 per pixel.
QOR_HOT void storeFourPixels(__m128i red, __m128i green, __m128i blue, uint8_t* out) {
    // r0..r3 g0..g3 b0..b3 0 0 0 0
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(red, green),
                                           _mm_packs_epi32(blue, _mm_setzero_si128()));
    // r0 b0 r1 b1 r2 b2 r3 b3 g0 0 g1 0 g2 0 g3 0
    const __m128i rb = _mm_unpacklo_epi8(bytes, _mm_srli_si128(bytes, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(rb, _mm_srli_si128(rb, 8)));
}

// Sixteen pixels from three vectors of 16 channel bytes into 64 tile bytes.
QOR_HOT void storeSixteenPixels(__m128i red, __m128i green, __m128i blue, uint8_t* out) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i rgLow = _mm_unpacklo_epi8(red, green);
    const __m128i rgHigh = _mm_unpackhi_epi8(red, green);
    const __m128i bLow = _mm_unpacklo_epi8(blue, zero);
    const __m128i bHigh = _mm_unpackhi_epi8(blue, zero);
    auto* words = reinterpret_cast<__m128i*>(out);
    _mm_storeu_si128(words + 0, _mm_unpacklo_epi16(rgLow, bLow));
    _mm_storeu_si128(words + 1, _mm_unpackhi_epi16(rgLow, bLow));
    _mm_storeu_si128(words + 2, _mm_unpacklo_epi16(rgHigh, bHigh));
    _mm_storeu_si128(words + 3, _mm_unpackhi_epi16(rgHigh, bHigh));
}

}  // namespace
}  // namespace qor::filter
