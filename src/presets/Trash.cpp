/*
 * Moves a file to the trash. On macOS and Windows this goes through JUCE's File::moveToTrash;
 * elsewhere it is done by hand in the freedesktop layout. The hand-made path makes the trash
 * folders and claims a free name by creating its .trashinfo file exclusively. It writes and syncs
 * the original path and the date into that file, then renames the file into Trash/files under the
 * claimed name. Each failure after the claim unlinks that info file.
 */
#include "Trash.h"

#if ! (JUCE_MAC || JUCE_WINDOWS)
 #include <cerrno>
 #include <cstring>
 #include <ctime>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace trash
{
juce::File homeTrash()
{
    // An XDG_DATA_HOME that is not an absolute path is to be ignored.
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    // An empty variable is not an absolute path either, so it falls back as well.
    const auto data = juce::File::isAbsolutePath (xdg)
                          ? juce::File (xdg)
                          : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");
    return data.getChildFile ("Trash");
}

juce::String encodePath (const juce::String& absolutePath)
{
    juce::String out;
    const char* hex = "0123456789ABCDEF";
    // Works on the UTF-8 bytes: a space becomes "%20", and "é" (bytes C3 A9) becomes "%C3%A9".
    for (const char* p = absolutePath.toRawUTF8(); *p != 0; ++p)
    {
        const auto c = (unsigned char) *p;
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                           || c == '/' || c == '-' || c == '.' || c == '_' || c == '~';
        if (plain)
            out += (juce::juce_wchar) c;
        else
            out << '%' << hex[c >> 4] << hex[c & 15];
    }
    return out;
}

#if JUCE_MAC || JUCE_WINDOWS
Result moveToTrash (const juce::File& file)
{
    if (file.moveToTrash())
        return { Outcome::moved, {}, {} };
    return { Outcome::failed, "Could not move " + file.getFullPathName() + " to the trash.", {} };
}
#else
namespace
{
juce::String errorText (int error) { return juce::String (std::strerror (error)); }

// Makes `folder` (and the folders it lies in) when missing, readable by the user only; true when it
// is a folder now.
bool ensureFolder (const juce::File& folder, juce::String& why)
{
    const auto path = folder.getFullPathName();
    // Missing parents are made first, recursively, and only when the parent itself is missing; the
    // root ends the recursion.
    if (! folder.isDirectory() && ! folder.isRoot() && ! folder.getParentDirectory().isDirectory()
        && ! ensureFolder (folder.getParentDirectory(), why))
        return false;
    // EEXIST is not an error here, since the path may already be there. That is why the stat below
    // checks that the path is a folder.
    if (::mkdir (path.toRawUTF8(), 0700) != 0 && errno != EEXIST)
    {
        why = "the trash folder " + path + " cannot be made (" + errorText (errno) + ")";
        return false;
    }
    struct stat st;
    if (::stat (path.toRawUTF8(), &st) != 0 || ! S_ISDIR (st.st_mode))
    {
        why = path + " is not a folder";
        return false;
    }
    return true;
}

juce::String deletionDate()
{
    const std::time_t now = std::time (nullptr);
    std::tm local {};
    localtime_r (&now, &local);
    char text[32] {};
    // Gives local time with no zone, in the form YYYY-MM-DDThh:mm:ss that the DeletionDate key
    // holds.
    std::strftime (text, sizeof (text), "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// Writes all of `text` to `fd` and syncs it.
bool writeAll (int fd, const juce::String& text)
{
    const char* data = text.toRawUTF8();
    size_t left = std::strlen (data);
    // write may take only part of the text, so the loop goes on from where it stopped. It retries
    // after EINTR and fails on an error or a zero-byte write.
    while (left > 0)
    {
        const auto n = ::write (fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        left -= (size_t) n;
    }
    // The sync happens before returning, so the info file is on disk before the file is moved
    // beside it.
    return ::fsync (fd) == 0;
}

// The name the n-th file of this name gets in the trash: "Lead.tavrelpreset", "Lead 2.tavrelpreset".
juce::String nameFor (const juce::File& file, int n)
{
    if (n == 1)
        return file.getFileName();
    // For example, n = 3 gives "Lead 3.tavrelpreset".
    return file.getFileNameWithoutExtension() + " " + juce::String (n) + file.getFileExtension();
}
} // namespace

Result moveToTrash (const juce::File& file)
{
    const auto source = file.getFullPathName();
    struct stat st;
    // lstat finds a link as a link, even one that points nowhere, and such a link is what gets
    // moved.
    if (::lstat (source.toRawUTF8(), &st) != 0)
        return { Outcome::failed, source + " is gone.", {} };

    const auto trash = homeTrash();
    juce::String why;
    if (! ensureFolder (trash, why)
        || ! ensureFolder (trash.getChildFile ("files"), why) || ! ensureFolder (trash.getChildFile ("info"), why))
        return { Outcome::noTrash, "There is no trash to move it to: " + why + ".", {} };

    const auto info = "[Trash Info]\nPath=" + encodePath (source) + "\nDeletionDate=" + deletionDate() + "\n";
    // Tries up to 9999 names before giving up.
    for (int n = 1; n < 10000; ++n)
    {
        const auto name = nameFor (file, n);
        const auto infoFile = trash.getChildFile ("info").getChildFile (name + ".trashinfo");
        const auto target = trash.getChildFile ("files").getChildFile (name);

        // The info file claims the name: whoever makes it first owns it.
        const int fd = ::open (infoFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        // Another file's info already has this name, so the next number is tried.
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return { Outcome::noTrash, "There is no trash to move it to: " + infoFile.getFullPathName() + " cannot be made ("
                                           + errorText (errno) + ").", {} };
        const bool written = writeAll (fd, info);
        ::close (fd);
        const auto unclaim = [&infoFile] { ::unlink (infoFile.getFullPathName().toRawUTF8()); };
        if (! written)
        {
            unclaim();
            return { Outcome::noTrash, "There is no trash to move it to: " + infoFile.getFullPathName() + " cannot be written.", {} };
        }
        // A file left in the trash without its info file keeps its name too.
        struct stat existing;
        // lstat counts even a dangling link under this name as taken.
        if (::lstat (target.getFullPathName().toRawUTF8(), &existing) == 0)
        {
            unclaim();
            continue;
        }
        if (::rename (source.toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
            return { Outcome::moved, {}, target };
        const int error = errno;
        unclaim();
        // rename cannot cross file systems, so a file on another one stays where it is and the
        // caller decides what to do with it.
        if (error == EXDEV)
            return { Outcome::noTrash, "It is on another drive than the trash (" + trash.getFullPathName() + ").", {} };
        return { Outcome::failed, "Could not move " + source + " to the trash (" + errorText (error) + ").", {} };
    }
    return { Outcome::noTrash, "The trash holds too many files of this name.", {} };
}
#endif
} // namespace trash
