// The Direct3D 9 stand-in's test side: capability profiles, failure injection for
// every creation step, lost devices, a recording device, leak and frame counts,
// the vertical blank driven by hand, and the draw pipeline's counters.
// Included only by tests and benchmarks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Direct3D9/Direct3D9.h"

namespace platform {

// A capability profile: what the adapter reports and offers. Changes apply to
// Direct3D objects created afterwards.
struct Direct3D9TestProfile {
    bool rasterise = true;           // false: the recording device (memory only, no OpenGL)
    bool recordCalls = false;        // keep a log of device calls (TestDeviceCallLog)
    DWORD vertexShaderVersion = D3DVS_VERSION(2, 0);  // D3DVS_VERSION(0, 0): fixed function only
    DWORD pixelShaderVersion = D3DPS_VERSION(2, 0);
    bool blendOp = true;             // D3DPMISCCAPS_BLENDOP
    bool tssArgTemp = true;          // D3DPMISCCAPS_TSSARGTEMP
    DWORD maxTextureWidth = 8192;    // 0 is reported as it is
    DWORD maxTextureHeight = 8192;
    bool pow2Only = false;           // D3DPTEXTURECAPS_POW2 without NONPOW2CONDITIONAL
    bool nonPow2Conditional = false; // D3DPTEXTURECAPS_POW2 | NONPOW2CONDITIONAL
    DWORD simultaneousRenderTargets = 4;
    // The largest D3DMULTISAMPLE_TYPE offered for render targets and depth
    // surfaces (2 and up; 0: none). Only the rasterising device offers it.
    DWORD maxMultiSampleType = 0;
    DWORD maxPrimitiveCount = 0xFFFFF;
    DWORD maxVertexIndex = 0xFFFFFF;
    bool r5g6b5DisplayModes = true;  // GetAdapterModeCount(R5G6B5) reports the 16-bit modes
    std::vector<D3DFORMAT> missingFormats;  // CheckDeviceFormat / creation refuse these
    std::vector<D3DFORMAT> missingRenderTargetFormats;  // refused with D3DUSAGE_RENDERTARGET only
    // Consulted by CreateDevice and CreateDeviceEx before anything is made:
    // a failing result is returned as it is.
    std::function<HRESULT(D3DPRESENT_PARAMETERS const& parameters, DWORD behaviorFlags, bool extended)> deviceCreation;
};

void TestSetDirect3D9Profile(Direct3D9TestProfile const& profile);
Direct3D9TestProfile const& TestGetDirect3D9Profile();

// Creation steps whose failure can be injected.
enum class D3D9Step {
    Direct3DCreate9,        // returns null
    Direct3DCreate9Ex,      // returns the failure
    CreateDevice,
    CreateDeviceEx,
    GetSwapChain,
    CreateTexture,
    CreateVolumeTexture,
    CreateCubeTexture,
    CreateVertexBuffer,
    CreateIndexBuffer,
    CreateRenderTarget,
    CreateDepthStencilSurface,
    CreateOffscreenPlainSurface,
    CreateVertexDeclaration,
    CreateVertexShader,
    CreatePixelShader,
    LockRect,               // surface, texture and cube-texture locks
    LockBox,
    LockBuffer,
    StretchRect,
    UpdateSurface,
    UpdateTexture,
    GetRenderTargetData,
    Present,
    DirectDrawInitialize,
    Count
};
// The next `count` calls of the step fail with `result` (count -1: every call
// until reset). Failures are counted across all devices.
void TestFailD3D9Step(D3D9Step step, int count = -1, HRESULT result = D3DERR_NOTAVAILABLE);
// Number of calls of the step since the last reset (failed ones included).
int TestD3D9StepCalls(D3D9Step step);

// A lost device answers TestCooperativeLevel with `state` (D3DERR_DEVICELOST or
// D3DERR_DEVICENOTRESET), and Present with D3DERR_DEVICELOST; D3D_OK ends it.
// Applies to every live device and to those created later.
void TestSetDevicesLost(HRESULT state);

// Calls made on a device while recordCalls was on, one line each, e.g.
// "Clear 0 1 ff102030 1 0" or "Present".
std::vector<std::string> TestDeviceCallLog(IDirect3DDevice9* device);
void TestClearDeviceCallLog(IDirect3DDevice9* device);

// A draw from user memory (DrawPrimitiveUP, DrawIndexedPrimitiveUP) with the
// bytes it read, kept while recordCalls was on.
struct Direct3D9UserDraw {
    D3DPRIMITIVETYPE type{};
    UINT primitives = 0;
    UINT stride = 0;
    DWORD fvf = 0;                        // the FVF set when it was drawn
    std::vector<std::uint8_t> vertices;   // from the first vertex the draw reads
    std::vector<std::uint8_t> indices;    // indexed draws only
    bool index32 = false;
    UINT minVertex = 0;
    UINT vertexCount = 0;                 // indexed draws: the range given
};
inline constexpr int kRecentUserDraws = 16;
// The last kRecentUserDraws such draws, oldest first (cleared with the call log).
std::vector<Direct3D9UserDraw> TestRecentUserDraws(IDirect3DDevice9* device);

// Live objects of the layer (devices, resources, shaders, declarations,
// Direct3D objects, swap chains): a leak check for tests.
int TestLiveDirect3DObjects();

// Bytes of pixels the layer holds in the process's memory beside what OpenGL
// holds: copies of device textures, staging and system-memory textures.
long long TestDirect3D9StoreBytes();
// The most TestDirect3D9StoreBytes reached since the last call (or the start);
// the count starts again from what is held now.
long long TestDirect3D9StorePeakBytes();
// Bytes of the OpenGL textures behind the layer's texture objects.
long long TestDirect3D9TextureBytes();

// The bytes of one level of a texture (face 0 for plain textures), read back
// from OpenGL where the texture lives there; false for a level it lacks.
bool TestReadTextureLevel(IDirect3DBaseTexture9* texture, UINT face, UINT level, std::vector<std::uint8_t>* bytes,
                          UINT* pitch);

// Frames a device has presented (successful Present calls).
int TestPresentedFrames(IDirect3DDevice9* device);

// The vertical blank: while the kernel's manual clock is on, a wait advances it
// to the next blank, the periods (microseconds) taken in turn from this list
// (default: 60 Hz as whole microseconds, 16,667, 16,667, 16,666).
void TestSetVerticalBlankPeriods(std::vector<LONGLONG> const& microseconds);
// Number of WaitForVerticalBlank calls answered so far.
int TestVerticalBlankWaits();
// The refresh rate DirectDraw's GetMonitorFrequency reports (Hz); 0: it
// reports none (DDERR_UNSUPPORTED); -1: the display's own (the default).
void TestSetMonitorFrequency(int hertz);

// The OpenGL renderer name the adapter judges its road by (a software
// rasteriser such as "llvmpipe (LLVM 15.0.6, 256 bits)" offers no hardware
// device unless VUN2_ROAD=device); empty: OpenGL's own.
void TestSetGlRenderer(std::string const& renderer);

// Calls of this layer (device methods, locks, releases, multisample checks,
// OpenGL work) made on a thread other than the one that created the newest
// device, since the reset.
int TestDirect3D9CallsOffDeviceThread();

// Back to the defaults: profile, failures, lost state, blank periods, the
// reported refresh rate, the renderer name, the off-thread count.
void TestResetDirect3D9();

// The draw pipeline's work: counters that tests and benchmarks read to see how
// much work a frame made.
struct Direct3D9DrawCounters {
    long long draws = 0;          // draw calls that reached OpenGL
    long long programs = 0;       // GL programs made (one per distinct fixed-function state)
    long long programBinds = 0;   // program switches
    long long stateChanges = 0;   // groups of GL state applied (targets, blending, raster, viewport, textures, layout)
    long long uploadedBytes = 0;  // vertex and index bytes sent to OpenGL
};

// Counters of a device since it was made or since the last reset (zero for
// anything that is not one of this layer's devices).
Direct3D9DrawCounters TestDirect3D9DrawCounters(IDirect3DDevice9* device);
void TestResetDirect3D9DrawCounters(IDirect3DDevice9* device);

// True when the device draws with a context on its window (frames reach the
// window without a read-back); false on EGL without a display.
bool TestDirect3D9PresentsOnWindow(IDirect3DDevice9* device);

}  // namespace platform
