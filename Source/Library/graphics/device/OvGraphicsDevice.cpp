// The Direct3D 9 layer: the library, the DirectDraw object kept for the
// vertical-blank wait, the Direct3D object and the device. The start and end of
// the whole layer are with graphics start-up (OvGraphicsScreen.cpp).
#include "OvGraphicsDevice.h"

#include <cstring>

#include "Modules/Modules.h"
#include "OvLog.h"
#include "OvThread.h"
#include "Window/Window.h"

namespace ovkit {

using namespace platform;


namespace {

// Builds the Direct3D layer in stages and keeps the results in the shared D3D9 record: the library
// first, then the Direct3D object taken from it, then the device made by that object. The extended
// (Ex) interface is tried first; when its device cannot be made, a mark in the record sends the
// next object creation to the plain interface. Device creation reads the window mode and Screen,
// and also writes back what it finds, such as colour depth and shader ability. The release
// functions clear the fields they release, so calling them again does no harm.
constexpr UINT SdkVersion = 32;
constexpr int OsVersionVista = 0x108;

}  // namespace

// Where this holds, CreateDirect3DDevice asks for a windowed device although the program itself
// counts as full screen.
bool EmulationFullScreenOnVista()
{
    return IsWindowed() == 0 && GetOsVersionCode() >= OsVersionVista && Is320x240EmulationOn() != 0;
}

// ---------------------------------------------------------------- library and objects

int LoadDirect3DLibrary()
{
    // A library already loaded is kept, so repeated calls do not raise its load count and the one
    // FreeLibrary in FreeDirect3DLibrary balances it.
    if (D3D9.library != nullptr) {
        return 0;
    }
    D3D9.library = LoadLibraryA("d3d9.dll");
    if (D3D9.library == nullptr) {
        WriteLog("d3d9.dll の読み込みに失敗しました\n");
        return -1;
    }
    return 0;
}

// Objects made by the DLL run code inside it, so they must be released before this call. Clearing
// the handle lets LoadDirect3DLibrary load it afresh.
int FreeDirect3DLibrary()
{
    if (D3D9.library != nullptr) {
        WriteLog("Direct3D9 DLL の解放 1\n");
        FreeLibrary(D3D9.library);
        D3D9.library = nullptr;
    }
    return 0;
}

int CreateDirectDrawObject()
{
    ReleaseDirectDrawObject();
    WriteLog("DirectDraw オブジェクトの取得を行います....  ");
    void* object = nullptr;
    // Starting from E_FAIL sends a missing CoCreateInstance pointer down the same path as a failed
    // call.
    HRESULT result = E_FAIL;
    if (WinApi.ole.CoCreateInstance != nullptr) {
        result = CallWinApi<HRESULT(CLSID const&, IUnknown*, DWORD, IID const&, void**)>(
            WinApi.ole.CoCreateInstance, CLSID_DirectDraw7, static_cast<IUnknown*>(nullptr), DWORD{7},
            IID_IDirectDraw7, &object);
    }
    if (FAILED(result) || object == nullptr) {
        WriteLog("オブジェクトの取得に失敗しました\n");
        return -1;
    }
    D3D9.directDraw = static_cast<IDirectDraw7*>(object);
    WriteLog("成功\n");
    WriteLog("引き続き初期化処理... ");
    // An object made through CoCreateInstance must be initialised before its other methods are
    // used; null selects the active display driver. On failure the object is released again, so
    // the field is null whenever this function returns -1.
    if (FAILED(D3D9.directDraw->Initialize(nullptr))) {
        WriteLog("DirectDrawオブジェクトの初期化に失敗しました\n");
        ReleaseInterface(D3D9.directDraw);
        return -1;
    }
    WriteLog("初期化に成功しました\n");
    D3D9.directDraw->SetCooperativeLevel(GetMainWindow(), DDSCL_NORMAL);
    if (D3D9.desktopComposition == 2) {
        SetDesktopComposition(0);
    }
    return 0;
}

int ReleaseDirectDrawObject()
{
    ReleaseInterface(D3D9.directDraw);
    return 0;
}

IDirectDraw7* GetDirectDrawObjectRaw() { return D3D9.directDraw; }
void* GetDirectDrawObject() { return D3D9.directDraw; }

int CreateDirect3DObject()
{
    // After this both pointers are null, so the later test of direct3D tells whether the extended
    // attempt produced an object.
    ReleaseDirect3DObject();
    if (D3D9.extendedUnusable == 0) {
        WriteLog("IDirect3D9Ex オブジェクトを取得します.... ");
        FARPROC entry = GetProcAddress(D3D9.library, "Direct3DCreate9Ex");
        if (entry != nullptr) {
            IDirect3D9Ex* object = nullptr;
            if (SUCCEEDED(reinterpret_cast<HRESULT (*)(UINT, IDirect3D9Ex**)>(entry)(SdkVersion, &object)) &&
                object != nullptr) {
                D3D9.direct3DEx = object;
                D3D9.direct3D = object;
            }
        }
    }
    // Still null when the extended interface was marked unusable, when the DLL has no
    // Direct3DCreate9Ex (as before Vista), or when that call failed.
    if (D3D9.direct3D == nullptr) {
        WriteLog("IDirect3D9 オブジェクトを取得します.... ");
        FARPROC entry = GetProcAddress(D3D9.library, "Direct3DCreate9");
        if (entry == nullptr) {
            WriteLog("Direct3DCreate9 APIのアドレス取得に失敗しました\n");
            return -1;
        }
        D3D9.direct3D = reinterpret_cast<IDirect3D9* (*)(UINT)>(entry)(SdkVersion);
        if (D3D9.direct3D == nullptr) {
            WriteLog("IDirect3D9 オブジェクトの取得に失敗しました\n");
            return -1;
        }
    }
    WriteLog("成功\n");
    return 0;
}

int ReleaseDirect3DObject()
{
    // The extended pointer is the same object: one release.
    ReleaseInterface(D3D9.direct3D);
    D3D9.direct3DEx = nullptr;
    return 0;
}

int IsDirect3DObjectCreated() { return D3D9.direct3D != nullptr ? 1 : 0; }
int IsDirect3D9ExCreated() { return D3D9.direct3DEx != nullptr ? 1 : 0; }
int IsDeviceCreated() { return D3D9.device != nullptr ? 1 : 0; }

// ---------------------------------------------------------------- the device

int CreateDirect3DDevice()
{
    D3DPRESENT_PARAMETERS params{};
    params.BackBufferWidth = static_cast<UINT>(Screen.width);
    params.BackBufferHeight = static_cast<UINT>(Screen.height);
    D3DDISPLAYMODEEX modeEx{};
    bool useModeEx = false;

    if (IsWindowed() != 0) {
        D3DDISPLAYMODE desktop{};
        D3D9.direct3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &desktop);
        // A windowed back buffer follows the desktop's format, and the colour depth and default
        // image type follow it in turn. A desktop format outside the four tested leaves both as
        // they were.
        params.BackBufferFormat = desktop.Format;
        if (desktop.Format == D3DFMT_X8R8G8B8) {
            Screen.colorBits = 32;
            SetMemImgDefaultColorType(1);
        } else if (desktop.Format == D3DFMT_R5G6B5 || desktop.Format == D3DFMT_X1R5G5B5 ||
                   desktop.Format == D3DFMT_A1R5G5B5) {
            Screen.colorBits = 16;
            SetMemImgDefaultColorType(0);
        }
        params.Windowed = TRUE_;
        // Setting 2 asks for no desktop composition even in a window. In the exclusive full-screen
        // branch below, setting 1 is the one that skips switching it off.
        SetDesktopComposition(D3D9.desktopComposition != 2 ? 1 : 0);
    } else {
        switch (Screen.colorBits) {
        case 32:
            params.BackBufferFormat = D3DFMT_X8R8G8B8;
            break;
        case 16:
            // A mode count of 0 means the adapter has no full-screen mode in R5G6B5, so X1R5G5B5
            // is taken instead.
            params.BackBufferFormat =
                D3D9.direct3D->GetAdapterModeCount(D3DADAPTER_DEFAULT, D3DFMT_R5G6B5) != 0 ? D3DFMT_R5G6B5
                                                                                           : D3DFMT_X1R5G5B5;
            break;
        default:
            WriteLog("非対応のバックバッファービット深度が指定されました\n");
            return -1;
        }
        if (EmulationFullScreenOnVista()) {
            // The display mode is already changed: a window covering the screen.
            params.Windowed = TRUE_;
        } else {
            params.Windowed = FALSE_;
            params.FullScreen_RefreshRateInHz = static_cast<UINT>(Screen.refreshRate);
            // The structure's own size in bytes: six 4-byte fields, 6 × 4 = 24.
            modeEx.Size = 24;
            modeEx.Width = static_cast<UINT>(Screen.width);
            modeEx.Height = static_cast<UINT>(Screen.height);
            modeEx.RefreshRate = static_cast<UINT>(Screen.refreshRate);
            modeEx.Format = params.BackBufferFormat;
            modeEx.ScanLineOrdering = D3DSCANLINEORDERING_PROGRESSIVE;
            useModeEx = true;
            if (D3D9.desktopComposition != 1) {
                SetDesktopComposition(0);
                if (WinApi.dwm.DwmEnableComposition != nullptr) {
                    WriteLog("Desktop Window Manager を無効にしました\n");
                }
            }
        }
    }

