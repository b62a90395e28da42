/*
 * Walks the presets folder breadth first with POSIX stat and opendir, reads each preset file's
 * header into an Entry, and sorts the result by category, name and path. scanFolder drives the
 * walk. childrenOf lists each folder while drawing on one entry budget shared by the whole scan,
 * identify gives every folder and file a device and inode identity, and the seen set uses that
 * identity to visit each one once. Real folders are queued ahead of folders reached through links,
 * and files behind links wait until every folder has been walked. importFiles parses each file's
 * bytes and writes those same bytes into the folder.
 */
#include "UserPresetLibrary.h"

#include "../engine/Utf8Text.h"
#include "AtomicFileWrite.h"
#include "PresetFile.h"
#include "PresetName.h"
#include "UserPresetFolder.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <set>
#include <string>

#include <dirent.h>
#include <sys/stat.h>

namespace userlibrary
{
namespace
{
// Identity of a file system object apart from its path: two paths that reach the same file through
// a link give equal ids.
struct FileId
{
    dev_t device;
    ino_t inode;
    // Orders by device, then by inode, so that ids can be kept in a std::set.
    bool operator< (const FileId& o) const { return device != o.device ? device < o.device : inode < o.inode; }
};

// Uses stat, not lstat, so a link reports the id and kind of its target. A socket or similar
// object leaves both isFolder and isFile false.
bool identify (const juce::File& f, FileId& id, bool& isFolder, bool& isFile)
{
    struct stat info {};
    if (::stat (f.getFullPathName().toRawUTF8(), &info) != 0)
        return false; // gone, or a link to nowhere
    id = { info.st_dev, info.st_ino };
    isFolder = S_ISDIR (info.st_mode);
    isFile = S_ISREG (info.st_mode);
    return true;
}

// lstat looks at the entry itself rather than its target. A failed lstat also counts as "not a
// link".
bool isLink (const juce::File& f)
{
    struct stat info {};
    return ::lstat (f.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
}

// The visible entries of a folder (each with whether it is a link), real entries before links,
// each group in byte order.
std::vector<std::pair<juce::File, bool>> childrenOf (const juce::File& folder, int& budget)
{
    // The link flag comes first in each pair, so the sort at the end puts real entries (false)
    // before links (true), each group in the byte order of its names.
    std::vector<std::pair<bool, std::string>> names;
    if (DIR* dir = ::opendir (folder.getFullPathName().toRawUTF8()))
    {
        while (const auto* entry = ::readdir (dir))
        {
            // Short-circuit: hidden names never spend budget. With a budget of 2 and entries a, b,
            // c, the budget goes a→1, b→0, c→-1. So c is skipped, and the negative budget tells
            // the caller that something was left out.
            if (entry->d_name[0] == '.' || --budget < 0)
                continue; // hidden (and "." and ".."), or over the budget
            if (! utf8text::isWellFormed (entry->d_name, std::strlen (entry->d_name)))
                continue; // a name no juce::String can hold safely
            names.emplace_back (false, entry->d_name);
        }
        ::closedir (dir);
    }
    // Filled in after closedir, with one lstat per kept name.
    for (auto& [link, name] : names)
        link = isLink (folder.getChildFile (juce::String::fromUTF8 (name.c_str())));
    std::sort (names.begin(), names.end());
    std::vector<std::pair<juce::File, bool>> children;
    for (const auto& [link, name] : names)
        children.emplace_back (folder.getChildFile (juce::String::fromUTF8 (name.c_str())), link);
    return children;
}
} // namespace

// Reads only the header. out is left untouched when that fails.
bool readEntry (const juce::File& folder, const juce::File& file, Entry& out)
{
    presetfile::Preset header;
    if (presetfile::readHeader (file, header).failed())
        return false;
    out = { file, userfolder::relativePathOf (folder, file), header.name, header.category, header.author, header.comment };
    return true;
}

void sortEntries (std::vector<Entry>& entries)
{
    // indexOf gives -1 for a category that is not in the list, so such entries sort before every
    // known category.
    const auto& categories = presetfile::categories();
    std::stable_sort (entries.begin(), entries.end(), [&categories] (const Entry& a, const Entry& b)
    {
        const int ca = categories.indexOf (a.category), cb = categories.indexOf (b.category);
        if (ca != cb)
            return ca < cb;
        // Natural compare, so "Pad 2" comes before "Pad 10". Equal names fall back to the path,
        // which keeps the order independent of the order in which files were found.
        if (const int byName = a.name.compareNatural (b.name); byName != 0)
            return byName < 0;
        return a.relativePath < b.relativePath;
    });
}

// Returns an empty result with an empty cutShort when the root is missing or is not a directory
// after links are followed.
ScanResult scanFolder (const juce::File& folder, const ScanLimits& limits, const std::function<bool()>& shouldStop)
{
    ScanResult result;
    FileId rootId {};
    bool rootIsFolder = false, rootIsFile = false;
    if (! identify (folder, rootId, rootIsFolder, rootIsFile) || ! rootIsFolder)
        return result;

    // Folders reached without passing a link are walked first, then those behind links, and files
    // behind links are listed last, so that a preset is listed under its real path when it has one.
    struct Folder { juce::File file; int depth; };
    // Starts with the root, so a link that leads back to the root is never walked again.
    std::set<FileId> seen { rootId };
    std::deque<Folder> real { { folder, 0 } }, linked;
    std::vector<juce::File> deferred;
    // One budget for every childrenOf call in this scan. Once it is negative, every later folder
    // lists nothing.
    int budget = limits.maxEntries;
    juce::String tooDeep;
    const auto staleBefore = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (1);
    const juce::String extension (presetname::fileExtension);

    // Marks the file as seen before the preset limit is checked. A file already seen returns true
    // without being listed. Only reaching maxPresets returns false, and that stops the caller's
    // loop. Files whose header fails to read do not count toward the limit.
    const auto list = [&] (const juce::File& file, const FileId& id)
    {
        if (! seen.insert (id).second)
            return true;
        if ((int) result.entries.size() >= limits.maxPresets)
        {
            result.cutShort = "only the first " + juce::String (limits.maxPresets) + " presets were listed";
            return false;
        }
        if (Entry entry; readEntry (folder, file, entry))
            result.entries.push_back (std::move (entry));
        return true;
    };
    // Once any limit has filled cutShort this stays true, so limits end the loops too. shouldStop
    // is only polled while nothing else has cut the scan short.
    const auto stopped = [&]
    {
        if (result.cutShort.isEmpty() && shouldStop && shouldStop())
            result.cutShort = "the scan was stopped";
        return result.cutShort.isNotEmpty();
    };

    while ((! real.empty() || ! linked.empty()) && ! stopped())
    {
        // The linked queue is drained only when the real queue is empty. Folders found inside
        // linked folders also go to the linked queue, so real stays empty from then on.
        const bool behindLink = real.empty();
        auto& queue = behindLink ? linked : real;
        const auto here = queue.front();
        queue.pop_front();
        FileId id {};
        bool isFolder = false, isFile = false;
        // Real folders were already marked seen when they were queued. A linked folder is marked
        // when it is dequeued, so the first path to reach the front of the queue wins.
        if (behindLink && (! identify (here.file, id, isFolder, isFile) || ! seen.insert (id).second))
            continue;

        // Removes temporaries older than staleBefore (one minute) in every folder the walk enters.
        atomicwrite::removeStaleTemporaries (here.file, staleBefore);
        for (const auto& [child, isLink] : childrenOf (here.file, budget))
        {
            if (stopped())
                break;
            if (! identify (child, id, isFolder, isFile))
                continue; // gone since, or a link to nowhere
            if (isFolder)
            {
                // The root is depth 0. With maxDepth 1, the root's sub-folders are walked, their
                // own sub-folders are left out, and tooDeep is set.
                if (here.depth + 1 > limits.maxDepth)
                    tooDeep = "folders more than " + juce::String (limits.maxDepth) + " deep were left out";
                else if (behindLink || isLink)
                    linked.push_back ({ child, here.depth + 1 });
                else if (seen.insert (id).second)
                    real.push_back ({ child, here.depth + 1 });
            }
            else if (isFile && child.getFileName().endsWith (extension))
            {
                // Covers files inside linked folders and files that are links themselves. They are
                // listed only after all folders are walked, so the same file reached by a real
                // path has already claimed its id.
                if (behindLink || isLink)
                    deferred.push_back (child);
                else if (! list (child, id))
                    break;
            }
        }
        // A negative budget means childrenOf skipped entries somewhere in this folder or an
        // earlier one.
        if (budget < 0 && result.cutShort.isEmpty())
            result.cutShort = "only the first " + juce::String (limits.maxEntries) + " files and folders were looked at";
    }
    // list skips any id that is already in seen, so each deferred file that duplicates a listed
    // one adds nothing.
    for (const auto& file : deferred)
    {
        FileId id {};
        bool isFolder = false, isFile = false;
        if (stopped())
            break;
        if (identify (file, id, isFolder, isFile) && ! list (file, id))
            break;
    }
    // tooDeep is reported only when no other limit or stop cut the scan short.
    if (result.cutShort.isEmpty())
        result.cutShort = tooDeep;
    if (result.cutShort.isNotEmpty())
        juce::Logger::writeToLog ("Tavrel Synth: the presets folder " + folder.getFullPathName() + " was not listed in full: "
                                  + result.cutShort + ".");

    // The discovery order only decides which path a file is listed under, not where it appears in
    // the list.
    sortEntries (result.entries);
    return result;
}

// Default limits and no way to stop the scan.
std::vector<Entry> scan (const juce::File& folder) { return scanFolder (folder).entries; }

int indexOfPath (const std::vector<Entry>& entries, const juce::String& relativePath)
{
    // An empty path never matches, even an entry whose relativePath is empty.
    if (relativePath.isEmpty())
        return -1;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].relativePath == relativePath)
            return (int) i;
    return -1;
}

