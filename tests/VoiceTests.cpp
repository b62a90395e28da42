#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "engine/ParameterTable.h"

#include <cmath>
#include <limits>
#include <set>

using testutil::VoiceRig;

namespace
{
constexpr double kSr = 48000.0;

double expectedHz (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }

// Pitch of channel 0 between two times in seconds.
double pitchBetween (const juce::AudioBuffer<float>& b, double sr, double from, double to)
{
    const int a = (int) (from * sr), e = (int) (to * sr);
    return testutil::zeroCrossingHz (b.getReadPointer (0) + a, e - a, sr);
}

// Energy of a spectrum within +-halfWidth bins of a frequency.
double bandEnergy (const std::vector<double>& mag, double hz, double binHz, int halfWidth = 5)
{
    const int centre = (int) std::lround (hz / binHz);
    double e = 0.0;
    for (int k = std::max (0, centre - halfWidth); k <= std::min ((int) mag.size() - 1, centre + halfWidth); ++k)
        e += mag[(size_t) k] * mag[(size_t) k];
    return e;
}
} // namespace

// --- Pitch -------------------------------------------------------------------------------------

TEST (VoicePitch, FundamentalFollowsNoteSemitonesAndCents)
{
    struct Case { int note; float semi, fine; int osc; };
    const Case cases[] = { { 69, 0, 0, 1 }, { 60, 0, 0, 1 }, { 69, 7, 0, 1 }, { 69, 0, 50, 1 },
                           { 45, -12, -30, 1 }, { 81, 5, -100, 2 }, { 30, 24, 100, 2 } };

    for (const auto& c : cases)
    {
        VoiceRig rig;
        const std::string p = "o" + std::to_string (c.osc) + "_";
        rig.set ("o1_level", c.osc == 1 ? 100.0f : 0.0f);
        rig.set ((p + "level").c_str(), 100.0f);
        rig.set ((p + "table").c_str(), 0.0f);
        rig.set ((p + "pos").c_str(), 0.0f);
        rig.set ((p + "semi").c_str(), c.semi);
        rig.set ((p + "fine").c_str(), c.fine);

        rig.noteOn (c.note);
        const auto out = rig.render ((int) kSr / 2);
        const double want = expectedHz (c.note + c.semi + c.fine / 100.0);
        EXPECT_NEAR (testutil::semitonesBetween (pitchBetween (out, kSr, 0.05, 0.5), want), 0.0, 0.01)
            << "note " << c.note << " semi " << c.semi << " fine " << c.fine << " osc " << c.osc;
    }
}

// Rates, announced block sizes and actual block sizes a host may combine: the voice must play the
// same pitch at the same level, and never write past its scratch buffer.
TEST (VoicePitch, RendersCorrectlyAtAnyRateAndBlockSize)
{
    struct Case { double sr; int announced, block; };
    const Case cases[] = { { 22050, 512, 512 }, { 44100, 256, 256 }, { 96000, 512, 480 },
                           { 192000, 1024, 1024 }, { 48000, 16, 512 }, { 48000, 512, 1 }, { 48000, 8, 33 } };

    auto play = [] (const Case& c)
    {
        VoiceRig rig (c.sr, 1, c.announced);
        rig.noteOn (69);
        return rig.render ((int) (c.sr * 0.3), c.block);
    };
    auto level = [] (const juce::AudioBuffer<float>& b, double sr)
    { return testutil::rms (b.getReadPointer (1) + (int) (0.05 * sr), (int) (0.25 * sr)); };
    const double reference = level (play ({ 48000, 512, 512 }), 48000);

    for (const auto& c : cases)
    {
        const auto out = play (c);
        ASSERT_TRUE (testutil::allFinite (out)) << c.sr << " Hz, block " << c.block;
        EXPECT_NEAR (testutil::semitonesBetween (pitchBetween (out, c.sr, 0.05, 0.3), 440.0), 0.0, 0.01)
            << c.sr << " Hz, block " << c.block;
        EXPECT_NEAR (level (out, c.sr) / reference, 1.0, 0.03) << c.sr << " Hz, block " << c.block;
    }
}

