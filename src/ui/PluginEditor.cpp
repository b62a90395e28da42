/*
 * Builds and runs the synth's main window: labelled panels in a fixed grid around a central
 * display, a header for presets, A/B snapshots and tuning, and a footer row with the on-screen
 * keyboard, the wheels and the tempo. The constructor attaches each knob, combo box and button to
 * the processor's parameter tree and links preset history to the controls that need it. resized()
 * cuts the window into named areas, which paint() then fills with panels and the logo. A timer
 * keeps the window live: it shows modulation on knobs, follows state and preset loads, dims idle
 * LFO and oscillator controls, and feeds the meters and logo, ticking slower while the window
 * rests. The window's size is read from the parameter state and written back to it on every
 * layout.
 */
#include "PluginEditor.h"

#include "LogoMark.h"

#include "../engine/PluginProcessor.h"
#include "../presets/FactoryPresets.h"
#include "../presets/PresetApply.h"
#include "AnimationPhase.h"

#include <cmath>

#ifndef TAVREL_COMPANY_WEBSITE
 // An empty address makes makerLinkText() empty, so the footer link stays hidden and its URL is
 // empty.
 #define TAVREL_COMPANY_WEBSITE ""
#endif
#ifndef TAVREL_VERSION
 #define TAVREL_VERSION "0.0.0"
#endif

juce::AudioProcessorEditor* createTavrelEditor (TavrelSynthProcessor& processor)
{
    return new TavrelSynthEditor (processor);
}

