#pragma once

#include <juce_core/juce_core.h>

class TavrelSynthProcessor;

// Applies factory preset `index` to the processor: both oscillators back to their factory tables,
// every parameter back to its default, then the
// category's effects baseline (not for "Init"), then the preset's own values, all through the
// host-notifying path; finally "presetIdx" and "presetName" on the state tree. An index outside
// the list changes nothing.
void applyPreset (TavrelSynthProcessor& processor, int index);

// Index of the factory preset with this name (exact match), or -1.
int findPreset (const juce::String& name);
