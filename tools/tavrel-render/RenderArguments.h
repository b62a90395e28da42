#pragma once

#include "ParameterSetting.h"
#include "RenderSound.h"
#include "RenderTuning.h"
#include "ScoreChannels.h"
#include "WavWriter.h"

#include <utility>
#include <vector>

// The renderer's command line.
namespace render
{
struct Options
{
    juce::File midiFile;           // none: the demo phrase
    juce::String preset;           // factory preset name or index, user preset name, or preset file
    juce::File stateFile, saveStateFile, savePresetFile;
    PresetFields presetFields;     // --name, --category, --author, --comment for --save-preset
    ChannelSet channels = allChannels; // --channel: the MIDI file's channels that play
    juce::File wavetable[2];       // audio files loaded as the oscillators' wavetables, after the sound
    TuningOptions tuning;          // --scl, --kbm
    std::vector<ParameterSetting> settings; // --set, in order, after the preset or state
    juce::File output;             // none: next to the MIDI file, or "tavrel-render.wav"
    juce::File allPresetsDir;
    double sampleRate = 48000.0;
    int blockSize = 512;
    double bpm = 120.0;
    bool bpmGiven = false;
    double tailSeconds = 3.0;
    SampleFormat format = SampleFormat::Int24;
    bool progress = true;
    bool help = false;
    bool listPresets = false;
    bool listParams = false;
    bool loudnessReport = false;
    juce::int64 seed = 0;          // with seedGiven: the random sources start from it
    bool seedGiven = false;
    // --mpe: the lower MPE zone over all 15 member channels (a file's own configuration can
    // still change it).
    bool mpe = false;
    // --learn CC=ID: controllers mapped to parameters for this render (and a saved state).
    std::vector<std::pair<int, juce::String>> learn;
};

// Parses the command line (without the program name). Fails with a message naming the bad argument.
juce::Result parseArguments (const juce::StringArray& args, Options& out);

juce::String usage();
} // namespace render
