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
// Two ways to the quotients, each a Sums of its own below. FloatSums, for
// any kernel the plan takes: each window column's taps are summed once per
// column of the line, and each sum moved across lanes to the two neighbours
// that read it (float_walk.h): three conversions of bytes to floats and
// nine fused multiply-adds per channel and eight columns, no floats kept on
// the stack. WholeSums, for kernels of decimal weights (what users type):
// the whole weights' products summed exactly in 32-bit integers by 16-bit
// dot products, then made a float and scaled once.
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
// which take half the operations; the integer sums fuse nothing. Dispatch
// takes either only where the CPU has FMA beside AVX2 (cpuHasAvx2Fma).
#include <immintrin.h>

#include <cstdint>
#include <type_traits>

#include "filter/convolve_scalar.h"
#include "filter/float_plan.h"
#include "filter/float_walk.h"
#include "filter/line_filters.h"
#include "filter/pixels_avx2.h"
#include "filter/vector_line.h"

namespace qor::filter::avx2 {

namespace {

// Output columns per block, registers of eight per channel. A block makes
// the column sums of one window column either side beyond its own (the
// first C0 and the last C2), a sixth of a 32-column block's products and
// conversions: the x86-64 build, with sixteen vector registers, makes 64
// columns a block, which measured 5-8% faster there, and the 32-bit builds,
// whose eight registers spill the more, 32 (64 measured within -6..+1%
// there, and its 64-bit doubt words cost 1-2%). Lines too narrow for a
// wide block take blocks of 32. Settling goes 32 columns at a time either
// way: it costs much the same for 16 columns as for 32, and on a picture
// most of those have doubtful flat lanes.
#if defined(__x86_64__)
constexpr int32_t kWideColumns = 64;
#else
constexpr int32_t kWideColumns = 32;
#endif
constexpr int32_t kNarrowColumns = 32;
constexpr int32_t kSettledColumns = 32;

// Bit j set for each column j of a block whose byte in that channel the
// bound leaves in doubt, a word per channel.
template <int32_t Columns>
struct Doubts {
    using Word = std::conditional_t<Columns == 64, uint64_t, uint32_t>;
    Word channel[3];
};

// The float lanes' operations (float_walk.h) on eight floats, for blocks of
// Columns.
template <int32_t Columns>
struct FloatOps {
    using Floats = __m256;
    static constexpr int kLanes = 8;
    static constexpr int32_t kFloatColumns = Columns;

    QOR_HOT static __m256 floats(const uint8_t* p) {
        return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
    }
    QOR_HOT static __m256 mul(__m256 a, __m256 b) { return _mm256_mul_ps(a, b); }
    QOR_HOT static __m256 fmadd(__m256 a, __m256 b, __m256 c) { return _mm256_fmadd_ps(a, b, c); }
    QOR_HOT static __m256 add(__m256 a, __m256 b) { return _mm256_add_ps(a, b); }
    // The halves a lane apart, then each half's bytes moved across the pair.
    template <int Shift>
    QOR_HOT static __m256 lanesFrom(__m256 a, __m256 b) {
        static_assert(Shift == 1 || Shift == 7);
        const __m256i middle = _mm256_castps_si256(_mm256_permute2f128_ps(a, b, 0x21));  // a's high half, b's low
        if constexpr (Shift == 1) return _mm256_castsi256_ps(_mm256_alignr_epi8(middle, _mm256_castps_si256(a), 4));
        return _mm256_castsi256_ps(_mm256_alignr_epi8(_mm256_castps_si256(b), middle, 12));
    }
};

// The float sums: each window column's taps summed down its lines, then the
// columns added (float_walk.h). What a block reads from the kernel: the
// kernel itself, and each weight broadcast once per run of blocks. Sixteen
// vector registers (eight in the 32-bit builds) cannot hold nine weights
// beside a block's sums, so the weights stay in memory, and each multiply
// reads its weight as a memory operand, a load with no operation of its
// own; a broadcast at each use was one more instruction a product
// (docs/performance.md).
template <int32_t Columns>
struct FloatSums {
    struct Constants {
        QOR_HOT explicit Constants(const simd::FloatKernel& kernel) : kernel(kernel) {
            for (int p = 0; p < 3; ++p)
                for (int q = 0; q < 3; ++q) weights[p][q] = _mm256_set1_ps(kernel.grid[p][q]);
        }
        QOR_HOT __m256 weight(int p, int q) const { return weights[p][q]; }

