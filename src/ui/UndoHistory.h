#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

class TavrelSynthProcessor;

// Undo and redo of what the user does in the editor. Every change the editor makes to a parameter
// is wrapped in a gesture (a knob drag, a lane drag, a combo choice, a button), so one gesture -
// however many parameters it moves together - is one step, named after the parameter. A preset
// load, an A/B toggle or COPY is one step too, bringing back the whole sound: both snapshots and
// which one is active, but none of the instance's settings (MIDI learn, tempo, zoom and whatever
// else the state keeps outside the snapshots: see engine/StateParts.h). Host automation never
// opens a gesture, so it is never recorded; a state the host loads clears the history.
//
// The history holds at most maxBytes, dropping its oldest steps to stay within it. The big texts
// of the sounds it keeps (a user wavetable is a few MB) are held once however many steps hold
// the same text.
//
// Message thread only. Nothing here runs on, or waits for, the audio thread: parameters are set
// the way the host sets them, and the audio thread reads them as it always does.
class UndoHistory : private juce::AudioProcessorParameter::Listener,
                    private juce::ValueTree::Listener,
                    public juce::KeyListener
{
public:
    // At least this many steps are kept, unless together they hold more than maxBytes.
    static constexpr int minSteps = 128;
    static constexpr size_t maxBytes = (size_t) 64 << 20;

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
    bool canUndo() const { return nextStep > 0; }
    bool canRedo() const { return nextStep < steps.size(); }
    // "Undo Filter Cutoff", "Redo Load Preset"; empty when there is nothing to undo or redo.
    juce::String undoText() const;
    juce::String redoText() const;
    void clear();

    // About what the kept steps hold in memory, each shared text counted once.
    size_t heldBytes() const;
    // Lowers (or raises) the limit; tests use a small one.
    void setMaxBytes (size_t bytes);

    // True while the history itself changes the state (an undo, a redo, a recorded change), so
    // that the state's replacement is not taken for a host loading a project.
    bool isChangingState() const noexcept { return changingState > 0; }

    // Called after every undo, redo or clear.
    std::function<void()> onChange;

    // Ctrl+Z undoes; Ctrl+Shift+Z and Ctrl+Y redo (Cmd on a Mac).
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;

private:
    struct SharedText;
    struct Sound;
    struct Step;

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;
    void valueTreeRedirected (juce::ValueTree&) override;

    void addStep (std::unique_ptr<Step>);
    void apply (const Step&, bool forward);
    std::shared_ptr<const Sound> captureSound();
    std::shared_ptr<const Sound> soundOfState (const juce::MemoryBlock& state);
    // Records the change from `before` to the sound now as one step, unless nothing changed.
    void addWholeStateStep (const juce::String& name, std::shared_ptr<const Sound> before);
    std::shared_ptr<const SharedText> share (const juce::String& text);
    void shareTexts (juce::ValueTree node, Sound& into);
    void restoreSound (const Sound&);
    void setParameters (const std::map<int, float>& values);
    void dropOldStepsOverLimit();
    void forgetSteps();
    void notify();

    TavrelSynthProcessor& processor;
    std::vector<std::unique_ptr<Step>> steps; // oldest first
    size_t nextStep = 0;                      // steps before it are undone by undo()
    size_t byteLimit = maxBytes;
    // Every text too big to copy per step, by a hash of its bytes; an entry dies with the last
    // step that holds it.
    std::unordered_multimap<size_t, std::weak_ptr<const SharedText>> sharedTexts;

    // The gesture in progress: parameters by index with their values when it began.
    std::map<int, float> gestureStart;
    int openGestures = 0;
    int changingState = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (UndoHistory)
};
