/*
 * Checks the UTF-8 validator and the file reader built on it. A table of byte strings with
 * expected verdicts drives isWellFormed and wellFormedLength. The second test writes one file into
 * a fresh temporary directory and reads it back through utf8text::readFile and
 * MidiLearn::readDefaults. It expects a leading byte-order mark to be dropped, and an over-long,
 * missing or oversize file to fail.
 */
#include <gtest/gtest.h>

#include "engine/MidiLearn.h"
#include "engine/Utf8Text.h"

#include <string>

// What counts as text: the shortest UTF-8 form of every code point, and nothing else.
TEST (Utf8Text, OnlyShortestFormsOfRealCodePointsAreText)
{
    // lengthWithoutCutEnd is -1 when any byte is malformed; for bytes cut short only at the end it
    // is the well-formed prefix, e.g. "ab" plus two of a three-byte sequence gives 2.
    struct Case { const char* what; std::string bytes; bool text; long long lengthWithoutCutEnd; };
    const Case cases[] {
        { "ASCII", "abc", true, 3 },
        { "two, three and four bytes", "\xc3\xa4\xe2\x99\xaa\xf0\x9f\x8e\xb9", true, 9 },
        { "empty", "", true, 0 },
        { "over-long 'r'", "a\xc1\xb2", false, -1 },
        { "over-long NUL", "\xc0\x80", false, -1 },
        { "over-long three bytes", "\xe0\x80\xaf", false, -1 },
        { "over-long four bytes", "\xf0\x80\x80\xaf", false, -1 },
        { "surrogate", "\xed\xa0\x80", false, -1 },
        { "above U+10FFFF", "\xf4\x90\x80\x80", false, -1 },
        { "five-byte lead", "\xf8\x88\x80\x80\x80", false, -1 },
        { "stray continuation", "a\x80", false, -1 },
        { "lead without continuation", "\xc3" "a", false, -1 },
        { "NUL", std::string ("a\0b", 3), false, -1 },
        { "cut at the end", "ab\xe2\x99", false, 2 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (utf8text::isWellFormed (c.bytes.data(), c.bytes.size()), c.text) << c.what;
        EXPECT_EQ (utf8text::wellFormedLength (c.bytes.data(), c.bytes.size()), c.lengthWithoutCutEnd) << c.what;
    }
}

// Small files of ours read as text only when they are text.
TEST (Utf8Text, FilesThatAreNotTextAreRefused)
{
    // The unique temporary name is turned into a directory so the file inside can keep its usual
    // name.
    const auto dir = juce::File::createTempFile ("utf8");
    ASSERT_TRUE (dir.createDirectory());
    const auto file = dir.getChildFile ("MIDI Learn.xml");

    const std::string good = "\xef\xbb\xbf<?xml version=\"1.0\"?><TavrelMidiLearn map=\"20=f_cut\"/>";
    ASSERT_TRUE (file.replaceWithData (good.data(), good.size()));
    juce::String text;
    EXPECT_TRUE (utf8text::readFile (file, 4096, text).wasOk());
    EXPECT_TRUE (text.startsWith ("<?xml")) << "the byte-order mark is dropped";
    EXPECT_EQ (MidiLearn::readDefaults (file), "20=f_cut");

    // Same document with an over-long two-byte attribute name, so the encoding is the only fault.
    const std::string overLong = "<?xml version=\"1.0\"?><TavrelMidiLearn map=\"20=f_cut\" n\xc1\xb2=\"1\"/>";
    ASSERT_TRUE (file.replaceWithData (overLong.data(), overLong.size()));
    // A sentinel shows that the failed read leaves the output string as it was.
    text = "untouched";
    EXPECT_TRUE (utf8text::readFile (file, 4096, text).failed());
    EXPECT_EQ (text, "untouched");
    // An unreadable file yields an empty map.
    EXPECT_EQ (MidiLearn::readDefaults (file), "");
    EXPECT_TRUE (utf8text::readFile (dir.getChildFile ("none.xml"), 4096, text).failed());
    // A 10-byte limit is below the file's size, so this read fails on size alone.
    EXPECT_TRUE (utf8text::readFile (file, 10, text).failed()) << "too large";
    dir.deleteRecursively();
}
