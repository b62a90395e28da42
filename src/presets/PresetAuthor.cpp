/*
 * Keeps the last author name in a text file inside the presets folder: reads at most 4095 bytes
 * and trims them, and writes by replacing the whole file.
 */
#include "PresetAuthor.h"

#include "../engine/AtomicFileWrite.h"
#include "../engine/Utf8Text.h"

namespace presetauthor
{
juce::String remembered (const juce::File& presetsFolder)
{
    juce::String author;
    utf8text::readFile (presetsFolder.getChildFile (fileName), 4095, author);
    return author.trim();
}

juce::Result remember (const juce::File& presetsFolder, const juce::String& author)
{
    return atomicwrite::replaceFile (presetsFolder.getChildFile (fileName), author.trim());
}
} // namespace presetauthor
