// The device object: its bound resources and states; its calls are defined by
// concern in D3D9Device.cpp (the object), D3D9Resources.cpp, D3D9DeviceState.cpp,
// D3D9Draw.cpp and D3D9Present.cpp (the swap chain).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "D3D9Pipeline.h"
#include "D3D9Resources.h"

namespace platform::d3d9 {

// Holds what a Direct3D 9 device has to remember between calls, together with the small templates
// its setters and getters are built from. A setter such as SetRenderState writes its value into a
// field here and marks what a later draw must work out again. Interface pointers are counted: Bind
// takes a reference when a slot is filled and drops the old one, and Get hands out a further
// reference to the caller. The swap chain has no frame state of its own and passes its work to the
// device through a plain pointer. Core, owner and present have to be filled in before Init, and
// Init has to succeed before states are set.
class SwapChain;

class Device final : public Com<IDirect3DDevice9Ex> {
public:
    // Declared first and therefore destroyed last, after the pipeline that was built from its GL
    // context. The registry in D3D9Device.cpp holds it weakly, so an entry there does not keep it
    // alive.
    std::shared_ptr<Core> core;
    // A counted reference: NewDevice takes it and the destructor gives it back.
    IDirect3D9* owner = nullptr;
    D3DDEVICE_CREATION_PARAMETERS creation{};
    D3DPRESENT_PARAMETERS present{};
    bool ownsDisplayMode = false;  // full screen: the display's mode is ours until the end
    // Holds its own reference, apart from the one in renderTargets[0], so the surface survives
    // when another target is set.
    Surface* backBuffer = nullptr;
    // Made by Init with one reference, which the destructor releases.
    SwapChain* swapChain = nullptr;
    // Counted slots, to be changed through Bind. Init puts the back buffer in slot 0, and
    // SetViewport takes its bounds from whatever is there.
    Surface* renderTargets[4] = {};
    Surface* depthStencil = nullptr;
    IDirect3DBaseTexture9* textures[kD3DSamplerCount] = {};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    IDirect3DVertexShader9* vertexShader = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
    IDirect3DVertexBuffer9* streams[16] = {};
    UINT streamOffsets[16] = {}, streamStrides[16] = {};
    IDirect3DIndexBuffer9* indices = nullptr;
    // The pipeline is given the address of this and of the scissor, so setters overwrite them in
    // place.
    D3DVIEWPORT9 viewport{};
    RECT scissor{};
    // Indexed directly by the Direct3D state number, so a number has to be checked against the
    // array size before use. Init fills in the defaults that are not zero.
    DWORD renderStates[kD3DRenderStateCount] = {};
    DWORD stageStates[kD3DTextureStageCount][kD3DTextureStageStateCount] = {};
    DWORD samplerStates[kD3DSamplerCount][kD3DSamplerStateCount] = {};
    // A map, because the state numbers lie far apart: the first world matrix is number 256. A
    // matrix that was not set has no entry and reads back as identity.
    std::map<DWORD, D3DMATRIX> transforms;
    D3DMATERIAL9 material{};
    std::map<DWORD, D3DLIGHT9> lights;
    // Kept apart from the lights themselves: an index gets an entry here from LightEnable, not
    // from SetLight.
    std::map<DWORD, BOOL> lightEnabled;
    DWORD fvf = 0;
    // Four floats to a register: 256 registers make 1024 entries for vertex shaders, and 224 make
    // 896 for pixel shaders. The size doubles as the upper limit in Constants, and the pipeline is
    // given the data addresses, so the vectors must keep their length.
    std::vector<float> vsConstF = std::vector<float>(256 * 4), psConstF = std::vector<float>(224 * 4);
    std::vector<int> vsConstI = std::vector<int>(16 * 4), psConstI = std::vector<int>(16 * 4);
    // One entry to a register here, not four, which is why these tables are written with a width
    // of 1.
    std::vector<BOOL> vsConstB = std::vector<BOOL>(16), psConstB = std::vector<BOOL>(16);
    bool inScene = false;
    // A frame read back for a window the device's context does not draw, kept
    // between presents so that a present takes no fresh pages.
    std::vector<std::uint32_t> presentPixels;
    // The same number that SetMaximumFrameLatency puts back when it is given 0.
    UINT frameLatency = 3;
    // Null until the last step of Init. Setters that mark state dirty use it without a test, so
    // they must not be called earlier.
    std::unique_ptr<Pipeline> pipeline;  // applied GL state; draws go through it
    // What draws bind, kept between draws: the setters mark what they touched,
    // and only that is looked up again before the next draw.
    Bindings bindings;
    // One bit for each texture slot. All sixteen low bits start set, as do the two flags below, so
    // that nothing counts as looked up before the first draw.
    unsigned staleTextures = 0xFFFFu;
    bool staleTargets = true, staleShaders = true;
    // The layout and strides last found to fit (a layout change renumbers it).
    unsigned fittedLayout = 0;
    UINT fittedStrides[16] = {};