namespace
{
// Each list must be in the order of its parameter's choices, because a ComboBoxAttachment maps
// choice index n to the nth item, and setUpCombo numbers the items from 1.
const juce::StringArray filterTypes { "LP 12", "LP 24", "BP 12", "BP 24", "HP 12", "HP 24" };
const juce::StringArray lfoShapes { "Sine", "Triangle", "Saw", "Square", "S&H" };
const juce::StringArray lfoDivisions { "1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/4T", "1/8T", "1/16T" };
const juce::StringArray delayDivisions { "1/16", "1/8", "1/8T", "1/8.", "1/4", "1/4T", "1/2" };

// The font is taken by value, so the caller's font keeps its own kerning.
juce::Font kerned (juce::Font f, float kerning)
{
    f.setExtraKerningFactor (kerning);
    return f;
}

// Width of a text as laid out in a font, trailing spaces included.
float textWidth (const juce::Font& font, const juce::String& text)
{
    // Whitespace is counted in the bounding box, which is how the trailing space in "TAVREL "
    // becomes the gap before "SYNTH".
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

// A stored size property as a number, or `fallback` when it is absent or not a finite number.
double storedNumber (const juce::ValueTree& state, const char* name, double fallback)
{
    const auto& v = state.getProperty (name);
    // A missing property reads as void, so it takes the fallback rather than converting to zero.
    if (v.isVoid() || v.isUndefined())
        return fallback;
    const double d = (double) v;
    // A stored NaN or infinity is replaced too: a "uiW" of NaN gives the default width.
    return std::isfinite (d) ? d : fallback;
}

// Lays n knobs side by side, centred in a panel below its title.
template <size_t N>
void layKnobs (juce::Rectangle<int> panel, int cellWidth, const std::array<juce::Component*, N>& knobs)
{
    const int n = (int) N;
    // The cells are centred inside 8 px insets. For example, a 330 px panel with four 76 px cells
    // leaves (314 - 304) / 2 = 5, so x0 is panel.x + 13. When the cells are wider than the space,
    // they start at the left inset and run past the right edge.
    const int x0 = panel.getX() + 8 + juce::jmax ((juce::jmax (panel.getWidth() - 16, 0) - n * cellWidth) / 2, 0);
    for (int i = 0; i < n; ++i)
        if (knobs[(size_t) i] != nullptr)
            knobs[(size_t) i]->setBounds (x0 + i * cellWidth, panel.getY() + 20, cellWidth,
                                          juce::jmax (panel.getHeight() - 22, 0));
}

juce::Rectangle<int> cellOf (juce::Rectangle<int> panel, int cellWidth, int count, int index)
{
    // Uses the same formula as layKnobs, so the rectangle matches the cell a knob would get;
    // resized() uses it for the empty third LFO cell.
    const int x0 = panel.getX() + 8 + juce::jmax ((juce::jmax (panel.getWidth() - 16, 0) - count * cellWidth) / 2, 0);
    return { x0 + index * cellWidth, panel.getY() + 20, cellWidth, juce::jmax (panel.getHeight() - 22, 0) };
}

// An LFO's free rate and its tempo division are never both in use: SYNC dims the one it leaves
// idle. Only a changed state is applied, so a steady parameter costs no repaint.
void dimWithSync (bool synced, juce::Component& rate, juce::Component& division)
{
    // The state is compared before it is set, so a tick where nothing changed does no enabling,
    // alpha change or repaint.
    if (rate.isEnabled() != ! synced)
    {
        rate.setEnabled (! synced);
        rate.setAlpha (synced ? 0.35f : 1.0f);
    }
    if (division.isEnabled() != synced)
    {
        division.setEnabled (synced);
        division.setAlpha (synced ? 1.0f : 0.4f);
    }
}

// An omitted description sets an empty one, so any description from earlier is cleared.
void setAccessibleText (juce::Component& c, const juce::String& title, const juce::String& description = {})
{
    c.setTitle (title);
    c.setDescription (description);
}
} // namespace

//==============================================================================
juce::Point<int> TavrelSynthEditor::storedSize (const juce::ValueTree& state)
{
    // A damaged or hostile state may hold any size; the window only ever asks for one it allows.
    const double w = storedNumber (state, "uiW", defaultWidth);
    const double h = storedNumber (state, "uiH", defaultHeight);
    // The width is held to the allowed range at both ends. The height goes to minHeight when the
    // stored one is small and is capped at maxHeight.
    const int width = (int) juce::jlimit ((double) minWidth, (double) maxWidth, w);
    const int height = h < 765.0 ? minHeight : (int) juce::jmin ((double) maxHeight, h);
    return { width, height };
}

juce::String TavrelSynthEditor::makerLinkText()
{
    juce::String address (TAVREL_COMPANY_WEBSITE);
    // Everything up to and including a scheme separator is dropped, then trailing slashes are
    // removed, so "host//" shows as "host".
    if (address.contains ("://"))
        address = address.fromFirstOccurrenceOf ("://", false, false);
    while (address.endsWithChar ('/'))
        address = address.dropLastCharacters (1);
    return address;
}

juce::URL TavrelSynthEditor::makerLinkUrl()
{
    const auto text = makerLinkText();
    // Only https is put back in front; an empty text gives an empty URL.
    return text.isEmpty() ? juce::URL() : juce::URL ("https://" + text);
}

//==============================================================================
TavrelSynthEditor::TavrelSynthEditor (TavrelSynthProcessor& p)
    : juce::AudioProcessorEditor (p),
      synth (p),
      display (p),
      keyboard (p.keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard)
{
    // Opaque tells the framework that nothing behind the editor needs painting first.
    setOpaque (true); // paint fills every pixel
    setLookAndFeel (&lookAndFeel);
    tooltipWindow.setColour (juce::TooltipWindow::textColourId, theme::text);

    addAndMakeVisible (display);
    // The display built its sliders before it joined the window, so their value boxes still carry
    // the stock colours (a slider makes its box from the look-and-feel it has at the time):
    // rebuild them from the window's.
    display.sendLookAndFeelChange();

    // Both oscillators are built the same way; their parameter IDs differ only in the "o1_" or
    // "o2_" prefix.
    for (int n = 0; n < 2; ++n)
    {
        const juce::String o = "o" + juce::String (n + 1) + "_";
        const juce::String panel = "Osc " + juce::String (n + 1);
        const auto i = (size_t) n;

        // Not attached to "o1_table": the menu also imports and shows user tables.
        tableMenus[i] = std::make_unique<WavetableMenu> (tableBoxes[i], synth, n);
        addAndMakeVisible (tableBoxes[i]);
        const juce::String tableTip = "Oscillator " + juce::String (n + 1)
                                      + "'s wavetable: twelve families from warm Analog to bright Glass, or your own";
        tableBoxes[i].setTooltip (tableTip);
        setAccessibleText (tableBoxes[i], panel + " Wavetable", tableTip);
        KnobMenu::bind (tableBoxes[i], o + "table");
        setUpKnob (oscPos[i], o + "pos", panel, "Morph through the 16 wavetable frames - watch the display");
        setUpKnob (oscSemi[i], o + "semi", panel, "Transpose in semitones");
        setUpKnob (oscFine[i], o + "fine", panel, "Fine tune in cents");
        setUpKnob (oscLevel[i], o + "level", panel, "Oscillator volume");

        auto& power = powerButtons[i];
        power.setClickingTogglesState (true);
        const juce::String powerTip = "Oscillator " + juce::String (n + 1) + " on/off";
        power.setTooltip (powerTip);
        setAccessibleText (power, panel + " On", powerTip);
        // The attachment keeps the button and the "on" parameter in step both ways for as long as
        // the unique_ptr lives.
        powerAttachments[i] = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (synth.apvts, o + "on", power);
        KnobMenu::bind (power, o + "on");
        addAndMakeVisible (power);

        // Touching an oscillator's knobs or wavetable box switches the display to that
        // oscillator's page.
        auto showOscillator = [this, n] { display.showTab (n); };
        for (auto* knob : { &oscPos[i], &oscSemi[i], &oscFine[i], &oscLevel[i] })
            knob->slider.onDragStart = showOscillator;
        // The click handler is wired both to the knobs' drag start and, through clickToView, to
        // clicks anywhere on the table box.
        clickToView[i].callback = showOscillator;
        // With its children: the box's label covers most of it, and a click there must bring the page too.
        tableBoxes[i].addMouseListener (&clickToView[i], true);
    }

    setUpKnob (sub, "sub", "Sub + Unison", "Sine sub-oscillator one octave below");
    setUpKnob (voices, "uni_n", "Sub + Unison", "Stacked voices per note - 7 for huge leads");
    setUpKnob (detune, "uni_det", "Sub + Unison", "Detune spread between unison voices");
    setUpKnob (uniWidth, "uni_w", "Sub + Unison", "Stereo spread of the unison voices");
    setUpKnob (noise, "noise", "Touch + Noise", "White noise blended in pre-filter - transient and air");
    setUpKnob (velAmp, "vel_amp", "Touch + Noise", "How much velocity drives loudness");
    setUpKnob (velCut, "vel_cut", "Touch + Noise", "Soft hits close the filter - expressive keys");

    setUpCombo (delayDivBox, "dly_div", delayDivisions, "Delay Time",
                "Delay time as a note length at the song's tempo - dotted and triplet feels too");
    setUpKnob (chorus, "cho", "FX + Master", "Analog-style chorus - instant width and lushness");
    setUpKnob (stereo, "width", "FX + Master", "Mid/Side stereo widener");
    setUpKnob (feedback, "dly_fb", "FX + Master", "Delay feedback: from a single echo to a long trail");
    setUpKnob (delay, "dly_mix", "FX + Master", "Tempo-synced ping-pong delay level");
    setUpKnob (reverbSize, "rev_size", "FX + Master", "Reverb size: from a tight room to a long hall");
    setUpKnob (reverb, "rev_mix", "FX + Master", "Plate-style reverb level");

    setUpCombo (filterTypeBox, "f_type", filterTypes, "Filter Type",
                "Filter mode: low-, band- or high-pass, gentle 12 or steep 24 dB per octave");
    setUpKnob (cutoff, "f_cut", "Filter", "Filter cutoff - modulate it from Mod Routing");
    setUpKnob (resonance, "f_res", "Filter", "Filter resonance");
    setUpKnob (drive, "f_drive", "Filter", "Analog-style drive into the ladder filter");
    setUpKnob (keyTrack, "f_key", "Filter", "Cutoff follows the note pitch");
    // The suffixes are joined to "a" or "m", giving IDs such as "a_atk" and "m_rel".
    const char* const envSuffixes[] = { "_atk", "_dec", "_sus", "_rel" };
    for (size_t k = 0; k < 4; ++k)
    {
        // The array is static, so it is built once rather than on every pass of the loop.
        static const char* const ampTips[] = { "Amp attack: how fast each note fades in",
                                               "Amp decay: how fast the level falls to the sustain level",
                                               "Amp sustain: the level held while the key is down",
                                               "Amp release: how long a note rings after the key is let go" };
        setUpKnob (ampEnv[k], juce::String ("a") + envSuffixes[k], "Amp Envelope", ampTips[k]);
    }
    for (size_t k = 0; k < 4; ++k)
        setUpKnob (modEnv[k], juce::String ("m") + envSuffixes[k], "Mod Envelope",
                   "Mod envelope - drives Env-Pos, Env-Cut and matrix slots set to Mod Env");

    setUpCombo (lfoShapeBox, "lfo_shape", lfoShapes, "LFO Shape", "LFO wave: sine, triangle, saw, square or random steps");
    setUpCombo (lfoDivBox, "lfo_div", lfoDivisions, "LFO Division", "LFO cycle as a note length while SYNC is on");

    syncButton.setClickingTogglesState (true);
    syncButton.setTooltip ("Lock the LFO to the host tempo and grid - wobbles land on the beat");
    setAccessibleText (syncButton, "LFO Sync", syncButton.getTooltip());
    syncAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (synth.apvts, "lfo_sync", syncButton);
    KnobMenu::bind (syncButton, "lfo_sync");
    addAndMakeVisible (syncButton);
    setUpKnob (rate, "lfo_rate", "LFO + Glide", "LFO speed in cycles per second (while SYNC is off)");
    setUpKnob (glide, "glide", "LFO + Glide", "Pitch slide between notes (pairs with MONO for bass lines)");
    monoButton.setClickingTogglesState (true);
    monoButton.setTooltip ("Single voice with glide - bass mode");
    setAccessibleText (monoButton, "Mono", monoButton.getTooltip());
    monoAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (synth.apvts, "mono", monoButton);
    KnobMenu::bind (monoButton, "mono");
    addAndMakeVisible (monoButton);

    setUpKnob (envPos, "md_ep", "Mod Routing", "Mod envelope morphs the wavetable position");
    setUpKnob (envCut, "md_ec", "Mod Routing", "Mod envelope opens/closes the filter");
    setUpKnob (lfoPos, "md_lp", "Mod Routing", "LFO morphs the wavetable position");
    setUpKnob (lfoCut, "md_lc", "Mod Routing", "LFO moves the filter - wobble lives here");
    setUpKnob (grit, "grit", "FX + Master", "Grit: saturation on the whole output - from warmth to crunch");
    setUpKnob (gain, "gain", "FX + Master", "Master output level");

    // Header: the preset bar.
    presetsButton.setTooltip ("Factory and user presets, saving, import, undo");
    presetsButton.onClick = [this] { showPresetMenu(); };
    setAccessibleText (presetsButton, "Presets", presetsButton.getTooltip());
    addAndMakeVisible (presetsButton);

    addAndMakeVisible (tuningMenu);

    presetLabel.setFont (theme::mono (10.5f));
    presetLabel.setJustificationType (juce::Justification::centred);
    presetLabel.setColour (juce::Label::textColourId, theme::accent1.brighter (0.3f));
    presetLabel.setColour (juce::Label::backgroundColourId, theme::panelUp);
    // The load counter is recorded before the label is filled, so the first timer tick does not
    // count the current state as a new load.
    seenStateLoads = synth.stateLoads.load (std::memory_order_relaxed);
    followPresetInState();
    presetLabel.setEditable (false, false, false);
    presetLabel.setTitle ("Preset");
    presetLabel.setTooltip ("The sound playing now - PRESETS or the arrows choose another");
    presetLabel.setDescription (presetLabel.getTooltip());
    addAndMakeVisible (presetLabel);

    // Created after the label is configured because it is given that label. The sound controls and
    // table menus are created after it because they take its history.
    presets = std::make_unique<PresetController> (synth, *this, presetLabel);
    addKeyListener (&presets->history);
    soundControls = std::make_unique<SoundSettingsControls> (synth, presets->history);
    for (juce::Component* c : { (juce::Component*) &soundControls->voicesBox, (juce::Component*) &soundControls->bendBox,
                                (juce::Component*) &soundControls->mpeButton })
        addAndMakeVisible (c);
    display.setExpressionRows (&soundControls->rows);
    // Edits made through a wavetable menu then go into the same undo history as the presets.
    for (auto& menu : tableMenus)
        menu->history = &presets->history;

    prevButton.setTooltip ("Previous preset");
    // After a step, the shown index is read back from the state, where the preset load stored it.
    prevButton.onClick = [this] { presets->step (-1); followPresetIndex(); };
    setAccessibleText (prevButton, "Previous preset", prevButton.getTooltip());
    addAndMakeVisible (prevButton);
    nextButton.setTooltip ("Next preset");
    nextButton.onClick = [this] { presets->step (1); followPresetIndex(); };
    setAccessibleText (nextButton, "Next preset", nextButton.getTooltip());
    addAndMakeVisible (nextButton);

    abButton.setButtonText (synth.isB.load() ? "B" : "A");
    abButton.setTooltip ("Toggle A/B snapshot");
    abButton.onClick = [this]
    {
        // The toggle runs inside recordWholeStateChange under a name; the button text is then read
        // back from isB rather than flipped locally.
        presets->history.recordWholeStateChange ("A/B Toggle", [this] { synth.toggleAB(); });
        abButton.setButtonText (synth.isB.load() ? "B" : "A");
        presets->tick();
        followPresetIndex();
    };
    setAccessibleText (abButton, "A/B snapshot", abButton.getTooltip());
    addAndMakeVisible (abButton);
    copyButton.setTooltip ("Copy current settings to the other slot");
    copyButton.onClick = [this]
    {
        presets->history.recordWholeStateChange ("Copy to Other Slot", [this] { synth.copyToOtherSlot(); });
        presets->tick();
    };
    setAccessibleText (copyButton, "Copy to other slot", copyButton.getTooltip());
    addAndMakeVisible (copyButton);

    // Footer: the maker's link, when the build names a web address.
    link.setFont (theme::font (10.0f, false), false, juce::Justification::centredRight);
    link.setColour (juce::HyperlinkButton::textColourId, theme::accent1);
    link.setTooltip (makerLinkUrl().toString (false));
    setAccessibleText (link, "Quillon Studios website", link.getTooltip());
    addChildComponent (link);
    // The link is added hidden and only shown when the build supplies an address.
    link.setVisible (makerLinkText().isNotEmpty());

    keyboard.setOctaveForMiddleC (3);
    keyboard.setColour (juce::MidiKeyboardComponent::whiteNoteColourId, juce::Colour (0xff1a1113));
    keyboard.setColour (juce::MidiKeyboardComponent::blackNoteColourId, juce::Colour (0xff050303));
    keyboard.setColour (juce::MidiKeyboardComponent::keySeparatorLineColourId, theme::grid);
    keyboard.setColour (juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, theme::accent1.withAlpha (0.35f));
    keyboard.setColour (juce::MidiKeyboardComponent::keyDownOverlayColourId, theme::accent1.withAlpha (0.7f));
    keyboard.setColour (juce::MidiKeyboardComponent::textLabelColourId, theme::textDim);
    keyboard.setColour (juce::MidiKeyboardComponent::shadowColourId, juce::Colours::transparentBlack);
    keyboard.setColour (juce::MidiKeyboardComponent::upDownButtonBackgroundColourId, theme::panelUp);
    keyboard.setColour (juce::MidiKeyboardComponent::upDownButtonArrowColourId, theme::textDim);
    keyboard.setTitle ("Keyboard");
    keyboard.setTooltip ("Play with the mouse, or with the computer keys: A W S E D F T G Y H U J K O L P ; "
                         "play the white and black keys from the C above middle C");
    keyboard.setDescription (keyboard.getTooltip());
    addAndMakeVisible (keyboard);

    // The wheels play through the processor as a hardware keyboard's wheels would.
    bendWheel.onChange = [this] (int v) { synth.screenPitchWheel.store (v, std::memory_order_relaxed); };
    modWheel.onChange = [this] (int v) { synth.screenModWheel.store (v, std::memory_order_relaxed); };
    bendWheel.setTooltip ("Pitch bend: drag up or down to bend every note by up to two semitones; "
                          "it springs back when let go");
    modWheel.setTooltip ("Mod wheel: drag or scroll to send controller 1 - set a matrix slot's source to "
                         "Mod Wheel to hear it; double-click returns it to zero");
    setAccessibleText (bendWheel, "Pitch Bend Wheel", bendWheel.getTooltip());
    setAccessibleText (modWheel, "Mod Wheel", modWheel.getTooltip());
    addAndMakeVisible (bendWheel);
    addAndMakeVisible (modWheel);

    // Only the Standalone has no host to take a tempo from.
    tempoField.setValue (synth.ownTempo.load (std::memory_order_relaxed), juce::dontSendNotification);
    tempoField.onValueChange = [this] { synth.ownTempo.store ((float) tempoField.getValue(), std::memory_order_relaxed); };
    tempoField.setTooltip ("Tempo: the synced LFOs and the delay follow it here, where no host sets one (20 to 400 BPM)\n"
                           "Drag up or down (hold Shift or Ctrl for fine), arrow keys once clicked, or click and type");
    setAccessibleText (tempoField, "Tempo", tempoField.getTooltip());
    addChildComponent (tempoField);
    // Shown only when the processor plays at its own tempo; resized() gives it space only while it
    // is visible.
    tempoField.setVisible (synth.playsAtOwnTempo());
    addAndMakeVisible (meter);
    addAndMakeVisible (viz);
    meter.setTooltip ("Output peak level, left and right");
    viz.setTooltip ("The output as light: it glows and swells with the level");

    auto& live = synth.params;
    for (size_t i = 0; i < 2; ++i)
    {
        // Each entry pairs a knob with the live value the processor publishes for it. The position
        // value is multiplied by 100 before being compared with the knob's range; the others are
        // used as they are.
        liveKnobs.push_back ({ &oscPos[i].slider, &live.livePos[i], 100.0f });
        liveKnobs.push_back ({ &oscSemi[i].slider, &live.liveSemi[i], 1.0f });
        liveKnobs.push_back ({ &oscLevel[i].slider, &live.liveLevel[i], 1.0f });
    }
    liveKnobs.push_back ({ &cutoff.slider, &live.liveCut, 1.0f });
    liveKnobs.push_back ({ &resonance.slider, &live.liveRes, 1.0f });
    liveKnobs.push_back ({ &rate.slider, &live.liveLfoRate, 1.0f });

    // Read before the limits are set: setting them lays the empty window out at the minimum size,
    // and every layout writes its size into the state.
    const auto size = storedSize (synth.apvts.state);
    setResizable (true, true);
    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    setSize (size.x, size.y);
    // The zoom lays out the window at the default size, while the window itself can be resized
    // between the limits.
    zoom.layoutSize = { defaultWidth, defaultHeight };
    zoom.applyInitial();
    setWantsKeyboardFocus (true); // zoom keys, and notes when no control holds the focus

    // Waking from rest restores the fast tick rate; timerCallback lowers it again while restWatch
    // reports rest.
    restWatch.onWake = [this] { startTimerHz (awakeTickHz); };
    startTimerHz (awakeTickHz);
}

// Keys reach the window when the focused control (a knob takes the arrows, a text box its text)
// leaves them: after the zoom shortcuts, they play the on-screen keyboard, wherever the user
// clicked last.
bool TavrelSynthEditor::keyPressed (const juce::KeyPress& key)
{
    // Zoom shortcuts are checked first; only keys the zoom does not use reach the keyboard.
    return zoom.keyPressed (key) || keyboard.keyPressed (key);
}

bool TavrelSynthEditor::keyStateChanged (bool isKeyDown)
{
    return keyboard.keyStateChanged (isKeyDown);
}

TavrelSynthEditor::~TavrelSynthEditor()
{
    // The timer stops first so no tick runs on half-destroyed members. The key listener is removed
    // before presets, which owns the history, is reset, and soundControls, built with that
    // history, is released before presets.
    stopTimer();
    removeKeyListener (&presets->history);
    soundControls.reset();
    presets.reset();
    for (size_t i = 0; i < 2; ++i)
        tableBoxes[i].removeMouseListener (&clickToView[i]);
    // Clears the look-and-feel before the lookAndFeel member is destroyed, so no child is left
    // pointing at it.
    setLookAndFeel (nullptr);
}

void TavrelSynthEditor::setUpKnob (LabeledKnob& knob, const juce::String& paramId, const juce::String& panel,
                                   const juce::String& tooltip)
{
    addAndMakeVisible (knob);
    // Each attachment lives in sliderAttachments for the editor's lifetime; destroying it detaches
    // the slider.
    sliderAttachments.push_back (
        std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (synth.apvts, paramId, knob.slider));
    KnobMenu::bind (knob.slider, paramId);
    const auto tip = KnobMenu::withPlayingHint (tooltip);
    knob.slider.setTooltip (tip);
    setAccessibleText (knob.slider, panel + " " + knob.getCaption(), tip);
}

void TavrelSynthEditor::setUpCombo (juce::ComboBox& box, const juce::String& paramId, const juce::StringArray& items,
                                    const juce::String& title, const juce::String& tooltip)
{
    box.setTooltip (tooltip);
    // Item IDs start at 1 because a combo box treats ID 0 as "nothing selected".
    box.addItemList (items, 1);
    addAndMakeVisible (box);
    comboAttachments.push_back (
        std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (synth.apvts, paramId, box));
    KnobMenu::bind (box, paramId);
    setAccessibleText (box, title, tooltip);
}

//==============================================================================
int TavrelSynthEditor::oscillatorAt (juce::Point<int> point) const
{
    // The oscillator panels are checked first. Over the display, the answer is the oscillator page
    // it shows, and any other page gives -1.
    if (osc1Area.contains (point))
        return 0;
    if (osc2Area.contains (point))
        return 1;
    if (display.getBounds().contains (point) && (display.getTab() == 0 || display.getTab() == 1))
        return display.getTab();
    return -1;
}

//==============================================================================
void TavrelSynthEditor::followPresetInState()
{
    const auto& factory = factoryPresets();
    const auto& state = synth.apvts.state;
    const double storedIndex = storedNumber (state, "presetIdx", 0.0);
    // A stored index outside the factory list is held to the ends. The label prefers a stored
    // "presetName", so a user preset keeps its own name.
    presetIndex = (int) juce::jlimit (0.0, (double) factory.size() - 1.0, storedIndex);
    presetLabel.setText (state.getProperty ("presetName", juce::String (factory[(size_t) presetIndex].name)).toString(),
                         juce::dontSendNotification);
}

void TavrelSynthEditor::applyPreset (int index)
{
    if (index < 0 || index >= (int) factoryPresets().size())
        return;
    presets->loadFactory (index);
    presetIndex = index;
}

void TavrelSynthEditor::followPresetIndex()
{
    const auto& state = synth.apvts.state;
    // A user preset (marked by "presetFile") leaves presetIndex as it was, so the factory menu
    // tick does not jump.
    if (! state.hasProperty ("presetFile") && (double) storedNumber (state, "presetIdx", 0.0) >= 0.0)
        presetIndex = (int) juce::jlimit (0.0, (double) factoryPresets().size() - 1.0, storedNumber (state, "presetIdx", 0.0));
}

juce::PopupMenu TavrelSynthEditor::createPresetMenu() const
{
    const auto& list = factoryPresets();
    const int total = (int) list.size();
    const bool fromUserPreset = synth.apvts.state.hasProperty ("presetFile");
    juce::PopupMenu menu;
    int start = 0;
    for (const auto& [category, count] : presetCategories())
    {
        juce::PopupMenu items;
        // Item IDs are list index + 1 (the first factory preset is ID 1), which keeps 0 free for a
        // dismissed menu. The tick appears only while a factory preset is loaded.
        for (int i = 0; i < count && start + i < total; ++i)
            items.addItem (start + i + 1, list[(size_t) (start + i)].name, true, ! fromUserPreset && start + i == presetIndex);
        menu.addSubMenu (category, items, true);
        // A negative category count adds nothing and does not move start backwards.
        start += juce::jmax (count, 0);
    }
    presets->addMenuItems (menu);
    return menu;
}

void TavrelSynthEditor::presetMenuClosed (int result)
{
    // IDs 1..N are factory presets. Higher IDs are passed on to the preset controller's own items,
    // and 0 (dismissed) does nothing.
    if (result > 0 && result <= (int) factoryPresets().size())
        applyPreset (result - 1);
    else if (result > 0)
        presets->menuItemChosen (result);
    followPresetIndex();
}

bool TavrelSynthEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    for (const auto& f : files)
        if (f.endsWithIgnoreCase (".tavrelpreset"))
            return true;
    return TuningMenu::canLoad (files) || WavetableMenu::canImport (files);
}

