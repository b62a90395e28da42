#include <gtest/gtest.h>

#include "dsp/WavetableBank.h"
#include "dsp/WavetableRead.h"

#include <juce_core/juce_core.h>

// The voice reads a whole unison stack with a two-pass vectorised reader; it must sound the same
// as the plain sample-by-sample loop run copy by copy, in every warp mode, for any chunk length,
// stack size, phase and step. Its scalar, SSE2, AVX2 and AVX-512 forms (whichever this processor has) must
// give the very same samples, so that a project sounds alike on every machine.
TEST (WavetableRead, FastReaderMatchesThePlainLoop)
{
    struct RestoreWidest
    {
        ~RestoreWidest() { wtread::usePath (wtread::widestAvailablePath()); }
    } restore;
    const wtread::Path paths[] = { wtread::Path::scalar, wtread::Path::sse2, wtread::Path::avx2, wtread::Path::avx512 };

    const auto& bank = wt::Bank::get();
    juce::Random rng (1234);
    const double steps[] = { 0.0, 1.0e-5, 0.0123, 0.37, 0.999999 };

    for (int mode = -1; mode <= 6; ++mode)
        for (double inc : steps)
            for (int n : { 1, 3, 4, 17, 32 })
                for (int count : { 1, 4, 7 })
                {
                    wtread::Job jobs[wtread::maxStack];
                    double phasePlain[wtread::maxStack] {}, phaseFast[wtread::maxStack] {};
                    for (int u = 0; u < count; ++u)
                    {
                        const int table = rng.nextInt (wt::numTables), frame = rng.nextInt (wt::numFrames - 1),
                                  level = rng.nextInt (wt::numLevels);
                        jobs[u] = { bank.level (table, frame, level), bank.level (table, frame + 1, level),
                                    rng.nextFloat(), u == 0 ? 1.0f : rng.nextFloat(), u == 0 ? inc : rng.nextDouble(),
                                    rng.nextFloat(), rng.nextFloat() };
                        // An exact half cycle too: Mirror at full amount reads the guard sample there.
                        phasePlain[u] = phaseFast[u] = u == 0 ? 0.5 : rng.nextDouble();
                    }
                    float lp[32] {}, rp[32] {}, lf[32] {}, rf[32] {};
                    for (int i = 0; i < n; ++i)
                        lp[i] = lf[i] = rp[i] = rf[i] = (float) i * 0.01f; // both add into what is there

                    for (int u = 0; u < count; ++u)
                        wtread::readPlain (mode, jobs[u], phasePlain[u], lp, rp, n);
                    const double phaseStart[wtread::maxStack] = { phaseFast[0], phaseFast[1], phaseFast[2], phaseFast[3],
                                                                  phaseFast[4], phaseFast[5], phaseFast[6] };
                    float lw[32], rw[32];
                    std::copy (lf, lf + 32, lw);
                    std::copy (rf, rf + 32, rw);
                    double phaseWidest[wtread::maxStack];
                    for (auto path : paths)
                    {
                        if (wtread::usePath (path) != path)
                            continue;
                        float l[32], r[32];
                        std::copy (lw, lw + 32, l);
                        std::copy (rw, rw + 32, r);
                        std::copy (phaseStart, phaseStart + count, phaseWidest);
                        wtread::readStack (mode, jobs, phaseWidest, count, l, r, n);
                        if (path == wtread::Path::scalar)
                        {
                            std::copy (l, l + 32, lf);
                            std::copy (r, r + 32, rf);
                            std::copy (phaseWidest, phaseWidest + count, phaseFast);
                        }
                        for (int i = 0; i < n; ++i)
                        {
                            ASSERT_EQ (l[i], lf[i]) << "path " << (int) path << " sample " << i;
                            ASSERT_EQ (r[i], rf[i]) << "path " << (int) path << " sample " << i;
                        }
                        for (int u = 0; u < count; ++u)
                            ASSERT_EQ (phaseWidest[u], phaseFast[u]) << "path " << (int) path;
                    }

                    const auto where = "mode " + std::to_string (mode) + " inc " + std::to_string (inc) + " n "
                                       + std::to_string (n) + " count " + std::to_string (count);
                    for (int u = 0; u < count; ++u)
                    {
                        // A phase near a wrap may land on either side of it: compare on the circle.
                        const double dp = std::abs (phasePlain[u] - phaseFast[u]);
                        ASSERT_LT (std::min (dp, 1.0 - dp), 1.0e-12) << where;
                    }
                    // The fast reader splits table positions in single precision (about 1e-4 of a
                    // sample), which moves a sample by at most its slope times that: -75 dB at worst.
                    for (int i = 0; i < n; ++i)
                    {
                        ASSERT_NEAR (lp[i], lf[i], 2.0e-4f) << where << " sample " << i;
                        ASSERT_NEAR (rp[i], rf[i], 2.0e-4f) << where << " sample " << i;
                    }
                }
}
