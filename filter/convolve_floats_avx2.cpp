// The float lanes in AVX2 for the user's kernels: eight floats per register,
// twice the columns of the double lanes, each quotient approximate with a
// proven bound on its error (simd::planFloatKernel; docs/exactness.md, section
// 5). A lane whose byte that bound cannot settle, because its quotient lies
// too near an integer, keeps its byte where its channel's nine window values
// are all equal, or has one added or taken for the values the plan marks
// (section 7), and is computed again for its channel by the scalar
// definition elsewhere, so every byte is the scalar path's. A block whose
// windows are all flat takes the flat table's bytes and no arithmetic.
//
// On the flat areas of a picture, a kernel whose weights add up to its
// divisor puts every quotient on a whole number, so there every lane is in
// doubt; so does a kernel of decimal weights wherever its exact quotient is
// whole (for weights in hundredths over 1.7, one value in 170). Elsewhere
// doubtful lanes are rare: for nine weights that add up to W in magnitude
// after the division, at most about 3e-4 * W of all channel values.
//
// Compiled with -mavx2 and, alone of the AVX2 files, with -mfma: these
// lanes' bytes are never used without the bound's test, and the bound holds
// for products fused into their sums (docs/exactness.md, section 5, step 3),
// which take half the operations. Dispatch takes them only where the CPU has
// FMA beside AVX2 (cpuHasAvx2Fma).
#include <immintrin.h>


#include "filter/convolve_scalar.h"
#include "filter/float_plan.h"
#include "filter/float_walk.h"
#include "filter/line_filters.h"
#include "filter/pixels_avx2.h"
#include "filter/vector_line.h"

namespace qor::filter::avx2 {

namespace {

// Columns converted to floats at a time, and output columns per block: on
// x86-64 four registers per channel, twelve independent sums, so the adders
// always have work while each sum waits on its last addition; 32-bit code
// has eight vector registers, not sixteen, and there two per channel
// measured faster than sums spilled to memory.
constexpr int32_t kFloatChunkColumns = 256;
#if defined(__i386__)
constexpr int32_t kFloatColumns = 16;
#else
constexpr int32_t kFloatColumns = 32;
#endif
constexpr int32_t kConvertStep = 8;
// Row indices converted at least at a time where a block needs some: a
// conversion's own cost, nine rows' loops, is spread over several blocks.
constexpr int32_t kConvertAhead = 64;
// Rows start on 32-byte boundaries and hold a chunk and its two border
// columns, rounded up to whole conversion steps.
constexpr int32_t kFloatRowStride = (kFloatChunkColumns + 2 + kConvertStep - 1) / kConvertStep * kConvertStep;

// value[3P + c][i]: window line P, channel c, column first - 1 + i.
struct alignas(32) FloatRows {
    float value[9][kFloatRowStride];
};

// Byte 0 of each 32-bit lane to byte `channel` of the same lane, every other
// byte zero; the same in both 128-bit halves.
QOR_HOT __m256i channelShuffle(int channel) {
    const long long low = floatWalk::channelShuffleBytes(channel, 0), high = floatWalk::channelShuffleBytes(channel, 8);
    return _mm256_setr_epi64x(low, high, low, high);
}

constexpr int kFloatRegisters = 3 * kFloatColumns / 8;
static_assert(kFloatColumns <= 32, "one bit per column of a block");

// Bit j set for each column j of a block whose byte in that channel the
// bound leaves in doubt, a word per channel.
struct Doubts {
    uint32_t channel[3];
};

// The tile bytes of kFloatColumns output columns whose windows start at row
// index i, stored at out; returns, per channel, the columns whose byte the
// bound leaves in doubt, which the caller must settle.
template <int Taps>
QOR_HOT Doubts blockBytes(const FloatRows& rows, int32_t i, const simd::FloatKernel& kernel,
                          const int32_t (&tapOffsets)[9], uint8_t* out) {
    const float* base = &rows.value[0][0] + i;
    __m256 sum[kFloatRegisters];
    unrolled<Taps>([&](auto t) __attribute__((always_inline)) {
        const __m256 weight = _mm256_set1_ps(kernel.taps[t].weight);
        const int32_t offset = tapOffset<Taps>(t, kFloatRowStride, tapOffsets);
        unrolled<kFloatRegisters>([&](auto r) __attribute__((always_inline)) {  // r = 3 * (column group) + channel
            const __m256 value = _mm256_loadu_ps(base + offset + kFloatRowStride * (r % 3) + 8 * (r / 3));
            sum[r] = t == 0 ? _mm256_mul_ps(value, weight) : _mm256_fmadd_ps(value, weight, sum[r]);
            // As in the double lanes: keeps the compiler from ordering the
            // independent sums one whole chain after another.
            asm volatile("" : "+x"(sum[r]));
        });
    });
    const __m256 high = _mm256_set1_ps(simd::kFloatQuotientHigh);
    const __m256 low = _mm256_set1_ps(simd::kFloatQuotientLow);
    // The magic number and the guard, so the sum's bits come out G more
    // (docs/exactness.md, section 5, steps 5 and 7): the test needs no
    // subtraction, and a doubtful lane's byte is the whole number nearest
    // its quotient.
    const __m256 magic = _mm256_set1_ps(simd::kFloatFractionMagic + static_cast<float>(kernel.guard) * 0x1p-15f);
    const __m256i fraction = _mm256_set1_epi32((1 << simd::kFloatFractionBits) - 1);
    const __m256i doubtful = _mm256_set1_epi32(2 * kernel.guard);
    Doubts doubts = {{0, 0, 0}};
    unrolled<kFloatColumns / 8>([&](auto group) __attribute__((always_inline)) {
        __m256i pixels = _mm256_setzero_si256();
        unrolled<3>([&](auto channel) __attribute__((always_inline)) {
            const __m256 c = _mm256_max_ps(_mm256_min_ps(high, sum[3 * group + channel]), low);
            const __m256i bits = _mm256_castps_si256(_mm256_add_ps(c, magic));
            const __m256i doubt = _mm256_cmpgt_epi32(doubtful, _mm256_and_si256(bits, fraction));
            doubts.channel[channel] |= static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(doubt)))
                                       << 8 * group;
            const __m256i n = _mm256_srli_epi32(bits, simd::kFloatFractionBits);
            pixels = _mm256_or_si256(pixels, _mm256_shuffle_epi8(n, channelShuffle(channel)));
        });
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + kTileStride * 8 * group), pixels);
    });
    return doubts;
}

