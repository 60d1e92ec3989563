/*
 * Makes Ogg movies in memory from synthetic pictures and a sine tone, and decodes such files again
 * for comparison. MakeTheoraMovie sends all headers first, then goes frame by frame, encoding a
 * picture and the audio up to that frame's end, and appends finished pages to one byte vector.
 * DecodeEachFrame goes the other way, from bytes to pages to packets to planes, and lends the
 * planes to a callback. DecodeReference uses that callback to keep packed copies, which
 * VideoRangeRgb turns into pixels. No state outlives a call.
 */
#include "TheoraFiles.h"

#include <ogg/ogg.h>
#include <theora/theoradec.h>
#include <theora/theoraenc.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstring>

namespace movietest {

namespace {

// The page only points into the stream's own buffers, so its bytes must be copied here before the
// next libogg call on that stream.
void AppendPage(std::vector<std::uint8_t>* out, ogg_page const& page)
{
    out->insert(out->end(), page.header, page.header + page.header_len);
    out->insert(out->end(), page.body, page.body + page.body_len);
}

// Forces out whatever is queued, even a page that is not full. That gives the headers their page
// boundaries and empties the streams at the end.
void Flush(std::vector<std::uint8_t>* out, ogg_stream_state* stream)
{
    ogg_page page;
    while (ogg_stream_flush(stream, &page) > 0) {
        AppendPage(out, page);
    }
}

// Lets libogg decide when enough data has gathered for a page. The remainder stays queued until a
// later call or the final Flush.
void PageOut(std::vector<std::uint8_t>* out, ogg_stream_state* stream)
{
    ogg_page page;
    while (ogg_stream_pageout(stream, &page) > 0) {
        AppendPage(out, page);
    }
}

// A moving pattern: each frame differs from the next everywhere.
std::uint8_t Pattern(int plane, int x, int y, int frame)
{
    switch (plane) {
    // Luma stays within 16 to 235 and chroma within 64 to 191. For example, x = 10, y = 5, frame =
    // 2 gives 30 + 10 + 22 = 62, so 78.
    case 0: return static_cast<std::uint8_t>(16 + ((x * 3 + y * 2 + frame * 11) % 220));
    case 1: return static_cast<std::uint8_t>(64 + ((x * 2 + frame * 7) % 128));
    default: return static_cast<std::uint8_t>(64 + ((y * 3 + frame * 5) % 128));
    }
}

// The members refer to each other once set up: dsp keeps a pointer to info, and block one to dsp.
// The struct must therefore stay where it is until it is cleared.
struct Vorbis {
    vorbis_info info;
    vorbis_comment comment;
    vorbis_dsp_state dsp;
    vorbis_block block;
    ogg_stream_state stream;
};

void VorbisPackets(Vorbis* v)
{
    ogg_packet packet;
    // Takes blocks while enough samples are buffered. Packets come from the bitrate manager, which
    // is why vorbis_analysis gets no packet of its own and each block is handed over before the
    // inner loop drains it.
    while (vorbis_analysis_blockout(&v->dsp, &v->block) == 1) {
        vorbis_analysis(&v->block, nullptr);
        vorbis_bitrate_addblock(&v->block);
        while (vorbis_bitrate_flushpacket(&v->dsp, &packet) == 1) {
            ogg_stream_packetin(&v->stream, &packet);
        }
    }
}

}  // namespace

std::vector<std::uint8_t> MakeTheoraMovie(MovieSpec const& spec)
{
    std::vector<std::uint8_t> out;
    th_info info;
    th_info_init(&info);
    info.frame_width = static_cast<ogg_uint32_t>(spec.width);
    info.frame_height = static_cast<ogg_uint32_t>(spec.height);
    // The picture fills the whole coded frame. Theora codes frames in multiples of 16, so the
    // width and height asked for must be such multiples, as 64 x 48 is.
    info.pic_width = info.frame_width;
    info.pic_height = info.frame_height;
    info.fps_numerator = static_cast<ogg_uint32_t>(spec.fpsNumerator);
    info.fps_denominator = static_cast<ogg_uint32_t>(spec.fpsDenominator);
    info.aspect_numerator = 1;
    info.aspect_denominator = 1;
    info.pixel_fmt = static_cast<th_pixel_fmt>(spec.pixelFormat);
    info.quality = spec.quality;
    // Six bits of the granule position count the frames since the last key frame, which leaves
    // room for key intervals up to 64.
    info.keyframe_granule_shift = 6;
    th_enc_ctx* encoder = th_encode_alloc(&info);
    // The encoder has its own copy of the settings by now, so info can be cleared.
    th_info_clear(&info);
    // The control call takes a pointer and checks the size, so the interval needs a variable of
    // exactly this type.
    ogg_uint32_t interval = static_cast<ogg_uint32_t>(spec.keyInterval);
    th_encode_ctl(encoder, TH_ENCCTL_SET_KEYFRAME_FREQUENCY_FORCE, &interval, sizeof interval);

    ogg_stream_state video;
    // The serial number tells the streams apart once their pages are mixed, so it must differ from
    // the audio stream's.
    ogg_stream_init(&video, 0x1234);
    th_comment comment;
    th_comment_init(&comment);
    ogg_packet packet;

    Vorbis audio{};
    int const rate = 22050;
    if (spec.vorbis) {
        vorbis_info_init(&audio.info);
        vorbis_encode_init_vbr(&audio.info, 1, rate, 0.2f);
        vorbis_comment_init(&audio.comment);
        vorbis_analysis_init(&audio.dsp, &audio.info);
        vorbis_block_init(&audio.dsp, &audio.block);
        ogg_stream_init(&audio.stream, 0x5678);
    }
    // The first header of each stream on a page of its own, then the others.
    ogg_packet audioHeaders[3];
    if (spec.vorbis) {
        // The three packets point into memory held by dsp, so the second and third can wait here
        // until both streams' first pages are written.
        vorbis_analysis_headerout(&audio.dsp, &audio.comment, &audioHeaders[0], &audioHeaders[1], &audioHeaders[2]);
        ogg_stream_packetin(&audio.stream, &audioHeaders[0]);
    }
    // The first call yields the identification header alone; the loop further down fetches the
    // remaining headers until the encoder returns 0.
    th_encode_flushheader(encoder, &comment, &packet);
    ogg_stream_packetin(&video, &packet);
    if (spec.vorbis && spec.vorbisFirst) {
        Flush(&out, &audio.stream);
    }
    Flush(&out, &video);
    if (spec.vorbis && !spec.vorbisFirst) {
        Flush(&out, &audio.stream);
    }
    while (th_encode_flushheader(encoder, &comment, &packet) > 0) {
        ogg_stream_packetin(&video, &packet);
    }
    // Ends the header pages here, so that the first frame's data starts on a fresh page.
    Flush(&out, &video);
    if (spec.vorbis) {
        ogg_stream_packetin(&audio.stream, &audioHeaders[1]);
        ogg_stream_packetin(&audio.stream, &audioHeaders[2]);
        Flush(&out, &audio.stream);
    }

    // Chroma is halved across for 4:2:0 and 4:2:2, but down only for 4:2:0. A 64 x 48 movie has
    // chroma planes of 32 x 24, 32 x 48 or, for 4:4:4, 64 x 48.
    int const cw = spec.pixelFormat == TH_PF_444 ? spec.width : spec.width / 2;
    int const ch = spec.pixelFormat == TH_PF_420 ? spec.height / 2 : spec.height;
    std::vector<std::uint8_t> planes[3];
    long samplesWritten = 0;
    for (int frame = 0; frame < spec.frames; ++frame) {
        th_ycbcr_buffer buffer;
        for (int p = 0; p < 3; ++p) {
            int const w = p == 0 ? spec.width : cw;
            int const h = p == 0 ? spec.height : ch;
            planes[p].resize(static_cast<std::size_t>(w) * h);
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    planes[p][static_cast<std::size_t>(y) * w + x] = Pattern(p, x, y, frame);
                }
            }
            buffer[p].width = w;
            buffer[p].height = h;
            buffer[p].stride = w;
            buffer[p].data = planes[p].data();
        }
        th_encode_ycbcr_in(encoder, buffer);
        // The encoder marks the packet of the last frame as the end of the stream, so it must be
        // told when that frame is drained.
        int const last = frame == spec.frames - 1 ? 1 : 0;
        while (th_encode_packetout(encoder, last, &packet) > 0) {
            ogg_stream_packetin(&video, &packet);
        }
        PageOut(&out, &video);
        if (spec.vorbis) {
            // Counts from the movie's start, so rounding never adds up. At 30000/1001 frames a
            // second the first frame ends at sample 735 and the second at 1471, which makes 735
            // and then 736 new samples.
            long const until = static_cast<long>(static_cast<double>(frame + 1) * spec.fpsDenominator * rate / spec.fpsNumerator);
            int const count = static_cast<int>(until - samplesWritten);
            float** pcm = vorbis_analysis_buffer(&audio.dsp, count);
            for (int i = 0; i < count; ++i) {
                pcm[0][i] = 0.3f * static_cast<float>(std::sin((samplesWritten + i) * 0.05));
            }
            vorbis_analysis_wrote(&audio.dsp, count);
            samplesWritten = until;
            if (last != 0) {
                // Writing zero samples tells Vorbis that the input has ended. It must come after
                // the last real samples and before VorbisPackets, so that the closing blocks are
                // drained too.
                vorbis_analysis_wrote(&audio.dsp, 0);
            }
            VorbisPackets(&audio);
            PageOut(&out, &audio.stream);
        }
    }
    Flush(&out, &video);
    if (spec.vorbis) {
        Flush(&out, &audio.stream);
        // Torn down in reverse order of setup, because block refers to dsp and dsp to info.
        ogg_stream_clear(&audio.stream);
        vorbis_block_clear(&audio.block);
        vorbis_dsp_clear(&audio.dsp);
        vorbis_comment_clear(&audio.comment);
        vorbis_info_clear(&audio.info);
    }
    ogg_stream_clear(&video);
    th_comment_clear(&comment);
    th_encode_free(encoder);
    return out;
}

