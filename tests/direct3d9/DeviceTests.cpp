// The Direct3D object, device creation and its failure roads, surfaces,
// clears, copies, presenting, and the lost device.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Direct3D9TestSupport.h"
#include "Modules/ModulesTestHooks.h"
#include "Direct3D9/Direct3D9TestHooks.h"
#include "ScopedVariable.h"

namespace d3dtest {
namespace {

// Both backings: OpenGL and the recording device (memory only).
class BackedTest : public D3DTest, public ::testing::WithParamInterface<bool> {
protected:
    // The parameter picks the backing: true draws through OpenGL, false keeps everything in the
    // recording device's memory. The profile has to be in place before the test body makes its
    // device, and a test that sets a profile of its own would replace this choice.
    void SetUp() override
    {
        D3DTest::SetUp();
        Direct3D9TestProfile profile;
        profile.rasterise = GetParam();
        TestSetDirect3D9Profile(profile);
    }
};

TEST_F(D3DTest, LibraryOffersBothCreatorsAndCanBeMadeAbsent)
{
    HMODULE library = LoadLibraryA("d3d9.dll");
    ASSERT_NE(library, nullptr);
    // The creators are reached by name through GetProcAddress, so their types rest on the cast
    // alone and must match the exported signatures.
    auto createEx = reinterpret_cast<PFN_Direct3DCreate9Ex>(GetProcAddress(library, "Direct3DCreate9Ex"));
    ASSERT_NE(createEx, nullptr);
    IDirect3D9Ex* ex = nullptr;
    ASSERT_EQ(createEx(D3D_SDK_VERSION, &ex), D3D_OK);
    void* plain = nullptr;
    // A successful QueryInterface adds a reference, so the pointer it gives and the original are
    // each released once.
    EXPECT_EQ(ex->QueryInterface(IID_IDirect3D9Ex, &plain), S_OK);
    static_cast<IUnknown*>(plain)->Release();
    ex->Release();
    // A version other than D3D_SDK_VERSION is refused before any object is made.
    EXPECT_EQ(createEx(31, &ex), D3DERR_INVALIDCALL);
    FreeLibrary(library);

    // Two kinds of absence are told apart. Without the function the library still loads and only
    // the lookup gives null; without the module, loading itself fails. Callers have to check both
    // places.
    TestSetFunctionAbsent("d3d9.dll", "Direct3DCreate9Ex", true);
    library = LoadLibraryA("d3d9.dll");
    EXPECT_EQ(GetProcAddress(library, "Direct3DCreate9Ex"), nullptr);
    FreeLibrary(library);
    TestSetModuleAbsent("d3d9.dll", true);
    EXPECT_EQ(LoadLibraryA("d3d9.dll"), nullptr);
}

TEST_F(D3DTest, PlainObjectDoesNotAnswerTheExtendedInterface)
{
    IDirect3D9* direct3d = Direct3D();
    ASSERT_NE(direct3d, nullptr);
    // The pointer starts as a non-null value so that the check for null shows the refused query
    // clearing it, rather than merely leaving it as it was.
    void* ex = reinterpret_cast<void*>(1);
    EXPECT_EQ(direct3d->QueryInterface(IID_IDirect3D9Ex, &ex), E_NOINTERFACE);
    EXPECT_EQ(ex, nullptr);
    direct3d->Release();
    // Only the next creation is made to fail, and the plain creator has no HRESULT to give, so the
    // failure shows as a null pointer.
    TestFailD3D9Step(D3D9Step::Direct3DCreate9, 1);
    EXPECT_EQ(Direct3D(), nullptr);
}

// On a software rasteriser the adapter offers no hardware device (the engine
// then draws on its own), unless VUN2_ROAD says which road to take.
TEST_F(D3DTest, ASoftwareRasteriserOffersNoHardwareDeviceUnlessTheRoadIsForced)
{
    struct Case {
        char const* road;      // VUN2_ROAD ("": not set)
        char const* renderer;  // "": OpenGL's own, llvmpipe in the tests
        bool rasterise;
        bool offered;
    } const cases[] = {
        {"", "", true, false},
        {"", "llvmpipe (LLVM 15.0.6, 256 bits)", true, false},
        {"", "softpipe", true, false},
        {"", "Software Rasterizer", true, false},
        {"", "swrast", true, false},
        {"", "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", true, true},
        {"", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", true, true},
        {"", "llvmpipe (LLVM 15.0.6, 256 bits)", false, true},  // the recording device draws nothing
        {"auto", "llvmpipe (LLVM 15.0.6, 256 bits)", true, false},
        {"device", "", true, true},
        {"device", "llvmpipe (LLVM 15.0.6, 256 bits)", true, true},
        {"software", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", true, false},
        {"software", "llvmpipe (LLVM 15.0.6, 256 bits)", false, false},
    };
    HMODULE library = LoadLibraryA("d3d9.dll");
    ASSERT_NE(library, nullptr);
    auto create = reinterpret_cast<PFN_Direct3DCreate9>(GetProcAddress(library, "Direct3DCreate9"));
    auto createEx = reinterpret_cast<PFN_Direct3DCreate9Ex>(GetProcAddress(library, "Direct3DCreate9Ex"));
    // The renderer string decides unless the road is forced. The AMD name also contains LLVM, so
    // that word alone must not mark a software rasteriser. With rasterise false the same llvmpipe
    // name is accepted, yet the software road refuses even then.
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.road) + " / " + c.renderer + (c.rasterise ? "" : " / recording"));
        vun2test::ScopedVariable road("VUN2_ROAD", c.road);
        Direct3D9TestProfile profile;
        profile.rasterise = c.rasterise;
        // Profile, renderer name and variable must all be set before the creators run, since the
        // offer is decided when an object is asked for.
        TestSetDirect3D9Profile(profile);
        TestSetGlRenderer(c.renderer);
        IDirect3D9* plain = create(D3D_SDK_VERSION);
        EXPECT_EQ(plain != nullptr, c.offered);
        IDirect3D9Ex* ex = nullptr;
        // Both creators have to agree: where the plain one gives null, the extended one gives
        // D3DERR_NOTAVAILABLE and leaves its pointer null.
        EXPECT_EQ(createEx(D3D_SDK_VERSION, &ex), c.offered ? D3D_OK : D3DERR_NOTAVAILABLE);
        EXPECT_EQ(ex != nullptr, c.offered);
        if (plain != nullptr) {
            plain->Release();
        }
        if (ex != nullptr) {
            ex->Release();
        }
    }
    FreeLibrary(library);
    // Counts the objects left over after all cases, so a refused creation that kept a half-made
    // object would show here.
    EXPECT_EQ(TestLiveDirect3DObjects(), 0);
}

TEST_F(D3DTest, CapsFollowTheProfile)
{
    struct Case {
        DWORD vs, ps;
        bool blendOp, argTemp;
        DWORD maxWidth;
    } const cases[] = {
        {D3DVS_VERSION(3, 0), D3DPS_VERSION(3, 0), true, true, 8192},
        {D3DVS_VERSION(0, 0), D3DPS_VERSION(0, 0), false, false, 0},
        {D3DVS_VERSION(2, 0), D3DPS_VERSION(1, 4), true, false, 2048},
    };
    for (auto const& c : cases) {
        Direct3D9TestProfile profile;
        profile.vertexShaderVersion = c.vs;
        profile.pixelShaderVersion = c.ps;
        profile.blendOp = c.blendOp;
        profile.tssArgTemp = c.argTemp;
        profile.maxTextureWidth = c.maxWidth;
        // The profile is set before the object is made, and each case starts from a default
        // profile, so no case inherits the values of the one before.
        TestSetDirect3D9Profile(profile);
        IDirect3D9* direct3d = Direct3D();
        D3DCAPS9 caps{};
        ASSERT_EQ(direct3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps), D3D_OK);
        EXPECT_EQ(caps.VertexShaderVersion, c.vs);
        EXPECT_EQ(caps.PixelShaderVersion, c.ps);
        EXPECT_EQ((caps.PrimitiveMiscCaps & D3DPMISCCAPS_BLENDOP) != 0, c.blendOp);
        EXPECT_EQ((caps.PrimitiveMiscCaps & D3DPMISCCAPS_TSSARGTEMP) != 0, c.argTemp);
        EXPECT_EQ(caps.MaxTextureWidth, c.maxWidth);
        // The version word is never zero, because D3DVS_VERSION(0, 0) is 0xFFFE0000; only its low
        // 16 bits tell whether there are vertex shaders. For 3.0 they are 0x0300, and hardware
        // transform is then expected.
        EXPECT_EQ((caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0, (c.vs & 0xFFFF) != 0);
        direct3d->Release();
    }
}

TEST_F(D3DTest, AdapterReportsTheDesktopAndItsModes)
{
    IDirect3D9* direct3d = Direct3D();
    D3DDISPLAYMODE mode{};
    ASSERT_EQ(direct3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode), D3D_OK);
    // These are the size and format the test display is expected to have; another desktop size
    // would fail here.
    EXPECT_EQ(mode.Width, 1280u);
    EXPECT_EQ(mode.Height, 1024u);
    EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
    UINT count32 = direct3d->GetAdapterModeCount(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8);
    EXPECT_GT(count32, 0u);
    // Kept for the second half, where the same number of modes must turn up under the other 16-bit
    // format.
    UINT count565 = direct3d->GetAdapterModeCount(D3DADAPTER_DEFAULT, D3DFMT_R5G6B5);
    EXPECT_EQ(direct3d->GetAdapterModeCount(D3DADAPTER_DEFAULT, D3DFMT_X1R5G5B5), 0u);
    direct3d->Release();

