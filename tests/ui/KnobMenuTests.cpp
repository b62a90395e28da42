#include "EditorTestSupport.h"
#include "UiTestSupport.h"

#include <cmath>

namespace
{
using uitest::EditorFixture;

struct KnobMenuTest : EditorFixture
{
    void SetUp() override
    {
        // The learn defaults go to a folder of the test's own.
        data = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tavrel-ui-learn", "", false);
        ASSERT_TRUE (data.createDirectory().wasOk());
        setenv ("XDG_DATA_HOME", data.getFullPathName().toRawUTF8(), 1);
        processor.midiLearn.clear();
    }
    void TearDown() override
    {
        EditorFixture::TearDown();
        unsetenv ("XDG_DATA_HOME");
        data.deleteRecursively();
    }

    static juce::StringArray itemTexts (const juce::PopupMenu& menu)
    {
        juce::StringArray texts;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            texts.add (it.getItem().isSeparator ? juce::String ("--") : it.getItem().text);
        return texts;
    }

    static juce::MouseEvent event (juce::Component& c, juce::Point<float> pos, juce::Point<float> down, juce::ModifierKeys mods)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, down, now, 1,
                                 pos != down);
    }

    // Types a text into the value box key by key, then presses `finish` (the box answers Return and
    // Escape through its message queue).
    static void type (juce::TextEditor& box, const juce::String& text, const juce::KeyPress& finish)
    {
        box.keyPressed (juce::KeyPress ('a', juce::ModifierKeys::ctrlModifier, 'a'));
        box.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey));
        for (auto c : text)
            box.keyPressed (juce::KeyPress ((int) c, {}, c));
        box.keyPressed (finish);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    juce::File data;
};
} // namespace

// Knobs offer value entry, reset and learn, then the host's items; menus and buttons only learn.
TEST_F (KnobMenuTest, EachControlOffersItsItemsInOrder)
{
    auto& e = open();
    e.knobMenu.hostItems = [] (const juce::AudioProcessorParameter& p)
    {
        juce::PopupMenu host;
        host.addItem (900, "Host: automate " + p.getName (32));
        return host;
    };

    EXPECT_EQ (itemTexts (e.knobMenu.createMenu (e.cutoff.slider)),
               juce::StringArray ({ "Enter Value...", "Reset to Default", "MIDI Learn", "--", "Host: automate Filter Cutoff" }));
    EXPECT_EQ (itemTexts (e.knobMenu.createMenu (e.filterTypeBox)),
               juce::StringArray ({ "MIDI Learn", "--", "Host: automate Filter Type" }));
    EXPECT_EQ (itemTexts (e.knobMenu.createMenu (e.monoButton)).joinIntoString ("|"), "MIDI Learn|--|Host: automate Mono");

    e.knobMenu.hostItems = nullptr; // a host that offers nothing: no separator either
    processor.midiLearn.map (74, "f_cut");
    EXPECT_EQ (itemTexts (e.knobMenu.createMenu (e.cutoff.slider)).joinIntoString ("|"), "Enter Value...|Reset to Default|Forget CC 74");
    processor.midiLearn.startLearning ("f_res");
    EXPECT_TRUE (itemTexts (e.knobMenu.createMenu (e.resonance.slider))[2].startsWith ("Cancel MIDI Learn"));

    // Every control bound to a parameter has a menu, the display's included.
    for (juce::Component* c : { (juce::Component*) &e.powerButtons[1], (juce::Component*) &e.tableBoxes[0],
                                (juce::Component*) &e.syncButton, (juce::Component*) &e.gain.slider })
        EXPECT_GT (e.knobMenu.createMenu (*c).getNumItems(), 0) << c->getTitle();
}

