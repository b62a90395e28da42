/*
 * Adds a context menu and a typed-value box to controls bound to parameters through a component
 * property. bind tags a control with its parameter id. A mouse listener on the whole window
 * catches right-clicks and value-text clicks on any descendant, walks up to the bound control, and
 * shows the menu or the entry box. Menu choices set parameters as single host gestures or start
 * and end MIDI learn; refreshMarks then updates the knobs' MIDI marks when the learn generation
 * has changed. One hidden TextEditor child of the window is placed over whichever slider is being
 * edited.
 */
#include "KnobMenu.h"

#include "../engine/PluginProcessor.h"
#include "../engine/ValueText.h"
#include "FocusGrab.h"
#include "KnobSlider.h"
#include "Theme.h"

namespace
{
const juce::Identifier bindingProperty ("tavrelParam");

// Depth first, with each parent visited before its children.
void forEachDescendant (juce::Component& root, const std::function<void (juce::Component&)>& f)
{
    for (auto* child : root.getChildren())
    {
        f (*child);
        forEachDescendant (*child, f);
    }
}

// Wrapped in one begin and end gesture, so the host records a single change. The plain value is
// converted to the 0-to-1 range first.
void setAsGesture (juce::RangedAudioParameter& param, float plainValue)
{
    param.beginChangeGesture();
    param.setValueNotifyingHost (param.convertTo0to1 (plainValue));
    param.endChangeGesture();
}
} // namespace

KnobMenu::KnobMenu (juce::AudioProcessorEditor& w, TavrelSynthProcessor& p) : window (w), synth (p)
{
    entry.setColour (juce::TextEditor::backgroundColourId, theme::panelUp);
    entry.setColour (juce::TextEditor::textColourId, theme::text);
    entry.setColour (juce::TextEditor::outlineColourId, theme::accent1.withAlpha (0.55f));
    entry.setColour (juce::TextEditor::focusedOutlineColourId, theme::accent1);
    entry.setColour (juce::TextEditor::highlightColourId, theme::accent2.withAlpha (0.45f));
    entry.setColour (juce::TextEditor::highlightedTextColourId, theme::text);
    entry.setColour (juce::CaretComponent::caretColourId, theme::text);
    entry.setFont (theme::mono (11.0f));
    entry.setJustification (juce::Justification::centred);
    entry.setIndents (2, 1);
    entry.setTitle ("Enter value");
    entry.onReturnKey = [this] { finishValueEntry (true); };
    entry.onEscapeKey = [this] { finishValueEntry (false); };
    // Told late (after a click elsewhere, or a focus taken and given back): only a loss that lasts ends it.
    entry.onFocusLost = [this]
    {
        // Checks only the entry itself. When focusgrab has handed the focus back, the loss is
        // ignored.
        if (! entry.hasKeyboardFocus (false))
            finishValueEntry (false);
    };
    window.addChildComponent (entry);

    // true also delivers the events of every nested child, which is how clicks on any bound
    // control reach this class.
    window.addMouseListener (this, true);
}

KnobMenu::~KnobMenu()
{
    window.removeMouseListener (this);
}

void KnobMenu::bind (juce::Component& control, const juce::String& paramId)
{
    control.getProperties().set (bindingProperty, paramId);

    // A click on the slider's value text opens the menu's entry (see mouseUp), not the framework's
    // own box, so that both ways of typing a value look and behave the same. The slider still
    // reads text the same way when a host or a screen reader sets it.
    if (auto* slider = dynamic_cast<juce::Slider*> (&control))
        if (const auto* spec = paramtable::find (paramId))
        {
            slider->setTextBoxIsEditable (false);
            const auto copy = *spec;
            // Holds a copy of the spec. Text that does not parse leaves the slider at its current
            // value.
            slider->valueFromTextFunction = [copy, slider] (const juce::String& text)
            {
                float v = 0.0f;
                return valuetext::parse (text, copy, v) ? (double) v : slider->getValue();
            };
        }
}

