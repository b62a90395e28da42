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
} // namespace

// A function-local constant, so that other files' static initialisers may ask too; asked here
// as well while the library loads, so that its guard is settled before any audio thread runs.
bool cpu::hasAvx2() noexcept
{
    static const bool avx2 = detectAvx2();
    return avx2;
}

namespace
{
[[maybe_unused]] const bool probedAtLoad = cpu::hasAvx2();
}
