#include "SafeXml.h"

#include <cstring>

namespace safexml
{
namespace
{
// Whether the text at `p` (just after an '&') is a reference the reader handles within bounds:
// one of the five named ones, or a numeric one naming a real character. The reader steps past
// the end of the text after a cut numeric reference ("&#x" at the very end).
bool isSoundReference (juce::String::CharPointerType p)
{
    for (const char* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        if (p.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (name), (int) std::strlen (name)) == 0)
            return true;
    if (*p != '#')
        return false;
    ++p;
    const bool hex = (*p == 'x' || *p == 'X');
    if (hex)
        ++p;
    juce::int64 code = 0;
    int digits = 0;
    for (; *p != ';'; ++p)
    {
        const int d = hex ? juce::CharacterFunctions::getHexDigitValue (*p) : (*p >= '0' && *p <= '9' ? (int) (*p - '0') : -1);
        if (d < 0 || ++digits > 7)
            return false;
        code = code * (hex ? 16 : 10) + d;
    }
    return digits > 0 && code > 0 && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
}
} // namespace

juce::String whyRefused (const juce::String& text)
{
    if (text.containsIgnoreCase ("<!DOCTYPE") || text.containsIgnoreCase ("<!ENTITY"))
        return "it declares a document type";

    // Only a leading XML declaration may use "<?".
    auto rest = text.trimStart();
    if (rest.startsWith ("<?xml"))
    {
        const int close = rest.indexOf ("?>");
        if (close < 0)
            return "its XML declaration is not closed";
        rest = rest.substring (close + 2);
    }
    if (rest.contains ("<?"))
        return "it holds a processing instruction";

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p == '&' && ! isSoundReference (p + 1))
            return "it holds a broken character reference";
    return {};
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& text, juce::String* error)
{
    if (const auto why = whyRefused (text); why.isNotEmpty())
    {
        if (error != nullptr)
            *error = why;
        return nullptr;
    }
    juce::XmlDocument doc (text);
    auto root = doc.getDocumentElement();
    if (root == nullptr && error != nullptr)
        *error = doc.getLastParseError().isNotEmpty() ? doc.getLastParseError() : juce::String ("no element");
    return root;
}
} // namespace safexml
