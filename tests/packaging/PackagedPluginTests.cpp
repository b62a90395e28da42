#include "PackageTestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

// The VST3 and LV2 bundles as the Debian package delivers them, unpacked into a temporary folder
// (never installed on the machine), loaded through JUCE's hosting the way a DAW loads them, and
// played. The shared object the host maps must be the unpacked one, not a build's or an
// installed copy.

using namespace packagetest;

namespace
{
// The real paths of every mapped shared object whose name holds `name`.
juce::StringArray mappedObjectsNamed (const juce::String& name)
{
    juce::StringArray paths;
    std::ifstream maps ("/proc/self/maps");
    for (std::string line; std::getline (maps, line);)
    {
        const auto slash = line.find ('/');
        if (slash == std::string::npos)
            continue;
        const juce::String path = juce::String::fromUTF8 (line.c_str() + slash).trimEnd();
        if (path.endsWith (".so") && juce::File (path).getFileName().contains (name))
            paths.addIfNotAlreadyThere (path);
    }
    return paths;
}

juce::String realPath (const juce::File& f)
{
    char* resolved = ::realpath (f.getFullPathName().toRawUTF8(), nullptr);
    const juce::String result = resolved != nullptr ? juce::String::fromUTF8 (resolved) : f.getFullPathName();
    std::free (resolved);
    return result;
}

// HOME pointed elsewhere for the life of the object.
struct ScopedHome
{
    explicit ScopedHome (const juce::File& home)
    {
        if (const char* old = std::getenv ("HOME"))
            previous = old;
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }
    ~ScopedHome()
    {
        if (previous.empty())
            ::unsetenv ("HOME");
        else
            ::setenv ("HOME", previous.c_str(), 1);
    }
    std::string previous;
};

struct PackagedPlugin : ::testing::TestWithParam<const char*>
{
    TempFolder temp;
    juce::File root = temp.dir.getChildFile ("root");
};
} // namespace

TEST_P (PackagedPlugin, LoadsFromTheUnpackedPackageAndPlaysANote)
{
    ASSERT_TRUE (extractDeb (root));
    const bool lv2 = juce::String (GetParam()) == "LV2";

    std::unique_ptr<juce::AudioPluginFormat> format;
    std::unique_ptr<ScopedHome> home;
    juce::String identifier;
    if (lv2)
    {
        // JUCE's LV2 hosting loads every bundle in ~/.lv2 and the system folders, and the first
        // one found for a URI wins: a home of the test's own whose ~/.lv2 is the unpacked folder
        // puts the packaged bundle first, whatever this machine has installed.
        const auto homeDir = temp.dir.getChildFile ("home");
        ASSERT_TRUE (homeDir.createDirectory());
        ASSERT_TRUE (root.getChildFile ("usr/lib/lv2").createSymbolicLink (homeDir.getChildFile (".lv2"), false));
        home = std::make_unique<ScopedHome> (homeDir);
        format = std::make_unique<juce::LV2PluginFormat>();
        const auto uris = format->searchPathsForPlugins (juce::FileSearchPath (root.getChildFile ("usr/lib/lv2").getFullPathName()), false, false);
        ASSERT_TRUE (uris.contains (TAVREL_LV2_URI)) << uris.joinIntoString (" ");
        identifier = TAVREL_LV2_URI;
    }
    else
    {
        format = std::make_unique<juce::VST3PluginFormat>();
        identifier = root.getChildFile ("usr/lib/vst3/Tavrel Synth.vst3").getFullPathName();
    }

    juce::OwnedArray<juce::PluginDescription> types;
    format->findAllTypesForFile (types, identifier);
    ASSERT_EQ (types.size(), 1) << identifier;
    EXPECT_EQ (types[0]->name, "Tavrel Synth");
    EXPECT_TRUE (types[0]->isInstrument);
    if (! lv2)
        EXPECT_EQ (types[0]->version, version) << "the plug-in reports the project's version";

    juce::String error;
    auto plugin = format->createInstanceFromDescription (*types[0], 48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;

    const auto mapped = mappedObjectsNamed ("Tavrel Synth");
    ASSERT_FALSE (mapped.isEmpty()) << "no Tavrel Synth shared object is mapped";
    const auto unpacked = realPath (root) + "/";
    for (const auto& path : mapped)
        EXPECT_TRUE (path.startsWith (unpacked)) << path << " was loaded, not the one unpacked under " << unpacked;

    plugin->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    float peak = 0.0f;
    bool finite = true;
    for (int block = 0; block < 16; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        buffer.clear();
        plugin->processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                finite = finite && std::isfinite (buffer.getSample (c, i));
                peak = std::max (peak, std::abs (buffer.getSample (c, i)));
            }
    }
    EXPECT_TRUE (finite);
    EXPECT_GT (peak, 0.01f) << "the note is heard";
    plugin->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Formats, PackagedPlugin, ::testing::Values ("VST3", "LV2"),
                          [] (const auto& info) { return std::string (info.param); });
