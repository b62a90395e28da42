#include <gtest/gtest.h>

#include "dsp/WavetableBank.h"
#include "dsp/WavetableRead.h"

#include <juce_core/juce_core.h>

// The voice reads its tables with a two-pass, partly vectorised reader; it must sound the same as
// the plain sample-by-sample loop in every warp mode, for any chunk length, phase and step.
TEST (WavetableRead, FastReaderMatchesThePlainLoop)
{
    const auto& bank = wt::Bank::get();
    juce::Random rng (1234);
    const double steps[] = { 0.0, 1.0e-5, 0.0123, 0.37, 0.999999 };

    for (int mode = -1; mode <= 6; ++mode)
        for (double inc : steps)
            for (int n : { 1, 3, 4, 17, 32 })
                for (int trial = 0; trial < 4; ++trial)
                {
                    const int table = rng.nextInt (wt::numTables), frame = rng.nextInt (wt::numFrames - 1),
                              level = rng.nextInt (wt::numLevels);
                    const wtread::Job job { bank.level (table, frame, level), bank.level (table, frame + 1, level),
                                            rng.nextFloat(), trial == 0 ? 1.0f : rng.nextFloat(), inc,
                                            rng.nextFloat(), rng.nextFloat() };
                    // Exact half cycle as well: Mirror at full amount reads the guard sample there.
                    double phasePlain = trial == 1 ? 0.5 : rng.nextDouble(), phaseFast = phasePlain;
                    float lp[32] {}, rp[32] {}, lf[32] {}, rf[32] {};
                    for (int i = 0; i < n; ++i)
                        lp[i] = lf[i] = rp[i] = rf[i] = (float) i * 0.01f; // both add into what is there

                    wtread::readPlain (mode, job, phasePlain, lp, rp, n);
                    wtread::read (mode, job, phaseFast, lf, rf, n);

                    // A phase near a wrap may land on either side of it: compare on the circle.
                    const double dp = std::abs (phasePlain - phaseFast);
                    ASSERT_LT (std::min (dp, 1.0 - dp), 1.0e-12) << "mode " << mode << " inc " << inc << " n " << n;
                    for (int i = 0; i < n; ++i)
                    {
                        ASSERT_NEAR (lp[i], lf[i], 1.0e-5f) << "mode " << mode << " inc " << inc << " sample " << i;
                        ASSERT_NEAR (rp[i], rf[i], 1.0e-5f) << "mode " << mode << " inc " << inc << " sample " << i;
                    }
                }
}
