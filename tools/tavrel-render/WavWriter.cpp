/*
 * Writes a render into a WAV file by way of a hidden temporary file beside the target. A missing
 * folder is created first, a WAV writer is set up on the temporary file's stream, and renderScore
 * feeds that writer block by block. Only a render that succeeds replaces the target.
 */
#include "WavWriter.h"
#include "RenderText.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace render
{
juce::Result renderToWav (juce::AudioProcessor& processor, const Score& score, const RenderSettings& settings,
                          SampleFormat format, const juce::File& target, const Progress& progress, RenderStats& stats)
{
    const auto dir = target.getParentDirectory();
    if (! dir.isDirectory())
    {
        const auto made = dir.createDirectory();
        if (made.failed())
            return juce::Result::fail ("cannot create folder " + dir.getFullPathName() + ": " + made.getErrorMessage());
    }
    // Checked after the folder exists, so a target that is itself a folder fails with its own
    // message.
    if (target.isDirectory())
        return juce::Result::fail ("the output is a folder: " + target.getFullPathName());

    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
    auto stream = temp.getFile().createOutputStream();
    if (stream == nullptr || stream->failedToOpen())
        return juce::Result::fail ("cannot write to " + dir.getFullPathName()
                                   + (stream != nullptr ? ": " + stream->getStatus().getErrorMessage() : juce::String()));

    // Int16 gives 16 bits and Int24 gives 24; Float32 asks the WAV writer for 32.
    const int bits = format == SampleFormat::Int16 ? 16 : (format == SampleFormat::Int24 ? 24 : 32);
    const int channels = juce::jmax (1, processor.getTotalNumOutputChannels());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), settings.sampleRate, (unsigned int) channels, bits, {}, 0));
    if (writer == nullptr)
        return juce::Result::fail ("cannot write a " + juce::String (bits) + "-bit WAV at "
                                   + fmt (settings.sampleRate, 0) + " Hz");
    // Released only once a writer exists. If createWriterFor fails, the stream still belongs to
    // `stream` and is freed on return.
    stream.release(); // the writer owns it now

    auto result = renderScore (
        processor, score, settings,
        [&writer] (const juce::AudioBuffer<float>& block, int n) { return writer->writeFromAudioSampleBuffer (block, 0, n); },
        progress, stats);

    // This happens before the move, so the file that replaces the target is complete.
    writer.reset(); // completes the header and closes the file
    if (result.failed())
        return result; // the temporary file goes with `temp`

    if (! temp.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("cannot replace " + target.getFullPathName());
    return juce::Result::ok();
}
} // namespace render
