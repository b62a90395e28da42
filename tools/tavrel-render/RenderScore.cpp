#include "RenderScore.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace render
{
TempoMap TempoMap::constant (double bpm)
{
    TempoMap m;
    m.pts.front().bpm = bpm;
    return m;
}

void TempoMap::add (double seconds, double bpm)
{
    auto& last = pts.back();
    if (seconds <= last.seconds)
    {
        last.bpm = bpm;
        return;
    }
    pts.push_back ({ seconds, last.ppq + (seconds - last.seconds) * last.bpm / 60.0, bpm });
}

const TempoMap::Point& TempoMap::segmentAt (double seconds) const noexcept
{
    auto it = std::upper_bound (pts.begin(), pts.end(), seconds,
                                [] (double s, const Point& p) { return s < p.seconds; });
    return it == pts.begin() ? pts.front() : *(it - 1);
}

double TempoMap::bpmAt (double seconds) const noexcept { return segmentAt (seconds).bpm; }

double TempoMap::ppqAt (double seconds) const noexcept
{
    const auto& p = segmentAt (seconds);
    return p.ppq + (seconds - p.seconds) * p.bpm / 60.0;
}

//==============================================================================
namespace
{
// Every event of every track, each with its track's place, so that merging and sorting can keep
// the order JUCE's own merge gives events at the same time (track by track, in file order).
struct Event
{
    juce::MidiMessage message;
    double seconds = 0.0;
};

// A note struck again before its note-off gets a note-off just before it, as JUCE's
// MidiMessageSequence::updateMatchedPairs() does, but in one pass: that one walks ahead from every
// note-on, which takes quadratic time on a file of note-ons that are never released.
void releaseRestruckNotes (std::vector<juce::MidiMessage>& events)
{
    // A damaged file can hold note numbers up to 255; JUCE tells them apart, and so does this.
    const auto keyOf = [] (const juce::MidiMessage& m) { return (size_t) ((m.getChannel() - 1) * 256 + m.getNoteNumber()); };
    std::vector<bool> sounding (16 * 256, false);
    std::vector<juce::MidiMessage> out;
    out.reserve (events.size());
    for (auto& m : events)
    {
        if (m.isNoteOff())
        {
            sounding[keyOf (m)] = false;
        }
        else if (m.isNoteOn())
        {
            const auto key = keyOf (m);
            if (sounding[key])
                out.push_back (juce::MidiMessage::noteOff (m.getChannel(), m.getNoteNumber()).withTimeStamp (m.getTimeStamp()));
            sounding[key] = true;
        }
        out.push_back (std::move (m));
    }
    events.swap (out);
}

// Tick times to seconds, as juce::MidiFile::convertTimestampTicksToSeconds() computes them to the
// last bit (the same sums in the same order), but in one sweep over the events in tick order
// rather than a walk through the tempo changes for every event, which is quadratic in the file.
// `breaks` are the file's tempo and time signature events in JUCE's order: tempo changes first.
void ticksToSeconds (std::vector<Event>& events, const std::vector<juce::MidiMessage>& breaks, int timeFormat)
{
    if (timeFormat < 0)
    {
        for (auto& e : events)
            e.seconds = e.message.getTimeStamp() / (-(timeFormat >> 8) * (timeFormat & 0xff));
        return;
    }

    std::vector<size_t> order (events.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort (order.begin(), order.end(), [&] (size_t a, size_t b)
                      { return events[a].message.getTimeStamp() < events[b].message.getTimeStamp(); });

    const double tickLen = 1.0 / (timeFormat & 0x7fff);
    double lastTime = 0.0, correctedTime = 0.0, secsPerTick = 0.5 * tickLen;
    size_t next = 0;
    for (const auto i : order)
    {
        const double time = events[i].message.getTimeStamp();
        for (; next < breaks.size() && breaks[next].getTimeStamp() < time; ++next)
        {
            const auto& m = breaks[next];
            correctedTime += (m.getTimeStamp() - lastTime) * secsPerTick;
            lastTime = m.getTimeStamp();
            if (m.isTempoMetaEvent())
                secsPerTick = tickLen * m.getTempoSecondsPerQuarterNote();
        }
        events[i].seconds = correctedTime + (time - lastTime) * secsPerTick;
    }
}
} // namespace

juce::Result loadMidiFile (const juce::File& file, double defaultBpm, Score& out)
{
    if (! file.existsAsFile())
        return juce::Result::fail ("MIDI file not found: " + file.getFullPathName());
    if (file.getSize() > maxMidiFileBytes)
        return juce::Result::fail ("a MIDI file over " + juce::String (maxMidiFileBytes / (1024 * 1024))
                                   + " MB is not an arrangement this renders: " + file.getFullPathName());

    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return juce::Result::fail ("cannot read " + file.getFullPathName() + ": " + in.getStatus().getErrorMessage());
    return loadMidi (in, file.getFullPathName(), defaultBpm, out);
}

juce::Result loadMidi (juce::InputStream& in, const juce::String& name, double defaultBpm, Score& out)
{
    // JUCE's reader parses each track in one pass; what it does after that (matching note-offs,
    // converting ticks to seconds, merging the tracks) is done here, in linear or n log n time.
    juce::MidiFile midi;
    int type = -1;
    if (! midi.readFrom (in, false, &type) || midi.getNumTracks() == 0)
        return juce::Result::fail ("not a valid standard MIDI file: " + name);
    if (type != 0 && type != 1)
        return juce::Result::fail ("MIDI file type " + juce::String (type) + " is not supported (only types 0 and 1): " + name);

    const int timeFormat = midi.getTimeFormat();
    if (timeFormat == 0)
        return juce::Result::fail ("corrupt MIDI file (zero time division): " + name);

    // Track by track, in file order: the order JUCE merges events of the same time in.
    std::vector<Event> events;
    std::vector<juce::MidiMessage> tempos, signatures;
    for (int t = 0; t < midi.getNumTracks(); ++t)
    {
        std::vector<juce::MidiMessage> track;
        for (const auto* e : *midi.getTrack (t))
            track.push_back (e->message);
        releaseRestruckNotes (track);
        for (auto& m : track)
        {
            if (m.isTempoMetaEvent())
                tempos.push_back (m);
            else if (m.isTimeSignatureMetaEvent())
                signatures.push_back (m);
            events.push_back ({ std::move (m), 0.0 });
        }
    }
    const bool fileHasTempo = ! tempos.empty();
    const auto byTime = [] (const juce::MidiMessage& a, const juce::MidiMessage& b) { return a.getTimeStamp() < b.getTimeStamp(); };
    std::stable_sort (tempos.begin(), tempos.end(), byTime);
    std::stable_sort (signatures.begin(), signatures.end(), byTime);
    std::vector<juce::MidiMessage> breaks;
    breaks.reserve (tempos.size() + signatures.size());
    std::merge (tempos.begin(), tempos.end(), signatures.begin(), signatures.end(), std::back_inserter (breaks), byTime);

    ticksToSeconds (events, breaks, timeFormat);
    for (auto& e : events)
        e.message.setTimeStamp (e.seconds);
    std::stable_sort (events.begin(), events.end(), [] (const Event& a, const Event& b) { return a.seconds < b.seconds; });

    Score score;
    score.hasTempoMap = fileHasTempo;
    score.tempo = TempoMap::constant (defaultBpm);
    if (fileHasTempo && timeFormat > 0)
    {
        score.tempo = TempoMap::constant (120.0); // MIDI's tempo until the first tempo event
        for (const auto& e : events)
            if (e.message.isTempoMetaEvent())
                if (const double spq = e.message.getTempoSecondsPerQuarterNote(); spq > 0.0)
                    score.tempo.add (e.seconds, 60.0 / spq);
    }
    // A file without tempo events was converted at the MIDI default of 120 BPM; it plays at the
    // requested tempo instead.
    const double stretch = (! fileHasTempo && timeFormat > 0) ? 120.0 / defaultBpm : 1.0;

    std::vector<juce::MidiMessage> merged;
    merged.reserve (events.size());
    for (auto& e : events)
    {
        if (stretch != 1.0)
            e.message.setTimeStamp (e.message.getTimeStamp() * stretch);
        merged.push_back (std::move (e.message));
    }
    releaseRestruckNotes (merged);

    // Meta events (tempo, names, end of track) are not for the synth, but an end-of-track marker
    // still says how long the piece is.
    double length = 0.0;
    for (const auto& m : merged)
    {
        if (! std::isfinite (m.getTimeStamp()) || m.getTimeStamp() < 0.0)
            return juce::Result::fail ("corrupt MIDI file (bad event time): " + name);
        length = juce::jmax (length, m.getTimeStamp());
        if (! m.isMetaEvent() && ! m.isSysEx())
            score.events.addEvent (m); // in time order: each lands at the end
    }
    score.lengthSeconds = length;
    out = std::move (score);
    return juce::Result::ok();
}

Score demoPhrase (double bpm)
{
    Score s;
    s.tempo = TempoMap::constant (bpm);
    const double spb = 60.0 / bpm;

    auto note = [&] (int key, double beat, double beats, float velocity)
    {
        s.events.addEvent (juce::MidiMessage::noteOn (1, key, velocity), beat * spb);
        s.events.addEvent (juce::MidiMessage::noteOff (1, key), (beat + beats) * spb);
    };

    // Am - F - C - G, then Am again: chord, bass on beats 1 and 3, an eighth-note melody on top.
    const int chords[5][3] = { { 57, 60, 64 }, { 53, 57, 60 }, { 55, 60, 64 }, { 55, 59, 62 }, { 57, 60, 64 } };
    const int bass[5] = { 45, 41, 36, 43, 45 };
    const int melody[4][8] = { { 69, 72, 76, 72, 74, 72, 71, 72 },
                               { 69, 72, 77, 76, 74, 72, 69, 72 },
                               { 67, 72, 76, 79, 76, 72, 74, 76 },
                               { 74, 71, 67, 71, 74, 79, 78, 76 } };

    for (int bar = 0; bar < 4; ++bar)
    {
        const double b0 = bar * 4.0;
        for (int k : chords[bar])
            note (k, b0, 3.75, 0.6f);
        note (bass[bar], b0, 1.5, 0.8f);
        note (bass[bar] + 12, b0 + 2.0, 1.5, 0.7f);
        for (int e = 0; e < 8; ++e)
            note (melody[bar][e], b0 + e * 0.5, 0.45, e % 2 == 0 ? 0.85f : 0.65f);
    }

    // The modulation wheel rises through bars three and four, then the last chord rings.
    for (int step = 0; step <= 16; ++step)
        s.events.addEvent (juce::MidiMessage::controllerEvent (1, 1, step * 6), (8.0 + step * 0.5) * spb);
    for (int k : chords[4])
        note (k, 16.0, 2.0, 0.7f);
    note (bass[4], 16.0, 2.0, 0.8f);
    note (81, 16.0, 2.0, 0.75f);
    s.events.addEvent (juce::MidiMessage::controllerEvent (1, 1, 0), 18.0 * spb);

    s.events.sort();
    s.events.updateMatchedPairs();
    s.lengthSeconds = 18.0 * spb;
    return s;
}
} // namespace render
