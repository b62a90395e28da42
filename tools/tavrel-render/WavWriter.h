#pragma once

#include "ScoreRenderer.h"

// Renders into a WAV file without ever leaving a broken one.
namespace render
{
enum class SampleFormat { Int16, Int24, Float32 };

// renderScore into a WAV file. The audio goes to a temporary file in the target's folder that
// replaces the target only when everything succeeded, so a failed or cancelled render leaves the
// previous file (or no file) behind, never a broken one.
juce::Result renderToWav (juce::AudioProcessor& processor, const Score& score, const RenderSettings& settings,
                          SampleFormat format, const juce::File& target, const Progress& progress, RenderStats& stats);
} // namespace render
