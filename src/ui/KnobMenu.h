#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class TavrelSynthProcessor;

// The right-click menu of every control bound to a parameter, and the inline value entry.
//
// Knobs and sliders offer "Enter Value...", "Reset to Default", "MIDI Learn" (or "Forget CC n")
// and then whatever the host offers for the parameter; menus and buttons offer the MIDI-learn
// items and the host's. A control is bound with bind(); the menu listens to every control of the
// window it is installed on, so a right-click on a bound control, its value text or anything
// inside it finds the parameter.
class KnobMenu : private juce::MouseListener
{
public:
    enum ItemId
    {
        enterValue = 0x7a5e0001,
        resetToDefault,
        learn,
        forget,
        cancelLearn
    };

    KnobMenu (juce::AudioProcessorEditor& window, TavrelSynthProcessor& processor);
    ~KnobMenu() override;

    // Marks `control` as the face of a parameter (again when the parameter changes).
    static void bind (juce::Component& control, const juce::String& paramId);
    // The parameter of a control or of the nearest bound control around it; empty for none.
    static juce::String boundParameter (const juce::Component* c);
    // The bound control at or around `c`.
    static juce::Component* boundControl (juce::Component* c);

    // A knob's tooltip followed by how to play it.
    static juce::String withPlayingHint (const juce::String& tooltip);

    juce::PopupMenu createMenu (juce::Component& control) const;
    // What a chosen item does (0: dismissed; host items act by themselves).
    void itemChosen (juce::Component& control, int itemId);
    // Shows the control's menu at the mouse (asynchronously).
    void showMenu (juce::Component& control);
    // The control whose menu was shown last (tests).
    juce::Component* lastMenuControl() const noexcept { return menuControl.getComponent(); }

    // The inline value box over a slider: its text is the value as shown, all selected, and it
    // takes the keyboard focus.
    void beginValueEntry (juce::Slider& slider);
    juce::TextEditor& valueEntryBox() noexcept { return entry; }
    bool isEnteringValue() const noexcept { return entry.isVisible(); }

    // Brings the mapping marks of the window's knobs up to date; cheap when nothing changed.
    void refreshMarks();

    // Each control's menu shows the host's items after ours when the window runs in a host that
    // offers them; tests put a stand-in here.
    std::function<juce::PopupMenu (const juce::AudioProcessorParameter&)> hostItems;

private:
    void mouseDown (const juce::MouseEvent&) override;
    // A click on a bound slider's value text opens the entry: the same box as "Enter Value...".
    void mouseUp (const juce::MouseEvent&) override;
    juce::RangedAudioParameter* parameterOf (const juce::Component& control) const;
    void finishValueEntry (bool apply);

    juce::AudioProcessorEditor& window;
    TavrelSynthProcessor& synth;
    juce::TextEditor entry;
    juce::Component::SafePointer<juce::Slider> entrySlider;
    juce::String entryParameter;
    juce::Component::SafePointer<juce::Component> menuControl;
    int markedGeneration = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobMenu)
};
