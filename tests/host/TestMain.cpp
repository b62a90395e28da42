#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "ui/XDisplay.h"

// JUCE needs its message manager for parameter-store timers and plug-in hosting. The window
// tests open the plug-in's windows and start the Standalone, so without a display the program
// runs itself under xvfb-run.
int main (int argc, char** argv)
{
    testsupport::reexecUnderXvfbIfNeeded (argc, argv, { "HostedEditor", "EditorInHost", "Standalone" });
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    testsupport::ignoreXErrors();
    return RUN_ALL_TESTS();
}
