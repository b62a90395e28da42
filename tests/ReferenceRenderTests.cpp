#include <gtest/gtest.h>

#include "../bench/BenchSupport.h"
#include "engine/PluginProcessor.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetApply.h"

#include <cmath>

// The fast DSP paths (stereo ladder, unison reader, master reverb) must sound like the plain
// reference paths they replace: a seeded render through each must agree within -80 dB of full
// scale on every sample, on the heaviest patch and on factory presets of every kind.

namespace
{
constexpr double kSr = 48000.0;
constexpr int kBlock = 512;
constexpr float tolerance = 1.0e-4f; // -80 dBFS

// Plays a chord and a moving bass line for two seconds, then releases everything; block sizes
// vary so that chunks start at odd offsets too.
juce::AudioBuffer<float> renderPhrase (TavrelSynthProcessor& proc)
{
    proc.setRandomSeed (20261213);
    proc.prepareToPlay (kSr, kBlock);
    const int total = (int) (2.5 * kSr);
    juce::AudioBuffer<float> out (2, total), block (2, kBlock);

    const int sizes[] = { 512, 480, 333, 64, 17, 512 };
    for (int pos = 0, b = 0; pos < total; ++b)
    {
        const int n = std::min (sizes[b % 6], total - pos);
        juce::MidiBuffer midi;
        auto at = [&] (double seconds) { return (int) (seconds * kSr) - pos; };
        auto inBlock = [&] (double seconds) { return at (seconds) >= 0 && at (seconds) < n; };
        for (int note : { 60, 64, 67, 71 })
        {
            if (inBlock (0.0))
                midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), at (0.0));
            if (inBlock (2.0))
                midi.addEvent (juce::MidiMessage::noteOff (1, note), at (2.0));
        }
        for (int k = 0; k < 8; ++k)
        {
            const int bass = 36 + (k * 5) % 12;
            if (inBlock (0.25 * k))
                midi.addEvent (juce::MidiMessage::noteOn (1, bass, 1.0f), at (0.25 * k));
            if (inBlock (0.25 * k + 0.2))
                midi.addEvent (juce::MidiMessage::noteOff (1, bass), at (0.25 * k + 0.2));
        }

        block.setSize (2, n, false, false, true);
        proc.processBlock (block, midi);
        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, pos, block, c, 0, n);
        pos += n;
    }
    return out;
}
} // namespace

TEST (ReferenceRender, FastPathsSoundLikeTheReferenceOnWorstCaseAndPresets)
{
    // -1 is the worst-case patch; the rest are factory presets spread over every category.
    const int cases[] = { -1, 0, 9, 21, 34, 47, 58, 70, 83, 96, 109, 122, 138 };
    ASSERT_GT ((int) factoryPresets().size(), 138);

    for (int index : cases)
    {
        const juce::String name = index < 0 ? juce::String ("worst case") : factoryPresets()[(size_t) index].name;
        SCOPED_TRACE (name.toStdString());

        TavrelSynthProcessor fast, reference;
        reference.useReferenceDsp (true);
        for (auto* p : { &fast, &reference })
        {
            if (index < 0)
                setWorstCasePatch (*p);
            else
                applyPreset (*p, index);
        }

        const auto a = renderPhrase (fast);
        const auto b = renderPhrase (reference);
        float worst = 0.0f, loudest = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
            {
                worst = std::max (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
                loudest = std::max (loudest, std::abs (b.getSample (c, i)));
            }
        EXPECT_LT (worst, tolerance) << "largest difference " << 20.0 * std::log10 (std::max (worst, 1.0e-12f)) << " dBFS";
        EXPECT_GT (loudest, 0.01f) << "the phrase must be heard for the comparison to mean anything";
    }
}
