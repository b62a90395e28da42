#include "TavrelVoice.h"

#include "TavrelSound.h"
#include "TuningTable.h"
#include "WhiteNoise.h"
#include "UserWavetable.h"
#include "WavetableBank.h"
#include "WavetableRead.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

inline bool readSwitch (const ParamRef& p) noexcept { return readParam (p) > 0.5f; }

// frac(v) in [0, 1): a tiny negative v would otherwise round up to exactly 1.
inline double frac (double v) noexcept
{
    const double r = v - std::floor (v);
    return r >= 1.0 || r != r ? 0.0 : r;
}

inline float clampf (float v, float lo, float hi) noexcept { return v < lo ? lo : (v > hi ? hi : v); }

inline int unisonCount (float raw) noexcept
{
    if (! (raw >= 1.0f))
        return 1;
    return raw >= 7.0f ? 7 : (int) raw;
}

inline float unisonSpread (int count, int u) noexcept
{
    return count >= 2 ? 2.0f * (float) u / (float) (count - 1) - 1.0f : 0.0f;
}

// The sound's Bend Range in semitones: 0..48, 2 when unreadable.
inline float soundBendRange (const SynthParams& p) noexcept
{
    return readParam (&p.bendRange, 0.0f, 48.0f, 2.0f);
}

inline double bendFromWheel (int wheel, double range) noexcept
{
    return range * (double) (juce::jlimit (0, 16383, wheel) - 8192) / 8192.0;
}

// `note` may be a tuned key's fractional note number; a whole one computes exactly what it always has.
inline double noteHz (double note, double bend) noexcept
{
    return 440.0 * std::pow (2.0, (note - 69.0 + bend) / 12.0);
}
} // namespace

TavrelVoice::TavrelVoice (SynthParams& p) : params (p) {}

void TavrelVoice::prepareVoice (double sampleRate, int maxBlockSize)
{
    const int size = juce::jmax (chunkSize, maxBlockSize);
    if (scratch.getNumChannels() != 2 || scratch.getNumSamples() != size)
        scratch.setSize (2, size);
    filter.prepare ({ sampleRate > 0.0 ? sampleRate : 44100.0, (juce::uint32) size, 2 });
    filter.setEnabled (true);
    ladder.prepare (sampleRate > 0.0 ? sampleRate : 44100.0);
    filterDrive = -1.0f;
}

void TavrelVoice::useReferenceDsp (bool shouldUse) noexcept
{
    referenceDsp = shouldUse;
    filterDrive = -1.0f;
}

bool TavrelVoice::canPlaySound (juce::SynthesiserSound* s) { return dynamic_cast<TavrelSound*> (s) != nullptr; }

// --- Pure helpers ------------------------------------------------------------------------------

double TavrelVoice::warpPhase (int mode, float amount, double phase) noexcept
{
    switch (mode)
    {
        case warpSync: return wtread::warp<wtread::sync> (amount, phase);
        case warpBend: return wtread::warp<wtread::bend> (amount, phase);
        case warpMirror: return wtread::warp<wtread::mirror> (amount, phase);
        case warpFormant: return wtread::warp<wtread::formant> (amount, phase);
        default: return phase;
    }
}

namespace
{
// The level for a Nyquist-to-fundamental ratio: the richest whose 1024 >> m harmonics fit, that is
// m = 10 - floor(log2(ratio)), from 0 (ratio 1024 or more) to 7 (below 16, or not a number).
inline int levelForRatio (double ratio) noexcept
{
    if (ratio >= 1024.0)
        return 0;
    if (! (ratio >= 16.0))
        return 7;
    juce::uint64 bits;
    std::memcpy (&bits, &ratio, sizeof bits);
    const int octave = (int) ((bits >> 52) & 0x7ff) - 1023; // floor(log2(ratio)), 4..9
    return 10 - octave;
}
} // namespace

int TavrelVoice::levelForFrequency (double hz, double sampleRate) noexcept
{
    return levelForRatio (sampleRate * 0.5 / std::max (hz, 1.0));
}

float TavrelVoice::lfoShapeValue (int shape, double phase, float held) noexcept
{
    switch (shape)
    {
        case 1: return (float) (4.0 * std::abs (phase - 0.5) - 1.0);
        case 2: return (float) (2.0 * phase - 1.0);
        case 3: return phase < 0.5 ? 1.0f : -1.0f;
        default: break;
    }
    if (shape >= 4)
        return held;
    return std::sin ((float) (twoPi * phase));
}

