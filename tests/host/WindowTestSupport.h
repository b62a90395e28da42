#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ui/XDisplay.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

// What the window tests share: a display check, X errors made harmless, a look at a window's
// pixels through a connection of our own, and an audio thread that keeps a chord playing.

// The plug-in's own editor is in this tree once src/ui/PluginEditor.h exists; until then the
// processor opens the framework's generic editor, which has neither the default size, the resize
// limits nor any animation to check.
#if __has_include("../../src/ui/PluginEditor.h")
 #define TAVREL_OWN_EDITOR 1
#else
 #define TAVREL_OWN_EDITOR 0
#endif

namespace windowtest
{
constexpr int defaultWidth = 1240, defaultHeight = 830;
constexpr int minWidth = 1150, minHeight = 764, maxWidth = 2400, maxHeight = 1600;

using testsupport::hasDisplay;
using testsupport::ignoreXErrors;

// HOME pointed at an empty folder of its own for as long as it lives, so that what the user has
// installed in their home (plug-ins in ~/.lv2, settings) stays out of a test.
struct ScopedHome
{
    ScopedHome()
    {
        if (const char* old = std::getenv ("HOME"))
            previous = old;
        folder.getFile().createDirectory();
        setenv ("HOME", folder.getFile().getFullPathName().toRawUTF8(), 1);
    }
    ~ScopedHome()
    {
        if (previous.isNotEmpty())
            setenv ("HOME", previous.toRawUTF8(), 1);
        else
            unsetenv ("HOME");
    }

    juce::TemporaryFile folder;
    juce::String previous;
};

// The files of shared libraries mapped into this process whose file name is `fileName`.
inline juce::StringArray loadedLibrariesNamed (const juce::String& fileName)
{
    juce::StringArray paths;
    juce::StringArray lines;
    lines.addLines (juce::File ("/proc/self/maps").loadFileAsString());
    for (const auto& line : lines)
    {
        const int slash = line.indexOfChar ('/');
        if (slash < 0)
            continue;
        const auto path = line.substring (slash).trim();
        if (juce::File (path).getFileName() == fileName)
            paths.addIfNotAlreadyThere (path);
    }
    return paths;
}

inline void pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// A fingerprint of what the X server shows in a window, child windows (such as the plug-in's
// embedded view) included; 0 when it cannot be read.
inline juce::uint64 windowFingerprint (Window window)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return 0;
    juce::uint64 hash = 0;
    XWindowAttributes attributes {};
    if (XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable)
    {
        if (XImage* image = XGetImage (display, window, 0, 0, (unsigned) attributes.width,
                                       (unsigned) attributes.height, AllPlanes, ZPixmap))
        {
            hash = 1469598103934665603ull;
            const auto bytes = (size_t) image->bytes_per_line * (size_t) image->height;
            for (size_t i = 0; i < bytes; ++i)
                hash = (hash ^ (unsigned char) image->data[i]) * 1099511628211ull;
            XDestroyImage (image);
        }
    }
    XCloseDisplay (display);
    return hash;
}

// A host's audio thread: a five-note chord held and rendered block after block at about the
// pace of real time, for as long as the object lives. Every sample is checked to be finite.
class ChordThread
{
public:
    explicit ChordThread (juce::AudioProcessor& p) : processor (p)
    {
        thread = std::thread ([this] { run(); });
    }

    ~ChordThread()
    {
        stop = true;
        thread.join();
    }

    int blocksRendered() const { return blocks.load(); }
    bool allFinite() const { return ! nonFinite.load(); }
    float peak() const { return loudest.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, 512);
        while (! stop)
        {
            juce::MidiBuffer midi;
            if (blocks.load() == 0)
                for (int note : { 48, 55, 60, 63, 67 })
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            buffer.clear();
            processor.processBlock (buffer, midi);
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                {
                    const float s = buffer.getSample (c, i);
                    if (! std::isfinite (s))
                        nonFinite = true;
                    else if (std::abs (s) > loudest.load())
                        loudest = std::abs (s);
                }
            ++blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (8));
        }
    }

    juce::AudioProcessor& processor;
    std::atomic<bool> stop { false }, nonFinite { false };
    std::atomic<int> blocks { 0 };
    std::atomic<float> loudest { 0.0f };
    std::thread thread;
};
} // namespace windowtest
