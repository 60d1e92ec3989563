// The graphics core's shut-down and device loss, with the stand-ins of the
// draw road's parts still to come.
#include "OvGraphics.h"

#include "Kernel/Kernel.h"
#include "OvASyncLoad.h"
#include "OvGraphicsCamera.h"
#include "OvGraphicsDevice.h"
#include "OvGraphicsDraw.h"
#include "OvGraphicsGraph.h"
#include "OvGraphicsPut.h"
#include "OvGraphicsSettings.h"
#include "OvGraphicsShaderPack.h"
#include "OvGraphicsState.h"
#include "OvGraphicsTarget.h"
#include "OvHandle.h"
#include "OvLog.h"
#include "OvSystemBase.h"

namespace ovkit {

using namespace platform;

namespace {

void RestoreGraphsDefault() {}

constexpr int GraphicsHandleTypesInShutdownOrder[] = {HANDLE_TYPE_VERTEXBUFFER, HANDLE_TYPE_INDEXBUFFER,
                                                      HANDLE_TYPE_SHADER, HANDLE_TYPE_GRAPH};

}  // namespace

// ---------------------------------------------------------------- restore callback

int SetGraphRestoreCallback(GraphRestoreCallback callback)
{
    GraphicsBase.restoreCallback = callback != nullptr ? callback : &RestoreGraphsDefault;
    return 0;
}

int HasGraphRestoreCallback() { return GraphicsBase.restoreCallback != nullptr ? 1 : 0; }

int RestoreGraphsNow()
{
    int const asyncSetting = QueryAsyncLoadSetting();
    ChangeAsyncLoadSetting(0);
    (GraphicsBase.restoreCallback != nullptr ? GraphicsBase.restoreCallback : &RestoreGraphsDefault)();
    RecreateAllFonts();
    ChangeAsyncLoadSetting(asyncSetting);
    return 0;
}

// ---------------------------------------------------------------- shut-down and device loss

int TerminateGraphics()
{
    TerminateFontSystem();
    if (Screen.graphicsInitialised == 0) {
        return 0;
    }
    ForgetDrawTargetState();
    ReleasePolygonListBuffer();
    for (int type : GraphicsHandleTypesInShutdownOrder) {
        DeleteAllHandles(type, nullptr);
    }
    DeleteAllLights();
    DeleteLight(Lights.defaultLight);
    Lights.defaultLight = -1;
    EndDirect3D();
    FreeShaderPacks();
    ReleasePrimarySurfaceMemImg();
    for (int type : GraphicsHandleTypesInShutdownOrder) {
        DestroyHandleTable(type);
    }
    Screen.graphicsInitialised = 0;
    return 0;
}

int TerminateGraphicsDevice()
{
    EndDirect3D();
    return 0;
}

int ReinitializeGraphicsAfterReset()
{
    WaitForPendingJobs();
    EndDirect3D();
    TerminateInputDevices();
    InitializeInputDevices();
    if (StartDirect3D() != 0) {
        return -1;
    }
    if (D3D9.hardwareMode == 0) {
        // Drawing goes on in memory: the rebuilt core needs its memory screen.
        if (Screen.graphicsInitialised != 0 && IsMemImgValid(&SoftwarePath.screen) == 0) {
            CreatePrimarySurfaceMemImg();
        }
        SelectDrawTarget(GraphicsBase.drawTarget);
        // Fonts built for the device's texture caches move to memory caches.
        RecreateAllFonts();
        return 0;
    }
    ReleasePrimarySurfaceMemImg();
    InitDeviceStates();
    SelectDrawTarget(GraphicsBase.drawTarget);
    // The new device holds no light: every light goes out again.
    Lights.force = 1;
    Lights.changed = 1;
    for (int i = 0; i < 2; ++i) {
        ClearDrawScreenRect(nullptr);
        FlipScreenCore();
    }
    CreateAllGraphTextures();
    RestoreGraphsNow();
    ReapplyAllDeviceStates();
    return 0;
}


// ---------------------------------------------------------------- mask seam

int GetMaskScreenUseFlag() { return GraphicsBase.maskScreen; }

int EnableMaskScreen(int flag)
{
    GraphicsBase.maskScreen = flag;
    return 0;
}

}  // namespace ovkit