TEST (VoicePitch, GlideCoversTwoThirdsOfTheIntervalAfterItsTime)
{
    struct Case { float glideMs; double startSemis, semisAtGlideTime; };
    // From note 57 to note 69: the slide is a one-pole in semitones, 1 - e^-1 = 63 % after its time.
    const Case cases[] = { { 0.0f, 12.0, 12.0 }, { 200.0f, 0.0, 12.0 * (1.0 - std::exp (-1.0)) },
                           { 100.0f, 0.0, 12.0 * (1.0 - std::exp (-1.0)) } };

    for (const auto& c : cases)
    {
        VoiceRig rig;
        rig.set ("glide", c.glideMs);
        rig.noteOn (57);
        rig.render (4800);
        rig.noteOff (57);
        rig.render (4800); // the 5 ms release ends: the next note starts from idle
        ASSERT_FALSE (rig.voice().isVoiceActive());

        rig.noteOn (69);
        const double g = std::max (c.glideMs, 50.0f) / 1000.0;
        const auto out = rig.render ((int) (kSr * (g + 0.05)));
        const double start = testutil::semitonesBetween (pitchBetween (out, kSr, 0.0, 0.012), expectedHz (57));
        const double atG = testutil::semitonesBetween (pitchBetween (out, kSr, g - 0.006, g + 0.006), expectedHz (57));
        // The first window averages up to 12 ms of the slide's start.
        EXPECT_NEAR (start, c.startSemis, c.glideMs > 0 ? 1.5 : 0.02) << "glide " << c.glideMs;
        EXPECT_NEAR (atG, c.semisAtGlideTime, 0.25) << "glide " << c.glideMs;
    }
}

TEST (VoicePitch, PitchWheelBendsUpToTwoSemitones)
{
    struct Case { int wheel; bool beforeNote; double semitones; };
    const Case cases[] = { { 0, true, -2.0 }, { 8192, true, 0.0 }, { 16383, true, 2.0 * 8191 / 8192 },
                           { 0, false, -2.0 }, { 12288, false, 1.0 } };
    for (const auto& c : cases)
    {
        VoiceRig rig;
        if (c.beforeNote)
            rig.sendMidi (juce::MidiMessage::pitchWheel (1, c.wheel));
        rig.noteOn (69);
        rig.render (480);
        if (! c.beforeNote)
            rig.sendMidi (juce::MidiMessage::pitchWheel (1, c.wheel));
        const auto out = rig.render (24000);
        EXPECT_NEAR (testutil::semitonesBetween (pitchBetween (out, kSr, 0.05, 0.5), 440.0), c.semitones, 0.01)
            << "wheel " << c.wheel << (c.beforeNote ? " before" : " during") << " the note";
    }
}

TEST (VoicePitch, SubIsASineAnOctaveBelowTheNoteWhateverTheOscillatorsPlay)
{
    for (int note : { 45, 69, 90 })
    {
        VoiceRig rig;
        rig.set ("o1_level", 0);
        rig.set ("o1_semi", 7);
        rig.set ("sub", 5); // within the filter's linear range
        rig.noteOn (note);
        const auto out = rig.render (1 << 15, 100); // blocks that split chunks unevenly
        EXPECT_NEAR (testutil::semitonesBetween (pitchBetween (out, kSr, 0.05, 0.5), expectedHz (note - 12)), 0.0, 0.01)
            << "note " << note;

        // A clean sine: nothing but the fundamental above -60 dB.
        const int order = 14;
        const double binHz = kSr / (1 << order), f0 = expectedHz (note - 12);
        const auto mag = testutil::magnitudeSpectrum (out.getReadPointer (0) + 4800, order);
        double fundamental = 0.0, rest = 0.0;
        for (size_t k = 1; k < mag.size(); ++k)
        {
            double& slot = std::abs (k * binHz - f0) <= 6 * binHz ? fundamental : rest;
            slot = std::max (slot, mag[k]);
        }
        EXPECT_LT (testutil::toDb (rest / fundamental), -60.0) << "note " << note;
    }
}

// --- Unison ------------------------------------------------------------------------------------

