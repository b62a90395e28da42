#include <gtest/gtest.h>

#include "TestHelpers.h"

#include <cmath>
#include <functional>

using testutil::VoiceRig;

namespace
{
constexpr double kSr = 48000.0;

double frac (double v) { return v - std::floor (v); }

// LFO 1 as a rising saw, so that its published value gives its phase: value = 2 * phase - 1.
void sawLfo1 (VoiceRig& rig, double rateHz)
{
    rig.set ("lfo_shape", 2);
    rig.set ("lfo_rate", (float) rateHz);
}

double publishedLfo1Phase (VoiceRig& rig) { return (loadRelaxed (rig.params().liveLfo1) + 1.0) * 0.5; }
} // namespace

// --- LFOs --------------------------------------------------------------------------------------

TEST (Lfo, SyncedLfoFollowsTheHostGridWhilePlaying)
{
    struct Case { int division; double beats, ppq, bpm; };
    const Case cases[] = { { 2, 1.0, 0.3, 120 }, { 0, 4.0, 5.5, 120 }, { 6, 2.0 / 3, 1.1, 97 }, { 8, 1.0 / 6, 3.21, 174 },
                           { 3, 0.5, 1000.123, 60 } };

    for (const auto& c : cases)
    {
        VoiceRig rig (kSr, 2);
        sawLfo1 (rig, 5.0);
        rig.set ("lfo_sync", 1);
        rig.set ("lfo_div", (float) c.division);
        rig.params().hostBpm = (float) c.bpm;
        rig.params().hostPlaying = true;
        rig.params().hostPpq = c.ppq - 1.0;

        // Two voices started at different moments must still agree: the grid, not the note, sets the phase.
        rig.noteOn (60);
        rig.render (512, 512);
        rig.noteOn (64);
        rig.params().hostPpq = c.ppq;
        rig.render (64, 64); // two chunks: the second starts 32 samples into the block

        const double want = frac ((32.0 / kSr * c.bpm / 60.0 + c.ppq) / c.beats);
        for (int v = 0; v < 2; ++v)
            EXPECT_NEAR (rig.voice (v).lfoPhaseOf (0), want, 1e-9) << "division " << c.division << " voice " << v;
        EXPECT_NEAR (publishedLfo1Phase (rig), want, 1e-6) << "division " << c.division;
    }
}

TEST (Lfo, SyncedLfoRunsAtTheTempoRateWhileStopped)
{
    VoiceRig rig;
    sawLfo1 (rig, 5.0);
    rig.set ("lfo_sync", 1);
    rig.set ("lfo_div", 2); // a quarter note: 2 Hz at 120 BPM
    rig.params().hostBpm = 120.0f;
    rig.params().hostPlaying = false;
    rig.params().hostPpq = 7.25;
    rig.noteOn (60);
    rig.render (4800, 256);
    EXPECT_NEAR (rig.voice().lfoPhaseOf (0), 0.2, 1e-9); // 0.1 s at 2 Hz from phase 0
}

TEST (Lfo, SampleAndHoldChangesOnlyWhenThePhaseWraps)
{
    VoiceRig rig;
    rig.set ("lfo_shape", 4);
    rig.set ("lfo_rate", 7.0f);
    rig.noteOn (60);

    double phase = 0.0;
    float last = 0.0f;
    int wraps = 0;
    for (int chunk = 0; chunk < 1500; ++chunk)
    {
        rig.render (32, 32);
        const double next = frac (phase + 32.0 * 7.0 / kSr);
        const bool wrapped = next < phase;
        phase = next;
        const float value = loadRelaxed (rig.params().liveLfo1);
        if (chunk > 0)
            ASSERT_EQ (value != last, wrapped) << "chunk " << chunk;
        wraps += wrapped ? 1 : 0;
        last = value;
    }
    EXPECT_EQ (wraps, 7);
}

// --- Matrix ------------------------------------------------------------------------------------