    ~Device() override;
    // To be called once, on a device whose core, owner and present are set. After a failure the
    // device is only partly made and must be released, not used.
    HRESULT Init();

    HRESULT QueryInterface(IID const& iid, void** object) override;

    HRESULT TestCooperativeLevel() override;
    UINT GetAvailableTextureMem() override;
    HRESULT EvictManagedResources() override;
    HRESULT GetDirect3D(IDirect3D9** direct3d) override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT GetDisplayMode(UINT swapChainIndex, D3DDISPLAYMODE* mode) override;
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS*) override;
    HRESULT Present(RECT const* source, RECT const* dest, HWND window, RGNDATA const*) override;
    // The swap chain's Present comes straight here and does not pass through the device's own
    // Present.
    HRESULT PresentFrame(RECT const* source, RECT const* dest, HWND window);
    HRESULT GetBackBuffer(UINT swapChainIndex, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) override;
    HRESULT GetSwapChain(UINT index, IDirect3DSwapChain9** result) override;
    UINT GetNumberOfSwapChains() override;
    HRESULT SetDialogBoxMode(BOOL enable) override;

    HRESULT NewStore(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, DWORD usage, bool lockable,
                     std::shared_ptr<Store>* result, UINT samples = 0);
    bool MultiSampleOffered(D3DMULTISAMPLE_TYPE multiSample, DWORD quality) const;
    HRESULT CheckTextureArguments(UINT width, UINT height, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* shared) override;
    HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                                D3DPOOL pool, IDirect3DVolumeTexture9** texture, HANDLE* shared) override;
    HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DCubeTexture9** texture, HANDLE* shared) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvfCode, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                               HANDLE* shared) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** buffer,
                              HANDLE* shared) override;
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample, DWORD quality,
                               BOOL lockable, IDirect3DSurface9** surface, HANDLE* shared) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                      DWORD quality, BOOL discard, IDirect3DSurface9** surface, HANDLE* shared) override;
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface, HANDLE* shared) override;
    HRESULT UpdateSurface(IDirect3DSurface9* source, RECT const* sourceRect, IDirect3DSurface9* dest,
                          POINT const* destPoint) override;
    HRESULT UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* dest) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* dest) override;
    HRESULT StretchRect(IDirect3DSurface9* source, RECT const* sourceRect, IDirect3DSurface9* dest, RECT const* destRect,
                        D3DTEXTUREFILTERTYPE filter) override;
    HRESULT ColorFill(IDirect3DSurface9* surface, RECT const* rect, D3DCOLOR color) override;

    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override;
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, D3DRECT const* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;

    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX const* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT SetViewport(D3DVIEWPORT9 const* value) override;
    HRESULT GetViewport(D3DVIEWPORT9* value) override;
    HRESULT SetMaterial(D3DMATERIAL9 const* value) override;
    HRESULT GetMaterial(D3DMATERIAL9* value) override;
    HRESULT SetLight(DWORD index, D3DLIGHT9 const* light) override;
    HRESULT GetLight(DWORD index, D3DLIGHT9* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
    HRESULT SetScissorRect(RECT const* rect) override;
    HRESULT GetScissorRect(RECT* rect) override;

    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT count) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int baseVertex, UINT minVertex, UINT vertexCount, UINT startIndex,
                                 UINT count) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, void const* vertices, UINT stride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertex, UINT vertexCount, UINT count, void const* indices,
                                   D3DFORMAT indexFormat, void const* vertices, UINT stride) override;
    bool StreamsFrom(UINT firstVertex, UINT vertexCount, DrawCall* call);
    HRESULT Submit(DrawCall const& call);

    HRESULT CreateVertexDeclaration(D3DVERTEXELEMENT9 const* elements, IDirect3DVertexDeclaration9** result) override;
    // The slot's type alone decides T, so null binds without a cast.
    template <class T>
    HRESULT Bind(T*& slot, std::type_identity_t<T>* value)
    {
        // The new reference is taken before the old one is dropped. If the slot already holds this
        // object with a count of 1, the count goes 1, 2, 1; the other way round it would reach 0
        // and delete the object about to be stored.
        if (value != nullptr) {
            value->AddRef();
        }
        // With a null value this is all that happens to the count, which is how the destructor
        // empties its slots.
        if (slot != nullptr) {
            slot->Release();
        }
        // The slot takes over the reference added above. The result is D3D_OK in every case, so a
        // setter can return it as its own.
        slot = value;
        return D3D_OK;
    }
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* value) override;
    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** value) override;
    HRESULT SetFVF(DWORD value) override;
    HRESULT GetFVF(DWORD* value) override;
    // Hands out the object in a slot. An empty slot is no error: the caller gets null and D3D_OK.
    // Just a null place to write to is refused.
    template <class T>
    HRESULT Get(T* slot, T** value)
    {
        if (value == nullptr) {
            return D3DERR_INVALIDCALL;
        }
        *value = slot;
        // This reference belongs to the caller, who has to release it, and it keeps the object
        // alive even if the slot is changed meanwhile.
        if (slot != nullptr) {
            slot->AddRef();
        }
        return D3D_OK;
    }
    // Makes a shader in steps that can each refuse: the tokens are copied into a vector, the
    // version is compared with the highest allowed, the copy is parsed, and StepResult has its
    // say. The object is allocated after all of them, so a refusal has nothing to free, and the
    // result is already null by then.
    template <class Interface>
    HRESULT MakeShader(DWORD const* function, DWORD prefix, DWORD maxVersion, D3D9Step step, Interface** result)
    {
        if (result == nullptr) {
            return D3DERR_INVALIDCALL;
        }
        *result = nullptr;
        std::vector<DWORD> code;
        ShaderCode parsed;
        std::string error;
        // The order matters: the first token is read only once ReadShaderCode has accepted the
        // code. The low 16 bits hold the version with the major number in the upper byte, so plain
        // comparison ranks them: 0x0300 is above a limit of 0x0200 and is refused. The prefix bits
        // are masked off on both sides.
        if (!ReadShaderCode(function, prefix, &code) || (function[0] & 0xFFFF) > (maxVersion & 0xFFFF) ||
            !ParseShader(code.data(), code.size(), &parsed, &error)) {
            // The message has text just when the parser was the one to refuse; the two earlier
            // tests leave it empty.
            core->Record("shader refused: %s", error.c_str());
            return D3DERR_INVALIDCALL;
        }
        // Asked after parsing, so faulty code gives D3DERR_INVALIDCALL whatever result is set for
        // this step.
        HRESULT hr = StepResult(step);
        if (FAILED(hr)) {
            return hr;
        }
        auto* shader = new Shader<Interface>;
        shader->device = this;
        // Moved only now, as the parser read from this vector.
        shader->code = std::move(code);
        shader->parsed = std::move(parsed);
        // A static in a template exists once for each Interface, so vertex and pixel shaders count
        // separately and may share a number. A serial identifies a shader only among those of its
        // own kind. Counting starts at 1.
        static unsigned serials = 0;
        shader->serial = ++serials;
        *result = shader;
        return D3D_OK;
    }
    HRESULT CreateVertexShader(DWORD const* function, IDirect3DVertexShader9** result) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9* value) override;
    HRESULT GetVertexShader(IDirect3DVertexShader9** value) override;
    // Shared body of the six constant setters. Start and count are in registers, and width is the
    // number of table entries in one register: 4 for float and int, 1 for BOOL.
    template <class T>
    HRESULT Constants(char const* name, std::vector<T>& table, UINT start, T const* data, UINT count, UINT width)
    {
        // Recorded before the check, so refused calls appear in the log too.
        core->Record("%s %u %u", name, start, count);
        // With 1024 floats, start 254 and count 2 end at 256 * 4 = 1024 and fit; count 3 ends at
        // 1028 and is refused. Nothing is copied then, not even the registers that would fit.
        if (data == nullptr || static_cast<std::size_t>(start + count) * width > table.size()) {
            return D3DERR_INVALIDCALL;
        }
        // Copies into the existing entries, so the table keeps the address the pipeline was given.
        std::copy(data, data + static_cast<std::size_t>(count) * width, table.begin() + static_cast<std::ptrdiff_t>(start) * width);
        // Marked after the copy, so a refused call causes no new upload.
        pipeline->Dirty(kDirtyConstants);
        return D3D_OK;
    }
    HRESULT SetVertexShaderConstantF(UINT start, float const* data, UINT count) override;
    HRESULT SetVertexShaderConstantI(UINT start, int const* data, UINT count) override;
    HRESULT SetVertexShaderConstantB(UINT start, BOOL const* data, UINT count) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) override;
    HRESULT CreatePixelShader(DWORD const* function, IDirect3DPixelShader9** result) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9* value) override;
    HRESULT GetPixelShader(IDirect3DPixelShader9** value) override;
    HRESULT SetPixelShaderConstantF(UINT start, float const* data, UINT count) override;
    HRESULT SetPixelShaderConstantI(UINT start, int const* data, UINT count) override;
    HRESULT SetPixelShaderConstantB(UINT start, BOOL const* data, UINT count) override;

    HRESULT SetMaximumFrameLatency(UINT latency) override;
    HRESULT GetMaximumFrameLatency(UINT* latency) override;
    HRESULT CheckDeviceState(HWND) override;
    HRESULT PresentEx(RECT const* source, RECT const* dest, HWND window, RGNDATA const*, DWORD) override;
};

