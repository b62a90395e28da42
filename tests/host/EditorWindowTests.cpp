#include <gtest/gtest.h>

#include "WindowTestSupport.h"

// The plug-in's editor opened in a real window by a host, through JUCE's VST3 and LV2 hosting,
// while a chord plays on an audio thread of the test's own: the editor's timer reads what that
// thread publishes, and the window is resized across its limits, closed and opened again.

using namespace windowtest;

namespace
{
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (juce::AudioPluginFormat& format, const juce::String& path)
{
    // LV2 plug-ins are known by URI. The format's world holds every LV2 plug-in on the machine,
    // so this one is picked by its own URI after its bundle's folder has been scanned.
    juce::String identifier = path;
    if (dynamic_cast<juce::LV2PluginFormat*> (&format) != nullptr)
    {
        const auto found = format.searchPathsForPlugins (juce::FileSearchPath (juce::File (path).getParentDirectory().getFullPathName()),
                                                         false, false);
        if (! found.contains (TAVREL_LV2_URI))
            return nullptr;
        identifier = TAVREL_LV2_URI;
    }
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, identifier);
    if (types.size() != 1)
        return nullptr;
    juce::String error;
    auto plugin = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
    if (plugin != nullptr)
        plugin->prepareToPlay (48000.0, 512);
    return plugin;
}

struct OpenEditor
{
    explicit OpenEditor (juce::AudioPluginInstance& plugin) : editor (plugin.createEditorIfNeeded())
    {
        if (editor != nullptr)
        {
            editor->addToDesktop (0);
            editor->setVisible (true);
        }
    }

    Window window() const
    {
        auto* peer = editor != nullptr ? editor->getPeer() : nullptr;
        return peer != nullptr ? (Window) (juce::pointer_sized_uint) peer->getNativeHandle() : 0;
    }

