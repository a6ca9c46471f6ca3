// The float lanes in AVX-512 for the user's kernels, whatever way a block's
// quotients are summed: sixteen floats per register, the twin of
// convolve_floats_avx2.cpp at twice the width, with the same fraction test
// and the same settling, and differences that only change speed: a lane
// shift is one instruction, comparisons give masks, so the doubts and the
// flat columns of a 64-column block are bits without a movemask, and the
// one-off corrections are bytes made from them (docs/exactness.md, section
// 8). Two files make lanes of it, each with its own flags:
//
//   convolve_floats_avx512.cpp  the float sums of float_walk.h (AVX-512BW)
//   convolve_sums_avx512.cpp    whole weights summed in integers, for
//                               kernels of decimal weights (AVX-512 VNNI
//                               and VBMI)
//
// Each hands FloatLanes a struct Sums:
//
//   Constants                   what blocks read from the kernel, made once
//                               per run of blocks as Constants(kernel),
//                               with `magic` and `doubtful` for the
//                               fraction test below
//   kLeastShape, shape(kernel)  as float_walk.h's
//   quotients<Shape>(window, c, x, constants, quotient)
//                               calls quotient(group, R) for each register
//                               of sixteen floats R, the lanes' quotients of
//                               channel c at output columns x + 16 group on
//
// Internal linkage, as in vector_line.h, so each file gets its own copy
// compiled with its own flags.
#pragma once

#include <cstring>

#include "filter/float_plan.h"
#include "filter/float_walk.h"
#include "filter/intrinsics_avx512.h"
#include "filter/line_filters.h"
#include "filter/pixels_avx512.h"
#include "filter/tile_calls.h"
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
    __mmask64 channel[3];
};

// The number of bits set in a 64-bit mask. The 32-bit builds take its two
// halves straight from the mask register (kshift, kmovd): left to itself,
// the compiler stores the mask whole and loads its halves, and no store is
// forwarded to a load of its high half, which then waits for the store to
// reach the cache, in every block.
QOR_HOT int32_t countBits(__mmask64 mask) {
    if constexpr (sizeof(void*) == 8) {
        return __builtin_popcountll(mask);
    } else {
        const __mmask32 low = static_cast<__mmask32>(_kshiftri_mask64(_kshiftli_mask64(mask, 32), 32));
        const __mmask32 high = static_cast<__mmask32>(_kshiftri_mask64(mask, 32));
        return __builtin_popcount(_cvtmask32_u32(low)) + __builtin_popcount(_cvtmask32_u32(high));
    }
}

QOR_HOT int32_t countDoubts(const Doubts& doubts) {
    return countBits(doubts.channel[0]) + countBits(doubts.channel[1]) + countBits(doubts.channel[2]);
}

// The four 16-bit masks of a block's registers as one 64-bit word, lowest
// first, in mask registers: the 32-bit builds have no 64-bit registers, and
// shifting and or-ing the masks there in pairs of 32-bit ones cost more
// than the block's fraction tests themselves.
QOR_HOT __mmask64 joinMasks(const __mmask16 (&mask)[kGroups]) {
    static_assert(kGroups == 4);
    return _mm512_kunpackd(_mm512_kunpackw(mask[3], mask[2]), _mm512_kunpackw(mask[1], mask[0]));
}

// The fraction test's constants that depend on the kernel, which every
// Sums::Constants holds: made once per run of blocks, in registers where
// there are enough (the 32-bit builds' eight cannot hold them, and put them
// on the stack again in every block when they were made per block).
struct FractionTest {
    QOR_HOT explicit FractionTest(const simd::FloatKernel& kernel)
        : magic(_mm512_set1_ps(simd::kFloatFractionMagic + static_cast<float>(kernel.guard) * 0x1p-15f)),
          doubtful(_mm512_set1_epi32(2 * kernel.guard)) {}

    __m512 magic;
    __m512i doubtful;
};

