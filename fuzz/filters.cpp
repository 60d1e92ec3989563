// Graph filters and blend filters through the dispatcher with random types,
// rectangles, positions and parameters on small graphs: screens with and
// without alpha and plain graphs, in place and into other graphs. Each call
// refuses (-1) or filters; no graph but the destination changes, and the
// destination changes only inside the rectangle the call names.
// The CPU path on the device stand-in (a device without model-2.0 pixel
// shaders); FILTER_FUZZ_ROAD=software runs it on the memory images instead.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Direct3D9/Direct3D9TestHooks.h"
#include "EngineFuzz.h"
#include "OvBaseImage.h"
#include "OvGraphicsFilterFrame.h"
#include "OvGraphicsGraph.h"
#include "OvGraphicsLoad.h"
#include "OvHandle.h"
#include "OvSystem.h"
#include "Ovkit.h"

using namespace ovkit;

namespace {

using Pixels = std::vector<std::uint32_t>;

constexpr int kGraphs = 4;

// A handle of -1 marks a graph that could not be made; it stays in the pool, and the size is still
// the one asked for.
struct Graph {
    RESOURCE_HANDLE handle = -1;
    int width = 0;
    int height = 0;
};

// Copies a graph's pixels row by row without the pitch padding, so pixel k lies at column k %
// width and row k / width. A graph that cannot be acquired gives an empty vector, which compares
// equal before and after a call.
Pixels Read(RESOURCE_HANDLE graph)
{
    BASE_IMAGE image{};
    if (AcquireFilterSource(graph, &image, nullptr) != 0) {
        return {};
    }
    Pixels pixels;
    for (int y = 0; y < image.height; ++y) {
        auto const* row =
            reinterpret_cast<std::uint32_t const*>(static_cast<std::uint8_t*>(image.pixels) + y * image.pitch);
        pixels.insert(pixels.end(), row, row + image.width);
    }
    ReleaseBaseImage(&image);
    return pixels;
}

// A screen with or without alpha, or a plain graph, holding the input's pixels.
Graph Make(FuzzedDataProvider& in)
{
    Graph g;
    g.width = in.ConsumeIntegralInRange(1, 20);
    g.height = in.ConsumeIntegralInRange(1, 16);
    GRAPH_CREATE_PARAM param;
    // Kinds 0 and 1 are screens, with the kind itself passed on as the alpha flag; kind 2 is a
    // plain graph.
    int const kind = in.ConsumeIntegralInRange(0, 2);
    if (kind < 2) {
        InitGraphCreateParamScreen(&param, 32, kind);
        g.handle = CreateScreenGraphCore(&param, g.width, g.height, kind, 0, 0);
    } else {
        InitGraphCreateParam(&param, 32, 0, 0);
        g.handle = AddGraphHandle();
        if (SetupGraphFromImage(&param, g.handle, g.width, g.height, 0, 0, 0, 0, -1, 0) != 0) {
            // The handle already exists when the setup fails, so it is closed here before the
            // graph is marked as missing.
            CloseResourceHandle(g.handle);
            g.handle = -1;
        }
    }
    if (g.handle == -1) {
        return g;
    }
    BASE_IMAGE image{};
    CreateArgb8BaseImage(g.width, g.height, &image);
    for (int y = 0; y < g.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(image.pixels) + y * image.pitch);
        for (int x = 0; x < g.width; ++x) {
            // Once the input runs out the provider yields 0, so the remaining pixels are zero
            // rather than undefined.
            row[x] = in.ConsumeIntegral<std::uint32_t>();
        }
    }
    platform::RECT const whole{0, 0, g.width, g.height};
    TransferImageToGraph(&image, g.handle, &whole, 0, 0, nullptr, 0, 0, 0, 0);
    ReleaseBaseImage(&image);
    return g;
}

// Parameters near each range and anything at all.
int Parameter(FuzzedDataProvider& in)
{
    // The last case keeps the low 24 bits, so it never gives a negative value: -1 becomes
    // 0xFFFFFF. With the input used up the selector is 0 and the parameter is -2.
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: return in.ConsumeIntegralInRange(-2, 10);
    case 1: return in.ConsumeIntegralInRange(-300, 1100);
    case 2: return in.ConsumeIntegral<int>();
    default: return in.ConsumeIntegral<std::int32_t>() & 0xFFFFFF;
    }
}

