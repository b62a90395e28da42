/*
 * Checks the editor's preset browser against the factory list. The popup menu from
 * createPresetMenu is flattened into one record per preset and compared with factoryPresets and
 * presetCategories. Menu choices, the previous and next buttons, applyPreset, reopening from
 * stored state, A/B toggling and host state loads are each checked through presetIndex,
 * presetLabel and the presetIdx and presetName properties of apvts.state. Every test gets its
 * editor from the fixture's open().
 */
#include "EditorTestSupport.h"

#include "presets/FactoryPresets.h"
#include "presets/PresetApply.h"

using uitest::EditorFixture;

namespace
{
// One preset entry as the menu shows it, tagged with the text of the category submenu it sits
// under.
struct MenuItemInfo
{
    juce::String category, name;
    int id;
    bool ticked, enabled;
};

// Walks the top-level entries up to the first separator and appends every entry of each category
// submenu in menu order, so a record's position matches the preset's position in the factory list.
// topLevelEntries also counts a category whose submenu is missing; that case fails the test but is
// skipped so the rest can still be compared.
std::vector<MenuItemInfo> flatten (const juce::PopupMenu& menu, int& topLevelEntries)
{
    std::vector<MenuItemInfo> items;
    topLevelEntries = 0;
    // The factory categories come first; the user's presets and the commands follow a separator.
    for (juce::PopupMenu::MenuItemIterator top (menu); top.next();)
    {
        // Nothing after the separator is counted or collected.
        if (top.getItem().isSeparator)
            break;
        ++topLevelEntries;
        const auto& category = top.getItem();
        EXPECT_NE (category.subMenu, nullptr) << category.text;
        if (category.subMenu == nullptr)
            continue;
        for (juce::PopupMenu::MenuItemIterator it (*category.subMenu); it.next();)
        {
            const auto& item = it.getItem();
            items.push_back ({ category.text, item.text, item.itemID, item.isTicked, item.isEnabled });
        }
    }
    return items;
}

// Ids of ticked entries in menu order; a one-element result means exactly one entry is ticked.
std::vector<int> tickedIds (const std::vector<MenuItemInfo>& items)
{
    std::vector<int> ids;
    for (const auto& i : items)
        if (i.ticked)
            ids.push_back (i.id);
    return ids;
}
} // namespace

TEST_F (EditorFixture, PresetMenuHasNineCategoriesEveryPresetInOrderAndOneTick)
{
    auto& e = open();
    const auto& presets = factoryPresets();
    const auto& categories = presetCategories();

    int entries = 0;
    auto items = flatten (e.createPresetMenu(), entries);
    ASSERT_EQ (entries, 9);
    ASSERT_EQ (items.size(), presets.size());
    size_t index = 0;
    // Presets lie in the factory list grouped by category, in the same order as presetCategories,
    // so one running index walks both lists. The menu id is the preset index plus one: preset 0 is
    // id 1, which leaves 0 free for a dismissed menu.
    for (const auto& [category, count] : categories)
        for (int k = 0; k < count; ++k, ++index)
        {
            EXPECT_EQ (items[index].category, category);
            EXPECT_EQ (items[index].name, presets[index].name);
            EXPECT_EQ (items[index].id, (int) index + 1);
            EXPECT_TRUE (items[index].enabled);
        }
    // A freshly opened editor ticks id 1, preset 0.
    EXPECT_EQ (tickedIds (items), std::vector<int> { 1 });

    // The tick follows the preset applied last, and stays there when the sound is edited after.
    e.applyPreset (37);
    uitest::setParam (processor, "f_cut", 500.0f);
    items = flatten (e.createPresetMenu(), entries);
    // applyPreset (37) ticks id 38. The later parameter edit does not move the tick.
    EXPECT_EQ (tickedIds (items), std::vector<int> { 38 });
}

TEST_F (EditorFixture, ChoosingFromTheMenuAppliesThePresetAndDismissingChangesNothing)
{
    auto& e = open();
    e.presetMenuClosed (2); // item 2 is preset 1
    EXPECT_EQ (e.presetIndex, 1);
    EXPECT_EQ (e.presetLabel.getText(), factoryPresets()[1].name);

    uitest::setParam (processor, "f_cut", 500.0f);
    juce::MemoryBlock before;
    processor.getStateInformation (before);
    // A result of 0 is a dismissal; the processor state must come back byte for byte the same.
    e.presetMenuClosed (0);
    juce::MemoryBlock after;
    processor.getStateInformation (after);
    EXPECT_EQ (before, after);
    EXPECT_EQ (e.presetIndex, 1);
}

TEST_F (EditorFixture, PreviousAndNextWrapAroundAndStoreThePreset)
{
    auto& e = open();
    const auto& presets = factoryPresets();
    const int last = (int) presets.size() - 1;

    struct Step
    {
        juce::Button* button;
        int expected;
    };
    // Starting from preset 0: previous wraps to the last preset, then last - 1; next goes back to
    // last, wraps to 0, then moves to 1.
    const Step steps[] = { { &e.prevButton, last }, { &e.prevButton, last - 1 }, { &e.nextButton, last },
                           { &e.nextButton, 0 }, { &e.nextButton, 1 } };
    for (const auto& step : steps)
    {
        step.button->onClick();
        EXPECT_EQ (e.presetIndex, step.expected);
        EXPECT_EQ (e.presetLabel.getText(), presets[(size_t) step.expected].name);
        // Each step also stores the index and name in the processor state, so a saved state
        // carries them.
        EXPECT_EQ ((int) processor.apvts.state["presetIdx"], step.expected);
        EXPECT_EQ (processor.apvts.state["presetName"].toString(), presets[(size_t) step.expected].name);
    }
}

