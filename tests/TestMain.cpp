#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "TempUserFolder.h"

// JUCE needs its message manager for parameter-store timers and plug-in hosting.
int main (int argc, char** argv)
{
    // Tools and presets read the user's presets folder: the tests get a fresh one, never the real one.
    testutil::TempUserFolder user;
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