        const simd::FloatKernel& kernel;
        __m256 weights[3][3];
    };

    template <uint32_t Lines, class Quotient>
    QOR_HOT static void quotients(const LineWindow& window, int c, int32_t x, const Constants& constants,
                                  Quotient&& quotient) {
        floatWalk::channelQuotients<FloatOps<Columns>, Lines>(window, c, x, constants, quotient);
    }
};

// A byte shuffle for 16 window bytes of a line broadcast to both 128-bit
// halves: each 32-bit lane's two 16-bit words made of the values at columns
// -1 and 0 of the lane's output column, or (single) of the value at column
// +1 and a zero, the bytes loaded from `offset` columns before the
// register's first window. pshufb's 0x80 zeroes a byte. Made at compile
// time, as the AVX-512 sums' indices are.
struct alignas(32) WordShuffle {
    uint8_t byte[32];
};

constexpr WordShuffle wordPairs(int offset, bool single) {
    WordShuffle shuffle{};
    for (int b = 0; b < 32; ++b) {
        const int lane = b / 4, at = b % 4;
        const int from = single ? (at == 0 ? offset + lane + 2 : -1) : (at % 2 == 0 ? offset + lane + at / 2 : -1);
        shuffle.byte[b] = static_cast<uint8_t>(from < 0 ? 0x80 : from);
    }
    return shuffle;
}

QOR_HOT __m256i loadShuffle(const WordShuffle& shuffle) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(shuffle.byte));
}

// The integer sums, for kernels of decimal weights (simd::planWholeSums):
// each lane's quotient is R = RN_f(N * scale), N = sum K v the exact sum of
// the whole weights K = c 10^p times the window's values, scale =
// RN_f(1 / (10^p d)): one rounding where the float sums have eleven, so R
// lies closer to the scalar quotient than their bound, and the same
// fraction test, guard and flat table hold (docs/exactness.md, section 9).
// A window line's values at columns -1 and 0 meet their two weights in one
// 16-bit dot product (vpmaddwd), the value at +1 its weight in a second:
// per register of eight columns and window line, two byte shuffles and two
// dot products, where the float sums take three zero-extensions and
// conversions, three products and a share of the lane moves
// (docs/performance.md).
template <int32_t Columns>
struct WholeSums {
    struct Constants {
        QOR_HOT explicit Constants(const simd::FloatKernel& kernel)
            : kernel(kernel), scale(_mm256_set1_ps(kernel.sums.scale)) {
            for (int p = 0; p < 3; ++p) {
                // The plan keeps each K as the signed bytes h and l of
                // K = 256 h + l; |K| <= 32512 is a signed word.
                uint32_t word[3];
                for (int q = 0; q < 3; ++q)
                    word[q] = static_cast<uint32_t>(256 * static_cast<int8_t>(kernel.sums.high[p] >> 8 * q) +
                                                    static_cast<int8_t>(kernel.sums.low[p] >> 8 * q)) &
                              0xffff;
                pair[p] = _mm256_set1_epi32(static_cast<int>(word[0] | word[1] << 16));
                single[p] = _mm256_set1_epi32(static_cast<int>(word[2]));
            }
        }

        const simd::FloatKernel& kernel;
        __m256 scale;
        __m256i pair[3];    // K at columns -1 and 0 of window line P
        __m256i single[3];  // K at column +1, and 0
    };