int DecodeEachFrame(std::vector<std::uint8_t> const& file, std::function<void(th_ycbcr_buffer const&)> const& take)
{
    int frames = 0;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    // The whole file goes in at once, so the page loop never has to ask for more data; it ends at
    // the first result that is not a page.
    char* buffer = ogg_sync_buffer(&sync, static_cast<long>(file.size()));
    std::memcpy(buffer, file.data(), file.size());
    ogg_sync_wrote(&sync, static_cast<long>(file.size()));
    th_info info;
    th_comment comment;
    th_info_init(&info);
    th_comment_init(&comment);
    th_setup_info* setup = nullptr;
    th_dec_ctx* decoder = nullptr;
    ogg_stream_state stream;
    bool found = false;
    int serial = -1;
    ogg_page page;
    ogg_packet packet;
    while (ogg_sync_pageout(&sync, &page) > 0) {
        if (ogg_page_bos(&page) != 0) {
            ogg_stream_state probe;
            ogg_stream_init(&probe, ogg_page_serialno(&page));
            ogg_stream_pagein(&probe, &page);
            // Once a Theora stream is found, later ones are not even probed. A first packet of
            // another codec makes th_decode_headerin fail, and its probe is cleared below.
            if (!found && ogg_stream_packetout(&probe, &packet) > 0 &&
                th_decode_headerin(&info, &comment, &setup, &packet) > 0) {
                found = true;
                serial = ogg_page_serialno(&page);
                // The plain copy takes over the buffers probe owns, so this path must skip the
                // clear below. They are released at the end, if found is set.
                stream = probe;
                continue;
            }
            ogg_stream_clear(&probe);
            continue;
        }
        if (!found || ogg_page_serialno(&page) != serial) {
            continue;
        }
        ogg_stream_pagein(&stream, &page);
        while (ogg_stream_packetout(&stream, &packet) > 0) {
            if (decoder == nullptr) {
                // A positive result means another header was consumed. Zero means this packet is
                // already the first frame, so it falls through to the new decoder instead of being
                // lost.
                if (th_decode_headerin(&info, &comment, &setup, &packet) > 0) {
                    continue;
                }
                decoder = th_decode_alloc(&info, setup);
            }
            th_decode_packetin(decoder, &packet, nullptr);
            th_ycbcr_buffer out;
            th_decode_ycbcr_out(decoder, out);
            // The planes belong to the decoder and change with the next packet, so the callback
            // must copy what it wants to keep.
            take(out);
            ++frames;
        }
    }
    if (decoder != nullptr) {
        th_decode_free(decoder);
    }
    if (found) {
        ogg_stream_clear(&stream);
    }
    th_setup_free(setup);
    th_comment_clear(&comment);
    th_info_clear(&info);
    ogg_sync_clear(&sync);
    return frames;
}

