#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

// Every XML file the synth reads (presets, the MIDI learn and editor defaults) comes from outside
// and may be damaged or hostile, so none of it reaches JUCE's own reader: that one recurses once
// per nesting level (a 500 KB file nested 50,000 deep overflows the stack), loops for ever on a
// processing instruction followed by text, and reads past the end after a cut character
// reference. Text is read here with expat, a streaming parser without recursion, into the same
// juce::XmlElement tree the callers know, built iteratively and within bounds:
//   - no document type declaration (and so no entities) and no processing instruction: files of
//     ours never have them;
//   - every '&' starts one of the five named references or a numeric one naming a real character;
//   - nesting deeper than Limits::maxDepth refuses the text;
//   - the tree keeps at most Limits::maxKeptElements elements and Limits::maxKeptBytes of names,
//     values and text, in document order; elements past either (and any element with more than
//     Limits::maxAttributes attributes) are still checked but not kept, with their contents, and
//     counted in Parsed::droppedElements. The root is always kept, or the text refused.
// Reading takes time linear in the text's length.
namespace safexml
{
struct Limits
{
    int maxDepth = 32;
    int maxKeptElements = 4096;
    size_t maxKeptBytes = (size_t) 12 << 20;
    int maxAttributes = 64;
};

struct Parsed
{
    std::unique_ptr<juce::XmlElement> root; // null when the text is refused
    juce::String error;                     // why it is refused, as a clause ("it is nested too deeply")
    bool cutShort = false;                  // refused because the text stops inside the document
    int droppedElements = 0;                // elements and runs of text read but not kept
};

// A whole document, as UTF-8 bytes (a byte-order mark and white space before the first '<' are
// skipped).
Parsed parse (const char* utf8, size_t numBytes, const Limits& limits = {});

// Only the root element's start tag, with its attributes and no children: for the head of a file
// read as a prefix. Refused when the prefix ends before the root's start tag does.
Parsed parseRootTag (const char* utf8, size_t numBytes, const Limits& limits = {});

// The document's root element, or null (with `error` set when given) for refused text.
std::unique_ptr<juce::XmlElement> parse (const juce::String& text, juce::String* error = nullptr);
} // namespace safexml
