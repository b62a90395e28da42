/*
 * Reads and writes preset files as XML. The root element carries format, name, category, author
 * and comment attributes, with one PARAM child per parameter-table entry; any other child element
 * is carried along as an extra. parse checks size, NUL bytes, UTF-8 and XML shape under fixed
 * limits, then starts from defaultSound and overwrites values by parameter id, clamping each into
 * its range. readFile feeds parse the whole file, readHeader parses only the root tag of a prefix,
 * and writeFile serialises through toXmlText and replaces the file atomically. Numbers go through
 * from_chars and to_chars, so the process locale cannot change them.
 */
#include "PresetFile.h"

#include "../engine/ParameterTable.h"
#include "../engine/SafeXml.h"
#include "../engine/Utf8Text.h"
#include "../engine/XmlWriter.h"
#include "AtomicFileWrite.h"
#include "FactoryPresets.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace presetfile
{
namespace
{
// Our own files are two levels deep; anything far deeper is not ours. An element past the first few
// thousand, or past a few MB of attribute text, is not kept (a file of ours holds one element per
// parameter and at most two wavetables of up to 2.8 MB each).
safexml::Limits readingLimits()
{
    safexml::Limits limits;
    limits.maxDepth = 32;
    limits.maxKeptElements = 4096;
    // 12 << 20 is 12 × 1,048,576 = 12,582,912 bytes of kept attribute text.
    limits.maxKeptBytes = (size_t) 12 << 20;
    limits.maxAttributes = 64;
    return limits;
}

// A number in the C locale's form whatever the process's locale (a host may have set one that
// writes a decimal comma), with an optional leading '+'.
bool readNumber (const juce::String& text, double& out)
{
    const auto t = text.trim();
    // The character whitelist refuses "inf", "nan", hex and inner spaces before from_chars sees
    // the text.
    if (t.isEmpty() || ! t.containsOnly ("0123456789+-.eE"))
        return false;
    const auto* first = t.toRawUTF8();
    const auto* last = first + t.getNumBytesAsUTF8();
    // from_chars takes no leading '+', so one is skipped; "+" alone or "+-5" keeps it and then
    // fails to parse.
    if (*first == '+' && last - first > 1 && first[1] != '-')
        ++first;
    double v = 0.0;
    const auto [end, error] = std::from_chars (first, last, v);
    // Text left over after the number refuses it: "1.5.2" stops at the second '.'.
    if (end != last)
        return false;
    if (error == std::errc::result_out_of_range)
    {
        // Too small for a double reads as zero (as strtod has it); too large is no number.
        const auto e = t.indexOfAnyOf ("eE");
        // Only a negative exponent counts as underflow: "1e-400" reads as 0, while "1e400" and
        // "1e+400" are refused.
        if (e < 0 || ! t.substring (e + 1).trimCharactersAtStart ("+").startsWithChar ('-'))
            return false;
        v = 0.0;
    }
    else if (error != std::errc())
    {
        return false;
    }
    out = v;
    return std::isfinite (out);
}

juce::Result refuse (const juce::String& sourceName, const juce::String& why)
{
    return juce::Result::fail (sourceName + " is not a usable Tavrel Synth preset: " + why + ".");
}
} // namespace

const juce::StringArray& categories()
{
    // Built once on first use: the factory categories in their menu order, then the user category
    // last.
    static const juce::StringArray list = []
    {
        juce::StringArray l;
        for (const auto& [name, count] : presetCategories())
            l.add (name);
        l.add (userCategory);
        return l;
    }();
    return list;
}

Preset defaultSound()
{
    Preset p;
    for (const auto& spec : paramtable::all())
        p.values.push_back (spec.defaultValue);
    return p;
}

juce::String formatValue (float v)
{
    // The shortest text that reads back as this very float, in the C locale's form.
    char buffer[32];
    // to_chars without a precision gives the shortest text that reads back as the same float, e.g.
    // 0.1f becomes "0.1"; should it ever fail, "0" is written.
    const auto [end, error] = std::to_chars (buffer, buffer + sizeof (buffer), v);
    return error == std::errc() ? juce::String (buffer, (size_t) (end - buffer)) : juce::String ("0");
}

juce::String toXmlText (const Preset& preset)
{
    juce::XmlElement root (rootTag);
    root.setAttribute ("format", currentFormat);
    root.setAttribute ("name", preset.name);
    root.setAttribute ("category", preset.category);
    root.setAttribute ("author", preset.author);
    root.setAttribute ("comment", preset.comment);

    const auto& specs = paramtable::all();
    for (size_t i = 0; i < specs.size(); ++i)
    {
        auto* param = root.createNewChildElement ("PARAM");
        param->setAttribute ("id", specs[i].id);
        // Each PARAM is written with its id, so reading matches values by id and survives a
        // reordered table; a short value list is filled with defaults.
        param->setAttribute ("value", formatValue (i < preset.values.size() ? preset.values[i] : specs[i].defaultValue));
    }
    for (const auto& extra : preset.extras)
        root.addChildElement (new juce::XmlElement (extra));

    return xmlwriter::toText (root);
}

juce::Result parse (const void* data, size_t size, const juce::String& sourceName, Preset& out)
{
    // The size is checked before any byte is looked at.
    if ((juce::int64) size > maxFileBytes)
        return refuse (sourceName, "it is larger than 64 MB");
    if (data == nullptr || size == 0)
        return refuse (sourceName, "it is empty");

    auto* bytes = static_cast<const char*> (data);
    // A leading UTF-8 byte order mark is skipped, so a file saved with one still parses.
    if (size >= 3 && (juce::uint8) bytes[0] == 0xef && (juce::uint8) bytes[1] == 0xbb && (juce::uint8) bytes[2] == 0xbf)
    {
        bytes += 3;
        size -= 3;
    }
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] == 0)
            return refuse (sourceName, "it is not a text file");
    if (! utf8text::isWellFormed (bytes, size))
        return refuse (sourceName, "it is not UTF-8 text");

    const auto parsed = safexml::parse (bytes, size, readingLimits());
    if (parsed.root == nullptr)
    {
        // The reader's message is reworded by the kind of failure it names before it reaches the
        // user.
        if (parsed.error.contains ("nested"))
            return refuse (sourceName, "it is not XML in the preset format (" + parsed.error.fromFirstOccurrenceOf ("it is ", false, false) + ")");
        if (parsed.error.contains ("document type") || parsed.error.contains ("processing instruction"))
            return refuse (sourceName, parsed.error + ", which presets never do");
        return refuse (sourceName, parsed.error);
    }
    const auto& root = parsed.root;
    if (! root->hasTagName (rootTag))
        return refuse (sourceName, "its root element is <" + root->getTagName() + ">, not <" + rootTag + ">");

    // A file without a format attribute is read as format 1.
    int format = 1;
    if (root->hasAttribute ("format"))
    {
        double f = 0.0;
        // The format must be a whole number from 1 to 1e9: "2.5", "0" and "abc" are all refused.
        if (! readNumber (root->getStringAttribute ("format"), f) || f < 1.0 || f != std::floor (f) || f > 1.0e9)
            return refuse (sourceName, "its format \"" + root->getStringAttribute ("format") + "\" is not a version number");
        format = (int) f;
    }
    // A newer format gets its own message telling the user to update, not a generic refusal.
    if (format > currentFormat)
        return juce::Result::fail (sourceName + " comes from a newer version of Tavrel Synth (preset format "
                                   + juce::String (format) + "); update Tavrel Synth to load it.");

    // Starting from the defaults means every parameter the file does not mention keeps its default
    // value.
    Preset p = defaultSound();
    const auto& specs = paramtable::all();

    p.name = root->getStringAttribute ("name").trim();
    if (p.name.isEmpty())
        p.name = juce::File::createFileWithoutCheckingPath (sourceName).getFileNameWithoutExtension();
    p.name = p.name.substring (0, 256);
    const auto category = root->getStringAttribute ("category").trim();
    // The category must equal a known one after trimming, otherwise it becomes the user category;
    // the list's own string is kept rather than the file's.
    p.category = categories().contains (category) ? categories()[categories().indexOf (category)] : juce::String (userCategory);
    p.author = root->getStringAttribute ("author");
    p.comment = root->getStringAttribute ("comment");

    for (auto* child : root->getChildIterator())
    {
        if (child->hasTagName ("PARAM"))
        {
            const auto id = child->getStringAttribute ("id");
            // An unknown id is ignored; when an id appears twice, the later PARAM wins.
            for (size_t i = 0; i < specs.size(); ++i)
            {
                if (specs[i].id != id)
                    continue;
                double v = 0.0;
                if (readNumber (child->getStringAttribute ("value"), v))
                    p.values[i] = (float) juce::jlimit ((double) specs[i].start, (double) specs[i].end, v);
                else
                    p.values[i] = specs[i].defaultValue;
                break;
            }
        }
        else if (child->isTextElement())
        {
            continue;
        }
        else
        {
            // Any other element, such as a WAVETABLE, SOUND or EXPRESSION, is copied whole in
            // document order for applyPresetFile and others to read.
            p.extras.push_back (*child);
        }
    }

    if (parsed.droppedElements > 0)
        juce::Logger::writeToLog (sourceName + ": " + juce::String (parsed.droppedElements)
                                  + " elements beyond the first few thousand (or the first few MB) were skipped.");
    // out is assigned only on success, so a refused file leaves the caller's preset untouched.
    out = std::move (p);
    return juce::Result::ok();
}

