#pragma once

#include <atomic>
#include <limits>

namespace wt
{
class UserTable;
}
struct TuningTable;

// One parameter as the audio code reads it: the raw-value pointer together with the range and the
// default of the parameter's entry in the parameter table. The processor copies them from the
// table, so a read can never fall back to, or clamp by, anything the table does not say.
struct ParamRef
{
    std::atomic<float>* value = nullptr;
    float lo = 0.0f, hi = 0.0f, fallback = 0.0f;
};

// The record shared by the processor, its voices and the editor: the parameters the voices read,
// and the live values published for the display.
// Every live value is a relaxed atomic: the audio thread writes them, the editor reads them
// without a lock, and a value from an older block only affects what is drawn.
struct SynthParams
{
    using P = ParamRef;

    // Parameters (raw values in their own units, with range and default), filled once by the processor.
    P oscOn[2] {}, oscTable[2] {}, oscPos[2] {}, oscSemi[2] {}, oscFine[2] {}, oscLevel[2] {},
      oscWarpMode[2] {}, oscWarp[2] {};
    P sub {}, noise {}, velAmp {}, velCut {};
    P uniN {}, uniDet {}, uniW {};
    P fType {}, fCut {}, fRes {}, fDrive {}, fKey {};
    P aAtk {}, aDec {}, aSus {}, aRel {};
    P mAtk {}, mDec {}, mSus {}, mRel {};
    P lfoRate {}, lfoShape {}, lfoSync {}, lfoDiv {};
    P lfo2Rate {}, lfo2Shape {}, lfo2Sync {}, lfo2Div {};
    P mmSrc[6] {}, mmDst[6] {}, mmAmt[6] {};
    P mdEnvPos {}, mdEnvCut {}, mdLfoPos {}, mdLfoCut {};
    P glide {};

    // Settings of the sound that are saved data rather than host parameters (the processor
    // keeps them from the active snapshot): how far a full pitch wheel bends, in semitones up and
    // down (0..48), and the two expression routes, Pressure then Slide, each a destination of the
    // matrix's list and an amount in percent (-100..100), applied like a matrix slot.
    std::atomic<float> bendRange { 2.0f };
    std::atomic<int> expressionDst[2] { 0, 0 };
    std::atomic<float> expressionAmt[2] { 0.0f, 0.0f };

    // The user table each oscillator plays, or null for its factory table. Audio thread only: the
    // processor hands tables over at the start of a block, and its voices read them.
    std::atomic<const wt::UserTable*> userTable[2] { nullptr, nullptr };
    // The tuning the keys play, or null for the standard tuning. Audio thread only, like the user
    // tables: the processor hands a table over at the start of a block.
    std::atomic<const TuningTable*> tuning { nullptr };

    // Live values.
    std::atomic<float> livePos[2] { 0.0f, 0.0f };   // wavetable position 0..1 actually played
    std::atomic<float> lastNoteHz { 110.0f };       // most recently started note, glide origin
    std::atomic<bool> livePosWritten { false };     // a voice published livePos this block
    std::atomic<float> modWheel { 0.0f };           // controller 1 / 127
    std::atomic<float> liveAmpEnv { 0.0f }, liveModEnv { 0.0f }, liveLfo1 { 0.0f }, liveLfo2 { 0.0f };
    // Where modulation (the matrix, the Env and LFO routings, velocity) has taken a parameter the
    // editor shows on a knob, in the parameter's own units, as the voice that rendered last has
    // it; NaN once no voice has sounded for a block. Cutoff in Hz (without key tracking, which
    // follows the note rather than moving it), resonance, level and warp in %, pitch in semitones
    // (the Semi knob plus the matrix), LFO 1's free rate in Hz. The positions are livePos.
    static constexpr float noLiveValue = std::numeric_limits<float>::quiet_NaN();
    std::atomic<float> liveCut { noLiveValue }, liveRes { noLiveValue }, liveLfoRate { noLiveValue };
    std::atomic<float> liveSemi[2] { noLiveValue, noLiveValue }, liveLevel[2] { noLiveValue, noLiveValue },
        liveWarp[2] { noLiveValue, noLiveValue };
    std::atomic<float> hostBpm { 120.0f };          // keeps its last value while the host reports none
    std::atomic<double> hostPpq { -1.0 };           // -1 when the host reports no position
    std::atomic<bool> hostPlaying { false };

    // Length of one LFO cycle in quarter-note beats for an LFO division index (clamped to 0..8).
    static double divisionBeats (int index) noexcept
    {
        static constexpr double beats[9] = { 4.0, 2.0, 1.0, 0.5, 0.25, 0.125, 2.0 / 3.0, 1.0 / 3.0, 1.0 / 6.0 };
        return beats[index < 0 ? 0 : (index > 8 ? 8 : index)];
    }

};

// How the audio code reads a parameter: a relaxed load, NaN replaced by the parameter's default and
// anything else limited to its range. Hosts only send in-range values, but a value written straight
// into the atomic (or a NaN from a broken host) must never index outside a table or reach the DSP.
inline float readParam (const ParamRef& p) noexcept
{
    if (p.value == nullptr)
        return p.fallback;
    const float v = p.value->load (std::memory_order_relaxed);
    if (v != v)
        return p.fallback;
    return v < p.lo ? p.lo : (v > p.hi ? p.hi : v);
}

// A value read through a bare pointer (a live value, or a parameter the caller knows the range
// and default of): NaN and a null pointer read as the fallback, anything else is limited to [lo, hi].
inline float readParam (const std::atomic<float>* value, float lo, float hi, float fallback) noexcept
{
    return readParam (ParamRef { const_cast<std::atomic<float>*> (value), lo, hi, fallback });
}

template <typename T>
inline T loadRelaxed (const std::atomic<T>& a) noexcept { return a.load (std::memory_order_relaxed); }

template <typename T>
inline void storeRelaxed (std::atomic<T>& a, T v) noexcept { a.store (v, std::memory_order_relaxed); }
