#include <benchmark/benchmark.h>

#include "dsp/WavetableBank.h"
#include "dsp/WavetableRead.h"

#include <cmath>

// The unison reader alone: a stack of seven detuned copies of one oscillator in 32-sample
// chunks, as a voice runs it (arguments: warp mode, then the path: 0 scalar, 1 SSE2, 2 AVX2 and
// 3 AVX-512 where the processor has them, -1 the plain copy-by-copy loop).
// "copies" counts unison copy samples per second; "rt_factor" is seconds of one oscillator's
// audio per second of CPU.
static void BM_UnisonReader (benchmark::State& state)
{
    const int mode = (int) state.range (0);
    const bool plain = state.range (1) < 0;
    if (! plain && wtread::usePath ((wtread::Path) state.range (1)) != (wtread::Path) state.range (1))
    {
        state.SkipWithError ("this processor lacks the path");
        return;
    }
    constexpr int count = 7, chunk = 32, block = 512;
    constexpr double sr = 48000.0;

    const auto& bank = wt::Bank::get();
    wtread::Job jobs[count];
    double phases[count];
    for (int u = 0; u < count; ++u)
    {
        const double hz = 220.0 * std::pow (2.0, (u - 3) * 0.3 / 12.0);
        jobs[u] = { bank.level (3, 7, 2), bank.level (3, 8, 2), 0.4f, 0.6f, hz / sr, 0.3f, 0.25f };
        phases[u] = 0.137 * u;
    }
    alignas (16) float left[block] {}, right[block] {};
    for (auto _ : state)
    {
        for (int start = 0; start < block; start += chunk)
        {
            if (plain)
                for (int u = 0; u < count; ++u)
                    wtread::readPlain (mode, jobs[u], phases[u], left + start, right + start, chunk);
            else
                wtread::readStack (mode, jobs, phases, count, left + start, right + start, chunk);
        }
        benchmark::DoNotOptimize (left[block - 1]);
        benchmark::ClobberMemory();
    }
    wtread::usePath (wtread::widestAvailablePath());
    state.counters["copies"] = benchmark::Counter ((double) state.iterations() * block * count, benchmark::Counter::kIsRate);
    state.counters["rt_factor"] = benchmark::Counter ((double) state.iterations() * block / sr, benchmark::Counter::kIsRate);
}
BENCHMARK (BM_UnisonReader)->ArgNames ({ "warp", "path" })->ArgsProduct ({ { 0, 1, 2, 3, 4 }, { 1, 2, 3 } })->Args ({ 1, 0 })->Args ({ 1, -1 })->Args ({ 3, -1 });
