#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "engine/ParameterTable.h"
#include "presets/PresetApply.h"
#include "presets/PresetFile.h"
#include "presets/PresetSoundSettings.h"

#include <cmath>

// The sound's voice count and bend range: how many notes sound together, how far the wheel bends,
// and that both travel with the sound (snapshots, project state, preset files) while a sound that
// never set them plays exactly as before.

namespace
{
constexpr double kSr = 48000.0;

double hzOf (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }

// The plain sine of ProcessorRig from oscillator 1 alone, through a dry master chain.
void plainSine (testutil::ProcessorRig& rig)
{
    rig.set ("o2_on", 0.0f);
    rig.set ("uni_n", 1.0f);
    rig.set ("o1_level", 100.0f);
    rig.set ("f_cut", 20000.0f);
}

void setVoices (TavrelSynthProcessor& p, int voices)
{
    auto s = p.getSoundSettings();
    s.voices = voices;
    p.setSoundSettings (s);
}

void setBendRange (TavrelSynthProcessor& p, int semitones)
{
    auto s = p.getSoundSettings();
    s.bendRange = semitones;
    p.setSoundSettings (s);
}

// The notes of a held cluster that are heard, each note's fundamental measured on its own.
int notesHeard (const juce::AudioBuffer<float>& out, const std::vector<int>& notes, int from, int length)
{
    double loudest = 0.0;
    std::vector<double> level;
    for (int n : notes)
    {
        level.push_back (testutil::toneAmplitude (out.getReadPointer (0) + from, length, hzOf (n), kSr));
        loudest = std::max (loudest, level.back());
    }
    int heard = 0;
    for (double l : level)
        heard += l > 0.3 * loudest ? 1 : 0;
    return heard;
}
} // namespace

// Sixteen keys held on a pad with a long release: the voice count decides how many sound, and
// with eight the synth steals as it always has (the newest eight keys remain).
TEST (VoiceCount, HeldNotesSoundUpToTheCountAndTheRestAreStolen)
{
    std::vector<int> notes;
    for (int k = 0; k < 16; ++k)
        notes.push_back (48 + 2 * k);

    for (const auto& [voices, expected] : { std::pair { 8, 8 }, { 12, 12 }, { 16, 16 }, { 32, 16 } })
    {
        SCOPED_TRACE (voices);
        testutil::ProcessorRig rig;
        plainSine (rig);
        rig.set ("a_rel", 4000.0f);
        setVoices (rig.proc, voices);
        EXPECT_EQ (rig.proc.getNumVoices(), voices);
        for (size_t k = 0; k < notes.size(); ++k)
            rig.noteOn (512 + 64 * (int) k, notes[k], 0.8f);
        const auto out = rig.render (48000);
        EXPECT_EQ (rig.proc.getNumActiveVoices(), expected);
        EXPECT_EQ (notesHeard (out, notes, 9600, 38400), expected);
        if (voices == 8)
        {
            // The oldest keys were the ones taken, but for the lowest, which stealing protects.
            const auto* x = out.getReadPointer (0) + 9600;
            const double newest = testutil::toneAmplitude (x, 38400, hzOf (notes[15]), kSr);
            EXPECT_GT (testutil::toneAmplitude (x, 38400, hzOf (notes[0]), kSr), 0.5 * newest);
            for (int k = 1; k <= 7; ++k)
                EXPECT_LT (testutil::toneAmplitude (x, 38400, hzOf (notes[(size_t) k]), kSr), 0.05 * newest) << k;
        }
    }
}

// A count lowered while notes sound releases the voices beyond it as stolen ones are released
// (their tails ring out), and the next notes share the voices that remain. Mono still wins.
TEST (VoiceCount, LoweringTheCountReleasesTheVoicesBeyondItAndMonoWins)
{
    testutil::ProcessorRig rig;
    plainSine (rig);
    rig.set ("a_rel", 50.0f);
    setVoices (rig.proc, 16);
    for (int k = 0; k < 16; ++k)
        rig.noteOn (0, 48 + 2 * k, 0.8f);
    rig.render (4800);
    ASSERT_EQ (rig.proc.getNumActiveVoices(), 16);

    setVoices (rig.proc, 8);
    rig.render (512);
    EXPECT_EQ (rig.proc.getNumActiveVoices(), 8) << "the eight beyond the count let go of their notes";
    rig.render (9600); // their release is over
    EXPECT_EQ (rig.proc.getNumActiveVoices(), 8);
    const auto out = rig.render (24000);
    EXPECT_EQ (notesHeard (out, { 48, 50, 52, 54, 56, 58, 60, 62, 64, 66, 68, 70, 72, 74, 76, 78 }, 0, 24000), 8);

    for (int n : { 40, 41, 42 })
        rig.noteOn (rig.rendered, n);
    rig.render (2400);
    EXPECT_EQ (rig.proc.getNumActiveVoices(), 8) << "new notes take voices within the count";

    rig.set ("mono", 1.0f);
    rig.render (512);
    EXPECT_EQ (rig.proc.getNumVoices(), 1);
    rig.noteOn (rig.rendered, 60);
    rig.noteOn (rig.rendered, 64);
    rig.render (2400);
    EXPECT_EQ (rig.proc.getNumActiveVoices(), 1);
}

