#pragma once

#include <juce_events/juce_events.h>

#include "engine/PluginProcessor.h"

#include <utility>

// The parameter store's timers need JUCE's message manager. It is created once and deliberately
// never destroyed: a static initialiser would shut JUCE down after its other statics are gone
// and crash at exit.
inline void ensureJuce()
{
    static auto* init = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (init);
}

inline void setParam (TavrelSynthProcessor& p, const char* id, float value)
{
    if (auto* param = p.apvts.getParameter (id))
        param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// The most expensive voice the plug-in allows: both oscillators at seven unison voices with warp
// (Sync and Mirror, the costliest read phases), sub and noise, a driven resonant "LP 24", and every
// matrix slot busy moving positions, pitch, warp and cutoff each chunk.
inline void setWorstCaseVoicePatch (TavrelSynthProcessor& p)
{
    for (const char* osc : { "o1_", "o2_" })
    {
        const juce::String o (osc);
        setParam (p, (o + "on").toRawUTF8(), 1.0f);
        setParam (p, (o + "level").toRawUTF8(), 100.0f);
        setParam (p, (o + "pos").toRawUTF8(), 47.0f);
        setParam (p, (o + "warp").toRawUTF8(), 60.0f);
    }
    setParam (p, "o1_warpm", 1.0f); // Sync
    setParam (p, "o2_warpm", 3.0f); // Mirror
    setParam (p, "uni_n", 7.0f);
    setParam (p, "uni_det", 30.0f);
    setParam (p, "uni_w", 100.0f);
    setParam (p, "sub", 100.0f);
    setParam (p, "noise", 100.0f);
    setParam (p, "f_type", 1.0f); // LP 24
    setParam (p, "f_drive", 100.0f);
    setParam (p, "f_res", 80.0f);
    setParam (p, "f_cut", 3000.0f);
    setParam (p, "a_sus", 100.0f);
    const float routes[6][3] = { { 2, 1, 40 }, { 3, 2, 40 }, { 1, 5, 50 }, { 2, 3, 5 }, { 3, 10, 30 }, { 7, 11, 30 } };
    for (int k = 0; k < 6; ++k)
    {
        const juce::String m = "mm" + juce::String (k) + "_";
        setParam (p, (m + "src").toRawUTF8(), routes[k][0]);
        setParam (p, (m + "dst").toRawUTF8(), routes[k][1]);
        setParam (p, (m + "amt").toRawUTF8(), routes[k][2]);
    }
}

// The worst-case voice with every effect of the master chain on as well: the patch the speed
// targets and the fast-against-reference comparison are measured on.
inline void setWorstCasePatch (TavrelSynthProcessor& p)
{
    setWorstCaseVoicePatch (p);
    for (auto [id, v] : { std::pair { "grit", 40.0f }, { "cho", 50.0f }, { "width", 80.0f }, { "dly_mix", 30.0f },
                          { "dly_fb", 50.0f }, { "rev_mix", 30.0f }, { "rev_size", 70.0f } })
        setParam (p, id, v);
}
