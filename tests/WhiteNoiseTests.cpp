#include <gtest/gtest.h>

#include "dsp/WhiteNoise.h"

// The voice's noise must be juce::Random's own sequence, left then right per sample, whatever the
// chunk lengths: seeded renders repeat only if every chunk takes exactly its share of draws and
// leaves the generator where the next chunk expects it.
TEST (WhiteNoise, DrawsJuceRandomsSequenceInAnyChunking)
{
    const int chunkings[][8] = { { 1, 1, 1, 1, 1, 1, 1, 1 },
                                 { 3, 4, 5, 7, 8, 13, 32, 2 },
                                 { 32, 32, 31, 1, 6, 9, 4, 12 } };
    for (const auto& lengths : chunkings)
        for (juce::int64 seed : { (juce::int64) 0, (juce::int64) 1234567, (juce::int64) -99 })
        {
            juce::Random noise (seed), reference (seed);
            const float level = 0.37f;
            for (int n : lengths)
            {
                float left[32], right[32];
                for (int i = 0; i < 32; ++i)
                    left[i] = right[i] = 0.25f; // the noise adds into what is there
                whitenoise::add (noise, left, right, n, level);
                for (int i = 0; i < n; ++i)
                {
                    const float l = reference.nextFloat(), r = reference.nextFloat();
                    ASSERT_EQ (left[i], 0.25f + (2.0f * l - 1.0f) * level) << "chunk of " << n << ", sample " << i;
                    ASSERT_EQ (right[i], 0.25f + (2.0f * r - 1.0f) * level) << "chunk of " << n << ", sample " << i;
                }
                for (int i = n; i < 32; ++i)
                    ASSERT_EQ (left[i], 0.25f) << "wrote past the chunk of " << n;
                ASSERT_EQ (noise.getSeed(), reference.getSeed()) << "after a chunk of " << n;
            }
        }
}
