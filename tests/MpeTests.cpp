#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "RenderJob.h"

#include <cmath>

// MPE: each note on a member channel is a voice of its own whose channel's bend, pressure and
// slide act on it alone; the configuration message switches it on; and the pressure of a plain
// keyboard reaches the same source.

namespace
{
constexpr double kSr = 48000.0;

double hzOf (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }

// A sine per note through an open filter, dry, so each note is one spectral line.
struct MpeRig : testutil::ProcessorRig
{
    MpeRig()
    {
        set ("o2_on", 0.0f);
        set ("uni_n", 1.0f);
        set ("o1_level", 100.0f);
        set ("f_cut", 20000.0f);
    }

    // The lower zone over all fifteen member channels, as a controller announces it.
    void configureLowerZone (int sample = 0)
    {
        for (const auto meta : juce::MPEMessages::setLowerZone (15))
            at (sample, meta.getMessage());
    }

    double level (const juce::AudioBuffer<float>& out, double hz, int from = 4800, int length = 38400) const
    {
        return testutil::toneAmplitude (out.getReadPointer (0) + from, length, hz, kSr);
    }
};

// Centroid of one note's first 16 harmonics, in harmonics.
double centroid (const juce::AudioBuffer<float>& out, double f0)
{
    double weighted = 0.0, sum = 0.0;
    for (int k = 1; k <= 16; ++k)
    {
        const double a = testutil::toneAmplitude (out.getReadPointer (0) + 4800, 43200, f0 * k, kSr);
        weighted += k * a;
        sum += a;
    }
    return sum > 0.0 ? weighted / sum : 0.0;
}
} // namespace

// The configuration message turns MPE on (and a zone of no channels off again); a plain
// single-channel part never does, and plays as it always did.
TEST (Mpe, TheConfigurationMessageSwitchesItAndPlainMidiLeavesItOff)
{
    MpeRig rig;
    EXPECT_FALSE (rig.proc.isMpeOn());
    rig.noteOn (0, 60);
    rig.at (100, juce::MidiMessage::pitchWheel (1, 12000));
    rig.at (200, juce::MidiMessage::controllerEvent (1, 74, 100));
    rig.at (300, juce::MidiMessage::channelPressureChange (1, 90));
    // A plain bend-range RPN, as General MIDI files send it, is not a configuration.
    rig.at (400, juce::MidiMessage::controllerEvent (1, 101, 0));
    rig.at (400, juce::MidiMessage::controllerEvent (1, 100, 0));
    rig.at (400, juce::MidiMessage::controllerEvent (1, 6, 12));
    rig.render (4800);
    EXPECT_FALSE (rig.proc.isMpeOn());

    rig.configureLowerZone (rig.rendered);
    rig.render (512);
    EXPECT_TRUE (rig.proc.isMpeOn());
    EXPECT_EQ (rig.proc.getMpeMembers (true), 15);
    EXPECT_EQ (rig.proc.getMpeMembers (false), 0);

    for (const auto meta : juce::MPEMessages::setUpperZone (3))
        rig.at (rig.rendered, meta.getMessage());
    rig.render (512);
    EXPECT_EQ (rig.proc.getMpeMembers (false), 3);
    EXPECT_EQ (rig.proc.getMpeMembers (true), 11) << "JUCE's zone rules share the channels";

    for (const auto meta : juce::MPEMessages::clearAllZones())
        rig.at (rig.rendered, meta.getMessage());
    rig.render (512);
    EXPECT_FALSE (rig.proc.isMpeOn());
}

