/*
 * Measures loudness as BS.1770 does and uses it to rate factory presets. renderedLoudness plays a
 * score through a fresh processor into one buffer. integratedLoudness K-weights that buffer with
 * two biquad stages per channel and gates its 400 ms blocks. measurePresetLoudness runs this twice
 * per preset, once for the demo phrase and once for the held chord.
 */
#include "Loudness.h"

#include "engine/PluginProcessor.h"
#include "presets/PresetApply.h"

#include <cmath>
#include <numeric>

namespace render
{
namespace
{
// One second-order filter section in transposed direct form II. z1 and z2 carry its state from
// sample to sample, so each channel needs its own sections.
struct Biquad
{
    double b0, b1, b2, a1, a2, z1 = 0.0, z2 = 0.0;

    double process (double x) noexcept
    {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// The two stages of the K-weighting for any sample rate (at 48 kHz they give the coefficients
// printed in BS.1770): a high shelf of about +4 dB above 1.5 kHz, then a high-pass near 38 Hz.
Biquad shelfStage (double sampleRate)
{
    const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
    // k is the bilinear transform's prewarped frequency, so the stage's corner stays at f0
    // whatever the sample rate.
    const double k = std::tan (juce::MathConstants<double>::pi * f0 / sampleRate);
    const double vh = std::pow (10.0, gainDb / 20.0), vb = std::pow (vh, 0.4996667741545416);
    const double a0 = 1.0 + k / q + k * k;
    return { (vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
             2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
}

Biquad highPassStage (double sampleRate)
{
    const double f0 = 38.13547087602444, q = 0.5003270373238773;
    const double k = std::tan (juce::MathConstants<double>::pi * f0 / sampleRate);
    const double a0 = 1.0 + k / q + k * k;
    // The numerator 1, -2, 1 puts a double zero at DC, which makes this stage the high-pass; only
    // the feedback coefficients are divided by a0.
    return { 1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
}

double renderedLoudness (int presetIndex, const Score& score, double tailSeconds)
{
    TavrelSynthProcessor processor;
    applyPreset (processor, presetIndex);
    processor.setRandomSeed (1); // random phases move a preset's level by up to half a LU

    RenderSettings settings;
    settings.tailSeconds = tailSeconds;
    // The buffer holds the whole render. Each block the callback receives is copied in at the
    // offset that written has reached, so the blocks land end to end.
    juce::AudioBuffer<float> audio (processor.getTotalNumOutputChannels(), (int) renderLength (score, settings));
    int written = 0;
    RenderStats stats;
    const auto result = renderScore (
        processor, score, settings,
        [&] (const juce::AudioBuffer<float>& block, int n)
        {
            for (int ch = 0; ch < audio.getNumChannels(); ++ch)
                audio.copyFrom (ch, written, block, ch, 0, n);
            written += n;
            return true;
        },
        {}, stats);
    // A failed render reads as -200, the same figure as silence, so it never wins the louder()
    // comparison against a real measurement.
    return result.wasOk() ? integratedLoudness (audio, settings.sampleRate) : -200.0;
}
} // namespace

double integratedLoudness (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    const auto length = (size_t) audio.getNumSamples();
    std::vector<double> weighted (length, 0.0);
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        // Fresh filter sections per channel, so one channel's filter state does not carry into the
        // next.
        auto shelf = shelfStage (sampleRate);
        auto highPass = highPassStage (sampleRate);
        const float* x = audio.getReadPointer (ch);
        for (size_t i = 0; i < length; ++i)
        {
            const double y = highPass.process (shelf.process (x[i]));
            // The channels are summed with equal weight into one mean-square signal, so a stereo
            // render counts both sides.
            weighted[i] += y * y;
        }
    }

    // At 48 kHz a block is 19200 samples and the step is 4800, which gives the 75 % overlap. A
    // render shorter than one block yields no blocks and ends as -200 below.
    const auto block = (size_t) std::lround (0.4 * sampleRate), step = block / 4;
    std::vector<double> blocks;
    for (size_t start = 0; block > 0 && start + block <= length; start += step)
        blocks.push_back (std::accumulate (weighted.begin() + (long) start, weighted.begin() + (long) (start + block), 0.0)
                          / (double) block);

    // A block of mean square 0.1 reads -0.691 - 10 = -10.691 LUFS. The tiny offset keeps log10
    // finite for digital silence.
    const auto lufs = [] (double meanSquare) { return -0.691 + 10.0 * std::log10 (meanSquare + 1.0e-20); };
    const auto gatedMean = [&] (double gate)
    {
        double sum = 0.0;
        int n = 0;
        for (double b : blocks)
            if (lufs (b) > gate)
                sum += b, ++n;
        // This averages the passing blocks' mean squares, not their LUFS figures, and gives 0 when
        // no block passes.
        return n > 0 ? sum / n : 0.0;
    };
    const double absolute = gatedMean (-70.0);
    if (absolute <= 0.0)
        return -200.0;
    // The relative gate sits 10 LU below the loudness of the blocks that passed the absolute gate.
    // If those average -20 LUFS, blocks at or below -30 LUFS are left out.
    const double relative = gatedMean (lufs (absolute) - 10.0);
    return relative > 0.0 ? lufs (relative) : -200.0;
}

Score heldChord (double bpm)
{
    Score s;
    s.tempo = TempoMap::constant (bpm);
    for (int key : { 48, 51, 55, 58 })
    {
        s.events.addEvent (juce::MidiMessage::noteOn (1, key, 0.8f), 0.0);
        s.events.addEvent (juce::MidiMessage::noteOff (1, key), 6.0);
    }
    // The note-offs were added in between the note-ons, so the sequence is sorted by time before
    // updateMatchedPairs links each note-off to its note-on.
    s.events.sort();
    s.events.updateMatchedPairs();
    s.lengthSeconds = 6.0;
    return s;
}

PresetLoudness measurePresetLoudness (int presetIndex)
{
    PresetLoudness m;
    m.demoLufs = renderedLoudness (presetIndex, demoPhrase (120.0), RenderSettings().tailSeconds);
    // The chord gets a fixed two-second tail instead of the renderer's default.
    m.chordLufs = renderedLoudness (presetIndex, heldChord (120.0), 2.0);
    return m;
}
} // namespace render