    // Register g of a block reads window columns x + 8g - 1 to x + 8g + 8,
    // from 16 bytes loaded at x + 8g - 1; the last register, whose 16 bytes
    // would pass the block's last window column x + Columns, loads the 16
    // that end there, kLastOffset columns before its first window's.
    static constexpr int kLastOffset = 6;
    // Its 16 bytes end at x + 8g + 14 - kLastOffset, and lane 7's last word
    // reads byte kLastOffset + 9 of them.
    static_assert(8 * (Columns / 8 - 1) + 14 - kLastOffset <= Columns && kLastOffset + 9 <= 15);
    static constexpr WordShuffle kPairs = wordPairs(0, false), kSingles = wordPairs(0, true);
    static constexpr WordShuffle kLastPairs = wordPairs(kLastOffset, false);
    static constexpr WordShuffle kLastSingles = wordPairs(kLastOffset, true);

    template <uint32_t Lines, class Quotient>
    QOR_HOT static void quotients(const LineWindow& window, int c, int32_t x, const Constants& constants,
                                  Quotient&& quotient) {
        constexpr int kGroups = Columns / 8;
        // The lines' addresses in locals: the tile's stores, bytes, could
        // otherwise change them for all the compiler knows.
        const uint8_t* const line[3] = {window.rows[0][c] + x, window.rows[1][c] + x, window.rows[2][c] + x};
        unrolled<kGroups>([&](auto group) __attribute__((always_inline)) {
            constexpr bool kLast = group + 1 == kGroups;
            constexpr int32_t from = 8 * group - 1 - (kLast ? kLastOffset : 0);
            const __m256i pairs = loadShuffle(kLast ? kLastPairs : kPairs);
            const __m256i singles = loadShuffle(kLast ? kLastSingles : kSingles);
            __m256i sum = _mm256_setzero_si256();
            unrolled<3>([&](auto p) __attribute__((always_inline)) {
                if constexpr ((Lines >> p & 1) != 0) {
                    const __m256i bytes = _mm256_broadcastsi128_si256(
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(line[p] + from)));
                    const __m256i products =
                        _mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(bytes, pairs), constants.pair[p]),
                                         _mm256_madd_epi16(_mm256_shuffle_epi8(bytes, singles), constants.single[p]));
                    sum = p == floatWalk::kFirstLine<Lines> ? products : _mm256_add_epi32(sum, products);
                }
            });
            quotient(group, _mm256_mul_ps(_mm256_cvtepi32_ps(sum), constants.scale));
        });
    }
};

// The tile bytes of the Columns output columns from x, stored at out;
// returns, per channel, the columns whose byte the bound leaves in doubt.
// The quotients are the Sums' (FloatSums or WholeSums).
template <int32_t Columns, class Sums, uint32_t Lines>
QOR_HOT Doubts<Columns> blockBytes(const LineWindow& window, int32_t x, const typename Sums::Constants& constants,
                                   uint8_t* out) {
    const simd::FloatKernel& kernel = constants.kernel;
    const __m256 high = _mm256_set1_ps(simd::kFloatQuotientHigh);
    const __m256 low = _mm256_set1_ps(simd::kFloatQuotientLow);
    // The magic number and the guard, so the sum's bits come out G more
    // (docs/exactness.md, section 5, steps 5 and 7): the test needs no
    // subtraction, and a doubtful lane's byte is the whole number nearest
    // its quotient.
    const __m256 magic = _mm256_set1_ps(simd::kFloatFractionMagic + static_cast<float>(kernel.guard) * 0x1p-15f);
    const __m256i fraction = _mm256_set1_epi32((1 << simd::kFloatFractionBits) - 1);
    const __m256i doubtful = _mm256_set1_epi32(2 * kernel.guard);
    Doubts<Columns> doubts = {{0, 0, 0}};
    unrolled<3>([&](auto channel) __attribute__((always_inline)) {
        Sums::template quotients<Lines>(window, channel, x, constants, [&](auto group, __m256 sum)
                                                         __attribute__((always_inline)) {
            const __m256 c = _mm256_max_ps(_mm256_min_ps(high, sum), low);
            const __m256i bits = _mm256_castps_si256(_mm256_add_ps(c, magic));
            const __m256i doubt = _mm256_cmpgt_epi32(doubtful, _mm256_and_si256(bits, fraction));
            doubts.channel[channel] |=
                static_cast<typename Doubts<Columns>::Word>(
                    static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(doubt))))
                << 8 * group;
            // The tile holds the block's pixels as the channels are made:
            // the 32-bit builds' eight vector registers have no room for
            // four more. M is 2^8 + z rounded to 2^-15, so its bits are
            // 0x43800000 | byte << 15 | fraction: one shift puts a channel's
            // byte in its place in the tile word (red shifted right by 15
            // leaves 0x87 in byte 1 and zeros above it), and a byte blend
            // takes it into the word the channels before it made.
            static_assert(simd::kFloatFractionMagic == 256.0f && simd::kFloatFractionBits >= 8 &&
                          simd::kFloatFractionBits <= 16);
            auto* pixels = reinterpret_cast<__m256i*>(out + kTileStride * 8 * group);
            if constexpr (channel == 0) {
                _mm256_storeu_si256(pixels, _mm256_srli_epi32(bits, simd::kFloatFractionBits));
            } else {
                const __m256i placed = channel == 1 ? _mm256_srli_epi32(bits, simd::kFloatFractionBits - 8)
                                                    : _mm256_slli_epi32(bits, 16 - simd::kFloatFractionBits);
                _mm256_storeu_si256(pixels, _mm256_blendv_epi8(_mm256_loadu_si256(pixels), placed,
                                                               _mm256_set1_epi32(0xff << 8 * channel)));
            }
        });
    });
    return doubts;
}

