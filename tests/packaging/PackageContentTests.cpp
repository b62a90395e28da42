/*
 * Checks the build's installed and packaged output by running external tools and comparing what
 * they report with files on disk. Before each of its tests the InstallTree fixture runs a cmake
 * install into a fresh temporary prefix, so every test sees a newly installed tree, reached
 * through the at helper. The Debian and tarball tests compare an unpacked archive's file list with
 * that prefix's, so those archives must come from the same build as the install. The DebianPackage
 * tests install nothing and query the .deb directly.
 */
#include "PackageTestSupport.h"

#include <juce_graphics/juce_graphics.h>

#include <unistd.h>

// What the packages hold: `cmake --install` of this build puts every file in its standard place,
// the menu entry validates, the manual pages follow the tools' --help, the Debian package holds
// exactly the installed tree with proper control fields and passes lintian, and the tarball holds
// the same tree under one top folder.

using namespace packagetest;

namespace
{
// The object sits under x86_64-linux, so this path only matches an x86-64 build, which agrees with
// the amd64 architecture checked in the control fields.
const juce::String vst3Object = "lib/vst3/Tavrel Synth.vst3/Contents/x86_64-linux/Tavrel Synth.so";
const juce::String lv2Bundle = "lib/lv2/Tavrel Synth.lv2";
const juce::String docDir = "share/doc/tavrel-synth";

// Reads a .gz file whole into one string; a file that cannot be opened gives an empty string, so
// the contains and startsWith checks on it fail instead of crashing.
juce::String gunzip (const juce::File& f)
{
    juce::FileInputStream in (f);
    if (! in.openedOk())
        return {};
    // False means the decompressor does not take ownership of in, which lives on this stack frame.
    juce::GZIPDecompressorInputStream unzipped (&in, false, juce::GZIPDecompressorInputStream::gzipFormat);
    return unzipped.readEntireStreamAsString();
}

// `cmake --install` of this build into a temporary prefix, as `sudo cmake --install build` would
// put it under /usr.
struct InstallTree : ::testing::Test
{
    // temp must be declared before prefix, because prefix is initialised from temp.dir and members
    // are built in declaration order.
    TempFolder temp;
    juce::File prefix = temp.dir.getChildFile ("usr");

    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running against a partial install.
        const auto out = run ({ "cmake", "--install", TAVREL_BUILD_DIR, "--prefix", prefix.getFullPathName() });
        ASSERT_EQ (out.exitCode, 0) << out.text;
    }

    juce::File at (const juce::String& relative) const { return prefix.getChildFile (relative); }
};
} // namespace

TEST_F (InstallTree, HoldsEveryFileInItsStandardPlace)
{
    // access with X_OK returns 0 only when the file exists and the running user may execute it.
    for (const char* program : { "bin/tavrel-synth", "bin/tavrel-render", "bin/tavrel-snapshot" })
        EXPECT_EQ (::access (at (program).getFullPathName().toRawUTF8(), X_OK), 0) << program << " is not an installed program";

    const char* const files[] = {
        "share/applications/tavrel-synth.desktop",
        "share/icons/hicolor/256x256/apps/tavrel-synth.png",
        "share/icons/hicolor/48x48/apps/tavrel-synth.png",
        "share/man/man1/tavrel-synth.1.gz",
        "share/man/man1/tavrel-render.1.gz",
        "share/man/man1/tavrel-snapshot.1.gz",
        "share/doc/tavrel-synth/copyright",
        "share/doc/tavrel-synth/changelog.gz",
        "share/doc/tavrel-synth/Inter-LICENSE.txt",
        "share/doc/tavrel-synth/JetBrainsMono-LICENSE.txt",
        "share/doc/tavrel-synth/Apache-2.0.txt",
        "lib/vst3/Tavrel Synth.vst3/Contents/Resources/Inter-LICENSE.txt",
        "lib/lv2/Tavrel Synth.lv2/manifest.ttl",
        "lib/lv2/Tavrel Synth.lv2/Inter-LICENSE.txt",
    };
    for (const char* f : files)
        EXPECT_TRUE (at (f).existsAsFile()) << f;

    // The plug-ins' shared objects are libraries, not programs (mode 0644).
    EXPECT_TRUE (at (vst3Object).existsAsFile());
    // Only the top level of the LV2 bundle is searched, and exactly one .so must be there; the
    // VST3 object is then added so both libraries go through the same mode check.
    auto objects = at (lv2Bundle).findChildFiles (juce::File::findFiles, false, "*.so");
    EXPECT_EQ (objects.size(), 1);
    objects.add (at (vst3Object));
    for (const auto& so : objects)
        EXPECT_NE (::access (so.getFullPathName().toRawUTF8(), X_OK), 0) << so.getFullPathName();
}

