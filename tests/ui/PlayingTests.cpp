#include "EditorTestSupport.h"
#include "FakeInput.h"
#include "UiTestSupport.h"

#include <cmath>
#include <dlfcn.h>
#include <limits>
#include <vector>

using uitest::EditorFixture;
using uitest::runMessageLoop;
using uitest::runMessageLoopUntil;

namespace
{
// A processor prepared as a host prepares it, rendering blocks on the test's own thread.
struct PlayingFixture : EditorFixture
{
    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 512;

    PlayingFixture()
    {
        processor.setPlayConfigDetails (0, 2, rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
    }

    // Renders `samples` (whole blocks), with `midi` in the first block; returns the left channel.
    std::vector<float> render (int samples, juce::MidiBuffer midi = {})
    {
        std::vector<float> out;
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int done = 0; done < samples; done += blockSize)
        {
            processor.processBlock (buffer, midi);
            midi.clear();
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        }
        return out;
    }

    void set (const char* id, float value) { uitest::setParam (processor, id, value); }
};

// Frequency from the rising zero crossings of the last `n` samples.
double pitchOf (const std::vector<float>& x, int n)
{
    const int start = (int) x.size() - n;
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (int i = start + 1; i < (int) x.size(); ++i)
        if (x[(size_t) i - 1] < 0.0f && x[(size_t) i] >= 0.0f)
        {
            const double t = (i - 1) + (double) -x[(size_t) i - 1] / ((double) x[(size_t) i] - (double) x[(size_t) i - 1]);
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    return crossings < 2 ? 0.0 : (crossings - 1) * PlayingFixture::rate / (last - first);
}

juce::Point<float> centreOf (const juce::Component& c) { return c.getLocalBounds().toFloat().getCentre(); }

// The angles (degrees clockwise from twelve o'clock) at which the two pictures of a knob differ on
// the circle of its modulation arc: the arc itself, when one picture has it and the other not.
std::vector<int> arcAngles (const juce::Image& withArc, const juce::Image& without, LabeledKnob& knob)
{
    auto ring = knob.slider.ring();
    const auto centre = ring.centre + knob.slider.getPosition().toFloat();
    const float r = ring.radius + 4.0f;
    std::vector<int> angles;
    for (int degrees = -180; degrees < 180; ++degrees)
    {
        const float a = juce::degreesToRadians ((float) degrees);
        const int x = (int) std::floor (centre.x + r * std::sin (a)), y = (int) std::floor (centre.y - r * std::cos (a));
        const auto p = withArc.getPixelAt (x, y), q = without.getPixelAt (x, y);
        if (std::abs (p.getBrightness() - q.getBrightness()) > 0.15f)
            angles.push_back (degrees);
    }
    return angles;
}

// The end of the arc away from the knob's own value.
int arcEnd (const std::vector<int>& angles, LabeledKnob& knob)
{
    const auto params = knob.slider.getRotaryParameters();
    const float valueAngle = juce::radiansToDegrees (params.startAngleRadians
                                                      + (float) knob.slider.valueToProportionOfLength (knob.slider.getValue())
                                                            * (params.endAngleRadians - params.startAngleRadians));
    const float wrapped = valueAngle > 180.0f ? valueAngle - 360.0f : valueAngle;
    const int lo = angles.front(), hi = angles.back();
    return std::abs ((float) lo - wrapped) > std::abs ((float) hi - wrapped) ? lo : hi;
}
} // namespace

// LFO 2 routed to the cutoff sweeps the cutoff knob's second arc as the note plays: its end moves
// from one tick of the editor to the next. With nothing routed, a held note draws no second arc.
TEST_F (PlayingFixture, ModulatedKnobsShowTheLiveValueAsASecondArcThatFollowsTheSound)
{
    set ("f_cut", 900.0f);
    set ("lfo2_rate", 2.0f);
    set ("lfo2_sync", 0.0f);
    auto& e = open();
    const auto paintKnob = [&e] { return e.cutoff.createComponentSnapshot (e.cutoff.getLocalBounds(), true, 1.0f); };
    std::vector<KnobSlider*> movable { &e.display.warpKnob };
    for (const auto& k : e.liveKnobs)
        movable.push_back (k.slider);

    // Nothing plays: no arc anywhere.
    render (blockSize);
    e.timerCallback();
    const auto plain = paintKnob();
    for (auto* knob : movable)
        EXPECT_TRUE (std::isnan (knob->getModulatedValue())) << knob->getTitle();

    // A held note with nothing routed moves no knob.
    processor.keyboardState.noteOn (1, 60, 0.8f);
    render (4 * blockSize);
    e.timerCallback();
    for (auto* knob : movable)
        EXPECT_TRUE (std::isnan (knob->getModulatedValue())) << knob->getTitle();
    EXPECT_TRUE (arcAngles (paintKnob(), plain, e.cutoff).empty());

    // LFO 2 -> Cutoff: between ticks of the editor (1/30 s of sound each) the arc's end moves.
    set ("mm0_src", 3.0f);
    set ("mm0_dst", 5.0f);
    set ("mm0_amt", 100.0f);
    std::vector<int> ends;
    for (int tick = 0; tick < 4; ++tick)
    {
        render (1600);
        e.timerCallback();
        const auto image = paintKnob();
        if (tick == 0)
            uitest::writePng (image, "/tmp/tavrel-cutoff-arc.png");
        const auto angles = arcAngles (image, plain, e.cutoff);
        ASSERT_GT (angles.size(), 3u) << "tick " << tick;
        ends.push_back (arcEnd (angles, e.cutoff));
        const double live = e.cutoff.slider.getModulatedValue();
        EXPECT_NEAR (live, processor.params.liveCut.load(), 1.0e-3 * live);
    }
    for (size_t i = 1; i < ends.size(); ++i)
        EXPECT_GE (std::abs (ends[i] - ends[i - 1]), 3) << "tick " << i << ": the sweep must show";
    // Only the cutoff is moved.
    for (auto* knob : movable)
        if (knob != &e.cutoff.slider)
            EXPECT_TRUE (std::isnan (knob->getModulatedValue())) << knob->getTitle();

    // The note ends: the arc goes.
    processor.keyboardState.noteOff (1, 60, 0.0f);
    set ("a_rel", 1.0f);
    render (48000);
    e.timerCallback();
    EXPECT_TRUE (std::isnan (e.cutoff.slider.getModulatedValue()));
    EXPECT_TRUE (arcAngles (paintKnob(), plain, e.cutoff).empty());
}

// Each route a knob can be moved by reaches that knob's arc, in the knob's own units.
TEST_F (PlayingFixture, EveryRouteReachesTheKnobItMoves)
{
    struct Route
    {
        const char* param;
        float value;
        LabeledKnob* (*knob) (TavrelSynthEditor&);
        double expected; // the knob's live value with the note held (velocity 64, LFO 1 at its start)
    };
    // A slow LFO 1 square wave sits at +1 for its first half; the mod envelope holds 1 (sustain 100 %).
    set ("lfo_shape", 3.0f);
    set ("lfo_rate", 0.05f);
    set ("m_atk", 0.0f);
    set ("m_sus", 100.0f);
    set ("o1_pos", 20.0f);
    set ("f_cut", 1000.0f);
    set ("o2_on", 1.0f);
    set ("o2_level", 50.0f);
    const Route routes[] = {
        { "md_ep", 50.0f, [] (TavrelSynthEditor& e) { return &e.oscPos[0]; }, 70.0 },                // +0.5 of the position
        { "md_lc", 25.0f, [] (TavrelSynthEditor& e) { return &e.cutoff; }, 2000.0 },                 // one octave up
        { "vel_cut", 100.0f, [] (TavrelSynthEditor& e) { return &e.cutoff; }, 1000.0 * std::exp2 (-3.0 * (1.0 - 64.0 / 127.0)) },
    };
    auto& e = open();
    for (const auto& route : routes)
    {
        set (route.param, route.value);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 64, 0.5f), 0);
        render (8 * blockSize, midi);
        e.timerCallback();
        auto* knob = route.knob (e);
        EXPECT_NEAR (knob->slider.getModulatedValue(), route.expected, 0.01 * route.expected) << route.param;
        juce::MidiBuffer off;
        off.addEvent (juce::MidiMessage::noteOff (1, 64), 0);
        set (route.param, 0.0f);
        set ("a_rel", 1.0f);
        render (8 * blockSize, off);
    }

    // The matrix: Mod Env -> O2 Level (+50 %) and -> O1 Pitch (+24 * 0.25 = 6 semitones).
    set ("mm1_src", 1.0f);
    set ("mm1_dst", 8.0f);
    set ("mm1_amt", 50.0f);
    set ("mm2_src", 1.0f);
    set ("mm2_dst", 3.0f);
    set ("mm2_amt", 25.0f);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, 0.5f), 0);
    render (8 * blockSize, midi);
    e.timerCallback();
    EXPECT_NEAR (e.oscLevel[1].slider.getModulatedValue(), 75.0, 0.5);
    EXPECT_NEAR (e.oscSemi[0].slider.getModulatedValue(), 6.0, 0.05);
}