    // An adapter without R5G6B5 modes offers its 16-bit modes as X1R5G5B5.
    Direct3D9TestProfile profile;
    profile.r5g6b5DisplayModes = false;
    TestSetDirect3D9Profile(profile);
    direct3d = Direct3D();
    EXPECT_EQ(direct3d->GetAdapterModeCount(D3DADAPTER_DEFAULT, D3DFMT_R5G6B5), 0u);
    // The modes are renamed, not lost: the count has to equal the one R5G6B5 had before, while
    // R5G6B5 itself now reports none.
    EXPECT_EQ(direct3d->GetAdapterModeCount(D3DADAPTER_DEFAULT, D3DFMT_X1R5G5B5), count565);
    direct3d->Release();
}

TEST_F(D3DTest, FormatChecksAndMissingFormats)
{
    // The two lists act separately. A4R4G4B4 is gone altogether, while A16B16G16R16F is refused
    // only as a render target and still works as a plain texture.
    Direct3D9TestProfile profile;
    profile.missingFormats = {D3DFMT_A4R4G4B4};
    profile.missingRenderTargetFormats = {D3DFMT_A16B16G16R16F};
    TestSetDirect3D9Profile(profile);
    IDirect3D9* direct3d = Direct3D();
    struct Case {
        DWORD usage;
        D3DRESOURCETYPE type;
        D3DFORMAT format;
        HRESULT expected;
    } const cases[] = {
        {0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, D3D_OK},
        {0, D3DRTYPE_TEXTURE, D3DFMT_DXT1, D3D_OK},
        {0, D3DRTYPE_TEXTURE, D3DFMT_A4R4G4B4, D3DERR_NOTAVAILABLE},
        {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_X8R8G8B8, D3D_OK},
        {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_DXT5, D3DERR_NOTAVAILABLE},
        {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_A16B16G16R16F, D3DERR_NOTAVAILABLE},
        {0, D3DRTYPE_TEXTURE, D3DFMT_A16B16G16R16F, D3D_OK},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24X8, D3D_OK},
        {0, D3DRTYPE_TEXTURE, static_cast<D3DFORMAT>(999), D3DERR_NOTAVAILABLE},
    };
    // Usage matters as much as format: DXT5 is a valid texture format but cannot be drawn into.
    // The value 999 is in the table to show that an unknown format gets an ordinary refusal.
    for (auto const& c : cases) {
        EXPECT_EQ(direct3d->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, c.usage, c.type, c.format),
                  c.expected)
            << c.format;
    }
    EXPECT_EQ(direct3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D16), D3D_OK);
    // A colour format in the place of the depth format is turned down, though it is valid as a
    // target.
    EXPECT_EQ(direct3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8),
              D3DERR_NOTAVAILABLE);
    DWORD levels = 0;
    // No multisampling counts as a type of its own with one quality level. Two samples are refused
    // because the default profile offers none.
    EXPECT_EQ(direct3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE_, 0, &levels), D3D_OK);
    EXPECT_EQ(levels, 1u);
    EXPECT_EQ(direct3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE_, 2, &levels), D3DERR_NOTAVAILABLE);
    direct3d->Release();
}

// The software rasteriser frees each frame's scene, 64 KB blocks adding up
// to tens of megabytes, when the frame is done; once a device is up that
// memory stays in the process instead of being faulted in again every frame.
TEST_F(D3DTest, AFramesWorthOfFreedDriverBlocksStaysInTheProcess)
{
    // The device has to exist before the blocks are freed, since making it is what sets how the
    // heap keeps its memory.
    IDirect3DDevice9* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    // More than glibc's own largest trim threshold (64 MB), at the heap's top.
    std::vector<void*> blocks(1600);
    // 1600 blocks of 64 KB come to 100 MB. Each is small enough to come from the heap by default
    // instead of from a mapping of its own, which would go back to the system whatever the trim
    // setting.
    for (void*& block : blocks) {
        block = std::malloc(64 << 10);
        ASSERT_NE(block, nullptr);
    }
    // sbrk(0) moves nothing and only tells where the heap ends now, with all blocks in use.
    void* const top = ::sbrk(0);
    // Freed from the last to the first, so the free space at the heap's top grows with each step.
    // That is the case in which glibc would lower the end of the heap; an unchanged end shows that
    // it did not.
    for (auto block = blocks.rbegin(); block != blocks.rend(); ++block) {
        std::free(*block);
    }
    EXPECT_EQ(::sbrk(0), top);
    EXPECT_EQ(device->Release(), 0u);
}

TEST_P(BackedTest, WindowedDeviceForTheGamesScreen)
{
    IDirect3DDevice9* device = MakeDevice(800, 600);
    ASSERT_NE(device, nullptr);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DSURFACE_DESC desc{};
    back->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 800u);
    EXPECT_EQ(desc.Height, 600u);
    EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    IDirect3DSwapChain9* chain = nullptr;
    ASSERT_EQ(device->GetSwapChain(0, &chain), D3D_OK);
    IDirect3DSurface9* chainBack = nullptr;
    chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &chainBack);
    // The device and its swap chain must hand out the very same surface object, not two that
    // describe one buffer.
    EXPECT_EQ(chainBack, back);
    Drop(chainBack);
    Drop(chain);
    Drop(back);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    // A count of zero is reached only because every surface and chain obtained above was dropped
    // first.
    EXPECT_EQ(device->Release(), 0u);
}

