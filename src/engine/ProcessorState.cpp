#include "PluginProcessor.h"
#include "StateValidation.h"

#include <cmath>
#include <cstring>
#include <set>

namespace
{
const juce::Identifier paramType ("PARAM"), idProp ("id"), valueProp ("value");

// A value the store can use: a finite number, or text that reads fully as one. The store would
// read any other text (a damaged "value") as 0 and silently move the parameter there.
bool isUsableNumber (const juce::var& v)
{
    if (v.isString())
    {
        const auto text = v.toString().trim();
        if (text.isEmpty() || ! text.containsOnly ("0123456789+-.eE"))
            return false;
    }
    else if (! (v.isDouble() || v.isInt() || v.isInt64() || v.isBool()))
    {
        return false;
    }
    return std::isfinite ((double) v);
}

// The parameter store resets every parameter that has no usable node in a new state to its
// default. A snapshot from an older parameter set, or one damaged so that a value is not a
// finite number, must instead leave those parameters where they are (and never hand NaN to the
// audio thread), so such nodes are given the current values before the store sees the tree.
juce::ValueTree withCurrentValuesForMissing (juce::ValueTree snapshot, juce::AudioProcessorValueTreeState& apvts)
{
    std::set<juce::String> present;
    // The store matches nodes by "id" alone, whatever their type, so every child is checked.
    for (auto child : snapshot)
    {
        const auto id = child.getProperty (idProp).toString();
        if (apvts.getParameter (id) == nullptr)
            continue;
        present.insert (id);
        if (! child.hasProperty (valueProp) || ! isUsableNumber (child.getProperty (valueProp)))
            child.setProperty (valueProp, apvts.getRawParameterValue (id)->load(), nullptr);
    }

    for (auto* p : apvts.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr || present.count (ranged->paramID) > 0)
            continue;
        juce::ValueTree node (paramType);
        node.setProperty (idProp, ranged->paramID, nullptr);
        node.setProperty (valueProp, apvts.getRawParameterValue (ranged->paramID)->load(), nullptr);
        snapshot.appendChild (node, nullptr);
    }
    return snapshot;
}
} // namespace

void TavrelSynthProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The root's properties are the instance's settings, which undo keeps, and the snapshots are
    // the sound, which it brings back (StateParts.h says which is which).
    juce::ValueTree root ("TCRoot");
    root.setProperty ("isB", isB.load(), nullptr);
    root.setProperty ("midiMap", midiLearn.toText(), nullptr);
    if (const float zoom = uiZoom.load(); zoom > 0.0f)
        root.setProperty ("uiZoom", zoom, nullptr);
    if (playsAtOwnTempo())
        root.setProperty ("tempo", ownTempo.load(), nullptr);
    if (const int lower = getMpeMembers (true); lower > 0)
        root.setProperty ("mpeLowerZone", lower, nullptr);
    if (const int upper = getMpeMembers (false); upper > 0)
        root.setProperty ("mpeUpperZone", upper, nullptr);
    root.appendChild (apvts.copyState(), nullptr);
    if (otherSlot.isValid())
        root.appendChild (otherSlot.createCopy(), nullptr);
    tuning.writeTo (root);

    juce::MemoryOutputStream out (destData, true);
    root.writeToStream (out);
}

bool TavrelSynthProcessor::isLoadableState (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0 || ! statecheck::isWellFormedValueTree (data, (size_t) sizeInBytes))
        return false;
    // A well-formed stream starts with the root's type, zero-terminated.
    const auto* type = static_cast<const char*> (data);
    return std::strcmp (type, "TCRoot") == 0 || std::strcmp (type, "TavrelSynth") == 0;
}

void TavrelSynthProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The framework's reader trusts the counts in the stream, so the bytes are checked first:
    // anything damaged, or not ours, is ignored as a whole and leaves the sound, the other
    // snapshot and the A/B flag as they were.
    if (! isLoadableState (data, sizeInBytes))
        return;

    const auto tree = juce::ValueTree::readFromData (data, (size_t) sizeInBytes);
    if (! tree.isValid())
        return;

    if (! tree.hasType ("TavrelSynth") && ! tree.hasType ("TCRoot"))
        return;

    // The mappings belong to the instance's state as a whole: a state without them has none.
    const auto map = tree.getProperty ("midiMap");
    midiLearn.setFromText (map.isString() ? map.toString() : juce::String());
    // MPE too: a state without zones plays without MPE.
    auto members = [&tree] (const char* id)
    {
        const auto v = tree.getProperty (id);
        const double d = v.isInt() || v.isInt64() || v.isDouble() ? (double) v : 0.0;
        return std::isfinite (d) ? (int) juce::jlimit (0.0, 15.0, d) : 0;
    };
    setMpeZones (members ("mpeLowerZone"), members ("mpeUpperZone"));
    tuning.readFrom (tree);

    if (tree.hasType ("TavrelSynth"))
    {
        apvts.replaceState (withCurrentValuesForMissing (tree, apvts));
        syncUserTablesFromState();
        stateLoads.fetch_add (1, std::memory_order_relaxed);
        return;
    }

    if (tree.getNumChildren() > 0)
        apvts.replaceState (withCurrentValuesForMissing (tree.getChild (0).createCopy(), apvts));
    otherSlot = tree.getNumChildren() > 1 ? tree.getChild (1).createCopy() : juce::ValueTree();
    // The editor snaps it to one of its steps; anything that is not a sensible number is no zoom.
    const auto zoom = tree.getProperty ("uiZoom");
    const double z = zoom.isDouble() || zoom.isInt() || zoom.isInt64() ? (double) zoom : 0.0;
    uiZoom = std::isfinite (z) && z >= 0.5 && z <= 4.0 ? (float) z : 0.0f;
    isB = (bool) tree.getProperty ("isB", false);
    // The Standalone's tempo; a state without one (or with anything but a sensible number) leaves it.
    const auto tempo = tree.getProperty ("tempo");
    const double bpm = tempo.isDouble() || tempo.isInt() || tempo.isInt64() ? (double) tempo : 0.0;
    if (std::isfinite (bpm) && bpm >= minTempo && bpm <= maxTempo)
        ownTempo = (float) bpm;
    syncUserTablesFromState();
    stateLoads.fetch_add (1, std::memory_order_relaxed);
}

void TavrelSynthProcessor::toggleAB()
{
    auto current = apvts.copyState();
    if (otherSlot.isValid())
        apvts.replaceState (withCurrentValuesForMissing (otherSlot, apvts));
    otherSlot = current;
    isB = ! isB.load();
    syncUserTablesFromState();
}

void TavrelSynthProcessor::copyToOtherSlot()
{
    otherSlot = apvts.copyState();
}
