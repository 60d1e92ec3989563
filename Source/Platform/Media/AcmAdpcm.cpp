// Drivers for IMA ADPCM and Microsoft ADPCM (4 bits a sample, mono or stereo).
// Each block starts from its own header, so blocks decode independently.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Media/MediaInternal.h"

namespace platform::media {
namespace {

// Turns 4-bit ADPCM blocks into interleaved 16-bit PCM and offers each format as a driver made of
// a suggest and an open function. Suggesting checks the source format and names the matching PCM
// format; opening builds a codec whose DecodeBlocks walks whole blocks. Both decoders seed their
// state from the block header, then turn each nibble into a correction to a predicted sample,
// clamp it, and adapt the step size for the next one. No state passes from one block to the next.
std::int16_t Clamp16(int value) { return static_cast<std::int16_t>(std::clamp(value, -32768, 32767)); }
// Sign-extends, so FF FF reads as -1; callers that need an unsigned field cast the result back to
// WORD.
int Le16(BYTE const* p) { return static_cast<std::int16_t>(p[0] | p[1] << 8); }
void Put16(BYTE* p, int value)
{
    std::int16_t const sample = Clamp16(value);
    // Copied bytewise because the destination is a plain byte pointer with no promised alignment.
    std::memcpy(p, &sample, 2);
}

// ---------------------------------------------------------------- IMA ADPCM
constexpr int ImaSteps[89] = {7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55, 60,
    66, 73, 80, 88, 97, 107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371, 408, 449, 494, 544, 598,
    658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066, 2272, 2499, 2749, 3024, 3327, 3660, 4026,
    4428, 4871, 5358, 5894, 6484, 7132, 7845, 8630, 9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350,
    22385, 24623, 27086, 29794, 32767};
// Indexed by the code's three magnitude bits: small corrections shrink the step slowly, large ones
// grow it fast.
constexpr int ImaIndexChange[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// Samples in a block: the header's sample and eight for every four bytes.
DWORD ImaSamplesPerBlock(WAVEFORMATEX const& f) { return (f.nBlockAlign - 4u * f.nChannels) * 2u / f.nChannels + 1; }

// The base class gets the encoded and the decoded size of a block. A mono block of 256 bytes holds
// (256 - 4) * 2 + 1 = 505 samples, which decode to 1010 bytes.
class ImaCodec final : public BlockCodec {
public:
    explicit ImaCodec(WAVEFORMATEX const& f)
        : BlockCodec(f.nBlockAlign, ImaSamplesPerBlock(f) * f.nChannels * 2), channels_(f.nChannels),
          blockAlign_(f.nBlockAlign), samples_(ImaSamplesPerBlock(f))
    {
    }

private:
    // Decodes one channel of a block from start to end before the next, writing every stride bytes
    // so that the channels interleave. Destination must have room for samples_ frames per block.
    void DecodeBlocks(BYTE const* source, DWORD blocks, BYTE* destination) override
    {
        std::size_t const stride = static_cast<std::size_t>(channels_) * 2;
        for (DWORD b = 0; b < blocks; ++b) {
            BYTE const* in = source + std::size_t{b} * blockAlign_;
            BYTE* out = destination + std::size_t{b} * samples_ * stride;
            for (int ch = 0; ch < channels_; ++ch) {
                BYTE const* header = in + 4 * ch;
                int predictor = Le16(header);
                int index = header[2];
                if (index > 88) {
                    index = 0;  // a broken header restarts from the smallest step
                }
                // The header's predictor is itself the block's first sample, so the nibbles start
                // at sample 1.
                Put16(out + 2 * ch, predictor);
                // Four bytes (eight samples) of each channel in turn.
                BYTE const* data = in + 4 * channels_ + 4 * ch;
                for (DWORD s = 1; s < samples_; ++s) {
                    DWORD const n = s - 1;
                    // In stereo, n = 9 gives data[1 * 8 + 0]: the second group of this channel,
                    // beyond the other channel's four bytes. Odd n then takes the high nibble, as
                    // the low one comes first.
                    BYTE const byte = data[(n / 8) * 4 * channels_ + (n % 8) / 2];
                    int const code = (n % 2 == 0) ? (byte & 0x0F) : (byte >> 4);
                    int const step = ImaSteps[index];
                    // Builds about (magnitude + 1/2) * step / 4 from shifts, each truncated on its
                    // own. Code 5 at step 16 gives 2 + 16 + 4 = 22; one multiplication would round
                    // differently and drift from the encoder.
                    int diff = step >> 3;
                    if ((code & 4) != 0) {
                        diff += step;
                    }
                    if ((code & 2) != 0) {
                        diff += step >> 1;
                    }
                    if ((code & 1) != 0) {
                        diff += step >> 2;
                    }
                    // Bit 3 is the sign. The clamped value is carried on, so the prediction never
                    // leaves the 16-bit range.
                    predictor = Clamp16((code & 8) != 0 ? predictor - diff : predictor + diff);
                    index = std::clamp(index + ImaIndexChange[code & 7], 0, 88);
                    Put16(out + s * stride + 2 * ch, predictor);
                }
            }
        }
    }
    int channels_;
    DWORD blockAlign_;
    DWORD samples_;
};

bool SuggestIma(WAVEFORMATEX const& source, WAVEFORMATEX& pcm)
{
    DWORD const header = 4u * source.nChannels;
    // The shape is checked before the remainder, which needs a channel count above 0. The data
    // must be whole groups of four bytes per channel: stereo with 514 bytes leaves 506, not a
    // multiple of 8, and is refused.
    if (!SaneShape(source, 2) || source.wBitsPerSample != 4 || source.nBlockAlign < header ||
        (source.nBlockAlign - header) % header != 0) {
        return false;
    }
    pcm = Pcm16(source.nChannels, source.nSamplesPerSec);
    return true;
}

// ---------------------------------------------------------------- Microsoft ADPCM
constexpr int MsAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};
// The largest step whose next adaptation (at most x 768) still fits an int.
constexpr int kMaxMsDelta = 0x7FFFFFFF / 768;
// The format defines seven standard coefficient pairs, so a shorter table is refused.
constexpr int MsMinCoefficients = 7;
constexpr int MsMaxCoefficients = 256;

// The extension after the 18-byte record: samples per block, the coefficient count
// and that many pairs.
struct MsLayout {
    DWORD samplesPerBlock;
    std::vector<int> coefficients;  // pairs
};

// Reads past the end of f, so f must refer to the caller's full record with its cbSize extra bytes
// behind it, not to a copy of the bare structure. The layout is usable only when this returns
// true.
bool ReadMsLayout(WAVEFORMATEX const& f, MsLayout& layout)
{
    if (f.cbSize < 4) {
        return false;
    }
    BYTE const* extra = reinterpret_cast<BYTE const*>(&f) + sizeof(WAVEFORMATEX);
    layout.samplesPerBlock = static_cast<WORD>(Le16(extra));
    int const count = static_cast<WORD>(Le16(extra + 2));
    // Checked before any pair is read: seven pairs need 4 + 28 = 32 extra bytes.
    if (count < MsMinCoefficients || count > MsMaxCoefficients || f.cbSize < 4 + 4 * count) {
        return false;
    }
    layout.coefficients.resize(static_cast<std::size_t>(count) * 2);
    for (int i = 0; i < count * 2; ++i) {
        layout.coefficients[static_cast<std::size_t>(i)] = Le16(extra + 4 + 2 * i);
    }
    return true;
}

// Header bytes of a block: predictor, delta and two samples for each channel.
DWORD MsHeaderBytes(WAVEFORMATEX const& f) { return 7u * f.nChannels; }

class MsAdpcmCodec final : public BlockCodec {
public:
    // The base is initialised first and reads samplesPerBlock before the layout is moved into the
    // member.
    MsAdpcmCodec(WAVEFORMATEX const& f, MsLayout layout)
        : BlockCodec(f.nBlockAlign, layout.samplesPerBlock * f.nChannels * 2), channels_(f.nChannels),
          blockAlign_(f.nBlockAlign), layout_(std::move(layout))
    {
    }

private:
    struct Channel {
        int coefficient1;
        int coefficient2;
        int delta;
    };

