#include <gtest/gtest.h>

#include "TestHelpers.h"

#include <cmath>

namespace
{
using testutil::ScriptedPlayHead;
using testutil::position;

void setRaw (TavrelSynthProcessor& p, const char* id, float value) { testutil::setParam (p, id, value); }

struct Processor : ::testing::Test
{
    TavrelSynthProcessor proc;
    juce::AudioBuffer<float> buffer { 2, 512 };
    juce::MidiBuffer midi;

    void SetUp() override { proc.prepareToPlay (48000.0, 512); }

    void block (int n = 512, int channels = 2)
    {
        buffer.setSize (channels, n, false, false, true);
        proc.processBlock (buffer, midi);
        midi.clear();
    }
};
} // namespace

TEST_F (Processor, TransportKeepsLastReportedValues)
{
    EXPECT_FLOAT_EQ (proc.params.hostBpm.load(), 120.0f);
    EXPECT_DOUBLE_EQ (proc.params.hostPpq.load(), -1.0);

    block(); // no play head at all
    EXPECT_FLOAT_EQ (proc.params.hostBpm.load(), 120.0f);
    EXPECT_DOUBLE_EQ (proc.params.hostPpq.load(), -1.0);
    EXPECT_FALSE (proc.params.hostPlaying.load());

    ScriptedPlayHead head;
    proc.setPlayHead (&head);
    head.next = position (140.0, 8.5, true);
    block();
    EXPECT_FLOAT_EQ (proc.params.hostBpm.load(), 140.0f);
    EXPECT_DOUBLE_EQ (proc.params.hostPpq.load(), 8.5);
    EXPECT_TRUE (proc.params.hostPlaying.load());

    head.next = position ({}, {}, false); // a position without tempo or ppq
    block();
    EXPECT_FLOAT_EQ (proc.params.hostBpm.load(), 140.0f);
    EXPECT_DOUBLE_EQ (proc.params.hostPpq.load(), -1.0);
    EXPECT_FALSE (proc.params.hostPlaying.load());

    head.next = position (90.0, 1.0, true);
    block();
    head.next = {}; // no position at all: everything stays
    block();
    EXPECT_FLOAT_EQ (proc.params.hostBpm.load(), 90.0f);
    EXPECT_DOUBLE_EQ (proc.params.hostPpq.load(), 1.0);
    EXPECT_TRUE (proc.params.hostPlaying.load());
    proc.setPlayHead (nullptr);
}

TEST_F (Processor, ModWheelTakesTheLastController1OnAnyChannel)
{
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 100), 400);
    midi.addEvent (juce::MidiMessage::controllerEvent (16, 1, 127), 10);
    midi.addEvent (juce::MidiMessage::controllerEvent (3, 7, 5), 500); // volume: not the wheel
    block();
    EXPECT_FLOAT_EQ (proc.params.modWheel.load(), 100.0f / 127.0f); // later in the buffer wins

    midi.addEvent (juce::MidiMessage::controllerEvent (16, 1, 127), 0);
    block();
    EXPECT_FLOAT_EQ (proc.params.modWheel.load(), 1.0f);

    block(); // no controller: the value holds
    EXPECT_FLOAT_EQ (proc.params.modWheel.load(), 1.0f);
}

TEST_F (Processor, MonoSwitchRebuildsVoicesBothWays)
{
    EXPECT_EQ (proc.getNumVoices(), 8);
    setRaw (proc, "mono", 1.0f);
    EXPECT_EQ (proc.getNumVoices(), 8); // only the block cycle rebuilds
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
    block();
    EXPECT_EQ (proc.getNumVoices(), 1);
    EXPECT_TRUE (proc.isMonoVoiceSet());
    setRaw (proc, "mono", 0.0f);
    block();
    EXPECT_EQ (proc.getNumVoices(), 8);
    EXPECT_FALSE (proc.isMonoVoiceSet());
}

TEST_F (Processor, IdleBlocksPublishKnobPositions)
{
    setRaw (proc, "o1_pos", 25.0f);
    setRaw (proc, "o2_pos", 100.0f);
    block();
    EXPECT_NEAR (proc.params.livePos[0].load(), 0.25f, 1e-6f);
    EXPECT_NEAR (proc.params.livePos[1].load(), 1.0f, 1e-6f);
}

TEST_F (Processor, BusLayoutsAndProgramInterface)
{
    using Set = juce::AudioChannelSet;
    auto layout = [] (Set out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.outputBuses.add (out);
        return l;
    };
    EXPECT_TRUE (proc.checkBusesLayoutSupported (layout (Set::stereo())));
    EXPECT_TRUE (proc.checkBusesLayoutSupported (layout (Set::mono())));
    EXPECT_FALSE (proc.checkBusesLayoutSupported (layout (Set::create5point1())));
    EXPECT_FALSE (proc.checkBusesLayoutSupported (layout (Set::quadraphonic())));
    EXPECT_EQ (proc.getBusCount (true), 0);
    EXPECT_EQ (proc.getBus (false, 0)->getName(), "Output");

    EXPECT_EQ (proc.getNumPrograms(), 1);
    proc.setCurrentProgram (3);
    proc.changeProgramName (0, "x");
    EXPECT_EQ (proc.getCurrentProgram(), 0);
    EXPECT_EQ (proc.getProgramName (0), "");
    EXPECT_EQ (proc.getName(), "Tavrel Synth");
    EXPECT_TRUE (proc.acceptsMidi());
    EXPECT_FALSE (proc.producesMidi());
    EXPECT_EQ (proc.getTailLengthSeconds(), 0.0);
}