void TavrelSynthEditor::filesDropped (const juce::StringArray& files, int x, int y)
{
    // A scale and its mapping dropped together: the scale first, so the mapping tunes it.
    for (const auto* extension : { ".scl", ".kbm" })
        for (const auto& f : files)
            if (f.endsWithIgnoreCase (extension))
                tuningMenu.load (juce::File (f));
    juce::Array<juce::File> chosen;
    for (const auto& f : files)
        if (f.endsWithIgnoreCase (".tavrelpreset"))
            chosen.add (juce::File (f));
    // Presets take priority: when any preset file is dropped, wavetables in the same drop are not
    // imported.
    if (! chosen.isEmpty())
    {
        presets->importAndLoad (chosen);
        followPresetIndex();
        return;
    }
    // A wavetable is only imported where the drop lands on an oscillator's panel, or on the
    // display showing an oscillator page.
    const int osc = oscillatorAt ({ x, y });
    if (osc < 0 || ! WavetableMenu::canImport (files))
        return;
    display.showTab (osc);
    tableMenus[(size_t) osc]->import (WavetableMenu::firstImportable (files));
}

void TavrelSynthEditor::showPresetMenu()
{
    // The menu closes asynchronously, and the SafePointer becomes null if the editor is deleted
    // first, so the callback then does nothing.
    juce::Component::SafePointer<TavrelSynthEditor> safe (this);
    auto menu = createPresetMenu();
    // Drawn like every other menu of the window, not in the framework's stock colours.
    menu.setLookAndFeel (&lookAndFeel);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&presetsButton),
                                      [safe] (int result)
                                      {
                                          if (safe != nullptr)
                                              safe->presetMenuClosed (result);
                                      });
}

