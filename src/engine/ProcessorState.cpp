#include "PluginProcessor.h"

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
    const auto tree = juce::ValueTree::readFromData (data, (size_t) juce::jmax (0, sizeInBytes));
    if (! tree.isValid())
        return;

    if (tree.hasType ("TavrelSynth"))
    {
        apvts.replaceState (tree);
        return;
    }
    if (! tree.hasType ("TCRoot"))
        return;

    if (tree.getNumChildren() > 0)
        apvts.replaceState (tree.getChild (0).createCopy());
    otherSlot = tree.getNumChildren() > 1 ? tree.getChild (1).createCopy() : juce::ValueTree();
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