// --- Note lifecycle ----------------------------------------------------------------------------

void TavrelVoice::startNote (int midiNoteNumber, float vel, juce::SynthesiserSound*, int currentPitchWheelPosition)
{
    // A stolen voice (hard-stopped, then restarted at once) or one still sounding carries on.
    const bool legato = hardStopped || ampEnv.isActive();
    hardStopped = false;

    noteNumber = juce::jlimit (0, 127, midiNoteNumber);
    const auto* tuning = loadRelaxed (params.tuning);
    notePitch = tuning != nullptr ? tuning->pitch[noteNumber] : (double) noteNumber;
    wheel = currentPitchWheelPosition;
    channel = expression != nullptr ? expression->startingChannel : 1;
    if (expression != nullptr)
    {
        const int c = ChannelExpression::indexOf (channel);
        pressure = expression->pressure[c];
        slide = expression->slide[c];
    }
    else
    {
        pressure = slide = 0.0f;
    }
    bendSemis = wheelBend();
    targetHz = noteHz (notePitch, bendSemis);

    const float glideMs = readParam (params.glide);
    const float previous = loadRelaxed (params.lastNoteHz);
    const bool usablePrevious = previous > 0.0f && previous < 1.0e6f; // also rejects NaN
    currentHz = glideMs > 1.0f && usablePrevious ? (double) previous : targetHz;
    params.lastNoteHz.exchange ((float) targetHz);

    velocity = vel == vel ? clampf (vel, 0.0f, 1.0f) : 1.0f;
    const float d = readParam (params.velAmp) / 100.0f;
    velGainTarget = (1.0f - d) + d * velocity;

    const double sr = getSampleRate();
    if (sr > 0.0)
    {
        ampEnv.setSampleRate (sr);
        modEnv.setSampleRate (sr);
        envParamsStale = true;
    }
    updateEnvParams();
    ampEnv.noteOn();
    modEnv.noteOn();

    noteRandom = 2.0f * rng.nextFloat() - 1.0f;

    if (legato)
        return;

    velGain = velGainTarget;
    // A fresh note plays the current user tables outright (the ones this voice last saw may be gone).
    for (int k = 0; k < 2; ++k)
    {
        userSource[k] = loadRelaxed (params.userTable[k]);
        userFadeLeft[k] = 0;
    }
    lfoPhase[0] = lfoPhase[1] = 0.0;
    lfoHeld[0] = 2.0f * rng.nextFloat() - 1.0f;
    lfoHeld[1] = 2.0f * rng.nextFloat() - 1.0f;
    for (auto& osc : oscPhase)
        for (auto& ph : osc)
            ph = rng.nextDouble();
    filter.reset();
    ladder.reset();
}

void TavrelVoice::stopNote (float, bool allowTailOff)
{
    // The synthesiser stops idle voices too (all notes off, which it also sends on every change
    // of sample rate): only a voice that was sounding may take its next note as a legato restart.
    const bool wasSounding = ampEnv.isActive();
    ampEnv.noteOff();
    modEnv.noteOff();
    envParamsStale = true;

    if (! allowTailOff)
    {
        // Frees the voice for the synthesiser at once; the release still sounds until a new note.
        clearCurrentNote();
        if (wasSounding)
            hardStopped = true;
    }
}

void TavrelVoice::pitchWheelMoved (int newPitchWheelValue)
{
    wheel = newPitchWheelValue;
    expressionChanged();
}

void TavrelVoice::expressionChanged() noexcept
{
    bendSemis = wheelBend();
    targetHz = noteHz (notePitch, bendSemis);
}

double TavrelVoice::wheelBend() noexcept
{
    bendRangeUsed = soundBendRange (params);
    if (expression == nullptr)
        return bendFromWheel (wheel, bendRangeUsed);
    const int c = ChannelExpression::indexOf (channel);
    const float own = expression->wheelRange[c];
    const double bend = bendFromWheel (wheel, own >= 0.0f ? (double) own : (double) bendRangeUsed);
    const int zone = expression->zoneWheel[c];
    return zone == ChannelExpression::centre ? bend : bend + bendFromWheel (zone, bendRangeUsed);
}

