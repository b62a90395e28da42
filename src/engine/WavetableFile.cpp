#include "WavetableFile.h"
#include "Utf8Text.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstring>

#if JUCE_USE_FLAC
 #include <FLAC/stream_decoder.h>
#endif

namespace wavetablefile
{
namespace
{
// Longest recording read: far beyond any wavetable or clip, and small enough that its mono copy
// stays a modest allocation whatever a compressed file's header claims.
constexpr juce::int64 maxSamples = (juce::int64) 1 << 24;
constexpr int maxChannels = 64;
constexpr int block = 16384;

juce::uint32 le32 (const juce::uint8* p) { return (juce::uint32) p[0] | (juce::uint32) p[1] << 8 | (juce::uint32) p[2] << 16 | (juce::uint32) p[3] << 24; }
juce::uint32 be32 (const juce::uint8* p) { return (juce::uint32) p[3] | (juce::uint32) p[2] << 8 | (juce::uint32) p[1] << 16 | (juce::uint32) p[0] << 24; }

// Where a WAV or AIFF file's sample data starts, and its `clm ` chunk's text if it has one.
struct Container
{
    bool known = false;        // a RIFF/RF64 WAV or an AIFF/AIFC whose sample data was found
    juce::int64 dataStart = 0; // offset of the first sample
    juce::String clm;
};

Container walkChunks (const juce::uint8* d, size_t size)
{
    Container c;
    if (size < 12)
        return c;
    const bool riff = std::memcmp (d, "RIFF", 4) == 0 || std::memcmp (d, "RF64", 4) == 0;
    const bool aiff = std::memcmp (d, "FORM", 4) == 0 && (std::memcmp (d + 8, "AIFF", 4) == 0 || std::memcmp (d + 8, "AIFC", 4) == 0);
    if (! (riff && std::memcmp (d + 8, "WAVE", 4) == 0) && ! aiff)
        return c;

    size_t pos = 12;
    while (pos + 8 <= size)
    {
        const auto* id = d + pos;
        const juce::uint64 length = riff ? le32 (d + pos + 4) : be32 (d + pos + 4);
        const size_t body = pos + 8;
        if (riff && std::memcmp (id, "data", 4) == 0)
        {
            c.known = true;
            c.dataStart = (juce::int64) body;
        }
        else if (aiff && std::memcmp (id, "SSND", 4) == 0 && body + 8 <= size)
        {
            c.known = true;
            c.dataStart = (juce::int64) body + 8 + be32 (d + body);
        }
        else if (riff && std::memcmp (id, "clm ", 4) == 0)
        {
            const auto n = std::min<size_t> ((size_t) std::min<juce::uint64> (length, size - body), 256);
            // Only its leading "<!>N" matters; text that is not well formed is no frame size.
            // Writers of C strings put the terminating zero inside the chunk, and whatever
            // follows a zero is no part of the text.
            const auto* text = reinterpret_cast<const char*> (d + body);
            const auto* nul = static_cast<const char*> (std::memchr (text, 0, n));
            const auto textLength = utf8text::wellFormedLength (text, nul != nullptr ? (size_t) (nul - text) : n);
            c.clm = textLength > 0 ? juce::String::fromUTF8 (text, (int) textLength) : juce::String();
        }
        // RF64 gives its data chunk's size elsewhere; nothing is expected after it anyway.
        if (length == 0xffffffffu)
            break;
        pos = body + (size_t) length + (size_t) (length & 1);
        if (pos < body) // overflow
            break;
    }
    return c;
}

// Every refusal is a sentence about the file, in the words of someone who makes music rather
// than of the reader: it starts with the file's name in quotes and says what is wrong with it,
// and, where there is one, what to do about it.
juce::Result refuse (const juce::String& fileName, const juce::String& what)
{
    return juce::Result::fail ("\"" + fileName + "\" " + what + ".");
}

juce::String readableFormats()
{
   #if JUCE_USE_FLAC
    return "WAV, AIFF or FLAC";
   #else
    return "WAV or AIFF";
   #endif
}

// Audio the reader does not take, by what the file starts with or else by its extension: the
// name a producer knows it by (the ones a sample library or a download usually comes in).
juce::String compressedAudioKind (const juce::uint8* d, size_t size, const juce::String& fileName)
{
    if (size >= 4 && std::memcmp (d, "OggS", 4) == 0)
        return "Ogg";
    if (size >= 12 && std::memcmp (d + 4, "ftyp", 4) == 0)
        return "AAC/MP4";
    if ((size >= 3 && std::memcmp (d, "ID3", 3) == 0) || (size >= 2 && d[0] == 0xff && (d[1] & 0xe6) == 0xe2))
        return "MP3";
    const auto ext = juce::File::createFileWithoutCheckingPath ("/" + fileName).getFileExtension().toLowerCase();
    if (ext == ".mp3")
        return "MP3";
    if (ext == ".ogg" || ext == ".oga" || ext == ".opus")
        return "Ogg";
    if (ext == ".m4a" || ext == ".aac" || ext == ".mp4")
        return "AAC/MP4";
   #if ! JUCE_USE_FLAC
    if (ext == ".flac" || (size >= 4 && std::memcmp (d, "fLaC", 4) == 0))
        return "FLAC";
   #endif
    return {};
}

// Why the reader took nothing from a file: not audio at all, audio in a format it does not read,
// or a WAV or AIFF whose samples are stored in a way it does not read.
juce::Result notReadable (const juce::uint8* d, size_t size, const juce::String& fileName)
{
    if (const auto kind = compressedAudioKind (d, size, fileName); kind.isNotEmpty())
        return refuse (fileName, "is " + kind + " audio, which Tavrel Synth cannot read: convert it to " + readableFormats() + " first");
    const bool wav = size >= 12 && (std::memcmp (d, "RIFF", 4) == 0 || std::memcmp (d, "RF64", 4) == 0) && std::memcmp (d + 8, "WAVE", 4) == 0;
    const bool aiff = size >= 12 && std::memcmp (d, "FORM", 4) == 0 && (std::memcmp (d + 8, "AIFF", 4) == 0 || std::memcmp (d + 8, "AIFC", 4) == 0);
    if (wav || aiff)
        return refuse (fileName, juce::String ("is a ") + (wav ? "WAV" : "AIFF") + " file whose audio is stored in a way Tavrel Synth "
                                 "cannot read: save it as 16, 24 or 32-bit PCM or as 32-bit float");
    return refuse (fileName, "is not an audio file. Wavetables are read from " + readableFormats() + " files");
}

#if JUCE_USE_FLAC
// How many samples per channel a FLAC stream really decodes to, and the total its STREAMINFO
// block claims (0 when it gives none). JUCE's reader fills whatever a file cut short lacks with
// silence and reports success, so the two are compared before its samples are trusted. One pass
// over the frames, nothing kept but the counts.
struct FlacLength
{
    juce::uint64 claimed = 0, decoded = 0;
};

FlacLength measureFlac (const juce::uint8* data, size_t size)
{
    struct Source
    {
        const juce::uint8* data;
        size_t size, pos = 0;
        FlacLength length;
    } source { data, size, 0, {} };

    auto* decoder = FLAC__stream_decoder_new();
    if (decoder == nullptr)
        return {};

    const auto read = [] (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* client)
    {
        auto& s = *static_cast<Source*> (client);
        const auto n = std::min (*bytes, s.size - s.pos);
        if (n == 0)
        {
            *bytes = 0;
            return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
        }
        std::memcpy (buffer, s.data + s.pos, n);
        s.pos += n;
        *bytes = n;
        return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    };
    const auto write = [] (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const[], void* client)
    {
        static_cast<Source*> (client)->length.decoded += frame->header.blocksize;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    const auto metadata = [] (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* m, void* client)
    {
        if (m->type == FLAC__METADATA_TYPE_STREAMINFO)
            static_cast<Source*> (client)->length.claimed = m->data.stream_info.total_samples;
    };
    const auto error = [] (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {};

    if (FLAC__stream_decoder_init_stream (decoder, read, nullptr, nullptr, nullptr, nullptr, write, metadata, error, &source)
        == FLAC__STREAM_DECODER_INIT_STATUS_OK)
        FLAC__stream_decoder_process_until_end_of_stream (decoder);
    FLAC__stream_decoder_delete (decoder);
    return source.length;
}

bool isFlac (const juce::AudioFormatReader& reader)
{
    static const juce::String name = juce::FlacAudioFormat().getFormatName();
    return reader.getFormatName() == name;
}
#endif

juce::AudioFormatManager& formats()
{
    // Built once; the manager itself is only read afterwards, from any thread.
    static juce::AudioFormatManager* manager = []
    {
        auto* m = new juce::AudioFormatManager();
        m->registerFormat (new juce::WavAudioFormat(), true);
        m->registerFormat (new juce::AiffAudioFormat(), false);
       #if JUCE_USE_FLAC
        m->registerFormat (new juce::FlacAudioFormat(), false);
       #endif
        return m;
    }();
    return *manager;
}
} // namespace

int clmFrameSize (const void* data, size_t size)
{
    if (data == nullptr)
        return 0;
    const auto text = walkChunks (static_cast<const juce::uint8*> (data), size).clm;
    if (! text.startsWith ("<!>"))
        return 0;
    const auto digits = text.substring (3).initialSectionContainingOnly ("0123456789");
    if (digits.isEmpty() || digits.length() > 7)
        return 0;
    const int n = digits.getIntValue();
    return n >= 2 && n <= (1 << 20) ? n : 0;
}

juce::Result readBytes (const void* data, size_t size, const juce::String& fileName, Loaded& out)
{
    out = {};
    if (data == nullptr || size == 0)
        return refuse (fileName, "is empty");
    if ((juce::int64) size > maxFileBytes)
        return refuse (fileName, "is too large for a wavetable: files of up to 64 MB are read");

    const auto* bytes = static_cast<const juce::uint8*> (data);
    std::unique_ptr<juce::AudioFormatReader> reader (
        formats().createReaderFor (std::make_unique<juce::MemoryInputStream> (data, size, false)));
    if (reader == nullptr)
        return notReadable (bytes, size, fileName);

    const auto channels = (int) reader->numChannels;
    const auto length = reader->lengthInSamples;
    if (channels <= 0 || channels > maxChannels)
        return refuse (fileName, "has " + juce::String (channels) + " channels; Tavrel Synth reads files of up to " + juce::String (maxChannels));
    if (length <= 0)
        return refuse (fileName, "holds no audio");
    if (length > maxSamples)
        return refuse (fileName, "is too long for a wavetable: at most " + juce::String (maxSamples) + " samples (over six minutes) are read");

    // The readers fill whatever is missing with silence: a file cut short must be caught here.
    const auto container = walkChunks (bytes, size);
    if (container.known)
    {
        const auto needed = length * channels * (juce::int64) ((reader->bitsPerSample + 7) / 8);
        if (container.dataStart > (juce::int64) size || needed > (juce::int64) size - container.dataStart)
            return refuse (fileName, "is cut short: the end of its audio is missing");
    }
   #if JUCE_USE_FLAC
    if (isFlac (*reader))
    {
        const auto flac = measureFlac (bytes, size);
        if (flac.decoded < (juce::uint64) length || flac.decoded < flac.claimed)
            return refuse (fileName, "is cut short: the end of its audio is missing");
    }
   #endif

    std::vector<float> mono ((size_t) length, 0.0f);
    juce::AudioBuffer<float> buffer (channels, block);
    const float scale = 1.0f / (float) channels;
    for (juce::int64 at = 0; at < length; at += block)
    {
        const int n = (int) std::min<juce::int64> (block, length - at);
        if (! reader->read (buffer.getArrayOfWritePointers(), channels, at, n))
            return refuse (fileName, "is damaged: its audio cannot be read to the end");
        for (int c = 0; c < channels; ++c)
        {
            const float* x = buffer.getReadPointer (c);
            for (int i = 0; i < n; ++i)
            {
                if (! std::isfinite (x[i]))
                    return refuse (fileName, "is damaged: some of its samples are not numbers");
                mono[(size_t) (at + i)] += x[i] * scale;
            }
        }
    }

    // A float file far beyond full scale is brought down first, so resampling cannot overflow;
    // the table's one gain makes up for it.
    float peak = 0.0f;
    for (const float v : mono)
        peak = std::max (peak, std::abs (v));
    if (peak > 16.0f)
        for (auto& v : mono)
            v /= peak;

    wtframes::Cut cut;
    std::string why;
    if (! wtframes::cut (mono.data(), mono.size(), clmFrameSize (data, size), cut, why))
    {
        // The cutter speaks of the file as "it": the message names it instead.
        const auto text = juce::String (why);
        return refuse (fileName, text.startsWith ("it ") ? text.substring (3) : text);
    }

    out.frames = std::move (cut.frames);
    out.numFrames = cut.numFrames;
    out.layout = cut.layout;
    out.sourceFrameSize = cut.sourceFrameSize;
    out.name = juce::File::createFileWithoutCheckingPath ("/" + fileName).getFileNameWithoutExtension();
    return juce::Result::ok();
}

juce::Result read (const juce::File& file, Loaded& out)
{
    out = {};
    const auto name = file.getFileName();
    if (file.isDirectory())
        return refuse (name, "is a folder, not an audio file");
    if (! file.existsAsFile())
        return refuse (name, "cannot be found: it may have been moved, renamed or deleted");
    const auto size = file.getSize();
    if (size > maxFileBytes)
        return refuse (name, "is too large for a wavetable: files of up to 64 MB are read");
    if (size == 0)
        return refuse (name, "is empty");

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes) || (juce::int64) bytes.getSize() != size)
        return refuse (name, file.hasReadAccess() ? "cannot be read: the disk or the network would not give it up"
                                                  : "cannot be opened: you do not have permission to read it");
    return readBytes (bytes.getData(), bytes.getSize(), name, out);
}

juce::Result load (const juce::File& file, std::shared_ptr<const wt::UserTable>& table, juce::String& name)
{
    Loaded loaded;
    const auto result = read (file, loaded);
    if (result.failed())
        return result;
    auto built = wt::UserTable::build (std::move (loaded.frames));
    if (built == nullptr)
        return refuse (file.getFileName(), "could not be made into a wavetable");
    table = std::move (built);
    name = loaded.name;
    return juce::Result::ok();
}

juce::String fileWildcard()
{
   #if JUCE_USE_FLAC
    return "*.wav;*.wave;*.aif;*.aiff;*.aifc;*.flac";
   #else
    return "*.wav;*.wave;*.aif;*.aiff;*.aifc";
   #endif
}

bool looksLikeAudioFile (const juce::String& path)
{
    const auto ext = juce::File::createFileWithoutCheckingPath (path).getFileExtension().toLowerCase();
    return ext.isNotEmpty() && juce::StringArray::fromTokens (fileWildcard(), ";", {}).contains ("*" + ext);
}
} // namespace wavetablefile
