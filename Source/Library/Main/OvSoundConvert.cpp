// Sound-file conversion: the converter, the decoder walk and the WAVE reader.
// Every size read from a file is checked against what the file holds, so a cut
// or lying file gives a shorter sound or a clear failure.
#include "OvSoundConvert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Modules/Modules.h"
#include "OvMemory.h"

namespace ovkit {
namespace {

// The compression manager's library; its decoders are not offered here, so
// the ACM roads refuse every file.
platform::HMODULE acmModule = nullptr;

// Tell, Seek and Read go through the function table supplied with the source, so the parsers below
// work on any stream that can seek.
std::int64_t Tell(SOUND_CONVERTER* c) { return c->source.ops.tell(c->source.stream); }
int Seek(SOUND_CONVERTER* c, std::int64_t offset, int origin)
{
    return c->source.ops.seek(c->source.stream, offset, origin);
}
std::size_t Read(SOUND_CONVERTER* c, void* buffer, std::size_t bytes)
{
    // The element size is 1, so the returned count is a number of bytes, and a short count shows
    // where the data ended.
    return c->source.ops.read(buffer, 1, bytes, c->source.stream);
}

bool ReadExact(SOUND_CONVERTER* c, void* buffer, std::size_t bytes) { return Read(c, buffer, bytes) == bytes; }

std::uint32_t Le32(unsigned char const* p)
{
    // Putting the value together byte by byte makes it independent of alignment and of the
    // processor's byte order: 10 00 00 00 in hex gives 16.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool ReadChunkHeader(SOUND_CONVERTER* c, char id[4], std::uint32_t& size)
{
    unsigned char header[8];
    if (!ReadExact(c, header, 8)) {
        return false;
    }
    // The id has no terminating zero, so callers compare exactly four bytes with memcmp. The
    // stream is left at the first byte of the chunk's data.
    std::memcpy(id, header, 4);
    size = Le32(header + 4);
    return true;
}

// Moves past a chunk's data and its fill byte; false when the file ends first.
bool SkipChunk(SOUND_CONVERTER* c, std::uint32_t size, std::int64_t fileSize)
{
    // Chunks are padded to an even length, so a size of 5 moves 6 bytes. The sum is made in 64
    // bits because a size near 4 GB would wrap in 32.
    std::int64_t const target = Tell(c) + static_cast<std::int64_t>(size) + (size & 1);
    if (target > fileSize) {
        return false;
    }
    return Seek(c, target, STREAM_SEEK_SET) == 0;
}

// Finds "fmt " (after one optional "bext") and "data"; fills the format with
// at most the record's 18 bytes, and the data range clamped to the file.
bool ParseWave(SOUND_CONVERTER* c, WAVEFORMATEX& format)
{
    // The length is measured on the stream itself and bounds each later step; the size field in
    // bytes 4 to 7 of the RIFF header is not consulted.
    Seek(c, 0, STREAM_SEEK_END);
    std::int64_t const fileSize = Tell(c);
    Seek(c, 0, STREAM_SEEK_SET);
    unsigned char riff[12];
    if (!ReadExact(c, riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
        return false;
    }
    char id[4];
    std::uint32_t size = 0;
    if (!ReadChunkHeader(c, id, size)) {
        return false;
    }
    if (std::memcmp(id, "bext", 4) == 0) {
        if (!SkipChunk(c, size, fileSize) || !ReadChunkHeader(c, id, size)) {
            return false;
        }
    }
    // Sixteen bytes reach through wBitsPerSample, the last field the checks in OpenWavePcmSource
    // need.
    if (std::memcmp(id, "fmt ", 4) != 0 || size < 16) {
        return false;
    }
    c->fmtPosition = static_cast<std::int32_t>(Tell(c));
    c->fmtSize = static_cast<std::int32_t>(std::min<std::uint32_t>(size, 0x7FFFFFFF));
    format = {};
    // A 16-byte chunk leaves cbSize at zero, and a 40-byte one is read only as far as the record
    // goes.
    std::size_t const take = std::min<std::size_t>(size, sizeof(WAVEFORMATEX));
    if (!ReadExact(c, &format, take)) {
        return false;
    }
    // A 17-byte chunk would fill just half of cbSize, so the field is cleared unless it was read
    // whole.
    if (take < sizeof(WAVEFORMATEX)) {
        format.cbSize = 0;
    }
    // Counted from the start of the chunk, because the read above may have stopped short of its
    // end. With the format data at 20 and a size of 16, the next header is at 36.
    std::int64_t const afterFmt = static_cast<std::int64_t>(c->fmtPosition) + size + (size & 1);
    if (afterFmt > fileSize || Seek(c, afterFmt, STREAM_SEEK_SET) != 0) {
        return false;
    }
    // The loop ends even without a data chunk: each pass moves at least 8 bytes forward, until a
    // header or a skip runs past the end of the file.
    for (;;) {
        if (!ReadChunkHeader(c, id, size)) {
            return false;
        }
        if (std::memcmp(id, "data", 4) == 0) {
            break;
        }
        if (!SkipChunk(c, size, fileSize)) {
            return false;
        }
    }
    std::int64_t const start = Tell(c);
    std::int64_t const present = fileSize - start;
    c->dataStart = static_cast<std::int32_t>(start);
    // A header that claims 1000 bytes where 600 remain gives 600, and the last limit keeps the
    // value within 31 bits.
    c->dataSize = static_cast<std::int32_t>(std::min<std::int64_t>({size, present, 0x7FFFFFFF}));
    // The comparison fails when the start did not survive the narrowing to 32 bits, which refuses
    // data that begins beyond 2 GB.
    return c->dataStart == start;
}

}  // namespace

// Rates and channel counts the output can play; anything else is a broken or
// hostile header (its one-second buffers would be gigabytes).
bool PlayableRate(std::uint32_t rate)
{
    return rate >= platform::XAUDIO2_MIN_SAMPLE_RATE && rate <= platform::XAUDIO2_MAX_SAMPLE_RATE;
}

bool PlayableChannels(int channels) { return channels >= 1 && channels <= SOUND_MAX_CHANNELS; }

namespace {

// Integer PCM the engine plays: 8, 16, 24 or 32 bits in whole bytes.
bool SaneIntegerPcm(WAVEFORMATEX& f)
{
    // The channel and block checks come before the divisions here and before the remainders by
    // nBlockAlign taken later, so none of them can divide by zero.
    if (!PlayableChannels(f.nChannels) || !PlayableRate(f.nSamplesPerSec) || f.nBlockAlign == 0) {
        return false;
    }
    if (f.wBitsPerSample == 0) {
        // A missing depth is worked out from the frame size: 4 bytes over 2 channels gives 16
        // bits. This changes the caller's record.
        f.wBitsPerSample = static_cast<std::uint16_t>(f.nBlockAlign / f.nChannels * 8);
    }
    bool const knownDepth =
        f.wBitsPerSample == 8 || f.wBitsPerSample == 16 || f.wBitsPerSample == 24 || f.wBitsPerSample == 32;
    // The frame must be packed without padding, so 24-bit stereo has to have a block of exactly 6
    // bytes.
    return knownDepth && f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8;
}

bool AllocateBuffer(unsigned char*& block, std::int32_t& size, std::int64_t bytes)
{
    // The limit is what the int passed to the allocator can hold. A refusal here leaves block and
    // size untouched, whereas a failed allocation sets them to null and 0.
    if (bytes <= 0 || bytes > 0x7FFFFFFF) {
        return false;
    }
    block = static_cast<unsigned char*>(OV_ALLOC(static_cast<int>(bytes)));
    size = block != nullptr ? static_cast<std::int32_t>(bytes) : 0;
    return block != nullptr;
}

// Reads whole frames of floats into floatBuffer and writes them as 16-bit samples to buffer. Both
// buffers hold one second, so the output, half as long as the input, fits: at 44100 Hz stereo,
// 352800 bytes become 176400.
int ReadFloatBlock(SOUND_CONVERTER* c, std::int32_t remaining)
{
    std::int32_t const fileBlock = c->fileFormat.nBlockAlign;
    std::int32_t want = std::min(remaining, c->floatBufferSize);
    want -= want % fileBlock;
    std::int32_t got = static_cast<std::int32_t>(Read(c, c->floatBuffer, static_cast<std::size_t>(want)));
    got -= got % fileBlock;
    if (got <= 0) {
        return -1;
    }
    int const samples = got / 4;
    auto* out = reinterpret_cast<std::int16_t*>(c->buffer);
    for (int i = 0; i < samples; ++i) {
        float value;
        // The copy avoids reading a float through a byte pointer, which the aliasing rules forbid.
        std::memcpy(&value, c->floatBuffer + i * 4, 4);
        float const scaled = value * 32768.0f;
        int sample = 0;
        // The limits are tested before the cast because converting a float outside the range of
        // int is undefined. An input of 0.5 gives 16384, while 1.0 scales to 32768 and is held at
        // 32767.
        if (scaled >= 32767.0f) {
            sample = 32767;
        } else if (scaled <= -32768.0f) {
            sample = -32768;
        } else if (scaled == scaled) {
            sample = static_cast<int>(scaled);  // toward zero; NaN stays silent
        }
        out[i] = static_cast<std::int16_t>(sample);
    }
    c->bytesReady = samples * 2;
    return 0;
}

// A result of 0 means bytesReady tells how much of buffer is filled; any other result makes
// ConvertNextBlock end the sound.
int RefillBuffer(SOUND_CONVERTER* c)
{
    switch (c->kind) {
    case SOUND_CONVERTER_WAVE_PCM: return ReadWavePcmBlock(c);
    case SOUND_CONVERTER_OGG_VORBIS: return ReadOggVorbisBlock(c);
    default: return -1;
    }
}

// Frees what an open step may have acquired, also after one that failed halfway. The output buffer
// is not included; ReleaseSoundConverter frees that.
void ReleaseDecoder(SOUND_CONVERTER* c)
{
    if (c->floatBuffer != nullptr) {
        OV_FREE(c->floatBuffer);
        c->floatBuffer = nullptr;
        c->floatBufferSize = 0;
    }
    CloseOggVorbisSource(c);
}

}  // namespace

int InitializeSoundConversion()
{
    // A repeated start is refused, so a single library reference is held and one call of
    // TerminateSoundConversion drops it.
    if (acmModule != nullptr) {
        return -1;
    }
    acmModule = platform::LoadLibraryA("msacm32.dll");
    return acmModule != nullptr ? 0 : -1;
}

int TerminateSoundConversion()
{
    if (acmModule == nullptr) {
        return -1;
    }
    platform::FreeLibrary(acmModule);
    acmModule = nullptr;
    return 0;
}

// ---------------------------------------------------------------- WAVE PCM
int OpenWavePcmSource(SOUND_CONVERTER* c)
{
    WAVEFORMATEX format{};
    if (!ParseWave(c, format)) {
        return -1;
    }
    if (format.wFormatTag == platform::WAVE_FORMAT_PCM) {
        if (!SaneIntegerPcm(format)) {
            return -1;
        }
        format.cbSize = 0;
        // The byte rate is computed instead of taken from the header, because the buffer size
        // below depends on it.
        format.nAvgBytesPerSec = format.nBlockAlign * format.nSamplesPerSec;
        c->fileFormat = format;
        c->outputFormat = format;
    } else if (format.wFormatTag == platform::WAVE_FORMAT_IEEE_FLOAT) {
        // Only 32-bit floats; delivered as 16-bit PCM.
        if (!PlayableChannels(format.nChannels) || !PlayableRate(format.nSamplesPerSec) || format.wBitsPerSample != 32 ||
            format.nBlockAlign != format.nChannels * 4) {
            return -1;
        }
        format.nAvgBytesPerSec = format.nBlockAlign * format.nSamplesPerSec;
        c->fileFormat = format;
        WAVEFORMATEX& out = c->outputFormat;
        // Only the sample width changes: 44100 Hz stereo has 8-byte frames in the file and 4-byte
        // frames here, or 176400 bytes a second.
        out = {platform::WAVE_FORMAT_PCM, format.nChannels, format.nSamplesPerSec, 0,
            static_cast<std::uint16_t>(format.nChannels * 2), 16, 0};
        out.nAvgBytesPerSec = out.nBlockAlign * out.nSamplesPerSec;
        if (!AllocateBuffer(c->floatBuffer, c->floatBufferSize, format.nAvgBytesPerSec)) {
            return -1;
        }
    } else {
        return -1;
    }
    // Drops a partial last frame: 1003 bytes of 4-byte frames become 1000.
    c->dataSize -= c->dataSize % c->fileFormat.nBlockAlign;
    c->kind = SOUND_CONVERTER_WAVE_PCM;
    // Only the size is set here, one second of output; SetupSoundConverter allocates the buffer
    // once a decoder has accepted the file.
    c->bufferSize = static_cast<std::int32_t>(c->outputFormat.nAvgBytesPerSec);
    Seek(c, c->dataStart, STREAM_SEEK_SET);
    return 0;
}

int ReadWavePcmBlock(SOUND_CONVERTER* c)
{
    // The read position is the stream's own and is not stored elsewhere, so moving the stream
    // between two blocks also moves the decoder.
    std::int64_t const remaining64 = static_cast<std::int64_t>(c->dataStart) + c->dataSize - Tell(c);
    if (remaining64 <= 0) {
        return -1;
    }
    auto const remaining = static_cast<std::int32_t>(remaining64);
    if (c->fileFormat.wFormatTag == platform::WAVE_FORMAT_IEEE_FLOAT) {
        return ReadFloatBlock(c, remaining);
    }
    std::int32_t const block = c->outputFormat.nBlockAlign;
    std::int32_t want = std::min(remaining, c->bufferSize);
    want -= want % block;
    std::int32_t got = static_cast<std::int32_t>(Read(c, c->buffer, static_cast<std::size_t>(want)));
    // A cut file ends at its last whole frame.
    got -= got % block;
    if (got <= 0) {
        return -1;
    }
    c->bytesReady = got;
    return 0;
}

int SeekWavePcmSource(SOUND_CONVERTER* c, int sample)
{
    // The file offset uses the file's frame size and outputPosition the output's. Sample 1000 of a
    // stereo float file is 8000 bytes into the data but 4000 bytes into the output.
    std::int64_t const offset = static_cast<std::int64_t>(sample) * c->fileFormat.nBlockAlign;
    Seek(c, c->dataStart + std::clamp<std::int64_t>(offset, 0, c->dataSize), STREAM_SEEK_SET);
    // Samples decoded before the seek are dropped; otherwise they would be delivered ahead of
    // those from the new place.
    c->bytesReady = 0;
    c->outputPosition = sample * c->outputFormat.nBlockAlign;
    return 0;
}

// ---------------------------------------------------------------- the converter
int SetupSoundConverter(SOUND_CONVERTER* c, STREAM_SOURCE const* source, int disabledMask, int outputBytesPerSample,
    int variant)
{
    *c = {};
    c->variant = variant;
    c->oggBytesPerSample = outputBytesPerSample == 1 ? 1 : 2;
    // The record is copied, so the caller's STREAM_SOURCE may go away, but the stream it names
    // must stay open while the converter reads.
    c->source = *source;
    c->loopStart = 0;
    struct Decoder {
        int bit;
        int (*open)(SOUND_CONVERTER*);
    };
    // The compression manager's and DirectShow's roads have no decoders here.
    static constexpr Decoder decoders[] = {
        {SOUND_DECODER_WAVE_PCM, &OpenWavePcmSource},
        {SOUND_DECODER_OGG_VORBIS, &OpenOggVorbisSource},
    };
    bool accepted = false;
    // Decoders are tried in table order and the first to accept the file wins; a bit set in
    // disabledMask leaves its decoder out.
    for (Decoder const& decoder : decoders) {
        if ((disabledMask & decoder.bit) != 0) {
            continue;
        }
        // A decoder that refused the file may have left the stream anywhere, so each attempt
        // starts from the beginning.
        Seek(c, 0, STREAM_SEEK_SET);
        if (decoder.open(c) == 0) {
            accepted = true;
            break;
        }
        ReleaseDecoder(c);
        c->fileFormat = {};
        c->outputFormat = {};
    }
    // The open step has put the wanted size in bufferSize. It is passed both by value and as the
    // result, so the request is not lost when the result is written. On failure the record is left
    // zeroed, with ready at 0.
    if (!accepted || !AllocateBuffer(c->buffer, c->bufferSize, c->bufferSize)) {
        ReleaseDecoder(c);
        *c = {};
        return -1;
    }
    c->end = 0;
    c->bytesReady = 0;
    c->readOffset = 0;
    c->outputPosition = 0;
    c->ready = 1;
    return 0;
}

int ReleaseSoundConverter(SOUND_CONVERTER* c)
{
    // The record is zeroed at the end, so a second release stops here with -1 and frees nothing
    // twice. The record must have been zeroed or set up before.
    if (c->ready == 0) {
        return -1;
    }
    if (c->buffer != nullptr) {
        OV_FREE(c->buffer);
    }
    ReleaseDecoder(c);
    *c = {};
    return 0;
}

int GetConverterFormat(SOUND_CONVERTER* c, WAVEFORMATEX* format)
{
    *format = c->outputFormat;
    return 0;
}

int SetConverterLoopStart(SOUND_CONVERTER* c, int sample)
{
    // Kept in bytes of output: sample 1000 in 16-bit stereo is stored as 4000.
    c->loopStart = sample * c->outputFormat.nBlockAlign;
    return 0;
}

// Returns the bytes delivered, 0 at the end and -1 for a converter that is not ready. What a call
// leaves in buffer serves the next one: with 176400 bytes buffered, a first request for 100000
// leaves 76400, and a second takes those, refills and takes 23600 more.
int ConvertNextBlock(SOUND_CONVERTER* c, void* destination, int bytes)
{
    if (c->ready == 0) {
        return -1;
    }
    if (c->end != 0 || bytes <= 0) {
        return 0;
    }
    auto* out = static_cast<unsigned char*>(destination);
    int delivered = 0;
    while (delivered < bytes) {
        if (c->bytesReady == 0) {
            c->readOffset = 0;
            if (RefillBuffer(c) != 0) {
                // The end is remembered, so this call returns what it has gathered and later ones
                // return 0 until a seek clears the mark.
                c->end = 1;
                break;
            }
        }
        int const take = std::min(c->bytesReady, bytes - delivered);
        std::memcpy(out + delivered, c->buffer + c->readOffset, static_cast<std::size_t>(take));
        c->readOffset += take;
        c->bytesReady -= take;
        c->outputPosition += take;
        delivered += take;
    }
    return delivered;
}

int SeekConverter(SOUND_CONVERTER* c, int sample)
{
    std::int64_t const target = static_cast<std::int64_t>(sample) * c->outputFormat.nBlockAlign;
    // A target within 15 bytes of the current position counts as reached, and the buffered data is
    // kept. With 4-byte frames that is a distance of up to 3 frames.
    if (std::llabs(target - c->outputPosition) <= 15) {
        return 0;
    }
    c->end = 0;
    switch (c->kind) {
    case SOUND_CONVERTER_WAVE_PCM: SeekWavePcmSource(c, sample); break;
    case SOUND_CONVERTER_OGG_VORBIS: SeekOggVorbisSource(c, sample); break;  // a failed seek ends the data
    default: break;
    }
    return 0;
}

int GetConvertedTotalBytes(SOUND_CONVERTER* c)
{
    switch (c->kind) {
    case SOUND_CONVERTER_WAVE_PCM:
        if (c->fileFormat.wFormatTag == platform::WAVE_FORMAT_PCM) {
            // Integer samples pass through unchanged, so the size in the file, already cut to
            // whole frames, is also the output size.
            return c->dataSize;
        }
        return c->dataSize / 2;  // 32-bit floats become 16-bit samples
    case SOUND_CONVERTER_OGG_VORBIS: return GetOggTotalBytes(c);
    default: return -1;
    }
}

// On success the caller owns the block, which comes from OV_ALLOC. The three results are written
// only then; a failure returns -1 with them untouched.
int ConvertWholeSound(SOUND_CONVERTER* c, WAVEFORMATEX* format, void** pcm, int* size)
{
    int const total = GetConvertedTotalBytes(c);
    if (c->ready == 0 || total <= 0) {
        return -1;
    }
    auto* block = static_cast<unsigned char*>(OV_ALLOC(total));
    if (block == nullptr) {
        return -1;
    }
    SeekConverter(c, 0);
    int delivered = 0;
    if (c->kind == SOUND_CONVERTER_WAVE_PCM && c->fileFormat.wFormatTag == platform::WAVE_FORMAT_PCM) {
        // Integer PCM is read straight into the block, past the converter's buffer. This seek is
        // needed because SeekConverter does nothing when the position is already close to the
        // start.
        Seek(c, c->dataStart, STREAM_SEEK_SET);
        delivered = static_cast<int>(Read(c, block, static_cast<std::size_t>(total)));
        delivered -= delivered % c->outputFormat.nBlockAlign;
        c->outputPosition = delivered;
        // The stream has moved on without the buffer, so anything still in it no longer matches
        // the position.
        c->bytesReady = 0;
    } else {
        delivered = ConvertNextBlock(c, block, total);
    }
    // Fewer bytes than total still count as success; size reports what arrived, and the block
    // keeps its full length.
    if (delivered <= 0) {
        OV_FREE(block);
        return -1;
    }
    *format = c->outputFormat;
    *pcm = block;
    *size = delivered;
    return 0;
}

}  // namespace ovkit