juce::String KnobMenu::withPlayingHint (const juce::String& tooltip)
{
    const juce::String hint ("Drag to turn (hold Shift or Ctrl for fine), arrow keys once clicked (Shift: fine), "
                             "double-click the value to type it, right-click for more");
    // The hint goes on its own line after the tooltip, or stands alone when there is no tooltip.
    return tooltip.isEmpty() ? hint : tooltip + "\n" + hint;
}

// Walks up through the parents to the first component carrying the property. So a label inside a
// bound slider yields the slider's parameter.
juce::String KnobMenu::boundParameter (const juce::Component* c)
{
    for (; c != nullptr; c = c->getParentComponent())
        if (const auto* v = c->getProperties().getVarPointer (bindingProperty))
            return v->toString();
    return {};
}

juce::Component* KnobMenu::boundControl (juce::Component* c)
{
    for (; c != nullptr; c = c->getParentComponent())
        if (c->getProperties().contains (bindingProperty))
            return c;
    return nullptr;
}

juce::RangedAudioParameter* KnobMenu::parameterOf (const juce::Component& control) const
{
    const auto id = boundParameter (&control);
    // Null when the control is unbound or the id is not in the parameter tree.
    return id.isEmpty() ? nullptr : synth.apvts.getParameter (id);
}

juce::PopupMenu KnobMenu::createMenu (juce::Component& control) const
{
    juce::PopupMenu menu;
    auto* param = parameterOf (control);
    // An empty menu makes showMenu do nothing.
    if (param == nullptr)
        return menu;
    const auto id = param->paramID;

    if (dynamic_cast<juce::Slider*> (&control) != nullptr)
    {
        menu.addItem (enterValue, "Enter Value...");
        menu.addItem (resetToDefault, "Reset to Default");
    }
    const int cc = synth.midiLearn.controllerFor (id);
    // Exactly one learn item appears: cancel while this parameter is learning, otherwise forget
    // when a controller is mapped, otherwise learn.
    if (synth.midiLearn.learningParameter() == id)
        menu.addItem (cancelLearn, "Cancel MIDI Learn (move a controller)");
    else if (cc >= 0)
        menu.addItem (forget, "Forget CC " + juce::String (cc));
    else
        menu.addItem (learn, "MIDI Learn");

    juce::PopupMenu host;
    // hostItems, when set, replaces the host context's menu.
    if (hostItems)
        host = hostItems (*param);
    else if (auto* context = window.getHostContext())
        if (auto hostMenu = context->getContextMenuForParameter (param))
            host = hostMenu->getEquivalentPopupMenu();
    if (host.getNumItems() > 0)
    {
        menu.addSeparator();
        // The host's items are copied one by one after a separator.
        for (juce::PopupMenu::MenuItemIterator it (host); it.next();)
            menu.addItem (it.getItem());
    }
    return menu;
}

void KnobMenu::itemChosen (juce::Component& control, int itemId)
{
    auto* param = parameterOf (control);
    if (param == nullptr)
        return;
    switch (itemId)
    {
        case enterValue:
            if (auto* slider = dynamic_cast<juce::Slider*> (&control))
                beginValueEntry (*slider);
            break;
        case resetToDefault:
            setAsGesture (*param, param->convertFrom0to1 (param->getDefaultValue()));
            break;
        case learn:
            synth.midiLearn.startLearning (param->paramID);
            break;
        case forget:
            synth.midiLearn.forget (param->paramID);
            break;
        case cancelLearn:
            synth.midiLearn.cancelLearning();
            break;
        default:
            break;
    }
    // Runs after every choice. It does nothing when the learn generation has not changed.
    refreshMarks();
}

void KnobMenu::showMenu (juce::Component& control)
{
    auto menu = createMenu (control);
    if (menu.getNumItems() == 0)
        return;
    menu.setLookAndFeel (&window.getLookAndFeel());
    menuControl = &control;
    // The menu is asynchronous. The SafePointers drop the choice if the control or the window was
    // deleted meanwhile, and a result of 0 means the menu was dismissed.
    juce::Component::SafePointer<juce::Component> safeControl (&control), safeWindow (&window);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&control).withMousePosition(),
                        [this, safeControl, safeWindow] (int result)
                        {
                            if (safeControl != nullptr && safeWindow != nullptr && result != 0)
                                itemChosen (*safeControl, result);
                        });
}

