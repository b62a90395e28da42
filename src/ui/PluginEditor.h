#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include "KnobMenu.h"
#include "Meters.h"
#include "PlayControls.h"
#include "PresetController.h"
#include "RestWatch.h"
#include "SoundSettingsControls.h"
#include "Theme.h"
#include "Tooltips.h"
#include "TuningMenu.h"
#include "WavetableMenu.h"
#include "WavetableView.h"
#include "Zoom.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

class TavrelSynthProcessor;

// The plug-in window: every panel, knob, menu and button bound to its parameter, the preset bar,
// the animated logo, the on-screen keyboard and the 30 Hz tick that keeps it all moving.
//
// The controls are public so that tests and the snapshot tool can reach them; only the editor
// itself changes them.
class TavrelSynthEditor : public juce::AudioProcessorEditor, public juce::FileDragAndDropTarget, private juce::Timer
{
public:
    static constexpr int defaultWidth = 1240, defaultHeight = 830;
    static constexpr int minWidth = 1150, minHeight = 764, maxWidth = 2400, maxHeight = 1600;

    explicit TavrelSynthEditor (TavrelSynthProcessor&);
    ~TavrelSynthEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    // The host's display scale, multiplied by the editor's own zoom.
    void setScaleFactor (float newScale) override { zoom.setHostScale (newScale); }
    // Zoom shortcuts; other keys nobody took play the on-screen keyboard.
    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;
    // The 30 Hz tick: display, visualiser and meter, logo, A/B text, dimming.
    void timerCallback() override;

    // Files dropped on the window: preset files are imported into the user's folder and loaded;
    // Scala scales and mappings (.scl, .kbm) become the tuning; an audio file dropped on an
    // oscillator's panel, or on its page of the display, becomes its wavetable. oscillatorAt says which oscillator a point belongs to (-1: none).
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    int oscillatorAt (juce::Point<int> point) const;

    // Shows the preset the parameter store's state names ("presetName", "presetIdx"), clamped.
    void followPresetInState();
    // Applies factory preset `index` (ignored outside the list, one undo step) and shows its name.
    void applyPreset (int index);

    // The "PRESETS" menu: one sub-menu per category, item id = preset index + 1, the current one
    // ticked; then the user's presets, the file commands, and undo and redo.
    juce::PopupMenu createPresetMenu() const;
    // What the menu does when it closes with `result` (0: dismissed).
    void presetMenuClosed (int result);
    void showPresetMenu();

    // The window size a saved "uiW" / "uiH" asks for, within the resize limits; defaults when absent.
    static juce::Point<int> storedSize (const juce::ValueTree& state);
    // The maker's web address: the text shown (no scheme) and the secure address it opens.
    static juce::String makerLinkText();
    static juce::URL makerLinkUrl();

    // Brings an oscillator's view to the display when its wavetable menu is clicked.
    struct ClickToView : public juce::MouseListener
    {
        std::function<void()> callback;
        void mouseDown (const juce::MouseEvent&) override
        {
            if (callback)
                callback();
        }
    };

    TavrelSynthProcessor& synth;
    TavrelLookAndFeel lookAndFeel;
    Tooltips tooltipWindow { this };
    WavetableView display;

    std::array<IconButton, 2> powerButtons { IconButton { theme::accent1, 0 }, IconButton { theme::accent1, 0 } };
    std::array<juce::ComboBox, 2> tableBoxes;
    std::array<std::unique_ptr<WavetableMenu>, 2> tableMenus;
    std::array<LabeledKnob, 2> oscPos { LabeledKnob { "Pos", theme::accent1 }, LabeledKnob { "Pos", theme::accent1 } };
    std::array<LabeledKnob, 2> oscSemi { LabeledKnob { "Semi", theme::accent1 }, LabeledKnob { "Semi", theme::accent1 } };
    std::array<LabeledKnob, 2> oscFine { LabeledKnob { "Fine", theme::accent1 }, LabeledKnob { "Fine", theme::accent1 } };
    std::array<LabeledKnob, 2> oscLevel { LabeledKnob { "Level", theme::accent1 }, LabeledKnob { "Level", theme::accent1 } };

    LabeledKnob sub { "Sub", theme::accent2 }, voices { "Voices", theme::accent2 }, detune { "Detune", theme::accent2 },
        uniWidth { "Width", theme::accent2 }, noise { "Noise", theme::accent2 }, velAmp { "Vel-Amp", theme::accent1 },
        velCut { "Vel-Cut", theme::accent1 };

    juce::ComboBox delayDivBox;
    LabeledKnob chorus { "Chorus", theme::accent2 }, stereo { "Stereo", theme::accent2 },
        feedback { "Feedbk", theme::accent1 }, delay { "Delay", theme::accent1 }, reverbSize { "Size", theme::accent2 },
        reverb { "Reverb", theme::accent2 };

