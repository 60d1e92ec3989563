// The Direct3D object, "d3d9.dll", DirectDraw 7 and the vertical blank.
#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "D3D9Internal.h"
#include "Direct3D9/Direct3D9TestHooks.h"
#include "Kernel/Kernel.h"
#include "Kernel/KernelClock.h"
#include "StandIns.h"
#include "Window/Window.h"

namespace platform {

// Answers the Direct3D 9 creation and query calls, and a small DirectDraw 7 object that waits for
// vertical blanks. The exported creation functions check the SDK version, take a step result from
// the test conditions and ask whether a hardware device is on offer before they make a Direct3D
// object. That object answers format and mode questions from one shared capability record and the
// window layer's modes, and checks and completes the present parameters before NewDevice gets
// them. SetCapabilities replaces the shared record, so answers can change between calls.
// RegisterDirect3D9Modules makes both entry points and the DirectDraw class findable.
IID const IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// The Direct3D ids differ from one another in the first field and the last byte, which count up
// together from 1 to 0x0D. QueryInterface tells interfaces apart by these values, so an added one
// needs a number of its own.
IID const IID_IDirect3D9 = {0x56E30001, 0x0D39, 0x4C00, {0x76, 0x75, 0x6E, 0x32, 0x00, 0x00, 0x00, 0x01}};
IID const IID_IDirect3D9Ex = {0x56E30002, 0x0D39, 0x4C00, {0x76, 0x75, 0x6E, 0x32, 0x00, 0x00, 0x00, 0x02}};
IID const IID_IDirect3DDevice9 = {0x56E30003, 0x0D39, 0x4C00, {0x76, 0x75, 0x6E, 0x32, 0x00, 0x00, 0x00, 0x03}};
IID const IID_IDirect3DDevice9Ex = {0x56E30004, 0x0D39, 0x4C00, {0x76, 0x75, 0x6E, 0x32, 0x00, 0x00, 0x00, 0x04}};
IID const IID_IDirect3DResource9 = {0x56E30005, 0x0D39, 0x4C00, {0x76, 0x75, 0x6E, 0x32, 0x00, 0x00, 0x00, 0x05}};
IID const IID_IDirect3DBaseTexture9 = {0x56E30006, 0x0D39, 0x4C00, {0x76, 0x75, 0x6E, 0x32, 0x00, 0x00, 0x00, 0x06}};
IID const IID_IDirect3DTexture9 = {0x56E30007, 0x0D39, 0x4C00, {0x76, 0x75, 0x6E, 0x32, 0x00, 0x00, 0x00, 0x07}};
IID const IID_IDirect3DCubeTexture9 = {0x56E30008, 0x0D39, 0x4C00, {0x76, 0x75, 0x6E, 0x32, 0x00, 0x00, 0x00, 0x08}};
IID const IID_IDirect3DVolumeTexture9 = {0x56E30009, 0x0D39, 0x4C00, {0x76, 0x75, 0x6E, 0x32, 0x00, 0x00, 0x00, 0x09}};
IID const IID_IDirect3DSurface9 = {0x56E3000A, 0x0D39, 0x4C00, {0x76, 0x75, 0x6E, 0x32, 0x00, 0x00, 0x00, 0x0A}};
IID const IID_IDirect3DVertexBuffer9 = {0x56E3000B, 0x0D39, 0x4C00, {0x76, 0x75, 0x6E, 0x32, 0x00, 0x00, 0x00, 0x0B}};
IID const IID_IDirect3DIndexBuffer9 = {0x56E3000C, 0x0D39, 0x4C00, {0x76, 0x75, 0x6E, 0x32, 0x00, 0x00, 0x00, 0x0C}};
IID const IID_IDirect3DSwapChain9 = {0x56E3000D, 0x0D39, 0x4C00, {0x76, 0x75, 0x6E, 0x32, 0x00, 0x00, 0x00, 0x0D}};
// This is the class id under which CreateDirectDraw is registered; the interface id after it is
// the one DirectDraw::QueryInterface answers to. A caller needs both, and they are not
// interchangeable.
CLSID const CLSID_DirectDraw7 = {0x3C305196, 0x50DB, 0x11D3, {0x9C, 0xFE, 0x00, 0xC0, 0x4F, 0xD9, 0x30, 0xC5}};
IID const IID_IDirectDraw7 = {0x15E65EC0, 0x3B9C, 0x11D2, {0xB9, 0x2F, 0x00, 0x60, 0x97, 0x97, 0xEA, 0x5B}};

namespace d3d9 {

namespace {

// Holds the one capability record that AdapterCapabilities reads and SetCapabilities overwrites.
// It starts from a default-constructed test profile on first use.
Capabilities& Adapter()
{
    // Allocated once and not deleted, so references handed out by AdapterCapabilities stay valid
    // even while other static objects are destroyed at exit.
    static auto* adapter = new Capabilities(CapabilitiesOf(Direct3D9TestProfile{}));
    return *adapter;
}

// Reads the colour depth from the screen's device context on every call, so a changed desktop mode
// shows at once. Without a context it answers 32, which DesktopFormat turns into X8R8G8B8.
int DesktopBitsNow()
{
    HDC dc = GetDC(nullptr);
    int bits = dc != nullptr ? GetDeviceCaps(dc, BITSPIXEL) : 32;
    if (dc != nullptr) {
        ReleaseDC(nullptr, dc);
    }
    return bits;
}

// The window layer's display modes in a format: 32-bit ones as X8R8G8B8, the
// 16-bit ones as R5G6B5 (or X1R5G5B5 on an adapter without R5G6B5 modes).
std::vector<D3DDISPLAYMODE> ModesOf(D3DFORMAT format)
{
    std::vector<D3DDISPLAYMODE> modes;
    bool r565 = AdapterCapabilities().r5g6b5DisplayModes;
    // Only one of the two 16-bit formats has modes at a time. With r5g6b5DisplayModes set, R5G6B5
    // gives 16 and X1R5G5B5 gives 0; with it clear, the other way round. Any format besides these
    // and X8R8G8B8 gives 0 and so an empty list.
    int bits = format == D3DFMT_X8R8G8B8 ? 32 : (format == D3DFMT_R5G6B5 && r565) || (format == D3DFMT_X1R5G5B5 && !r565) ? 16 : 0;
    if (bits == 0) {
        return modes;
    }
    DEVMODEA mode{};
    // The Win32 contract for this structure asks for its size to be filled in before the
    // enumeration call.
    mode.dmSize = sizeof mode;
    // Runs until the enumeration reports no further mode. Kept modes stay in enumeration order,
    // which is what the index of EnumAdapterModes counts in.
    for (DWORD i = 0; EnumDisplaySettingsA(nullptr, i, &mode); ++i) {
        if (static_cast<int>(mode.dmBitsPerPel) == bits) {
            modes.push_back({mode.dmPelsWidth, mode.dmPelsHeight, mode.dmDisplayFrequency, format});
        }
    }
    return modes;
}

// The formats a display itself can be in. A8R8G8B8 is not among them: it can be a back buffer over
// an X8R8G8B8 display, but is refused as the display format.
bool IsDisplayFormat(D3DFORMAT format)
{
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5;
}

// True when the format is in the list. The callers pass lists of formats the adapter lacks, so a
// hit means the format is not available.
bool Missing(std::vector<D3DFORMAT> const& list, D3DFORMAT format)
{
    return std::find(list.begin(), list.end(), format) != list.end();
}

// One class serves both the plain and the extended object. It knows a single adapter, number 0,
// and only the HAL device type. The check methods return D3DERR_INVALIDCALL for a bad adapter or
// type and D3DERR_NOTAVAILABLE for a well-formed question whose answer is no.
class Direct3D final : public Com<IDirect3D9Ex> {
public:
    explicit Direct3D(bool extended) : extended_(extended) {}

