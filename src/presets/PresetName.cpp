#include "PresetName.h"

namespace presetname
{
juce::String tidy (const juce::String& name) { return name.trim(); }

juce::String problemWith (const juce::String& name)
{
    const auto t = tidy (name);
    if (t.isEmpty())
        return "A preset needs a name.";
    if (t.length() > maxLength)
        return "A preset name has at most " + juce::String (maxLength) + " characters.";
    for (auto p = t.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0) || c == 0x2028 || c == 0x2029)
            return "A preset name cannot hold control characters.";
    }
    return {};
}

juce::String fileNameFor (const juce::String& name)
{
    juce::String out;
    const auto t = tidy (name);
    for (auto p = t.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        const bool bad = c < 0x20 || c == 0x7f || juce::CharPointer_ASCII ("/\\:*?\"<>|").indexOf (c) >= 0;
        out += bad ? juce::juce_wchar ('_') : c;
    }
    if (out.startsWithChar ('.'))
        out = "_" + out.substring (1);
    if (out.isEmpty())
        out = "_";
    return out + fileExtension;
}

juce::File fileFor (const juce::File& folder, const juce::String& name) { return folder.getChildFile (fileNameFor (name)); }

bool collidesWithExisting (const juce::File& folder, const juce::String& name, const juce::File& current)
{
    const auto wanted = fileNameFor (name);
    if (current != juce::File() && current.getParentDirectory() == folder && current.getFileName() == wanted)
        return false;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        if (entry.getFile().getFileName().equalsIgnoreCase (wanted) && entry.getFile() != current)
            return true;
    return false;
}
} // namespace presetname