    params.BackBufferCount = 1;
    params.MultiSampleType = static_cast<D3DMULTISAMPLE_TYPE>(D3D9.multiSampleType);
    params.MultiSampleQuality = D3D9.multiSampleQuality;
    // COPY keeps the back buffer's contents after Present and permits just one back buffer, which
    // ties it to BackBufferCount above.
    params.SwapEffect = D3DSWAPEFFECT_COPY;
    params.hDeviceWindow = GetOutputWindow();
    params.EnableAutoDepthStencil = FALSE_;
    params.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    params.PresentationInterval =
        GraphicsBase.noVBlankWait != 0 ? D3DPRESENT_INTERVAL_IMMEDIATE : D3DPRESENT_INTERVAL_ONE;

    D3DCAPS9 caps{};
    D3D9.direct3D->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps);
    // The upper half of a version word marks the shader kind, so it is masked off before
    // comparing. Vertex shader 2.0 reads 0xFFFE0200 and gives 0x200, which passes; pixel shader
    // 1.4 reads 0xFFFF0104 and gives 0x104, which does not.
    D3D9.shaderModel2 = (caps.VertexShaderVersion & 0xFFFF) >= 0x200 && (caps.PixelShaderVersion & 0xFFFF) >= 0x200;
    D3D9.vertexShaderVersion = caps.VertexShaderVersion;

    DWORD const firstFlags =
        D3D9.shaderModel2 != 0 ? D3DCREATE_MIXED_VERTEXPROCESSING : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    HWND const focus = GetMainWindow();

    if (D3D9.direct3DEx != nullptr) {
        WriteLog("IDirect3DDevice9Ex オブジェクトを取得します.... ");
        // CreateDeviceEx requires a null mode for a windowed device, which includes the emulated
        // full screen.
        D3DDISPLAYMODEEX* mode = useModeEx ? &modeEx : nullptr;
        IDirect3DDevice9Ex* device = nullptr;
        // Device creation may write into the parameters it is given, so each attempt gets a copy
        // and the retry starts from the untouched values.
        D3DPRESENT_PARAMETERS attempt = params;
        if (SUCCEEDED(D3D9.direct3DEx->CreateDeviceEx(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, focus, firstFlags, &attempt,
                                                      mode, &device))) {
            WriteLog("ハードウエア頂点演算を使用します\n");
        } else {
            // Cleared before the software retry, so later readers of this field see shader model 2
            // as unavailable even though the caps reported it.
            D3D9.shaderModel2 = 0;
            attempt = params;
            device = nullptr;
            if (FAILED(D3D9.direct3DEx->CreateDeviceEx(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, focus,
                                                       D3DCREATE_SOFTWARE_VERTEXPROCESSING, &attempt, mode,
                                                       &device))) {
                // Makes the next CreateDirect3DObject skip the extended interface. The separate
                // code -2 tells this case from the plain device's failure, -1.
                D3D9.extendedUnusable = 1;
                WriteLog("Direct3DDevice9Ex の作成に失敗しました\n");
                return -2;
            }
            WriteLog("ソフトウエア頂点演算を使用します\n");
        }
        // Both fields hold the same object under a single reference; ReleaseDevice releases it
        // once and clears the other.
        D3D9.deviceEx = device;
        D3D9.device = device;
        // Lets at most one frame queue up ahead of the display, which keeps input delay short.
        device->SetMaximumFrameLatency(1);
    } else {
        WriteLog("IDirect3DDevice9 オブジェクトを取得します.... ");
        IDirect3DDevice9* device = nullptr;
        D3DPRESENT_PARAMETERS attempt = params;
        if (SUCCEEDED(D3D9.direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, focus, firstFlags, &attempt,
                                                  &device))) {
            WriteLog("ハードウエア頂点演算を使用します\n");
        } else {
            D3D9.shaderModel2 = 0;
            attempt = params;
            device = nullptr;
            if (FAILED(D3D9.direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, focus,
                                                   D3DCREATE_SOFTWARE_VERTEXPROCESSING, &attempt, &device))) {
                WriteLog("Direct3DDevice9 の作成に失敗しました\n");
                return -1;
            }
            WriteLog("ソフトウエア頂点演算を使用します\n");
        }
        D3D9.device = device;
    }

    D3DCOLOR const background = D3DCOLOR_XRGB(Screen.backgroundRed, Screen.backgroundGreen, Screen.backgroundBlue);
    D3D9.device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    // Repeated clears and presents put the background colour on the screen, and the clear after
    // the loop leaves it in the back buffer too. Only the colour target is cleared, as no depth
    // surface was created with the device.
    for (int i = 0; i < 3; ++i) {
        D3D9.device->Clear(0, nullptr, D3DCLEAR_TARGET, background, 1.0f, 0);
        D3D9.device->Present(nullptr, nullptr, GetOutputWindow(), nullptr);
    }
    D3D9.device->Clear(0, nullptr, D3DCLEAR_TARGET, background, 1.0f, 0);
    // GetSwapChain adds a reference, which ReleaseDevice gives back.
    D3D9.device->GetSwapChain(0, &D3D9.swapChain);
    return 0;
}

