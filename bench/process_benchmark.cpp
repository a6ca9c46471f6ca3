// The module's frame filter against the floor the interface sets: the same
// cheapest host, the same frame, every effect, each on the fastest path
// beside the plain scalar path (and SSE2 where AVX2 is the fastest, and the
// AVX2 double lanes for the user's kernel).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/benchmarks.h"
#include "bench/cheap_frame.h"
#include "filter/effect_table.h"
#include "filter/filter_instance.h"
#include "filter/process.h"

namespace qor::bench {

namespace {

using filter::FilterInstance;
using filter::LinePath;

// Nine fetchLine calls per line and one putPixel per pixel, and nothing
// else: no implementation of the interface can make fewer calls.
void interfaceCallsOnly(const FrameAccess& frame) {
    const uint8_t triple[3] = {0, 0, 0};
    for (int32_t y = 0; y < frame.height; ++y) {
        const int32_t first = y == 0 ? 0 : y == frame.height - 1 ? frame.height - 3 : y - 1;
        const uint8_t* lines[9];
        for (int k = 0; k < 9; ++k) lines[k] = frame.fetchLine(kRedChannel + k % 3, first + k / 3);
        benchmark::DoNotOptimize(lines);
        for (int32_t x = 0; x < frame.width; ++x) frame.putPixel(x, y, triple);
    }
}

struct Effect {
    const char* name;
    FilterInstance instance;
};

// The user's kernel with arbitrary fractional weights (the double path),
// then every preset and the median.
const Effect kEffects[] = {
    {"UserKernel", {{0.137, -0.52, 1.31, 0.763, 2.2, -0.91, 0.0417, 0.5, -0.27}, 3.7, 0}},
    {"Soften", {{}, 9, 1}},     {"Sharpen", {{}, 9, 2}},  {"Emboss", {{}, 9, 3}},
    {"HorEdges", {{}, 9, 4}},   {"VerEdges", {{}, 9, 5}}, {"Lighten", {{}, 9, 6}},
    {"Darken", {{}, 9, 7}},     {"AllEdges", {{}, 9, 8}}, {"Median", {{}, 9, filter::kMedianEffect}},
};

}  // namespace

void registerProcessBenchmarks(int32_t width, int32_t height) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    benchmark::RegisterBenchmark(("floor/" + size).c_str(), [=](benchmark::State& state) {
        CheapFrame frame(width, height, 1);
        const FrameAccess& access = frame.bind();
        for (auto _ : state) interfaceCallsOnly(access);
        state.SetItemsProcessed(state.iterations() * frame.pixels());
    });
    // SSE2 only where it is not already the fastest path; the AVX2 double
    // lanes for the user's kernel, whose fastest path is the float lanes.
    const bool sse2Differs = linePathAvailable(LinePath::kSse2) && linePathAvailable(LinePath::kAvx2);
    for (const Effect& effect : kEffects) {
        for (LinePath path : {LinePath::kFastest, LinePath::kScalar, LinePath::kSse2, LinePath::kAvx2Doubles}) {
            if (path == LinePath::kSse2 && !sse2Differs) continue;
            if (path == LinePath::kAvx2Doubles && (effect.instance.effect != 0 || !linePathAvailable(path))) continue;
            const std::string name = std::string("process/") + effect.name + "/" + filter::linePathName(path) + "/" + size;
            const FilterInstance instance = effect.instance;
            benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
                CheapFrame frame(width, height, 2);
                const FrameAccess& access = frame.bind();
                for (auto _ : state) filter::process(instance, access, path);
                state.SetItemsProcessed(state.iterations() * frame.pixels());
            });
        }
    }
}

}  // namespace qor::bench
