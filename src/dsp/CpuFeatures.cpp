#include "CpuFeatures.h"

namespace
{
bool detectAvx2() noexcept
{
#if TAVREL_HAS_AVX2_PATHS
    __builtin_cpu_init(); // static initialisers may run before the runtime's own CPU probe
    return __builtin_cpu_supports ("avx2");
#else
    return false;
#endif
}

bool detectAvx512() noexcept
{
#if TAVREL_HAS_AVX512_PATHS
    __builtin_cpu_init();
    // The compiler's check also asks the system whether it saves the 512-bit registers.
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512dq");
#else
    return false;
#endif
}
} // namespace

// Function-local constants, so that other files' static initialisers may ask too; asked here
// as well while the library loads, so that their guards are settled before any audio thread runs.
bool cpu::hasAvx2() noexcept
{
    static const bool avx2 = detectAvx2();
    return avx2;
}

bool cpu::hasAvx512() noexcept
{
    static const bool avx512 = detectAvx512();
    return avx512;
}

namespace
{
[[maybe_unused]] const bool avx2ProbedAtLoad = cpu::hasAvx2();
[[maybe_unused]] const bool avx512ProbedAtLoad = cpu::hasAvx512();
}