// The swap chain's reference goes before the device's own. The scene flag is reset as well, since
// a scene cannot outlive its device.
int ReleaseDevice()
{
    ReleaseInterface(D3D9.swapChain);
    if (D3D9.device != nullptr) {
        WriteLog("Direct3DDevice9 の解放 2\n");
        ReleaseInterface(D3D9.device);
        D3D9.deviceEx = nullptr;
    }
    D3D9.inScene = 0;
    return 0;
}

// Lowers the requested sample type until both the colour format and a D16 depth buffer support it,
// then limits the quality. With noReduce set, the first unsupported type gives -1 instead and the
// type is left unchanged.
int ChooseMultiSampleQuality(D3DFORMAT format, int* sampleType, unsigned* quality, int noReduce)
{
    BOOL const windowed = IsWindowed() != 0 ? TRUE_ : FALSE_;
    // Returns 1 when a supported type was found, 0 when it fell to no multisampling, and -1 when
    // reducing was forbidden. Asking for 4 samples where only 2 work tries 4, 3 and 2, and leaves
    // 2 in *sampleType.
    auto fit = [&](D3DFORMAT checked, DWORD* levels) {
        while (FAILED(D3D9.direct3D->CheckDeviceMultiSampleType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, checked, windowed,
                                                                static_cast<D3DMULTISAMPLE_TYPE>(*sampleType),
                                                                levels))) {
            if (noReduce != 0) {
                *quality = 0;
                return -1;
            }
            if (--*sampleType <= 0) {
                *sampleType = 0;
                *quality = 0;
                return 0;
            }
        }
        return 1;
    };
    DWORD colorLevels = 0;
    int result = fit(format, &colorLevels);
    if (result != 1) {
        return result;
    }
    if (*sampleType == 0) {
        *quality = 0;
        return 0;
    }
    DWORD depthLevels = 0;
    result = fit(D3DFMT_D16, &depthLevels);
    if (result != 1) {
        return result;
    }
    if (*sampleType == 0) {
        *quality = 0;
        return 0;
    }
    // Valid qualities run from 0 to levels - 1, and the smaller count binds. With 4 colour levels
    // and 2 depth levels the limit is 1, so a requested 3 becomes 1.
    unsigned const most = (colorLevels < depthLevels ? colorLevels : depthLevels) - 1u;
    if (*quality > most) {
        *quality = most;
    }
    return 0;
}

