// The compression manager's calls: format suggestion, conversion streams and
// their headers, sizes and metrics, over the drivers of MediaInternal.h.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <unordered_set>

#include "Media/DirectShowInternal.h"
#include "Media/MediaInternal.h"
#include "Modules/Modules.h"
#include "StandIns.h"

// Answers the compression manager's calls by finding a driver for the source's format tag and
// passing the work to the codec it opens. A caller opens a stream with the PCM shape the driver
// suggests, prepares a header, converts as often as needed, then unprepares and closes. Open
// streams are kept in a set guarded by acmMutex, and calls that take a stream look it up there
// before touching it. Conversion is synchronous, and its results come back through the header's
// used lengths and status bits. The shared block arithmetic of the fixed-block codecs is here too.
struct platform::HACMSTREAM__ {
    std::unique_ptr<platform::media::AcmCodec> codec;
};

namespace platform {
namespace media {

// Stereo at 22050 Hz gives a block of 4 bytes and 88200 bytes per second.
WAVEFORMATEX Pcm16(WORD channels, DWORD rate)
{
    auto const block = static_cast<WORD>(channels * 2);
    return {WAVE_FORMAT_PCM, channels, rate, rate * block, block, 16, 0};
}

// The lower limit of one channel also keeps block sizes computed from the channel count away from
// zero, which BlockCodec would divide by.
bool SaneShape(WAVEFORMATEX const& source, WORD channelLimit)
{
    return source.nChannels >= 1 && source.nChannels <= channelLimit && source.nSamplesPerSec >= XAUDIO2_MIN_SAMPLE_RATE &&
           source.nSamplesPerSec <= XAUDIO2_MAX_SAMPLE_RATE;
}

void BlockCodec::Convert(BYTE const* source, DWORD sourceBytes, BYTE* destination, DWORD destinationBytes,
    DWORD& sourceUsed, DWORD& destinationUsed)
{
    // The tighter side decides, and partial blocks are left alone. With 65-byte source blocks that
    // decode to 640 bytes, 200 bytes in and room for 1500 give min(3, 2) = 2 blocks: 130 bytes
    // used, 1280 written. The caller must offer the rest again.
    DWORD const blocks = std::min(sourceBytes / sourceBlock_, destinationBytes / outputBlock_);
    if (blocks > 0) {
        DecodeBlocks(source, blocks, destination);
    }
    sourceUsed = blocks * sourceBlock_;
    destinationUsed = blocks * outputBlock_;
}

// Counts whole source blocks only, multiplied in 64 bits so that a large result is noticed. Zero
// stands for both less than one block and a size beyond 32 bits; acmStreamSize turns it into an
// error.
DWORD BlockCodec::OutputBytes(DWORD sourceBytes) const
{
    std::uint64_t const bytes = std::uint64_t{sourceBytes / sourceBlock_} * outputBlock_;
    return bytes > 0xFFFFFFFFu ? 0 : static_cast<DWORD>(bytes);
}

// Rounds down to whole output blocks, so the source size returned never decodes to more than
// outputBytes.
DWORD BlockCodec::InputBytes(DWORD outputBytes) const
{
    std::uint64_t const bytes = std::uint64_t{outputBytes / outputBlock_} * sourceBlock_;
    return bytes > 0xFFFFFFFFu ? 0 : static_cast<DWORD>(bytes);
}

}  // namespace media

// Guards the two sets below. It is not recursive, so Live and FindDriver must not be called while
// it is held.
std::mutex acmMutex;
std::set<HACMSTREAM> liveAcmStreams;
// A tag in this set makes FindDriver report no driver, so suggesting or opening that format ends
// in ACMERR_NOTPOSSIBLE.
std::unordered_set<WORD> absentAcmTags;

namespace {

// The largest format record of any driver: Microsoft ADPCM with its seven
// standard coefficient pairs.
constexpr DWORD LargestFormatBytes = 50;

media::AcmDriver const* FindDriver(WAVEFORMATEX const& source)
{
    // Built on the first call from the drivers' accessor functions, so it does not depend on the
    // order in which files initialise their globals.
    static media::AcmDriver const* const drivers[] = {&media::PcmDriver(), &media::ExtensibleDriver(),
        &media::AlawDriver(), &media::MulawDriver(), &media::ImaAdpcmDriver(), &media::MsAdpcmDriver(),
        &media::GsmDriver(), &media::MpegLayer3Driver()};
    {
        // Only the set needs the lock; the driver table never changes once built.
        std::lock_guard lock(acmMutex);
        if (absentAcmTags.count(source.wFormatTag) != 0) {
            return nullptr;
        }
    }
    for (media::AcmDriver const* driver : drivers) {
        if (driver->tag == source.wFormatTag) {
            return driver;
        }
    }
    return nullptr;
}

// Compares the handle's value without dereferencing it, so null and closed handles are simply not
// found.
bool Live(HACMSTREAM stream)
{
    std::lock_guard lock(acmMutex);
    return liveAcmStreams.count(stream) != 0;
}

// nAvgBytesPerSec and cbSize are left out, so a destination that differs only in those is still
// accepted.
bool SameShape(WAVEFORMATEX const& a, WAVEFORMATEX const& b)
{
    return a.wFormatTag == b.wFormatTag && a.nChannels == b.nChannels && a.nSamplesPerSec == b.nSamplesPerSec &&
           a.nBlockAlign == b.nBlockAlign && a.wBitsPerSample == b.wBitsPerSample;
}

// A null buffer is allowed when its length is zero, and a cbStruct larger than the known header is
// accepted.
bool HeaderUsable(ACMSTREAMHEADER const* header)
{
    return header != nullptr && header->cbStruct >= sizeof(ACMSTREAMHEADER) &&
           (header->pbSrc != nullptr || header->cbSrcLength == 0) && (header->pbDst != nullptr || header->cbDstLength == 0);
}

}  // namespace

MMRESULT acmFormatSuggest(HACMDRIVER driver, WAVEFORMATEX const* source, WAVEFORMATEX* destination,
    DWORD destinationBytes, DWORD flags)
{
    DWORD const known = ACM_FORMATSUGGESTF_WFORMATTAG | ACM_FORMATSUGGESTF_NCHANNELS |
                        ACM_FORMATSUGGESTF_NSAMPLESPERSEC | ACM_FORMATSUGGESTF_WBITSPERSAMPLE;
    if ((flags & ~known) != 0) {
        return MMSYSERR_INVALFLAG;
    }
    // 16 bytes is the record without its trailing cbSize, and covers every field the restrictions
    // below read.
    if (driver != nullptr || source == nullptr || destination == nullptr || destinationBytes < 16) {
        return MMSYSERR_INVALPARAM;
    }
    media::AcmDriver const* found = FindDriver(*source);
    WAVEFORMATEX pcm{};
    if (found == nullptr || !found->suggest(*source, pcm)) {
        return ACMERR_NOTPOSSIBLE;
    }
    // Every driver decodes to one PCM shape: a restriction asking for another fails.
    if (((flags & ACM_FORMATSUGGESTF_WFORMATTAG) != 0 && destination->wFormatTag != pcm.wFormatTag) ||
        ((flags & ACM_FORMATSUGGESTF_NCHANNELS) != 0 && destination->nChannels != pcm.nChannels) ||
        ((flags & ACM_FORMATSUGGESTF_NSAMPLESPERSEC) != 0 && destination->nSamplesPerSec != pcm.nSamplesPerSec) ||
        ((flags & ACM_FORMATSUGGESTF_WBITSPERSAMPLE) != 0 && destination->wBitsPerSample != pcm.wBitsPerSample)) {
        return ACMERR_NOTPOSSIBLE;
    }
    // A 16-byte destination gets everything but cbSize. The copy comes last because the
    // restrictions are read from this same record.
    std::memcpy(destination, &pcm, std::min<std::size_t>(destinationBytes, sizeof(WAVEFORMATEX)));
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamOpen(HACMSTREAM* stream, HACMDRIVER driver, WAVEFORMATEX const* source,
    WAVEFORMATEX const* destination, WAVEFILTER* filter, UINT_PTR callback, UINT_PTR instance, DWORD flags)
{
    (void)instance;
    // ACM_STREAMOPENF_NONREALTIME is accepted but changes nothing.
    if ((flags & ~(ACM_STREAMOPENF_QUERY | ACM_STREAMOPENF_NONREALTIME)) != 0 || callback != 0) {
        return MMSYSERR_INVALFLAG;  // no asynchronous conversion
    }
    bool const query = (flags & ACM_STREAMOPENF_QUERY) != 0;
    if (driver != nullptr || source == nullptr || destination == nullptr || (stream == nullptr && !query)) {
        return MMSYSERR_INVALPARAM;
    }
    // Cleared before the format checks, so a refused format or failed codec leaves a null handle.
    if (stream != nullptr) {
        *stream = nullptr;
    }
    media::AcmDriver const* found = FindDriver(*source);
    WAVEFORMATEX pcm{};
    // The destination must be the very shape the driver suggests; there is no resampling or change
    // of depth on request.
    if (filter != nullptr || found == nullptr || !found->suggest(*source, pcm) || !SameShape(pcm, *destination)) {
        return ACMERR_NOTPOSSIBLE;
    }
    // A query stops before any codec is made, so a real open can still fail with MMSYSERR_NOMEM.
    if (query) {
        return MMSYSERR_NOERROR;
    }
    auto opened = std::make_unique<HACMSTREAM__>();
    opened->codec = found->open(*source);
    if (opened->codec == nullptr) {
        return MMSYSERR_NOMEM;
    }
    // Taken only now, so creating a decoder does not hold up other streams.
    std::lock_guard lock(acmMutex);
    *stream = opened.release();
    liveAcmStreams.insert(*stream);
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamClose(HACMSTREAM stream, DWORD flags)
{
    if (flags != 0) {
        return MMSYSERR_INVALFLAG;
    }
    {
        std::lock_guard lock(acmMutex);
        // The erase itself decides who closes: of two calls with the same handle, the second finds
        // nothing and gets MMSYSERR_INVALHANDLE.
        if (liveAcmStreams.erase(stream) == 0) {
            return MMSYSERR_INVALHANDLE;
        }
    }
    // Destroys the codec too, which releases its decoder.
    delete stream;
    return MMSYSERR_NOERROR;
}

MMRESULT acmMetrics(HACMOBJ object, UINT metric, void* value)
{
    if (value == nullptr) {
        return MMSYSERR_INVALPARAM;
    }
    if (metric != ACM_METRIC_MAX_SIZE_FORMAT || object != nullptr) {
        return MMSYSERR_NOTSUPPORTED;
    }
    *static_cast<DWORD*>(value) = LargestFormatBytes;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamPrepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags)
{
    if (flags != 0) {
        return MMSYSERR_INVALFLAG;
    }
    if (!Live(stream)) {
        return MMSYSERR_INVALHANDLE;
    }
    if (!HeaderUsable(header)) {
        return MMSYSERR_INVALPARAM;
    }
    // Preparing only sets status bits and reserves nothing, so doing it twice is harmless.
    // Clearing DONE lets a reused header show its next conversion.
    header->fdwStatus = (header->fdwStatus | ACMSTREAMHEADER_STATUSF_PREPARED) & ~ACMSTREAMHEADER_STATUSF_DONE;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamUnprepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags)
{
    if (flags != 0) {
        return MMSYSERR_INVALFLAG;
    }
    if (!Live(stream)) {
        return MMSYSERR_INVALHANDLE;
    }
    // Only null is refused: the buffers are not looked at, so they may already have been released.
    if (header == nullptr) {
        return MMSYSERR_INVALPARAM;
    }
    if ((header->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED) == 0) {
        return ACMERR_UNPREPARED;
    }
    header->fdwStatus &= ~ACMSTREAMHEADER_STATUSF_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamConvert(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags)
{
    // These flags are accepted but not passed on to the codec.
    DWORD const known = ACM_STREAMCONVERTF_BLOCKALIGN | ACM_STREAMCONVERTF_START | ACM_STREAMCONVERTF_END;
    if ((flags & ~known) != 0) {
        return MMSYSERR_INVALFLAG;
    }
    if (!Live(stream)) {
        return MMSYSERR_INVALHANDLE;
    }
    if (!HeaderUsable(header)) {
        return MMSYSERR_INVALPARAM;
    }
    if ((header->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED) == 0) {
        return ACMERR_UNPREPARED;
    }
    // Convert receives these two fields by reference and writes its counts straight into the
    // header.
    header->cbSrcLengthUsed = 0;
    header->cbDstLengthUsed = 0;
    stream->codec->Convert(header->pbSrc, header->cbSrcLength, header->pbDst, header->cbDstLength,
        header->cbSrcLengthUsed, header->cbDstLengthUsed);
    // Set even when nothing was consumed, so the caller must go by the used lengths to see
    // progress.
    header->fdwStatus |= ACMSTREAMHEADER_STATUSF_DONE;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamSize(HACMSTREAM stream, DWORD input, DWORD* output, DWORD flags)
{
    // Compared whole, since the flag picks one direction and the two cannot be combined.
    if (flags != ACM_STREAMSIZEF_SOURCE && flags != ACM_STREAMSIZEF_DESTINATION) {
        return MMSYSERR_INVALFLAG;
    }
    if (!Live(stream)) {
        return MMSYSERR_INVALHANDLE;
    }
    if (output == nullptr) {
        return MMSYSERR_INVALPARAM;
    }
    // With SOURCE, input counts source bytes and the answer is output bytes; with DESTINATION it
    // is the reverse.
    DWORD const size = flags == ACM_STREAMSIZEF_SOURCE ? stream->codec->OutputBytes(input)
                                                       : stream->codec->InputBytes(input);
    // Less than one block of the other side (or more than 4 GB) cannot be told.
    if (size == 0) {
        return ACMERR_NOTPOSSIBLE;
    }
    *output = size;
    return MMSYSERR_NOERROR;
}

void RegisterMediaModules()
{
    // Each function is listed under its own name, so a new call has to be added here as well as
    // defined.
    RegisterModule("msacm32.dll", {{"acmFormatSuggest", AsProc(&acmFormatSuggest)},
                                      {"acmStreamOpen", AsProc(&acmStreamOpen)},
                                      {"acmStreamClose", AsProc(&acmStreamClose)},
                                      {"acmMetrics", AsProc(&acmMetrics)},
                                      {"acmStreamPrepareHeader", AsProc(&acmStreamPrepareHeader)},
                                      {"acmStreamConvert", AsProc(&acmStreamConvert)},
                                      {"acmStreamUnprepareHeader", AsProc(&acmStreamUnprepareHeader)},
                                      {"acmStreamSize", AsProc(&acmStreamSize)}});
    RegisterDirectShowClasses();
}

}  // namespace platform
