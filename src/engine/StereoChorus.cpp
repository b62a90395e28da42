#include "StereoChorus.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float maxCentreDelayMs = 100.0f;
constexpr float oscVolumeMultiplier = 0.5f;
constexpr float maximumDelayModulation = 20.0f; // ms at full depth and full LFO swing
constexpr double rampSeconds = 0.05;

// Settings outside their ranges are held to them (NaN to the bottom): a rate of 100 Hz or more
// could keep the LFO's phase wrap from ever finishing, and NaN would reach the line positions.
float held (float v, float lo, float hi) noexcept { return v >= lo ? (v <= hi ? v : hi) : lo; }
} // namespace

StereoChorus::StereoChorus() = default;

void StereoChorus::setRate (float hz) noexcept
{
    rate = held (hz, 0.0f, 99.0f);
    update();
}

void StereoChorus::setDepth (float newDepth) noexcept
{
    depth = held (newDepth, 0.0f, 1.0f);
    update();
}

void StereoChorus::setCentreDelay (float ms) noexcept
{
    centreDelay = held (ms, 1.0f, maxCentreDelayMs);
}

void StereoChorus::setFeedback (float newFeedback) noexcept
{
    feedback = held (newFeedback, -1.0f, 1.0f);
    update();
}

void StereoChorus::setMix (float wetProportion) noexcept
{
    mix = held (wetProportion, 0.0f, 1.0f);
    update();
}

void StereoChorus::update() noexcept
{
    // A new value ramps from the current one over 50 ms (before prepare() it is taken at once).
    frequency.setTargetValue (rate);
    oscVolume.setTargetValue (depth * oscVolumeMultiplier);
    const float wet = mix;
    dryVolume.setTargetValue (1.0f - wet);
    wetVolume.setTargetValue (wet);
    for (auto& line : lines)
        line.feedback.setTargetValue (feedback);
}

void StereoChorus::prepare (double newSampleRate)
{
    // Rates no host uses are held to 1 kHz..1.5 MHz (unusable ones taken as 44.1 kHz), which bounds the lines.
    sampleRate = std::isfinite (newSampleRate) && newSampleRate >= 1000.0 ? std::min (newSampleRate, 1536000.0) : 44100.0;
    oscRate = (float) sampleRate;
    // Room for the longest centre delay plus the widest sweep, as JUCE sizes its line.
    const double longest = std::ceil ((maximumDelayModulation * oscVolumeMultiplier + maxCentreDelayMs) * sampleRate / 1000.0);
    size = (int) longest + 1;
    for (auto& line : lines)
        line.buffer.assign ((size_t) (2 * size), 0.0f);
    update();
    reset();
}

void StereoChorus::reset() noexcept
{
    for (auto& line : lines)
    {
        std::fill (line.buffer.begin(), line.buffer.end(), 0.0f);
        line.pos = 0;
        line.lastOutput = 0.0f;
        line.feedback.reset (sampleRate, rampSeconds);
    }
    phase = 0.0f;
    // The LFO's ramp length comes from its single-precision copy of the rate.
    frequency.reset ((double) oscRate, rampSeconds);
    oscVolume.reset (sampleRate, rampSeconds);
    dryVolume.reset (sampleRate, rampSeconds);
    wetVolume.reset (sampleRate, rampSeconds);
}

void StereoChorus::process (float* left, float* right, int n) noexcept
{
    if (n <= 0 || left == nullptr || lines[0].buffer.empty())
        return;

    const bool ramping = frequency.isSmoothing() || oscVolume.isSmoothing() || dryVolume.isSmoothing()
                         || wetVolume.isSmoothing() || lines[0].feedback.isSmoothing() || lines[1].feedback.isSmoothing();
    if (right != nullptr)
        ramping ? run<true, true> (left, right, n) : run<false, true> (left, right, n);
    else
        ramping ? run<true, false> (left, nullptr, n) : run<false, false> (left, nullptr, n);
}

