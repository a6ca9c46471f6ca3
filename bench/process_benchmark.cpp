// The engine's paths linked into the benchmark, each beside the same kernel
// through the module file: the plain scalar path (the definition), SSE2
// where AVX2 is the fastest, AVX2 itself and, where the CPU has it, AVX2
// with the AVX-512 integer lanes (the module's own paths, here with their
// calls made from next to the host instead of from a loaded module file),
// and the AVX2 double lanes for the user's kernels, whose fastest path may
// be the integer or the float lanes.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_kernels.h"
#include "bench/benchmarks.h"
#include "bench/cheap_frame.h"
#include "bench/frame_kinds.h"
#include "filter/process.h"

namespace qor::bench {

void registerPathBenchmarks(int32_t width, int32_t height) {
    using filter::LinePath;
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const bool sse2Differs = linePathAvailable(LinePath::kSse2) && linePathAvailable(LinePath::kAvx2);
    for (const BenchKernel& kernel : kBenchKernels) {
        for (LinePath path :
             {LinePath::kScalar, LinePath::kSse2, LinePath::kAvx2, LinePath::kAvx2Doubles, LinePath::kAvx2Floats,
              LinePath::kAvx512, LinePath::kAvx512Floats}) {
            if (path == LinePath::kSse2 && !sse2Differs) continue;
            if ((path == LinePath::kAvx2 || path == LinePath::kAvx512) && !linePathAvailable(path)) continue;
            const bool user = kernel.instance.effect == filter::kUserKernelEffect;
            if ((path == LinePath::kAvx2Doubles || path == LinePath::kAvx2Floats || path == LinePath::kAvx512Floats) &&
                (!user || !linePathAvailable(path)))
                continue;
            const std::string name = std::string("process/") + kernel.name + "/" + filter::linePathName(path) +
                                     "/" + frameKindName(FrameKind::kNoise) + "/" + size;
            const filter::FilterInstance instance = kernel.instance;
            benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
                CheapFrame frame(makeFrame(FrameKind::kNoise, width, height));
                const FrameAccess& access = frame.bind();
                for (auto _ : state) filter::process(instance, access, path);
                state.SetItemsProcessed(state.iterations() * frame.pixels());
            });
        }
    }
}

}  // namespace qor::bench
