/*
 * Finds the user presets folder under the XDG data folder and converts between files and the
 * relative paths stored for them. resolveStoredPath gives an empty File for any stored path that
 * leaves the folder, whether by its text or through a link.
 */
#include "UserPresetFolder.h"

#include <climits>
#include <cstdlib>
#include <stdlib.h>

namespace userfolder
{
juce::File presetsFolder()
{
    juce::String base;
    if (const char* xdg = std::getenv ("XDG_DATA_HOME"))
        base = juce::String::fromUTF8 (xdg);
    juce::File data;
    // A relative XDG_DATA_HOME is ignored, as in homeTrash.
    if (base.isNotEmpty() && juce::File::isAbsolutePath (base))
        data = juce::File (base);
    else
        data = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");
    return data.getChildFile ("Quillon Studios").getChildFile ("Tavrel Synth").getChildFile ("Presets");
}

juce::Result ensureExists (const juce::File& folder)
{
    if (folder.isDirectory())
        return juce::Result::ok();
    const auto made = folder.createDirectory();
    if (made.failed())
        return juce::Result::fail ("cannot create the presets folder " + folder.getFullPathName() + ": "
                                   + made.getErrorMessage());
    return juce::Result::ok();
}

juce::String relativePathOf (const juce::File& folder, const juce::File& file)
{
    // Files outside the folder give an empty string. Separators are always '/', so a stored path
    // reads the same on every platform.
    if (! file.isAChildOf (folder))
        return {};
    return file.getRelativePathFrom (folder).replaceCharacter ('\\', '/');
}

juce::File resolveStoredPath (const juce::File& folder, const juce::String& relativePath)
{
    if (relativePath.isEmpty() || relativePath.startsWithChar ('/') || relativePath.startsWithChar ('\\')
        || relativePath.startsWithChar ('~') || juce::File::isAbsolutePath (relativePath)
        || relativePath.containsChar (0))
        return {};

    // Splitting on '/' and dropping empty parts turns "a//b" into "a/b". A ".." part anywhere
    // refuses the whole path.
    auto parts = juce::StringArray::fromTokens (relativePath.replaceCharacter ('\\', '/'), "/", {});
    parts.removeEmptyStrings();
    if (parts.isEmpty() || parts.contains (".."))
        return {};

    auto file = folder;
    for (const auto& part : parts)
        if (part != ".")
            file = file.getChildFile (part);
    // This also refuses paths that lead back to the folder itself, such as ".".
    if (! file.isAChildOf (folder))
        return {};

    // A link inside the folder that points out of it counts as outside: the deepest part of the
    // path that exists is resolved and must still lie inside the resolved folder.
    auto existing = file;
    // Climbs to the deepest part of the path that exists, since realpath needs an existing path.
    while (! existing.exists() && existing != folder && existing.isAChildOf (folder))
        existing = existing.getParentDirectory();
    if (existing != folder && existing.exists())
    {
        char* resolvedPath = ::realpath (existing.getFullPathName().toRawUTF8(), nullptr);
        char* resolvedFolder = ::realpath (folder.getFullPathName().toRawUTF8(), nullptr);
        const bool inside = resolvedPath != nullptr && resolvedFolder != nullptr
                            && juce::File (juce::String::fromUTF8 (resolvedPath)).isAChildOf (juce::File (juce::String::fromUTF8 (resolvedFolder)));
        std::free (resolvedPath);
        std::free (resolvedFolder);
        // A realpath failure counts as outside.
        if (! inside)
            return {};
    }
    return file;
}
} // namespace userfolder
