#pragma once

#include <juce_core/juce_core.h>

// XML text people can read and diff: UTF-8 written as it is (JUCE's own writer turns every
// character outside ASCII into a numeric reference), one element a line indented by two spaces.
// Only what XML requires is escaped: & < > " in attribute values (and tab, line feed and carriage
// return there, which a reader would turn into spaces), & < > in text. Control characters XML
// cannot hold at all, even as references, are dropped, and so are U+FFFE and U+FFFF.
// Written without recursion, however deep the tree.
namespace xmlwriter
{
// An XML declaration, then the tree.
juce::String toText (const juce::XmlElement& root);
} // namespace xmlwriter