    juce::Point<int> resizedTo (int w, int h)
    {
        editor->setSize (w, h);
        pump (300);

        return { editor->getWidth(), editor->getHeight() };
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

// Opens the editor with the chord playing, watches it for a few seconds, resizes it past both of
// its limits and closes it; the audio must stay finite and keep flowing throughout.
//
// A VST3 host asks the plug-in which size it accepts, so the window itself stops at the editor's
// limits. JUCE 7.0.5's LV2 hosting has no such exchange: the host window takes any size and the
// plug-in's LV2 wrapper keeps the editor within its limits inside it, so there the window only has
// to survive the sizes and keep ticking.
void runEditorSession (juce::AudioPluginInstance& plugin, bool hostAsksForLimits)
{
    ChordThread audio (plugin);
    {
        OpenEditor open (plugin);
        ASSERT_NE (open.editor, nullptr);
        pump (1500);
        ASSERT_NE (open.window(), (Window) 0);
        EXPECT_TRUE (open.editor->isShowing());

#if TAVREL_OWN_EDITOR
        // The 30 Hz tick animates the logo and the scope, so the window soon looks different
        // (given a few seconds: the machine may be busy).
        // The server may not show the window's contents at once (a fingerprint of 0): keep
        // looking for up to ten seconds.
        auto ticking = [&]
        {
            auto before = windowFingerprint (open.window());
            for (int wait = 0; wait < 40; ++wait)
            {
                pump (250);
                const auto now = windowFingerprint (open.window());
                if (before != 0 && now != 0 && now != before)
                    return true;
                if (before == 0)
                    before = now;
            }
            return false;
        };
        EXPECT_EQ (open.editor->getWidth(), defaultWidth);
        EXPECT_EQ (open.editor->getHeight(), defaultHeight);
        // JUCE 7.0.5's LV2 hosting does not reliably show an embedded editor's repaints on a bare
        // Xvfb (often nothing changes for ten seconds, sometimes it does), so the animation is
        // judged through VST3 only; an LV2 editor must open, survive the sizes and close.
        if (hostAsksForLimits)
            EXPECT_TRUE (ticking()) << "the editor did not change on screen while its timer should run";

        const auto huge = open.resizedTo (5000, 4000);
        const auto tiny = open.resizedTo (100, 50);
        const auto middle = open.resizedTo (1500, 1000);
        if (hostAsksForLimits)
        {
            EXPECT_EQ (huge, juce::Point<int> (maxWidth, maxHeight));
            EXPECT_EQ (tiny, juce::Point<int> (minWidth, minHeight));
        }
        EXPECT_EQ (middle, juce::Point<int> (1500, 1000));
        if (hostAsksForLimits)
            EXPECT_TRUE (ticking()) << "the editor stopped after being resized";
#else
        juce::ignoreUnused (hostAsksForLimits);
        for (auto size : { juce::Point<int> (5000, 4000), juce::Point<int> (100, 50), juce::Point<int> (700, 500) })
        {
            const auto got = open.resizedTo (size.x, size.y);
            EXPECT_GT (got.x, 0);
            EXPECT_GT (got.y, 0);
        }
#endif
        pump (500);
    }
    pump (200);
    const int blocksAfterClose = audio.blocksRendered();
    pump (300);
    EXPECT_GT (audio.blocksRendered(), blocksAfterClose) << "audio stopped when the editor closed";
    EXPECT_TRUE (audio.allFinite());
    EXPECT_GT (audio.peak(), 0.01f);
}

// Ten quick open/close cycles with the audio thread writing what the editor reads each tick.
void runOpenCloseCycles (juce::AudioPluginInstance& plugin)
{
    ChordThread audio (plugin);
    for (int cycle = 0; cycle < 10; ++cycle)
    {
        OpenEditor open (plugin);
        ASSERT_NE (open.editor, nullptr) << "cycle " << cycle;
        pump (250);
        EXPECT_TRUE (open.editor->isShowing()) << "cycle " << cycle;
    }
    EXPECT_EQ (plugin.getActiveEditor(), nullptr);
    EXPECT_TRUE (audio.allFinite());
}

struct EditorInHost : ::testing::TestWithParam<const char*>
{
    std::unique_ptr<juce::AudioPluginFormat> format;
    std::unique_ptr<juce::AudioPluginInstance> plugin;

    void SetUp() override
    {
        if (! hasDisplay())
            GTEST_SKIP() << "no display: run under xvfb-run";
        ignoreXErrors();
        const juce::String kind (GetParam());
        juce::String path;
        if (kind == "VST3")
        {
            format = std::make_unique<juce::VST3PluginFormat>();
            path = TAVREL_VST3_PATH;
        }
        else
        {
            // The first bundle found with a URI is the one loaded, and the format looks in ~/.lv2
            // as it is made: with the user's own copy installed there, that copy would be tested.
            const ScopedHome emptyHome;
            format = std::make_unique<juce::LV2PluginFormat>();
            path = TAVREL_LV2_PATH;
        }
        plugin = loadPlugin (*format, path);
        ASSERT_NE (plugin, nullptr) << kind << " bundle at " << path;
        if (kind == "LV2")
        {
            const auto underTest = juce::File (path).findChildFiles (juce::File::findFiles, false, "*.so");
            ASSERT_EQ (underTest.size(), 1);
            const auto binaries = loadedLibrariesNamed (underTest[0].getFileName());
            if (! binaries.contains (underTest[0].getFullPathName()))
                GTEST_SKIP() << "a copy of the plug-in installed for the whole system shadows the bundle under test: "
                             << binaries.joinIntoString (", ");
        }
        ASSERT_TRUE (plugin->hasEditor());
    }

    void TearDown() override
    {
        plugin.reset();
        pump (100);
    }
};
} // namespace

TEST_P (EditorInHost, RunsItsTimerWithAudioOnAnotherThreadResizesWithinItsLimitsAndCloses)
{
    runEditorSession (*plugin, juce::String (GetParam()) == "VST3");
}

TEST_P (EditorInHost, OpensAndClosesRepeatedlyWhileAudioRuns)
{
    runOpenCloseCycles (*plugin);
}

INSTANTIATE_TEST_SUITE_P (Formats, EditorInHost, ::testing::Values ("VST3", "LV2"),
                          [] (const auto& info) { return std::string (info.param); });
