// The engine's public face: filtering one frame, the work behind the
// `process` slot, and the switch that lets tests, benchmarks and the fuzz
// targets force one line path. How the paths compute is the engine's own
// business (dispatch.h and the files it names).
#pragma once

#include "filter/filter_instance.h"
#include "interface/host_records.h"

namespace qor::filter {

// Which line filter does the per-pixel work. Every path gives the same
// bytes; the choice exists for tests and benchmarks, which force one.
enum class LinePath {
    kFastest,      // the widest path this CPU runs (what the module uses)
    kScalar,       // the plain definition
    kSse2,         // the SSE2 vectors, in every x86 build
    kAvx2,         // the AVX2 vectors, where the CPU has them; the float
                   // lanes sum decimal weights in integers
    kAvx2Doubles,  // the same without the float lanes: every kernel the
                   // integer lanes do not take runs in double lanes
    kAvx2Floats,   // the same with the float lanes' float sums for every
                   // kernel they take
    kAvx512,       // AVX2 with the integer lanes and the median's keys in
                   // AVX-512BW, where the CPU has it; the float lanes sum
                   // decimal weights in integers where it also has VNNI and
                   // VBMI
    kAvx512Floats,  // the same with the float lanes' float sums for every
                    // kernel they take
};

// Every path, for the tests, benchmarks and fuzz targets that run them all
// (each asks linePathAvailable first); a new path joins this list.
inline constexpr LinePath kEveryLinePath[] = {LinePath::kFastest,     LinePath::kScalar,      LinePath::kSse2,
                                              LinePath::kAvx2,        LinePath::kAvx2Doubles, LinePath::kAvx2Floats,
                                              LinePath::kAvx512,      LinePath::kAvx512Floats};

// The path's name as tests and benchmarks print it: "Fastest", "Scalar",
// "Sse2", "Avx2", "Avx2Doubles", "Avx2Floats", "Avx512", "Avx512Floats".
[[nodiscard]] constexpr const char* linePathName(LinePath path) {
    switch (path) {
        case LinePath::kScalar: return "Scalar";
        case LinePath::kSse2: return "Sse2";
        case LinePath::kAvx2: return "Avx2";
        case LinePath::kAvx2Doubles: return "Avx2Doubles";
        case LinePath::kAvx2Floats: return "Avx2Floats";
        case LinePath::kAvx512: return "Avx512";
        case LinePath::kAvx512Floats: return "Avx512Floats";
        case LinePath::kFastest: break;
    }
    return "Fastest";
}

// True when this build and CPU can run `path`; kFastest and kScalar always.
[[nodiscard]] bool linePathAvailable(LinePath path);

// Replaces every pixel's red, green and blue through `frame` with the result
// of the instance's 3x3 operation on the values before filtering.
//
// Calls, in order: progress->begin(height) when a monitor is given; for each
// line y in 0..height-1, nine fetchLine calls (red, green, blue of window
// lines N, N+1, N+2), one putPixel per column in order, and advance(10) after
// every line whose index is a multiple of 10; finally progress->finish.
// Heights or widths of 0 or less write no pixel. Never reads a line outside
// 0..height-1 or a column outside 0..width-1; never allocates; never writes
// the instance.
void process(const FilterInstance& instance, const FrameAccess& frame,
             LinePath path = LinePath::kFastest);

}  // namespace qor::filter
