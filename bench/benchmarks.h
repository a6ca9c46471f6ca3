// The benchmark groups of the qor_bench program, each registered for one
// frame size. Frames are pseudo-random bytes; every figure is reported as
// items (pixels) per second, from which bench-table.sh derives ns per pixel.
#pragma once

#include <cstdint>

namespace qor::bench {

// "floor/WxH": only the interface's own calls through the cheapest host.
// "process/<effect>/<path>/WxH": the module's frame filter through it.
void registerProcessBenchmarks(int32_t width, int32_t height);

// "opencv/filter2D/WxH" and "opencv/medianBlur/WxH" on one thread, for
// comparison; only in builds that found OpenCV.
void registerOpenCvBenchmarks(int32_t width, int32_t height);

}  // namespace qor::bench
