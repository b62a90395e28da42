#pragma once

#include <juce_events/juce_events.h>

// The parameter store's timers need JUCE's message manager. It is created once and deliberately
// never destroyed: a static initialiser would shut JUCE down after its other statics are gone
// and crash at exit.
inline void ensureJuce()
{
    static auto* init = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (init);
}
