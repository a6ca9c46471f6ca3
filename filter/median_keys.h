// The median's 16-bit keys: what the vector median paths compute in place
// of the luminance doubles, and why they choose the same pixel.
#pragma once

#include <cstdint>

namespace qor::filter::simd {

// The median's integer keys. The luminance double L of (r, g, b), formed as
// ((r * 0.3) + (g * 0.59)) + b * 0.11 with five roundings and constants each
// within 2^-53 of 0.3, 0.59, 0.11, lies within 2e-13 of k / 100 for the key
// k = 30 r + 59 g + 11 b (0..25500): every error is at most 2^-53 times a
// quantity below 256. Distinct keys differ by at least 1, their luminances
// by at least 0.01 - 4e-13, so for distinct keys L_a > L_b exactly when
// k_a > k_b; so L_a <= L_b implies k_a <= k_b. Equal keys of different
// colours (such as (100, 100, 100) and (58, 140, 0)) may give any order of
// doubles, equal ones included.
//
// Hence the network on the doubles moves the keys as min and max would: a
// step (i, j) that exchanges has L_i > L_j, so k_i >= k_j, and one that does
// not has k_i <= k_j; either way slot i ends with min(k_i, k_j) and slot j
// with the max. So after the column steps each column's middle slot holds a
// pixel of key m_c, the median of that column's three keys, and after the
// last steps slot 4 holds one of the three middles whose key is K, the
// median of m_0, m_1, m_2: both known from the keys alone. Only which pixel
// of that key lands there can depend on the doubles. So when every pixel of
// key m_c in column c has one colour, that is the colour of the column's
// middle; and when every middle of key K has one colour, that is the chosen
// colour. The vector paths take those colours and note in a lane where
// either condition fails (a column whose middle key two colours hold, or two
// middles of key K in different colours); such windows are redone with the
// doubles. Given k, the lane g << 8 | r tells colours apart (b = (k - 30 r -
// 59 g) / 11), and the chosen pixel's blue comes back from it by a high
// multiply: (11 b * 5958) >> 16 = b + (2 b >> 16) = b for b in 0..255.
constexpr int16_t kRedKeyWeight = 30;
constexpr int16_t kGreenKeyWeight = 59;
constexpr int16_t kBlueKeyWeight = 11;
constexpr uint16_t kEleventhMultiplier = 5958;
static_assert(kEleventhMultiplier * 11 == 65536 + 2);
static_assert((kRedKeyWeight + kGreenKeyWeight + kBlueKeyWeight) * 255 < 32768);

}  // namespace qor::filter::simd