// The bytes of channel c at window line P, from window column x - 1 + Q on,
// for the 32 output columns from x.
template <int P, int Q>
QOR_HOT __m256i blockRow(const LineWindow& window, int c, int32_t x) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(window.rows[P][c] + x - 1 + Q));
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

// Computes again by the scalar code channel c of output column x + j, whose
// tile bytes start at block + kTileStride * j: what settling does for a
// doubtful byte whose window is not flat.
QOR_HOT void redoByte(const LinePlan& plan, const LineWindow& window, int32_t x, int c, int32_t j,
                      uint8_t* block) {
    uint8_t values[3][3];
    for (int p = 0; p < 3; ++p)
        for (int q = 0; q < 3; ++q) values[p][q] = window.rows[p][c][x + j - 1 + q];
    block[kTileStride * j + c] = convolveChannel(plan.choice.kernel, values);
}

// Settles the doubtful bytes of the kSettledColumns output columns from x,
// whose tile bytes are at `block`, bit j of doubts[c] for column x + j in
// channel c. A channel whose nine window values are all equal, to v,
// already holds the scalar byte unless the plan marks v in flatDown, which
// says that it is one more than the table's. Every other doubtful byte is
// computed again by the scalar code, for its channel alone.
void settleColumns(const LinePlan& plan, const LineWindow& window, int32_t x, const uint32_t (&doubts)[3],
                   uint8_t* block) {
    const simd::FloatKernel& kernel = plan.floats;
    // Per channel, 0xff (-1) in each column's byte whose flat lane takes
    // one, 0 elsewhere.
    __m256i delta[3] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
    bool anyDelta = false;
    for (int c = 0; c < 3; ++c) {
        if (doubts[c] == 0) continue;
        // Flat columns: every window value equal to the centre.
        const __m256i centre = blockRow<1, 1>(window, c, x);
        __m256i same = _mm256_cmpeq_epi8(blockRow<0, 0>(window, c, x), centre);
        same = _mm256_and_si256(same, _mm256_cmpeq_epi8(blockRow<0, 1>(window, c, x), centre));
        same = _mm256_and_si256(same, _mm256_cmpeq_epi8(blockRow<0, 2>(window, c, x), centre));
        same = _mm256_and_si256(same, _mm256_cmpeq_epi8(blockRow<1, 0>(window, c, x), centre));
        same = _mm256_and_si256(same, _mm256_cmpeq_epi8(blockRow<1, 2>(window, c, x), centre));
        same = _mm256_and_si256(same, _mm256_cmpeq_epi8(blockRow<2, 0>(window, c, x), centre));
        same = _mm256_and_si256(same, _mm256_cmpeq_epi8(blockRow<2, 1>(window, c, x), centre));
        same = _mm256_and_si256(same, _mm256_cmpeq_epi8(blockRow<2, 2>(window, c, x), centre));
        const uint32_t flat = static_cast<uint32_t>(_mm256_movemask_epi8(same));
        for (uint32_t again = doubts[c] & ~flat; again != 0; again &= again - 1)
            redoByte(plan, window, x, c, __builtin_ctz(again), block);
        if (!kernel.anyFlatDown || (doubts[c] & flat) == 0) continue;
        // Every flat window of a value in flatDown is in doubt: each does
        // the arithmetic the plan's run did on that value. So the flat
        // columns alone say where one is taken.
        delta[c] = _mm256_and_si256(ByteSetLookup(centre).in(kernel.flatDown), same);
        anyDelta = anyDelta || !_mm256_testz_si256(delta[c], delta[c]);
    }
    if (!anyDelta) return;
    // One less in byte c of those pixels, all channels in one pass over the
    // block: the delta bytes, interleaved into the tile's layout (red, green,
    // blue, a zero), are added bytewise, so nothing carries into another
    // byte; the table's byte is never 0 where one is taken, so none wraps.
    __m256i add[4];
    thirtyTwoPixels(delta[0], delta[1], delta[2], add);
    unrolled<4>([&](auto group) __attribute__((always_inline)) {
        auto* pixels = reinterpret_cast<__m256i*>(block + kTileStride * 8 * group);
        _mm256_storeu_si256(pixels, _mm256_add_epi8(_mm256_loadu_si256(pixels), add[group]));
    });
}

