#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "../TempUserFolder.h"
#include "XDisplay.h"

// The editor tests paint components into images, which needs no display, and open a few real
// windows, which does. Without a display the program runs itself again under xvfb-run.
int main (int argc, char** argv)
{
    testsupport::reexecUnderXvfbIfNeeded (argc, argv, { "Window" });
    // Every editor reads the user's presets folder: the tests get a fresh one, never the real one.
    testutil::TempUserFolder user;
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    testsupport::ignoreXErrors();
    return RUN_ALL_TESTS();
}
