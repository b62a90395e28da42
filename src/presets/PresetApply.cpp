/*
 * Moves sounds between the processor and preset form: factory presets by index, presets read from
 * files, and the current sound captured back into a Preset. Both apply paths reset or replace the
 * user wavetables and sound settings and set parameters through setValueNotifyingHost so the host
 * hears every change. They finish by recording "presetIdx", "presetName" and "presetFile" on the
 * apvts state tree, which captureSound and the preset catalogue later read back. findPreset and
 * factoryCategoryOf map names and indices onto the factory list and its per-category counts.
 */
#include "PresetApply.h"

#include "../engine/ParameterTable.h"
#include "../engine/PluginProcessor.h"
#include "../engine/UserTableCache.h"
#include "FactoryPresets.h"
#include "PresetSoundSettings.h"
#include "PresetWavetables.h"

#include <cmath>

void applyPreset (TavrelSynthProcessor& processor, int index)
{
    const auto& presets = factoryPresets();
    // An out-of-range index returns before anything is touched, so the current sound stays whole.
    if (index < 0 || index >= (int) presets.size())
        return;

    // A factory preset is the sound it was made with: its oscillators play their factory tables.
    for (int osc = 0; osc < 2; ++osc)
        processor.clearUserWavetable (osc);
    // An empty settings object puts the voice count, bend range and expression routes back to
    // their defaults.
    processor.setSoundSettings ({});

    // Every ranged parameter goes to its default first, so a parameter the preset does not list
    // cannot keep the previous sound's value.
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            ranged->setValueNotifyingHost (ranged->getDefaultValue());

    // Settings hold values in each parameter's own units, so each is converted to the normalised
    // 0..1 position before it is set; an id the tree does not know is skipped.
    auto apply = [&processor] (const PresetSettings& settings)
    {
        for (const auto& [id, value] : settings)
            if (auto* param = processor.apvts.getParameter (id))
                param->setValueNotifyingHost (param->convertTo0to1 (value));
    };
    // Index 0 gets no category baseline; for the others the baseline goes first so the preset's
    // own values, applied after, win wherever both name a parameter.
    if (index != 0)
        apply (categoryFxBaseline (index));
    apply (presets[(size_t) index].params);

    processor.apvts.state.setProperty ("presetIdx", index, nullptr);
    processor.apvts.state.setProperty ("presetName", juce::String (presets[(size_t) index].name), nullptr);
    // Removing "presetFile" matters because PresetCatalogue::positionOf prefers a listed user file
    // over "presetIdx", and a stale path would point the browser at the wrong item.
    processor.apvts.state.removeProperty ("presetFile", nullptr);
}

int findPreset (const juce::String& name)
{
    const auto& presets = factoryPresets();
    // Linear scan with an exact, case-sensitive comparison; the first of two equal names wins.
    for (size_t i = 0; i < presets.size(); ++i)
        if (name == presets[i].name)
            return (int) i;
    return -1;
}

// Walks the categories in order, adding up their counts until the index falls below the running
// total; with counts 3 and 5, index 4 passes 3 and stops at 8, giving the second category, and
// index 8 falls through to an empty string.
juce::String factoryCategoryOf (int index)
{
    if (index < 0)
        return {};
    int total = 0;
    for (const auto& [name, count] : presetCategories())
    {
        total += count;
        if (index < total)
            return name;
    }
    return {};
}

