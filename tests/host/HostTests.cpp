#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

// Loads the built VST3 bundle through JUCE's own VST3 hosting, as a DAW does when it scans and
// instantiates the plug-in.
namespace
{
struct HostedPlugin : ::testing::Test
{
    juce::OwnedArray<juce::PluginDescription> types;
    std::unique_ptr<juce::AudioPluginInstance> plugin;

    void SetUp() override
    {
        juce::VST3PluginFormat format;
        format.findAllTypesForFile (types, TAVREL_VST3_PATH);
        ASSERT_EQ (types.size(), 1) << "bundle at " << TAVREL_VST3_PATH;
        juce::String error;
        plugin = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
        ASSERT_NE (plugin, nullptr) << error;
    }

    juce::AudioProcessorParameter* paramNamed (const juce::String& name)
    {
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
            if (b == 0)
                midi = midiFirst;
            buffer.clear();
            plugin->processBlock (buffer, midi);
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
    EXPECT_EQ (d.version, "0.6.0");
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
    EXPECT_EQ (cutoff->getText (0.5f, 100), "900 Hz");
}

TEST_F (HostedPlugin, StereoAndMonoOutputsRender)
{
    plugin->prepareToPlay (48000.0, 512);
    EXPECT_EQ (render (4), 0.0f); // nothing played: silence

    plugin->releaseResources();
    auto mono = plugin->getBusesLayout();
    mono.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    EXPECT_TRUE (plugin->setBusesLayout (mono));
    auto surround = mono;
    surround.outputBuses.getReference (0) = juce::AudioChannelSet::create5point1();
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (surround));
    plugin->prepareToPlay (48000.0, 512);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 1);
    render (4, {}, 1);
}

TEST_F (HostedPlugin, StateRoundTripsThroughTheWrapper)
{
    auto* gain = paramNamed ("Gain");
    ASSERT_NE (gain, nullptr);
    gain->setValueNotifyingHost (0.25f);
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    gain->setValueNotifyingHost (0.9f);
    plugin->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_NEAR (gain->getValue(), 0.25f, 1e-4f);
}