//==============================================================================
void TavrelSynthEditor::resized()
{
    const int W = getWidth(), H = getHeight();
    auto area = getLocalBounds();
    // The header and footer are cut first; the rest of the window keeps 10 px side margins.
    headerArea = area.removeFromTop (48);
    footerArea = area.removeFromBottom (18);
    area = area.withTrimmedLeft (10).withTrimmedRight (10);

    // The bottom 74 px row holds the bend wheel, the mod wheel, the optional tempo field and then
    // the keyboard, which takes what is left.
    auto keys = area.removeFromBottom (74).withTrimmedTop (4).withTrimmedBottom (4);
    bendWheel.setBounds (keys.removeFromLeft (24));
    keys.removeFromLeft (6);
    modWheel.setBounds (keys.removeFromLeft (24));
    keys.removeFromLeft (8);
    tempoArea = {};
    if (tempoField.isVisible())
    {
        // The tempo column is cut only while the field is visible; otherwise tempoArea stays empty
        // and paint() skips its caption.
        tempoArea = keys.removeFromLeft (76);
        tempoField.setBounds (tempoArea.withTrimmedTop (12).withSizeKeepingCentre (tempoArea.getWidth(), 24));
        keys.removeFromLeft (8);
    }
    keyboard.setBounds (keys);
    fxArea = area.removeFromBottom (104).withTrimmedTop (2).withTrimmedBottom (2);

    auto row = fxArea.withTrimmedLeft (8).withTrimmedRight (8).withTrimmedTop (18).withTrimmedBottom (2);
    // The visualiser is square, sized by the smaller side of the FX row; the knobs then fill from
    // the left in 80 px cells.
    const int side = juce::jmin (row.getWidth(), row.getHeight());
    viz.setBounds (row.removeFromRight (side).reduced (2));
    row.removeFromRight (4);
    meter.setBounds (row.removeFromRight (16).withTrimmedTop (6).withTrimmedBottom (6));
    row.removeFromRight (6);
    chorus.setBounds (row.removeFromLeft (80));
    stereo.setBounds (row.removeFromLeft (80));
    row.removeFromLeft (10);
    delayDivBox.setBounds (row.removeFromLeft (72).withSizeKeepingCentre (68, 20));
    feedback.setBounds (row.removeFromLeft (80));
    delay.setBounds (row.removeFromLeft (80));
    row.removeFromLeft (10);
    reverbSize.setBounds (row.removeFromLeft (80));
    reverb.setBounds (row.removeFromLeft (80));
    row.removeFromLeft (10);
    grit.setBounds (row.removeFromLeft (80));
    gain.setBounds (row.removeFromLeft (80));

    auto main = area.withTrimmedTop (6).withTrimmedBottom (6);
    // Four rows share the height left after three 8 px gaps. For example, a height of 424 gives
    // rowH = (424 - 24) / 4 = 100.
    const int rowH = (main.getHeight() - 24) / 4;
    auto left = main.removeFromLeft (330);
    main.removeFromLeft (8);
    auto right = main.removeFromRight (330);
    main.removeFromRight (8);

    // The lambda takes the column by value, so cutting rows from it leaves the caller's rectangle
    // unchanged. The fourth row takes whatever remains after rounding.
    auto cutColumn = [rowH] (juce::Rectangle<int> column, juce::Rectangle<int>& a, juce::Rectangle<int>& b,
                             juce::Rectangle<int>& c, juce::Rectangle<int>& d)
    {
        a = column.removeFromTop (rowH);
        column.removeFromTop (8);
        b = column.removeFromTop (rowH);
        column.removeFromTop (8);
        c = column.removeFromTop (rowH);
        column.removeFromTop (8);
        d = column;
    };
    cutColumn (left, osc1Area, osc2Area, subArea, touchArea);
    cutColumn (right, ampArea, modArea, lfoArea, routingArea);
    filterArea = main.removeFromBottom (rowH);
    main.removeFromBottom (8);
    // The display fills the centre column above the filter row, so it grows and shrinks with the
    // window.
    display.setBounds (main);

    for (size_t i = 0; i < 2; ++i)
    {
        const auto panel = i == 0 ? osc1Area : osc2Area;
        layKnobs<4> (panel, 76, { &oscPos[i], &oscSemi[i], &oscFine[i], &oscLevel[i] });
        powerButtons[i].setBounds (panel.getRight() - 140, panel.getY() + 2, 20, 20);
        tableBoxes[i].setBounds (panel.getRight() - 116, panel.getY() + 3, 108, 18);
    }
    layKnobs<4> (subArea, 76, { &sub, &voices, &detune, &uniWidth });
    layKnobs<3> (touchArea, 84, { &noise, &velAmp, &velCut });
    layKnobs<4> (filterArea, 80, { &cutoff, &resonance, &drive, &keyTrack });
    filterTypeBox.setBounds (filterArea.getRight() - 92, filterArea.getY() + 3, 84, 18);
    layKnobs<4> (ampArea, 76, { &ampEnv[0], &ampEnv[1], &ampEnv[2], &ampEnv[3] });
    layKnobs<4> (modArea, 76, { &modEnv[0], &modEnv[1], &modEnv[2], &modEnv[3] });
    // The third cell is left empty here; MONO and the two sound-setting boxes are stacked in it
    // instead.
    layKnobs<3> (lfoArea, 84, { &rate, &glide, nullptr });
    {
        // MONO over the voice count and the bend range: how the sound is played.
        const auto cell = cellOf (lfoArea, 84, 3, 2);
        // The stack (a 24 px button, then two 20 px boxes at +30 and +56) spans 76 px and is
        // centred on the cell.
        const int top = cell.getCentreY() - 38;
        monoButton.setBounds (cell.getCentreX() - 32, top, 64, 24);
        soundControls->voicesBox.setBounds (cell.getCentreX() - 40, top + 30, 80, 20);
        soundControls->bendBox.setBounds (cell.getCentreX() - 40, top + 56, 80, 20);
    }
    syncButton.setBounds (lfoArea.getRight() - 204, lfoArea.getY() + 2, 44, 20);
    lfoDivBox.setBounds (lfoArea.getRight() - 156, lfoArea.getY() + 3, 58, 18);
    lfoShapeBox.setBounds (lfoArea.getRight() - 92, lfoArea.getY() + 3, 84, 18);
    layKnobs<4> (routingArea, 76, { &envPos, &envCut, &lfoPos, &lfoCut });

    auto inner = headerArea.withTrimmedLeft (12).withTrimmedRight (12).withTrimmedTop (11).withTrimmedBottom (11);
    copyButton.setBounds (inner.removeFromRight (48));
    inner.removeFromRight (6);
    abButton.setBounds (inner.removeFromRight (30));
    inner.removeFromRight (14);
    nextButton.setBounds (inner.removeFromRight (24));
    presetLabel.setBounds (inner.removeFromRight (150).withTrimmedTop (1).withTrimmedBottom (1));
    prevButton.setBounds (inner.removeFromRight (24));
    inner.removeFromRight (6);
    presetsButton.setBounds (inner.removeFromRight (74));
    inner.removeFromRight (6);
    tuningMenu.setBounds (inner.removeFromRight (tuningMenu.preferredWidth()));
    inner.removeFromRight (14);
    soundControls->mpeButton.setBounds (inner.removeFromRight (44));
    // The preset controller is given the whole area between header and footer.
    presets->setBodyArea (getLocalBounds().withTop (headerArea.getBottom()).withBottom (footerArea.getY()));

    const int linkWidth = juce::jmax (juce::jmin (footerArea.getWidth() - 12, 200), 0);
    link.setBounds (footerArea.getRight() - 12 - linkWidth, footerArea.getY(), linkWidth, footerArea.getHeight());

    // The size is written back on every layout, so a saved state reopens the window at this size.
    synth.apvts.state.setProperty ("uiW", W, nullptr);
    synth.apvts.state.setProperty ("uiH", H, nullptr);
}

