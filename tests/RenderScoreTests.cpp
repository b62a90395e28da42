#include <gtest/gtest.h>

#include "RenderScore.h"

namespace
{
// The events JUCE's own steps give a file: matched note-offs, its tick-to-seconds conversion, the
// tracks merged, note-offs matched again, meta and system exclusive events left out.
std::vector<juce::MidiMessage> juceSteps (const juce::MemoryBlock& data)
{
    juce::MemoryInputStream in (data, false);
    juce::MidiFile midi;
    EXPECT_TRUE (midi.readFrom (in, true));
    midi.convertTimestampTicksToSeconds();
    juce::MidiMessageSequence events;
    for (int t = 0; t < midi.getNumTracks(); ++t)
        events.addSequence (*midi.getTrack (t), 0.0);
    events.updateMatchedPairs();
    std::vector<juce::MidiMessage> out;
    for (const auto* e : events)
        if (! e->message.isMetaEvent() && ! e->message.isSysEx())
            out.push_back (e->message);
    return out;
}
} // namespace

// The renderer reads a MIDI file in one sweep where JUCE's steps take quadratic time (see
// bench/MidiFileBench.cpp), and must still give exactly what they give: the same events in the same
// order at the same times to the last bit, through tempo and time signature changes (several at
// one tick), events of several tracks at one time, notes struck again before their note-off, and
// a file timed in SMPTE frames.
TEST (RenderScore, MidiFilesReadExactlyAsJuceReadsThem)
{
    juce::Random random (17);
    for (const bool smpte : { false, true })
    {
        SCOPED_TRACE (smpte ? "SMPTE" : "ticks per quarter note");
        juce::MidiMessageSequence tempo;
        for (int i = 0; i < 40; ++i)
        {
            const int tick = random.nextInt (4000);
            tempo.addEvent (juce::MidiMessage::tempoMetaEvent (250000 + random.nextInt (900000)), tick);
            if (i % 3 == 0)
                tempo.addEvent (juce::MidiMessage::timeSignatureMetaEvent (3 + i % 4, 4), tick);
            if (i % 5 == 0)
                tempo.addEvent (juce::MidiMessage::tempoMetaEvent (400000), tick);
        }
        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (480);
        midi.addTrack (tempo);
        for (int track = 0; track < 3; ++track)
        {
            juce::MidiMessageSequence notes;
            for (int i = 0; i < 150; ++i)
            {
                const int tick = random.nextInt (200) * 20, channel = 1 + random.nextInt (3), key = 60 + random.nextInt (5);
                notes.addEvent (juce::MidiMessage::noteOn (channel, key, 0.7f), tick);
                if (random.nextBool())
                    notes.addEvent (juce::MidiMessage::noteOff (channel, key), tick + random.nextInt (300));
                notes.addEvent (juce::MidiMessage::controllerEvent (channel, key, 10), tick); // same numbers, not a note
            }
            midi.addTrack (notes);
        }
        juce::MemoryOutputStream out;
        ASSERT_TRUE (midi.writeTo (out, 1));
        auto data = out.getMemoryBlock();
        // SMPTE timing (25 frames of 40 ticks) written into the header by hand: JUCE's own
        // setSmpteTimeFormat shifts a negative number left, which the sanitizers refuse.
        if (smpte)
        {
            data[12] = (char) 0xe7; // -25
            data[13] = 40;
        }

        juce::MemoryInputStream in (data, false);
        render::Score score;
        ASSERT_TRUE (render::loadMidi (in, "test.mid", 120.0, score).wasOk());
        const auto expected = juceSteps (data);
        ASSERT_EQ (score.events.getNumEvents(), (int) expected.size());
        int restruck = 0;
        for (int i = 0; i < (int) expected.size(); ++i)
        {
            const auto& m = score.events.getEventPointer (i)->message;
            ASSERT_EQ (m.getTimeStamp(), expected[(size_t) i].getTimeStamp()) << i;
            ASSERT_EQ (m.getDescription(), expected[(size_t) i].getDescription()) << i;
            restruck += m.isNoteOff() && m.getVelocity() == 0 ? 1 : 0;
        }
        EXPECT_GT (restruck, 100) << "the file strikes notes again before their note-off";
    }
}

// A damaged file can carry note numbers above 127 (JUCE keeps the byte as it is): such a note is
// still its own key, and never taken for a note of another channel.
TEST (RenderScore, NoteNumbersOfDamagedFilesStayApart)
{
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage (0x90, 200, 64), 0);  // channel 1, "note 200", never released
    track.addEvent (juce::MidiMessage (0x91, 72, 64), 10);  // channel 2, note 72
    track.addEvent (juce::MidiMessage (0x90, 200, 64), 20); // struck again: a note-off comes first
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (480);
    midi.addTrack (track);
    juce::MemoryOutputStream out;
    ASSERT_TRUE (midi.writeTo (out, 0));
    const auto data = out.getMemoryBlock();

    juce::MemoryInputStream in (data, false);
    render::Score score;
    ASSERT_TRUE (render::loadMidi (in, "damaged.mid", 120.0, score).wasOk());
    const auto expected = juceSteps (data);
    ASSERT_EQ (score.events.getNumEvents(), (int) expected.size());
    for (int i = 0; i < (int) expected.size(); ++i)
        EXPECT_EQ (score.events.getEventPointer (i)->message.getDescription(), expected[(size_t) i].getDescription()) << i;
}
