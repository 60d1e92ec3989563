// The graphics core with its window: device creation and its fallbacks, the
// software road, the screen settings, presenting and the vertical-blank pacing.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Direct3D9/Direct3D9.h"
#include "Direct3D9/Direct3D9TestHooks.h"
#include "Gdi/GdiBlit.h"
#include "Gdi/GdiTestHooks.h"
#include "GraphScene.h"
#include "Kernel/Kernel.h"
#include "Kernel/KernelTestHooks.h"
#include "Modules/Modules.h"
#include "Modules/ModulesTestHooks.h"
#include "OvGraphicsDevice.h"
#include "OvLog.h"
#include "OvMemory.h"
#include "OvSystem.h"
#include "OvWindow.h"
#include "LogOrder.h"
#include "ScopedVariable.h"
#include "ScratchDirectory.h"
#include "WholeFile.h"
#include "WindowedEngine.h"
#include "XvfbScreen.h"
#include "XvfbShow.h"
#include "Window/Window.h"
#include "Window/WindowTestHooks.h"
#include "HeadlessGraphics.h"

using namespace ovkit;

namespace {

class Graphics : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::TestResetWindows();
        platform::TestResetDirect3D9();
        platform::TestResetModules();
        vun2test::PrepareWindowedEngine("描画試験");
        SetHardwareRenderingFlag(1);
        SetDisableDesktopComposition(1);
        SetPresentVBlankWait(0);
        D3D9.extendedUnusable = 0;  // process-long by design; each test starts afresh
    }

    void TearDown() override
    {
        TerminateEngine();
        EXPECT_EQ(platform::TestLiveDirect3DObjects(), 0);
        EXPECT_EQ(platform::GetModuleLoadCount("d3d9.dll"), 0);
        EXPECT_EQ(GetTrackedBlockCount(), 0);
        // Puts the real clock back even when a test stopped while it was driving time by hand;
        // otherwise the next test would inherit a clock that does not run.
        platform::TestUseManualClock(false);
        platform::TestResetDirect3D9();
        platform::TestResetModules();
        platform::TestResetWindows();
    }

    // Reads the file afresh on each call, so the answer holds what has been written up to that
    // moment.
    std::string LogText() const { return vun2test::ReadWholeFile(folder_.Path() + "/Log.txt"); }

    // Finds the text anywhere in the log, whatever its position; tests that care about the
    // sequence of lines use ExpectInOrder instead.
    bool Logged(char const* text) const { return LogText().find(text) != std::string::npos; }

    // Without a back buffer the description stays zeroed, so a size check fails with width 0
    // instead of the test crashing on a null pointer.
    static platform::D3DSURFACE_DESC BackBufferDesc()
    {
        platform::D3DSURFACE_DESC desc{};
        if (D3D9.backBuffer != nullptr) {
            D3D9.backBuffer->GetDesc(&desc);
        }
        return desc;
    }

    // The back buffer's pixel at (x, y), read back through a system-memory copy.
    static platform::DWORD ReadBackBufferPixel(int x, int y)
    {
        using namespace platform;
        // GetRenderTargetData copies only between surfaces of equal size and format, so the copy
        // takes both from the back buffer's own description.
        D3DSURFACE_DESC const desc = BackBufferDesc();
        IDirect3DSurface9* copy = nullptr;
        if (FAILED(D3D9.device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                            &copy, nullptr))) {
            // This marker has a non-zero top byte, while a pixel that was read is masked to 24
            // bits, so a failed read cannot be mistaken for a colour.
            return 0xDEADBEEF;
        }
        DWORD pixel = 0xDEADBEEF;
        D3DLOCKED_RECT locked{};
        // The order matters: the copy is locked only after the device has filled it, and
        // UnlockRect is reached only when the lock succeeded.
        if (SUCCEEDED(D3D9.device->GetRenderTargetData(D3D9.backBuffer, copy)) &&
            SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
            // Pitch counts bytes and may be larger than width times 4, so the row is found with
            // byte arithmetic before the pointer is read as 32-bit pixels. The mask then drops the
            // unused top byte of X8R8G8B8.
            auto const* row = static_cast<unsigned char const*>(locked.pBits) + static_cast<std::ptrdiff_t>(y) * locked.Pitch;
            pixel = reinterpret_cast<DWORD const*>(row)[x] & 0xFFFFFFu;
            copy->UnlockRect();
        }
        // Released whether or not the read succeeded, since TearDown expects no live Direct3D
        // object.
        copy->Release();
        return pixel;
    }

    // Holds the Log.txt that LogText reads. As a member it is built before SetUp and destroyed
    // after TearDown, so it outlasts the engine's whole run.
    vun2test::ScratchDirectory folder_{"vun2-graphics", true};
};

using vun2test::ReadXvfbPixel;

}  // namespace

// ---------------------------------------------------------------- screen settings

