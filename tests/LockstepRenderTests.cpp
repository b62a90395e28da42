#include <gtest/gtest.h>

#include "../bench/BenchSupport.h"
#include "dsp/LadderGroup.h"
#include "engine/PluginProcessor.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetApply.h"

#include <cmath>

// Voices rendered side by side, with their filters run together, must give the same output as
// voices rendered one after the other: notes that start and end inside blocks, stolen voices,
// odd numbers of voices, the switch to mono and back (which rebuilds the voices), odd block
// sizes and a mono output bus.

namespace
{
constexpr double kSr = 48000.0;
constexpr int kBlock = 512;

juce::AudioBuffer<float> renderPhrase (TavrelSynthProcessor& proc, int channels)
{
    if (channels == 1)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (juce::AudioChannelSet::mono());
        proc.setBusesLayout (layout);
    }
    proc.setRandomSeed (1213);
    proc.prepareToPlay (kSr, kBlock);
    const int total = (int) (1.6 * kSr);
    juce::AudioBuffer<float> out (channels, total), block (channels, kBlock);
    const float monoAtStart = proc.apvts.getRawParameterValue ("mono")->load();

    const int sizes[] = { 512, 480, 333, 64, 17, 1, 512, 200 };
    for (int pos = 0, b = 0; pos < total; ++b)
    {
        const int n = std::min (sizes[b % 8], total - pos);
        juce::MidiBuffer midi;
        auto at = [&] (double seconds) { return (int) (seconds * kSr) - pos; };
        auto add = [&] (double seconds, const juce::MidiMessage& m)
        {
            if (at (seconds) >= 0 && at (seconds) < n)
                midi.addEvent (m, at (seconds));
        };
        // Three voices alone first, then eight, then three more that must steal.
        for (int k = 0; k < 11; ++k)
        {
            const int note = 48 + 3 * k;
            const double on = k < 3 ? 0.0 : (k < 8 ? 0.13 : 0.27);
            add (on + 0.001 * k, juce::MidiMessage::noteOn (1, note, 0.5f + 0.04f * (float) k));
            add (0.45 + 0.021 * k, juce::MidiMessage::noteOff (1, note));
        }
        // Overlapping notes: legato in mono, new voices in poly.
        for (int k = 0; k < 6; ++k)
        {
            add (0.7 + 0.1 * k, juce::MidiMessage::noteOn (1, 40 + 5 * k, 0.9f));
            add (0.83 + 0.1 * k, juce::MidiMessage::noteOff (1, 40 + 5 * k));
        }

        // The mono switch flips twice mid-phrase: each time the voices are rebuilt.
        if (pos <= (int) (0.6 * kSr) && (int) (0.6 * kSr) < pos + n)
            setParam (proc, "mono", monoAtStart > 0.5f ? 0.0f : 1.0f);
        if (pos <= (int) (1.1 * kSr) && (int) (1.1 * kSr) < pos + n)
            setParam (proc, "mono", monoAtStart);

        block.setSize (channels, n, false, false, true);
        proc.processBlock (block, midi);
        for (int c = 0; c < channels; ++c)
            out.copyFrom (c, pos, block, c, 0, n);
        pos += n;
    }
    return out;
}

int firstMonoPreset()
{
    const auto& presets = factoryPresets();
    for (size_t i = 0; i < presets.size(); ++i)
        for (const auto& [id, value] : presets[i].params)
            if (id == "mono" && value > 0.5f)
                return (int) i;
    return 0;
}
} // namespace

TEST (LockstepRender, VoicesSideBySideSoundAsVoicesOneByOne)
{
    struct Case
    {
        int preset; // -1: the worst-case patch with a short release, so that voices end inside blocks
        int channels;
        bool sse2Only = false; // the grouped ladder held to its baseline path
    };
    const int mono = firstMonoPreset();
    const Case cases[] = { { -1, 2 }, { -1, 2, true }, { -1, 1 }, { 0, 2 }, { 45, 2 }, { 110, 1 }, { mono, 2 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (c.preset < 0 ? juce::String ("worst case") : juce::String (factoryPresets()[(size_t) c.preset].name))
                                         << ", " << c.channels << " channel(s)" << (c.sse2Only ? ", SSE2 only" : ""));
        LadderGroup::forceBaseline (c.sse2Only);
        TavrelSynthProcessor together, oneByOne;
        oneByOne.renderVoicesInLockstep (false);
        for (auto* p : { &together, &oneByOne })
        {
            if (c.preset < 0)
            {
                setWorstCaseVoicePatch (*p);
                setParam (*p, "a_rel", 15.0f);
            }
            else
            {
                applyPreset (*p, c.preset);
            }
        }

        const auto a = renderPhrase (together, c.channels);
        const auto b = renderPhrase (oneByOne, c.channels);
        float worst = 0.0f, loudest = 0.0f;
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
            {
                worst = std::max (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
                loudest = std::max (loudest, std::abs (b.getSample (ch, i)));
            }
        EXPECT_LE (worst, 1.0e-6f);
        EXPECT_TRUE (std::isfinite (worst));
        EXPECT_GT (loudest, 0.01f) << "the phrase must be heard for the comparison to mean anything";
        EXPECT_EQ (together.isMonoVoiceSet(), oneByOne.isMonoVoiceSet());
    }
    LadderGroup::forceBaseline (false);
}
