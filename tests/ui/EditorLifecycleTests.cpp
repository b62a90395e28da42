#include "EditorTestSupport.h"

using uitest::EditorFixture;

namespace
{
using uitest::runMessageLoop;
using uitest::runMessageLoopUntil;

// The tests that open real windows; their names mark them for the test program's display.
struct EditorWindow : EditorFixture
{
};
} // namespace

TEST_F (EditorFixture, EveryControlHasAnAccessibleTitleAndItsTooltipAsDescription)
{
    auto& e = open();
    juce::StringArray titles;
    int sliders = 0, combos = 0, buttons = 0;
    for (auto* child : e.getChildren())
    {
        juce::Component* control = child;
        if (auto* knob = dynamic_cast<LabeledKnob*> (child))
        {
            control = &knob->slider;
            ++sliders;
        }
        else if (dynamic_cast<juce::ComboBox*> (child) != nullptr)
            ++combos;
        else if (dynamic_cast<juce::Button*> (child) != nullptr)
            ++buttons;
        else if (dynamic_cast<juce::Label*> (child) == nullptr)
            continue;

        EXPECT_TRUE (control->getTitle().isNotEmpty()) << control->getName();
        titles.add (control->getTitle());
        if (auto* tip = dynamic_cast<juce::SettableTooltipClient*> (control); tip != nullptr && tip->getTooltip().isNotEmpty())
            EXPECT_EQ (control->getDescription(), tip->getTooltip()) << control->getTitle();
    }
    EXPECT_EQ (sliders, 41);
    EXPECT_EQ (combos, 6 + 2) << "the panels' menus, voices and bend";
    EXPECT_EQ (buttons, 7 + 2 + 1 + 2) << "text buttons, power buttons, link, TUNING and MPE";

    // Each title names one control, panel included.
    auto unique = titles;
    unique.removeDuplicates (false);
    EXPECT_EQ (unique.size(), titles.size()) << titles.joinIntoString (", ");
    for (const char* expected : { "Osc 1 Pos", "Osc 2 Pos", "Amp Envelope A", "Mod Envelope A", "FX + Master Gain",
                                  "Osc 2 Wavetable", "Osc 1 On" })
        EXPECT_TRUE (titles.contains (expected)) << expected;
}

// The mod envelope is heard through both of its routes: the two Env knobs and any matrix slot that
// takes it as its source, by the name the source menu gives it.
TEST_F (EditorFixture, ModEnvelopeTooltipNamesEveryRouteItIsHeardThrough)
{
    auto& e = open();
    const auto sourceName = e.display.sourceBoxes[0].getItemText (1);
    ASSERT_EQ (sourceName, "Mod Env");
    for (auto& knob : e.modEnv)
    {
        const auto tip = knob.slider.getTooltip();
        for (const juce::String route : { juce::String ("Env-Pos"), juce::String ("Env-Cut"), sourceName })
            EXPECT_TRUE (tip.contains (route)) << knob.getCaption() << ": " << tip;
        EXPECT_TRUE (tip.containsIgnoreCase ("matrix")) << tip;
        EXPECT_FALSE (tip.containsIgnoreCase ("nothing")) << tip;
    }
}