void TavrelVoice::controllerMoved (int controllerNumber, int newControllerValue)
{
    if (controllerNumber == 74)
        slide = (float) juce::jlimit (0, 127, newControllerValue) / 127.0f;
}

void TavrelVoice::channelPressureChanged (int newChannelPressureValue)
{
    pressure = (float) juce::jlimit (0, 127, newChannelPressureValue) / 127.0f;
}

void TavrelVoice::aftertouchChanged (int newAftertouchValue)
{
    pressure = (float) juce::jlimit (0, 127, newAftertouchValue) / 127.0f;
}

void TavrelVoice::updateEnvParams()
{
    const float values[8] = { readParam (params.aAtk) / 1000.0f, readParam (params.aDec) / 1000.0f,
                              readParam (params.aSus) / 100.0f,  readParam (params.aRel) / 1000.0f,
                              readParam (params.mAtk) / 1000.0f, readParam (params.mDec) / 1000.0f,
                              readParam (params.mSus) / 100.0f,  readParam (params.mRel) / 1000.0f };
    // Setting an envelope's parameters also recomputes its release step from the sustain level
    // (replacing the step a note-off took from the level reached): after a note-off or a new
    // sample rate they are set again even when unchanged, so that a release runs as it always has.
    if (! envParamsStale && std::equal (values, values + 8, envParams))
        return;
    std::copy (values, values + 8, envParams);
    envParamsStale = false;
    ampEnv.setParameters ({ values[0], values[1], values[2], values[3] });
    modEnv.setParameters ({ values[4], values[5], values[6], values[7] });
}

// --- Modulation --------------------------------------------------------------------------------

float TavrelVoice::advanceLfo (double& phase, float& held, const ParamRef& rate, const ParamRef& shape,
                               const ParamRef& sync, const ParamRef& division, float rateFactor, int offset,
                               int n, double sampleRate)
{
    const int shapeIndex = (int) readParam (shape);
    if (! (sampleRate > 0.0))
        return lfoShapeValue (shapeIndex, phase, held);

    double next;
    if (readSwitch (sync))
    {
        const double beats = SynthParams::divisionBeats ((int) readParam (division));
        float bpm = loadRelaxed (params.hostBpm);
        bpm = bpm == bpm ? clampf (bpm, 1.0f, 1000.0f) : 120.0f;
        const double bps = (double) bpm / 60.0;
        const double ppq = loadRelaxed (params.hostPpq);

        if (loadRelaxed (params.hostPlaying) && ppq >= 0.0 && std::isfinite (ppq))
            next = frac (((double) offset / sampleRate * bps + ppq) / beats); // locked to the host's grid
        else
            next = frac (phase + (double) n * (bps / beats) / sampleRate);
    }
    else
    {
        const double hz = readParam (rate);
        next = frac (phase + (double) n * (double) rateFactor * hz / sampleRate);
    }

    // A wrap (or the host jumping back) draws a new sample-and-hold value.
    if (next < phase - 0.000001)
        held = 2.0f * rng.nextFloat() - 1.0f;

    phase = next;
    return lfoShapeValue (shapeIndex, next, held);
}

void TavrelVoice::evaluateMatrix (float E, float L1, float L2, ModSums& m) const noexcept
{
    const float modWheel = loadRelaxed (params.modWheel);
    const float sources[8] = { 0.0f,
                               E,
                               L1,
                               L2,
                               velocity,
                               modWheel == modWheel ? clampf (modWheel, 0.0f, 1.0f) : 0.0f,
                               clampf ((float) (notePitch - 60.0) / 24.0f, -1.0f, 1.0f),
                               noteRandom };

    auto route = [&m] (int dst, float v)
    {
        switch (dst)
        {
            case 1: m.pos[0] += v; break;
            case 2: m.pos[1] += v; break;
            case 3: m.pitch[0] += 24.0f * v; break;
            case 4: m.pitch[1] += 24.0f * v; break;
            case 5: m.cut += 4.0f * v; break;
            case 6: m.res += v; break;
            case 7: m.level[0] += v; break;
            case 8: m.level[1] += v; break;
            case 9: m.pan += v; break;
            case 10: m.warp[0] += v; break;
            case 11: m.warp[1] += v; break;
            case 12: m.rate *= std::exp2 (2.0f * v); break;
            default: break;
        }
    };

    for (int k = 0; k < 6; ++k)
    {
        const int src = (int) readParam (params.mmSrc[k]);
        const float rawDst = readParam (params.mmDst[k]);
        const int dst = (int) rawDst;
        if (src <= 0 || dst < 1 || dst > 12)
            continue;
        route (dst, sources[src] * readParam (params.mmAmt[k]) * 0.01f);
    }

    // The expression routes, Pressure and Slide, after the six slots.
    const float expressionSources[2] = { pressure, slide };
    for (int k = 0; k < 2; ++k)
    {
        const int dst = loadRelaxed (params.expressionDst[k]);
        const float amount = readParam (&params.expressionAmt[k], -100.0f, 100.0f, 0.0f);
        if (dst < 1 || dst > 12 || amount == 0.0f)
            continue;
        route (dst, expressionSources[k] * amount * 0.01f);
    }
}

