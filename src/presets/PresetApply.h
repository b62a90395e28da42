#pragma once

#include <juce_core/juce_core.h>

#include "PresetFile.h"

class TavrelSynthProcessor;

// Applies factory preset `index` to the processor: both oscillators back to their factory tables,
// every parameter back to its default, then the
// category's effects baseline (not for "Init"), then the preset's own values, all through the
// host-notifying path; finally "presetIdx" and "presetName" on the state tree (and no
// "presetFile"). An index outside the list changes nothing.
void applyPreset (TavrelSynthProcessor& processor, int index);

// Index of the factory preset with this name (exact match), or -1.
int findPreset (const juce::String& name);

// The factory category of preset `index`, or an empty string outside the list.
juce::String factoryCategoryOf (int index);

// Applies a preset read from a file: every parameter to exactly the file's value (the reader has
// already put defaults where the file had none and clamped the rest), through the host-notifying
// path; then "presetIdx" -1, "presetName" the preset's name and "presetFile" `relativePath` (the
// file's path inside the user folder; the property is removed when empty). The preset's WAVETABLE
// elements are built and play before this returns; an oscillator without one (or with a damaged
// one) plays its factory table. Its SOUND and EXPRESSION elements set the voice count, bend range
// and expression routes (the defaults without them). Other elements are ignored here.
void applyPresetFile (TavrelSynthProcessor& processor, const presetfile::Preset& preset, const juce::String& relativePath);

// The sound as it is now, as a preset named after the current "presetName" (category "User"),
// with a WAVETABLE element for each oscillator playing a user table and the SOUND and EXPRESSION
// elements of its settings that differ from the defaults.
presetfile::Preset captureSound (TavrelSynthProcessor& processor);

// Sets one parameter so that its value in its own units is exactly `value` when the parameter can
// hold it (the nearest it can hold otherwise), notifying the host.
void setParameterExactly (TavrelSynthProcessor& processor, const juce::String& id, float value);
