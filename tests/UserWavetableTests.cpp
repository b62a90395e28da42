#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "WavetableTestFiles.h"
#include "dsp/UserWavetable.h"
#include "engine/WavetableEncoding.h"
#include "engine/ParameterTable.h"
#include "engine/UserTableSlots.h"
#include "presets/PresetApply.h"
#include "presets/PresetWavetables.h"

#include <thread>

namespace
{
constexpr double kSr = 48000.0;
double noteHz (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }

// A voice playing a user table handed straight to it, quietly enough that the filter's
// saturation adds nothing measurable.
struct UserVoice
{
    explicit UserVoice (std::vector<float> frames) : table (wt::UserTable::build (std::move (frames)))
    {
        rig.set ("o1_level", 5.0f);
        rig.set ("f_cut", 20000.0f);
        rig.params().userTable[0].store (table.get());
    }
    std::shared_ptr<const wt::UserTable> table;
    testutil::VoiceRig rig { kSr };
};

// Strongest component within a tolerance of hz, relative to the loudest one anywhere.
struct Spectrum
{
    Spectrum (const juce::AudioBuffer<float>& out, int skip) : mag (testutil::magnitudeSpectrum (out.getReadPointer (0) + skip, order)) {}
    static constexpr int order = 15;
    double binHz() const { return kSr / (1 << order); }
    double near (double hz, double bins = 6) const
    {
        double m = 0.0;
        for (size_t k = 1; k < mag.size(); ++k)
            if (std::abs (k * binHz() - hz) <= bins * binHz())
                m = std::max (m, mag[k]);
        return m;
    }
    // Loudest component further than `bins` from every multiple of f0 in `keep` (and above 30 Hz).
    double worstOutside (double f0, std::initializer_list<int> keep, double bins = 8) const
    {
        double worst = 0.0;
        for (size_t k = 1; k < mag.size(); ++k)
        {
            const double hz = k * binHz();
            bool kept = hz < 30.0;
            for (int h : keep)
                kept = kept || std::abs (hz - h * f0) <= bins * binHz();
            if (! kept)
                worst = std::max (worst, mag[k]);
        }
        return worst;
    }
    std::vector<double> mag;
};
} // namespace

// A cycle of sin x + sin 3x plays its two partials at one level and nothing else.
TEST (UserWavetablePlay, SingleCyclePlaysItsPartialsAndNothingElse)
{
    UserVoice v (wtfiles::harmonics ({ { 1, 0.5 }, { 3, 0.5 } }, 2048, 2048));
    const int note = 57; // 220 Hz
    v.rig.noteOn (note);
    const auto out = v.rig.render (4800 + (1 << Spectrum::order));
    const Spectrum s (out, 4800);
    const double f0 = noteHz (note);
    // Levels read at the partials' exact frequencies (a bin's peak would depend on where it falls).
    const float* x = out.getReadPointer (0) + 4800;
    const double one = testutil::toneAmplitude (x, 1 << Spectrum::order, f0, kSr);
    const double three = testutil::toneAmplitude (x, 1 << Spectrum::order, 3 * f0, kSr);
    EXPECT_NEAR (testutil::toDb (three / one), 0.0, 0.1);
    EXPECT_LT (testutil::toDb (s.worstOutside (f0, { 1, 3 }) / s.near (f0)), -60.0);
}

// Pos sweeps the table end to end: the first frame at 0, the last at 100.
TEST (UserWavetablePlay, PosSweepsFromFirstToLastFrame)
{
    UserVoice v (wtfiles::concat (wtfiles::harmonics ({ { 1, 0.5 } }, 2048, 2048), wtfiles::harmonics ({ { 2, 0.5 } }, 2048, 2048)));
    const int note = 48;
    for (const auto& [pos, ratio] : { std::pair { 0.0f, 1.0 }, std::pair { 100.0f, 2.0 } })
    {
        v.rig.set ("o1_pos", pos);
        v.rig.noteOn (note);
        const auto out = v.rig.render ((int) kSr / 4);
        EXPECT_NEAR (testutil::semitonesBetween (testutil::zeroCrossingHz (out.getReadPointer (0) + 2400, 9600, kSr),
                                                 noteHz (note) * ratio), 0.0, 0.02) << "pos " << pos;
        v.rig.noteOff (note, false);
    }
}

