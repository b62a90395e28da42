/*
 * Loads Scala scale and keyboard-mapping files into the processor's tuning, renders keys through
 * ProcessorRig and measures their pitch from zero crossings. A twelve-equal file is compared
 * sample for sample with untuned output, and the tuning's state is checked through save and
 * restore, preset loads, A/B snapshots and a damaged saved scale. The command-line renderer is
 * also driven with scale and mapping arguments, once with a good scale and once with a bad one.
 */
#include <gtest/gtest.h>

#include "RenderJob.h"
#include "TempUserFolder.h"
#include "TestHelpers.h"
#include "TuningTestFiles.h"
#include "presets/PresetApply.h"

#include <cmath>
#include <cstring>
#include <sstream>

// Tuned keys measured on the processor's output, and the tuning's place in the saved state.

namespace
{
// Rate passed to every zeroCrossingHz call; the sample counts below read as seconds at it, so
// 24000 is half a second.
constexpr double kSr = 48000.0;

// Plays one key alone for half a second and measures its pitch on a plain sine.
double playedHz (testutil::ProcessorRig& rig, int key)
{
    // The note starts at the current render position, so each call plays on from wherever the
    // previous one left the rig.
    rig.noteOn (rig.rendered, key);
    const auto out = rig.render (24000);
    // Releasing the key and rendering another tenth of a second keeps this key from overlapping
    // the next call's key.
    rig.noteOff (rig.rendered, key);
    rig.render (4800);
    // The first 4800 samples (0.1 s) are skipped so the attack stays out of the window; the pitch
    // comes from the following 19200 samples.
    return testutil::zeroCrossingHz (out.getReadPointer (0) + 4800, 19200, kSr);
}

// Returns the processor's full saved state, the same bytes a host would store.
juce::MemoryBlock stateOf (TavrelSynthProcessor& p)
{
    juce::MemoryBlock m;
    p.getStateInformation (m);
    return m;
}
} // namespace

TEST (TunedRender, NineteenEqualPlaysEveryKeyWithinHalfACent)
{
    tuningfiles::Folder folder;
    testutil::ProcessorRig rig;
    ASSERT_TRUE (rig.proc.tuning.loadScale (folder.write ("19edo.scl", tuningfiles::equalScale (19))).wasOk());
    for (int key = 60; key <= 79; ++key)
    {
        // Key 60 sits at middle C, 440 × 2^(-9/12) ≈ 261.63 Hz, and each key adds a nineteenth of
        // an octave. Key 79 is 19 steps up, exactly one octave higher at ≈ 523.25 Hz.
        const double expected = 440.0 * std::exp2 (-9.0 / 12.0) * std::exp2 ((key - 60) / 19.0);
        // The deviation is measured in cents: 1200 × log2 of the ratio must stay within ±0.5.
        EXPECT_NEAR (1200.0 * std::log2 (playedHz (rig, key) / expected), 0.0, 0.5) << "key " << key;
    }
}

TEST (TunedRender, JustScaleFromAMappingAndItsUnmappedKeys)
{
    tuningfiles::Folder folder;
    testutil::ProcessorRig rig;
    ASSERT_TRUE (rig.proc.tuning.loadScale (folder.write ("just.scl", tuningfiles::justScale())).wasOk());
    ASSERT_TRUE (rig.proc.tuning.loadMapping (folder.write ("a432.kbm", tuningfiles::mapping12 (69, 69, 432.0, { 1 }))).wasOk());
    EXPECT_NEAR (1200.0 * std::log2 (playedHz (rig, 69) / 432.0), 0.0, 0.5);
    // 648 Hz is 432 × 3/2. Key 76 lies seven keys above the 432 Hz reference, and the just scale
    // puts a pure fifth there rather than an equal one.
    EXPECT_NEAR (1200.0 * std::log2 (playedHz (rig, 76) / 648.0), 0.0, 0.5);

    // Glide runs from one tuned pitch to the next: it ends on the fifth, not on an equal one.
    rig.set ("glide", 60.0f);
    // Mono makes the second key glide the single voice up from the first key's pitch instead of
    // starting a new voice.
    rig.set ("mono", 1.0f);
    rig.noteOn (rig.rendered, 69);
    rig.render (9600);
    rig.noteOn (rig.rendered, 76);
    const auto glided = rig.render (48000);
    // The window opens 0.6 s after the second key, well past a 60 ms glide, so only the pitch it
    // settled on is measured.
    EXPECT_NEAR (1200.0 * std::log2 (testutil::zeroCrossingHz (glided.getReadPointer (0) + 28800, 19200, kSr) / 648.0), 0.0, 0.5);
    rig.noteOff (rig.rendered, 69);
    rig.noteOff (rig.rendered, 76);
    rig.render (9600);
    rig.set ("glide", 0.0f);
    rig.set ("mono", 0.0f);
    rig.render (512);

    // An "x" key plays nothing and steals nothing: a held chord of eight keys sounds on unchanged.
    for (int k = 0; k < 8; ++k)
        rig.noteOn (rig.rendered, 60 + (k < 1 ? 0 : k + 1)); // 60, 62..68: all mapped
    rig.render (4800);
    // The count is taken with eight voices sounding, matching the eight notes the processor starts
    // with.
    const int held = rig.proc.getNumActiveVoices();
    EXPECT_EQ (held, 8);
    rig.noteOn (rig.rendered, 70); // degree 1: "x"
    rig.render (4800);
    EXPECT_EQ (rig.proc.getNumActiveVoices(), held);
    for (int k = 0; k < 8; ++k)
        rig.noteOff (rig.rendered, 60 + (k < 1 ? 0 : k + 1));
    rig.render (9600);
    rig.noteOn (rig.rendered, 70);
    const auto silent = rig.render (9600);
    // An unmapped key must output nothing at all, not even a quiet tone.
    EXPECT_LT (testutil::peak (silent.getReadPointer (0), silent.getNumSamples()), 1.0e-6f);
    EXPECT_EQ (rig.proc.getNumActiveVoices(), 0);
}

