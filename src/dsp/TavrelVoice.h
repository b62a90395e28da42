#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include "ChannelExpression.h"
#include "SynthParams.h"
#include "StereoLadder.h"

#include <atomic>

// One synthesiser voice: two wavetable oscillators with unison and warp, sub, noise,
// two envelopes, two LFOs, the modulation matrix and a ladder filter.
class TavrelVoice : public juce::SynthesiserVoice
{
public:
    static constexpr int maxUnison = 7;
    static constexpr int chunkSize = 32; // control-rate step: parameters are read once per chunk

    enum WarpMode { warpOff = 0, warpSync, warpBend, warpMirror, warpFormant };

    // Per-chunk modulation sums of the matrix (all zero and a rate factor of 1 when no slot is active).
    struct ModSums
    {
        float pos[2] {}, pitch[2] {}, level[2] {}, warp[2] {};
        float cut = 0.0f, res = 0.0f, pan = 0.0f, rate = 1.0f;
    };

    explicit TavrelVoice (SynthParams& p);
    ~TavrelVoice() override = default;

    // Sizes the scratch buffer (at least 32 samples per channel, whatever the host announces)
    // and prepares the filter. Called by the processor off the audio thread.
    void prepareVoice (double sampleRate, int maxBlockSize);

    bool canPlaySound (juce::SynthesiserSound*) override;
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int currentPitchWheelPosition) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int newPitchWheelValue) override;
    // Controller 74 is the note's slide; channel pressure and polyphonic aftertouch its pressure.
    void controllerMoved (int controllerNumber, int newControllerValue) override;
    void channelPressureChanged (int newChannelPressureValue) override;
    void aftertouchChanged (int newAftertouchValue) override;

    // The synthesiser's per-channel expression, which the voice's bend ranges, the zone master's
    // bend and a new note's pressure and slide come from. Without one, every channel bends by the
    // sound's Bend Range and notes start with no pressure or slide. Set before rendering.
    void setChannelExpression (const ChannelExpression* source) noexcept { expression = source; }
    // The bend range or the zone's wheel of the voice's channel changed. Audio thread.
    void expressionChanged() noexcept;
    float notePressure() const noexcept { return pressure; }
    float noteSlide() const noexcept { return slide; }

    using juce::SynthesiserVoice::renderNextBlock;
    void renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples) override;

    // Rendering in steps, so that the synthesiser can run its voices side by side and filter them
    // together; renderNextBlock is exactly these steps for one voice. beginRender starts a range
    // (false: nothing to render); then for every chunk renderChunkSources (control values,
    // oscillators, sub, noise, filter settings; returns the chunk's length), the filter
    // (filterChunk, or the fast ladder with the scratch channels run in a LadderGroup), and
    // finishChunk (envelope, pan, output, end of note; false when the range or the note is over).
    // The voice keeps the range's buffer until then. Audio thread.
    bool beginRender (juce::AudioBuffer<float>& output, int startSample, int numSamples) noexcept;
    int renderChunkSources() noexcept;
    void filterChunk() noexcept;
    bool finishChunk() noexcept;
    StereoLadder& fastLadder() noexcept { return ladder; }
    float* scratchChannel (int side) noexcept { return scratch.getWritePointer (side & 1); }
    bool usesReferenceDsp() const noexcept { return referenceDsp; }

    // Refreshes both envelopes from the parameters, so edits reach sounding notes within a chunk.
    void updateEnvParams();

    // Advances one LFO by a chunk of n samples starting `offset` samples into the host block and
    // returns its value. Phase and held value are updated in place.
    float advanceLfo (double& phase, float& held, const ParamRef& rate, const ParamRef& shape,
                      const ParamRef& sync, const ParamRef& division, float rateFactor, int offset,
                      int n, double sampleRate);

    // --- Pure helpers, shared by the render loop and the tests ---

    // Read phase (0..1) of a warp mode for amount a (0..1) at unwarped phase 0 <= phase < 1.
    // Unknown modes read the plain phase.
    static double warpPhase (int mode, float amount, double phase) noexcept;

    // Band-limited level (0..7) whose highest harmonic stays at or below Nyquist for a fundamental.
    static int levelForFrequency (double hz, double sampleRate) noexcept;

    // Value of an LFO shape index at phase (0..1); shapes 4 and above hold `held`.
    static float lfoShapeValue (int shape, double phase, float held) noexcept;

    // Reseeds the note randomness (unison phases, held LFO values, the per-note random source)
    // and the noise, so that a render can be repeated exactly. Message thread, before rendering.
    void seedRandom (juce::int64 seed) noexcept { rng.setSeed (seed); }

    // Renders through the plain reference paths (JUCE's own ladder filter, the unison copies one
    // by one) that the fast ones are checked against. Tests only; set before rendering.
    void useReferenceDsp (bool shouldUse) noexcept;

    // Read-only views of the running state, for the display and the tests.
    double oscillatorPhase (int osc, int unison) const noexcept { return oscPhase[osc & 1][juce::jlimit (0, maxUnison - 1, unison)]; }
    double lfoPhaseOf (int lfo) const noexcept { return lfoPhase[lfo & 1]; }
    double currentFrequency() const noexcept { return currentHz; }