// A table of one frame reads that frame wherever Pos is.
TEST (UserWavetablePlay, OneFrameIgnoresPos)
{
    juce::AudioBuffer<float> outs[2];
    int i = 0;
    for (float pos : { 0.0f, 73.0f })
    {
        UserVoice v (wtfiles::harmonics ({ { 1, 0.5 }, { 4, 0.2 } }, 2048, 2048));
        v.rig.set ("o1_pos", pos);
        v.rig.voice().seedRandom (5);
        v.rig.noteOn (60);
        outs[i++] = v.rig.render (4096);
    }
    for (int k = 0; k < 4096; ++k)
        ASSERT_EQ (outs[0].getSample (0, k), outs[1].getSample (0, k)) << k;
}

// The file's own frame size (a `clm ` chunk of 256-sample frames) plays at the note's pitch.
TEST (UserWavetablePlay, ClmFramesPlayAtTheNotesPitch)
{
    wtfiles::Folder folder;
    const auto file = folder["small-frames.wav"];
    ASSERT_TRUE (wtfiles::write (file, wtfiles::harmonics ({ { 1, 0.5 } }, 256, 256 * 8)));
    wtfiles::addClmChunk (file, 256);

    testutil::ProcessorRig rig;
    ASSERT_TRUE (rig.proc.loadUserWavetable (0, file).wasOk());
    EXPECT_EQ (rig.proc.getUserWavetable (0)->numFrames(), 8);
    rig.noteOn (0, 57);
    const auto out = rig.render ((int) kSr / 2);
    EXPECT_NEAR (testutil::semitonesBetween (testutil::zeroCrossingHz (out.getReadPointer (0) + 4800, 14400, kSr), noteHz (57)), 0.0, 0.02);
}

// A raw saw drawn by a user aliases no more at a high note than the factory saw does.
TEST (UserWavetablePlay, SawAliasesNoMoreThanTheFactorySaw)
{
    std::vector<float> saw (2048);
    for (int i = 0; i < 2048; ++i)
        saw[(size_t) i] = 2.0f * (float) i / 2048.0f - 1.0f;

    auto worstAlias = [] (testutil::VoiceRig& rig, int note)
    {
        rig.noteOn (note);
        const auto out = rig.render (4800 + (1 << Spectrum::order));
        const Spectrum s (out, 4800);
        const double f0 = noteHz (note);
        std::vector<int> harmonicsBelowNyquist;
        double fundamental = s.near (f0), worst = 0.0;
        for (size_t k = 1; k < s.mag.size(); ++k)
        {
            const double hz = k * s.binHz();
            if (hz > 30.0 && std::abs (hz - std::round (hz / f0) * f0) > 6 * s.binHz())
                worst = std::max (worst, s.mag[k]);
        }
        return testutil::toDb (worst / fundamental);
    };
    for (int note : { 96, 103 })
    {
        UserVoice user (saw);
        testutil::VoiceRig factory (kSr);
        factory.set ("o1_level", 5.0f);
        factory.set ("o1_pos", 100.0f * 10.0f / 15.0f); // "Analog" frame 10: the ramp
        EXPECT_LE (worstAlias (user.rig, note), worstAlias (factory, note) + 1.0) << "note " << note;
    }
}