TEST_F(D3DTest, CreationRefusals)
{
    IDirect3D9* direct3d = Direct3D();
    IDirect3DDevice9* device = nullptr;
    // Takes the parameters by value, as CreateDevice receives a pointer to them and may write to
    // them; each attempt so starts from what the caller gave. Whatever device was made is dropped
    // at once, so that a full-screen one does not hold the display during the next attempt.
    auto attempt = [&](D3DPRESENT_PARAMETERS p, DWORD flags) {
        HRESULT hr = direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window_, flags, &p, &device);
        Drop(device);
        return hr;
    };
    auto fullScreen = [&](UINT w, UINT h, D3DFORMAT f, UINT rate) {
        D3DPRESENT_PARAMETERS p = Windowed(w, h, f);
        p.Windowed = FALSE_;
        p.FullScreen_RefreshRateInHz = rate;
        return p;
    };
    DWORD const software = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    // The first two succeed, one with a rate the mode has and one with 0, which asks for no
    // particular rate. The refusals that follow each change one thing: the width, the rate or the
    // format.
    EXPECT_EQ(attempt(fullScreen(800, 600, D3DFMT_X8R8G8B8, 60), software), D3D_OK);
    EXPECT_EQ(attempt(fullScreen(800, 600, D3DFMT_R5G6B5, 0), software), D3D_OK);
    // No such display mode, refresh rate or display format.
    EXPECT_EQ(attempt(fullScreen(801, 600, D3DFMT_X8R8G8B8, 0), software), D3DERR_INVALIDCALL);
    EXPECT_EQ(attempt(fullScreen(800, 600, D3DFMT_X8R8G8B8, 59), software), D3DERR_INVALIDCALL);
    EXPECT_EQ(attempt(fullScreen(800, 600, D3DFMT_A4R4G4B4, 0), software), D3DERR_INVALIDCALL);
    // Exactly one kind of vertex processing.
    EXPECT_EQ(attempt(Windowed(64, 48), 0), D3DERR_INVALIDCALL);
    // No vertex processing flag is refused, and so are two at once.
    EXPECT_EQ(attempt(Windowed(64, 48), software | D3DCREATE_MIXED_VERTEXPROCESSING), D3DERR_INVALIDCALL);
    D3DPRESENT_PARAMETERS noWindow = Windowed(64, 48);
    // Either the device window or the focus window would do, so both have to be null for this
    // refusal.
    noWindow.hDeviceWindow = nullptr;
    EXPECT_EQ(direct3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, software, &noWindow, &device), D3DERR_INVALIDCALL);
    // A fixed-function adapter has no hardware vertex processing.
    Direct3D9TestProfile profile;
    profile.vertexShaderVersion = 0;
    profile.pixelShaderVersion = 0;
    // The Direct3D object was made before this profile was set, so the attempts below also show
    // that the profile is looked at when a device is created. Mixed processing is then refused as
    // not available, while software processing still works.
    TestSetDirect3D9Profile(profile);
    EXPECT_EQ(attempt(Windowed(64, 48), D3DCREATE_MIXED_VERTEXPROCESSING), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(attempt(Windowed(64, 48), software), D3D_OK);
    direct3d->Release();
}

// A full-screen device holds the display in its own mode while it lives.
TEST_F(D3DTest, AFullScreenDeviceTakesTheDisplayModeUntilReleased)
{
    IDirect3D9* direct3d = Direct3D();
    int const desktopWidth = GetSystemMetrics(SM_CXSCREEN);
    int const desktopHeight = GetSystemMetrics(SM_CYSCREEN);
    // If the desktop were already 640 wide, the checks below could not tell a changed mode from an
    // unchanged one.
    ASSERT_NE(desktopWidth, 640);
    D3DPRESENT_PARAMETERS p = Windowed(640, 480);
    p.Windowed = FALSE_;
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window_, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p,
                                     &device),
              D3D_OK);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 480);
    // The release must be the last one, shown by the zero, because the desktop's size is expected
    // back as soon as the device is gone.
    EXPECT_EQ(device->Release(), 0u);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), desktopWidth);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), desktopHeight);
    direct3d->Release();
}

TEST_F(D3DTest, InjectedFailuresAndTheCreationHook)
{
    HMODULE library = LoadLibraryA("d3d9.dll");
    auto createEx = reinterpret_cast<PFN_Direct3DCreate9Ex>(GetProcAddress(library, "Direct3DCreate9Ex"));
    IDirect3D9Ex* ex = nullptr;
    // The injected failure is spent on one call: the first creation is refused and the same call
    // right after it succeeds.
    TestFailD3D9Step(D3D9Step::Direct3DCreate9Ex, 1);
    EXPECT_EQ(createEx(D3D_SDK_VERSION, &ex), D3DERR_NOTAVAILABLE);
    ASSERT_EQ(createEx(D3D_SDK_VERSION, &ex), D3D_OK);
    // The module handle is given back here while the object made through it is still used to the
    // end of the test.
    FreeLibrary(library);

    D3DPRESENT_PARAMETERS p = Windowed(64, 48);
    IDirect3DDevice9Ex* device = nullptr;
    // A failed creation must leave the device pointer null, and the next attempt with the same
    // parameters must work.
    TestFailD3D9Step(D3D9Step::CreateDeviceEx, 1);
    EXPECT_EQ(ex->CreateDeviceEx(0, D3DDEVTYPE_HAL, window_, D3DCREATE_MIXED_VERTEXPROCESSING, &p, nullptr, &device),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(device, nullptr);
    ASSERT_EQ(ex->CreateDeviceEx(0, D3DDEVTYPE_HAL, window_, D3DCREATE_MIXED_VERTEXPROCESSING, &p, nullptr, &device), D3D_OK);
    // The count takes in the attempt that was made to fail as well as the one that succeeded.
    EXPECT_EQ(TestD3D9StepCalls(D3D9Step::CreateDeviceEx), 2);
    // No managed pool on the extended device.
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3DERR_INVALIDCALL);
    UINT latency = 0;
    EXPECT_EQ(device->SetMaximumFrameLatency(1), D3D_OK);
    device->GetMaximumFrameLatency(&latency);
    EXPECT_EQ(latency, 1u);
    Drop(device);

    // The hook sees the parameters and the vertex processing of each attempt.
    Direct3D9TestProfile profile;
    std::vector<DWORD> seen;
    // The hook's answer decides the attempt. It refuses a 64 wide device with mixed processing, so
    // the first call below fails, while the second, with software processing, gets D3D_OK. It
    // writes into the local vector by reference, which therefore has to outlive both calls.
    profile.deviceCreation = [&seen](D3DPRESENT_PARAMETERS const& parameters, DWORD flags, bool extended) {
        seen.push_back(flags);
        EXPECT_TRUE(extended);
        return parameters.BackBufferWidth == 64 && (flags & D3DCREATE_MIXED_VERTEXPROCESSING) != 0 ? D3DERR_NOTAVAILABLE : D3D_OK;
    };
    TestSetDirect3D9Profile(profile);
    EXPECT_NE(ex->CreateDeviceEx(0, D3DDEVTYPE_HAL, window_, D3DCREATE_MIXED_VERTEXPROCESSING, &p, nullptr, &device), D3D_OK);
    EXPECT_EQ(ex->CreateDeviceEx(0, D3DDEVTYPE_HAL, window_, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, nullptr, &device), D3D_OK);
    // The order is checked too: the refused attempt is seen first, then the accepted one, and
    // neither is seen twice.
    EXPECT_EQ(seen, (std::vector<DWORD>{D3DCREATE_MIXED_VERTEXPROCESSING, D3DCREATE_SOFTWARE_VERTEXPROCESSING}));
    Drop(device);
    ex->Release();
}