TEST (VoiceUnison, EachCopySitsAtItsDetuneWithOneOverRootNLevel)
{
    // N copies spread evenly from -detune to +detune cents, each at 1 / sqrt(N) of a single
    // copy's level (so the stack keeps its power); one copy is centred whatever the detune.
    struct Case { int count; float detune; std::vector<double> cents; };
    const Case cases[] = { { 1, 50, { 0 } },
                           { 2, 30, { -30, 30 } },
                           { 3, 100, { -100, 0, 100 } },
                           { 4, 60, { -60, -20, 20, 60 } },
                           { 7, 100, { -100, -200.0 / 3, -100.0 / 3, 0, 100.0 / 3, 200.0 / 3, 100 } } };
    auto render = [] (int count, float detune)
    {
        VoiceRig rig;
        rig.set ("o1_level", 10); // keeps the filter's saturation from mixing the copies
        rig.set ("uni_n", (float) count);
        rig.set ("uni_det", detune);
        rig.set ("uni_w", 0);
        rig.noteOn (69);
        return rig.render (4800 + (1 << 17));
    };
    const auto single = render (1, 0);
    const double one = testutil::toneAmplitude (single.getReadPointer (0) + 4800, 1 << 17, 440.0, kSr);
    for (const auto& c : cases)
    {
        const auto out = render (c.count, c.detune);
        for (int ch = 0; ch < 2; ++ch)
            for (double cents : c.cents)
            {
                const double a = testutil::toneAmplitude (out.getReadPointer (ch) + 4800, 1 << 17,
                                                          440.0 * std::pow (2.0, cents / 1200.0), kSr);
                EXPECT_NEAR (a / one, 1.0 / std::sqrt ((double) c.count), 0.03)
                    << c.count << " copies, " << c.detune << " cents: copy at " << cents << ", channel " << ch;
            }
    }
}

TEST (VoiceUnison, RenderedCopiesSitAtTheirDetunedPitchesAndSides)
{
    VoiceRig rig;
    rig.set ("o1_level", 10); // keeps the filter's saturation from mixing the copies
    rig.set ("uni_n", 3);
    rig.set ("uni_det", 100);
    rig.set ("uni_w", 100);
    rig.noteOn (69);
    const auto out = rig.render (1 << 17);

    const int order = 16;
    const double binHz = kSr / (1 << order);
    const auto left = testutil::magnitudeSpectrum (out.getReadPointer (0) + 4800, order);
    const auto right = testutil::magnitudeSpectrum (out.getReadPointer (1) + 4800, order);

    const double down = 440.0 * std::pow (2.0, -1.0 / 12), up = 440.0 * std::pow (2.0, 1.0 / 12);
    const double lDown = std::sqrt (bandEnergy (left, down, binHz)), lMid = std::sqrt (bandEnergy (left, 440, binHz)),
                 lUp = std::sqrt (bandEnergy (left, up, binHz));
    const double rDown = std::sqrt (bandEnergy (right, down, binHz)), rUp = std::sqrt (bandEnergy (right, up, binHz));

    // Each copy is a peak a semitone apart; the copy placed right has half its gain on the left.
    EXPECT_NEAR (lMid / lDown, 1.0, 0.03);
    EXPECT_NEAR (lUp / lDown, 0.5, 0.03);
    EXPECT_NEAR (rDown / rUp, 0.5, 0.03);
    // Nothing else of note: the three peaks hold almost all the energy.
    double total = 0.0;
    for (double m : left)
        total += m * m;
    EXPECT_GT ((lDown * lDown + lMid * lMid + lUp * lUp) / total, 0.99);
}

// --- Frame morphing ----------------------------------------------------------------------------

