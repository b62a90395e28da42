#include "engine/PluginProcessor.h"

// The editor of programs built without the editor library (engine tests, the renderer): JUCE's
// generic parameter list, so that createEditor still returns a working window.
juce::AudioProcessorEditor* createTavrelEditor (TavrelSynthProcessor& processor)
{
    return new juce::GenericAudioProcessorEditor (processor);
}