// What a user types into the value box, and what the parameter becomes. Text that does not read as
// a value of the parameter leaves it as it was; Escape cancels.
TEST_F (KnobMenuTest, EnteredValuesSetTheParameterAndBadTextLeavesIt)
{
    auto& e = open();
    constexpr float unchanged = -1.0e9f;
    struct Case { LabeledKnob* knob; const char* id; const char* typed; float expected; };
    const Case cases[] = {
        { &e.cutoff, "f_cut", "2.5k", 2500.0f },
        { &e.cutoff, "f_cut", "2500 Hz", 2500.0f },
        { &e.cutoff, "f_cut", "1.20 kHz", 1200.0f },
        { &e.cutoff, "f_cut", "99999", 20000.0f },
        { &e.cutoff, "f_cut", "5", 20.0f },
        { &e.cutoff, "f_cut", "loud", unchanged },
        { &e.cutoff, "f_cut", "", unchanged },
        { &e.cutoff, "f_cut", "3 dB", unchanged },
        { &e.cutoff, "f_cut", "1e4", unchanged },
        { &e.gain, "gain", "-12 dB", -12.0f },
        { &e.gain, "gain", "+3", 3.0f },
        { &e.gain, "gain", "-60 dB", -24.0f },
        { &e.oscLevel[0], "o1_level", "40 %", 40.0f },
        { &e.oscLevel[0], "o1_level", "40%", 40.0f },
        { &e.oscLevel[0], "o1_level", "-40 dB", unchanged },
        { &e.ampEnv[0], "a_atk", "1.5 s", 1500.0f },
        { &e.ampEnv[0], "a_atk", "350 ms", 350.0f },
        { &e.oscSemi[0], "o1_semi", "+7 st", 7.0f },
        { &e.oscSemi[0], "o1_semi", "-99", -24.0f },
        { &e.voices, "uni_n", "5", 5.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " <- \"" + c.typed + "\"");
        uitest::setParam (processor, c.id, uitest::defaultOf (processor, c.id));
        const float before = uitest::raw (processor, c.id);

        e.knobMenu.itemChosen (c.knob->slider, KnobMenu::enterValue);
        ASSERT_TRUE (e.knobMenu.isEnteringValue());
        EXPECT_EQ (e.knobMenu.valueEntryBox().getText(), c.knob->slider.getTextFromValue (c.knob->slider.getValue()));
        type (e.knobMenu.valueEntryBox(), c.typed, juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_FALSE (e.knobMenu.isEnteringValue());

        const float expected = c.expected == unchanged ? before : c.expected;
        const float tolerance = 1.0e-3f * std::max (1.0f, std::abs (expected));
        EXPECT_NEAR (uitest::raw (processor, c.id), expected, tolerance);
        EXPECT_NEAR ((float) c.knob->slider.getValue(), expected, tolerance);
    }

    // Escape cancels whatever was typed.
    uitest::setParam (processor, "f_cut", 900.0f);
    e.knobMenu.itemChosen (e.cutoff.slider, KnobMenu::enterValue);
    type (e.knobMenu.valueEntryBox(), "5000", juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (e.knobMenu.isEnteringValue());
    EXPECT_NEAR (uitest::raw (processor, "f_cut"), 900.0f, 0.1f);
}

// Reset and value entry are one host gesture each.
TEST_F (KnobMenuTest, ResetToDefaultIsOneGesture)
{
    auto& e = open();
    uitest::setParam (processor, "f_res", 77.0f);
    uitest::GestureLog log (processor);
    e.knobMenu.itemChosen (e.resonance.slider, KnobMenu::resetToDefault);
    EXPECT_FLOAT_EQ (uitest::raw (processor, "f_res"), uitest::defaultOf (processor, "f_res"));
    e.knobMenu.itemChosen (e.resonance.slider, KnobMenu::enterValue);
    type (e.knobMenu.valueEntryBox(), "12 %", juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_FLOAT_EQ (uitest::raw (processor, "f_res"), 12.0f);
    EXPECT_EQ (log.begun, std::set<juce::String> ({ "f_res" }));
    EXPECT_TRUE (log.balanced());
}

// "MIDI Learn" from the menu, a controller through the processor: the knob follows, the host hears
// of it inside a gesture, the knob shows its mark, and "Forget CC n" takes it away again.
TEST_F (KnobMenuTest, LearnFromTheMenuThenTheControllerTurnsTheKnob)
{
    auto& e = open();
    processor.prepareToPlay (48000.0, 128);
    uitest::GestureLog log (processor);

    e.knobMenu.itemChosen (e.cutoff.slider, KnobMenu::learn);
    e.timerCallback();
    EXPECT_TRUE (e.cutoff.slider.isLearning());

    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 90), 5);  // the mod wheel is never learned
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 30, 0), 10);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 30, 127), 60);
    processor.processBlock (buffer, midi);
    processor.midiLearn.dispatchPending();
    e.timerCallback();

    EXPECT_EQ (processor.midiLearn.controllerFor ("f_cut"), 30);
    EXPECT_EQ (e.cutoff.slider.getMidiController(), 30);
    EXPECT_FALSE (e.cutoff.slider.isLearning());
    EXPECT_FLOAT_EQ ((float) e.cutoff.slider.getValue(), 20000.0f);
    EXPECT_EQ (log.begun, std::set<juce::String> ({ "f_cut" }));
    EXPECT_TRUE (log.balanced());
    EXPECT_TRUE (MidiLearn::defaultFile().existsAsFile()) << "the learn is the default of new instances";

    // The mark is drawn: the knob's image changes with it.
    const auto marked = uitest::paintToImage (e.cutoff.slider);
    e.knobMenu.itemChosen (e.cutoff.slider, KnobMenu::forget);
    e.timerCallback();
    EXPECT_EQ (e.cutoff.slider.getMidiController(), -1);
    const auto plain = uitest::paintToImage (e.cutoff.slider);
    int differing = 0;
    for (int y = 0; y < plain.getHeight(); ++y)
        for (int x = 0; x < plain.getWidth(); ++x)
            differing += plain.getPixelAt (x, y) != marked.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (differing, 6);
}

