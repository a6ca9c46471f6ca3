// One benchmark of a call on a frame, registered for both ways of serving
// frames: "<name>" on one frame repeated, whose bytes the cache keeps from
// one call to the next, and "fresh/<name>" on the next of several copies each
// call (cheap_frame.h), as under a host that renders a new frame each time.
// Every figure is reported as items (pixels) per second.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>

#include "bench/bench_kernels.h"
#include "bench/cheap_frame.h"
#include "bench/frame_kinds.h"
#include "interface/host_records.h"

namespace qor::bench {

// Registers the pair for a width x height frame of `kind`. `prepare()` runs
// when a benchmark of the pair starts, not at registration (so a module file
// is loaded only when a benchmark that needs it runs), and returns the call
// to time: a callable taking the frame's `const FrameAccess&`. A kernel kind
// is reported as the counter "kernel_kind", for the table script's summary.
template <class Prepare>
void registerFrameBenchmark(const std::string& name, FrameKind kind, int32_t width, int32_t height, Prepare prepare,
                            std::optional<KernelKind> kernelKind = std::nullopt) {
    for (const bool fresh : {false, true}) {
        benchmark::RegisterBenchmark((fresh ? "fresh/" + name : name).c_str(), [=](benchmark::State& state) {
            auto call = prepare();
            CheapFrame frame(makeFrame(kind, width, height), fresh ? freshCopies(width, height) : 1);
            const FrameAccess& access = frame.bind();
            if (fresh) {
                for (auto _ : state) {
                    call(access);
                    frame.bindNext();
                }
            } else {
                for (auto _ : state) call(access);
            }
            state.SetItemsProcessed(state.iterations() * frame.pixels());
            if (kernelKind) state.counters["kernel_kind"] = static_cast<double>(*kernelKind);
        });
    }
}

}  // namespace qor::bench
