/*
 * Tests the command-line renderer from both ends: its library calls (loadMidiFile, renderScore,
 * renderToWav, parseArguments, state files) and the whole tool through render::run with captured
 * output. ProbeProcessor is what the library renders in several tests. It records each block's
 * play-head values and the absolute sample of each note-on, and outputs a sine computed from
 * absolute time, so written files can be checked sample by sample. The RenderTool fixture gives
 * each test a fresh temporary folder and a temporary user folder. Its `run` resets the captured
 * out and err streams before each call, so each check reads only that call's output. Most tool
 * tests render, then load the written WAV, state or preset back to see what reached it.
 */
#include <gtest/gtest.h>

#include "WavetableTestFiles.h"
#include "RenderJob.h"
#include "TempUserFolder.h"
#include "engine/PluginProcessor.h"
#include "presets/FactoryPresets.h"
#include "engine/ParameterTable.h"
#include "presets/PresetFile.h"

#include <sstream>

namespace
{
// A stand-in synth that records what the renderer feeds it and plays a known signal: a 0.5 sine
// on the left, -0.25 times it on the right, optionally turning into NaN at a given sample.
class ProbeProcessor final : public juce::AudioProcessor
{
public:
    // One record per processBlock call, taken from the play head before any audio is written.
    struct BlockInfo
    {
        // Absolute sample index of the block's first sample, from the play head's time in samples.
        juce::int64 start;
        double bpm, ppq;
        bool playing;
    };

    // A stereo output and no input: the tests read left and right separately.
    ProbeProcessor() : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)) {}

    // Absolute sample of each note-on delivered: block start plus the event's offset in the block.
    std::vector<juce::int64> noteOns;
    std::vector<BlockInfo> blocks;
    // At -1 the output stays finite. At 0 or above, every sample from that absolute index on is
    // NaN, on both channels.
    juce::int64 nanFrom = -1;

    const juce::String getName() const override { return "Probe"; }
    // The rate is kept because the sine's phase is computed from it.
    void prepareToPlay (double sr, int) override { sampleRate = sr; }
    void releaseResources() override {}
    using AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        // Relies on the renderer setting a play head whose position carries time in samples, BPM
        // and PPQ for every block; the optionals are read without checks.
        const auto pos = getPlayHead()->getPosition();
        const auto start = *pos->getTimeInSamples();
        blocks.push_back ({ start, *pos->getBpm(), *pos->getPpqPosition(), pos->getIsPlaying() });
        // Only note-ons are recorded; note-offs and controllers pass unseen.
        for (const auto meta : midi)
            if (meta.getMessage().isNoteOn())
                noteOns.push_back (start + meta.samplePosition);

        // Each sample's value depends only on its absolute index t, so block boundaries cannot
        // show in the output. At 44100 Hz the 441 Hz sine repeats every 100 samples.
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto t = start + i;
            const float v = nanFrom >= 0 && t >= nanFrom
                                ? std::numeric_limits<float>::quiet_NaN()
                                : 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 441.0 * (double) t / sampleRate);
            buffer.setSample (0, i, v);
            // The right channel is -0.5 times the left, so a NaN on the left is a NaN on the right
            // too.
            buffer.setSample (1, i, -0.5f * v);
        }
    }
    // No tail of its own, so the render's length comes from the score and the renderer's tail
    // setting.
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    // Used only if prepareToPlay was never called.
    double sampleRate = 48000.0;
};

// Each test gets its own folder and streams; nothing written by one test is seen by another.
class RenderTool : public ::testing::Test
{
protected:
    // The folder name is unused at the time it is picked. Failing to create it aborts the test
    // before any file is written.
    void SetUp() override
    {
        dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tavrel-render-test", "", false);
        ASSERT_TRUE (dir.createDirectory().wasOk());
    }
    // Removes the folder and everything rendered into it.
    void TearDown() override { dir.deleteRecursively(); }

    // Its presets() folder is where a saved preset is found by bare name, and its root is where
    // the author test later looks for a HOME-based folder.
    testutil::TempUserFolder user; // --preset and --list-presets read the user's presets

    // Both streams are emptied first, so each later check of err or out sees this call's text
    // only.
    int run (juce::StringArray args)
    {
        out.str ({});
        err.str ({});
        return render::run (args, out, err, false);
    }

    // Lists plain files only, without descending and without following links. This is enough to
    // prove that a failed render left no temporary file beside the target.
    juce::StringArray filesIn (const juce::File& folder) const
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
            names.add (f.getFileName());
        return names;
    }

    // A MIDI file at 480 ticks per quarter note, written as type 0 (one track) or type 1 (tempo
    // track plus a note track). `tempos` holds (tick, bpm) pairs; `notes` the ticks of short notes.
    juce::File writeMidi (const juce::String& name, int type, std::vector<std::pair<int, double>> tempos,
                          std::vector<int> notes, bool tempoInNoteTrack = false)
    {
        // Tempos become microseconds per quarter note: 120 BPM gives 500000, 60 gives 1000000, and
        // 240 gives 250000.
        juce::MidiMessageSequence tempoTrack, noteTrack;
        for (auto [tick, bpm] : tempos)
        {
            auto m = juce::MidiMessage::tempoMetaEvent ((int) std::lround (60.0e6 / bpm));
            (tempoInNoteTrack ? noteTrack : tempoTrack).addEvent (m, tick);
        }
        for (int tick : notes)
        {
            noteTrack.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), tick);
            // Each note lasts 120 ticks, a quarter of a beat at 480 ticks per quarter note.
            noteTrack.addEvent (juce::MidiMessage::noteOff (1, 60), tick + 120);
        }
        // For type 0 the tempo events join the note track and are sorted, so one track holds
        // everything in tick order.
        if (type == 0)
        {
            noteTrack.addSequence (tempoTrack, 0.0);
            noteTrack.sort();
            return writeTracks (name, { noteTrack });
        }
        // With tempoInNoteTrack the first track stays empty, and the tempo changes sit among the
        // notes of the second.
        return writeTracks (name, { tempoTrack, noteTrack });
    }

    // The tracks as a MIDI file at 480 ticks per quarter note: type 0 for one track, else type 1.
    juce::File writeTracks (const juce::String& name, const std::vector<juce::MidiMessageSequence>& tracks)
    {
        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (480);
        for (const auto& track : tracks)
            midi.addTrack (track);
        const auto file = dir.getChildFile (name);
        file.deleteFile(); // FileOutputStream appends
        juce::FileOutputStream stream (file);
        // Type 0 is written for one track and type 1 otherwise, matching writeMidi's two layouts.
        EXPECT_TRUE (midi.writeTo (stream, tracks.size() == 1 ? 0 : 1));
        return file;
    }

    juce::File dir;
    std::ostringstream out, err;
};

