// Sound-file conversion: the converter, the decoder walk, the WAVE reader, and
// compressed WAVE and MP3 through the compression manager (data held
// compressed, converted in pieces, a second stream kept near the loop start).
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

// The compression manager's entry points, loaded at start-up; without them
// the ACM decoders refuse every file.
struct ACM_TABLE {
    // Set only after every entry point below was found, so one test of it covers all the pointers.
    int loaded;
    platform::HMODULE module;
    // Taking the types from the platform's declarations keeps each pointer's signature and calling
    // convention in step with them.
    decltype(&platform::acmStreamOpen) streamOpen;
    decltype(&platform::acmFormatSuggest) formatSuggest;
    decltype(&platform::acmStreamClose) streamClose;
    decltype(&platform::acmMetrics) metrics;
    decltype(&platform::acmStreamPrepareHeader) prepareHeader;
    decltype(&platform::acmStreamConvert) convert;
    decltype(&platform::acmStreamUnprepareHeader) unprepareHeader;
    decltype(&platform::acmStreamSize) streamSize;
};
ACM_TABLE Acm{};

std::int64_t Tell(SOUND_CONVERTER* c) { return c->source.ops.tell(c->source.stream); }
int Seek(SOUND_CONVERTER* c, std::int64_t offset, int origin)
{
    return c->source.ops.seek(c->source.stream, offset, origin);
}
// The element size is 1, so the result is a count of bytes and a short read can be told exactly.
std::size_t Read(SOUND_CONVERTER* c, void* buffer, std::size_t bytes)
{
    return c->source.ops.read(buffer, 1, bytes, c->source.stream);
}

bool ReadExact(SOUND_CONVERTER* c, void* buffer, std::size_t bytes) { return Read(c, buffer, bytes) == bytes; }

// Puts the value together byte by byte, so it depends on neither alignment nor byte order: 10 01
// 00 00 gives 272.
std::uint32_t Le32(unsigned char const* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The id is four characters without a terminator, so callers compare it with memcmp and a length
// of 4.
bool ReadChunkHeader(SOUND_CONVERTER* c, char id[4], std::uint32_t& size)
{
    unsigned char header[8];
    if (!ReadExact(c, header, 8)) {
        return false;
    }
    std::memcpy(id, header, 4);
    size = Le32(header + 4);
    return true;
}

// Moves past a chunk's data and its fill byte; false when the file ends first.
bool SkipChunk(SOUND_CONVERTER* c, std::uint32_t size, std::int64_t fileSize)
{
    // Chunks are padded to an even length, so a size of 5 moves on by 6. The sum is 64-bit,
    // because a size near 4 GB would overflow 32 bits.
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
    // The stream has no call for its size, so its end is sought and the position read there.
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
    if (std::memcmp(id, "fmt ", 4) != 0 || size < 16) {
        return false;
    }
    // OpenWaveAcmSource comes back to this place to read the extension that does not fit into the
    // record.
    c->fmtPosition = static_cast<std::int32_t>(Tell(c));
    c->fmtSize = static_cast<std::int32_t>(std::min<std::uint32_t>(size, 0x7FFFFFFF));
    format = {};
    std::size_t const take = std::min<std::size_t>(size, sizeof(WAVEFORMATEX));
    if (!ReadExact(c, &format, take)) {
        return false;
    }
    // The size field at the end of the record is missing or half read when the chunk is shorter
    // than the record, so it counts as no extension.
    if (take < sizeof(WAVEFORMATEX)) {
        format.cbSize = 0;
    }
    // Counted from the start of the chunk, since the read above took at most 18 bytes of what may
    // be a longer one.
    std::int64_t const afterFmt = static_cast<std::int64_t>(c->fmtPosition) + size + (size & 1);
    if (afterFmt > fileSize || Seek(c, afterFmt, STREAM_SEEK_SET) != 0) {
        return false;
    }
    // Other chunks are passed over until the data. Every turn moves forward by at least a header
    // or fails, so the loop ends with the file.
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
    // The smallest of three limits: a chunk that claims 0xFFFFFFFF bytes with 1000 left in the
    // file gives 1000.
    c->dataSize = static_cast<std::int32_t>(std::min<std::int64_t>({size, present, 0x7FFFFFFF}));
    // A start beyond 31 bits does not survive the cast, and such a file is refused.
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
    // Checked first, because the depth below is divided by the channel count and the callers
    // divide by the block size.
    if (!PlayableChannels(f.nChannels) || !PlayableRate(f.nSamplesPerSec) || f.nBlockAlign == 0) {
        return false;
    }
    if (f.wBitsPerSample == 0) {
        // A depth of 0 is worked out from the frame: 4 bytes over 2 channels make 16 bits.
        f.wBitsPerSample = static_cast<std::uint16_t>(f.nBlockAlign / f.nChannels * 8);
    }
    bool const knownDepth =
        f.wBitsPerSample == 8 || f.wBitsPerSample == 16 || f.wBitsPerSample == 24 || f.wBitsPerSample == 32;
    // The frame must be exactly the channels' samples without padding: 24-bit stereo needs 6
    // bytes, and 8 are refused.
    return knownDepth && f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8;
}

bool AllocateBuffer(unsigned char*& block, std::int32_t& size, std::int64_t bytes)
{
    // The size arrives as 64 bits, so a product made by a caller can be judged here before it is
    // narrowed to int.
    if (bytes <= 0 || bytes > 0x7FFFFFFF) {
        return false;
    }
    block = static_cast<unsigned char*>(OV_ALLOC(static_cast<int>(bytes)));
    // The size is set to 0 on failure, so block and size agree in either case.
    size = block != nullptr ? static_cast<std::int32_t>(bytes) : 0;
    return block != nullptr;
}

int ReadFloatBlock(SOUND_CONVERTER* c, std::int32_t remaining)
{
    std::int32_t const fileBlock = c->fileFormat.nBlockAlign;
    std::int32_t want = std::min(remaining, c->floatBufferSize);
    // Only whole frames are asked for, and only whole frames are kept of what arrives, so the
    // channels cannot change places in the next block.
    want -= want % fileBlock;
    std::int32_t got = static_cast<std::int32_t>(Read(c, c->floatBuffer, static_cast<std::size_t>(want)));
    got -= got % fileBlock;
    if (got <= 0) {
        return -1;
    }
    int const samples = got / 4;
    // Both buffers hold one second, and a 16-bit sample is half as long as a float, so the output
    // fits: 352800 bytes of 44100 Hz stereo floats become 176400.
    auto* out = reinterpret_cast<std::int16_t*>(c->buffer);
    for (int i = 0; i < samples; ++i) {
        float value;
        // Copied instead of cast, because the bytes are not float objects and reading them as such
        // is undefined.
        std::memcpy(&value, c->floatBuffer + i * 4, 4);
        out[i] = platform::FloatToPcm16(value);
    }
    c->bytesReady = samples * 2;
    return 0;
}

// Asks the open decoder for its next block. 0 means c->buffer holds bytesReady new bytes from its
// front; anything else ends the sound in ConvertNextBlock.
int RefillBuffer(SOUND_CONVERTER* c)
{
    switch (c->kind) {
    case SOUND_CONVERTER_WAVE_PCM: return ReadWavePcmBlock(c);
    case SOUND_CONVERTER_ACM: return ReadAcmBlock(c);
    case SOUND_CONVERTER_OGG_VORBIS: return ReadOggVorbisBlock(c);
    case SOUND_CONVERTER_MEMORY_PCM: return ReadMemoryBlock(c);
    default: return -1;
    }
}

// Releases for every kind of decoder without looking at c->kind, since one that failed half way
// may hold memory before it has set its kind.
void ReleaseDecoder(SOUND_CONVERTER* c)
{
    if (c->floatBuffer != nullptr) {
        OV_FREE(c->floatBuffer);
        c->floatBuffer = nullptr;
        c->floatBufferSize = 0;
    }
    ReleaseConverterSource(c);
    CloseOggVorbisSource(c);
    ReleaseMemoryPcm(c);
}

// The pointer type is deduced from the table field, so the cast cannot get out of step with the
// field it fills.
template <typename F>
bool Resolve(F& entry, char const* name)
{
    entry = reinterpret_cast<F>(platform::GetProcAddress(Acm.module, name));
    return entry != nullptr;
}

}  // namespace

