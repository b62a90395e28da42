#include "MasterChain.h"
#include "FastMath.h"
#include "ParameterTable.h"
#include "../dsp/SynthParams.h"

#include <cmath>

namespace
{
struct Values
{
    float grit, gainDb, cho, width, div, fb, mix, revSize, revMix;
};

Values readAll (const MasterChain::Refs& p) noexcept
{
    return { readParam (p.grit),   readParam (p.gain),    readParam (p.cho),
             readParam (p.width),  readParam (p.dlyDiv),  readParam (p.dlyFb),
             readParam (p.dlyMix), readParam (p.revSize), readParam (p.revMix) };
}

ParamRef tableRef (std::atomic<float>* value, const char* id)
{
    const auto* spec = paramtable::find (id);
    jassert (spec != nullptr);
    return { value, spec->start, spec->end, spec->defaultValue };
}

// The chorus's fixed settings; only its mix follows "cho".
template <typename Chorus>
void setUpChorus (Chorus& chorus, float mix)
{
    chorus.setRate (0.55f);
    chorus.setDepth (0.22f);
    chorus.setCentreDelay (7.5f);
    chorus.setFeedback (0.06f);
    chorus.setMix (mix);
}

float dbToGain (float db) noexcept { return std::pow (10.0f, db / 20.0f); }

// Voices never get near this; it only keeps a runaway input from overflowing the reverb's
// combs or the delay's feedback loop, after which they would never recover.
constexpr float maxInput = 1000.0f;

constexpr float gritThreshold = 0.0001f;
constexpr float chorusThreshold = 0.1f;
constexpr float reverbWetThreshold = 0.001f;
// Chorus blocks are cut to this length; its scratch buffer is sized once for it.
constexpr int maxChorusBlock = 8192;
} // namespace

MasterChain::MasterChain (const Params& params)
    : p { tableRef (params.grit, "grit"),       tableRef (params.gain, "gain"),       tableRef (params.cho, "cho"),
          tableRef (params.width, "width"),     tableRef (params.dlyDiv, "dly_div"),  tableRef (params.dlyFb, "dly_fb"),
          tableRef (params.dlyMix, "dly_mix"),  tableRef (params.revSize, "rev_size"), tableRef (params.revMix, "rev_mix") }
{
    setUp (44100.0, 512);
}

void MasterChain::prepare (double sr, int maxBlockSize)
{
    // Only an instance that is going to play pays for its delay lines' memory: a host's scan
    // creates instances and never prepares them.
    delay.makeResident();
    setUp (sr, maxBlockSize);
}

void MasterChain::setUp (double sr, int maxBlockSize)
{
    // Absurd host rates would overflow the reverb's integer tuning maths.
    sampleRate = (std::isfinite (sr) && sr > 0.0) ? juce::jlimit (8000.0, 768000.0, sr) : 44100.0;
    maxBlock = juce::jlimit (1, maxChorusBlock, maxBlockSize);

    const auto v = readAll (p);

    gainSmoothed.reset (sampleRate, 0.03);
    gainSmoothed.setCurrentAndTargetValue (dbToGain (v.gainDb));
    gritSmoothed.reset (sampleRate, 0.03);
    gritSmoothed.setCurrentAndTargetValue (v.grit / 100.0f);

    chorus.prepare (sampleRate);
    setUpChorus (chorus, v.cho / 100.0f);
    if (referenceChorus != nullptr)
    {
        referenceChorus->prepare ({ sampleRate, (juce::uint32) maxBlock, 2 });
        setUpChorus (*referenceChorus, v.cho / 100.0f);
    }

    delay.reset();
    prepareReference();

    reverb.setSampleRate (sampleRate);
    reverb.reset();

    widthSmoothed.reset (sampleRate, 0.05);
    widthSmoothed.setCurrentAndTargetValue (v.width);
    fbSmoothed.reset (sampleRate, 0.05);
    fbSmoothed.setCurrentAndTargetValue (v.fb);
    mixSmoothed.reset (sampleRate, 0.05);
    mixSmoothed.setCurrentAndTargetValue (v.mix);

    // The delay time keeps its value across preparations (0 at first), so the echoes glide
    // into their synced length instead of starting there.
    const float currentDelay = delaySmoothed.getCurrentValue();
    delaySmoothed.reset (sampleRate, 0.25);
    delaySmoothed.setCurrentAndTargetValue (currentDelay);
}

