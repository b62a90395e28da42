#include "PresetFavourites.h"

#include "../engine/Utf8Text.h"
#include "AtomicFileWrite.h"

namespace
{
constexpr juce::int64 maxBytes = 4 * 1024 * 1024;
constexpr int maxKeyLength = 4096;
} // namespace

std::set<juce::String> PresetFavourites::parse (const void* data, size_t size)
{
    std::set<juce::String> result;
    if (data == nullptr || size == 0 || (juce::int64) size > maxBytes)
        return result;
    const auto* text = static_cast<const char*> (data);
    if (! utf8text::isWellFormed (text, size))
        return result;
    for (auto line : juce::StringArray::fromLines (juce::String::fromUTF8 (text, (int) size)))
    {
        line = line.trim();
        if (line.isNotEmpty() && line.length() <= maxKeyLength && ! line.containsChar (0))
            result.insert (line);
    }
    return result;
}

void PresetFavourites::load()
{
    keys.clear();
    if (! file.existsAsFile() || file.getSize() > maxBytes)
        return;
    juce::MemoryBlock bytes;
    if (file.loadFileAsData (bytes))
        keys = parse (bytes.getData(), bytes.getSize());
}

juce::Result PresetFavourites::save() const
{
    juce::String text;
    for (const auto& key : keys)
        text << key << "\n";
    if (! file.getParentDirectory().isDirectory())
        if (const auto made = file.getParentDirectory().createDirectory(); made.failed())
            return juce::Result::fail ("Could not save the favourites: " + made.getErrorMessage());
    return atomicwrite::replaceFile (file, text);
}

void PresetFavourites::toggle (const juce::String& key)
{
    if (! keys.erase (key))
        keys.insert (key);
}

void PresetFavourites::rename (const juce::String& oldKey, const juce::String& newKey)
{
    if (keys.erase (oldKey) > 0)
        keys.insert (newKey);
}