TEST_F (Processor, OddBlocksAndTransportsStayFinite)
{
    ScriptedPlayHead head;
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, 1.0f), 0);
    block();

    struct Case { int samples; int channels; bool playHead; juce::Optional<juce::AudioPlayHead::PositionInfo> pos; };
    const Case cases[] = {
        { 0, 2, false, {} },
        { 1, 2, false, {} },
        { 4096, 2, false, {} },                                // longer than prepared
        { 333, 1, true, position ({}, {}, true) },             // mono, no tempo or position
        { 512, 2, true, {} },                                  // play head without a position
        { 512, 2, true, position (1.0e6, -50.0, true) },       // absurd tempo, negative position
        { 7, 1, true, position (0.0, 1.0e12, true) },
    };
    for (const auto& c : cases)
    {
        head.next = c.pos;
        proc.setPlayHead (c.playHead ? &head : nullptr);
        midi.addEvent (juce::MidiMessage::noteOn (1, 40 + c.samples % 40, 0.7f), 0);
        block (c.samples, c.channels);
        EXPECT_TRUE (testutil::allFinite (buffer)) << c.samples << " samples";
        EXPECT_EQ (proc.getReplacedVoiceSamples(), 0u) << c.samples << " samples";
        if (c.samples == 0)
        {
            EXPECT_EQ (proc.outRms.load(), 0.0f);
            EXPECT_EQ (proc.outPeakL.load(), 0.0f);
        }
        EXPECT_TRUE (std::isfinite (proc.outRms.load()));
    }
    proc.setPlayHead (nullptr);
}

// Hosts may send blocks of no samples. The on-screen keyboard's events must wait for a block with
// samples rather than vanish: a lost note-off would leave the note sounding for ever.
TEST_F (Processor, KeyboardNoteOffSurvivesAnEmptyBlock)
{
    proc.keyboardState.noteOn (1, 60, 1.0f);
    block();
    ASSERT_EQ (proc.getNumActiveVoices(), 1);

    proc.keyboardState.noteOff (1, 60, 0.0f);
    block (0);
    for (int b = 0; b < 20; ++b) // the default release is 120 ms
        block();
    EXPECT_EQ (proc.getNumActiveVoices(), 0);
}

// --- Events inside a block ---------------------------------------------------------------------

TEST (BlockEvents, NoteStartsAtItsOwnSample)
{
    for (int k : { 1, 37, 255, 511 })
    {
        testutil::ProcessorRig rig;
        rig.render (512); // notes start one block after preparation
        rig.noteOn (512 + k, 69);
        const auto out = rig.render (1024);
        int first = -1;
        for (int i = 0; i < 1024 && first < 0; ++i)
            if (out.getSample (0, i) != 0.0f || out.getSample (1, i) != 0.0f)
                first = i;
        EXPECT_EQ (first, k) << "note-on at sample " << k;
    }
}

TEST (BlockEvents, SplittingABlockAtAnEventLeavesSoundingVoicesUntouched)
{
    // The same held chord rendered twice, once with controller events (which change nothing the
    // voices hear) cutting every block at odd places: the synthesiser renders the pieces in
    // separate calls, and a voice that dropped, repeated or restarted anything at a cut would
    // leave a gap or a click there.
    auto play = [] (bool withCuts)
    {
        testutil::ProcessorRig rig;
        rig.set ("o1_table", 1.0f); // harmonics: a cut shows in every partial
        rig.set ("o1_pos", 40.0f);
        rig.set ("uni_n", 3.0f);
        rig.set ("uni_det", 15.0f);
        rig.render (512);
        for (int note : { 57, 64, 69 })
            rig.noteOn (512, note);
        if (withCuts)
            for (int block = 1; block < 12; ++block)
                for (int at : { 5, 100, 301, 302, 450 })
                    rig.at (block * 512 + at, juce::MidiMessage::controllerEvent (1, 7, 100));
        return rig.render (6144);
    };
    const auto plain = play (false), cut = play (true);
    ASSERT_GT (testutil::rms (plain.getReadPointer (0) + 2048, 4096), 0.05);
    float worst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < plain.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (plain.getSample (c, i) - cut.getSample (c, i)));
    EXPECT_LT (worst, 1e-5f);
}

// --- Wiring --------------------------------------------------------------------------------------