int InitializeSoundConversion()
{
    // A second call without a termination in between is refused, so the library is not loaded
    // twice.
    if (Acm.loaded != 0) {
        return -1;
    }
    Acm.module = platform::LoadLibraryA("msacm32.dll");
    if (Acm.module == nullptr) {
        return -1;
    }
    bool const all = Resolve(Acm.streamOpen, "acmStreamOpen") && Resolve(Acm.formatSuggest, "acmFormatSuggest") &&
                     Resolve(Acm.streamClose, "acmStreamClose") && Resolve(Acm.metrics, "acmMetrics") &&
                     Resolve(Acm.prepareHeader, "acmStreamPrepareHeader") &&
                     Resolve(Acm.convert, "acmStreamConvert") &&
                     Resolve(Acm.unprepareHeader, "acmStreamUnprepareHeader") &&
                     Resolve(Acm.streamSize, "acmStreamSize");
    // One missing entry point gives up the whole library, and the table goes back to zeros so that
    // no pointer into the unloaded module remains.
    if (!all) {
        platform::FreeLibrary(Acm.module);
        Acm = {};
        return -1;
    }
    Acm.loaded = 1;
    return 0;
}

int TerminateSoundConversion()
{
    if (Acm.loaded == 0) {
        return -1;
    }
    platform::FreeLibrary(Acm.module);
    // Clears the loaded flag too, so converters that are still open stop calling into the library.
    Acm = {};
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
        // Worked out from the checked fields instead of taken from the header, because it decides
        // the buffer size: 4 bytes at 44100 Hz give 176400.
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
        // The output frame is half the file's: stereo floats take 8 bytes in the file and 4 as
        // 16-bit samples.
        out = {platform::WAVE_FORMAT_PCM, format.nChannels, format.nSamplesPerSec, 0,
            static_cast<std::uint16_t>(format.nChannels * 2), 16, 0};
        out.nAvgBytesPerSec = out.nBlockAlign * out.nSamplesPerSec;
        // One second of floats. If a later step fails, ReleaseDecoder frees it.
        if (!AllocateBuffer(c->floatBuffer, c->floatBufferSize, format.nAvgBytesPerSec)) {
            return -1;
        }
    } else {
        // Other formats are left to the next decoder in SetupSoundConverter's list.
        return -1;
    }
    // A trailing part of a frame is dropped: 1003 bytes at 4 a frame count as 1000.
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
    // What is left follows from the stream's own position, so reading goes on wherever the last
    // seek or read left it.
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
    // Widened before multiplying, as a late sample's byte offset can pass 31 bits.
    std::int64_t const offset = static_cast<std::int64_t>(sample) * c->fileFormat.nBlockAlign;
    Seek(c, c->dataStart + std::clamp<std::int64_t>(offset, 0, c->dataSize), STREAM_SEEK_SET);
    c->bytesReady = 0;
    // Output bytes, not file bytes: in stereo floats sample 100 lies 800 bytes into the data but
    // at output position 400.
    c->outputPosition = sample * c->outputFormat.nBlockAlign;
    return 0;
}