// The seconds of every note-on in the score, in the order the score stores them.
std::vector<double> noteOnTimes (const render::Score& score)
{
    std::vector<double> t;
    for (const auto* e : score.events)
        if (e->message.isNoteOn())
            t.push_back (e->message.getTimeStamp());
    return t;
}
} // namespace

// 120 BPM for two beats, 60 BPM for two beats, then 240 BPM.
TEST_F (RenderTool, MidiTempoMapSetsEventTimesAndPlayHead)
{
    // Worked times: two beats at 120 BPM take 1.0 s, so tick 960 falls at 1.0 s. Tick 1440 is one
    // beat later at 60 BPM, so 2.0 s. Tick 1920 falls at 3.0 s. Tick 2400 is one beat at 240 BPM
    // after that, so 3.25 s.
    const std::vector<std::pair<int, double>> tempos { { 0, 120.0 }, { 960, 60.0 }, { 1920, 240.0 } };
    const std::vector<int> ticks { 0, 480, 960, 1440, 1920, 2400 };
    const std::vector<double> expectedSeconds { 0.0, 0.5, 1.0, 2.0, 3.0, 3.25 };

    struct Case { const char* label; int type; bool tempoInNoteTrack; };
    // The same map in all three track layouts must give the same times.
    for (const auto& c : { Case { "type 0", 0, false }, Case { "type 1", 1, false }, Case { "type 1, tempo among notes", 1, true } })
    {
        SCOPED_TRACE (c.label);
        render::Score score;
        // The 100 BPM passed here is a fallback; the expected times show that the file's own map
        // overrides it.
        ASSERT_TRUE (render::loadMidiFile (writeMidi ("t.mid", c.type, tempos, ticks, c.tempoInNoteTrack), 100.0, score).wasOk());
        const auto times = noteOnTimes (score);
        ASSERT_EQ (times.size(), expectedSeconds.size());
        for (size_t i = 0; i < times.size(); ++i)
            EXPECT_NEAR (times[i], expectedSeconds[i], 1e-9);
        EXPECT_TRUE (score.hasTempoMap);

        // Rendered with odd blocks, every note lands on its exact sample, and the play head
        // follows the map: at 2.5 s we are 3.5 beats in at 60 BPM, at 3.5 s 6 beats in at 240.
        ProbeProcessor probe;
        // Blocks of 97 samples do not line up with any note, so note offsets inside blocks are
        // exercised.
        render::RenderSettings settings { 48000.0, 97, 0.75 };
        render::RenderStats stats;
        ASSERT_TRUE (render::renderScore (probe, score, settings, {}, {}, stats).wasOk());
        ASSERT_EQ (probe.noteOns.size(), expectedSeconds.size());
        for (size_t i = 0; i < expectedSeconds.size(); ++i)
            EXPECT_EQ (probe.noteOns[i], (juce::int64) std::llround (expectedSeconds[i] * 48000.0));

        for (const auto& [seconds, bpm, ppq] : { std::tuple { 0.25, 120.0, 0.5 }, std::tuple { 2.5, 60.0, 3.5 },
                                                 std::tuple { 3.5, 240.0, 6.0 } })
        {
            // Picks the first block that ends after the probe time, which is the block holding
            // that sample.
            const auto it = std::find_if (probe.blocks.begin(), probe.blocks.end(),
                                          [s = seconds] (const auto& b) { return b.start + 97 > (juce::int64) (s * 48000.0); });
            ASSERT_NE (it, probe.blocks.end());
            const double t = (double) it->start / 48000.0;
            EXPECT_EQ (it->bpm, bpm);
            // The block starts at or before the probe time, so its PPQ is the target minus the
            // beats in between. (t - seconds) * bpm / 60 is zero or negative.
            EXPECT_NEAR (it->ppq, ppq + (t - seconds) * bpm / 60.0, 1e-9);
            EXPECT_TRUE (it->playing);
        }
        // The last note-off is tick 2520: 3.25 s plus a quarter beat at 240 BPM, 0.0625 s, giving
        // 3.3125 s. Adding the 0.75 s tail makes 4.0625 s, which is 195000 samples.
        EXPECT_EQ (stats.samples, (juce::int64) std::ceil ((3.3125 + 0.75) * 48000.0)); // last note-off plus tail
    }
}

// A file with no tempo event is timed entirely by the BPM the caller passes.
TEST_F (RenderTool, MidiFileWithoutTempoPlaysAtRequestedTempo)
{
    render::Score score;
    ASSERT_TRUE (render::loadMidiFile (writeMidi ("plain.mid", 1, {}, { 0, 480, 1920 }), 90.0, score).wasOk());
    const auto times = noteOnTimes (score);
    ASSERT_EQ (times.size(), 3u);
    // At 90 BPM one beat of 480 ticks takes 0.667 s, and tick 1920 is four beats, 2.667 s.
    EXPECT_NEAR (times[1], 60.0 / 90.0, 1e-9);
    EXPECT_NEAR (times[2], 4 * 60.0 / 90.0, 1e-9);
    EXPECT_FALSE (score.hasTempoMap);
    // With no map, the score reports the requested tempo at any time.
    EXPECT_EQ (score.tempo.bpmAt (1.0), 90.0);
}