    HRESULT QueryInterface(IID const& iid, void** object) override
    {
        // The class always derives from the extended interface, so this test is what keeps an
        // object made by Direct3DCreate9 from handing that interface out.
        if (extended_) {
            return Answer(iid, object, {&IID_IUnknown, &IID_IDirect3D9, &IID_IDirect3D9Ex});
        }
        return Answer(iid, object, {&IID_IUnknown, &IID_IDirect3D9});
    }

    UINT GetAdapterCount() override { return 1; }
    // Clears the whole structure before filling it, so fields not set here, such as the version
    // and the ids, read as zero. The flags argument has no effect.
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* identifier) override
    {
        if (adapter != 0 || identifier == nullptr) {
            return D3DERR_INVALIDCALL;
        }
        *identifier = {};
        std::strcpy(identifier->Driver, Conditions().profile.rasterise ? "vun2 OpenGL" : "vun2 recording");
        std::strcpy(identifier->Description, "Direct3D 9 over OpenGL 4.5");
        std::strcpy(identifier->DeviceName, "\\\\.\\DISPLAY1");
        identifier->WHQLLevel = 1;
        return D3D_OK;
    }
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override
    {
        return adapter != 0 ? 0 : static_cast<UINT>(ModesOf(format).size());
    }
    // Builds the mode list afresh on each call, just as GetAdapterModeCount does, so an index is
    // good only while the window layer's modes and the capabilities stay as they were when
    // counted.
    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index, D3DDISPLAYMODE* mode) override
    {
        auto modes = ModesOf(format);
        if (adapter != 0 || mode == nullptr) {
            return D3DERR_INVALIDCALL;
        }
        // With three modes, indices 0 to 2 are answered and 3 is refused. A format without modes
        // has an empty list, so even index 0 is refused.
        if (index >= modes.size()) {
            return D3DERR_INVALIDCALL;
        }
        *mode = modes[index];
        return D3D_OK;
    }
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override
    {
        if (adapter != 0 || mode == nullptr) {
            return D3DERR_INVALIDCALL;
        }
        HDC dc = GetDC(nullptr);
        // The namespace must be spelled out: inside this class the plain name finds the member
        // GetDeviceCaps, which takes other arguments. Without a device context the rate falls back
        // to 60.
        UINT rate = dc != nullptr ? static_cast<UINT>(platform::GetDeviceCaps(dc, VREFRESH)) : 60;
        if (dc != nullptr) {
            ReleaseDC(nullptr, dc);
        }
        *mode = {static_cast<UINT>(GetSystemMetrics(SM_CXSCREEN)), static_cast<UINT>(GetSystemMetrics(SM_CYSCREEN)),
                 rate, DesktopFormat()};
        return D3D_OK;
    }
    // Windowed, any displayable back buffer format passes whatever the display format is. Full
    // screen, the two must be equal, with one exception: A8R8G8B8 over an X8R8G8B8 display, which
    // differs only in having alpha.
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat, D3DFORMAT backBufferFormat,
                            BOOL windowed) override
    {
        if (adapter != 0 || type != D3DDEVTYPE_HAL) {
            return D3DERR_INVALIDCALL;
        }
        if (!IsDisplayFormat(displayFormat)) {
            return D3DERR_NOTAVAILABLE;
        }
        FormatInfo const* info = FindFormat(backBufferFormat);
        if (info == nullptr || !info->display || (!windowed && backBufferFormat != displayFormat &&
                                                  !(displayFormat == D3DFMT_X8R8G8B8 && backBufferFormat == D3DFMT_A8R8G8B8))) {
            return D3DERR_NOTAVAILABLE;
        }
        return D3D_OK;
    }
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override
    {
        if (adapter != 0 || type != D3DDEVTYPE_HAL) {
            return D3DERR_INVALIDCALL;
        }
        // FormatOffered also refuses formats that FindFormat does not know. The lookup after it
        // therefore cannot give null, and info is used there without a test.
        if (!IsDisplayFormat(adapterFormat) || !FormatOffered(checkFormat, usage, AdapterCapabilities())) {
            return D3DERR_NOTAVAILABLE;
        }
        FormatInfo const* info = FindFormat(checkFormat);
        bool depthUse = (usage & D3DUSAGE_DEPTHSTENCIL) != 0;
        // Depth formats and depth usage must come together: a depth format asked about without
        // D3DUSAGE_DEPTHSTENCIL is refused, and so is a colour format asked about with it. Depth
        // formats exist only as surfaces, and block formats not as volume textures.
        if (depthUse != info->depth || (info->depth && resourceType != D3DRTYPE_SURFACE) ||
            (info->block && resourceType == D3DRTYPE_VOLUMETEXTURE)) {
            return D3DERR_NOTAVAILABLE;
        }
        return D3D_OK;
    }
    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, BOOL, D3DMULTISAMPLE_TYPE multiSample,
                                       DWORD* qualityLevels) override
    {
        NoteCallThread();
        if (adapter != 0 || type != D3DDEVTYPE_HAL || FindFormat(format) == nullptr) {
            return D3DERR_INVALIDCALL;
        }
        // No multisampling is always available for a known format. Otherwise the type must lie
        // between two samples and the adapter's limit: with a limit of 4, types 2 to 4 pass, while
        // 5 and D3DMULTISAMPLE_NONMASKABLE, which is 1, are refused. A profile that does not
        // rasterise offers none.
        if (multiSample != D3DMULTISAMPLE_NONE &&
            (!Conditions().profile.rasterise || multiSample < D3DMULTISAMPLE_2_SAMPLES ||
             static_cast<DWORD>(multiSample) > AdapterCapabilities().maxMultiSampleType)) {
            return D3DERR_NOTAVAILABLE;
        }
        // The caller may pass null when it does not want the count. One level means that quality 0
        // is the only one.
        if (qualityLevels != nullptr) {
            *qualityLevels = 1;
        }
        return D3D_OK;
    }
    // Judges the two formats separately: the target must be renderable and the depth format must
    // be offered for depth use. No pair is refused for its combination, so a 16-bit target goes
    // with any offered depth format.
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT renderTargetFormat,
                                   D3DFORMAT depthFormat) override
    {
        if (adapter != 0 || type != D3DDEVTYPE_HAL) {
            return D3DERR_INVALIDCALL;
        }
        FormatInfo const* target = FindFormat(renderTargetFormat);
        FormatInfo const* depth = FindFormat(depthFormat);
        if (!IsDisplayFormat(adapterFormat) || target == nullptr || !target->renderable || depth == nullptr ||
            !depth->depth || !FormatOffered(depthFormat, D3DUSAGE_DEPTHSTENCIL, AdapterCapabilities())) {
            return D3DERR_NOTAVAILABLE;
        }
        return D3D_OK;
    }
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override
    {
        if (adapter != 0 || type != D3DDEVTYPE_HAL || caps == nullptr) {
            return D3DERR_INVALIDCALL;
        }
        FillCaps(caps, AdapterCapabilities());
        return D3D_OK;
    }
    // Create writes an extended device pointer, and a pointer to that cannot stand in for a
    // pointer to a plain device pointer. The local takes the result and is converted afterwards;
    // it starts as null, so a refused call hands back null.
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override
    {
        if (device == nullptr) {
            return D3DERR_INVALIDCALL;
        }
        *device = nullptr;
        IDirect3DDevice9Ex* made = nullptr;
        HRESULT hr = Create(adapter, type, focusWindow, behaviorFlags, parameters, nullptr, D3D9Step::CreateDevice, &made);
        *device = made;
        return hr;
    }
    HRESULT GetAdapterDisplayModeEx(UINT adapter, D3DDISPLAYMODEEX* mode, DWORD* rotation) override
    {
        D3DDISPLAYMODE plain{};
        // The caller must set Size before the call. It is checked before anything is written, as
        // the structure is overwritten whole further down.
        if (mode == nullptr || mode->Size != sizeof(D3DDISPLAYMODEEX)) {
            return D3DERR_INVALIDCALL;
        }
        HRESULT hr = GetAdapterDisplayMode(adapter, &plain);
        if (FAILED(hr)) {
            return hr;
        }
        *mode = {sizeof(D3DDISPLAYMODEEX), plain.Width, plain.Height, plain.RefreshRate, plain.Format,
                 D3DSCANLINEORDERING_PROGRESSIVE};
        if (rotation != nullptr) {
            *rotation = 1;
        }
        return D3D_OK;
    }
    HRESULT CreateDeviceEx(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                           D3DPRESENT_PARAMETERS* parameters, D3DDISPLAYMODEEX* fullscreenMode,
                           IDirect3DDevice9Ex** device) override
    {
        if (device == nullptr) {
            return D3DERR_INVALIDCALL;
        }
        *device = nullptr;
        // Full screen needs a mode whose size equals the back buffer's; windowed must come without
        // one. These checks belong here because Create does not look at the mode it is passed.
        // Null parameters slip past both tests and are refused in Create with the same error.
        if (parameters != nullptr && !parameters->Windowed &&
            (fullscreenMode == nullptr || fullscreenMode->Size != sizeof(D3DDISPLAYMODEEX) ||
             fullscreenMode->Width != parameters->BackBufferWidth || fullscreenMode->Height != parameters->BackBufferHeight)) {
            return D3DERR_INVALIDCALL;
        }
        if (parameters != nullptr && parameters->Windowed && fullscreenMode != nullptr) {
            return D3DERR_INVALIDCALL;
        }
        return Create(adapter, type, focusWindow, behaviorFlags, parameters, fullscreenMode, D3D9Step::CreateDeviceEx, device);
    }

