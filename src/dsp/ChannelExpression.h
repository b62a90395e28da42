#pragma once

// What the synthesiser knows of each MIDI channel beyond JUCE's own per-channel pitch wheel, for
// the voices playing on it: how far that channel's wheel bends, the wheel of the MPE zone's
// master channel that bends every note of the zone, and the channel's last pressure and slide,
// which a new note on the channel starts from. Index 0 is channel 1.
//
// Audio thread only: the synthesiser writes it under its own lock while handling MIDI, and its
// voices read it there and while rendering.
struct ChannelExpression
{
    static constexpr int channels = 16;
    static constexpr int centre = 8192; // a pitch wheel at rest

    // Semitones a full wheel on the channel bends its notes; negative: the sound's Bend Range.
    float wheelRange[channels] { -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 };
    // The zone master's wheel (0..16383) for each member channel of an MPE zone; centre elsewhere.
    // It bends by the sound's Bend Range, on top of the channel's own wheel.
    int zoneWheel[channels] { centre, centre, centre, centre, centre, centre, centre, centre,
                              centre, centre, centre, centre, centre, centre, centre, centre };
    float pressure[channels] {}, slide[channels] {}; // 0..1
    int startingChannel = 1; // the channel of the note being started

    static int indexOf (int midiChannel) noexcept { return (midiChannel - 1) & (channels - 1); }
};
