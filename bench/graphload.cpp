// Loading 100 PNG pictures into graphs: the engine's LoadGraphFile reading an
// archive of the engine's format, on the stand-in's rasterising device (OpenGL
// on llvmpipe), against libpng decoding the same pictures from loose files
// straight into OpenGL textures (glTexImage2D, blue-green-red-alpha bytes into
// RGBA8, as the device's A8R8G8B8 textures are) in a headless EGL context of
// OpenGL 4.5 core on the same driver. The archive is made in the set-up by the
// project's archive writer. Both sides run in each of three game folders: just
// under /tmp, 6 folders deep, and among 700 entries of its parent folder (the
// engine spells archive paths in upper case, so every folder on the way is
// matched without regard to case).
#include <benchmark/benchmark.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "Direct3D9/Direct3D9TestHooks.h"
#include "Kernel/KernelTestHooks.h"
#include "HeadlessGraphics.h"
#include "OvArchive_.h"
#include "OvGraphicsDevice.h"
#include "OvHandle.h"
#include "OvSystem.h"
#include "OvaWriter.h"
#include "PictureWriters.h"
#include "ScratchDirectory.h"
#include "WindowedEngine.h"

using namespace ovkit;

namespace {

constexpr int kPictures = 100;
constexpr int kSide = 256;

std::string PictureName(int i)
{
    char name[32];
    std::snprintf(name, sizeof name, "PIC%03d.PNG", i);
    return name;
}

// Game-like sheets: gradients with grain, opaque, a different one each.
std::vector<std::uint8_t> Picture(int seed)
{
    vun2test::PngSpec spec;
    spec.width = kSide;
    spec.height = kSide;
    std::mt19937 random(static_cast<unsigned>(seed));
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            int const grain = static_cast<int>(random() % 5);
            spec.samples.push_back((x + seed * 3 + grain) & 255);
            spec.samples.push_back((y / 2 + x / 8 + grain) & 255);
            spec.samples.push_back((((x + y) / 4 + seed + grain) & 255) | 1);
        }
    }
    return vun2test::MakePng(spec);
}

void WriteFile(std::string const& path, std::vector<std::uint8_t> const& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file != nullptr) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

enum Place { kUnderTmp, kSixDeep, kAmong700, kPlaces };

char const* const kPlaceNames[kPlaces] = {"just under /tmp", "6 folders deep", "among 700 entries"};

// The pictures as one keyed archive "res.dat" with the pictures in its folder
// CG, in each game folder, the engine running in one of them; the peer's loose
// files in a folder of their own beside it, so that the engine's looks for
// loose files meet only the archive.
struct Setup {
    vun2test::ScratchDirectory folder{"vun2-graphload", true};
    std::string places[kPlaces];
    bool up = false;
    Setup()
    {
        places[kUnderTmp] = folder.Path();
        places[kSixDeep] = folder.Path() + "/Games/Guild/Vun2/Game";  // tmp, vun2-graphload-X and four more
        places[kAmong700] = folder.Path() + "/Crowd/Game";
        ::mkdir("Games", 0755);
        ::mkdir("Games/Guild", 0755);
        ::mkdir("Games/Guild/Vun2", 0755);
        ::mkdir("Games/Guild/Vun2/Game", 0755);
        ::mkdir("Crowd", 0755);
        ::mkdir("Crowd/Game", 0755);
        for (int i = 1; i < 700; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "Crowd/Other%03d", i);
            ::mkdir(name, 0755);
        }
        ova::Entry cg;
        cg.name = "CG";
        cg.directory = true;
        std::vector<std::vector<std::uint8_t>> pictures;
        for (int i = 0; i < kPictures; ++i) {
            pictures.push_back(Picture(i));
            cg.children.push_back({PictureName(i), false, pictures.back()});
        }
        ova::Entry root;
        root.directory = true;
        root.children.push_back(cg);
        ova::Options options;
        options.keyString = "benchkey";
        std::vector<std::uint8_t> const archive = ova::Build(root, options);
        for (std::string const& place : places) {
            ::mkdir((place + "/loose").c_str(), 0755);
            for (int i = 0; i < kPictures; ++i) {
                WriteFile(place + "/loose/" + PictureName(i), pictures[i]);
            }
            WriteFile(place + "/res.dat", archive);
        }

