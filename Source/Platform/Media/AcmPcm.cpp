// Drivers for plain PCM, WAVE_FORMAT_EXTENSIBLE and G.711 (A-law, mu-law).
// Extensible sources with integer PCM are handed on as plain PCM of the same
// container; 32-bit float ones become 16-bit PCM, truncated and clamped as the
// engine does for plain float files. Other sub-formats are refused.
#include <array>
#include <cstring>

#include "Media/MediaInternal.h"

namespace platform::media {
namespace {

// Turns plain PCM, float and G.711 sources into PCM, a block at a time. Each driver pairs a
// suggest function, which checks the source record and fills in the one PCM shape it decodes to,
// with an open function that builds the matching codec. The open functions do not repeat the shape
// checks, so suggest must have accepted the record first, as acmStreamOpen sees to. BlockCodec
// cuts a conversion into whole blocks and the codecs here supply only DecodeBlocks, keeping no
// state between calls.
bool IntegerPcmShape(WAVEFORMATEX const& source, WORD bits)
{
    return SaneShape(source, 8) && (bits == 8 || bits == 16 || bits == 24 || bits == 32) &&
           source.nBlockAlign == source.nChannels * bits / 8;
}

// Keeps the source's bit depth, so the samples can be copied as they are. Stereo 24-bit at 44100
// Hz gives a block of 6 bytes and 264600 bytes per second.
WAVEFORMATEX PlainPcm(WAVEFORMATEX const& source, WORD bits)
{
    auto const block = static_cast<WORD>(source.nChannels * bits / 8);
    return {WAVE_FORMAT_PCM, source.nChannels, source.nSamplesPerSec, source.nSamplesPerSec * block, block, bits, 0};
}

class CopyCodec final : public BlockCodec {
public:
    // Both block sizes are the same, so a conversion only trims the two buffers to whole sample
    // frames.
    explicit CopyCodec(DWORD block) : BlockCodec(block, block), block_(block) {}

private:
    void DecodeBlocks(BYTE const* source, DWORD blocks, BYTE* destination) override
    {
        std::memcpy(destination, source, std::size_t{blocks} * block_);
    }
    DWORD block_;
};

class FloatCodec final : public BlockCodec {
public:
    explicit FloatCodec(WORD channels) : BlockCodec(channels * 4u, channels * 2u), channels_(channels) {}

private:
    void DecodeBlocks(BYTE const* source, DWORD blocks, BYTE* destination) override
    {
        std::size_t const samples = std::size_t{blocks} * channels_;
        for (std::size_t i = 0; i < samples; ++i) {
            float value;
            // Copied rather than read through a float pointer, because a byte buffer need not be
            // aligned for one.
            std::memcpy(&value, source + 4 * i, 4);
            std::int16_t const out = FloatToPcm16(value);
            std::memcpy(destination + 2 * i, &out, 2);
        }
    }
    WORD channels_;
};

// ---------------------------------------------------------------- plain PCM
bool SuggestPcm(WAVEFORMATEX const& source, WAVEFORMATEX& pcm)
{
    if (!IntegerPcmShape(source, source.wBitsPerSample)) {
        return false;
    }
    pcm = PlainPcm(source, source.wBitsPerSample);
    return true;
}

// BlockCodec divides by the block size; IntegerPcmShape has ruled out zero by asking for at least
// one channel of 8 bits.
std::unique_ptr<AcmCodec> OpenPcm(WAVEFORMATEX const& source) { return std::make_unique<CopyCodec>(source.nBlockAlign); }

// ---------------------------------------------------------------- extensible
// The extension after the 18-byte record: valid bits (2 bytes), channel mask
// (4) and the sub-format GUID (16), whose first two bytes carry the plain tag.
constexpr WORD ExtensionBytes = 22;
constexpr BYTE SubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The plain tag an extensible source stands for, 0 when unknown.
WORD PlainTag(WAVEFORMATEX const& source)
{
    // The bytes past the record may be read only when cbSize says they are there.
    if (source.cbSize < ExtensionBytes) {
        return 0;
    }
    BYTE const* extension = reinterpret_cast<BYTE const*>(&source) + sizeof(WAVEFORMATEX);
    auto const validBits = static_cast<WORD>(extension[0] | extension[1] << 8);
    BYTE const* subFormat = extension + 6;
    // More valid bits than the container holds marks a malformed record. Fewer are accepted, and
    // the samples are still handled at container width.
    if (std::memcmp(subFormat + 2, SubFormatTail, sizeof(SubFormatTail)) != 0 || validBits > source.wBitsPerSample) {
        return 0;
    }
    return static_cast<WORD>(subFormat[0] | subFormat[1] << 8);
}

bool SuggestExtensible(WAVEFORMATEX const& source, WAVEFORMATEX& pcm)
{
    switch (PlainTag(source)) {
    case WAVE_FORMAT_PCM: return SuggestPcm(source, pcm);
    case WAVE_FORMAT_IEEE_FLOAT:
        // The block must be exactly four bytes per channel, since FloatCodec works out its stride
        // from the channel count alone.
        if (!SaneShape(source, 8) || source.wBitsPerSample != 32 || source.nBlockAlign != source.nChannels * 4) {
            return false;
        }
        pcm = Pcm16(source.nChannels, source.nSamplesPerSec);
        return true;
    default: return false;
    }
}

std::unique_ptr<AcmCodec> OpenExtensible(WAVEFORMATEX const& source)
{
    // Anything but float is taken as integer PCM here, because SuggestExtensible lets no other tag
    // through.
    if (PlainTag(source) == WAVE_FORMAT_IEEE_FLOAT) {
        return std::make_unique<FloatCodec>(source.nChannels);
    }
    return OpenPcm(source);
}

// ---------------------------------------------------------------- G.711
int AlawSample(BYTE code)
{
    code ^= 0x55;
    int value = (code & 0x0F) << 4;
    int const segment = (code & 0x70) >> 4;
    // Adds half a step so the result lies mid-interval, plus the leading bit for segments above 0.
    // Code 0xD5 becomes 0x80 and gives +8; code 0xAA becomes 0xFF, giving (240 + 264) << 6 =
    // 32256.
    value += segment == 0 ? 8 : 0x108;
    if (segment > 1) {
        value <<= segment - 1;
    }
    return (code & 0x80) != 0 ? value : -value;
}

int MulawSample(BYTE code)
{
    code = static_cast<BYTE>(~code);
    // The bias 0x84 is added before the shift and taken off afterwards. Code 0xFF inverts to 0 and
    // gives 132 - 132 = 0; code 0x00 inverts to 0xFF and gives 132 - (252 << 7) = -32124.
    int const value = (((code & 0x0F) << 3) + 0x84) << ((code & 0x70) >> 4);
    return (code & 0x80) != 0 ? 0x84 - value : value - 0x84;
}

using G711Table = std::array<std::int16_t, 256>;

// One table for each expansion function, filled on the first call and kept until the program ends,
// so codecs can hold a reference to it.
template <int (*Expand)(BYTE)>
G711Table const& Table()
{
    static G711Table const table = [] {
        G711Table t{};
        // The counter is an int because a BYTE would wrap to 0 before reaching 256.
        for (int code = 0; code < 256; ++code) {
            t[static_cast<std::size_t>(code)] = static_cast<std::int16_t>(Expand(static_cast<BYTE>(code)));
        }
        return t;
    }();
    return table;
}

class G711Codec final : public BlockCodec {
public:
    G711Codec(WORD channels, G711Table const& table) : BlockCodec(channels, channels * 2u), channels_(channels), table_(table)
    {
    }

private:
    void DecodeBlocks(BYTE const* source, DWORD blocks, BYTE* destination) override
    {
        std::size_t const samples = std::size_t{blocks} * channels_;
        for (std::size_t i = 0; i < samples; ++i) {
            std::memcpy(destination + 2 * i, &table_[source[i]], 2);
        }
    }
    WORD channels_;
    G711Table const& table_;
};

bool SuggestG711(WAVEFORMATEX const& source, WAVEFORMATEX& pcm)
{
    if (!SaneShape(source, 8) || source.wBitsPerSample != 8 || source.nBlockAlign != source.nChannels) {
        return false;
    }
    pcm = Pcm16(source.nChannels, source.nSamplesPerSec);
    return true;
}

}  // namespace

AcmDriver const& PcmDriver()
{
    static AcmDriver const driver{WAVE_FORMAT_PCM, "PCM", &SuggestPcm, &OpenPcm};
    return driver;
}

AcmDriver const& ExtensibleDriver()
{
    static AcmDriver const driver{WAVE_FORMAT_EXTENSIBLE, "extensible PCM", &SuggestExtensible, &OpenExtensible};
    return driver;
}

AcmDriver const& AlawDriver()
{
    static AcmDriver const driver{WAVE_FORMAT_ALAW, "A-law", &SuggestG711,
        [](WAVEFORMATEX const& source) -> std::unique_ptr<AcmCodec> {
            return std::make_unique<G711Codec>(source.nChannels, Table<&AlawSample>());
        }};
    return driver;
}

AcmDriver const& MulawDriver()
{
    static AcmDriver const driver{WAVE_FORMAT_MULAW, "mu-law", &SuggestG711,
        [](WAVEFORMATEX const& source) -> std::unique_ptr<AcmCodec> {
            return std::make_unique<G711Codec>(source.nChannels, Table<&MulawSample>());
        }};
    return driver;
}

}  // namespace platform::media
