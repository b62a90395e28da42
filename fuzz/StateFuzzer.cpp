// libFuzzer target for the saved-state loader. Every input goes through setStateInformation of
// one long-lived processor; the target aborts when an input the validator rejects changes the
// saved state, or when any loaded parameter ends up non-finite. ASan catches the rest.
//
// With TAVREL_FUZZ_SEEDS=<dir> set, initialisation first writes a few valid states there.
// With TAVREL_FUZZ_UNCHECKED=1 set, inputs go straight to juce::ValueTree::readFromData instead,
// to show what the validation in setStateInformation protects against.

#include "engine/PluginProcessor.h"
#include "engine/StateValidation.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
juce::ScopedJuceInitialiser_GUI* juceInit = nullptr;
TavrelSynthProcessor* proc = nullptr;
bool unchecked = false;

juce::MemoryBlock saved()
{
    juce::MemoryBlock mb;
    proc->getStateInformation (mb);
    return mb;
}

void writeSeeds (const char* dir)
{
    const juce::File folder (dir);
    folder.createDirectory();
    auto write = [&] (const char* name, const juce::MemoryBlock& mb) { folder.getChildFile (name).replaceWithData (mb.getData(), mb.getSize()); };

    write ("default", saved());
    proc->apvts.state.setProperty ("presetName", juce::String::fromUTF8 ("Gl\xc3\xa4ss Pad"), nullptr);
    proc->apvts.state.setProperty ("uiW", 1400, nullptr);
    proc->midiLearn.setFromText ("20=f_cut;74=o1_pos");
    proc->toggleAB();
    write ("pair", saved());

    juce::MemoryBlock bare;
    juce::MemoryOutputStream out (bare, false);
    proc->apvts.copyState().writeToStream (out);
    out.flush();
    write ("bare", bare);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    juceInit = new juce::ScopedJuceInitialiser_GUI();
    proc = new TavrelSynthProcessor();
    unchecked = std::getenv ("TAVREL_FUZZ_UNCHECKED") != nullptr;
    if (const char* dir = std::getenv ("TAVREL_FUZZ_SEEDS"))
        writeSeeds (dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (unchecked)
    {
        juce::ValueTree::readFromData (data, size);
        return 0;
    }

    const bool wellFormed = statecheck::isWellFormedValueTree (data, size);
    const auto before = saved();

    proc->setStateInformation (data, (int) juce::jmin (size, (size_t) 0x7fffffff));

    if (! wellFormed && saved() != before)
    {
        std::fprintf (stderr, "rejected input changed the state\n");
        std::abort();
    }
    if (const auto sound = proc->getSoundSettings(); sound != sound.sanitised() || proc->getNumVoices() < 1
                                                       || proc->getNumVoices() > SoundSettings::maxVoices)
    {
        std::fprintf (stderr, "unusable sound settings after load\n");
        std::abort();
    }
    for (auto* p : proc->getParameters())
        if (! std::isfinite (p->getValue()))
        {
            std::fprintf (stderr, "non-finite parameter after load\n");
            std::abort();
        }
    for (auto* p : proc->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (! std::isfinite (proc->apvts.getRawParameterValue (ranged->paramID)->load()))
            {
                std::fprintf (stderr, "non-finite raw value after load\n");
                std::abort();
            }
    return 0;
}