// The wheel bends by the sound's Bend Range, up and down, from MIDI and from the editor's wheel,
// and a held, bent note follows a new range.
TEST (BendRange, AFullWheelBendsByTheRange)
{
    struct Case
    {
        int range, wheel;
        bool onScreen;
        double semitones;
    };
    const Case cases[] = {
        { 2, 0, false, -2.0 },   { 2, 16383, false, 2.0 * 8191.0 / 8192.0 },
        { 12, 0, false, -12.0 }, { 12, 16383, false, 12.0 * 8191.0 / 8192.0 },
        { 12, 0, true, -12.0 },  { 48, 16383, false, 48.0 * 8191.0 / 8192.0 },
        { 0, 0, false, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.range) + " semitones, wheel " + juce::String (c.wheel) + (c.onScreen ? " on screen" : ""));
        testutil::ProcessorRig rig;
        plainSine (rig);
        setBendRange (rig.proc, c.range);
        const int note = c.range == 48 ? 33 : 69; // 48 up from A4 would pass 7 kHz
        if (c.onScreen)
            rig.proc.screenPitchWheel = c.wheel;
        else
            rig.at (0, juce::MidiMessage::pitchWheel (1, c.wheel));
        rig.noteOn (256, note);
        const auto out = rig.render (48000);
        const double hz = testutil::zeroCrossingHz (out.getReadPointer (0) + 9600, 38400, kSr);
        EXPECT_NEAR (testutil::semitonesBetween (hz, hzOf (note)), c.semitones, 0.005);
    }

    // A held note bent fully down follows the range as it changes.
    testutil::ProcessorRig rig;
    plainSine (rig);
    setBendRange (rig.proc, 12);
    rig.at (0, juce::MidiMessage::pitchWheel (1, 0));
    rig.noteOn (0, 69);
    rig.render (4800);
    setBendRange (rig.proc, 7);
    const auto out = rig.render (24000);
    EXPECT_NEAR (testutil::semitonesBetween (testutil::zeroCrossingHz (out.getReadPointer (0) + 4800, 19200, kSr), 440.0), -7.0, 0.005);
}

// The settings live on the active snapshot: A and B keep their own, a project state carries both,
// and a state from before they existed has the defaults.
TEST (SoundSettingsState, SnapshotsAndProjectStatesCarryThem)
{
    SoundSettings custom;
    custom.voices = 24;
    custom.bendRange = 12;
    custom.routes[SoundSettings::pressure] = { 5, 60.0f };
    custom.routes[SoundSettings::slide] = { 1, -25.5f };

    TavrelSynthProcessor proc;
    EXPECT_EQ (proc.getSoundSettings(), SoundSettings {});
    proc.setSoundSettings (custom);
    EXPECT_EQ (proc.getNumVoices(), 24);
    EXPECT_FLOAT_EQ (proc.params.bendRange.load(), 12.0f);
    EXPECT_EQ (proc.params.expressionDst[0].load(), 5);
    EXPECT_FLOAT_EQ (proc.params.expressionAmt[1].load(), -25.5f);

    proc.toggleAB(); // B starts as a copy of A
    EXPECT_EQ (proc.getSoundSettings(), custom);
    SoundSettings onB;
    onB.voices = 12;
    proc.setSoundSettings (onB);
    EXPECT_EQ (proc.getNumVoices(), 12);
    EXPECT_FLOAT_EQ (proc.params.bendRange.load(), 2.0f);
    proc.toggleAB();
    EXPECT_EQ (proc.getSoundSettings(), custom);
    EXPECT_EQ (proc.getNumVoices(), 24);

    juce::MemoryBlock state;
    proc.getStateInformation (state);
    TavrelSynthProcessor loaded;
    loaded.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (loaded.getSoundSettings(), custom);
    EXPECT_EQ (loaded.getNumVoices(), 24);
    loaded.toggleAB();
    EXPECT_EQ (loaded.getSoundSettings(), onB);

    // A project saved before the settings existed: the properties are simply not there.
    TavrelSynthProcessor fresh;
    juce::MemoryBlock old;
    fresh.getStateInformation (old);
    loaded.setStateInformation (old.getData(), (int) old.getSize());
    EXPECT_EQ (loaded.getSoundSettings(), SoundSettings {});
    EXPECT_EQ (loaded.getNumVoices(), 8);
    EXPECT_FLOAT_EQ (loaded.params.bendRange.load(), 2.0f);
    for (const char* id : { "voices", "bendRange", "pressureDst", "pressureAmount", "slideDst", "slideAmount" })
        EXPECT_FALSE (fresh.apvts.state.hasProperty (id)) << id << ": a default sound writes nothing new";
}