private:
    // The shared path of CreateDevice and CreateDeviceEx. Checks run from the caller's arguments
    // to the adapter's abilities, then the profile's hook and the step result get their chance to
    // fail, and only then is a device made. An earlier refusal thus hides a later one.
    HRESULT Create(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags, D3DPRESENT_PARAMETERS* parameters,
                   D3DDISPLAYMODEEX*, D3D9Step step, IDirect3DDevice9Ex** device)
    {
        // Whether the device is extended depends on the method called, not on the object:
        // CreateDevice on an extended Direct3D object still asks for a plain device.
        bool extended = step == D3D9Step::CreateDeviceEx;
        if (adapter != 0 || type != D3DDEVTYPE_HAL || parameters == nullptr) {
            return D3DERR_INVALIDCALL;
        }
        DWORD processing = behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                                            D3DCREATE_MIXED_VERTEXPROCESSING);
        // Exactly one of the three flags must be set. Software and hardware together, 0x20 | 0x40
        // = 0x60, equal none of the three values and are refused, as is 0 when none is given.
        if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING && processing != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
            processing != D3DCREATE_MIXED_VERTEXPROCESSING) {
            return D3DERR_INVALIDCALL;
        }
        // The work is done on a copy, so that the caller's parameters change only once a device
        // has been made.
        D3DPRESENT_PARAMETERS p = *parameters;
        HWND window = p.hDeviceWindow != nullptr ? p.hDeviceWindow : focusWindow;
        // The device window wins over the focus window, and one of them must be there. A zeroed
        // structure does not pass, because its swap effect of 0 lies below D3DSWAPEFFECT_DISCARD.
        // Back buffers cannot be multisampled through this path.
        if (window == nullptr || p.BackBufferCount > 1 || p.SwapEffect < D3DSWAPEFFECT_DISCARD ||
            p.SwapEffect > D3DSWAPEFFECT_COPY || (p.SwapEffect == D3DSWAPEFFECT_COPY && p.BackBufferCount > 1) ||
            p.MultiSampleType != D3DMULTISAMPLE_NONE) {
            return D3DERR_INVALIDCALL;
        }
        if (p.Windowed) {
            // Zero sizes take the window's client area; the format may be left to the desktop's.
            RECT client{};
            GetClientRect(window, &client);
            if (p.BackBufferWidth == 0) {
                // An empty client area, as a minimised window may have, would give a size of 0;
                // the lower bound turns it into 1. Each dimension is filled in separately, so a
                // given width with a zero height keeps the width.
                p.BackBufferWidth = static_cast<UINT>(std::max<LONG>(1, client.right - client.left));
            }
            if (p.BackBufferHeight == 0) {
                p.BackBufferHeight = static_cast<UINT>(std::max<LONG>(1, client.bottom - client.top));
            }
            if (p.BackBufferFormat == D3DFMT_UNKNOWN) {
                p.BackBufferFormat = DesktopFormat();
            }
            // A refresh rate can be chosen only in full screen, so a windowed request that names
            // one is refused.
            if (p.FullScreen_RefreshRateInHz != 0) {
                return D3DERR_INVALIDCALL;
            }
        } else {
            // Full screen: a mode of the display in that format.
            bool found = false;
            // Size and format must match a listed mode exactly. A refresh rate of 0 accepts any
            // rate, while 75 needs a mode of that size at 75. Nothing is filled in here as it is
            // for a window: D3DFMT_UNKNOWN has no modes and so fails.
            for (auto const& mode : ModesOf(p.BackBufferFormat)) {
                found = found || (mode.Width == p.BackBufferWidth && mode.Height == p.BackBufferHeight &&
                                  (p.FullScreen_RefreshRateInHz == 0 || p.FullScreen_RefreshRateInHz == mode.RefreshRate));
            }
            if (!found) {
                return D3DERR_INVALIDCALL;
            }
        }
        FormatInfo const* info = FindFormat(p.BackBufferFormat);
        if (info == nullptr || !info->display || Missing(AdapterCapabilities().missingFormats, p.BackBufferFormat)) {
            return D3DERR_INVALIDCALL;
        }
        // The depth format counts only when the automatic depth buffer is asked for; otherwise
        // whatever stands in that field is ignored.
        if (p.EnableAutoDepthStencil &&
            !FormatOffered(p.AutoDepthStencilFormat, D3DUSAGE_DEPTHSTENCIL, AdapterCapabilities())) {
            return D3DERR_INVALIDCALL;
        }
        auto const& profile = Conditions().profile;
        // The low 16 bits hold the shader version: 0xFFFE0101 leaves 0x0101, vertex shader 1.1,
        // and a result of 0 means none. Such an adapter takes software vertex processing only.
        // FillCaps uses the same test for the hardware transform flag, so capabilities and
        // creation agree.
        if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING &&
            (AdapterCapabilities().vertexShaderVersion & 0xFFFF) == 0) {
            return D3DERR_NOTAVAILABLE;
        }
        if (profile.deviceCreation) {
            HRESULT hr = profile.deviceCreation(p, behaviorFlags, extended);
            if (FAILED(hr)) {
                // The step is taken even though the hook has already refused, and its own result
                // is dropped in favour of the hook's. Either way each creation that gets this far
                // calls StepResult once.
                StepResult(step);
                return hr;
            }
        }
        HRESULT hr = StepResult(step);
        if (FAILED(hr)) {
            return hr;
        }
        // Stores the window actually chosen, so NewDevice and, after success, the caller see it
        // even when only a focus window was given.
        p.hDeviceWindow = window;
        hr = NewDevice(this, extended, focusWindow, behaviorFlags, &p, device);
        // Hands the completed parameters back: a caller that left sizes at 0 or the format unknown
        // reads here what the device was made with.
        if (SUCCEEDED(hr)) {
            *parameters = p;
        }
        return hr;
    }

    // Set at construction and read only by QueryInterface.
    bool extended_;
};

