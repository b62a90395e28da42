#include "engine/PluginProcessor.h"

// The plug-in wrapper's entry point: the host's wrapper owns the returned processor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TavrelSynthProcessor();
}
