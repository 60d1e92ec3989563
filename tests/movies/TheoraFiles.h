// Ogg Theora movies made at test time with libtheora's and libvorbis's
// encoders, and the frames as libtheora's own decoder gives them, run through
// the video-range conversion the engine promises.
#pragma once

#include <theora/codec.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace movietest {

struct MovieSpec {
    int width = 64;
    int height = 48;
    int frames = 12;
    int fpsNumerator = 30;
    int fpsDenominator = 1;
    int pixelFormat = 0;    // 0 4:2:0, 2 4:2:2, 3 4:4:4 (libtheora's codes)
    int keyInterval = 4;    // frames from one key frame to the next
    bool vorbis = false;    // a mono Vorbis track of the movie's length
    bool vorbisFirst = false;  // the Vorbis stream's first page before the Theora one
    int quality = 48;
};

// The file's bytes.
std::vector<std::uint8_t> MakeTheoraMovie(MovieSpec const& spec);

struct YuvFrame {
    int yWidth = 0, yHeight = 0, uvWidth = 0, uvHeight = 0;
    std::vector<std::uint8_t> y, u, v;  // rows packed, top-down
};

// Every frame of the file's first Theora stream through libtheora's th_
// decoder, handed over as the decoder's planes; the number of frames.
int DecodeEachFrame(std::vector<std::uint8_t> const& file, std::function<void(th_ycbcr_buffer const&)> const& take);

// Every frame of the file, copied.
std::vector<YuvFrame> DecodeReference(std::vector<std::uint8_t> const& file);

// X8R8G8B8 pixels (0xFFRRGGBB) of a frame: integer tables for half-size chroma,
// the floating-point factors with each pixel's own chroma sample otherwise.
std::vector<std::uint32_t> VideoRangeRgb(YuvFrame const& frame);

}  // namespace movietest
