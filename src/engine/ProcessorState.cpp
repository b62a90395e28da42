#include "PluginProcessor.h"
#include "StateValidation.h"

#include <cmath>

namespace
{
// A snapshot as the parameter store will read it: a "PARAM" node whose value is not a finite
// number (a NaN smuggled in as a double, say) is dropped, so that parameter keeps its current
// value instead of handing NaN to the audio thread.
juce::ValueTree withFiniteValues (juce::ValueTree snapshot)
{
    static const juce::Identifier valueId ("value");
    for (int i = snapshot.getNumChildren(); --i >= 0;)
    {
        const auto child = snapshot.getChild (i);
        if (child.hasProperty (valueId) && ! std::isfinite ((double) child.getProperty (valueId)))
            snapshot.removeChild (i, nullptr);
    }
    return snapshot;
}
} // namespace

void TavrelSynthProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree root ("TCRoot");
    root.setProperty ("isB", isB.load(), nullptr);
    root.appendChild (apvts.copyState(), nullptr);
    if (otherSlot.isValid())
        root.appendChild (otherSlot.createCopy(), nullptr);

    juce::MemoryOutputStream out (destData, true);
    root.writeToStream (out);
}

void TavrelSynthProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The framework's reader trusts the counts in the stream, so the bytes are checked first:
    // anything damaged is ignored as a whole and leaves the sound, the other snapshot and the
    // A/B flag as they were.
    if (data == nullptr || sizeInBytes <= 0 || ! statecheck::isWellFormedValueTree (data, (size_t) sizeInBytes))
        return;

    const auto tree = juce::ValueTree::readFromData (data, (size_t) sizeInBytes);
    if (! tree.isValid())
        return;

    if (tree.hasType ("TavrelSynth"))
    {
        apvts.replaceState (withFiniteValues (tree));
        return;
    }
    if (! tree.hasType ("TCRoot"))
        return;

    if (tree.getNumChildren() > 0)
        apvts.replaceState (withFiniteValues (tree.getChild (0).createCopy()));
    otherSlot = tree.getNumChildren() > 1 ? withFiniteValues (tree.getChild (1).createCopy()) : juce::ValueTree();
    isB = (bool) tree.getProperty ("isB", false);
}

void TavrelSynthProcessor::toggleAB()
{
    auto current = apvts.copyState();
    if (otherSlot.isValid())
        apvts.replaceState (otherSlot);
    otherSlot = current;
    isB = ! isB.load();
}

void TavrelSynthProcessor::copyToOtherSlot()
{
    otherSlot = apvts.copyState();
}
