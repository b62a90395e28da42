/*
 * Keeps the starred-preset keys, one per line in a text file, mirrored in an in-memory set.
 * readFile reads the raw bytes with POSIX calls: a missing file counts as empty, and a file that
 * is not a regular file, or is oversized, is refused. parse turns those bytes into keys via
 * splitLines and keyOf. Every change goes through edit, which rereads the file and lets a callback
 * rewrite its lines. edit writes them back atomically only when the callback asks, then rebuilds
 * the set from what is on disk, so load, toggle and rename all leave keys matching the file.
 */
#include "PresetFavourites.h"

#include "../engine/Utf8Text.h"
#include "AtomicFileWrite.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// A UTF-8 character takes at most four bytes, so a line over four times the character limit can be
// refused before it is decoded.
constexpr size_t maxKeyBytes = 4 * 4096;
constexpr int maxKeyLength = 4096;

// The key a line holds (empty when it holds none: blank, too long, not UTF-8, a NUL in it).
juce::String keyOf (const char* line, size_t size)
{
    while (size > 0 && (line[0] == ' ' || line[0] == '\t'))
        ++line, --size;
    // Trailing '\r' is trimmed too, so a file saved with CRLF line ends yields the same keys.
    while (size > 0 && (line[size - 1] == ' ' || line[size - 1] == '\t' || line[size - 1] == '\r'))
        --size;
    if (size == 0 || size > maxKeyBytes || std::memchr (line, 0, size) != nullptr || ! utf8text::isWellFormed (line, size))
        return {};
    const auto key = juce::String::fromUTF8 (line, (int) size).trim();
    // A key over 4096 characters counts as no key, the same as a blank line.
    return key.length() <= maxKeyLength ? key : juce::String();
}

// Splits on '\n' without keeping it; a final line with no break is kept, and a trailing break adds
// no empty line: "a\n\nb\n" gives "a", "", "b".
std::vector<std::string> splitLines (const juce::MemoryBlock& bytes)
{
    std::vector<std::string> lines;
    const auto* text = static_cast<const char*> (bytes.getData());
    const size_t size = bytes.getSize();
    size_t start = 0;
    for (size_t i = 0; i < size; ++i)
        if (text[i] == '\n')
        {
            lines.emplace_back (text + start, i - start);
            start = i + 1;
        }
    if (start < size)
        lines.emplace_back (text + start, size - start);
    return lines;
}
} // namespace

std::set<juce::String> PresetFavourites::parse (const void* data, size_t size)
{
    std::set<juce::String> result;
    // Input over the file limit yields no keys at all rather than a partial list.
    if (data == nullptr || size == 0 || (juce::int64) size > maxFileBytes)
        return result;
    juce::MemoryBlock bytes (data, size);
    for (const auto& line : splitLines (bytes))
        if (auto key = keyOf (line.data(), line.size()); key.isNotEmpty())
            result.insert (key);
    return result;
}

juce::Result PresetFavourites::readFile (juce::MemoryBlock& bytes) const
{
    bytes.reset();
    const auto path = file.getFullPathName();
    const auto fail = [&] (const juce::String& why) { return juce::Result::fail (path + " cannot be read: " + why + "."); };
    // O_CLOEXEC stops the descriptor leaking into any child process started while it is open.
    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? juce::Result::ok() : fail (juce::String::fromUTF8 (std::strerror (errno)));

    juce::Result result = juce::Result::ok();
    struct stat info {};
    // S_ISREG refuses folders, devices and pipes, whose reads could block or never end.
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
        result = fail ("it is not a file");
    else if (info.st_size > maxFileBytes)
        result = fail ("it is larger than 4 MB");
    else
    {
        char buffer[65536];
        for (;;)
        {
            const auto n = ::read (fd, buffer, sizeof (buffer));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
            {
                result = fail (juce::String::fromUTF8 (std::strerror (errno)));
                break;
            }
            if (n == 0)
                break;
            bytes.append (buffer, (size_t) n);
            // The size is checked again while reading because the file may have grown after fstat.
            if ((juce::int64) bytes.getSize() > maxFileBytes)
            {
                result = fail ("it is larger than 4 MB");
                break;
            }
        }
    }
    ::close (fd);
    if (result.failed())
        bytes.reset();
    return result;
}

