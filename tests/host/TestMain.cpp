#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "ui/XDisplay.h"

// JUCE needs its message manager for parameter-store timers and plug-in hosting. The editor test
// opens the plug-in's window, so without a display the program runs itself under xvfb-run.
int main (int argc, char** argv)
{
    testsupport::reexecUnderXvfbIfNeeded (argc, argv, { "HostedEditor" });
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    testsupport::ignoreXErrors();
    return RUN_ALL_TESTS();
}