// Each case must fail with its status and message and leave none of the three outputs behind.
TEST_F (RenderTool, BadInputFailsClearlyAndWritesNothing)
{
    const auto garbage = dir.getChildFile ("garbage.mid");
    garbage.replaceWithText ("this is not a MIDI file at all");
    const auto empty = dir.getChildFile ("empty.mid");
    // A zero-byte file.
    empty.create();
    const auto truncated = dir.getChildFile ("truncated.mid");
    {
        juce::MemoryBlock whole;
        writeMidi ("whole.mid", 1, { { 0, 120.0 } }, { 0, 480 }).loadFileAsData (whole);
        // Keeps 20 bytes: the 14-byte header chunk and the start of the first track chunk, so the
        // file breaks inside a track.
        truncated.replaceWithData (whole.getData(), 20);
    }
    // A valid file's start, padded past the size a MIDI file may have: refused before it is read.
    const auto huge = dir.getChildFile ("huge.mid");
    {
        juce::MemoryBlock bytes;
        writeMidi ("small.mid", 0, { { 0, 120.0 } }, { 0 }).loadFileAsData (bytes);
        // The extra bytes are zeroed. Only the size makes this file invalid, and the size must be
        // refused before parsing.
        bytes.setSize ((size_t) render::maxMidiFileBytes + 1, true);
        huge.replaceWithData (bytes.getData(), bytes.getSize());
    }
    // States the plug-in itself would not load, though JUCE's own reader takes most of them.
    const auto stateFile = [this] (const char* name, const juce::MemoryBlock& bytes)
    {
        const auto f = dir.getChildFile (name);
        f.replaceWithData (bytes.getData(), bytes.getSize());
        return f.getFullPathName();
    };
    // The `xml` block holds the six characters without a terminator: text, not the binary state
    // form.
    juce::MemoryBlock saved, xml ("<xml/>", 6), wrongRoot, unknownType, deep;
    {
        TavrelSynthProcessor synth;
        // A genuine state from a default synth; its first half becomes the truncated case.
        synth.getStateInformation (saved);
        juce::MemoryOutputStream w (wrongRoot, false);
        // A well-formed binary tree whose root type is one the synth does not use.
        juce::ValueTree ("SomethingElse").writeToStream (w);
        // A root with one property whose value carries a type marker no writer produces.
        juce::MemoryOutputStream u (unknownType, false);
        // Written field by field: root type with its terminator, one property, the property name,
        // a value of 2 bytes made of a type marker and one data byte, and no children.
        u.write ("TCRoot", 7);
        u.writeCompressedInt (1);
        u.write ("isB", 4);
        u.writeCompressedInt (2);
        u.writeByte (42);
        u.writeByte (0);
        u.writeCompressedInt (0);
        // 300,000 nested children, deeper than any reader's stack.
        juce::MemoryOutputStream d (deep, false);
        // Each level writes no properties, one child, and that child's type. The two zeros at the
        // end close the innermost tree, giving a nesting 300000 deep.
        d.write ("TCRoot", 7);
        for (int level = 0; level < 300000; ++level)
        {
            d.writeCompressedInt (0);
            d.writeCompressedInt (1);
            d.write ("a", 2);
        }
        d.writeCompressedInt (0);
        d.writeCompressedInt (0);
    }
    // The first half of a valid state, so it ends in the middle of its data.
    const juce::MemoryBlock cutShort (saved.getData(), saved.getSize() / 2);
    const auto presetFile = [this] (const char* name, const juce::String& text)
    {
        const auto f = dir.getChildFile (name);
        f.replaceWithText (text);
        return f.getFullPathName();
    };
    // Each case also asks for all three outputs, so every failure must be caught before anything
    // is written.
    const auto output = dir.getChildFile ("out.wav"), savedState = dir.getChildFile ("saved.state"),
               savedPreset = dir.getChildFile ("saved.tavrelpreset");

    // In these cases 2 goes with arguments the tool refuses and 1 with files it cannot find or
    // read; `message` need only be a substring of err.
    struct Case { juce::StringArray args; int status; std::string message; };
    const Case cases[] = {
        { { "--sample-rate", "abc" }, 2, "--sample-rate" },
        { { "--sample-rate", "1000" }, 2, "--sample-rate" },
        { { "--block-size", "0" }, 2, "--block-size" },
        { { "--block-size", "12.5" }, 2, "whole number" },
        { { "--tail", "-1" }, 2, "--tail" },
        { { "--tempo" }, 2, "--tempo" },
        { { "--format", "8" }, 2, "--format" },
        { { "--bogus" }, 2, "unknown option --bogus" },
        { { "a.mid", "b.mid" }, 2, "only one MIDI file" },
        { { "--preset", "Init", "--state", "x.state" }, 2, "either --preset or --state" },
        { { dir.getChildFile ("missing.mid").getFullPathName() }, 1, "not found" },
        { { garbage.getFullPathName() }, 1, "not a valid standard MIDI file" },
        { { empty.getFullPathName() }, 1, "not a valid standard MIDI file" },
        { { truncated.getFullPathName() }, 1, "MIDI" },
        { { huge.getFullPathName() }, 1, "over 8 MB" },
        { { "--preset", "No Such Preset" }, 2, "unknown preset" },
        { { "--preset", "99999" }, 2, "out of range" },
        { { "--preset", presetFile ("cut.tavrelpreset", "<TavrelPreset format=\"1\"><PARAM") }, 1, "cut.tavrelpreset" },
        { { "--preset", presetFile ("future.tavrelpreset", "<TavrelPreset format=\"9\"/>") }, 1, "newer version" },
        { { "--preset", presetFile ("other.tavrelpreset", "<Patch/>") }, 1, "other.tavrelpreset" },
        { { "--set", "f_cut" }, 2, "ID=VALUE" },
        { { "--set", "no_such=1" }, 2, "unknown parameter id \"no_such\"" },
        { { "--set", "f_cut=loud" }, 2, "f_cut" },
        { { "--set", "f_cut=1e9" }, 2, "f_cut" },
        { { "--set", "f_cut=nan" }, 2, "f_cut" },
        { { "--set", "mono=2" }, 2, "0 or 1" },
        { { "--set", "f_type=9" }, 2, "f_type" },
        { { "--set", "f_type=Comb" }, 2, "LP 12" },
        { { "--seed", "-3" }, 2, "--seed" },
        { { "--seed", "1.5" }, 2, "whole number" },
        { { "--learn", "128=f_cut" }, 2, "--learn" },
        { { "--learn", "-1=f_cut" }, 2, "--learn" },
        { { "--learn", "20=no_such" }, 2, "--learn" },
        { { "--learn", "f_cut" }, 2, "--learn" },
        { { "--learn", "x=f_cut" }, 2, "--learn" },
        { { "--learn" }, 2, "--learn" },
        { { "--state", dir.getChildFile ("missing.state").getFullPathName() }, 1, "not found" },
        { { "--state", stateFile ("xml.state", xml) }, 1, "xml.state" },
        { { "--state", stateFile ("wrong-root.state", wrongRoot) }, 1, "wrong-root.state" },
        { { "--state", stateFile ("truncated.state", cutShort) }, 1, "truncated.state" },
        { { "--state", stateFile ("unknown-type.state", unknownType) }, 1, "unknown-type.state" },
        { { "--state", stateFile ("deep.state", deep) }, 1, "deep.state" },
        { { "--set", "f_cut=30k" }, 2, "Filter Cutoff goes from 20 to 20000 Hz" },
        { { "--set", "gain=loud" }, 2, "-24 to 12 dB" },
        { { "--set", "f_cutof=1k" }, 2, "did you mean f_cut?" },
        { { "--channel", "0" }, 2, "--channel" },
        { { "--channel", "17" }, 2, "--channel" },
        { { "--channel", "1.5" }, 2, "--channel" },
        { { "--channel", "one" }, 2, "--channel" },
        { { "--channel", "2" }, 2, "channels of a MIDI file" },
        { { "--name", "" }, 2, "--name" },
        { { "--name", juce::String::repeatedString ("x", 65) }, 2, "--name" },
        { { "--category", "Polka" }, 2, "--category \"Polka\" is not one of" },
        { { "--wavetable1", dir.getFullPathName() }, 2, "is a folder, not a file" },
        { { "--wavetable2", dir.getFullPathName() }, 2, "--wavetable2: " + dir.getFullPathName().toStdString() + " is a folder, not a file" },
        { { "--state", dir.getFullPathName() }, 2, "is a folder, not a file" },
        { { "--scl", dir.getFullPathName() }, 2, "--scl: " },
        { { "--preset", dir.getFullPathName() }, 2, "is a folder, not a file" },
        { { dir.getFullPathName() }, 2, "is a folder, not a file" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        auto args = c.args;
        // The output options come after the case's own arguments, so a refusal cannot depend on
        // option order.
        args.addArray ({ "-o", output.getFullPathName(), "--save-state", savedState.getFullPathName(), "--save-preset",
                         savedPreset.getFullPathName() });
        EXPECT_EQ (run (args), c.status);
        EXPECT_TRUE (err.str().find (c.message) != std::string::npos) << err.str();
        EXPECT_FALSE (output.exists());
        EXPECT_FALSE (savedState.exists());
        EXPECT_FALSE (savedPreset.exists());
    }
    // Help succeeds and prints its usage to out, not err.
    EXPECT_EQ (run ({ "--help" }), 0);
    EXPECT_TRUE (out.str().find ("Usage: tavrel-render") != std::string::npos);
}

// A render that fails half way (non-finite audio, a cancel) leaves the folder as it was: the
// previous file untouched or no file at all, and no temporary file behind.
TEST_F (RenderTool, FailedRenderNeverReplacesTheOutput)
{
    // A score with no events, only a length of one second.
    render::Score score;
    score.lengthSeconds = 1.0;
    // Rate 44100, blocks of 256, and a 0.5 s tail: 1.5 s of audio in all.
    const render::RenderSettings settings { 44100.0, 256, 0.5 };
    const auto target = dir.getChildFile ("take.wav");

    struct Case { const char* label; bool existing; bool nan; bool cancel; };
    for (const auto& c : { Case { "NaN, no previous file", false, true, false }, Case { "NaN, previous file", true, true, false },
                           Case { "cancelled", true, false, true } })
    {
        SCOPED_TRACE (c.label);
        target.deleteFile();
        if (c.existing)
            target.replaceWithText ("previous take");

        ProbeProcessor probe;
        // NaN from sample 30000, under one second in, so the failure comes part way through the
        // render.
        probe.nanFrom = c.nan ? 30000 : -1;
        int calls = 0;
        render::RenderStats stats;
        // The callback's result decides whether to go on. In the cancel case, calls 1 to 19 return
        // true and the 20th returns false.
        const auto r = render::renderToWav (probe, score, settings, render::SampleFormat::Int24, target,
                                            [&] (double) { return ! c.cancel || ++calls < 20; }, stats);
        EXPECT_TRUE (r.failed());
        EXPECT_TRUE (r.getErrorMessage().contains (c.nan ? "non-finite" : "cancelled")) << r.getErrorMessage();
        // Exactly the previous file or nothing: no partial WAV and no temporary file under another
        // name.
        EXPECT_EQ (filesIn (dir), c.existing ? juce::StringArray { "take.wav" } : juce::StringArray {});
        if (c.existing)
            EXPECT_EQ (target.loadFileAsString(), "previous take");
    }

    ProbeProcessor probe;
    render::RenderStats stats;
    // With no callback and finite audio, the same render succeeds and leaves just the target.
    ASSERT_TRUE (render::renderToWav (probe, score, settings, render::SampleFormat::Int24, target, {}, stats).wasOk());
    EXPECT_EQ (filesIn (dir), juce::StringArray { "take.wav" });
    // 44100 * 6 bytes is one second of 24-bit stereo; the 1.5 s render must be larger.
    EXPECT_GT (target.getSize(), 44100 * 6);
}

TEST_F (RenderTool, WritesEachWavFormatFaithfully)
{
    render::Score score;
    score.lengthSeconds = 0.2;
    const render::RenderSettings settings { 44100.0, 333, 0.1 };
    // The length the file must have, taken from the same function the renderer uses.
    const auto expectedLength = render::renderLength (score, settings);

    struct Case { render::SampleFormat format; int bits; bool isFloat; float tolerance; };
    // The tolerance is one step of the integer format. Float32 must round-trip exactly.
    for (const auto& c : { Case { render::SampleFormat::Int16, 16, false, 1.0f / 32767.0f },
                           Case { render::SampleFormat::Int24, 24, false, 1.0f / 8388607.0f },
                           Case { render::SampleFormat::Float32, 32, true, 0.0f } })
    {
        SCOPED_TRACE (c.bits);
        const auto file = dir.getChildFile ("f" + juce::String (c.bits) + ".wav");
        ProbeProcessor probe;
        render::RenderStats stats;
        ASSERT_TRUE (render::renderToWav (probe, score, settings, c.format, file, {}, stats).wasOk());
        // The left channel's sine has amplitude 0.5, so the peak reported is about 0.5.
        EXPECT_NEAR (stats.peak, 0.5f, 1e-3f);

        juce::WavAudioFormat wav;
        // The reader takes over the stream it is given and deletes it.
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->sampleRate, 44100.0);
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_EQ ((int) reader->bitsPerSample, c.bits);
        EXPECT_EQ (reader->usesFloatingPointData, c.isFloat);
        ASSERT_EQ (reader->lengthInSamples, expectedLength);

        juce::AudioBuffer<float> back (2, (int) expectedLength);
        ASSERT_TRUE (reader->read (&back, 0, (int) expectedLength, 0, true, true));
        float worst = 0.0f;
        for (int i = 0; i < back.getNumSamples(); ++i)
        {
            // The expected left sample is recomputed from its index. The right must equal -0.5
            // times it, so adding 0.5 * v should give zero.
            const float v = 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 441.0 * i / 44100.0);
            worst = juce::jmax (worst, std::abs (back.getSample (0, i) - v), std::abs (back.getSample (1, i) + 0.5f * v));
        }
        EXPECT_LE (worst, c.tolerance);
    }
}

