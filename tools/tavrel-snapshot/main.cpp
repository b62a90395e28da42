#include "Snapshot.h"

#include <iostream>

// tavrel-snapshot: paints the editor into a PNG file.
int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    juce::ScopedJuceInitialiser_GUI juce;
    return snapshot::run (args, std::cout, std::cerr);
}
