// The floor: the cheapest loop that makes the interface's calls the way the
// module makes them, and nothing else.
//
// The same code is compiled twice: into the floor module file
// (floor_module.cpp), loaded as the module is, which makes the "floor/..."
// benchmarks, and into qor_bench itself beside the cheap host's callbacks,
// which makes "host-floor/...". A call from a loaded library to the
// executable's putPixel costs more than a call between neighbours, so only
// the first is a floor a module file can reach.
#pragma once

#include "interface/host_records.h"

namespace qor::bench {

// Nine fetchLine calls per line, then putPixel for every pixel from a tile
// computed before the line's calls, in tiles of the module's width, four
// calls a loop step, as the module's own loop makes them.
void interfaceCallsOnly(const FrameAccess& frame);

}  // namespace qor::bench
