// The float lanes in AVX-512 for the user's kernels: sixteen floats per
// register, with the AVX2 lanes' arithmetic in every lane, so the same
// error bound and the same doubt test hold (simd::planFloatKernel;
// docs/exactness.md, sections 5 and 7); chosen at run time where the CPU has
// AVX-512BW (dispatch.cpp). The twin of convolve_floats_avx2.cpp at twice
// the width, with differences that only change speed: comparisons give
// masks, so the doubts and the flat columns of a 64-column step are bits
// without a movemask, and the one-off corrections are bytes made from them.
//
// Compiled with -mavx512bw, which includes fused multiply-add: these lanes
// fuse on purpose, for the reason the AVX2 float lanes do: their bytes are
// never used without the bound's test.
#include <cstring>

#include "filter/convolve_scalar.h"
#include "filter/float_plan.h"
#include "filter/float_walk.h"
#include "filter/intrinsics_avx512.h"
#include "filter/line_filters.h"
#include "filter/pixels_avx512.h"
#include "filter/vector_line.h"

namespace qor::filter::avx512 {

namespace {

// Columns converted to floats at a time: three settling steps, where the
// AVX2 lanes convert 256, since 64-byte rows of 256 took the 32-bit builds'
// `process` past its stack budget. Output columns per block: on x86-64 four
// registers per channel, twelve independent sums, as in the AVX2 lanes; the
// 32-bit builds' eight vector registers hold two per channel.
constexpr int32_t kFloatChunkColumns = 192;
#if defined(__i386__)
constexpr int32_t kFloatColumns = 32;
#else
constexpr int32_t kFloatColumns = 64;
#endif
constexpr int32_t kConvertStep = 16;
constexpr int32_t kConvertAhead = 64;
// Rows start on 64-byte boundaries and hold a chunk and its two border
// columns, rounded up to whole conversion steps.
constexpr int32_t kFloatRowStride = (kFloatChunkColumns + 2 + kConvertStep - 1) / kConvertStep * kConvertStep;

// value[3P + c][i]: window line P, channel c, column first - 1 + i.
struct alignas(64) FloatRows {
    float value[9][kFloatRowStride];
};

// Byte 0 of each 32-bit lane to byte `channel` of the same lane, every other
// byte zero; the same in every 128-bit lane.
QOR_HOT __m512i channelShuffle(int channel) {
    const long long low = floatWalk::channelShuffleBytes(channel, 0), high = floatWalk::channelShuffleBytes(channel, 8);
    return _mm512_broadcast_i32x4(_mm_set_epi64x(high, low));
}

constexpr int kFloatRegisters = 3 * kFloatColumns / 16;

// Bit j set for each column j of a settling step whose byte in that channel
// the bound leaves in doubt, a word per channel.
struct Doubts {
    uint64_t channel[3];
};

// The tile bytes of kFloatColumns output columns whose windows start at row
// index i, stored at out; returns, per channel, the columns whose byte the
// bound leaves in doubt. Every lane does the AVX2 lanes' operations in
// their order.
template <int Taps>
QOR_HOT Doubts blockBytes(const FloatRows& rows, int32_t i, const simd::FloatKernel& kernel,
                          const int32_t (&tapOffsets)[9], uint8_t* out) {
    const float* base = &rows.value[0][0] + i;
    __m512 sum[kFloatRegisters];
    unrolled<Taps>([&](auto t) __attribute__((always_inline)) {
        const __m512 weight = _mm512_set1_ps(kernel.taps[t].weight);
        const int32_t offset = tapOffset<Taps>(t, kFloatRowStride, tapOffsets);
        unrolled<kFloatRegisters>([&](auto r) __attribute__((always_inline)) {  // r = 3 * (column group) + channel
            const __m512 value = _mm512_loadu_ps(base + offset + kFloatRowStride * (r % 3) + 16 * (r / 3));
            sum[r] = t == 0 ? _mm512_mul_ps(value, weight) : _mm512_fmadd_ps(value, weight, sum[r]);
            asm volatile("" : "+v"(sum[r]));
        });
    });
    const __m512 high = _mm512_set1_ps(simd::kFloatQuotientHigh);
    const __m512 low = _mm512_set1_ps(simd::kFloatQuotientLow);
    const __m512 magic = _mm512_set1_ps(simd::kFloatFractionMagic + static_cast<float>(kernel.guard) * 0x1p-15f);
    const __m512i fraction = _mm512_set1_epi32((1 << simd::kFloatFractionBits) - 1);
    const __m512i doubtful = _mm512_set1_epi32(2 * kernel.guard);
    Doubts doubts = {{0, 0, 0}};
    unrolled<kFloatColumns / 16>([&](auto group) __attribute__((always_inline)) {
        __m512i pixels = _mm512_setzero_si512();
        unrolled<3>([&](auto channel) __attribute__((always_inline)) {
            const __m512 c = _mm512_max_ps(_mm512_min_ps(high, sum[3 * group + channel]), low);
            const __m512i bits = _mm512_castps_si512(_mm512_add_ps(c, magic));
            const __mmask16 doubt = _mm512_cmpgt_epi32_mask(doubtful, _mm512_and_si512(bits, fraction));
            doubts.channel[channel] |= uint64_t{doubt} << 16 * group;
            const __m512i n = _mm512_srli_epi32(bits, simd::kFloatFractionBits);
            pixels = _mm512_or_si512(pixels, _mm512_shuffle_epi8(n, channelShuffle(channel)));
        });
        _mm512_storeu_si512(out + kTileStride * 16 * group, pixels);
    });
    return doubts;
}

// The bytes of channel c at window line P, from window column x - 1 + Q on,
// for the Columns (32 or 64) output columns from x: Columns of them, the
// high half zero for 32, never more, so nothing past their windows is read.
template <int P, int Q, int Columns>
QOR_HOT __m512i blockRow(const LineWindow& window, int c, int32_t x) {
    static_assert(Columns == 32 || Columns == 64);
    const uint8_t* p = window.rows[P][c] + x - 1 + Q;
    if constexpr (Columns == 32) return _mm512_zextsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
    return _mm512_loadu_si512(p);
}

// Bit j set where bytes j of a and b are equal. A function, so that its
// arguments may hold template arguments: some compilers' intrinsic is a
// macro, which would split them at their commas.
QOR_HOT __mmask64 equalBytes(__m512i a, __m512i b) { return _mm512_cmpeq_epi8_mask(a, b); }

// Membership of 64 byte values v in sets of 256 bits (bit v % 32 of
// set[v / 32]), as in the AVX2 lanes: the set's byte v / 8 by a shuffle in
// each 16-byte half (chosen by v's top bit), then its bit v % 8.
class ByteSetLookup {
public:
    QOR_HOT explicit ByteSetLookup(__m512i values)
        : upper_(_mm512_movepi8_mask(values)),
          index_(_mm512_and_si512(_mm512_srli_epi16(values, 3), _mm512_set1_epi8(15))),
          bitOf_(_mm512_shuffle_epi8(_mm512_set1_epi64(static_cast<long long>(0x8040201008040201)),
                                     _mm512_and_si512(values, _mm512_set1_epi8(7)))) {}