TEST_F(D3DTest, ResourceCreationStepsFailOnRequest)
{
    IDirect3DDevice9* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    IDirect3DTexture9* texture = nullptr;
    IDirect3DSurface9* surface = nullptr;
    IDirect3DVertexBuffer9* vertices = nullptr;
    // The error given here is the one the call must return. The steps below name none, and their
    // calls are expected to answer D3DERR_NOTAVAILABLE.
    TestFailD3D9Step(D3D9Step::CreateTexture, 1, D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr), D3DERR_OUTOFVIDEOMEMORY);
    // Callers can go by the pointer as well as by the result, since a refused creation leaves no
    // texture behind.
    EXPECT_EQ(texture, nullptr);
    TestFailD3D9Step(D3D9Step::CreateRenderTarget, 1);
    EXPECT_EQ(device->CreateRenderTarget(16, 16, D3DFMT_X8R8G8B8, 0, 0, FALSE_, &surface, nullptr), D3DERR_NOTAVAILABLE);
    TestFailD3D9Step(D3D9Step::CreateVertexBuffer, 1);
    EXPECT_EQ(device->CreateVertexBuffer(64, 0, 0, D3DPOOL_DEFAULT, &vertices, nullptr), D3DERR_NOTAVAILABLE);
    TestFailD3D9Step(D3D9Step::GetSwapChain, 1);
    IDirect3DSwapChain9* chain = nullptr;
    // Failing this step leaves the device itself usable: the texture creation that follows works.
    EXPECT_EQ(device->GetSwapChain(0, &chain), D3DERR_NOTAVAILABLE);
    // And succeed afterwards.
    ASSERT_EQ(device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr), D3D_OK);
    Drop(texture);
    device->Release();
}

TEST_P(BackedTest, ClearFollowsTheViewportAndRectangles)
{
    IDirect3DDevice9* device = MakeDevice(8, 6);
    ASSERT_NE(device, nullptr);
    IDirect3DSurface9* back = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    // Done before the viewport is set, so this clear reaches the whole target and gives the
    // background the later check relies on.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0), D3D_OK);
    // Starts at (2, 1) and is 4 wide and 3 high, so it covers columns 2 to 5 and rows 1 to 3 of
    // the 8 x 6 target.
    D3DVIEWPORT9 viewport{2, 1, 4, 3, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&viewport), D3D_OK);
    D3DRECT rect{0, 0, 3, 6};  // cut to x 2..3, y 1..4 by the viewport
    ASSERT_EQ(device->Clear(1, &rect, D3DCLEAR_TARGET, 0xFFFF8000, 1.0f, 0), D3D_OK);
    auto pixels = ReadTarget(device, back);
    ASSERT_EQ(pixels.size(), 48u);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Only column 2 lies both in the rectangle, which covers columns 0 to 2, and in the
            // viewport. Expected values leave out the top byte, since the target's format has no
            // alpha.
            bool inside = x == 2 && y >= 1 && y <= 3;
            EXPECT_EQ(pixels[static_cast<std::size_t>(y * 8 + x)], inside ? 0xFF8000u : 0x102030u) << x << "," << y;
        }
    }
    // A viewport outside the target and a depth clear without a depth surface are refused.
    D3DVIEWPORT9 outside{6, 0, 4, 3, 0.0f, 1.0f};
    // Starting at column 6 and 4 wide, it would end at column 10 of a target that has 8.
    EXPECT_EQ(device->SetViewport(&outside), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    IDirect3DSurface9* depth = nullptr;
    // The depth surface is larger than the target, 16 x 8 against 8 x 6, and is still accepted for
    // clearing.
    ASSERT_EQ(device->CreateDepthStencilSurface(16, 8, D3DFMT_D16, 0, 0, TRUE_, &depth, nullptr), D3D_OK);
    device->SetDepthStencilSurface(depth);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    // D16 has no stencil bits, so a stencil clear is refused even with a depth surface bound.
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    // Unbound first, so that dropping the test's reference leaves no other use of the surface.
    device->SetDepthStencilSurface(nullptr);
    Drop(depth);
    Drop(back);
    device->Release();
}

TEST_P(BackedTest, SixteenBitBackBufferClears)
{
    IDirect3DDevice9* device = MakeDevice(4, 4, D3DFMT_R5G6B5);
    ASSERT_NE(device, nullptr);
    IDirect3DSurface9* back = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    auto pixels = ReadTarget(device, back);
    ASSERT_FALSE(pixels.empty());
    // The read-back keeps the target's own format: full red in 5-6-5 is 0xF800, not 0xFF0000.
    // Index 5 is the pixel (1, 1) of the 4 wide target.
    EXPECT_EQ(pixels[5], 0xF800u);
    Drop(back);
    device->Release();
}