        vun2test::PrepareWindowedEngine("グラフ読込計測");
        SetLogFileOutput(0);
        SetPresentVBlankWait(0);
        SetHardwareRenderingFlag(1);
        StoreArchiveExtension("dat");
        StoreArchiveKey("benchkey");
        up = InitializeEngine() == 0 && IsDeviceCreated() != 0;
    }
    ~Setup() { TerminateEngine(); }

    // Into the game folder of the benchmark's argument.
    bool Enter(benchmark::State& state)
    {
        auto const place = static_cast<Place>(state.range(0));
        state.SetLabel(kPlaceNames[place]);
        if (!up) {
            state.SkipWithError("no device");
            return false;
        }
        if (::chdir(places[place].c_str()) != 0) {
            state.SkipWithError("no game folder");
            return false;
        }
        return true;
    }
};

Setup& Bench()
{
    static Setup setup;
    return setup;
}

void BM_LoadGraphFileFromArchive(benchmark::State& state)
{
    if (!Bench().Enter(state)) {
        return;
    }
    std::vector<std::string> paths;
    for (int i = 0; i < kPictures; ++i) {
        paths.push_back("res\\cg\\" + PictureName(i));
    }
    std::vector<RESOURCE_HANDLE> graphs(kPictures, -1);
    long const listingsBefore = platform::TestPathListings();
    for (auto _ : state) {
        for (int i = 0; i < kPictures; ++i) {
            graphs[i] = LoadGraphFile(paths[i].c_str(), 0);
        }
        state.PauseTiming();
        for (RESOURCE_HANDLE& graph : graphs) {
            if (graph == -1) {
                state.SkipWithError("load failed");
            }
            DeleteHandle(graph);
            graph = -1;
        }
        state.ResumeTiming();
    }
    state.counters["on_window"] = TestDirect3D9PresentsOnWindow(D3D9.device) ? 1 : 0;
    state.counters["listings_per_load"] =
        static_cast<double>(platform::TestPathListings() - listingsBefore) / static_cast<double>(state.iterations() * kPictures);
    state.SetItemsProcessed(state.iterations() * kPictures);
}

// A headless EGL context of OpenGL 4.5 core, as the stand-in makes without a window.
struct PeerContext {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    PeerContext()
    {
        if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
            display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        }
        if (display == EGL_NO_DISPLAY || eglInitialize(display, nullptr, nullptr) != EGL_TRUE ||
            eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) {
            display = EGL_NO_DISPLAY;
            return;
        }
        EGLint const attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
        context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    }
    bool MakeCurrent() const
    {
        return context != EGL_NO_CONTEXT &&
               eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_TRUE;
    }
};

// libpng from the loose file into blue, green, red, alpha bytes, then one texture.
GLuint LoadPngTexture(char const* path, std::vector<std::uint8_t>* pixels, std::vector<png_bytep>* rows)
{
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return 0;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_read_info(png, info);
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    auto const width = static_cast<int>(png_get_image_width(png, info));
    auto const height = static_cast<int>(png_get_image_height(png, info));
    std::size_t const rowBytes = png_get_rowbytes(png, info);
    pixels->resize(rowBytes * static_cast<std::size_t>(height));
    rows->resize(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        (*rows)[y] = pixels->data() + rowBytes * static_cast<std::size_t>(y);
    }
    png_read_image(png, rows->data());
    png_read_end(png, info);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels->data());
    return texture;
}

void BM_LibpngIntoGlTextures(benchmark::State& state)
{
    if (!Bench().Enter(state)) {
        return;
    }
    static PeerContext const peer;
    if (!peer.MakeCurrent()) {
        state.SkipWithError("no EGL context");
        return;
    }
    std::vector<std::string> paths;
    for (int i = 0; i < kPictures; ++i) {
        paths.push_back("loose/" + PictureName(i));
    }
    std::vector<GLuint> textures(kPictures, 0);
    std::vector<std::uint8_t> pixels;
    std::vector<png_bytep> rows;
    for (auto _ : state) {
        for (int i = 0; i < kPictures; ++i) {
            textures[i] = LoadPngTexture(paths[i].c_str(), &pixels, &rows);
        }
        state.PauseTiming();
        for (GLuint& texture : textures) {
            if (texture == 0) {
                state.SkipWithError("load failed");
            }
            glDeleteTextures(1, &texture);
            texture = 0;
        }
        state.ResumeTiming();
    }
    // The engine's device makes its own context current again when it works.
    eglMakeCurrent(peer.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    state.SetItemsProcessed(state.iterations() * kPictures);
}

// On a shared machine the fastest repetition is the one least disturbed.
double Fastest(std::vector<double> const& times) { return *std::min_element(times.begin(), times.end()); }

BENCHMARK(BM_LoadGraphFileFromArchive)
    ->DenseRange(0, kPlaces - 1)
    ->ComputeStatistics("min", Fastest)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_LibpngIntoGlTextures)
    ->DenseRange(0, kPlaces - 1)
    ->ComputeStatistics("min", Fastest)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
