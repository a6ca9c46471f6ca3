#include <benchmark/benchmark.h>

#include <string>

#include "bench/benchmarks.h"
#include "bench/cheap_frame.h"
#include "bench/frame_kinds.h"
#include "bench/interface_floor.h"

namespace qor::bench {

void registerFloorBenchmarks(int32_t width, int32_t height) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    for (FrameKind kind : frameKinds()) {
        const std::string name = std::string("floor/") + frameKindName(kind) + "/" + size;
        benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
            CheapFrame frame(makeFrame(kind, width, height));
            const FrameAccess& access = frame.bind();
            for (auto _ : state) interfaceCallsOnly(access);
            state.SetItemsProcessed(state.iterations() * frame.pixels());
        });
        benchmark::RegisterBenchmark(("fresh/" + name).c_str(), [=](benchmark::State& state) {
            CheapFrame frame(makeFrame(kind, width, height), freshCopies(width, height));
            const FrameAccess& access = frame.bind();
            for (auto _ : state) {
                interfaceCallsOnly(access);
                frame.bindNext();
            }
            state.SetItemsProcessed(state.iterations() * frame.pixels());
        });
    }
}

}  // namespace qor::bench
