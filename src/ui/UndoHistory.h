#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>
#include <map>

class TavrelSynthProcessor;

// Undo and redo of what the user does in the editor. Every change the editor makes to a parameter
// is wrapped in a gesture (a knob drag, a lane drag, a combo choice, a button), so one gesture -
// however many parameters it moves together - is one step, named after the parameter. A preset
// load, an A/B toggle or COPY is one step too, restoring the whole state. Host automation never
// opens a gesture, so it is never recorded; a state the host loads clears the history.
//
// Message thread only. Nothing here runs on, or waits for, the audio thread: parameters are set
// the way the host sets them, and the audio thread reads them as it always does.
class UndoHistory : private juce::AudioProcessorParameter::Listener,
                    private juce::ValueTree::Listener,
                    public juce::KeyListener
{
public:
    static constexpr int minSteps = 128;

    explicit UndoHistory (TavrelSynthProcessor&);
    ~UndoHistory() override;

    // Runs `change` (which replaces the state: a preset load, an A/B toggle, COPY) as one step
    // called `name`.
    void recordWholeStateChange (const juce::String& name, const std::function<void()>& change);
    // Records, as one step called `name`, the change from `before` (the state as
    // getStateInformation gave it earlier) to the state now: changes made in several goes that
    // count once settled (presets auditioned in the browser, then one chosen).
    void recordWholeStateChangeSince (const juce::MemoryBlock& before, const juce::String& name);

    bool undo();
    bool redo();
    bool canUndo() const { return manager.canUndo(); }
    bool canRedo() const { return manager.canRedo(); }
    // "Undo Filter Cutoff", "Redo Load Preset"; empty when there is nothing to undo or redo.
    juce::String undoText() const;
    juce::String redoText() const;
    void clear();

    // True while the history itself changes the state (an undo, a redo, a recorded change), so
    // that the state's replacement is not taken for a host loading a project.
    bool isChangingState() const noexcept { return changingState > 0; }

    // Called after every undo, redo or clear.
    std::function<void()> onChange;

    // Ctrl+Z undoes; Ctrl+Shift+Z and Ctrl+Y redo (Cmd on a Mac).
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;

private:
    struct ParameterStep;
    struct WholeStateStep;
    friend struct ParameterStep;
    friend struct WholeStateStep;

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;
    void valueTreeRedirected (juce::ValueTree&) override;

    void restoreState (const juce::MemoryBlock&);
    void setParameters (const std::map<int, float>& values);
    void notify();

    TavrelSynthProcessor& processor;
    juce::UndoManager manager { 1 << 24, minSteps };

    // The gesture in progress: parameters by index with their values when it began.
    std::map<int, float> gestureStart;
    int openGestures = 0;
    int changingState = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (UndoHistory)
};
