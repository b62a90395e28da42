/*
 * Splits a plugin state tree into its sound part and merges a sound back onto a current state.
 * soundOf keeps the isB flag and the snapshot children. withSettingsOf rebuilds a state from the
 * current state's other properties and children, puts the sound's snapshots in place of the
 * current ones, then copies the current active snapshot's view properties onto the new one.
 * Loading a sound therefore leaves the window size and display settings as they were.
 */
#include "StateParts.h"

namespace stateparts
{
const juce::Array<juce::Identifier>& soundProperties()
{
    static const juce::Array<juce::Identifier> ids { "isB" };
    return ids;
}

const juce::Array<juce::Identifier>& viewProperties()
{
    static const juce::Array<juce::Identifier> ids { "uiW", "uiH", "displayTab", "scopeMode" };
    return ids;
}

juce::ValueTree soundOf (const juce::ValueTree& state, const juce::Identifier& snapshotType)
{
    juce::ValueTree sound (state.getType());
    for (const auto& id : soundProperties())
        if (state.hasProperty (id))
            sound.setProperty (id, state.getProperty (id), nullptr);
    for (const auto& child : state)
        if (child.hasType (snapshotType))
            sound.appendChild (child.createCopy(), nullptr);
    return sound;
}

juce::ValueTree withSettingsOf (const juce::ValueTree& sound, const juce::ValueTree& current,
                                const juce::Identifier& snapshotType)
{
    // The current state's own isB is left out, so the merged tree has one only if the sound has
    // it.
    juce::ValueTree merged (current.getType());
    for (int i = 0; i < current.getNumProperties(); ++i)
    {
        const auto id = current.getPropertyName (i);
        if (! soundProperties().contains (id))
            merged.setProperty (id, current.getProperty (id), nullptr);
    }
    for (const auto& id : soundProperties())
        if (sound.hasProperty (id))
            merged.setProperty (id, sound.getProperty (id), nullptr);

    // The snapshots first: a state's first child is the active snapshot, its second the other.
    for (const auto& child : sound)
        if (child.hasType (snapshotType))
            merged.appendChild (child.createCopy(), nullptr);
    // Non-snapshot children go after the snapshots so the active snapshot stays first, where
    // getChildWithName finds it below.
    for (const auto& child : current)
        if (! child.hasType (snapshotType))
            merged.appendChild (child.createCopy(), nullptr);

    auto active = merged.getChildWithName (snapshotType);
    const auto now = current.getChildWithName (snapshotType);
    if (active.isValid())
        for (const auto& id : viewProperties())
        {
            if (now.hasProperty (id))
                active.setProperty (id, now.getProperty (id), nullptr);
            else
                active.removeProperty (id, nullptr);
        }
    return merged;
}
} // namespace stateparts
