/*
 * Writes a whole buffer to a new hidden file beside the target, checks and syncs it, then renames
 * it over the target; also renames without replacing and sweeps up leftover temporary files. The
 * replaceFile overloads taking a Producer or text reduce to the byte overload. It creates the file
 * under a fresh random name, runs write, fstat, fchmod, fsync and close in that order, and renames
 * only if every step succeeded. Otherwise it unlinks the temporary file. isTemporaryName
 * recognises the names temporaryNameFor produces, so removeStaleTemporaries deletes only files of
 * that shape.
 */
#include "AtomicFileWrite.h"
#include "Utf8Text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace atomicwrite
{
namespace
{
juce::String describe (int error) { return juce::String::fromUTF8 (std::strerror (error)); }

// JUCE's FileOutputStream drops the result of its last buffer flush and reports no error for a
// short write, so a full disk would pass for a finished file. Plain write() with every return
// checked does not.
bool writeAll (int fd, const char* data, size_t size, int& error)
{
    // Writes in pieces of at most 1 MiB. A signal interruption is retried, any other error is
    // reported through `error`, and a write that accepts no bytes counts as a full disk, so the
    // loop cannot spin forever.
    size_t done = 0;
    while (done < size)
    {
        const auto n = ::write (fd, data + done, std::min<size_t> (size - done, (size_t) 1 << 20));
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        if (n == 0)
        {
            error = ENOSPC;
            return false;
        }
        done += (size_t) n;
    }
    return true;
}

juce::String temporaryNameFor (const juce::String& targetName)
{
    // Each thread seeds its own generator once. A 32-bit draw printed as "%08x" is always exactly
    // 8 hex digits, which fits hex[9] with its terminator.
    static thread_local std::mt19937 random { std::random_device {}() };
    char hex[9];
    std::snprintf (hex, sizeof (hex), "%08x", (unsigned) random());
    return "." + targetName + "." + juce::String (hex) + ".tmp";
}

// Best effort: a folder that cannot be synced still holds the renamed file.
void syncFolder (const juce::File& folder)
{
    const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        ::fsync (fd);
        ::close (fd);
    }
}
} // namespace