// The bytes of channel c at window line P, from window column x - 1 + Q on,
// for the Columns (16 or 32) output columns from x: Columns of them, the
// high half zero for 16, never more, so nothing past their windows is read.
template <int P, int Q, int Columns>
QOR_HOT __m256i blockRow(const LineWindow& window, int c, int32_t x) {
    static_assert(Columns == 16 || Columns == 32);
    const uint8_t* p = window.rows[P][c] + x - 1 + Q;
    if constexpr (Columns == 16) return _mm256_zextsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Membership of 32 byte values v in sets of 256 bits (bit v % 32 of
// set[v / 32]): the set's byte v / 8 is looked up by a shuffle in each
// 16-byte half (chosen by v's top bit), then its bit v % 8 tested. What
// depends on the values alone is computed once for every set looked up.
class ByteSetLookup {
public:
    QOR_HOT explicit ByteSetLookup(__m256i values)
        : values_(values),
          // A 16-bit shift moves the next byte's low bits into bits 5..7;
          // the mask drops them.
          index_(_mm256_and_si256(_mm256_srli_epi16(values, 3), _mm256_set1_epi8(15))),
          bitOf_(_mm256_shuffle_epi8(_mm256_set1_epi64x(static_cast<long long>(0x8040201008040201)),
                                     _mm256_and_si256(values, _mm256_set1_epi8(7)))) {}

    // 0xff in each byte whose value is in `set`, 0 elsewhere.
    QOR_HOT __m256i in(const uint32_t (&set)[8]) const {
        const __m256i low = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(set)));
        const __m256i high = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(set + 4)));
        const __m256i byte =
            _mm256_blendv_epi8(_mm256_shuffle_epi8(low, index_), _mm256_shuffle_epi8(high, index_), values_);
        return _mm256_cmpeq_epi8(_mm256_and_si256(byte, bitOf_), bitOf_);
    }

private:
    __m256i values_;
    __m256i index_;
    __m256i bitOf_;
};

// 0xff in byte j for each bit j of `bits` that is set, 0 elsewhere.
QOR_HOT __m256i bitsToBytes(uint32_t bits) {
    const __m256i spread = _mm256_shuffle_epi8(
        _mm256_set1_epi32(static_cast<int>(bits)),
        _mm256_setr_epi64x(0, 0x0101010101010101, 0x0202020202020202, 0x0303030303030303));
    const __m256i bit = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201));
    return _mm256_cmpeq_epi8(_mm256_and_si256(spread, bit), bit);
}