void KnobMenu::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        return;
    auto* control = boundControl (e.eventComponent);
    if (control == nullptr || ! control->isEnabled())
        return;
    // A right-click neither toggles a button nor opens a menu's list: it asks for this menu.
    if (auto* button = dynamic_cast<juce::Button*> (control))
        button->setState (juce::Button::buttonNormal);
    showMenu (*control);
}

void KnobMenu::mouseUp (const juce::MouseEvent& e)
{
    // Only a plain click without a drag. A right-click is handled in mouseDown.
    if (e.mods.isPopupMenu() || ! e.mouseWasClicked())
        return;
    auto* label = dynamic_cast<juce::Label*> (e.eventComponent);
    auto* slider = label != nullptr ? dynamic_cast<juce::Slider*> (label->getParentComponent()) : nullptr;
    // The slider must carry the binding itself, not inherit it from a parent, and no entry may
    // already be open.
    if (slider != nullptr && slider->isEnabled() && boundControl (slider) == slider && ! isEnteringValue())
        beginValueEntry (*slider);
}

void KnobMenu::beginValueEntry (juce::Slider& slider)
{
    auto* param = parameterOf (slider);
    if (param == nullptr)
        return;

    // Over the slider's value text where it has one, else over its lower edge.
    juce::Rectangle<int> area;
    // The last visible label child wins.
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->isVisible())
            area = label->getBounds();
    if (area.isEmpty())
        area = slider.getLocalBounds().removeFromBottom (juce::jmin (18, slider.getHeight())).withSizeKeepingCentre (juce::jmax (slider.getWidth(), 64), 18);

    entrySlider = &slider;
    entryParameter = param->paramID;
    // Converted to window coordinates and made at least 64×17.
    entry.setBounds (window.getLocalArea (&slider, area).withSizeKeepingCentre (juce::jmax (area.getWidth(), 64), juce::jmax (area.getHeight(), 17)));
    // Uses the slider's own text, so the box opens showing what the slider shows. selectAll then
    // makes typing replace it.
    entry.setText (slider.getTextFromValue (slider.getValue()), juce::dontSendNotification);
    entry.setVisible (true);
    entry.toFront (false);
    entry.selectAll();
    // Also when a pop-up menu (Enter Value...) still holds the desktop's focus.
    focusgrab::give (entry);
}

void KnobMenu::finishValueEntry (bool apply)
{
    // Guards against a second call, for example Return followed by the focus loss.
    if (! entry.isVisible())
        return;
    const auto text = entry.getText();
    entry.setVisible (false); // first: losing the focus calls back here

    if (apply)
        if (auto* param = synth.apvts.getParameter (entryParameter))
            if (const auto* spec = paramtable::find (entryParameter))
            {
                float v = 0.0f;
                // Text that does not parse is dropped and the parameter stays as it was. The id
                // was stored at the start, so the slider is not needed here.
                if (valuetext::parse (text, *spec, v))
                    setAsGesture (*param, v);
            }

    // Hands the keyboard back to the slider, so arrow keys keep working after Return or Escape.
    if (entrySlider != nullptr && entrySlider->isShowing())
        entrySlider->grabKeyboardFocus();
}

void KnobMenu::refreshMarks()
{
    const int generation = synth.midiLearn.generation();
    // Skips the walk over the whole window when learning has not changed since the last marking.
    if (generation == markedGeneration)
        return;
    markedGeneration = generation;

    const auto learning = synth.midiLearn.learningParameter();
    forEachDescendant (window, [&] (juce::Component& c)
    {
        if (auto* knob = dynamic_cast<KnobSlider*> (&c))
        {
            const auto id = boundParameter (knob);
            if (id.isNotEmpty())
                knob->setMidiMark (synth.midiLearn.controllerFor (id), id == learning);
        }
    });
}
