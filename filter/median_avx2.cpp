// The median in AVX2: the selection on 16-bit keys, sixteen windows a
// register, and where the keys leave a window in doubt, the luminance
// doubles, four windows a register; chosen at run time where the CPU has
// AVX2 (dispatch.cpp). The twin of median_sse2.cpp with differences that
// only change speed: the keys are formed by maddubs, and a block of column
// middles is one register made from 16-byte loads. The doubles are in
// median_doubles_avx2.h, which the AVX-512 median shares.
//
// Like every AVX2 file, compiled with -mavx2 and never with -mfma: every
// luminance product and sum is rounded on its own, as in the scalar path.
// Helpers live in an anonymous namespace (and the shared headers' have
// internal linkage), so none of this code can stand in for a baseline copy.
#include <immintrin.h>

#include "filter/line_filters.h"
#include "filter/median_doubles_avx2.h"
#include "filter/median_keys.h"
#include "filter/vector_line.h"

namespace qor::filter::avx2 {

namespace {

// The selection on 16-bit keys, sixteen columns a register (the argument is
// docs/exactness.md, section 6): the network runs on the keys alone, and each
// middle takes the colour g << 8 | r of a slot that holds its key.
//
// Column middles are made 16 columns a block into a row of the whole chunk
// (skeleton::medianByKeys). The row is a chunk of the tile wide, so the
// blocks moved back at its end repeat few columns.
constexpr int32_t kKeyChunkColumns = 1024;
constexpr int32_t kMiddleColumns = 16;
constexpr int32_t kKeyColumns = 16;
// The narrowest vector part: one block of windows, whose middles span two
// more columns than a block of middles.
constexpr int32_t kKeyMinColumns = kKeyColumns;
static_assert(kKeyMinColumns + 2 >= kMiddleColumns);

struct KeySlots {
    __m256i key;
    __m256i greenRed;
};

// ifSet in the lanes where mask is all ones, ifClear where it is zero.
QOR_HOT __m256i select(__m256i mask, __m256i ifClear, __m256i ifSet) {
    return _mm256_blendv_epi8(ifClear, ifSet, mask);
}

// The middle of three slots: the median of their keys and the colour of the
// last slot that holds it; `differs` is all ones in a lane where two slots of
// that key hold different colours, so the colour is not known to be the one
// the doubles would choose.
struct Middle {
    __m256i key;
    __m256i greenRed;
    __m256i differs;
};

QOR_HOT Middle middleOfThree(const KeySlots& s0, const KeySlots& s1, const KeySlots& s2) {
    const __m256i low = _mm256_min_epi16(s0.key, s1.key);
    const __m256i key =
        _mm256_max_epi16(low, _mm256_min_epi16(_mm256_max_epi16(s0.key, s1.key), s2.key));
    const __m256i at0 = _mm256_cmpeq_epi16(s0.key, key);
    const __m256i at1 = _mm256_cmpeq_epi16(s1.key, key);
    const __m256i at2 = _mm256_cmpeq_epi16(s2.key, key);
    const __m256i greenRed = select(at2, select(at1, s0.greenRed, s1.greenRed), s2.greenRed);
    // Slot 2 holds the chosen colour wherever it holds the key.
    const __m256i differs =
        _mm256_or_si256(_mm256_andnot_si256(_mm256_cmpeq_epi16(s0.greenRed, greenRed), at0),
                        _mm256_andnot_si256(_mm256_cmpeq_epi16(s1.greenRed, greenRed), at1));
    return {key, greenRed, differs};
}

// The colours g << 8 | r of window line p for 16 columns from `column`, in
// column order. Each channel's 16 bytes are loaded into both halves of a
// register, and one byte shuffle per channel spreads them to the words' low
// or high bytes: two shuffles where unpacking the bytes and joining the two
// halves takes three.
QOR_HOT __m256i lineGreenRed(const LineWindow& window, int p, int32_t column) {
    const auto load = [&](int c) {
        return _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(window.rows[p][c] + column)));
    };
    // Byte j of the 16 (j = 0..7 in the low half, 8..15 in the high half) to
    // the low or the high byte of word j; -1 zeroes a byte.
    const __m256i toLowBytes = _mm256_setr_epi8(0, -1, 1, -1, 2, -1, 3, -1, 4, -1, 5, -1, 6, -1, 7, -1,  //
                                                8, -1, 9, -1, 10, -1, 11, -1, 12, -1, 13, -1, 14, -1, 15, -1);
    const __m256i toHighBytes = _mm256_setr_epi8(-1, 0, -1, 1, -1, 2, -1, 3, -1, 4, -1, 5, -1, 6, -1, 7,  //
                                                 -1, 8, -1, 9, -1, 10, -1, 11, -1, 12, -1, 13, -1, 14, -1, 15);
    return _mm256_or_si256(_mm256_shuffle_epi8(load(0), toLowBytes), _mm256_shuffle_epi8(load(1), toHighBytes));
}