//==============================================================================
void TavrelSynthEditor::paint (juce::Graphics& g)
{
    // The full fill is needed because the editor is marked opaque.
    g.fillAll (theme::bg);

    g.setColour (theme::panel);
    g.fillRect (headerArea);
    g.setColour (theme::gridBold);
    g.drawHorizontalLine (headerArea.getBottom() - 1, 0.0f, (float) getWidth());

    // Each tick repaints only the header, the display and the meters; what lies outside the area
    // being repainted is skipped rather than laid out and clipped away.
    if (g.clipRegionIntersects (headerArea))
        drawLogo (g);

    // The titles here are painted by the editor itself, not by the child components.
    const std::pair<juce::Rectangle<int>, const char*> panels[] = {
        { osc1Area, "Osc 1" }, { osc2Area, "Osc 2" }, { subArea, "Sub + Unison" }, { touchArea, "Touch + Noise" },
        { filterArea, "Filter" }, { ampArea, "Amp Envelope" }, { modArea, "Mod Envelope" },
        { lfoArea, "LFO + Glide" }, { routingArea, "Mod Routing" }, { fxArea, "FX + Master" },
    };
    for (const auto& [area, title] : panels)
        if (g.clipRegionIntersects (area))
            drawPanel (g, area, title);

    const auto combo = delayDivBox.getBounds();
    // "TIME" is centred over the delay division box, 8 px wider on each side than the box.
    if (g.clipRegionIntersects (fxArea))
    {
        g.setFont (kerned (theme::font (theme::smallestSize, true), 0.16f));
        g.setColour (theme::textDim);
        g.drawText ("TIME", juce::Rectangle<int> (combo.getX() - 8, fxArea.getY() + 20, combo.getWidth() + 16, 12),
                    juce::Justification::centred, true);
    }

    // The caption sits just above the field, ending 2 px above its top.
    if (! tempoArea.isEmpty() && g.clipRegionIntersects (tempoArea))
    {
        g.setFont (kerned (theme::font (theme::smallestSize, true), 0.12f));
        g.setColour (theme::textDim);
        g.drawText ("TEMPO", tempoArea.withBottom (tempoField.getY() - 2), juce::Justification::centredBottom, false);
    }

    g.setColour (theme::grid);
    g.drawHorizontalLine (footerArea.getY(), 0.0f, (float) getWidth());

    if (g.clipRegionIntersects (footerArea))
    {
        g.setFont (theme::mono (theme::smallestSize));
        g.setColour (theme::textDim);
        g.drawText (juce::String ("TAVREL SYNTH v") + TAVREL_VERSION,
                    footerArea.withTrimmedLeft (juce::jmin (14, footerArea.getWidth())), juce::Justification::centredLeft, true);
    }
}