void setParameterExactly (TavrelSynthProcessor& processor, const juce::String& id, float value)
{
    auto* param = processor.apvts.getParameter (id);
    // An unknown id or a NaN or infinite value leaves the parameter as it was.
    if (param == nullptr || ! std::isfinite (value))
        return;

    // The normalised position the value maps to may come back a rounding step away from it (the
    // skewed ranges); a neighbouring position usually lands on it exactly, and a sound loaded
    // from a file must be the very sound that was saved.
    const float start = param->convertTo0to1 (value);
    float normalised = start;
    float below = start, above = start;
    // Tries up to 8 float steps on each side of the first guess, outward one step at a time,
    // checking the upper neighbour before the lower one. The loop stops once a candidate maps back
    // exactly; if none does, the first guess is kept, which is the nearest the parameter can hold.
    for (int step = 0; step < 8 && param->convertFrom0to1 (normalised) != value; ++step)
    {
        // nextafter toward -1 and 2 always moves a step; the range checks below discard candidates
        // that leave 0..1.
        below = std::nextafter (below, -1.0f);
        above = std::nextafter (above, 2.0f);
        if (above <= 1.0f && param->convertFrom0to1 (above) == value)
            normalised = above;
        else if (below >= 0.0f && param->convertFrom0to1 (below) == value)
            normalised = below;
    }
    param->setValueNotifyingHost (normalised);
}

void applyPresetFile (TavrelSynthProcessor& processor, const presetfile::Preset& preset, const juce::String& relativePath)
{
    const auto& specs = paramtable::all();
    // Values are matched to parameters by position in the parameter table; a shorter list leaves
    // the remaining parameters at their defaults.
    for (size_t i = 0; i < specs.size(); ++i)
        setParameterExactly (processor, specs[i].id, i < preset.values.size() ? preset.values[i] : specs[i].defaultValue);

    // The preset's own tables, built before this returns (a render right after hears them); an
    // oscillator the preset gives no table, or a damaged one, plays its factory table.
    bool given[2] {};
    for (const auto& extra : preset.extras)
    {
        presetwavetables::Table read;
        // An extra that does not read as a wavetable (including every non-WAVETABLE element) is
        // skipped, as is a second table for an oscillator that already has one, so the first
        // readable table wins.
        if (presetwavetables::read (extra, read).failed() || given[read.osc])
            continue;
        // When obtain yields nothing the oscillator stays unmarked and is sent back to its factory
        // table below.
        if (auto table = usertablecache::obtain (std::move (read.frames)))
        {
            processor.setUserWavetable (read.osc, std::move (table), read.name, read.encoded);
            given[read.osc] = true;
        }
    }
    for (int osc = 0; osc < 2; ++osc)
        if (! given[osc])
            processor.clearUserWavetable (osc);
    processor.setSoundSettings (presetsoundsettings::read (preset.extras));

    // -1 marks the sound as not a factory preset, so the catalogue finds it by "presetFile" alone.
    processor.apvts.state.setProperty ("presetIdx", -1, nullptr);
    processor.apvts.state.setProperty ("presetName", preset.name, nullptr);
    if (relativePath.isNotEmpty())
        processor.apvts.state.setProperty ("presetFile", relativePath, nullptr);
    else
        processor.apvts.state.removeProperty ("presetFile", nullptr);
}

presetfile::Preset captureSound (TavrelSynthProcessor& processor)
{
    presetfile::Preset preset;
    // The name comes from the state tree, so a sound loaded from a file or a factory preset is
    // captured under the name it was last given.
    preset.name = processor.apvts.state.getProperty ("presetName").toString();
    for (const auto& spec : paramtable::all())
    {
        const auto* raw = processor.apvts.getRawParameterValue (spec.id);
        // A parameter with no raw value is captured at its default, keeping the values aligned
        // with the parameter table by position.
        preset.values.push_back (raw != nullptr ? raw->load() : spec.defaultValue);
    }
    for (int osc = 0; osc < 2; ++osc)
        if (const auto table = processor.getUserWavetable (osc))
            preset.extras.push_back (presetwavetables::element (
                osc, processor.getUserWavetableName (osc),
                processor.apvts.state.getProperty (TavrelSynthProcessor::userTableProperty (osc)).toString(),
                table->numFrames()));
    for (auto& e : presetsoundsettings::elements (processor.getSoundSettings()))
        preset.extras.push_back (std::move (e));
    return preset;
}