    juce::ComboBox filterTypeBox;
    LabeledKnob cutoff { "Cutoff", theme::accent1 }, resonance { "Res", theme::accent1 }, drive { "Drive", theme::amber },
        keyTrack { "Key", theme::accent2 };

    std::array<LabeledKnob, 4> ampEnv { LabeledKnob { "A", theme::accent1 }, LabeledKnob { "D", theme::accent1 },
                                        LabeledKnob { "S", theme::accent1 }, LabeledKnob { "R", theme::accent1 } };
    std::array<LabeledKnob, 4> modEnv { LabeledKnob { "A", theme::accent2 }, LabeledKnob { "D", theme::accent2 },
                                        LabeledKnob { "S", theme::accent2 }, LabeledKnob { "R", theme::accent2 } };

    juce::ComboBox lfoShapeBox, lfoDivBox;
    juce::TextButton syncButton { "SYNC" };
    LabeledKnob rate { "Rate", theme::accent2 }, glide { "Glide", theme::text };
    juce::TextButton monoButton { "MONO" };
    LabeledKnob envPos { "Env-Pos", theme::accent1 }, envCut { "Env-Cut", theme::accent1 },
        lfoPos { "LFO-Pos", theme::accent2 }, lfoCut { "LFO-Cut", theme::accent2 }, grit { "Grit", theme::amber },
        gain { "Gain", theme::text };

    juce::TextButton presetsButton { "PRESETS" }, abButton { "A" }, copyButton { "COPY" }, prevButton { "<" },
        nextButton { ">" };
    juce::Label presetLabel;
    TuningMenu tuningMenu { synth };
    int presetIndex = 0;
    juce::uint32 seenStateLoads = 0;
    // User presets, the browser, the label's " *" and undo (after the label, which it drives).
    std::unique_ptr<PresetController> presets;
    // Voices, bend range, expression routes and MPE (they record into the presets' undo history).
    std::unique_ptr<SoundSettingsControls> soundControls;
    // Built with its address: assigning a URL later copies an empty memory block in a way JUCE
    // 7.0.5 makes undefined (a null memcpy).
    juce::HyperlinkButton link { makerLinkText(), makerLinkUrl() };
    OutMeter meter;
    CoreViz viz;
    // Beside the keyboard: the pitch-bend and mod wheels, and in the Standalone its tempo.
    PlayWheel bendWheel { "Bend", 16383, 8192, true }, modWheel { "Mod", 127, 0, false };
    TempoField tempoField;
    PlayKeyboard keyboard;

    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>> comboAttachments;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> monoAttachment, syncAttachment;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>, 2> powerAttachments;
    std::array<ClickToView, 2> clickToView;

    juce::Rectangle<int> tempoArea; // the tempo field and its caption (empty in a plug-in)
    juce::Rectangle<int> headerArea, footerArea, osc1Area, osc2Area, subArea, touchArea, filterArea, ampArea, modArea,
        lfoArea, routingArea, fxArea;

    float logoGlow = 0.0f, logoPhase = 0.0f;
    // The logo's turning mark: all of the header a tick repaints while the glow holds.
    juce::Rectangle<int> logoMarkArea() const;
    // While the window rests (nothing sounding, moving or pointed at) a tick repaints only what
    // changes, and the ticks come at restingTickHz: a sound or a moved parameter brings 30 Hz back
    // within a tenth of a second, the mouse at once.
    RestWatch restWatch { *this };
    static constexpr int awakeTickHz = 30, restingTickHz = 10;
    int getTickIntervalMs() const { return getTimerInterval(); }
    float seenModWheel = -1.0f; // the controller 1 value the mod wheel last showed

    // Right-click menus and value entry of every control; after the controls, so it sees them all.
    KnobMenu knobMenu { *this, synth };
    EditorZoom zoom { *this, synth, [this] { return headerArea; } };

    // The knobs whose parameters modulation moves, with the live value the audio thread publishes
    // for each (in the parameter's units once multiplied by `scale`). The tick shows it as the
    // knob's second arc. The display's warp knob, which follows the page shown, comes on top.
    struct LiveKnob
    {
        KnobSlider* slider;
        const std::atomic<float>* value;
        float scale;
    };
    std::vector<LiveKnob> liveKnobs;
    void showModulation();
    // Hands a knob its live value: none (no arc) without a value, while no voice sounds, while the
    // knob is dimmed, or while the value is within a hair of where the knob stands.
    static void showLiveValue (KnobSlider&, const std::atomic<float>* value, float scale);

private:
    // presetIndex follows the active snapshot's factory preset.
    void followPresetIndex();

    void drawPanel (juce::Graphics&, juce::Rectangle<int> area, const juce::String& title);
    void drawLogo (juce::Graphics&);

    void setUpKnob (LabeledKnob&, const juce::String& paramId, const juce::String& panel, const juce::String& tooltip = {});
    void setUpCombo (juce::ComboBox&, const juce::String& paramId, const juce::StringArray& items, const juce::String& title,
                     const juce::String& tooltip);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavrelSynthEditor)
};