void TavrelSynthEditor::drawPanel (juce::Graphics& g, juce::Rectangle<int> r, const juce::String& title)
{
    g.setColour (theme::panel);
    g.fillRoundedRectangle (r.toFloat(), 6.0f);

    // The outline is inset by half a pixel and shrunk by one so that a 1 px stroke falls on whole
    // pixels inside the fill.
    const auto f = r.toFloat();
    g.setColour (theme::grid);
    g.drawRoundedRectangle ({ f.getX() + 0.5f, f.getY() + 0.5f, juce::jmax (f.getWidth() - 1.0f, 0.0f),
                              juce::jmax (f.getHeight() - 1.0f, 0.0f) },
                            6.0f, 1.0f);

    g.setFont (kerned (theme::font (theme::smallestSize, true), 0.18f));
    g.setColour (theme::textDim);
    g.drawText (title.toUpperCase(), juce::Rectangle<int> (r.getX() + 10, r.getY() + 5, juce::jmax (r.getWidth() - 20, 0), 12),
                juce::Justification::centredLeft, true);
}

namespace
{
juce::Point<float> logoMarkCentre (juce::Rectangle<int> header)
{
    // The mark's centre is a fixed 30 px from the left, at the header's vertical middle.
    return { 30.0f, (float) (header.getY() + header.getHeight() / 2) };
}
} // namespace

