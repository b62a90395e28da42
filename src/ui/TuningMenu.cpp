/*
 * Drives the header's tuning button from the processor's tuning object. The constructor subscribes
 * to its change broadcasts, and each change reruns showCurrent, which rewrites the caption, toggle
 * state and tooltip and resizes the button. A click rebuilds the menu from the current tuning and
 * shows it asynchronously; the chosen id either opens a file chooser or resets the tuning. Chosen
 * files go through load, which keeps the error and hands a refusal to reportError. Each
 * asynchronous callback checks a safe or weak pointer first, since the button may be deleted
 * before the menu or chooser answers.
 */
#include "TuningMenu.h"

#include "../engine/PluginProcessor.h"
#include "Theme.h"

#include <cmath>

namespace
{
// A name for the button and the menu: the file's name without its extension, kept short.
juce::String shortName (const juce::String& fileName, int maxChars)
{
    auto name = fileName.upToLastOccurrenceOf (".", false, false);
    // A name that is all extension, such as ".scl", comes out empty here, so the whole file name
    // is kept instead.
    if (name.isEmpty())
        name = fileName;
    // One character is kept back for the appended mark, so the result never exceeds maxChars: a
    // 20-character name with maxChars 16 keeps its first 15 characters, trimmed, plus the mark.
    return name.length() > maxChars ? name.substring (0, maxChars - 1).trimEnd() + juce::String::fromUTF8 ("\xe2\x80\xa6") : name;
}
} // namespace

TuningMenu::TuningMenu (TavrelSynthProcessor& p) : juce::TextButton ("TUNING"), synth (p)
{
    onClick = [this] { showMenu(); };
    reportError = [] (const juce::String& message)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Tuning", message);
    };
    setTitle ("Tuning");
    synth.tuning.addChangeListener (this);
    // Called at once so the caption matches a tuning already in force when the button is built.
    showCurrent();
}

TuningMenu::~TuningMenu()
{
    synth.tuning.removeChangeListener (this);
}

bool TuningMenu::canLoad (const juce::StringArray& files)
{
    for (const auto& f : files)
        if (ProjectTuning::isTuningFile (f))
            return true;
    return false;
}

void TuningMenu::changeListenerCallback (juce::ChangeBroadcaster*)
{
    showCurrent();
}

void TuningMenu::showCurrent()
{
    const auto& t = synth.tuning;
    const auto scale = t.scaleName(), mapping = t.mappingName();
    juce::String caption = "TUNING";
    // The scale's name takes precedence; a mapping alone is shown after a "12-TET" prefix,
    // shortened to 10 characters so the caption stays short.
    if (scale.isNotEmpty())
        caption = shortName (scale, 16);
    else if (mapping.isNotEmpty())
        caption = "12-TET " + shortName (mapping, 10);
    if (caption != getButtonText())
    {
        setButtonText (caption);
        // Grows or shrinks to the left, as the header lays it out beside the preset bar.
        if (getWidth() > 0)
            setBounds (getRight() - preferredWidth(), getY(), preferredWidth(), getHeight());
    }
    setToggleState (! t.isStandard(), juce::dontSendNotification);

    juce::String tip = "Microtuning: load a Scala scale (.scl) and keyboard mapping (.kbm), or drop them on the window";
    if (! t.isStandard())
        tip << "\nScale: " << (scale.isNotEmpty() ? scale : "standard") << "\nMapping: "
            << (mapping.isNotEmpty() ? mapping : "standard");
    setTooltip (tip);
    setDescription (tip);
}

int TuningMenu::preferredWidth() const
{
    const auto width = theme::font (11.0f, true).getStringWidthFloat (getButtonText());
    // A text 40.3 px wide gives ceil 41 + 24 = 65, raised to the 74 px minimum.
    return juce::jlimit (74, 150, (int) std::ceil (width) + 24);
}

juce::PopupMenu TuningMenu::createMenu() const
{
    const auto& t = synth.tuning;
    juce::PopupMenu menu;
    menu.addSectionHeader ("Scale: " + (t.scaleName().isNotEmpty() ? shortName (t.scaleName(), 40) : juce::String ("12-tone equal (standard)")));
    menu.addSectionHeader ("Mapping: " + (t.mappingName().isNotEmpty() ? shortName (t.mappingName(), 40) : juce::String ("middle C on degree 0 (standard)")));
    menu.addSeparator();
    menu.addItem (loadScaleId, "Load Scale...");
    menu.addItem (loadMappingId, "Load Mapping...");
    menu.addSeparator();
    menu.addItem (resetId, "Reset to Standard Tuning", ! t.isStandard());
    return menu;
}

void TuningMenu::menuItemChosen (int id)
{
    if (id == loadScaleId || id == loadMappingId)
        chooseFile (id == loadMappingId);
    else if (id == resetId)
        synth.tuning.reset();
}

void TuningMenu::showMenu()
{
    juce::Component::SafePointer<TuningMenu> safe (this);
    auto menu = createMenu();
    menu.setLookAndFeel (&getLookAndFeel());
    // The target component places the pop-up against the button.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                        [safe] (int result)
                        {
                            if (safe != nullptr)
                                safe->menuItemChosen (result);
                        });
}

void TuningMenu::load (const juce::File& file)
{
    const auto r = synth.tuning.loadFile (file);
    // A successful load clears any earlier error.
    error = r.failed() ? r.getErrorMessage() : juce::String();
    if (r.failed() && reportError)
        reportError (error);
}

void TuningMenu::chooseFile (bool mapping)
{
    // The chooser stays a member because an asynchronous launch needs it to outlive this call;
    // opening another replaces it.
    chooser = std::make_unique<juce::FileChooser> (mapping ? "Load Keyboard Mapping" : "Load Scale", juce::File(),
                                                   mapping ? "*.kbm" : "*.scl");
    juce::WeakReference<TuningMenu> weak (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [weak] (const juce::FileChooser& fc)
                          {
                              if (weak == nullptr)
                                  return;
                              const auto file = fc.getResult();
                              // A cancelled chooser yields a default File, so nothing is loaded.
                              if (file != juce::File())
                                  weak->load (file);
                          });
}
