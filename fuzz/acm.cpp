// Each codec of the compression manager on bytes from outside: the first bytes
// choose the codec and its format record (a sane one or one made of the input),
// the rest is converted in pieces of input-chosen sizes. No read or write may
// leave the buffers given, and no stream may be left open.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Media/Media.h"
#include "Media/MediaTestHooks.h"

namespace {

using namespace platform;

constexpr WORD Tags[] = {WAVE_FORMAT_PCM, WAVE_FORMAT_EXTENSIBLE, WAVE_FORMAT_ALAW, WAVE_FORMAT_MULAW,
    WAVE_FORMAT_IMA_ADPCM, WAVE_FORMAT_ADPCM, WAVE_FORMAT_GSM610, WAVE_FORMAT_MPEGLAYER3};

// A format the codec takes, so the fuzzer reaches the decoder at once.
std::vector<BYTE> SaneFormat(WORD tag, WORD channels)
{
    WAVEFORMATEX f{tag, channels, 22050, 0, 0, 0, 0};
    std::vector<BYTE> extra;
    switch (tag) {
    case WAVE_FORMAT_PCM: f.nBlockAlign = static_cast<WORD>(2 * channels); f.wBitsPerSample = 16; break;
    case WAVE_FORMAT_EXTENSIBLE:
        f.nBlockAlign = static_cast<WORD>(4 * channels);
        f.wBitsPerSample = 32;
        extra = {32, 0, 3, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        break;
    case WAVE_FORMAT_ALAW:
    case WAVE_FORMAT_MULAW: f.nBlockAlign = channels; f.wBitsPerSample = 8; break;
    case WAVE_FORMAT_IMA_ADPCM: f.nBlockAlign = static_cast<WORD>(256 * channels); f.wBitsPerSample = 4; break;
    case WAVE_FORMAT_ADPCM: {
        f.nBlockAlign = static_cast<WORD>(256 * channels);
        f.wBitsPerSample = 4;
        int const coefficients[14] = {256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232};
        WORD const samples = static_cast<WORD>((256 - 7) * 2 + 2);
        extra = {static_cast<BYTE>(samples), static_cast<BYTE>(samples >> 8), 7, 0};
        for (int c : coefficients) {
            extra.push_back(static_cast<BYTE>(c));
            extra.push_back(static_cast<BYTE>(c >> 8));
        }
        break;
    }
    case WAVE_FORMAT_GSM610: f.nChannels = 1; f.nBlockAlign = 65; break;
    default:
        f.nBlockAlign = 1;
        extra = {1, 0, 0, 0, 0, 0, 0x80, 0x01, 1, 0, 0xBC, 0x02};
        break;
    }
    f.cbSize = static_cast<WORD>(extra.size());
    std::vector<BYTE> record(sizeof(f));
    std::memcpy(record.data(), &f, sizeof(f));
    record.insert(record.end(), extra.begin(), extra.end());
    return record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size < 4) {
        return 0;
    }
    WORD const tag = Tags[data[0] % 8];
    WORD const channels = static_cast<WORD>(1 + (data[0] >> 3 & 1));
    bool const raw = (data[0] & 0x10) != 0;
    std::size_t const piece = 1 + data[1] * 16;
    std::size_t const room = 2 + data[2] * 64;
    data += 3;
    size -= 3;
    std::vector<BYTE> record;
    if (raw) {
        // The record itself from the input: 18 bytes and the extension it claims, as far as the input goes.
        if (size < sizeof(WAVEFORMATEX)) {
            return 0;
        }
        WAVEFORMATEX f;
        std::memcpy(&f, data, sizeof(f));
        f.wFormatTag = tag;
        std::size_t const extra = std::min<std::size_t>(f.cbSize, size - sizeof(f));
        f.cbSize = static_cast<WORD>(extra);
        record.resize(sizeof(f) + extra);
        std::memcpy(record.data(), &f, sizeof(f));
        std::memcpy(record.data() + sizeof(f), data + sizeof(f), extra);
        data += record.size();
        size -= record.size();
    } else {
        record = SaneFormat(tag, channels);
    }
    auto const* source = reinterpret_cast<WAVEFORMATEX const*>(record.data());
    WAVEFORMATEX pcm{};
    pcm.wFormatTag = WAVE_FORMAT_PCM;
    HACMSTREAM stream = nullptr;
    if (acmFormatSuggest(nullptr, source, &pcm, sizeof(pcm), ACM_FORMATSUGGESTF_WFORMATTAG) != MMSYSERR_NOERROR ||
        acmStreamOpen(&stream, nullptr, source, &pcm, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME) != MMSYSERR_NOERROR) {
        return 0;
    }
    DWORD estimate = 0;
    acmStreamSize(stream, static_cast<DWORD>(size), &estimate, ACM_STREAMSIZEF_SOURCE);
    // Exactly sized buffers, so a sanitizer sees any step outside them.
    std::vector<BYTE> output(room);
    std::size_t offset = 0;
    for (int empty = 0; empty < 2;) {
        std::size_t const take = std::min(piece, size - offset);
        std::vector<BYTE> input(data + offset, data + offset + take);
        ACMSTREAMHEADER header{};
        header.cbStruct = sizeof(header);
        header.pbSrc = input.data();
        header.cbSrcLength = static_cast<DWORD>(take);
        header.pbDst = output.data();
        header.cbDstLength = static_cast<DWORD>(room);
        if (acmStreamPrepareHeader(stream, &header, 0) != MMSYSERR_NOERROR ||
            acmStreamConvert(stream, &header, ACM_STREAMCONVERTF_BLOCKALIGN) != MMSYSERR_NOERROR) {
            std::abort();
        }
        acmStreamUnprepareHeader(stream, &header, 0);
        if (header.cbSrcLengthUsed > take || header.cbDstLengthUsed > room || header.cbDstLengthUsed % pcm.nBlockAlign != 0) {
            std::abort();
        }
        offset += header.cbSrcLengthUsed;
        empty = header.cbDstLengthUsed == 0 ? empty + 1 : 0;
    }
    acmStreamClose(stream, 0);
    if (TestLiveAcmStreams() != 0) {
        std::abort();
    }
    return 0;
}
