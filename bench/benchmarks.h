// The benchmark groups of the qor_bench program, each registered for one
// frame size. Every figure is reported as items (pixels) per second, from
// which scripts/bench_table.py derives each ratio to the floor.
#pragma once

#include <cstdint>
#include <string>

namespace qor::bench {

// "floor/<frame>/WxH": only the interface's own calls through the cheapest
// host, made from the floor module file (qor_floor.p), loaded and called as
// the module file is; "host-floor/<frame>/WxH": the same loop compiled into
// qor_bench, beside the host's callbacks. Once per frame kind (their cost
// does not depend on the bytes; each table column is divided by its own
// floor of the same run).
//
// Every floor and module benchmark also runs as "fresh/<name>": each call
// on the next of several copies of the frame that together exceed the
// last-level cache (cheap_frame.h), as under a host that renders a new frame
// each time; the plain names repeat one frame, whose bytes the cache keeps.
void registerFloorBenchmarks(int32_t width, int32_t height);

// "<group>/<kernel>/<frame>/WxH": the module file at `path` loaded as the
// host loads it, its `process` slot on every kernel of bench_kernels.h and
// every frame kind. Group "module" is the module built beside the program,
// what users run; another group compares another build of it in the same
// run (qor_bench --baseline=PATH).
void registerModuleBenchmarks(int32_t width, int32_t height, const std::string& group, const std::string& path);

// "process/<kernel>/<path>/noise/WxH": the engine linked in, each kernel on
// the paths the module does not take by itself (scalar, SSE2 where AVX2 is
// the fastest, the AVX2 double lanes for the user's kernels), on noise.
void registerPathBenchmarks(int32_t width, int32_t height);

// "opencv/filter2D/noise/WxH" and "opencv/medianBlur/noise/WxH" on one
// thread, for comparison; only in builds that found OpenCV.
void registerOpenCvBenchmarks(int32_t width, int32_t height);

}  // namespace qor::bench