TEST_P(BackedTest, LocksGiveTheRealPitchAndKeepWhatWasWritten)
{
    IDirect3DDevice9* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    IDirect3DSurface9* system = nullptr;
    // An odd width makes a wrong assumption about the pitch show: 33 pixels need 132 bytes, and
    // rows may be longer than that.
    ASSERT_EQ(device->CreateOffscreenPlainSurface(33, 5, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &system, nullptr), D3D_OK);
    D3DLOCKED_RECT locked{};
    // Covers columns 1 to 3 and rows 2 and 3. The locked pointer starts at the rectangle's corner,
    // not at the surface's.
    RECT part{1, 2, 4, 4};
    ASSERT_EQ(system->LockRect(&locked, &part, 0), D3D_OK);
    EXPECT_GE(locked.Pitch, 33 * 4);
    EXPECT_EQ(locked.Pitch % 4, 0);
    EXPECT_EQ(system->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);  // already locked
    static_cast<std::uint32_t*>(locked.pBits)[0] = 0x11223344;
    // Goes down one row by the reported pitch and right by two pixels, which from the corner (1,
    // 2) is the pixel (3, 3).
    static_cast<std::uint32_t*>(static_cast<void*>(static_cast<std::uint8_t*>(locked.pBits) + locked.Pitch))[2] = 0x55667788;
    system->UnlockRect();
    // Locks and unlocks have to pair up: a second unlock is refused just as a second lock was.
    EXPECT_EQ(system->UnlockRect(), D3DERR_INVALIDCALL);

    // Through a default-pool render target and back.
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(33, 5, D3DFMT_A8R8G8B8, 0, 0, FALSE_, &target, nullptr), D3D_OK);
    EXPECT_EQ(target->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);  // not lockable
    // The target cannot be locked, so its pixels go in with UpdateSurface and come out with
    // GetRenderTargetData into a second surface. Reading the first surface again would prove
    // nothing about the target.
    ASSERT_EQ(device->UpdateSurface(system, nullptr, target, nullptr), D3D_OK);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(33, 5, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &back, nullptr), D3D_OK);
    ASSERT_EQ(device->GetRenderTargetData(target, back), D3D_OK);
    ASSERT_EQ(back->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Reads through the current lock, so it may be called only between LockRect and UnlockRect.
    // Copying the bytes avoids any question of alignment.
    auto pixel = [&](int x, int y) {
        std::uint32_t v;
        std::memcpy(&v, static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
        return v;
    };
    EXPECT_EQ(pixel(1, 2), 0x11223344u);
    EXPECT_EQ(pixel(3, 3), 0x55667788u);
    // Nothing was written at (0, 0), so a zero shows that a new system-memory surface starts
    // cleared and that the locks did not shift the rows.
    EXPECT_EQ(pixel(0, 0), 0u);
    back->UnlockRect();
    // Copies between pools and sizes that do not fit are refused.
    EXPECT_EQ(device->UpdateSurface(target, nullptr, system, nullptr), D3DERR_INVALIDCALL);
    IDirect3DSurface9* small = nullptr;
    // Eight columns cannot take the 33 of the target; a read-back does not scale or crop.
    device->CreateOffscreenPlainSurface(8, 5, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &small, nullptr);
    EXPECT_EQ(device->GetRenderTargetData(target, small), D3DERR_INVALIDCALL);
    Drop(small);
    Drop(back);
    Drop(target);
    Drop(system);
    device->Release();
}

TEST_P(BackedTest, StretchRectScalesAndColorFillFills)
{
    IDirect3DDevice9* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    IDirect3DSurface9* source = nullptr;
    IDirect3DSurface9* dest = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(2, 2, D3DFMT_X8R8G8B8, 0, 0, FALSE_, &source, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateRenderTarget(4, 4, D3DFMT_X8R8G8B8, 0, 0, FALSE_, &dest, nullptr), D3D_OK);
    RECT left{0, 0, 1, 2}, right{1, 0, 2, 2};
    // One column blue and one green, so the scaled picture shows which source column each pixel
    // came from.
    ASSERT_EQ(device->ColorFill(source, &left, 0xFF0000FF), D3D_OK);
    ASSERT_EQ(device->ColorFill(source, &right, 0xFF00FF00), D3D_OK);
    ASSERT_EQ(device->StretchRect(source, nullptr, dest, nullptr, D3DTEXF_NONE), D3D_OK);
    auto pixels = ReadTarget(device, dest);
    ASSERT_EQ(pixels.size(), 16u);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            // Each source column becomes two wide without filtering: columns 0 and 1 are blue, 2
            // and 3 green, with no blend between them.
            EXPECT_EQ(pixels[static_cast<std::size_t>(y * 4 + x)], x < 2 ? 0x0000FFu : 0x00FF00u) << x << "," << y;
        }
    }
    // Reaches to 3 in a surface that is 2 x 2. A source rectangle outside its surface is refused
    // rather than clipped.
    RECT outside{0, 0, 3, 3};
    EXPECT_EQ(device->StretchRect(source, &outside, dest, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL);
    // Copying a surface onto itself is refused, and below so are fills of and stretches from
    // system memory, which belong to the processor's side.
    EXPECT_EQ(device->StretchRect(source, nullptr, source, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL);
    IDirect3DSurface9* system = nullptr;
    device->CreateOffscreenPlainSurface(2, 2, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &system, nullptr);
    EXPECT_EQ(device->ColorFill(system, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->StretchRect(system, nullptr, dest, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL);
    Drop(system);
    Drop(source);
    Drop(dest);
    device->Release();
}

TEST_P(BackedTest, TexturesInTheirPools)
{
    IDirect3DDevice9* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    IDirect3DTexture9* staging = nullptr;
    IDirect3DTexture9* texture = nullptr;
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 0, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &staging, nullptr), D3D_OK);
    // Zero levels asks for the full chain: 8, 4, 2 and 1 pixels wide make four.
    EXPECT_EQ(staging->GetLevelCount(), 4u);
    ASSERT_EQ(device->CreateTexture(8, 8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr), D3D_OK);
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);  // default pool, not dynamic
    // Each level is half as high as the one before, so 8 >> level rows are filled, 8, 4, 2 and
    // then 1. The fill goes by the pitch, which covers any padding too.
    for (UINT level = 0; level < 4; ++level) {
        ASSERT_EQ(staging->LockRect(level, &locked, nullptr, D3DLOCK_DISCARD), D3D_OK);
        std::memset(locked.pBits, static_cast<int>(0x10 * (level + 1)), static_cast<std::size_t>(locked.Pitch) * (8 >> level));
        staging->UnlockRect(level);
    }
    // Uploads go one way only, from system memory to the default pool, and both textures have the
    // same four levels. The reverse is refused.
    ASSERT_EQ(device->UpdateTexture(staging, texture), D3D_OK);
    EXPECT_EQ(device->UpdateTexture(texture, staging), D3DERR_INVALIDCALL);
    // A render-target texture level: filled through StretchRect from a render target.
    IDirect3DSurface9* level0 = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &level0), D3D_OK);
    EXPECT_EQ(device->ColorFill(level0, nullptr, 0xFF445566), D3D_OK);
    auto pixels = ReadTarget(device, level0);
    ASSERT_EQ(pixels.size(), 64u);
    // The last of 64 pixels, so the fill has reached the far corner of the level.
    EXPECT_EQ(pixels[63], 0x445566u);
    // The level surface shares the texture's count.
    level0->Release();
    // The texture is still good after its level surface was released, because the test holds a
    // reference of its own.
    EXPECT_EQ(device->SetTexture(0, target), D3D_OK);
    IDirect3DBaseTexture9* bound = nullptr;
    device->GetTexture(0, &bound);
    EXPECT_EQ(bound, target);
    // GetTexture adds a reference, which has to be given back even though the pointer equals the
    // one already held.
    Drop(bound);
    // Takes the texture off the stage, so the device no longer uses it when the test drops it.
    device->SetTexture(0, nullptr);
    // Managed and block-compressed textures lock on whole blocks.
    IDirect3DTexture9* managed = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
    // DXT1 stores blocks of 4 x 4 pixels, so a left edge at 1 cuts through a block and is refused,
    // while 4 to 8 both ways is exactly the last block.
    RECT misaligned{1, 0, 4, 4}, block{4, 4, 8, 8};
    EXPECT_EQ(managed->LockRect(0, &locked, &misaligned, 0), D3DERR_INVALIDCALL);
    ASSERT_EQ(managed->LockRect(0, &locked, &block, 0), D3D_OK);
    // A block takes 8 bytes and the level is two blocks wide, so a row of blocks needs at least
    // 16.
    EXPECT_GE(locked.Pitch, 16);
    managed->UnlockRect(0);
    Drop(managed);
    Drop(target);
    Drop(texture);
    Drop(staging);
    device->Release();
}

