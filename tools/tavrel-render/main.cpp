#include "RenderJob.h"

#include <csignal>
#include <iostream>
#include <unistd.h>

// tavrel-render: renders MIDI through Tavrel Synth into a WAV file, offline.
int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // Ctrl-C finishes the current block and leaves no half-written file behind.
    std::signal (SIGINT, [] (int) { render::requestCancel(); });
    std::signal (SIGTERM, [] (int) { render::requestCancel(); });

    juce::ScopedJuceInitialiser_GUI juce;
    return render::run (args, std::cout, std::cerr, isatty (fileno (stderr)) != 0);
}