juce::Result PresetFavourites::load()
{
    juce::MemoryBlock bytes;
    if (auto read = readFile (bytes); read.failed())
        return read;
    keys = parse (bytes.getData(), bytes.getSize());
    return juce::Result::ok();
}

juce::Result PresetFavourites::edit (const std::function<bool (std::vector<std::string>&)>& change)
{
    juce::MemoryBlock bytes;
    if (auto read = readFile (bytes); read.failed())
        return juce::Result::fail (read.getErrorMessage() + " It is left as it is; the favourites did not change.");

    auto lines = splitLines (bytes);
    // When the callback returns false nothing is written, but keys is still refreshed from the
    // file as just read.
    if (change (lines))
    {
        juce::MemoryOutputStream text;
        for (const auto& line : lines)
            text.write (line.data(), line.size()), text.writeByte ('\n');
        if (! file.getParentDirectory().isDirectory())
            if (const auto made = file.getParentDirectory().createDirectory(); made.failed())
                return juce::Result::fail ("Could not save the favourites: " + made.getErrorMessage());
        if (auto written = atomicwrite::replaceFile (file, text.getData(), text.getDataSize()); written.failed())
            return written;
        // keys are parsed from exactly the bytes written, not from the lines as they stood.
        bytes.replaceAll (text.getData(), text.getDataSize());
    }
    keys = parse (bytes.getData(), bytes.getSize());
    return juce::Result::ok();
}

juce::Result PresetFavourites::toggle (const juce::String& key)
{
    // A key holding a line break or NUL would be split or dropped when read back, so it is refused
    // before the file is touched.
    if (key.isEmpty() || key.containsAnyOf ("\r\n") || key.containsChar (0))
        return juce::Result::fail ("A preset whose file name holds a line break cannot be starred.");
    return edit ([&key] (std::vector<std::string>& lines)
    {
        const auto before = lines.size();
        // Every line whose key equals this one goes, including duplicates and copies padded with
        // spaces; only when nothing was removed is the key appended, which stars it.
        lines.erase (std::remove_if (lines.begin(), lines.end(),
                                     [&key] (const std::string& l) { return keyOf (l.data(), l.size()) == key; }),
                     lines.end());
        if (lines.size() == before)
            lines.emplace_back (key.toStdString());
        return true;
    });
}

juce::Result PresetFavourites::rename (const juce::String& oldKey, const juce::String& newKey)
{
    if (newKey.containsAnyOf ("\r\n") || newKey.containsChar (0))
        return juce::Result::fail ("A preset whose file name holds a line break cannot be starred.");
    return edit ([&] (std::vector<std::string>& lines)
    {
        bool starred = false, hasNew = false;
        for (const auto& l : lines)
        {
            const auto k = keyOf (l.data(), l.size());
            starred = starred || k == oldKey;
            hasNew = hasNew || k == newKey;
        }
        // Returning false leaves the file unwritten when the old key was not starred or the name
        // did not change.
        if (! starred || oldKey == newKey)
            return false;
        // If the new key is already starred, the old lines are simply dropped. Otherwise the first
        // old line becomes the new key in place and later copies go: [a, old, b, old] becomes [a,
        // new, b].
        bool placed = hasNew;
        std::vector<std::string> out;
        for (auto& l : lines)
        {
            if (keyOf (l.data(), l.size()) != oldKey)
                out.push_back (std::move (l));
            else if (! placed)
                out.push_back (newKey.toStdString()), placed = true;
        }
        lines = std::move (out);
        return true;
    });
}
