// The AVX-512 float lanes for kernels of decimal weights, summed in
// integers: each lane's quotient is R = RN_f(N * scale), N = sum K v the
// exact sum of the whole weights K = c 10^p (simd::planWholeSums) times the
// window's values, and scale = RN_f(1 / (10^p d)). A window line's three
// values and a zero, four bytes of a 32-bit lane, meet four signed weight
// bytes in one dot product (vpdpbusd); a weight beyond a signed byte adds a
// second, for its high byte. One rounding where the float sums have eleven,
// so R lies closer to the scalar quotient than the float sums' bound, and
// the same fraction test, guard and flat table hold (docs/exactness.md,
// section 9). Chosen at run time where the CPU has AVX-512 VNNI and VBMI
// besides BW (dispatch.cpp).
//
// Compiled with -mavx512bw -mavx512vnni -mavx512vbmi; its only float
// operations are the conversion of N and the product by scale.
#include "filter/float_lanes_avx512.h"

namespace qor::filter::avx512 {
namespace {

// The byte indices that make, from 32 window bytes starting `offset`
// columns before a register's first window, each lane's four bytes: the
// window line's values at columns -1, 0 and +1 of the lane's output column,
// then one more that meets a weight of 0. Made at compile time: made at run
// time, once per run of blocks, they cost a frame of flat blocks a tenth of
// its time.
struct alignas(64) QuadIndex {
    uint8_t byte[64];
};

constexpr QuadIndex windowQuads(int offset) {
    QuadIndex index{};
    for (int lane = 0; lane < 16; ++lane)
        for (int b = 0; b < 4; ++b) index.byte[4 * lane + b] = static_cast<uint8_t>(offset + lane + (b < 3 ? b : 0));
    return index;
}

QOR_HOT __m512i loadIndex(const QuadIndex& index) { return _mm512_load_si512(index.byte); }

// The integer sums, for FloatLanes: a block is made for each set of window
// lines with a high weight byte; every block reads all three lines.
struct WholeSums {
    // The weight bytes and scale in registers made once per run of blocks,
    // beside the fraction test's constants.
    struct Constants : FractionTest {
        QOR_HOT explicit Constants(const simd::FloatKernel& kernel)
            : FractionTest(kernel),
              scale(_mm512_set1_ps(kernel.sums.scale)),
              inner(loadIndex(kInnerIndex)),
              last(loadIndex(kLastIndex)) {
            for (int p = 0; p < 3; ++p) {
                low[p] = _mm512_set1_epi32(static_cast<int>(kernel.sums.low[p]));
                high[p] = _mm512_set1_epi32(static_cast<int>(kernel.sums.high[p]));
            }
        }

        __m512i low[3];
        __m512i high[3];
        __m512 scale;
        __m512i inner;  // for 32 bytes from the register's first window, less one column
        __m512i last;   // for the block's last register
    };

    // Register g of a block reads window columns x + 16g - 1 to x + 16g + 16.
    // The others take 32 bytes from x + 16g - 1; the last, whose 32 bytes
    // would pass the block's last column x + 64, takes the 32 that end there,
    // kLastOffset columns before its first window's.
    static constexpr int32_t kLastFrom = kFloatColumns + 1 - 32;
    static constexpr int kLastOffset = kFloatColumns - 16 - 1 - kLastFrom;
    static_assert(kLastOffset >= 0 && kLastOffset + 15 + 2 < 32);
    static constexpr QuadIndex kInnerIndex = windowQuads(0);
    static constexpr QuadIndex kLastIndex = windowQuads(kLastOffset);

    static constexpr uint32_t kLeastShape = 0;
    static uint32_t shape(const simd::FloatKernel& kernel) { return kernel.sums.highLines; }

    template <uint32_t HighLines, class Quotient>
    QOR_HOT static void quotients(const LineWindow& window, int c, int32_t x, const Constants& constants,
                                  Quotient&& quotient) {
        unrolled<kGroups>([&](auto group) __attribute__((always_inline)) {
            constexpr bool kLast = group + 1 == kGroups;
            constexpr int32_t from = kLast ? kLastFrom : 16 * group - 1;
            const __m512i index = kLast ? constants.last : constants.inner;
            __m512i low = _mm512_setzero_si512(), high = _mm512_setzero_si512();
            unrolled<3>([&](auto p) __attribute__((always_inline)) {
                // vpermb reads only the low 32 bytes, so the rest may be anything.
                const __m512i bytes = _mm512_castsi256_si512(
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(window.rows[p][c] + x + from)));
                const __m512i quads = _mm512_permutexvar_epi8(index, bytes);
                low = _mm512_dpbusd_epi32(low, quads, constants.low[p]);
                if constexpr ((HighLines >> p & 1) != 0) high = _mm512_dpbusd_epi32(high, quads, constants.high[p]);
            });
            const __m512i sum = HighLines != 0 ? _mm512_add_epi32(low, _mm512_slli_epi32(high, 8)) : low;
            quotient(group, _mm512_mul_ps(_mm512_cvtepi32_ps(sum), constants.scale));
        });
    }
};

}  // namespace

bool planWholeSumLanes(simd::FloatKernel& kernel) { return floatWalk::markFlatWrong<FloatLanes<WholeSums>>(kernel); }

void convolveWholeSumLine(const LinePlan& plan, const LineWindow& window, int32_t x0, int32_t x1, uint8_t* out) {
    floatWalk::convolveFloatLine<FloatLanes<WholeSums>>(plan, window, x0, x1, out);
}

}  // namespace qor::filter::avx512
