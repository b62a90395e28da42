/*
 * Checks that TavrelSynthesiser's voice stealing matches juce::Synthesiser. Both synths get the
 * same stub sound and stub voices and are fed one random stream of note-ons, note-offs and
 * sustain-pedal messages in 16-sample blocks. After every block, the note held by each voice is
 * compared. The stub voice's delayed release makes voices pass through held, sustained, releasing
 * and free states, so each case of the stealing choice gets exercised.
 */
#include <gtest/gtest.h>

#include "engine/TavrelSynthesiser.h"

namespace
{
// Accepts every note and channel, so any voice may take any note.
struct AnySound : juce::SynthesiserSound
{
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
};

// Holds its note until released, then rings for two more blocks, so that voices are found in
// every state the stealing choice looks at (held, sustained, released, free).
struct TailVoice : juce::SynthesiserVoice
{
    // -1 means no tail is pending; after a tail-off stop it counts the blocks left before the
    // voice frees itself.
    int tailBlocks = -1;
    bool canPlaySound (juce::SynthesiserSound*) override { return true; }
    // Any restart, a stolen voice's included, cancels a pending tail.
    void startNote (int, float, juce::SynthesiserSound*, int) override { tailBlocks = -1; }
    void stopNote (float, bool allowTailOff) override
    {
        // A hard stop frees the voice at once.
        if (allowTailOff)
            tailBlocks = 2;
        else
            clearCurrentNote();
    }
    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}
    using juce::SynthesiserVoice::renderNextBlock;
    void renderNextBlock (juce::AudioBuffer<float>&, int, int) override
    {
        // From 2, the next two blocks decrement to 1 and 0 and the third to -1, which clears the
        // note; a held voice at -1 fails the >= 0 test and is never cleared here.
        if (isVoiceActive() && tailBlocks >= 0 && --tailBlocks < 0)
            clearCurrentNote();
    }
};

// Templated so one setup serves both synthesiser classes; each synth is handed the new sound and
// voices.
template <typename Synth>
void addVoices (Synth& s, int count)
{
    s.addSound (new AnySound());
    for (int i = 0; i < count; ++i)
        s.addVoice (new TailVoice());
    s.setCurrentPlaybackSampleRate (48000.0);
}

// Lists each voice's note in voice order, -1 for a free voice, so the synths are compared voice by
// voice rather than as a set of notes.
std::vector<int> notesOf (juce::Synthesiser& s)
{
    std::vector<int> notes;
    for (int i = 0; i < s.getNumVoices(); ++i)
        notes.push_back (s.getVoice (i)->getCurrentlyPlayingNote());
    return notes;
}
} // namespace

// The allocation-free stealing must pick exactly the voice JUCE's own Synthesiser picks.
TEST (VoiceStealing, ChoosesTheSameVoicesAsJuce)
{
    for (int voices : { 1, 3, 8 })
    {
        SCOPED_TRACE (voices);
        juce::Synthesiser reference;
        TavrelSynthesiser ours;
        addVoices (reference, voices);
        addVoices (ours, voices);

        // Seeded per case, so runs repeat and both synths see the same events.
        juce::Random rng (voices);
        juce::AudioBuffer<float> buffer (2, 16);
        for (int step = 0; step < 3000; ++step)
        {
            juce::MidiBuffer midi;
            // Half the blocks start a note, three in ten release one and two in ten toggle the
            // sustain pedal (controller 64); notes from 40 to 63 make repeats and stealing
            // frequent.
            const int roll = rng.nextInt (10);
            if (roll < 5)
                midi.addEvent (juce::MidiMessage::noteOn (1, 40 + rng.nextInt (24), 0.5f), 0);
            else if (roll < 8)
                midi.addEvent (juce::MidiMessage::noteOff (1, 40 + rng.nextInt (24)), 0);
            else
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, rng.nextBool() ? 127 : 0), 0);

            reference.renderNextBlock (buffer, midi, 0, 16);
            ours.renderNextBlock (buffer, midi, 0, 16);
            // Stops at the first block where any voice differs.
            ASSERT_EQ (notesOf (ours), notesOf (reference)) << "step " << step;
        }
    }
}

// With voices to spare beyond its limit, the synthesiser chooses among the first `limit` exactly
// as JUCE's would with only that many, and never wakes the rest.
TEST (VoiceStealing, ALimitPlaysLikeThatManyVoices)
{
    for (int limit : { 1, 8, 12 })
    {
        SCOPED_TRACE (limit);
        juce::Synthesiser reference;
        TavrelSynthesiser ours;
        addVoices (reference, limit);
        // Ours holds all maxVoices voices but is limited to limit, while the reference holds
        // exactly limit.
        addVoices (ours, TavrelSynthesiser::maxVoices);
        ours.setVoiceLimit (limit);

        juce::Random rng (limit + 100);
        juce::AudioBuffer<float> buffer (2, 16);
        for (int step = 0; step < 3000; ++step)
        {
            juce::MidiBuffer midi;
            const int roll = rng.nextInt (10);
            // Channels 1 to 3 vary as well.
            const int channel = 1 + rng.nextInt (3);
            if (roll < 5)
                midi.addEvent (juce::MidiMessage::noteOn (channel, 40 + rng.nextInt (24), 0.5f), 0);
            else if (roll < 8)
                midi.addEvent (juce::MidiMessage::noteOff (channel, 40 + rng.nextInt (24)), 0);
            else
                midi.addEvent (juce::MidiMessage::controllerEvent (channel, 64, rng.nextBool() ? 127 : 0), 0);

            reference.renderNextBlock (buffer, midi, 0, 16);
            ours.renderNextBlock (buffer, midi, 0, 16);
            auto notes = notesOf (ours);
            // Voices beyond the limit must stay free.
            for (size_t i = (size_t) limit; i < notes.size(); ++i)
                ASSERT_EQ (notes[i], -1) << "voice " << i << " woke, step " << step;
            // The first limit voices must then match the reference one for one.
            notes.resize ((size_t) limit);
            ASSERT_EQ (notes, notesOf (reference)) << "step " << step;
        }
    }
}
