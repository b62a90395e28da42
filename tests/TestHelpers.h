#pragma once

// Shared measuring tools, play heads and two render rigs (voices alone, and the whole processor)
// for the render tests.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include "dsp/TavrelSound.h"
#include "dsp/TavrelVoice.h"
#include "engine/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace testutil
{
// Frequency of a near-sinusoidal signal from its rising zero crossings (linearly interpolated).
// Returns 0 when fewer than two crossings are found.
inline double zeroCrossingHz (const float* x, int n, double sampleRate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (int i = 1; i < n; ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double t = (i - 1) + (double) -x[i - 1] / ((double) x[i] - (double) x[i - 1]);
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    return crossings < 2 ? 0.0 : (crossings - 1) * sampleRate / (last - first);
}

inline double semitonesBetween (double hz, double referenceHz) { return 12.0 * std::log2 (hz / referenceHz); }

inline double rms (const float* x, int n)
{
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s += (double) x[i] * x[i];
    return n > 0 ? std::sqrt (s / n) : 0.0;
}

inline float peak (const float* x, int n)
{
    float p = 0.0f;
    for (int i = 0; i < n; ++i)
        p = std::max (p, std::abs (x[i]));
    return p;
}

inline bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (c, i)))
                return false;
    return true;
}

// Largest |sample| of a buffer, or infinity when any sample is not finite.
inline float worstSample (const juce::AudioBuffer<float>& b)
{
    float worst = 0.0f;
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const float v = b.getSample (c, i);
            if (! std::isfinite (v))
                return std::numeric_limits<float>::infinity();
            worst = std::max (worst, std::abs (v));
        }
    return worst;
}

// Amplitude of the component at hz in x (a single DFT bin under a Hann window, so a sinusoid of
// amplitude A that is not too close to another reads A). Best with many cycles in the window.
inline double toneAmplitude (const float* x, int n, double hz, double sampleRate)
{
    double re = 0.0, im = 0.0, wsum = 0.0;
    const double twoPi = 2.0 * juce::MathConstants<double>::pi;
    for (int i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (twoPi * i / (n - 1));
        const double a = twoPi * hz * i / sampleRate;
        re += w * x[i] * std::cos (a);
        im -= w * x[i] * std::sin (a);
        wsum += w;
    }
    return 2.0 * std::sqrt (re * re + im * im) / wsum;
}

// Magnitude spectrum (bins 0..N/2) of the first 2^order samples under a 4-term Blackman-Harris
// window, whose sidelobes stay below -92 dB so that weak components can be measured.
inline std::vector<double> magnitudeSpectrum (const float* x, int order)
{
    const int N = 1 << order;
    std::vector<float> data ((size_t) N * 2, 0.0f);
    for (int i = 0; i < N; ++i)
    {
        const double w = 2.0 * juce::MathConstants<double>::pi * i / (N - 1);
        const double win = 0.35875 - 0.48829 * std::cos (w) + 0.14128 * std::cos (2 * w) - 0.01168 * std::cos (3 * w);
        data[(size_t) i] = (float) (x[i] * win);
    }
    juce::dsp::FFT fft (order);
    fft.performFrequencyOnlyForwardTransform (data.data());
    return std::vector<double> (data.begin(), data.begin() + N / 2 + 1);
}

inline double toDb (double v) { return 20.0 * std::log10 (std::max (v, 1.0e-30)); }

// A play head whose answer the test sets block by block.
struct ScriptedPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> next;
    juce::Optional<PositionInfo> getPosition() const override { return next; }
};

inline juce::AudioPlayHead::PositionInfo position (juce::Optional<double> bpm, juce::Optional<double> ppq, bool playing)
{
    juce::AudioPlayHead::PositionInfo info;
    info.setBpm (bpm);
    info.setPpqPosition (ppq);
    info.setIsPlaying (playing);
    return info;
}

// Sets a parameter the way a host or the editor does (normalised, with notification).
inline void setParam (TavrelSynthProcessor& p, const char* id, float value)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// One or more voices in a juce::Synthesiser, reading the parameter store of a real processor
// (whose own voices stay unused). Parameters are written straight into the raw atomics.
struct VoiceRig
{
    explicit VoiceRig (double sampleRate = 48000.0, int numVoices = 1, int announcedBlock = 512)
        : sr (sampleRate)
    {
        synth.addSound (new TavrelSound());
        for (int i = 0; i < numVoices; ++i)
        {
            auto* v = new TavrelVoice (proc.params);
            v->prepareVoice (sampleRate, announcedBlock);
            voices.push_back (v);
            synth.addVoice (v);
        }
        synth.setCurrentPlaybackSampleRate (sampleRate);
        neutral();
    }

