// The module as users run it: the module file opened by the stand-in's
// loader, the filter server activated, an instance created and given its
// settings through the settings record, and `process` called through the
// HandlerTable on the cheapest host.
#include <string>

#include "bench/bench_kernels.h"
#include "bench/benchmarks.h"
#include "bench/frame_benchmark.h"
#include "bench/frame_kinds.h"
#include "bench/module_files.h"

namespace qor::bench {

void registerModuleBenchmarks(int32_t width, int32_t height, const std::string& group, const std::string& path) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    for (const BenchKernel& kernel : kBenchKernels) {
        for (FrameKind kind : frameKinds()) {
            const std::string name = group + "/" + kernel.name + "/" + frameKindName(kind) + "/" + size;
            registerFrameBenchmark(
                name, kind, width, height,
                [=] { return processCall(instanceWith(path, kernel.instance, kernel.name)); }, kernel.kind);
        }
    }
}

}  // namespace qor::bench