std::vector<YuvFrame> DecodeReference(std::vector<std::uint8_t> const& file)
{
    std::vector<YuvFrame> frames;
    DecodeEachFrame(file, [&frames](th_ycbcr_buffer const& out) {
        YuvFrame frame;
        frame.yWidth = out[0].width;
        frame.yHeight = out[0].height;
        frame.uvWidth = out[1].width;
        frame.uvHeight = out[1].height;
        std::vector<std::uint8_t>* planes[3] = {&frame.y, &frame.u, &frame.v};
        for (int p = 0; p < 3; ++p) {
            for (int y = 0; y < out[p].height; ++y) {
                // The stride is signed and may differ from the width, so rows are stepped
                // separately and copied without padding.
                unsigned char const* row = out[p].data + static_cast<std::ptrdiff_t>(y) * out[p].stride;
                planes[p]->insert(planes[p]->end(), row, row + out[p].width);
            }
        }
        frames.push_back(std::move(frame));
    });
    return frames;
}

std::vector<std::uint32_t> VideoRangeRgb(YuvFrame const& f)
{
    std::vector<std::uint32_t> out(static_cast<std::size_t>(f.yWidth) * f.yHeight);
    // True only when chroma is halved both ways, as in 4:2:0. The 4:2:2 and 4:4:4 layouts take the
    // floating-point branch.
    bool const half = f.uvWidth * 2 == f.yWidth && f.uvHeight * 2 == f.yHeight;
    int const xs = f.uvWidth * 2 <= f.yWidth ? 1 : 0;
    int const ys = f.uvHeight * 2 <= f.yHeight ? 1 : 0;
    auto limit = [](int value) { return static_cast<std::uint32_t>(value < 0 ? 0 : value > 255 ? 255 : value); };
    for (int y = 0; y < f.yHeight; ++y) {
        for (int x = 0; x < f.yWidth; ++x) {
            int const Y = f.y[static_cast<std::size_t>(y) * f.yWidth + x];
            // In a 64 x 48 frame of 4:2:0, pixel (5, 3) uses chroma sample (2, 1), at index 1 * 32
            // + 2 = 34.
            std::size_t const c = static_cast<std::size_t>(y >> ys) * f.uvWidth + (x >> xs);
            int const U = f.u[c] - 128;
            int const V = f.v[c] - 128;
            std::uint32_t r, g, b;
            if (half) {
                // Fixed point with 16384 as one. Luma 235 with neutral chroma gives 19070 * 219 /
                // 16384 = 254, not 255; luma 236 gives 256, which limit cuts to 255.
                int const l = 19070 * (Y - 16);
                r = limit((l + 26148 * V) / 16384);
                g = limit((l - 6406 * U - 13320 * V) / 16384);
                b = limit((l + 33062 * U) / 16384);
            } else {
                double const l = (Y - 16) * 1.164;
                r = limit(static_cast<int>(l + 1.596 * V));
                g = limit(static_cast<int>(l - 0.391 * U - 0.813 * V));
                b = limit(static_cast<int>(l + 2.018 * U));
            }
            out[static_cast<std::size_t>(y) * f.yWidth + x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    }
    return out;
}

}  // namespace movietest