TEST (VoiceMorph, PositionCrossfadesLinearlyBetweenFrames)
{
    // "Harmonics" frame 0 is a sine and frame 1 adds harmonics 2..5, so between them the second
    // harmonic grows in proportion to the crossfade weight.
    auto secondHarmonic = [] (float weight)
    {
        VoiceRig rig;
        rig.set ("o1_table", 1);
        rig.set ("o1_level", 10); // linear range of the filter's saturation
        rig.set ("o1_pos", weight * 100.0f / 15.0f);
        rig.noteOn (45);
        const auto out = rig.render (1 << 15);
        EXPECT_NEAR (loadRelaxed (rig.params().livePos[0]), weight / 15.0f, 1e-6); // shown by the display
        const int order = 14;
        const auto mag = testutil::magnitudeSpectrum (out.getReadPointer (0) + 4800, order);
        return std::sqrt (bandEnergy (mag, 220.0, kSr / (1 << order)));
    };

    const double full = secondHarmonic (1.0005f); // frame 1 alone (just past it, safe from rounding)
    EXPECT_LT (secondHarmonic (0.0f), full * 1e-3);
    for (float w : { 0.25f, 0.5f, 0.75f })
        EXPECT_NEAR (secondHarmonic (w) / full, w, 0.02 * w) << "weight " << w;
}

// --- Band-limited levels -----------------------------------------------------------------------

