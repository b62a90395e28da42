#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

// The saturation curve as JUCE's ladder filter tabulates it: tanh on -5..5 in 128 points with
// linear interpolation, the last point repeated as a guard. value[i] and its step to the next
// point. Shared by the stereo ladder and the grouped ladder, so both read the same numbers.
struct LadderSaturation
{
    static constexpr int points = 128;
    static constexpr float minIn = -5.0f, maxIn = 5.0f;
    float value[points + 1];
    float step[points + 1];
    alignas (16) float pairs[2 * (points + 1)]; // value and step side by side: one load per read
    float scaler, offset;

    LadderSaturation()
    {
        scaler = (float) (points - 1) / (maxIn - minIn);
        offset = -minIn * scaler;
        for (int i = 0; i < points; ++i)
            value[i] = std::tanh (juce::jlimit (minIn, maxIn, juce::jmap ((float) i, 0.0f, (float) (points - 1), minIn, maxIn)));
        value[points] = value[points - 1];
        for (int i = 0; i < points; ++i)
            step[i] = value[i + 1] - value[i];
        step[points] = 0.0f;
        for (int i = 0; i <= points; ++i)
        {
            pairs[2 * i] = value[i];
            pairs[2 * i + 1] = step[i];
        }
    }

    // The table read at a position in 0..points - 1; anything else, NaN too, reads an end.
    float at (float index) const noexcept
    {
        index = index > 0.0f ? index : 0.0f;
        index = index < (float) (points - 1) ? index : (float) (points - 1);
        const int i = (int) index;
        return value[i] + (index - (float) i) * step[i];
    }

    float operator() (float x) const noexcept { return at (scaler * juce::jlimit (minIn, maxIn, x) + offset); }

    // The one table of the process, built on first use (the ladders' constructors make sure that
    // is never on the audio thread).
    static const LadderSaturation& get()
    {
        static const LadderSaturation table;
        return table;
    }
};
