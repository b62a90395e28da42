/*
 * Renames a preset by splicing new bytes into the value of the root's name attribute, using a
 * small byte scanner instead of rewriting the XML. renameFile checks the name, reads and parses
 * the file, and lets withName make the edited text. It then parses that text again, compares it
 * with the original and checks for a collision. Only after that does it replace the file's
 * contents through the safe writer and move the file to its new file name; a failed move puts the
 * original bytes back.
 */
#include "PresetRename.h"

#include "AtomicFileWrite.h"
#include "PresetFile.h"
#include "PresetName.h"

#include <cstring>

#include <sys/stat.h>

namespace presetrename
{
namespace
{
bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool startsWith (const char* text, size_t size, size_t at, const char* with)
{
    const auto n = std::strlen (with);
    // The bounds check comes first, so no comparison reads past `size`.
    return at + n <= size && std::memcmp (text + at, with, n) == 0;
}
// Position just after the first `end` from `at`, or `size` when there is none.
size_t after (const char* text, size_t size, size_t at, const char* end)
{
    // An unterminated declaration or comment runs to the end of the text, after which withName
    // finds no root and gives false.
    for (; at < size; ++at)
        if (startsWith (text, size, at, end))
            return at + std::strlen (end);
    return size;
}

juce::String escaped (const juce::String& value)
{
    juce::String out;
    for (auto c : value)
    {
        switch (c)
        {
            case '&': out << "&amp;"; break;
            case '<': out << "&lt;"; break;
            case '>': out << "&gt;"; break;
            case '"': out << "&quot;"; break;
            case '\'': out << "&apos;"; break;
            default:
                // Control characters become numeric references, so a tab becomes "&#9;".
                // renameFile's names hold none, since problemWith refuses them.
                if (c < 0x20)
                    out << "&#" << (int) c << ";";
                else
                    out << juce::String::charToString (c);
        }
    }
    return out;
}
} // namespace

bool withName (const juce::MemoryBlock& block, const juce::String& name, juce::MemoryBlock& out)
{
    const auto* text = static_cast<const char*> (block.getData());
    const size_t size = block.getSize();
    // A UTF-8 byte order mark is stepped over but kept, since splice copies the text from its
    // start.
    size_t at = startsWith (text, size, 0, "\xef\xbb\xbf") ? 3 : 0;

    // Past the declaration, comments and anything else before the root element.
    for (;;)
    {
        while (at < size && isSpace (text[at]))
            ++at;
        if (startsWith (text, size, at, "<?"))
            at = after (text, size, at, "?>");
        else if (startsWith (text, size, at, "<!--"))
            at = after (text, size, at, "-->");
        else if (startsWith (text, size, at, "<!"))
            at = after (text, size, at, ">");
        else
            break;
    }
    const auto root = juce::String ("<") + presetfile::rootTag;
    if (! startsWith (text, size, at, root.toRawUTF8()))
        return false;
    at += (size_t) root.length();
    const size_t afterTagName = at;
    // The tag name must end here, so a root such as "<TavrelPresetX" is not taken for ours.
    if (at >= size || ! (isSpace (text[at]) || text[at] == '>' || text[at] == '/'))
        return false;

    const auto value = escaped (name);
    // Builds `out` from the bytes before `from`, then `with`, then the bytes from `to` on. When
    // from == to, this is an insertion.
    const auto splice = [&] (size_t from, size_t to, const juce::String& with)
    {
        out.reset();
        out.append (text, from);
        out.append (with.toRawUTF8(), with.getNumBytesAsUTF8());
        out.append (text + to, size - to);
        return true;
    };

    for (;;)
    {
        while (at < size && isSpace (text[at]))
            ++at;
        if (at >= size)
            return false;
        // The start tag ended without a name attribute, so one is inserted right after the tag
        // name: <TavrelPreset format="1"> becomes <TavrelPreset name="Lead" format="1">.
        if (text[at] == '>' || text[at] == '/')
            return splice (afterTagName, afterTagName, " name=\"" + value + "\"");

        const size_t nameStart = at;
        while (at < size && ! isSpace (text[at]) && text[at] != '=' && text[at] != '>' && text[at] != '/')
            ++at;
        const size_t nameEnd = at;
        while (at < size && isSpace (text[at]))
            ++at;
        // An attribute without '=' and a quoted value is one this scanner cannot follow, so
        // nothing is edited.
        if (at >= size || text[at] != '=')
            return false;
        ++at;
        while (at < size && isSpace (text[at]))
            ++at;
        if (at >= size || (text[at] != '"' && text[at] != '\''))
            return false;
        const char quote = text[at++];
        const size_t valueStart = at;
        while (at < size && text[at] != quote)
            ++at;
        if (at >= size)
            return false;
        // Only the bytes between the quotes are replaced, so the file keeps its own quote
        // character. The new value cannot end it early, because escaped turns both kinds of quote
        // into references.
        if (nameEnd - nameStart == 4 && std::memcmp (text + nameStart, "name", 4) == 0)
            return splice (valueStart, at, value);
        ++at;
    }
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    struct stat sa {}, sb {};
    return ::stat (a.getFullPathName().toRawUTF8(), &sa) == 0 && ::stat (b.getFullPathName().toRawUTF8(), &sb) == 0
           && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

juce::Result renameFile (const juce::File& file, const juce::String& newName, juce::File& renamed)
{
    if (const auto problem = presetname::problemWith (newName); problem.isNotEmpty())
        return juce::Result::fail (problem);
    const auto name = presetname::tidy (newName);

    presetfile::Preset before;
    juce::MemoryBlock original;
    if (! file.existsAsFile())
        return juce::Result::fail (file.getFullPathName() + " cannot be renamed: there is no such file.");
    // The size is checked before the contents are loaded, so a file over 64 MB is never read into
    // memory.
    if (file.getSize() > presetfile::maxFileBytes || ! file.loadFileAsData (original))
        return juce::Result::fail (file.getFullPathName() + " cannot be read.");
    if (const auto r = presetfile::parse (original.getData(), original.getSize(), file.getFullPathName(), before); r.failed())
        return r;

    // The edited text must read as the same preset under its new name, or nothing is written.
    juce::MemoryBlock edited;
    presetfile::Preset after;
    // parse clamps values and fills in defaults, so comparing the two parsed presets shows whether
    // the splice touched anything but the name. Extras are compared by count only.
    if (! withName (original, name, edited)
        || presetfile::parse (edited.getData(), edited.getSize(), file.getFullPathName(), after).failed()
        || after.name != name || after.values != before.values || after.category != before.category
        || after.author != before.author || after.comment != before.comment || after.extras.size() != before.extras.size())
        return juce::Result::fail ("The name inside " + file.getFullPathName() + " could not be changed safely; the file is left as it is.");

    const auto folder = file.getParentDirectory();
    const auto target = presetname::fileFor (folder, name);
    // Two cases give the same file: a change of letter case in a case-insensitive folder ("Lead"
    // to "lead"), or two names that make one file name ("a/b" and "a_b").
    const bool sameFile = target.getFullPathName() == file.getFullPathName() || isSameFile (file, target);
    if (! sameFile && presetname::collidesWithExisting (folder, name, file))
        return juce::Result::fail ("A preset called \"" + name + "\" is already there.");

    // The contents are replaced before the move, so a failure here leaves the file unchanged and
    // unmoved.
    if (const auto r = atomicwrite::replaceFile (file, edited.getData(), edited.getSize()); r.failed())
        return r;
    if (sameFile)
    {
        renamed = file;
        return juce::Result::ok();
    }
    if (const auto moved = atomicwrite::moveWithoutReplacing (file, target); moved.failed())
    {
        // Puts the old name back inside the file, which still sits under its old file name.
        atomicwrite::replaceFile (file, original.getData(), original.getSize());
        return moved;
    }
    renamed = target;
    return juce::Result::ok();
}
} // namespace presetrename
