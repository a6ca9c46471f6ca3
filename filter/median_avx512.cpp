// The median in AVX-512 (BW): the selection on 16-bit keys, 32 windows a
// register, and where the keys leave a window in doubt, the AVX2 luminance
// doubles (median_doubles_avx2.h); chosen at run time where the CPU has
// AVX-512BW (dispatch.cpp). The twin of median_avx2.cpp at twice the width,
// with differences that only change speed: the comparisons give masks, and
// a block of column middles widens 32-byte loads to words.
//
// Compiled with -mavx512bw, which includes fused multiply-add; the doubles'
// luminance products and sums are separate intrinsics, each rounded on its
// own as in the scalar path, and -ffp-contract=off keeps the compiler from
// fusing them.
// Helpers live in an anonymous namespace (and the shared headers' have
// internal linkage), so none of this code can stand in for a baseline copy.
#include "filter/intrinsics_avx512.h"
#include "filter/line_filters.h"
#include "filter/median_doubles_avx2.h"
#include "filter/median_keys.h"
#include "filter/vector_line.h"

namespace qor::filter::avx512 {

namespace {

// The selection on 16-bit keys, 32 columns a register (the argument is
// docs/exactness.md, section 6), made as in the AVX2 file.
constexpr int32_t kKeyChunkColumns = 1024;
constexpr int32_t kMiddleColumns = 32;
constexpr int32_t kKeyColumns = 32;
// The narrowest vector part: one block of windows.
constexpr int32_t kKeyMinColumns = kKeyColumns;
static_assert(kKeyMinColumns + 2 >= kMiddleColumns);

struct KeySlots {
    __m512i key;
    __m512i greenRed;
};

// The middle of three slots: the median of their keys and the colour of the
// last slot that holds it; `differs` has the lanes where two slots of that
// key hold different colours, so the colour is not known to be the one the
// doubles would choose.
struct Middle {
    __m512i key;
    __m512i greenRed;
    __mmask32 differs;
};

QOR_HOT Middle middleOfThree(const KeySlots& s0, const KeySlots& s1, const KeySlots& s2) {
    const __m512i low = _mm512_min_epi16(s0.key, s1.key);
    const __m512i key = _mm512_max_epi16(low, _mm512_min_epi16(_mm512_max_epi16(s0.key, s1.key), s2.key));
    const __mmask32 at0 = _mm512_cmpeq_epi16_mask(s0.key, key);
    const __mmask32 at1 = _mm512_cmpeq_epi16_mask(s1.key, key);
    const __mmask32 at2 = _mm512_cmpeq_epi16_mask(s2.key, key);
    const __m512i greenRed =
        _mm512_mask_blend_epi16(at2, _mm512_mask_blend_epi16(at1, s0.greenRed, s1.greenRed), s2.greenRed);
    // Slot 2 holds the chosen colour wherever it holds the key.
    const __mmask32 differs = _mm512_mask_cmpneq_epi16_mask(at0, s0.greenRed, greenRed) |
                              _mm512_mask_cmpneq_epi16_mask(at1, s1.greenRed, greenRed);
    return {key, greenRed, differs};
}

// The 32 bytes of channel c of window line p from `column`, one a word.
QOR_HOT __m512i lineWords(const LineWindow& window, int p, int c, int32_t column) {
    return _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(window.rows[p][c] + column)));
}

// The colours g << 8 | r of window line p for 32 columns from `column`, in
// column order.
QOR_HOT __m512i lineGreenRed(const LineWindow& window, int p, int32_t column) {
    return _mm512_or_si512(lineWords(window, p, 0, column), _mm512_slli_epi16(lineWords(window, p, 1, column), 8));
}

// The keys of the same 32 pixels, from their colours: maddubs makes
// 30 r + 59 g from the bytes R, G and 11 b + 0 * 0 from the bytes B, 0.
QOR_HOT __m512i lineKey(const LineWindow& window, int p, int32_t column, __m512i greenRed) {
    const __m512i redGreenWeights =
        _mm512_set1_epi16(static_cast<int16_t>(simd::kRedKeyWeight | simd::kGreenKeyWeight << 8));
    const __m512i blueWeight = _mm512_set1_epi16(simd::kBlueKeyWeight);
    return _mm512_add_epi16(_mm512_maddubs_epi16(greenRed, redGreenWeights),
                            _mm512_maddubs_epi16(lineWords(window, p, 2, column), blueWeight));
}

// The column middles by key, key -1 where the column's colour is not
// certain (so every selection that reads it sees a negative key and is
// redone with the doubles); column i of the row is window column from + i.
struct KeyRow {
    int16_t key[kKeyChunkColumns + 2];
    int16_t greenRed[kKeyChunkColumns + 2];
};

