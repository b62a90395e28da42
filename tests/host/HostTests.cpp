/*
 * Loads the built VST3 bundle through JUCE's VST3 hosting and checks it the way a host sees it:
 * its scanned description, its parameter list, rendering in stereo and mono, MIDI reaching the
 * voice's pitch, and state surviving the wrapper's save and load. The fixture's SetUp scans the
 * bundle, requires exactly one description and creates an instance at 48 kHz and 512 samples,
 * which every test then drives. Tests must call prepareToPlay before rendering. The helpers at the
 * end translate between the plug-in's own ValueTree and the XML-with-base64 state the VST3 host
 * saves, so a test can build a project state by hand and read one back.
 */
#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

// Loads the built VST3 bundle through JUCE's own VST3 hosting, as a DAW does when it scans and
// instantiates the plug-in.
namespace
{
struct HostedPlugin : ::testing::Test
{
    // Kept after SetUp so tests can read the scanned description and create a second instance from
    // it.
    juce::OwnedArray<juce::PluginDescription> types;
    std::unique_ptr<juce::AudioPluginInstance> plugin;

    void SetUp() override
    {
        juce::VST3PluginFormat format;
        format.findAllTypesForFile (types, TAVREL_VST3_PATH);
        // A fatal failure here stops the test before its body runs, so bodies may index types[0]
        // and dereference plugin freely.
        ASSERT_EQ (types.size(), 1) << "bundle at " << TAVREL_VST3_PATH;
        juce::String error;
        plugin = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
        ASSERT_NE (plugin, nullptr) << error;
    }

    juce::AudioProcessorParameter* paramNamed (const juce::String& name)
    {
        // Linear search by display name, truncated to 100 characters; the first match wins and
        // nullptr means no such parameter.
        for (auto* p : plugin->getParameters())
            if (p->getName (100) == name)
                return p;
        return nullptr;
    }

    // Renders `blocks` blocks and returns the peak of channel 0.
    float render (int blocks, juce::MidiBuffer midiFirst = {}, int channels = 2)
    {
        juce::AudioBuffer<float> buffer (channels, 512);
        float peak = 0.0f;
        for (int b = 0; b < blocks; ++b)
        {
            juce::MidiBuffer midi;
            // Only the first block gets the events; later blocks run with empty MIDI so a note-on
            // is sent once and then held.
            if (b == 0)
                midi = midiFirst;
            // Cleared each block so the peak reflects only what the plug-in wrote in that block.
            buffer.clear();
            plugin->processBlock (buffer, midi);
            // Every channel, not just the first, is checked for finite samples and folded into the
            // peak.
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                {
                    const float s = buffer.getSample (c, i);
                    EXPECT_TRUE (std::isfinite (s));
                    peak = std::max (peak, std::abs (s));
                }
        }
        return peak;
    }
};
} // namespace

TEST_F (HostedPlugin, IdentityAsScanned)
{
    const auto& d = *types[0];
    EXPECT_EQ (d.name, "Tavrel Synth");
    EXPECT_EQ (d.manufacturerName, "Quillon Studios");
    EXPECT_EQ (d.version, TAVREL_VERSION) << "the project's version";
    EXPECT_TRUE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 0);
    EXPECT_EQ (d.numOutputChannels, 2);
    EXPECT_TRUE (d.category.contains ("Synth")) << d.category;
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_EQ (plugin->getName(), "Tavrel Synth");
}