TEST (VoiceBandLimit, LevelChoiceByFrequency)
{
    struct Case { double hz, sr; int level; };
    const Case cases[] = { { 55, 48000, 2 }, { 1000, 48000, 6 }, { 1501, 48000, 7 }, { 18000, 48000, 7 },
                           { 23.4375, 48000, 0 }, { 0, 48000, 0 }, { 440, 44100, 5 }, { 1e12, 48000, 7 },
                           { 20, 1e15, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ (TavrelVoice::levelForFrequency (c.hz, c.sr), c.level) << c.hz << " Hz at " << c.sr;

    // Every level is the richest whose harmonics (1024 >> m) stay at or below Nyquist,
    // until the last level, which is the floor.
    for (double sr : { 44100.0, 48000.0, 96000.0 })
        for (double hz = 20.0; hz < 20000.0; hz *= 1.01)
        {
            const int m = TavrelVoice::levelForFrequency (hz, sr);
            if (m < 7)
                EXPECT_LE ((1024 >> m) * hz, sr / 2) << hz << " Hz at " << sr;
            if (m > 0)
                EXPECT_GT ((1024 >> (m - 1)) * hz, sr / 2) << hz << " Hz at " << sr;
        }
}

TEST (VoiceBandLimit, HighNotesFoldNothingBackAudibly)
{
    // Nearly a square wave (rich in odd harmonics); a low level keeps the filter's saturation
    // from adding its own harmonics. Notes up to 3 kHz still fit eight harmonics below Nyquist.
    for (int note : { 93, 100 })
    {
        VoiceRig rig;
        rig.set ("o1_pos", 100.0f);
        rig.set ("o1_level", 5.0f);
        rig.noteOn (note);
        const auto out = rig.render (1 << 15);

        const int order = 14;
        const double binHz = kSr / (1 << order), f0 = expectedHz (note);
        const auto mag = testutil::magnitudeSpectrum (out.getReadPointer (0) + 4800, order);

        double fundamental = 0.0, worstAlias = 0.0;
        for (size_t k = 1; k < mag.size(); ++k)
        {
            const double hz = k * binHz;
            const double nearestHarmonic = std::round (hz / f0) * f0;
            if (std::abs (hz - f0) <= 6 * binHz)
                fundamental = std::max (fundamental, mag[k]);
            else if (hz > 30.0 && std::abs (hz - nearestHarmonic) > 6 * binHz)
                worstAlias = std::max (worstAlias, mag[k]);
        }
        EXPECT_LT (testutil::toDb (worstAlias / fundamental), -50.0) << "note " << note;
    }
}

// --- Warp --------------------------------------------------------------------------------------

TEST (VoiceWarp, ReadPhaseOfEachMode)
{
    struct Case { int mode; float amount; double phase, q; };
    const Case cases[] = {
        { 0, 1.0f, 0.3, 0.3 },          // Off
        { 1, 0.0f, 0.3, 0.3 },          // Sync: plain at zero amount
        { 1, 1.0f, 0.3, 0.8 },          // read 16 times per cycle
        { 1, 0.5f, 0.3, 0.55 },         // 8.5 times
        { 2, 1.0f, 0.5, 0.275 },        // Bend lags mid-cycle
        { 2, 1.0f, 0.0, 0.0 },          // ends stay fixed
        { 2, 0.5f, 0.25, 0.165625 },
        { 3, 1.0f, 0.25, 0.5 },         // Mirror: forward at double speed
        { 3, 1.0f, 0.75, 0.5 },         // then backward
        { 3, 1.0f, 0.5, 1.0 },
        { 3, 0.5f, 0.25, 0.375 },
        { 4, 1.0f, 0.1, 0.8 },          // Formant: squeezed into the first eighth
        { 4, 1.0f, 0.5, 0.9999995 },    // then held at the end of the table
        { 4, 0.0f, 0.7, 0.7 },
        { 5, 1.0f, 0.4, 0.4 },          // unknown modes read plainly
        { -1, 1.0f, 0.4, 0.4 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (TavrelVoice::warpPhase (c.mode, c.amount, c.phase), c.q, 1e-12)
            << "mode " << c.mode << " amount " << c.amount << " phase " << c.phase;
}

TEST (VoiceWarp, SyncWarpOnASineMultipliesItsPitch)
{
    // Reading a sine table (1 + 15a) times per cycle plays a sine at that multiple when it is whole.
    struct Case { float warpPercent, multiple; };
    for (const auto& c : { Case { 0, 1 }, Case { 100.0f / 3, 6 }, Case { 100, 16 } })
    {
        VoiceRig rig;
        rig.set ("o1_warpm", 1);
        rig.set ("o1_warp", c.warpPercent);
        rig.noteOn (45);
        const auto out = rig.render (9600);
        EXPECT_NEAR (testutil::semitonesBetween (pitchBetween (out, kSr, 0.05, 0.2), 110.0 * c.multiple), 0.0, 0.02)
            << "warp " << c.warpPercent;
    }
}

// --- Note lifecycle ----------------------------------------------------------------------------

namespace
{
std::vector<double> phasesOf (const TavrelVoice& v)
{
    std::vector<double> p;
    for (int k = 0; k < 2; ++k)
        for (int u = 0; u < TavrelVoice::maxUnison; ++u)
            p.push_back (v.oscillatorPhase (k, u));
    return p;
}

bool noneShared (const std::vector<double>& a, const std::vector<double>& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] == b[i])
            return false;
    return true;
}
} // namespace

TEST (VoiceLifecycle, RestartsKeepPhasesWhileVoicesFromIdleDrawFreshOnes)
{
    VoiceRig rig;
    rig.set ("uni_n", 7);
    rig.set ("o2_level", 50);
    rig.noteOn (60);
    rig.render (1000);

    // A stolen voice (the synthesiser hard-stops it and restarts it at once) carries on.
    auto before = phasesOf (rig.voice());
    rig.noteOn (64);
    EXPECT_EQ (phasesOf (rig.voice()), before);

    // So does a restart after a hard stop whose release is still sounding.
    rig.render (100);
    rig.noteOff (64, false);
    before = phasesOf (rig.voice());
    rig.noteOn (67);
    EXPECT_EQ (phasesOf (rig.voice()), before);

    // From idle, every one of the 14 slots gets a fresh random phase ...
    rig.noteOff (67);
    rig.render (4800);
    ASSERT_FALSE (rig.voice().isVoiceActive());
    before = phasesOf (rig.voice());
    rig.noteOn (60);
    auto fresh = phasesOf (rig.voice());
    EXPECT_TRUE (noneShared (before, fresh));
    EXPECT_EQ (std::set<double> (fresh.begin(), fresh.end()).size(), fresh.size());

    // ... also when the voice went idle after a hard stop.
    rig.noteOff (60, false);
    rig.render (4800);
    before = phasesOf (rig.voice());
    rig.noteOn (60);
    EXPECT_TRUE (noneShared (before, phasesOf (rig.voice())));
}

TEST (VoiceLifecycle, StopWithoutTailFreesTheVoiceButStillReleases)
{
    VoiceRig rig;
    rig.set ("a_rel", 100.0f);
    rig.noteOn (69);
    rig.render (4800);
    rig.noteOff (69, false);
    EXPECT_FALSE (rig.voice().isVoiceActive());

    const auto out = rig.render (24000);
    const auto* l = out.getReadPointer (0);
    EXPECT_GT (testutil::rms (l, 960), 0.3);                // the first 20 ms still sound
    EXPECT_EQ (testutil::peak (l + 9600, 24000 - 9600), 0.0f); // over by 200 ms
}

TEST (VoiceLifecycle, ReleaseLengthDependsOnSustain)
{
    // Released mid-attack: with zero sustain the next envelope refresh ends the note within one
    // chunk, whatever the release time; otherwise the release is long.
    struct Case { float sustain; int minTail, maxTail; };
    for (const auto& c : { Case { 0.0f, 0, 32 }, Case { 80.0f, 20000, 40000 } })
    {
        VoiceRig rig;
        rig.set ("a_atk", 200.0f);
        rig.set ("a_sus", c.sustain);
        rig.set ("a_rel", 2000.0f);
        rig.noteOn (69);
        rig.render (2400);
        rig.noteOff (69);
        const auto out = rig.render (48000);
        int tail = 0;
        for (int i = 0; i < out.getNumSamples(); ++i)
            if (out.getSample (0, i) != 0.0f)
                tail = i + 1;
        EXPECT_GE (tail, c.minTail) << "sustain " << c.sustain;
        EXPECT_LE (tail, c.maxTail) << "sustain " << c.sustain;
    }
}

TEST (VoiceLifecycle, PublishesEnvelopeAndLfoValuesForTheEditor)
{
    VoiceRig rig;
    rig.set ("a_sus", 80);
    rig.set ("m_sus", 30);
    rig.set ("lfo2_shape", 2); // saw: its value tells its phase
    rig.set ("lfo2_rate", 0.5f);
    rig.noteOn (60);
    rig.render (24000, 32);
    EXPECT_NEAR (loadRelaxed (rig.params().liveAmpEnv), 0.8f, 1e-4f);
    EXPECT_NEAR (loadRelaxed (rig.params().liveModEnv), 0.3f, 1e-4f);
    EXPECT_NEAR (loadRelaxed (rig.params().liveLfo2), 2.0f * 0.25f - 1.0f, 1e-4f); // 0.5 s at 0.5 Hz
}

// --- Output stage ------------------------------------------------------------------------------

TEST (VoiceOutput, MonoBufferGetsTheAverageOfBothChannelsWithoutPan)
{
    struct Case { const char* what; bool noise; bool panRight; int channels; double leftRatio, rightRatio; };
    // Ratios of each output channel's RMS to the unpanned stereo RMS of the same source.
    const Case cases[] = {
        { "osc panned right, stereo", false, true, 2, 0.0, 1.0 },
        { "osc panned right, mono", false, true, 1, 1.0, 0.0 },
        { "noise, mono", true, false, 1, 1.0 / std::sqrt (2.0), 0.0 }, // independent channels average down
    };

    auto renderRms = [] (bool noise, bool panRight, int channels, int ch)
    {
        VoiceRig rig;
        if (noise)
        {
            rig.set ("o1_level", 0);
            rig.set ("noise", 100);
        }
        if (panRight)
        {
            rig.set ("mm0_src", 5); // Mod Wheel
            rig.set ("mm0_dst", 9); // Pan
            rig.set ("mm0_amt", 100);
            rig.params().modWheel = 1.0f;
        }
        rig.noteOn (69);
        const auto out = rig.render (48000, 512, channels);
        return testutil::rms (out.getReadPointer (ch) + 4800, 43200);
    };

    for (const auto& c : cases)
    {
        const double reference = renderRms (c.noise, false, 2, 0);
        ASSERT_GT (reference, 0.05);
        EXPECT_NEAR (renderRms (c.noise, c.panRight, c.channels, 0) / reference, c.leftRatio, 0.03) << c.what;
        if (c.channels == 2)
            EXPECT_NEAR (renderRms (c.noise, c.panRight, c.channels, 1) / reference, c.rightRatio, 0.03) << c.what;
    }
}

// --- Bad input ---------------------------------------------------------------------------------

TEST (VoiceRobustness, ExtremeAndOutOfRangeParametersStayFinite)
{
    const std::set<juce::String> masterOnly { "mono", "grit", "gain", "cho", "width", "dly_div",
                                              "dly_fb", "dly_mix", "rev_size", "rev_mix" };
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();

    VoiceRig rig (48000.0, 2, 256);
    rig.set ("uni_n", 7);
    rig.set ("o2_level", 100);
    rig.set ("sub", 100);
    rig.set ("noise", 100);

    int renders = 0;
    auto play = [&] (const juce::String& what)
    {
        rig.synth.handlePitchWheel (1, (renders % 3) * 8191);
        rig.noteOn (renders % 2 == 0 ? 0 : 127, 1.0f);
        rig.noteOn (69, 0.0f);
        const auto out = rig.render (1024, 256, renders % 4 == 3 ? 1 : 2);
        ++renders;
        ASSERT_TRUE (testutil::allFinite (out)) << what;
        EXPECT_LT (testutil::peak (out.getReadPointer (0), out.getNumSamples()), 100.0f) << what;
        rig.synth.allNotesOff (0, renders % 2 == 0);
    };

    for (const auto& spec : paramtable::all())
    {
        if (masterOnly.count (spec.id) != 0)
            continue;
        const float before = rig.get (spec.id.toRawUTF8());
        std::vector<float> values { spec.start, spec.end, spec.start - 1000.0f, spec.end + 1000.0f,
                                    -1.0e30f, 1.0e30f, inf, -inf, nan };
        if (spec.kind != paramtable::Kind::Float)
            for (float i = 0; i <= spec.end; ++i)
                values.push_back (i);
        for (float v : values)
        {
            rig.set (spec.id.toRawUTF8(), v);
            play (spec.id + " = " + juce::String (v));
        }
        rig.set (spec.id.toRawUTF8(), before);
    }

    // Everything at once, at either end, and the host sending nonsense transport values.
    for (int end = 0; end < 2; ++end)
    {
        for (const auto& spec : paramtable::all())
            if (masterOnly.count (spec.id) == 0)
                rig.set (spec.id.toRawUTF8(), end == 0 ? spec.start : spec.end);
        for (float bpm : { nan, 0.0f, -5.0f, 1.0e9f })
            for (double ppq : { -5.0, 1.0e300, (double) nan, (double) inf })
            {
                rig.params().hostBpm = bpm;
                rig.params().hostPpq = ppq;
                rig.params().hostPlaying = true;
                rig.params().lastNoteHz = bpm; // also a nonsense glide origin
                rig.params().modWheel = bpm;
                play ("all at " + juce::String (end) + ", bpm " + juce::String (bpm));
            }
    }
}

// --- Live edits --------------------------------------------------------------------------------

// The voice keeps some settings between chunks (envelope parameters, unison spread). A knob turned
// while a note sounds must still be heard within a chunk or two: after the edit, the note sounds as
// the same note played with the new setting from the start (the envelope stages once the note
// reaches the stage edited).
TEST (VoiceLiveEdits, ATurnedKnobIsHeardAsIfTheNoteHadStartedWithIt)
{
    enum Measure { samples, spectrum };
    struct Case
    {
        const char* id;
        float before, after;
        double editAt, noteOffAt, from, to; // seconds; noteOffAt < 0: held throughout
        Measure measure;
    };
    const Case cases[] = {
        // Sustain level, heard at once in the sustain stage.
        { "a_sus", 100.0f, 40.0f, 0.30, -1, 0.302, 0.50, samples },
        // Decay, edited during a long attack and heard when the decay starts.
        { "a_dec", 400.0f, 60.0f, 0.10, -1, 0.20, 0.50, samples },
        // Release, edited while the key is held and heard after the note-off.
        { "a_rel", 40.0f, 600.0f, 0.30, 0.40, 0.40, 0.80, samples },
        { "f_cut", 12000.0f, 600.0f, 0.30, -1, 0.36, 0.60, samples },
        { "f_res", 0.0f, 80.0f, 0.30, -1, 0.36, 0.60, samples },
        { "o1_level", 100.0f, 30.0f, 0.30, -1, 0.302, 0.60, samples },
        // From just above silence: a silent source is skipped and would come back at another phase.
        { "o2_level", 1.0f, 70.0f, 0.30, -1, 0.302, 0.60, samples },
        { "sub", 1.0f, 80.0f, 0.30, -1, 0.302, 0.60, samples },
        { "noise", 1.0f, 60.0f, 0.30, -1, 0.302, 0.60, samples },
        { "o1_pos", 0.0f, 70.0f, 0.30, -1, 0.302, 0.60, samples },
        // Unison copies keep their own phases, so the stack is compared by its spectrum.
        { "uni_n", 1.0f, 3.0f, 0.30, -1, 0.31, 0.99, spectrum },
        { "uni_det", 20.0f, 100.0f, 0.30, -1, 0.31, 0.99, spectrum },
    };

    for (const auto& c : cases)
    {
        // One note with the knob at `start`, turned to `edit` at c.editAt when `turn` is set.
        auto play = [&c] (float start, bool turn)
        {
            VoiceRig rig;
            rig.voice().seedRandom (7);
            rig.set ("o1_pos", 30.0f);
            rig.set ("o1_level", 60.0f);
            rig.set ("o2_pos", 60.0f);
            rig.set ("o2_level", 30.0f);
            rig.set ("uni_n", 3.0f);
            rig.set ("uni_det", 100.0f);
            rig.set ("a_atk", 200.0f);
            rig.set ("a_dec", 60.0f);
            rig.set ("a_sus", 70.0f);
            rig.set ("a_rel", 200.0f);
            rig.set ("f_cut", 8000.0f);
            rig.set (c.id, start);
            rig.noteOn (69);

            const int total = (int) (1.0 * kSr);
            juce::AudioBuffer<float> out (2, total);
            int pos = 0;
            auto renderTo = [&] (double seconds)
            {
                const int end = std::min (total, (int) (seconds * kSr));
                if (end <= pos)
                    return;
                const auto part = rig.render (end - pos, 128);
                for (int ch = 0; ch < 2; ++ch)
                    out.copyFrom (ch, pos, part, ch, 0, end - pos);
                pos = end;
            };
            renderTo (c.editAt);
            if (turn)
                rig.set (c.id, c.after);
            if (c.noteOffAt > 0.0)
            {
                renderTo (c.noteOffAt);
                rig.noteOff (69);
            }
            renderTo (1.0);
            return out;
        };

        // How far a render is from the reference over the compared stretch, relative to it.
        auto distance = [&c] (const juce::AudioBuffer<float>& x, const juce::AudioBuffer<float>& ref)
        {
            const int a = (int) (c.from * kSr), n = (int) ((c.to - c.from) * kSr);
            double diff = 0.0, power = 0.0;
            for (int ch = 0; ch < 2; ++ch)
            {
                if (c.measure == samples)
                {
                    for (int i = a; i < a + n; ++i)
                    {
                        const double d = (double) x.getSample (ch, i) - ref.getSample (ch, i);
                        diff += d * d;
                        power += (double) ref.getSample (ch, i) * ref.getSample (ch, i);
                    }
                }
                else
                {
                    const int order = 15;
                    const auto mx = testutil::magnitudeSpectrum (x.getReadPointer (ch) + a, order);
                    const auto mr = testutil::magnitudeSpectrum (ref.getReadPointer (ch) + a, order);
                    for (size_t k = 0; k < mr.size(); ++k)
                    {
                        diff += (mx[k] - mr[k]) * (mx[k] - mr[k]);
                        power += mr[k] * mr[k];
                    }
                }
            }
            return std::sqrt (diff / std::max (power, 1.0e-30));
        };

        const auto turned = play (c.before, true);
        const auto reference = play (c.after, false);
        const auto untouched = play (c.before, false);
        ASSERT_TRUE (testutil::allFinite (turned)) << c.id;
        ASSERT_GT (distance (untouched, reference), 0.2) << c.id << ": the edit must make an audible difference";
        // Detuned copies whose harmonics nearly meet beat by their phases, which the spectrum keeps.
        const double tolerance = c.measure == samples ? 0.02 : 0.06;
        EXPECT_LT (distance (turned, reference), tolerance) << c.id << " turned from " << c.before << " to " << c.after
                                                            << " (untouched: " << distance (untouched, reference) << ")";
    }
}