TEST (Matrix, SlotsAddUpAndOffSlotsDoNothing)
{
    struct Slot { float src, dst, amt; };
    struct Case { const char* what; std::vector<Slot> slots; double semitones; };
    // Mod wheel at one half drives oscillator 1's pitch: 24 semitones at full amount.
    const Case cases[] = {
        { "one slot at 100 %", { { 5, 3, 100 } }, 12.0 },
        { "two slots at 50 %", { { 5, 3, 50 }, { 5, 3, 50 } }, 12.0 },
        { "opposite slots cancel", { { 5, 3, 100 }, { 5, 3, -100 } }, 0.0 },
        { "source off", { { 0, 3, 100 } }, 0.0 },
        { "target off", { { 5, 0, 100 } }, 0.0 },
        { "other oscillator", { { 5, 4, 100 } }, 0.0 },
        { "target beyond the list", { { 5, 13, 100 } }, 0.0 },
        { "keytrack, three semitones under its centre", { { 6, 3, 100 } }, -3.0 },
        { "velocity, last slot", { { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 }, { 4, 3, -50 } }, -9.0 },
    };

    for (const auto& c : cases)
    {
        VoiceRig rig;
        rig.params().modWheel = 0.5f;
        for (size_t k = 0; k < c.slots.size(); ++k)
        {
            const std::string p = "mm" + std::to_string (k) + "_";
            rig.set ((p + "src").c_str(), c.slots[k].src);
            rig.set ((p + "dst").c_str(), c.slots[k].dst);
            rig.set ((p + "amt").c_str(), c.slots[k].amt);
        }
        rig.noteOn (57, 0.75f);
        const auto out = rig.render (24000);
        const double hz = testutil::zeroCrossingHz (out.getReadPointer (0) + 4800, 19200, kSr);
        EXPECT_NEAR (testutil::semitonesBetween (hz, 220.0), c.semitones, 0.01) << c.what;
    }
}

TEST (Matrix, RateTargetActsOnLfo1FromTheNextChunk)
{
    // LFO 1 as a square drives its own rate: +1 over its first half cycle.
    struct Case { float amount; bool synced; double factor; };
    for (const auto& c : { Case { 100, false, 4.0 }, Case { -100, false, 0.25 }, Case { 100, true, 1.0 } })
    {
        VoiceRig rig;
        rig.set ("lfo_shape", 3);
        rig.set ("lfo_rate", 1.0f);
        rig.set ("lfo_sync", c.synced ? 1.0f : 0.0f);
        rig.set ("lfo_div", 2); // 2 Hz at 120 BPM, host stopped
        rig.set ("mm0_src", 2);
        rig.set ("mm0_dst", 12);
        rig.set ("mm0_amt", c.amount);
        rig.noteOn (60);

        rig.render (32, 32);
        const double first = rig.voice().lfoPhaseOf (0);
        rig.render (32, 32);
        const double second = rig.voice().lfoPhaseOf (0) - first;
        EXPECT_NEAR (first, 32.0 * (c.synced ? 2.0 : 1.0) / kSr, 1e-12) << "amount " << c.amount;
        EXPECT_NEAR (second / first, c.factor, 1e-6) << "amount " << c.amount << (c.synced ? " synced" : "");
    }
}

// --- Filter ------------------------------------------------------------------------------------

namespace
{
// RMS of a sine note after the filter, once the filter has settled.
double filteredLevel (int note, float cutoff, float keytrack)
{
    VoiceRig rig;
    rig.set ("f_type", 1); // LP 24
    rig.set ("f_cut", cutoff);
    rig.set ("f_key", keytrack);
    rig.noteOn (note);
    const auto out = rig.render (24000);
    return testutil::rms (out.getReadPointer (0) + 9600, 14400);
}
} // namespace

TEST (Filter, KeytrackMovesTheCutoffOctaveForOctave)
{
    // A tracked note must sound exactly like the same note through an untracked filter set to the
    // cutoff keytracking should give it; the sine sits near the cutoff, where the level is sensitive.
    struct Case { int note; float keytrack; double cutoffFactor; };
    const Case cases[] = { { 72, 100, 2.0 }, { 48, 100, 0.5 }, { 84, 50, 2.0 }, { 96, 100, 8.0 } };
    const float cutoff = 300.0f;
    for (const auto& c : cases)
    {
        const double tracked = filteredLevel (c.note, cutoff, c.keytrack);
        EXPECT_NEAR (tracked / filteredLevel (c.note, cutoff * (float) c.cutoffFactor, 0), 1.0, 0.02)
            << "note " << c.note << " keytrack " << c.keytrack;
        EXPECT_GT (std::abs (tracked / filteredLevel (c.note, cutoff, 0) - 1.0), 0.2) << "note " << c.note;
    }
}

