// The device object itself: its making, defaults and end, and what the test
// side reads of a device.
#include <cstring>
#include <map>

#include "D3D9Device.h"
#include "Window/Window.h"

namespace platform::d3d9 {

// Builds a device, gives it its starting states and takes it apart again, and lets code holding
// just the interface pointer read what lies behind it. NewDevice fills a Core, hands it to a new
// Device and runs Init, which makes the back buffer, swap chain, default states and pipeline; when
// Init fails, releasing the device undoes what was made. A finished device's core goes as a weak
// reference into a map keyed by the interface pointer. The readers ask that map before they touch
// the device, so a pointer whose core is gone yields null, zero or an empty list.
IDirect3DDevice9* DeviceInterface(Device* device) { return device; }

HRESULT Device::QueryInterface(IID const& iid, void** object)
{
    // A device not made as extended leaves the Ex id out of its list, although the class
    // implements those methods either way.
    if (core->extended) {
        return Answer(iid, object, {&IID_IUnknown, &IID_IDirect3DDevice9, &IID_IDirect3DDevice9Ex});
    }
    return Answer(iid, object, {&IID_IUnknown, &IID_IDirect3DDevice9});
}

HRESULT Device::TestCooperativeLevel() { return Conditions().lostState; }

// A fixed 512 MiB (512 << 20 = 536870912 bytes) that does not shrink as textures are made.
UINT Device::GetAvailableTextureMem() { return 512u << 20; }

HRESULT Device::EvictManagedResources() { return D3D_OK; }

HRESULT Device::GetDirect3D(IDirect3D9** direct3d)
{
    if (direct3d == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *direct3d = owner;
    // The caller gets a reference of its own to release; the device keeps the one that its
    // destructor drops.
    owner->AddRef();
    return D3D_OK;
}

HRESULT Device::GetDeviceCaps(D3DCAPS9* caps)
{
    if (caps == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    FillCaps(caps, core->caps);
    return D3D_OK;
}

HRESULT Device::GetDisplayMode(UINT swapChainIndex, D3DDISPLAYMODE* mode)
{
    // Index 0 is the sole swap chain. The mode is the adapter's current one, not the size or
    // format in the present parameters.
    if (swapChainIndex != 0 || mode == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    return owner->GetAdapterDisplayMode(0, mode);
}

HRESULT Device::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters)
{
    return LoadValue(creation, parameters);
}

HRESULT Device::Reset(D3DPRESENT_PARAMETERS*) { return D3DERR_INVALIDCALL; }

HRESULT Device::SetMaximumFrameLatency(UINT latency)
{
    // Checked before the store, so a refused 17 leaves the old latency in place. 16 is still
    // accepted, and 0 restores the default of 3.
    if (latency > 16) {
        return D3DERR_INVALIDCALL;
    }
    frameLatency = latency == 0 ? 3 : latency;
    return D3D_OK;
}

HRESULT Device::GetMaximumFrameLatency(UINT* latency) { return LoadValue(frameLatency, latency); }

// Folds every lost state into D3DERR_DEVICELOST, whereas TestCooperativeLevel passes the exact
// value on.
HRESULT Device::CheckDeviceState(HWND) { return Conditions().lostState == D3D_OK ? D3D_OK : D3DERR_DEVICELOST; }

// Must cope with a device whose Init stopped halfway: Bind accepts empty slots, and the swap chain
// and owner are tested for null. The pipeline and core are members, so they go after this body has
// run.
Device::~Device()
{
    for (auto*& texture : textures) {
        Bind(texture, nullptr);
    }
    for (auto*& stream : streams) {
        Bind(stream, nullptr);
    }
    Bind(indices, nullptr);
    Bind(declaration, nullptr);
    Bind(vertexShader, nullptr);
    Bind(pixelShader, nullptr);
    for (auto*& target : renderTargets) {
        Bind(target, nullptr);
    }
    Bind(depthStencil, nullptr);
    Bind(backBuffer, nullptr);
    if (swapChain != nullptr) {
        swapChain->Release();
    }
    if (owner != nullptr) {
        owner->Release();
    }
    // Null with no flags returns the display to the mode stored in the registry. It runs just for
    // a device that really changed the mode.
    if (ownsDisplayMode) {
        ChangeDisplaySettingsA(nullptr, 0);
    }
}

// Needs core, owner and present to be set. A failure returns at once and leaves the parts made so
// far in their fields, for the destructor to release.
HRESULT Device::Init()
{
    std::shared_ptr<Store> store;
    HRESULT hr = NewStore(present.BackBufferWidth, present.BackBufferHeight, present.BackBufferFormat, D3DPOOL_DEFAULT,
                          D3DUSAGE_RENDERTARGET, (present.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0, &store);
    if (FAILED(hr)) {
        return hr;
    }
    // The field keeps the reference the new surface starts with. Binding it as target 0 below
    // takes a second one, so choosing another target later does not destroy the back buffer.
    backBuffer = new Surface(this, WithOwnedTexture(store), nullptr, true);
    swapChain = new SwapChain;
    swapChain->device = this;
    Bind(renderTargets[0], backBuffer);
    viewport = {0, 0, present.BackBufferWidth, present.BackBufferHeight, 0.0f, 1.0f};
    scissor = {0, 0, static_cast<LONG>(present.BackBufferWidth), static_cast<LONG>(present.BackBufferHeight)};
    FillStore(store.operator*(), store->Whole(), 0, true, 1.0f, 0);
    if (present.EnableAutoDepthStencil) {
        std::shared_ptr<Store> depthStore;
        hr = NewStore(present.BackBufferWidth, present.BackBufferHeight, present.AutoDepthStencilFormat, D3DPOOL_DEFAULT,
                      D3DUSAGE_DEPTHSTENCIL, false, &depthStore);
        if (FAILED(hr)) {
            return hr;
        }
        // Stored directly and not through Bind, which would add a reference nobody releases.
        depthStencil = new Surface(this, depthStore, nullptr);
    }
    // Defaults of the desktop device.
    renderStates[D3DRS_ZENABLE] = present.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    // States not named here stay at the zero the header gives them.
    renderStates[D3DRS_FILLMODE] = D3DFILL_SOLID;
    renderStates[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    renderStates[D3DRS_ZWRITEENABLE] = TRUE_;
    renderStates[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    renderStates[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    renderStates[D3DRS_CULLMODE] = D3DCULL_CCW;
    renderStates[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    renderStates[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    renderStates[D3DRS_LIGHTING] = TRUE_;
    renderStates[D3DRS_CLIPPING] = TRUE_;
    renderStates[D3DRS_COLORVERTEX] = TRUE_;
    renderStates[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    renderStates[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    renderStates[D3DRS_COLORWRITEENABLE] = 0xF;
    renderStates[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    renderStates[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
    // Stage 0 multiplies texture and current colour and takes alpha from the texture; the later
    // stages are off. Each stage starts with the coordinate set of its own number, so stage 2
    // reads set 2.
    for (DWORD stage = 0; stage < kD3DTextureStageCount; ++stage) {
        stageStates[stage][D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        stageStates[stage][D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        stageStates[stage][D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        stageStates[stage][D3DTSS_COLORARG2] = D3DTA_CURRENT;
        stageStates[stage][D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        stageStates[stage][D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        stageStates[stage][D3DTSS_TEXCOORDINDEX] = stage;
        stageStates[stage][D3DTSS_RESULTARG] = D3DTA_CURRENT;
    }
    renderStates[193] = 0xFFFFFFFF;  // blend factor
    float one = 1.0f;
    // The slot is a DWORD that carries the bits of a float: 1.0f is kept as 0x3F800000. A plain
    // assignment would convert it to the integer 1.
    std::memcpy(&renderStates[154], &one, sizeof one);  // point size
    // The mip filter is not set, so it stays 0, which is D3DTEXF_NONE.
    for (auto& sampler : samplerStates) {
        sampler[D3DSAMP_ADDRESSU] = sampler[D3DSAMP_ADDRESSV] = sampler[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        sampler[D3DSAMP_MAGFILTER] = sampler[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        sampler[D3DSAMP_MAXANISOTROPY] = 1;
    }
    // Comes last, as it is given the addresses of the viewport, scissor, transforms and constant
    // tables. Those must stay where they are for as long as the pipeline lives, so the constant
    // vectors must not be resized.
    pipeline = std::make_unique<Pipeline>(core->gl,
                                          StoredState{renderStates, stageStates, samplerStates, &viewport, &scissor, &transforms,
                                                      vsConstF.data(), vsConstI.data(), vsConstB.data(), psConstF.data()},
                                          core->caps.tssArgTemp);
    return D3D_OK;
}

namespace {

// Allocated once and not deleted, so lookups still work while other statics are destroyed at exit.
std::map<IDirect3DDevice9*, std::weak_ptr<Core>>& Cores()
{
    static auto* cores = new std::map<IDirect3DDevice9*, std::weak_ptr<Core>>;
    return *cores;
}

// The pointer serves as a key and is not dereferenced. An unknown device and one whose core has
// expired both give null; otherwise the result keeps the core alive while the caller uses it.
std::shared_ptr<Core> CoreOf(IDirect3DDevice9* device)
{
    auto it = Cores().find(device);
    return it != Cores().end() ? it->second.lock() : nullptr;
}

}  // namespace

void SetDeviceCapabilities(Capabilities const& capabilities)
{
    for (auto const& [device, weak] : Cores()) {
        if (auto core = weak.lock()) {
            core->caps = capabilities;
        }
    }
}

Pipeline* PipelineOf(IDirect3DDevice9* device)
{
    // The cast is made just for a registered pointer, and NewDevice registers nothing but Device
    // objects. The device still owns the pipeline that is returned.
    return CoreOf(device) ? static_cast<Device*>(device)->pipeline.get() : nullptr;
}

std::vector<std::string> DeviceCallLog(IDirect3DDevice9* device)
{
    auto core = CoreOf(device);
    return core ? core->log : std::vector<std::string>{};
}

void ClearDeviceCallLog(IDirect3DDevice9* device)
{
    if (auto core = CoreOf(device)) {
        // The count of presented frames is left alone.
        core->log.clear();
        core->userDraws.clear();
    }
}

std::vector<Direct3D9UserDraw> RecentUserDraws(IDirect3DDevice9* device)
{
    auto core = CoreOf(device);
    return core ? core->userDraws : std::vector<Direct3D9UserDraw>{};
}

int PresentedFrames(IDirect3DDevice9* device)
{
    auto core = CoreOf(device);
    return core ? core->presented : 0;
}

HRESULT NewDevice(IDirect3D9* owner, bool extended, HWND focusWindow, DWORD behaviorFlags, D3DPRESENT_PARAMETERS* parameters,
                  IDirect3DDevice9Ex** result)
{
    auto const& profile = Conditions().profile;
    auto core = std::make_shared<Core>();
    core->caps = AdapterCapabilities();
    SetDeviceThread();
    core->extended = extended;
    core->recordCalls = profile.recordCalls;
    // Without rasterising, the core's GL context stays null and the pipeline is built with that.
    if (profile.rasterise) {
        HWND window = parameters->hDeviceWindow != nullptr ? parameters->hDeviceWindow : focusWindow;
        // The window to draw on is the device window, or the focus window if there is none. If
        // that fails a context without a window is tried, and if that fails too the call ends
        // before there is a device to release.
        core->gl = GlContext::CreateOnWindow(window);
        if (!core->gl) {
            core->gl = GlContext::Create();
        }
        if (!core->gl) {
            return D3DERR_NOTAVAILABLE;
        }
    }
    auto* device = new Device;
    device->core = core;
    device->owner = owner;
    // Taken before Init, so that the destructor's release is balanced on the failure path as well.
    owner->AddRef();
    device->creation = {D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, focusWindow, behaviorFlags};
    device->present = *parameters;
    HRESULT hr = device->Init();
    if (FAILED(hr)) {
        // Drops the reference from creation, which runs the destructor. The result pointer is not
        // written on failure.
        device->Release();
        return hr;
    }
    // A full-screen device puts the display into its back buffer's mode, and
    // gives the mode back when it goes.
    if (!parameters->Windowed) {
        FormatInfo const* info = FindFormat(parameters->BackBufferFormat);
        DEVMODEA mode{};
        mode.dmSize = sizeof mode;
        mode.dmPelsWidth = parameters->BackBufferWidth;
        mode.dmPelsHeight = parameters->BackBufferHeight;
        // A two-byte back buffer format asks for 16 bits per pixel; any other size, or a format
        // not found, asks for 32.
        mode.dmBitsPerPel = info != nullptr && info->bytes == 2 ? 16 : 32;
        mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
        // A refused mode change does not fail the creation; it just leaves nothing to give back.
        device->ownsDisplayMode = ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL;
    }
    // Forget cores of devices that are gone (their address may come back).
    for (auto it = Cores().begin(); it != Cores().end();) {
        // Erase returns the next entry, because an iterator to an erased one can no longer be
        // advanced.
        it = it->second.expired() ? Cores().erase(it) : std::next(it);
    }
    // Assignment also replaces an entry left under a reused address, which an insert would keep.
    Cores()[device] = core;
    *result = device;
    return D3D_OK;
}

}  // namespace platform::d3d9
