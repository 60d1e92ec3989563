// String drawing over any bytes: splitting, caching, measuring and drawing on
// the software road, in every font type, horizontally and vertically, with
// any length. Nothing may read or write outside its buffers.
#include <cstdint>
#include <vector>

#include "EngineFuzz.h"
#include "OvFont.h"
#include "OvGraphics.h"
#include "OvMemImg.h"
#include "OvSystem.h"
#include "Ovkit.h"

using namespace ovkit;

namespace {

std::vector<RESOURCE_HANDLE> Fonts;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzengine::SkipPerInputLeakCheck(argc, argv);
    SetHardwareRenderingFlag(0);
    fuzzengine::Start("text");
    // Small caches, so that eviction and one-at-a-time rasterising happen too.
    FONT_CREATE_PARAM param{};
    param.cacheCharCount = 24;
    for (int type : {0, 1, 2, 3, 18, 35}) {
        Fonts.push_back(CreateFontToHandleWithParam(&param, "Ume Gothic C5", 12, 4, type, -1, type == 35 ? 3 : -1, 0,
                                                    -1, 0));
        // fontconfig fills its caches once, on the first rasterising.
        MeasureTextWidth("Aあ", -1, Fonts.back(), 0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size < 4) {
        return 0;
    }
    RESOURCE_HANDLE const font = Fonts[data[0] % Fonts.size()];
    int const vertical = data[1] & 1;
    int const x = static_cast<std::int8_t>(data[2]) * 3;
    int const y = static_cast<std::int8_t>(data[3]) * 2;
    std::vector<char> text(data + 4, data + size);
    text.push_back('\0');
    int const length = size > 4 ? data[4] % (static_cast<int>(size) + 2) - 1 : -1;
    MeasureTextWidth(text.data(), length, font, vertical);
    DrawTextWithFont(x, y, text.data(), 0xFFFFFF, font, 0x0000FF, vertical);
    return 0;
}
