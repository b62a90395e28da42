#include <gtest/gtest.h>

#include "engine/PingPongDelay.h"

#include <juce_dsp/juce_dsp.h>

#include <functional>

// The master delay's lines must read and write exactly like two juce::dsp::DelayLine lines with
// linear interpolation, for any delay the chain can ask for, including fractions, the longest
// delay and out-of-range requests (held at the line's ends).
TEST (PingPongDelay, ReadsAndWritesLikeJucesDelayLines)
{
    constexpr int maxDelay = 3000; // small lines wrap often
    struct Case
    {
        const char* name;
        std::function<float (int)> delayAt;
    };
    const Case cases[] = {
        { "steady fraction", [] (int) { return 1234.375f; } },
        { "gliding up from 0", [] (int i) { return 0.37f * (float) i; } },
        { "longest and beyond", [] (int i) { return i % 2 == 0 ? (float) maxDelay : 5000.0f; } },
        { "below zero and tiny", [] (int i) { return i % 3 == 0 ? -4.0f : 0.001f * (float) (i % 7); } },
        { "jumping", [] (int i) { return (float) ((i * 7919) % maxDelay) + 0.5f; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> left (maxDelay), right (maxDelay);
        for (auto* line : { &left, &right })
        {
            line->prepare ({ 48000.0, 512, 1 });
            line->reset();
        }
        PingPongDelay lines (maxDelay);
        juce::Random rng (11);
        for (int i = 0; i < 4 * maxDelay; ++i)
        {
            const float t = c.delayAt (i);
            const float dl = left.popSample (0, juce::jmax (0.0f, t)), dr = right.popSample (0, juce::jmax (0.0f, t));
            float fl, fr;
            lines.read (t, fl, fr);
            ASSERT_EQ (dl, fl) << "sample " << i;
            ASSERT_EQ (dr, fr) << "sample " << i;
            const float inL = 2.0f * rng.nextFloat() - 1.0f, inR = rng.nextFloat();
            left.pushSample (0, inL + 0.5f * dr);
            right.pushSample (0, inR + 0.5f * dl);
            lines.write (inL + 0.5f * fr, inR + 0.5f * fl);
        }
    }
}