TEST_F (HostedPlugin, ParametersAsAHostListsThem)
{
    const auto& params = plugin->getParameters();
    // Indices 0 to 77 are the plug-in's own parameters; the wrapper's controller parameters follow
    // from 78 onward.
    ASSERT_GE (params.size(), 78 + 2080);

    const char* const firstNames[] = { "Osc 1 On", "Osc 1 Table", "Osc 1 Position" };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (params[i]->getName (100), firstNames[i]);
    EXPECT_EQ (params[76]->getName (100), "Reverb Mix");
    EXPECT_EQ (params[77]->getName (100), "Bypass");

    // The wrapper's hidden controller parameters carry pitch bend, mod wheel and sustain.
    int midiCc = 0;
    for (int i = 78; i < params.size(); ++i)
        if (params[i]->getName (100).startsWith ("MIDI CC"))
            ++midiCc;
    EXPECT_EQ (midiCc, 2080);

    auto* cutoff = params[24];
    EXPECT_EQ (cutoff->getName (100), "Filter Cutoff");
    // Normalised 0.5 must show as 900 Hz, so the cutoff's range is not linear in Hz around its
    // midpoint.
    EXPECT_EQ (cutoff->getText (0.5f, 100), "900 Hz");
}

TEST_F (HostedPlugin, StereoAndMonoOutputsRender)
{
    plugin->prepareToPlay (48000.0, 512);
    EXPECT_EQ (render (4), 0.0f); // nothing played: silence

    // The bus layout is changed only while resources are released, then the plug-in is prepared
    // again for the new channel count.
    plugin->releaseResources();
    auto mono = plugin->getBusesLayout();
    mono.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    EXPECT_TRUE (plugin->setBusesLayout (mono));
    auto surround = mono;
    surround.outputBuses.getReference (0) = juce::AudioChannelSet::create5point1();
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (surround));
    plugin->prepareToPlay (48000.0, 512);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 1);
    // One silent block at the new layout before the note is sent.
    render (1, {}, 1);
    juce::MidiBuffer note;
    note.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    EXPECT_GT (render (8, note, 1), 0.01f); // the one channel carries the note
}

TEST_F (HostedPlugin, StateRoundTripsThroughTheWrapper)
{
    auto* gain = paramNamed ("Gain");
    ASSERT_NE (gain, nullptr);
    gain->setValueNotifyingHost (0.25f);
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    // Moved away after saving, so the restored value can only come from the loaded state.
    gain->setValueNotifyingHost (0.9f);
    plugin->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_NEAR (gain->getValue(), 0.25f, 1e-4f);
}

namespace
{
// Fundamental frequency of a steady signal by normalised autocorrelation, 30..2000 Hz.
double fundamentalHz (const std::vector<float>& x, double sampleRate)
{
    // At 48 kHz the lags run from 24 to 1600 samples; n leaves room for the largest lag after each
    // starting index.
    const int minLag = (int) (sampleRate / 2000.0), maxLag = (int) (sampleRate / 30.0);
    const int n = (int) x.size() - maxLag;
    // Sized maxLag + 2 so the peak test below can read the neighbour at lag + 1 when lag is
    // maxLag.
    std::vector<double> r ((size_t) maxLag + 2, 0.0);
    for (int lag = minLag; lag <= maxLag + 1; ++lag)
    {
        double num = 0.0, e0 = 0.0, e1 = 0.0;
        for (int i = 0; i < n; ++i)
        {
            num += (double) x[(size_t) i] * x[(size_t) (i + lag)];
            e0 += (double) x[(size_t) i] * x[(size_t) i];
            e1 += (double) x[(size_t) (i + lag)] * x[(size_t) (i + lag)];
        }
        // Normalised to -1..1 by both windows' energies; the tiny constant keeps silence from
        // dividing by zero.
        r[(size_t) lag] = num / std::sqrt (e0 * e1 + 1e-30);
    }
    // The first peak close to the global maximum is the period (later peaks are its multiples).
    double best = 0.0;
    for (int lag = minLag; lag <= maxLag; ++lag)
        best = std::max (best, r[(size_t) lag]);
    for (int lag = minLag + 1; lag <= maxLag; ++lag)
        if (r[(size_t) lag] > 0.9 * best && r[(size_t) lag] >= r[(size_t) lag - 1] && r[(size_t) lag] >= r[(size_t) lag + 1])
        {
            const double a = r[(size_t) lag - 1], b = r[(size_t) lag], c = r[(size_t) lag + 1];
            const double denom = a - 2.0 * b + c;
            // Parabolic interpolation through the three points gives a fractional lag: a = 0.8, b
            // = 1.0, c = 0.9 gives denom -0.3 and shift 0.167, so lag 109 becomes 109.167 and
            // 48000 / 109.167 is about 439.7 Hz.
            const double shift = denom != 0.0 ? 0.5 * (a - c) / denom : 0.0;
            return sampleRate / (lag + shift);
        }
    // No peak within 90 % of the best correlation: reported as 0 Hz, which fails any pitch
    // expectation.
    return 0.0;
}
} // namespace