// Output columns a settling step takes: a block of the 64-bit build, two
// of the 32-bit ones, whose blocks fill half a register of bytes; settling
// costs much the same for 16 columns as for 32, and on a picture most
// blocks have doubtful flat lanes.
constexpr int32_t kSettleColumns = 32;
static_assert(kSettleColumns % kFloatColumns == 0 && kSettleColumns <= 32, "one bit per column of a step");

// Settles the doubtful bytes of the Columns output columns from x, whose
// tile bytes are at `block`. A channel whose nine window values are all
// equal, to v, already holds the scalar byte unless the plan marks v in
// flatDown, which says that it is one more than the table's. Every other
// doubtful byte is computed again by the scalar code, for its channel alone.
template <int Columns>
void settleDoubts(const LinePlan& plan, const LineWindow& window, int32_t x, const Doubts& doubts,
                  uint8_t* block) {
    const simd::FloatKernel& kernel = plan.floats;
    // Per channel, 0xff (-1) in each column's byte whose flat lane takes
    // one, 0 elsewhere.
    __m256i delta[3] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
    bool anyDelta = false;
    for (int c = 0; c < 3; ++c) {
        if (doubts.channel[c] == 0) continue;
        // Flat columns: every window value equal to the centre.
        const __m256i centre = blockRow<1, 1, Columns>(window, c, x);
        __m256i same = _mm256_cmpeq_epi8(blockRow<0, 0, Columns>(window, c, x), centre);
        same = _mm256_and_si256(same, _mm256_cmpeq_epi8(blockRow<0, 1, Columns>(window, c, x), centre));
        same = _mm256_and_si256(same, _mm256_cmpeq_epi8(blockRow<0, 2, Columns>(window, c, x), centre));
        same = _mm256_and_si256(same, _mm256_cmpeq_epi8(blockRow<1, 0, Columns>(window, c, x), centre));
        same = _mm256_and_si256(same, _mm256_cmpeq_epi8(blockRow<1, 2, Columns>(window, c, x), centre));
        same = _mm256_and_si256(same, _mm256_cmpeq_epi8(blockRow<2, 0, Columns>(window, c, x), centre));
        same = _mm256_and_si256(same, _mm256_cmpeq_epi8(blockRow<2, 1, Columns>(window, c, x), centre));
        same = _mm256_and_si256(same, _mm256_cmpeq_epi8(blockRow<2, 2, Columns>(window, c, x), centre));
        const uint32_t flat = static_cast<uint32_t>(_mm256_movemask_epi8(same));
        for (uint32_t again = doubts.channel[c] & ~flat; again != 0; again &= again - 1) {
            const int32_t j = __builtin_ctz(again);
            uint8_t values[3][3];
            for (int p = 0; p < 3; ++p)
                for (int q = 0; q < 3; ++q) values[p][q] = window.rows[p][c][x + j - 1 + q];
            block[kTileStride * j + c] = convolveChannel(plan.choice.kernel, values);
        }
        if (!kernel.anyFlatDown) continue;
        const uint32_t flatDoubts = doubts.channel[c] & flat;
        if (flatDoubts == 0) continue;
        const __m256i doubtful = bitsToBytes(flatDoubts);
        delta[c] = _mm256_and_si256(ByteSetLookup(centre).in(kernel.flatDown), doubtful);
        anyDelta = anyDelta || !_mm256_testz_si256(delta[c], delta[c]);
    }
    if (!anyDelta) return;
    // One less in byte c of those pixels, all channels in one pass over the
    // block: the delta bytes, interleaved into the tile's layout (red, green,
    // blue, a zero), are added bytewise, so nothing carries into another
    // byte; the table's byte is never 0 where one is taken, so none wraps.
    __m256i add[4];
    thirtyTwoPixels(delta[0], delta[1], delta[2], add);
    unrolled<Columns / 8>([&](auto group) __attribute__((always_inline)) {
        auto* pixels = reinterpret_cast<__m256i*>(block + kTileStride * 8 * group);
        _mm256_storeu_si256(pixels, _mm256_add_epi8(_mm256_loadu_si256(pixels), add[group]));
    });
}

