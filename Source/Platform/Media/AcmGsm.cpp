// The GSM 6.10 driver, in the WAVE layout (65-byte blocks of two frames, 320
// samples), through libgsm with its WAV49 option. The decoder keeps state from
// frame to frame, so each stream has its own.
#include <gsm.h>

#include <cstring>

#include "Media/MediaInternal.h"

namespace platform::media {
namespace {

constexpr WORD GsmBlockBytes = 65;
constexpr DWORD GsmFrameSamples = 160;
// The first frame of a block takes 33 bytes (its last half byte shared).
constexpr int GsmSecondFrameOffset = 33;

class GsmCodec final : public BlockCodec {
public:
    explicit GsmCodec(gsm handle) : BlockCodec(GsmBlockBytes, 2 * GsmFrameSamples * 2), handle_(handle) {}
    ~GsmCodec() override { gsm_destroy(handle_); }
    GsmCodec(GsmCodec const&) = delete;
    GsmCodec& operator=(GsmCodec const&) = delete;

private:
    void DecodeBlocks(BYTE const* source, DWORD blocks, BYTE* destination) override
    {
        gsm_signal samples[2 * GsmFrameSamples];
        for (DWORD b = 0; b < blocks; ++b) {
            auto* in = const_cast<gsm_byte*>(source + std::size_t{b} * GsmBlockBytes);
            gsm_decode(handle_, in, samples);
            gsm_decode(handle_, in + GsmSecondFrameOffset, samples + GsmFrameSamples);
            std::memcpy(destination + sizeof(samples) * b, samples, sizeof(samples));
        }
    }
    gsm handle_;
};

bool SuggestGsm(WAVEFORMATEX const& source, WAVEFORMATEX& pcm)
{
    if (!SaneShape(source, 1) || source.nBlockAlign != GsmBlockBytes) {
        return false;
    }
    pcm = Pcm16(1, source.nSamplesPerSec);
    return true;
}

std::unique_ptr<AcmCodec> OpenGsm(WAVEFORMATEX const&)
{
    gsm handle = gsm_create();
    if (handle == nullptr) {
        return nullptr;
    }
    int wav49 = 1;
    gsm_option(handle, GSM_OPT_WAV49, &wav49);
    return std::make_unique<GsmCodec>(handle);
}

}  // namespace

AcmDriver const& GsmDriver()
{
    static AcmDriver const driver{WAVE_FORMAT_GSM610, "GSM 6.10", &SuggestGsm, &OpenGsm};
    return driver;
}

}  // namespace platform::media
