#pragma once

#include <juce_core/juce_core.h>

#include "../dsp/UserWavetable.h"
#include "../dsp/WavetableFrames.h"

#include <memory>
#include <vector>

// Audio files read as wavetables: WAV and AIFF (16, 24 and 32-bit integer, 32-bit float) and
// FLAC, any number of channels mixed to mono, cut into frames as wtframes::cut describes.
//
// Refused, with a message that names the file: anything that is not one of those formats, an
// empty or truncated file, one over 64 MB, one holding NaN or infinite samples, and one with more
// than 256 frames. Not for the audio thread.
namespace wavetablefile
{
constexpr juce::int64 maxFileBytes = (juce::int64) 64 << 20;

struct Loaded
{
    std::vector<float> frames; // numFrames * 2048 samples, as imported (before band-limiting)
    int numFrames = 0;
    wtframes::Layout layout = wtframes::Layout::singleCycle;
    double sourceFrameSize = 0.0;
    juce::String name; // the file's name without its extension
};

// Reads and cuts a file.
juce::Result read (const juce::File& file, Loaded& out);

// The same from a file's bytes already in memory; `fileName` names it in messages and gives the
// table its name.
juce::Result readBytes (const void* data, size_t size, const juce::String& fileName, Loaded& out);

// Reads a file and builds its table (band-limited levels included).
juce::Result load (const juce::File& file, std::shared_ptr<const wt::UserTable>& table, juce::String& name);

// The frame size a WAV file's `clm ` chunk gives ("<!>N..."), or 0 when it has none. Only looks,
// never trusts: any damage reads as no chunk.
int clmFrameSize (const void* data, size_t size);

// Patterns for a file chooser: "*.wav;*.aif;*.aiff;*.flac".
juce::String fileWildcard();

// Whether a file's name says it is one of the readable formats (for drag and drop).
bool looksLikeAudioFile (const juce::String& path);
} // namespace wavetablefile
