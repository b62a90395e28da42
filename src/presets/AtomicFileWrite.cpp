/*
 * Saves a file by writing it under a hidden temporary name in the target's folder and then
 * renaming it over the target. The target is replaced only after its new content has been written
 * and flushed without error. On any failure the temporary file is deleted, and the message names
 * the target.
 */
#include "AtomicFileWrite.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace atomicwrite
{
juce::Result replaceFile (const juce::File& target, const Producer& produce)
{
    const auto folder = target.getParentDirectory();
    const auto fail = [&target] (const juce::String& why)
    { return juce::Result::fail ("Could not save " + target.getFullPathName() + ": " + why); };

    if (! folder.isDirectory())
        return fail ("the folder " + folder.getFullPathName() + " does not exist");
    if (target.isDirectory())
        return fail ("a folder of that name is in the way");

    // Hidden and with its own extension, so that a crash leaves nothing a scan would list.
    const auto temp = folder.getChildFile ("." + target.getFileName() + "."
                                           + juce::String::toHexString (juce::Random().nextInt64()) + ".tmp");
    juce::String error;
    {
        juce::FileOutputStream out (temp);
        if (out.failedToOpen())
            return fail (out.getStatus().getErrorMessage().isNotEmpty() ? out.getStatus().getErrorMessage()
                                                                          : juce::String ("cannot create a file in the folder"));
        // A producer returns false to abandon the write.
        const bool produced = produce (out);
        out.flush(); // also asks the system to put it on the disk
        if (! produced)
            error = "the content could not be written";
        else if (out.getStatus().failed())
            error = out.getStatus().getErrorMessage();
    }

    if (error.isEmpty() && std::rename (temp.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        error = juce::String::fromUTF8 (std::strerror (errno));

    if (error.isNotEmpty())
    {
        temp.deleteFile();
        return fail (error);
    }
    return juce::Result::ok();
}

// Writes the text's UTF-8 bytes without a terminating zero.
juce::Result replaceFile (const juce::File& target, const juce::String& utf8Text)
{
    return replaceFile (target, [&utf8Text] (juce::OutputStream& out)
                        { return out.write (utf8Text.toRawUTF8(), utf8Text.getNumBytesAsUTF8()); });
}
} // namespace atomicwrite
