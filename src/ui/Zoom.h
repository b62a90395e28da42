#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>

class TavrelSynthProcessor;

// The editor's zoom: the whole window drawn at 75 to 200 %, sharp at every step (the window's
// transform, so everything is drawn at the zoomed size, never stretched from an image). The
// window's own size ("uiW"/"uiH", the corner resizer, the size limits) stays unzoomed.
// Ctrl+= and Ctrl+- step, Ctrl+0 returns to 100 %, a right-click on the header offers the steps.
// Choosing a step sets the window to that zoom of the layout (its default size), whatever size a
// corner drag left it at; a step whose window would not fit on its screen is not offered. The zoom is kept in the
// instance's state and, as the default for new windows, beside the user presets.
class EditorZoom : private juce::MouseListener
{
public:
    static constexpr std::array<float, 6> steps { 0.75f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f };

    // `header`: the editor's header, in its own coordinates, where the right-click menu lives.
    EditorZoom (juce::AudioProcessorEditor& editor, TavrelSynthProcessor& processor, std::function<juce::Rectangle<int>()> header);
    ~EditorZoom() override;

    float get() const noexcept { return zoom; }
    // Snaps to the nearest step; a step up that does not fit on the screen is ignored. `remember`
    // keeps it as the default for new windows too, and is the user's choice: the window returns
    // to the layout's size.
    void set (float z, bool remember = true);
    // Applies the zoom the window opened with (once it has its size).
    void applyInitial() { set (zoom, false); }
    // Whether the layout at zoom z fits on the screen the window is on (the main screen before it
    // shows).
    bool fits (float z) const;
    // The editor's unzoomed default size, which a chosen step zooms.
    juce::Point<int> layoutSize { 1240, 830 };
    // The screen area the window must fit in (tests may replace it).
    std::function<juce::Rectangle<int>()> screenArea;

    // Ctrl+=, Ctrl+-, Ctrl+0; false for any other key.
    bool keyPressed (const juce::KeyPress& key);
    juce::PopupMenu createMenu() const; // item id = step index + 1
    void showMenu();

    // The host's own display scale, which the zoom multiplies.
    void setHostScale (float scale);

    static float nearestStep (float z) noexcept;
    // The zoom a saved value asks for: a step, or 0 when the value is missing or not a number.
    static float fromStored (const juce::var& v) noexcept;
    // The default zoom of new windows.
    static juce::File defaultsFile();
    static float readDefault();
    static juce::Result writeDefault (float z);

private:
    void apply();
    void mouseDown (const juce::MouseEvent&) override;

    juce::AudioProcessorEditor& editor;
    TavrelSynthProcessor& synth;
    std::function<juce::Rectangle<int>()> headerArea;
    float zoom = 1.0f, hostScale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorZoom)
};
