#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

// One factory preset: a name and the parameters it changes, in the order they are applied.
// Values are plain parameter values in the parameter's own units (percent, Hz, ms, dB, choice index).
struct PresetDef
{
    const char* name;
    std::vector<std::pair<juce::String, float>> params;
};

using PresetSettings = std::vector<std::pair<juce::String, float>>;

// The 145 factory presets in menu order, built once on first use.
const std::vector<PresetDef>& factoryPresets();

// The nine categories in order, with the number of presets in each; the counts add up to 145.
const std::vector<std::pair<const char*, int>>& presetCategories();

// The effects baseline of the category holding this preset; empty for index 0 ("Init") and for
// an index outside every category.
const PresetSettings& categoryFxBaseline (int presetIndex);
