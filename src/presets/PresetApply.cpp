#include "PresetApply.h"

#include "../engine/PluginProcessor.h"
#include "FactoryPresets.h"

void applyPreset (TavrelSynthProcessor& processor, int index)
{
    const auto& presets = factoryPresets();
    if (index < 0 || index >= (int) presets.size())
        return;

    // A factory preset is the sound it was made with: its oscillators play their factory tables.
    for (int osc = 0; osc < 2; ++osc)
        processor.clearUserWavetable (osc);

    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            ranged->setValueNotifyingHost (ranged->getDefaultValue());

    auto apply = [&processor] (const PresetSettings& settings)
    {
        for (const auto& [id, value] : settings)
            if (auto* param = processor.apvts.getParameter (id))
                param->setValueNotifyingHost (param->convertTo0to1 (value));
    };
    if (index != 0)
        apply (categoryFxBaseline (index));
    apply (presets[(size_t) index].params);

    processor.apvts.state.setProperty ("presetIdx", index, nullptr);
    processor.apvts.state.setProperty ("presetName", juce::String (presets[(size_t) index].name), nullptr);
}

int findPreset (const juce::String& name)
{
    const auto& presets = factoryPresets();
    for (size_t i = 0; i < presets.size(); ++i)
        if (name == presets[i].name)
            return (int) i;
    return -1;
}
