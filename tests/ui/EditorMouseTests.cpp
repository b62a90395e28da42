#include "EditorTestSupport.h"

using uitest::runMessageLoop;

namespace
{
// Opens the editor in a real window, so that clicks travel the whole way from the window's peer
// through the framework's hit-testing to the components and their mouse listeners.
struct EditorInWindow : uitest::EditorFixture
{
    TavrelSynthEditor& openInWindow()
    {
        auto& e = open();
        e.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        e.setVisible (true);
        runMessageLoop (50);
        return e;
    }

    // A left click at a point of `target`, delivered to the window as the system would deliver it.
    void clickAt (juce::Component& target, juce::Point<int> local)
    {
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        const auto inPeer = editor->getLocalPoint (&target, local).toFloat();
        const auto now = juce::Time::currentTimeMillis();
        using Source = juce::MouseInputSource;
        peer->handleMouseEvent (Source::InputSourceType::mouse, inPeer, {}, Source::defaultPressure, 0.0f, now);
        peer->handleMouseEvent (Source::InputSourceType::mouse, inPeer, juce::ModifierKeys::leftButtonModifier,
                                Source::defaultPressure, 0.0f, now + 1);
        peer->handleMouseEvent (Source::InputSourceType::mouse, inPeer, {}, Source::defaultPressure, 0.0f, now + 2);
    }

    // The open pop-up menu window, if any.
    static juce::Component* findMenuWindow()
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* c = desktop.getComponent (i); c != nullptr && c->getName() == "menu")
                return c;
        return nullptr;
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        runMessageLoop (20);
        EditorFixture::TearDown();
    }
};
} // namespace

TEST_F (EditorInWindow, ClickOnAWavetableMenusTextOrArrowShowsItsOscillator)
{
    if (! testsupport::hasDisplay())
        GTEST_SKIP() << "no display";
    auto& e = openInWindow();

    for (int osc = 0; osc < 2; ++osc)
    {
        auto& box = e.tableBoxes[(size_t) osc];
        juce::Component* label = nullptr;
        for (auto* child : box.getChildren())
            if (dynamic_cast<juce::Label*> (child) != nullptr)
                label = child;
        ASSERT_NE (label, nullptr);
        ASSERT_GT (label->getWidth(), box.getWidth() / 2) << "the text covers most of the box";

        for (const bool onText : { true, false })
        {
            e.display.showTab (2);
            const auto at = onText ? label->getBounds().getCentre()
                                   : juce::Point<int> (box.getWidth() - 6, box.getHeight() / 2);
            clickAt (box, at);
            EXPECT_EQ (e.display.getTab(), osc) << "osc " << osc + 1 << (onText ? ", on the text" : ", on the arrow");
            juce::PopupMenu::dismissAllActiveMenus();
            runMessageLoop (20);
        }
    }
}

TEST_F (EditorInWindow, PresetsMenuIsDrawnInTheEditorsColours)
{
    if (! testsupport::hasDisplay())
        GTEST_SKIP() << "no display";
    auto& e = openInWindow();

    const auto expected = e.lookAndFeel.findColour (juce::PopupMenu::backgroundColourId);
    ASSERT_NE (expected, juce::LookAndFeel_V4().findColour (juce::PopupMenu::backgroundColourId));

    // The window exists as soon as the menu is shown (without a window manager it may close again
    // on the next message, so it is looked at straight away).
    e.showPresetMenu();
    auto* menu = findMenuWindow();
    ASSERT_NE (menu, nullptr);
    EXPECT_EQ (&menu->getLookAndFeel(), &e.lookAndFeel);
    const auto image = menu->createComponentSnapshot (menu->getLocalBounds());
    const int pixels = image.getWidth() * image.getHeight();
    EXPECT_GT (uitest::countNear (image, expected, 2), pixels / 2) << "most of the menu is its background";
}
