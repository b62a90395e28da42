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

// Authoring alone (the formulas, before band-limiting), to see where construction time goes.
static void BM_BankAuthoring (benchmark::State& state)
{
    std::vector<float> frame (wt::frameSize);
    for (auto _ : state)
        for (int t = 0; t < wt::numTables; ++t)
            for (int f = 0; f < wt::numFrames; ++f)
            {
                wt::Bank::authorFrame (t, f, frame.data());
                benchmark::DoNotOptimize (frame.data());
            }
}
BENCHMARK (BM_BankAuthoring)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