TEST (Filter, CutoffIsHeldAtItsLimits)
{
    // Modulation far past either end must sound like the end itself, not fall silent or blow up.
    struct Case { int note; float cutoff, amount; };
    auto level = [] (const Case& c)
    {
        VoiceRig rig;
        rig.set ("f_type", 1); // LP 24
        rig.set ("f_cut", c.cutoff);
        for (int k = 0; k < 6; ++k) // six slots of velocity -> cutoff: up to 24 octaves either way
        {
            const std::string p = "mm" + std::to_string (k) + "_";
            rig.set ((p + "src").c_str(), 4);
            rig.set ((p + "dst").c_str(), 5);
            rig.set ((p + "amt").c_str(), c.amount);
        }
        rig.noteOn (c.note);
        const auto out = rig.render (24000);
        EXPECT_TRUE (testutil::allFinite (out));
        return testutil::rms (out.getReadPointer (0) + 9600, 14400);
    };
    for (const auto& c : { Case { 60, 20, -100 }, Case { 120, 20000, 100 } })
        EXPECT_NEAR (level (c) / level ({ c.note, c.cutoff, 0 }), 1.0, 0.05) << "cutoff " << c.cutoff;
}


namespace
{
// Amplitude of the 440 Hz note (and of its third harmonic) after the filter, at a low oscillator
// level so that the filter's input saturation stays out of the way unless asked for.
struct Heard { double fundamental, third; };

Heard heardThroughFilter (int mode, double cutoff, float resonance = 0, float drive = 0, float level = 10)
{
    VoiceRig rig;
    rig.set ("o1_level", level);
    rig.set ("f_type", (float) mode);
    rig.set ("f_cut", (float) cutoff);
    rig.set ("f_res", resonance);
    rig.set ("f_drive", drive);
    rig.noteOn (69);
    const auto out = rig.render (48000);
    const float* x = out.getReadPointer (0) + 9600;
    return { testutil::toneAmplitude (x, 38400, 440.0, kSr), testutil::toneAmplitude (x, 38400, 1320.0, kSr) };
}
} // namespace

TEST (Filter, EachModeHasItsShapeAndSlope)
{
    // The 440 Hz tone held still while the cutoff moves, so the tone sits from four octaves
    // below to four octaves above it. Slopes are measured over the third octave from the corner:
    // low-pass passes below and falls 12 or 24 dB per octave above; high-pass the mirror image;
    // the band-passes rise below (6 dB per octave for BP 12, 12 for BP 24) and fall above.
    struct Case { int mode; const char* name; bool passLow, passHigh; double lowSlope, highSlope; };
    const Case cases[] = { { 0, "LP 12", true, false, 0, 12 },  { 1, "LP 24", true, false, 0, 24 },
                           { 2, "BP 12", false, false, 6, 12 }, { 3, "BP 24", false, false, 12, 12 },
                           { 4, "HP 12", false, true, 12, 0 },  { 5, "HP 24", false, true, 24, 0 } };
    const double open = heardThroughFilter (1, 20000).fundamental;
    for (const auto& c : cases)
    {
        // Gain in dB with the tone at `ratio` times the cutoff.
        auto gain = [&] (double ratio) { return testutil::toDb (heardThroughFilter (c.mode, 440.0 / ratio).fundamental / open); };
        const double far16 = gain (1.0 / 16), far8 = gain (1.0 / 8), far4 = gain (1.0 / 4), at = gain (1.0),
                     above4 = gain (4.0), above8 = gain (8.0), above16 = gain (16.0);
        EXPECT_NEAR (far4 - far8, c.lowSlope, 2.5) << c.name << ": slope below the cutoff";
        EXPECT_NEAR (above4 - above8, c.highSlope, 2.5) << c.name << ": slope above the cutoff";
        EXPECT_EQ (std::abs (far16) < 1.5, c.passLow) << c.name << ": " << far16 << " dB four octaves below";
        EXPECT_EQ (std::abs (above16) < 1.5, c.passHigh) << c.name << ": " << above16 << " dB four octaves above";
        if (c.passLow || c.passHigh)
            EXPECT_TRUE (at > -12.0 && at < -1.0) << c.name << ": " << at << " dB at the cutoff";
        else
            EXPECT_GT (at, std::max (far16, above16) + 15.0) << c.name << ": the band is centred on the cutoff";
    }
}

