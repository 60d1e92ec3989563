// Decoding a 640 x 480 Ogg Theora movie of 60 frames (two seconds at 30 frames
// a second) into a graph: the engine's movie graph on the stand-in's memory
// device, each frame moved on by hand and drawn in, against libtheora's own th_
// decoder with the same video-range table conversion into an X8R8G8B8 buffer.
// The engine goes two roads: the frame image (the same conversion as the peer,
// then the upload into the graph's texture) and the YV12 surface stretched by
// the device. Its decode thread runs beside the main thread; run the program
// under `taskset -c 0` for one core.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Direct3D9/Direct3D9TestHooks.h"
#include "HeadlessGraphics.h"
#include "OvGraphicsGraph.h"
#include "OvGraphicsPut.h"
#include "OvMovie.h"
#include "OvSystem.h"
#include "ScratchDirectory.h"
#include "TheoraFiles.h"
#include "WindowedEngine.h"

using namespace ovkit;

namespace {

constexpr int kFrames = 60;

struct Movie {
    std::vector<std::uint8_t> bytes;
    Movie()
    {
        movietest::MovieSpec spec;
        spec.width = 640;
        spec.height = 480;
        spec.frames = kFrames;
        spec.keyInterval = 64;
        spec.quality = 40;
        bytes = movietest::MakeTheoraMovie(spec);
    }
};

Movie& TheMovie()
{
    static Movie movie;
    return movie;
}

// The engine in a folder holding the movie, on a device with or without YUV surfaces.
struct Engine {
    vun2test::ScratchDirectory folder{"vun2-moviebench", true};
    RESOURCE_HANDLE graph = -1;
    explicit Engine(bool surfaces)
    {
        std::vector<std::uint8_t> const& bytes = TheMovie().bytes;
        if (FILE* file = std::fopen("movie.ogv", "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
        platform::Direct3D9TestProfile profile;
        profile.rasterise = false;
        if (!surfaces) {
            profile.missingFormats = {platform::D3DFMT_YV12, platform::D3DFMT_YUY2, platform::D3DFMT_UYVY};
        }
        platform::TestSetDirect3D9Profile(profile);
        vun2test::PrepareWindowedEngine("ムービー計測");
        SetLogFileOutput(0);
        SetPresentVBlankWait(0);
        SetHardwareRenderingFlag(1);
        if (InitializeEngine() == 0) {
            graph = LoadGraphFile("movie.ogv", 0);
        }
    }
    ~Engine() { TerminateEngine(); }
};

void EngineRoad(benchmark::State& state, bool surfaces)
{
    Engine engine(surfaces);
    GRAPH_RECORD const* record = GetGraphRecord(engine.graph, 0);
    MOVIE_RECORD* movie = record != nullptr ? GetMovieRecord(record->movie) : nullptr;
    if (movie == nullptr || (movie->decoder->yuvSurface != nullptr) != surfaces) {
        state.SkipWithError("the movie graph did not load as wanted");
        return;
    }
    for (auto _ : state) {
        SeekTheoraFrame(movie->decoder, 0);
        UpdateMovieFrame(record->movie, 0);
        for (int frame = 1; frame < kFrames; ++frame) {
            AdvanceTheoraFrame(movie->decoder, 1);
            UpdateMovieFrame(record->movie, 0);
        }
    }
    // Seconds of movie per second of work.
    state.counters["real_time_x"] = benchmark::Counter(2.0 * static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate);
}

void BM_EngineMovieGraphFrameImage(benchmark::State& state) { EngineRoad(state, false); }
void BM_EngineMovieGraphYv12Surface(benchmark::State& state) { EngineRoad(state, true); }

// The peer: th_ decoding every frame and the same table conversion.
void ConvertFrame(th_ycbcr_buffer const& planes, std::vector<std::uint32_t>* out)
{
    static YUV_RGB_TABLES const& t = [] () -> YUV_RGB_TABLES const& {
        BuildYuvToRgbTables();
        return YuvRgbTables;
    }();
    int const width = planes[0].width;
    int const height = planes[0].height;
    for (int y = 0; y < height; ++y) {
        unsigned char const* luma = planes[0].data + static_cast<std::ptrdiff_t>(y) * planes[0].stride;
        unsigned char const* u = planes[1].data + static_cast<std::ptrdiff_t>(y / 2) * planes[1].stride;
        unsigned char const* v = planes[2].data + static_cast<std::ptrdiff_t>(y / 2) * planes[2].stride;
        std::uint32_t* row = out->data() + static_cast<std::ptrdiff_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            int const l = t.luma[luma[x]];
            int const cu = u[x / 2];
            int const cv = v[x / 2];
            std::uint32_t const b = t.clamp[(l + t.blueFromU[cu]) / 16384 + 512];
            std::uint32_t const g = t.clamp[(l + t.greenFromU[cu] + t.greenFromV[cv]) / 16384 + 512];
            std::uint32_t const r = t.clamp[(l + t.redFromV[cv]) / 16384 + 512];
            row[x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    }
}

void BM_LibtheoraDecodeAndConvert(benchmark::State& state)
{
    std::vector<std::uint8_t> const& bytes = TheMovie().bytes;
    std::vector<std::uint32_t> pixels(640 * 480);
    int frames = 0;
    for (auto _ : state) {
        frames = movietest::DecodeEachFrame(bytes, [&pixels](th_ycbcr_buffer const& planes) { ConvertFrame(planes, &pixels); });
        benchmark::DoNotOptimize(pixels.data());
    }
    if (frames != kFrames) {
        state.SkipWithError("the peer did not decode every frame");
    }
    state.counters["real_time_x"] = benchmark::Counter(2.0 * static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_LibtheoraDecodeAndConvert)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EngineMovieGraphFrameImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EngineMovieGraphYv12Surface)->Unit(benchmark::kMillisecond)->UseRealTime();
