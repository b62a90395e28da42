#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "ui/XDisplay.h"

// The plug-in's own window, opened through the built VST3 bundle the way a DAW opens it.
namespace
{
std::unique_ptr<juce::AudioPluginInstance> loadPlugin()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, TAVREL_VST3_PATH);
    if (types.size() != 1)
        return nullptr;
    juce::String error;
    return format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
}

void runMessageLoop (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

// Opens the editor in a window, lets it run, and closes it again; returns its size.
juce::Point<int> openAndClose (juce::AudioPluginInstance& plugin, std::function<void (juce::AudioProcessorEditor&)> whileOpen = {})
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
    if (editor == nullptr)
        return {};
    editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor->setVisible (true);
    runMessageLoop (300);
    if (whileOpen)
        whileOpen (*editor);
    const juce::Point<int> size { editor->getWidth(), editor->getHeight() };
    plugin.editorBeingDeleted (editor.get());
    editor.reset();
    runMessageLoop (30);
    return size;
}
} // namespace

TEST (HostedEditor, OpensAtItsDefaultSizeAndComesBackAtAStoredOne)
{
    if (! testsupport::hasDisplay())
        GTEST_SKIP() << "no display";
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());

    // The real window, not a generic parameter list.
    EXPECT_EQ (openAndClose (*plugin), juce::Point<int> (1240, 830));

    // The user enlarges the window; the project saved afterwards reopens at that size.
    openAndClose (*plugin, [] (juce::AudioProcessorEditor& editor)
    {
        editor.setSize (1500, 1000);
        runMessageLoop (400); // the plug-in's view follows the host's window asynchronously
    });
    juce::MemoryBlock state;
    plugin->getStateInformation (state);

    auto reloaded = loadPlugin();
    ASSERT_NE (reloaded, nullptr);
    reloaded->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (openAndClose (*reloaded), juce::Point<int> (1500, 1000));

    // Opened and closed again while audio runs, it leaves the plug-in working.
    reloaded->prepareToPlay (48000.0, 512);
    for (int i = 0; i < 3; ++i)
        openAndClose (*reloaded, [&reloaded] (juce::AudioProcessorEditor&)
        {
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
            for (int b = 0; b < 8; ++b, midi.clear())
                reloaded->processBlock (buffer, midi);
            EXPECT_GT (buffer.getMagnitude (0, 512), 0.0f);
        });
}

TEST (HostedEditor, FontLicencesTravelWithTheBundle)
{
    const juce::File bundle (TAVREL_VST3_PATH);
    const std::pair<const char*, const char*> files[] = { { "Inter-LICENSE.txt", "Open Font License" },
                                                          { "JetBrainsMono-LICENSE.txt", "JetBrains" },
                                                          { "Apache-2.0.txt", "TERMS AND CONDITIONS" } };
    for (const auto& [name, text] : files)
    {
        const auto licence = bundle.getChildFile ("Contents/Resources").getChildFile (name);
        EXPECT_TRUE (licence.existsAsFile()) << licence.getFullPathName();
        EXPECT_TRUE (licence.loadFileAsString().contains (text)) << name;
    }
}
