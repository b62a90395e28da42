/*
 * Checks a preset name and derives its file name. problemWith trims the name and refuses one that
 * is empty, too long (judged by fits) or holds a control character. stemFor makes the name safe as
 * a file-name stem, and fileNameFor adds the extension within a byte budget. collidesWithExisting
 * compares that file name, ignoring case, with the files already in a folder.
 */
#include "PresetName.h"

namespace presetname
{
juce::String tidy (const juce::String& name) { return name.trim(); }

juce::String problemWith (const juce::String& name)
{
    const auto t = tidy (name);
    if (t.isEmpty())
        return "A preset needs a name.";
    if (! fits (t))
        return "Name too long: a preset name has at most " + juce::String (maxLength)
               + " characters, and fewer when they are emoji or other characters that take more room in a file name.";
    for (auto p = t.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        // Refuses C0 controls, DEL, the C1 range 0x80 to 0x9f, and the Unicode line and paragraph
        // separators.
        if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0) || c == 0x2028 || c == 0x2029)
            return "A preset name cannot hold control characters.";
    }
    return {};
}

namespace
{
// The file name's stem: / \\ : * ? " < > | and control characters become '_', a leading dot too.
juce::String stemFor (const juce::String& name)
{
    juce::String out;
    const auto t = tidy (name);
    for (auto p = t.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        const bool bad = c < 0x20 || c == 0x7f || juce::CharPointer_ASCII ("/\\:*?\"<>|").indexOf (c) >= 0;
        out += bad ? juce::juce_wchar ('_') : c;
    }
    // Only the first character changes: ".lead" becomes "_lead" and "..x" becomes "_.x".
    if (out.startsWithChar ('.'))
        out = "_" + out.substring (1);
    if (out.isEmpty())
        out = "_";
    return out;
}

int bytesOf (const juce::String& s) { return (int) s.getNumBytesAsUTF8(); }
} // namespace

juce::String fileNameFor (const juce::String& name)
{
    // A name too long for a file (one from a file another program wrote) is cut at a character.
    const auto stem = stemFor (name);
    // The stem's budget is 255 - 32 - 8 - 13 (the extension) = 202 bytes.
    const int budget = maxFileNameBytesForName - bytesOf (fileExtension);
    int bytes = 0, chars = 0;
    // UTF-8 bytes are summed per character, and the stem is cut before the first character that
    // would pass the budget. For example, 60 emoji at 4 bytes each keep 50 (200 bytes), since the
    // 51st would make 204.
    for (auto p = stem.getCharPointer(); ! p.isEmpty(); ++p, ++chars)
        if ((bytes += (int) juce::CharPointer_UTF8::getBytesRequiredFor (*p)) > budget)
            return stem.substring (0, chars) + fileExtension;
    return stem + fileExtension;
}

bool fits (const juce::String& name)
{
    const auto t = tidy (name);
    return t.length() <= maxLength && bytesOf (stemFor (t)) + bytesOf (fileExtension) <= maxFileNameBytesForName;
}

juce::File fileFor (const juce::File& folder, const juce::String& name) { return folder.getChildFile (fileNameFor (name)); }

bool collidesWithExisting (const juce::File& folder, const juce::String& name, const juce::File& current)
{
    const auto wanted = fileNameFor (name);
    // The file the sound came from, under exactly this name, is the file Save overwrites on
    // purpose.
    if (current != juce::File() && current.getParentDirectory() == folder && current.getFileName() == wanted)
        return false;
    // Only files one level deep are compared, so a folder of the same name does not count.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        if (entry.getFile().getFileName().equalsIgnoreCase (wanted) && entry.getFile() != current)
            return true;
    return false;
}
} // namespace presetname