// A state saved by --save-state and loaded with --state carries every parameter.
TEST_F (RenderTool, StateRoundTripsThroughTheTool)
{
    const auto first = dir.getChildFile ("first.state"), second = dir.getChildFile ("second.state");
    std::vector<float> expected;
    // Raw plain-range values in getParameters order; this assumes every parameter is a
    // RangedAudioParameter.
    const auto rawValues = [] (TavrelSynthProcessor& synth)
    {
        std::vector<float> v;
        for (auto* p : synth.getParameters())
            v.push_back (synth.apvts.getRawParameterValue (dynamic_cast<juce::RangedAudioParameter*> (p)->paramID)->load());
        return v;
    };
    {
        TavrelSynthProcessor synth;
        juce::Random rng (7);
        // A random normalised value on every parameter, so a parameter dropped by a round trip is
        // likely to show.
        for (auto* p : synth.getParameters())
            p->setValueNotifyingHost (rng.nextFloat());
        expected = rawValues (synth);
        ASSERT_TRUE (render::saveStateFile (synth, first).wasOk());
    }

    const auto wav = dir.getChildFile ("out.wav");
    // No MIDI file is given; the tool still renders, reports levels in dBFS on out, and saves the
    // loaded state again.
    ASSERT_EQ (run ({ "--state", first.getFullPathName(), "--save-state", second.getFullPathName(), "--tail", "0.1",
                      "--tempo", "300", "--sample-rate", "22050", "-o", wav.getFullPathName() }), 0)
        << err.str();
    EXPECT_TRUE (out.str().find ("dBFS") != std::string::npos);
    EXPECT_TRUE (wav.existsAsFile());

    TavrelSynthProcessor restored;
    ASSERT_TRUE (render::loadStateFile (restored, second).wasOk());
    const auto actual = rawValues (restored);
    ASSERT_EQ (actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_FLOAT_EQ (actual[i], expected[i]) << restored.getParameters()[(int) i]->getName (32);
}

// --learn maps controllers for the render (the file's CCs move the parameter) and --save-state
// keeps the mappings; a state loaded with --state brings its own, which --learn adds to.
TEST_F (RenderTool, LearnMapsControllersAndTheStateKeepsThem)
{
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (1, 48, 0.8f), 0);
    // Controller 1 is the mod wheel; the test shows it can be learned like any other.
    track.addEvent (juce::MidiMessage::controllerEvent (1, 1, 0), 0); // the mod wheel may be mapped, too
    track.addEvent (juce::MidiMessage::noteOff (1, 48), 960);
    const auto midiFile = writeTracks ("cc.mid", { track });
    const auto first = dir.getChildFile ("first.state"), second = dir.getChildFile ("second.state");
    const auto wav = dir.getChildFile ("out.wav").getFullPathName();
    // f_cut is given 127 and then 74. The saved text keeps 1 and 74 but not 127.
    ASSERT_EQ (run ({ midiFile.getFullPathName(), "--learn", "1=o1_level", "--learn", "127=f_cut", "--learn", "74=f_cut",
                      "--save-state", first.getFullPathName(), "--tail", "0", "-o", wav }), 0) << err.str();
    {
        TavrelSynthProcessor restored;
        ASSERT_TRUE (render::loadStateFile (restored, first).wasOk());
        // The mappings come out as number=id pairs joined by semicolons, in controller order.
        EXPECT_EQ (restored.midiLearn.toText(), "1=o1_level;74=f_cut");
    }
    ASSERT_EQ (run ({ "--state", first.getFullPathName(), "--learn", "20=o2_pos", "--save-state", second.getFullPathName(),
                      "--tail", "0", "-o", wav }), 0) << err.str();
    TavrelSynthProcessor restored;
    ASSERT_TRUE (render::loadStateFile (restored, second).wasOk());
    // The state's two mappings survive, and the new one from --learn is added to them.
    EXPECT_EQ (restored.midiLearn.toText(), "1=o1_level;20=o2_pos;74=f_cut");
}

