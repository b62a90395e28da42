#pragma once

#include "ScoreRenderer.h"

// Loudness as meters measure it, and the measure the factory library is levelled by.
namespace render
{
// Integrated loudness (ITU-R BS.1770) of a render in LUFS: the K-weighted mean square of all
// channels over 400 ms blocks (75 % overlap), leaving out blocks below -70 LUFS and then those more
// than 10 LU below the rest. The K-weighting hears sub-bass as quieter and presence as louder, so
// an 808 and a whistle that sound equally loud measure alike, and the gates keep a swell's silent
// start or a zap's gaps from counting as quietness. -200 for silence or a render under 400 ms.
double integratedLoudness (const juce::AudioBuffer<float>& audio, double sampleRate);

// A C minor seventh chord (C3 Eb3 G3 Bb3) held for six seconds at `bpm`: how a pad or a riser is
// heard, where the demo phrase judges a pluck or a riff.
Score heldChord (double bpm);

// A factory preset's loudness as the library is levelled: the louder of the demo phrase (with the
// renderer's default three-second tail) and the held chord (with a two-second tail), each
// rendered at 48 kHz and 120 BPM on a fresh processor with a fixed seed, so that the figure repeats.
struct PresetLoudness
{
    double demoLufs = -200.0, chordLufs = -200.0;
    double louder() const noexcept { return demoLufs > chordLufs ? demoLufs : chordLufs; }
};
PresetLoudness measurePresetLoudness (int presetIndex);
} // namespace render
