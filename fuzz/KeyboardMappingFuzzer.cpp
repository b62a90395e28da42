// libFuzzer target for Scala keyboard mapping files (.kbm): every input is decoded as a tuning
// file's bytes (UTF-8, or Latin-1) and read as a mapping, which then tunes a standard and an
// uneven scale. The target aborts when a mapping that was read breaks its own limits (a map over
// 128 entries, keys outside 0..127, an unmapped reference note) or when a key's pitch leaves the
// range the voices are promised; ASan catches the rest.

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
    if (scalatext::decode (data, size, "fuzz.kbm", text).failed())
        return 0;
    KeyboardMapping m;
    const auto r = KeyboardMapping::parse (text, "fuzz.kbm", m);
    if (r.failed())
    {
        check (r.getErrorMessage().startsWith ("fuzz.kbm"), "a refusal does not name the file");
        return 0;
    }
    check (m.mapSize >= 0 && m.mapSize <= KeyboardMapping::maxMapSize && (int) m.keys.size() <= m.mapSize,
           "a map longer than its size");
    check (m.firstNote >= 0 && m.lastNote <= 127 && m.firstNote <= m.lastNote, "keys outside 0..127");
    check (std::isfinite (m.referencePitch), "the reference is not a number");
    long long repeat = 0, entry = 0;
    check (m.degreeOf (m.referenceNote, repeat, entry), "the reference note is unmapped");

    checkTable (ProjectTuning::build (ScalaScale::standard(), m));
    ScalaScale uneven;
    uneven.cents = { -250.0, 0.0, 7.5, 1900.0 };
    checkTable (ProjectTuning::build (uneven, m));
    return 0;
}