// The tile bytes of the kFloatColumns output columns from x, stored at out;
// returns, per channel, the columns whose byte the bound leaves in doubt.
// The quotients are Sums::quotients'.
template <class Sums, uint32_t Shape>
QOR_HOT Doubts blockBytes(const LineWindow& window, int32_t x, const typename Sums::Constants& constants,
                          uint8_t* out) {
    const __m512 high = _mm512_set1_ps(simd::kFloatQuotientHigh);
    const __m512 low = _mm512_set1_ps(simd::kFloatQuotientLow);
    const __m512 magic = constants.magic;
    const __m512i fraction = _mm512_set1_epi32((1 << simd::kFloatFractionBits) - 1);
    const __m512i doubtful = constants.doubtful;
    Doubts doubts;
    __m512i pixels[kGroups];
    unrolled<3>([&](auto channel) __attribute__((always_inline)) {
        __mmask16 doubt[kGroups];
        Sums::template quotients<Shape>(window, channel, x, constants, [&](auto group, __m512 sum)
                                            __attribute__((always_inline)) {
            const __m512 c = _mm512_max_ps(_mm512_min_ps(high, sum), low);
            const __m512i bits = _mm512_castps_si512(_mm512_add_ps(c, magic));
            doubt[group] = _mm512_cmpgt_epi32_mask(doubtful, _mm512_and_si512(bits, fraction));
            const __m512i n = _mm512_shuffle_epi8(_mm512_srli_epi32(bits, simd::kFloatFractionBits),
                                                  channelShuffle(channel));
            pixels[group] = channel == 0 ? n : _mm512_or_si512(pixels[group], n);
        });
        doubts.channel[channel] = joinMasks(doubt);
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

    // Bit j set where bit j of `among` is and byte j's value is in `set`.
    QOR_HOT __mmask64 in(const uint32_t (&set)[8], __mmask64 among) const {
        const __m512i low = _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(set)));
        const __m512i high = _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(set + 4)));
        const __m512i byte =
            _mm512_mask_blend_epi8(upper_, _mm512_shuffle_epi8(low, index_), _mm512_shuffle_epi8(high, index_));
        return _mm512_mask_test_epi8_mask(among, byte, bitOf_);
    }

private:
    __mmask64 upper_;
    __m512i index_;
    __m512i bitOf_;
};

// True when a block has at most four doubtful bytes, which go to the redo
// queue below without the flat tests (settleDoubts): on noise a block has a
// doubtful lane or two, for which the flat tests of all three channels and
// the corrections pass, made without branching on the channels, cost more
// than computing the bytes again. (The AVX2 step tests only the channels in
// doubt, and measured no faster with it; docs/performance.md.)
QOR_HOT bool fewDoubts(const Doubts& doubts) { return countDoubts(doubts) <= 4; }

// Computes again the tile bytes of eight doubtful lanes, each entry
// kTileStride * column + channel, so its byte is tile[entry - kTileStride *
// x0]. Eight double lanes do the scalar code's operations in its order
// (convolveChannel: products rounded, added one at a time from the first
// line's first column, divided, clamped, truncated), each on its own
// window's nine values, so each byte is the scalar byte. A window line's
// three values come from one gathered 32-bit word that starts at column - 1,
// or one byte earlier at the line's last window, so no read passes the
// line's end: lanes run only on lines of more than kFloatColumns columns.
void redoEight(const LinePlan& plan, const LineWindow& window, const uint32_t* entry, int32_t x0,
               uint8_t* tile) {
    static_assert(kTileStride == 4, "an entry is (column << 2) | channel");
    const ActiveKernel& k = plan.choice.kernel;
    const __m256i entries = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(entry));
    const __m256i channel = _mm256_and_si256(entries, _mm256_set1_epi32(3));
    const __m256i first = _mm256_sub_epi32(_mm256_srli_epi32(entries, 2), _mm256_set1_epi32(1));
    const __m256i start = _mm256_min_epi32(first, _mm256_set1_epi32(window.width - 4));
    const __m256i shift = _mm256_slli_epi32(_mm256_sub_epi32(first, start), 3);
    __m512d sum = _mm512_setzero_pd();
    unrolled<3>([&](auto p) __attribute__((always_inline)) {
        // Absolute addresses: each lane's channel picks its line.
        __m256i words;
        if constexpr (sizeof(void*) == 8) {
            const __m512i lines = _mm512_setr_epi64(reinterpret_cast<long long>(window.rows[p][0]),
                                                    reinterpret_cast<long long>(window.rows[p][1]),
                                                    reinterpret_cast<long long>(window.rows[p][2]), 0, 0, 0, 0, 0);
            const __m512i address = _mm512_add_epi64(
                _mm512_permutexvar_epi64(_mm512_cvtepu32_epi64(channel), lines), _mm512_cvtepi32_epi64(start));
            words = _mm512_i64gather_epi32(address, nullptr, 1);
        } else {
            const __m256i lines = _mm256_setr_epi32(static_cast<int>(reinterpret_cast<intptr_t>(window.rows[p][0])),
                                                    static_cast<int>(reinterpret_cast<intptr_t>(window.rows[p][1])),
                                                    static_cast<int>(reinterpret_cast<intptr_t>(window.rows[p][2])),
                                                    0, 0, 0, 0, 0);
            const __m256i address = _mm256_add_epi32(_mm256_permutevar8x32_epi32(lines, channel), start);
            words = _mm256_i32gather_epi32(static_cast<const int*>(nullptr), address, 1);
        }
        words = _mm256_srlv_epi32(words, shift);
        unrolled<3>([&](auto q) __attribute__((always_inline)) {
            const __m256i value = _mm256_and_si256(_mm256_srli_epi32(words, 8 * q), _mm256_set1_epi32(0xff));
            sum = _mm512_add_pd(sum, _mm512_mul_pd(_mm512_cvtepi32_pd(value), _mm512_set1_pd(k.coefficient[p][q])));
        });
    });
    // max(NaN, 0) is 0, as clampToByte makes it.
    const __m512d quotient = _mm512_div_pd(sum, _mm512_set1_pd(k.divisor));
    const __m512d clamped = _mm512_min_pd(_mm512_max_pd(quotient, _mm512_setzero_pd()), _mm512_set1_pd(255.0));
    alignas(32) int32_t bytes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(bytes), _mm512_cvttpd_epi32(clamped));
    for (int i = 0; i < 8; ++i) tile[static_cast<int32_t>(entry[i]) - kTileStride * x0] = static_cast<uint8_t>(bytes[i]);
}

