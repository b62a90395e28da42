#include <gtest/gtest.h>

#include "engine/PluginProcessor.h"

#include <atomic>
#include <thread>

// The processor's editor opened and closed again and again while an audio thread plays a chord:
// each tick and paint reads the output, transport and live values the audio thread is writing.
// Meant for ThreadSanitizer (tools/sanitize.sh), which sees every unsynchronised access to the
// shared values; kept short, since a full editor paint is slow under it.
TEST (EditorWithAudio, OpensTicksPaintsAndClosesRepeatedlyWhileAudioRuns)
{
    TavrelSynthProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    processor.midiLearn.onUserEdit = nullptr; // no defaults file from a test
    processor.midiLearn.setFromText ("20=f_cut;21=o1_pos");

    std::atomic<bool> stop { false }, finite { true };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        while (! stop)
        {
            juce::MidiBuffer midi;
            const int n = blocks.load();
            if (n % 200 == 0)
                for (int note : { 48, 55, 60, 63, 67 })
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            if (n % 200 == 150)
                for (int note : { 48, 55, 60, 63, 67 })
                    midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
            // Learned controllers (and the next learn) turning knobs the editor draws.
            for (int cc : { 20, 21, 22 })
                midi.addEvent (juce::MidiMessage::controllerEvent (1, cc, (n * 3 + cc) % 128), (n * 37) % 256);
            buffer.clear();
            processor.processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        finite = false;
            ++blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    for (int cycle = 0; cycle < 4; ++cycle)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        ASSERT_EQ (processor.getActiveEditor(), editor.get());
        juce::Image image (juce::Image::ARGB, juce::jmax (1, editor->getWidth()), juce::jmax (1, editor->getHeight()), true);
        if (cycle % 2 == 0)
            processor.midiLearn.startLearning ("f_res");
        else
            processor.midiLearn.forget ("f_res");
        for (int tick = 0; tick < 3; ++tick)
        {
            // Timer ticks, then a paint of everything they asked to repaint.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (40);
            juce::Graphics g (image);
            editor->paintEntireComponent (g, false);
        }
        editor.reset();
        EXPECT_EQ (processor.getActiveEditor(), nullptr);
    }

    stop = true;
    audio.join();
    EXPECT_GT (blocks.load(), 0);
    EXPECT_TRUE (finite.load());
}
