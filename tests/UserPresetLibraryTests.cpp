/*
 * Tests for the user preset library. scanFolder walks a preset folder, following links without
 * circling, and returns each preset's path relative to the folder. Limits on depth and count, or a
 * third argument that returns true, stop a scan early and put a message in cutShort.
 * UserPresetScanner runs scans on its own thread and hands the latest result to onScanned on the
 * message thread. Every test builds its files with the helpers below inside a TempUserFolder.
 */
#include <gtest/gtest.h>

#include "RenderJob.h"
#include "TempUserFolder.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetFile.h"
#include "presets/UserPresetLibrary.h"
#include "presets/UserPresetScanner.h"

#include <cstdio>
#include <sstream>

#include <unistd.h>

namespace
{
// Creates the parent folder first, so nested names such as "Sub/b.tavrelpreset" work. A failed
// ASSERT here returns only from this helper, and the test goes on.
void savePreset (const juce::File& file, const juce::String& name)
{
    auto p = presetfile::defaultSound();
    p.name = name;
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (presetfile::writeFile (file, p).wasOk());
}

// The target is stored as given and resolved from the link's own folder, so "." means the folder
// that holds the link. Fails with the path if symlink returns nonzero, for example when the name
// already exists.
void link (const juce::File& at, const char* pointingTo)
{
    ASSERT_EQ (::symlink (pointingTo, at.getFullPathName().toRawUTF8()), 0) << at.getFullPathName();
}

// Keeps scan order, so comparing with an expected vector checks the order as well as the names.
std::vector<juce::String> pathsOf (const std::vector<userlibrary::Entry>& entries)
{
    std::vector<juce::String> paths;
    for (const auto& e : entries)
        paths.push_back (e.relativePath);
    return paths;
}
} // namespace

// Links are followed (a folder of presets kept elsewhere is listed), but never round in a circle:
// whatever the shape of the folder, the scan ends and lists each real preset file once.
TEST (UserPresetLibrary, LinksInTheFolderListEachPresetOnceAndTheScanEnds)
{
    // One layout: a label for the trace, a function that adds links or files to a folder already
    // holding a and Sub/b, and the paths the scan must return.
    struct Shape
    {
        const char* what;
        std::function<void (const juce::File&)> make;
        std::vector<juce::String> expected;
    };
    // In every loop or alias shape the expectation stays the two real files, so a folder or file
    // reached a second time adds nothing.
    const Shape shapes[] = {
        { "a link to the folder itself", [] (const juce::File& f) { link (f.getChildFile ("All"), "."); },
          { "a.tavrelpreset", "Sub/b.tavrelpreset" } },
        { "two loops", [] (const juce::File& f)
          {
              link (f.getChildFile ("All"), ".");
              link (f.getChildFile ("Sub/Back"), "..");
              link (f.getChildFile ("Sub/Again"), "../Sub");
          },
          { "a.tavrelpreset", "Sub/b.tavrelpreset" } },
        { "a link to the folder's parent", [] (const juce::File& f) { link (f.getChildFile ("Sub/Up"), "../.."); },
          { "a.tavrelpreset", "Sub/b.tavrelpreset" } },
        { "a second name for a sub-folder and a file", [] (const juce::File& f)
          {
              link (f.getChildFile ("Alias"), "Sub");
              link (f.getChildFile ("b again.tavrelpreset"), "Sub/b.tavrelpreset");
          },
          { "a.tavrelpreset", "Sub/b.tavrelpreset" } },
        { "a folder kept elsewhere, and a link to nowhere", [] (const juce::File& f)
          {
              // Elsewhere sits beside the presets folder and is reachable only through the link,
              // so its preset is expected under the link's name, Shared/c.tavrelpreset. The
              // dangling link adds no entry.
              savePreset (f.getParentDirectory().getChildFile ("Elsewhere/c.tavrelpreset"), "c");
              link (f.getChildFile ("Shared"), "../Elsewhere");
              link (f.getChildFile ("gone.tavrelpreset"), "nowhere.tavrelpreset");
          },
          { "a.tavrelpreset", "Sub/b.tavrelpreset", "Shared/c.tavrelpreset" } },
        { "a file name that is not UTF-8 (skipped, as no path to it could be stored)", [] (const juce::File& f)
          {
              juce::MemoryBlock bytes;
              ASSERT_TRUE (f.getChildFile ("a.tavrelpreset").loadFileAsData (bytes));
              // fopen takes the raw bytes, so the file name keeps a byte that is not valid UTF-8,
              // which a juce::String path would not keep.
              FILE* copy = std::fopen ((f.getFullPathName().toStdString() + "/caf\xe9.tavrelpreset").c_str(), "wb");
              ASSERT_NE (copy, nullptr);
              std::fwrite (bytes.getData(), 1, bytes.getSize(), copy);
              std::fclose (copy);
          },
          { "a.tavrelpreset", "Sub/b.tavrelpreset" } },
    };
    for (const auto& shape : shapes)
    {
        SCOPED_TRACE (shape.what);
        // A fresh folder for each shape, so links made for one shape cannot change the next scan.
        testutil::TempUserFolder user;
        const auto folder = user.presets();
        savePreset (folder.getChildFile ("a.tavrelpreset"), "a");
        savePreset (folder.getChildFile ("Sub/b.tavrelpreset"), "b");
        shape.make (folder);
        const auto result = userlibrary::scanFolder (folder);
        EXPECT_EQ (pathsOf (result.entries), shape.expected);
        // An empty cutShort means no limit stopped the scan, which shows the loops ended by
        // themselves.
        EXPECT_TRUE (result.cutShort.isEmpty()) << result.cutShort;
    }
}

