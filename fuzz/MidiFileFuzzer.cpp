// libFuzzer target for the MIDI files the renderer plays: every input is read as a standard MIDI
// file, then its parts are chosen by channel (the first bytes pick the channels and the MPE zones
// the synth starts with). The target aborts when a file that was read gives events out of time
// order, a time that is not a finite number from 0 to the piece's length, a tempo map that does
// not move forward, or when choosing channels keeps an event of a channel not chosen; ASan catches
// the rest, and libFuzzer's -timeout the slow inputs (the reading promises n log n time).

#include "RenderScore.h"
#include "ScoreChannels.h"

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

void checkScore (const render::Score& score)
{
    double last = 0.0;
    for (const auto* e : score.events)
    {
        const double t = e->message.getTimeStamp();
        check (std::isfinite (t) && t >= last && t <= score.lengthSeconds, "an event is out of order or out of the piece");
        check (! e->message.isMetaEvent() && ! e->message.isSysEx(), "a meta or system exclusive event reached the synth");
        last = t;
    }
    double seconds = -1.0, ppq = -1.0;
    for (const auto& p : score.tempo.points())
    {
        check (std::isfinite (p.seconds) && std::isfinite (p.ppq) && p.seconds > seconds && p.ppq >= ppq,
               "the tempo map does not move forward");
        seconds = p.seconds;
        ppq = p.ppq;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 3 || size > (size_t) render::maxMidiFileBytes)
        return 0;
    const auto channels = (render::ChannelSet) (data[0] | (data[1] << 8));
    const int lower = data[2] & 15, upper = data[2] >> 4;
    data += 3;
    size -= 3;

    juce::MemoryInputStream in (data, size, false);
    render::Score score;
    if (render::loadMidi (in, "fuzz.mid", 120.0, score).failed())
        return 0;
    checkScore (score);

    // Without zones at the start and no controllers on channels 1 and 16 (where zones are set up),
    // no channel but the chosen ones can play (messages of no channel, as a real-time Stop, stay).
    bool mayConfigureZones = lower != 0 || upper != 0;
    for (const auto* e : score.events)
        mayConfigureZones = mayConfigureZones
                            || (e->message.isController() && (e->message.getChannel() == 1 || e->message.getChannel() == 16));
    const int before = score.events.getNumEvents();

    render::keepChannels (score, channels, lower, upper);
    checkScore (score);
    check (channels != render::allChannels || score.events.getNumEvents() == before, "every channel lost an event");
    if (! mayConfigureZones && channels != render::allChannels)
        for (const auto* e : score.events)
            if (e->message.getChannel() != 0 && ! render::holdsChannel (channels, e->message.getChannel()))
                check (false, ("an event of a channel not chosen was kept: " + e->message.getDescription()).toRawUTF8());
    return 0;
}
