/*
 * Decides when the editor window may rest by counting quiet 30 Hz ticks. tick resets the count on
 * audible output, a changed parameter fingerprint or a new state load, and mouse events anywhere
 * in the window reset it through wake. The window rests once the count reaches ticksToRest.
 */
#include "RestWatch.h"

#include "../engine/PluginProcessor.h"

#include <cmath>
#include <cstring>

namespace
{
// One number that changes whenever any parameter's value does: automation, a learned controller,
// a preset or an undo move the window's pictures as much as a mouse does.
juce::uint64 parameterFingerprint (const juce::AudioProcessor& processor)
{
    juce::uint64 hash = 1469598103934665603ull;
    for (auto* parameter : processor.getParameters())
    {
        const float value = parameter->getValue();
        juce::uint32 bits;
        // Hashes the exact bits, so even the smallest change in a value changes the fingerprint.
        std::memcpy (&bits, &value, sizeof (bits));
        hash = (hash ^ bits) * 1099511628211ull;
    }
    return hash;
}

bool audible (const std::atomic<float>& level) noexcept
{
    const float v = level.load (std::memory_order_relaxed);
    // NaN or infinite levels count as silence.
    return std::isfinite (v) && std::abs (v) > RestWatch::quietLevel;
}
} // namespace

RestWatch::RestWatch (juce::Component& w)
    : window (w)
{
    window.addMouseListener (this, true);
}

RestWatch::~RestWatch()
{
    window.removeMouseListener (this);
}

void RestWatch::wake()
{
    // Read before resetting, so onWake fires only when leaving rest.
    const bool wasResting = isResting();
    quietTicks = 0;
    if (wasResting && onWake)
        onWake();
}

bool RestWatch::tick (const TavrelSynthProcessor& processor)
{
    const auto parameters = parameterFingerprint (processor);
    const auto loads = processor.stateLoads.load (std::memory_order_relaxed);
    const bool sounding = audible (processor.outPeakL) || audible (processor.outPeakR) || audible (processor.outRms);
    // seenAny keeps the first tick from waking against the zero-initialised seen values.
    if (sounding || (seenAny && (parameters != seenParameters || loads != seenStateLoads)))
        quietTicks = 0;
    else if (quietTicks < ticksToRest)
        ++quietTicks;
    seenAny = true;
    seenParameters = parameters;
    seenStateLoads = loads;
    return isResting();
}
