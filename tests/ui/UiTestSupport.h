/*
 * Helpers for the editor tests. They set, read and find the default of parameters in their real
 * units through the processor's parameter tree. They build left-button mouse events and send drag
 * and double-click sequences straight to a component's handlers. GestureLog keeps a count per
 * parameter ID of the change gestures the host would see, so a test can check that they pair up.
 * The last two helpers paint a component into an image and write it out as PNG.
 */
#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/PluginProcessor.h"

#include <map>
#include <set>

namespace uitest
{
inline void setParam (TavrelSynthProcessor& p, const juce::String& id, float value)
{
    // ASSERT_NE in a void function returns at once, so an unknown ID fails the test and sets
    // nothing.
    auto* param = p.apvts.getParameter (id);
    ASSERT_NE (param, nullptr) << id;
    // The value is converted from real units to 0..1 first. No gesture begin or end surrounds the
    // change, so listeners see it the way they see host automation, not a user edit.
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

inline float raw (TavrelSynthProcessor& p, const juce::String& id)
{
    // Reads the atomic the audio side uses, already in real units, so a test can compare it with
    // the numbers it set.
    return p.apvts.getRawParameterValue (id)->load();
}

inline float defaultOf (TavrelSynthProcessor& p, const juce::String& id)
{
    auto* param = p.apvts.getParameter (id);
    // The default is stored normalised, so it is converted back to real units to compare with
    // raw().
    return param->convertFrom0to1 (param->getDefaultValue());
}

// A left-button mouse event on `c` at `pos`, pressed at `downPos`.
inline juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> pos, juce::Point<float> downPos,
                                    int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    // Event time and press time are both now, and the press counts as dragged exactly when pos
    // differs from downPos. Pressure is the default and orientation, rotation and tilt are zero.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos,
                             juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                             0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, downPos, now, clicks, pos != downPos);
}

// Press at `from`, drag to `to`, release there: the sequence a user's drag produces.
inline void drag (juce::Component& c, juce::Point<float> from, juce::Point<float> to)
{
    c.mouseDown (mouseEvent (c, from, from));
    // Both later events carry `from` as their press position, the way JUCE reports a drag that is
    // still held.
    c.mouseDrag (mouseEvent (c, to, from));
    c.mouseUp (mouseEvent (c, to, from));
}

// A double-click as JUCE delivers it: down, up, down, up, then the double-click.
inline void doubleClick (juce::Component& c, juce::Point<float> at)
{
    c.mouseDown (mouseEvent (c, at, at));
    c.mouseUp (mouseEvent (c, at, at));
    c.mouseDown (mouseEvent (c, at, at, 2));
    c.mouseUp (mouseEvent (c, at, at, 2));
    c.mouseDoubleClick (mouseEvent (c, at, at, 2));
}

// Records the change gestures the host would see, by parameter ID.
struct GestureLog : juce::AudioProcessorListener
{
    // Registers itself on construction and unregisters in the destructor, so a log must not
    // outlive its processor.
    explicit GestureLog (TavrelSynthProcessor& p) : processor (p) { processor.addListener (this); }
    ~GestureLog() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        const auto id = idOf (index);
        // Keeps every ID that ever began, even after its gesture ended, so a test can ask which
        // parameters were touched.
        begun.insert (id);
        // The count per ID rises on begin. A second begin before the end makes it 2 and marks
        // nesting.
        if (++open[id] > 1)
            nested = true;
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        // operator[] creates a missing entry at zero, so an end with no begin takes it to -1 and
        // is flagged.
        if (--open[idOf (index)] < 0)
            endedUnopened = true;
    }

    // Every begin has had its end, none ended without a begin, none opened twice.
    bool balanced() const
    {
        // A count left above zero is a gesture never ended.
        for (const auto& [id, n] : open)
            if (n != 0)
                return false;
        return ! nested && ! endedUnopened;
    }

    juce::String idOf (int index) const
    {
        // A parameter without an ID maps to the empty string, so all such parameters share one
        // count.
        auto* param = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]);
        return param != nullptr ? param->paramID : juce::String();
    }

    TavrelSynthProcessor& processor;
    std::set<juce::String> begun;
    std::map<juce::String, int> open;
    bool nested = false, endedUnopened = false;
};

inline juce::Image paintToImage (juce::Component& c)
{
    // The image starts cleared to transparent and is a software image, so its pixels can be read
    // back directly.
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}

inline void writePng (const juce::Image& image, const juce::String& path)
{
    juce::File file (path);
    // The file is deleted first because FileOutputStream appends to an existing file rather than
    // replacing it.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace uitest
