#include "PluginProcessor.h"

#include "../dsp/TavrelSound.h"
#include "../dsp/TavrelVoice.h"
#include "../dsp/WavetableBank.h"
#include "ParameterTable.h"

namespace
{
MasterChain::Params masterParams (juce::AudioProcessorValueTreeState& apvts)
{
    MasterChain::Params p;
    p.grit = apvts.getRawParameterValue ("grit");
    p.gain = apvts.getRawParameterValue ("gain");
    p.cho = apvts.getRawParameterValue ("cho");
    p.width = apvts.getRawParameterValue ("width");
    p.dlyDiv = apvts.getRawParameterValue ("dly_div");
    p.dlyFb = apvts.getRawParameterValue ("dly_fb");
    p.dlyMix = apvts.getRawParameterValue ("dly_mix");
    p.revSize = apvts.getRawParameterValue ("rev_size");
    p.revMix = apvts.getRawParameterValue ("rev_mix");
    return p;
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout TavrelSynthProcessor::createLayout()
{
    using namespace paramtable;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& s : all())
    {
        const juce::ParameterID id { s.id, 1 };
        switch (s.kind)
        {
            case Kind::Float:
            {
                const auto rule = s.text;
                layout.add (std::make_unique<juce::AudioParameterFloat> (
                    id, s.name, rangeOf (s), s.defaultValue,
                    juce::AudioParameterFloatAttributes().withStringFromValueFunction (
                        [rule] (float v, int) { return textFor (rule, v); })));
                break;
            }
            case Kind::Choice:
                layout.add (std::make_unique<juce::AudioParameterChoice> (id, s.name, s.choices, (int) s.defaultValue));
                break;
            case Kind::Bool:
                layout.add (std::make_unique<juce::AudioParameterBool> (id, s.name, s.defaultValue > 0.5f));
                break;
        }
    }
    return layout;
}

TavrelSynthProcessor::TavrelSynthProcessor()
    : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "TavrelSynth", createLayout()),
      master (masterParams (apvts))
{
    // Each parameter with the range and default of its table entry, so every read falls back to
    // the table's own default.
    auto raw = [this] (const juce::String& id)
    {
        const auto* spec = paramtable::find (id);
        jassert (spec != nullptr);
        return ParamRef { apvts.getRawParameterValue (id), spec->start, spec->end, spec->defaultValue };
    };

    for (int n = 0; n < 2; ++n)
    {
        const juce::String p = "o" + juce::String (n + 1) + "_";
        params.oscOn[n] = raw (p + "on");
        params.oscTable[n] = raw (p + "table");
        params.oscPos[n] = raw (p + "pos");
        params.oscSemi[n] = raw (p + "semi");
        params.oscFine[n] = raw (p + "fine");
        params.oscLevel[n] = raw (p + "level");
        params.oscWarpMode[n] = raw (p + "warpm");
        params.oscWarp[n] = raw (p + "warp");
    }
    for (int k = 0; k < 6; ++k)
    {
        const juce::String p = "mm" + juce::String (k) + "_";
        params.mmSrc[k] = raw (p + "src");
        params.mmDst[k] = raw (p + "dst");
        params.mmAmt[k] = raw (p + "amt");
    }
    params.lfo2Rate = raw ("lfo2_rate");
    params.lfo2Shape = raw ("lfo2_shape");
    params.lfo2Sync = raw ("lfo2_sync");
    params.lfo2Div = raw ("lfo2_div");
    params.sub = raw ("sub");
    params.noise = raw ("noise");
    params.velAmp = raw ("vel_amp");
    params.velCut = raw ("vel_cut");
    params.uniN = raw ("uni_n");
    params.uniDet = raw ("uni_det");
    params.uniW = raw ("uni_w");
    params.fType = raw ("f_type");
    params.fCut = raw ("f_cut");
    params.fRes = raw ("f_res");
    params.fDrive = raw ("f_drive");
    params.fKey = raw ("f_key");
    params.aAtk = raw ("a_atk");
    params.aDec = raw ("a_dec");
    params.aSus = raw ("a_sus");
    params.aRel = raw ("a_rel");
    params.mAtk = raw ("m_atk");
    params.mDec = raw ("m_dec");
    params.mSus = raw ("m_sus");
    params.mRel = raw ("m_rel");
    params.lfoRate = raw ("lfo_rate");
    params.lfoShape = raw ("lfo_shape");
    params.lfoSync = raw ("lfo_sync");
    params.lfoDiv = raw ("lfo_div");
    params.mdEnvPos = raw ("md_ep");
    params.mdEnvCut = raw ("md_ec");
    params.mdLfoPos = raw ("md_lp");
    params.mdLfoCut = raw ("md_lc");
    params.glide = raw ("glide");

    monoParam = raw ("mono");

    synth.addSound (new TavrelSound());
    synth.setMidiLearn (&midiLearn);

    // A new instance starts with the mappings of the user's last learn; a loaded state then
    // replaces them with its own (or with none).
    midiLearn.setFromText (MidiLearn::readDefaults (MidiLearn::defaultFile()));
    midiLearn.onUserEdit = [this]
    {
        if (const auto r = MidiLearn::writeDefaults (MidiLearn::defaultFile(), midiLearn.toText()); r.failed())
            juce::Logger::writeToLog ("Tavrel Synth: the MIDI learn defaults were not saved: " + r.getErrorMessage());
    };
    rebuildVoices (false);

    // Build the shared wavetable bank now, so it is never computed on the audio thread.
    wt::Bank::get();
}