TEST_F (InstallTree, IconsAreTheLogoMarkAtTheirSizes)
{
    for (int size : { 256, 48 })
    {
        // For size 48 this builds share/icons/hicolor/48x48/apps/tavrel-synth.png.
        const auto file = at ("share/icons/hicolor/" + juce::String (size) + "x" + juce::String (size) + "/apps/tavrel-synth.png");
        const auto image = juce::ImageFileFormat::loadFrom (file);
        ASSERT_TRUE (image.isValid()) << file.getFullPathName();
        EXPECT_EQ (image.getWidth(), size);
        EXPECT_EQ (image.getHeight(), size);
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "a rounded tile: the corners are transparent";
        EXPECT_GT (image.getPixelAt (size / 2, size / 2).getBrightness(), 0.8f) << "the mark's white core in the middle";
        // The accent-red arcs around it.
        int red = 0;
        // Counts opaque pixels that are strongly red and low in green; the threshold size * size /
        // 100 is 655 pixels at 256 and 23 at 48, so more than one percent of the tile must be such
        // red.
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                const auto c = image.getPixelAt (x, y);
                red += c.getRed() > 150 && c.getGreen() < 90 && c.getAlpha() == 255;
            }
        EXPECT_GT (red, size * size / 100) << size;
    }
}

TEST_F (InstallTree, ManualPagesFollowTheToolsHelp)
{
    for (const juce::String tool : { "tavrel-render", "tavrel-snapshot" })
    {
        const auto help = run ({ at ("bin/" + tool).getFullPathName(), "--help" });
        ASSERT_EQ (help.exitCode, 0) << help.text;
        // Man page sources escape hyphens as \-, so they are turned back into plain hyphens before
        // option names from --help are searched for.
        const auto page = gunzip (at ("share/man/man1/" + tool + ".1.gz")).replace ("\\-", "-");
        // The page must begin with a roff comment line or the .TH title macro.
        ASSERT_TRUE (page.startsWith (".\\\"") || page.startsWith (".TH")) << tool;
        EXPECT_TRUE (page.contains (version)) << tool;

        // Every option the tool lists is described in its page.
        int options = 0;
        for (auto word : juce::StringArray::fromTokens (help.text, " \t\n", ""))
        {
            // Keeps only the leading run of lowercase letters, digits and hyphens: "--rate=44100"
            // becomes "--rate", while "[--help]" becomes empty because it starts with a bracket,
            // so bracketed options are not counted.
            word = word.initialSectionContainingOnly ("-abcdefghijklmnopqrstuvwxyz0123456789");
            if (word.startsWith ("--") && word.length() > 2)
            {
                ++options;
                EXPECT_TRUE (page.contains (word)) << tool << "'s manual page lacks " << word;
            }
        }
        // Options are counted with repeats; requiring more than four catches a help text that lost
        // its option list, which would otherwise pass trivially.
        EXPECT_GT (options, 4) << help.text;
    }
    EXPECT_TRUE (gunzip (at ("share/man/man1/tavrel-synth.1.gz")).contains (".SH NAME"));
}

TEST_F (InstallTree, DesktopEntryValidatesAndNamesTheInstalledAppAndIcon)
{
    const auto entry = at ("share/applications/tavrel-synth.desktop");
    const auto check = run ({ "desktop-file-validate", entry.getFullPathName() });
    EXPECT_EQ (check.exitCode, 0) << check.text;
    // Any printed output fails the test, so warnings from the validator count as failures too.
    EXPECT_TRUE (check.text.trim().isEmpty()) << check.text;

    juce::StringPairArray keys;
    juce::StringArray lines;
    entry.readLines (lines);
    // Each line is split at its first '=', so values may contain '='; a key repeated in a later
    // section overwrites the earlier value.
    for (const auto& line : lines)
        if (line.containsChar ('='))
            keys.set (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));
    // Exec is treated as a bare program name under bin, so an entry with arguments or an absolute
    // path fails this check.
    EXPECT_TRUE (at ("bin/" + keys["Exec"]).existsAsFile()) << keys["Exec"];
    EXPECT_TRUE (at ("share/icons/hicolor/256x256/apps/" + keys["Icon"] + ".png").existsAsFile()) << keys["Icon"];
    EXPECT_EQ (keys["Categories"], "AudioVideo;Audio;Midi;");
}

TEST_F (InstallTree, LicencesOfTheSynthAndItsFontsAreInTheDocFolder)
{
    const auto copyright = at (docDir + "/copyright").loadFileAsString();
    for (const char* text : { "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/", "License: GPL-3",
                              "Open Font License", "License: Apache-2.0", "Inter", "JetBrains Mono", "JUCE" })
        EXPECT_TRUE (copyright.contains (text)) << text;
    EXPECT_TRUE (at (docDir + "/Inter-LICENSE.txt").loadFileAsString().contains ("Open Font License"));
    EXPECT_TRUE (at (docDir + "/JetBrainsMono-LICENSE.txt").loadFileAsString().contains ("JetBrains"));
    EXPECT_TRUE (at (docDir + "/Apache-2.0.txt").loadFileAsString().contains ("TERMS AND CONDITIONS"));
    // The changelog must open with the package name and this build's version in parentheses, as a
    // Debian changelog entry does.
    EXPECT_TRUE (gunzip (at (docDir + "/changelog.gz")).startsWith ("tavrel-synth (" + version + ")"));
}