// OpenGL holds the pixels of textures and targets no lock reaches: copies
// through them (uploads, captures, partial updates) keep nothing in memory
// beside the system-memory surfaces, and what is read back is still whole.
TEST_F(D3DTest, DeviceTexturesKeepNoCopyInMemoryAfterTransfers)
{
    IDirect3DDevice9* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    constexpr UINT Side = 256;
    constexpr long long SurfaceBytes = Side * Side * 4;
    IDirect3DTexture9* staging = nullptr;
    IDirect3DTexture9* picture = nullptr;
    IDirect3DTexture9* target = nullptr;
    IDirect3DSurface9* system = nullptr;
    // Taken after the device is made, so that whatever the device itself holds does not count in
    // the differences below.
    long long const empty = TestDirect3D9StoreBytes();
    ASSERT_EQ(device->CreateTexture(Side, Side, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &staging, nullptr),
              D3D_OK);
    ASSERT_EQ(device->CreateTexture(Side, Side, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &picture, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateTexture(Side, Side, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr),
              D3D_OK);
    ASSERT_EQ(device->CreateOffscreenPlainSurface(Side, Side, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &system, nullptr), D3D_OK);
    long long const systemOnly = TestDirect3D9StoreBytes() - empty;
    // Two surfaces of 256 x 256 x 4 = 262144 bytes: the staging texture and the plain surface. The
    // picture and the target exist by now too and must add nothing.
    EXPECT_EQ(systemOnly, 2 * SurfaceBytes);

    // A picture uploaded, a target filled on the GPU and captured, a
    // rectangle of memory put into the target: each step holds only the two
    // system-memory surfaces.
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(staging->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < Side; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch);
        std::fill(row, row + Side, 0xFF102030u);
    }
    staging->UnlockRect(0);
    // Once this upload is done the picture's pixels are with OpenGL; the store is measured again
    // after the capture below and must not have grown.
    ASSERT_EQ(device->UpdateTexture(staging, picture), D3D_OK);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &level), D3D_OK);
    ASSERT_EQ(device->ColorFill(level, nullptr, 0xFF445566), D3D_OK);
    ASSERT_EQ(device->GetRenderTargetData(level, system), D3D_OK);
    EXPECT_EQ(TestDirect3D9StoreBytes() - empty, systemOnly);
    ASSERT_EQ(system->LockRect(&locked, nullptr, 0), D3D_OK);
    // Gives a reference, so it can write as well as read. It follows the variable and not one
    // lock, which lets it serve again after the surface is locked a second time, but never while
    // it is unlocked.
    auto pixel = [&](UINT x, UINT y) -> std::uint32_t& {
        return reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch)[x];
    };
    EXPECT_EQ(pixel(Side - 1, Side - 1), 0xFF445566u);
    // Marks a single pixel of the captured copy, which the next copy moves from (0, 0) to (1, 1)
    // of the target.
    pixel(0, 0) = 0xFF00FF00u;
    system->UnlockRect();
    RECT const corner{0, 0, 1, 1};
    POINT const to{1, 1};
    ASSERT_EQ(device->UpdateSurface(system, &corner, level, &to), D3D_OK);
    EXPECT_EQ(TestDirect3D9StoreBytes() - empty, systemOnly);

    // The GPU filled the target again after the memory copy went: the next
    // capture reads it afresh, the rectangle put in included.
    RECT const band{0, 0, Side, 1};
    // Fills only row 0, leaving the pixel at (1, 1) and the rest of the target as they were.
    ASSERT_EQ(device->ColorFill(level, &band, 0xFF778899), D3D_OK);
    ASSERT_EQ(device->GetRenderTargetData(level, system), D3D_OK);
    EXPECT_EQ(TestDirect3D9StoreBytes() - empty, systemOnly);
    ASSERT_EQ(system->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Three sources meet in one capture: row 0 from the new fill, (1, 1) from memory, and (2, 2)
    // from the first fill. A stale copy would get at least one of them wrong.
    EXPECT_EQ(pixel(5, 0), 0xFF778899u);
    EXPECT_EQ(pixel(1, 1), 0xFF00FF00u);
    EXPECT_EQ(pixel(2, 2), 0xFF445566u);
    system->UnlockRect();
    std::vector<std::uint8_t> bytes;
    UINT pitch = 0;
    // The picture cannot be locked, so a test hook reads it, and its last pixel shows that the
    // upload arrived whole.
    ASSERT_TRUE(TestReadTextureLevel(picture, 0, 0, &bytes, &pitch));
    std::uint32_t last = 0;
    std::memcpy(&last, bytes.data() + (Side - 1) * pitch + (Side - 1) * 4, 4);
    EXPECT_EQ(last, 0xFF102030u);
    level->Release();
    Drop(system);
    Drop(target);
    Drop(picture);
    Drop(staging);
    // With all four resources dropped the store is back at its starting size, so none of the
    // transfers left anything behind.
    EXPECT_EQ(TestDirect3D9StoreBytes(), empty);
    device->Release();
}

// A read-back of a target goes straight into the system-memory surface: at
// no moment does the layer hold a copy of the target beside it, and the rows
// are those the target holds (pitches wider than a row, 16-bit pixels).
TEST_F(D3DTest, ReadBacksMakeNoCopyOfTheTarget)
{
    IDirect3DDevice9* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    struct Case {
        UINT width, height;
        D3DFORMAT format;
    } const cases[] = {{256, 64, D3DFMT_A8R8G8B8}, {100, 37, D3DFMT_X8R8G8B8}, {70, 9, D3DFMT_R5G6B5}};
    // The sizes make different rows: 1024 bytes, 400 bytes for 100 pixels, and 140 bytes for 70
    // pixels of two bytes.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.width);
        IDirect3DTexture9* target = nullptr;
        IDirect3DSurface9* system = nullptr;
        ASSERT_EQ(device->CreateTexture(c.width, c.height, 1, D3DUSAGE_RENDERTARGET, c.format, D3DPOOL_DEFAULT, &target, nullptr),
                  D3D_OK);
        ASSERT_EQ(device->CreateOffscreenPlainSurface(c.width, c.height, c.format, D3DPOOL_SYSTEMMEM, &system, nullptr), D3D_OK);
        IDirect3DSurface9* level = nullptr;
        ASSERT_EQ(target->GetSurfaceLevel(0, &level), D3D_OK);
        long long const held = TestDirect3D9StoreBytes();
        // The value is dropped on purpose: the call is made so that the peak compared below starts
        // from here and leaves out what earlier steps reached.
        TestDirect3D9StorePeakBytes();
        D3DCOLOR const colors[] = {0xFF445566, 0xFFC08040};
        // Two rounds with different colours, so the second capture has to replace the pixels the
        // first one left in the same surface.
        for (D3DCOLOR color : colors) {
            ASSERT_EQ(device->ColorFill(level, nullptr, color), D3D_OK);
            RECT const band{0, 1, static_cast<LONG>(c.width), 2};
            ASSERT_EQ(device->ColorFill(level, &band, 0xFF0000FF), D3D_OK);
            ASSERT_EQ(device->GetRenderTargetData(level, system), D3D_OK);
            // Compares the highest amount held, not the amount left afterwards, so even a copy
            // that is made and freed within the read-back is caught.
            EXPECT_EQ(TestDirect3D9StorePeakBytes(), held);
        }
        // What the target holds, read through a copy of its own.
        std::vector<std::uint8_t> bytes;
        UINT pitch = 0;
        ASSERT_TRUE(TestReadTextureLevel(target, 0, 0, &bytes, &pitch));
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(system->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        // Only the pixels' bytes are compared, since the two buffers may have different pitches
        // and the padding between rows is not part of the picture.
        UINT const rowBytes = c.width * (c.format == D3DFMT_R5G6B5 ? 2 : 4);
        for (UINT y = 0; y < c.height; ++y) {
            ASSERT_EQ(std::memcmp(static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch, bytes.data() + y * pitch, rowBytes),
                      0)
                << "row " << y;
        }
        std::uint8_t const* row1 = static_cast<std::uint8_t*>(locked.pBits) + locked.Pitch;
        // Both ways of reading could be upside down alike and still agree with each other, so the
        // band's place is checked on its own.
        EXPECT_NE(std::memcmp(row1, locked.pBits, rowBytes), 0);  // the band is the second row
        system->UnlockRect();
        level->Release();
        Drop(system);
        Drop(target);
    }
    device->Release();
}