juce::Rectangle<int> TavrelSynthEditor::logoMarkArea() const
{
    // Covers only the mark, so a tick in which only the mark turns repaints that small area.
    return logoMarkBounds (logoMarkCentre (headerArea), 1.0f);
}

void TavrelSynthEditor::drawLogo (juce::Graphics& g)
{
    const float glow = logoGlow, phase = logoPhase;
    const float top = (float) headerArea.getY();

    drawLogoMark (g, logoMarkCentre (headerArea), 1.0f, glow, phase);

    // The word mark; "SYNTH" follows "TAVREL " at its measured width.
    const auto wordFont = kerned (theme::font (19.0f, true), 0.12f);
    // Both widths are measured in the kerned font actually used for drawing, so "SYNTH" starts
    // exactly where "TAVREL " ends.
    const float w1 = textWidth (wordFont, "TAVREL ");
    const float w2 = textWidth (wordFont, "SYNTH");
    const auto just = juce::Justification::centredLeft;
    g.setFont (wordFont);
    g.setColour (theme::text);
    g.drawText ("TAVREL", juce::Rectangle<float> (52.0f, top + 5.0f, 400.0f, 22.0f), just, false);

    const float xs = 52.0f + w1;
    g.setColour (theme::accent1.withAlpha (0.18f * glow + 0.1f));
    const int itop = (int) top;
    // Four faint copies, offset 1.5 px sideways and 1 px up and down, make a halo whose strength
    // follows the glow; the gradient copy is drawn on top.
    g.drawText ("SYNTH", (int) (xs - 1.5f), itop + 5, 400, 22, just, false);
    g.drawText ("SYNTH", (int) (xs + 1.5f), itop + 5, 400, 22, just, false);
    g.drawText ("SYNTH", (int) xs, itop + 4, 400, 22, just, false);
    g.drawText ("SYNTH", (int) xs, itop + 6, 400, 22, just, false);

    juce::ColourGradient synthFill (theme::accent1, xs, 0.0f, theme::accent3, xs + w2, 0.0f, false);
    synthFill.addColour (0.55, theme::accent2);
    g.setGradientFill (synthFill);
    g.drawText ("SYNTH", juce::Rectangle<float> (xs, top + 5.0f, 400.0f, 22.0f), just, false);

    juce::ColourGradient underline (theme::accent1.withAlpha (0.55f), 52.0f, 0.0f,
                                    theme::accent3.withAlpha (0.1f), 52.0f + w1 + w2, 0.0f, false);
    g.setGradientFill (underline);
    // The underline grows from 35% of the word mark's width at no glow to its full width at a glow
    // of 1.
    g.fillRoundedRectangle (52.0f, top + 28.0f, (0.35f + 0.65f * glow) * (w1 + w2), 1.6f, 0.8f);

    const auto makerFont = kerned (theme::font (10.5f, true), 0.22f);
    const float w3 = textWidth (makerFont, "QUILLON STUDIOS  ");
    // The maker line starts a fixed 76 px past the truncated width of the word mark.
    const float xm = (float) (int) (w1 + w2) + 76.0f;
    const float hh = (float) headerArea.getHeight();
    g.setFont (makerFont);
    g.setColour (theme::textDim); // as light as the maker line ever was: the dim grey was raised to meet it
    g.drawText ("QUILLON STUDIOS", juce::Rectangle<float> (xm, top, 320.0f, hh), just, false);
    g.setColour (theme::accent1);
    g.drawText ("x  PELLMAR LABS", juce::Rectangle<float> (xm + (float) (int) w3, top, 320.0f, hh), just, false);
}

