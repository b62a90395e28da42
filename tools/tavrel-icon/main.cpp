#include "ui/LogoMark.h"

#include <iostream>

// tavrel-icon SIZE FILE: writes the application's icon, SIZE x SIZE pixels, as a PNG. The build
// runs it for the sizes the desktop entry's icon is installed at.
int main (int argc, char** argv)
{
    const int size = argc == 3 ? juce::String (argv[1]).getIntValue() : 0;
    if (size < 16 || size > 1024)
    {
        std::cerr << "usage: tavrel-icon SIZE FILE   (SIZE from 16 to 1024)\n";
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[2])));
    juce::TemporaryFile temp (file);
    {
        juce::FileOutputStream out (temp.getFile());
        if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (paintAppIcon (size), out))
        {
            std::cerr << "tavrel-icon: cannot write " << temp.getFile().getFullPathName() << "\n";
            return 1;
        }
    }
    if (! temp.overwriteTargetFileWithTemporary())
    {
        std::cerr << "tavrel-icon: cannot replace " << file.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}