TEST_F (RenderTool, AllPresetsWritesOneFileAndCsvRowEach)
{
    // One note at 240 BPM lasts 120 ticks, a quarter beat: 0.0625 s. That length reappears in the
    // CSV check.
    const auto midi = writeMidi ("short.mid", 0, { { 0, 240.0 } }, { 0 });
    const auto folder = dir.getChildFile ("all");
    ASSERT_EQ (run ({ midi.getFullPathName(), "--all-presets", folder.getFullPathName(), "--tail", "0.1",
                      "--sample-rate", "8000", "--format", "16" }), 0)
        << err.str();

    juce::StringArray rows;
    // A header row, then one row per factory preset.
    rows.addLines (folder.getChildFile ("presets.csv").loadFileAsString().trim());
    const auto& presets = factoryPresets();
    ASSERT_EQ (rows.size(), (int) presets.size() + 1);
    EXPECT_EQ (rows[0], "index,name,file,length_s,peak_dbfs,rms_dbfs,status");
    for (int i = 0; i < (int) presets.size(); ++i)
    {
        juce::StringArray cells;
        // Quotes are honoured, so a quoted cell holding a comma stays one cell.
        cells.addTokens (rows[i + 1], ",", "\"");
        ASSERT_EQ (cells.size(), 7) << rows[i + 1];
        EXPECT_EQ (cells[0].getIntValue(), i);
        EXPECT_EQ (cells[6], "ok");
        EXPECT_TRUE (folder.getChildFile (cells[2]).existsAsFile()) << cells[2];
        // 0.0625 s of note plus the 0.1 s tail.
        EXPECT_NEAR (cells[3].getDoubleValue(), 0.0625 + 0.1, 1e-3);
        // No preset may peak above full scale.
        EXPECT_LE (cells[4].getDoubleValue(), 0.0) << cells[1];
    }
    // The real synth sounded through the tool: "Init" plays its note well above silence.
    juce::StringArray init;
    init.addTokens (rows[1], ",", "\"");
    // Row 1 is preset 0, after the header; "-inf" would mean silence.
    EXPECT_TRUE (init[4] != "-inf" && init[4].getDoubleValue() > -30.0) << rows[1];
}

// Each preset of --all-presets plays as a render of that preset alone would, --mpe included: a
// member channel's wheel bends its note by 48 semitones, not by the sound's bend range.
TEST_F (RenderTool, AllPresetsRenderAsSingleRendersDo)
{
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (2, 60, 0.8f), 0);
    // A full upward bend on member channel 2, ten ticks after the note starts.
    track.addEvent (juce::MidiMessage::pitchWheel (2, 16383), 10);
    track.addEvent (juce::MidiMessage::noteOff (2, 60), 240);
    const auto file = writeTracks ("bend.mid", { track });

    const juce::StringArray common { file.getFullPathName(), "--mpe", "--seed", "4", "--tail", "0.1", "--sample-rate", "8000",
                                     "--format", "16" };
    // Both runs share every option, including the seed, so their output can be compared byte for
    // byte.
    auto all = common, one = common;
    const auto folder = dir.getChildFile ("all"), single = dir.getChildFile ("single.wav");
    all.addArray ({ "--all-presets", folder.getFullPathName() });
    one.addArray ({ "--preset", "0", "-o", single.getFullPathName() });
    ASSERT_EQ (run (all), 0) << err.str();
    ASSERT_EQ (run (one), 0) << err.str();

    juce::MemoryBlock a, b;
    // In the batch, files are named by a three-digit index and the preset name.
    ASSERT_TRUE (folder.getChildFile ("000-Init.wav").loadFileAsData (a) && single.loadFileAsData (b));
    EXPECT_TRUE (a == b) << "the batch's Init differs from Init rendered alone";
}