    // A plain sine from oscillator 1 at full level, no velocity scaling, instant attack, full
    // sustain, open filter: the voice's pitch and level can be read straight off the output.
    void neutral()
    {
        set ("o1_pos", 0.0f);
        set ("o1_level", 100.0f);
        set ("o2_level", 0.0f);
        set ("vel_amp", 0.0f);
        set ("uni_n", 1.0f);
        set ("a_atk", 0.5f);
        set ("a_sus", 100.0f);
        set ("a_rel", 5.0f);
        set ("f_res", 0.0f);
    }

    void set (const char* id, float v) { proc.apvts.getRawParameterValue (id)->store (v); }
    float get (const char* id) { return proc.apvts.getRawParameterValue (id)->load(); }

    void noteOn (int note, float velocity = 1.0f) { synth.noteOn (1, note, velocity); }
    void noteOff (int note, bool tailOff = true) { synth.noteOff (1, note, 0.0f, tailOff); }

    // Delivers one MIDI message the way a host block does (the synthesiser keeps state such as
    // the last pitch-wheel position only for messages it receives this way); renders one sample.
    void sendMidi (const juce::MidiMessage& m)
    {
        juce::AudioBuffer<float> scratchOut (2, 1);
        scratchOut.clear();
        juce::MidiBuffer midi;
        midi.addEvent (m, 0);
        synth.renderNextBlock (scratchOut, midi, 0, 1);
    }

    // Renders numSamples in host blocks of blockSize, each into its own buffer as a host would.
    juce::AudioBuffer<float> render (int numSamples, int blockSize = 512, int channels = 2)
    {
        juce::AudioBuffer<float> out (channels, numSamples), block (channels, blockSize);
        juce::MidiBuffer none;
        for (int pos = 0; pos < numSamples; pos += blockSize)
        {
            const int n = std::min (blockSize, numSamples - pos);
            block.clear();
            synth.renderNextBlock (block, none, 0, n);
            for (int c = 0; c < channels; ++c)
                out.copyFrom (c, pos, block, c, 0, n);
        }
        return out;
    }

    SynthParams& params() { return proc.params; }
    TavrelVoice& voice (int i = 0) { return *voices[(size_t) i]; }

    TavrelSynthProcessor proc;
    juce::Synthesiser synth;
    std::vector<TavrelVoice*> voices; // owned by synth
    double sr;
};
// The whole processor as a host drives it: prepared, rendering blocks into a recording, with
// MIDI events placed at absolute sample positions. Every random source is seeded, so a render
// repeats exactly. The patch starts as VoiceRig's plain sine.
struct ProcessorRig
{
    explicit ProcessorRig (int channels = 2, double sampleRate = 48000.0, int blockSize = 512)
        : sr (sampleRate), block (blockSize), numChannels (channels)
    {
        proc.setRandomSeed (1);
        proc.setPlayHead (&head);
        proc.setPlayConfigDetails (0, channels, sampleRate, blockSize);
        proc.prepareToPlay (sampleRate, blockSize);
        set ("o1_pos", 0.0f);
        set ("vel_amp", 0.0f);
        set ("a_atk", 0.5f);
        set ("a_sus", 100.0f);
        set ("a_rel", 5.0f);
        set ("f_res", 0.0f);
    }

    void set (const char* id, float v) { proc.apvts.getRawParameterValue (id)->store (v); }

    void at (int sample, const juce::MidiMessage& m) { events.push_back ({ sample, m }); }
    void noteOn (int sample, int note, float velocity = 1.0f) { at (sample, juce::MidiMessage::noteOn (1, note, velocity)); }
    void noteOff (int sample, int note) { at (sample, juce::MidiMessage::noteOff (1, note)); }

    // Renders the next numSamples in host blocks of blockSize (the prepared size by default),
    // delivering the queued events that fall into each block, and returns them.
    juce::AudioBuffer<float> render (int numSamples, int blockSize = 0)
    {
        blockSize = blockSize > 0 ? blockSize : block;
        juce::AudioBuffer<float> out (numChannels, numSamples), buf (numChannels, blockSize);
        juce::MidiBuffer midi;
        for (int pos = 0; pos < numSamples; pos += blockSize)
        {
            const int n = std::min (blockSize, numSamples - pos);
            midi.clear();
            for (const auto& e : events)
                if (e.first >= rendered + pos && e.first < rendered + pos + n)
                    midi.addEvent (e.second, e.first - rendered - pos);
            buf.setSize (numChannels, n, false, false, true);
            proc.processBlock (buf, midi);
            for (int c = 0; c < numChannels; ++c)
                out.copyFrom (c, pos, buf, c, 0, n);
        }
        rendered += numSamples;
        return out;
    }

    TavrelSynthProcessor proc;
    ScriptedPlayHead head;
    std::vector<std::pair<int, juce::MidiMessage>> events; // absolute sample positions
    double sr;
    int block, numChannels;
    int rendered = 0;
};
} // namespace testutil