TEST (Filter, ResonanceRaisesThePeakInProportionToItsSetting)
{
    // The voice's filter against JUCE's ladder driven directly with the same tone, at a
    // resonance that grows in proportion to the setting up to 0.95 at 100 %.
    auto ladderAlone = [] (float resonance)
    {
        juce::dsp::LadderFilter<float> f;
        f.prepare ({ kSr, 512, 1 });
        f.setMode (juce::dsp::LadderFilterMode::LPF24);
        f.setCutoffFrequencyHz (440.0f);
        f.setResonance (resonance);
        f.setDrive (1.0f);
        std::vector<float> x (48000);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = 0.09f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * (double) i / kSr);
        for (size_t start = 0; start < x.size(); start += 512)
        {
            float* channels[] = { x.data() + start };
            juce::dsp::AudioBlock<float> block (channels, 1, std::min<size_t> (512, x.size() - start));
            f.process (juce::dsp::ProcessContextReplacing<float> (block));
        }
        return testutil::toneAmplitude (x.data() + 9600, 38400, 440.0, kSr);
    };
    double previous = 0.0;
    for (float setting : { 0.0f, 25.0f, 50.0f, 75.0f, 100.0f })
    {
        const double voice = heardThroughFilter (1, 440.0, setting).fundamental;
        EXPECT_NEAR (testutil::toDb (voice / ladderAlone (0.0095f * setting)), 0.0, 0.3) << "resonance " << setting;
        EXPECT_GT (voice, previous * 1.3) << "resonance " << setting;
        previous = voice;
    }
}

TEST (Filter, DriveAddsHarmonics)
{
    double previous = -1000.0;
    for (float drive : { 0.0f, 25.0f, 50.0f, 100.0f })
    {
        const auto h = heardThroughFilter (1, 5000.0, 0.0f, drive, 30.0f);
        const double thirdDb = testutil::toDb (h.third / h.fundamental);
        EXPECT_GT (thirdDb, previous + (drive > 0 ? 3.0 : 0.0)) << "drive " << drive;
        previous = thirdDb;
    }
    EXPECT_GT (previous, -20.0); // full drive: the third harmonic within 20 dB of the tone
}

// --- Velocity ----------------------------------------------------------------------------------

TEST (Velocity, AmpDepthScalesTheLevel)
{
    // Level against the same note at full velocity: depth d leaves (1 - d) + d * velocity.
    struct Case { float depth, velocity; double ratio; };
    const Case cases[] = { { 0, 0.3f, 1.0 }, { 100, 0.5f, 0.5 }, { 100, 0.25f, 0.25 }, { 50, 0.2f, 0.6 }, { 75, 0.6f, 0.7 } };
    auto level = [] (float depth, float velocity)
    {
        VoiceRig rig;
        rig.set ("vel_amp", depth);
        rig.noteOn (69, velocity);
        const auto out = rig.render (9600);
        return testutil::rms (out.getReadPointer (0) + 2400, 7200);
    };
    for (const auto& c : cases)
        EXPECT_NEAR (level (c.depth, c.velocity) / level (c.depth, 1.0f), c.ratio, 0.005)
            << "depth " << c.depth << " velocity " << c.velocity;
}

TEST (Velocity, SoftNotesCloseTheFilter)
{
    // A soft note through "vel_cut" must sound like a full-velocity note through a filter set
    // lower by 3 * vel_cut octaves per unit of velocity missing.
    struct Case { float amount, velocity; double cutoffFactor; };
    const Case cases[] = { { 100, 0.5f, std::pow (2.0, -1.5) }, { 50, 0.25f, std::pow (2.0, -1.125) }, { 100, 1.0f, 1.0 },
                           { 0, 0.1f, 1.0 } };
    auto level = [] (float amount, float velocity, float cutoff)
    {
        VoiceRig rig;
        rig.set ("f_type", 1);
        rig.set ("f_cut", cutoff);
        rig.set ("vel_cut", amount);
        rig.noteOn (69, velocity);
        const auto out = rig.render (24000);
        return testutil::rms (out.getReadPointer (0) + 9600, 14400);
    };
    const float cutoff = 900.0f;
    for (const auto& c : cases)
    {
        const double soft = level (c.amount, c.velocity, cutoff);
        EXPECT_NEAR (soft / level (0, 1.0f, cutoff * (float) c.cutoffFactor), 1.0, 0.02)
            << "vel_cut " << c.amount << " velocity " << c.velocity;
    }
}

// --- Modulation amounts --------------------------------------------------------------------------

