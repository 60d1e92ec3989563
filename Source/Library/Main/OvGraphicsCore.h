// The graphics core's own records and its internal operations: screen settings,
// the software screen and the settings block. Engine-internal; the window and
// the life cycle use OvGraphics.h.
#pragma once

#include <cstdint>

#include "OvGraphics.h"
#include "OvMemImg.h"

namespace ovkit {

struct SCREEN_STATE {
    int graphicsInitialised;
    int width;  // 0: not set (640 x 480)
    int height;
    int visibleWidth;  // 0: not set (640 x 480)
    int visibleHeight;
    int colorBits;    // 0: not set (16)
    int refreshRate;  // 0: the display's default
    int emulation320Active;
    int modeChangeInProgress;
    RECT drawAreaRequest;
    int backgroundRed;
    int backgroundGreen;
    int backgroundBlue;
    int displayModeCount;
    DISPLAY_MODE* displayModes;  // process heap
};

// The settings block that graphics start-up resets; the restore callback, the
// no-wait flag, the 320 x 240 request and the drawing-disabled flag survive
// the reset.
struct GRAPHICS_BASE_SETTINGS {
    GraphRestoreCallback restoreCallback;
    int noVBlankWait;
    int emulation320Request;
    int drawSettingFlag48;
    int drawTarget;
    int drawTargetFace;
    int maskScreen;
    int drawingDisabled;  // while set, draws and text do nothing
    RECT drawArea;
    int samplerAddress[8][3];  // U, V, W per stage; 0 is taken as clamp
};

// The software road's images and pointers.
struct SOFTWARE_PATH_STATE {
    MEMIMG* drawTarget;
    MEMIMG* blendImage;
    MEMIMG screen;
    MEMIMG stringWork;
    MEMIMG stringWorkAlpha;
};

extern SCREEN_STATE Screen;
extern GRAPHICS_BASE_SETTINGS GraphicsBase;
extern SOFTWARE_PATH_STATE SoftwarePath;

// Screen settings.
int Set320x240Emulation(int flag);
int Is320x240EmulationOn();  // requested or active
int GetWaitVSyncFlag();
int SetDrawSettingFlag48(int value);
int FindDisplayMode(int width, int height, int colorBits);
int EnumerateDisplayModes(int* count, DISPLAY_MODE** list);
int FreeDisplayModeList();
int ResetGraphicsBaseSettings();
int SetMatrixScreenSize(int width, int height);
int GetMatrixScreenSize(int* width, int* height);

// The memory screen of the software road.
int CreatePrimarySurfaceMemImg();
int ReleasePrimarySurfaceMemImg();
// A colour in a memory image's pixel format, alpha 0.
std::uint32_t PackMemImgColor(MEMIMG const* image, int red, int green, int blue);

// Seams of the draw side that start-up and presenting use.
int FlushVertexBatch();
// Flushes asked for so far: what the batch statistics count.
extern long long VertexBatchFlushes;
int InitDeviceStates();
int ReapplyAllDeviceStates();
int ClearDrawScreenRect(RECT const* rect);
int FlipScreenCore();
int FlipScreen();
int IsGraphicsInitialised();
int RestoreGraphsNow();

}  // namespace ovkit
