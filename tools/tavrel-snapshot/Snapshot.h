#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "RenderTuning.h"

#include <iosfwd>

// tavrel-snapshot: the real editor on a real processor, painted into a PNG with no window on
// screen. Everything except main() lives here so that the tests can drive it.
namespace snapshot
{
struct Options
{
    int width = 1240, height = 830;
    juce::String preset;        // factory preset name or index; none: the state's own sound
    juce::File wavetable[2];    // audio files loaded as the oscillators' wavetables
    render::TuningOptions tuning; // --scl, --kbm
    bool chord = true;          // hold a chord while the ticks run
    int ticks = 45;             // 30 Hz editor ticks, with audio processed between them
    int tab = -1;               // display tab 0..4; -1 leaves the display's own first tab
    int scopeMode = -1;         // scope mode 0..3 stored before the editor is built; -1: none
    juce::File output;          // none: "tavrel-snapshot.png" in the working folder
    bool help = false;
    bool listPresets = false;
};

// Parses the command line (without the program name). Fails with a message naming the bad argument.
juce::Result parseArguments (const juce::StringArray& args, Options& out);

juce::String usage();

// Builds the processor and the editor as the options say, runs the ticks and paints the window.
juce::Result renderImage (const Options&, juce::Image& out);

// The whole tool: returns the process exit status (0 success, 1 render or file error, 2 bad usage).
int run (const juce::StringArray& args, std::ostream& out, std::ostream& err);
} // namespace snapshot
