#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The two parts of a saved state (TavrelSynthProcessor::getStateInformation): the sound, which an
// undo brings back, and the instance's settings, which an undo never touches.
//
// The sound is the root's snapshots (its children of the snapshot type: the active one, then the
// other) and the root properties named in soundProperties (which snapshot is active). The
// instance's settings are everything else on the root, properties and children alike: the MIDI
// learn map, the Standalone's tempo, the editor's zoom, and whatever is added there later. On the
// active snapshot, the properties named in viewProperties (the editor's size, display page and
// scope mode) are the instance's too: they say how the editor was left, not how it sounds.
//
// So a new setting chooses its part by where it is saved: on the snapshot, it travels with A/B,
// COPY and undo; on the root, it belongs to the instance and an undo keeps its current value.
// The two lists below are the only places that name properties.
namespace stateparts
{
// Root properties that belong to the sound.
const juce::Array<juce::Identifier>& soundProperties();
// Properties of the active snapshot that belong to the instance.
const juce::Array<juce::Identifier>& viewProperties();

// The sound of `state` alone: a root of the same type with its sound properties and snapshots
// (the snapshots share their text with `state`'s).
juce::ValueTree soundOf (const juce::ValueTree& state, const juce::Identifier& snapshotType);

// The state that has `sound`'s sound and `current`'s settings: what to load to bring the sound
// back while the instance keeps what it has now.
juce::ValueTree withSettingsOf (const juce::ValueTree& sound, const juce::ValueTree& current,
                                const juce::Identifier& snapshotType);
} // namespace stateparts
