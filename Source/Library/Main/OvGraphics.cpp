// The draw-target and flip entry points. Of the draw side only what start-up,
// the window and presenting need is here: the back screen and the front screen
// as targets, clearing the target, and the flip that presents it.
#include "OvGraphics.h"

#include "Kernel/Kernel.h"
#include "OvASyncLoad.h"
#include "OvGraphicsCamera.h"
#include "OvGraphicsDevice.h"
#include "OvGraphicsDraw.h"
#include "OvGraphicsGraph.h"
#include "OvGraphicsSettings.h"
#include "OvGraphicsShaderPack.h"
#include "OvGraphicsState.h"
#include "OvHandle.h"
#include "OvLog.h"
#include "OvSystemBase.h"

namespace ovkit {

using namespace platform;

namespace {

// Raised only while FlipScreenCore runs and back to 0 on both of its return paths; IsInFlip reads
// it.
int InFlip = 0;

// Accepts the values -5 to -2, both ends included; -1, 0 and every positive number are turned
// down.
bool IsScreenTarget(int target) { return target <= -2 && target >= -5; }

// The surface that stands for the back screen: the sub back buffer when there is one.
IDirect3DSurface9* ScreenSurface() { return D3D9.subBackBuffer != nullptr ? D3D9.subBackBuffer : D3D9.backBuffer; }

}  // namespace

// ---------------------------------------------------------------- device-state seams

long long VertexBatchFlushes = 0;

// Adds one to the count at each call, whatever the argument; it submits no vertices and cannot
// fail.
int FlushVertexBatch(int)
{
    ++VertexBatchFlushes;
    return 0;
}
void FlushVertexBatchFront() { FlushVertexBatch(0); }

VERTEX_BATCH VertexBatch{};
platform::RECT DrawDestRect{};

int StageSetupMustNotDraw = 0;
int SetUserStageInfo(USER_STAGE_DESC const*, int) { return 0; }
int SubtractBlendEmulationPre(platform::RECT const*) { return 0; }
int SubtractBlendEmulationPost(platform::RECT const*) { return 0; }
int HwPutGraph(GRAPH_RECORD*, int, int, float, float, GRAPH_RECORD*, int, int) { return -1; }
int HwPutGraphStretched(int, int, int, int, float, float, float, float, GRAPH_RECORD*, GRAPH_RECORD*, int, int)
{
    return -1;
}
int HwFillBox(int, int, int, int, std::uint32_t) { return -1; }
int HwFrameBox(int, int, int, int, std::uint32_t) { return -1; }
int HwDrawPrimitiveList(GRAPH_RECORD*, int, VTX2D_TEX2 const*, int, int, int, int, int, int) { return -1; }
int DrawIndexedTex2Strip(VTX2D_TEX2 const*, int, int) { return 0; }
int HwPutGraphRotated(int, int, float, float, double, double, GRAPH_RECORD*, GRAPH_RECORD*, int, int) { return -1; }
int HwPutGraphQuad(int, int, int, int, int, int, int, int, GRAPH_RECORD*, GRAPH_RECORD*, int, int) { return -1; }
int HwPutGraphQuadF(float, float, float, float, float, float, float, float, GRAPH_RECORD*, GRAPH_RECORD*, int, int)
{
    return -1;
}
void HwQuadGeometryF(float, float, float, float, float, float, float, float, GRAPH_DRAW_DIVISION const*, int) {}

// Lowers the changed flag, so the draw state counts as applied until something raises the flag
// again. Both arguments are ignored.
int PrepareDrawState(void*, int)
{
    StateCache.drawStateChanged = 0;
    return 0;
}

int ApplyDrawStageState(USER_STAGE_DESC const*, int, int) { return 0; }
int ClearStageDescription() { return 0; }
// 0xFFFFFFFF sets all four colour bytes to 255, which is opaque white.
int ResetDrawRoadForDevice()
{
    VertexDiffuseColor = 0xFFFFFFFFu;
    return 0;
}

int QueueStartPointVertex() { return 0; }
int DropPendingVertices() { return 0; }

// Returns 0 with or without a device, and the result of SetRenderTarget is not passed on, so the
// return value does not show whether the target was bound.
int SelectBackBufferRenderTarget()
{
    if (D3D9.device != nullptr && D3D9.backBuffer != nullptr) {
        D3D9.device->SetRenderTarget(0, ScreenSurface());
    }
    return 0;
}

// ---------------------------------------------------------------- draw targets and the flip

int SelectDrawTarget(int screen)
{
    if (Screen.graphicsInitialised == 0) {
        return -1;
    }
    // The wait comes after the start-up test, so a call before graphics start-up returns -1 at
    // once instead of waiting for the window.
    if (IsAlwaysRun() == 0) {
        WaitWhileInactive();
    }
    // Graph screens come with the graph handles; until then only the screens.
    if (!IsScreenTarget(screen)) {
        return -1;
    }
    // The old size has to be saved here because QueryGraphSize overwrites both fields, and the
    // comparison further down decides what happens to the draw area.
    int const previousWidth = GraphicsBase.drawScreenWidth;
    int const previousHeight = GraphicsBase.drawScreenHeight;
    GraphicsBase.drawTarget = screen;
    GraphicsBase.drawTargetFace = 0;
    // The size is asked of the back screen whichever of the four accepted targets was chosen.
    QueryGraphSize(DRAW_SCREEN_BACK, &GraphicsBase.drawScreenWidth, &GraphicsBase.drawScreenHeight);
    if (D3D9.hardwareMode != 0 && D3D9.device != nullptr) {
        // The flush request and the end of the scene come before SetRenderTarget, since whatever
        // is queued belongs to the target still bound.
        FlushVertexBatch();
        EndSceneIfBegun();
        if (ScreenSurface() != nullptr) {
            D3D9.device->SetRenderTarget(0, ScreenSurface());
        }
    } else {
        // Without a valid software screen the target becomes null; ClearDrawScreenRect tests the
        // pointer with IsMemImgValid before it fills.
        SoftwarePath.drawTarget = IsMemImgValid(&SoftwarePath.screen) != 0 ? &SoftwarePath.screen : nullptr;
    }
    // Only the front screen passes 1; the other targets pass 0.
    StartRefreshTimer(screen == DRAW_SCREEN_FRONT ? 1 : 0);
    RECT const area = GraphicsBase.draw.drawArea;
    // The area is set again even when the size is unchanged, because Direct3D 9 resets the
    // viewport to the full surface when render target 0 is set. Going from 640 x 480 to 640 x 480
    // keeps the program's area; going to 800 x 600 replaces it with 0, 0, 800, 600.
    if (GraphicsBase.drawScreenWidth == previousWidth && GraphicsBase.drawScreenHeight == previousHeight) {
        SetDrawAreaRect(area.left, area.top, area.right, area.bottom);
    } else {
        SetDrawAreaRect(0, 0, GraphicsBase.drawScreenWidth, GraphicsBase.drawScreenHeight);
    }
    // Must follow the size query, as the camera is built from the stored screen size.
    ResetDrawScreenCamera();
    return 0;
}

int GetDrawTarget() { return GraphicsBase.drawTarget; }

int ClearDrawScreenRect(RECT const* rect)
{
    // A rectangle with a negative left or top is dropped rather than clipped: -1, 0, 10, 10 clears
    // as if no rectangle had been given.
    if (rect != nullptr && (rect->left < 0 || rect->top < 0)) {
        rect = nullptr;
    }
    if (D3D9.hardwareMode != 0 && D3D9.device != nullptr) {
        FlushVertexBatch();
        EndSceneIfBegun();
        D3DRECT area{};
        if (rect != nullptr) {
            area = D3DRECT{rect->left, rect->top, rect->right, rect->bottom};
        }
        // A count of 0 with a null pointer asks for everything, though Direct3D 9 still limits
        // Clear to the current viewport. Only the colour is cleared, so the depth 1.0 and stencil
        // 0 are not used.
        D3D9.device->Clear(rect != nullptr ? 1 : 0, rect != nullptr ? &area : nullptr, D3DCLEAR_TARGET,
                           D3DCOLOR_XRGB(Screen.backgroundRed, Screen.backgroundGreen, Screen.backgroundBlue), 1.0f,
                           0);
        return 0;
    }
    MEMIMG* target = SoftwarePath.drawTarget;
    if (IsMemImgValid(target) != 0) {
        // The background colour is packed for the target's own pixel format, so it has to be
        // worked out for each target.
        FillMemImgPlain(target, rect,
                        PackMemImgColor(target, Screen.backgroundRed, Screen.backgroundGreen, Screen.backgroundBlue));
    }
    return 0;
}

int FlipScreenCore()
{
    InFlip = 1;
    // Returns -1 without presenting once the end of the program has been requested, which lets a
    // frame loop stop on the result.
    if (Screen.graphicsInitialised == 0 || IsEndRequested() != 0) {
        InFlip = 0;
        return -1;
    }
    // A frame that fails to present is lost; the frame loop goes on.
    PresentBackBuffer();
    InFlip = 0;
    return 0;
}

int FlipScreen() { return FlipScreenCore(); }
int FlipScreenForRefresh() { return FlipScreenCore(); }
int IsInFlip() { return InFlip; }

// ---------------------------------------------------------------- mask seam

int GetMaskScreenUseFlag() { return GraphicsBase.maskScreen; }

// The flag is stored as given, not reduced to 0 or 1: after 2, GetMaskScreenUseFlag returns 2.
int EnableMaskScreen(int flag)
{
    GraphicsBase.maskScreen = flag;
    return 0;
}

}  // namespace ovkit
