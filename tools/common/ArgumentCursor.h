#pragma once

#include <juce_core/juce_core.h>

// Walks the tools' command lines: each option takes its value either inline ("--ticks=30") or as
// the next argument ("--ticks 30").
class ArgumentCursor
{
public:
    explicit ArgumentCursor (const juce::StringArray& arguments) : args (arguments) {}

    // Moves to the next argument; false when there are none left.
    bool next()
    {
        if (++index >= args.size())
            return false;
        current = args[index];
        inlineValue = {};
        hasInlineValue = false;
        if (current.startsWith ("--") && current.containsChar ('='))
        {
            inlineValue = current.fromFirstOccurrenceOf ("=", false, false);
            current = current.upToFirstOccurrenceOf ("=", false, false);
            hasInlineValue = true;
        }
        return true;
    }

    // The current argument, without any inline value.
    const juce::String& argument() const noexcept { return current; }

    // The current option's value; false when the command line ends without one.
    bool value (juce::String& v)
    {
        if (hasInlineValue)
            v = inlineValue;
        else if (index + 1 < args.size())
            v = args[++index];
        else
            return false;
        return true;
    }

    // The current option's value as a file relative to the working directory.
    juce::Result file (juce::File& f)
    {
        juce::String text;
        if (! value (text) || text.isEmpty())
            return juce::Result::fail (current + " needs a file name");
        f = juce::File::getCurrentWorkingDirectory().getChildFile (text);
        return juce::Result::ok();
    }

private:
    const juce::StringArray& args;
    int index = -1;
    juce::String current, inlineValue;
    bool hasInlineValue = false;
};
