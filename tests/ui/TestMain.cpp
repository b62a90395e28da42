#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "XDisplay.h"

// The editor tests paint components into images, which needs no display, and open a few real
// windows, which does. Without a display the program runs itself again under xvfb-run.
int main (int argc, char** argv)
{
    testsupport::reexecUnderXvfbIfNeeded (argc, argv, { "Window" });
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    testsupport::ignoreXErrors();
    return RUN_ALL_TESTS();
}