TEST_F (EditorFixture, EveryControlIsBoundToItsParameter)
{
    auto& e = open();
    const std::pair<LabeledKnob*, const char*> knobs[] = {
        { &e.oscFine[1], "o2_fine" }, { &e.voices, "uni_n" }, { &e.velCut, "vel_cut" }, { &e.stereo, "width" },
        { &e.feedback, "dly_fb" }, { &e.keyTrack, "f_key" }, { &e.modEnv[3], "m_rel" }, { &e.rate, "lfo_rate" },
        { &e.lfoCut, "md_lc" }, { &e.gain, "gain" },
    };
    for (const auto& [knob, id] : knobs)
    {
        auto* param = processor.apvts.getParameter (id);
        param->setValueNotifyingHost (0.8f);
        EXPECT_NEAR (knob->slider.getValue(), param->convertFrom0to1 (0.8f), 1e-3) << id;
    }
    const std::pair<juce::ComboBox*, std::pair<const char*, juce::String>> combos[] = {
        { &e.tableBoxes[1], { "o2_table", "Glass" } }, { &e.filterTypeBox, { "f_type", "HP 24" } },
        { &e.lfoShapeBox, { "lfo_shape", "S&H" } }, { &e.lfoDivBox, { "lfo_div", "1/16T" } },
        { &e.delayDivBox, { "dly_div", "1/2" } },
    };
    for (const auto& [box, expectation] : combos)
    {
        processor.apvts.getParameter (expectation.first)->setValueNotifyingHost (1.0f); // the last choice
        EXPECT_EQ (box->getText(), expectation.second) << expectation.first;
        EXPECT_EQ (box->getText(), processor.apvts.getParameter (expectation.first)->getCurrentValueAsText());
    }
}

TEST_F (EditorFixture, EditorsOpenAndCloseManyTimesWithoutLeavingAnythingBehind)
{
    for (int i = 0; i < 12; ++i)
    {
        auto& e = open();
        e.setSize (1150 + 100 * i, 800);
        e.timerCallback();
        EXPECT_TRUE (paintEditor().isValid());
        EXPECT_EQ (&e.oscPos[0].slider.getLookAndFeel(), &e.lookAndFeel) << "the controls inherit the editor's look";
        editor.reset();
    }
    // The attachments went with the editor: changing parameters now touches nothing freed.
    for (auto* p : processor.getParameters())
        p->setValueNotifyingHost (0.3f);
    EXPECT_EQ ((int) processor.apvts.state["uiW"], 2250);
}

TEST_F (EditorWindow, OpensResizesAndCloses)
{
    if (! testsupport::hasDisplay())
        GTEST_SKIP() << "no display";

    for (int round = 0; round < 3; ++round)
    {
        auto& e = open();
        e.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        e.setVisible (true);
        runMessageLoop (60);
        ASSERT_NE (e.getPeer(), nullptr);
        EXPECT_EQ (e.getWidth(), round == 0 ? 1240 : 1400);

        // A screen reader gets each knob's title and its value text from the framework.
        auto* handler = e.oscPos[1].slider.getAccessibilityHandler();
        ASSERT_NE (handler, nullptr);
        EXPECT_EQ (handler->getTitle(), "Osc 2 Pos");
        ASSERT_NE (handler->getValueInterface(), nullptr);
        EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), "30 %");

        // The corner resizer and a host both go through the constrainer: the limits hold.
        e.setBoundsConstrained ({ 0, 0, 4000, 100 });
        EXPECT_EQ (e.getWidth(), 2400);
        EXPECT_EQ (e.getHeight(), 764);
        e.setBoundsConstrained ({ 0, 0, 1400, 900 });
        EXPECT_TRUE (runMessageLoopUntil ([&e] { return e.logoPhase > 0.0f; })) << "the timer ticks while the window is open";
        editor.reset();
        runMessageLoop (20);
    }
}

TEST_F (EditorWindow, DismissedPresetMenuChangesNothingAndOutlivesItsEditor)
{
    if (! testsupport::hasDisplay())
        GTEST_SKIP() << "no display";

    auto& e = open();
    e.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    e.setVisible (true);
    runMessageLoop (50);

    juce::MemoryBlock before;
    processor.getStateInformation (before);
    // With no window manager the process never has the focus, so the menu closes itself at once,
    // as when the user clicks elsewhere: dismissed, it must change nothing.
    e.presetsButton.onClick();
    runMessageLoop (100);
    juce::PopupMenu::dismissAllActiveMenus();
    runMessageLoop (50);
    juce::MemoryBlock after;
    processor.getStateInformation (after);
    EXPECT_EQ (before, after);

    // A menu still open when its editor closes answers no one.
    e.presetsButton.onClick();
    runMessageLoop (100);
    editor.reset();
    juce::PopupMenu::dismissAllActiveMenus();
    runMessageLoop (50);
}
