// Shared internals of the Direct3D 9 stand-in.
#pragma once

#include <epoxy/gl.h>

#include <atomic>
#include <initializer_list>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ComObject.h"
#include "Direct3D9/Direct3D9.h"
#include "Direct3D9/Direct3D9TestHooks.h"
#include "Window/WindowPicture.h"

namespace platform::d3d9 {

// ---------------------------------------------------------------- formats
struct FormatInfo {
    D3DFORMAT format;
    int bytes;        // per pixel, or per 4 x 4 block when block is set
    bool block;
    bool depth;
    bool stencil;
    bool renderable;  // as a render target
    bool display;     // as a back buffer
    GLenum internal;
    GLenum glFormat;
    GLenum glType;
    GLint swizzle[4];
    char const* name;
};

// Null for formats the layer does not know.
FormatInfo const* FindFormat(D3DFORMAT format);
// Bytes of one row of pixels (of blocks, for block formats) and number of rows.
UINT RowBytes(FormatInfo const& info, UINT width);
UINT RowCount(FormatInfo const& info, UINT height);
// Pixel conversion for the memory paths: to and from 0xAARRGGBB. False for
// formats without a conversion (block and depth formats).
bool DecodePixel(D3DFORMAT format, std::uint8_t const* pixel, std::uint32_t* argb);
bool EncodePixel(D3DFORMAT format, std::uint32_t argb, std::uint8_t* pixel);
// The video frame formats (YV12, YUY2, UYVY), kept in memory only.
bool IsVideoFormat(D3DFORMAT format);
// One pixel of a video frame of the given pitch and height as 0xFFRRGGBB.
inline bool DecodeVideoPixel(D3DFORMAT format, std::uint8_t const* memory, UINT pitch, UINT height, UINT x, UINT y,
                      std::uint32_t* argb)
{
    int luma = 0, u = 128, v = 128;
    if (format == D3DFMT_YV12) {
        std::uint8_t const* vRows = memory + static_cast<std::size_t>(pitch) * height;
        std::uint8_t const* uRows = vRows + static_cast<std::size_t>(pitch / 2) * (height / 2);
        std::size_t const chroma = static_cast<std::size_t>(y / 2) * (pitch / 2) + x / 2;
        luma = memory[static_cast<std::size_t>(y) * pitch + x];
        u = uRows[chroma];
        v = vRows[chroma];
    } else if (IsVideoFormat(format)) {
        std::uint8_t const* pair = memory + static_cast<std::size_t>(y) * pitch + (x & ~1u) * 2;
        bool const yuy2 = format == D3DFMT_YUY2;
        luma = pair[(yuy2 ? 0 : 1) + (x & 1) * 2];
        u = pair[yuy2 ? 1 : 0];
        v = pair[yuy2 ? 3 : 2];
    } else {
        return false;
    }
    // Video range: 1.164, 1.596, 0.391, 0.813 and 2.018 in 2^14 fixed point, truncated.
    int const l = 19070 * (luma - 16);
    auto clamp = [](int value) { return static_cast<std::uint32_t>(value < 0 ? 0 : value > 255 ? 255 : value); };
    std::uint32_t const r = clamp((l + 26148 * (v - 128)) / 16384);
    std::uint32_t const g = clamp((l - 6406 * (u - 128) - 13320 * (v - 128)) / 16384);
    std::uint32_t const b = clamp((l + 33062 * (u - 128)) / 16384);
    *argb = 0xFF000000u | r << 16 | g << 8 | b;
    return true;
}
// FormatOffered's usage for an off-screen plain surface, the one place video formats go.
inline constexpr DWORD kVideoSurfaceUsage = 0x80000000u;

// ---------------------------------------------------------------- OpenGL context
// One per device; resources keep it alive until the last of them is gone.
// On a window that can hold OpenGL (a real display), the context is the
// window's own and owns the window's picture while it lives: presents and GDI
// blits into that window go through it, with no read-back (D3D9Window_gl.cpp).
// Elsewhere (EGL without a display: tests, benchmarks) frames are read back
// and copied into the window's surface.
class GlContext final : public WindowPictureOwner {
public:
    static std::shared_ptr<GlContext> Create();
    // Null when the window cannot hold a 4.5 core context.
    static std::shared_ptr<GlContext> CreateOnWindow(HWND window);
    ~GlContext();
    void MakeCurrent();
    bool OnWindow() const { return window_ != nullptr; }
    // Copies a rectangle of a framebuffer (rows top-down) into the client
    // rectangle `dest` of the window, stretching by nearest pixel, and shows it.
    void Show(GLuint sourceFbo, RECT const& source, RECT const& dest, bool mirrorX = false, bool mirrorY = false);
    // Pixels (0x00RRGGBB, rows `pitch` bytes apart) shown the same way.
    void ShowPixels(RECT const& dest, std::uint32_t const* pixels, int pitch, RECT const& source, bool mirrorX,
                    bool mirrorY) override;
    // The window's picture as last shown (0x00RRGGBB, rows top-down); with
    // null pixels only the size.
    bool ReadShown(int* width, int* height, std::uint32_t* pixels, int capacity) override;
    GlContext(GlContext const&) = delete;
    GlContext& operator=(GlContext const&) = delete;