TEST_F (HostedPlugin, NotesBendAndModWheelReachTheVoice)
{
    plugin->prepareToPlay (48000.0, 512);

    auto setChoice = [this] (const char* name, int index, int count)
    {
        auto* p = paramNamed (name);
        ASSERT_NE (p, nullptr) << name;
        // A choice's index maps onto 0..1 in equal steps, so index 5 of 8 choices is 5 / 7, about
        // 0.714.
        p->setValueNotifyingHost ((float) index / (float) (count - 1));
    };
    // The mod wheel moves oscillator 1 up an octave at full amount (50 % of +-24 semitones).
    setChoice ("Matrix 1 Source", 5, 8);      // "Mod Wheel"
    setChoice ("Matrix 1 Destination", 3, 13); // "O1 Pitch"
    auto* amount = paramNamed ("Matrix 1 Amount");
    ASSERT_NE (amount, nullptr);
    amount->setValueNotifyingHost (0.75f); // +50 %

    // Runs 40 blocks and keeps channel 0 of the last 20 (10240 samples), letting the voice settle
    // first; the buffer is not cleared, as the plug-in writes each block's output into it.
    auto pitchAfter = [this] (juce::MidiBuffer events)
    {
        std::vector<float> out;
        juce::AudioBuffer<float> buffer (2, 512);
        for (int b = 0; b < 40; ++b)
        {
            juce::MidiBuffer midi;
            if (b == 0)
                midi = events;
            plugin->processBlock (buffer, midi);
            if (b >= 20)
                out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
        }
        return fundamentalHz (out, 48000.0);
    };

    juce::MidiBuffer on;
    on.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);
    // No note-off is ever sent, so this note keeps sounding through the bend and wheel calls that
    // follow, and each of them measures the same held voice.
    EXPECT_NEAR (pitchAfter (on), 440.0, 1.0);

    juce::MidiBuffer bend;
    bend.addEvent (juce::MidiMessage::pitchWheel (1, 16383), 0);
    // 16383 is the wheel's top, 8191 / 8192 of the upward range; the expectation takes that range
    // as two semitones, about 493.9 Hz.
    EXPECT_NEAR (pitchAfter (bend), 440.0 * std::pow (2.0, 2.0 * 8191.0 / 8192.0 / 12.0), 1.5);

    juce::MidiBuffer wheel;
    // The bend returns to centre first, so only the mod wheel, one sample later, moves the pitch.
    wheel.addEvent (juce::MidiMessage::pitchWheel (1, 8192), 0);
    wheel.addEvent (juce::MidiMessage::controllerEvent (1, 1, 127), 1);
    EXPECT_NEAR (pitchAfter (wheel), 880.0, 2.0);
}

namespace
{
// The plug-in's own state inside what JUCE's VST3 host saves: the component's chunk, base64 in an
// XML wrapper. The wrapper appends private data after the plug-in's bytes; the value-tree reader
// stops at the end of the tree.
juce::ValueTree pluginTreeIn (const juce::MemoryBlock& hostState)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    // No XML or no component chunk gives an invalid tree, which the callers' hasType check then
    // rejects.
    if (xml == nullptr || xml->getChildByName ("IComponent") == nullptr)
        return {};
    juce::MemoryBlock chunk;
    chunk.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText());
    return juce::ValueTree::readFromData (chunk.getData(), chunk.getSize());
}

