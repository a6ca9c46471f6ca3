// The floors every other figure is divided by: the interface's calls alone
// (interface_floor.h), on each frame kind, both ways of serving frames.
// "floor/..." runs them from the floor module file, loaded and called as the
// module is, so its calls to the host cost what the module's cost;
// "host-floor/..." runs the same loop compiled into this program beside the
// host's callbacks, a floor no module file can reach, shown for comparison.
#include <string>

#include "bench/benchmarks.h"
#include "bench/frame_benchmark.h"
#include "bench/frame_kinds.h"
#include "bench/interface_floor.h"
#include "bench/module_files.h"

namespace qor::bench {

void registerFloorBenchmarks(int32_t width, int32_t height) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::string floorModule = floorModuleBesideExecutable();
    for (FrameKind kind : frameKinds()) {
        const std::string frame = std::string(frameKindName(kind)) + "/" + size;
        registerFrameBenchmark("floor/" + frame, kind, width, height,
                               [=] { return processCall(loadedFilterServer(floorModule).create()); });
        registerFrameBenchmark("host-floor/" + frame, kind, width, height,
                               [] { return [](const FrameAccess& access) { interfaceCallsOnly(access); }; });
    }
}

}  // namespace qor::bench
