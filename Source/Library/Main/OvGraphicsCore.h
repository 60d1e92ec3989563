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
    platform::RECT drawAreaRequest;
    int backgroundRed;
    int backgroundGreen;
    int backgroundBlue;
    int displayModeCount;
    DISPLAY_MODE* displayModes;  // process heap
};

// The draw area as floats beside its RECT.
struct RECT_F {
    float left;
    float top;
    float right;
    float bottom;
};

inline constexpr int TEXTURE_STAGE_COUNT = 8;
// Render targets a device may bind at once.
inline constexpr int RENDER_TARGET_COUNT = 16;

// The state the program sets before it draws.
struct DRAW_SETTINGS {
    platform::RECT drawArea;
    RECT_F drawAreaF;
    int emptyArea;
    int samplerAddress[TEXTURE_STAGE_COUNT][3];  // U, V, W; 0 is taken as clamp
    int fogEnable;
    int fogMode;
    std::uint32_t fogColor;
    float fogStart;
    float fogEnd;
    float depth2D;  // the z of every 2D vertex
    int drawMode;   // 0 nearest, 1 bilinear, 2 anisotropic
    int maxAnisotropy;
    int destinationCopy;
    int blendMode;
    int blendParam;
    int blendGraph;  // -1: none
    int blendBorder;
    int blendRange;
    int alphaTestMode;  // -1: the default test
    int alphaTestRef;
    std::uint32_t brightColor;  // 0xRRGGBB; white changes nothing
    int drawingDisabled;
    int managedPool;
    int noRestoreData;
    int useTransparentColor;
    int imageLoadOption;
    int colorBitDepth;  // 0: automatic
};

// The projection description from which the projection matrix is rebuilt.
struct CAMERA_STATE {
    int projectionKind;  // 0 perspective, 1 orthographic, 2 a matrix given by the caller
    float nearZ;
    float farZ;
    float aspectFactor;  // multiplies the draw screen's height ÷ width
    float fieldOfView;
    float orthoSize;
    MAT44 projection;
};

struct Z_SETTINGS {
    int use;
    int write;
    int function;
    int depthBias;
};

// The settings block that graphics start-up resets; the restore callback, the
// no-wait flag, the 320 x 240 request and the draw settings' pool and restore
// words survive the reset. The light table lives apart and survives
// it whole (OvGraphicsCamera.h).
struct GRAPHICS_BASE_SETTINGS {
    GraphRestoreCallback restoreCallback;
    int noVBlankWait;
    int emulation320Request;
    int drawSettingFlag48;
    int drawTarget;
    int drawTargetFace;
    RESOURCE_HANDLE renderTargets[RENDER_TARGET_COUNT];  // 1-15: screen graphs, 0 for none
    int renderTargetFaces[RENDER_TARGET_COUNT];
    int maskScreen;
    int drawScreenWidth;
    int drawScreenHeight;
    float screenScale;
    CAMERA_STATE camera;
    Z_SETTINGS z2D;
    Z_SETTINGS z3D;
    int fillMode;
    DRAW_SETTINGS draw;
    MAT44 world;
    MAT44 view;
    MAT44 projection;
    MAT44 viewport;
    int worldChanged;
    int viewChanged;
    int projectionChanged;
    int viewportChanged;
    MAT44 drawAreaViewport;
    MAT44 drawAreaViewportInverse;
    VEC3 eye;
    VEC3 target;
    VEC3 up;
    float centreX;
    float centreY;
    // The screen graph whose depth surface serves as Z buffer; any other value
    // takes the default Z buffer.
    RESOURCE_HANDLE zBufferGraph;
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
// Draws the pending vertex batch; fromLoaderThread != 0 hands the flush to the
// main thread and waits. -1 without a device, else 0.
int FlushVertexBatch(int fromLoaderThread = 0);
// Flushes asked for so far: what the batch statistics count.
extern long long VertexBatchFlushes;
int InitDeviceStates();
int ReapplyAllDeviceStates();
int FlipScreenCore();
int IsGraphicsInitialised();

// Render targets: index 0 is the draw target; 1 and up need the programmable path.
int SetRenderTargetGraph(int index, RESOURCE_HANDLE graph, int face);

// Device loss and restore.
int RestoreGraphsDefault();
int RestoreGraphsNow();
// Device objects of staging textures, graphs, buffers and shaders; the records stay.
int ReleaseAllDeviceGraphs();
// Makes them again on the new device; graph pixels come back through the restore callback.
int RecreateDeviceBuffersAndTextures();

}  // namespace ovkit
