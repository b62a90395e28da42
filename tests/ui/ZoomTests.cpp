#include "EditorTestSupport.h"

#include <cmath>

namespace
{
struct ZoomTest : uitest::EditorFixture
{
    void SetUp() override
    {
        // The zoom default for new windows goes to a folder of the test's own.
        data = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tavrel-zoom", "", false);
        ASSERT_TRUE (data.createDirectory().wasOk());
        setenv ("XDG_DATA_HOME", data.getFullPathName().toRawUTF8(), 1);
    }
    void TearDown() override
    {
        EditorFixture::TearDown();
        unsetenv ("XDG_DATA_HOME");
        data.deleteRecursively();
    }
    static void runMessageLoop (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    juce::File data;
};

juce::KeyPress ctrl (char c) { return juce::KeyPress (c, juce::ModifierKeys::commandModifier, (juce::juce_wchar) c); }
} // namespace

// Ctrl+= and Ctrl+- step through 75..200 %, Ctrl+0 returns to 100 %; the editor keeps its own
// (unzoomed) size and stored size while its transform scales it.
TEST_F (ZoomTest, ShortcutsStepThroughTheZoomsAndTheSizeStaysUnzoomed)
{
    auto& e = open();
    e.zoom.screenArea = [] { return juce::Rectangle<int> (0, 0, 3840, 2160); };
    EXPECT_EQ (e.zoom.get(), 1.0f);

    const float up[] = { 1.25f, 1.5f, 1.75f, 2.0f, 2.0f };
    for (float z : up)
    {
        EXPECT_TRUE (e.keyPressed (ctrl ('=')));
        EXPECT_EQ (e.zoom.get(), z);
        EXPECT_EQ (e.getTransform(), juce::AffineTransform::scale (z));
        EXPECT_EQ (e.getWidth(), 1240);
        EXPECT_EQ ((int) processor.apvts.state["uiW"], 1240);
    }
    EXPECT_TRUE (e.keyPressed (ctrl ('0')));
    EXPECT_EQ (e.zoom.get(), 1.0f);
    EXPECT_TRUE (e.keyPressed (ctrl ('-')));
    EXPECT_TRUE (e.keyPressed (ctrl ('-')));
    EXPECT_EQ (e.zoom.get(), 0.75f);
    EXPECT_FALSE (e.keyPressed (juce::KeyPress ('=', {}, '=')));

    // The host's own scale multiplies the zoom.
    e.setScaleFactor (2.0f);
    EXPECT_EQ (e.getTransform(), juce::AffineTransform::scale (1.5f));
}

// A step sets the window to that zoom of the layout, so a corner drag never takes steps away; a
// step whose window would not fit on the screen is disabled in the menu and refused.
TEST_F (ZoomTest, StepsZoomTheLayoutWhateverSizeTheWindowWasDraggedTo)
{
    auto& e = open();
    const auto enabledSteps = [&e]
    {
        std::vector<bool> enabled;
        const auto menu = e.zoom.createMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID > 0)
                enabled.push_back (it.getItem().isEnabled);
        return enabled;
    };

    e.zoom.screenArea = [] { return juce::Rectangle<int> (0, 0, 3840, 2160); };
    e.setSize (2400, 1600); // a corner drag
    EXPECT_EQ (enabledSteps(), (std::vector<bool> (6, true))) << "1240 x 830 fits at every step";
    e.zoom.set (1.5f);
    EXPECT_EQ (e.zoom.get(), 1.5f);
    EXPECT_EQ (e.getBounds(), juce::Rectangle<int> (1240, 830)) << "the layout, zoomed";
    EXPECT_EQ ((int) processor.apvts.state["uiW"], 1240);

    // Dragged again while zoomed: the steps stay, and one brings the layout back.
    e.setSize (2000, 1400);
    EXPECT_EQ (enabledSteps(), (std::vector<bool> (6, true)));
    EXPECT_TRUE (e.keyPressed (juce::KeyPress ('=', juce::ModifierKeys::commandModifier, '=')));
    EXPECT_EQ (e.zoom.get(), 1.75f);
    EXPECT_EQ (e.getBounds(), juce::Rectangle<int> (1240, 830));

    // A smaller screen: 830 x 1.5 is taller than 1080.
    e.zoom.set (1.0f);
    e.zoom.screenArea = [] { return juce::Rectangle<int> (0, 0, 1920, 1080); };
    e.setSize (1150, 764);
    EXPECT_EQ (enabledSteps(), (std::vector<bool> { true, true, true, false, false, false }));
    e.zoom.set (1.5f);
    EXPECT_EQ (e.zoom.get(), 1.0f);
    e.zoom.set (1.25f);
    EXPECT_EQ (e.zoom.get(), 1.25f);
    e.zoom.set (0.75f); // down always fits
    EXPECT_EQ (e.zoom.get(), 0.75f);
}

