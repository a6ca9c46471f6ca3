// The one place that chooses a line filter for a frame: once per frame, from
// the kernel choice and the requested path. The widest path this CPU runs is
// the default; kScalar (and the narrower paths) are for tests and benchmarks.
#include "filter/dispatch.h"

#include "filter/cpu_features.h"
#include "filter/line_filters.h"

namespace qor::filter {

namespace {

#if defined(QOR_VECTOR_PATHS)
// An instruction set's float lanes and their own plan step; `line` is null
// where that instruction set has no float lanes, or the caller asked for
// the double lanes. `sumsLine` and `sumsPlanFlat`: the same lanes summing
// whole weights in integers, for the kernels planWholeSums takes; null
// where the instruction set or the CPU has none, or the caller asked for
// the float sums.
struct FloatFilter {
    LineFilter line;
    bool (*planFlat)(simd::FloatKernel&);
    LineFilter sumsLine = nullptr;
    bool (*sumsPlanFlat)(simd::FloatKernel&) = nullptr;
};

// The line filter of one vector instruction set for this kind of kernel,
// with the part of `plan` that filter reads planned here, once per frame.
LineFilter pick(LinePlan& plan, LineFilter median, LineFilter whole, FloatFilter floats, LineFilter doubles) {
    if (plan.choice.median) return median;
    if (simd::asWholeKernel(plan.choice.kernel, &plan.whole)) return whole;
    // AVX2 and AVX-512 have the only float lanes.
    if (floats.line && simd::planFloatKernel(plan.choice.kernel, &plan.floats)) {
        // The flat table's corrections depend on the lanes' arithmetic, so
        // each kind of lanes makes its own.
        if (floats.sumsLine && simd::planWholeSums(plan.choice.kernel, &plan.floats) &&
            floats.sumsPlanFlat(plan.floats))
            return floats.sumsLine;
        if (floats.planFlat(plan.floats)) return floats.line;
    }
    simd::planDoubleKernel(plan.choice.kernel, &plan.doubles);
    return doubles;
}
#endif

}  // namespace

bool linePathAvailable(LinePath path) {
    switch (path) {
        case LinePath::kFastest:
        case LinePath::kScalar: return true;
#if defined(QOR_VECTOR_PATHS)
        case LinePath::kSse2: return true;
        case LinePath::kAvx2:
        case LinePath::kAvx2Doubles:
        case LinePath::kAvx2Floats: return cpuHasAvx2();
        case LinePath::kAvx512:
        case LinePath::kAvx512Floats: return cpuHasAvx512bw();
#else
        case LinePath::kSse2:
        case LinePath::kAvx2:
        case LinePath::kAvx2Doubles:
        case LinePath::kAvx2Floats:
        case LinePath::kAvx512:
        case LinePath::kAvx512Floats: return false;
#endif
    }
    return false;
}

LineFilter lineFilterFor(const KernelChoice& choice, LinePath path, LinePlan& plan) {
    plan.choice = choice;
#if defined(QOR_VECTOR_PATHS)
    if (path == LinePath::kFastest)
        path = cpuHasAvx512bw() ? LinePath::kAvx512 : cpuHasAvx2() ? LinePath::kAvx2 : LinePath::kSse2;
    if ((path == LinePath::kAvx512 || path == LinePath::kAvx512Floats) && cpuHasAvx512bw()) {
        FloatFilter floats = {cpuHasAvx2Fma() ? avx512::convolveFloatLine : nullptr, avx512::planFlatLanes};
        if (path == LinePath::kAvx512 && cpuHasAvx512Sums()) {
            floats.sumsLine = avx512::convolveWholeSumLine;
            floats.sumsPlanFlat = avx512::planWholeSumLanes;
        }
        return pick(plan, avx512::medianLine, avx512::convolveWholeLine, floats, avx2::convolveDoubleLine);
    }
    if ((path == LinePath::kAvx2 || path == LinePath::kAvx2Doubles || path == LinePath::kAvx2Floats) &&
        cpuHasAvx2()) {
        // The float lanes fuse their products into their sums; the integer
        // sums share their file, compiled with FMA.
        FloatFilter floats = {path != LinePath::kAvx2Doubles && cpuHasAvx2Fma() ? avx2::convolveFloatLine : nullptr,
                              avx2::planFlatLanes};
        if (path == LinePath::kAvx2 && floats.line) {
            floats.sumsLine = avx2::convolveWholeSumLine;
            floats.sumsPlanFlat = avx2::planWholeSumLanes;
        }
        return pick(plan, avx2::medianLine, avx2::convolveWholeLine, floats, avx2::convolveDoubleLine);
    }
    if (path == LinePath::kSse2)
        return pick(plan, sse2::medianLine, sse2::convolveWholeLine, {nullptr, nullptr}, sse2::convolveDoubleLine);
#else
    (void)path;
#endif
    return choice.median ? scalar::medianLine : scalar::convolveLine;
}

}  // namespace qor::filter