// The keys of the same 16 pixels.
QOR_HOT __m256i lineKey(const LineWindow& window, int p, int32_t column) {
    const __m256i blue =
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(window.rows[p][2] + column)));
    // maddubs multiplies unsigned bytes by signed ones and adds each pair:
    // 30 r + 59 g from the bytes R, G and 11 b + 0 * 0 from the bytes B, 0.
    const __m256i redGreenWeights =
        _mm256_set1_epi16(static_cast<int16_t>(simd::kRedKeyWeight | simd::kGreenKeyWeight << 8));
    const __m256i blueWeight = _mm256_set1_epi16(simd::kBlueKeyWeight);
    return _mm256_add_epi16(_mm256_maddubs_epi16(lineGreenRed(window, p, column), redGreenWeights),
                            _mm256_maddubs_epi16(blue, blueWeight));
}

// The column middles by key, key -1 where the column's colour is not
// certain (so every selection that reads it sees a negative key and is
// redone with the doubles); column i of the row is window column from + i.
struct KeyRow {
    int16_t key[kKeyChunkColumns + 2];
    int16_t greenRed[kKeyChunkColumns + 2];
};

// Column middles i .. i + kMiddleColumns - 1 of the row, those of window
// columns from + i ... A block is 16 columns from 16-byte loads, so its
// middles come out in column order and are stored whole. The keys are made
// first and the colours after them, so that in a 32-bit build, with eight
// vector registers, the three keys and three colours are never all live at
// once. Blocks of 32 columns, two registers from each 32-byte load, measured
// slower in both builds (docs/performance.md): the 32-bit one kept the nine
// loads on the stack between the two registers, and both stored each
// register's two halves apart.
QOR_HOT void storeColumnMiddles(const LineWindow& window, int32_t from, int32_t i, KeyRow& row) {
    const int32_t column = from + i;
    const __m256i k0 = lineKey(window, 0, column), k1 = lineKey(window, 1, column), k2 = lineKey(window, 2, column);
    const __m256i key = _mm256_max_epi16(_mm256_min_epi16(k0, k1), _mm256_min_epi16(_mm256_max_epi16(k0, k1), k2));
    const __m256i at0 = _mm256_cmpeq_epi16(k0, key);
    const __m256i at1 = _mm256_cmpeq_epi16(k1, key);
    const __m256i at2 = _mm256_cmpeq_epi16(k2, key);
    // As middleOfThree: the colour of the last slot of the key, and the lanes
    // where another slot of it holds another colour.
    const __m256i gr0 = lineGreenRed(window, 0, column), gr1 = lineGreenRed(window, 1, column);
    const __m256i greenRed = select(at2, select(at1, gr0, gr1), lineGreenRed(window, 2, column));
    const __m256i differs = _mm256_or_si256(_mm256_andnot_si256(_mm256_cmpeq_epi16(gr0, greenRed), at0),
                                            _mm256_andnot_si256(_mm256_cmpeq_epi16(gr1, greenRed), at1));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row.key + i), _mm256_or_si256(key, differs));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row.greenRed + i), greenRed);
}