namespace
{
struct Sound
{
    double left, right, brightness; // RMS of each side, RMS of the left side's sample-to-sample change
    float pos1, pos2;               // the positions the voice published
};

// Two oscillators a fifth apart on "Harmonics" tables, a constant mod envelope (E = 1 after its
// half-millisecond attack) and a constant LFO 1 (+1: a square in the first half of a 50 s cycle),
// seeded so that two renders differ only by the settings under test.
Sound listen (const std::function<void (VoiceRig&)>& change)
{
    VoiceRig rig;
    rig.voice().seedRandom (7);
    rig.set ("o1_table", 1);
    rig.set ("o1_pos", 20);
    rig.set ("o1_warpm", 1); // sync
    rig.set ("o1_warp", 20);
    rig.set ("o2_table", 1);
    rig.set ("o2_pos", 20);
    rig.set ("o2_level", 100);
    rig.set ("o2_semi", 7);
    rig.set ("o2_warpm", 2); // bend
    rig.set ("o2_warp", 20);
    rig.set ("f_type", 1);
    rig.set ("f_cut", 2000);
    rig.set ("m_atk", 0.5f);
    rig.set ("m_sus", 100);
    rig.set ("lfo_shape", 3);
    rig.set ("lfo_rate", 0.02f);
    rig.params().modWheel = 0.5f;
    change (rig);
    rig.noteOn (57);
    const auto out = rig.render (24000);
    const float* l = out.getReadPointer (0) + 9600;
    double change2 = 0.0;
    for (int i = 1; i < 14400; ++i)
        change2 += (double) (l[i] - l[i - 1]) * (l[i] - l[i - 1]);
    return { testutil::rms (l, 14400), testutil::rms (out.getReadPointer (1) + 9600, 14400), std::sqrt (change2 / 14399),
             loadRelaxed (rig.params().livePos[0]), loadRelaxed (rig.params().livePos[1]) };
}

std::function<void (VoiceRig&)> modWheelTo (int target, float amount)
{
    return [=] (VoiceRig& rig)
    {
        rig.set ("mm2_src", 5);
        rig.set ("mm2_dst", (float) target);
        rig.set ("mm2_amt", amount);
    };
}

std::function<void (VoiceRig&)> settings (std::vector<std::pair<const char*, float>> values)
{
    return [=] (VoiceRig& rig)
    {
        for (const auto& [id, v] : values)
            rig.set (id, v);
    };
}
} // namespace

TEST (ModulationAmounts, EachRoutingMovesItsTargetByItsAmount)
{
    // Each routing, driven by a steady source, must sound exactly like the patch with its target
    // moved by hand by the promised amount. The mod wheel sits at one half, so a matrix amount of
    // A gives v = A / 200: positions, levels and warps move by v, cutoff by 4 v octaves,
    // resonance by 0.9 v (of a 0.95 full scale), pan takes v of one side away.
    struct Case
    {
        const char* what;
        std::function<void (VoiceRig&)> routed, byHand;
        double leftScale = 1.0, rightScale = 1.0; // for pan, which has no knob of its own
    };
    const Case cases[] = {
        { "O1 Pos", modWheelTo (1, 60), settings ({ { "o1_pos", 50 } }) },
        { "O2 Pos", modWheelTo (2, 60), settings ({ { "o2_pos", 50 } }) },
        { "O1 Level", modWheelTo (7, -60), settings ({ { "o1_level", 70 } }) },
        { "O2 Level", modWheelTo (8, -60), settings ({ { "o2_level", 70 } }) },
        { "Cutoff", modWheelTo (5, 50), settings ({ { "f_cut", 4000 } }) },
        { "Reso", modWheelTo (6, 100), settings ({ { "f_res", 0.45f / 0.0095f } }) },
        { "O1 Warp", modWheelTo (10, 60), settings ({ { "o1_warp", 50 } }) },
        { "O2 Warp", modWheelTo (11, 100), settings ({ { "o2_warp", 70 } }) },
        { "Pan right", modWheelTo (9, 80), settings ({}), 0.6, 1.0 },
        { "Pan left", modWheelTo (9, -50), settings ({}), 1.0, 0.75 },
        { "Env > Position", settings ({ { "md_ep", 30 } }), settings ({ { "o1_pos", 50 }, { "o2_pos", 50 } }) },
        { "LFO > Position", settings ({ { "md_lp", 60 } }), settings ({ { "o1_pos", 50 }, { "o2_pos", 50 } }) },
        { "Env > Cutoff", settings ({ { "md_ec", 25 } }), settings ({ { "f_cut", 4000 } }) },
        { "LFO > Cutoff", settings ({ { "md_lc", -25 } }), settings ({ { "f_cut", 1000 } }) },
    };

    const auto plain = listen (settings ({}));
    for (const auto& c : cases)
    {
        const auto routed = listen (c.routed), byHand = listen (c.byHand);
        EXPECT_NEAR (routed.left / (byHand.left * c.leftScale), 1.0, 0.01) << c.what;
        EXPECT_NEAR (routed.right / (byHand.right * c.rightScale), 1.0, 0.01) << c.what;
        EXPECT_NEAR (routed.brightness / (byHand.brightness * c.leftScale), 1.0, 0.01) << c.what;
        EXPECT_NEAR (routed.pos1, byHand.pos1, 1e-5) << c.what;
        EXPECT_NEAR (routed.pos2, byHand.pos2, 1e-5) << c.what;
        // The hand-made patch must itself differ from the plain one, or the case proves nothing.
        const double moved = std::max ({ std::abs (routed.left / plain.left - 1), std::abs (routed.right / plain.right - 1),
                                         std::abs (routed.brightness / plain.brightness - 1),
                                         10.0 * std::abs (routed.pos1 - plain.pos1), 10.0 * std::abs (routed.pos2 - plain.pos2) });
        EXPECT_GT (moved, 0.05) << c.what;
    }
}