// ---------------------------------------------------------------- DirectDraw 7

class DirectDraw final : public Com<IDirectDraw7> {
public:
    // Needs a successful Initialize before anything else: until then the other DirectDraw methods
    // return DDERR_NOTINITIALIZED, and only the COM methods work.
    HRESULT QueryInterface(IID const& iid, void** object) override
    {
        return Answer(iid, object, {&IID_IUnknown, &IID_IDirectDraw7});
    }
    HRESULT Initialize(GUID* driver) override
    {
        if (initialized_) {
            return DDERR_ALREADYINITIALIZED;
        }
        if (driver != nullptr) {
            return DDERR_INVALIDPARAMS;
        }
        HRESULT hr = StepResult(D3D9Step::DirectDrawInitialize);
        if (FAILED(hr)) {
            return hr;
        }
        // Set only after the step has succeeded, so a failed Initialize can be tried again. After
        // success a second call gets DDERR_ALREADYINITIALIZED, whatever driver it names.
        initialized_ = true;
        return DD_OK;
    }
    HRESULT SetCooperativeLevel(HWND, DWORD flags) override
    {
        if (!initialized_) {
            return DDERR_NOTINITIALIZED;
        }
        // Only checks that a normal or an exclusive level was asked for. Nothing is stored and the
        // window is not used, so the level has no effect on later calls.
        return (flags & (DDSCL_NORMAL | DDSCL_EXCLUSIVE)) == 0 ? DDERR_INVALIDPARAMS : DD_OK;
    }
    HRESULT WaitForVerticalBlank(DWORD flags, HANDLE event) override
    {
        if (!initialized_) {
            return DDERR_NOTINITIALIZED;
        }
        // Only the two blocking waits without an event are served, and both wait for the same
        // moment. The event flag gets DDERR_UNSUPPORTED; an event handle passed with a blocking
        // flag gets DDERR_INVALIDPARAMS.
        if (event != nullptr || (flags != DDWAITVB_BLOCKBEGIN && flags != DDWAITVB_BLOCKEND)) {
            return flags == DDWAITVB_BLOCKBEGINEVENT ? DDERR_UNSUPPORTED : DDERR_INVALIDPARAMS;
        }
        WaitForBlank();
        return DD_OK;
    }
    HRESULT GetVerticalBlankStatus(BOOL* inBlank) override
    {
        if (!initialized_) {
            return DDERR_NOTINITIALIZED;
        }
        if (inBlank == nullptr) {
            return DDERR_INVALIDPARAMS;
        }
        *inBlank = FALSE_;
        return DD_OK;
    }
    HRESULT GetMonitorFrequency(DWORD* frequency) override
    {
        if (!initialized_) {
            return DDERR_NOTINITIALIZED;
        }
        if (frequency == nullptr) {
            return DDERR_INVALIDPARAMS;
        }
        int const rate = MonitorFrequency();
        // Only a rate of 0 told by the test conditions leads here, since MonitorFrequency falls
        // back to 60 when it has to ask for itself. WaitForBlank still works in that case and uses
        // 60.
        if (rate <= 0) {
            return DDERR_UNSUPPORTED;
        }
        *frequency = static_cast<DWORD>(rate);
        return DD_OK;
    }

private:
    bool initialized_ = false;
};