// With --seed a render repeats sample for sample; without it, fresh notes draw new random phases.
// The sound draws on every random source: unison phases, noise, sample-and-hold and the per-note
// random value, through the whole effects chain.
TEST_F (RenderTool, SeedMakesRendersRepeatable)
{
    const auto state = dir.getChildFile ("random.state");
    {
        TavrelSynthProcessor synth;
        // Plain values in each parameter's own range, turned to normalised values below.
        const std::vector<std::pair<const char*, float>> settings { { "uni_n", 7.0f },   { "noise", 30.0f },   { "lfo_shape", 4.0f },
                                                                    { "md_lp", 80.0f },  { "mm0_src", 7.0f },  { "mm0_dst", 5.0f },
                                                                    { "mm0_amt", 60.0f }, { "cho", 40.0f },    { "dly_mix", 30.0f },
                                                                    { "rev_mix", 30.0f } };
        for (auto [id, value] : settings)
        {
            auto* p = synth.apvts.getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        }
        ASSERT_TRUE (render::saveStateFile (synth, state).wasOk());
    }
    const auto render = [&] (const char* name, juce::StringArray extra)
    {
        const auto file = dir.getChildFile (name);
        juce::StringArray args { "--state", state.getFullPathName(), "--tail", "0.5", "--format", "32f", "-o", file.getFullPathName() };
        args.addArray (extra);
        EXPECT_EQ (run (args), 0) << err.str();
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    };
    const auto a = render ("a.wav", { "--seed", "7" }), b = render ("b.wav", { "--seed", "7" });
    // The render must be long enough for the comparisons that follow to mean something.
    ASSERT_GT (a.getSize(), 100000u);
    EXPECT_TRUE (a == b);
    EXPECT_FALSE (a == render ("c.wav", { "--seed", "8" }));
    // Without a seed, two renders of the same state must differ.
    EXPECT_FALSE (render ("d.wav", {}) == render ("e.wav", {}));
}

// --wavetable1/2 load an audio file after the sound is chosen; the saved state carries the table;
// a file that is no table stops the tool before anything is written, naming the file.
TEST_F (RenderTool, WavetableFilesLoadAfterTheSoundAndStayInTheState)
{
    const auto table = dir.getChildFile ("my cycle.wav");
    ASSERT_TRUE (wtfiles::write (table, wtfiles::harmonics ({ { 1, 0.5 }, { 3, 0.3 } }, 2048, 2048)));
    const auto state = dir.getChildFile ("with-table.state"), wav = dir.getChildFile ("table.wav");
    ASSERT_EQ (run ({ "--preset", "1", "--wavetable2", table.getFullPathName(), "--save-state", state.getFullPathName(),
                      "--tail", "0.1", "--tempo", "300", "-o", wav.getFullPathName() }), 0)
        << err.str();
    TavrelSynthProcessor restored;
    ASSERT_TRUE (render::loadStateFile (restored, state).wasOk());
    // The table's name is the audio file's name without its extension. --wavetable2 fills
    // oscillator index 1, and index 0 stays empty.
    EXPECT_EQ (restored.getUserWavetableName (1), "my cycle");
    EXPECT_EQ (restored.getUserWavetable (0), nullptr);

    // --save-preset keeps the table too: the preset renders the same with the audio file gone.
    const auto preset = dir.getChildFile ("with-table.tavrelpreset");
    const auto direct = dir.getChildFile ("direct.wav"), viaPreset = dir.getChildFile ("via-preset.wav");
    ASSERT_EQ (run ({ "--preset", "1", "--wavetable2", table.getFullPathName(), "--save-preset", preset.getFullPathName(),
                      "--seed", "3", "--format", "32f", "--tail", "0.1", "--tempo", "300", "-o", direct.getFullPathName() }), 0)
        << err.str();
    // The audio file is deleted, so the second render can get the table only from the preset.
    ASSERT_TRUE (table.deleteFile());
    ASSERT_EQ (run ({ "--preset", preset.getFullPathName(), "--seed", "3", "--format", "32f", "--tail", "0.1", "--tempo", "300",
                      "-o", viaPreset.getFullPathName() }), 0)
        << err.str();
    EXPECT_TRUE (preset.loadFileAsString().contains ("<WAVETABLE osc=\"2\" name=\"my cycle\""));
    juce::MemoryBlock a, b;
    ASSERT_TRUE (direct.loadFileAsData (a) && viaPreset.loadFileAsData (b));
    EXPECT_TRUE (a == b) << "the preset's render differs from the render it was saved from";

    const auto bad = dir.getChildFile ("not-audio.wav"), none = dir.getChildFile ("none.wav");
    bad.replaceWithText ("hello");
    // Status 1 for a file that exists but is not a table, with the file named in err.
    EXPECT_EQ (run ({ "--wavetable1", bad.getFullPathName(), "-o", none.getFullPathName() }), 1);
    EXPECT_TRUE (juce::String (err.str()).contains ("not-audio.wav")) << err.str();
    EXPECT_FALSE (none.exists());
}

