// Pictures from outside into graphs, the way the program loads them: the
// fuzzer's bytes become "pic.<ext>" and, when asked, its alpha picture
// "pic_a.<ext>" beside it; the graph (or a divided graph) is loaded on the
// device road, measured, drawn and deleted. Every block comes back.
// Input: a flag byte (bit 0 an alpha picture, bits 1-2 the extension, bit 3
// a divided load), the picture's length (two bytes, little-endian), the
// picture, then the alpha picture.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "EngineFuzz.h"
#include "OvMemory.h"
#include "Ovkit.h"

using namespace ovkit;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzengine::SkipPerInputLeakCheck(argc, argv);
    fuzzengine::UseRecordingDevice();
    fuzzengine::Start("graph");
    fuzzengine::MakeScratchFolder("graph");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size < 3) {
        return 0;
    }
    static char const* const kExtensions[] = {"png", "bmp", "jpg", "dds"};
    int const flags = data[0];
    std::size_t const pictureSize = std::min<std::size_t>(data[1] | data[2] << 8, size - 3);
    std::string const extension = kExtensions[(flags >> 1) & 3];
    std::string const picture = fuzzengine::ScratchPath("pic." + extension);
    if (!fuzzengine::WriteFile("pic." + extension, data + 3, pictureSize)) {
        std::abort();
    }
    std::remove(fuzzengine::ScratchPath("pic_a." + extension).c_str());
    if ((flags & 1) != 0 && !fuzzengine::WriteFile("pic_a." + extension, data + 3 + pictureSize, size - 3 - pictureSize)) {
        std::abort();
    }
    int const blocks = GetTrackedBlockCount();
    if ((flags & 8) == 0) {
        RESOURCE_HANDLE const graph = LoadGraphFile(picture.c_str(), 0);
        if (graph != -1) {
            int width = 0;
            int height = 0;
            QueryGraphSize(graph, &width, &height);
            PutGraph(-3, 2, graph, 1);
            PutGraphStretched(0, 0, 64, 48, graph, 0);
            PutGraphRotated(30, 30, 0.5, 1.0, graph, 1, 0);
            CloseResourceHandle(graph);
        }
    } else {
        RESOURCE_HANDLE pieces[4];
        int const side = (flags >> 4) + 1;
        if (LoadDivGraphFile(picture.c_str(), 4, 2, 2, side, side, pieces, 0) == 0) {
            for (RESOURCE_HANDLE piece : pieces) {
                PutGraph(1, 1, piece, 1);
                CloseResourceHandle(piece);
            }
        }
    }
    if (GetTrackedBlockCount() != blocks) {
        std::abort();  // a graph or a refused picture kept blocks
    }
    return 0;
}
