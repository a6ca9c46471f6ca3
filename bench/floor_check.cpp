#include "bench/floor_check.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_kernels.h"
#include "bench/frame_kinds.h"
#include "bench/module_files.h"
#include "standin/frame_host.h"

namespace qor::bench {

namespace {

// "fetchLine(type, line)", "putPixel(column, line)" or "the monitor".
std::string describe(const standin::FrameCall& call) {
    switch (call.kind) {
        case standin::FrameCall::kFetch:
            return "fetchLine(" + std::to_string(call.channel) + ", " + std::to_string(call.line) + ")";
        case standin::FrameCall::kPut:
            return "putPixel(" + std::to_string(call.column) + ", " + std::to_string(call.line) + ")";
        default:
            return "the monitor";
    }
}

// The calls `instance` makes on `image`, or an empty list (and a message)
// when any of them broke the frame's rules.
std::vector<standin::FrameCall> recordedCalls(const standin::FilterInstanceHandle& instance,
                                              const standin::RgbImage& image, const char* what) {
    standin::FrameHost host(image, {.record = true});
    instance.process(host);
    if (!host.violations().empty() || !host.everyPixelOnceInOrder()) {
        std::fprintf(stderr, "qor_bench: %s on %dx%d: %s\n", what, image.width, image.height,
                     host.violations().empty() ? "not every pixel written once in order"
                                               : host.violations().front().c_str());
        return {};
    }
    return host.calls();
}

}  // namespace

bool floorMakesTheModulesCalls(const std::string& floorPath, const std::string& modulePath) {
    const standin::FilterInstanceHandle floor = loadedFilterServer(floorPath).create();
    for (const auto& [width, height] : {std::pair{96, 24}, std::pair{2049, 3}}) {
        const standin::RgbImage image = makeFrame(FrameKind::kNoise, width, height);
        const std::vector<standin::FrameCall> floorCalls = recordedCalls(floor, image, "the floor");
        if (floorCalls.empty()) return false;
        for (const BenchKernel& kernel : kBenchKernels) {
            const std::vector<standin::FrameCall> moduleCalls =
                recordedCalls(instanceWith(modulePath, kernel.instance, kernel.name), image, kernel.name);
            if (moduleCalls.empty()) return false;
            const auto [f, m] = std::mismatch(floorCalls.begin(), floorCalls.end(), moduleCalls.begin(), moduleCalls.end());
            if (f == floorCalls.end() && m == moduleCalls.end()) continue;
            const std::string floorCall = f == floorCalls.end() ? "no call" : describe(*f);
            const std::string moduleCall = m == moduleCalls.end() ? "no call" : describe(*m);
            std::fprintf(stderr, "qor_bench: on %dx%d the floor's call %zu is %s, the module's for %s %s\n", width,
                         height, size_t(f - floorCalls.begin()), floorCall.c_str(), kernel.name, moduleCall.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace qor::bench