juce::MemoryBlock hostStateFor (const juce::ValueTree& pluginTree)
{
    juce::MemoryBlock chunk;
    {
        // The inner scope ends the stream before the block is encoded, so the chunk holds exactly
        // the tree's bytes.
        juce::MemoryOutputStream out (chunk, false);
        pluginTree.writeToStream (out);
    }
    juce::XmlElement xml ("VST3PluginState");
    xml.createNewChildElement ("IComponent")->addTextElement (chunk.toBase64Encoding());
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (xml, state);
    return state;
}

// One A/B snapshot with the editor properties and a single gain parameter given in dB.
juce::ValueTree snapshot (double gainDb, int presetIdx, const juce::String& presetName, int w, int h, int scopeMode)
{
    juce::ValueTree s ("TavrelSynth");
    s.setProperty ("presetIdx", presetIdx, nullptr);
    s.setProperty ("presetName", presetName, nullptr);
    s.setProperty ("uiW", w, nullptr);
    s.setProperty ("uiH", h, nullptr);
    s.setProperty ("scopeMode", scopeMode, nullptr);
    s.appendChild (juce::ValueTree ("PARAM").setProperty ("id", "gain", nullptr).setProperty ("value", gainDb, nullptr), nullptr);
    return s;
}
} // namespace

TEST_F (HostedPlugin, AbPairAndEditorPropertiesRoundTripThroughTheWrapper)
{
    // A project saved with B active: both snapshots, the flag and each snapshot's editor
    // properties must come back through the host's save and load, into a second instance too.
    juce::ValueTree root ("TCRoot");
    root.setProperty ("isB", true, nullptr);
    root.appendChild (snapshot (-12.0, 12, "Warm Keys", 1300, 900, 2), nullptr);
    root.appendChild (snapshot (3.0, 40, "Night Bass", 1500, 1000, 1), nullptr);
    const auto loaded = hostStateFor (root);
    plugin->setStateInformation (loaded.getData(), (int) loaded.getSize());

    auto* gain = paramNamed ("Gain");
    ASSERT_NE (gain, nullptr);
    // The expected value places -12 dB on a linear 36 dB span starting at -24 dB: 12 / 36 is about
    // 0.333.
    EXPECT_NEAR (gain->getValue(), (-12.0f + 24.0f) / 36.0f, 1e-4f); // the active snapshot sounds

    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    juce::String error;
    // A fresh instance, so what comes back cannot be left over from the first one's memory.
    auto second = juce::VST3PluginFormat().createInstanceFromDescription (*types[0], 48000.0, 512, error);
    ASSERT_NE (second, nullptr) << error;
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock again;
    second->getStateInformation (again);

    // Checked both in the first instance's save and in the second instance's save of what it
    // loaded.
    for (const auto* state : { &saved, &again })
    {
        const auto back = pluginTreeIn (*state);
        ASSERT_TRUE (back.hasType ("TCRoot"));
        EXPECT_TRUE ((bool) back["isB"]);
        ASSERT_EQ (back.getNumChildren(), 2);
        const auto a = back.getChild (0), b = back.getChild (1);
        EXPECT_EQ (a["presetName"].toString(), "Warm Keys");
        EXPECT_EQ ((int) a["presetIdx"], 12);
        EXPECT_EQ ((int) a["uiW"], 1300);
        EXPECT_EQ ((int) a["uiH"], 900);
        EXPECT_EQ ((int) a["scopeMode"], 2);
        EXPECT_NEAR ((double) a.getChildWithProperty ("id", "gain")["value"], -12.0, 1e-3);
        EXPECT_EQ (b["presetName"].toString(), "Night Bass");
        EXPECT_EQ ((int) b["uiW"], 1500);
        EXPECT_EQ ((int) b["scopeMode"], 1);
        EXPECT_NEAR ((double) b.getChildWithProperty ("id", "gain")["value"], 3.0, 1e-3);
    }
}