template <typename Filter>
void TavrelVoice::configureFilter (Filter& f, const ModSums& m, float E, float L1) noexcept
{
    using Mode = juce::dsp::LadderFilterMode;
    static constexpr Mode modes[6] = { Mode::LPF12, Mode::LPF24, Mode::BPF12, Mode::BPF24, Mode::HPF12, Mode::HPF24 };
    f.setMode (modes[(int) readParam (params.fType)]);

    const double envelope = 4.0 * readParam (params.mdEnvCut) / 100.0 * E;
    const double lfo = 4.0 * readParam (params.mdLfoCut) / 100.0 * L1;
    const double touch = ((double) velocity - 1.0) * readParam (params.velCut) / 100.0 * 3.0;
    // Key tracking follows the pitch played, so a tuned key opens the filter as far as its pitch asks.
    const double exponent = envelope + lfo + (notePitch - 60.0) * (double) readParam (params.fKey) / 100.0 / 12.0
                            + touch + (double) m.cut;
    const double knob = (double) readParam (params.fCut);
    const double cutoff = knob * std::exp2 (exponent);
    f.setCutoffFrequencyHz ((float) juce::jlimit (20.0, 20000.0, cutoff));
    const double modulation = envelope + lfo + touch + (double) m.cut;
    storeRelaxed (params.liveCut, modulation == 0.0 ? (float) knob : (float) juce::jlimit (20.0, 20000.0, knob * std::exp2 (modulation)));

    const float res = readParam (params.fRes) * 0.0095f + 0.9f * m.res;
    f.setResonance (clampf (res, 0.0f, 0.95f));
    storeRelaxed (params.liveRes, clampf (res, 0.0f, 0.95f) / 0.0095f);
    // setDrive costs two pow() calls: only when the drive moves.
    const float drive = 1.0f + 0.09f * readParam (params.fDrive);
    if (drive != filterDrive)
    {
        f.setDrive (drive);
        filterDrive = drive;
    }
}

void TavrelVoice::setUpFilter (const ModSums& m, float E, float L1) noexcept
{
    if (referenceDsp)
        configureFilter (filter, m, E, L1);
    else
        configureFilter (ladder, m, E, L1);
}

// --- Sound sources -----------------------------------------------------------------------------

