#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

// The editor's animations turn for as long as a window stays open. A float angle left to grow
// loses its fine steps after days (the turn speeds up, then a small step no longer changes the
// value and it stops), so each phase is kept within one turn as it advances: the same angles, at
// full precision forever. Anything not finite starts the turn again from 0.
inline float advancePhase (float phase, float step) noexcept
{
    constexpr float turn = juce::MathConstants<float>::twoPi;
    float next = std::fmod (phase + step, turn);
    if (! std::isfinite (next))
        return 0.0f;
    if (next < 0.0f)
        next += turn;
    return next < turn ? next : 0.0f;
}