// The doubtful bytes that no flat window settles, kept block by block until
// the end of the run of blocks (or until the queue is full) and then
// computed again eight lanes at a time. On noise a block has a doubtful byte
// or two at no predictable place: settled block by block, the branches on
// them are mispredicted about as often as they are taken, and each byte's
// scalar redo is a chain of eighteen dependent operations. Here every block
// is appended without a branch, one that has none adding nothing, and the
// redo has one loop of lanes.
class DoubtQueue {
public:
    // True when the next block might not fit (a block has at most
    // 3 * kFloatColumns doubtful bytes): redo() must come first.
    QOR_HOT bool full() const { return count_ == kBlocks || pending_ > kEntries - 3 * kFloatColumns; }

    QOR_HOT void append(int32_t x, const Doubts& doubts) {
        Block& block = blocks_[count_];
        block.x = x;
        for (int c = 0; c < 3; ++c) _store_mask64(&block.doubts.channel[c], doubts.channel[c]);
        const int32_t n = countDoubts(doubts);
        count_ += n != 0;
        pending_ += n;
    }

    // Computes again every doubtful byte of the blocks appended, whose tile
    // bytes start at tile for output column x0, and empties the queue. Not
    // inlined: its registers stay out of the blocks' loop.
    [[gnu::noinline]] void redo(const LinePlan& plan, const LineWindow& window, int32_t x0, uint8_t* tile) {
        // The doubtful lanes' entries, from each block's words by
        // compressing a register of entries per 16 columns.
        uint32_t entry[kEntries + 16 + 7];
        int32_t n = 0;
        const __m512i columns = _mm512_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60);
        for (int32_t b = 0; b < count_; ++b) {
            unrolled<3>([&](auto c) __attribute__((always_inline)) {
                unrolled<kGroups>([&](auto group) __attribute__((always_inline)) {
                    constexpr unsigned kShift = 16 * decltype(group)::value;
                    const auto bits = static_cast<__mmask16>(
                        _kshiftri_mask64(_load_mask64(&blocks_[b].doubts.channel[c]), kShift));
                    const __m512i first = _mm512_set1_epi32(kTileStride * (blocks_[b].x + 16 * group) + c);
                    _mm512_storeu_si512(entry + n, _mm512_maskz_compress_epi32(bits, _mm512_add_epi32(columns, first)));
                    n += __builtin_popcount(_cvtmask16_u32(bits));
                });
            });
        }
        count_ = 0;
        pending_ = 0;
        if (n == 0) return;
        // The last entry repeated up to a multiple of eight: computing a
        // byte twice writes the same byte.
        for (int32_t i = n; i < n + 7; ++i) entry[i] = entry[n - 1];
        for (int32_t i = 0; i < n; i += 8) redoEight(plan, window, entry + i, x0, tile);
    }

private:
    // A run of blocks lies within one tile, so the count never fills the
    // queue by itself; full() still tests it.
    static constexpr int32_t kBlocks = kTilePixels / kFloatColumns + 1;
    static constexpr int32_t kEntries = 384;
    struct Block {
        int32_t x;
        Doubts doubts;
    };
    Block blocks_[kBlocks];
    int32_t count_ = 0;
    int32_t pending_ = 0;
};