// True when every window of the Columns output columns from x holds one
// value per channel, value[c] (window columns x - 1 to x + Columns, all in
// the line, as every block's windows are): then every lane's byte is the
// flat table's for its channel, and the block needs no arithmetic. The
// first eight bytes of the first channel's centre line are looked at first,
// so a block that is not flat, as most are off flat areas, costs little.
template <int Columns>
QOR_HOT bool blockFlat(const LineWindow& window, int32_t x, uint8_t (&value)[3]) {
    uint64_t head;
    std::memcpy(&head, window.rows[1][0] + x - 1, sizeof head);
    if (head != (head & 0xff) * 0x0101010101010101ull) [[likely]]
        return false;
    constexpr uint32_t kEvery = Columns == 32 ? ~0u : (1u << Columns) - 1;
    const auto lineSame = [&]<int P>(int c, __m256i all) __attribute__((always_inline)) {
        return _mm256_and_si256(_mm256_cmpeq_epi8(blockRow<P, 0, Columns>(window, c, x), all),
                                _mm256_cmpeq_epi8(blockRow<P, 2, Columns>(window, c, x), all));
    };
    for (int c = 0; c < 3; ++c) {
        value[c] = window.rows[1][c][x];
        const __m256i all = _mm256_set1_epi8(static_cast<char>(value[c]));
        if ((static_cast<uint32_t>(_mm256_movemask_epi8(lineSame.template operator()<1>(c, all))) & kEvery) != kEvery)
            return false;
        const __m256i outer = _mm256_and_si256(lineSame.template operator()<0>(c, all), lineSame.template operator()<2>(c, all));
        if ((static_cast<uint32_t>(_mm256_movemask_epi8(outer)) & kEvery) != kEvery) return false;
    }
    return true;
}

// What skeleton::convolveFloatLine and floatWalk read from AVX2.
struct FloatLanes {
    static constexpr int32_t kFloatColumns = avx2::kFloatColumns;
    static constexpr int32_t kSettleColumns = avx2::kSettleColumns;
    static constexpr int32_t kFloatChunkColumns = avx2::kFloatChunkColumns;
    static constexpr int32_t kConvertStep = avx2::kConvertStep;
    static constexpr int32_t kConvertAhead = avx2::kConvertAhead;
    static constexpr int32_t kFloatRowStride = avx2::kFloatRowStride;
    using FloatRows = avx2::FloatRows;
    using Doubts = avx2::Doubts;

    QOR_HOT static void convertStep(const uint8_t* bytes, float* target) {
        const __m128i eight = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes));
        _mm256_store_ps(target, _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(eight)));
    }
    QOR_HOT static void fillStep(float* target, float value) { _mm256_store_ps(target, _mm256_set1_ps(value)); }
    template <int Taps>
    QOR_HOT static Doubts blockBytes(const FloatRows& rows, int32_t i, const simd::FloatKernel& kernel,
                                     const int32_t (&tapOffsets)[9], uint8_t* out) {
        return avx2::blockBytes<Taps>(rows, i, kernel, tapOffsets, out);
    }
    template <int Columns>
    QOR_HOT static bool blockFlat(const LineWindow& window, int32_t x, uint8_t (&value)[3]) {
        return avx2::blockFlat<Columns>(window, x, value);
    }
    template <int Columns>
    QOR_HOT static void storeFlat(uint8_t* block, uint32_t pixel) {
        const __m256i pixels = _mm256_set1_epi32(static_cast<int>(pixel));
        for (int32_t group = 0; group < Columns / 8; ++group)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(block + kTileStride * 8 * group), pixels);
    }
    template <int Columns>
    static void settleDoubts(const LinePlan& plan, const LineWindow& window, int32_t x, const Doubts& doubts,
                             uint8_t* block) {
        avx2::settleDoubts<Columns>(plan, window, x, doubts, block);
    }
    template <int Taps>
    static void floatColumns(const LinePlan& plan, const LineWindow& window, int32_t begin, int32_t end, int32_t x0,
                             uint8_t* out) {
        floatWalk::convolveFloatColumns<FloatLanes, Taps>(plan, window, begin, end, x0, out);
    }
};

}  // namespace

bool planFlatLanes(simd::FloatKernel& kernel) {
    return withTapCount(kernel.tapCount, [&](auto taps) {
        if constexpr (decltype(taps)::value > 0) return floatWalk::markFlatWrong<FloatLanes, decltype(taps)::value>(kernel);
        return false;
    });
}

void convolveFloatLine(const LinePlan& plan, const LineWindow& window, int32_t x0, int32_t x1, uint8_t* out) {
    skeleton::convolveFloatLine<FloatLanes>(plan, window, x0, x1, out);
}

}  // namespace qor::filter::avx2
