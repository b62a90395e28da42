#include <gtest/gtest.h>

#include "engine/ParameterTable.h"
#include "TestHelpers.h"

#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <set>
#include <vector>

namespace
{
using MovingPlayHead = testutil::ScriptedPlayHead;

// A long session at one sample rate: every parameter jumping across its whole range, notes,
// pitch bend, pedal, mod wheel and mono flips, with block sizes from 1 to 4096 against a prepared
// size of 1024. Returns the seconds rendered.
double soakSession (double sampleRate, double seconds, juce::uint32 seed)
{
    TavrelSynthProcessor proc;
    MovingPlayHead head;
    proc.setPlayHead (&head);
    proc.prepareToPlay (sampleRate, 1024);

    juce::AudioBuffer<float> storage (2, 4096);
    juce::MidiBuffer midi;
    midi.ensureSize (8192);
    const auto& params = proc.getParameters();
    juce::Random rng ((juce::int64) seed);
    std::set<std::pair<int, int>> held; // (channel, note)
    std::set<int> pedalled;
    double ppq = 0.0, bpm = 120.0;
    juce::int64 rendered = 0;
    const auto total = (juce::int64) (seconds * sampleRate);

    auto renderBlock = [&] (int n, const char* phase)
    {
        juce::AudioPlayHead::PositionInfo info;
        info.setBpm (bpm);
        info.setPpqPosition (ppq);
        info.setIsPlaying (true);
        head.next = info;
        ppq += n / sampleRate * bpm / 60.0;

        juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), 2, n);
        proc.processBlock (block, midi);
        midi.clear();
        rendered += n;
        // The output stage bounds whatever reaches it, so a voice going wild is seen only in the
        // samples the master chain's input guard had to replace.
        const auto replaced = proc.getReplacedVoiceSamples();
        EXPECT_EQ (replaced, 0u) << phase << " at " << sampleRate << " Hz, " << (double) rendered / sampleRate << " s";
        EXPECT_TRUE (testutil::allFinite (block));
        return replaced == 0;
    };

    while (rendered < total)
    {
        if (rng.nextInt (4) == 0)
            for (int k = 1 + rng.nextInt (6); --k >= 0;)
                params[rng.nextInt (params.size())]->setValueNotifyingHost (rng.nextFloat());
        if (rng.nextInt (40) == 0)
            bpm = 30.0 + rng.nextDouble() * 270.0;

        const int n = 1 + rng.nextInt (4096);
        // Events in time order, so that a note-off always follows the note-on it ends.
        std::vector<int> times ((size_t) rng.nextInt (6));
        for (auto& t : times)
            t = rng.nextInt (n);
        std::sort (times.begin(), times.end());
        for (const int at : times)
        {
            const int ch = 1 + rng.nextInt (2);
            switch (rng.nextInt (8))
            {
                case 0: case 1: case 2:
                {
                    const int note = 12 + rng.nextInt (108);
                    midi.addEvent (juce::MidiMessage::noteOn (ch, note, (juce::uint8) (1 + rng.nextInt (127))), at);
                    held.insert ({ ch, note });
                    break;
                }
                case 3: case 4:
                    if (! held.empty())
                    {
                        auto it = std::next (held.begin(), rng.nextInt ((int) held.size()));
                        midi.addEvent (juce::MidiMessage::noteOff (it->first, it->second), at);
                        held.erase (it);
                    }
                    break;
                case 5: midi.addEvent (juce::MidiMessage::pitchWheel (ch, rng.nextInt (16384)), at); break;
                case 6: midi.addEvent (juce::MidiMessage::controllerEvent (ch, 1, rng.nextInt (128)), at); break;
                default:
                {
                    const bool down = rng.nextBool();
                    midi.addEvent (juce::MidiMessage::controllerEvent (ch, 64, down ? 127 : 0), at);
                    if (down) pedalled.insert (ch); else pedalled.erase (ch);
                    break;
                }
            }
        }
        if (! renderBlock (n, "session"))
            return (double) rendered / sampleRate;
    }

    // Everything ends: keys up, pedals up. The longest release is 8 s; nothing may sound after 10.
    for (auto [ch, note] : held)
        midi.addEvent (juce::MidiMessage::noteOff (ch, note), 0);
    for (int ch = 1; ch <= 16; ++ch)
        midi.addEvent (juce::MidiMessage::controllerEvent (ch, 64, 0), 0);
    const auto end = rendered + (juce::int64) (10.0 * sampleRate);
    while (rendered < end && (proc.getNumActiveVoices() > 0 || midi.getNumEvents() > 0))
        if (! renderBlock (1024, "tail"))
            break;
    EXPECT_EQ (proc.getNumActiveVoices(), 0) << "voices stuck at " << sampleRate << " Hz";
    return (double) rendered / sampleRate;
}
} // namespace

TEST (Soak, RandomSessionsKeepEveryVoiceFiniteAndReleaseIt)
{
    // Sanitizer builds shorten the session (tools/sanitize.sh).
    const auto* env = std::getenv ("TAVREL_SOAK_SECONDS");
    const double perRate = env != nullptr ? juce::jlimit (1.0, 600.0, std::atof (env)) : 30.0;
    double audio = 0.0;
    juce::uint32 seed = 1;
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        audio += soakSession (rate, perRate, seed++);
    }
    EXPECT_GE (audio, 4 * perRate);
}

// Raw values outside a parameter's range cannot come through the host, but a corrupt state or a
// future bug could put them there: each one, too low and too high, must leave the output finite
// while notes play, the voices' sum included.
TEST (Soak, OutOfRangeRawValuesKeepTheVoicesFinite)
{
    TavrelSynthProcessor proc;
    proc.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    for (const auto& spec : paramtable::all())
    {
        auto* raw = proc.apvts.getRawParameterValue (spec.id);
        const float span = spec.end - spec.start;
        for (float value : { spec.start - 3.0f * span - 1.0f, spec.end + 3.0f * span + 1.0f })
        {
            SCOPED_TRACE (spec.id + " = " + juce::String (value));
            raw->store (value);
            for (int note : { 36, 60, 96 })
                midi.addEvent (juce::MidiMessage::noteOn (1, note, 1.0f), 0);
            for (int b = 0; b < 6; ++b)
            {
                proc.processBlock (buffer, midi);
                midi.clear();
                ASSERT_EQ (proc.getReplacedVoiceSamples(), 0u); // the voices' sum, before the guard
                ASSERT_TRUE (testutil::allFinite (buffer));
            }
            midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
        }
        raw->store (spec.defaultValue);
    }
}