// A chord on channels 2-4: a full bend on channel 3 (48 semitones per-note range) moves its
// note alone, the master channel bends all three by the sound's Bend Range, and RPN 0 on a member
// channel sets the per-note range.
TEST (Mpe, EachChannelBendsItsOwnNoteAndTheMasterBendsThemAll)
{
    MpeRig rig;
    rig.configureLowerZone();
    const int notes[3] = { 48, 55, 60 };
    for (int i = 0; i < 3; ++i)
        rig.at (10, juce::MidiMessage::noteOn (2 + i, notes[i], 0.8f));
    rig.at (100, juce::MidiMessage::pitchWheel (3, 16383));
    const auto out = rig.render (48000);

    const double bent = notes[1] + 48.0 * 8191.0 / 8192.0;
    EXPECT_GT (rig.level (out, hzOf (notes[0])), 0.05);
    EXPECT_GT (rig.level (out, hzOf (notes[2])), 0.05);
    EXPECT_LT (rig.level (out, hzOf (notes[1])), 0.02 * rig.level (out, hzOf (notes[0]))) << "the bent note left its pitch";
    EXPECT_NEAR (rig.level (out, hzOf (bent)) / rig.level (out, hzOf (notes[0])), 1.0, 0.1) << "and sounds 48 semitones up";

    // The master wheel fully down with a Bend Range of 12: every note an octave lower, the bent one too.
    auto s = rig.proc.getSoundSettings();
    s.bendRange = 12;
    rig.proc.setSoundSettings (s);
    rig.at (rig.rendered, juce::MidiMessage::pitchWheel (1, 0));
    const auto down = rig.render (48000);
    for (double n : { (double) notes[0], bent, (double) notes[2] })
        EXPECT_GT (rig.level (down, hzOf (n - 12.0)), 0.05) << n;
    EXPECT_LT (rig.level (down, hzOf (notes[2])), 0.01) << "the top note left its pitch";

    // RPN 0 on a member channel: a per-note range of 12, so the held full bend is now an octave.
    rig.at (rig.rendered, juce::MidiMessage::pitchWheel (1, 8192));
    for (const auto meta : juce::MPEMessages::setLowerZonePerNotePitchbendRange (12))
        rig.at (rig.rendered, meta.getMessage());
    const auto octave = rig.render (48000);
    EXPECT_GT (rig.level (octave, hzOf (notes[1] + 12.0 * 8191.0 / 8192.0)), 0.05);
    EXPECT_LT (rig.level (octave, hzOf (bent)), 0.01);
}

// Pressure routed to the cutoff brightens only the note whose channel is pressed; slide routed
// to pitch moves only its own note. Outside MPE, channel pressure and polyphonic aftertouch feed
// the same source.
TEST (Mpe, PressureAndSlideActOnTheirOwnNote)
{
    const int low = 45, high = 51; // a tritone: no harmonic of one lands on the other's
    auto rigWithRoutes = []
    {
        auto rig = std::make_unique<MpeRig>();
        rig->set ("o1_pos", 100.0f); // a bright wave
        rig->set ("f_type", 1.0f);
        rig->set ("f_cut", 300.0f);
        rig->set ("f_key", 0.0f);
        SoundSettings s;
        s.routes[SoundSettings::pressure] = { 5, 60.0f }; // Cutoff
        s.routes[SoundSettings::slide] = { 3, 50.0f };    // O1 Pitch: 12 semitones at full slide
        rig->proc.setSoundSettings (s);
        return rig;
    };

    {
        auto rig = rigWithRoutes();
        rig->configureLowerZone();
        rig->at (10, juce::MidiMessage::noteOn (2, low, 0.8f));
        rig->at (10, juce::MidiMessage::noteOn (3, high, 0.8f));
        const auto before = rig->render (48000);
        rig->at (rig->rendered, juce::MidiMessage::channelPressureChange (3, 127));
        const auto pressed = rig->render (48000);
        EXPECT_GT (centroid (pressed, hzOf (high)), 1.5 * centroid (before, hzOf (high)));
        EXPECT_NEAR (centroid (pressed, hzOf (low)) / centroid (before, hzOf (low)), 1.0, 0.02);

        rig->at (rig->rendered, juce::MidiMessage::controllerEvent (2, 74, 127));
        const auto slid = rig->render (48000);
        EXPECT_GT (rig->level (slid, hzOf (low + 12.0)), 0.3 * rig->level (pressed, hzOf (low)));
        EXPECT_LT (rig->level (slid, hzOf (low)), 0.05 * rig->level (pressed, hzOf (low)));
        EXPECT_NEAR (centroid (slid, hzOf (high)) / centroid (pressed, hzOf (high)), 1.0, 0.02) << "the other note stays";
    }

    // A keyboard without MPE: channel pressure reaches its channel's notes, polyphonic aftertouch
    // its own key.
    for (const bool poly : { false, true })
    {
        SCOPED_TRACE (poly ? "polyphonic aftertouch" : "channel pressure");
        auto rig = rigWithRoutes();
        rig->noteOn (10, high);
        const auto before = rig->render (48000);
        rig->at (rig->rendered, poly ? juce::MidiMessage::aftertouchChange (1, high, 127)
                                     : juce::MidiMessage::channelPressureChange (1, 127));
        const auto pressed = rig->render (48000);
        EXPECT_FALSE (rig->proc.isMpeOn());
        EXPECT_GT (centroid (pressed, hzOf (high)), 1.5 * centroid (before, hzOf (high)));
    }
}