// ---------------------------------------------------------------- the compression manager
namespace {

// Compressed bytes converted at a time; a source block larger than that is
// taken whole, or such a file would decode to nothing.
constexpr std::int32_t AcmPieceBytes = 2048;
// How far behind the loop start the loop stream may lag.
constexpr std::int32_t AcmLoopLead = 10240;

std::int32_t AcmPiece(SOUND_CONVERTER* c)
{
    return std::max<std::int32_t>(AcmPieceBytes, c->acmSourceFormat->nBlockAlign);
}

platform::HACMSTREAM OpenAcmStream(SOUND_CONVERTER* c)
{
    platform::HACMSTREAM stream = nullptr;
    // No driver is named, so the compression manager looks for one that handles both formats. The
    // flag also admits drivers too slow for real time.
    if (Acm.loaded == 0 || Acm.streamOpen(&stream, nullptr, c->acmSourceFormat, &c->outputFormat, nullptr, 0, 0,
            platform::ACM_STREAMOPENF_NONREALTIME) != platform::MMSYSERR_NOERROR) {
        return nullptr;
    }
    return stream;
}

// After TerminateSoundConversion a converter still open can only be let go.
void CloseAcmStream(platform::HACMSTREAM& stream)
{
    if (stream != nullptr && Acm.loaded != 0) {
        Acm.streamClose(stream, 0);
    }
    // Cleared even when it could not be closed, so a second call does nothing.
    stream = nullptr;
}

// A fresh stream in place of `stream`; false when it does not open again.
bool ReopenAcmStream(SOUND_CONVERTER* c, platform::HACMSTREAM& stream)
{
    // A stream keeps decoder state and cannot run backwards, so going back means a new one. The
    // caller resets the read offset and output position that belong to it.
    CloseAcmStream(stream);
    stream = OpenAcmStream(c);
    return stream != nullptr;
}

// One conversion of compressed data from `offset` (at most one piece) into
// `destination`. -1 when the header is refused.
int ConvertAcmPiece(SOUND_CONVERTER* c, platform::HACMSTREAM stream, std::int32_t offset, unsigned char* destination,
    std::int32_t room, std::int32_t& used, std::int32_t& produced)
{
    // Cleared first, so a refused piece leaves the caller's offsets where they were.
    used = 0;
    produced = 0;
    platform::ACMSTREAMHEADER header{};
    header.cbStruct = sizeof(header);
    header.pbSrc = c->acmData + offset;
    // The last piece is whatever remains, down to 0 bytes once all data has been taken.
    header.cbSrcLength = static_cast<platform::DWORD>(std::min(AcmPiece(c), c->acmDataSize - offset));
    header.pbDst = destination;
    header.cbDstLength = static_cast<platform::DWORD>(room);
    if (stream == nullptr || Acm.loaded == 0 || Acm.prepareHeader(stream, &header, 0) != platform::MMSYSERR_NOERROR) {
        return -1;
    }
    // With this flag only whole source blocks are consumed. The rest shows as unused and is
    // offered again, because the caller moves on by `used` alone.
    platform::MMRESULT const result = Acm.convert(stream, &header, platform::ACM_STREAMCONVERTF_BLOCKALIGN);
    // Done before the result is looked at, so a failed conversion releases its header too.
    Acm.unprepareHeader(stream, &header, 0);
    if (result != platform::MMSYSERR_NOERROR) {
        return -1;
    }
    // The counts come from the driver, so they are held to what was offered; a larger one would
    // carry the offsets past the buffers.
    used = static_cast<std::int32_t>(std::min<platform::DWORD>(header.cbSrcLengthUsed, header.cbSrcLength));
    produced = static_cast<std::int32_t>(std::min<platform::DWORD>(header.cbDstLengthUsed, header.cbDstLength));
    return 0;
}

// The PCM the source decodes to, the two streams, the loop stream's buffer;
// the source format and the compressed data are in place.
int OpenAcmStreams(SOUND_CONVERTER* c, int blockSizeNumerator)
{
    WAVEFORMATEX& out = c->outputFormat;
    out = {};
    out.wFormatTag = platform::WAVE_FORMAT_PCM;
    // Only the PCM tag is prescribed. The driver chooses rate, channels and depth, and they are
    // checked like a file's.
    if (Acm.formatSuggest(nullptr, c->acmSourceFormat, &out, sizeof(WAVEFORMATEX),
            platform::ACM_FORMATSUGGESTF_WFORMATTAG) != platform::MMSYSERR_NOERROR ||
        out.wFormatTag != platform::WAVE_FORMAT_PCM || !SaneIntegerPcm(out)) {
        return -1;
    }
    out.cbSize = 0;
    out.nAvgBytesPerSec = out.nBlockAlign * out.nSamplesPerSec;
    // Two independent decoders over the same data: one delivers the sound, the other waits near
    // the loop start so that a jump back is cheap.
    c->acmStream = OpenAcmStream(c);
    c->acmLoopStream = OpenAcmStream(c);
    // The buffer holds numerator / 3 seconds: 3 gives one second, 176400 bytes for 44100 Hz 16-bit
    // stereo, and 4 gives 235200.
    std::int64_t const blockSize = std::int64_t{out.nAvgBytesPerSec} * blockSizeNumerator / 3;
    // On failure one stream may be open. SetupSoundConverter's call to ReleaseDecoder closes it.
    if (c->acmStream == nullptr || c->acmLoopStream == nullptr ||
        !AllocateBuffer(c->acmLoopBuffer, c->acmLoopBufferSize, blockSize)) {
        return -1;
    }
    c->bufferSize = c->acmLoopBufferSize;
    c->acmReadOffset = 0;
    c->acmLoopReadOffset = 0;
    c->acmLoopOutputPosition = 0;
    c->kind = SOUND_CONVERTER_ACM;
    return 0;
}

// Reads `bytes` of the stream from `offset` into a new block: the data held
// compressed. A cut file keeps what it has.
bool HoldAcmData(SOUND_CONVERTER* c, std::int64_t offset, std::int32_t bytes)
{
    if (!AllocateBuffer(c->acmData, c->acmDataSize, bytes) || Seek(c, offset, STREAM_SEEK_SET) != 0) {
        return false;
    }
    // From here on the size is what was really read, while the block may be larger.
    c->acmDataSize = static_cast<std::int32_t>(Read(c, c->acmData, static_cast<std::size_t>(bytes)));
    return c->acmDataSize > 0;
}

bool AllocateSourceFormat(SOUND_CONVERTER* c, std::size_t bytes)
{
    // The block may be longer than the record, to make room for a format's extension, and it is
    // zeroed for fields that are not filled.
    c->acmSourceFormat = static_cast<WAVEFORMATEX*>(OV_ALLOC(static_cast<int>(bytes)));
    if (c->acmSourceFormat == nullptr) {
        return false;
    }
    std::memset(c->acmSourceFormat, 0, bytes);
    return true;
}

int GetAcmTotalBytes(SOUND_CONVERTER* c)
{
    std::int64_t total = -1;
    // An MP3 has had its samples counted by the frame scan. For a compressed WAVE the count is -1,
    // and the driver is asked for its estimate.
    if (c->acmTotalSamples >= 0) {
        total = std::int64_t{c->acmTotalSamples} * c->outputFormat.nBlockAlign;
    } else if (Acm.loaded != 0) {
        platform::DWORD bytes = 0;
        if (Acm.streamSize(c->acmStream, static_cast<platform::DWORD>(c->acmDataSize), &bytes,
                platform::ACM_STREAMSIZEF_SOURCE) == platform::MMSYSERR_NOERROR) {
            total = bytes;
        }
    }
    // A total that does not fit an int is reported as unknown, -1.
    return total >= 0 && total <= std::numeric_limits<std::int32_t>::max() ? static_cast<int>(total) : -1;
}

}  // namespace

