// The AVX-512 float lanes with float_walk.h's float sums: each window
// column's taps summed down its lines, then the columns added, for any
// kernel the float lanes' plan takes. Chosen at run time where the CPU has
// AVX-512BW (dispatch.cpp), for kernels the integer sums do not take or
// where the CPU lacks their instructions.
//
// Compiled with -mavx512bw, which includes fused multiply-add: these lanes
// fuse on purpose, for the reason the AVX2 float lanes do: their bytes are
// never used without the bound's test.
#include "filter/float_lanes_avx512.h"

namespace qor::filter::avx512 {
namespace {

// The float lanes' operations (float_walk.h) on sixteen floats.
struct FloatOps {
    using Floats = __m512;
    static constexpr int kLanes = 16;
    static constexpr int32_t kFloatColumns = avx512::kFloatColumns;

    QOR_HOT static __m512 floats(const uint8_t* p) {
        return _mm512_cvtepi32_ps(_mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
    }
    QOR_HOT static __m512 mul(__m512 a, __m512 b) { return _mm512_mul_ps(a, b); }
    QOR_HOT static __m512 fmadd(__m512 a, __m512 b, __m512 c) { return _mm512_fmadd_ps(a, b, c); }
    QOR_HOT static __m512 add(__m512 a, __m512 b) { return _mm512_add_ps(a, b); }
    template <int Shift>
    QOR_HOT static __m512 lanesFrom(__m512 a, __m512 b) {
        return _mm512_castsi512_ps(_mm512_alignr_epi32(_mm512_castps_si512(b), _mm512_castps_si512(a), Shift));
    }
};

// The float sums, for FloatLanes: a block is made for each set of window
// lines with taps.
struct FloatSums {
    // The weights in registers made once per run of blocks, beside the
    // fraction test's constants.
    struct Constants : FractionTest {
        QOR_HOT explicit Constants(const simd::FloatKernel& kernel) : FractionTest(kernel) {
            for (int p = 0; p < 3; ++p)
                for (int q = 0; q < 3; ++q) weights[p][q] = _mm512_set1_ps(kernel.grid[p][q]);
        }
        QOR_HOT __m512 weight(int p, int q) const { return weights[p][q]; }

        __m512 weights[3][3];
    };

    static constexpr uint32_t kLeastShape = 1;
    static uint32_t shape(const simd::FloatKernel& kernel) { return kernel.lines; }

    template <uint32_t Lines, class Quotient>
    QOR_HOT static void quotients(const LineWindow& window, int c, int32_t x, const Constants& constants,
                                  Quotient&& quotient) {
        floatWalk::channelQuotients<FloatOps, Lines>(window, c, x, constants, quotient);
    }
};

}  // namespace

bool planFlatLanes(simd::FloatKernel& kernel) { return floatWalk::markFlatWrong<FloatLanes<FloatSums>>(kernel); }

void convolveFloatLine(const LinePlan& plan, const LineWindow& window, int32_t x0, int32_t x1, uint8_t* out) {
    floatWalk::convolveFloatLine<FloatLanes<FloatSums>>(plan, window, x0, x1, out);
}

}  // namespace qor::filter::avx512