// Settles the doubtful bytes of the block's output columns from x, whose
// tile bytes are at `block`, kSettledColumns at a time.
template <int32_t Columns>
void settleDoubts(const LinePlan& plan, const LineWindow& window, int32_t x, const Doubts<Columns>& doubts,
                  uint8_t* block) {
    for (int32_t i = 0; i < Columns; i += kSettledColumns) {
        const uint32_t part[3] = {static_cast<uint32_t>(doubts.channel[0] >> i),
                                  static_cast<uint32_t>(doubts.channel[1] >> i),
                                  static_cast<uint32_t>(doubts.channel[2] >> i)};
        if ((part[0] | part[1] | part[2]) != 0) settleColumns(plan, window, x + i, part, block + kTileStride * i);
    }
}

// True when every window of the block's output columns from x holds one
// value per channel, value[c] (window columns x - 1 to x + Columns, all in
// the line, as every block's windows are): then every lane's byte is the
// flat table's for its channel, and the block needs no arithmetic. The
// first eight bytes of the first channel's centre line are looked at first,
// so a block that is not flat, as most are off flat areas, costs little.
template <int32_t Columns>
QOR_HOT bool blockFlat(const LineWindow& window, int32_t x, uint8_t (&value)[3]) {
    uint64_t head;
    std::memcpy(&head, window.rows[1][0] + x - 1, sizeof head);
    if (head != (head & 0xff) * 0x0101010101010101ull) [[likely]]
        return false;
    // Window line P's bytes of channel c equal to `all` in the columns
    // before and after the 32 output columns from `at`.
    const auto lineSame = [&]<int P>(int c, int32_t at, __m256i all) __attribute__((always_inline)) {
        return _mm256_and_si256(_mm256_cmpeq_epi8(blockRow<P, 0>(window, c, at), all),
                                _mm256_cmpeq_epi8(blockRow<P, 2>(window, c, at), all));
    };
    for (int c = 0; c < 3; ++c) {
        value[c] = window.rows[1][c][x];
        const __m256i all = _mm256_set1_epi8(static_cast<char>(value[c]));
        for (int32_t at = x; at < x + Columns; at += 32) {
            if (static_cast<uint32_t>(_mm256_movemask_epi8(lineSame.template operator()<1>(c, at, all))) != ~0u)
                return false;
            const __m256i outer = _mm256_and_si256(lineSame.template operator()<0>(c, at, all),
                                                   lineSame.template operator()<2>(c, at, all));
            if (static_cast<uint32_t>(_mm256_movemask_epi8(outer)) != ~0u) return false;
        }
    }
    return true;
}