TEST (ProcessorWiring, OnScreenKeyboardAndHostNotesMeet)
{
    testutil::ProcessorRig rig;
    rig.render (512);

    // A key clicked on the editor's keyboard sounds from the next block on.
    rig.proc.keyboardState.noteOn (1, 69, 1.0f);
    const auto out = rig.render (24000);
    EXPECT_NEAR (testutil::semitonesBetween (testutil::zeroCrossingHz (out.getReadPointer (0) + 4800, 19200, 48000.0), 440.0),
                 0.0, 0.01);
    rig.proc.keyboardState.noteOff (1, 69, 0.0f);
    rig.render (4800);
    EXPECT_EQ (rig.proc.getNumActiveVoices(), 0);

    // A host note lights the key while it is held.
    rig.noteOn (rig.rendered + 10, 72);
    rig.render (512);
    EXPECT_TRUE (rig.proc.keyboardState.isNoteOn (1, 72));
    rig.noteOff (rig.rendered + 10, 72);
    rig.render (512);
    EXPECT_FALSE (rig.proc.keyboardState.isNoteOn (1, 72));
}

TEST (ProcessorWiring, SecondPrepareAtANewRateRetunesEveryVoice)
{
    // An instance that played at 44.1 kHz and is then prepared for 96 kHz must sound like voices
    // made for 96 kHz: every voice in tune, and its filter cutting where it should (a filter left
    // at the old rate cuts 96 / 44.1 times too high). Levels are compared relative to the lowest
    // note, which leaves the master gain out.
    // Eight notes, so every voice plays, within an octave, so no note sits on another's harmonic.
    const int notes[] = { 57, 58, 59, 60, 61, 62, 63, 64 };
    auto patch = [] (auto& rig)
    {
        rig.set ("o1_level", 30.0f); // keep the chord clear of the soft clip
        rig.set ("f_type", 1.0f);    // LP 24 at 250 Hz: the chord spans its corner
        rig.set ("f_cut", 250.0f);
    };

    testutil::ProcessorRig rig (2, 44100.0, 512);
    patch (rig);
    rig.set ("gain", -24.0f);
    for (int n : notes)
        rig.noteOn (512, n);
    rig.render (44100);
    for (int n : notes)
        rig.noteOff (rig.rendered, n);
    rig.render (44100);
    ASSERT_EQ (rig.proc.getNumActiveVoices(), 0);

    rig.proc.prepareToPlay (96000.0, 1024);
    rig.render (1024, 1024);
    for (int n : notes)
        rig.noteOn (rig.rendered, n);
    rig.render (1024, 1024);
    EXPECT_EQ (rig.proc.getNumActiveVoices(), 8);
    const auto out = rig.render (96000, 1024);

    testutil::VoiceRig reference (96000.0, 8, 1024);
    patch (reference);
    for (int n : notes)
        reference.noteOn (n);
    const auto ref = reference.render (96000, 1024);

    auto amplitude = [] (const juce::AudioBuffer<float>& b, double hz)
    { return testutil::toneAmplitude (b.getReadPointer (0) + 9600, 76800, hz, 96000.0); };
    auto hzOf = [] (int n) { return 440.0 * std::pow (2.0, (n - 69) / 12.0); };
    const double base = amplitude (out, hzOf (notes[0])), refBase = amplitude (ref, hzOf (notes[0]));
    for (int n : notes)
    {
        const double right = amplitude (out, hzOf (n));
        // A voice still running at the old rate would play 96000 / 44100 times too high.
        EXPECT_LT (amplitude (out, hzOf (n) * 96000.0 / 44100.0), 0.1 * right) << "note " << n;
        EXPECT_NEAR ((right / base) / (amplitude (ref, hzOf (n)) / refBase), 1.0, 0.05) << "note " << n;
    }
}

TEST (ProcessorWiring, MonoSwitchWhileNotesSoundStopsThemAndPlaysOnOneVoice)
{
    testutil::ProcessorRig rig;
    rig.render (512);
    for (int n : { 57, 60, 64 })
        rig.noteOn (512, n);
    rig.render (4096);
    ASSERT_EQ (rig.proc.getNumActiveVoices(), 3);

    setRaw (rig.proc, "mono", 1.0f);
    const auto cut = rig.render (512);
    EXPECT_EQ (rig.proc.getNumVoices(), 1);
    EXPECT_EQ (testutil::peak (cut.getReadPointer (0), 512), 0.0f); // every note stopped at once

    rig.noteOn (rig.rendered, 69);
    rig.noteOn (rig.rendered + 4800, 76);
    const auto mono = rig.render (24000);
    EXPECT_EQ (rig.proc.getNumActiveVoices(), 1);
    const double hz = testutil::zeroCrossingHz (mono.getReadPointer (0) + 9600, 14400, 48000.0);
    EXPECT_NEAR (testutil::semitonesBetween (hz, 440.0), 7.0, 0.02); // the newest key alone

    setRaw (rig.proc, "mono", 0.0f);
    const auto back = rig.render (512);
    EXPECT_EQ (testutil::peak (back.getReadPointer (0), 512), 0.0f);
    for (int n : { 57, 60, 64, 67 })
        rig.noteOn (rig.rendered, n);
    rig.render (2048);
    EXPECT_EQ (rig.proc.getNumVoices(), 8);
    EXPECT_EQ (rig.proc.getNumActiveVoices(), 4);
}