void MasterChain::useReferenceDsp (bool shouldUse)
{
    referenceDsp = shouldUse;
    if (shouldUse && referenceDelay == nullptr)
    {
        referenceDelay = std::make_unique<ReferenceDelay>();
        referenceReverb = std::make_unique<juce::Reverb>();
        referenceChorus = std::make_unique<juce::dsp::Chorus<float>>();
        // Taken to the fast chorus's settings without ramps from JUCE's defaults, so that
        // both follow the same ramps from here on.
        referenceChorus->prepare ({ sampleRate, (juce::uint32) maxBlock, 2 });
        setUpChorus (*referenceChorus, chorus.getMix());
        referenceChorus->reset();
        prepareReference();
    }
}

void MasterChain::prepareReference()
{
    if (referenceReverb != nullptr)
    {
        referenceReverb->setSampleRate (sampleRate);
        referenceReverb->reset();
    }
    if (referenceDelay == nullptr)
        return;
    const juce::dsp::ProcessSpec lineSetup { sampleRate, (juce::uint32) maxBlock, 1 };
    for (auto* line : { &referenceDelay->left, &referenceDelay->right })
    {
        line->prepare (lineSetup);
        line->reset();
    }
}

double MasterChain::delayLengthSamples (float divIndex, float bpm, double sr) noexcept
{
    const int d = divIndex >= 6.0f ? 6 : (divIndex >= 0.0f ? (int) divIndex : 0); // NaN -> 0
    if (std::isnan (bpm))
        bpm = 120.0f;
    const double secondsPerBeat = bpm < 30.0f ? 2.0 : 60.0 / (double) juce::jmin (bpm, 300.0f);
    const double length = divBeats[(size_t) d] * secondsPerBeat * sr;
    if (! (length >= 1.0))
        return 1.0;
    return juce::jmin (length, maxDelayLengthSamples);
}

void MasterChain::runChorus (juce::AudioBuffer<float>& buffer, int numChannels, int n) noexcept
{
    if (! (referenceDsp && referenceChorus != nullptr))
    {
        chorus.process (buffer.getWritePointer (0), numChannels > 1 ? buffer.getWritePointer (1) : nullptr, n);
        return;
    }
    juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), (size_t) numChannels, (size_t) n);
    // JUCE's chorus's scratch buffers hold maxBlock samples; hosts may send longer blocks.
    for (int start = 0; start < n; start += maxBlock)
    {
        auto sub = block.getSubBlock ((size_t) start, (size_t) juce::jmin (maxBlock, n - start));
        referenceChorus->process (juce::dsp::ProcessContextReplacing<float> (sub));
    }
}