// What floatWalk reads from AVX2, for blocks of Columns.
template <int32_t Columns, template <int32_t> class Sums>
struct FloatLanes {
    static constexpr int32_t kFloatColumns = Columns;
    using Doubts = avx2::Doubts<Columns>;
    using Constants = typename Sums<Columns>::Constants;

    static constexpr uint32_t kLeastShape = 1;
    static uint32_t shape(const simd::FloatKernel& kernel) { return kernel.lines; }
    template <uint32_t Lines>
    QOR_HOT static Doubts blockBytes(const LineWindow& window, int32_t x, const Constants& constants,
                                     uint8_t* out) {
        return avx2::blockBytes<Columns, Sums<Columns>, Lines>(window, x, constants, out);
    }
    QOR_HOT static bool blockFlat(const LineWindow& window, int32_t x, uint8_t (&value)[3]) {
        return avx2::blockFlat<Columns>(window, x, value);
    }
    QOR_HOT static void storeFlat(uint8_t* block, uint32_t pixel) {
        const __m256i pixels = _mm256_set1_epi32(static_cast<int>(pixel));
        for (int32_t group = 0; group < Columns / 8; ++group)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(block + kTileStride * 8 * group), pixels);
    }
    // A block's doubts are settled as soon as it is made.
    class Settling {
    public:
        QOR_HOT Settling(const LinePlan& plan, const LineWindow& window, int32_t, uint8_t*)
            : plan_(plan), window_(window) {}
        QOR_HOT void settle(int32_t x, const Doubts& doubts, uint8_t* block) {
            if ((doubts.channel[0] | doubts.channel[1] | doubts.channel[2]) != 0) [[unlikely]]
                avx2::settleDoubts<Columns>(plan_, window_, x, doubts, block);
        }
        QOR_HOT void finish() {}

    private:
        const LinePlan& plan_;
        const LineWindow& window_;
    };
};

// Output columns [x0, x1) of one line by the lanes with Sums: blocks of
// kWideColumns, or of kNarrowColumns on lines too narrow for them.
template <template <int32_t> class Sums>
void convolveLine(const LinePlan& plan, const LineWindow& window, int32_t x0, int32_t x1, uint8_t* out) {
    if constexpr (kWideColumns == kNarrowColumns) {
        floatWalk::convolveFloatLine<FloatLanes<kWideColumns, Sums>>(plan, window, x0, x1, out);
    } else {
        wideOrNarrower(floatWalk::convolveFloatLine<FloatLanes<kNarrowColumns, Sums>>, kWideColumns, plan, window, x0,
                       x1, out,
                       [&] {
                           floatWalk::convolveFloatLine<FloatLanes<kWideColumns, Sums>>(plan, window, x0, x1, out);
                       });
    }
}

}  // namespace

// Every lane of a flat window does the same operations on the same values
// in blocks of either width, so one run marks the table for both.
bool planFlatLanes(simd::FloatKernel& kernel) {
    return floatWalk::markFlatWrong<FloatLanes<kWideColumns, FloatSums>>(kernel);
}

void convolveFloatLine(const LinePlan& plan, const LineWindow& window, int32_t x0, int32_t x1, uint8_t* out) {
    convolveLine<FloatSums>(plan, window, x0, x1, out);
}

bool planWholeSumLanes(simd::FloatKernel& kernel) {
    return floatWalk::markFlatWrong<FloatLanes<kWideColumns, WholeSums>>(kernel);
}

void convolveWholeSumLine(const LinePlan& plan, const LineWindow& window, int32_t x0, int32_t x1, uint8_t* out) {
    convolveLine<WholeSums>(plan, window, x0, x1, out);
}

}  // namespace qor::filter::avx2