int OpenWaveAcmSource(SOUND_CONVERTER* c)
{
    WAVEFORMATEX format{};
    if (Acm.loaded == 0 || !ParseWave(c, format)) {
        return -1;
    }
    // The whole "fmt " data: the record and as much of its extension as the
    // chunk holds.
    std::size_t extra = 0;
    // The extension is as long as the header says, but no longer than the chunk: a 50-byte chunk
    // has room for 32 bytes, so a stated 100 becomes 32.
    if (c->fmtSize >= static_cast<std::int32_t>(sizeof(WAVEFORMATEX))) {
        extra = std::min<std::size_t>(format.cbSize, static_cast<std::size_t>(c->fmtSize) - sizeof(WAVEFORMATEX));
    }
    if (!AllocateSourceFormat(c, sizeof(WAVEFORMATEX) + extra) || Seek(c, c->fmtPosition, STREAM_SEEK_SET) != 0 ||
        !ReadExact(c, c->acmSourceFormat, std::min<std::size_t>(sizeof(WAVEFORMATEX) + extra, c->fmtSize))) {
        return -1;
    }
    // Set to what was actually read, so a driver does not look for an extension beyond the block.
    c->acmSourceFormat->cbSize = static_cast<std::uint16_t>(extra);
    // A short PCM header has its depth worked out again from the frame size: 4 bytes over 2
    // channels are 16 bits.
    if (c->fmtSize < static_cast<std::int32_t>(sizeof(WAVEFORMATEX)) &&
        c->acmSourceFormat->wFormatTag == platform::WAVE_FORMAT_PCM && c->acmSourceFormat->nChannels != 0) {
        c->acmSourceFormat->wBitsPerSample =
            static_cast<std::uint16_t>(c->acmSourceFormat->nBlockAlign / c->acmSourceFormat->nChannels * 8);
    }
    c->acmTotalSamples = -1;
    if (!HoldAcmData(c, c->dataStart, c->dataSize) || OpenAcmStreams(c, 3) != 0) {
        return -1;
    }
    Seek(c, c->dataStart, STREAM_SEEK_SET);
    return 0;
}

