#pragma once

#include <juce_core/juce_core.h>

class ArgumentCursor;
class TavrelSynthProcessor;

// The renderer's microtuning options: --scl FILE and --kbm FILE play the sound in a Scala scale
// and keyboard mapping (either alone: the other is the standard one), as the editor's Tuning menu
// loads them; --save-state keeps them.
namespace render
{
struct TuningOptions
{
    juce::File scale, mapping;
    bool given() const { return scale != juce::File() || mapping != juce::File(); }
};

// Takes --scl or --kbm with its file: false for any other argument. `r` fails when the option has
// no file.
bool parseTuningArgument (const juce::String& arg, ArgumentCursor& cursor, TuningOptions& out, juce::Result& r);

// Loads the files into the processor; fails with the reader's message (the file and its line).
juce::Result applyTuning (TavrelSynthProcessor& processor, const TuningOptions& options);

// The options' lines for --help.
const char* tuningUsage();
} // namespace render
