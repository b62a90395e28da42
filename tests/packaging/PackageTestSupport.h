#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

// What the package checks share: the packages tools/package.sh made from this build (the test
// suite makes them once, before these tests), a command runner, and temporary folders.
namespace packagetest
{
inline const juce::String version = TAVREL_VERSION;
inline const juce::String debName = "tavrel-synth_" + version + "_amd64.deb";
inline const juce::String tarName = "tavrel-synth_" + version + "_amd64.tar.gz";

inline juce::File packageDir() { return juce::File (TAVREL_PACKAGE_DIR); }
inline juce::File deb() { return packageDir().getChildFile (debName); }
inline juce::File tarball() { return packageDir().getChildFile (tarName); }

struct Output
{
    int exitCode = -1;
    juce::String text; // standard output and error, interleaved
};

inline Output run (const juce::StringArray& command)
{
    juce::ChildProcess process;
    Output result;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        result.text = "could not start " + command[0];
        return result;
    }
    result.text = process.readAllProcessOutput();
    process.waitForProcessToFinish (-1);
    result.exitCode = (int) process.getExitCode();
    return result;
}

// A folder of its own under the system's temporary folder, deleted with the object.
struct TempFolder
{
    juce::File dir = juce::File::createTempFile ("tavrel-package");

    TempFolder() { dir.createDirectory(); }
    ~TempFolder() { dir.deleteRecursively(); }
};

// Every file and link under `root` (not the folders), as paths relative to it, sorted.
inline juce::StringArray filesUnder (const juce::File& root)
{
    juce::StringArray paths;
    for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFiles, juce::File::FollowSymlinks::no))
        paths.add (entry.getFile().getRelativePathFrom (root));
    paths.sort (false);
    return paths;
}

// The Debian package unpacked into `into` with dpkg-deb -x: nothing is installed on the machine.
inline ::testing::AssertionResult extractDeb (const juce::File& into)
{
    if (! deb().existsAsFile())
        return ::testing::AssertionFailure() << deb().getFullPathName() << " is missing: make it with tools/package.sh "
                                             << TAVREL_BUILD_DIR << " " << TAVREL_PACKAGE_DIR;
    const auto out = run ({ "dpkg-deb", "-x", deb().getFullPathName(), into.getFullPathName() });
    if (out.exitCode != 0)
        return ::testing::AssertionFailure() << "dpkg-deb -x: " << out.text;
    return ::testing::AssertionSuccess();
}
} // namespace packagetest