// The device's one swap chain, seen through its own interface. It reads size, mode and back buffer
// from the device on each call, so there is no second copy to keep in step.
class SwapChain final : public Com<IDirect3DSwapChain9> {
public:
    Device* device = nullptr;  // the device owns the swap chain and outlives it
    HRESULT QueryInterface(IID const& iid, void** object) override
    {
        // The list is the same for plain and extended devices: no Ex interface is offered here.
        return Answer(iid, object, {&IID_IUnknown, &IID_IDirect3DSwapChain9});
    }
    HRESULT Present(RECT const* source, RECT const* dest, HWND window, RGNDATA const*, DWORD) override
    {
        // The dirty region and the flags are dropped; only the rectangles and the window matter.
        return device->PresentFrame(source, dest, window);
    }
    HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) override
    {
        // The 0 is this chain's own index in the device, while `index` counts back buffers within
        // it.
        return device->GetBackBuffer(0, index, type, surface);
    }
    HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) override { return device->GetDisplayMode(0, mode); }
    HRESULT GetDevice(IDirect3DDevice9** result) override { return GiveDevice(device, result); }
    HRESULT GetPresentParameters(D3DPRESENT_PARAMETERS* parameters) override
    {
        // What the caller gets is a copy, so changing it does not affect the device.
        if (parameters == nullptr) {
            return D3DERR_INVALIDCALL;
        }
        *parameters = device->present;
        return D3D_OK;
    }
};

}  // namespace platform::d3d9