// A sounding note moves to a new table without a click: a sine swapped for its own inverse,
// which played at once would jump by twice its height, glides through the crossfade.
TEST (UserWavetablePlay, SoundingNoteChangesTableWithoutAClick)
{
    auto up = wtfiles::harmonics ({ { 1, 0.5 } }, 2048, 2048);
    auto down = up;
    for (auto& s : down)
        s = -s;
    UserVoice v (up);
    const auto inverse = wt::UserTable::build (down);
    v.rig.noteOn (57);
    const auto before = v.rig.render (4800);
    v.rig.params().userTable[0].store (inverse.get());
    const auto after = v.rig.render (4800);

    auto steepest = [] (const juce::AudioBuffer<float>& b, int from)
    {
        double d = 0.0;
        for (int i = from + 1; i < b.getNumSamples(); ++i)
            d = std::max (d, (double) std::abs (b.getSample (0, i) - b.getSample (0, i - 1)));
        return d;
    };
    const double steady = steepest (before, 2400);
    EXPECT_LT (std::abs (after.getSample (0, 0) - before.getSample (0, 4799)), 2.5 * steady);
    EXPECT_LT (steepest (after, 0), 2.5 * steady);
}

// Loudness: one gain for the table, the loudest frame at the factory peak, the others in proportion.
TEST (UserWavetableBuild, OneGainKeepsFramesInProportionAndRemovesDc)
{
    auto loud = wtfiles::harmonics ({ { 1, 0.2 } }, 2048, 2048);
    auto quiet = wtfiles::harmonics ({ { 1, 0.05 } }, 2048, 2048);
    for (auto& s : quiet)
        s += 0.3f; // DC
    const auto table = wt::UserTable::build (wtfiles::concat (loud, quiet));
    ASSERT_NE (table, nullptr);
    auto peakAndMean = [] (const float* x)
    {
        double peak = 0.0, mean = 0.0;
        for (int i = 0; i < 2048; ++i)
        {
            peak = std::max (peak, (double) std::abs (x[i]));
            mean += x[i] / 2048.0;
        }
        return std::pair { peak, mean };
    };
    EXPECT_NEAR (peakAndMean (table->level (0, 0)).first, 0.9, 1.0e-4);
    EXPECT_NEAR (peakAndMean (table->level (1, 0)).first, 0.9 / 4, 1.0e-4);
    EXPECT_NEAR (peakAndMean (table->level (1, 3)).second, 0.0, 1.0e-6);
    EXPECT_EQ (table->level (1, 5)[2048], table->level (1, 5)[0]); // the guard sample

    // Frames far beyond full scale (a float file's, or a hand-made state's) still build finite levels.
    auto huge = loud;
    for (auto& v : huge)
        v *= 1.0e37f;
    const auto big = wt::UserTable::build (huge);
    ASSERT_NE (big, nullptr);
    EXPECT_NEAR (peakAndMean (big->level (0, 0)).first, 0.9, 1.0e-4);

    // What build refuses: no frames, a partial frame, more than 256, a non-finite sample.
    auto nan = loud;
    nan[9] = std::nanf ("");
    for (auto bad : { std::vector<float> {}, std::vector<float> (2047), std::vector<float> (2048 * 257), nan })
        EXPECT_EQ (wt::UserTable::build (bad), nullptr) << bad.size();
}

// --- Saved with the project --------------------------------------------------------------------

namespace
{
juce::MemoryBlock stateOf (TavrelSynthProcessor& p)
{
    juce::MemoryBlock mb;
    p.getStateInformation (mb);
    return mb;
}

juce::AudioBuffer<float> chord (testutil::ProcessorRig& rig)
{
    rig.set ("o1_pos", 60.0f);
    rig.set ("uni_n", 3.0f);
    for (int n : { 48, 55, 64 })
        rig.noteOn (0, n);
    return rig.render (9600);
}

bool hasChildBelow (const juce::ValueTree& t, const juce::Identifier& type)
{
    for (auto c : t)
        if (! c.hasType (type) || hasChildBelow (c, type))
            return true;
    return false;
}
} // namespace

