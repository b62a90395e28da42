#pragma once

#include <gtest/gtest.h>

#include "engine/PluginProcessor.h"
#include "ui/PluginEditor.h"
#include "XDisplay.h"

#include <memory>

namespace uitest
{
inline void setParam (TavrelSynthProcessor& p, const char* id, float plainValue)
{
    auto* param = p.apvts.getParameter (id);
    ASSERT_NE (param, nullptr) << id;
    param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

inline float raw (TavrelSynthProcessor& p, const char* id) { return p.apvts.getRawParameterValue (id)->load(); }

inline void runMessageLoop (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

// Runs the message loop until `done` holds, for at most ten seconds: under the sanitizers on a busy
// machine a key or a preset load can take seconds to arrive, and a condition met returns at once.
template <typename Condition>
bool runMessageLoopUntil (Condition done)
{
    for (int i = 0; i < 500 && ! done(); ++i)
        runMessageLoop (20);
    return done();
}

// A processor as the plug-in or as the Standalone makes it (the Standalone plays at its own tempo
// and shows its tempo field).
inline std::unique_ptr<TavrelSynthProcessor> makeProcessor (bool standalone)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (standalone ? juce::AudioProcessor::wrapperType_Standalone
                                                             : juce::AudioProcessor::wrapperType_Undefined);
    auto processor = std::make_unique<TavrelSynthProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

// A processor and, on demand, its editor; the editor goes first.
struct EditorFixture : ::testing::Test
{
    TavrelSynthProcessor processor;
    std::unique_ptr<TavrelSynthEditor> editor;

    TavrelSynthEditor& open()
    {
        editor = std::make_unique<TavrelSynthEditor> (processor);
        return *editor;
    }

    void TearDown() override { editor.reset(); }

    juce::Image paintEditor() { return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f); }
};

// Pixels whose colour is near `c` (each channel within `tolerance`), in an area of an image.
inline int countNear (const juce::Image& image, juce::Colour c, int tolerance, juce::Rectangle<int> area = {})
{
    if (area.isEmpty())
        area = image.getBounds();
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            if (std::abs (p.getRed() - c.getRed()) <= tolerance && std::abs (p.getGreen() - c.getGreen()) <= tolerance
                && std::abs (p.getBlue() - c.getBlue()) <= tolerance)
                ++n;
        }
    return n;
}
} // namespace uitest
