// libFuzzer target for the MIDI learn defaults file (MIDI Learn.xml beside the user presets):
// every input is read as the file's text, and the mapping text it yields is applied to one
// long-lived processor. The target aborts when a mapping names a controller or parameter that
// does not exist, or when the mappings do not survive their own text; ASan catches the rest.

#include "engine/PluginProcessor.h"
#include "engine/Utf8Text.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
juce::ScopedJuceInitialiser_GUI* juceInit = nullptr;
TavrelSynthProcessor* proc = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    juceInit = new juce::ScopedJuceInitialiser_GUI();
    proc = new TavrelSynthProcessor();
    proc->midiLearn.onUserEdit = nullptr;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Text reaches MIDI learn only checked: through a saved state's checked strings or a file read
    // by utf8text::readFile.
    if (! utf8text::isWellFormed (data, size))
        return 0;
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) juce::jmin (size, (size_t) 1 << 20));
    for (const auto& mapText : { MidiLearn::parseDefaults (text), text })
    {
        proc->midiLearn.setFromText (mapText);
        const auto saved = proc->midiLearn.toText();
        for (int cc = 0; cc < MidiLearn::numControllers; ++cc)
        {
            const auto id = proc->midiLearn.parameterFor (cc);
            if (id.isNotEmpty() && proc->apvts.getParameter (id) == nullptr)
            {
                std::fprintf (stderr, "mapping to an unknown parameter\n");
                std::abort();
            }
        }
        proc->midiLearn.setFromText (saved);
        if (proc->midiLearn.toText() != saved)
        {
            std::fprintf (stderr, "mappings changed through their own text\n");
            std::abort();
        }
    }
    return 0;
}