// The whole list is searched for an exact match before any case-insensitive match. With entries
// "pad" and "Pad", asking for "Pad" gives 1, not 0.
int indexOfName (const std::vector<Entry>& entries, const juce::String& name)
{
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].name == name)
            return (int) i;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].name.equalsIgnoreCase (name))
            return (int) i;
    return -1;
}

// Gives one outcome per input file, in the input order. Each outcome has either error or imported
// set.
std::vector<ImportOutcome> importFiles (const juce::Array<juce::File>& files, const juce::File& folder)
{
    std::vector<ImportOutcome> outcomes;
    for (const auto& source : files)
    {
        ImportOutcome outcome { source, {}, {} };
        // Checked and copied from the same bytes, so what lands in the folder is what was checked.
        presetfile::Preset preset;
        juce::MemoryBlock bytes;
        juce::Result read = juce::Result::ok();
        // The size is checked before loading, so an oversized file is never read into memory.
        if (! source.existsAsFile())
            read = juce::Result::fail (source.getFullPathName() + " cannot be read: there is no such file.");
        else if (source.getSize() > presetfile::maxFileBytes)
            read = juce::Result::fail (source.getFullPathName() + " is not a usable Tavrel Synth preset: it is larger than 64 MB.");
        else if (! source.loadFileAsData (bytes))
            read = juce::Result::fail (source.getFullPathName() + " cannot be read.");
        else
            read = presetfile::parse (bytes.getData(), bytes.getSize(), source.getFullPathName(), preset);

        if (read.failed())
        {
            outcome.error = read.getErrorMessage();
        }
        else if (source.isAChildOf (folder))
        {
            outcome.imported = source;
        }
        else if (const auto made = userfolder::ensureExists (folder); made.failed())
        {
            outcome.error = made.getErrorMessage();
        }
        else
        {
            // Named after the preset inside, so that a file renamed by a download ("preset (1).xml")
            // comes home under its own name.
            const auto wanted = presetname::fileFor (folder, preset.name);
            // When the wanted name is taken, JUCE picks an unused numbered variant of the same
            // base name, so no existing file is replaced.
            const auto target = wanted.exists() ? folder.getNonexistentChildFile (wanted.getFileNameWithoutExtension(),
                                                                                  presetname::fileExtension, true)
                                                : wanted;
            // Writes the already-parsed bytes rather than re-reading the source, which may have
            // changed in the meantime.
            const auto written = atomicwrite::replaceFile (target, [&bytes] (juce::OutputStream& out)
                                                           { return out.write (bytes.getData(), bytes.getSize()); });
            if (written.failed())
                outcome.error = written.getErrorMessage();
            else
                outcome.imported = target;
        }
        outcomes.push_back (outcome);
    }
    return outcomes;
}
} // namespace userlibrary
