/*
 * Implements the editor zoom: EditorZoom keeps one of the fixed steps and applies hostScale times
 * that step as the editor's scale factor. Requests from the keys (keyPressed), the header's
 * right-click menu (mouseDown, showMenu) and applyInitial all pass through set, which snaps to a
 * step and refuses a larger step that would not fit the screen area. The step goes into the
 * processor's uiZoom. When the step is remembered, it is also written as a small XML file beside
 * MidiLearn::defaultFile(), which readDefault reads back for new windows.
 */
#include "Zoom.h"

#include "../engine/AtomicFileWrite.h"
#include "../engine/SafeXml.h"
#include "../engine/Utf8Text.h"

#include "../engine/PluginProcessor.h"

#include <cmath>

EditorZoom::EditorZoom (juce::AudioProcessorEditor& e, TavrelSynthProcessor& p, std::function<juce::Rectangle<int>()> header)
    : editor (e), synth (p), headerArea (std::move (header))
{
    // With no display found, a 16384-pixel square stands in, far larger than the 2480 x 1660
    // layout at 200 %.
    screenArea = [this]
    {
        const auto& displays = juce::Desktop::getInstance().getDisplays();
        const auto* display = editor.isShowing() ? displays.getDisplayForRect (editor.getScreenBounds()) : displays.getPrimaryDisplay();
        return display != nullptr ? display->userArea : juce::Rectangle<int> (0, 0, 1 << 14, 1 << 14);
    };

    // The instance's own zoom, else the last one chosen anywhere.
    const float stored = synth.uiZoom.load();
    // A stored zoom of 0 or below means the instance has none; readDefault also gives 0 on any
    // failure, and then 100 % is used.
    zoom = stored > 0.0f ? stored : readDefault();
    if (zoom <= 0.0f)
        zoom = 1.0f;
    editor.addMouseListener (this, true);
}

EditorZoom::~EditorZoom()
{
    editor.removeMouseListener (this);
}

float EditorZoom::nearestStep (float z) noexcept
{
    // Ties keep the earlier candidate because the comparison is strict: 1.125 stays 1.0 rather
    // than 1.25, and 1.6 goes to 1.5 (0.1 away) rather than 1.75 (0.15 away). NaN matches nothing
    // and gives 1.0.
    float best = 1.0f;
    for (float s : steps)
        if (std::abs (s - z) < std::abs (best - z))
            best = s;
    return best;
}

float EditorZoom::fromStored (const juce::var& v) noexcept
{
    // Only numeric vars count; a string such as "1.5" gives 0 rather than being parsed.
    if (! (v.isDouble() || v.isInt() || v.isInt64()))
        return 0.0f;
    const double z = (double) v;
    return std::isfinite (z) && z > 0.0 ? nearestStep ((float) z) : 0.0f;
}

bool EditorZoom::fits (float z) const
{
    const auto area = screenArea();
    const float scale = z * hostScale;
    // The half-pixel slack lets an exact fit pass despite float rounding: 1240 x 1.5 = 1860 fits
    // an area 1860 wide.
    return (float) layoutSize.x * scale <= (float) area.getWidth() + 0.5f
           && (float) layoutSize.y * scale <= (float) area.getHeight() + 0.5f;
}

void EditorZoom::set (float z, bool remember)
{
    z = nearestStep (z);
    // 100 % and every step down are always allowed, so a zoom that no longer fits can still be
    // left; only a step up must fit.
    if (z != 1.0f && z > zoom && ! fits (z))
        return;
    zoom = z;
    synth.uiZoom = z;
    apply();
    if (! remember)
        return;
    // A remembered choice returns the window to the layout size, undoing any corner drag.
    if (editor.getWidth() != layoutSize.x || editor.getHeight() != layoutSize.y)
        editor.setSize (layoutSize.x, layoutSize.y);
    if (const auto r = writeDefault (z); r.failed())
        juce::Logger::writeToLog ("Tavrel Synth: the zoom was not kept for new windows: " + r.getErrorMessage());
}

void EditorZoom::setHostScale (float scale)
{
    hostScale = scale > 0.0f && std::isfinite (scale) ? scale : 1.0f;
    apply();
}