// The new object carries its creator's reference and QueryInterface adds the caller's. Releasing
// the first leaves the caller as sole owner; if the interface was refused, the same release
// destroys the object.
HRESULT CreateDirectDraw(IID const& iid, void** object)
{
    auto* directDraw = new DirectDraw;
    HRESULT hr = directDraw->QueryInterface(iid, object);
    directDraw->Release();
    return hr;
}

}  // namespace

// Any depth other than 16 counts as X8R8G8B8, including 24 and the fallback of 32.
D3DFORMAT DesktopFormat() { return DesktopBitsNow() == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8; }

// Copies field by field, so a capability added to the profile has no effect until it is copied
// here as well.
Capabilities CapabilitiesOf(Direct3D9TestProfile const& profile)
{
    Capabilities capabilities;
    capabilities.vertexShaderVersion = profile.vertexShaderVersion;
    capabilities.pixelShaderVersion = profile.pixelShaderVersion;
    capabilities.blendOp = profile.blendOp;
    capabilities.tssArgTemp = profile.tssArgTemp;
    capabilities.maxTextureWidth = profile.maxTextureWidth;
    capabilities.maxTextureHeight = profile.maxTextureHeight;
    capabilities.pow2Only = profile.pow2Only;
    capabilities.nonPow2Conditional = profile.nonPow2Conditional;
    capabilities.simultaneousRenderTargets = profile.simultaneousRenderTargets;
    capabilities.maxMultiSampleType = profile.maxMultiSampleType;
    capabilities.maxPrimitiveCount = profile.maxPrimitiveCount;
    capabilities.maxVertexIndex = profile.maxVertexIndex;
    capabilities.r5g6b5DisplayModes = profile.r5g6b5DisplayModes;
    capabilities.missingFormats = profile.missingFormats;
    capabilities.missingRenderTargetFormats = profile.missingRenderTargetFormats;
    return capabilities;
}

