/*
 * Checks that each writer of the user's files fails with a readable reason and leaves what was on
 * disk untouched, when the disk fills up or the folder is read-only. Each test builds its own
 * temporary user folder and writes the starting files there. It snapshots their bytes and the
 * folder listing, makes one write fail, then compares against the snapshot. Two further tests pin
 * the atomic replace itself: a replaced file keeps its permission bits, and the temporary file's
 * name is the target's plus a fixed number of extra bytes.
 */
#include <gtest/gtest.h>

#include "TempUserFolder.h"
#include "UserFileTestSupport.h"
#include "engine/AtomicFileWrite.h"
#include "engine/MidiLearn.h"
#include "presets/PresetFavourites.h"
#include "presets/PresetFile.h"
#include "presets/UserPresetFolder.h"
#include "presets/UserPresetLibrary.h"

#include <sys/stat.h>

using testutil::bytesOf;
using testutil::namesIn;

namespace
{
// Starts from the default sound, so every write produces a complete preset that differs only in
// name.
presetfile::Preset presetNamed (const juce::String& name)
{
    auto p = presetfile::defaultSound();
    p.name = name;
    return p;
}
} // namespace

// Every writer of the user's files, on a disk that fills up half-way through: each says why, and
// the file it would have replaced is still there byte for byte, with no temporary file beside it.
TEST (AtomicFileWrite, AFullDiskFailsWithAReasonAndKeepsTheOldFileWhole)
{
    testutil::TempUserFolder user;
    const auto folder = user.presets();
    ASSERT_TRUE (userfolder::ensureExists (folder).wasOk());

    const auto preset = folder.getChildFile ("Keep.tavrelpreset");
    ASSERT_TRUE (presetfile::writeFile (preset, presetNamed ("Keep")).wasOk());
    const auto favouritesFile = folder.getChildFile (PresetFavourites::fileName);
    // Each line is about 26 bytes, so the favourites file starts at roughly 2.6 KB, well over the
    // 1000-byte cap set below, and rewriting it must fail.
    juce::String manyStars;
    for (int i = 0; i < 100; ++i)
        manyStars << "factory:Preset number " << i << "\n";
    ASSERT_TRUE (favouritesFile.replaceWithText (manyStars));
    const auto midi = user.root.getChildFile ("config/MIDI Learn.xml");
    ASSERT_TRUE (MidiLearn::writeDefaults (midi, "20=f_cut").wasOk());
    const auto downloads = user.root.getChildFile ("Downloads");
    ASSERT_TRUE (downloads.createDirectory().wasOk());
    ASSERT_TRUE (presetfile::writeFile (downloads.getChildFile ("Shared.tavrelpreset"), presetNamed ("Shared")).wasOk());
    // The existing preset is already over the cap, so a rewrite that got cut off part-way would
    // show up as changed bytes.
    ASSERT_GT (preset.getSize(), 1000);

    struct Kept { juce::File file; juce::MemoryBlock bytes; };
    std::vector<Kept> kept;
    for (const auto& f : { preset, favouritesFile, midi })
        kept.push_back ({ f, bytesOf (f) });
    const auto before = namesIn (folder);

    juce::StringArray failures;
    {
        // The cap lasts only as long as this block, so the checks after it read the files without
        // any limit.
        testutil::FileSizeLimit limit (1000);
        auto bigger = presetNamed ("Keep");
        // 100 copies of "long " add 500 bytes, so the new preset is bigger still.
        bigger.comment = juce::String::repeatedString ("long ", 100);
        failures.add (presetfile::writeFile (preset, bigger).getErrorMessage());
        PresetFavourites favourites (favouritesFile);
        failures.add (favourites.toggle ("factory:Growl Bass").getErrorMessage());
        // 200 copies of the 9-byte "20=f_cut " make 1800 bytes, over the 1000-byte cap.
        failures.add (MidiLearn::writeDefaults (midi, juce::String::repeatedString ("20=f_cut ", 200)).getErrorMessage());
        const auto imported = userlibrary::importFiles ({ downloads.getChildFile ("Shared.tavrelpreset") }, folder);
        failures.add (imported[0].error);
        // A failed import reports an empty juce::File rather than a path to a partly copied
        // preset.
        EXPECT_EQ (imported[0].imported, juce::File());
    }
    for (const auto& why : failures)
        EXPECT_TRUE (why.contains ("File too large")) << "each failure says why: \"" << why << "\"";
    for (const auto& k : kept)
        EXPECT_EQ (bytesOf (k.file), k.bytes) << k.file.getFullPathName();
    EXPECT_EQ (namesIn (folder), before) << "no temporary or half-imported file stays behind";
    // The config folder must hold only the original MIDI file, with no temporary file left beside
    // it.
    EXPECT_EQ (namesIn (midi.getParentDirectory()), juce::StringArray ("MIDI Learn.xml"));
}

