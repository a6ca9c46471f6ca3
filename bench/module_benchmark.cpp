// The module as users run it: the module file opened by the stand-in's
// loader, the filter server activated, an instance created and given its
// settings through the settings record, and `process` called through the
// HandlerTable on the cheapest host.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "bench/bench_kernels.h"
#include "bench/benchmarks.h"
#include "bench/cheap_frame.h"
#include "bench/frame_kinds.h"
#include "persist/settings_record.h"
#include "standin/filter_server.h"
#include "standin/module_loader.h"

namespace qor::bench {

namespace {

// A module file opened once per path and kept for the whole run; its
// activated filter server.
struct OpenModule {
    standin::LoadedModule module;
    standin::FilterServer server;
    explicit OpenModule(const std::string& path) : module(path), server(module) {}
};

const standin::FilterServer& filterServer(const std::string& path) {
    static std::map<std::string, std::unique_ptr<OpenModule>> modules;
    std::unique_ptr<OpenModule>& open = modules[path];
    if (!open) open = std::make_unique<OpenModule>(path);
    return open->server;
}

// An instance of the loaded module holding `settings`, loaded from their
// record. The record carries six digits; every benchmark value has at most
// that many, and a value that did not come back exactly would stop here.
standin::FilterInstanceHandle instanceWith(const std::string& path, const filter::FilterInstance& settings,
                                           const char* name) {
    persist::RecordBytes record;
    persist::writeRecord(settings, record);
    standin::FilterInstanceHandle instance = filterServer(path).create();
    instance.load(record);
    if (std::memcmp(instance.save().data(), record, sizeof record) != 0) {
        std::fprintf(stderr, "qor_bench: the settings of %s do not survive their record\n", name);
        std::exit(2);
    }
    return instance;
}

}  // namespace

void registerModuleBenchmarks(int32_t width, int32_t height, const std::string& group, const std::string& path) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    for (const BenchKernel& kernel : kBenchKernels) {
        for (FrameKind kind : frameKinds()) {
            const std::string name = group + "/" + kernel.name + "/" + frameKindName(kind) + "/" + size;
            benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
                const standin::FilterInstanceHandle instance = instanceWith(path, kernel.instance, kernel.name);
                const auto process = instance.handlers().process;
                CheapFrame frame(makeFrame(kind, width, height));
                const FrameAccess& access = frame.bind();
                for (auto _ : state) process(instance.get(), &access);
                state.SetItemsProcessed(state.iterations() * frame.pixels());
                // For the table script's summary by kind of kernel.
                state.counters["kernel_kind"] = static_cast<double>(kernel.kind);
            });
            benchmark::RegisterBenchmark(("fresh/" + name).c_str(), [=](benchmark::State& state) {
                const standin::FilterInstanceHandle instance = instanceWith(path, kernel.instance, kernel.name);
                const auto process = instance.handlers().process;
                CheapFrame frame(makeFrame(kind, width, height), freshCopies(width, height));
                const FrameAccess& access = frame.bind();
                for (auto _ : state) {
                    process(instance.get(), &access);
                    frame.bindNext();
                }
                state.SetItemsProcessed(state.iterations() * frame.pixels());
                state.counters["kernel_kind"] = static_cast<double>(kernel.kind);
            });
        }
    }
}

}  // namespace qor::bench
