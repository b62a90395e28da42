#include "SafeXml.h"

namespace safexml
{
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
