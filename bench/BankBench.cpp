#include <benchmark/benchmark.h>

#include "dsp/WavetableBank.h"

// Cold construction of the whole wavetable bank, as the first plug-in instance of a process pays it.
static void BM_BankConstruction (benchmark::State& state)
{
    for (auto _ : state)
    {
        wt::Bank bank;
        benchmark::DoNotOptimize (bank.data().data());
    }
}
BENCHMARK (BM_BankConstruction)->Unit (benchmark::kMillisecond)->MinTime (2.0);

BENCHMARK_MAIN();