void TavrelVoice::renderOscillator (int k, const ModSums& m, float E, float L1, double sr, int n) noexcept
{
    // A new user table (or the factory table again) fades in over a few milliseconds. Checked
    // before anything else: a silent oscillator takes the new table at once, so that it never
    // fades from a table that has since been freed.
    const auto* live = loadRelaxed (params.userTable[k]);
    if (live != userSource[k])
    {
        userPrevious[k] = userSource[k];
        userSource[k] = live;
        userFadeLeft[k] = wt::userTableFadeSamples;
    }

    const float level = clampf (1.0f + m.level[k], 0.0f, 2.0f)
                        * readParam (params.oscLevel[k]) / 100.0f;
    const float amount = clampf (readParam (params.oscWarp[k]) / 100.0f + m.warp[k], 0.0f, 1.0f);
    storeRelaxed (params.liveLevel[k], 100.0f * level);
    storeRelaxed (params.liveWarp[k], 100.0f * amount);
    storeRelaxed (params.liveSemi[k], readParam (params.oscSemi[k]) + m.pitch[k]);
    if (level < 0.001f || ! readSwitch (params.oscOn[k]))
    {
        userFadeLeft[k] = 0;
        // The display shows where a silent oscillator is set, not where it last played.
        storeRelaxed (params.livePos[k], readParam (params.oscPos[k]) / 100.0f);
        return;
    }

    const int table = (int) readParam (params.oscTable[k]);

    const float pos = clampf (readParam (params.oscPos[k]) / 100.0f
                                  + readParam (params.mdEnvPos) / 100.0f * E
                                  + readParam (params.mdLfoPos) / 100.0f * L1 * 0.5f
                                  + m.pos[k],
                              0.0f, 1.0f);
    storeRelaxed (params.livePos[k], pos);

    const int mode = wtread::warpModeOf (readParam (params.oscWarpMode[k]));

    const double semis = (double) readParam (params.oscSemi[k])
                         + (double) readParam (params.oscFine[k]) / 100.0 + (double) m.pitch[k];
    const double hz = currentHz * std::exp2 (semis / 12.0);


    const int count = unisonCount (readParam (params.uniN));
    const float detune = readParam (params.uniDet);
    const float width = readParam (params.uniW);
    if (count != cachedUniCount || detune != cachedUniDetune)
    {
        for (int u = 0; u < count; ++u)
        {
            uniSpread[u] = unisonSpread (count, u);
            uniRatio[u] = std::pow (2.0, (double) uniSpread[u] * (double) detune / 1200.0);
            uniRatioInverse[u] = 1.0 / uniRatio[u];
        }
        cachedUniCount = count;
        cachedUniDetune = detune;
    }

    const float norm = level / std::sqrt ((float) count);
    // No division per copy: the step and the band-limit ratio scale with the copy's ratio.
    const double step = hz / sr, nyquistRatio = sr * 0.5 / std::max (hz, 1.0);

    // The copies' jobs reading one source: the factory table, or a user table swept end to end.
    wtread::Job jobs[maxUnison];
    auto makeJobs = [&] (const wt::UserTable* user, float gain)
    {
        const auto& bank = wt::Bank::get();
        int f0, f1;
        float lambda;
        if (user != nullptr)
        {
            user->framesAt (pos, f0, f1, lambda);
        }
        else
        {
            const float p = std::min (pos, 0.9999f) * 15.0f;
            f0 = (int) p;
            lambda = p - (float) f0;
            f1 = std::min (f0, 14) + 1;
        }
        for (int u = 0; u < count; ++u)
        {
            const float x = uniSpread[u] * width / 100.0f;
            const int lvl = levelForRatio (nyquistRatio * uniRatioInverse[u]);
            double inc = step * uniRatio[u];
            if (inc >= 1.0)
                inc -= std::floor (inc); // above the sample rate the phase would otherwise leave 0..1

            const float* a = user != nullptr ? user->level (f0, lvl) : bank.level (table, f0, lvl);
            const float* b = user != nullptr ? user->level (f1, lvl) : bank.level (table, f1, lvl);
            jobs[u] = { a, b, lambda, amount, inc,
                        (1.0f - 0.5f * std::max (x, 0.0f)) * norm * gain, (1.0f - 0.5f * std::max (-x, 0.0f)) * norm * gain };
        }
    };
    auto read = [&] (double* phases, int offset, int length)
    {
        float* left = scratch.getWritePointer (0) + offset;
        float* right = scratch.getWritePointer (1) + offset;
        if (referenceDsp)
        {
            for (int u = 0; u < count; ++u)
                wtread::readPlain (mode, jobs[u], phases[u], left, right, length);
        }
        else
        {
            wtread::readStack (mode, jobs, phases, count, left, right, length);
        }
    };

    if (userFadeLeft[k] <= 0)
    {
        makeJobs (userSource[k], 1.0f);
        read (oscPhase[k], 0, n);
        return;
    }

    // Both tables from the same phases, their weights stepping every few samples.
    constexpr int stepLength = 4;
    for (int at = 0; at < n; at += stepLength)
    {
        const int length = std::min (stepLength, n - at);
        const float oldWeight = (float) std::max (userFadeLeft[k], 0) / (float) wt::userTableFadeSamples;
        double oldPhases[maxUnison];
        std::copy (oscPhase[k], oscPhase[k] + count, oldPhases);
        makeJobs (userPrevious[k], oldWeight);
        read (oldPhases, at, length);
        makeJobs (userSource[k], 1.0f - oldWeight);
        read (oscPhase[k], at, length);
        userFadeLeft[k] -= length;
    }
}

