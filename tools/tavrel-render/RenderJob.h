#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "RenderTuning.h"

#include <functional>
#include <utility>
#include <iosfwd>
#include <vector>

class TavrelSynthProcessor;

// The offline renderer behind tavrel-render: MIDI in, the real processor, a WAV file out.
// Everything except main() lives here so that the tests can drive each step.
namespace render
{
enum class SampleFormat { Int16, Int24, Float32 };

// Tempo as a function of time: piecewise constant, starting at 0 s.
class TempoMap
{
public:
    struct Point
    {
        double seconds = 0.0; // where this tempo starts
        double ppq = 0.0;     // the quarter-note position at that moment
        double bpm = 120.0;
    };

    static TempoMap constant (double bpm);

    // Appends a tempo change; points must arrive in time order (a change at the time of the last
    // point replaces it).
    void add (double seconds, double bpm);

    double bpmAt (double seconds) const noexcept;
    double ppqAt (double seconds) const noexcept;
    const std::vector<Point>& points() const noexcept { return pts; }

private:
    const Point& segmentAt (double seconds) const noexcept;
    std::vector<Point> pts { Point {} };
};

// What gets played: events timed in seconds, and the tempo the play head reports alongside.
struct Score
{
    juce::MidiMessageSequence events; // timestamps in seconds, sorted
    TempoMap tempo;
    double lengthSeconds = 0.0;       // time of the last event
    bool hasTempoMap = false;         // the tempo came from the file rather than from --tempo
};

// A standard MIDI file (type 0 or 1), tracks merged, ticks converted to seconds with the file's
// tempo map. A file without tempo events plays at `defaultBpm`. Fails with a readable message for
// a missing, unreadable or corrupt file.
juce::Result loadMidiFile (const juce::File& file, double defaultBpm, Score& out);

// The built-in phrase: four bars of chords, bass and a melody at `bpm`.
Score demoPhrase (double bpm);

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

// renderScore into a WAV file. The audio goes to a temporary file in the target's folder that
// replaces the target only when everything succeeded, so a failed or cancelled render leaves the
// previous file (or no file) behind, never a broken one.
juce::Result renderToWav (juce::AudioProcessor& processor, const Score& score, const RenderSettings& settings,
                          SampleFormat format, const juce::File& target, const Progress& progress, RenderStats& stats);

// Sound selection on a fresh processor. --preset names, in this order of preference, a factory
// preset by name or index, a user preset by name, or a preset file by path.
struct PresetChoice
{
    bool unusableFile = false; // a failure was a preset file that could not be used, not an unknown name
    juce::String category;     // the chosen preset's category
};
juce::Result applyPresetArgument (TavrelSynthProcessor& processor, const juce::String& nameIndexOrFile,
                                  PresetChoice* choice = nullptr);

// One --set: a parameter and its value in its own units, or one of the sound's settings that are
// not parameters (see SoundSettings::isSettingName) and its value.
struct ParameterSetting
{
    juce::String id;
    float value = 0.0f;
};

// Reads "ID=VALUE": a known parameter id and a value within its range, in its own units (a switch
// takes 0 or 1, a choice its index from 0 or its name). Fails with a message naming what is wrong.
juce::Result parseParameterSetting (const juce::String& text, ParameterSetting& out);

// Writes the processor's sound as a preset file named after the file, in this category (one of the
// preset categories, else "User").
juce::Result savePresetFile (TavrelSynthProcessor& processor, const juce::File& file, const juce::String& category);

// Every preset, one a line: factory ones as INDEX<TAB>NAME<TAB>CATEGORY, then the user's as
// user<TAB>NAME<TAB>CATEGORY.
void listPresets (std::ostream& out);
juce::Result loadStateFile (TavrelSynthProcessor& processor, const juce::File& file);
juce::Result saveStateFile (TavrelSynthProcessor& processor, const juce::File& file);

struct Options
{
    juce::File midiFile;           // none: the demo phrase
    juce::String preset;           // factory preset name or index, user preset name, or preset file
    juce::File stateFile, saveStateFile, savePresetFile;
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

// The whole tool: returns the process exit status (0 success, 1 render or file error, 2 bad usage).
// `out` gets the summary, `err` the errors and the progress bar (drawn only when `err` is a
// terminal, as the caller says).
int run (const juce::StringArray& args, std::ostream& out, std::ostream& err, bool errIsTerminal);

// Makes every running and later render stop at its next block (safe to call from a signal handler).
void requestCancel() noexcept;

// Longest render accepted, so a corrupt or hostile file cannot ask for days of audio.
constexpr double maxRenderSeconds = 3600.0;
} // namespace render