// The wheels beside the keyboard bend and modulate a held note as a hardware keyboard's wheels do:
// the bend moves the pitch by up to two semitones and springs back when let go; the mod wheel is
// controller 1, which a learned mapping hears too. A hardware mod wheel moves the one on screen.
TEST_F (PlayingFixture, WheelsPlayTheVoicesAsHardwareWheelsDo)
{
    // A plain sine an octave below the note: the sub oscillator alone, through an open filter.
    set ("o1_on", 0.0f);
    set ("o2_on", 0.0f);
    set ("sub", 100.0f);
    set ("noise", 0.0f);
    set ("glide", 0.0f);
    set ("f_cut", 20000.0f);
    set ("f_res", 0.0f);
    set ("a_atk", 0.0f);
    set ("a_sus", 100.0f);
    auto& e = open();

    processor.keyboardState.noteOn (1, 69, 1.0f);
    EXPECT_NEAR (pitchOf (render (9600), 4800), 220.0, 0.2);

    auto& bend = e.bendWheel;
    const auto from = centreOf (bend);
    bend.mouseDown (uitest::mouseEvent (bend, from, from));
    bend.mouseDrag (uitest::mouseEvent (bend, from.withY (from.y - 200.0f), from));
    EXPECT_EQ (bend.getValue(), 16383);
    EXPECT_NEAR (12.0 * std::log2 (pitchOf (render (9600), 4800) / 220.0), 2.0, 0.02) << "bent up a whole tone";

    bend.mouseDrag (uitest::mouseEvent (bend, from.withY (from.y + 200.0f), from));
    EXPECT_EQ (bend.getValue(), 0);
    EXPECT_NEAR (12.0 * std::log2 (pitchOf (render (9600), 4800) / 220.0), -2.0, 0.02) << "bent down a whole tone";

    bend.mouseUp (uitest::mouseEvent (bend, from.withY (from.y + 200.0f), from));
    EXPECT_EQ (bend.getValue(), 8192) << "springs back";
    EXPECT_NEAR (pitchOf (render (9600), 4800), 220.0, 0.2);

    // A new note starts where the wheel is, as with a hardware wheel.
    bend.mouseDown (uitest::mouseEvent (bend, from, from));
    bend.mouseDrag (uitest::mouseEvent (bend, from.withY (from.y - 200.0f), from));
    processor.keyboardState.noteOff (1, 69, 0.0f);
    processor.keyboardState.noteOn (1, 57, 1.0f);
    EXPECT_NEAR (12.0 * std::log2 (pitchOf (render (9600), 4800) / 110.0), 2.0, 0.02);
    bend.mouseUp (uitest::mouseEvent (bend, from.withY (from.y - 200.0f), from));

    // The mod wheel: controller 1 for the matrix and for a mapping of it.
    ASSERT_TRUE (processor.midiLearn.map (1, "f_res"));
    auto& mod = e.modWheel;
    const auto bottom = juce::Point<float> (from.x, (float) mod.getHeight() - 2.0f);
    mod.mouseDown (uitest::mouseEvent (mod, bottom, bottom));
    mod.mouseDrag (uitest::mouseEvent (mod, bottom.withY (bottom.y - mod.slotBounds().getHeight() * 0.5f), bottom));
    const int half = mod.getValue();
    EXPECT_NEAR (half, 64, 2);
    render (blockSize);
    EXPECT_NEAR (processor.params.modWheel.load(), (float) half / 127.0f, 1.0e-6f);
    EXPECT_NEAR (uitest::raw (processor, "f_res"), 100.0f * (float) half / 127.0f, 0.5f);
    mod.mouseUp (uitest::mouseEvent (mod, bottom.withY (bottom.y - 40.0f), bottom));
    EXPECT_EQ (mod.getValue(), half) << "the mod wheel stays where it is left";
    render (blockSize);
    EXPECT_NEAR (processor.params.modWheel.load(), (float) half / 127.0f, 1.0e-6f);

    // A hardware wheel's controller shows on the screen, and the screen's wheel does not undo it.
    juce::MidiBuffer hardware;
    hardware.addEvent (juce::MidiMessage::controllerEvent (3, 1, 20), 0);
    render (blockSize, hardware);
    e.timerCallback();
    EXPECT_EQ (mod.getValue(), 20);
    render (blockSize);
    EXPECT_NEAR (processor.params.modWheel.load(), 20.0f / 127.0f, 1.0e-6f);
}

