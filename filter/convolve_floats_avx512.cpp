// The float lanes in AVX-512 for the user's kernels: sixteen floats per
// register, the twin of convolve_floats_avx2.cpp at twice the width: the
// same column sums (float_walk.h), the same fraction test, the same
// settling, with differences that only change speed: a lane shift is one
// instruction, comparisons give masks, so the doubts and the flat columns
// of a 64-column block are bits without a movemask, and the one-off
// corrections are bytes made from them (docs/exactness.md, section 8).
// Chosen at run time where the CPU has AVX-512BW (dispatch.cpp).
//
// Compiled with -mavx512bw, which includes fused multiply-add: these lanes
// fuse on purpose, for the reason the AVX2 float lanes do: their bytes are
// never used without the bound's test.
#include <cstring>

#include "filter/float_plan.h"
#include "filter/float_walk.h"
#include "filter/intrinsics_avx512.h"
#include "filter/line_filters.h"
#include "filter/pixels_avx512.h"
#include "filter/vector_line.h"

namespace qor::filter::avx512 {

namespace {

// Output columns per block, four registers of sixteen per channel, each
// block settled as a whole (one bit per column in a 64-bit word).
constexpr int32_t kFloatColumns = 64;
constexpr int32_t kGroups = kFloatColumns / 16;

// Byte 0 of each 32-bit lane to byte `channel` of the same lane, every other
// byte zero; the same in every 128-bit lane.
QOR_HOT __m512i channelShuffle(int channel) {
    const long long low = floatWalk::channelShuffleBytes(channel, 0), high = floatWalk::channelShuffleBytes(channel, 8);
    return _mm512_broadcast_i32x4(_mm_set_epi64x(high, low));
}

// Bit j set for each column j of a block whose byte in that channel the
// bound leaves in doubt, a word per channel.
struct Doubts {
    uint64_t channel[3];
};

// The float lanes' operations (float_walk.h) on sixteen floats.
struct FloatOps {
    using Floats = __m512;
    static constexpr int kLanes = 16;
    static constexpr int32_t kFloatColumns = avx512::kFloatColumns;

