// The floor is only a floor if it makes the module's calls: the check that
// qor_bench makes before it measures anything.
#pragma once

#include <string>

namespace qor::bench {

// Whether the floor module file at `floorPath` makes exactly the fetchLine
// and putPixel calls, in the same order, that the module file at
// `modulePath` makes for every kernel of bench_kernels.h, on a frame of one
// tile of a width divisible by four and on a frame of three lines and three
// tiles of 683 pixels, each leaving a tail of single calls after the 32-bit
// builds' four-call steps.
// Every call is also checked to be inside the frame. Prints the first
// difference or violation to stderr and returns false when there is one.
bool floorMakesTheModulesCalls(const std::string& floorPath, const std::string& modulePath);

}  // namespace qor::bench
