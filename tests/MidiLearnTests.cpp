#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "engine/ParameterTable.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>
#include <unistd.h>

namespace
{
// Every test gets its own data folder, so no processor here reads or writes the user's defaults.
class MidiLearnTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* old = std::getenv ("XDG_DATA_HOME");
        hadOld = old != nullptr;
        oldValue = hadOld ? old : "";
        data = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tavrel-learn", "", false);
        ASSERT_TRUE (data.createDirectory().wasOk());
        setenv ("XDG_DATA_HOME", data.getFullPathName().toRawUTF8(), 1);
    }
    void TearDown() override
    {
        if (hadOld)
            setenv ("XDG_DATA_HOME", oldValue.c_str(), 1);
        else
            unsetenv ("XDG_DATA_HOME");
        data.deleteRecursively();
    }

    static juce::MemoryBlock stateOf (TavrelSynthProcessor& p)
    {
        juce::MemoryBlock mb;
        p.getStateInformation (mb);
        return mb;
    }
    static juce::MemoryBlock rootWith (const juce::var& midiMap)
    {
        TavrelSynthProcessor p;
        const auto saved = stateOf (p);
        auto root = juce::ValueTree::readFromData (saved.getData(), saved.getSize());
        if (midiMap.isVoid())
            root.removeProperty ("midiMap", nullptr);
        else
            root.setProperty ("midiMap", midiMap, nullptr);
        juce::MemoryBlock mb;
        juce::MemoryOutputStream out (mb, false);
        root.writeToStream (out);
        out.flush();
        return mb;
    }

    juce::File data;
    bool hadOld = false;
    std::string oldValue;
};

// The host's view of the parameters: values and gestures as they arrive.
struct HostLog : juce::AudioProcessorListener
{
    explicit HostLog (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostLog() override { processor.removeListener (this); }
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float v) override
    {
        values[index] = v;
        if (open[index] <= 0)
            outsideGesture = true;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++open[index]; ++gestures; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { --open[index]; }
    bool balanced() const
    {
        for (const auto& [i, n] : open)
            if (n != 0)
                return false;
        return true;
    }
    juce::AudioProcessor& processor;
    std::map<int, float> values;
    std::map<int, int> open;
    int gestures = 0;
    bool outsideGesture = false;
};

int indexOf (juce::AudioProcessor& p, const juce::String& id)
{
    for (auto* param : p.getParameters())
        if (auto* r = dynamic_cast<juce::RangedAudioParameter*> (param); r != nullptr && r->paramID == id)
            return param->getParameterIndex();
    return -1;
}
} // namespace

// A mapped controller changes what the voices play at its own sample, not at the block's start,
// and the host then sees the new value inside a gesture, with the saved state following.
TEST_F (MidiLearnTest, ControllerMovesItsParameterAtItsSampleAndTellsTheHost)
{
    testutil::ProcessorRig plain, learned;
    for (auto* rig : { &plain, &learned })
    {
        rig->set ("a_atk", 0.0f);
        rig->noteOn (0, 57);
    }
    learned.proc.midiLearn.map (20, "o1_level");
    learned.at (1000, juce::MidiMessage::controllerEvent (1, 20, 0));

    const auto a = plain.render (2048), b = learned.render (2048);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i)) << "changed before the controller, at " << i;
    EXPECT_GT (testutil::rms (a.getReadPointer (0, 1100), 900), 0.01);
    EXPECT_LT (testutil::rms (b.getReadPointer (0, 1100), 900), 0.1 * testutil::rms (a.getReadPointer (0, 1100), 900));
    EXPECT_EQ (learned.proc.apvts.getRawParameterValue ("o1_level")->load(), 0.0f);

    HostLog host (learned.proc);
    learned.proc.midiLearn.dispatchPending();
    const int index = indexOf (learned.proc, "o1_level");
    ASSERT_EQ (host.values.count (index), 1u);
    EXPECT_EQ (host.values[index], 0.0f);
    EXPECT_EQ (host.gestures, 1);
    EXPECT_FALSE (host.outsideGesture);
    EXPECT_TRUE (host.balanced());

    TavrelSynthProcessor restored;
    const auto saved = stateOf (learned.proc);
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (restored.apvts.getRawParameterValue ("o1_level")->load(), 0.0f);
    EXPECT_EQ (restored.midiLearn.toText(), "20=o1_level");
}