// A sound chosen by preset and --set, saved with --save-preset, comes back by its name from the
// user folder and by its path, and is listed after the factory presets.
TEST_F (RenderTool, PresetsBySetAndSaveAndBackByNameOrFile)
{
    const auto folder = user.presets();
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto mine = folder.getChildFile ("Mine.tavrelpreset");
    const auto wav = dir.getChildFile ("out.wav");
    // The preset is found by "growl bass" in lower case, and the f_type choice by "bp 12". The
    // saved preset shows the choice as index 2.
    ASSERT_EQ (run ({ "--preset", "growl bass", "--set", "f_cut=1234.5", "--set", "f_type=bp 12", "--set", "mono=0",
                      "--set", "o2_table=3", "--save-preset", mine.getFullPathName(), "--tail", "0", "-o", wav.getFullPathName() }),
               0)
        << err.str();

    presetfile::Preset saved;
    ASSERT_TRUE (presetfile::readFile (mine, saved).wasOk());
    // The preset's name comes from the saved file's name, and its category from the preset it
    // started from.
    EXPECT_EQ (saved.name, "Mine");
    EXPECT_EQ (saved.category, "Essentials");
    // Finds the value by the id's position in the parameter table; -1 means the id is not there.
    const auto valueOf = [] (const presetfile::Preset& p, const char* id)
    {
        const auto& specs = paramtable::all();
        for (size_t i = 0; i < specs.size(); ++i)
            if (specs[i].id == id)
                return p.values[i];
        return -1.0f;
    };
    EXPECT_EQ (valueOf (saved, "f_cut"), 1234.5f);
    EXPECT_EQ (valueOf (saved, "f_type"), 2.0f);
    EXPECT_EQ (valueOf (saved, "mono"), 0.0f);
    EXPECT_EQ (valueOf (saved, "o2_table"), 3.0f);
    // A parameter that was not --set keeps the factory preset's value.
    EXPECT_EQ (valueOf (saved, "o1_table"), 4.0f) << "the rest is the factory preset's";

    // The user preset is found both by its bare name in the user folder and by its full path.
    for (const auto& form : { juce::String ("Mine"), mine.getFullPathName() })
    {
        SCOPED_TRACE (form);
        const auto again = dir.getChildFile ("again.tavrelpreset");
        ASSERT_EQ (run ({ "--preset", form, "--save-preset", again.getFullPathName(), "--tail", "0", "-o", wav.getFullPathName() }), 0)
            << err.str();
        presetfile::Preset back;
        ASSERT_TRUE (presetfile::readFile (again, back).wasOk());
        EXPECT_EQ (back.values, saved.values);
        EXPECT_EQ (back.category, "Essentials");
    }

    // A tab between index, name and category. User presets come after the factory list, with
    // "user" in place of an index.
    ASSERT_EQ (run ({ "--list-presets" }), 0);
    juce::StringArray lines;
    lines.addLines (juce::String (out.str()).trim());
    // The factory list plus the one user preset saved above.
    ASSERT_EQ (lines.size(), (int) factoryPresets().size() + 1);
    EXPECT_EQ (lines[0], "0\tInit\tEssentials");
    EXPECT_EQ (lines[15], "15\tGrowler A\tDubstep");
    EXPECT_EQ (lines[lines.size() - 1], "user\tMine\tEssentials");
}

// The sound's settings that are not parameters go through --set (and --voices), MPE through
// --mpe; a value they cannot take fails as a bad argument, naming it.
TEST_F (RenderTool, SoundSettingsAndMpeFromTheCommandLine)
{
    render::Options o;
    ASSERT_TRUE (render::parseArguments ({ "--voices", "16", "--set", "bend_range=12", "--set", "press_dst=Cutoff",
                                           "--set", "press_amt=60", "--set", "slide_dst=3", "--set", "slide_amt=-20.5", "--mpe" },
                                         o).wasOk());
    EXPECT_TRUE (o.mpe);
    // Six entries in the order given. --voices counts as a setting named "voices", and --mpe is
    // not among them.
    ASSERT_EQ (o.settings.size(), 6u);
    EXPECT_EQ (o.settings[0].id, "voices");
    EXPECT_EQ (o.settings[0].value, 16.0f);
    // The destination named "Cutoff" is stored as its index, 5.
    EXPECT_EQ (o.settings[2].value, 5.0f) << "Cutoff by name";
    EXPECT_EQ (o.settings[5].value, -20.5f);

    for (const auto& bad : { juce::StringArray { "--voices", "10" }, { "--set", "voices=64" }, { "--set", "bend_range=49" },
                             { "--set", "bend_range=2.5" }, { "--set", "press_dst=Nowhere" }, { "--set", "slide_amt=101" } })
    {
        SCOPED_TRACE (bad.joinIntoString (" "));
        render::Options ignored;
        const auto r = render::parseArguments (bad, ignored);
        EXPECT_TRUE (r.failed());
        // For --set, the id before '=' must appear in the message. For "--voices 10" the check
        // looks for the value "10".
        EXPECT_TRUE (r.getErrorMessage().contains (bad[1].upToFirstOccurrenceOf ("=", false, false).replace ("--voices", "voices")))
            << r.getErrorMessage();
    }

    // Through the whole tool: the settings reach the saved state, and --mpe the project's MPE.
    const auto state = dir.getChildFile ("s.tavrelstate");
    ASSERT_EQ (run ({ "--voices", "24", "--set", "bend_range=7", "--set", "press_dst=Reso", "--set", "press_amt=30", "--mpe",
                      "--save-state", state.getFullPathName(), "--tail", "0", "-o", dir.getChildFile ("o.wav").getFullPathName() }),
               0)
        << err.str();
    TavrelSynthProcessor proc;
    ASSERT_TRUE (render::loadStateFile (proc, state).wasOk());
    const auto s = proc.getSoundSettings();
    EXPECT_EQ (s.voices, 24);
    EXPECT_EQ (s.bendRange, 7);
    // "Reso" as a pressure destination is stored as index 6, with the amount 30.
    EXPECT_EQ (s.routes[SoundSettings::pressure], (SoundSettings::Route { 6, 30.0f }));
    EXPECT_TRUE (proc.isMpeOn());
}

