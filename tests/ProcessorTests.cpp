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