juce::Result replaceFile (const juce::File& target, const void* data, size_t numBytes)
{
    const auto folder = target.getParentDirectory();
    const auto fail = [&target] (const juce::String& why)
    { return juce::Result::fail ("Could not save " + target.getFullPathName() + ": " + why); };

    if (! folder.isDirectory())
        return fail ("the folder " + folder.getFullPathName() + " does not exist");
    if (target.isDirectory())
        return fail ("a folder of that name is in the way");

    // A replaced file keeps who may read and write it; a new one gets the usual 0666 less umask.
    struct stat old {};
    // Only an existing regular file counts as replaced. A new file is created 0600 and then given
    // the old mode, so no wider permissions are ever visible.
    const bool replacing = ::stat (target.getFullPathName().toRawUTF8(), &old) == 0 && S_ISREG (old.st_mode);

    juce::File temp;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt)
    {
        temp = folder.getChildFile (temporaryNameFor (target.getFileName()));
        fd = ::open (temp.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, replacing ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return fail ("cannot create a file in " + folder.getFullPathName() + " (" + describe (errno) + ")");

    juce::String error;
    int code = 0;
    struct stat written {};
    // Each step runs only if every earlier one succeeded, so `error` names the first failure.
    // EINVAL from fsync means the file system cannot sync this file, and that is not treated as a
    // failure.
    if (! writeAll (fd, static_cast<const char*> (data), numBytes, code))
        error = "the disk refused the data (" + describe (code) + ")";
    else if (::fstat (fd, &written) != 0 || written.st_size != (off_t) numBytes)
        error = "only part of the data reached the disk";
    else if (replacing && ::fchmod (fd, old.st_mode & 07777) != 0)
        error = "cannot give the new file the old one's permissions (" + describe (errno) + ")";
    else if (::fsync (fd) != 0 && errno != EINVAL)
        error = "the data could not be put on the disk (" + describe (errno) + ")";
    // close always runs, so the descriptor is released on every path. Its error counts only when
    // nothing failed before it, and not when it is EINTR.
    if (::close (fd) != 0 && error.isEmpty() && errno != EINTR)
        error = "the data could not be put on the disk (" + describe (errno) + ")";

    // The temporary file sits in the target's own folder, so this rename replaces the target in
    // one step.
    if (error.isEmpty() && std::rename (temp.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        error = "cannot put the new file in place (" + describe (errno) + ")";

    if (error.isNotEmpty())
    {
        ::unlink (temp.getFullPathName().toRawUTF8());
        return fail (error);
    }
    // Syncing the folder makes the rename itself durable.
    syncFolder (folder);
    return juce::Result::ok();
}

juce::Result replaceFile (const juce::File& target, const Producer& produce)
{
    // The content is built in memory first, so a Producer that fails never creates a temporary
    // file.
    juce::MemoryOutputStream content;
    if (! produce (content))
        return juce::Result::fail ("Could not save " + target.getFullPathName() + ": the content could not be written");
    return replaceFile (target, content.getData(), content.getDataSize());
}

juce::Result replaceFile (const juce::File& target, const juce::String& utf8Text)
{
    // getNumBytesAsUTF8 excludes the terminating zero, so the file holds just the text.
    return replaceFile (target, utf8Text.toRawUTF8(), utf8Text.getNumBytesAsUTF8());
}

juce::Result moveWithoutReplacing (const juce::File& from, const juce::File& to)
{
    const auto fromPath = from.getFullPathName().toRawUTF8();
    const auto toPath = to.getFullPathName().toRawUTF8();
    int result = ::renameat2 (AT_FDCWD, fromPath, AT_FDCWD, toPath, RENAME_NOREPLACE);
    // Where RENAME_NOREPLACE is unsupported, an existing destination, even a dangling link as
    // lstat sees it, is reported as EEXIST. Otherwise a plain rename is done.
    if (result != 0 && (errno == EINVAL || errno == ENOSYS))
    {
        // A file system that cannot promise "no replace" (some network and FUSE ones): look first.
        struct stat info {};
        if (::lstat (toPath, &info) == 0)
            errno = EEXIST;
        else
            result = std::rename (fromPath, toPath);
    }
    if (result != 0)
        return juce::Result::fail ("Could not rename " + from.getFullPathName() + " to " + to.getFileName() + ": "
                                   + (errno == EEXIST ? juce::String ("a file of that name is already there") : describe (errno)));
    syncFolder (to.getParentDirectory());
    // A move between folders changes both folders' entries, so both are synced.
    if (from.getParentDirectory() != to.getParentDirectory())
        syncFolder (from.getParentDirectory());
    return juce::Result::ok();
}

bool isTemporaryName (const juce::String& fileName)
{
    if (! fileName.startsWithChar ('.') || ! fileName.endsWith (".tmp"))
        return false;
    // Example: ".song.kbm.0a1b2c3d.tmp" loses ".tmp", its last dot is at 9, and "0a1b2c3d" is 8
    // hex digits, so it matches. A dot below 2 means there is no target name between the leading
    // dot and the random part.
    const auto stem = fileName.dropLastCharacters (4);
    const int dot = stem.lastIndexOfChar ('.');
    if (dot < 2)
        return false;
    const auto random = stem.substring (dot + 1);
    return random.length() >= 8 && random.length() <= 16 && random.containsOnly ("0123456789abcdefABCDEF");
}

int removeStaleTemporaries (const juce::File& folder, juce::Time olderThan)
{
    DIR* dir = ::opendir (folder.getFullPathName().toRawUTF8());
    if (dir == nullptr)
        return 0;
    int removed = 0;
    // Whole seconds, so a file counts as stale only if its modification second falls before the
    // cut-off.
    const auto limit = (time_t) (olderThan.toMilliseconds() / 1000);
    while (const auto* entry = ::readdir (dir))
    {
        // Names that are not well-formed UTF-8 are skipped, since a String made from them might
        // not lead back to the same file.
        if (! utf8text::isWellFormed (entry->d_name, std::strlen (entry->d_name)))
            continue;
        const auto name = juce::String::fromUTF8 (entry->d_name);
        if (! isTemporaryName (name))
            continue;
        const auto path = folder.getChildFile (name).getFullPathName();
        struct stat info {};
        // Only plain files of our own making: never through a link, never a folder.
        if (::lstat (path.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode) && info.st_mtime < limit
            && ::unlink (path.toRawUTF8()) == 0)
            ++removed;
    }
    ::closedir (dir);
    return removed;
}
} // namespace atomicwrite
