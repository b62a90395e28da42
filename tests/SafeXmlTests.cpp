/*
 * Tests safexml's reader, which replaces the framework's XML reader. For ordinary documents it
 * must build the same tree the framework built, and the writer's text must read back to that same
 * tree. It refuses malformed, hostile or oversized input with a message naming the problem, and
 * sets cutShort only when the input simply ends too early. Past its limits it keeps a bounded tree
 * and counts what it dropped, and parseRootTag reads only the root's start tag from a prefix of a
 * document.
 */
#include <gtest/gtest.h>

#include "engine/SafeXml.h"
#include "engine/XmlWriter.h"

#include <string>

namespace
{
// Passes the bytes and their length rather than a C string, with default Limits unless a test
// gives its own.
safexml::Parsed parseText (const std::string& text, const safexml::Limits& limits = {})
{
    return safexml::parse (text.data(), text.size(), limits);
}

// Counts e and every node reached through getFirstChildElement and getNextElement at any depth, so
// "<R/>" counts 1.
int countElements (const juce::XmlElement& e)
{
    int n = 1;
    for (auto* c = e.getFirstChildElement(); c != nullptr; c = c->getNextElement())
        n += countElements (*c);
    return n;
}

std::string repeated (const std::string& piece, int times)
{
    std::string s;
    // Reserving first matters for the 100000-piece and 50000-level inputs built below.
    s.reserve (piece.size() * (size_t) times);
    for (int i = 0; i < times; ++i)
        s += piece;
    return s;
}
} // namespace

// Callers read the same tree as from the framework's reader, for every kind of text a file of ours
// or a hand-edited one holds.
TEST (SafeXml, BuildsTheTreeTheFrameworkReaderBuilt)
{
    const char* documents[] {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<R a=\"1\" b=\"x &amp; y &lt;&gt;&quot;&apos; &#252;&#x65E5;\">\n  <P id=\"o1\" value=\"2\"/>\n</R>\n",
        "<R><!-- a comment --><A><B c=\"d\"/></A><A/></R>",
        "<R>some text<A/>more &amp; text<B><![CDATA[raw <text>]]></B></R>",
        "<R a='single' b=\"&#10;two&#9;lines&#13;\"/>",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><R name=\"Gr\xc3\xbc\xc3\x9f" "e \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xb9\"/>",
        "\xef\xbb\xbf<R/>",
        "  \n<?xml version=\"1.0\"?><R/>",
    };
    for (const char* text : documents)
    {
        const auto parsed = parseText (text);
        ASSERT_NE (parsed.root, nullptr) << text << ": " << parsed.error;
        EXPECT_EQ (parsed.droppedElements, 0);
        // The framework's reader gets the text without leading white space or a byte-order mark,
        // which decodes to U+FEFF; the last two documents begin with these.
        auto forFramework = juce::String::fromUTF8 (text).trimStart();
        if (forFramework[0] == 0xfeff)
            forFramework = forFramework.substring (1);
        const auto framework = juce::parseXML (forFramework);
        ASSERT_NE (framework, nullptr) << text;
        // Passing false makes attribute order part of the comparison.
        EXPECT_TRUE (parsed.root->isEquivalentTo (framework.get(), false)) << text << "\n" << parsed.root->toString().toStdString();
        // And the writer's text reads back as the same tree.
        const auto again = safexml::parse (xmlwriter::toText (*parsed.root));
        ASSERT_NE (again, nullptr) << text;
        EXPECT_TRUE (again->isEquivalentTo (parsed.root.get(), false)) << xmlwriter::toText (*parsed.root);
    }
}

TEST (SafeXml, RefusesWhatFilesOfOursNeverHold)
{
    // Forty levels that never close: the case expects the depth refusal with cutShort false, so
    // depth is checked before the end of input is reached.
    const std::string deep = "<R>" + repeated ("<a>", 40);
    struct Case { const char* what; std::string text; const char* says; bool cutShort; };
    const Case cases[] {
        { "empty", "", "cut short", true },
        { "not XML", "just some words", "not valid XML", false },
        { "cut in a tag", "<R><P id=\"x\" val", "cut short", true },
        { "unclosed root", "<R><P/>", "cut short", true },
        { "mismatched tags", "<R><A></B></R>", "not valid XML", false },
        { "text after the root", "<R/>junk", "not valid XML", false },
        { "document type", "<!DOCTYPE x [<!ENTITY a \"aaaa\">]><R n=\"&a;\"/>", "document type", false },
        { "processing instruction", "<R><?x?>b</R>", "processing instruction", false },
        { "reference cut at the end", "<R n=\"a\">&#x", "character reference", false },
        { "reference to no character", "<R n=\"&#x110000;\"/>", "character reference", false },
        { "reference to a surrogate", "<R n=\"&#55296;\"/>", "character reference", false },
        { "unknown entity", "<R n=\"&nbsp;\"/>", "character reference", false },
        { "nested too deeply", deep, "nested", false },
        { "'<' in an attribute (the framework's reader took it)", "<R a=\"</R>\"/>", "not valid XML", false },
        { "root too large", "<R " + repeated ("a", 100) + "=\"1\"/>", "too large", false },
    };
    safexml::Limits limits;
    // With only 64 kept bytes, a root with a 100-character attribute name is refused as too large,
    // because the root itself must always be kept.
    limits.maxKeptBytes = 64;
    for (const auto& c : cases)
    {
        const auto parsed = parseText (c.text, limits);
        EXPECT_EQ (parsed.root, nullptr) << c.what;
        EXPECT_TRUE (parsed.error.contains (c.says)) << c.what << ": " << parsed.error;
        // Only input that ends where more was needed counts as cut short; a reference cut at the
        // end is reported as a bad reference instead.
        EXPECT_EQ (parsed.cutShort, c.cutShort) << c.what;
    }
}

