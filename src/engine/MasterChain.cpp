#include "MasterChain.h"

MasterChain::MasterChain (const Params& params) : p (params) {}

void MasterChain::prepare (double sr, int) { sampleRate = sr; }

void MasterChain::process (juce::AudioBuffer<float>& buffer, int n, float) noexcept
{
    const float gain = juce::Decibels::decibelsToGain (p.gain->load (std::memory_order_relaxed));
    for (int ch = 0; ch < juce::jmin (2, buffer.getNumChannels()); ++ch)
    {
        auto* x = buffer.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
            x[i] = std::tanh (gain * x[i]);
    }
}

double MasterChain::delayLengthSamples (float, float, double) noexcept { return 1.0; }