    // Bit j set where byte j's value is in `set`.
    QOR_HOT __mmask64 in(const uint32_t (&set)[8]) const {
        const __m512i low = _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(set)));
        const __m512i high = _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(set + 4)));
        const __m512i byte =
            _mm512_mask_blend_epi8(upper_, _mm512_shuffle_epi8(low, index_), _mm512_shuffle_epi8(high, index_));
        return _mm512_test_epi8_mask(byte, bitOf_);
    }

private:
    __mmask64 upper_;
    __m512i index_;
    __m512i bitOf_;
};

// Output columns a settling step takes: a block of the 64-bit build, two of
// the 32-bit ones.
constexpr int32_t kSettleColumns = 64;
static_assert(kSettleColumns % kFloatColumns == 0 && kSettleColumns <= 64, "one bit per column of a step");

// Settles the doubtful bytes of the Columns output columns from x, whose
// tile bytes are at `block`, as the AVX2 lanes do: a flat channel keeps its
// byte, or takes one off for the values the plan marks in flatDown; every
// other doubtful byte is computed again by the scalar code.
template <int Columns>
void settleDoubts(const LinePlan& plan, const LineWindow& window, int32_t x, const Doubts& doubts,
                  uint8_t* block) {
    const simd::FloatKernel& kernel = plan.floats;
    // Every channel is tested whether or not it has doubts, and the
    // corrections are added whether or not any is taken, once the kernel has
    // any: on a picture which channels of a step are in doubt changes from
    // step to step, and branches on it would be mispredicted where these
    // few operations are not.
    uint64_t again[3];
    __mmask64 take[3] = {0, 0, 0};
    unrolled<3>([&](auto c) __attribute__((always_inline)) {
        const __m512i centre = blockRow<1, 1, Columns>(window, c, x);
        __mmask64 flat = equalBytes(blockRow<0, 0, Columns>(window, c, x), centre);
        flat &= equalBytes(blockRow<0, 1, Columns>(window, c, x), centre);
        flat &= equalBytes(blockRow<0, 2, Columns>(window, c, x), centre);
        flat &= equalBytes(blockRow<1, 0, Columns>(window, c, x), centre);
        flat &= equalBytes(blockRow<1, 2, Columns>(window, c, x), centre);
        flat &= equalBytes(blockRow<2, 0, Columns>(window, c, x), centre);
        flat &= equalBytes(blockRow<2, 1, Columns>(window, c, x), centre);
        flat &= equalBytes(blockRow<2, 2, Columns>(window, c, x), centre);
        again[c] = doubts.channel[c] & ~uint64_t{flat};
        if (kernel.anyFlatDown) take[c] = ByteSetLookup(centre).in(kernel.flatDown) & doubts.channel[c] & flat;
    });
    if (kernel.anyFlatDown) {
        // One less in byte c of those pixels, added bytewise as the AVX2
        // lanes do: 0xff (-1) in each byte taken, interleaved into the
        // tile's layout.
        __m512i add[4];
        sixtyFourPixels(_mm512_movm_epi8(take[0]), _mm512_movm_epi8(take[1]), _mm512_movm_epi8(take[2]), add);
        unrolled<Columns / 16>([&](auto group) __attribute__((always_inline)) {
            uint8_t* pixels = block + kTileStride * 16 * group;
            _mm512_storeu_si512(pixels, _mm512_add_epi8(_mm512_loadu_si512(pixels), add[group]));
        });
    }
    // The other doubtful bytes, by the scalar code, all three channels in
    // one loop.
    int c = 0;
    while ((again[0] | again[1] | again[2]) != 0) {
        while (again[c] == 0) ++c;
        const int32_t j = __builtin_ctzll(again[c]);
        again[c] &= again[c] - 1;
        uint8_t values[3][3];
        for (int p = 0; p < 3; ++p)
            for (int q = 0; q < 3; ++q) values[p][q] = window.rows[p][c][x + j - 1 + q];
        block[kTileStride * j + c] = convolveChannel(plan.choice.kernel, values);
    }
}

