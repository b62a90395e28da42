/*
 * Keeps the last chosen folder in a function-local static for this run, and offers it while it is
 * still a directory.
 */
#include "ChooserFolder.h"

namespace chooserfolder
{
namespace
{
juce::File& last()
{
    static juce::File folder;
    return folder;
}
} // namespace

juce::File start()
{
    const auto folder = last();
    return folder.isDirectory() ? folder : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

void remember (const juce::File& chosen)
{
    if (chosen != juce::File())
        last() = chosen.isDirectory() ? chosen : chosen.getParentDirectory();
}
} // namespace chooserfolder