TEST (TunedRender, TwelveEqualFileRendersSampleIdenticalToNoTuning)
{
    tuningfiles::Folder folder;
    const auto scale = folder.write ("12edo.scl", tuningfiles::equalScale (12));
    const auto mapping = folder.write ("a440.kbm", tuningfiles::mapping12 (60, 69, 440.0));

    // Key tracking, the matrix's key source, glide, the bend and unison all read the note's pitch.
    auto render = [] (const juce::File* scl, const juce::File* kbm)
    {
        testutil::ProcessorRig rig;
        if (scl != nullptr)
            EXPECT_TRUE (rig.proc.tuning.loadScale (*scl).wasOk());
        if (kbm != nullptr)
            EXPECT_TRUE (rig.proc.tuning.loadMapping (*kbm).wasOk());
        rig.set ("o1_pos", 40.0f);
        rig.set ("f_cut", 2000.0f);
        rig.set ("f_key", 80.0f);
        rig.set ("glide", 40.0f);
        rig.set ("uni_n", 3.0f);
        rig.set ("mm0_src", 6.0f); // key
        rig.set ("mm0_dst", 1.0f);
        rig.set ("mm0_amt", 50.0f);
        // Keys start 6000 samples apart but are held for 7000, so each one overlaps the next by
        // 1000 samples and glide has a previous pitch to leave.
        int t = 0;
        for (int key : { 36, 60, 67, 71, 84, 100 })
        {
            rig.noteOn (t, key);
            rig.noteOff (t + 7000, key);
            t += 6000;
        }
        // A wheel value of 12000 lies above the centre of 8192, so the bend shifts every later
        // pitch upward.
        rig.at (15000, juce::MidiMessage::pitchWheel (1, 12000));
        return rig.render (48000);
    };
    const auto plain = render (nullptr, nullptr);
    for (const auto& withKbm : { false, true })
    {
        const auto tuned = render (&scale, withKbm ? &mapping : nullptr);
        // The comparison is byte for byte, so any rounding difference in how the file's pitches
        // are computed fails the test.
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ (std::memcmp (plain.getReadPointer (c), tuned.getReadPointer (c), sizeof (float) * 48000), 0)
                << "channel " << c << (withKbm ? " with the mapping" : "");
    }
    // Guards against both renders being silent, which would make the identical-bytes check pass
    // trivially.
    EXPECT_GT (testutil::rms (plain.getReadPointer (0), 48000), 0.01);
}

