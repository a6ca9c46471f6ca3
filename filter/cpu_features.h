// What this CPU can run beyond the build's baseline (SSE2 on every x86
// build): asked once, then held for the life of the module.
#pragma once

namespace qor::filter {

// True when the CPU has AVX2 and the operating system saves its registers.
// Always false in builds without the vector paths.
[[nodiscard]] bool cpuHasAvx2();

}  // namespace qor::filter
