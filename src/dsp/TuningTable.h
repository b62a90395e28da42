#pragma once

// What a tuning asks of each MIDI key: the pitch to play as a fractional note number (in
// equal-tempered semitones, 69 being A at 440 Hz), or nothing at all for an unmapped key. The
// engine builds one on the message thread and hands it to the voices, which look a key up where
// they turn its note number into a frequency; no table at all is the standard tuning.
struct TuningTable
{
    static constexpr int numKeys = 128;

    double pitch[numKeys] {};
    bool mapped[numKeys] {};

    // Every key mapped onto its own note number: what a standard 12-tone equal scale builds.
    static TuningTable standard() noexcept
    {
        TuningTable t;
        for (int k = 0; k < numKeys; ++k)
        {
            t.pitch[k] = (double) k;
            t.mapped[k] = true;
        }
        return t;
    }

    bool isStandard() const noexcept
    {
        for (int k = 0; k < numKeys; ++k)
            if (! mapped[k] || pitch[k] != (double) k)
                return false;
        return true;
    }
};
