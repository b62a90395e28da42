#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// JUCE's plug-in hosting needs its message manager; nothing here opens a window.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
