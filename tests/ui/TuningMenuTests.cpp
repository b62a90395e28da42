#include "EditorTestSupport.h"

#include "../TuningTestFiles.h"

using uitest::EditorFixture;

// Scales and mappings dropped on the window, or chosen in the header's menu, become the tuning;
// the button names the scale; a refused file says why and the tuning stays.
TEST_F (EditorFixture, TuningMenuLoadsDroppedFilesNamesThemAndResets)
{
    tuningfiles::Folder folder;
    const auto scale = folder.write ("19edo.scl", tuningfiles::equalScale (19));
    const auto mapping = folder.write ("A432.kbm", tuningfiles::mapping12 (60, 69, 432.0));
    const auto bad = folder.write ("broken.scl", "desc\n2\n100.0\n0/1\n");

    auto& e = open();
    e.setSize (TavrelSynthEditor::minWidth, TavrelSynthEditor::minHeight);
    juce::String reported;
    e.tuningMenu.reportError = [&reported] (const juce::String& m) { reported = m; };
    EXPECT_EQ (e.tuningMenu.getButtonText(), "TUNING");
    EXPECT_TRUE (e.isInterestedInFileDrag ({ scale.getFullPathName() }));
    EXPECT_TRUE (e.isInterestedInFileDrag ({ mapping.getFullPathName() }));

    // Dropped together, in either order: the mapping tunes the scale.
    e.filesDropped ({ mapping.getFullPathName(), scale.getFullPathName() }, 10, 10);
    EXPECT_EQ (processor.tuning.scaleName(), "19edo.scl");
    EXPECT_EQ (processor.tuning.mappingName(), "A432.kbm");
    uitest::runMessageLoopUntil ([&e] { return e.tuningMenu.getButtonText() == "19edo"; });
    EXPECT_EQ (e.tuningMenu.getButtonText(), "19edo");
    EXPECT_TRUE (e.tuningMenu.getTooltip().contains ("A432.kbm"));

    const auto menu = e.tuningMenu.createMenu();
    juce::StringArray items;
    bool resetEnabled = false;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        items.add (it.getItem().text);
        if (it.getItem().itemID == TuningMenu::resetId)
            resetEnabled = it.getItem().isEnabled;
    }
    EXPECT_EQ (items.joinIntoString ("|"), "Scale: 19edo|Mapping: A432||Load Scale...|Load Mapping...||Reset to Standard Tuning");
    EXPECT_TRUE (resetEnabled);

    // A bad file: the message names it and its line; the tuning plays on.
    e.filesDropped ({ bad.getFullPathName() }, 10, 10);
    EXPECT_EQ (reported, "broken.scl, line 4: the ratio \"0/1\" is zero or has a zero denominator.");
    EXPECT_EQ (processor.tuning.scaleName(), "19edo.scl");

    e.tuningMenu.menuItemChosen (TuningMenu::resetId);
    EXPECT_TRUE (processor.tuning.isStandard());
    uitest::runMessageLoopUntil ([&e] { return e.tuningMenu.getButtonText() == "TUNING"; });
    EXPECT_EQ (e.tuningMenu.getButtonText(), "TUNING");
}

// The button sits in the header beside PRESETS, as wide as a long name needs, at the smallest and
// the largest window, clear of the preset bar and of the maker's name left of it.
TEST_F (EditorFixture, TuningButtonFitsTheHeaderAtEverySize)
{
    tuningfiles::Folder folder;
    auto& e = open();
    for (const auto& size : { juce::Point<int> { TavrelSynthEditor::minWidth, TavrelSynthEditor::minHeight },
                              juce::Point<int> { TavrelSynthEditor::maxWidth, TavrelSynthEditor::maxHeight } })
    {
        for (const char* name : { "12-TET", "Partch 43-tone just intonation.scl" })
        {
            e.setSize (size.x, size.y);
            if (juce::String (name).endsWith (".scl"))
                ASSERT_TRUE (processor.tuning.loadScale (folder.write (name, tuningfiles::justScale())).wasOk());
            else
                processor.tuning.reset();
            uitest::runMessageLoop (20);
            e.resized();
            const auto b = e.tuningMenu.getBounds();
            EXPECT_TRUE (e.headerArea.contains (b)) << b.toString();
            EXPECT_GE (b.getWidth(), 74);
            EXPECT_LE (b.getWidth(), 150);
            EXPECT_EQ (b.getRight() + 6, e.presetsButton.getX());
            EXPECT_EQ (b.getY(), e.presetsButton.getY());
            EXPECT_GE (b.getX(), 560) << "crowds the maker's name at " << size.x;
        }
    }
}