TEST_F (InstallTree, DebianPackageHoldsExactlyThisTreeStripped)
{
    const auto unpacked = temp.dir.getChildFile ("deb");
    ASSERT_TRUE (extractDeb (unpacked));
    const auto inDeb = filesUnder (unpacked);
    juce::StringArray installed;
    for (const auto& f : filesUnder (prefix))
        installed.add ("usr/" + f);
    // Joining both lists compares content and order at once, relying on filesUnder ordering both
    // trees the same way; any extra or missing file shows up as a string difference.
    EXPECT_EQ (inDeb.joinIntoString ("\n"), installed.joinIntoString ("\n"));

    for (const auto& f : juce::StringArray { "usr/bin/tavrel-synth", "usr/bin/tavrel-render", "usr/" + vst3Object })
    {
        const auto out = run ({ "file", "-b", unpacked.getChildFile (f).getFullPathName() });
        // The leading comma keeps ", not stripped" from matching.
        EXPECT_TRUE (out.text.contains ("ELF 64-bit") && out.text.contains (", stripped")) << f << ": " << out.text;
    }
}

TEST_F (InstallTree, TarballHoldsThisTreeUnderOneTopFolderWithInstallNotes)
{
    ASSERT_TRUE (tarball().existsAsFile()) << "make it with tools/package.sh " << TAVREL_BUILD_DIR << " " << TAVREL_PACKAGE_DIR;
    const auto unpacked = temp.dir.getChildFile ("tar");
    ASSERT_TRUE (unpacked.createDirectory());
    const auto out = run ({ "tar", "-xzf", tarball().getFullPathName(), "-C", unpacked.getFullPathName() });
    ASSERT_EQ (out.exitCode, 0) << out.text;

    const auto tops = unpacked.findChildFiles (juce::File::findFilesAndDirectories, false, "*");
    // Exactly one entry may sit at the top of the archive.
    ASSERT_EQ (tops.size(), 1);
    EXPECT_EQ (tops[0].getFileName(), "tavrel-synth-" + version);
    auto expected = filesUnder (prefix);
    expected.add ("INSTALL");
    // INSTALL is added and the list resorted case-sensitively so it falls where filesUnder would
    // place it in the unpacked tree.
    expected.sort (false);
    EXPECT_EQ (filesUnder (tops[0]).joinIntoString ("\n"), expected.joinIntoString ("\n"));
    EXPECT_TRUE (tops[0].getChildFile ("INSTALL").loadFileAsString().contains ("~/.lv2"));
}

TEST (DebianPackage, ControlFieldsDescribeASoundPackageWithComputedDependencies)
{
    ASSERT_TRUE (deb().existsAsFile()) << "make it with tools/package.sh " << TAVREL_BUILD_DIR << " " << TAVREL_PACKAGE_DIR;
    // Each call runs dpkg-deb again and returns its trimmed output for that one field.
    auto field = [] (const char* name) { return run ({ "dpkg-deb", "-f", deb().getFullPathName(), name }).text.trim(); };
    EXPECT_EQ (field ("Package"), "tavrel-synth");
    EXPECT_EQ (field ("Version"), version);
    EXPECT_EQ (field ("Architecture"), "amd64");
    EXPECT_EQ (field ("Section"), "sound");
    EXPECT_TRUE (field ("Maintainer").matchesWildcard ("*<*@*.*>", false)) << field ("Maintainer");
    const auto depends = field ("Depends");
    // These are substring checks, so version constraints are ignored and libasound2 is also
    // matched by libasound2t64.
    for (const char* library : { "libc6", "libstdc++6", "libfreetype6", "libasound2" })
        EXPECT_TRUE (depends.contains (library)) << "Depends: " << depends;
    const auto description = juce::StringArray::fromLines (field ("Description"));
    // Five lines means the synopsis plus at least four lines of long description.
    EXPECT_GE (description.size(), 5) << "a synopsis and a paragraph or two";
}

TEST (DebianPackage, PassesLintianWithoutErrors)
{
    ASSERT_TRUE (deb().existsAsFile()) << "make it with tools/package.sh " << TAVREL_BUILD_DIR << " " << TAVREL_PACKAGE_DIR;
    // With --fail-on error the exit status turns nonzero only for errors; the line scan below also
    // reports each E: tag.
    const auto out = run ({ "lintian", "--fail-on", "error", deb().getFullPathName() });
    // The run helper's output equals this text when lintian could not be launched, which this
    // assertion tells apart from lintian failing.
    ASSERT_NE (out.text, "could not start lintian") << "lintian is missing: tools/install-deps.sh installs it";
    EXPECT_EQ (out.exitCode, 0) << out.text;
    for (const auto& line : juce::StringArray::fromLines (out.text))
        EXPECT_FALSE (line.startsWith ("E:")) << line;
}
