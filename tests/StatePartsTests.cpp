#include <gtest/gtest.h>

#include "engine/PluginProcessor.h"
#include "engine/StateParts.h"

namespace
{
juce::ValueTree stateOf (TavrelSynthProcessor& p)
{
    juce::MemoryBlock mb;
    p.getStateInformation (mb);
    return juce::ValueTree::readFromData (mb.getData(), mb.getSize());
}
} // namespace

// Bringing back an earlier sound takes its snapshots and its A/B flag, and keeps every setting of
// the instance as it is now: the ones the state has today and any other the root comes to hold
// (a property or a child), whatever it is called. The editor's view of the active snapshot stays
// too.
TEST (StateParts, AnEarlierSoundComesBackWithTheCurrentSettings)
{
    const juce::Identifier snapshot ("TavrelSynth");
    TavrelSynthProcessor proc;
    proc.apvts.state.setProperty ("presetName", "Earlier", nullptr);
    proc.apvts.state.setProperty ("uiW", 900, nullptr);
    proc.copyToOtherSlot();
    const auto earlier = stateparts::soundOf (stateOf (proc), snapshot);
    EXPECT_FALSE (earlier.hasProperty ("midiMap"));
    ASSERT_EQ (earlier.getNumChildren(), 2);

    proc.apvts.state.setProperty ("presetName", "Now", nullptr);
    proc.toggleAB();
    proc.apvts.state.setProperty ("uiW", 1200, nullptr);
    proc.midiLearn.map (20, "f_cut");
    proc.uiZoom = 1.5f;
    auto now = stateOf (proc);
    now.setProperty ("tuning", "12-TET", nullptr);              // settings the root may hold one day
    now.appendChild (juce::ValueTree ("MPE").setProperty ("on", true, nullptr), nullptr);

    const auto merged = stateparts::withSettingsOf (earlier, now, snapshot);
    EXPECT_FALSE ((bool) merged["isB"]);
    EXPECT_EQ (merged["midiMap"].toString(), "20=f_cut");
    EXPECT_EQ ((float) merged["uiZoom"], 1.5f);
    EXPECT_EQ (merged["tuning"].toString(), "12-TET");
    ASSERT_EQ (merged.getNumChildren(), 3);
    EXPECT_EQ (merged.getChild (0)["presetName"].toString(), "Earlier");
    EXPECT_EQ ((int) merged.getChild (0)["uiW"], 1200);
    EXPECT_TRUE (merged.getChild (1).isEquivalentTo (earlier.getChild (1)));
    EXPECT_TRUE ((bool) merged.getChild (2)["on"]);

    // And the processor takes it as such.
    juce::MemoryBlock bytes;
    {
        juce::MemoryOutputStream out (bytes, false);
        merged.writeToStream (out);
    }
    proc.setStateInformation (bytes.getData(), (int) bytes.getSize());
    EXPECT_FALSE (proc.isB.load());
    EXPECT_EQ (proc.apvts.state["presetName"].toString(), "Earlier");
    EXPECT_EQ (proc.midiLearn.toText(), "20=f_cut");
    EXPECT_EQ (proc.uiZoom.load(), 1.5f);
}
