#include "EditorTestSupport.h"
#include "FakeInput.h"
#include "UiTestSupport.h"

#include "../TempUserFolder.h"
#include "presets/FactoryPresets.h"

using testsupport::FakeInput;
using uitest::runMessageLoop;
using uitest::runMessageLoopUntil;

namespace
{
// An editor in a window of its own on the test display, driven by real key and pointer events.
struct FocusWindow : uitest::EditorFixture
{
    FakeInput input;

    void SetUp() override
    {
        if (! testsupport::hasDisplay())
            GTEST_SKIP() << "no display";
        if (! input.usable())
            GTEST_SKIP() << "no XTest";
        ASSERT_TRUE (testsupport::showOnDesktop (open()));
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        runMessageLoop (50);
        editor.reset();
        runMessageLoop (20);
    }

    // Clicks until `c` holds the keyboard focus (a click sent before the window is mapped is lost).
    bool focusByClicking (juce::Component& c, juce::Component& focused)
    {
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            input.click (c);
            if (runMessageLoopUntil ([&focused] { return focused.hasKeyboardFocus (true); }))
                return true;
        }
        return false;
    }

    static bool menuIsOpen() { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }

    // The top item of the pop-up menu on the screen.
    static juce::Component* firstMenuItem()
    {
        auto* menu = juce::Component::getCurrentlyModalComponent();
        juce::Component* top = nullptr;
        if (menu != nullptr)
            for (auto* child : menu->getChildren())
                if (child->isVisible() && child->getHeight() > 0 && (top == nullptr || child->getY() < top->getY()))
                    top = child;
        return top;
    }
};
} // namespace

// Right-click > Enter Value...: the box takes the keys at once, Return sets the value and Escape
// leaves it; a click on the value text opens the very same box.
TEST_F (FocusWindow, EnterValueFromTheMenuTakesTheKeysAtOnce)
{
    auto& e = *editor;
    auto& knob = e.cutoff.slider;
    ASSERT_TRUE (focusByClicking (knob, knob));

    const auto enterValueByMenu = [&]
    {
        // A loaded machine (sanitizers, parallel builds) can lose a click that arrives while the
        // last box is still closing: click again rather than fail on timing.
        bool opened = false;
        for (int attempt = 0; attempt < 3 && ! opened; ++attempt)
        {
            input.click (knob, 3);
            opened = runMessageLoopUntil (menuIsOpen);
        }
        EXPECT_TRUE (opened) << "the knob's menu";
        runMessageLoop (150);
        auto* item = firstMenuItem(); // "Enter Value..."
        EXPECT_NE (item, nullptr);
        if (item == nullptr)
            return false;
        // The menu takes a click once the pointer has been over the item a moment.
        input.moveTo (item->localPointToGlobal (item->getLocalBounds().getCentre()));
        runMessageLoop (300);
        input.click (*item);
        const bool shown = runMessageLoopUntil ([&e] { return e.knobMenu.isEnteringValue(); });
        return shown;
    };

    ASSERT_TRUE (enterValueByMenu());
    input.type ("500");
    input.tap (FakeInput::returnKey);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return std::abs (uitest::raw (processor, "f_cut") - 500.0f) < 1.0f; }))
        << "typed without a click first: " << uitest::raw (processor, "f_cut");
    EXPECT_FALSE (e.knobMenu.isEnteringValue());

    ASSERT_TRUE (enterValueByMenu());
    input.type ("2000");
    input.tap (FakeInput::escapeKey);
    EXPECT_TRUE (runMessageLoopUntil ([&e] { return ! e.knobMenu.isEnteringValue(); })) << "Escape closes it";
    EXPECT_NEAR (uitest::raw (processor, "f_cut"), 500.0f, 1.0f) << "and changes nothing";

    // The value text: the same themed box, holding the keys.
    juce::Label* valueText = nullptr;
    for (auto* child : knob.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            valueText = label;
    ASSERT_NE (valueText, nullptr);
    input.click (*valueText);
    ASSERT_TRUE (runMessageLoopUntil ([&e] { return e.knobMenu.isEnteringValue(); }));
    EXPECT_EQ (valueText->getCurrentTextEditor(), nullptr) << "not the framework's own box";
    EXPECT_TRUE (runMessageLoopUntil ([&e] { return e.knobMenu.valueEntryBox().hasKeyboardFocus (false); }));
    input.type ("800");
    input.tap (FakeInput::returnKey);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return std::abs (uitest::raw (processor, "f_cut") - 800.0f) < 1.0f; }));
}

// The browser takes the keys when it opens, even from a control that held them (a wavetable menu):
// typing searches, Down auditions, Escape closes; no key and no click reaches what it covers.
TEST_F (FocusWindow, TheBrowserTakesTheKeysAndNothingBehindItDoes)
{
    auto& e = *editor;
    auto& table = e.tableBoxes[1];
    ASSERT_TRUE (focusByClicking (table, table));
    input.tap (FakeInput::escapeKey); // the click opened its list
    runMessageLoopUntil ([] { return ! menuIsOpen(); });
    const auto tableBefore = table.getSelectedId();
    const auto cutBefore = uitest::raw (processor, "f_cut");
    const auto nameBefore = processor.apvts.state["presetName"].toString();

    input.click (e.presetLabel);
    ASSERT_TRUE (runMessageLoopUntil ([&e] { return e.presets->getBrowser() != nullptr && e.presets->getBrowser()->isShowing(); }));
    auto& browser = *e.presets->getBrowser();
    EXPECT_TRUE (runMessageLoopUntil ([&browser] { return browser.search.hasKeyboardFocus (false); }));

    input.type ("bass");
    EXPECT_TRUE (runMessageLoopUntil ([&browser] { return browser.search.getText() == "bass"; })) << browser.search.getText();
    EXPECT_FALSE (processor.keyboardState.isNoteOnForChannels (0xffff, 72)) << "letters typed there play nothing";
    const auto count = juce::String ((int) browser.shown().size()) + " of " + juce::String ((int) factoryPresets().size()) + " presets";
    EXPECT_TRUE (browser.countLine.getText().startsWith (count)) << browser.countLine.getText().toStdString();

    input.tap (FakeInput::downKey);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return processor.apvts.state["presetName"].toString().containsIgnoreCase ("bass"); }))
        << "Down auditions the first match";
    EXPECT_EQ (table.getSelectedId(), tableBefore) << "the wavetable menu behind never saw the key";

    // A click where a knob lies behind the overlay reaches neither the knob nor the focus.
    input.click (e, e.getLocalArea (&e.cutoff.slider, e.cutoff.slider.getLocalBounds()).getCentre());
    runMessageLoop (100);
    EXPECT_TRUE (browser.isShowing());
    EXPECT_FALSE (e.cutoff.slider.hasKeyboardFocus (false));
    EXPECT_TRUE (runMessageLoopUntil ([&browser] { return browser.search.hasKeyboardFocus (false); }));

    input.tap (FakeInput::escapeKey);
    // Closing deletes the browser once the key's handling returns, so look it up again each time.
    EXPECT_TRUE (runMessageLoopUntil ([&e] { auto* b = e.presets->getBrowser(); return b == nullptr || ! b->isShowing(); }))
        << "Escape closes it";
    EXPECT_EQ (processor.apvts.state["presetName"].toString(), nameBefore) << "and brings back the sound";
    EXPECT_EQ (uitest::raw (processor, "f_cut"), cutBefore);
}
