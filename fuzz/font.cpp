// Font files from outside: the fuzzer's bytes added as a private font file,
// its face made into fonts of several types and sizes (the cell from the OS/2
// and horizontal-header tables), measured and drawn on the software road,
// then let go. A file that is no font adds nothing; nothing may be left behind.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "EngineFuzz.h"
#include "Gdi/Font.h"
#include "OvFont.h"
#include "OvMemory.h"
#include "Ovkit.h"

using namespace ovkit;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzengine::SkipPerInputLeakCheck(argc, argv);
    SetHardwareRenderingFlag(0);
    fuzzengine::Start("font");
    fuzzengine::MakeScratchFolder("font");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    static std::string const path = fuzzengine::ScratchPath("face.ttf");
    if (!fuzzengine::WriteFile("face.ttf", data, size)) {
        std::abort();
    }
    int const blocks = GetTrackedBlockCount();
    if (AddFontResourceExA(path.c_str(), FR_PRIVATE, nullptr) > 0) {
        // The seeds' face; a file whose name table was changed falls to another face.
        struct Kind {
            int size, thickness, type, edge, italic;
        };
        for (Kind const kind : {Kind{12, 4, 0, -1, 0}, Kind{40, 9, 2, -1, 1}, Kind{7, 1, 18, 2, 0}}) {
            RESOURCE_HANDLE const font =
                CreateFontToHandle("Fuzz Face", kind.size, kind.thickness, kind.type, -1, kind.edge, kind.italic, -1);
            if (font == -1) {
                continue;
            }
            MeasureTextWidth("Aあ亜 g", -1, font, 0);
            DrawTextWithFont(3, 5, "Aあ\x81\x40g?", 0xFFFFFF, font, 0x0000FF, 0);
            DrawTextWithFont(30, 5, "Aあ", 0xFFFFFF, font, 0x0000FF, 1);
            CloseResourceHandle(font);
        }
        platform::RemoveFontResourceExA(path.c_str(), FR_PRIVATE, nullptr);
    }
    if (GetTrackedBlockCount() != blocks) {
        std::abort();  // the fonts took their blocks with them
    }
    return 0;
}
