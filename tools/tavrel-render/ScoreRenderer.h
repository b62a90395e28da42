#pragma once

#include "RenderScore.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

// Plays a score through a processor, block by block, as a host would.
namespace render
{
struct RenderSettings
{
    double sampleRate = 48000.0;
    int blockSize = 512;
    double tailSeconds = 3.0;
};

struct RenderStats
{
    juce::int64 samples = 0;
    double sampleRate = 48000.0;
    float peak = 0.0f;
    double rms = 0.0;
    double wallSeconds = 0.0;

    double lengthSeconds() const noexcept { return (double) samples / sampleRate; }
    double peakDb() const noexcept;
    double rmsDb() const noexcept;
    double realTimeFactor() const noexcept;
};

// Called between blocks with the fraction done; returning false cancels the render.
using Progress = std::function<bool (double fraction)>;
// Receives each rendered block (n samples); returning false aborts with a write error.
using BlockSink = std::function<bool (const juce::AudioBuffer<float>&, int n)>;

// Number of samples a render of this score produces: the last event plus the tail.
juce::int64 renderLength (const Score& score, const RenderSettings& settings);

// Plays the score through any processor: prepares it, feeds it block by block with the events
// that fall into each block (sample-accurate) and a play head that follows the score's tempo map,
// then lets the tail ring out after sending all-notes-off. Fails on cancel, on a sink error, or
// when the processor produces a non-finite sample.
juce::Result renderScore (juce::AudioProcessor& processor, const Score& score, const RenderSettings& settings,
                          const BlockSink& sink, const Progress& progress, RenderStats& stats);

// Longest render accepted, so a corrupt or hostile file cannot ask for days of audio.
constexpr double maxRenderSeconds = 3600.0;
} // namespace render