// A project reopens with the same sound on a machine that never had the file.
TEST (UserWavetableState, RoundTripWithoutTheFilePlaysTheSame)
{
    wtfiles::Folder folder;
    const auto file = folder["pad.wav"];
    ASSERT_TRUE (wtfiles::write (file, wtfiles::concat (wtfiles::harmonics ({ { 1, 0.5 }, { 7, 0.2 } }, 2048, 2048),
                                                        wtfiles::harmonics ({ { 2, 0.5 }, { 3, 0.4 } }, 2048, 2048))));
    juce::MemoryBlock saved;
    juce::AudioBuffer<float> first;
    {
        testutil::ProcessorRig rig;
        ASSERT_TRUE (rig.proc.loadUserWavetable (1, file).wasOk());
        saved = stateOf (rig.proc);
        // Loaded back here too, so both renders hear parameters that went through a state.
        rig.proc.setStateInformation (saved.getData(), (int) saved.getSize());
        first = chord (rig);
    }
    ASSERT_TRUE (file.deleteFile());

    testutil::ProcessorRig rig;
    rig.proc.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (rig.proc.getUserWavetableName (1), "pad");
    EXPECT_EQ (rig.proc.getUserWavetable (0), nullptr);
    const auto again = chord (rig);
    for (int i = 0; i < again.getNumSamples(); ++i)
        ASSERT_EQ (again.getSample (0, i), first.getSample (0, i)) << i;

    // Properties only: the snapshot's children are still its parameters alone.
    const auto root = juce::ValueTree::readFromData (saved.getData(), saved.getSize());
    EXPECT_FALSE (hasChildBelow (root.getChild (0), "PARAM"));
    EXPECT_TRUE (root.getChild (0).hasProperty ("o2_userTable"));
    EXPECT_FALSE (root.hasProperty ("o2_userTable"));
}

// A and B keep their own tables, COPY copies them, and a state without tables plays factory tables.
TEST (UserWavetableState, SnapshotsKeepTheirOwnTables)
{
    TavrelSynthProcessor proc;
    auto tableA = wt::UserTable::build (wtfiles::harmonics ({ { 1, 0.5 } }, 2048, 2048));
    auto tableB = wt::UserTable::build (wtfiles::harmonics ({ { 5, 0.5 } }, 2048, 2048));
    proc.setUserWavetable (0, tableA, "a");
    proc.toggleAB(); // B starts as the sound A had, table and all
    EXPECT_EQ (proc.getUserWavetableName (0), "a");
    proc.setUserWavetable (0, tableB, "b");
    proc.toggleAB();
    EXPECT_EQ (proc.getUserWavetableName (0), "a");
    EXPECT_EQ (proc.getUserWavetable (0)->source(), tableA->source());
    proc.toggleAB();
    EXPECT_EQ (proc.getUserWavetableName (0), "b");
    proc.copyToOtherSlot();
    proc.toggleAB();
    EXPECT_EQ (proc.getUserWavetableName (0), "b");

    // A state saved before tables existed.
    TavrelSynthProcessor fresh;
    const auto plain = stateOf (fresh);
    proc.setStateInformation (plain.getData(), (int) plain.getSize());
    EXPECT_EQ (proc.getUserWavetable (0), nullptr);
    EXPECT_FALSE (proc.apvts.state.hasProperty ("o1_userTable"));
}

// A damaged table in a state: the factory table plays and everything else still loads.
TEST (UserWavetableState, DamagedTableFallsBackAndTheRestLoads)
{
    TavrelSynthProcessor proc;
    proc.setUserWavetable (0, wt::UserTable::build (wtfiles::harmonics ({ { 1, 0.5 } }, 2048, 2048)), "gone");
    testutil::setParam (proc, "f_cut", 1234.0f);
    auto tree = proc.apvts.copyState();
    for (const juce::String bad : { juce::String ("AAAA"), juce::String ("%%%"), wavetableencoding::encode (std::vector<float> (100, 0.0f)) })
    {
        TavrelSynthProcessor other;
        other.setUserWavetable (0, wt::UserTable::build (wtfiles::harmonics ({ { 3, 0.5 } }, 2048, 2048)), "old");
        tree.setProperty ("o1_userTable", bad, nullptr);
        juce::MemoryBlock mb;
        juce::MemoryOutputStream out (mb, false);
        tree.writeToStream (out);
        out.flush();
        other.setStateInformation (mb.getData(), (int) mb.getSize());
        EXPECT_EQ (other.getUserWavetable (0), nullptr) << bad;
        EXPECT_FALSE (other.apvts.state.hasProperty ("o1_userTable"));
        EXPECT_NEAR (other.apvts.getRawParameterValue ("f_cut")->load(), 1234.0f, 0.5f);
    }
}

