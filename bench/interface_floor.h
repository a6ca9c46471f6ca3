// The floor: the cheapest loop that makes the interface's calls the way the
// module makes them, and nothing else.
#pragma once

#include "interface/host_records.h"

namespace qor::bench {

// Nine fetchLine calls per line, then putPixel for every pixel from a tile
// computed before the line's calls, in tiles of the module's width; in
// 32-bit builds four calls a loop step, as the module's own loop makes them.
void interfaceCallsOnly(const FrameAccess& frame);

}  // namespace qor::bench