TEST (AtomicFileWrite, AReadOnlyFolderFailsWithAReasonAndKeepsTheOldFile)
{
    testutil::TempUserFolder user;
    const auto folder = user.presets();
    ASSERT_TRUE (userfolder::ensureExists (folder).wasOk());
    const auto file = folder.getChildFile ("Keep.tavrelpreset");
    ASSERT_TRUE (presetfile::writeFile (file, presetNamed ("Keep")).wasOk());
    const auto original = bytesOf (file);

    // Mode 0555 removes write permission from the folder, so no new file, temporary or otherwise,
    // can be created in it.
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0555), 0);
    juce::Result r = juce::Result::ok();
    {
        testutil::WithoutPermissionOverride asAnyUser;
        r = presetfile::writeFile (file, presetNamed ("Changed"));
    }
    ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
    // The folder's write permission is restored before these checks run, so a failing expectation
    // still leaves the temporary folder removable.
    EXPECT_TRUE (r.failed());
    EXPECT_TRUE (r.getErrorMessage().contains ("Permission denied")) << r.getErrorMessage();
    EXPECT_EQ (bytesOf (file), original);
    EXPECT_EQ (namesIn (folder), juce::StringArray ("Keep.tavrelpreset"));
}

TEST (AtomicFileWrite, AReplacedFileKeepsItsPermissionBits)
{
    testutil::TempUserFolder user;
    ASSERT_TRUE (user.root.createDirectory().wasOk());
    // 0444 also shows that a read-only target can be replaced, and that its read-only bits come
    // back afterwards.
    for (const mode_t mode : { 0600, 0640, 0444 })
    {
        const auto file = user.root.getChildFile ("kept.txt");
        ASSERT_TRUE (atomicwrite::replaceFile (file, "first").wasOk());
        ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), mode), 0);
        ASSERT_TRUE (atomicwrite::replaceFile (file, "second").wasOk());
        struct stat info {};
        ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &info), 0);
        // Masking with 07777 keeps the permission and special bits and drops the file-type bits.
        EXPECT_EQ (info.st_mode & 07777, mode);
        EXPECT_EQ (file.loadFileAsString(), "second");
        // Clearing read-only lets the file be deleted, so the next mode starts from nothing.
        file.setReadOnly (false);
        file.deleteFile();
    }
}

// The temporary file's name is the target's plus a fixed number of bytes, so a name that leaves
// that much room under the system's 255 always saves, and one byte more never leaves debris.
TEST (AtomicFileWrite, TheTemporaryNameAddsAFixedNumberOfBytes)
{
    testutil::TempUserFolder user;
    ASSERT_TRUE (user.root.createDirectory().wasOk());
    const int room = 255 - atomicwrite::temporaryNameExtraBytes;
    // ".tavrelpreset" is 13 bytes, so room minus 13 'a's plus that suffix makes exactly room
    // bytes. For example, with 10 extra bytes, room is 245 and there are 232 'a's.
    const auto longest = user.root.getChildFile (juce::String::repeatedString ("a", room - 13) + ".tavrelpreset");
    ASSERT_EQ (longest.getFileName().getNumBytesAsUTF8(), (size_t) room);
    EXPECT_TRUE (atomicwrite::replaceFile (longest, "fits").wasOk());
    // One leading 'b' pushes the name one byte past room, so the temporary name would exceed 255
    // bytes.
    const auto over = user.root.getChildFile ("b" + longest.getFileName());
    EXPECT_TRUE (atomicwrite::replaceFile (over, "too long").failed());
    // Only the name that fit was saved: the failed write leaves no temporary file behind.
    EXPECT_EQ (namesIn (user.root), juce::StringArray (longest.getFileName()));
}