    QOR_HOT static __m512 floats(const uint8_t* p) {
        return _mm512_cvtepi32_ps(_mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
    }
    QOR_HOT static __m512 splat(float w) { return _mm512_set1_ps(w); }
    QOR_HOT static __m512 mul(__m512 a, __m512 b) { return _mm512_mul_ps(a, b); }
    QOR_HOT static __m512 fmadd(__m512 a, __m512 b, __m512 c) { return _mm512_fmadd_ps(a, b, c); }
    QOR_HOT static __m512 add(__m512 a, __m512 b) { return _mm512_add_ps(a, b); }
    template <int Shift>
    QOR_HOT static __m512 lanesFrom(__m512 a, __m512 b) {
        return _mm512_castsi512_ps(_mm512_alignr_epi32(_mm512_castps_si512(b), _mm512_castps_si512(a), Shift));
    }
};

// The tile bytes of the kFloatColumns output columns from x, stored at out;
// returns, per channel, the columns whose byte the bound leaves in doubt.
// The quotients are floatWalk::channelQuotients'.
template <uint32_t Lines>
QOR_HOT Doubts blockBytes(const LineWindow& window, int32_t x, const simd::FloatKernel& kernel, uint8_t* out) {
    const __m512 high = _mm512_set1_ps(simd::kFloatQuotientHigh);
    const __m512 low = _mm512_set1_ps(simd::kFloatQuotientLow);
    const __m512 magic = _mm512_set1_ps(simd::kFloatFractionMagic + static_cast<float>(kernel.guard) * 0x1p-15f);
    const __m512i fraction = _mm512_set1_epi32((1 << simd::kFloatFractionBits) - 1);
    const __m512i doubtful = _mm512_set1_epi32(2 * kernel.guard);
    Doubts doubts = {{0, 0, 0}};
    __m512i pixels[kGroups];
    unrolled<3>([&](auto channel) __attribute__((always_inline)) {
        floatWalk::channelQuotients<FloatOps, Lines>(window, channel, x, kernel, [&](auto group, __m512 sum)
                                                         __attribute__((always_inline)) {
            const __m512 c = _mm512_max_ps(_mm512_min_ps(high, sum), low);
            const __m512i bits = _mm512_castps_si512(_mm512_add_ps(c, magic));
            const __mmask16 doubt = _mm512_cmpgt_epi32_mask(doubtful, _mm512_and_si512(bits, fraction));
            doubts.channel[channel] |= uint64_t{doubt} << 16 * group;
            const __m512i n = _mm512_shuffle_epi8(_mm512_srli_epi32(bits, simd::kFloatFractionBits),
                                                  channelShuffle(channel));
            pixels[group] = channel == 0 ? n : _mm512_or_si512(pixels[group], n);
        });
    });
    unrolled<kGroups>([&](auto group) __attribute__((always_inline)) {
        _mm512_storeu_si512(out + kTileStride * 16 * group, pixels[group]);
    });
    return doubts;
}

// The bytes of channel c at window line P, from window column x - 1 + Q on,
// for the 64 output columns from x.
template <int P, int Q>
QOR_HOT __m512i blockRow(const LineWindow& window, int c, int32_t x) {
    return _mm512_loadu_si512(window.rows[P][c] + x - 1 + Q);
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

// Computes again by the scalar code each byte whose bit is set in
// doubts.channel[c] (bit j for output column x + j, tile bytes at block),
// all three channels in one loop.
QOR_HOT void redoByScalar(const LinePlan& plan, const LineWindow& window, int32_t x, Doubts doubts,
                          uint8_t* block) {
    int c = 0;
    while ((doubts.channel[0] | doubts.channel[1] | doubts.channel[2]) != 0) {
        while (doubts.channel[c] == 0) ++c;
        const int32_t j = __builtin_ctzll(doubts.channel[c]);
        doubts.channel[c] &= doubts.channel[c] - 1;
        floatWalk::redoByte(plan, window, x, c, j, block);
    }
}

// True when a block has at most four doubtful bytes, which settleDoubts then
// computes again by the scalar code without its flat tests: on noise a
// block has a doubtful lane or two, for which the flat tests of all three
// channels and the corrections pass, made without branching on the
// channels, cost more than the scalar code. (The AVX2 step tests only the
// channels in doubt, and measured no faster with it; docs/performance.md.)
QOR_HOT bool fewDoubts(const Doubts& doubts) {
    return __builtin_popcountll(doubts.channel[0]) + __builtin_popcountll(doubts.channel[1]) +
               __builtin_popcountll(doubts.channel[2]) <=
           4;
}

// Settles the doubtful bytes of the block's output columns from x, whose
// tile bytes are at `block`, as the AVX2 lanes do: a flat channel keeps its
// byte, or takes one off for the values the plan marks in flatDown; every
// other doubtful byte is computed again by the scalar code.
void settleDoubts(const LinePlan& plan, const LineWindow& window, int32_t x, const Doubts& doubts,
                  uint8_t* block) {
    if (fewDoubts(doubts)) return redoByScalar(plan, window, x, doubts, block);
    const simd::FloatKernel& kernel = plan.floats;
    // Every channel is tested whether or not it has doubts, and the
    // corrections are added whether or not any is taken, once the kernel has
    // any: on a picture which channels of a block are in doubt changes from
    // block to block, and branches on it would be mispredicted where these
    // few operations are not.
    uint64_t again[3];
    __mmask64 take[3] = {0, 0, 0};
    unrolled<3>([&](auto c) __attribute__((always_inline)) {
        const __m512i centre = blockRow<1, 1>(window, c, x);
        __mmask64 flat = equalBytes(blockRow<0, 0>(window, c, x), centre);
        flat &= equalBytes(blockRow<0, 1>(window, c, x), centre);
        flat &= equalBytes(blockRow<0, 2>(window, c, x), centre);
        flat &= equalBytes(blockRow<1, 0>(window, c, x), centre);
        flat &= equalBytes(blockRow<1, 2>(window, c, x), centre);
        flat &= equalBytes(blockRow<2, 0>(window, c, x), centre);
        flat &= equalBytes(blockRow<2, 1>(window, c, x), centre);
        flat &= equalBytes(blockRow<2, 2>(window, c, x), centre);
        again[c] = doubts.channel[c] & ~uint64_t{flat};
        if (kernel.anyFlatDown) take[c] = ByteSetLookup(centre).in(kernel.flatDown) & doubts.channel[c] & flat;
    });
    if (kernel.anyFlatDown) {
        // One less in byte c of those pixels, added bytewise as the AVX2
        // lanes do: 0xff (-1) in each byte taken, interleaved into the
        // tile's layout.
        __m512i add[4];
        sixtyFourPixels(_mm512_movm_epi8(take[0]), _mm512_movm_epi8(take[1]), _mm512_movm_epi8(take[2]), add);
        unrolled<kGroups>([&](auto group) __attribute__((always_inline)) {
            uint8_t* pixels = block + kTileStride * 16 * group;
            _mm512_storeu_si512(pixels, _mm512_add_epi8(_mm512_loadu_si512(pixels), add[group]));
        });
    }
    // The other doubtful bytes, by the scalar code.
    redoByScalar(plan, window, x, Doubts{{again[0], again[1], again[2]}}, block);
}

// True when every window of the block's output columns from x holds one
// value per channel, value[c], as in the AVX2 lanes; the first eight bytes
// of the first channel's centre line are looked at first.
QOR_HOT bool blockFlat(const LineWindow& window, int32_t x, uint8_t (&value)[3]) {
    uint64_t head;
    std::memcpy(&head, window.rows[1][0] + x - 1, sizeof head);
    if (head != (head & 0xff) * 0x0101010101010101ull) [[likely]]
        return false;
    const auto lineSame = [&]<int P>(int c, __m512i all) __attribute__((always_inline)) {
        return equalBytes(blockRow<P, 0>(window, c, x), all) &
               equalBytes(blockRow<P, 2>(window, c, x), all);
    };
    for (int c = 0; c < 3; ++c) {
        value[c] = window.rows[1][c][x];
        const __m512i all = _mm512_set1_epi8(static_cast<char>(value[c]));
        if (lineSame.template operator()<1>(c, all) != ~uint64_t{0}) return false;
        const uint64_t outer = lineSame.template operator()<0>(c, all) & lineSame.template operator()<2>(c, all);
        if (outer != ~uint64_t{0}) return false;
    }
    return true;
}

// What floatWalk reads from AVX-512.
struct FloatLanes {
    static constexpr int32_t kFloatColumns = avx512::kFloatColumns;
    using Doubts = avx512::Doubts;

    template <uint32_t Lines>
    QOR_HOT static Doubts blockBytes(const LineWindow& window, int32_t x, const simd::FloatKernel& kernel,
                                     uint8_t* out) {
        return avx512::blockBytes<Lines>(window, x, kernel, out);
    }
    QOR_HOT static bool blockFlat(const LineWindow& window, int32_t x, uint8_t (&value)[3]) {
        return avx512::blockFlat(window, x, value);
    }
    QOR_HOT static void storeFlat(uint8_t* block, uint32_t pixel) {
        const __m512i pixels = _mm512_set1_epi32(static_cast<int>(pixel));
        for (int32_t group = 0; group < kGroups; ++group) _mm512_storeu_si512(block + kTileStride * 16 * group, pixels);
    }
    static void settleDoubts(const LinePlan& plan, const LineWindow& window, int32_t x, const Doubts& doubts,
                             uint8_t* block) {
        avx512::settleDoubts(plan, window, x, doubts, block);
    }
};

}  // namespace

bool planFlatLanes(simd::FloatKernel& kernel) { return floatWalk::markFlatWrong<FloatLanes>(kernel); }

void convolveFloatLine(const LinePlan& plan, const LineWindow& window, int32_t x0, int32_t x1, uint8_t* out) {
    floatWalk::convolveFloatLine<FloatLanes>(plan, window, x0, x1, out);
}

}  // namespace qor::filter::avx512