// Column middles i .. i + 31 of the row, those of window columns from + i ...
QOR_HOT void storeColumnMiddles(const LineWindow& window, int32_t from, int32_t i, KeyRow& row) {
    const int32_t column = from + i;
    const auto slots = [&](int p) __attribute__((always_inline)) {
        const __m512i greenRed = lineGreenRed(window, p, column);
        return KeySlots{lineKey(window, p, column, greenRed), greenRed};
    };
    const Middle middle = middleOfThree(slots(0), slots(1), slots(2));
    _mm512_storeu_si512(row.key + i, _mm512_mask_mov_epi16(middle.key, middle.differs, _mm512_set1_epi16(-1)));
    _mm512_storeu_si512(row.greenRed + i, middle.greenRed);
}

// The column middles i .. of the row, a register's worth.
QOR_HOT KeySlots loadAt(const KeyRow& row, int32_t i) {
    return {_mm512_loadu_si512(row.key + i), _mm512_loadu_si512(row.greenRed + i)};
}

// Thirty-two chosen pixels into 128 tile bytes R, G, B, 0: g << 8 | r is
// already the bytes R, G; blue comes back from the key. Each 128-bit lane L
// of the unpacks holds pixels 8L .. 8L + 3 (low) and 8L + 4 .. 8L + 7
// (high); two permutes of 64-bit pieces put the lanes back in order.
QOR_HOT void storeChosen(__m512i key, __m512i greenRed, uint8_t* out) {
    const __m512i minusRedGreen =
        _mm512_set1_epi16(static_cast<int16_t>((-simd::kRedKeyWeight & 0xff) | (-simd::kGreenKeyWeight & 0xff) << 8));
    const __m512i elevenBlue = _mm512_add_epi16(key, _mm512_maddubs_epi16(greenRed, minusRedGreen));
    const __m512i blue =
        _mm512_mulhi_epu16(elevenBlue, _mm512_set1_epi16(static_cast<int16_t>(simd::kEleventhMultiplier)));
    const __m512i low = _mm512_unpacklo_epi16(greenRed, blue);
    const __m512i high = _mm512_unpackhi_epi16(greenRed, blue);
    const __m512i firstHalf = _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11);
    const __m512i secondHalf = _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15);
    _mm512_storeu_si512(out, _mm512_permutex2var_epi64(low, firstHalf, high));
    _mm512_storeu_si512(out + 64, _mm512_permutex2var_epi64(low, secondHalf, high));
}

// The key weights live in the instructions here; nothing is kept in
// registers across the steps.
struct KeyWeights {};

// The 32 pixels chosen for the windows that start at middle i, stored at out
// and true; false, storing nothing, where the keys leave any of them in
// doubt (a window's colour differs for its key, or a column's is uncertain,
// its key -1).
QOR_HOT bool chooseByKeys(const KeyRow& middles, int32_t i, uint8_t* out) {
    const KeySlots m0 = loadAt(middles, i), m1 = loadAt(middles, i + 1), m2 = loadAt(middles, i + 2);
    const Middle chosen = middleOfThree(m0, m1, m2);
    const __m512i least = _mm512_min_epi16(_mm512_min_epi16(m0.key, m1.key), m2.key);
    if ((chosen.differs | _mm512_movepi16_mask(least)) != 0) return false;
    storeChosen(chosen.key, chosen.greenRed, out);
    return true;
}

// What skeleton::medianLine reads from AVX-512, the doubles from AVX2.
struct MedianLanes : avx2::DoubleMedianLanes {
    static constexpr int32_t kKeyChunkColumns = avx512::kKeyChunkColumns;
    static constexpr int32_t kKeyMinColumns = avx512::kKeyMinColumns;
    static constexpr int32_t kMiddleColumns = avx512::kMiddleColumns;
    static constexpr int32_t kKeyColumns = avx512::kKeyColumns;
    using KeyRow = avx512::KeyRow;
    // A block redone with the doubles needs the middles of its windows'
    // kKeyColumns + 2 columns in the doubles' row.
    static_assert(kKeyColumns <= avx2::kChunkColumns);

    QOR_HOT static KeyWeights keyWeights() { return {}; }
    QOR_HOT static void storeColumnMiddles(const LineWindow& window, int32_t from, int32_t i, KeyWeights,
                                           KeyRow& row) {
        avx512::storeColumnMiddles(window, from, i, row);
    }
    QOR_HOT static bool chooseByKeys(const KeyRow& middles, int32_t i, KeyWeights, uint8_t* out) {
        return avx512::chooseByKeys(middles, i, out);
    }
};

}  // namespace

void medianLine(const LinePlan& plan, const LineWindow& window, int32_t x0, int32_t x1, uint8_t* out) {
    wideOrNarrower(avx2::medianLine, kKeyMinColumns, plan, window, x0, x1, out,
                   [&] { skeleton::medianLine<MedianLanes>(plan, window, x0, x1, out); });
}

}  // namespace qor::filter::avx512