TEST (UserPresetLibrary, AScanBeyondItsLimitsStopsAndSaysSo)
{
    testutil::TempUserFolder user;
    const auto folder = user.presets();
    savePreset (folder.getChildFile ("a.tavrelpreset"), "a");
    savePreset (folder.getChildFile ("b.tavrelpreset"), "b");
    savePreset (folder.getChildFile ("1/2/3/deep.tavrelpreset"), "deep");

    // With maxDepth 2, a and b at the top are listed, but 1/2/3/deep.tavrelpreset lies three
    // folders down. It is left out, and the message names it.
    userlibrary::ScanLimits shallow;
    shallow.maxDepth = 2;
    auto cut = userlibrary::scanFolder (folder, shallow);
    EXPECT_EQ (pathsOf (cut.entries), (std::vector<juce::String> { "a.tavrelpreset", "b.tavrelpreset" }));
    EXPECT_TRUE (cut.cutShort.contains ("deep")) << cut.cutShort;

    userlibrary::ScanLimits few;
    few.maxPresets = 1;
    cut = userlibrary::scanFolder (folder, few);
    EXPECT_EQ (cut.entries.size(), 1u);
    EXPECT_TRUE (cut.cutShort.contains ("first 1 presets")) << cut.cutShort;

    // A third argument that returns true stops this scan. The unlimited scan after it still finds
    // all 3, so the stopped scans left the files alone.
    cut = userlibrary::scanFolder (folder, {}, [] { return true; });
    EXPECT_TRUE (cut.cutShort.isNotEmpty());
    EXPECT_EQ (userlibrary::scanFolder (folder).entries.size(), 3u);
}

// The editor's scans run on a thread of their own; only the latest request's result is delivered,
// on the message thread.
TEST (UserPresetLibrary, TheScannerDeliversTheLatestScanOnTheMessageThread)
{
    testutil::TempUserFolder user;
    const auto folder = user.presets();
    savePreset (folder.getChildFile ("a.tavrelpreset"), "a");
    link (folder.getChildFile ("All"), ".");

    UserPresetScanner scanner;
    std::vector<std::vector<juce::String>> delivered;
    scanner.onScanned = [&] (std::vector<userlibrary::Entry> entries)
    {
        EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
        delivered.push_back (pathsOf (entries));
    };
    // b is written between the two requests. The single delivery must include it, so the first
    // request's result is never handed to onScanned.
    scanner.requestScan (folder);
    savePreset (folder.getChildFile ("b.tavrelpreset"), "b");
    scanner.requestScan (folder);
    ASSERT_TRUE (scanner.waitUntilDelivered (10000));
    ASSERT_EQ (delivered.size(), 1u);
    EXPECT_EQ (delivered.back(), (std::vector<juce::String> { "a.tavrelpreset", "b.tavrelpreset" }));
}

TEST (UserPresetLibrary, TheRendererListsAFolderWithLoopsOnce)
{
    testutil::TempUserFolder user;
    const auto folder = user.presets();
    savePreset (folder.getChildFile ("Mine.tavrelpreset"), "Mine");
    link (folder.getChildFile ("All"), ".");
    // Two links back to the folder. The count of factory presets plus one shows that Mine is
    // listed once despite both loops.
    link (folder.getChildFile ("Again"), ".");

    std::ostringstream out, err;
    ASSERT_EQ (render::run ({ "--list-presets" }, out, err, false), 0) << err.str();
    juce::StringArray lines;
    lines.addLines (juce::String (out.str()).trim());
    EXPECT_EQ (lines.size(), (int) factoryPresets().size() + 1);
    EXPECT_EQ (lines[lines.size() - 1], "user\tMine\tUser");
}

// What a crash half-way through a save leaves behind is recognised and cleared by the next scan of
// the folder (once it is old enough not to be another editor's save in progress); nothing else is.
TEST (UserPresetLibrary, TemporaryFilesACrashLeftAreRemovedByTheNextScan)
{
    testutil::TempUserFolder user;
    const auto folder = user.presets();
    ASSERT_TRUE (folder.getChildFile ("Sub").createDirectory().wasOk());
    const auto old = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (5);
    // stale makes a file five minutes old, and removed is whether the scan should delete it.
    struct Case { const char* path; bool stale; bool removed; };
    // Only dot-named files of the form name, 8 or 16 hex digits, then .tmp are removed, and only
    // when old. A young one, one with no name part, one without the dot and one with a non-hex
    // digit all stay.
    const Case cases[] = {
        { ".Pad.tavrelpreset.0a1b2c3d.tmp", true, true },
        { "Sub/.Favourites.txt.ffffffff.tmp", true, true },
        { ".Old.tavrelpreset.7f3a9c0e12b4d5e6.tmp", true, true }, // an older version's longer random part
        { ".Young.tavrelpreset.0a1b2c3d.tmp", false, false },    // perhaps another editor saving now
        { ".notes.tmp", true, false },
        { "Pad.tavrelpreset.0a1b2c3d.tmp", true, false },
        { ".Pad.tavrelpreset.0a1b2c3g.tmp", true, false },
    };
    for (const auto& c : cases)
    {
        const auto f = folder.getChildFile (c.path);
        ASSERT_TRUE (f.replaceWithText ("x"));
        if (c.stale)
            ASSERT_TRUE (f.setLastModificationTime (old));
    }
    // The cleanup is a side effect of scan, so its result is not needed here.
    userlibrary::scan (folder);
    for (const auto& c : cases)
        EXPECT_EQ (folder.getChildFile (c.path).exists(), ! c.removed) << c.path;
}
