// The compression manager's codecs behind one interface, and the registry of
// the drivers that make them.
#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <unordered_set>

#include "Media/Media.h"

namespace platform::media {

// One conversion stream's decoder state.
class AcmCodec {
public:
    virtual ~AcmCodec() = default;
    // Decodes from `source` into `destination`; reports the bytes taken and
    // the bytes written.
    virtual void Convert(BYTE const* source, DWORD sourceBytes, BYTE* destination, DWORD destinationBytes,
        DWORD& sourceUsed, DWORD& destinationUsed) = 0;
    // Output bytes `sourceBytes` of input give, and input bytes needed for
    // `outputBytes` of output.
    virtual DWORD OutputBytes(DWORD sourceBytes) const = 0;
    virtual DWORD InputBytes(DWORD outputBytes) const = 0;
};

// Codecs that turn fixed source blocks into fixed output blocks, with no state
// from one block to the next unless the codec keeps its own.
class BlockCodec : public AcmCodec {
public:
    BlockCodec(DWORD sourceBlock, DWORD outputBlock) : sourceBlock_(sourceBlock), outputBlock_(outputBlock) {}
    void Convert(BYTE const* source, DWORD sourceBytes, BYTE* destination, DWORD destinationBytes, DWORD& sourceUsed,
        DWORD& destinationUsed) final;
    DWORD OutputBytes(DWORD sourceBytes) const final;
    DWORD InputBytes(DWORD outputBytes) const final;

protected:
    virtual void DecodeBlocks(BYTE const* source, DWORD blocks, BYTE* destination) = 0;

private:
    DWORD sourceBlock_;
    DWORD outputBlock_;
};

// A driver: the format tag it serves, the PCM a source format decodes to
// (false: not a source this driver takes), and a new stream's decoder.
struct AcmDriver {
    WORD tag;
    char const* name;
    bool (*suggest)(WAVEFORMATEX const& source, WAVEFORMATEX& pcm);
    std::unique_ptr<AcmCodec> (*open)(WAVEFORMATEX const& source);
};

// The drivers of each source file, in the registry's order.
AcmDriver const& PcmDriver();
AcmDriver const& ExtensibleDriver();
AcmDriver const& AlawDriver();
AcmDriver const& MulawDriver();
AcmDriver const& ImaAdpcmDriver();
AcmDriver const& MsAdpcmDriver();
AcmDriver const& GsmDriver();
AcmDriver const& MpegLayer3Driver();

// 16-bit integer PCM of the given shape.
WAVEFORMATEX Pcm16(WORD channels, DWORD rate);
// Source fields every codec checks: channels in 1..limit, a rate the output can play.
bool SaneShape(WAVEFORMATEX const& source, WORD channelLimit);

}  // namespace platform::media

namespace platform {

// The compression manager's live streams and the codecs made absent, under
// acmMutex (AcmStream.cpp).
extern std::mutex acmMutex;
extern std::set<HACMSTREAM> liveAcmStreams;
extern std::unordered_set<WORD> absentAcmTags;

}  // namespace platform