void TavrelVoice::renderSub (float* left, float* right, double sr, int n) noexcept
{
    const float level = readParam (params.sub) / 100.0f;
    if (level <= 0.001f)
        return;

    const double inc = currentHz * 0.5 / sr;
    // The phase steps evenly through the chunk, so the sine is a rotation: a few trig calls per
    // chunk instead of one per sample, exact to double rounding. Even and odd samples rotate
    // separately by two steps, which halves the dependency chain.
    if (inc != subStep) // the step's sine and cosine change only with the pitch
    {
        subStep = inc;
        subStepSin = std::sin (twoPi * inc);
        subStepCos = std::cos (twoPi * inc);
    }
    const double sw = subStepSin, cw = subStepCos;
    const double rs = 2.0 * sw * cw, rc = 1.0 - 2.0 * sw * sw; // rotation by two steps
    // The chunk starts where the last one's rotation ended; the phase itself resets the rotation
    // every 64 chunks, long before its rounding could reach the output (about 1e-13).
    double s0 = subStartSin, c0 = subStartCos;
    if (--subChunksToResync < 0)
    {
        s0 = std::sin (twoPi * subPhase);
        c0 = std::cos (twoPi * subPhase);
        subChunksToResync = 63;
    }
    double s1 = s0 * cw + c0 * sw, c1 = c0 * cw - s0 * sw;
    for (int i = 0; i < n; i += 2)
    {
        const float v0 = (float) s0 * level;
        left[i] += v0;
        right[i] += v0;
        if (i + 1 < n)
        {
            const float v1 = (float) s1 * level;
            left[i + 1] += v1;
            right[i + 1] += v1;
        }
        const double n0 = s0 * rc + c0 * rs, n1 = s1 * rc + c1 * rs;
        c0 = c0 * rc - s0 * rs;
        c1 = c1 * rc - s1 * rs;
        s0 = n0;
        s1 = n1;
    }
    // The loop leaves sample n in (s0, c0) when n is even, and sample n + 1 when it is odd.
    subStartSin = (n & 1) == 0 ? s0 : s0 * cw - c0 * sw;
    subStartCos = (n & 1) == 0 ? c0 : c0 * cw + s0 * sw;
    subPhase = frac (subPhase + (double) n * inc);
}

void TavrelVoice::renderNoise (float* left, float* right, int n) noexcept
{
    const float level = readParam (params.noise) / 100.0f * 0.5f;
    if (level <= 0.001f)
        return;

    whitenoise::add (rng, left, right, n, level);
}

// --- Render cycle ------------------------------------------------------------------------------

void TavrelVoice::renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    if (! beginRender (output, startSample, numSamples))
        return;
    do
    {
        renderChunkSources();
        filterChunk();
    } while (finishChunk());
}

bool TavrelVoice::beginRender (juce::AudioBuffer<float>& output, int startSample, int numSamples) noexcept
{
    if (! ampEnv.isActive())
    {
        // An idle voice is a fresh voice again: only an immediate restart after a hard stop is legato.
        hardStopped = false;
        if (isVoiceActive())
            clearCurrentNote();
        return false;
    }

    const double sr = getSampleRate();
    numSamples = std::min (numSamples, output.getNumSamples() - startSample);
    // Chunks never exceed the scratch buffer, whatever block size the host announced.
    const int capacity = std::min (chunkSize, scratch.getNumChannels() >= 2 ? scratch.getNumSamples() : 0);
    if (! (sr > 0.0) || output.getNumChannels() <= 0 || startSample < 0 || numSamples <= 0 || capacity <= 0)
        return false;

    wt::Bank::get();
    render = { &output, startSample, numSamples, 0, capacity };
    return true;
}