// Every operation below is the one JUCE's chorus, oscillator, delay line and dry/wet mixer do, in
// the same order and precision, so that the samples come out the same. The LFO runs first over a
// stretch (its sine is the one library call), then each line over the same stretch.
template <bool Ramping, bool Stereo>
void StereoChorus::run (float* left, float* right, int n) noexcept
{
    constexpr float twoPi = juce::MathConstants<float>::twoPi;
    constexpr float pi = juce::MathConstants<float>::pi;
    const float baseIncrement = twoPi / oscRate;
    const float upperDelay = (float) (size - 1);
    const float steadyIncrement = baseIncrement * frequency.getTargetValue();
    const float steadyVolume = oscVolume.getTargetValue();
    const double samplesPerMs = sampleRate / 1000.0;

    constexpr int stretch = 64;
    int whole[stretch];
    float frac[stretch], wet[stretch], dry[stretch], feedbackL[stretch], feedbackR[stretch];

    for (int start = 0; start < n; start += stretch)
    {
        const int len = std::min (stretch, n - start);
        for (int i = 0; i < len; ++i)
        {
            // The phase runs 0..2pi and the sine is taken of phase - pi.
            const float increment = Ramping ? baseIncrement * frequency.getNextValue() : steadyIncrement;
            const float last = phase;
            float next = last + increment;
            while (next >= twoPi)
                next -= twoPi;
            phase = next;
            const float sweep = std::sin (last - pi) * (Ramping ? oscVolume.getNextValue() : steadyVolume);

            const float delayMs = std::max (1.0f, maximumDelayModulation * sweep + centreDelay);
            // Converted in double precision as JUCE does, but multiplied by the rate in ms instead
            // of divided: the same float at rates in whole kHz, at most a rare last-bit step at
            // others. Never negative, so truncation floors.
            const float delay = held ((float) (delayMs * samplesPerMs), 0.0f, upperDelay);
            whole[i] = (int) delay;
            frac[i] = delay - (float) whole[i];
            if constexpr (Ramping)
            {
                wet[i] = wetVolume.getNextValue();
                dry[i] = dryVolume.getNextValue();
                feedbackL[i] = lines[0].feedback.getNextValue();
                if constexpr (Stereo)
                    feedbackR[i] = lines[1].feedback.getNextValue();
            }
        }
        runLine<Ramping> (lines[0], left + start, len, whole, frac, wet, dry, feedbackL);
        if constexpr (Stereo)
            runLine<Ramping> (lines[1], right + start, len, whole, frac, wet, dry, feedbackR);
    }
}

template <bool Ramping>
void StereoChorus::runLine (Line& line, float* io, int n, const int* whole, const float* frac, const float* wet,
                            const float* dry, const float* fb) noexcept
{
    const float steadyWet = wetVolume.getTargetValue(), steadyDry = dryVolume.getTargetValue();
    const float steadyFeedback = line.feedback.getTargetValue();
    float* const buf = line.buffer.data();
    float lastOutput = line.lastOutput;
    int pos = line.pos;
    for (int i = 0; i < n;)
    {
        const int end = std::min (n, i + size - pos); // up to the line's end
        for (; i < end; ++i, ++pos)
        {
            const float in = io[i];
            const float x = in - lastOutput;
            buf[pos] = x;
            buf[pos + size] = x;
            const float* const tap = buf + pos + size - whole[i]; // 'whole' samples ago
            const float y = tap[0] + frac[i] * (tap[-1] - tap[0]);
            lastOutput = y * (Ramping ? fb[i] : steadyFeedback);
            io[i] = y * (Ramping ? wet[i] : steadyWet) + in * (Ramping ? dry[i] : steadyDry);
        }
        if (pos == size)
            pos = 0;
    }
    line.lastOutput = lastOutput;
    line.pos = pos;
}
