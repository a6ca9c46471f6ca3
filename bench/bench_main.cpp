// qor_bench: every benchmark on 1920x1080 frames, or on frames of
// --size=WxH, or with --smoke on one small frame only, for a quick run that
// keeps them building and running (scripts/checks/bench-smoke.sh). With
// --baseline=PATH the module file at PATH runs beside the one built here,
// as "baseline/...", interleaved in the same run. Benchmarks assert nothing;
// before any runs, the program checks that the floor module makes exactly
// the module's calls (floor_check.h) and exits with status 1 if not.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench/benchmarks.h"
#include "bench/floor_check.h"
#include "bench/module_files.h"
#include "standin/module_loader.h"

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    int32_t width = 1920, height = 1080;
    std::string baseline;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) {
            width = 96, height = 24;
        } else if (std::sscanf(argv[i], "--size=%dx%d", &width, &height) == 2 && width >= 3 && height >= 3) {
        } else if (std::strncmp(argv[i], "--baseline=", 11) == 0) {
            baseline = argv[i] + 11;
        } else {
            std::fprintf(stderr, "qor_bench: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    const std::string module = qor::standin::moduleBesideExecutable();
    if (!qor::bench::floorMakesTheModulesCalls(qor::bench::floorModuleBesideExecutable(), module)) return 1;
    qor::bench::registerFloorBenchmarks(width, height);
    qor::bench::registerModuleBenchmarks(width, height, "module", module);
    if (!baseline.empty()) qor::bench::registerModuleBenchmarks(width, height, "baseline", baseline);
    qor::bench::registerPathBenchmarks(width, height);
#if defined(QOR_BENCH_OPENCV)
    qor::bench::registerOpenCvBenchmarks(width, height);
#endif
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