// Returns the live record, not a copy. A reference kept across SetCapabilities shows the new
// values.
Capabilities const& AdapterCapabilities() { return Adapter(); }

// Updates the adapter's record first and then passes the same values to SetDeviceCapabilities, so
// that adapter queries and the device work from one set.
void SetCapabilities(Capabilities const& capabilities)
{
    Adapter() = capabilities;
    SetDeviceCapabilities(capabilities);
}

// A format must be known and not on the missing list, whatever the usage. Render target use adds a
// second list: a format found only there is still offered as a plain texture. Depth use requires a
// depth format. Usage bits other than these two are not looked at.
bool FormatOffered(D3DFORMAT format, DWORD usage, Capabilities const& capabilities)
{
    FormatInfo const* info = FindFormat(format);
    if (info == nullptr || Missing(capabilities.missingFormats, format)) {
        return false;
    }
    if ((usage & D3DUSAGE_RENDERTARGET) != 0 &&
        (!info->renderable || Missing(capabilities.missingRenderTargetFormats, format))) {
        return false;
    }
    return (usage & D3DUSAGE_DEPTHSTENCIL) == 0 || info->depth;
}

// Clears the structure first, so every capability not named below reads as absent. Values that a
// test profile can vary come from the capabilities argument; the others are fixed.
void FillCaps(D3DCAPS9* caps, Capabilities const& capabilities)
{
    *caps = {};
    caps->DeviceType = D3DDEVTYPE_HAL;
    caps->Caps2 = D3DCAPS2_DYNAMICTEXTURES | D3DCAPS2_CANAUTOGENMIPMAP | D3DCAPS2_FULLSCREENGAMMA;
    caps->PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
    bool programmable = (capabilities.vertexShaderVersion & 0xFFFF) != 0;
    caps->DevCaps = D3DDEVCAPS_HWRASTERIZATION | (programmable ? D3DDEVCAPS_HWTRANSFORMANDLIGHT : 0);
    caps->PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW |
                              D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_SEPARATEALPHABLEND |
                              (capabilities.blendOp ? D3DPMISCCAPS_BLENDOP : 0) |
                              (capabilities.tssArgTemp ? D3DPMISCCAPS_TSSARGTEMP : 0);
    caps->RasterCaps = D3DPRASTERCAPS_SCISSORTEST | D3DPRASTERCAPS_DEPTHBIAS;
    caps->ZCmpCaps = caps->AlphaCmpCaps = 0xFF;
    caps->SrcBlendCaps = caps->DestBlendCaps = 0x3FFF;
    caps->ShadeCaps = 0xFFFF;
    // The two profile flags give three answers. pow2Only alone sets POW2, nonPow2Conditional sets
    // both POW2 and NONPOW2CONDITIONAL, and with neither set no size restriction is reported.
    caps->TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_CUBEMAP |
                        D3DPTEXTURECAPS_VOLUMEMAP | D3DPTEXTURECAPS_MIPMAP |
                        (capabilities.pow2Only || capabilities.nonPow2Conditional ? D3DPTEXTURECAPS_POW2 : 0) |
                        (capabilities.nonPow2Conditional ? D3DPTEXTURECAPS_NONPOW2CONDITIONAL : 0);
    caps->TextureFilterCaps = caps->CubeTextureFilterCaps = caps->VolumeTextureFilterCaps =
        D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
    // Copied from the texture filter capabilities, so it has to follow their assignment; before
    // it, the value would still be zero.
    caps->StretchRectFilterCaps = caps->TextureFilterCaps;
    caps->TextureAddressCaps = 0x1F;
    caps->MaxTextureWidth = capabilities.maxTextureWidth;
    caps->MaxTextureHeight = capabilities.maxTextureHeight;
    caps->MaxVolumeExtent = 2048;
    caps->MaxTextureRepeat = 8192;
    caps->MaxTextureAspectRatio = 8192;
    caps->MaxAnisotropy = 16;
    caps->TextureOpCaps = 0x03FFFFFF;
    caps->MaxTextureBlendStages = 8;
    caps->MaxSimultaneousTextures = 8;
    caps->MaxActiveLights = 8;
    caps->MaxUserClipPlanes = 6;
    caps->MaxVertexBlendMatrices = 4;
    caps->MaxVertexBlendMatrixIndex = 0;
    caps->MaxPointSize = 256.0f;
    caps->MaxPrimitiveCount = capabilities.maxPrimitiveCount;
    caps->MaxVertexIndex = capabilities.maxVertexIndex;
    caps->MaxStreams = 16;
    caps->MaxStreamStride = 508;
    caps->VertexShaderVersion = capabilities.vertexShaderVersion;
    caps->MaxVertexShaderConst = 256;
    caps->PixelShaderVersion = capabilities.pixelShaderVersion;
    caps->PixelShader1xMaxValue = 65504.0f;
    caps->NumSimultaneousRTs = capabilities.simultaneousRenderTargets;
    caps->DeclTypes = 0x3FF;
    caps->MaxVShaderInstructionsExecuted = 65535;
    caps->MaxPShaderInstructionsExecuted = 65535;
    caps->MaxVertexShader30InstructionSlots = 32768;
    caps->MaxPixelShader30InstructionSlots = 32768;
}