TEST (ModulationAmounts, OscillatorSwitchesSilenceTheirOscillator)
{
    struct Case { float on1, on2; bool hear1, hear2; };
    for (const auto& c : { Case { 1, 1, true, true }, Case { 0, 1, false, true }, Case { 1, 0, true, false }, Case { 0, 0, false, false } })
    {
        VoiceRig rig;
        rig.set ("o2_table", 0);
        rig.set ("o2_pos", 0);
        rig.set ("o2_level", 100);
        rig.set ("o2_semi", 7);
        rig.set ("o1_on", c.on1);
        rig.set ("o2_on", c.on2);
        rig.noteOn (69);
        const auto out = rig.render (24000);
        const float* x = out.getReadPointer (0) + 4800;
        const double a1 = testutil::toneAmplitude (x, 19200, 440.0, kSr);
        const double a2 = testutil::toneAmplitude (x, 19200, 440.0 * std::pow (2.0, 7.0 / 12), kSr);
        // Heard at full level, or not at all.
        EXPECT_TRUE (c.hear1 ? a1 > 0.3 : a1 < 1e-5) << "osc 1 on " << c.on1 << " osc 2 on " << c.on2 << ": " << a1;
        EXPECT_TRUE (c.hear2 ? a2 > 0.3 : a2 < 1e-5) << "osc 1 on " << c.on1 << " osc 2 on " << c.on2 << ": " << a2;
    }
}

TEST (Lfo, EachShapeStartsAndRunsWithItsPolarity)
{
    // Both LFOs run at 1.5625 Hz, 1/960 of a cycle per 32-sample chunk, so the value published
    // after k chunks is the shape at phase k / 960. The triangle starts at its top, the saw at
    // its bottom, the sine and the square rising and high.
    struct Case { int shape; const char* name; float values[5]; };
    const int chunks[5] = { 1, 120, 360, 600, 840 }; // phases 1/960, 1/8, 3/8, 5/8, 7/8
    const Case cases[] = { { 0, "sine", { 0.006545f, 0.707107f, 0.707107f, -0.707107f, -0.707107f } },
                           { 1, "triangle", { 0.995833f, 0.5f, -0.5f, -0.5f, 0.5f } },
                           { 2, "saw", { -0.997917f, -0.75f, -0.25f, 0.25f, 0.75f } },
                           { 3, "square", { 1, 1, 1, -1, -1 } } };
    for (int lfo = 1; lfo <= 2; ++lfo)
        for (const auto& c : cases)
        {
            VoiceRig rig;
            const std::string p = lfo == 1 ? "lfo_" : "lfo2_";
            rig.set ((p + "shape").c_str(), (float) c.shape);
            rig.set ((p + "rate").c_str(), 1.5625f);
            rig.noteOn (60);
            int done = 0;
            for (int k = 0; k < 5; ++k)
            {
                rig.render (32 * (chunks[k] - done), 32);
                done = chunks[k];
                const float v = loadRelaxed (lfo == 1 ? rig.params().liveLfo1 : rig.params().liveLfo2);
                EXPECT_NEAR (v, c.values[k], 2e-4f) << "LFO " << lfo << " " << c.name << " after " << chunks[k] << " chunks";
            }
        }
}
