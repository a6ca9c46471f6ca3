// The double lanes in AVX2: four doubles per register, eight output columns
// a block, chosen at run time where the CPU has AVX2 (dispatch.cpp). The
// twin of convolve_doubles_sse2.cpp with differences that only change speed:
// more columns a block, so that more independent sums are in flight, and the
// bytes converted to doubles by shuffles into 2^52 + v.
//
// Like every AVX2 file, compiled with -mavx2 and never with -mfma: every
// product and every sum is rounded on its own, as in the scalar path.
// Helpers live in an anonymous namespace (and the shared headers' have
// internal linkage), so none of this code can stand in for a baseline copy.
#include <immintrin.h>

#include <bit>

#include "filter/double_plan.h"
#include "filter/line_filters.h"
#include "filter/pixels_sse2.h"
#include "filter/vector_line.h"

namespace qor::filter::avx2 {

namespace {

constexpr int32_t kChunkColumns = 64;
// Output columns per block of the double path, and its narrowest vector
// part (a chunk then has the columns for one step of convertRows).
constexpr int32_t kDoubleColumns = 8;
constexpr int32_t kDoubleMinColumns = 16;

// Converted rows of one chunk: value[3P + c][i] is window line P, channel
// c, column first - 1 + i as a double. Conversion runs kConvertAhead columns
// ahead of the blocks that read it, a step per block, so the stores of the
// conversion overlap the arithmetic of the blocks and have left the store
// queue by the time a block loads them; it may run up to a step past the
// chunk, hence the room beyond kChunkColumns + 2.
constexpr int32_t kConvertStep = 8;
constexpr int32_t kConvertAhead = 3 * kConvertStep;
// Rows start on 32-byte boundaries, so the loads of window column 0 are
// aligned.
constexpr int32_t kRowStride = (kChunkColumns + 2 + kConvertStep + 3) / 4 * 4;

struct alignas(32) DoubleRows {
    double value[9][kRowStride];
};

// The top 16 bits of the double 2^52, whose mantissa holds any byte exactly.
constexpr int16_t kHighWordOf2To52 = 0x4330;
static_assert(std::bit_cast<uint64_t>(0x1p52) == uint64_t(kHighWordOf2To52) << 48);

// Eight values a step: sixteen bytes are read into both halves of a
// register, the top two bytes of each half replaced by the high bytes of
// 2^52, and each shuffle makes four 64-bit lanes 2^52 + v out of them (v in
// the low byte, the magic in the top two); subtracting 2^52 leaves v exactly.
QOR_HOT __m256i convertShuffle(int group) {
    // Lanes 0, 1 in the low half, 2, 3 in the high half, which holds the
    // same sixteen bytes: lane L of group g takes byte 4g + L.
    const auto lane = [&](int l) {
        const int64_t v = (4 * group + l) | int64_t(0x8080808080) << 8 | int64_t(0x0f0e) << 48;
        return static_cast<long long>(v);
    };
    return _mm256_setr_epi64x(lane(0), lane(1), lane(2), lane(3));
}

// Converts values i .. i + kConvertStep - 1 (columns from + i ...) of the
// rows of the window lines whose bit is set in `lines`; the others are left
// as they are (no tap reads them). from + i must lie inside the line; no
// byte at or past the line's width is read: a step whose sixteen bytes
// would pass the end takes them from a copy (zeros past the end).
QOR_HOT void convertRows(const LineWindow& window, int32_t from, int32_t i, uint32_t lines, DoubleRows& rows) {
    const __m256i magicBytes = _mm256_set1_epi16(kHighWordOf2To52);
    const __m256d magic = _mm256_set1_pd(0x1p52);
    const int32_t available = window.width - from - i;
#pragma GCC unroll 9
    for (int k = 0; k < 9; ++k) {
        if (!(lines >> (k / 3) & 1)) continue;
        const uint8_t* source = window.rows[k / 3][k % 3] + from + i;
        __m128i bytes;
        if (available >= 16) [[likely]] {
            bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
        } else {
            uint8_t copy[16] = {};
            std::memcpy(copy, source, static_cast<size_t>(available));
            bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(copy));
        }
        const __m256i both = _mm256_blend_epi16(_mm256_broadcastsi128_si256(bytes), magicBytes, 0x80);
#pragma GCC unroll 2
        for (int g = 0; g < kConvertStep / 4; ++g)
            _mm256_storeu_pd(rows.value[k] + i + 4 * g,
                             _mm256_sub_pd(_mm256_castsi256_pd(_mm256_shuffle_epi8(both, convertShuffle(g))), magic));
    }
}

constexpr int kDoubleRegisters = 3 * kDoubleColumns / 4;

// Byte 2 of each 64-bit lane of a channel's magic sums (its n) to byte
// `channel` of pixel dwords 0, 1 (first four columns, group 0) or 2, 3 (the
// next four) of each half; every other byte zero.
QOR_HOT __m256i pixelShuffle(int channel, int group) {
    const auto eightBytes = [&](int first) {
        uint64_t word = 0;
        for (int b = first; b < first + 8; ++b) {
            const int pixel = b / 4;  // dword in the half
            const bool mine = b % 4 == channel && pixel / 2 == group;
            word |= uint64_t(mine ? 2 + 8 * (pixel % 2) : 0x80) << 8 * (b - first);
        }
        return static_cast<long long>(word);
    };
    return _mm256_setr_epi64x(eightBytes(0), eightBytes(8), eightBytes(0), eightBytes(8));
}

// The tile bytes of kDoubleColumns output columns whose windows start at row
// index i, stored at out: each lane does the scalar sequence of the taps that
// matter, the first product then the others added in window order
// (docs/exactness.md, section 2, says why the zero weights may go), then the
// quotient. The sums of all channels and columns advance together, so the
// additions of independent sums overlap instead of waiting on one another.
//
// With Reciprocal the quotient is the product by 1 / divisor, read through
// kFractionMagic where no lane's fraction word is zero; otherwise the block
// is divided after all (docs/exactness.md, section 4).
template <int Taps, bool Reciprocal>
QOR_HOT void blockBytes(const DoubleRows& rows, int32_t i, const simd::DoubleKernel& kernel,
                        const int32_t (&tapOffsets)[9], uint8_t* out) {
    const double* base = &rows.value[0][0] + i;
    __m256d sum[kDoubleRegisters];
#pragma GCC unroll 6
    for (int r = 0; r < kDoubleRegisters; ++r) sum[r] = _mm256_setzero_pd();
#pragma GCC unroll 9
    for (int t = 0; t < Taps; ++t) {
        const __m256d weight = _mm256_set1_pd(kernel.taps[t].weight);
        const int32_t offset = tapOffset<Taps>(t, kRowStride, tapOffsets);
#pragma GCC unroll 6
        for (int r = 0; r < kDoubleRegisters; ++r) {  // r = 3 * (column group) + channel
            const __m256d product =
                _mm256_mul_pd(_mm256_loadu_pd(base + offset + kRowStride * (r % 3) + 4 * (r / 3)), weight);
            sum[r] = t == 0 ? product : _mm256_add_pd(sum[r], product);
            // Keeps the compiler from ordering the independent sums one
            // whole chain after another (it does so where registers are
            // few), which would leave the processor waiting on one addition
            // at a time.
            asm volatile("" : "+x"(sum[r]));
        }
    }
    if constexpr (Reciprocal) {
        const __m256d reciprocal = _mm256_set1_pd(kernel.reciprocal);
        const __m256d high = _mm256_set1_pd(simd::kQuotientHigh);
        const __m256d low = _mm256_set1_pd(simd::kQuotientLow);
        const __m256d magic = _mm256_set1_pd(simd::kFractionMagic);
        __m256i u[kDoubleRegisters];
#pragma GCC unroll 6
        for (int r = 0; r < kDoubleRegisters; ++r) {
            const __m256d q = _mm256_mul_pd(sum[r], reciprocal);
            const __m256d c = _mm256_max_pd(_mm256_min_pd(high, q), low);
            u[r] = _mm256_castpd_si256(_mm256_add_pd(c, magic));
        }
        __m256i least = u[0];
#pragma GCC unroll 6
        for (int r = 1; r < kDoubleRegisters; ++r) least = _mm256_min_epu16(least, u[r]);
        const __m256i zeroWords = _mm256_cmpeq_epi16(least, _mm256_setzero_si256());
        if (_mm256_testz_si256(zeroWords, zeroWords)) {
            // Pixels 0, 1, 4, 5 | 2, 3, 6, 7, then into order.
            __m256i pixels = _mm256_setzero_si256();
#pragma GCC unroll 6
            for (int r = 0; r < kDoubleRegisters; ++r)
                pixels = _mm256_or_si256(pixels, _mm256_shuffle_epi8(u[r], pixelShuffle(r % 3, r / 3)));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute4x64_epi64(pixels, 0xd8));
            return;
        }
    }
    const __m256d top = _mm256_set1_pd(255.0);
    const __m256d divisor = _mm256_set1_pd(kernel.divisor);
    __m128i bytes[kDoubleRegisters];
#pragma GCC unroll 6
    for (int r = 0; r < kDoubleRegisters; ++r)
        bytes[r] = _mm256_cvttpd_epi32(_mm256_min_pd(top, _mm256_div_pd(sum[r], divisor)));
    for (int group = 0; group < kDoubleColumns / 4; ++group)
        storeFourPixels(bytes[3 * group], bytes[3 * group + 1], bytes[3 * group + 2], out + kTileStride * 4 * group);
}

