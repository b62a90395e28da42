#pragma once

#include <juce_core/juce_core.h>

#include <limits>

namespace whitenoise
{
// Adds n samples of stereo white noise at `level` (peak) into left and right, drawing from rng
// exactly as alternate juce::Random::nextFloat() calls would (left first), and leaves rng where
// those calls would have left it.
inline void add (juce::Random& rng, float* left, float* right, int n, float level) noexcept
{
    if (n <= 0)
        return;
    // juce::Random's own generator and float conversion, inlined. Left and right take alternate
    // draws, so each side runs its own two-step generator (x -> a^2 x + (a + 1) c) and the two
    // chains overlap instead of waiting on each other.
    constexpr juce::uint64 mask = 0xffffffffffffULL, a = 0x5deece66dULL, c = 11;
    constexpr juce::uint64 a2 = (a * a) & mask, c2 = ((a + 1) * c) & mask;
    auto toFloat = [] (juce::uint64 state) noexcept
    {
        const float r = (float) (juce::uint32) (int) (state >> 16) / 4294967296.0f;
        return r == 1.0f ? 1.0f - std::numeric_limits<float>::epsilon() : r;
    };

    juce::uint64 l = ((juce::uint64) rng.getSeed() * a + c) & mask;
    juce::uint64 r = (l * a + c) & mask;
    for (int i = 0;;)
    {
        left[i] += (2.0f * toFloat (l) - 1.0f) * level;
        right[i] += (2.0f * toFloat (r) - 1.0f) * level;
        if (++i == n)
            break;
        l = (l * a2 + c2) & mask;
        r = (r * a2 + c2) & mask;
    }
    rng.setSeed ((juce::int64) r);
}
} // namespace whitenoise