// The framework's reader recursed once per level: these overflowed the stack. Each hides its depth
// from a count of "<", "/>" and "</" in its own way.
TEST (SafeXml, HostileNestingIsRefusedWithoutRecursion)
{
    const std::pair<const char*, std::string> cases[] {
        { "plain", "<a>" },
        { "'/>' inside an attribute", "<a b=\"/>\">" },
        { "'</' inside a comment", "<a><!--</a>-->" },
        { "'</' inside an attribute", "<a b=\"&lt;/a>\">" },
    };
    for (const auto& [what, level] : cases)
    {
        // Fifty thousand levels of each pattern; every one must end in the depth refusal, not a
        // crash.
        const auto text = repeated (level, 50000);
        const auto parsed = parseText (text);
        EXPECT_EQ (parsed.root, nullptr) << what;
        EXPECT_TRUE (parsed.error.contains ("nested")) << what << ": " << parsed.error;
    }
}

// Elements past the limits are read through but not kept; the root always is.
TEST (SafeXml, KeepsOnlyABoundedTree)
{
    safexml::Limits limits;
    limits.maxKeptElements = 10;
    limits.maxKeptBytes = 1000;
    limits.maxAttributes = 3;

    // Worked numbers: the root plus three "<a><b/>text</a>" of three nodes each (a, b and the
    // text) fill the 10 kept nodes, so 100000 - 3 of the a elements are dropped.
    const auto many = parseText ("<R>" + repeated ("<a><b/>text</a>", 100000) + "</R>", limits);
    ASSERT_NE (many.root, nullptr) << many.error;
    EXPECT_EQ (countElements (*many.root), limits.maxKeptElements);
    EXPECT_EQ (many.root->getChildElement (0)->getAllSubText(), "text");
    EXPECT_EQ (many.droppedElements, 100000 - 3);

    // b has 4 attributes against a limit of 3, and c's 2000-byte value and d's 2000-byte text pass
    // the 1000 kept bytes. b and c are dropped whole, while d stays without its text, making the 3
    // drops.
    const auto wide = parseText (std::string ("<R><a p=\"1\"/><b a=\"1\" b=\"2\" c=\"3\" d=\"4\"/>")
                                 + "<c v=\"" + std::string (2000, 'v') + "\"/><d>" + std::string (2000, 't') + "</d><e/></R>",
                                 limits);
    ASSERT_NE (wide.root, nullptr) << wide.error;
    juce::StringArray tags;
    for (auto* c : wide.root->getChildIterator())
        tags.add (c->getTagName() + ":" + juce::String (c->getNumChildElements()));
    EXPECT_EQ (tags.joinIntoString (" "), "a:0 d:0 e:0") << "too many attributes, too long a value, too long a text";
    EXPECT_EQ (wide.droppedElements, 3);

    // Only white space between elements is never kept, however long.
    const auto spaces = parseText ("<R>" + std::string (1 << 20, ' ') + "<a/>" + std::string (1 << 20, '\n') + "</R>", limits);
    ASSERT_NE (spaces.root, nullptr);
    EXPECT_EQ (spaces.root->getNumChildElements(), 1);
    EXPECT_EQ (spaces.droppedElements, 0);
}

TEST (SafeXml, ReferencesToCharactersXmlCannotHoldAreDropped)
{
    // The framework's writer wrote control characters as references, and its reader took them.
    const auto parsed = parseText ("<R n=\"a&#1;b&#x1F;c&#xFFFE;d&#9;\">e&#8;f</R>");
    ASSERT_NE (parsed.root, nullptr) << parsed.error;
    // &#1;, &#x1F; and &#xFFFE; vanish while &#9; stays a tab; in the text, &#8; vanishes the same
    // way.
    EXPECT_EQ (parsed.root->getStringAttribute ("n"), "abcd\t");
    EXPECT_EQ (parsed.root->getAllSubText(), "ef");
}

TEST (SafeXml, ReadsTheRootTagOfAPrefix)
{
    const std::string whole = "<?xml version=\"1.0\"?>\n<R name=\"Gr&#252;n\" c=\"x\">\n  <P v=\"&amp;\"/>\n</R>\n";
    // Every prefix from the byte after the root's '>' to the whole document gives the root with
    // its attributes and no children.
    for (size_t cut = whole.find ('>', whole.find ("<R")) + 1; cut <= whole.size(); ++cut)
    {
        const auto parsed = safexml::parseRootTag (whole.data(), cut);
        ASSERT_NE (parsed.root, nullptr) << cut << ": " << parsed.error;
        EXPECT_EQ (parsed.root->getStringAttribute ("name"), juce::String::fromUTF8 ("Gr\xc3\xbcn"));
        EXPECT_EQ (parsed.root->getNumChildElements(), 0);
    }
    // A prefix ending inside the start tag gives no root and is flagged as cut short.
    const auto cutInTag = safexml::parseRootTag (whole.data(), whole.find ("c=\""));
    EXPECT_EQ (cutInTag.root, nullptr);
    EXPECT_TRUE (cutInTag.cutShort);
    const auto doctype = std::string ("<!DOCTYPE R><R/>");
    // A document type is refused here as well.
    EXPECT_EQ (safexml::parseRootTag (doctype.data(), doctype.size()).root, nullptr);
}
