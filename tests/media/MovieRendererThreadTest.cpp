// The renderer filter fed from a thread of its own, as the graph's streaming
// thread feeds it, while the main thread takes frames through the movie code:
// frames of two solid colours in turn, and now and then a type of another
// size, which replaces the frame buffer. Every frame the main thread reads
// must be one colour throughout and of one of the sizes sent: half of one
// frame and half of the next, or a buffer read while it is replaced, is the
// fault this guards against.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "MediaSupport.h"
#include "OvBaseImage.h"
#include "OvMemory.h"
#include "OvMovie.h"

using namespace ovkit;
using namespace platform;
using namespace mediatest;

namespace {

constexpr int FramesSent = 600;
constexpr int FramesPerType = 150;

struct Size {
    int width;
    int height;  // negative for rows top-down
};

// Two colours: B, G, R for the RGB types, Y, U, V for YV12.
constexpr std::uint8_t Colours[2][3] = {{0x10, 0x80, 0xF0}, {0xE0, 0x40, 0x20}};

// A frame of one colour in the type's layout; RGB24 rows padded to 4 bytes.
Bytes SolidFrame(GUID const& subtype, Size size, std::uint8_t const* colour)
{
    int const width = size.width;
    int const height = size.height < 0 ? -size.height : size.height;
    Bytes frame;
    if (subtype == MEDIASUBTYPE_YV12) {
        size_t const luma = static_cast<size_t>(width) * height;
        size_t const chroma = static_cast<size_t>(width / 2) * (height / 2);
        frame.assign(luma, colour[0]);
        frame.insert(frame.end(), chroma, colour[2]);  // V before U
        frame.insert(frame.end(), chroma, colour[1]);
        return frame;
    }
    int const bytesPerPixel = subtype == MEDIASUBTYPE_RGB24 ? 3 : 4;
    int const pitch = (width * bytesPerPixel + 3) & ~3;
    frame.assign(static_cast<size_t>(pitch) * height, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::memcpy(&frame[static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * bytesPerPixel], colour, 3);
        }
    }
    return frame;
}

// What the main thread saw, filled in by the frame callback.
struct Reading {
    Size sizes[2];
    int framesRead = 0;
    int mixed = 0;
    int wrongSize = 0;
};
Reading reading;

// The two threads in step, so that each write falls inside a read: the
// stream thread writes the next frame as soon as a read has begun, and the
// read, having taken its first pixel, goes on only once that write has begun.
// Each wait is bounded by a count of turns.
std::atomic<int> readsBegun{0};
std::atomic<int> writesBegun{0};
std::atomic<bool> streamDone{false};

template <typename Moved>
void AwaitTurn(Moved moved)
{
    for (int turn = 0; turn < 100000 && !moved(); ++turn) {
        std::this_thread::yield();
    }
}

void CheckFrame(MOVIE_RECORD* movie, int)
{
    int const writes = writesBegun;
    ++readsBegun;
    BASE_IMAGE const* frame = movie->currentPicture;
    ++reading.framesRead;
    bool sized = false;
    for (Size const& size : reading.sizes) {
        sized = sized || (frame->width == size.width && frame->height == (size.height < 0 ? -size.height : size.height));
    }
    if (!sized) {
        ++reading.wrongSize;
        return;
    }
    // Every row must be the first pixel over and over.
    auto const* pixels = static_cast<std::uint8_t const*>(frame->pixels);
    size_t const bytesPerPixel = frame->format.bytesPerPixel;
    Bytes solid;
    for (int x = 0; x < frame->width; ++x) {
        solid.insert(solid.end(), pixels, pixels + bytesPerPixel);
    }
    AwaitTurn([writes] { return writesBegun != writes || streamDone; });
    for (int turn = 0; turn < 100; ++turn) {
        std::this_thread::yield();
    }
    for (int y = 0; y < frame->height; ++y) {
        if (std::memcmp(pixels + static_cast<std::ptrdiff_t>(y) * frame->pitch, solid.data(), solid.size()) != 0) {
            ++reading.mixed;
            return;
        }
    }
}

TEST(MovieRendererThreads, FramesReadWhileTheStreamWritesAreWhole)
{
    struct Case {
        char const* name;
        GUID subtype;
        Size sizes[2];
    };
    Case const cases[] = {
        {"RGB24", MEDIASUBTYPE_RGB24, {{256, 192}, {130, 100}}},   // bottom-up: turned row by row
        {"RGB32", MEDIASUBTYPE_RGB32, {{256, -192}, {160, -120}}},  // one block
        {"YV12", MEDIASUBTYPE_YV12, {{256, 192}, {160, 120}}},      // converted first
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        int const blocks = GetTrackedBlockCount();
        HRESULT result = E_FAIL;
        O_CMovieRendererFilter* renderer = CreateMovieRendererFilter(nullptr, &result);
        ASSERT_NE(renderer, nullptr);
        Bytes frames[2][2];  // [size][colour]
        for (int s = 0; s < 2; ++s) {
            for (int k = 0; k < 2; ++k) {
                frames[s][k] = SolidFrame(c.subtype, c.sizes[s], Colours[k]);
            }
        }
        auto agree = [&](Size size) {
            AM_MEDIA_TYPE type = VideoType(c.subtype, size.width, size.height);
            HRESULT hr = renderer->CheckMediaType(&type);
            if (hr == S_OK) {
                hr = renderer->SetMediaType(&type);
            }
            FreeMediaType(type);
            return hr;
        };
        ASSERT_EQ(agree(c.sizes[0]), S_OK);
        reading = Reading{{c.sizes[0], c.sizes[1]}};

        MOVIE_RECORD movie{};
        movie.renderer = renderer;
        movie.currentPicture = &movie.frameImage;
        movie.frameCallback = &CheckFrame;

        streamDone = false;
        std::atomic<int> refused{0};
        std::thread stream([&] {
            int begun = readsBegun;
            for (int i = 0; i < FramesSent; ++i) {
                int const size = i / FramesPerType % 2;
                Sample sample(frames[size][i % 2]);
                if (i > 0) {
                    AwaitTurn([begun] { return readsBegun != begun; });
                }
                ++writesBegun;
                if (i > 0 && i % FramesPerType == 0 && agree(c.sizes[size]) != S_OK) {
                    ++refused;
                }
                begun = readsBegun;
                if (renderer->DoRenderSample(sample.Get()) != S_OK) {
                    ++refused;
                }
            }
            streamDone = true;
        });
        while (!streamDone) {
            UpdateDirectShowMovieFrame(&movie);
            std::this_thread::yield();
        }
        stream.join();
        UpdateDirectShowMovieFrame(&movie);  // the last frame, at rest

        EXPECT_EQ(refused, 0);
        EXPECT_GE(reading.framesRead, 1);
        EXPECT_EQ(reading.mixed, 0) << "of " << reading.framesRead << " frames read";
        EXPECT_EQ(reading.wrongSize, 0) << "of " << reading.framesRead << " frames read";
        EXPECT_EQ(renderer->Release(), 0u);
        EXPECT_EQ(GetTrackedBlockCount(), blocks);
    }
}

}  // namespace
