// qor_bench: every benchmark on the 1080p and 2160p frames, or with
// --smoke on one small frame only, for a quick run that keeps them building
// and running (scripts/checks/bench-smoke.sh). Benchmarks assert nothing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/benchmarks.h"

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bool smoke = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) {
            smoke = true;
        } else {
            std::fprintf(stderr, "qor_bench: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    struct Size {
        int32_t width, height;
    };
    const std::vector<Size> sizes =
        smoke ? std::vector<Size>{{96, 24}} : std::vector<Size>{{1920, 1080}, {3840, 2160}};
    for (const Size& size : sizes) {
        qor::bench::registerProcessBenchmarks(size.width, size.height);
#if defined(QOR_BENCH_OPENCV)
        qor::bench::registerOpenCvBenchmarks(size.width, size.height);
#endif
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
