// The MPEG layer-3 driver through libmpg123, fed as data arrives. Gapless
// trimming is off and a LAME or Xing information frame decodes as an ordinary
// (silent) frame, so the output holds exactly samples-per-frame for every frame
// the caller counted. Decoded sound the destination cannot take waits in the
// decoder until the next conversion; new data is taken only once it is drained.
#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "Media/MediaInternal.h"

namespace platform::media {
namespace {

constexpr long MpegRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};

DWORD SamplesPerFrame(DWORD rate) { return rate >= 32000 ? 1152 : 576; }

class MpegCodec final : public AcmCodec {
public:
    MpegCodec(mpg123_handle* handle, WAVEFORMATEX const& f) : handle_(handle), format_(f)
    {
        MPEGLAYER3WAVEFORMAT layer3{};
        std::memcpy(&layer3, &f, sizeof(layer3));
        frameBytes_ = std::max<DWORD>(layer3.nBlockSize, 1);
        frameOutput_ = SamplesPerFrame(f.nSamplesPerSec) * f.nChannels * 2;
    }
    ~MpegCodec() override { mpg123_delete(handle_); }
    MpegCodec(MpegCodec const&) = delete;
    MpegCodec& operator=(MpegCodec const&) = delete;

    void Convert(BYTE const* source, DWORD sourceBytes, BYTE* destination, DWORD destinationBytes, DWORD& sourceUsed,
        DWORD& destinationUsed) override
    {
        DWORD const room = destinationBytes - destinationBytes % (format_.nChannels * 2u);
        destinationUsed = 0;
        sourceUsed = 0;
        if (Drain(destination, room, destinationUsed) && sourceBytes > 0) {
            if (mpg123_feed(handle_, source, sourceBytes) == MPG123_OK) {
                sourceUsed = sourceBytes;
            }
            Drain(destination, room, destinationUsed);
        }
    }

    // An estimate from the first frame's length: the codec cannot tell
    // without decoding.
    DWORD OutputBytes(DWORD sourceBytes) const override
    {
        std::uint64_t const bytes = (std::uint64_t{sourceBytes} + frameBytes_ - 1) / frameBytes_ * frameOutput_;
        return bytes > 0xFFFFFFFFu ? 0 : static_cast<DWORD>(bytes);
    }
    DWORD InputBytes(DWORD outputBytes) const override
    {
        std::uint64_t const bytes = std::uint64_t{outputBytes} / frameOutput_ * frameBytes_;
        return bytes > 0xFFFFFFFFu ? 0 : static_cast<DWORD>(bytes);
    }

private:
    // Moves decoded sound out; true when the decoder needs more data.
    bool Drain(BYTE* destination, DWORD room, DWORD& used)
    {
        for (;;) {
            if (used == room) {
                return false;
            }
            std::size_t done = 0;
            int const result = mpg123_read(handle_, destination + used, room - used, &done);
            used += static_cast<DWORD>(done);
            if (result == MPG123_NEW_FORMAT || (result == MPG123_OK && done > 0)) {
                continue;
            }
            // Needing data, or a broken frame the decoder skips: take more.
            return true;
        }
    }

    mpg123_handle* handle_;
    WAVEFORMATEX format_;
    DWORD frameBytes_ = 1;
    DWORD frameOutput_ = 1;
};

bool SuggestMpeg(WAVEFORMATEX const& source, WAVEFORMATEX& pcm)
{
    if (!SaneShape(source, 2) || source.cbSize < MPEGLAYER3_WFX_EXTRA_BYTES ||
        std::find(std::begin(MpegRates), std::end(MpegRates), static_cast<long>(source.nSamplesPerSec)) ==
            std::end(MpegRates)) {
        return false;
    }
    pcm = Pcm16(source.nChannels, source.nSamplesPerSec);
    return true;
}

std::unique_ptr<AcmCodec> OpenMpeg(WAVEFORMATEX const& source)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { mpg123_init(); });
    int error = MPG123_OK;
    mpg123_handle* handle = mpg123_new(nullptr, &error);
    if (handle == nullptr) {
        return nullptr;
    }
    // Frames of another rate or channel count are converted to the stream's
    // format, so the output never changes shape.
    bool const set = mpg123_param(handle, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0) == MPG123_OK &&
                     mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_IGNORE_INFOFRAME | MPG123_QUIET, 0) == MPG123_OK &&
                     mpg123_format_none(handle) == MPG123_OK &&
                     mpg123_format(handle, static_cast<long>(source.nSamplesPerSec),
                         source.nChannels == 1 ? MPG123_MONO : MPG123_STEREO, MPG123_ENC_SIGNED_16) == MPG123_OK &&
                     mpg123_open_feed(handle) == MPG123_OK;
    if (!set) {
        mpg123_delete(handle);
        return nullptr;
    }
    return std::make_unique<MpegCodec>(handle, source);
}

}  // namespace

AcmDriver const& MpegLayer3Driver()
{
    static AcmDriver const driver{WAVE_FORMAT_MPEGLAYER3, "MPEG layer 3", &SuggestMpeg, &OpenMpeg};
    return driver;
}

}  // namespace platform::media