    // State that draws, clears, copies and presents all set, kept as the
    // context holds it so that each call issues only what differs (a change
    // makes the driver revalidate and copy its state at the next draw).
    void BindDrawFramebuffer(GLuint framebuffer);
    void ScissorTest(bool on);
    void Scissor(GLint x, GLint y, GLsizei width, GLsizei height);
    void ColorMask(DWORD mask);  // D3DCOLORWRITEENABLE bits: red 1, green 2, blue 4, alpha 8
    void DepthMask(bool on);
    void StencilMask(GLuint mask);
    void BindVertexArray(GLuint vertexArray);
    // Before deleting objects that may be bound: a name OpenGL makes free may
    // come back for a new object that is not bound.
    void DeleteFramebuffers(GLsizei count, GLuint const* framebuffers);
    void DeleteVertexArrays(GLsizei count, GLuint const* vertexArrays);

private:
    GlContext() = default;
    void Release();
    bool WindowAlive() const;
    // A fresh context's values; the scissor box is unknown until first set.
    struct Applied {
        GLuint drawFramebuffer = 0;
        bool scissorTest = false;
        bool scissorKnown = false;
        GLint scissor[4] = {};
        DWORD colorMask = 0xF;
        bool depthMask = true;
        GLuint stencilMask = ~0u;
        GLuint vertexArray = 0;
    };
    Applied applied_;
    void* context_ = nullptr;        // EGL context
    void* window_ = nullptr;         // SDL window
    HWND hwnd_ = nullptr;
    std::uint32_t windowId_ = 0;     // SDL's id: tells whether the window still exists
    void* windowContext_ = nullptr;  // SDL's context on it
    GLuint imageTexture_ = 0, imageFbo_ = 0, uploadTexture_ = 0, uploadFbo_ = 0;
    int imageWidth_ = 0, imageHeight_ = 0;
};

// Mesa's software rasteriser keeps each frame's scene (a copy of the draw
// state for every draw, tens of megabytes a frame) in 64 KB blocks that it
// frees when the frame is done. With glibc's default thresholds the top of
// the heap then goes back to the kernel after every frame and is faulted in
// again on the next, thousands of page faults a frame: once a context is
// made, freed memory is kept in the process. Once per process.
void KeepDriverMemory();
// OpenGL's renderer string (GL_RENDERER) for a context made without a window,
// asked once; empty when no context can be made.
std::string const& GlRendererName();

// ---------------------------------------------------------------- capabilities
// What the adapter reports and offers. The Direct3D object answers from the
// adapter's; each device keeps its own copy, taken when it is made and set
// again with the adapter's (the test side's profile sets them).
// The meaning of each field is given with the profile (Direct3D9TestHooks.h).
struct Capabilities {
    DWORD vertexShaderVersion = 0;
    DWORD pixelShaderVersion = 0;
    bool blendOp = false;
    bool tssArgTemp = false;
    DWORD maxTextureWidth = 0;
    DWORD maxTextureHeight = 0;
    bool pow2Only = false;
    bool nonPow2Conditional = false;
    DWORD simultaneousRenderTargets = 0;
    DWORD maxMultiSampleType = 0;
    DWORD maxPrimitiveCount = 0;
    DWORD maxVertexIndex = 0;
    bool r5g6b5DisplayModes = false;
    std::vector<D3DFORMAT> missingFormats;
    std::vector<D3DFORMAT> missingRenderTargetFormats;
};
// Those a profile describes; the adapter starts with the default profile's.
Capabilities CapabilitiesOf(Direct3D9TestProfile const& profile);
Capabilities const& AdapterCapabilities();
// The adapter's from now on, and every live device's copy (D3D9Device.cpp).
void SetCapabilities(Capabilities const& capabilities);
void SetDeviceCapabilities(Capabilities const& capabilities);

// ---------------------------------------------------------- simulated conditions
// The conditions the stand-in runs under, which its own roads read: the device
// profile, steps made to fail, the devices' lost state and the display's
// vertical blank periods under a hand-moved clock. They start as a healthy
// device of the default profile; only the test side (Direct3D9TestSide.cpp)
// sets them, and the roads that read them count their calls and blank waits.
struct StepFailure {
    int remaining = 0;  // -1: always
    HRESULT result = D3DERR_NOTAVAILABLE;
    int calls = 0;
};

struct SimulatedConditions {
    Direct3D9TestProfile profile;
    StepFailure steps[static_cast<int>(D3D9Step::Count)];
    HRESULT lostState = D3D_OK;
    std::vector<LONGLONG> blankPeriods{16667, 16667, 16666};
    std::size_t blankIndex = 0;
    LONGLONG lastBlank = 0;  // manual clock: microseconds of the last blank
    int blankWaits = 0;
    int monitorFrequency = -1;  // -1: the display's own; 0: the display tells none; else this rate (Hz)
    std::string renderer;       // the OpenGL renderer the road choice reads; empty: OpenGL's own
};
SimulatedConditions& Conditions();  // D3D9Support.cpp
// The refresh rate the display reports (Hz): the video driver's, else the
// 60 Hz the blanks keep; 0 when the test side says it reports none
// (D3D9Object.cpp).
int MonitorFrequency();
// Counts the call; D3D_OK or the injected failure.
HRESULT StepResult(D3D9Step step);
extern std::atomic<int> liveObjects;
// Bytes of pixels the layer holds in memory (stores' copies, staging and
// system-memory textures).
extern std::atomic<long long> storeBytes;
// The most storeBytes reached since the test side last asked.
extern std::atomic<long long> storePeakBytes;
// Adds to storeBytes (a negative count takes away), keeping the peak.
void CountStoreBytes(long long bytes);
// Bytes of the GL textures of the layer's texture objects.
extern std::atomic<long long> glTextureBytes;
// The thread that made the newest device; a call of this layer made on any
// other thread is counted for the tests.
void SetDeviceThread();
void NoteCallThread();
extern std::atomic<int> OffThreadCalls;

// What the test side reads of a device (D3D9Device.cpp, D3D9Resources.cpp):
// the recorded calls and user draws, the frames presented, a texture level's
// bytes and pitch.
std::vector<std::string> DeviceCallLog(IDirect3DDevice9* device);
void ClearDeviceCallLog(IDirect3DDevice9* device);
std::vector<Direct3D9UserDraw> RecentUserDraws(IDirect3DDevice9* device);
int PresentedFrames(IDirect3DDevice9* device);
bool ReadTextureLevel(IDirect3DBaseTexture9* texture, UINT face, UINT level, std::vector<std::uint8_t>* bytes, UINT* pitch);

// The platform's counting and interface answers, with what this layer adds:
// the live count lets tests see that nothing was left behind, and releases
// are checked for the device's thread.
template <class Interface>
class Com : public ComObject<Interface> {
public:
    Com() { ++liveObjects; }
    ULONG Release() override
    {
        NoteCallThread();
        return ComObject<Interface>::Release();
    }

protected:
    ~Com() override { --liveObjects; }
    HRESULT Answer(IID const& iid, void** object, std::initializer_list<IID const*> ids)
    {
        return ComObject<Interface>::Answer(iid, object, ids, E_INVALIDARG);
    }
};


// Microseconds of the performance counter.
LONGLONG NowMicroseconds();

}  // namespace platform::d3d9

namespace platform::d3d9 {
// Waits for the next vertical blank of the 60 Hz clock (advancing the manual
// clock when it is on); returns the time of that blank in microseconds.
LONGLONG WaitForBlank();
}  // namespace platform::d3d9

namespace platform::d3d9 {
// Makes a device for a Direct3D object (which it keeps referenced).
HRESULT NewDevice(IDirect3D9* owner, bool extended, HWND focusWindow, DWORD behaviorFlags,
                  D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9Ex** device);
// Adapter facts shared by the Direct3D object and the device.
void FillCaps(D3DCAPS9* caps, Capabilities const& capabilities);
D3DFORMAT DesktopFormat();
bool FormatOffered(D3DFORMAT format, DWORD usage, Capabilities const& capabilities);
}  // namespace platform::d3d9
