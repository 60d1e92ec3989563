// Picture loading against the decoding libraries alone, and the pixel converter
// on a full screen, 32 to 16 bits and back.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "OvBaseImage.h"
#include "PictureWriters.h"

using namespace ovkit;

namespace {

// The side of the square test picture: 4,194,304 pixels, or 16 MiB at four bytes each.
constexpr int kSide = 2048;

// A photo-like picture: smooth gradients with some grain.
std::vector<std::uint8_t> Picture(int channels)
{
    // The cast comes first so that the product is computed in size_t rather than int.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kSide) * kSide * channels);
    std::mt19937 random(7);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * kSide + x) * channels];
            // One grain value from 0 to 8 is added to all three colours of a pixel, so neighbours
            // differ slightly and the picture does not compress like a pure gradient.
            int const grain = static_cast<int>(random() % 9);
            // The mask wraps the sum instead of clamping it: at x = 2047 the gradient is 255, and
            // a grain of 8 gives 263, stored as 7.
            p[0] = static_cast<std::uint8_t>((x / 8 + grain) & 255);
            p[1] = static_cast<std::uint8_t>((y / 8 + x / 32 + grain) & 255);
            p[2] = static_cast<std::uint8_t>(((x + y) / 16 + grain) & 255);
            // Alpha falls by one every eight rows, from 255 in rows 0 to 7 down to 0 in rows 2040
            // to 2047.
            if (channels == 4) p[3] = static_cast<std::uint8_t>(255 - (y / 8 & 255));
        }
    }
    return pixels;
}

// Encoded once, on the first call, and then shared. Both PNG benchmarks fetch it before their
// loops, so the encoding is never timed.
std::vector<std::uint8_t> const& PngFile()
{
    static std::vector<std::uint8_t> const file = [] {
        std::vector<std::uint8_t> const pixels = Picture(4);
        vun2test::PngSpec spec;
        spec.width = kSide;
        spec.height = kSide;
        spec.colorType = PNG_COLOR_TYPE_RGBA;
        spec.samples.assign(pixels.begin(), pixels.end());
        return vun2test::MakePng(spec);
    }();
    return file;
}

std::vector<std::uint8_t> const& JpegFile()
{
    // The temporary from Picture(3) lives until the whole expression ends, so its data stays valid
    // while EncodeJpeg reads it.
    static std::vector<std::uint8_t> const file = vun2test::EncodeJpeg(kSide, kSide, 3, Picture(3).data(), 90);
    return file;
}

// Decodes from memory, so no disk reading is timed. The release is part of each pass, both in the
// time and to keep the decoded pictures from piling up.
void EngineLoad(benchmark::State& state, std::vector<std::uint8_t> const& file)
{
    for (auto _ : state) {
        BASE_IMAGE image{};
        // Any result other than 0 is a failure; the loop must then be left at once, as
        // SkipWithError does not leave it by itself.
        if (LoadBaseImageSimple(nullptr, file.data(), static_cast<int>(file.size()), 1, &image, 0) != 0) {
            state.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(image.pixels);
        ReleaseBaseImage(&image);
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_PngEngine(benchmark::State& state) { EngineLoad(state, PngFile()); }
void BM_JpegEngine(benchmark::State& state) { EngineLoad(state, JpegFile()); }

// libpng alone: the same file, the same output layout (blue, green, red, alpha).
void BM_PngLibrary(benchmark::State& state)
{
    std::vector<std::uint8_t> const& file = PngFile();
    for (auto _ : state) {
        // The read position in the file's bytes. libpng hands it back through png_get_io_ptr,
        // because a callback passed as a plain function pointer can capture nothing.
        struct Reader {
            std::uint8_t const* data;
            std::size_t left;
        } reader{file.data(), file.size()};
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_set_read_fn(png, &reader, [](png_structp p, png_bytep out, png_size_t n) {
            auto* r = static_cast<Reader*>(png_get_io_ptr(p));
            std::memcpy(out, r->data, n);
            r->data += n;
            r->left -= n;
        });
        png_read_info(png, info);
        // Transformations must be asked for after png_read_info and before png_read_update_info,
        // which brings the row size read below up to date with them.
        png_set_bgr(png);
        png_read_update_info(png, info);
        std::size_t const rowBytes = png_get_rowbytes(png, info);
        std::vector<png_bytep> rows(kSide);
        // malloc leaves the buffer unfilled, where a vector would spend timed work on zeroing it
        // first.
        auto* pixels = static_cast<std::uint8_t*>(std::malloc(rowBytes * kSide));
        for (int y = 0; y < kSide; ++y) rows[y] = pixels + rowBytes * y;
        // Takes one pointer for each row of the picture, which is why rows holds kSide of them.
        png_read_image(png, rows.data());
        png_read_end(png, info);
        png_destroy_read_struct(&png, &info, nullptr);
        benchmark::DoNotOptimize(pixels);
        std::free(pixels);
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

// libjpeg alone: the same file into one buffer of red, green, blue rows.
void BM_JpegLibrary(benchmark::State& state)
{
    std::vector<std::uint8_t> const& file = JpegFile();
    for (auto _ : state) {
        // Made anew in each pass, so its setup is timed too, as the engine's is. The size must be
        // known before the buffer is allocated.
        vun2test::JpegAlone jpeg(file.data(), file.size());
        auto* pixels = static_cast<std::uint8_t*>(std::malloc(jpeg.Size()));
        jpeg.ReadInto(pixels);
        benchmark::DoNotOptimize(pixels);
        std::free(pixels);
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

// ConvertPixelBlock over an 800 x 600 screen.
void Convert(benchmark::State& state, bool to16)
{
    // Both buffers are filled whichever way the conversion goes; to16 only picks which is the
    // source.
    COLOR_FORMAT x8{};
    SetupXrgb8ColorFormat(&x8);
    COLOR_FORMAT r565;
    // The masks give five bits to red, six to green and five to blue.
    SetupColorFormatFromMasks(&r565, 16, 0xF800, 0x7E0, 0x1F, 0, 0, 0, 0);
    std::vector<std::uint32_t> wide(800 * 600);
    std::vector<std::uint16_t> narrow(800 * 600);
    std::mt19937 random(3);
    for (auto& v : wide) v = random();
    for (auto& v : narrow) v = static_cast<std::uint16_t>(random());
    platform::RECT const rect{0, 0, 800, 600};
    for (auto _ : state) {
        if (to16) {
            // The destination, its pitch and its format come first, then the source's. Pitches are
            // in bytes: 800 pixels take 1,600 at 16 bits and 3,200 at 32.
            ConvertPixelBlock(narrow.data(), 1600, &r565, wide.data(), 3200, &x8, nullptr, 0, nullptr, 0, 0, &rect, 0,
                              0, 0, 0, 0, 0, 0, 0);
        } else {
            ConvertPixelBlock(wide.data(), 3200, &x8, narrow.data(), 1600, &r565, nullptr, 0, nullptr, 0, 0, &rect, 0,
                              0, 0, 0, 0, 0, 0, 0);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 800 * 600);
}

void BM_Convert32To16(benchmark::State& state) { Convert(state, true); }
void BM_Convert16To32(benchmark::State& state) { Convert(state, false); }

}  // namespace

// Each engine load is followed by its library alone, so the difference between the two is the
// engine's own cost.
BENCHMARK(BM_PngEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Convert32To16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Convert16To32)->Unit(benchmark::kMicrosecond);
