// libFuzzer target for Scala scale files (.scl): every input is decoded as a tuning file's bytes
// (UTF-8, or Latin-1) and read as a scale, which is then tuned across the keyboard with the
// standard mapping and with a mapping of its own. The target aborts when a scale that was read has
// no pitches or a pitch that is not a finite number, or when a key's pitch leaves the range the
// voices are promised; ASan catches the rest.

#include "engine/KeyboardMapping.h"
#include "engine/ProjectTuning.h"
#include "engine/ScalaScale.h"
#include "engine/ScalaText.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
void check (bool ok, const char* what)
{
    if (! ok)
    {
        std::fprintf (stderr, "%s\n", what);
        std::abort();
    }
}

void checkTable (const TuningTable& t)
{
    for (int k = 0; k < TuningTable::numKeys; ++k)
        check (! t.mapped[k] || (std::isfinite (t.pitch[k]) && t.pitch[k] >= -36.0 && t.pitch[k] <= 180.0),
               "a key's pitch is out of range");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::String text;
    if (scalatext::decode (data, size, "fuzz.scl", text).failed())
        return 0;
    ScalaScale scale;
    const auto r = ScalaScale::parse (text, "fuzz.scl", scale);
    if (r.failed())
    {
        check (r.getErrorMessage().startsWith ("fuzz.scl"), "a refusal does not name the file");
        return 0;
    }
    check (scale.size() > 0, "a scale without pitches was read");
    for (double c : scale.cents)
        check (std::isfinite (c), "a pitch is not a number");

    checkTable (ProjectTuning::build (scale, KeyboardMapping::standard()));
    KeyboardMapping m;
    m.mapSize = 7;
    m.middleNote = 3;
    m.referenceNote = 3;
    m.referencePitch = 120.0;
    m.octaveDegree = 99999;
    m.keys = { 0, 1000, -1, 5, 99999, 2, 3 };
    checkTable (ProjectTuning::build (scale, m));
    return 0;
}
