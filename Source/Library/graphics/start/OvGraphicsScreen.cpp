// Graphics start-up and the screen mode change; the start and end of the
// Direct3D layer and the display-mode change it needs. The screen settings
// are in OvGraphicsScreenSettings.cpp.
#include <initializer_list>
#include <string>

#include "Direct3D9/Direct3D9.h"
#include "Kernel/Kernel.h"
#include "OvGraphicsCore.h"
#include "OvGraphicsDevice.h"
#include "OvGraphicsFilterFrame.h"
#include "OvGraphicsGraph.h"
#include "OvGraphicsMask.h"
#include "OvGraphicsRestore.h"
#include "OvGraphicsShader.h"
#include "OvGraphicsShaderConstants.h"
#include "OvGraphicsTarget.h"
#include "OvHandle.h"
#include "OvLog.h"
#include "OvString.h"
#include "OvSystemBase.h"
#include "Window/Window.h"

namespace ovkit {

using namespace platform;


namespace {

// Brings the graphics core up and carries it through a screen mode change, stepping down to a
// lesser road or mode when the wanted one fails. InitializeGraphics completes the values in
// Screen, has StartDirect3D choose between the device and the memory screen, then builds the
// handle tables and the states that rest on them. ChangeScreenModeCore ends the core, stores the
// new mode in Screen and starts again, so the mode must be in Screen before a start reads it. The
// road taken is kept in D3D9.hardwareMode, and EndDirect3D undoes either road.
int ReturnZeroStub(HANDLE_HEADER*) { return 0; }

struct HANDLE_TYPE_ENTRY {
    int type;
    int recordSize;
    int maxCount;
    HandleCallback create;
    HandleCallback remove;
    char const* name;
};

// Each row holds CreateHandleTable's arguments, so one loop makes the four tables. The shader and
// buffer rows pass the stub for creation, so only graph records get set-up work through that
// callback.
constexpr HANDLE_TYPE_ENTRY GraphicsHandleTypes[] = {
    {HANDLE_TYPE_GRAPH, sizeof(GRAPH_RECORD), GRAPH_MAX_COUNT, &InitGraphRecord, &TerminateGraphRecord, "グラフィック"},
    {HANDLE_TYPE_SHADER, sizeof(SHADER_RECORD), 4096, &ReturnZeroStub, &TerminateShaderRecord, "シェーダー"},
    {HANDLE_TYPE_VERTEXBUFFER, sizeof(VERTEX_BUFFER_RECORD), 16384, &ReturnZeroStub, &TerminateBufferRecord, "頂点バッファ"},
    {HANDLE_TYPE_INDEXBUFFER, sizeof(INDEX_BUFFER_RECORD), 16384, &ReturnZeroStub, &TerminateBufferRecord, "インデックスバッファ"},
};
// Keeps large members out of the records: at 128 bytes, 16384 buffers take at most 2 MiB for each
// table.
static_assert(sizeof(SHADER_RECORD) <= 128 && sizeof(VERTEX_BUFFER_RECORD) <= 128,
              "the shader and buffer records hold a header, a few words and pointers");

int EmulationSize(int size, int emulated) { return Is320x240EmulationOn() != 0 ? emulated : size; }

// The visible size that goes with a 640 x 480 screen.
void SetEmulatedScreen640()
{
    Screen.width = 640;
    Screen.height = 480;
    Screen.visibleWidth = EmulationSize(640, 320);
    Screen.visibleHeight = EmulationSize(480, 240);
    // The matrices follow the visible size, so with the emulation on they work in 320 x 240 while
    // Screen holds 640 x 480.
    SetMatrixScreenSize(Screen.visibleWidth, Screen.visibleHeight);
}

// Any depth other than 32 gives memory images colour type 0. A refreshRate of 0 asks for no
// particular rate, since ChangeDisplayModeSetting then leaves the frequency out.
void StoreMode(int width, int height, int bits, int rate)
{
    SetScreenSizeValues(width, height);
    Screen.colorBits = bits;
    Screen.refreshRate = rate;
    SetMemImgDefaultColorType(bits == 32 ? 1 : 0);
}

}  // namespace

// ---------------------------------------------------------------- start-up

int InitializeGraphics()
{
    // A second call changes nothing and reports success.
    if (Screen.graphicsInitialised != 0) {
        return 0;
    }
    if (Screen.width == 0 || Screen.height == 0) {
        SetEmulatedScreen640();
    }
    if (Screen.colorBits == 0) {
        Screen.colorBits = 16;
        SetMemImgDefaultColorType(0);
    }
    // Full-screen 320 x 240 runs on a 640 x 480 mode, so the size in Screen changes before
    // anything reads it for the device.
    if (Screen.width == 320 && Screen.height == 240 && IsWindowed() == 0) {
        Screen.emulation320Active = 1;
        SetEmulatedScreen640();
    }

    // Must come before StartDirect3D, because CreateFixedShaders already writes constants into
    // this set on the device road.
    InitShaderConstantSet(&ShaderConstants);
    SetShaderConstantUseState(&ShaderConstants, 1);

    if (StartDirect3D() == -1) {
        // What a failed start made is undone here: the graphics core is not yet
        // marked initialised, so TerminateGraphics would pass it by.
        EndDirect3D();
        return -1;
    }

    // Made only after Direct3D has started, so a failed start leaves no handle tables behind.
    for (HANDLE_TYPE_ENTRY const& entry : GraphicsHandleTypes) {
        CreateHandleTable(entry.type, entry.recordSize, entry.maxCount, entry.create, entry.remove, entry.name);
    }
    Screen.graphicsInitialised = 1;

    if (D3D9.hardwareMode != 0) {
        // The filters' shaders of an earlier device are made again on first use.
        if (InitDeviceStates() == 0) {
            ResetFilterShaderSlots();
        }
    } else {
        CreatePrimarySurfaceMemImg();
    }
    ResetGraphicsBaseSettings();
    BuildMemImgBlendTables();
    RunDeviceSteps(DEVICE_POINT_STARTED);
    InitMaskHandleType();
    // The in-place filter test runs before the states are written again, so
    // that drawing starts from the same device states either way.
    D3D9.inPlaceFilter = 0;
    // The test needs programmable shaders; on the other roads the flag stays 0.
    if (D3D9.hardwareMode != 0 && D3D9.programmableShaders != 0) {
        ProbeInPlaceFilter();
    }
    ReapplyAllDeviceStates();
    return 0;
}

// ---------------------------------------------------------------- screen mode

int ChangeScreenModeCore(int width, int height, int colorBits, int refreshRate, int force)
{
    // Every way out of this function has to clear this flag again, and the early exits below do it
    // through finish or by hand.
    Screen.modeChangeInProgress = 1;
    // Vertices still waiting are drawn now, while the old device exists.
    FlushVertexBatch();
    int const wasInitialised = Screen.graphicsInitialised;

    // The size is turned into 640 x 480 before it is compared with Screen, so asking twice for
    // full-screen 320 x 240 counts as no change.
    if (IsWindowed() == 0 && width == 320 && height == 240) {
        Screen.emulation320Active = 1;
        width = 640;
        height = 480;
    } else {
        if (IsWindowed() != 0 && force == 1 && Screen.emulation320Active != 0 && Screen.width == 640 &&
            Screen.height == 480) {
            width = 320;
            height = 240;
        }
        if (IsWindowed() != 0 || !(Screen.width == 640 && Screen.height == 480)) {
            Screen.emulation320Active = 0;
        }
        // -1 keeps the current value. On a 640 x 480, 16-bit screen, (-1, -1, 32, -1) becomes 640
        // x 480 at 32 bits and the old rate.
        if (width == -1) {
            width = Screen.width;
        }
        if (height == -1) {
            height = Screen.height;
        }
    }
    if (colorBits == -1) {
        colorBits = Screen.colorBits;
    }
    if (refreshRate == -1) {
        refreshRate = Screen.refreshRate;
    }
    // A forced call goes on even when nothing differs, which rebuilds the device in the same mode.
    if (width == Screen.width && height == Screen.height && colorBits == Screen.colorBits &&
        refreshRate == Screen.refreshRate && force == 0) {
        Screen.modeChangeInProgress = 0;
        return 0;
    }

    WriteLog("画面モード変更処理を開始します\n");
    LogIndentIn();
    // Refused changes return 0 as well, so a caller learns the outcome by comparing Screen with
    // what it asked for.
    auto finish = [] {
        LogIndentOut();
        Screen.modeChangeInProgress = 0;
        return 0;
    };

    int const oldWidth = Screen.width;
    int const oldHeight = Screen.height;
    int const oldBits = Screen.colorBits;
    int const oldRate = Screen.refreshRate;

    if (IsEngineInitialized() == 0 && IsEngineStartingUp() == 0) {
        return finish();
    }
    // Tested before the core is ended, so an unknown full-screen mode leaves the running screen
    // untouched.
    if (IsWindowed() == 0 && FindDisplayMode(width, height, colorBits) == 0) {
        return finish();
    }
    if (wasInitialised != 0) {
        TerminateGraphics();
    }

    StoreMode(width, height, colorBits, refreshRate);
    // The fallbacks go from near to far: 640 x 480 in place of 320 x 240, the old mode, then 640 x
    // 480 at 16 and at 32 bits. The program stops only when none of them starts.
    if (InitializeGraphics() != 0) {
        bool done = false;
        if (Screen.width == 320 && Screen.height == 240) {
            SetEmulatedScreen640();
            Set320x240Emulation(1);
            done = InitializeGraphics() == 0;
        }
        if (!done) {
            StoreMode(oldWidth, oldHeight, oldBits, oldRate);
            done = InitializeGraphics() == 0;
        }
        for (int const bits : {16, 32}) {
            if (done) {
                break;
            }
            SetEmulatedScreen640();
            Screen.colorBits = bits;
            Screen.refreshRate = 0;
            SetMemImgDefaultColorType(bits == 32 ? 1 : 0);
            done = InitializeGraphics() == 0;
        }
        if (!done) {
            AbortWithMessage("予期せぬ画面モード変更不能現象が起きました2\n");
        }
    }

    if (IsWindowed() != 0) {
        ApplyWindowStyle();
    }
    LogIndentOut();
    WriteLog("画面モード変更処理は正常に終了しました\n");
    PumpMessagesUnlocked();
    // The surfaces of the old device are gone, so the current target is selected afresh.
    SelectDrawTarget(GraphicsBase.drawTarget);
    EnableFileDrop();
    Screen.modeChangeInProgress = 0;
    return 0;
}

// Returns 0 when the screen ended as asked, -2 when it landed on the 640 x 480 fallback, and -1
// for bad arguments or an unchanged or otherwise different screen.
int SetScreenMode(int width, int height, int colorBits, int refreshRate)
{
    if (width <= 0 || height <= 0 || (colorBits != 8 && colorBits != 16 && colorBits != 32)) {
        return -1;
    }
    // Before the engine starts the mode is only noted; the later start picks it up from Screen.
    if (IsEngineInitialized() == 0) {
        StoreMode(width, height, colorBits, refreshRate);
        return 0;
    }
    int const oldWidth = Screen.width;
    int const oldHeight = Screen.height;
    int const oldBits = Screen.colorBits;
    int const oldRate = Screen.refreshRate;
    ChangeScreenModeCore(width, height, colorBits, refreshRate, 0);

    bool const windowed = IsWindowed() != 0;
    if (Screen.width == width && Screen.height == height &&
        (!windowed || (Screen.colorBits == colorBits && Screen.refreshRate == refreshRate))) {
        return 0;
    }
    // Separates the fallback from a return to the old mode. From 800 x 600, a failed request that
    // ends at 640 x 480 gives -2, one that ends back at 800 x 600 gives -1.
    bool const changed = Screen.width != oldWidth || Screen.height != oldHeight || Screen.colorBits != oldBits ||
                         Screen.refreshRate != oldRate;
    if (changed && Screen.width == 640 && Screen.height == 480 &&
        (!windowed || (Screen.colorBits == 16 && Screen.refreshRate == 0))) {
        return -2;
    }
    return -1;
}

// ---------------------------------------------------------------- start and end

namespace {

// Which road the last start took and why, for the program's log.
std::string DrawRoad;

}  // namespace

int GetDrawRoadText(char* buffer, int size)
{
    return CopyTextOut(buffer, size, DrawRoad.data(), static_cast<int>(DrawRoad.size()));
}

// Fails only without a DirectDraw object, or when the software road cannot set its full-screen
// mode. Trouble with the device leads to the software road instead.
int StartDirect3D()
{
    // Without the library there is no hardware road, but the memory screen
    // still draws: only the DirectDraw object, which paces both, is required.
    bool const library = LoadDirect3DLibrary() == 0;
    if (CreateDirectDrawObject() != 0) {
        FreeDirect3DLibrary();
        DrawRoad.clear();
        return -1;
    }
    D3D9.hardwareMode = 0;
    // The reason is rewritten as the start gets further, so the text left at the end belongs to
    // the last step reached.
    DrawRoad = !library ? "software (no Direct3D 9 library)" : "software (the program asked for it)";
    if (library && D3D9.softwareOnly == 0) {
        bool started = !(EmulationFullScreenOnVista() && ChangeDisplayModeSetting() != 0);
        DrawRoad = "software (the display mode could not be set)";
        while (started) {
            if (CreateDirect3DObject() != 0) {
                std::string const why = platform::GetDeviceRoadReason();
                DrawRoad = "software (" + (why.empty() ? std::string("no Direct3D 9 object") : why) + ")";
                started = false;
                break;
            }
            int const result = SetupDeviceFormats();
            // -2 calls for a fresh Direct3D object, so the loop goes round and creates one before
            // trying the device again.
            if (result == -2) {
                continue;
            }
            if (result != 0 || CreateZBuffer() != 0) {
                DrawRoad = "software (the Direct3D 9 device could not be created)";
                started = false;
                break;
            }
            D3D9.hardwareMode = 1;
            DrawRoad = "device (" + platform::GetDeviceRoadReason() + ")";
            CreateFixedShaders();
            // CreateFixedShaders settles this flag, so it has to run first. A failure in the two
            // calls below does not stop the start.
            if (D3D9.programmableShaders != 0) {
                CreateVertexDeclarations();
                CreateMaxBrightnessVolumeTexture();
            }
            return 0;
        }
        // Released from the inside out: the depth surface, its device, then the object that made
        // the device.
        ReleaseInterface(D3D9.zBuffer);
        ReleaseDevice();
        ReleaseDirect3DObject();
    }
    // No device sets the display mode on this road, so full screen has to do it here.
    if (IsWindowed() == 0 && ChangeDisplayModeSetting() != 0) {
        return -1;
    }
    MeasureVBlankInterval();
    return 0;
}

// Also clears up after a start that stopped halfway. Declarations and shaders go first, since
// unbinding them needs the device.
int EndDirect3D()
{
    ReleaseVertexDeclarations();
    ReleaseFixedShaders();
    // A null mode brings back the desktop's stored settings. The flag limits this to a mode set
    // here and to one time.
    if (D3D9.displayModeChanged != 0) {
        D3D9.displayModeChanged = 0;
        ChangeDisplaySettingsA(nullptr, 0);
    }
    ReleaseReadBackSurfaces();
    ReleaseInterface(D3D9.zBuffer);
    ReleaseInterface(D3D9.subBackBuffer);
    ReleaseInterface(D3D9.backBuffer);
    ReleaseInterface(D3D9.maxBrightnessTexture);
    // No device object outlives its device; the records keep what rebuilds them.
    ReleaseAllDeviceGraphs();
    ReleaseDevice();
    ReleaseDirect3DObject();
    ReleaseDirectDrawObject();
    FreeDirect3DLibrary();
    FreeDisplayModeList();
    D3D9.hardwareMode = 0;
    D3D9.programmableShaders = 0;
    return 0;
}

int ChangeDisplayModeSetting()
{
    WriteLogFormat("画面モードの変更処理を開始します %u x %u  %u bit ", static_cast<unsigned>(Screen.width),
                   static_cast<unsigned>(Screen.height), static_cast<unsigned>(Screen.colorBits));
    LogIndentIn();
    if (Screen.colorBits != 16 && Screen.colorBits != 32) {
        LogIndentOut();
        return -1;
    }
    WriteLog("画面解像度を変更します... ");
    DEVMODEA mode{};
    mode.dmSize = 156;
    mode.dmBitsPerPel = static_cast<DWORD>(Screen.colorBits);
    mode.dmPelsWidth = static_cast<DWORD>(Screen.width);
    mode.dmPelsHeight = static_cast<DWORD>(Screen.height);
    mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    if (Screen.refreshRate != 0) {
        mode.dmDisplayFrequency = static_cast<DWORD>(Screen.refreshRate);
        mode.dmFields |= DM_DISPLAYFREQUENCY;
    }
    LONG result = ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN);
    // The wanted rate may be what the display refused, so the second try leaves it out and records
    // 0 in Screen.
    if (result != DISP_CHANGE_SUCCESSFUL) {
        mode.dmDisplayFrequency = 0;
        mode.dmFields &= ~DM_DISPLAYFREQUENCY;
        Screen.refreshRate = 0;
        result = ChangeDisplaySettingsA(&mode, 0);
    }
    // When 320 x 240 itself is refused, the mode becomes 640 x 480 with the emulation switched on.
    if (result != DISP_CHANGE_SUCCESSFUL && Screen.width == 320 && Screen.height == 240) {
        SetScreenSizeValues(640, 480);
        Set320x240Emulation(1);
        mode.dmPelsWidth = 640;
        mode.dmPelsHeight = 480;
        result = ChangeDisplaySettingsA(&mode, 0);
        if (result == DISP_CHANGE_SUCCESSFUL) {
            ApplyWindowStyle();
        }
    }
    LogIndentOut();
    if (result == DISP_CHANGE_SUCCESSFUL) {
        D3D9.displayModeChanged = 1;
        WriteLog("成功しました\n");
        return 0;
    }
    WriteLog("画面モードの変更に失敗しました\n");
    return -1;
}

}  // namespace ovkit
