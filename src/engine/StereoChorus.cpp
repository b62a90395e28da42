#include "StereoChorus.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float maxCentreDelayMs = 100.0f;
constexpr float oscVolumeMultiplier = 0.5f;
constexpr float maximumDelayModulation = 20.0f; // ms at full depth and full LFO swing
constexpr double rampSeconds = 0.05;
} // namespace

StereoChorus::StereoChorus() = default;

void StereoChorus::setRate (float hz) noexcept
{
    rate = hz;
    update();
}

void StereoChorus::setDepth (float newDepth) noexcept
{
    depth = newDepth;
    update();
}

void StereoChorus::setCentreDelay (float ms) noexcept
{
    centreDelay = std::isnan (ms) ? 1.0f : juce::jlimit (1.0f, maxCentreDelayMs, ms);
}

void StereoChorus::setFeedback (float newFeedback) noexcept
{
    feedback = newFeedback;
    update();
}

void StereoChorus::setMix (float wetProportion) noexcept
{
    mix = wetProportion;
    update();
}

void StereoChorus::update() noexcept
{
    // A new value ramps from the current one over 50 ms (before prepare() it is taken at once).
    frequency.setTargetValue (rate);
    oscVolume.setTargetValue (depth * oscVolumeMultiplier);
    const float wet = std::isnan (mix) ? 0.0f : juce::jlimit (0.0f, 1.0f, mix);
    dryVolume.setTargetValue (1.0f - wet);
    wetVolume.setTargetValue (wet);
    for (auto& line : lines)
        line.feedback.setTargetValue (feedback);
}

void StereoChorus::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    oscRate = (float) newSampleRate;
    // Room for the longest centre delay plus the widest sweep, as JUCE sizes its line.
    const double longest = std::ceil ((maximumDelayModulation * oscVolumeMultiplier + maxCentreDelayMs) * sampleRate / 1000.0);
    size = std::max (4, (int) longest + 1);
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
// the same order and precision, so that the samples come out the same.
template <bool Ramping, bool Stereo>
void StereoChorus::run (float* left, float* right, int n) noexcept
{
    constexpr float twoPi = juce::MathConstants<float>::twoPi;
    constexpr float pi = juce::MathConstants<float>::pi;
    const float baseIncrement = twoPi / oscRate;
    const float upperDelay = (float) (size - 1);

    // Constants while nothing ramps.
    const float steadyIncrement = baseIncrement * frequency.getTargetValue();
    const float steadyVolume = oscVolume.getTargetValue();
    const float steadyDry = dryVolume.getTargetValue(), steadyWet = wetVolume.getTargetValue();
    const float steadyFeedbackL = lines[0].feedback.getTargetValue(), steadyFeedbackR = lines[1].feedback.getTargetValue();

    Line& l = lines[0];
    Line& r = lines[1];
    float* const bufL = l.buffer.data();
    float* const bufR = r.buffer.data();

    for (int i = 0; i < n; ++i)
    {
        // LFO: the phase runs 0..2pi and the sine is taken of phase - pi.
        const float increment = Ramping ? baseIncrement * frequency.getNextValue() : steadyIncrement;
        const float last = phase;
        float next = last + increment;
        while (next >= twoPi)
            next -= twoPi;
        phase = next;
        const float sweep = std::sin (last - pi) * (Ramping ? oscVolume.getNextValue() : steadyVolume);

        const float delayMs = std::max (1.0f, maximumDelayModulation * sweep + centreDelay);
        // Converted in double precision, as JUCE does.
        const float delay = juce::jlimit (0.0f, upperDelay, (float) (delayMs * sampleRate / 1000.0));
        const int whole = (int) std::floor (delay);
        const float frac = delay - (float) whole;

        const float wet = Ramping ? wetVolume.getNextValue() : steadyWet;
        const float dry = Ramping ? dryVolume.getNextValue() : steadyDry;

        {
            const float in = left[i];
            const float x = in - l.lastOutput;
            bufL[l.pos] = x;
            bufL[l.pos + size] = x;
            const float* const tap = bufL + l.pos + size - whole; // 'whole' samples ago
            const float y = tap[0] + frac * (tap[-1] - tap[0]);
            l.lastOutput = y * (Ramping ? l.feedback.getNextValue() : steadyFeedbackL);
            l.pos = l.pos + 1 == size ? 0 : l.pos + 1;
            left[i] = y * wet + in * dry;
        }
        if constexpr (Stereo)
        {
            const float in = right[i];
            const float x = in - r.lastOutput;
            bufR[r.pos] = x;
            bufR[r.pos + size] = x;
            const float* const tap = bufR + r.pos + size - whole;
            const float y = tap[0] + frac * (tap[-1] - tap[0]);
            r.lastOutput = y * (Ramping ? r.feedback.getNextValue() : steadyFeedbackR);
            r.pos = r.pos + 1 == size ? 0 : r.pos + 1;
            right[i] = y * wet + in * dry;
        }
    }
}
