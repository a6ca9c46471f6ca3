// The CPU check behind the run-time choice of the AVX2 line filters.
#include "filter/cpu_features.h"

namespace qor::filter {

bool cpuHasAvx2() {
#if defined(QOR_VECTOR_PATHS)
    // The compiler's runtime reads CPUID and, for AVX2, whether the system
    // enabled the wide registers (XGETBV), once, in a constructor that runs
    // when the module is loaded; this only reads its answer. The module
    // keeps no copy of its own: a function-local static would be guarded by
    // the runtime's thread-safe initialisation, whose mutex and, in the
    // Windows DLL, threading library are never given back when the module
    // is unloaded. The call to init returns at once when the answer is there.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
#else
    return false;
#endif
}

bool cpuHasAvx2Fma() {
#if defined(QOR_VECTOR_PATHS)
    static const bool has = [] {
        __builtin_cpu_init();
        return cpuHasAvx2() && __builtin_cpu_supports("fma") != 0;
    }();
    return has;
#else
    return false;
#endif
}

bool cpuHasAvx512bw() {
#if defined(QOR_VECTOR_PATHS)
    // The runtime counts AVX-512 usable only where XGETBV shows the system
    // saves the opmask and all 512 bits of every register.
    __builtin_cpu_init();
    return cpuHasAvx2() && __builtin_cpu_supports("avx512bw") != 0;
#else
    return false;
#endif
}

bool cpuHasAvx512Sums() {
#if defined(QOR_VECTOR_PATHS)
    __builtin_cpu_init();
    return cpuHasAvx512bw() && __builtin_cpu_supports("avx512vnni") != 0 &&
           __builtin_cpu_supports("avx512vbmi") != 0;
#else
    return false;
#endif
}

}  // namespace qor::filter