// The Standalone has no host tempo: it shows a tempo field beside the keyboard that sets the tempo
// the synced LFOs and the delay follow. A plug-in never shows it, and keeps its host's tempo.
TEST (PlayingTempo, OnlyTheStandaloneShowsItsTempoFieldAndPlaysAtIt)
{
    struct Rig
    {
        explicit Rig (bool standalone)
        {
            processor = uitest::makeProcessor (standalone);
            processor->setPlayConfigDetails (0, 2, 48000.0, 256);
            processor->prepareToPlay (48000.0, 256);
            editor = std::make_unique<TavrelSynthEditor> (*processor);
        }
        ~Rig() { editor.reset(); }
        float tempoAfterABlock()
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            processor->processBlock (buffer, midi);
            return processor->params.hostBpm.load();
        }
        std::unique_ptr<TavrelSynthProcessor> processor;
        std::unique_ptr<TavrelSynthEditor> editor;
    };

    {
        Rig plugin (false);
        EXPECT_FALSE (plugin.editor->tempoField.isVisible());
        EXPECT_TRUE (plugin.editor->tempoArea.isEmpty());
        EXPECT_EQ (plugin.editor->keyboard.getX(), plugin.editor->modWheel.getRight() + 8);
        plugin.processor->ownTempo = 150.0f;
        EXPECT_FLOAT_EQ (plugin.tempoAfterABlock(), 120.0f) << "a plug-in keeps the host's (last) tempo";
    }

    Rig app (true);
    auto& field = app.editor->tempoField;
    ASSERT_TRUE (field.isVisible());
    EXPECT_DOUBLE_EQ (field.getValue(), 120.0);
    EXPECT_FLOAT_EQ (app.tempoAfterABlock(), 120.0f);
    EXPECT_EQ (field.getX(), app.editor->modWheel.getRight() + 8);
    EXPECT_EQ (app.editor->keyboard.getX(), field.getRight() + 8);
    EXPECT_TRUE (field.getTooltip().isNotEmpty());
    app.editor->setSize (TavrelSynthEditor::minWidth, TavrelSynthEditor::minHeight);
    uitest::writePng (app.editor->createComponentSnapshot (app.editor->getLocalBounds(), true, 1.0f), "/tmp/tavrel-standalone.png");

    // A drag up of 30 px: 30 BPM faster, from where it was (a press never jumps).
    const auto at = centreOf (field);
    field.mouseDown (uitest::mouseEvent (field, at, at));
    EXPECT_DOUBLE_EQ (field.getValue(), 120.0);
    field.mouseDrag (uitest::mouseEvent (field, at.withY (at.y - 30.0f), at));
    field.mouseUp (uitest::mouseEvent (field, at.withY (at.y - 30.0f), at));
    EXPECT_NEAR (field.getValue(), 150.0, 0.05);
    EXPECT_NEAR (app.tempoAfterABlock(), 150.0f, 0.05f);

    // A click on the number opens it for typing (off screen a click finds nothing under it, so
    // the test opens it as the click would).
    juce::Label* number = nullptr;
    for (auto* child : field.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            number = label;
    ASSERT_NE (number, nullptr);
    EXPECT_TRUE (number->isEditableOnSingleClick());
    number->showEditor();
    auto* typing = number->getCurrentTextEditor();
    ASSERT_NE (typing, nullptr);
    typing->setText ("98", false);
    typing->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (runMessageLoopUntil ([&field] { return std::abs (field.getValue() - 98.0) < 0.05; })) << field.getValue();
    EXPECT_NEAR (app.tempoAfterABlock(), 98.0f, 0.05f);
    field.setValue (150.0, juce::sendNotificationSync);

    // A play head answering what the test sets.
    struct Head : juce::AudioPlayHead
    {
        PositionInfo info;
        juce::Optional<PositionInfo> getPosition() const override { return info; }
    } times, withTempo;
    // The audio player's play head gives times but no tempo: the field's tempo stands.
    times.info.setTimeInSamples (4800);
    app.processor->setPlayHead (&times);
    EXPECT_NEAR (app.tempoAfterABlock(), 150.0f, 0.05f);
    // A play head that does report a tempo wins.
    withTempo.info.setBpm (90.0);
    app.processor->setPlayHead (&withTempo);
    EXPECT_FLOAT_EQ (app.tempoAfterABlock(), 90.0f);
    app.processor->setPlayHead (nullptr);
    EXPECT_NEAR (app.tempoAfterABlock(), 150.0f, 0.05f);

    // Typed values keep to 20..400; the tempo is kept with the Standalone's state.
    field.setValue (1000.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (app.processor->ownTempo.load(), 400.0f);
    field.setValue (96.5, juce::sendNotificationSync);
    juce::MemoryBlock state;
    app.processor->getStateInformation (state);
    Rig reopened (true);
    reopened.processor->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_FLOAT_EQ (reopened.processor->ownTempo.load(), 96.5f);
    reopened.editor->timerCallback();
    EXPECT_DOUBLE_EQ (reopened.editor->tempoField.getValue(), 96.5);
    EXPECT_FLOAT_EQ (reopened.tempoAfterABlock(), 96.5f);
}

namespace
{
using testsupport::FakeInput;

struct PlayingWindow : PlayingFixture
{
};
} // namespace

// Clicking a knob gives it the keyboard focus (its arrow keys), yet the letter keys still play the
// on-screen keyboard; a text field being typed into keeps its keys.
TEST_F (PlayingWindow, ComputerKeysPlayNotesAfterAKnobWasClicked)
{
    if (! testsupport::hasDisplay())
        GTEST_SKIP() << "no display";
    FakeInput input;
    if (! input.usable())
        GTEST_SKIP() << "no XTest";

    auto& e = open();
    e.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    e.setVisible (true);
    e.toFront (true);
    ASSERT_TRUE (runMessageLoopUntil ([&e] { return e.getPeer() != nullptr && e.isShowing(); }));
    runMessageLoop (100);

    const int note = 72; // the key A plays the C of the keyboard's key octave
    auto& state = processor.keyboardState;
    const auto noteOn = [&state, note] { return state.isNoteOnForChannels (0xffff, note); };

    // A click sent before the X server has the window mapped lands on the root window (seen on a
    // slow sanitizer run), so the first click is repeated until the knob holds the focus.
    bool focused = false;
    for (int attempt = 0; attempt < 5 && ! focused; ++attempt)
    {
        input.click (e.cutoff.slider);
        focused = runMessageLoopUntil ([&e] { return e.cutoff.slider.hasKeyboardFocus (false); });
    }
    ASSERT_TRUE (focused);
    const double before = e.cutoff.slider.getValue();

    input.key ('a', true);
    EXPECT_TRUE (runMessageLoopUntil (noteOn)) << "A plays a note while the knob has the focus";
    input.key ('a', false);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! noteOn(); })) << "and letting go ends it";
    EXPECT_EQ (e.cutoff.slider.getValue(), before) << "the letter never reached the knob";

    input.key (0xff54 /* Down */, true);
    input.key (0xff54, false);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return e.cutoff.slider.getValue() < before; })) << "the arrows still turn it";
    EXPECT_FALSE (noteOn());

    // A wheel click leaves the focus where it was: the keys keep playing.
    input.click (e.modWheel);
    runMessageLoop (100);
    input.key ('a', true);
    EXPECT_TRUE (runMessageLoopUntil (noteOn));
    input.key ('a', false);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! noteOn(); }));

    // Typing a value: the letters are text, not notes.
    e.knobMenu.beginValueEntry (e.cutoff.slider);
    ASSERT_TRUE (runMessageLoopUntil ([&e] { return e.knobMenu.valueEntryBox().hasKeyboardFocus (false); }));
    input.key ('a', true);
    input.key ('a', false);
    EXPECT_TRUE (runMessageLoopUntil ([&e] { return e.knobMenu.valueEntryBox().getText().containsChar ('a'); }));
    EXPECT_FALSE (noteOn());
    editor.reset();
    runMessageLoop (20);
}