TavrelSynthProcessor::~TavrelSynthProcessor()
{
    *alive = false;
    alive.reset();
    // A background import still running finishes before the tables and voices go.
    if (importPool != nullptr)
        importPool->removeAllJobs (true, 10000);
}

void TavrelSynthProcessor::rebuildVoices (bool mono)
{
    synth.clearVoices();
    for (int i = 0; i < (mono ? 1 : numPolyVoices); ++i)
    {
        auto* voice = new TavrelVoice (params);
        voice->prepareVoice (currentSampleRate, currentBlockSize);
        if (seeded)
            voice->seedRandom (randomSeed + i);
        voice->useReferenceDsp (referenceDsp);
        voice->setChannelExpression (&synth.channelExpression());
        synth.addVoice (voice);
    }
    voicesMono = mono;
}

void TavrelSynthProcessor::setRandomSeed (juce::int64 seed)
{
    seeded = true;
    randomSeed = seed;
    for (int i = 0; i < synth.getNumVoices(); ++i)
        if (auto* v = dynamic_cast<TavrelVoice*> (synth.getVoice (i)))
            v->seedRandom (seed + i);
}

void TavrelSynthProcessor::useReferenceDsp (bool shouldUse)
{
    referenceDsp = shouldUse;
    master.useReferenceDsp (shouldUse);
    for (int i = 0; i < synth.getNumVoices(); ++i)
        if (auto* v = dynamic_cast<TavrelVoice*> (synth.getVoice (i)))
            v->useReferenceDsp (shouldUse);
}

void TavrelSynthProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    currentSampleRate = sampleRate;
    currentBlockSize = juce::jmax (1, samplesPerBlock);
    synth.setCurrentPlaybackSampleRate (sampleRate);

    for (int i = 0; i < synth.getNumVoices(); ++i)
        if (auto* v = dynamic_cast<TavrelVoice*> (synth.getVoice (i)))
            v->prepareVoice (sampleRate, currentBlockSize);

    master.prepare (sampleRate, currentBlockSize);
}

bool TavrelSynthProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.inputBuses.size() > 0 && ! layouts.getMainInputChannelSet().isDisabled())
        return false;
    const auto out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::stereo() || out == juce::AudioChannelSet::mono();
}

void TavrelSynthProcessor::readTransport()
{
    // The Standalone's own tempo stands in for a host that reports none: its audio player's play
    // head gives times, never a tempo.
    if (playsAtOwnTempo())
    {
        const float own = loadRelaxed (ownTempo);
        storeRelaxed (params.hostBpm, own >= minTempo && own <= maxTempo ? own : defaultTempo);
    }

    auto* head = getPlayHead();
    if (head == nullptr)
        return;

    const auto pos = head->getPosition();
    if (! pos.hasValue())
        return;

    if (const auto bpm = pos->getBpm())
        storeRelaxed (params.hostBpm, (float) *bpm);
    const auto ppq = pos->getPpqPosition();
    storeRelaxed (params.hostPpq, ppq.hasValue() ? *ppq : -1.0);
    storeRelaxed (params.hostPlaying, pos->getIsPlaying());
}

void TavrelSynthProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    buffer.clear();

    readTransport();
    storeRelaxed (params.livePosWritten, false);
    userTables.beginBlock();

    // With no samples the keyboard's events would land before the block and be skipped, while the
    // keyboard state forgets them: they wait for the next block that has samples (a lost note-off
    // would leave the note hanging). Hosts do send empty blocks.
    if (n > 0)
        keyboardState.processNextMidiBuffer (midi, 0, n, true);
    tuning.beginBlock (midi);

    applyScreenWheels();

    for (const auto meta : midi)
    {
        const auto msg = meta.getMessage();
        if (msg.isControllerOfType (1))
            storeRelaxed (params.modWheel, (float) msg.getControllerValue() / 127.0f);
    }

    const bool wantMono = readParam (monoParam) > 0.5f;
    if (wantMono != voicesMono)
        rebuildVoices (wantMono); // the one allocation the audio thread is allowed
    synth.setVoiceLimit (voicesMono ? 1 : loadRelaxed (voiceCount));
    applyZones();

    synth.renderNextBlock (buffer, midi, 0, n);
    // The block's MIDI may have configured MPE zones.
    if (requestedZones.load() < 0)
        liveZones.store (synth.mpeMembers (true) | (synth.mpeMembers (false) << 4));
    userTables.endBlock (n);

    master.process (buffer, n, loadRelaxed (params.hostBpm));
    publishOutput (buffer, n);

    if (! loadRelaxed (params.livePosWritten))
    {
        // No voice sounded: the knobs show no modulation.
        for (int k = 0; k < 2; ++k)
        {
            storeRelaxed (params.livePos[k], readParam (params.oscPos[k]) * 0.01f);
            storeRelaxed (params.liveSemi[k], SynthParams::noLiveValue);
            storeRelaxed (params.liveLevel[k], SynthParams::noLiveValue);
            storeRelaxed (params.liveWarp[k], SynthParams::noLiveValue);
        }
        storeRelaxed (params.liveCut, SynthParams::noLiveValue);
        storeRelaxed (params.liveRes, SynthParams::noLiveValue);
        storeRelaxed (params.liveLfoRate, SynthParams::noLiveValue);
    }
}

void TavrelSynthProcessor::applyScreenWheels() noexcept
{
    // Three-byte messages live inside the message object: nothing here allocates. The synthesiser
    // takes its own lock, uncontended on this thread, as it does for every block.
    const int bend = juce::jlimit (0, 16383, loadRelaxed (screenPitchWheel));
    if (bend != sentPitchWheel)
    {
        sentPitchWheel = bend;
        synth.handleOutsideMessage (juce::MidiMessage::pitchWheel (1, bend));
    }
    const int raw = loadRelaxed (screenModWheel);
    const int mod = juce::jlimit (0, 127, raw);
    if (raw >= 0 && mod != sentModWheel)
    {
        sentModWheel = mod;
        synth.handleOutsideMessage (juce::MidiMessage::controllerEvent (1, 1, mod));
        storeRelaxed (params.modWheel, (float) mod / 127.0f);
    }
}

void TavrelSynthProcessor::publishOutput (const juce::AudioBuffer<float>& buffer, int n) noexcept
{
    const int channels = buffer.getNumChannels();
    if (n <= 0 || channels == 0)
    {
        storeRelaxed (outRms, 0.0f);
        storeRelaxed (outPeakL, 0.0f);
        storeRelaxed (outPeakR, 0.0f);
        return;
    }

    const float* left = buffer.getReadPointer (0);
    const float* right = channels > 1 ? buffer.getReadPointer (1) : left;

    // Both rings are filled before either index moves, and the indices are published with release
    // order: an editor that acquires an index finds both channels of every sample before it from
    // the same block, never new left samples beside right ones a ring's length old.
    const int start = loadRelaxed (scopeLWrite) & (scopeSize - 1);
    auto fill = [n, start] (const float* src, std::array<std::atomic<float>, scopeSize>& ring)
    {
        int w = start;
        for (int i = 0; i < n; ++i)
        {
            ring[(size_t) w].store (src[i], std::memory_order_relaxed);
            w = (w + 1) & (scopeSize - 1);
        }
    };
    fill (left, scopeL);
    fill (right, scopeR);
    const int end = (start + (n & (scopeSize - 1))) & (scopeSize - 1);
    scopeRWrite.store (end, std::memory_order_release);
    scopeLWrite.store (end, std::memory_order_release);

    double sum = 0.0;
    float peakL = 0.0f, peakR = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        sum += (double) left[i] * (double) left[i];
        peakL = juce::jmax (peakL, std::abs (left[i]));
    }
    if (channels > 1)
        for (int i = 0; i < n; ++i)
            peakR = juce::jmax (peakR, std::abs (right[i]));

    storeRelaxed (outRms, (float) std::sqrt (sum / n));
    storeRelaxed (outPeakL, peakL);
    storeRelaxed (outPeakR, peakR);
}

juce::AudioProcessorEditor* TavrelSynthProcessor::createEditor()
{
    return createTavrelEditor (*this);
}