TEST_F (EditorFixture, AppliedPresetSetsTheSoundWithItsCategoryBaseline)
{
    auto& e = open();
    uitest::setParam (processor, "f_cut", 321.0f);
    e.applyPreset (1);
    for (const auto& [id, value] : factoryPresets()[1].params)
        EXPECT_NEAR (uitest::raw (processor, id.toRawUTF8()), value, 0.02f) << id;
    EXPECT_NEAR (uitest::raw (processor, "rev_mix"), 12.0f, 0.02f) << "from the category baseline";

    // Out of range: ignored, nothing reset.
    uitest::setParam (processor, "gain", 3.0f);
    // Both indexes lie just outside 0 .. size - 1.
    e.applyPreset (-1);
    e.applyPreset ((int) factoryPresets().size());
    EXPECT_NEAR (uitest::raw (processor, "gain"), 3.0f, 0.01f);
    EXPECT_EQ (e.presetIndex, 1);
}

TEST_F (EditorFixture, StoredPresetIsRestoredAndClamped)
{
    const auto& presets = factoryPresets();
    const int last = (int) presets.size() - 1;
    struct Case
    {
        juce::var idx, name;
        int expectedIndex;
        juce::String expectedLabel;
    };
    // A missing property is removed before open(), which then falls back to preset 0. A stored
    // name is shown in place of the preset's own name. Index -3 clamps to 0; 100000 and 1e300
    // clamp to the last preset.
    const Case cases[] = {
        { {}, {}, 0, presets[0].name },
        { 7, "My Own Name", 7, "My Own Name" },
        { 12, {}, 12, presets[12].name },
        { -3, {}, 0, presets[0].name },
        { 100000, {}, last, presets[(size_t) last].name },
        { 1e300, {}, last, presets[(size_t) last].name },
    };
    for (const auto& c : cases)
    {
        // Drops the editor so open() builds a new one, which reads the properties set below.
        editor.reset();
        auto& state = processor.apvts.state;
        state.removeProperty ("presetIdx", nullptr);
        state.removeProperty ("presetName", nullptr);
        if (! c.idx.isVoid())
            state.setProperty ("presetIdx", c.idx, nullptr);
        if (! c.name.isVoid())
            state.setProperty ("presetName", c.name, nullptr);
        auto& e = open();
        EXPECT_EQ (e.presetIndex, c.expectedIndex) << c.idx.toString();
        EXPECT_EQ (e.presetLabel.getText(), c.expectedLabel) << c.idx.toString();
    }
}

TEST_F (EditorFixture, AfterAnABToggleTheLabelFollowsTheActiveSnapshot)
{
    auto& e = open();
    const auto& presets = factoryPresets();
    e.applyPreset (1);
    // Preset 1 lands on A; after toggling, preset 2 lands on B. Toggling back must bring A's own
    // name and index.
    e.abButton.onClick();
    EXPECT_EQ (e.abButton.getButtonText(), "B");
    e.applyPreset (2);
    e.abButton.onClick();
    EXPECT_EQ (e.abButton.getButtonText(), "A");

    EXPECT_EQ (processor.apvts.state["presetName"].toString(), presets[1].name) << "snapshot A's own preset";
    EXPECT_EQ (e.presetLabel.getText(), presets[1].name);
    EXPECT_EQ (e.presetIndex, 1);
    e.nextButton.onClick();
    EXPECT_EQ (e.presetLabel.getText(), presets[2].name) << "\">\" steps on from A's preset";

    // COPY makes the other slot the current sound.
    e.copyButton.onClick();
    // After COPY the other slot, B, holds preset 2, the one "> " moved A to.
    EXPECT_EQ (processor.getOtherSlot()["presetName"].toString(), presets[2].name);

    // A state the host loads brings its own preset's name within a tick.
    TavrelSynthProcessor other;
    applyPreset (other, 7);
    juce::MemoryBlock saved;
    other.getStateInformation (saved);
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    // One tick, run directly, picks up the loaded state.
    e.timerCallback();
    EXPECT_EQ (e.presetLabel.getText(), presets[7].name);
    EXPECT_EQ (e.presetIndex, 7);
}

TEST_F (EditorFixture, AStateLoadedWhileTheWindowIsOpenBringsItsPresetWithinOneTick)
{
    auto& e = open();
    const auto& presets = factoryPresets();
    e.applyPreset (3);

    // The state is loaded once as the processor's full saved blob and once as the bare parameter
    // tree written by writeToStream; the editor must find the preset in either.
    for (const bool bareSnapshot : { false, true })
    {
        TavrelSynthProcessor other;
        applyPreset (other, bareSnapshot ? 40 : 7);
        juce::MemoryBlock saved;
        if (bareSnapshot)
        {
            juce::MemoryOutputStream out (saved, false);
            other.apvts.copyState().writeToStream (out);
        }
        else
        {
            other.getStateInformation (saved);
        }
        processor.setStateInformation (saved.getData(), (int) saved.getSize());
        e.timerCallback();
        const int expected = bareSnapshot ? 40 : 7;
        EXPECT_EQ (e.presetLabel.getText(), presets[(size_t) expected].name);
        EXPECT_EQ (e.presetIndex, expected);
    }
    e.nextButton.onClick();
    // The next button steps from 40, the preset loaded last, to 41.
    EXPECT_EQ (e.presetLabel.getText(), presets[41].name) << "> steps on from the loaded preset";

    // Ticks without a load leave a name the editor set alone.
    e.timerCallback();
    EXPECT_EQ (e.presetLabel.getText(), presets[41].name);
}