int MonitorFrequency()
{
    int const told = Conditions().monitorFrequency;
    // Zero or more is taken as told, and 0 stands for a display that reports no rate. A negative
    // value means nothing was told, and the video driver is asked.
    if (told >= 0) {
        return told;
    }
    // The video driver's rate for the first display; where it tells none
    // (the offscreen driver, Xvfb), the blanks below keep their own 60 Hz.
    SDL_DisplayMode mode{};
    // SDL is asked only when its video part is running, since the display query needs it. Rates of
    // 0 and 1 count as no answer.
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 1) {
        return mode.refresh_rate;
    }
    return 60;
}

// Waits for the next blank and returns its time in microseconds. Every call is counted in the
// conditions, on either clock. A hand-moved clock is advanced instead of slept on, which makes the
// waits repeatable.
LONGLONG WaitForBlank()
{
    auto& conditions = Conditions();
    ++conditions.blankWaits;
    if (ClockMovesByHand()) {
        // The clock moves to the next blank of the period list.
        LONGLONG now = NowMicroseconds();
        // The first wait, or one after the clock was set back behind the last blank, starts the
        // sequence anew from the present time.
        if (conditions.lastBlank == 0 || conditions.lastBlank > now) {
            conditions.lastBlank = now;
        }
        LONGLONG next = conditions.lastBlank;
        // With periods of 16000 and 17000, a first wait at 5000 ends at 21000. A second at 60000
        // steps over 38000 and 54000 and ends at 71000, so missed blanks use up their periods too.
        // The list must not be empty, because its size is the divisor, and the periods must be
        // positive for the loop to end.
        while (next <= now) {
            next += conditions.blankPeriods[conditions.blankIndex++ % conditions.blankPeriods.size()];
        }
        MoveClockByHand(static_cast<ULONGLONG>(next - now));
        conditions.lastBlank = next;
        return next;
    }
    // A steady display at the rate it reports (60 Hz when it reports none):
    // blanks at whole multiples of its period.
    int const reported = MonitorFrequency();
    // The rate is a divisor below, so a told rate of 0 has to be replaced before it gets there.
    LONGLONG const rate = reported > 0 ? reported : 60;
    LONGLONG now = NowMicroseconds();
    // Counts whole periods since time zero and takes the one after. At 60 Hz and a time of 20000,
    // 1.2 periods have passed, so the next blank is number 2.
    LONGLONG frame = (now * rate) / 1000000 + 1;
    // Rounds up: blank 2 falls at 33333.3 and becomes 33334. Rounded down to 33333, a wait begun
    // at that moment would still count 1 full period, pick blank 2 again and return at once. From
    // 33334 the next wait gets blank 3 at 50000.
    LONGLONG next = (frame * 1000000 + rate - 1) / rate;
    // Asleep to the blank itself: spinning through its last milliseconds
    // would keep a core busy for an idle picture.
    while ((now = NowMicroseconds()) < next) {
        // The clock is read again after each sleep, so waking early only leads to another, shorter
        // sleep. The time returned is that of the blank, not of the waking.
        SleepMicroseconds(static_cast<ULONGLONG>(next - now));
    }
    return next;
}

