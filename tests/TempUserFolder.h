#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace testutil
{
// Points HOME and XDG_DATA_HOME at a fresh temporary folder for the life of the object, so that
// nothing a test saves or reads ever touches the real user's files.
struct TempUserFolder
{
    TempUserFolder()
    {
        root.createDirectory();
        saveEnv ("HOME", oldHome, hadHome);
        saveEnv ("XDG_DATA_HOME", oldXdg, hadXdg);
        ::setenv ("HOME", root.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_DATA_HOME", root.getChildFile ("data").getFullPathName().toRawUTF8(), 1);
    }
    ~TempUserFolder()
    {
        restoreEnv ("HOME", oldHome, hadHome);
        restoreEnv ("XDG_DATA_HOME", oldXdg, hadXdg);
        root.deleteRecursively();
    }

    juce::File presets() const
    {
        return root.getChildFile ("data/Quillon Studios/Tavrel Synth/Presets");
    }

    const juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("tavrel-user", "", false);

private:
    static void saveEnv (const char* name, juce::String& value, bool& had)
    {
        const char* v = std::getenv (name);
        had = v != nullptr;
        value = had ? juce::String::fromUTF8 (v) : juce::String();
    }
    static void restoreEnv (const char* name, const juce::String& value, bool had)
    {
        if (had)
            ::setenv (name, value.toRawUTF8(), 1);
        else
            ::unsetenv (name);
    }

    juce::String oldHome, oldXdg;
    bool hadHome = false, hadXdg = false;
};
} // namespace testutil
