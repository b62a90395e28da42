/*
 * Plays a score through a processor offline, as a host would. It prepares the processor with a
 * play head, then loops over fixed-size blocks. In each block it places the events that fall into
 * it at their rounded sample offsets, processes the block, checks and measures the output, then
 * hands it to the sink and the progress callback. Once the score's last moment has passed, a
 * single forced release lets notes ring into the tail.
 */
#include "ScoreRenderer.h"
#include "RenderText.h"

#include <cmath>

namespace render
{
namespace
{
// Reports the score's tempo map to the processor as a playing transport.
class ScorePlayHead final : public juce::AudioPlayHead
{
public:
    // Holds a reference to the tempo map, so the score must outlive the head; renderScore keeps
    // both alive for its whole run.
    ScorePlayHead (const TempoMap& m, double sr) : map (m), sampleRate (sr) {}

    void moveTo (juce::int64 sample) noexcept { position = sample; }

    juce::Optional<PositionInfo> getPosition() const override
    {
        // Everything is derived from the sample position alone: sample 96000 at 48 kHz is 2 s, and
        // the map gives the bpm and ppq there. The meter is always 4/4.
        const double seconds = (double) position / sampleRate;
        PositionInfo info;
        info.setTimeInSamples (position);
        info.setTimeInSeconds (seconds);
        info.setBpm (map.bpmAt (seconds));
        info.setPpqPosition (map.ppqAt (seconds));
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setIsPlaying (true);
        return info;
    }

private:
    const TempoMap& map;
    double sampleRate;
    juce::int64 position = 0;
};
} // namespace

// Silence maps to -200 dB, not minus infinity; dbText prints anything at or below -199 as -inf.
double RenderStats::peakDb() const noexcept { return juce::Decibels::gainToDecibels ((double) peak, -200.0); }
double RenderStats::rmsDb() const noexcept { return juce::Decibels::gainToDecibels (rms, -200.0); }
double RenderStats::realTimeFactor() const noexcept
{
    // Audio seconds per wall-clock second: 10 s rendered in 2 s gives 5, and it is 0 when no time
    // was measured.
    return wallSeconds > 0.0 ? lengthSeconds() / wallSeconds : 0.0;
}

juce::int64 renderLength (const Score& score, const RenderSettings& settings)
{
    // Rounded up so the tail is never cut short: a 2.5 s score with a 3 s tail at 48 kHz gives
    // 264000 samples.
    return (juce::int64) std::ceil ((score.lengthSeconds + settings.tailSeconds) * settings.sampleRate);
}

juce::Result renderScore (juce::AudioProcessor& processor, const Score& score, const RenderSettings& settings,
                          const BlockSink& sink, const Progress& progress, RenderStats& stats)
{
    const double sr = settings.sampleRate;
    // Both are clamped to at least 1, so the loop always advances and the buffer has a channel.
    const int blockSize = juce::jmax (1, settings.blockSize);
    const int channels = juce::jmax (1, processor.getTotalNumOutputChannels());
    const juce::int64 total = renderLength (score, settings);
    const auto sampleOf = [sr] (double seconds) { return (juce::int64) std::llround (seconds * sr); };
    const juce::int64 endOfScore = sampleOf (score.lengthSeconds);

    stats = {};
    stats.sampleRate = sr;
    const auto startTime = juce::Time::getMillisecondCounterHiRes();

    ScorePlayHead head (score.tempo, sr);
    // The play head is installed before preparing and removed after releasing, so it brackets
    // every processBlock call.
    processor.setPlayHead (&head);
    processor.setRateAndBufferSizeDetails (sr, blockSize);
    processor.prepareToPlay (sr, blockSize);

    // Allocated once. Each block below is a view over its first n samples, so a shorter final
    // block reuses the same memory.
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (8192);

    juce::Result result = juce::Result::ok();
    double sumSquares = 0.0;
    int next = 0;
    bool released = false;
    const int numEvents = score.events.getNumEvents();

    for (juce::int64 pos = 0; pos < total && result.wasOk(); pos += blockSize)
    {
        const int n = (int) juce::jmin ((juce::int64) blockSize, total - pos);
        midi.clear();
        for (; next < numEvents; ++next)
        {
            const auto& m = score.events.getEventPointer (next)->message;
            // Events are sorted, so the scan stops at the first one for a later block and `next`
            // resumes there. At 48 kHz with blocks of 512, an event at 0.02 s is sample 960 and
            // lands at offset 448 of the block starting at 512.
            const auto at = sampleOf (m.getTimeStamp());
            if (at >= pos + n)
                break;
            // An event that rounds to before this block is placed at offset 0 rather than dropped.
            midi.addEvent (m, (int) juce::jmax ((juce::int64) 0, at - pos));
        }
        // Notes the score never released (or held by the pedal) must not ring forever.
        if (! released && next == numEvents && endOfScore < pos + n)
        {
            // Runs at most once: in the block holding the score's end, after every event has been
            // sent, at the end's offset in that block. An empty score releases at offset 0 of the
            // first block.
            const int at = (int) juce::jmax ((juce::int64) 0, endOfScore - pos);
            for (int ch = 1; ch <= 16; ++ch)
            {
                midi.addEvent (juce::MidiMessage::controllerEvent (ch, 64, 0), at);
                midi.addEvent (juce::MidiMessage::allNotesOff (ch), at);
            }
            released = true;
        }

        // While the block is processed, the play head reports the block's first sample.
        head.moveTo (pos);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), channels, n);
        processor.processBlock (block, midi);

        for (int ch = 0; ch < channels && result.wasOk(); ++ch)
        {
            const float* x = block.getReadPointer (ch);
            for (int i = 0; i < n; ++i)
            {
                // A single non-finite sample on any channel ends the render, and its time is
                // reported in seconds.
                if (! std::isfinite (x[i]))
                {
                    result = juce::Result::fail ("the synth produced a non-finite sample at "
                                                 + fmt ((double) (pos + i) / sr, 3) + " s");
                    break;
                }
                stats.peak = juce::jmax (stats.peak, std::abs (x[i]));
                sumSquares += (double) x[i] * (double) x[i];
            }
        }
        if (result.failed())
            break;

        // Counted only after the block passed the check, so stats.samples covers just the audio
        // handed on.
        stats.samples += n;
        // The sink is called before progress; if either returns false, the loop ends after this
        // block.
        if (sink && ! sink (block, n))
            result = juce::Result::fail ("could not write the audio");
        else if (progress && ! progress ((double) stats.samples / (double) total))
            result = juce::Result::fail ("cancelled");
    }

    // Runs whatever the result, so the processor is never left pointing at the play head, which
    // dies with this function.
    processor.releaseResources();
    processor.setPlayHead (nullptr);

    // The RMS is taken over every sample of every channel: sumSquares divided by the sample count
    // times the channel count.
    stats.rms = stats.samples > 0 ? std::sqrt (sumSquares / ((double) stats.samples * channels)) : 0.0;
    stats.wallSeconds = (juce::Time::getMillisecondCounterHiRes() - startTime) / 1000.0;
    return result;
}
} // namespace render