void MasterChain::process (juce::AudioBuffer<float>& buffer, int n, float hostBpm) noexcept
{
    n = juce::jmin (n, buffer.getNumSamples());
    const int numChannels = juce::jmin (2, buffer.getNumChannels());
    if (n <= 0 || numChannels <= 0)
        return;

    float* const L = buffer.getWritePointer (0);
    float* const R = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;

    juce::uint64 replaced = 0;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* x = buffer.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
        {
            const bool usable = std::abs (x[i]) <= maxInput; // false for NaN and infinities too
            replaced += usable ? 0 : 1;
            x[i] = usable ? x[i] : (std::isfinite (x[i]) ? juce::jlimit (-maxInput, maxInput, x[i]) : 0.0f);
        }
    }
    if (replaced > 0)
        replacedInput.fetch_add (replaced, std::memory_order_relaxed);

    const auto v = readAll (p);

    // 1. New targets.
    gainSmoothed.setTargetValue (dbToGain (v.gainDb));
    gritSmoothed.setTargetValue (v.grit / 100.0f);
    widthSmoothed.setTargetValue (v.width);
    fbSmoothed.setTargetValue (v.fb);
    mixSmoothed.setTargetValue (v.mix);

    // 2. Grit: a crossfade by g towards tanh(kx)/tanh(k), normalised so that 1 stays 1.
    if (! gritSmoothed.isSmoothing() && gritSmoothed.getTargetValue() <= gritThreshold)
    {
        gritSmoothed.skip (n);
    }
    else if (! gritSmoothed.isSmoothing())
    {
        // A steady amount: the same per-sample sums with the normalisation worked out once,
        // in a loop the compiler can vectorise.
        const float g = gritSmoothed.getTargetValue();
        const float k = 1.0f + 15.0f * g;
        const float norm = 1.0f / fastmath::tanh (k);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            float* const x = buffer.getWritePointer (ch);
            for (int i = 0; i < n; ++i)
                x[i] += g * (fastmath::tanh (k * x[i]) * norm - x[i]);
        }
        gritSmoothed.skip (n);
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            const float g = gritSmoothed.getNextValue();
            if (g <= gritThreshold)
                continue;
            const float k = 1.0f + 15.0f * g;
            const float norm = 1.0f / fastmath::tanh (k);
            L[i] += g * (fastmath::tanh (k * L[i]) * norm - L[i]);
            if (R != nullptr)
                R[i] += g * (fastmath::tanh (k * R[i]) * norm - R[i]);
        }
    }

    // 3. Chorus, only when audible; otherwise it keeps its state untouched.
    chorus.setMix (v.cho / 100.0f);
    if (referenceChorus != nullptr)
        referenceChorus->setMix (v.cho / 100.0f);
    if (v.cho > chorusThreshold)
        runChorus (buffer, numChannels, n);

    // 4. + 5. Ping-pong delay: each line is fed by its own input plus the other line's echo,
    // so echoes alternate sides. It always runs so that the lines stay filled at mix 0.
    delaySmoothed.setTargetValue ((float) delayLengthSamples (v.div, hostBpm, sampleRate));
    auto runDelay = [&] (auto&& readLines, auto&& writeLines)
    {
        for (int i = 0; i < n; ++i)
        {
            const float t = delaySmoothed.getNextValue();
            const float fb = fbSmoothed.getNextValue() * 0.01f;
            const float mix = mixSmoothed.getNextValue() * 0.01f;
            const float inL = L[i];
            const float inR = R != nullptr ? R[i] : inL;
            float dL, dR;
            readLines (t, dL, dR);
            writeLines (inL + fb * dR, inR + fb * dL);
            L[i] = inL + mix * dL;
            if (R != nullptr)
                R[i] = inR + mix * dR;
        }
    };
    if (! referenceDsp && ! delaySmoothed.isSmoothing() && ! fbSmoothed.isSmoothing() && ! mixSmoothed.isSmoothing())
    {
        // Nothing gliding: the same per-sample sums with the settings read once.
        delay.processSteady (L, R, n, delaySmoothed.getTargetValue(), fbSmoothed.getTargetValue() * 0.01f,
                             mixSmoothed.getTargetValue() * 0.01f);
        delaySmoothed.skip (n);
        fbSmoothed.skip (n);
        mixSmoothed.skip (n);
    }
    else if (referenceDelay != nullptr && referenceDsp)
        runDelay ([this] (float t, float& l, float& r) { l = referenceDelay->left.popSample (0, t); r = referenceDelay->right.popSample (0, t); },
                  [this] (float l, float r) { referenceDelay->left.pushSample (0, l); referenceDelay->right.pushSample (0, r); });
    else
        runDelay ([this] (float t, float& l, float& r) { delay.read (t, l, r); },
                  [this] (float l, float r) { delay.write (l, r); });

    // 6. Reverb, with the framework's own dry (x2) and wet (x3) scaling while it runs.
    juce::Reverb::Parameters rp;
    rp.roomSize = v.revSize / 100.0f;
    rp.damping = 0.35f;
    rp.wetLevel = v.revMix / 100.0f * 0.85f;
    rp.dryLevel = 1.0f;
    rp.width = 1.0f;
    rp.freezeMode = 0.0f;
    reverb.setParameters (rp);
    if (referenceReverb != nullptr)
        referenceReverb->setParameters (rp);
    if (rp.wetLevel > reverbWetThreshold)
    {
        if (referenceDsp && referenceReverb != nullptr)
        {
            if (R != nullptr)
                referenceReverb->processStereo (L, R, n);
            else
                referenceReverb->processMono (L, n);
        }
        else if (R != nullptr)
            reverb.processStereo (L, R, n);
        else
            reverb.processMono (L, n);
    }

    // 7. Output stage. L + (L - R)/2 * w is mid + side*(1 + w) rewritten so that width 0 passes
    // the signal bit-exactly.
    if (R != nullptr && ! widthSmoothed.isSmoothing() && ! gainSmoothed.isSmoothing())
    {
        // Steady width and gain: the same sums in a loop the compiler can vectorise.
        const float w = widthSmoothed.getTargetValue() * 0.01f;
        const float gn = gainSmoothed.getTargetValue();
        for (int i = 0; i < n; ++i)
        {
            const float extraSide = (L[i] - R[i]) * 0.5f * w;
            L[i] = fastmath::tanh (gn * (L[i] + extraSide));
            R[i] = fastmath::tanh (gn * (R[i] - extraSide));
        }
        widthSmoothed.skip (n);
        gainSmoothed.skip (n);
    }
    else if (R != nullptr)
    {
        for (int i = 0; i < n; ++i)
        {
            const float w = widthSmoothed.getNextValue() * 0.01f;
            const float gn = gainSmoothed.getNextValue();
            const float extraSide = (L[i] - R[i]) * 0.5f * w;
            L[i] = fastmath::tanh (gn * (L[i] + extraSide));
            R[i] = fastmath::tanh (gn * (R[i] - extraSide));
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            widthSmoothed.getNextValue();
            L[i] = fastmath::tanh (gainSmoothed.getNextValue() * L[i]);
        }
    }
}