namespace {

// Looks for the names anywhere in the string, because drivers put more text around them, such as
// "llvmpipe (LLVM ...)". The comparison is case-sensitive.
bool IsSoftwareRasteriser(std::string_view renderer)
{
    for (std::string_view name : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"}) {
        if (renderer.find(name) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

// Why the last creation offered a device or none, for the program's log.
std::string RoadReason;

// Whether the adapter offers a hardware device. Mesa's software rasterisers
// draw the same frames for several times the processor time and memory of the
// engine's own software road, so on them it offers none and the engine takes
// that road. VUN2_ROAD=device offers the device on any renderer,
// VUN2_ROAD=software on none.
bool HardwareDeviceOffered()
{
    char const* road = std::getenv("VUN2_ROAD");
    // An unset variable gives a null pointer, from which a string_view must not be built. Values
    // other than the two known words are ignored and the checks below decide.
    std::string_view const asked = road != nullptr ? road : "";
    if (asked == "device" || asked == "software") {
        RoadReason = "VUN2_ROAD=" + std::string(asked);
        return asked == "device";
    }
    // Without rasterising, no drawing speed is at stake, so the device is offered and OpenGL is
    // not asked for its name.
    if (!Conditions().profile.rasterise) {
        RoadReason = "the recording device";
        return true;
    }
    std::string const& told = Conditions().renderer;
    // A renderer name given by the test conditions takes the place of the question to OpenGL, so
    // the choice can be tested on any machine.
    std::string const renderer = told.empty() ? GlRendererName() : told;
    // A renderer that cannot be asked is no reason to refuse: creating the device tells.
    if (renderer.empty()) {
        RoadReason = "OpenGL's renderer could not be asked";
        return true;
    }
    bool const software = IsSoftwareRasteriser(renderer);
    RoadReason = "OpenGL's renderer " + renderer + (software ? " is a software rasteriser" : "");
    return !software;
}

}  // namespace

}  // namespace d3d9

// The conditions are tried from left to right and stop at the first failure. A wrong SDK version
// therefore takes no step, and neither that nor a failed step reaches HardwareDeviceOffered, so
// RoadReason keeps its earlier text. The caller sees only null, whatever the cause.
IDirect3D9* Direct3DCreate9(UINT sdkVersion)
{
    if (sdkVersion != D3D_SDK_VERSION || FAILED(d3d9::StepResult(D3D9Step::Direct3DCreate9)) ||
        !d3d9::HardwareDeviceOffered()) {
        return nullptr;
    }
    return new d3d9::Direct3D(false);
}

// Runs the same checks in the same order as Direct3DCreate9, but tells them apart in its result:
// D3DERR_INVALIDCALL for bad arguments, the step's own error, and D3DERR_NOTAVAILABLE when no
// hardware device is offered. The result is null after every failure, except when the pointer to
// it is itself null.
HRESULT Direct3DCreate9Ex(UINT sdkVersion, IDirect3D9Ex** result)
{
    if (result == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *result = nullptr;
    if (sdkVersion != D3D_SDK_VERSION) {
        return D3DERR_INVALIDCALL;
    }
    HRESULT hr = d3d9::StepResult(D3D9Step::Direct3DCreate9Ex);
    if (FAILED(hr)) {
        return hr;
    }
    if (!d3d9::HardwareDeviceOffered()) {
        return D3DERR_NOTAVAILABLE;
    }
    *result = new d3d9::Direct3D(true);
    return D3D_OK;
}

// Returns a copy of the latest reason. It is empty until a creation call has got as far as
// HardwareDeviceOffered.
std::string GetDeviceRoadReason() { return d3d9::RoadReason; }

// Has to run before the program looks up "d3d9.dll" or creates the DirectDraw class. The Direct3D
// functions are found by module and name, so the strings must match what callers ask for;
// DirectDraw is found by its class id.
void RegisterDirect3D9Modules()
{
    RegisterModule("d3d9.dll", {{"Direct3DCreate9", AsProc(&Direct3DCreate9)}, {"Direct3DCreate9Ex", AsProc(&Direct3DCreate9Ex)}});
    RegisterComClass(CLSID_DirectDraw7, "DirectDraw7", &d3d9::CreateDirectDraw);
}

}  // namespace platform
