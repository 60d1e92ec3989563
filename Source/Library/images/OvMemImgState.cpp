// The software draw state and the lookup tables every software drawer reads.
#include "OvMemImg.h"
#include "OvSystemBase.h"

namespace ovkit {

MEMIMG_DRAW_STATE MemImgDrawState;
MEMIMG_BLEND_TABLES MemImgBlendTables;

namespace {

// -1 until the processor report is first read.
int MMXFlag = -1;

}  // namespace

int BuildMemImgBlendTables()
{
    MEMIMG_BLEND_TABLES& t = MemImgBlendTables;
    // Running sums instead of a multiplication per entry; divisions truncate
    // toward zero.
    for (int p = 0; p < 256; ++p) {
        int running = -255 * p;
        t.signedScale[p][0] = 0;
        for (int k = 1; k < 512; ++k) {
            t.signedScale[p][k] = running / 255;
            running += p;
        }
    }
    for (int p = 0; p < 256; ++p) {
        int running = 0;
        for (int v = 0; v < 256; ++v) {
            t.scale[p][v] = running / 255;
            running += p;
        }
    }
    for (int k = 0; k < 64; ++k) {
        for (int a = 0; a < 64; ++a) {
            int running = k * a;
            for (int b = 0; b < 64; ++b) {
                t.mix[k][a][b] = static_cast<std::uint8_t>(running / 63);
                running += 63 - k;
            }
        }
    }
    return 0;
}

int SetMemImgDefaultColorType(int colorType)
{
    MemImgDrawState.defaultColorType = colorType;
    return 0;
}

int SetMemImgDrawArea(platform::RECT const* area)
{
    MemImgDrawState.drawArea = *area;
    return 0;
}

int SetMemImgDrawBlendMode(int mode, int param)
{
    MemImgDrawState.blendMode = mode;
    MemImgDrawState.blendParam = param;
    return 0;
}

int SetMemImgDrawBright(int bright)
{
    MemImgDrawState.bright = static_cast<std::uint32_t>(bright);
    return 0;
}

void BuildMemImgBlendFactorTable(int border, int range)
{
    // The graphics core clamps both; a range outside would divide by zero.
    border = border < 0 ? 0 : (border > 255 ? 255 : border);
    range = range < 0 ? 0 : (range > 255 ? 255 : range);
    int r = range + 1;
    int step = 65536 / r;
    int offset = 256 - (border * (step + 256)) / 256;
    for (int i = 0; i < 256; ++i) {
        int entry = (i * 256) / r + offset;
        entry = entry > 255 ? 255 : (entry < 0 ? 0 : entry);
        MemImgDrawState.factorTable[i] = static_cast<std::uint8_t>(entry);
    }
}

int GetMemImgMMXFlag()
{
    if (MMXFlag < 0) {
        MMXFlag = IsMMXAvailable() != 0 ? 1 : 0;
    }
    return MMXFlag;
}

void SetMemImgMMXFlag(int flag) { MMXFlag = flag != 0 ? 1 : 0; }

}  // namespace ovkit