// Decodes the four header bytes and works out the frame's length. -2 means there is no sync, -1 a
// sync with values that cannot be used; `h` is written only on success.
int ParseMpegAudioFrameHeader(unsigned char const b[4], MPEG_FRAME_HEADER* h)
{
    if (b[0] != 255 || (b[1] & 0xF0) != 0xF0) {
        return -2;
    }
    static constexpr std::int16_t Bitrates[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
            {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
            {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
            {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
            {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    static constexpr std::int32_t Rates[2][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}};
    MPEG_FRAME_HEADER f{};
    f.mpeg2 = (b[1] & 0x08) == 0 ? 1 : 0;
    // Counted from 0, so Layer III is 2, and the reserved code becomes 3, which is refused below.
    f.layer = 3 - ((b[1] >> 1) & 3);
    int const bitrateIndex = b[2] >> 4;
    int const rateIndex = (b[2] >> 2) & 3;
    // Free format has no bitrate to size its frames by: refused.
    if (f.layer == 3 || bitrateIndex == 15 || bitrateIndex == 0 || rateIndex == 3) {
        return -1;
    }
    f.bitrate = Bitrates[f.mpeg2][f.layer][bitrateIndex];
    f.sampleRate = Rates[f.mpeg2][rateIndex];
    f.padding = (b[2] >> 1) & 1;
    // Of the four channel modes only the last is mono; joint stereo and dual channel count as two.
    f.channels = (b[3] >> 6) == 3 ? 1 : 2;
    if (f.layer == 0) {
        f.frameBytes = (12000 * f.bitrate / f.sampleRate + f.padding) * 4;
        f.frameSamples = 384;
    } else if (f.layer == 2 && f.mpeg2 != 0) {
        // Layer III of MPEG-2 holds half the samples, so its frames are half as long: 64 kbit/s at
        // 22050 Hz give 208 bytes.
        f.frameBytes = 72000 * f.bitrate / f.sampleRate + f.padding;
        f.frameSamples = 576;
    } else {
        // The bytes FF FB 90 mean MPEG-1 Layer III with 128 kbit/s at 44100 Hz: 144000 * 128 /
        // 44100 = 417 bytes, or 418 with padding.
        f.frameBytes = 144000 * f.bitrate / f.sampleRate + f.padding;
        f.frameSamples = 1152;
    }
    *h = f;
    return 0;
}

namespace {

// Where the frames start: after an ID3v2 tag (and its footer, in version 4).
std::int64_t Mp3FramesStart(SOUND_CONVERTER* c)
{
    unsigned char tag[10];
    // Without a tag the frames are looked for from the first byte.
    if (Seek(c, 0, STREAM_SEEK_SET) != 0 || !ReadExact(c, tag, 10) || std::memcmp(tag, "ID3", 3) != 0) {
        return 0;
    }
    // The size has 7 bits in each byte, so that it cannot imitate a sync: 00 00 02 01 is 2 * 128 +
    // 1 = 257. The tag's own 10-byte header is not included and is added below.
    std::int64_t const size = (tag[6] & 0x7F) << 21 | (tag[7] & 0x7F) << 14 | (tag[8] & 0x7F) << 7 | (tag[9] & 0x7F);
    bool const footer = tag[3] == 4 && (tag[5] & 0x10) != 0;
    return size + 10 + (footer ? 10 : 0);
}

// Headers in a row, each where the frame before ends and all of one stream,
// that make a frame found after other bytes count (as decoders resynchronise):
// a lone sync in the data of another kind of file is no MP3 stream.
constexpr int Mp3SyncRun = 4;

bool SameMpegStream(MPEG_FRAME_HEADER const& a, MPEG_FRAME_HEADER const& b)
{
    // Bitrate and padding are left out, because they may change from frame to frame in a
    // variable-bitrate file.
    return a.mpeg2 == b.mpeg2 && a.layer == b.layer && a.sampleRate == b.sampleRate && a.channels == b.channels;
}

// The header at `at`, when it is one with a frame length.
bool MpegHeaderAt(unsigned char const* data, std::int64_t size, std::int64_t at, MPEG_FRAME_HEADER& header)
{
    // The bounds test stands first, since the parser reads four bytes.
    return at + 4 <= size && ParseMpegAudioFrameHeader(data + at, &header) == 0 && header.frameBytes > 0;
}

// Whether the frame at `at` starts a run of `Mp3SyncRun` frames; a run cut by
// the end of the data counts when `cutRunCounts`.
bool MpegRunFrom(unsigned char const* data, std::int64_t size, std::int64_t at, MPEG_FRAME_HEADER const& header, bool cutRunCounts)
{
    // The frame at `at` is the first of the run, so three more headers are looked up, each at the
    // end of the one before. With 417-byte frames from 0 they are at 417, 834 and 1251.
    std::int64_t next = at + header.frameBytes;
    for (int i = 1; i < Mp3SyncRun; ++i) {
        if (next + 4 > size) {
            return cutRunCounts;
        }
        MPEG_FRAME_HEADER following{};
        // Each header is compared with the first one, so a run cannot drift into another stream.
        if (!MpegHeaderAt(data, size, next, following) || !SameMpegStream(following, header)) {
            return false;
        }
        next += following.frameBytes;
    }
    return true;
}

// Finds the frames in `data`: the first header's offset, the end of the
// last frame (clamped to the data) and the samples they hold. The first frame
// starts a run (one cut by the end of the data does when it starts at the
// front, as in a cut file); a frame then follows where the one before ends,
// or, after junk, starts a run again. False when there is no frame.
bool ScanMp3Frames(unsigned char const* data, std::int64_t size, std::int64_t& first, std::int64_t& end,
    std::int64_t& samples, MPEG_FRAME_HEADER& firstHeader)
{
    first = -1;
    samples = 0;
    std::int64_t at = 0;
    std::int64_t expected = -1;  // where the next frame would start
    while (at + 4 <= size) {
        MPEG_FRAME_HEADER header{};
        // The two byte tests reject most positions cheaply. A frame exactly where the last one
        // ended needs no run; one found elsewhere has to prove itself.
        if (data[at] != 255 || data[at + 1] < 240 || !MpegHeaderAt(data, size, at, header) ||
            (first >= 0 && !SameMpegStream(header, firstHeader)) ||
            (at != expected && !MpegRunFrom(data, size, at, header, first >= 0 || at == 0))) {
            // On a mismatch the search moves on by one byte, as the junk may have any length.
            ++at;
            continue;
        }
        if (first < 0) {
            first = at;
            firstHeader = header;
        }
        // A last frame that is cut off counts with all its samples, so the total can be a little
        // more than what is decoded.
        samples += header.frameSamples;
        end = at + header.frameBytes;
        if (end >= size) {
            end = size;
            break;
        }
        // Junk between two frames stays inside the range from first to end, while junk before the
        // first and after the last frame is left out.
        at = end;
        expected = end;
    }
    return first >= 0;
}

}  // namespace

int OpenMp3AcmSource(SOUND_CONVERTER* c)
{
    if (Acm.loaded == 0 || Seek(c, 0, STREAM_SEEK_END) != 0) {
        return -1;
    }
    std::int64_t fileEnd = Tell(c);
    std::int64_t const start = Mp3FramesStart(c);
    // An ID3v1 tag fills the last 128 bytes and starts with TAG. It is cut off so that it is not
    // scanned or decoded.
    if (fileEnd > 128) {
        unsigned char tag[3];
        if (Seek(c, fileEnd - 128, STREAM_SEEK_SET) == 0 && ReadExact(c, tag, 3) && std::memcmp(tag, "TAG", 3) == 0) {
            fileEnd -= 128;
        }
    }
    // The compressed data is held in one block with an int size, which limits the range to 31
    // bits.
    if (start >= fileEnd || fileEnd - start > std::numeric_limits<std::int32_t>::max()) {
        return -1;
    }
    // The scan runs over the range held in memory; the data then moves to its front.
    std::int64_t first = 0;
    std::int64_t end = 0;
    std::int64_t samples = 0;
    MPEG_FRAME_HEADER header{};
    // The order counts: the data has to be in memory before it can be scanned.
    if (!HoldAcmData(c, start, static_cast<std::int32_t>(fileEnd - start)) ||
        !ScanMp3Frames(c->acmData, c->acmDataSize, first, end, samples, header) ||
        samples > std::numeric_limits<std::int32_t>::max()) {
        return -1;
    }
    // Source and destination overlap, so memcpy would not do.
    std::memmove(c->acmData, c->acmData + first, static_cast<std::size_t>(end - first));
    // The block keeps its allocated length; only the part now at its front counts as data.
    c->acmDataSize = static_cast<std::int32_t>(end - first);
    c->dataStart = static_cast<std::int32_t>(start + first);
    c->dataSize = c->acmDataSize;
    c->acmTotalSamples = static_cast<std::int32_t>(samples);

    platform::DWORD formatBytes = 0;
    // If the question fails or the answer is too small, the size of the MP3 structure is used, so
    // the copy of layer3 below fits in any case.
    if (Acm.metrics(nullptr, platform::ACM_METRIC_MAX_SIZE_FORMAT, &formatBytes) != platform::MMSYSERR_NOERROR ||
        formatBytes < sizeof(platform::MPEGLAYER3WAVEFORMAT)) {
        formatBytes = sizeof(platform::MPEGLAYER3WAVEFORMAT);
    }
    if (!AllocateSourceFormat(c, formatBytes)) {
        return -1;
    }
    platform::MPEGLAYER3WAVEFORMAT layer3{};
    layer3.wfx.wFormatTag = platform::WAVE_FORMAT_MPEGLAYER3;
    layer3.wfx.nChannels = static_cast<std::uint16_t>(header.channels);
    layer3.wfx.nSamplesPerSec = static_cast<std::uint32_t>(header.sampleRate);
    // Kilobits to bytes: 128 kbit/s are 16000 bytes per second.
    layer3.wfx.nAvgBytesPerSec = static_cast<std::uint32_t>(header.bitrate * 1000 / 8);
    layer3.wfx.nBlockAlign = 1;
    layer3.wfx.cbSize = platform::MPEGLAYER3_WFX_EXTRA_BYTES;
    layer3.wID = platform::MPEGLAYER3_ID_MPEG;
    layer3.fdwFlags = static_cast<platform::DWORD>(header.padding);
    // The first frame stands for the whole stream here, since the format has room for only one
    // block size.
    layer3.nBlockSize = static_cast<std::uint16_t>(header.frameBytes);
    layer3.nFramesPerBlock = 1;
    layer3.nCodecDelay = 700;
    std::memcpy(c->acmSourceFormat, &layer3, sizeof(layer3));
    // A numerator of 4 asks for buffers of four thirds of a second.
    return OpenAcmStreams(c, 4);
}

int ReadAcmBlock(SOUND_CONVERTER* c)
{
    // The loop stream: restarted when the loop start lies behind it, then
    // moved one piece nearer when it lags far behind.
    std::int32_t const loopStart = c->loopStart;
    // The loop start was moved to an earlier place than this stream has reached, so it begins
    // again from the front.
    if (loopStart < c->acmLoopOutputPosition) {
        ReopenAcmStream(c, c->acmLoopStream);
        c->acmLoopReadOffset = 0;
        c->acmLoopOutputPosition = 0;
    }
    // One piece per call spreads the catching up over normal playback. The sum is 64-bit so that
    // it cannot overflow near the end of a long sound.
    if (std::int64_t{c->acmLoopOutputPosition} + AcmLoopLead < loopStart && c->acmLoopReadOffset < c->acmDataSize) {
        std::int32_t used = 0;
        std::int32_t produced = 0;
        // The room ends at the loop start, so the stream cannot overshoot it: with the start at
        // 100000 and the stream at 80000, at most 20000 bytes are decoded.
        std::int32_t const room = std::min(c->acmLoopBufferSize, loopStart - c->acmLoopOutputPosition);
        // The decoded bytes in acmLoopBuffer are thrown away; only the decoder's progress matters.
        // A failure here does not disturb the main stream.
        if (ConvertAcmPiece(c, c->acmLoopStream, c->acmLoopReadOffset, c->acmLoopBuffer, room, used, produced) == 0) {
            c->acmLoopReadOffset += used;
            c->acmLoopOutputPosition += produced;
        }
    }
    // The main stream. Once every byte is taken, a decoder may still hold
    // sound (MPEG frames decoded past a full buffer): it is drained first.
    std::int32_t used = 0;
    std::int32_t produced = 0;
    if (ConvertAcmPiece(c, c->acmStream, c->acmReadOffset, c->buffer, c->bufferSize, used, produced) != 0) {
        return -1;
    }
    c->acmReadOffset += used;
    // A conversion that gives no sound is taken as the end, and the offset is moved there so that
    // both agree.
    if (produced == 0) {
        c->acmReadOffset = c->acmDataSize;
        return -1;
    }
    c->bytesReady = produced;
    return 0;
}

// Brings the output to a sample by choosing the nearest decoder at or before it and decoding
// forward, throwing away what lies in between.
int SeekAcmSource(SOUND_CONVERTER* c, int sample)
{
    std::int64_t const target = std::int64_t{std::max(sample, 0)} * c->outputFormat.nBlockAlign;
    if (target < c->outputPosition) {
        // The target lies before the loop stream as well, so only a decode from the very start can
        // reach it.
        if (target < c->acmLoopOutputPosition) {
            ReopenAcmStream(c, c->acmStream);
            c->acmReadOffset = 0;
            c->outputPosition = 0;
        } else {
            // The loop stream is already there: it becomes the main stream.
            std::swap(c->acmStream, c->acmLoopStream);
            // With the output at 500000, the target at 100000 and the loop stream at 92000, only
            // 8000 bytes are left to decode instead of 100000.
            c->acmReadOffset = c->acmLoopReadOffset;
            c->outputPosition = c->acmLoopOutputPosition;
            // After the swap this is the former main stream, which is too far on. It starts
            // afresh, and ReadAcmBlock leads it back to the loop start piece by piece.
            ReopenAcmStream(c, c->acmLoopStream);
            c->acmLoopReadOffset = 0;
            c->acmLoopOutputPosition = 0;
        }
        // The buffered PCM belongs to the old position. A forward seek keeps it, since the target
        // may lie within it.
        c->bytesReady = 0;
        c->readOffset = 0;
    }
    for (;;) {
        if (target < std::int64_t{c->outputPosition} + c->bytesReady) {
            // The target is in the buffer: the bytes before it count as consumed, and the next
            // ConvertNextBlock starts exactly there.
            auto const skip = static_cast<std::int32_t>(target - c->outputPosition);
            c->readOffset += skip;
            c->bytesReady -= skip;
            c->outputPosition += skip;
            return 0;
        }
        // The whole buffer lies before the target, so it is consumed unheard and the next block is
        // decoded.
        c->outputPosition += c->bytesReady;
        c->bytesReady = 0;
        c->readOffset = 0;
        if (ReadAcmBlock(c) != 0) {
            // The sound ended before the target. The converter is marked as finished, and the seek
            // itself still counts as done.
            c->end = 1;
            return 0;
        }
    }
}

int ReleaseConverterSource(SOUND_CONVERTER* c)
{
    // The streams are closed before the format and data they were opened for are freed.
    CloseAcmStream(c->acmStream);
    CloseAcmStream(c->acmLoopStream);
    for (void* block : {static_cast<void*>(c->acmSourceFormat), static_cast<void*>(c->acmData),
             static_cast<void*>(c->acmLoopBuffer)}) {
        if (block != nullptr) {
            OV_FREE(block);
        }
    }
    // Null pointers and zero sizes make a second call harmless, which matters as
    // SetupSoundConverter releases after each decoder that fails.
    c->acmSourceFormat = nullptr;
    c->acmData = nullptr;
    c->acmDataSize = 0;
    c->acmLoopBuffer = nullptr;
    c->acmLoopBufferSize = 0;
    return 0;
}

// ---------------------------------------------------------------- the converter
int SetupSoundConverter(SOUND_CONVERTER* c, STREAM_SOURCE const* source, int disabledMask, int outputBytesPerSample,
    int variant)
{
    *c = {};
    // The converter has just been cleared without releasing anything, so it must not be an open
    // one.
    c->variant = variant;
    c->oggBytesPerSample = outputBytesPerSample == 1 ? 1 : 2;
    c->source = *source;
    c->loopStart = 0;
    struct Decoder {
        int bit;
        int (*open)(SOUND_CONVERTER*);
    };
    // The order decides who gets a file: plain PCM is taken by the direct reader, and only what it
    // refuses goes on to the compression manager.
    static constexpr Decoder decoders[] = {
        {SOUND_DECODER_WAVE_PCM, &OpenWavePcmSource},
        {SOUND_DECODER_WAVE_ACM, &OpenWaveAcmSource},
        {SOUND_DECODER_OGG_VORBIS, &OpenOggVorbisSource},
        {SOUND_DECODER_MP3_ACM, &OpenMp3AcmSource},
        {SOUND_DECODER_DIRECTSHOW, &DecodeMp3WithDirectShow},
    };
    bool accepted = false;
    for (Decoder const& decoder : decoders) {
        if ((disabledMask & decoder.bit) != 0) {
            continue;
        }
        // The decoder before may have left the stream anywhere, and each expects to start at the
        // front.
        Seek(c, 0, STREAM_SEEK_SET);
        if (decoder.open(c) == 0) {
            accepted = true;
            break;
        }
        // A decoder may fail after allocating, so its remains and formats are removed before the
        // next one fills the same fields.
        ReleaseDecoder(c);
        c->fileFormat = {};
        c->outputFormat = {};
    }
    // The decoder has set bufferSize without allocating. A size of 0 is refused by AllocateBuffer,
    // so ConvertNextBlock has a buffer whenever the converter is ready.
    if (!accepted || !AllocateBuffer(c->buffer, c->bufferSize, c->bufferSize)) {
        ReleaseDecoder(c);
        *c = {};
        return -1;
    }
    c->end = 0;
    c->bytesReady = 0;
    c->readOffset = 0;
    c->outputPosition = 0;
    // Set last: ConvertNextBlock and ReleaseSoundConverter refuse a converter without it.
    c->ready = 1;
    return 0;
}

int ReleaseSoundConverter(SOUND_CONVERTER* c)
{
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
    // Held in output bytes, like outputPosition, so that ReadAcmBlock can compare it with its
    // streams: sample 44100 in 16-bit stereo is 176400.
    c->loopStart = sample * c->outputFormat.nBlockAlign;
    return 0;
}

// Copies decoded bytes to the destination and refills the buffer as often as needed. The result is
// the number of bytes delivered, fewer than asked for only when the sound ends, then 0, and -1
// when the converter is not ready.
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
                c->end = 1;
                break;
            }
        }
        // With 2000 bytes ready and 3000 wanted, 2000 are taken, the buffer is refilled and the
        // other 1000 follow in the next turn.
        int const take = std::min(c->bytesReady, bytes - delivered);
        std::memcpy(out + delivered, c->buffer + c->readOffset, static_cast<std::size_t>(take));
        c->readOffset += take;
        c->bytesReady -= take;
        // Counts what the caller received, not what was decoded, so seeks are measured from what
        // was heard last.
        c->outputPosition += take;
        delivered += take;
    }
    return delivered;
}