// Graphs are at most 20 by 16, so rectangles can start before them, end beyond them, or have their
// second corner before the first.
int Coordinate(FuzzedDataProvider& in) { return in.ConsumeIntegralInRange(-24, 40); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzengine::SkipPerInputLeakCheck(argc, argv);
    char const* road = std::getenv("FILTER_FUZZ_ROAD");
    // Only the exact word "software" selects the memory images; an unset variable or any other
    // text keeps the device road.
    bool const software = road != nullptr && std::strcmp(road, "software") == 0;
    platform::Direct3D9TestProfile profile;
    // The profile and the rendering flag are set before Start, so that the engine comes up with
    // them in place.
    profile.rasterise = false;
    profile.pixelShaderVersion = platform::D3DPS_VERSION(1, 4);
    platform::TestSetDirect3D9Profile(profile);
    SetHardwareRenderingFlag(software ? 0 : 1);
    fuzzengine::Start("filter");
    // With programmable filters the run would test a different path from the one intended, so it
    // stops at once.
    if (FilterPathProgrammable() != 0) {
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    Graph graphs[kGraphs];
    for (Graph& g : graphs) {
        g = Make(in);
    }
    // At most four calls share one set of graphs, so a later filter works on what an earlier one
    // left.
    for (int call = 0; call < 4 && in.remaining_bytes() > 0; ++call) {
        auto pick = [&](void) -> RESOURCE_HANDLE {
            // Values 0 to 3 pick a graph of the pool, 4 gives -1 and 5 gives any int as a handle.
            // Picks are independent, so source, blend and destination may be the same graph.
            int const n = in.ConsumeIntegralInRange(0, kGraphs + 1);
            return n < kGraphs ? graphs[n].handle : n == kGraphs ? -1 : in.ConsumeIntegral<int>();
        };
        int const blendFlag = in.ConsumeBool() ? 1 : 0;
        RESOURCE_HANDLE const source = pick();
        RESOURCE_HANDLE const blend = pick();
        RESOURCE_HANDLE const dest = pick();
        int const ratio = in.ConsumeIntegralInRange(-20, 300);
        int const typeCount = blendFlag != 0 ? static_cast<int>(GRAPH_BLEND_NUM) : static_cast<int>(GRAPH_FILTER_NUM);
        // The range goes one below 0 and up to the count itself, so a type just outside either end
        // is tried too.
        int const type = in.ConsumeIntegralInRange(-1, typeCount);
        int const x1 = Coordinate(in);
        int const y1 = Coordinate(in);
        int const x2 = Coordinate(in);
        int const y2 = Coordinate(in);
        int const blendX = Coordinate(in);
        int const blendY = Coordinate(in);
        int const position = in.ConsumeBool() ? 1 : 0;
        int const destX = Coordinate(in);
        int const destY = Coordinate(in);
        int p[5];
        for (int& v : p) {
            v = Parameter(in);
        }
        // The gradient map's graph is one of ours more often than not.
        if (blendFlag == 0 && type == GRAPH_FILTER_GRADIENT_MAP && in.ConsumeBool()) {
            p[0] = graphs[in.ConsumeIntegralInRange(0, kGraphs - 1)].handle;
        }

        // All four graphs are recorded, not just the destination, so a stray write to a source or
        // an uninvolved graph shows up.
        Pixels before[kGraphs];
        for (int i = 0; i < kGraphs; ++i) {
            before[i] = Read(graphs[i].handle);
        }
        int const result = GraphFilterDispatch(blendFlag, source, blend, dest, ratio, type, x1, y1, x2, y2, blendX,
                                               blendY, position, destX, destY, p[0], p[1], p[2], p[3], p[4]);
        if (result != 0 && result != -1) {
            std::abort();
        }
        for (int i = 0; i < kGraphs; ++i) {
            Pixels const after = Read(graphs[i].handle);
            if (after.size() != before[i].size()) {
                std::abort();
            }
            // Compared by handle because a random int may happen to name a live graph. The test
            // for -1 keeps graphs that were never made from matching a destination of -1.
            bool const written = graphs[i].handle == dest && dest != -1;
            for (std::size_t k = 0; k < after.size(); ++k) {
                int const x = static_cast<int>(k) % graphs[i].width;
                int const y = static_cast<int>(k) / graphs[i].width;
                // Clipping moves the start right or down and keeps the end;
                // the down-scale writes less.
                bool const inside = written && result == 0 && x >= destX && y >= destY &&
                                    x < destX + (x2 - x1) && y < destY + (y2 - y1);
                // A refused call leaves inside false for every pixel, so nothing may have changed
                // at all. After a success with x1 2, x2 10 and destX -3, the columns that may
                // change are those below 5; a rectangle with x2 at or below x1 allows none.
                if (!inside && after[k] != before[i][k]) {
                    std::abort();
                }
            }
        }
    }
    // The process lives on for the next input, so the graphs are closed here; those that were
    // never made have nothing to close.
    for (Graph const& g : graphs) {
        if (g.handle != -1) {
            CloseResourceHandle(g.handle);
        }
    }
    return 0;
}