private:
    void evaluateMatrix (float E, float L1, float L2, ModSums& m) const noexcept;
    // Semitones the note is bent by: its channel's wheel, and the zone master's wheel in MPE.
    double wheelBend() noexcept;
    void renderOscillator (int k, const ModSums& m, float E, float L1, double sr, int n) noexcept;
    void renderSub (float* left, float* right, double sr, int n) noexcept;
    void renderNoise (float* left, float* right, int n) noexcept;
    void setUpFilter (const ModSums& m, float E, float L1) noexcept;
    template <typename Filter>
    void configureFilter (Filter& f, const ModSums& m, float E, float L1) noexcept;

    SynthParams& params;
    juce::AudioBuffer<float> scratch;
    juce::dsp::LadderFilter<float> filter; // the reference
    StereoLadder ladder;                    // what the voice runs
    juce::ADSR ampEnv, modEnv;
    juce::Random rng;
    double oscPhase[2][maxUnison] {};
    double subPhase = 0.0;
    double subStep = -1.0, subStepSin = 0.0, subStepCos = 1.0;
    double subStartSin = 0.0, subStartCos = 1.0; // sine and cosine at subPhase
    int subChunksToResync = 0;
    double lfoPhase[2] {};
    float lfoHeld[2] {};
    float lfo1RateMul = 1.0f;
    float noteRandom = 0.0f;
    double currentHz = 110.0;
    double targetHz = 110.0;
    double bendSemis = 0.0;
    int wheel = ChannelExpression::centre; // the pitch wheel of the note's channel
    int channel = 1;
    float bendRangeUsed = 2.0f; // the sound's Bend Range that bendSemis was computed with
    float pressure = 0.0f, slide = 0.0f;
    const ChannelExpression* expression = nullptr;
    int noteNumber = 60;
    double notePitch = 60.0; // the key's pitch under the tuning, as a fractional note number
    float velGainTarget = 1.0f;
    float velGain = 1.0f;
    float velocity = 1.0f;
    bool hardStopped = false;

    // Unison frequency ratios depend only on the count and the detune; they are recomputed only
    // when those change, which keeps std::pow out of the steady-state chunk.
    int cachedUniCount = -1;
    float cachedUniDetune = -1.0f;
    double uniRatio[maxUnison] {}, uniRatioInverse[maxUnison] {};
    float uniSpread[maxUnison] {};
    // The user table each oscillator plays (null: the factory table), and while a new one fades
    // in, the one it replaces and the samples left of the fade. Audio thread.
    const wt::UserTable* userSource[2] {};
    const wt::UserTable* userPrevious[2] {};
    int userFadeLeft[2] {};
    float filterDrive = -1.0f; // drive last given to the filter
    float envParams[8] {};     // envelope times and levels last given to the envelopes
    bool envParamsStale = true;
    bool referenceDsp = false;

    // The range being rendered, and the chunk between its sources and its output.
    struct Range
    {
        juce::AudioBuffer<float>* output = nullptr;
        int start = 0, length = 0, pos = 0, capacity = 0;
    } render;
    struct Chunk
    {
        int n = 0;
        float E = 0.0f, L1 = 0.0f, L2 = 0.0f;
        ModSums mods;
    } chunk;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavrelVoice)
};