TEST_P(BackedTest, CubeAndVolumeTextures)
{
    IDirect3DDevice9* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    IDirect3DVolumeTexture9* memory = nullptr;
    IDirect3DVolumeTexture9* volume = nullptr;
    ASSERT_EQ(device->CreateVolumeTexture(8, 8, 8, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &memory, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateVolumeTexture(8, 8, 8, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &volume, nullptr), D3D_OK);
    D3DLOCKED_BOX box{};
    // The order is left, top, right, bottom, front, back: all 8 x 8 x 8 of the volume.
    D3DBOX whole{0, 0, 8, 8, 0, 8};
    ASSERT_EQ(memory->LockBox(0, &box, &whole, 0), D3D_OK);
    // A slice holds eight rows, so its pitch cannot be less than eight row pitches; it may be
    // more.
    EXPECT_GE(box.SlicePitch, box.RowPitch * 8);
    memory->UnlockBox(0);
    EXPECT_EQ(device->UpdateTexture(memory, volume), D3D_OK);
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(device->CreateCubeTexture(16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &cube, nullptr), D3D_OK);
    IDirect3DSurface9* face = nullptr;
    // One face of the cube is taken as an ordinary surface, which can then be filled and read back
    // like any other target.
    ASSERT_EQ(cube->GetCubeMapSurface(3, 0, &face), D3D_OK);
    EXPECT_EQ(device->ColorFill(face, nullptr, 0xFF0000FF), D3D_OK);
    EXPECT_EQ(ReadTarget(device, face)[0], 0x0000FFu);
    Drop(face);
    Drop(cube);
    Drop(volume);
    Drop(memory);
    device->Release();
}

TEST_P(BackedTest, PresentShowsTheFrameInTheWindow)
{
    // The same size as the window, so the first present maps pixels one to one and the far corner
    // is (319, 239).
    IDirect3DDevice9* device = MakeDevice(320, 240);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF3366CC, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(WindowPixel(0, 0), 0x3366CCu);
    EXPECT_EQ(WindowPixel(319, 239), 0x3366CCu);
    // The source rectangle's top-left quarter stretched over the destination.
    D3DRECT corner{0, 0, 160, 120};
    // Changes only the top-left quarter. The window's far corner can turn green only if the next
    // present really stretches that quarter.
    device->Clear(1, &corner, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    RECT source{0, 0, 160, 120}, dest{0, 0, 320, 240};
    IDirect3DSwapChain9* chain = nullptr;
    ASSERT_EQ(device->GetSwapChain(0, &chain), D3D_OK);
    ASSERT_EQ(chain->Present(&source, &dest, nullptr, nullptr, 0), D3D_OK);
    // With 160 x 120 shown over 320 x 240, the window's last pixel comes from (159, 119), the last
    // green one.
    EXPECT_EQ(WindowPixel(319, 239), 0x00FF00u);
    Drop(chain);
    // Presents through the device and through its swap chain go into the same count.
    EXPECT_EQ(TestPresentedFrames(device), 2);
    // The back buffer keeps its contents (copy swap effect).
    IDirect3DSurface9* back = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    // Index 319 is the right end of the top row, outside the green quarter, so the colour of the
    // first clear must still be there after two presents.
    EXPECT_EQ(ReadTarget(device, back)[319], 0x3366CCu);
    Drop(back);
    // No Present inside a scene.
    device->BeginScene();
    // Refused between BeginScene and EndScene; a caller has to end the scene before it shows the
    // frame.
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    device->EndScene();
    device->Release();
}

TEST_P(BackedTest, LockableBackBufferReadsWhatWasCleared)
{
    // The width of 801 makes a row of 3204 bytes, chosen so that a pitch with padding differs from
    // the plain row size.
    IDirect3DDevice9* device = MakeDevice(801, 3);
    ASSERT_NE(device, nullptr);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0A0B0C, 1.0f, 0);
    IDirect3DSurface9* back = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(back->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_GT(locked.Pitch, 801 * 4);  // rows are padded
    std::uint32_t last;
    // The last pixel of the last row: two pitches down and 800 pixels across. Leaving out the
    // padding would land on another pixel.
    std::memcpy(&last, static_cast<std::uint8_t*>(locked.pBits) + 2 * locked.Pitch + 800 * 4, 4);
    // The format has no alpha, so the top byte is left out of the comparison.
    EXPECT_EQ(last & 0xFFFFFF, 0x0A0B0Cu);
    back->UnlockRect();
    // A lock writes back.
    RECT pixel{5, 1, 6, 2};
    ASSERT_EQ(back->LockRect(&locked, &pixel, 0), D3D_OK);
    *static_cast<std::uint32_t*>(locked.pBits) = 0xFFABCDEF;
    back->UnlockRect();
    // Index 801 + 5 is column 5 of row 1, the single pixel that was locked. The read-back packs
    // rows without padding.
    EXPECT_EQ(ReadTarget(device, back)[801 + 5], 0xABCDEFu);
    Drop(back);
    device->Release();
}

TEST_P(BackedTest, DiscardingLockKeepsWhatWasWrittenOverAClear)
{
    IDirect3DDevice9* device = MakeDevice(8, 4);
    ASSERT_NE(device, nullptr);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0A0B0C, 1.0f, 0);
    IDirect3DSurface9* back = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    D3DLOCKED_RECT locked{};
    // A single pixel at column 2 of row 1, found again below at index 8 + 2.
    RECT pixel{2, 1, 3, 2};
    ASSERT_EQ(back->LockRect(&locked, &pixel, D3DLOCK_DISCARD), D3D_OK);
    *static_cast<std::uint32_t*>(locked.pBits) = 0xFF123456;
    back->UnlockRect();
    // Only the written pixel is checked, because D3DLOCK_DISCARD gives up the old contents and the
    // rest is not promised. The earlier clear must not come out on top of the write.
    EXPECT_EQ(ReadTarget(device, back)[8 + 2], 0x123456u);
    Drop(back);
    device->Release();
}

TEST_P(BackedTest, LostDeviceRefusesToPresent)
{
    IDirect3DDevice9* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    // The state is set from the test side. While it is lost, TestCooperativeLevel and Present have
    // to report the same error.
    TestSetDevicesLost(D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    // The second stage of a loss, in which a device may be reset. Setting D3D_OK afterwards brings
    // it back without a Reset.
    TestSetDevicesLost(D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    TestSetDevicesLost(D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // A present can fail for other reasons too, and such an error has to reach the caller
    // unchanged.
    TestFailD3D9Step(D3D9Step::Present, 1, D3DERR_DRIVERINTERNALERROR);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DRIVERINTERNALERROR);
    device->Release();
}

// Runs each BackedTest once per backing; the last argument names the runs, so a failure shows at
// once which backing it came from.
INSTANTIATE_TEST_SUITE_P(Backing, BackedTest, ::testing::Values(true, false),
                         [](auto const& info) { return info.param ? "OpenGL" : "Recording"; });

TEST_F(D3DTest, DrawCallsRefuseWhileObjectsAreKept)
{
    Direct3D9TestProfile profile;
    profile.rasterise = false;
    profile.recordCalls = true;
    TestSetDirect3D9Profile(profile);
    IDirect3DDevice9* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    float vertices[12] = {};
    // Neither a vertex format nor a vertex stream has been set at this point, so there is nothing
    // to tell how the vertices are laid out, and both draws are refused.
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, 16), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);

    // A version token, a comment token whose upper half gives its length of two, the two words of
    // that comment, and the end token. The length has to be honoured when the end is searched for,
    // as the words after it are not instructions.
    DWORD const code[] = {D3DPS_VERSION(2, 0), D3DSIO_COMMENT | (2u << 16), 0x12345678, 0x9ABCDEF0, D3DSIO_END};
    IDirect3DPixelShader9* shader = nullptr;
    ASSERT_EQ(device->CreatePixelShader(code, &shader), D3D_OK);
    UINT size = 0;
    shader->GetFunction(nullptr, &size);
    // Called without a buffer, GetFunction only tells the size: five words, 20 bytes, the comment
    // and the end token included.
    EXPECT_EQ(size, sizeof code);
    IDirect3DVertexShader9* wrongKind = nullptr;
    // The version token says pixel shader, so the same code is turned down as a vertex shader.
    EXPECT_EQ(device->CreateVertexShader(code, &wrongKind), D3DERR_INVALIDCALL);
    Drop(shader);

    D3DVERTEXELEMENT9 const elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                                          {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
                                          D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    UINT count = 0;
    declaration->GetDeclaration(nullptr, &count);
    // The end marker counts as an element: position, colour and end make three.
    EXPECT_EQ(count, 3u);
    device->SetVertexDeclaration(declaration);
    // The device goes on using the declaration after the test gives up its own reference.
    Drop(declaration);

    IDirect3DIndexBuffer9* indices = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &indices, nullptr), D3D_OK);
    void* data = nullptr;
    // Eight bytes from offset 8 would end at 16 in a buffer of 12. Offset 0 with size 0, below,
    // locks the whole buffer.
    EXPECT_EQ(indices->Lock(8, 8, &data, 0), D3DERR_INVALIDCALL);
    ASSERT_EQ(indices->Lock(0, 0, &data, 0), D3D_OK);
    indices->Unlock();
    Drop(indices);

    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    DWORD value = 0;
    device->GetRenderState(D3DRS_ZENABLE, &value);
    EXPECT_EQ(value, D3DZB_TRUE);
    auto log = TestDeviceCallLog(device);
    // The refused draw is in the log as well: primitive type 4 is the triangle list, and 1 its
    // count. The last entry is the change of state 7, D3DRS_ZENABLE, so reading the state back
    // afterwards added nothing.
    EXPECT_EQ(log.front(), "DrawPrimitiveUP 4 1");
    EXPECT_EQ(log.back(), "SetRenderState 7 1");
    device->Release();
}