int SeekConverter(SOUND_CONVERTER* c, int sample)
{
    std::int64_t const target = static_cast<std::int64_t>(sample) * c->outputFormat.nBlockAlign;
    // Close enough counts as there, which spares reopening a decoder. In 16-bit stereo this
    // tolerates up to 3 samples, so a seek is not exact to the sample.
    if (std::llabs(target - c->outputPosition) <= 15) {
        return 0;
    }
    // Cleared before the decoder seeks, because a seek past the end may set it again.
    c->end = 0;
    switch (c->kind) {
    case SOUND_CONVERTER_WAVE_PCM: SeekWavePcmSource(c, sample); break;
    case SOUND_CONVERTER_ACM: SeekAcmSource(c, sample); break;
    case SOUND_CONVERTER_OGG_VORBIS: SeekOggVorbisSource(c, sample); break;  // a failed seek ends the data
    case SOUND_CONVERTER_MEMORY_PCM: SeekMemoryPcm(c, sample); break;
    default: break;
    }
    return 0;
}

// For compressed data the number can be an estimate, so ConvertWholeSound uses it as room and
// reports what really arrived.
int GetConvertedTotalBytes(SOUND_CONVERTER* c)
{
    switch (c->kind) {
    case SOUND_CONVERTER_WAVE_PCM:
        if (c->fileFormat.wFormatTag == platform::WAVE_FORMAT_PCM) {
            return c->dataSize;
        }
        return c->dataSize / 2;  // 32-bit floats become 16-bit samples
    case SOUND_CONVERTER_ACM: return GetAcmTotalBytes(c);
    case SOUND_CONVERTER_OGG_VORBIS: return GetOggTotalBytes(c);
    case SOUND_CONVERTER_MEMORY_PCM: return static_cast<int>(c->pcmSize);
    default: return -1;
    }
}