int TavrelVoice::renderChunkSources() noexcept
{
    const double sr = getSampleRate();
    const int n = std::min (render.capacity, render.length - render.pos);
    float* left = scratch.getWritePointer (0);
    float* right = scratch.getWritePointer (1);

    // A new Bend Range reaches a held, bent note within a chunk.
    if (soundBendRange (params) != bendRangeUsed)
        expressionChanged();

    const float glideMs = readParam (params.glide);
    if (glideMs > 1.0f)
    {
        const double c = 1.0 - std::exp (-(double) n / ((double) glideMs * 0.001 * sr));
        currentHz = std::exp (std::log (currentHz) + (std::log (targetHz) - std::log (currentHz)) * c);
    }
    else
    {
        currentHz = targetHz;
    }

    velGain += (velGainTarget - velGain) * 0.35f;

    updateEnvParams();
    float E = 0.0f;
    for (int i = 0; i < n; ++i)
        E = modEnv.getNextSample();

    const int offset = render.start + render.pos;
    const float L1 = advanceLfo (lfoPhase[0], lfoHeld[0], params.lfoRate, params.lfoShape, params.lfoSync,
                                 params.lfoDiv, lfo1RateMul, offset, n, sr);
    const float L2 = advanceLfo (lfoPhase[1], lfoHeld[1], params.lfo2Rate, params.lfo2Shape, params.lfo2Sync,
                                 params.lfo2Div, 1.0f, offset, n, sr);
    ModSums& mods = chunk.mods;
    mods = {};
    evaluateMatrix (E, L1, L2, mods);
    lfo1RateMul = mods.rate; // LFO 1 has already run: the factor acts from the next chunk
    storeRelaxed (params.liveLfoRate, readParam (params.lfoRate) * mods.rate);

    juce::FloatVectorOperations::clear (left, n);
    juce::FloatVectorOperations::clear (right, n);
    storeRelaxed (params.livePosWritten, true);

    renderOscillator (0, mods, E, L1, sr, n);
    renderOscillator (1, mods, E, L1, sr, n);
    renderSub (left, right, sr, n);
    renderNoise (left, right, n);

    setUpFilter (mods, E, L1);
    chunk.n = n;
    chunk.E = E;
    chunk.L1 = L1;
    chunk.L2 = L2;
    return n;
}

void TavrelVoice::filterChunk() noexcept
{
    if (referenceDsp)
    {
        juce::dsp::AudioBlock<float> block (scratch);
        auto part = block.getSubBlock (0, (size_t) chunk.n);
        filter.process (juce::dsp::ProcessContextReplacing<float> (part));
    }
    else
    {
        ladder.process (scratch.getWritePointer (0), scratch.getWritePointer (1), chunk.n);
    }
}

bool TavrelVoice::finishChunk() noexcept
{
    auto& output = *render.output;
    const int n = chunk.n;
    const int at = render.start + render.pos;
    const float* left = scratch.getReadPointer (0);
    const float* right = scratch.getReadPointer (1);
    const ModSums& mods = chunk.mods;

    // Balance law: panning right lowers only the left side, and the reverse.
    const float gainL = clampf (1.0f - std::max (mods.pan, 0.0f), 0.0f, 1.0f);
    const float gainR = clampf (1.0f + std::min (mods.pan, 0.0f), 0.0f, 1.0f);
    // The envelope steps first, into a small array: the output loops then carry no state from
    // sample to sample (nor members the output might alias) and vectorise, with the same arithmetic.
    float envelope[chunkSize];
    jassert (n <= chunkSize);
    for (int i = 0; i < n; ++i)
        envelope[i] = ampEnv.getNextSample();
    const float env = n > 0 ? envelope[n - 1] : 0.0f;
    const float vel = velGain;
    if (output.getNumChannels() >= 2)
    {
        float* __restrict outL = output.getWritePointer (0, at);
        float* __restrict outR = output.getWritePointer (1, at);
        for (int i = 0; i < n; ++i)
        {
            const float g = vel * envelope[i];
            outL[i] += left[i] * g * gainL;
            outR[i] += right[i] * g * gainR;
        }
    }
    else
    {
        float* out = output.getWritePointer (0, at);
        for (int i = 0; i < n; ++i)
            out[i] += (left[i] + right[i]) * 0.5f * vel * envelope[i];
    }

    storeRelaxed (params.liveAmpEnv, env);
    storeRelaxed (params.liveModEnv, chunk.E);
    storeRelaxed (params.liveLfo1, chunk.L1);
    storeRelaxed (params.liveLfo2, chunk.L2);

    if (! ampEnv.isActive())
    {
        clearCurrentNote();
        filter.reset();
        ladder.reset();
        hardStopped = false;
        return false;
    }
    render.pos += n;
    return render.pos < render.length;
}
