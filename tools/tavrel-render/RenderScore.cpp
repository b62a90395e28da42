#include "RenderScore.h"

#include <algorithm>
#include <cmath>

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
juce::Result loadMidiFile (const juce::File& file, double defaultBpm, Score& out)
{
    if (! file.existsAsFile())
        return juce::Result::fail ("MIDI file not found: " + file.getFullPathName());

    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return juce::Result::fail ("cannot read " + file.getFullPathName() + ": " + in.getStatus().getErrorMessage());

    juce::MidiFile midi;
    int type = -1;
    if (! midi.readFrom (in, true, &type) || midi.getNumTracks() == 0)
        return juce::Result::fail ("not a valid standard MIDI file: " + file.getFullPathName());
    if (type != 0 && type != 1)
        return juce::Result::fail ("MIDI file type " + juce::String (type) + " is not supported (only types 0 and 1): "
                                   + file.getFullPathName());

    const int timeFormat = midi.getTimeFormat();
    if (timeFormat == 0)
        return juce::Result::fail ("corrupt MIDI file (zero time division): " + file.getFullPathName());

    juce::MidiMessageSequence tempoEvents;
    midi.findAllTempoEvents (tempoEvents);
    const bool fileHasTempo = tempoEvents.getNumEvents() > 0;

    midi.convertTimestampTicksToSeconds();

    Score score;
    score.hasTempoMap = fileHasTempo;
    score.tempo = TempoMap::constant (defaultBpm);
    if (fileHasTempo && timeFormat > 0)
    {
        score.tempo = TempoMap::constant (120.0); // MIDI's tempo until the first tempo event
        midi.findAllTempoEvents (tempoEvents); // now in seconds
        for (int i = 0; i < tempoEvents.getNumEvents(); ++i)
        {
            const auto& m = tempoEvents.getEventPointer (i)->message;
            const double spq = m.getTempoSecondsPerQuarterNote();
            if (spq > 0.0)
                score.tempo.add (m.getTimeStamp(), 60.0 / spq);
        }
    }
    // A file without tempo events was converted at the MIDI default of 120 BPM; it plays at the
    // requested tempo instead.
    const double stretch = (! fileHasTempo && timeFormat > 0) ? 120.0 / defaultBpm : 1.0;

    for (int t = 0; t < midi.getNumTracks(); ++t)
        score.events.addSequence (*midi.getTrack (t), 0.0);
    if (stretch != 1.0)
        for (auto* e : score.events)
            e->message.setTimeStamp (e->message.getTimeStamp() * stretch);
    score.events.sort();
    score.events.updateMatchedPairs();

    // Meta events (tempo, names, end of track) are not for the synth, but an end-of-track marker
    // still says how long the piece is.
    double length = 0.0;
    for (int i = score.events.getNumEvents(); --i >= 0;)
    {
        const auto& m = score.events.getEventPointer (i)->message;
        if (! std::isfinite (m.getTimeStamp()) || m.getTimeStamp() < 0.0)
            return juce::Result::fail ("corrupt MIDI file (bad event time): " + file.getFullPathName());
        length = juce::jmax (length, m.getTimeStamp());
        if (m.isMetaEvent() || m.isSysEx())
            score.events.deleteEvent (i, false);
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