int ConvertWholeSound(SOUND_CONVERTER* c, WAVEFORMATEX* format, void** pcm, int* size)
{
    int const total = GetConvertedTotalBytes(c);
    if (c->ready == 0 || total <= 0) {
        return -1;
    }
    // On success the block passes to the caller, who has to free it.
    auto* block = static_cast<unsigned char*>(OV_ALLOC(total));
    if (block == nullptr) {
        return -1;
    }
    SeekConverter(c, 0);
    int delivered = 0;
    // Integer PCM needs no conversion, so it is read straight into the block without the detour
    // through c->buffer.
    if (c->kind == SOUND_CONVERTER_WAVE_PCM && c->fileFormat.wFormatTag == platform::WAVE_FORMAT_PCM) {
        // Sought directly, because SeekConverter does nothing when the output is within 15 bytes
        // of the start, even though the file may already be read further.
        Seek(c, c->dataStart, STREAM_SEEK_SET);
        delivered = static_cast<int>(Read(c, block, static_cast<std::size_t>(total)));
        // A file that ends inside a frame loses that frame.
        delivered -= delivered % c->outputFormat.nBlockAlign;
        c->outputPosition = delivered;
        c->bytesReady = 0;
    } else {
        delivered = ConvertNextBlock(c, block, total);
    }
    // Nothing could be decoded, so the block is freed here and the caller's pointers stay
    // untouched.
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
