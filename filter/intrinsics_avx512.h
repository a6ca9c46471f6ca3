// The compiler's intrinsics, for the AVX-512 files. GCC 12's AVX-512
// intrinsics hand many builtins an undefined source, a variable initialised
// with itself, and where they are inlined its warnings about uninitialised
// values then flag that variable in the compiler's own header. The warnings
// are turned off for the header's lines alone, so the files that include it
// keep them. Clang's intrinsics need no such help.
#pragma once

#if defined(__clang__)
#include <immintrin.h>
#else
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif
