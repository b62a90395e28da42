#include "SafeXml.h"

#include <expat.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace safexml
{
namespace
{
enum class Reference
{
    broken,
    sound,
    // A numeric reference to a character XML cannot hold (say &#1;): the framework's old writer
    // wrote control characters that way and its reader took them, expat refuses them. Such a
    // character is dropped, as the writer now drops it.
    unholdable,
    // Cut short by the end of the text (which may be the end of a prefix).
    cut
};

bool holdableInXml (long code) noexcept
{
    return code == 0x9 || code == 0xa || code == 0xd || (code >= 0x20 && code <= 0xd7ff)
        || (code >= 0xe000 && code <= 0xfffd) || (code >= 0x10000 && code <= 0x10ffff);
}

// The reference starting at `p` (just after an '&'); `length` gets its length up to and with ';'.
Reference classify (const char* p, const char* end, size_t& length) noexcept
{
    for (const char* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
    {
        const size_t n = std::strlen (name), available = (size_t) (end - p);
        if (std::memcmp (p, name, std::min (n, available)) == 0)
        {
            length = n;
            return available >= n ? Reference::sound : Reference::cut;
        }
    }
    const char* q = p;
    if (q == end)
        return Reference::cut;
    if (*q++ != '#')
        return Reference::broken;
    const bool hex = q != end && *q == 'x';
    if (hex)
        ++q;
    long code = 0;
    int digits = 0;
    for (; q != end && *q != ';'; ++q)
    {
        const char c = *q;
        const int d = c >= '0' && c <= '9' ? c - '0'
                    : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                    : -1;
        if (d < 0 || ++digits > 7)
            return Reference::broken;
        code = code * (hex ? 16 : 10) + d;
    }
    if (q == end)
        return Reference::cut;
    if (digits == 0 || code <= 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        return Reference::broken;
    length = (size_t) (q + 1 - p);
    return holdableInXml (code) ? Reference::sound : Reference::unholdable;
}

// Checks every '&' (in one pass); when some reference names a character XML cannot hold, `cleaned`
// gets the text without those references. A reference cut by the end of a prefix is left to the
// parser, which stops before it or reports the prefix as cut short.
bool referencesAreSound (const char* text, size_t size, bool isPrefix, std::string& cleaned)
{
    const char* const end = text + size;
    const char* copiedUpTo = text;
    for (const char* p = text; (p = static_cast<const char*> (std::memchr (p, '&', (size_t) (end - p)))) != nullptr;)
    {
        size_t length = 0;
        const auto kind = classify (p + 1, end, length);
        if (kind == Reference::broken || (kind == Reference::cut && ! isPrefix))
            return false;
        if (kind == Reference::cut)
            break;
        if (kind == Reference::unholdable)
        {
            cleaned.append (copiedUpTo, p);
            copiedUpTo = p + 1 + length;
        }
        p += 1 + length;
    }
    if (copiedUpTo != text)
        cleaned.append (copiedUpTo, end);
    return true;
}

bool isXmlSpace (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

class TreeBuilder
{
public:
    TreeBuilder (const Limits& l, bool onlyRootTag) : limits (l), rootTagOnly (onlyRootTag)
    {
        parser = XML_ParserCreate ("UTF-8"); // whatever the declaration says: the bytes were checked as UTF-8
    }

    ~TreeBuilder()
    {
        if (parser != nullptr)
            XML_ParserFree (parser);
    }

    Parsed run (const char* text, size_t size)
    {
        Parsed out;
        if (parser == nullptr)
        {
            out.error = "there is not enough memory to read it";
            return out;
        }
        if (size > (size_t) INT_MAX)
        {
            out.error = "it is too large";
            return out;
        }
        XML_SetUserData (parser, this);
        XML_SetElementHandler (parser, onStart, onEnd);
        XML_SetCharacterDataHandler (parser, onText);
        XML_SetProcessingInstructionHandler (parser, onInstruction);
        XML_SetStartDoctypeDeclHandler (parser, onDoctype);
        XML_SetEntityDeclHandler (parser, onEntity);

        // One call for the whole text: fed in pieces, expat 2.5 scans a long token again for every
        // piece it spans.
        const auto status = XML_Parse (parser, text, (int) size, rootTagOnly ? XML_FALSE : XML_TRUE);
        const auto code = XML_GetErrorCode (parser);
        if (error.isNotEmpty())
        {
            out.error = error;
        }
        else if (rootTagOnly)
        {
            if (! rootTagRead)
            {
                out.cutShort = status != XML_STATUS_ERROR;
                out.error = out.cutShort ? "its root element's start tag is cut short" : describe (code);
            }
        }
        else if (status == XML_STATUS_ERROR || root == nullptr)
        {
            out.cutShort = code == XML_ERROR_NO_ELEMENTS || code == XML_ERROR_UNCLOSED_TOKEN || code == XML_ERROR_PARTIAL_CHAR
                        || code == XML_ERROR_UNCLOSED_CDATA_SECTION;
            out.error = describe (code);
        }

        if (out.error.isEmpty())
        {
            out.root = std::move (root);
            out.droppedElements = dropped;
        }
        return out;
    }

    // Whether a construct files of ours never hold was found (and refused).
    bool refusedMarkup() const noexcept { return markupFound; }

private:
    juce::String describe (XML_Error code) const
    {
        const auto where = " at line " + juce::String ((juce::int64) XML_GetCurrentLineNumber (parser)) + ", column "
                         + juce::String ((juce::int64) XML_GetCurrentColumnNumber (parser) + 1);
        if (code == XML_ERROR_NO_MEMORY)
            return "there is not enough memory to read it";
        if (code == XML_ERROR_NO_ELEMENTS || code == XML_ERROR_UNCLOSED_TOKEN || code == XML_ERROR_PARTIAL_CHAR
            || code == XML_ERROR_UNCLOSED_CDATA_SECTION)
            return juce::String ("it is cut short (") + XML_ErrorString (code) + where + ")";
        if (code == XML_ERROR_UNDEFINED_ENTITY || code == XML_ERROR_BAD_CHAR_REF || code == XML_ERROR_BINARY_ENTITY_REF)
            return "it holds a broken character reference" + where;
        return juce::String ("it is not valid XML (") + XML_ErrorString (code) + where + ")";
    }

    void refuse (const char* why)
    {
        if (error.isEmpty())
            error = why;
        stopped = true;
        XML_StopParser (parser, XML_FALSE);
    }

    void refuseMarkup (const char* why)
    {
        if (! stopped)
            markupFound = true;
        refuse (why);
    }

    void flushText()
    {
        if (pendingHasText && ! open.empty())
        {
            if (pendingTooLong || kept >= limits.maxKeptElements || keptBytes + pending.size() > limits.maxKeptBytes)
            {
                ++dropped;
            }
            else
            {
                open.back()->addChildElement (juce::XmlElement::createTextElement (juce::String::fromUTF8 (pending.data(), (int) pending.size())));
                ++kept;
                keptBytes += pending.size();
            }
        }
        pending.clear();
        pendingHasText = pendingTooLong = false;
    }

    static void XMLCALL onStart (void* data, const XML_Char* name, const XML_Char** attributes)
    {
        auto& b = *static_cast<TreeBuilder*> (data);
        if (b.stopped)
            return;
        if (++b.depth > b.limits.maxDepth)
            return b.refuse ("it is nested too deeply");
        if (b.skipFrom > 0)
            return;
        b.flushText();

        int count = 0;
        size_t bytes = std::strlen (name);
        for (auto** a = attributes; *a != nullptr; a += 2, ++count)
            bytes += std::strlen (a[0]) + std::strlen (a[1]);
        const bool fits = count <= b.limits.maxAttributes && b.kept < b.limits.maxKeptElements
                       && b.keptBytes + bytes <= b.limits.maxKeptBytes;
        if (! fits)
        {
            if (b.open.empty())
                return b.refuse ("its root element is too large");
            ++b.dropped;
            b.skipFrom = b.depth;
            return;
        }

        auto* e = new juce::XmlElement (juce::String::fromUTF8 (name));
        // Expat has refused repeated names already; each set still walks the element's few
        // attributes, which the attribute limit keeps short.
        for (auto** a = attributes; *a != nullptr; a += 2)
            e->setAttribute (juce::Identifier (juce::String::fromUTF8 (a[0])), juce::String::fromUTF8 (a[1]));
        ++b.kept;
        b.keptBytes += bytes;
        if (b.open.empty())
            b.root.reset (e);
        else
            b.open.back()->addChildElement (e);
        b.open.push_back (e);

        if (b.rootTagOnly)
        {
            b.rootTagRead = true;
            b.stopped = true;
            XML_StopParser (b.parser, XML_FALSE);
        }
    }

    static void XMLCALL onEnd (void* data, const XML_Char*)
    {
        auto& b = *static_cast<TreeBuilder*> (data);
        if (b.stopped)
            return;
        if (b.skipFrom > 0)
        {
            if (b.depth-- == b.skipFrom)
                b.skipFrom = 0;
            return;
        }
        b.flushText();
        b.open.pop_back();
        --b.depth;
    }

    static void XMLCALL onText (void* data, const XML_Char* s, int length)
    {
        auto& b = *static_cast<TreeBuilder*> (data);
        if (b.stopped || b.skipFrom > 0 || b.open.empty() || length <= 0)
            return;
        if (! b.pendingHasText)
            for (int i = 0; i < length && ! b.pendingHasText; ++i)
                b.pendingHasText = ! isXmlSpace (s[i]);
        if (b.pendingTooLong)
            return;
        if (b.keptBytes + b.pending.size() + (size_t) length > b.limits.maxKeptBytes)
        {
            b.pendingTooLong = true;
            std::string().swap (b.pending);
            return;
        }
        b.pending.append (s, (size_t) length);
    }

    static void XMLCALL onInstruction (void* data, const XML_Char*, const XML_Char*)
    {
        static_cast<TreeBuilder*> (data)->refuseMarkup ("it holds a processing instruction");
    }

    static void XMLCALL onDoctype (void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        static_cast<TreeBuilder*> (data)->refuseMarkup ("it declares a document type");
    }

    static void XMLCALL onEntity (void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                                  const XML_Char*, const XML_Char*)
    {
        static_cast<TreeBuilder*> (data)->refuseMarkup ("it declares a document type");
    }

    const Limits& limits;
    const bool rootTagOnly;
    XML_Parser parser = nullptr;
    std::unique_ptr<juce::XmlElement> root;
    std::vector<juce::XmlElement*> open; // the kept elements not yet closed, outermost first
    int depth = 0;
    int skipFrom = 0; // the depth of the dropped element being read through, 0 when none
    int kept = 0, dropped = 0;
    size_t keptBytes = 0;
    std::string pending; // text since the last tag
    bool pendingHasText = false, pendingTooLong = false;
    bool stopped = false, rootTagRead = false, markupFound = false;
    juce::String error;
};

Parsed read (const char* text, size_t size, const Limits& limits, bool rootTagOnly)
{
    if (text == nullptr)
        size = 0;
    if (size >= 3 && std::memcmp (text, "\xef\xbb\xbf", 3) == 0)
        text += 3, size -= 3;
    // White space before the XML declaration is an error to expat, but files with it were read.
    while (size > 0 && isXmlSpace (*text))
        ++text, --size;

    std::string cleaned;
    const bool sound = referencesAreSound (text, size, rootTagOnly, cleaned);
    if (sound && ! cleaned.empty())
        text = cleaned.data(), size = cleaned.size();
    TreeBuilder builder (limits, rootTagOnly);
    auto parsed = builder.run (text, size);
    // A document type declaration or processing instruction is the better reason, where there is one.
    if (! sound && ! builder.refusedMarkup())
    {
        parsed = {};
        parsed.error = "it holds a broken character reference";
    }
    return parsed;
}
} // namespace

Parsed parse (const char* utf8, size_t numBytes, const Limits& limits)
{
    return read (utf8, numBytes, limits, false);
}

Parsed parseRootTag (const char* utf8, size_t numBytes, const Limits& limits)
{
    return read (utf8, numBytes, limits, true);
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& text, juce::String* error)
{
    auto parsed = parse (text.toRawUTF8(), text.getNumBytesAsUTF8());
    if (parsed.root == nullptr && error != nullptr)
        *error = parsed.error;
    return std::move (parsed.root);
}
} // namespace safexml