// True when every window of the Columns output columns from x holds one
// value per channel, value[c], as in the AVX2 lanes; the first eight bytes
// of the first channel's centre line are looked at first.
template <int Columns>
QOR_HOT bool blockFlat(const LineWindow& window, int32_t x, uint8_t (&value)[3]) {
    uint64_t head;
    std::memcpy(&head, window.rows[1][0] + x - 1, sizeof head);
    if (head != (head & 0xff) * 0x0101010101010101ull) [[likely]]
        return false;
    constexpr uint64_t kEvery = Columns == 64 ? ~uint64_t{0} : (uint64_t{1} << Columns) - 1;
    const auto lineSame = [&]<int P>(int c, __m512i all) __attribute__((always_inline)) {
        return equalBytes(blockRow<P, 0, Columns>(window, c, x), all) &
               equalBytes(blockRow<P, 2, Columns>(window, c, x), all);
    };
    for (int c = 0; c < 3; ++c) {
        value[c] = window.rows[1][c][x];
        const __m512i all = _mm512_set1_epi8(static_cast<char>(value[c]));
        if ((lineSame.template operator()<1>(c, all) & kEvery) != kEvery) return false;
        const uint64_t outer = lineSame.template operator()<0>(c, all) & lineSame.template operator()<2>(c, all);
        if ((outer & kEvery) != kEvery) return false;
    }
    return true;
}