// However many controller moves a block holds, each parameter reaches the host once per dispatch,
// with its newest value: the queue cannot overflow.
TEST_F (MidiLearnTest, EveryMovedParameterReachesTheHostWithItsNewestValue)
{
    TavrelSynthProcessor proc;
    proc.prepareToPlay (48000.0, 512);
    const juce::StringArray ids { "f_cut", "o1_pos", "f_type", "uni_n", "lfo_sync" };
    for (int k = 0; k < ids.size(); ++k)
        proc.midiLearn.map (20 + k, ids[k]);

    juce::MidiBuffer midi;
    for (int i = 0; i < 5000; ++i)
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 20 + i % ids.size(), (i * 7) % 128), i * 512 / 5000);
    juce::AudioBuffer<float> buffer (2, 512);
    proc.processBlock (buffer, midi);

    HostLog host (proc);
    proc.midiLearn.dispatchPending();
    EXPECT_EQ (host.gestures, ids.size());
    for (int k = 0; k < ids.size(); ++k)
    {
        auto* param = proc.apvts.getParameter (ids[k]);
        const int last = ((5000 - ids.size() + k) * 7) % 128;
        EXPECT_FLOAT_EQ (param->getValue(), param->convertTo0to1 (param->convertFrom0to1 (last / 127.0f))) << ids[k];
        const float raw = param->convertFrom0to1 (last / 127.0f);
        EXPECT_NEAR (proc.apvts.getRawParameterValue (ids[k])->load(), raw, 1e-5f * std::max (1.0f, std::abs (raw))) << ids[k];
    }
}

// A controller that moves again while the host is being told of its last move keeps its newer
// value in the voices: telling the host never writes the older value back over it.
TEST_F (MidiLearnTest, TellingTheHostNeverPutsAnOlderValueBack)
{
    TavrelSynthProcessor proc;
    ASSERT_TRUE (proc.midiLearn.map (20, "f_cut"));
    proc.midiLearn.handleController (20, 10);

    // The audio thread's next move, landing in the middle of the hand-over: a listener added to the
    // parameter hears of a change before the parameter store does.
    struct MoveMidway : juce::AudioProcessorParameter::Listener
    {
        explicit MoveMidway (MidiLearn& l) : learn (l) {}
        void parameterValueChanged (int, float) override
        {
            if (calls++ == 0)
                learn.handleController (20, 100);
        }
        void parameterGestureChanged (int, bool) override {}
        MidiLearn& learn;
        int calls = 0;
    } midway (proc.midiLearn);
    auto* param = proc.apvts.getParameter ("f_cut");
    param->addListener (&midway);
    HostLog host (proc);
    proc.midiLearn.dispatchPending();
    param->removeListener (&midway);

    const float newest = param->convertFrom0to1 (100 / 127.0f);
    EXPECT_NEAR (proc.apvts.getRawParameterValue ("f_cut")->load(), newest, 1e-3f * newest);
    EXPECT_NEAR (param->convertFrom0to1 (host.values[indexOf (proc, "f_cut")]), newest, 1e-3f * newest);
    EXPECT_FALSE (host.outsideGesture);
    EXPECT_TRUE (host.balanced());
}

// Learning takes the next learnable controller (not the mod wheel, the pedals, or 120 and up), one
// controller per parameter; the learn becomes the default of new instances, but never of a loaded
// state, and a state without mappings has none.
TEST_F (MidiLearnTest, LearningTakesTheNextLearnableControllerAndBecomesTheDefault)
{
    TavrelSynthProcessor proc;
    proc.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    const auto send = [&] (int cc, int value)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, cc, value), 3);
        proc.processBlock (buffer, midi);
        proc.midiLearn.dispatchPending();
    };

    proc.midiLearn.map (74, "f_cut");
    proc.midiLearn.startLearning ("f_cut");
    EXPECT_EQ (proc.midiLearn.learningParameter(), "f_cut");
    for (int cc : { 1, 64, 66, 67, 120, 127 })
        send (cc, 0);
    EXPECT_EQ (proc.midiLearn.learningParameter(), "f_cut");
    EXPECT_FALSE (MidiLearn::defaultFile().exists());

    send (21, 127);
    EXPECT_EQ (proc.midiLearn.learningParameter(), "");
    EXPECT_EQ (proc.midiLearn.toText(), "21=f_cut");
    EXPECT_EQ (proc.apvts.getRawParameterValue ("f_cut")->load(), paramtable::find ("f_cut")->end);
    ASSERT_TRUE (MidiLearn::defaultFile().existsAsFile());
    EXPECT_TRUE (MidiLearn::defaultFile().isAChildOf (data));

    TavrelSynthProcessor fresh;
    EXPECT_EQ (fresh.midiLearn.toText(), "21=f_cut");

    TavrelSynthProcessor loaded;
    const auto noMap = rootWith ({});
    loaded.setStateInformation (noMap.getData(), (int) noMap.getSize());
    EXPECT_EQ (loaded.midiLearn.toText(), "");

    // Forgetting is the user's choice too, and is kept.
    proc.midiLearn.forget ("f_cut");
    EXPECT_TRUE (proc.midiLearn.isEmpty());
    EXPECT_EQ (TavrelSynthProcessor().midiLearn.toText(), "");
}