// --channel renders one part of a multi-channel file: three short notes, a second apart, each on
// its own channel, and the loudness of each note's second tells which ones played. In an MPE zone
// (from --mpe, or configured by the file itself) any channel of the zone plays the whole zone, and
// a channel outside it only itself.
TEST_F (RenderTool, ChannelChoosesThePartsThatPlay)
{
    // Notes at 0 s, 1 s and 2 s (120 BPM, 480 ticks a beat), each 0.3 s long.
    const auto writeParts = [this] (const juce::String& name, std::array<int, 3> channels, int zoneMembers)
    {
        juce::MidiMessageSequence track;
        // The zone-setup messages are placed at tick 0, before any note.
        if (zoneMembers > 0)
            for (const auto meta : juce::MPEMessages::setLowerZone (zoneMembers))
                track.addEvent (meta.getMessage(), 0);
        for (int k = 0; k < 3; ++k)
        {
            // Keys 57, 69 and 81 at ticks 0, 960 and 1920. Each note-off is 288 ticks later, 0.3 s
            // at 120 BPM.
            track.addEvent (juce::MidiMessage::noteOn (channels[(size_t) k], 57 + 12 * k, 0.8f), 960 * k);
            track.addEvent (juce::MidiMessage::noteOff (channels[(size_t) k], 57 + 12 * k), 960 * k + 288);
        }
        // Links each note-on to its note-off before the track is written.
        track.updateMatchedPairs();
        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (480);
        midi.addTrack (track);
        const auto file = dir.getChildFile (name);
        file.deleteFile();
        juce::FileOutputStream stream (file);
        EXPECT_TRUE (midi.writeTo (stream, 0));
        return file;
    };
    const auto plain = writeParts ("plain.mid", { 1, 2, 3 }, 0);
    // Channel 4 lies outside the two-member zone, so its note is not played by the zone.
    const auto zoned = writeParts ("zoned.mid", { 1, 2, 4 }, 2); // lower zone: master 1, members 2 and 3

    struct Case { const char* name; juce::File midi; juce::StringArray options; std::array<bool, 3> sounds; };
    const Case cases[] = {
        { "all channels", plain, {}, { true, true, true } },
        { "channel 1", plain, { "--channel", "1" }, { true, false, false } },
        { "channel 2", plain, { "--channel", "2" }, { false, true, false } },
        { "channels 2 and 3", plain, { "--channel", "2", "--channel=3" }, { false, true, true } },
        { "a channel without notes", plain, { "--channel", "9" }, { false, false, false } },
        { "MPE, the master", plain, { "--mpe", "--channel", "1" }, { true, true, true } },
        { "MPE, one member", plain, { "--mpe", "--channel", "3" }, { true, true, true } },
        { "the file's zone, by a member", zoned, { "--channel", "3" }, { true, true, false } },
        { "outside the file's zone", zoned, { "--channel", "4" }, { false, false, true } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto wav = dir.getChildFile ("part.wav");
        auto args = c.options;
        // --channel may be repeated and also takes the "--channel=3" form.
        args.addArray ({ c.midi.getFullPathName(), "--seed", "1", "--tail", "0.5", "--format", "32f", "-o", wav.getFullPathName() });
        ASSERT_EQ (run (args), 0) << err.str();

        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (wav.createInputStream().release(), true));
        ASSERT_NE (reader, nullptr);
        const double sr = reader->sampleRate;
        // Chosen channels do not shorten the render: silence is kept up to the last note.
        ASSERT_GE (reader->lengthInSamples, (juce::int64) (2.5 * sr)) << "a part is as long as the whole piece";
        juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
        ASSERT_TRUE (reader->read (&audio, 0, audio.getNumSamples(), 0, true, true));
        for (int k = 0; k < 3; ++k)
        {
            // The middle of each note, 50 to 250 ms after it starts.
            const float rms = audio.getRMSLevel (0, (int) ((k + 0.05) * sr), (int) (0.2 * sr));
            if (c.sounds[(size_t) k])
                EXPECT_GT (rms, 0.01f) << "note " << k + 1 << " is missing";
            else
                EXPECT_LT (rms, 1.0e-4f) << "note " << k + 1 << " plays";
        }
        // The "play no notes" warning appears exactly when no note sounds.
        EXPECT_EQ (juce::String (err.str()).contains ("play no notes"), c.sounds == (std::array<bool, 3> { false, false, false }))
            << err.str();
    }
}

// --save-preset signs the preset with the author the editor remembers (beside the user's presets,
// under XDG_DATA_HOME or else ~/.local/share), and --name, --category, --author and --comment
// set those fields; without a saved preset they are refused.
TEST_F (RenderTool, SavePresetTakesTheRememberedAuthorAndTheFieldsGiven)
{
    const auto wav = dir.getChildFile ("o.wav");
    const auto save = [&] (const juce::String& fileName, juce::StringArray extra)
    {
        presetfile::Preset p;
        const auto file = dir.getChildFile (fileName);
        // The extra options come first, so each call can add fields to the same render.
        extra.addArray ({ "--preset", "Growl Bass", "--save-preset", file.getFullPathName(), "--tail", "0", "-o", wav.getFullPathName() });
        EXPECT_EQ (run (extra), 0) << err.str();
        EXPECT_TRUE (presetfile::readFile (file, p).wasOk());
        return p;
    };

    // Nothing remembered yet: no author.
    auto p = save ("Plain.tavrelpreset", {});
    EXPECT_EQ (p.name, "Plain");
    EXPECT_EQ (p.author, "");
    EXPECT_EQ (p.category, "Essentials") << "the category of the sound it came from";

    ASSERT_TRUE (user.presets().createDirectory().wasOk());
    // Stored with a trailing newline; the saved author shows that it is trimmed.
    ASSERT_TRUE (user.presets().getChildFile ("Author.txt").replaceWithText ("Ana Lima\n"));
    p = save ("Signed.tavrelpreset", {});
    EXPECT_EQ (p.author, "Ana Lima");
    EXPECT_EQ (p.comment, "");

    // The name loses its outer spaces, and the category is matched regardless of case.
    p = save ("Fields.tavrelpreset", { "--name", "  Wobble And Grind ", "--category", "rap & trap", "--author", "Bo",
                                       "--comment", "mod wheel opens it" });
    EXPECT_EQ (p.name, "Wobble And Grind");
    EXPECT_EQ (p.category, "Rap & Trap") << "in the category's own spelling";
    EXPECT_EQ (p.author, "Bo");
    EXPECT_EQ (p.comment, "mod wheel opens it");
    // An --author given on the command line is written into the preset only; the remembered file
    // stays as it was.
    EXPECT_EQ (user.presets().getChildFile ("Author.txt").loadFileAsString().trim(), "Ana Lima")
        << "an author given for one render is not remembered over the editor's";

    p = save ("Anonymous.tavrelpreset", { "--author", "" });
    EXPECT_EQ (p.author, "") << "an empty --author leaves the preset unsigned";

    // Without XDG_DATA_HOME the editor's folder is under HOME, and so is its author.
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    ::unsetenv ("XDG_DATA_HOME");
    // With XDG_DATA_HOME unset, the author is looked for under the user folder's root, which
    // serves as HOME here.
    const auto homeFolder = user.root.getChildFile (".local/share/Quillon Studios/Tavrel Synth/Presets");
    ASSERT_TRUE (homeFolder.createDirectory().wasOk());
    ASSERT_TRUE (homeFolder.getChildFile ("Author.txt").replaceWithText ("Home Author"));
    p = save ("Home.tavrelpreset", {});
    ::setenv ("XDG_DATA_HOME", xdg.toRawUTF8(), 1);
    EXPECT_EQ (p.author, "Home Author");

    // --name with no --save-preset is refused as a bad argument, naming the option it needs.
    EXPECT_EQ (run ({ "--name", "Lonely", "--tail", "0", "-o", wav.getFullPathName() }), 2);
    EXPECT_TRUE (juce::String (err.str()).contains ("--save-preset")) << err.str();
}
