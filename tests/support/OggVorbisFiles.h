// Ogg Vorbis files made in the test from 16-bit samples (libvorbisenc), and
// their decoded samples as vorbisfile gives them, for tests of sounds heard.
#pragma once

#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vun2test {

// Interleaved 16-bit samples as an Ogg Vorbis file.
inline std::vector<std::uint8_t> OggVorbisImage(std::vector<std::int16_t> const& samples, int channels, int rate,
    float quality = 0.5f)
{
    vorbis_info info;
    vorbis_comment comment;
    vorbis_dsp_state dsp;
    vorbis_block block;
    ogg_stream_state stream;
    vorbis_info_init(&info);
    // The quality setting picks the variable-bitrate mode from 0.5 by default, and everything set
    // up below depends on `info` being filled first.
    vorbis_encode_init_vbr(&info, channels, rate, quality);
    vorbis_comment_init(&comment);
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    // The serial number is arbitrary, since the file holds a single logical stream.
    ogg_stream_init(&stream, 0x1234);

    std::vector<std::uint8_t> out;
    ogg_page page;
    auto const append = [&out](ogg_page const& p) {
        out.insert(out.end(), p.header, p.header + p.header_len);
        out.insert(out.end(), p.body, p.body + p.body_len);
    };
    ogg_packet headers[3];
    vorbis_analysis_headerout(&dsp, &comment, &headers[0], &headers[1], &headers[2]);
    for (ogg_packet& header : headers) {
        ogg_stream_packetin(&stream, &header);
    }
    // The three header packets must come before any audio, and flushing forces out even a
    // part-filled page, so the audio begins on a page of its own as Vorbis requires.
    while (ogg_stream_flush(&stream, &page) != 0) {
        append(page);
    }
    // Moves whatever the encoder has ready into pages: blocks become packets through the bitrate
    // step, and only pages that are full are written. The rest waits in `stream` for a later call
    // or the last flush.
    auto const drain = [&] {
        ogg_packet packet;
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    append(page);
                }
            }
        }
    };
    // A frame is one sample per channel; a trailing part of one is dropped, so 5 samples in stereo
    // give 2 frames.
    std::size_t const frames = samples.size() / static_cast<std::size_t>(channels);
    // Feeding in pieces keeps the encoder's buffer small: 10000 frames go in as 4096, 4096 and
    // 1808.
    for (std::size_t at = 0; at < frames; at += 4096) {
        int const count = static_cast<int>(std::min<std::size_t>(4096, frames - at));
        float** buffer = vorbis_analysis_buffer(&dsp, count);
        for (int i = 0; i < count; ++i) {
            for (int c = 0; c < channels; ++c) {
                // Splits the interleaved samples into one array per channel and scales them, so
                // -32768 becomes -1.0 and 16384 becomes 0.5.
                buffer[c][i] = samples[(at + static_cast<std::size_t>(i)) * static_cast<std::size_t>(channels) +
                                       static_cast<std::size_t>(c)] / 32768.0f;
            }
        }
        vorbis_analysis_wrote(&dsp, count);
        drain();
    }
    // A count of zero tells the encoder that the input has ended; the drain after it collects the
    // last blocks, the final one marked as the end of the stream.
    vorbis_analysis_wrote(&dsp, 0);
    drain();
    while (ogg_stream_flush(&stream, &page) != 0) {
        append(page);
    }
    // The block and the encoder state go before `info`, which the state still points to.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

// A decoded file's rate and channel count.
struct OggVorbisFormat {
    long rate = 0;
    int channels = 0;
};

// The file's interleaved 16-bit samples as vorbisfile decodes them, and its
// format when asked; empty when it is no Ogg Vorbis file.
inline std::vector<std::int16_t> DecodeOggVorbis(std::vector<std::uint8_t> const& file,
    OggVorbisFormat* format = nullptr)
{
    struct Source {
        std::vector<std::uint8_t> const* bytes;
        std::size_t at;
    } source{&file, 0};
    // With no seek function the source counts as unseekable and is read front to back; with no
    // close function `ov_clear` leaves it alone.
    ov_callbacks callbacks{};
    callbacks.read_func = [](void* out, std::size_t size, std::size_t count, void* from) -> std::size_t {
        auto* s = static_cast<Source*>(from);
        // Cut to the bytes left, so at the end the callback returns 0, which vorbisfile takes as
        // end of file.
        std::size_t const n = std::min(size * count, s->bytes->size() - s->at);
        std::memcpy(out, s->bytes->data() + s->at, n);
        s->at += n;
        return size == 0 ? 0 : n / size;
    };
    OggVorbis_File vorbis;
    std::vector<std::int16_t> samples;
    if (ov_open_callbacks(&source, &vorbis, nullptr, 0, callbacks) != 0) {
        return samples;
    }
    if (format != nullptr) {
        vorbis_info const* info = ov_info(&vorbis, -1);
        format->rate = info->rate;
        format->channels = info->channels;
    }
    char buffer[8192];
    int section = 0;
    long got = 0;
    // The arguments ask for little-endian, 2-byte, signed samples. The result is a count of bytes,
    // hence the halving below; 0 at the end or a negative error stops the loop, keeping what was
    // decoded so far.
    while ((got = ov_read(&vorbis, buffer, sizeof buffer, 0, 2, 1, &section)) > 0) {
        auto const* words = reinterpret_cast<std::int16_t const*>(buffer);
        samples.insert(samples.end(), words, words + got / 2);
    }
    ov_clear(&vorbis);
    return samples;
}

}  // namespace vun2test