// The dispatch to the host runs on a 30 Hz timer only while there is something to dispatch: an
// instance with nothing learned (most of a project's, each with or without its window) wakes the
// message thread not at all. A mapping, a loaded one or a learn starts it; once nothing is left
// it stops, after handing over what was still on its way.
TEST_F (MidiLearnTest, DispatchRunsOnlyWhileAControllerIsMappedOrALearnWaits)
{
    TavrelSynthProcessor proc;
    proc.midiLearn.onUserEdit = nullptr;
    auto& learn = proc.midiLearn;
    const auto settled = [&learn] (bool dispatching)
    {
        for (int i = 0; i < 50 && learn.isDispatching() != dispatching; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        return learn.isDispatching() == dispatching;
    };
    EXPECT_TRUE (settled (false)) << "a new instance with nothing learned";

    learn.map (20, "f_cut");
    EXPECT_TRUE (settled (true)) << "a mapping";
    learn.handleController (20, 64);
    learn.clear();
    EXPECT_TRUE (settled (false)) << "cleared";
    EXPECT_NEAR (proc.apvts.getParameter ("f_cut")->getValue(), 64.0f / 127.0f, 0.01f) << "the last move still reached the host";

    learn.startLearning ("f_res");
    EXPECT_TRUE (settled (true)) << "a learn";
    learn.cancelLearning();
    EXPECT_TRUE (settled (false)) << "the learn cancelled";

    std::thread host ([&learn] { learn.setFromText ("21=o1_pos"); });
    host.join();
    EXPECT_TRUE (settled (true)) << "a mapping loaded on another thread";
}

// The mapping text in a state is read defensively: whatever it holds, only well-formed entries
// for real parameters survive, the last one winning.
TEST_F (MidiLearnTest, MidiMapTextIsReadDefensively)
{
    struct Case { juce::var text; const char* expected; };
    const Case cases[] = {
        { "20=f_cut;74=o1_pos", "20=f_cut;74=o1_pos" },
        { "74=o1_pos;20=f_cut", "20=f_cut;74=o1_pos" },
        { " 20 = f_cut ;", "20=f_cut" },
        { "0=mono;127=grit", "0=mono;127=grit" },
        { "66=f_cut;67=o1_pos", "66=f_cut;67=o1_pos" }, // learned before the pedals were held back
        { "", "" },
        { "128=f_cut", "" },
        { "-1=f_cut", "" },
        { "0020=f_cut", "" },
        { "20=no_such;=f_cut;20=;f_cut;;;==", "" },
        { "20=f_cut;21=f_cut", "21=f_cut" },
        { "20=f_cut;20=o1_pos", "20=o1_pos" },
        { "2e1=f_cut;0x14=f_cut", "" },
        { juce::String::repeatedString ("20=f_cut;", 20000), "" },
        { 42, "" },
        { juce::var(), "" },
    };
    TavrelSynthProcessor proc;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text.toString().substring (0, 60));
        proc.midiLearn.setFromText ("5=f_res");
        const auto state = rootWith (c.text);
        proc.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ (proc.midiLearn.toText(), c.expected);
        const auto again = stateOf (proc);
        TavrelSynthProcessor restored;
        restored.setStateInformation (again.getData(), (int) again.getSize());
        EXPECT_EQ (restored.midiLearn.toText(), c.expected);
    }
}

// A defaults file that is damaged, foreign or huge gives no mappings; a failed write says why and
// leaves the old file whole.
TEST_F (MidiLearnTest, DefaultsFileIsReadDefensivelyAndWrittenWhole)
{
    const auto file = data.getChildFile ("sub/MIDI Learn.xml");
    ASSERT_TRUE (MidiLearn::writeDefaults (file, "20=f_cut").wasOk());
    EXPECT_EQ (MidiLearn::readDefaults (file), "20=f_cut");

    const char* bad[] = { "", "<Other map=\"20=f_cut\"/>",
                          "\xff\xfe<<<<", "<a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a></a>",
                          "<TavrelMidiLearn map=\"20=f_cut\"><?x?>b</TavrelMidiLearn>" };
    const auto other = data.getChildFile ("other.xml");
    for (const char* text : bad)
    {
        other.replaceWithData (text, std::strlen (text));
        EXPECT_EQ (MidiLearn::readDefaults (other), "") << text;
    }
    other.replaceWithText (juce::String::repeatedString (" ", 100000) + "<TavrelMidiLearn map=\"20=f_cut\"/>");
    EXPECT_EQ (MidiLearn::readDefaults (other), "");

    // A folder (not empty) where the file should go cannot be replaced.
    const auto blocked = data.getChildFile ("blocked");
    ASSERT_TRUE (blocked.getChildFile ("MIDI Learn.xml/keep").create().wasOk());
    const auto r = MidiLearn::writeDefaults (blocked.getChildFile ("MIDI Learn.xml"), "20=f_cut");
    EXPECT_TRUE (r.failed());
    EXPECT_TRUE (r.getErrorMessage().contains ("MIDI Learn.xml")) << r.getErrorMessage();

    // Read-only folder: the old file stays as it was.
    const auto locked = data.getChildFile ("locked/MIDI Learn.xml");
    ASSERT_TRUE (MidiLearn::writeDefaults (locked, "20=f_cut").wasOk());
    locked.getParentDirectory().setReadOnly (true);
    EXPECT_TRUE (MidiLearn::writeDefaults (locked, "21=o1_pos").failed() || geteuid() == 0);
    locked.getParentDirectory().setReadOnly (false);
    if (geteuid() != 0)
        EXPECT_EQ (MidiLearn::readDefaults (locked), "20=f_cut");
}