// Any result but D3D_OK counts as 1, whether the device is lost or ready for a reset. Without a
// device the answer is 0.
int DeviceTestCooperativeLevel()
{
    if (D3D9.device == nullptr) {
        return 0;
    }
    return D3D9.device->TestCooperativeLevel() != D3D_OK ? 1 : 0;
}

// The flag is stored in every case but reaches the device only in hardware mode. The mode is
// switched off first, then on again if wanted.
int SetUseDialogBoxMode(int flag)
{
    D3D9.dialogBoxMode = flag;
    if (D3D9.hardwareMode != 0 && D3D9.device != nullptr) {
        D3D9.device->SetDialogBoxMode(FALSE_);
        if (flag != 0) {
            D3D9.device->SetDialogBoxMode(TRUE_);
        }
    }
    return 0;
}

int GetUseDialogBoxMode() { return D3D9.dialogBoxMode; }

// Acts on the device alone and leaves the stored dialogBoxMode unchanged. An open scene is ended
// and its flag cleared first, so later drawing has to begin a new scene.
int ApplyDeviceDialogBoxMode(int flag)
{
    if (D3D9.device != nullptr) {
        if (D3D9.inScene != 0) {
            D3D9.device->EndScene();
            D3D9.inScene = 0;
        }
        D3D9.device->SetDialogBoxMode(flag != 0 ? TRUE_ : FALSE_);
    }
    return 0;
}

}  // namespace ovkit
