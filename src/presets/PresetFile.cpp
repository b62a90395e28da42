#include "PresetFile.h"

#include "../engine/ParameterTable.h"
#include "../engine/SafeXml.h"
#include "../engine/Utf8Text.h"
#include "AtomicFileWrite.h"
#include "FactoryPresets.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace presetfile
{
namespace
{
// Our own files are two levels deep; anything far deeper is not ours, and the XML parser recurses
// once per level, so a hostile file must not reach it.
constexpr int maxNesting = 32;

// Counts element nesting without parsing. Conservative: markup inside comments or CDATA can only
// make the count higher, never hide real depth.
bool nestsTooDeeply (const char* text, size_t size)
{
    int depth = 0;
    for (size_t i = 0; i + 1 < size; ++i)
    {
        if (text[i] != '<')
            continue;
        const char next = text[i + 1];
        if (next == '/')
            --depth;
        else if (next != '?' && next != '!')
        {
            // An element; a self-closing one ends in "/>" before the next '<' or '>'.
            size_t j = i + 1;
            while (j < size && text[j] != '>' && text[j] != '<')
                ++j;
            const bool selfClosing = j < size && text[j] == '>' && text[j - 1] == '/';
            if (! selfClosing && ++depth > maxNesting)
                return true;
        }
    }
    return false;
}

bool readNumber (const juce::String& text, double& out)
{
    const auto t = text.trim();
    if (t.isEmpty() || ! t.containsOnly ("0123456789+-.eE"))
        return false;
    const auto utf8 = t.toStdString();
    char* end = nullptr;
    out = std::strtod (utf8.c_str(), &end);
    return end == utf8.c_str() + utf8.size() && std::isfinite (out);
}

juce::Result refuse (const juce::String& sourceName, const juce::String& why)
{
    return juce::Result::fail (sourceName + " is not a usable Tavrel Synth preset: " + why + ".");
}
} // namespace

const juce::StringArray& categories()
{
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
    char buffer[32];
    for (int digits = 6; digits <= 9; ++digits)
    {
        std::snprintf (buffer, sizeof (buffer), "%.*g", digits, (double) v);
        if (std::strtof (buffer, nullptr) == v)
            break;
    }
    return juce::String (buffer);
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
        param->setAttribute ("value", formatValue (i < preset.values.size() ? preset.values[i] : specs[i].defaultValue));
    }
    for (const auto& extra : preset.extras)
        root.addChildElement (new juce::XmlElement (extra));

    juce::XmlElement::TextFormat format;
    format.newLineChars = "\n";
    format.lineWrapLength = 1 << 30; // one element a line, however long its comment
    return root.toString (format);
}

juce::Result parse (const void* data, size_t size, const juce::String& sourceName, Preset& out)
{
    if ((juce::int64) size > maxFileBytes)
        return refuse (sourceName, "it is larger than 64 MB");
    if (data == nullptr || size == 0)
        return refuse (sourceName, "it is empty");

    auto* bytes = static_cast<const char*> (data);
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
    if (nestsTooDeeply (bytes, size))
        return refuse (sourceName, "it is not XML in the preset format (nested too deeply)");

    const auto text = juce::String::fromUTF8 (bytes, (int) size);
    if (const auto why = safexml::whyRefused (text); why.isNotEmpty())
        return refuse (sourceName, why + ", which presets never do");

    juce::String parseError;
    const auto root = safexml::parse (text, &parseError);
    if (root == nullptr)
        return refuse (sourceName, "it is not valid XML, or it is cut short (" + parseError + ")");
    if (! root->hasTagName (rootTag))
        return refuse (sourceName, "its root element is <" + root->getTagName() + ">, not <" + rootTag + ">");
    // The parser forgives a file that stops inside its last closing tag; a preset that was cut off
    // must not pass for a whole one.
    const auto tail = text.trimEnd().replace (" ", "").replace ("\t", "").replace ("\n", "").replace ("\r", "").getLastCharacters (64);
    if (! tail.endsWith (juce::String ("</") + rootTag + ">") && ! (root->getNumChildElements() == 0 && tail.endsWith ("/>")))
        return refuse (sourceName, "it is cut short (it does not end with </" + juce::String (rootTag) + ">)");

    int format = 1;
    if (root->hasAttribute ("format"))
    {
        double f = 0.0;
        if (! readNumber (root->getStringAttribute ("format"), f) || f < 1.0 || f != std::floor (f) || f > 1.0e9)
            return refuse (sourceName, "its format \"" + root->getStringAttribute ("format") + "\" is not a version number");
        format = (int) f;
    }
    if (format > currentFormat)
        return juce::Result::fail (sourceName + " comes from a newer version of Tavrel Synth (preset format "
                                   + juce::String (format) + "); update Tavrel Synth to load it.");

    Preset p = defaultSound();
    const auto& specs = paramtable::all();

    p.name = root->getStringAttribute ("name").trim();
    if (p.name.isEmpty())
        p.name = juce::File::createFileWithoutCheckingPath (sourceName).getFileNameWithoutExtension();
    p.name = p.name.substring (0, 256);
    const auto category = root->getStringAttribute ("category").trim();
    p.category = categories().contains (category) ? categories()[categories().indexOf (category)] : juce::String (userCategory);
    p.author = root->getStringAttribute ("author");
    p.comment = root->getStringAttribute ("comment");

    for (auto* child : root->getChildIterator())
    {
        if (child->hasTagName ("PARAM"))
        {
            const auto id = child->getStringAttribute ("id");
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
            p.extras.push_back (*child);
        }
    }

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
    auto str = juce::String::fromUTF8 (text, (int) length);
    if (const auto why = safexml::whyRefused (str); why.isNotEmpty())
        return refuse (file.getFullPathName(), why);

    juce::XmlDocument doc (str);
    const auto root = doc.getDocumentElement (true);
    if (root == nullptr || ! root->hasTagName (rootTag))
        return refuse (file.getFullPathName(), "it is not XML in the preset format");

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
    return atomicwrite::replaceFile (file, toXmlText (preset));
}
} // namespace presetfile