TEST_F(Graphics, ScreenModeRefusalsAndQueriesBeforeStartUp)
{
    struct Case {
        int width, height, bits, rate, result;
    };
    // Refused are a zero width, a depth of 24 bits and a negative height; 8 bits is accepted. The
    // accepted 800 x 600 x 32 has to come last, because the queries below read back what it left.
    for (Case const c : {Case{0, 480, 16, 0, -1}, Case{640, 480, 24, 0, -1}, Case{640, -5, 16, 0, -1},
                         Case{640, 480, 8, 0, 0}, Case{800, 600, 32, 60, 0}}) {
        EXPECT_EQ(SetScreenMode(c.width, c.height, c.bits, c.rate), c.result) << c.width << " " << c.bits;
    }
    int width = 0;
    int height = 0;
    int bits = 0;
    QueryScreenSize(&width, &height, &bits);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    EXPECT_EQ(bits, 32);
    // Each output pointer may be null; here all three are, and the call must simply return.
    QueryScreenSize(nullptr, nullptr, nullptr);

    int const count = GetDisplayModeCount();
    ASSERT_GT(count, 0);
    EXPECT_EQ(FindDisplayMode(800, 600, 32), 1);
    EXPECT_EQ(FindDisplayMode(801, 600, 32), 0);
    // The two indices just outside the valid range 0 to count - 1. Both must give an entry of -1
    // in every field, not a neighbouring mode.
    for (int index : {-1, count}) {
        DISPLAY_MODE const mode = GetDisplayModeEntry(index);
        EXPECT_EQ(mode.width, -1);
        EXPECT_EQ(mode.height, -1);
        EXPECT_EQ(mode.colorBits, -1);
        EXPECT_EQ(mode.refreshRate, -1);
    }

    // All -1 without force changes nothing and logs nothing.
    EXPECT_EQ(ChangeScreenModeCore(-1, -1, -1, -1, 0), 0);
    // The search covers the whole log, so this also shows that the SetScreenMode calls above, made
    // before start-up, did not go through the mode change.
    EXPECT_FALSE(Logged("画面モード変更処理を開始します"));

    // The 320 x 240 emulation: queries answer the small screen, the output is
    // 640 x 480 whatever the window scale.
    Set320x240Emulation(1);
    // The emulation halves the stored size: 640 x 480 is answered as 320 x 240 by both queries
    // below.
    SetScreenSizeValues(640, 480);
    GetVisibleScreenSize(&width, &height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    QueryScreenSize(&width, &height, nullptr);
    EXPECT_EQ(width, 320);
    SetWindowScale(2.0, 2.0);
    platform::RECT const output = GetPresentOutputRect();
    EXPECT_EQ(output.right, 640);
    EXPECT_EQ(output.bottom, 480);
    // Emulation, size and scale belong to the engine and not to the fixture, so they are put back
    // by hand for the tests that follow.
    Set320x240Emulation(0);
    SetScreenMode(800, 600, 32, 60);
    SetWindowScale(1.0, 1.0);
}

// ---------------------------------------------------------------- the device road

TEST_F(Graphics, StartsTheDeviceForTheGameModeAndShutsDownClean)
{
    ASSERT_EQ(InitializeEngine(), 0);
    EXPECT_EQ(IsDeviceCreated(), 1);
    EXPECT_EQ(D3D9.hardwareMode, 1);
    EXPECT_EQ(IsDirect3D9ExCreated(), 1);
    EXPECT_NE(D3D9.swapChain, nullptr);
    EXPECT_NE(GetDirectDrawObject(), nullptr);
    platform::D3DSURFACE_DESC const desc = BackBufferDesc();
    EXPECT_EQ(desc.Width, 800u);
    EXPECT_EQ(desc.Height, 600u);
    EXPECT_EQ(desc.Format, platform::D3DFMT_X8R8G8B8);
    EXPECT_EQ(GetScreenColorBits(), 32);
    // The stand-in's display refreshes at 60 Hz. On a machine too busy for the
    // blanks to come out steady the measurement gives up (-1), as it must; the
    // measurement itself is shown on hand-driven blanks.
    if (D3D9.refreshInterval != -1) {
        // Intervals are in microseconds: 60 Hz is 1000000 / 60 = 16666. The bounds leave room for
        // real timing, from about 62.5 Hz (16000) down to about 57.5 Hz (17400).
        EXPECT_GE(D3D9.refreshInterval, 16000);
        EXPECT_LE(D3D9.refreshInterval, 17400);
    }
    // With a device in use the memory screen is not created; it belongs to the software road.
    EXPECT_EQ(IsMemImgValid(&SoftwarePath.screen), 0);
    // Handle types of the graphics core exist.
    EXPECT_EQ(HandleTables[HANDLE_TYPE_GRAPH].initialised, 1);
    EXPECT_EQ(HandleTables[HANDLE_TYPE_INDEXBUFFER].initialised, 1);
    // The game's settings refused once running.
    EXPECT_EQ(SetHardwareRenderingFlag(0), -1);
    EXPECT_EQ(SetDisableDesktopComposition(0), -1);
    // The refused call must also leave the stored value as it was.
    EXPECT_EQ(GetHardwareRenderingFlag(), 1);

    // Ended here and not only in TearDown, so that the handle tables and the release lines in the
    // log can be checked. The device has to be released before the DLL that holds its code.
    EXPECT_EQ(TerminateEngine(), 0);
    EXPECT_EQ(HandleTables[HANDLE_TYPE_GRAPH].initialised, 0);
    vun2test::ExpectInOrder(LogText(), {"DirectDraw オブジェクトの取得を行います....  成功", "引き続き初期化処理... 初期化に成功しました",
                              "IDirect3D9Ex オブジェクトを取得します.... 成功",
                              "IDirect3DDevice9Ex オブジェクトを取得します.... ハードウエア頂点演算を使用します",
                              "Direct3DDevice9 の解放 2", "Direct3D9 DLL の解放 1"});
}

// Each row breaks one or more steps, starts the engine and checks which road it ended on. The
// start itself returns 0 in every row, since losing Direct3D leads to software drawing and not to
// an error.
TEST_F(Graphics, EachFallbackOfDeviceCreationIsTakenWhenItsStepFails)
{
    using platform::D3D9Step;
    // The value hardware is expected both of hardwareMode and of IsDeviceCreated, and width is the
    // size after any fallback. The texts in logged must all appear, in any order.
    struct Case {
        char const* name;
        std::function<void()> arrange;
        int hardware;
        int extended;
        int width;
        std::vector<std::string> logged;
    };
    // Makes device creation fail for the given back buffer widths and succeed for all others. The
    // list is captured by value because the callback lives on in the profile after this lambda has
    // returned.
    auto refuseWidths = [](std::vector<unsigned> widths) {
        platform::Direct3D9TestProfile profile = platform::TestGetDirect3D9Profile();
        profile.deviceCreation = [widths](platform::D3DPRESENT_PARAMETERS const& parameters, platform::DWORD, bool) {
            for (unsigned w : widths) {
                if (parameters.BackBufferWidth == w) {
                    return platform::D3DERR_NOTAVAILABLE;
                }
            }
            return platform::D3D_OK;
        };
        platform::TestSetDirect3D9Profile(profile);
    };
    // Two rows traced: with 800 refused, the extended device fails, the plain one fails at 800 and
    // succeeds at 1024, giving extended 0 and width 1024. With 1024 refused as well no device is
    // left, so software takes over, and it keeps the last size tried, 1024, rather than going back
    // to 800.
    std::vector<Case> const cases = {
        {"extended device refused: the plain interface", [] { platform::TestFailD3D9Step(D3D9Step::CreateDeviceEx); },
         1, 0, 800,
         {"IDirect3DDevice9Ex オブジェクトを取得します.... Direct3DDevice9Ex の作成に失敗しました",
          "IDirect3D9 オブジェクトを取得します.... 成功",
          "IDirect3DDevice9 オブジェクトを取得します.... ハードウエア頂点演算を使用します"}},
        {"mixed vertex processing refused once", [] { platform::TestFailD3D9Step(D3D9Step::CreateDeviceEx, 1); }, 1, 1,
         800, {"ソフトウエア頂点演算を使用します"}},
        {"fixed-function adapter",
         [] {
             // Shader versions of 0 describe an adapter without shaders; the engine must still
             // create its extended device with hardware vertex processing.
             platform::Direct3D9TestProfile profile;
             profile.vertexShaderVersion = 0;
             profile.pixelShaderVersion = 0;
             platform::TestSetDirect3D9Profile(profile);
         },
         1, 1, 800, {"ハードウエア頂点演算を使用します"}},
        // A refused extended device ends its road: the sizes are tried on the plain one.
        {"800 wide refused: 1024 x 768", [&] { refuseWidths({800}); }, 1, 0, 1024,
         {"Direct3DDevice9Ex の作成に失敗しました"}},
        {"every size refused: software", [&] { refuseWidths({800, 1024}); }, 0, 0, 1024,
         {"Direct3DDevice9Ex の作成に失敗しました", "Direct3DDevice9 の作成に失敗しました"}},
        {"no Direct3D object", [] {
             // Both ways to a Direct3D object fail, so no device size is ever tried and the width
             // stays 800.
             platform::TestFailD3D9Step(D3D9Step::Direct3DCreate9Ex);
             platform::TestFailD3D9Step(D3D9Step::Direct3DCreate9);
         }, 0, 0, 800, {"IDirect3D9 オブジェクトの取得に失敗しました"}},
        {"no Direct3DCreate9 entry", [] {
             // Here the DLL loads but lacks both entry points, a different failure from the next
             // row, where the DLL itself is absent.
             platform::TestSetFunctionAbsent("d3d9.dll", "Direct3DCreate9Ex", true);
             platform::TestSetFunctionAbsent("d3d9.dll", "Direct3DCreate9", true);
         }, 0, 0, 800, {"Direct3DCreate9 APIのアドレス取得に失敗しました"}},
        {"no d3d9.dll: the software road", [] { platform::TestSetModuleAbsent("d3d9.dll", true); }, 0, 0, 800,
         {"d3d9.dll の読み込みに失敗しました"}},
        {"software rendering asked for", [] { SetHardwareRenderingFlag(0); }, 0, 0, 800, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes what the row before left: injected failures, a changed profile and absent
        // modules. The extendedUnusable mark must be cleared too, or one refused extended device
        // would keep later rows off the extended road, and the screen mode is set again because a
        // fallback may have left it at 1024.
        platform::TestResetDirect3D9();
        platform::TestResetModules();
        D3D9.extendedUnusable = 0;
        SetScreenMode(800, 600, 32, 60);
        SetHardwareRenderingFlag(1);
        // Must follow the resets, which would wipe the arranged failure, and come before the start
        // that is to meet it.
        c.arrange();
        ASSERT_EQ(InitializeEngine(), 0);
        EXPECT_EQ(D3D9.hardwareMode, c.hardware);
        EXPECT_EQ(IsDeviceCreated(), c.hardware);
        EXPECT_EQ(IsDirect3D9ExCreated(), c.extended);
        EXPECT_NE(GetDirectDrawObject(), nullptr);  // the pacing works on both roads
        if (c.hardware != 0) {
            EXPECT_EQ(BackBufferDesc().Width, static_cast<unsigned>(c.width));
        } else {
            // The software road draws into the memory screen.
            ASSERT_EQ(IsMemImgValid(&SoftwarePath.screen), 1);
            // Compares addresses: drawing must go to the memory screen itself, not to a copy of
            // it.
            EXPECT_EQ(SoftwarePath.drawTarget, &SoftwarePath.screen);
            EXPECT_EQ(SoftwarePath.screen.width, c.width);
            EXPECT_EQ(SoftwarePath.screen.base->colorType, MEMIMG_COLOR_RGB32);
        }
        int width = 0;
        QueryScreenSize(&width, nullptr, nullptr);
        EXPECT_EQ(width, c.width);  // a fallback's size stays
        std::string const log = LogText();
        for (auto const& text : c.logged) {
            EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
        }
        // Ended inside the loop so that a leak is reported under the row that caused it, and
        // because the next row can change the rendering flag only while the engine is stopped.
        EXPECT_EQ(TerminateEngine(), 0);
        EXPECT_EQ(platform::TestLiveDirect3DObjects(), 0);
        EXPECT_EQ(GetTrackedBlockCount(), 0);
    }
}

// On a software rasteriser the engine takes its own road at the size asked
// for: the adapter offers no Direct3D object, so no device size is tried.
TEST_F(Graphics, OnASoftwareRasteriserTheEngineDrawsOnItsOwnAtTheAskedSize)
{
    platform::TestSetGlRenderer("llvmpipe (LLVM 15.0.6, 256 bits)");
    // The road named in VUN2_ROAD wins over the engine's own judgement of the renderer, so
    // "device" gets a device even on this software rasteriser.
    for (char const* road : {"", "software", "device"}) {
        SCOPED_TRACE(road);
        vun2test::ScopedVariable chosen("VUN2_ROAD", road);
        int const hardware = std::string(road) == "device" ? 1 : 0;
        SetScreenMode(640, 480, 32, 60);
        ASSERT_EQ(InitializeEngine(), 0);
        EXPECT_EQ(D3D9.hardwareMode, hardware);
        // The flag keeps what the caller asked for, while hardwareMode tells what was chosen; the
        // two may differ.
        EXPECT_EQ(GetHardwareRenderingFlag(), 1);  // nobody asked for software rendering
        int width = 0;
        int height = 0;
        QueryScreenSize(&width, &height, nullptr);
        EXPECT_EQ(width, 640);
        EXPECT_EQ(height, 480);
        char said[200] = {};
        GetDrawRoadText(said, sizeof said);
        // The text gives the road and its reason. For the forced device it reads "device
        // (VUN2_ROAD=device)".
        std::string const why = std::string(road).empty()
                                    ? "software (OpenGL's renderer llvmpipe (LLVM 15.0.6, 256 bits) is a software rasteriser)"
                                    : std::string(hardware != 0 ? "device" : "software") + " (VUN2_ROAD=" + road + ")";
        EXPECT_EQ(said, why);
        if (hardware == 0) {
            ASSERT_EQ(IsMemImgValid(&SoftwarePath.screen), 1);
            EXPECT_EQ(SoftwarePath.screen.width, 640);
            // The start must stop at the Direct3D object and not reach device creation. Otherwise
            // the fallback sizes would be tried and the 640 x 480 asked for could be lost.
            EXPECT_TRUE(Logged("IDirect3D9 オブジェクトの取得に失敗しました"));
            EXPECT_FALSE(Logged("Direct3DDevice9 の作成に失敗しました"));
        }
        EXPECT_EQ(TerminateEngine(), 0);
        EXPECT_EQ(platform::TestLiveDirect3DObjects(), 0);
    }
}

// The extendedUnusable mark outlives the device: after one failure, a rebuild goes straight to the
// plain interface.
TEST_F(Graphics, OnceTheExtendedDeviceFailedLaterStartsUseThePlainInterface)
{
    platform::TestFailD3D9Step(platform::D3D9Step::CreateDeviceEx);
    ASSERT_EQ(InitializeEngine(), 0);
    EXPECT_EQ(D3D9.extendedUnusable, 1);
    // Taken after the first start, so that any further attempt at the extended interface during
    // the rebuild would show as a higher count.
    int const extendedCalls = platform::TestD3D9StepCalls(platform::D3D9Step::Direct3DCreate9Ex);
    // A lost device is rebuilt from scratch.
    platform::TestSetDevicesLost(platform::D3DERR_DEVICELOST);
    EXPECT_EQ(DeviceTestCooperativeLevel(), 1);
    // PresentBackBuffer reports the loss, while FlipScreen hides it from its caller by returning
    // 0.
    EXPECT_EQ(PresentBackBuffer(), -1);
    EXPECT_EQ(FlipScreen(), 0);  // the frame is lost, the caller goes on
    platform::TestSetDevicesLost(platform::D3D_OK);
    EXPECT_EQ(ReinitializeGraphicsAfterReset(), 0);
    EXPECT_EQ(IsDeviceCreated(), 1);
    EXPECT_EQ(DeviceTestCooperativeLevel(), 0);
    EXPECT_EQ(IsDirect3D9ExCreated(), 0);
    // IsDirect3D9ExCreated would also be 0 after a second failed try; the unchanged count proves
    // that no try was made.
    EXPECT_EQ(platform::TestD3D9StepCalls(platform::D3D9Step::Direct3DCreate9Ex), extendedCalls);
}

TEST_F(Graphics, ARebuildThatEndsInSoftwareModeDrawsIntoTheMemoryScreen)
{
    ASSERT_EQ(InitializeEngine(), 0);
    ASSERT_EQ(IsDeviceCreated(), 1);
    // The device is taken down first, and the failures are armed only afterwards, so they strike
    // the rebuild and not the first start.
    TerminateGraphicsDevice();
    EXPECT_EQ(IsDeviceCreated(), 0);
    platform::TestFailD3D9Step(platform::D3D9Step::CreateDeviceEx);
    platform::TestFailD3D9Step(platform::D3D9Step::CreateDevice);
    // Returns 0 although no device could be made: ending on the software road counts as a
    // successful rebuild.
    EXPECT_EQ(ReinitializeGraphicsAfterReset(), 0);
    EXPECT_EQ(D3D9.hardwareMode, 0);
    ASSERT_EQ(IsMemImgValid(&SoftwarePath.screen), 1);
    EXPECT_EQ(SoftwarePath.drawTarget, &SoftwarePath.screen);
    EXPECT_EQ(FlipScreen(), 0);
}

TEST_F(Graphics, WithoutDirectDrawTheStartFailsAndUndoesItself)
{
    // Unlike Direct3D, DirectDraw has no fallback, so the start fails. TearDown's counts then show
    // that the half-finished start released what it had taken.
    platform::TestSetComClassAbsent(platform::CLSID_DirectDraw7, true);
    EXPECT_EQ(InitializeEngine(), -1);
    EXPECT_TRUE(Logged("DirectDraw オブジェクトの取得を行います....  オブジェクトの取得に失敗しました"));
    // The class comes back so that the second start gets past creating the object and fails one
    // step later, in its initialisation. That start also needs the first failure to have left the
    // engine ready to start again.
    platform::TestSetComClassAbsent(platform::CLSID_DirectDraw7, false);
    platform::TestFailD3D9Step(platform::D3D9Step::DirectDrawInitialize);
    EXPECT_EQ(InitializeEngine(), -1);
    EXPECT_TRUE(Logged("DirectDrawオブジェクトの初期化に失敗しました"));
}

TEST_F(Graphics, AFullScreenStartCreatesAFullScreenDevice)
{
    // Chosen before the start, so the first device is already made for the full screen rather than
    // switched to it.
    ChangeWindowMode(0);
    ASSERT_EQ(InitializeEngine(), 0);
    EXPECT_EQ(IsFullScreenMode(), 1);
    EXPECT_EQ(IsDeviceCreated(), 1);
    EXPECT_EQ(BackBufferDesc().Width, 800u);
    EXPECT_EQ(BackBufferDesc().Format, platform::D3DFMT_X8R8G8B8);
}

// ---------------------------------------------------------------- the screen mode while running

TEST_F(Graphics, SetScreenModeRebuildsTheCoreOrRefuses)
{
    ASSERT_EQ(InitializeEngine(), 0);
    EXPECT_EQ(SetScreenMode(1024, 768, 32, 60), 0);
    EXPECT_EQ(IsDeviceCreated(), 1);
    EXPECT_EQ(BackBufferDesc().Width, 1024u);
    EXPECT_EQ(BackBufferDesc().Height, 768u);
    // The window has to follow the new mode as well, not only the back buffer.
    platform::RECT client{};
    platform::GetClientRect(GetMainWindow(), &client);
    EXPECT_EQ(client.right, 1024);
    vun2test::ExpectInOrder(LogText(), {"画面モード変更処理を開始します", "画面モード変更処理は正常に終了しました"});

    // Refused outright: nothing changes.
    EXPECT_EQ(SetScreenMode(640, 480, 24, 0), -1);
    EXPECT_EQ(SetScreenMode(0, 480, 32, 0), -1);
    EXPECT_EQ(BackBufferDesc().Width, 1024u);

    // A 16-bit request in a window on a 32-bit desktop runs at 32 bits.
    EXPECT_EQ(SetScreenMode(800, 600, 16, 60), -1);
    // The -1 does not mean that nothing changed: the size did become 800 x 600, and only the depth
    // asked for was not granted.
    EXPECT_EQ(GetScreenColorBits(), 32);
    EXPECT_EQ(BackBufferDesc().Width, 800u);

    // Nothing works at the new size: the remembered mode comes back.
    platform::Direct3D9TestProfile profile = platform::TestGetDirect3D9Profile();
    // Only width 1280 is refused, so the engine can still create a device at another size. The
    // call reports -1, yet a working device must remain.
    profile.deviceCreation = [](platform::D3DPRESENT_PARAMETERS const& parameters, platform::DWORD, bool) {
        return parameters.BackBufferWidth == 1280 ? platform::D3DERR_NOTAVAILABLE : platform::D3D_OK;
    };
    platform::TestSetDirect3D9Profile(profile);
    EXPECT_EQ(SetScreenMode(1280, 1024, 32, 60), -1);
    EXPECT_EQ(IsDeviceCreated(), 1);
}

// ---------------------------------------------------------------- presenting

TEST_F(Graphics, AClearedFrameShowsItsColourInTheBackBufferAndTheWindow)
{
    ASSERT_EQ(InitializeEngine(), 0);
    ASSERT_EQ(IsDeviceCreated(), 1);
    // The clear below acts on the current render target, so the back buffer is selected first.
    SelectDrawTarget(DRAW_SCREEN_BACK);
    int const before = platform::TestPresentedFrames(D3D9.device);
    ASSERT_EQ(DeviceClear(0u, nullptr, platform::D3DCLEAR_TARGET, platform::D3DCOLOR_XRGB(0x20, 0x60, 0xA0), 1.0f, 0u),
              platform::D3D_OK);
    EXPECT_EQ(ReadBackBufferPixel(0, 0), 0x2060A0u);
    // The last pixel of 800 x 600; together with (0, 0) it shows that the clear covered the whole
    // buffer and not just a part.
    EXPECT_EQ(ReadBackBufferPixel(799, 599), 0x2060A0u);
    EXPECT_EQ(FlipScreen(), 0);
    EXPECT_EQ(platform::TestPresentedFrames(D3D9.device), before + 1);
    // Under Xvfb the picture reaches the X screen.
    platform::POINT centre{400, 300};
    // The X screen is addressed in screen coordinates, so the middle of the client area is
    // converted before reading.
    platform::ClientToScreen(GetMainWindow(), &centre);
    long const shown = ReadXvfbPixel(centre.x, centre.y);
    // A result of -1 means that no X picture could be read; the check is then left out and the
    // test rests on the back buffer alone.
    if (shown != -1) {
        EXPECT_EQ(shown, 0x2060A0);
    }
    // Clearing the draw screen gives the background colour, black.
    EXPECT_EQ(ClearDrawScreenRect(nullptr), 0);
    EXPECT_EQ(ReadBackBufferPixel(400, 300), 0u);
}

TEST_F(Graphics, TheSoftwareRoadPresentsItsMemoryScreen)
{
    struct Case {
        int bits;
        std::uint32_t value;  // in the memory screen's format
    };
    // The 16-bit value packs 5, 6 and 5 bits: 0x20 >> 3 = 4, 0x60 >> 2 = 24 and 0xA0 >> 3 = 20,
    // which together make 0x2314.
    for (Case const c : {Case{32, 0x2060A0u}, Case{16, (0x20u >> 3) << 11 | (0x60u >> 2) << 5 | (0xA0u >> 3)}}) {
        SCOPED_TRACE(c.bits);
        SetHardwareRenderingFlag(0);
        SetScreenMode(800, 600, c.bits, 60);
        ASSERT_EQ(InitializeEngine(), 0);
        ASSERT_EQ(IsMemImgValid(&SoftwarePath.screen), 1);
        EXPECT_EQ(SoftwarePath.screen.base->colorType, c.bits == 16 ? MEMIMG_COLOR_RGB565 : MEMIMG_COLOR_RGB32);
        FillMemImgPlain(&SoftwarePath.screen, nullptr, c.value);
        EXPECT_EQ(FlipScreen(), 0);
        int width = 0;
        int height = 0;
        std::vector<platform::DWORD> pixels(800 * 600);
        ASSERT_TRUE(platform::TestReadWindowPixels(GetMainWindow(), &width, &height, pixels.data(),
                                                   static_cast<int>(pixels.size())));
        EXPECT_EQ(width, 800);
        EXPECT_EQ(height, 600);
        // The mask keeps the bits that RGB565 can hold, so the way the low bits are filled on
        // widening does not matter. The colour has none of the masked bits set, so 0x2060A0 is
        // expected at both depths.
        platform::DWORD const expected = c.bits == 16 ? 0x2060A0u & 0xF8FCF8u : 0x2060A0u;
        EXPECT_EQ(pixels[0] & 0xF8FCF8u, expected);
        EXPECT_EQ(pixels[800 * 600 - 1] & 0xF8FCF8u, expected);
        // Clearing gives black.
        ClearDrawScreenRect(nullptr);
        FlipScreen();
        platform::TestReadWindowPixels(GetMainWindow(), &width, &height, pixels.data(), static_cast<int>(pixels.size()));
        // Black is compared without the mask, as it must come out as exactly 0. Index 1234 is
        // column 434 of the second row.
        EXPECT_EQ(pixels[1234], 0u);
        EXPECT_EQ(TerminateEngine(), 0);
    }
}

// A whole start without Direct3D: a scene through the draw entry points,
// presented into the window, reaches the X screen as the memory screen holds it.
TEST_F(Graphics, ASoftwareSceneReachesTheXScreenAsTheMemoryScreenHoldsIt)
{
    if (!vun2test::XvfbScreen().Valid()) {
        GTEST_SKIP() << "no Xvfb screen file (VUN2_XVFB_FBDIR)";
    }
    SetHardwareRenderingFlag(0);
    SetScreenMode(800, 600, 32, 60);
    ASSERT_EQ(InitializeEngine(), 0);
    ASSERT_EQ(D3D9.hardwareMode, 0);
    RESOURCE_HANDLE const small = vun2test::MakeGraph(20, 10);
    RESOURCE_HANDLE const big = vun2test::MakeGraph(40, 40);
    ASSERT_NE(small, -1);
    ASSERT_NE(big, -1);
    ClearDrawScreenRect(nullptr);
    EXPECT_EQ(PutGraph(30, 40, small, 0), 0);
    // The second corner lies left of the first (0 against 100), so the stretch runs with its
    // horizontal direction reversed.
    EXPECT_EQ(PutGraphStretched(100, 100, 0, 150, small, 0), 0);
    EXPECT_EQ(PutGraphRotated(300, 120, 2.0, 0.5, big, 0, 0), 0);
    EXPECT_EQ(PutGraphQuad(450, 40, 600, 60, 430, 200, 620, 180, big, 0), 0);
    EXPECT_EQ(PutBox(100, 300, 300, 400, PackColorCode(200, 100, 50), 1), 0);
    EXPECT_EQ(PutBox(350, 300, 500, 400, PackColorCode(10, 220, 30), 0), 0);
    SetBlendModeParam(1, 128);
    EXPECT_EQ(PutGraphStretched(150, 320, 450, 380, big, 0), 0);
    // Blend mode and brightness stay in force for later draws, so each is set back after the one
    // picture it is meant for.
    SetBlendModeParam(0, 0);
    SetBrightColor(255, 128, 0);
    EXPECT_EQ(PutGraph(600, 400, big, 0), 0);
    SetBrightColor(255, 255, 255);
    // Taken before the flip, as the reference that the X screen is compared with.
    d3dtest::Frame const memory = vun2test::MemoryScreen();
    d3dtest::Frame shown;
    int const differing = vun2test::FlipAndReadXvfb(memory, &shown);
    // Names at most five differing pixels, enough to find the place without flooding the output. A
    // flat index i is turned back into x = i % width and y = i / width.
    for (int i = 0, told = 0; i < memory.width * memory.height && differing != 0 && told < 5; ++i) {
        if (shown.pixels[i] != memory.pixels[i]) {
            ++told;
            ADD_FAILURE() << "at (" << i % memory.width << ", " << i / memory.width << ") shown " << std::hex
                          << shown.pixels[i] << ", drawn " << memory.pixels[i];
        }
    }
    EXPECT_EQ(differing, 0);
    if (differing != 0 || std::getenv("VUN2_WRITE_FRAMES") != nullptr) {
        std::printf("frames in %s\n", vun2test::WriteFrames("xvfb-software-scene", shown, memory).c_str());
    }
    DeleteHandle(small);
    DeleteHandle(big);
}

// ---------------------------------------------------------------- vertical-blank pacing

TEST_F(Graphics, ThePacingWaitsOnlyWhenAskedTo)
{
    SetHardwareRenderingFlag(0);
    ASSERT_EQ(InitializeEngine(), 0);
    // Counted only after the start, which waits for blanks itself while finding the refresh
    // interval.
    int waits = platform::TestVerticalBlankWaits();
    for (int i = 0; i < 5; ++i) {
        FlipScreen();
    }
    EXPECT_EQ(platform::TestVerticalBlankWaits(), waits);  // no wait asked for

    // Unlike the rendering flag this setting takes effect on a running engine: the next three
    // flips wait once each.
    SetPresentVBlankWait(1);
    waits = platform::TestVerticalBlankWaits();
    for (int i = 0; i < 3; ++i) {
        FlipScreen();
    }
    EXPECT_EQ(platform::TestVerticalBlankWaits(), waits + 3);
    SetPresentVBlankWait(0);
}

TEST_F(Graphics, TheRefreshIntervalIsTheDisplaysRateOrTheMeanOfTenSteadyPeriods)
{
    ASSERT_EQ(InitializeEngine(), 0);
    // rate: what the display reports (0: nothing, so the blanks are timed).
    struct Case {
        int rate;
        std::vector<platform::LONGLONG> periods;
        std::int64_t interval;
        int waits;  // blank waits the measurement took; -1: any
    };
    // A told rate gives 1000000 / rate, rounded down: 144 Hz gives 6944 and 75 Hz gives 13333. The
    // scripted periods disagree on purpose, so 16666 beside blanks of 20000 shows that the rate
    // wins. A rate of 1 is treated like 0 and the blanks are timed. Periods 999 apart still count
    // as steady, with 15000 and 15999 averaging 15499, while 2000 apart do not.
    for (Case const& c : {Case{60, {20000}, 16666, 1}, Case{144, {16667}, 6944, 1}, Case{75, {10000, 12000}, 13333, 1},
                          Case{1, {20000}, 20000, -1}, Case{0, {16667, 16667, 16666}, 16666, -1},
                          Case{0, {20000}, 20000, 13}, Case{0, {10000, 12000}, REFRESH_NOT_MEASURED, 62},
                          Case{0, {15000, 15999}, 15499, -1}}) {
        SCOPED_TRACE(testing::Message() << "rate " << c.rate << ", first period " << c.periods[0]);
        platform::TestSetMonitorFrequency(c.rate);
        // With the clock driven by hand the blanks come exactly at the scripted periods, so exact
        // intervals can be expected even on a busy machine.
        platform::TestUseManualClock(true);
        platform::TestSetVerticalBlankPeriods(c.periods);
        // The time noted at the start came from the real clock and means nothing on the manual
        // one.
        D3D9.lastVBlankTime = 0;
        int const waits = platform::TestVerticalBlankWaits();
        MeasureVBlankInterval();
        // The mean of periods of 16667 and 16666 lies between the two, so either whole number
        // passes. The 60 Hz row expects the same 16666 but has a rate, and is therefore checked
        // exactly.
        if (c.rate == 0 && c.interval == 16666) {
            EXPECT_GE(D3D9.refreshInterval, 16666);
            EXPECT_LE(D3D9.refreshInterval, 16667);
        } else {
            EXPECT_EQ(D3D9.refreshInterval, c.interval);
        }
        // A told rate waits once, to note the blank the pacing counts from;
        // timing takes 1 to start, a run of 11 (or 60 without a run) and 1
        // to end.
        if (c.waits >= 0) {
            EXPECT_EQ(platform::TestVerticalBlankWaits() - waits, c.waits);
        }
        platform::TestUseManualClock(false);
    }
}

TEST_F(Graphics, TheStartTakesTheDisplaysRateWithoutTimingItsBlanks)
{
    // Each road starts once with a display telling 60 Hz, once telling none
    // (timed on the real clock: the count of waits, not the time, is checked).
    for (int const hardware : {1, 0}) {
        for (int const rate : {60, 0}) {
            SCOPED_TRACE(testing::Message() << "hardware " << hardware << ", rate " << rate);
            platform::TestSetMonitorFrequency(rate);
            // Read before InitializeEngine, so the difference covers every wait of the start, on
            // either road.
            int const waits = platform::TestVerticalBlankWaits();
            SetHardwareRenderingFlag(hardware);
            ASSERT_EQ(InitializeEngine(), 0);
            int const startWaits = platform::TestVerticalBlankWaits() - waits;
            if (rate != 0) {
                // Exact here, because the value is computed from the rate; the single wait only
                // notes a blank for the pacing to count from.
                EXPECT_EQ(D3D9.refreshInterval, 16666);
                EXPECT_EQ(startWaits, 1);
            } else {
                EXPECT_GE(startWaits, 13);  // timed: 1 to start, a run of 11 (or 60), 1 to end
            }
            // The engine must be stopped before the next round, which would otherwise be refused
            // its new hardware flag.
            TerminateEngine();
        }
    }
}