// The column middles i .. of the row, a register's worth.
QOR_HOT KeySlots loadAt(const KeyRow& row, int32_t i) {
    return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row.key + i)),
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row.greenRed + i))};
}

// Sixteen chosen pixels into 64 tile bytes R, G, B, 0: g << 8 | r is already
// the bytes R, G; blue comes back from the key.
QOR_HOT void storeChosen(__m256i key, __m256i greenRed, uint8_t* out) {
    const __m256i minusRedGreen =
        _mm256_set1_epi16(static_cast<int16_t>((-simd::kRedKeyWeight & 0xff) | (-simd::kGreenKeyWeight & 0xff) << 8));
    const __m256i elevenBlue = _mm256_add_epi16(key, _mm256_maddubs_epi16(greenRed, minusRedGreen));
    const __m256i blue =
        _mm256_mulhi_epu16(elevenBlue, _mm256_set1_epi16(static_cast<int16_t>(simd::kEleventhMultiplier)));
    const __m256i low = _mm256_unpacklo_epi16(greenRed, blue);   // pixels 0-3 | 8-11
    const __m256i high = _mm256_unpackhi_epi16(greenRed, blue);  // 4-7 | 12-15
    auto* words = reinterpret_cast<__m256i*>(out);
    _mm256_storeu_si256(words + 0, _mm256_permute2x128_si256(low, high, 0x20));
    _mm256_storeu_si256(words + 1, _mm256_permute2x128_si256(low, high, 0x31));
}

// The key weights live in the instructions here (maddubs takes them as
// bytes); nothing is kept in registers across the steps.
struct KeyWeights {};

// The sixteen pixels chosen for the windows that start at middle i, stored
// at out and true; false, storing nothing, where the keys leave any of them
// in doubt.
QOR_HOT bool chooseByKeys(const KeyRow& middles, int32_t i, uint8_t* out) {
    const __m256i signs = _mm256_set1_epi16(static_cast<int16_t>(0x8000));
    const KeySlots m0 = loadAt(middles, i), m1 = loadAt(middles, i + 1), m2 = loadAt(middles, i + 2);
    const Middle chosen = middleOfThree(m0, m1, m2);
    const __m256i uncertain = _mm256_min_epi16(_mm256_min_epi16(m0.key, m1.key), m2.key);
    if (!_mm256_testz_si256(_mm256_or_si256(chosen.differs, uncertain), signs)) return false;
    storeChosen(chosen.key, chosen.greenRed, out);
    return true;
}

// What skeleton::medianLine reads from AVX2.
struct MedianLanes : DoubleMedianLanes {
    static constexpr int32_t kKeyChunkColumns = avx2::kKeyChunkColumns;
    static constexpr int32_t kKeyMinColumns = avx2::kKeyMinColumns;
    static constexpr int32_t kMiddleColumns = avx2::kMiddleColumns;
    static constexpr int32_t kKeyColumns = avx2::kKeyColumns;
    using KeyRow = avx2::KeyRow;

    QOR_HOT static KeyWeights keyWeights() { return {}; }
    QOR_HOT static void storeColumnMiddles(const LineWindow& window, int32_t from, int32_t i, KeyWeights,
                                           KeyRow& row) {
        avx2::storeColumnMiddles(window, from, i, row);
    }
    QOR_HOT static bool chooseByKeys(const KeyRow& middles, int32_t i, KeyWeights, uint8_t* out) {
        return avx2::chooseByKeys(middles, i, out);
    }
};

}  // namespace

void medianLine(const LinePlan& plan, const LineWindow& window, int32_t x0, int32_t x1, uint8_t* out) {
    skeleton::medianLine<MedianLanes>(plan, window, x0, x1, out);
}

}  // namespace qor::filter::avx2
