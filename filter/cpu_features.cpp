// The CPU check behind the run-time choice of the AVX2 line filters.
#include "filter/cpu_features.h"

namespace qor::filter {

bool cpuHasAvx2() {
#if defined(QOR_VECTOR_PATHS)
    // The check reads CPUID and, for AVX2, whether the system enabled the
    // wide registers (XGETBV). A function-local constant: the only state the
    // module holds, the same for every caller.
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
#else
    return false;
#endif
}

}  // namespace qor::filter
