// The choice between the SSE 4.1 and the fourth-level builds of the per-particle loops.

#include "core/vector_level.h"

bool vyr__level4_allowed = true;

// libgcc's and compiler-rt's feature checks also ask the system whether it saves the AVX-512 state.
static bool vyr__has_level4() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
           __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq");
}

bool vyr__use_level4() {
    static const bool has = vyr__has_level4();
    return has && vyr__level4_allowed;
}
