#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// What the renderer plays: a MIDI file or the built-in phrase, with its tempo map.
namespace render
{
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

// loadMidiFile() on a stream; `name` names it in messages. Takes time linear in the file's size
// (n log n to merge its tracks).
juce::Result loadMidi (juce::InputStream& in, const juce::String& name, double defaultBpm, Score& out);

// Far beyond any arrangement; bounds what a file can make the renderer hold.
constexpr juce::int64 maxMidiFileBytes = 8 * 1024 * 1024;

// The built-in phrase: four bars of chords, bass and a melody at `bpm`.
Score demoPhrase (double bpm);
} // namespace render