// The same key on two member channels is two notes; a note-off releases only its channel's.
TEST (Mpe, ANoteOffReleasesOnlyTheNoteOfItsChannel)
{
    MpeRig rig;
    rig.configureLowerZone();
    rig.at (10, juce::MidiMessage::noteOn (2, 60, 0.8f));
    rig.at (10, juce::MidiMessage::noteOn (3, 60, 0.8f));
    rig.at (20, juce::MidiMessage::pitchWheel (3, 8192 + 8192 / 48)); // one semitone up: two lines
    rig.render (4800);
    EXPECT_EQ (rig.proc.getNumActiveVoices(), 2);

    rig.at (rig.rendered, juce::MidiMessage::noteOff (2, 60));
    rig.render (4800);
    const auto after = rig.render (48000);
    EXPECT_EQ (rig.proc.getNumActiveVoices(), 1);
    EXPECT_LT (rig.level (after, hzOf (60)), 0.01);
    EXPECT_GT (rig.level (after, hzOf (61)), 0.05);

    rig.at (rig.rendered, juce::MidiMessage::noteOff (3, 60));
    rig.render (4800);
    EXPECT_EQ (rig.proc.getNumActiveVoices(), 0);
}

// The instance's MPE setting is saved with the project (not with the sound): it survives a state
// round trip and an A/B toggle, and a project without it plays without MPE.
TEST (Mpe, TheSettingIsSavedWithTheProject)
{
    TavrelSynthProcessor proc;
    proc.setMpeZones (15, 0);
    EXPECT_TRUE (proc.isMpeOn());
    proc.toggleAB();
    EXPECT_TRUE (proc.isMpeOn());

    juce::MemoryBlock state;
    proc.getStateInformation (state);
    TavrelSynthProcessor loaded;
    loaded.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (loaded.getMpeMembers (true), 15);

    TavrelSynthProcessor fresh;
    juce::MemoryBlock old;
    fresh.getStateInformation (old);
    loaded.setStateInformation (old.getData(), (int) old.getSize());
    EXPECT_FALSE (loaded.isMpeOn());
}

// The renderer plays MPE from a file that configures it, and --mpe turns it on for one that does
// not: either way a bend on one member channel moves only its note.
TEST (Mpe, TheRendererPlaysMpeFiles)
{
    auto score = [] (bool configured)
    {
        render::Score s;
        if (configured)
            for (const auto meta : juce::MPEMessages::setLowerZone (15))
                s.events.addEvent (meta.getMessage().withTimeStamp (0.0));
        s.events.addEvent (juce::MidiMessage::noteOn (2, 57, 0.8f).withTimeStamp (0.01));
        s.events.addEvent (juce::MidiMessage::noteOn (3, 64, 0.8f).withTimeStamp (0.01));
        s.events.addEvent (juce::MidiMessage::pitchWheel (3, 16383).withTimeStamp (0.02));
        s.events.addEvent (juce::MidiMessage::noteOff (2, 57).withTimeStamp (1.0));
        s.events.addEvent (juce::MidiMessage::noteOff (3, 64).withTimeStamp (1.0));
        s.events.sort();
        s.lengthSeconds = 1.0;
        return s;
    };
    for (const auto& [configured, flag] : { std::pair { true, false }, { false, true }, { false, false } })
    {
        SCOPED_TRACE (juce::String (configured ? "configured" : "plain") + (flag ? " with --mpe" : ""));
        MpeRig rig; // for its patch and measuring
        if (flag)
            rig.proc.setMpeZones (15, 0);
        juce::AudioBuffer<float> audio (2, 48000);
        int written = 0;
        render::RenderStats stats;
        render::RenderSettings settings;
        settings.tailSeconds = 0.0;
        ASSERT_TRUE (render::renderScore (rig.proc, score (configured), settings,
                                          [&] (const juce::AudioBuffer<float>& b, int n)
                                          {
                                              for (int c = 0; c < 2; ++c)
                                                  audio.copyFrom (c, written, b, c, 0, std::min (n, 48000 - written));
                                              written += std::min (n, 48000 - written);
                                              return true;
                                          },
                                          {}, stats).wasOk());
        const bool mpe = configured || flag;
        EXPECT_GT (rig.level (audio, hzOf (57), 4800, 38400), 0.05);
        // Outside MPE, channel 3's wheel bends its note by the sound's 2 semitones.
        const double bentTo = 64.0 + (mpe ? 48.0 : 2.0) * 8191.0 / 8192.0;
        EXPECT_GT (rig.level (audio, hzOf (bentTo), 4800, 38400), 0.05);
        EXPECT_LT (rig.level (audio, hzOf (64), 4800, 38400), 0.01);
    }
}
