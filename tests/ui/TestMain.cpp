#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

// Components, fonts and the parameter store's timers need JUCE's GUI layer; painting into images
// needs no display.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