// Shift-drag and Ctrl-drag move a knob a tenth as far as a plain drag; the key may come and go
// during the drag without a jump.
TEST_F (KnobMenuTest, FineDragMovesATenthAsFar)
{
    auto& e = open();
    auto& s = e.oscPos[0].slider;
    const juce::Point<float> from (30.0f, 30.0f), to (30.0f, -20.0f); // 50 px up

    const auto dragBy = [&] (juce::ModifierKeys mods)
    {
        uitest::setParam (processor, "o1_pos", 30.0f);
        const double start = s.getValue();
        s.mouseDown (event (s, from, from, mods));
        s.mouseDrag (event (s, to, from, mods));
        s.mouseUp (event (s, to, from, mods));
        return s.getValue() - start;
    };
    const auto left = juce::ModifierKeys::leftButtonModifier;
    const double plain = dragBy (juce::ModifierKeys (left));
    ASSERT_GT (plain, 5.0);
    EXPECT_NEAR (dragBy (juce::ModifierKeys (left | juce::ModifierKeys::shiftModifier)), plain / 10.0, 0.15);
    EXPECT_NEAR (dragBy (juce::ModifierKeys (left | juce::ModifierKeys::ctrlModifier)), plain / 10.0, 0.15);

    // Half the way plain, then Shift for the other half: 0.5 + 0.05 of the plain distance.
    uitest::setParam (processor, "o1_pos", 30.0f);
    const double start = s.getValue();
    const juce::Point<float> mid (30.0f, 5.0f);
    s.mouseDown (event (s, from, from, juce::ModifierKeys (left)));
    s.mouseDrag (event (s, mid, from, juce::ModifierKeys (left)));
    s.mouseDrag (event (s, to, from, juce::ModifierKeys (left | juce::ModifierKeys::shiftModifier)));
    s.mouseUp (event (s, to, from, juce::ModifierKeys (left | juce::ModifierKeys::shiftModifier)));
    EXPECT_NEAR (s.getValue() - start, plain * 0.55, 0.2);

    // A right-click never drags.
    uitest::GestureLog log (processor);
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    s.mouseDown (event (s, from, from, right));
    s.mouseDrag (event (s, to, from, right));
    s.mouseUp (event (s, to, from, right));
    EXPECT_TRUE (log.begun.empty());
}

// A focused knob steps with the arrow keys, a thousandth of its travel with Shift; stepped ranges
// move a whole step; other keys are not the knob's.
TEST_F (KnobMenuTest, ArrowKeysStepAFocusedKnob)
{
    auto& e = open();
    auto& s = e.oscPos[0].slider;
    uitest::setParam (processor, "o1_pos", 30.0f);
    uitest::GestureLog log (processor);

    EXPECT_TRUE (s.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_NEAR (uitest::raw (processor, "o1_pos"), 31.0f, 1.0e-3f);
    EXPECT_TRUE (s.keyPressed (juce::KeyPress (juce::KeyPress::leftKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_NEAR (uitest::raw (processor, "o1_pos"), 30.9f, 1.0e-3f);
    EXPECT_FALSE (s.keyPressed (juce::KeyPress ('a', {}, 'a')));
    EXPECT_FALSE (s.keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_TRUE (log.balanced());
    EXPECT_EQ (log.begun, std::set<juce::String> ({ "o1_pos" }));

    uitest::setParam (processor, "uni_n", 3.0f);
    EXPECT_TRUE (e.voices.slider.keyPressed (juce::KeyPress (juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FLOAT_EQ (uitest::raw (processor, "uni_n"), 4.0f);

    for (auto* knob : { &e.cutoff, &e.ampEnv[0], &e.gain })
        EXPECT_TRUE (knob->slider.getTooltip().containsIgnoreCase ("shift")) << knob->getCaption();
}

// A real right-click, through the window: the control's menu comes up, nothing is dragged and no
// button toggles.
TEST_F (KnobMenuTest, WindowRightClickShowsTheMenuOfTheControlUnderTheMouse)
{
    if (! testsupport::hasDisplay())
        GTEST_SKIP() << "no display";
    auto& e = open();
    e.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    e.setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    auto* peer = e.getPeer();
    ASSERT_NE (peer, nullptr);

    uitest::GestureLog log (processor);
    const bool monoBefore = e.monoButton.getToggleState();
    for (juce::Component* c : { (juce::Component*) &e.cutoff.slider, (juce::Component*) &e.monoButton,
                                (juce::Component*) &e.filterTypeBox })
    {
        const auto at = e.getLocalPoint (c, c->getLocalBounds().getCentre()).toFloat();
        const auto t = juce::Time::currentTimeMillis();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys::rightButtonModifier,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, t);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, t + 20);
        EXPECT_EQ (e.knobMenu.lastMenuControl(), c) << c->getTitle();
        juce::PopupMenu::dismissAllActiveMenus();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
    EXPECT_EQ (e.monoButton.getToggleState(), monoBefore);
    EXPECT_TRUE (log.begun.empty());
}