// Damaged or hand-made values become usable ones, never out-of-range ones.
TEST (SoundSettingsState, UnusableValuesBecomeUsable)
{
    struct Case
    {
        const char* property;
        juce::var value;
        SoundSettings expected;
    };
    auto with = [] (auto change)
    {
        SoundSettings s;
        change (s);
        return s;
    };
    const Case cases[] = {
        { "voices", 20, with ([] (SoundSettings& s) { s.voices = 16; }) },
        { "voices", 1000, with ([] (SoundSettings& s) { s.voices = 32; }) },
        { "voices", -3, {} },
        { "voices", "lots", {} },
        { "voices", std::nan (""), {} },
        { "bendRange", 999, with ([] (SoundSettings& s) { s.bendRange = 48; }) },
        { "bendRange", -1, with ([] (SoundSettings& s) { s.bendRange = 0; }) },
        { "pressureDst", 99, {} },
        { "pressureDst", 2.5, {} },
        { "slideAmount", 1.0e9, with ([] (SoundSettings& s) { s.routes[1].amount = 100.0f; }) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.property) + " = " + c.value.toString());
        TavrelSynthProcessor proc;
        proc.apvts.state.setProperty (c.property, c.value, nullptr);
        EXPECT_EQ (proc.getSoundSettings(), c.expected);
        EXPECT_GE (proc.getNumVoices(), 8);
        EXPECT_LE (proc.getNumVoices(), 32);
    }
}

// Preset files carry the settings in elements of their own; a file without them, and a factory
// preset, play with the defaults; a sound that uses none of them writes the file it always wrote.
TEST (SoundSettingsPresets, PresetFilesCarryThemAndOlderFilesPlayTheDefaults)
{
    SoundSettings custom;
    custom.voices = 16;
    custom.bendRange = 7;
    custom.routes[SoundSettings::slide] = { 3, 40.0f };

    TavrelSynthProcessor proc;
    proc.setSoundSettings (custom);
    const auto text = presetfile::toXmlText (captureSound (proc));
    EXPECT_TRUE (text.contains ("<SOUND voices=\"16\" bendRange=\"7\"/>")) << text;
    EXPECT_TRUE (text.contains ("<EXPRESSION source=\"Slide\" dst=\"O1 Pitch\" amount=\"40\"/>")) << text;

    presetfile::Preset read;
    ASSERT_TRUE (presetfile::parse (text.toRawUTF8(), text.getNumBytesAsUTF8(), "test", read).wasOk());
    TavrelSynthProcessor other;
    applyPresetFile (other, read, {});
    EXPECT_EQ (other.getSoundSettings(), custom);

    // A file from before: the PARAMs alone.
    presetfile::Preset plain = presetfile::defaultSound();
    applyPresetFile (other, plain, {});
    EXPECT_EQ (other.getSoundSettings(), SoundSettings {});

    proc.setSoundSettings (custom);
    applyPreset (proc, 3);
    EXPECT_EQ (proc.getSoundSettings(), SoundSettings {});
    const auto defaultText = presetfile::toXmlText (captureSound (proc));
    EXPECT_FALSE (defaultText.contains ("<SOUND"));
    EXPECT_FALSE (defaultText.contains ("<EXPRESSION"));

    // Hand-edited elements: names or indices, odd values made usable, unknown sources skipped.
    auto element = [] (const char* xml) { return *juce::parseXML (juce::String (xml)); };
    const auto s = presetsoundsettings::read ({ element ("<SOUND voices=\"13\" bendRange=\"60\"/>"),
                                                element ("<EXPRESSION source=\"Pressure\" dst=\"5\" amount=\"-150\"/>"),
                                                element ("<EXPRESSION source=\"Breath\" dst=\"Cutoff\" amount=\"50\"/>"),
                                                element ("<EXPRESSION source=\"Slide\" dst=\"Nowhere\" amount=\"50\"/>") });
    EXPECT_EQ (s.voices, 12);
    EXPECT_EQ (s.bendRange, 48);
    EXPECT_EQ (s.routes[0], (SoundSettings::Route { 5, -100.0f }));
    EXPECT_EQ (s.routes[1].destination, 0);
}
