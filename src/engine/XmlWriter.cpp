/*
 * Writes a JUCE XML tree as indented UTF-8 text. toText walks the tree with its own stack of open
 * elements. writeStartTag writes an element's name and attributes but leaves the tag unclosed, so
 * toText can end it with '>' or '/>'. writeEscaped writes each attribute value and each text
 * child. An element written right after text stays on that text's line, and its parent's closing
 * tag then starts a new line.
 */
#include "XmlWriter.h"

#include <vector>

namespace xmlwriter
{
namespace
{
// Works byte by byte on the UTF-8: every byte of a multi-byte character is 0x80 or above, so it is
// written untouched unless the bytes spell U+FFFE or U+FFFF; continue skips the byte's own write
// at the bottom.
void writeEscaped (juce::MemoryOutputStream& out, const juce::String& text, bool inAttribute)
{
    const auto* s = reinterpret_cast<const juce::uint8*> (text.toRawUTF8());
    for (; *s != 0; ++s)
    {
        const auto c = *s;
        switch (c)
        {
            case '&': out << "&amp;"; continue;
            case '<': out << "&lt;"; continue;
            case '>': out << "&gt;"; continue;
            case '"':
                if (inAttribute)
                {
                    out << "&quot;";
                    continue;
                }
                break;
            case '\t':
            case '\n':
                if (inAttribute)
                {
                    out << "&#" << (int) c << ";";
                    continue;
                }
                break;
            case '\r': out << "&#13;"; continue; // a reader turns a bare one into a line feed
            default:
                if (c < 0x20)
                    continue;
                // U+FFFE and U+FFFF are not characters to XML.
                if (c == 0xef && s[1] == 0xbf && (s[2] == 0xbe || s[2] == 0xbf))
                {
                    // Together with the loop's ++s this skips all three bytes; s[1] and s[2] stay
                    // inside the string, because the zero terminator ends the && test first.
                    s += 2;
                    continue;
                }
                break;
        }
        out.writeByte ((char) c);
    }
}

void writeStartTag (juce::MemoryOutputStream& out, const juce::XmlElement& e, int indent)
{
    out.writeRepeatedByte (' ', (size_t) indent);
    out << '<' << e.getTagName();
    for (int i = 0; i < e.getNumAttributes(); ++i)
    {
        out << ' ' << e.getAttributeName (i) << "=\"";
        writeEscaped (out, e.getAttributeValue (i), true);
        out << '"';
    }
}
} // namespace

juce::String toText (const juce::XmlElement& root)
{
    juce::MemoryOutputStream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n";

    struct Open
    {
        const juce::XmlElement* element;
        int indent;
        const juce::XmlElement* next; // the child to write next
        // True while the last thing written inside this element was text, so that its next child
        // or its closing tag continues that line.
        bool afterText;
    };
    std::vector<Open> open;

    // Text children are written inline, and an element right after text starts on its line.
    const auto start = [&] (const juce::XmlElement& e, int indent)
    {
        writeStartTag (out, e, indent);
        if (auto* first = e.getFirstChildElement())
        {
            out << '>';
            open.push_back ({ &e, indent, first, false });
        }
        else
        {
            out << "/>";
        }
    };

    if (root.isTextElement())
        writeEscaped (out, root.getText(), false);
    else
        start (root, 0);
    while (! open.empty())
    {
        auto& top = open.back();
        const auto* child = top.next;
        // Every child is done. For <a><b/>hi<c/></a> the output is "<a>", a new line, "
        // <b/>hi<c/>", a new line, then "</a>".
        if (child == nullptr)
        {
            if (! top.afterText)
            {
                out << '\n';
                out.writeRepeatedByte (' ', (size_t) top.indent);
            }
            out << "</" << top.element->getTagName() << '>';
            open.pop_back();
            continue;
        }
        top.next = child->getNextElement();
        if (child->isTextElement())
        {
            writeEscaped (out, child->getText(), false);
            top.afterText = true;
            continue;
        }
        // Indent 0 after text, so no spaces land in the middle of a line.
        const int indent = top.afterText ? 0 : top.indent + 2;
        if (! top.afterText)
            out << '\n';
        top.afterText = false;
        start (*child, indent); // may grow `open`: `top` is not used after this
    }
    out << '\n';
    return out.toUTF8();
}
} // namespace xmlwriter