//==============================================================================
void TavrelSynthEditor::showModulation()
{
    for (const auto& k : liveKnobs)
        showLiveValue (*k.slider, k.value, k.scale);
    // The display's warp knob belongs to the oscillator page shown.
    const int tab = display.getTab();
    // Only pages 0 and 1 have a live warp value; on any other page, nullptr clears the knob's
    // modulation mark.
    showLiveValue (display.warpKnob, tab < 2 ? &synth.params.liveWarp[tab] : nullptr, 1.0f);
}

void TavrelSynthEditor::showLiveValue (KnobSlider& s, const std::atomic<float>* value, float scale)
{
    // With no live value, the value is NaN, which the else branch also produces; setModulatedValue
    // gets NaN whenever nothing should be shown.
    double v = value != nullptr ? (double) value->load (std::memory_order_relaxed) * scale : std::nan ("");
    if (std::isfinite (v) && s.isEnabled() && s.getMaximum() > s.getMinimum())
    {
        v = juce::jlimit (s.getMinimum(), s.getMaximum(), v);
        // A modulated position within 0.4% of the knob's travel of its set value is hidden. For
        // example, proportions 0.500 and 0.502 differ by 0.002, so no second mark is drawn.
        if (std::abs (s.valueToProportionOfLength (v) - s.valueToProportionOfLength (s.getValue())) < 0.004)
            v = std::nan ("");
    }
    else
    {
        v = std::nan ("");
    }
    s.setModulatedValue (v);
}

void TavrelSynthEditor::timerCallback()
{
    knobMenu.refreshMarks();
    soundControls->refresh();
    showModulation();
    // A window at rest repaints the display only where its picture still changes, and ticks
    // slower: it only watches for sound, a parameter or a load to wake it (the mouse wakes it
    // between ticks).
    const bool resting = restWatch.tick (synth);
    const int tickHz = resting ? restingTickHz : awakeTickHz;
    // The timer is restarted only when the rate actually changes, which happens when restWatch
    // reports moving into or out of rest.
    if (getTimerInterval() != 1000 / tickHz)
        startTimerHz (tickHz);
    display.tick (resting);
    const float rms = synth.outRms.load (std::memory_order_relaxed);
    const float peakL = synth.outPeakL.load (std::memory_order_relaxed);
    const float peakR = synth.outPeakR.load (std::memory_order_relaxed);
    // At rest the output is below anything the visualiser, the meter or the logo's glow shows
    // (RestWatch::quietLevel): the visualiser's arc and the logo's mark hold still, so that the
    // window repaints nothing at all.
    if (! resting)
        viz.update (rms, peakL, peakR);
    meter.update (peakL, peakR);

    // The mark turns on every tick while awake; the rest of the logo changes only with the glow.
    const float glow = resting ? 0.0f : juce::jlimit (0.0f, 1.0f, 2.5f * rms);
    if (! resting || glow != logoGlow)
        repaint (glow != logoGlow ? headerArea : logoMarkArea());
    logoGlow = glow;
    if (! resting)
        logoPhase = advancePhase (logoPhase, 0.12f * logoGlow + 0.025f);

    // A state loaded while the window is open (a host restoring a project, the Standalone's
    // "Load a saved state") brings its own preset name and index.
    const auto loads = synth.stateLoads.load (std::memory_order_relaxed);
    // Comparing counters catches a state loaded while the window is open, without the processor
    // needing to call the editor.
    if (loads != seenStateLoads)
    {
        seenStateLoads = loads;
        followPresetInState();
    }
    // The label follows the active snapshot after a toggle or COPY too, and marks a changed sound.
    presets->tick();
    followPresetIndex();

    const juce::String abText = synth.isB.load (std::memory_order_relaxed) ? "B" : "A";
    if (abButton.getButtonText() != abText)
        abButton.setButtonText (abText);

    // The parameters' values through the pointers the processor keeps: a lookup by name on every
    // tick costs more than everything else a resting tick does.
    auto on = [] (const ParamRef& p) { return p.value->load (std::memory_order_relaxed) > 0.5f; };
    const auto& params = synth.params;

    // A hardware mod wheel moves the one on the screen; a loaded state brings its tempo.
    // Only a change is shown, so that the screen's own move stands until the audio has taken it.
    const float wheel = synth.params.modWheel.load (std::memory_order_relaxed);
    // The last value seen is remembered, so a mouse move that has not yet reached the audio is not
    // overwritten by the older hardware value.
    if (std::isfinite (wheel) && wheel != seenModWheel)
    {
        seenModWheel = wheel;
        // The 0..1 value maps to the wheel's 0..127; for example, 0.25 gives 31.75, which rounds
        // to 32.
        modWheel.showValue (juce::roundToInt (juce::jlimit (0.0f, 1.0f, wheel) * 127.0f));
    }
    const float tempo = synth.ownTempo.load (std::memory_order_relaxed);
    // The field is not updated while the mouse holds it, and differences of 0.05 BPM or less are
    // ignored, which avoids fighting the user's drag or rounding jitter.
    if (tempoField.isVisible() && ! tempoField.isMouseButtonDown() && std::abs (tempoField.getValue() - (double) tempo) > 0.05)
        tempoField.setValue (tempo, juce::dontSendNotification);

    // The main LFO and the display's second LFO each dim whichever of their rate or division sync
    // leaves unused.
    dimWithSync (on (params.lfoSync), rate, lfoDivBox);
    dimWithSync (on (params.lfo2Sync), display.lfo2RateSlider, display.lfo2DivBox);

    for (auto& menu : tableMenus)
        menu->refresh();

    for (size_t i = 0; i < 2; ++i)
    {
        const bool enabled = on (params.oscOn[i]);
        // The position knob's enabled state stands for the whole group, so knobs and the table box
        // are only touched when the oscillator's "on" value changes.
        if (oscPos[i].isEnabled() == enabled)
            continue;
        for (auto* knob : { &oscPos[i], &oscSemi[i], &oscFine[i], &oscLevel[i] })
        {
            knob->setEnabled (enabled);
            knob->setAlpha (enabled ? 1.0f : 0.35f);
        }
        tableBoxes[i].setEnabled (enabled);
        tableBoxes[i].setAlpha (enabled ? 1.0f : 0.5f);
    }
}