juce::Result readFile (const juce::File& file, Preset& out)
{
    const auto name = file.getFullPathName();
    if (! file.existsAsFile())
        return juce::Result::fail (name + " cannot be read: " + (file.isDirectory() ? "it is a folder" : "there is no such file") + ".");
    if (file.getSize() > maxFileBytes)
        return refuse (name, "it is larger than 64 MB");

    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return juce::Result::fail (name + " cannot be read: " + in.getStatus().getErrorMessage() + ".");
    juce::MemoryBlock bytes;
    // One byte past the limit is enough to know a file grew beyond it since the check above.
    in.readIntoMemoryBlock (bytes, maxFileBytes + 1);
    return parse (bytes.getData(), bytes.getSize(), name, out);
}

juce::Result readHeader (const juce::File& file, Preset& out)
{
    // The attributes come first; a generous prefix holds them (a longer comment is cut off).
    constexpr int prefixBytes = 64 * 1024;
    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return juce::Result::fail (file.getFullPathName() + " cannot be read.");
    juce::MemoryBlock bytes;
    // A shorter file is read whole; a longer one is cut at the prefix size, and only the root tag
    // is parsed.
    in.readIntoMemoryBlock (bytes, prefixBytes);
    auto* text = static_cast<const char*> (bytes.getData());
    size_t size = bytes.getSize();
    if (size >= 3 && (juce::uint8) text[0] == 0xef && (juce::uint8) text[1] == 0xbb && (juce::uint8) text[2] == 0xbf)
    {
        text += 3;
        size -= 3;
    }
    for (size_t i = 0; i < size; ++i)
        if (text[i] == 0)
            return refuse (file.getFullPathName(), "it is not a text file");

    // A cut multi-byte character at the end of the prefix is dropped rather than misread.
    const auto length = utf8text::wellFormedLength (text, size);
    if (length < 0)
        return refuse (file.getFullPathName(), "it is not UTF-8 text");
    const auto parsed = safexml::parseRootTag (text, (size_t) length, readingLimits());
    const auto& root = parsed.root;
    if (root == nullptr)
        return refuse (file.getFullPathName(), parsed.error);
    if (! root->hasTagName (rootTag))
        return refuse (file.getFullPathName(), "it is not XML in the preset format");

    // Only the header fields are filled; values and extras stay empty, so this Preset cannot be
    // applied as a sound.
    Preset p;
    p.name = root->getStringAttribute ("name").trim().substring (0, 256);
    if (p.name.isEmpty())
        p.name = file.getFileNameWithoutExtension();
    const auto category = root->getStringAttribute ("category").trim();
    p.category = categories().contains (category) ? categories()[categories().indexOf (category)] : juce::String (userCategory);
    p.author = root->getStringAttribute ("author");
    p.comment = root->getStringAttribute ("comment");
    out = std::move (p);
    return juce::Result::ok();
}

juce::Result writeFile (const juce::File& file, const Preset& preset)
{
    // The file is replaced whole with the serialised text.
    return atomicwrite::replaceFile (file, toXmlText (preset));
}
} // namespace presetfile
