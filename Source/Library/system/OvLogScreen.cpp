// The on-screen log: its start, its font and its drawing over the screen.
#include "OvLogScreen.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "OvFont.h"
#include "OvGraphics.h"
#include "OvLogState.h"
#include "OvSystemBase.h"
#include "Ovkit.h"

namespace ovkit {

namespace {

LOG_STATE& Log = LogState;

}  // namespace

// The on-screen log starts once the graphics core and the main window exist,
// and keeps a font of its own (size = line height, thickness 4, edged).

int CanStartOnScreenLog() { return GetDirectDrawObject() != nullptr && GetMainWindow() != nullptr ? 1 : 0; }

int InitOnScreenLog()
{
    if (CanStartOnScreenLog() == 0) {
        return -1;
    }
    if (Log.onScreenStarted != 0) {
        return 0;
    }
    Log.onScreenStarted = 1;
    Log.onScreenLineHeight = 16;
    Log.onScreenFont = -1;
    Log.onScreenFontMissing = 1;
    MakeOnScreenLogFont();
    Log.onScreenDrawOn = 0;
    std::memset(Log.onScreenText, 0, sizeof Log.onScreenText);
    return 0;
}

int MakeOnScreenLogFont()
{
    if (Log.onScreenStarted == 0 && InitOnScreenLog() != 0) {
        return 0;
    }
    if (Log.onScreenFontMissing == 0) {
        return 0;
    }
    // A device rebuild re-creates the font under the same handle but reports
    // it deleted: take it back rather than fill a second slot of the table.
    if (Log.onScreenFont != -1 && SetFontLostFlag(Log.onScreenFont, &Log.onScreenFontMissing) == 0) {
        return 0;
    }
    FONT_CREATE_PARAM param{};
    InitFontCreateParam(&param);
    Log.onScreenFont =
        CreateFontToHandleWithParam(&param, nullptr, Log.onScreenLineHeight, 4, 1, -1, -1, 0, -1, 0);
    if (Log.onScreenFont != -1) {
        SetFontLostFlag(Log.onScreenFont, &Log.onScreenFontMissing);
    }
    return 0;
}

int EndOnScreenLog()
{
    if (Log.onScreenStarted == 0) {
        return 0;
    }
    if (Log.onScreenFontMissing == 0) {
        CloseResourceHandle(Log.onScreenFont);
    }
    Log.onScreenFontMissing = 1;
    Log.onScreenFont = -1;
    Log.onScreenStarted = 0;
    return 0;
}

int DrawOnScreenLogLines()
{
    if (Log.onScreenStarted == 0 && InitOnScreenLog() != 0) {
        return 0;
    }
    MakeOnScreenLogFont();
    int width = 0;
    int height = 0;
    GetVisibleScreenSize(&width, &height);
    int const lines = std::min(height / Log.onScreenLineHeight, OnScreenLogLines);
    std::uint32_t const white = PackColorCode(255, 255, 255);
    std::uint32_t const black = PackColorCode(0, 0, 0);
    for (int i = 0; i < lines; ++i) {
        DrawTextWithFont(0, i * Log.onScreenLineHeight, Log.onScreenText[i], white, Log.onScreenFont, black, 0);
    }
    return 0;
}

}  // namespace ovkit