TEST (TuningState, SurvivesStateRoundTripPresetLoadsAndSnapshots)
{
    juce::MemoryBlock state;
    TuningTable table;
    {
        // The files are deleted before the state is restored, so the restore can only succeed if
        // the state carries the scale and mapping themselves and not just their paths.
        tuningfiles::Folder folder; // gone before the state is loaded again
        TavrelSynthProcessor proc;
        ASSERT_TRUE (proc.tuning.loadScale (folder.write ("just.scl", tuningfiles::justScale())).wasOk());
        ASSERT_TRUE (proc.tuning.loadMapping (folder.write ("a432.kbm", tuningfiles::mapping12 (69, 69, 432.0, { 1 }))).wasOk());
        table = *proc.tuning.currentTable();

        // A preset and the A/B snapshots are the sound; the tuning is the project's.
        applyPreset (proc, 3);
        proc.toggleAB();
        proc.copyToOtherSlot();
        proc.toggleAB();
        ASSERT_NE (proc.tuning.currentTable(), nullptr);
        // The whole TuningTable is compared as raw bytes, so every pitch entry must match exactly.
        EXPECT_EQ (std::memcmp (&table, proc.tuning.currentTable(), sizeof table), 0);
        EXPECT_EQ (proc.tuning.scaleName(), "just.scl");
        state = stateOf (proc);
    }

    TavrelSynthProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (restored.tuning.scaleName(), "just.scl");
    EXPECT_EQ (restored.tuning.mappingName(), "a432.kbm");
    ASSERT_NE (restored.tuning.currentTable(), nullptr);
    EXPECT_EQ (std::memcmp (&table, restored.tuning.currentTable(), sizeof table), 0);
    EXPECT_EQ (restored.tuning.scale().description, "Five-limit just intonation");

    // A state from before tunings (or one saved untuned) plays the standard tuning.
    TavrelSynthProcessor untuned;
    const auto plain = stateOf (untuned);
    // A processor that was never tuned writes no Tuning child at all.
    EXPECT_FALSE (juce::ValueTree::readFromData (plain.getData(), plain.getSize()).getChildWithName ("Tuning").isValid());
    restored.setStateInformation (plain.getData(), (int) plain.getSize());
    EXPECT_TRUE (restored.tuning.isStandard());
    EXPECT_EQ (restored.tuning.currentTable(), nullptr);

    // A damaged scale in a state is dropped; the mapping beside it still plays.
    auto tree = juce::ValueTree::readFromData (state.getData(), state.getSize());
    // The scale declares three notes but lists only one, which makes it invalid when the state is
    // loaded.
    tree.getChildWithName ("Tuning").setProperty ("scale", "broken\n3\n100.0\n", nullptr);
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    restored.setStateInformation (out.getData(), (int) out.getDataSize());
    EXPECT_TRUE (restored.tuning.scaleName().isEmpty());
    EXPECT_EQ (restored.tuning.mappingName(), "a432.kbm");
    ASSERT_NE (restored.tuning.currentTable(), nullptr);
    // With the scale dropped, key 69 follows the mapping's 432 Hz reference on standard steps: 69
    // + 12 × log2(432/440) ≈ 68.68.
    EXPECT_NEAR (restored.tuning.currentTable()->pitch[69], 69.0 + 12.0 * std::log2 (432.0 / 440.0), 1e-9);
}

TEST (TuningState, RendererLoadsScaleAndMappingAndRefusesABadOne)
{
    testutil::TempUserFolder user;
    tuningfiles::Folder folder;
    const auto scale = folder.write ("19edo.scl", tuningfiles::equalScale (19));
    const auto mapping = folder.write ("a432.kbm", tuningfiles::mapping12 (60, 69, 432.0, { 1 }));
    const auto state = folder.dir.getChildFile ("tuned.state");
    const auto wav = folder.dir.getChildFile ("tuned.wav");
    std::ostringstream out, err;

    // Both option forms are covered here, "--scl" followed by a separate path and "--kbm=" with
    // the path attached; 0 is the success exit code.
    ASSERT_EQ (render::run ({ "--scl", scale.getFullPathName(), "--kbm=" + mapping.getFullPathName(), "--save-state",
                              state.getFullPathName(), "--tail", "0.1", "--no-progress", "-o", wav.getFullPathName() },
                            out, err, false),
               0)
        << err.str();
    juce::MemoryBlock saved;
    ASSERT_TRUE (state.loadFileAsData (saved));
    TavrelSynthProcessor proc;
    proc.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (proc.tuning.scaleName(), "19edo.scl");
    EXPECT_EQ (proc.tuning.mappingName(), "a432.kbm");

    const auto bad = folder.write ("bad.scl", "desc\n2\n3/2\n-2/1\n");
    wav.deleteFile();
    err.str ({});
    // A scale that fails to load makes the run return 1.
    EXPECT_EQ (render::run ({ "--scl", bad.getFullPathName(), "--no-progress", "-o", wav.getFullPathName() }, out, err, false), 1);
    // The negative ratio sits on the fourth line of the file, after the description, the count and
    // 3/2, and the message must name both the file and that line.
    EXPECT_NE (err.str().find ("bad.scl, line 4: the ratio \"-2/1\" is negative"), std::string::npos) << err.str();
    // A refused scale leaves no output file behind.
    EXPECT_FALSE (wav.exists());
}