// The table parameter stays the host's: automating it never drops a user table, choosing a
// factory table (or a factory preset) does.
TEST (UserWavetableState, HostTableChangesKeepTheUserTable)
{
    TavrelSynthProcessor proc;
    proc.setUserWavetable (0, wt::UserTable::build (wtfiles::harmonics ({ { 1, 0.5 } }, 2048, 2048)), "mine");
    testutil::setParam (proc, "o1_table", 7.0f);
    EXPECT_EQ (proc.getUserWavetableName (0), "mine");
    proc.clearUserWavetable (0);
    EXPECT_EQ (proc.getUserWavetable (0), nullptr);
    EXPECT_FALSE (proc.apvts.state.hasProperty ("o1_userTableName"));
}

// --- Carried in preset files -------------------------------------------------------------------

// A preset sent to a friend plays the same without the audio file; an oscillator the preset gives
// no table plays its factory table, whatever played before.
TEST (UserWavetablePreset, RoundTripWithoutTheFilePlaysTheSame)
{
    wtfiles::Folder folder;
    const auto audio = folder["Vowel Sweep.wav"], presetFile = folder["Vowels.tavrelpreset"];
    ASSERT_TRUE (wtfiles::write (audio, wtfiles::concat (wtfiles::harmonics ({ { 1, 0.5 }, { 5, 0.3 } }, 2048, 2048),
                                                         wtfiles::harmonics ({ { 2, 0.4 }, { 9, 0.2 } }, 2048, 2048))));
    juce::AudioBuffer<float> first;
    {
        testutil::ProcessorRig rig;
        ASSERT_TRUE (rig.proc.loadUserWavetable (1, audio).wasOk());
        rig.set ("o2_on", 1.0f);
        rig.set ("o2_level", 80.0f);
        auto preset = captureSound (rig.proc);
        preset.name = "Vowels";
        ASSERT_TRUE (presetfile::writeFile (presetFile, preset).wasOk());
        first = chord (rig);
    }
    ASSERT_TRUE (audio.deleteFile());
    const auto text = presetFile.loadFileAsString();
    EXPECT_TRUE (text.contains ("<WAVETABLE osc=\"2\" name=\"Vowel Sweep\" frames=\"2\" data=\"")) << text.substring (0, 400);
    EXPECT_LT (text.indexOf ("<PARAM"), text.indexOf ("<WAVETABLE"));

    testutil::ProcessorRig rig;
    rig.proc.setUserWavetable (0, wt::UserTable::build (wtfiles::harmonics ({ { 3, 0.5 } }, 2048, 2048)), "before");
    presetfile::Preset read;
    ASSERT_TRUE (presetfile::readFile (presetFile, read).wasOk());
    applyPresetFile (rig.proc, read, "Vowels.tavrelpreset");
    EXPECT_EQ (rig.proc.getUserWavetable (0), nullptr);
    EXPECT_EQ (rig.proc.getUserWavetableName (1), "Vowel Sweep");
    const auto again = chord (rig);
    for (int i = 0; i < again.getNumSamples(); ++i)
        ASSERT_EQ (again.getSample (0, i), first.getSample (0, i)) << i;

    // Saved again, the table goes with it once, not twice.
    const auto resaved = presetfile::toXmlText (captureSound (rig.proc));
    EXPECT_EQ (resaved.indexOf ("<WAVETABLE"), resaved.lastIndexOf ("<WAVETABLE"));
}