// Multisampled render targets, where the profile offers them: drawn in
// samples (a diagonal edge resolves to partial coverage), readable only
// through a resolve into a plain target of the same size, never locked.
TEST_F(D3DTest, MultisampledTargetsDrawInSamplesAndAreReadThroughAResolve)
{
    Direct3D9TestProfile profile;
    // Must be set before the device is made; four samples are then accepted and eight refused.
    profile.maxMultiSampleType = 4;
    TestSetDirect3D9Profile(profile);
    IDirect3DDevice9* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    IDirect3D9* direct3d = nullptr;
    device->GetDirect3D(&direct3d);
    DWORD levels = 0;
    EXPECT_EQ(direct3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, TRUE_, 4, &levels), D3D_OK);
    EXPECT_EQ(levels, 1u);
    EXPECT_EQ(direct3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, TRUE_, 8, &levels),
              D3DERR_NOTAVAILABLE);
    direct3d->Release();

    IDirect3DSurface9* samples = nullptr;
    IDirect3DSurface9* depth = nullptr;
    IDirect3DSurface9* resolved = nullptr;
    IDirect3DSurface9* small = nullptr;
    IDirect3DSurface9* system = nullptr;
    EXPECT_EQ(device->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, 4, 0, TRUE_, &samples, nullptr), D3DERR_INVALIDCALL)
        << "a multisampled target cannot be lockable";
    // Quality levels count from zero, so with one level on offer only quality 0 is valid.
    EXPECT_EQ(device->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, 4, 1, FALSE_, &samples, nullptr), D3DERR_INVALIDCALL)
        << "one quality level";
    ASSERT_EQ(device->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, 4, 0, FALSE_, &samples, nullptr), D3D_OK);
    // The depth surface has the same size and the same four samples as the target it is bound
    // with.
    ASSERT_EQ(device->CreateDepthStencilSurface(8, 8, D3DFMT_D24S8, 4, 0, FALSE_, &depth, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, 0, 0, FALSE_, &resolved, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateRenderTarget(4, 4, D3DFMT_A8R8G8B8, 0, 0, FALSE_, &small, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &system, nullptr), D3D_OK);
    D3DSURFACE_DESC desc{};
    samples->GetDesc(&desc);
    EXPECT_EQ(desc.MultiSampleType, 4u);
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(samples->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3DERR_INVALIDCALL);
    // A direct read-back is refused even into a surface of the right size and format; the samples
    // have to be resolved first.
    EXPECT_EQ(device->GetRenderTargetData(samples, system), D3DERR_INVALIDCALL);

    // A white triangle over the lower left half, its edge the diagonal.
    ASSERT_EQ(device->SetRenderTarget(0, samples), D3D_OK);
    ASSERT_EQ(device->SetDepthStencilSurface(depth), D3D_OK);
    device->SetRenderState(D3DRS_LIGHTING, FALSE_);
    // Without culling the order of the triangle's corners does not matter, and with lighting off
    // the vertices keep their white.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZENABLE, FALSE_);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
    struct Vertex {
        float x, y, z, rhw;
        D3DCOLOR diffuse;
    };
    Vertex const triangle[3] = {{0, 0, 0, 1, 0xFFFFFFFFu}, {8, 8, 0, 1, 0xFFFFFFFFu}, {0, 8, 0, 1, 0xFFFFFFFFu}};
    // Matches the struct: four floats for the transformed position and then the colour, 20 bytes
    // in all. The two have to change together.
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(Vertex)), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);

    EXPECT_EQ(device->StretchRect(samples, nullptr, small, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL)
        << "a resolve does not stretch";
    // The other direction is refused too: a plain target cannot be copied into a multisampled one.
    EXPECT_EQ(device->StretchRect(resolved, nullptr, samples, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->StretchRect(samples, nullptr, resolved, nullptr, D3DTEXF_NONE), D3D_OK);
    std::vector<std::uint32_t> const pixels = ReadTarget(device, resolved);
    ASSERT_EQ(pixels.size(), 64u);
    // Pixel (1, 6) lies well below the diagonal and (7, 0) well above it, so they have to be
    // purely white and purely black.
    EXPECT_EQ(pixels[6 * 8 + 1] & 0xFFFFFFu, 0xFFFFFFu) << "inside";
    EXPECT_EQ(pixels[0 * 8 + 7] & 0xFFFFFFu, 0u) << "outside";
    // Pixel (3, 3) is on the diagonal from (0, 0) to (8, 8). White over black makes all channels
    // equal, so the low byte alone tells how much of the pixel was covered.
    std::uint32_t const edge = pixels[3 * 8 + 3] & 0xFFu;
    EXPECT_GT(edge, 0u) << "a pixel the edge crosses is partly covered";
    EXPECT_LT(edge, 255u) << "a pixel the edge crosses is partly covered";
    Drop(small);
    Drop(system);
    Drop(resolved);
    Drop(depth);
    Drop(samples);
    device->Release();
}

}  // namespace
}  // namespace d3dtest