// Bit j set where the nine window values of output column x + j in channel
// c all equal the centre's. The eight neighbours' differences from the
// centre are or-ed together two at a time, (a ^ centre) | (b ^ centre) in
// one instruction, and the sum tested for zero once: eight comparisons
// into a mask would each wait for the one before.
QOR_HOT __mmask64 flatWindows(const LineWindow& window, int c, int32_t x, __m512i centre) {
    constexpr int kEitherDiffers = 0x7e, kAny = 0xfe;
    const auto differ = [&](__m512i a, __m512i b) __attribute__((always_inline)) {
        return _mm512_ternarylogic_epi32(a, b, centre, kEitherDiffers);
    };
    const __m512i above = differ(blockRow<0, 0>(window, c, x), blockRow<0, 1>(window, c, x));
    const __m512i corners = differ(blockRow<0, 2>(window, c, x), blockRow<2, 0>(window, c, x));
    const __m512i sides = differ(blockRow<1, 0>(window, c, x), blockRow<1, 2>(window, c, x));
    const __m512i below = differ(blockRow<2, 1>(window, c, x), blockRow<2, 2>(window, c, x));
    const __m512i any = _mm512_or_si512(_mm512_ternarylogic_epi32(above, corners, sides, kAny), below);
    return _mm512_testn_epi8_mask(any, any);
}

// Settles the flat doubtful bytes of the block's output columns from x,
// whose tile bytes are at `block`, as the AVX2 lanes do: a flat channel
// keeps its byte, or takes one off for the values the plan marks in
// flatDown. The other doubtful bytes join the queue, to be computed again.
// Inlined, so that the masks go from the block's comparisons to the queue
// in mask registers: passed through memory in the 32-bit builds, each
// would be stored in two halves and loaded whole, or the other way round,
// and no store is forwarded to such a load.
QOR_HOT void settleDoubts(const LinePlan& plan, const LineWindow& window, int32_t x, const Doubts& doubts,
                          uint8_t* block, DoubtQueue& queue) {
    const simd::FloatKernel& kernel = plan.floats;
    // Every channel is tested whether or not it has doubts, and the
    // corrections are added whether or not any is taken, once the kernel has
    // any: on a picture which channels of a block are in doubt changes from
    // block to block, and branches on it would be mispredicted where these
    // few operations are not.
    Doubts again;
    __mmask64 take[3] = {0, 0, 0};
    unrolled<3>([&](auto c) __attribute__((always_inline)) {
        const __m512i centre = blockRow<1, 1>(window, c, x);
        const __mmask64 doubt = doubts.channel[c];
        const __mmask64 flat = flatWindows(window, c, x, centre);
        again.channel[c] = _kandn_mask64(flat, doubt);
        if (kernel.anyFlatDown) take[c] = ByteSetLookup(centre).in(kernel.flatDown, _kand_mask64(doubt, flat));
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
    queue.append(x, again);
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

// What floatWalk reads from AVX-512, with a block's quotients from Sums.
template <class Sums>
struct FloatLanes {
    static constexpr int32_t kFloatColumns = avx512::kFloatColumns;
    using Doubts = avx512::Doubts;
    using Constants = typename Sums::Constants;
    static constexpr uint32_t kLeastShape = Sums::kLeastShape;

    static uint32_t shape(const simd::FloatKernel& kernel) { return Sums::shape(kernel); }
    template <uint32_t Shape>
    QOR_HOT static Doubts blockBytes(const LineWindow& window, int32_t x, const Constants& constants,
                                     uint8_t* out) {
        return avx512::blockBytes<Sums, Shape>(window, x, constants, out);
    }
    QOR_HOT static bool blockFlat(const LineWindow& window, int32_t x, uint8_t (&value)[3]) {
        return avx512::blockFlat(window, x, value);
    }
    QOR_HOT static void storeFlat(uint8_t* block, uint32_t pixel) {
        const __m512i pixels = _mm512_set1_epi32(static_cast<int>(pixel));
        for (int32_t group = 0; group < kGroups; ++group) _mm512_storeu_si512(block + kTileStride * 16 * group, pixels);
    }
    // A block of few doubts (none included) joins the queue as it is; any
    // other has its flat doubtful bytes settled at once and joins with the
    // rest. The queue's bytes are computed again at the end of the run of
    // blocks, or when it is full.
    class Settling {
    public:
        QOR_HOT Settling(const LinePlan& plan, const LineWindow& window, int32_t x0, uint8_t* tile)
            : plan_(plan), window_(window), x0_(x0), tile_(tile) {}
        QOR_HOT void settle(int32_t x, const Doubts& doubts, uint8_t* block) {
            if (fewDoubts(doubts)) [[likely]]
                queue_.append(x, doubts);
            else
                avx512::settleDoubts(plan_, window_, x, doubts, block, queue_);
            if (queue_.full()) [[unlikely]]
                queue_.redo(plan_, window_, x0_, tile_);
        }
        QOR_HOT void finish() { queue_.redo(plan_, window_, x0_, tile_); }

    private:
        const LinePlan& plan_;
        const LineWindow& window_;
        int32_t x0_;
        uint8_t* tile_;
        DoubtQueue queue_;
    };
};

}  // namespace

}  // namespace qor::filter::avx512
