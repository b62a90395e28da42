/*
 * Links --scl and --kbm to a processor. parseTuningArgument records the file paths while arguments
 * are read, and applyTuning loads them into the processor's tuning afterwards.
 */
#include "RenderTuning.h"
#include "ArgumentCursor.h"

#include "engine/PluginProcessor.h"

namespace render
{
bool parseTuningArgument (const juce::String& arg, ArgumentCursor& cursor, TuningOptions& out, juce::Result& r)
{
    // This returns true even when cursor.file fails, so the caller tries no other meaning for the
    // option and reports `r` instead.
    if (arg == "--scl")
        r = cursor.file (out.scale);
    else if (arg == "--kbm")
        r = cursor.file (out.mapping);
    else
        return false;
    return true;
}

juce::Result applyTuning (TavrelSynthProcessor& processor, const TuningOptions& options)
{
    // An empty File means the option was not given. The scale loads before the mapping, and if the
    // mapping then fails, the scale stays loaded.
    if (options.scale != juce::File())
        if (auto r = processor.tuning.loadScale (options.scale); r.failed())
            return r;
    if (options.mapping != juce::File())
        if (auto r = processor.tuning.loadMapping (options.mapping); r.failed())
            return r;
    return juce::Result::ok();
}

const char* tuningUsage()
{
    return "  --scl FILE             play in a Scala scale (.scl): degree 0 on middle C at\n"
           "                         261.6256 Hz, a key per degree, unless --kbm maps it\n"
           "  --kbm FILE             a Scala keyboard mapping (.kbm) for the scale (or for the\n"
           "                         standard one without --scl); both are kept by --save-state\n";
}
} // namespace render