// Output columns [begin, end) of a kernel with Taps taps, at least
// kDoubleMinColumns of them, in chunks converted to doubles once.
template <int Taps, bool Reciprocal>
void convolveDoubleColumns(const simd::DoubleKernel& kernel, const LineWindow& window, int32_t begin,
                           int32_t end, int32_t x0, uint8_t* out) {
    int32_t offsets[9] = {};
    for (int t = 0; t < Taps; ++t) offsets[t] = kRowStride * 3 * kernel.taps[t].line + kernel.taps[t].column;
    DoubleRows rows;
    forEachChunk(begin, end, kChunkColumns, [&](int32_t first, int32_t columns) {
        const int32_t from = first - 1, count = columns + 2;
        int32_t converted = 0;
        const auto convertStep = [&] {
            if (converted >= count) return;
            convertRows(window, from, converted, kernel.lines, rows);
            converted += kConvertStep;
        };
        while (converted < kConvertAhead && converted < count) convertStep();
        // Block i reads values i .. i + kDoubleColumns + 1, converted at least
        // two blocks before it.
        forEachBlock(0, columns, kDoubleColumns, [&](int32_t i) {
            convertStep();
            blockBytes<Taps, Reciprocal>(rows, i, kernel, offsets, out + kTileStride * (first + i - x0));
        });
    });
}

// What skeleton::convolveDoubleLine reads from AVX2.
struct DoubleLanes {
    static constexpr int32_t kDoubleMinColumns = avx2::kDoubleMinColumns;
    template <int Taps, bool Reciprocal>
    static void doubleColumns(const simd::DoubleKernel& kernel, const LineWindow& window, int32_t begin,
                              int32_t end, int32_t x0, uint8_t* out) {
        convolveDoubleColumns<Taps, Reciprocal>(kernel, window, begin, end, x0, out);
    }
};

}  // namespace

void convolveDoubleLine(const LinePlan& plan, const LineWindow& window, int32_t x0, int32_t x1, uint8_t* out) {
    skeleton::convolveDoubleLine<DoubleLanes>(plan, window, x0, x1, out);
}

}  // namespace qor::filter::avx2