// A damaged or meaningless WAVETABLE element: the oscillator plays its factory table and the
// parameters still load.
TEST (UserWavetablePreset, DamagedTablesFallBackAndTheRestLoads)
{
    const auto good = wavetableencoding::encode (wtfiles::harmonics ({ { 1, 0.5 } }, 2048, 2 * 2048));
    struct Case { const char* what; juce::String osc, frames, data; };
    const Case cases[] = {
        { "data not base64", "1", "1", "%%%" },
        { "frame count differs", "1", "3", good },
        { "no frames", "1", "0", good },
        { "too many frames", "1", "257", good },
        { "no such oscillator", "3", "2", good },
        { "oscillator not a number", "x", "2", good },
        { "frames not a number", "1", "2x", good },
        { "data cut short", "1", "2", good.dropLastCharacters (40) },
    };
    for (const auto& c : cases)
    {
        auto preset = presetfile::defaultSound();
        preset.values[(size_t) (paramtable::find ("f_cut") - paramtable::all().data())] = 1234.0f;
        juce::XmlElement e (presetwavetables::tag);
        e.setAttribute ("osc", c.osc);
        e.setAttribute ("name", "broken");
        e.setAttribute ("frames", c.frames);
        e.setAttribute ("data", c.data);
        preset.extras.push_back (e);

        TavrelSynthProcessor proc;
        proc.setUserWavetable (0, wt::UserTable::build (wtfiles::harmonics ({ { 3, 0.5 } }, 2048, 2048)), "old");
        applyPresetFile (proc, preset, {});
        EXPECT_EQ (proc.getUserWavetable (0), nullptr) << c.what;
        EXPECT_EQ (proc.getUserWavetable (1), nullptr) << c.what;
        EXPECT_NEAR (proc.apvts.getRawParameterValue ("f_cut")->load(), 1234.0f, 0.5f) << c.what;
    }
}

// Tables installed and collected from two threads at once (an LV2 host's worker loading a state
// while the message loop collects) as an audio thread takes them: every table handed over comes
// back, and once the audio thread has settled only the two playing tables are held.
TEST (UserTableSlots, InstallAndCollectFromAnyTwoThreads)
{
    std::shared_ptr<const wt::UserTable> tables[4];
    for (int t = 0; t < 4; ++t)
        tables[t] = wt::UserTable::build (wtfiles::harmonics ({ { t + 1, 0.5 } }, 2048, 2048));

    SynthParams params;
    {
        UserTableSlots slots (params);
        std::atomic<bool> stop { false };
        std::thread audio ([&]
        {
            while (! stop.load())
            {
                slots.beginBlock();
                slots.endBlock (4 * wt::userTableFadeSamples);
            }
        });
        std::atomic<int> ready { 0 };
        auto installer = [&] (int first)
        {
            // Both start together, so that they overlap however busy the machine is.
            ready.fetch_add (1);
            while (ready.load() < 2)
                std::this_thread::yield();
            for (int i = 0; i < 300000; ++i)
            {
                slots.install ((i + first) & 1, i % 7 == 0 ? nullptr : tables[(i + first) % 4]);
                if (i % 3 == 0)
                    slots.collect();
            }
        };
        std::thread worker (installer, 1);
        installer (0);
        worker.join();
        stop = true;
        audio.join();

        for (int osc = 0; osc < 2; ++osc)
            slots.install (osc, tables[osc]);
        for (int b = 0; b < 6; ++b)
        {
            slots.beginBlock();
            slots.endBlock (4 * wt::userTableFadeSamples);
            slots.collect();
        }
        EXPECT_EQ (slots.heldCount(), 2);
        EXPECT_EQ (params.userTable[0].load(), tables[0].get());
        EXPECT_EQ (params.userTable[1].load(), tables[1].get());
    }
    for (const auto& t : tables)
        EXPECT_EQ (t.use_count(), 1) << "a table is still referenced";
}