    void DecodeBlocks(BYTE const* source, DWORD blocks, BYTE* destination) override
    {
        std::size_t const count = layout_.coefficients.size() / 2;
        DWORD const samples = layout_.samplesPerBlock;
        for (DWORD b = 0; b < blocks; ++b) {
            BYTE const* in = source + std::size_t{b} * blockAlign_;
            auto* out = destination + std::size_t{b} * samples * channels_ * 2;
            // Room for two channels, the limit CheckMs passes to SaneShape.
            Channel state[2];
            // The block's history: the two newest samples of each channel.
            int newest[2];
            int older[2];
            for (int ch = 0; ch < channels_; ++ch) {
                std::size_t predictor = in[ch];
                if (predictor >= count) {
                    predictor = 0;  // a broken header uses the first pair
                }
                state[ch].coefficient1 = layout_.coefficients[2 * predictor];
                state[ch].coefficient2 = layout_.coefficients[2 * predictor + 1];
                // Header fields are grouped by kind, not by channel: in stereo two predictor
                // bytes, deltas from byte 2, newest samples from 6 and older ones from 10.
                state[ch].delta = Le16(in + channels_ + 2 * ch);
                newest[ch] = Le16(in + 3 * channels_ + 2 * ch);
                older[ch] = Le16(in + 5 * channels_ + 2 * ch);
                // The header stores the newer sample first, but the older one is played first.
                Put16(out + 2 * ch, older[ch]);
                if (samples > 1) {
                    Put16(out + 2 * (channels_ + ch), newest[ch]);
                }
            }
            BYTE const* nibbles = in + 7 * channels_;
            // The header already supplied two samples; the test keeps the unsigned subtraction
            // from wrapping.
            DWORD const total = samples > 2 ? (samples - 2) * channels_ : 0;
            for (DWORD n = 0; n < total; ++n) {
                // Nibbles alternate between the channels, high one first: in stereo the high
                // nibble is channel 0 and the low one channel 1, while in mono both belong to
                // channel 0 in sequence.
                int const ch = static_cast<int>(n % channels_);
                int code = (n % 2 == 0) ? nibbles[n / 2] >> 4 : nibbles[n / 2] & 0x0F;
                Channel& c = state[ch];
                // The sample uses the step from before the adaptation, so it is kept here. Code 4
                // at step 100 decodes with 100 and leaves 307 * 100 >> 8 = 119 for the next.
                int const step = c.delta;
                // Lying data can grow the step without bound: hold it where
                // the next step and the sample arithmetic stay inside an int.
                c.delta = std::clamp((MsAdaptation[code] * step) >> 8, 16, kMaxMsDelta);
                // Coefficients are in 1/256: with 512 and -256, samples 1000 and 900 predict
                // (512000 - 230400) >> 8 = 1100.
                int const predicted = (newest[ch] * c.coefficient1 + older[ch] * c.coefficient2) >> 8;
                // Makes the nibble signed: 15 becomes -1 and 8 becomes -8. It has to follow the
                // table look-up above, which needs the unsigned value.
                code -= (code & 8) << 1;
                int const sample = Clamp16(code * step + predicted);
                // Shifted before newest is overwritten, or both would hold the same sample.
                older[ch] = newest[ch];
                newest[ch] = sample;
                // Here n counts over all channels, so it follows on from the 2 * channels_ samples
                // of the header.
                Put16(out + 2 * (2 * channels_ + n), sample);
            }
        }
    }
    int channels_;
    DWORD blockAlign_;
    MsLayout layout_;
};

// Shared by SuggestMs and OpenMs so that both accept the same formats; on success the layout is
// filled for the codec.
bool CheckMs(WAVEFORMATEX const& source, MsLayout& layout)
{
    if (!SaneShape(source, 2) || source.wBitsPerSample != 4 || source.nBlockAlign < MsHeaderBytes(source) ||
        !ReadMsLayout(source, layout)) {
        return false;
    }
    // The most samples the block can hold: mono with 256 bytes gives (256 - 7) * 2 + 2 = 500. A
    // smaller stated count is allowed and leaves the block's tail unread; a larger one would read
    // beyond it.
    DWORD const most = (source.nBlockAlign - MsHeaderBytes(source)) * 2u / source.nChannels + 2;
    return layout.samplesPerBlock >= 2 && layout.samplesPerBlock <= most;
}

bool SuggestMs(WAVEFORMATEX const& source, WAVEFORMATEX& pcm)
{
    MsLayout layout;
    if (!CheckMs(source, layout)) {
        return false;
    }
    pcm = Pcm16(source.nChannels, source.nSamplesPerSec);
    return true;
}

std::unique_ptr<AcmCodec> OpenMs(WAVEFORMATEX const& source)
{
    MsLayout layout;
    if (!CheckMs(source, layout)) {
        return nullptr;
    }
    return std::make_unique<MsAdpcmCodec>(source, std::move(layout));
}

}  // namespace

AcmDriver const& ImaAdpcmDriver()
{
    // Built on the first call and kept for the rest of the program, so the reference may be
    // stored. The open function does not check the format again: it expects one that SuggestIma
    // accepts.
    static AcmDriver const driver{WAVE_FORMAT_IMA_ADPCM, "IMA ADPCM", &SuggestIma,
        [](WAVEFORMATEX const& source) -> std::unique_ptr<AcmCodec> { return std::make_unique<ImaCodec>(source); }};
    return driver;
}

AcmDriver const& MsAdpcmDriver()
{
    static AcmDriver const driver{WAVE_FORMAT_ADPCM, "Microsoft ADPCM", &SuggestMs, &OpenMs};
    return driver;
}

}  // namespace platform::media
