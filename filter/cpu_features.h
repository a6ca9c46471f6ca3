// What this CPU can run beyond the build's baseline (SSE2 on every x86
// build): asked once, by the compiler's runtime as the module is loaded.
#pragma once

namespace qor::filter {

// True when the CPU has AVX2 and the operating system saves its registers.
// Always false in builds without the vector paths.
[[nodiscard]] bool cpuHasAvx2();

// True when the CPU also has fused multiply-add (FMA3) beside AVX2, which
// the float lanes use. Always false in builds without the vector paths.
[[nodiscard]] bool cpuHasAvx2Fma();

// True when the CPU has AVX2 and AVX-512BW and the operating system saves
// the 512-bit and mask registers. Always false in builds without the vector
// paths.
[[nodiscard]] bool cpuHasAvx512bw();

// True when the CPU also has AVX-512 VNNI (dot products of bytes) and VBMI
// (byte permutes), which the integer sums of the float lanes use. Always
// false in builds without the vector paths.
[[nodiscard]] bool cpuHasAvx512Sums();

}  // namespace qor::filter