void EditorZoom::apply()
{
    // Through the editor's own scale factor, so the framework's hosts size their windows by it.
    const auto before = editor.getTransform();
    // The qualified call reaches the base class's setScaleFactor even if the editor overrides it.
    editor.juce::AudioProcessorEditor::setScaleFactor (hostScale * zoom);
    // A new transform reaches the wrappers as a move; the LV2 one only follows a resize, so the
    // editor announces one (its size itself is unchanged).
    if (editor.getTransform() != before && editor.getWidth() > 1)
    {
        const auto size = editor.getBounds();
        // Shrinking by one pixel and restoring the bounds sends two resizes while leaving the
        // final size as it was.
        editor.setSize (size.getWidth() - 1, size.getHeight());
        editor.setBounds (size);
    }
}

bool EditorZoom::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (! mods.isCommandDown() || mods.isAltDown())
        return false;
    const auto c = key.getTextCharacter();
    const int code = key.getKeyCode();
    // A zoom that matches no step counts as index 1 (100 %).
    auto index = [this]
    {
        for (size_t i = 0; i < steps.size(); ++i)
            if (steps[i] == zoom)
                return (int) i;
        return 1;
    };
    // Both the character and the key code are checked, since '+' often needs Shift; the key is
    // consumed even at the last step.
    if (c == '=' || c == '+' || code == '=' || code == '+')
    {
        const int i = index();
        if (i + 1 < (int) steps.size())
            set (steps[(size_t) i + 1]);
        return true;
    }
    if (c == '-' || c == '_' || code == '-')
    {
        const int i = index();
        if (i > 0)
            set (steps[(size_t) i - 1]);
        return true;
    }
    if (c == '0' || code == '0')
    {
        set (1.0f);
        return true;
    }
    return false;
}

juce::PopupMenu EditorZoom::createMenu() const
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Zoom (Ctrl+= / Ctrl+- / Ctrl+0)");
    for (size_t i = 0; i < steps.size(); ++i)
    {
        const float z = steps[i];
        // Ids start at 1 because a result of 0 means the menu was dismissed; items are enabled by
        // the same rule set applies.
        menu.addItem ((int) i + 1, juce::String (juce::roundToInt (z * 100.0f)) + " %", z <= zoom || fits (z), z == zoom);
    }
    return menu;
}

void EditorZoom::showMenu()
{
    auto menu = createMenu();
    menu.setLookAndFeel (&editor.getLookAndFeel());
    // The result arrives later, so the callback first checks that the editor still exists.
    juce::Component::SafePointer<juce::Component> safe (&editor);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&editor).withMousePosition(),
                        [this, safe] (int result)
                        {
                            if (safe != nullptr && result > 0 && result <= (int) steps.size())
                                set (steps[(size_t) result - 1]);
                        });
}

void EditorZoom::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        return;
    // The header's background and its preset name, not its buttons.
    if (e.eventComponent != &editor && dynamic_cast<juce::Label*> (e.eventComponent) == nullptr)
        return;
    if (headerArea().contains (e.getEventRelativeTo (&editor).getPosition()))
        showMenu();
}

juce::File EditorZoom::defaultsFile()
{
    return MidiLearn::defaultFile().getSiblingFile ("Editor.xml");
}

float EditorZoom::readDefault()
{
    juce::String text;
    if (utf8text::readFile (defaultsFile(), 4096, text).failed())
        return 0.0f;
    // One small element: anything nested deeper is not ours, and is not handed to the reader.
    int tags = 0;
    for (auto c : text)
        if (c == '<' && ++tags > 16)
            return 0.0f;
    const auto xml = safexml::parse (text);
    if (xml == nullptr || ! xml->hasTagName ("TavrelEditor"))
        return 0.0f;
    return fromStored (xml->getDoubleAttribute ("zoom", 0.0));
}

juce::Result EditorZoom::writeDefault (float z)
{
    const auto file = defaultsFile();
    // The folder may not exist on first use; a failure to create it is returned as the result.
    if (const auto made = file.getParentDirectory().createDirectory(); made.failed())
        return made;
    juce::XmlElement xml ("TavrelEditor");
    xml.setAttribute ("zoom", (double) z);
    return atomicwrite::replaceFile (file, xml.toString());
}