// What skeleton::convolveFloatLine and floatWalk read from AVX-512.
struct FloatLanes {
    static constexpr int32_t kFloatColumns = avx512::kFloatColumns;
    static constexpr int32_t kSettleColumns = avx512::kSettleColumns;
    static constexpr int32_t kFloatChunkColumns = avx512::kFloatChunkColumns;
    static constexpr int32_t kConvertStep = avx512::kConvertStep;
    static constexpr int32_t kConvertAhead = avx512::kConvertAhead;
    static constexpr int32_t kFloatRowStride = avx512::kFloatRowStride;
    using FloatRows = avx512::FloatRows;
    using Doubts = avx512::Doubts;

    QOR_HOT static void convertStep(const uint8_t* bytes, float* target) {
        const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
        _mm512_store_ps(target, _mm512_cvtepi32_ps(_mm512_cvtepu8_epi32(sixteen)));
    }
    QOR_HOT static void fillStep(float* target, float value) { _mm512_store_ps(target, _mm512_set1_ps(value)); }
    template <int Taps>
    QOR_HOT static Doubts blockBytes(const FloatRows& rows, int32_t i, const simd::FloatKernel& kernel,
                                     const int32_t (&tapOffsets)[9], uint8_t* out) {
        return avx512::blockBytes<Taps>(rows, i, kernel, tapOffsets, out);
    }
    template <int Columns>
    QOR_HOT static bool blockFlat(const LineWindow& window, int32_t x, uint8_t (&value)[3]) {
        return avx512::blockFlat<Columns>(window, x, value);
    }
    template <int Columns>
    QOR_HOT static void storeFlat(uint8_t* block, uint32_t pixel) {
        const __m512i pixels = _mm512_set1_epi32(static_cast<int>(pixel));
        for (int32_t group = 0; group < Columns / 16; ++group)
            _mm512_storeu_si512(block + kTileStride * 16 * group, pixels);
    }
    template <int Columns>
    static void settleDoubts(const LinePlan& plan, const LineWindow& window, int32_t x, const Doubts& doubts,
                             uint8_t* block) {
        avx512::settleDoubts<Columns>(plan, window, x, doubts, block);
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
        if constexpr (decltype(taps)::value > 0)
            return floatWalk::markFlatWrong<FloatLanes, decltype(taps)::value>(kernel);
        return false;
    });
}

void convolveFloatLine(const LinePlan& plan, const LineWindow& window, int32_t x0, int32_t x1, uint8_t* out) {
    // The AVX2 lanes read the flat corrections this file's plan step made,
    // which are theirs too: every lane does the same operations.
    wideOrNarrower(avx2::convolveFloatLine, kFloatColumns, plan, window, x0, x1, out,
                   [&] { skeleton::convolveFloatLine<FloatLanes>(plan, window, x0, x1, out); });
}

}  // namespace qor::filter::avx512
