#include "PluginProcessor.h"

void TavrelSynthProcessor::setSoundSettings (const SoundSettings& settings)
{
    settings.writeTo (apvts.state);
    followSoundSettings();
}

void TavrelSynthProcessor::followSoundSettings()
{
    const auto s = getSoundSettings();
    storeRelaxed (voiceCount, s.voices);
    storeRelaxed (params.bendRange, (float) s.bendRange);
    for (int k = 0; k < SoundSettings::numSources; ++k)
    {
        storeRelaxed (params.expressionDst[k], s.routes[k].destination);
        storeRelaxed (params.expressionAmt[k], s.routes[k].amount);
    }
}

void TavrelSynthProcessor::setMpeZones (int lowerMembers, int upperMembers)
{
    // The layout JUCE's zone rules make of it (two zones share the 14 channels between masters).
    juce::MPEZoneLayout layout;
    layout.setLowerZone (juce::jlimit (0, 15, lowerMembers));
    layout.setUpperZone (juce::jlimit (0, 15, upperMembers));
    // (A zone crowded out by the other comes back with a negative count.)
    const int lower = juce::jmax (0, layout.getLowerZone().numMemberChannels);
    const int upper = juce::jmax (0, layout.getUpperZone().numMemberChannels);
    requestedZones.store (lower | (upper << 4));
}

int TavrelSynthProcessor::getMpeMembers (bool lowerZone) const noexcept
{
    // A layout not yet taken by the audio thread is the one the instance has.
    const int requested = requestedZones.load();
    const int zones = requested >= 0 ? requested : liveZones.load();
    return lowerZone ? (zones & 15) : ((zones >> 4) & 15);
}

void TavrelSynthProcessor::applyZones() noexcept
{
    // The live layout is published before the request is withdrawn, so a reader always finds one
    // of the two; a request made meanwhile stays for the next block.
    if (int requested = requestedZones.load(); requested >= 0)
    {
        synth.setMpeZones (requested & 15, (requested >> 4) & 15);
        liveZones.store (synth.mpeMembers (true) | (synth.mpeMembers (false) << 4));
        requestedZones.compare_exchange_strong (requested, -1);
    }
}