// The zoom is saved with the instance, restored with it, and is the default of new windows.
TEST_F (ZoomTest, StoredZoomIsRestored)
{
    auto& e = open();
    e.zoom.screenArea = [] { return juce::Rectangle<int> (0, 0, 3840, 2160); };
    e.zoom.set (1.75f);
    editor.reset();

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    {
        TavrelSynthProcessor restored;
        restored.uiZoom = 0.0f;
        restored.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ (restored.uiZoom.load(), 1.75f);
        TavrelSynthEditor reopened (restored);
        EXPECT_EQ (reopened.zoom.get(), 1.75f);
        EXPECT_EQ (reopened.getTransform(), juce::AffineTransform::scale (1.75f));
    }
    {
        TavrelSynthProcessor fresh; // no state: the last zoom chosen anywhere
        TavrelSynthEditor opened (fresh);
        EXPECT_EQ (opened.zoom.get(), 1.75f);
    }
    for (const juce::var bad : { juce::var ("big"), juce::var (1.0e9), juce::var (-2.0), juce::var() })
    {
        auto root = juce::ValueTree::readFromData (state.getData(), state.getSize());
        root.setProperty ("uiZoom", bad, nullptr);
        juce::MemoryBlock damaged;
        juce::MemoryOutputStream out (damaged, false);
        root.writeToStream (out);
        out.flush();
        TavrelSynthProcessor p;
        p.setStateInformation (damaged.getData(), (int) damaged.getSize());
        EXPECT_EQ (p.uiZoom.load(), 0.0f) << bad.toString();
    }
}

// At 150 % the editor is drawn at the larger size, not stretched: the picture matches the 100 %
// one scaled up, and is sharper than it.
TEST_F (ZoomTest, ZoomedPictureIsTheSameEditorDrawnLarger)
{
    auto& e = open();
    e.zoom.screenArea = [] { return juce::Rectangle<int> (0, 0, 3840, 2160); };
    juce::Component holder;
    holder.addAndMakeVisible (e);
    const auto paintHolder = [&]
    {
        const auto size = holder.getLocalArea (&e, e.getLocalBounds()).getSmallestIntegerContainer();
        holder.setSize (size.getRight(), size.getBottom());
        juce::Image image (juce::Image::ARGB, holder.getWidth(), holder.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        holder.paintEntireComponent (g, false);
        return image;
    };
    const auto normal = paintHolder();
    e.zoom.set (1.5f);
    const auto zoomed = paintHolder();
    holder.removeChildComponent (&e);
    ASSERT_EQ (zoomed.getWidth(), 1860);
    ASSERT_EQ (zoomed.getHeight(), 1245);

    const auto stretched = normal.rescaled (zoomed.getWidth(), zoomed.getHeight(), juce::Graphics::highResamplingQuality);
    double difference = 0.0, detailZoomed = 0.0, detailStretched = 0.0;
    for (int y = 0; y < zoomed.getHeight() - 1; y += 2)
        for (int x = 0; x < zoomed.getWidth() - 1; x += 2)
        {
            const auto a = zoomed.getPixelAt (x, y), b = stretched.getPixelAt (x, y);
            difference += std::abs (a.getBrightness() - b.getBrightness());
            detailZoomed += std::abs (a.getBrightness() - zoomed.getPixelAt (x + 1, y).getBrightness());
            detailStretched += std::abs (b.getBrightness() - stretched.getPixelAt (x + 1, y).getBrightness());
        }
    const double samples = (zoomed.getWidth() / 2.0) * (zoomed.getHeight() / 2.0);
    EXPECT_LT (difference / samples, 0.03) << "the zoomed editor is laid out as the normal one";
    EXPECT_GT (detailZoomed, detailStretched * 1.05) << "drawn at the larger size, with sharper edges";
}

// In a real window the window grows with the zoom: the window here holds the editor as the
// Standalone application and the plug-in wrappers do, sized to contain the editor's transformed
// bounds whenever the editor tells it it moved or resized.
TEST_F (ZoomTest, WindowGrowsWithTheZoom)
{
    if (! testsupport::hasDisplay())
        GTEST_SKIP() << "no display";

    struct HostWindow : juce::Component, juce::ComponentListener
    {
        explicit HostWindow (juce::Component& e) : editor (&e)
        {
            addAndMakeVisible (e);
            e.addComponentListener (this);
            componentMovedOrResized (e, false, true);
        }
        // The editor may be gone first, as a host may delete it before its window.
        ~HostWindow() override
        {
            if (editor != nullptr)
                editor->removeComponentListener (this);
        }
        void componentMovedOrResized (juce::Component& e, bool, bool) override
        {
            const auto area = getLocalArea (&e, e.getLocalBounds());
            setSize (area.getWidth(), area.getHeight());
        }
        juce::Component::SafePointer<juce::Component> editor;
    };

    auto& e = open();
    HostWindow window (e);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    runMessageLoop (50);
    ASSERT_NE (window.getPeer(), nullptr);
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_GE (screen.getWidth(), 3840) << "the test display is a 4K screen";

    for (float z : EditorZoom::steps)
    {
        SCOPED_TRACE (z);
        e.zoom.set (z);
        runMessageLoop (30);
        EXPECT_EQ (e.zoom.get(), z);
        const auto bounds = window.getPeer()->getBounds();
        EXPECT_NEAR (bounds.getWidth(), 1240 * z, 1.0) << bounds.toString();
        EXPECT_NEAR (bounds.getHeight(), 830 * z, 1.0) << bounds.toString();
        EXPECT_EQ (e.getWidth(), 1240);
    }
    window.removeFromDesktop();
    window.removeChildComponent (&e);
    editor.reset();
    runMessageLoop (20);
}
