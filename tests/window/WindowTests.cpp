// The window stand-in: frames, the message road, activation, input, styles and full screen.
#include <SDL.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "Modules/Modules.h"
#include "ScopedVariable.h"
#include "WindowTestSupport.h"
#include "Window/WindowTestHooks.h"
#include "Kernel/KernelTestHooks.h"

namespace wintest {
namespace {

// A caption without a sizing border: 3 pixels on each side and 25 at the top (3 + 22 of caption).
// The frame adds 6 to the width and 28 to the height, sums that many sizes below rely on.
constexpr DWORD kStyle9 = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

// Grows an 800 x 600 client area at the origin, so the expected edges read directly as frame
// thickness: -25 is 25 pixels above the client, 803 is 3 to its right.
TEST(WindowFrame, AdjustWindowRectExUsesFixedMetrics)
{
    struct Case {
        DWORD style;
        DWORD exStyle;
        BOOL menu;
        RECT expected;
    };
    // WS_EX_CLIENTEDGE adds 2 on each side (-3 becomes -5, 803 becomes 805), and a tool window's
    // caption is 6 lower (-25 becomes -19). The overlapped window has a sizing border of 4 and a
    // menu: 4 + 22 + 20 makes the 46 at its top.
    Case const cases[] = {
        {kStyle9, WS_EX_WINDOWEDGE, 0, {-3, -25, 803, 603}},
        {kStyle9, WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE, 0, {-5, -27, 805, 605}},
        {kStyle9, WS_EX_TOOLWINDOW, 0, {-3, -19, 803, 603}},
        {WS_POPUP | WS_SYSMENU, 0, 0, {0, 0, 800, 600}},
        {WS_POPUP | WS_SYSMENU, WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE, 0, {-2, -2, 802, 602}},
        {WS_OVERLAPPEDWINDOW, 0, 1, {-4, -46, 804, 604}},
        {WS_POPUP | WS_BORDER, 0, 0, {-1, -1, 801, 601}},
    };
    for (auto const& c : cases) {
        RECT r{0, 0, 800, 600};
        ASSERT_TRUE(AdjustWindowRectEx(&r, c.style, c.menu, c.exStyle));
        EXPECT_EQ(r.left, c.expected.left) << std::hex << c.style << " " << c.exStyle;
        EXPECT_EQ(r.top, c.expected.top) << std::hex << c.style << " " << c.exStyle;
        EXPECT_EQ(r.right, c.expected.right) << std::hex << c.style << " " << c.exStyle;
        EXPECT_EQ(r.bottom, c.expected.bottom) << std::hex << c.style << " " << c.exStyle;
    }
}

TEST_F(WindowTest, CreationSendsItsMessagesAndShowingActivates)
{
    // 806 x 628 is an 800 x 600 client plus the frame. The client starts at 237 + 3 = 240 and 173
    // + 25 = 198, the values WM_MOVE reports.
    HWND w = Make(kStyle9, WS_EX_WINDOWEDGE, 237, 173, 806, 628);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Only({WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_ACTIVATE}),
              (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE}));
    // Indexes the whole log, not the filtered list: an extra message sent before WM_SIZE would
    // shift it and fail the checks.
    auto const& size = Log()[2];
    EXPECT_EQ(size.wParam, SIZE_RESTORED);
    EXPECT_EQ(size.lParam, MAKELPARAM(800, 600));
    EXPECT_EQ(Log()[3].lParam, MAKELPARAM(240, 198));
    EXPECT_FALSE(IsWindowVisible(w));
    EXPECT_EQ(GetActiveWindow(), nullptr);

    Log().clear();
    // ShowWindow returns whether the window was visible before, not whether the call worked, so
    // false is right for a window made hidden.
    EXPECT_FALSE(ShowWindow(w, SW_SHOW));
    EXPECT_EQ(Only({WM_SHOWWINDOW, WM_ACTIVATEAPP, WM_ACTIVATE, WM_SETFOCUS}),
              (std::vector<UINT>{WM_SHOWWINDOW, WM_ACTIVATEAPP, WM_ACTIVATE, WM_SETFOCUS}));
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_EQ(GetActiveWindow(), w);
    EXPECT_NE(GetWindowLongA(w, GWL_STYLE) & static_cast<LONG>(WS_VISIBLE), 0);

    RECT client{};
    ASSERT_TRUE(GetClientRect(w, &client));
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);
    POINT origin{0, 0};
    ClientToScreen(w, &origin);
    EXPECT_EQ(origin.x, 240);
    EXPECT_EQ(origin.y, 198);
    RECT outer{};
    GetWindowRect(w, &outer);
    EXPECT_EQ(outer.left, 237);
    EXPECT_EQ(outer.bottom, 173 + 628);

    // The first paint is due after showing; it stays until the window validates itself.
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE));
    // The recording procedure passes WM_PAINT on to DefWindowProcA, which validates the window;
    // without this dispatch the next peek would find the message again.
    DispatchMessageA(&msg);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE));
}

TEST_F(WindowTest, ClosingPostsCloseAndEndsInQuit)
{
    // Returning false lets WM_DESTROY go on to the default procedure; the hook only adds the quit
    // message, as a program's main window would.
    g_hook = [](HWND, UINT message, WPARAM, LPARAM, LRESULT&) {
        if (message == WM_DESTROY) {
            PostQuitMessage(3);
        }
        return false;
    };
    HWND w = Make(kStyle9 | WS_VISIBLE, 0, 0, 0, 400, 300);
    ASSERT_NE(w, nullptr);
    Drain();
    Log().clear();
    TestInjectClose(w);

    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_CLOSE);
    EXPECT_EQ(msg.hwnd, w);
    EXPECT_TRUE(Log().empty()) << "WM_CLOSE is queued, not sent";
    // DefWindowProcA answers WM_CLOSE by destroying the window. It loses activation and focus
    // first, then gets WM_DESTROY, where the hook posts the quit, and WM_NCDESTROY last.
    DispatchMessageA(&msg);
    EXPECT_EQ(Only({WM_CLOSE, WM_ACTIVATE, WM_ACTIVATEAPP, WM_KILLFOCUS, WM_DESTROY, WM_NCDESTROY}),
              (std::vector<UINT>{WM_CLOSE, WM_ACTIVATE, WM_ACTIVATEAPP, WM_KILLFOCUS, WM_DESTROY, WM_NCDESTROY}));
    EXPECT_FALSE(IsWindow(w));

    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    // The exit code given to PostQuitMessage travels in wParam.
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowTest, QueueOrderAndFilters)
{
    HWND w = Make(kStyle9, 0, 0, 0, 200, 100);
    ASSERT_NE(w, nullptr);
    PostMessageA(w, WM_USER + 1, 1, 0);
    // A null window makes this a message of the thread: HWND_THREAD_MESSAGES finds it, a filter on
    // w does not.
    PostMessageA(nullptr, WM_USER + 2, 2, 0);
    PostMessageA(w, WM_USER + 3, 3, 0);
    // WM_QUIT is handed out once no posted message is left, whatever the moment it was asked for.
    PostQuitMessage(0);

    MSG msg;
    // Thread messages only.
    ASSERT_TRUE(PeekMessageA(&msg, HWND_THREAD_MESSAGES, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 2);
    // A range, and the window filter.
    ASSERT_TRUE(PeekMessageA(&msg, w, WM_USER + 3, WM_USER + 3, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 3u);
    // The rest in posting order, then WM_QUIT.
    std::vector<UINT> order;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        order.push_back(msg.message);
    }
    // The third message was removed through the filter above, while the second was only looked at
    // with PM_NOREMOVE and so is still in its place.
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_QUIT}));
}

// Key messages come from the injected input, while WM_CHAR exists only because Drain calls
// TranslateMessage, which takes the Shift and Control state into account.
TEST_F(WindowTest, KeysAreQueuedAndTranslatedIntoCharacters)
{
    HWND w = Make(kStyle9 | WS_VISIBLE, 0, 0, 0, 200, 100);
    Drain();
    struct Step {
        UINT vk;
        bool down;
    };
    // A gives 'a', and 'A' while Shift is down. Control+V gives 22, V being the 22nd letter, and
    // Enter gives 13. Shift, Control and Delete give no character. Delete and Enter are never
    // released, so twelve steps make twelve key messages.
    Step const steps[] = {{'A', true},        {'A', false},       {VK_SHIFT, true}, {'A', true},
                          {'A', false},       {VK_SHIFT, false},  {VK_CONTROL, true}, {'V', true},
                          {'V', false},       {VK_CONTROL, false}, {VK_RETURN, true}, {VK_DELETE, true}};
    for (auto const& s : steps) {
        TestInjectKey(w, s.vk, s.down);
    }
    // The injected keys reach the procedure only when Drain dispatches them, so clearing the log
    // here loses none of them.
    Log().clear();
    Drain();
    std::vector<int> chars;
    // -1 stands for none seen yet. A key-down has bit 31 of lParam clear, so a real value is not
    // negative and the first one is kept.
    LPARAM firstKeyDown = -1;
    for (auto const& r : Log()) {
        if (r.message == WM_CHAR) {
            chars.push_back(static_cast<int>(r.wParam));
        }
        if (r.message == WM_KEYDOWN && firstKeyDown < 0) {
            firstKeyDown = r.lParam;
        }
    }
    EXPECT_EQ(chars, (std::vector<int>{'a', 'A', 22, 13}));
    EXPECT_EQ((firstKeyDown >> 16) & 0xFF, 0x1E) << "scan code of A";
    EXPECT_EQ(firstKeyDown & 0xFFFF, 1) << "repeat count";
    EXPECT_EQ(Only({WM_KEYDOWN, WM_KEYUP}).size(), 12u);
}

TEST_F(WindowTest, MouseInputIsHitTestedThenQueued)
{
    HWND w = Make(kStyle9 | WS_VISIBLE, 0, 100, 50, 406, 328);
    Drain();
    Log().clear();
    // Positions are in client coordinates. Button 1 is the left and 2 the right, and the flag
    // tells a press from a release.
    TestInjectMouseMove(w, 10, 20);
    TestInjectMouseButton(w, 1, true, 11, 21);
    TestInjectMouseButton(w, 2, false, 12, 22);
    TestInjectMouseWheel(w, -120, 0);

    MSG msg;
    std::vector<MSG> taken;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        taken.push_back(msg);
        DispatchMessageA(&msg);
    }
    // Each mouse message is preceded by its hit test and cursor message, sent at once.
    EXPECT_EQ(Only({WM_NCHITTEST, WM_SETCURSOR}).size(), 6u);
    // The six messages counted above are three pairs, for the move and the two buttons; the wheel
    // message has no pair of its own.
    ASSERT_EQ(taken.size(), 4u);
    EXPECT_EQ(taken[0].message, WM_MOUSEMOVE);
    EXPECT_EQ(taken[0].lParam, MAKELPARAM(10, 20));
    EXPECT_EQ(taken[1].message, WM_LBUTTONDOWN);
    EXPECT_EQ(taken[1].wParam & MK_LBUTTON, MK_LBUTTON);
    EXPECT_EQ(taken[2].message, WM_RBUTTONUP);
    EXPECT_EQ(taken[3].message, WM_MOUSEWHEEL);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(taken[3].wParam), -120);
    POINT p{};
    GetCursorPos(&p);
    // The client starts at 100 + 3 and 50 + 25. The pointer stays where the last button event put
    // it, at 12, 22 in the client, since the wheel event carries no position.
    EXPECT_EQ(p.x, 103 + 12);
    EXPECT_EQ(p.y, 75 + 22);
}

TEST_F(WindowTest, ActivationArrivesThroughThePumpFromAnotherThread)
{
    HWND w = Make(kStyle9 | WS_VISIBLE, 0, 0, 0, 200, 100);
    Drain();
    TestInjectFocus(w, false);
    Drain();
    EXPECT_EQ(GetActiveWindow(), nullptr);
    // On the way out WM_ACTIVATE comes first and WM_ACTIVATEAPP last; on the way in, checked
    // below, the order is the reverse.
    EXPECT_EQ(Only({WM_ACTIVATE, WM_ACTIVATEAPP}).back(), WM_ACTIVATEAPP);

    Log().clear();
    std::atomic<bool> activated{false};
    g_hook = [&](HWND, UINT message, WPARAM wParam, LPARAM, LRESULT&) {
        // WM_ACTIVATE also announces the loss of activation. The low word tells the two apart; the
        // high word is the minimised flag and must be masked off.
        if (message == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE) {
            activated = true;
        }
        return false;
    };
    std::thread other([w] { TestInjectFocus(w, true); });
    // The pump of an inactive program: it waits until the activation comes in.
    MSG msg;
    // Bounded so that a lost activation fails instead of hanging: 100000 passes with a sleep of 1
    // ms each, so at least about 100 s.
    for (int pass = 0; !activated && pass < 100000; ++pass) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageA(&msg);
        }
        Sleep(1);
    }
    // Destroying a std::thread that is still joinable ends the process, so it is joined before the
    // test can return.
    other.join();
    EXPECT_TRUE(activated);
    EXPECT_EQ(GetActiveWindow(), w);
    EXPECT_EQ(Only({WM_ACTIVATEAPP, WM_ACTIVATE}), (std::vector<UINT>{WM_ACTIVATEAPP, WM_ACTIVATE}));
    // The first entry of the whole log, so nothing may come before WM_ACTIVATEAPP; its wParam of 1
    // means the program becomes active.
    EXPECT_EQ(Log().front().wParam, 1u);
}

TEST_F(WindowTest, MinimisingDeactivatesAndRestoringActivates)
{
    HWND w = Make(kStyle9 | WS_VISIBLE, 0, 0, 0, 200, 100);
    Drain();
    Log().clear();
    TestInjectMinimize(w, true);
    Drain();
    // Stops the test here when fewer messages came, since the lines below index the log up to
    // entry 2.
    ASSERT_GE(Log().size(), 3u);
    EXPECT_EQ(Log()[0].message, WM_SIZE);
    EXPECT_EQ(Log()[0].wParam, SIZE_MINIMIZED);
    EXPECT_EQ(Log()[1].message, WM_ACTIVATE);
    EXPECT_EQ(LOWORD(Log()[1].wParam), WA_INACTIVE);
    EXPECT_NE(HIWORD(Log()[1].wParam), 0) << "minimised";
    EXPECT_EQ(Log()[2].message, WM_ACTIVATEAPP);
    EXPECT_TRUE(IsIconic(w));
    RECT client{};
    GetClientRect(w, &client);
    // A minimised window has an empty client area; its real size comes back with the WM_SIZE
    // checked after restoring.
    EXPECT_EQ(client.right, 0);

    Log().clear();
    TestInjectMinimize(w, false);
    Drain();
    EXPECT_FALSE(IsIconic(w));
    EXPECT_EQ(GetActiveWindow(), w);
    EXPECT_EQ(Only({WM_SIZE, WM_ACTIVATEAPP, WM_ACTIVATE}), (std::vector<UINT>{WM_SIZE, WM_ACTIVATEAPP, WM_ACTIVATE}));
    // The size given to Make includes the frame, so the restored client is 194 x 72.
    EXPECT_EQ(Log()[0].lParam, MAKELPARAM(200 - 6, 100 - 28));
}

TEST_F(WindowTest, StylesPlacementAndFullScreen)
{
    HWND w = Make(kStyle9 | WS_VISIBLE, WS_EX_WINDOWEDGE, 10, 10, 406, 328);
    Drain();
    EXPECT_FALSE(TestIsFullScreen(w));

    // Full screen: a frameless topmost pop-up over the whole screen.
    Log().clear();
    SetWindowLongA(w, GWL_EXSTYLE, static_cast<LONG>(WS_EX_TOPMOST));
    SetWindowLongA(w, GWL_STYLE, static_cast<LONG>(WS_POPUP));
    EXPECT_FALSE(IsWindowVisible(w)) << "a style without WS_VISIBLE hides the window";
    ShowWindow(w, SW_SHOW);
    // 1280 x 1024 is the desktop size that SetUp sets. Covering it exactly, together with the
    // frameless style, is what makes the window count as full screen.
    SetWindowPos(w, HWND_TOPMOST, 0, 0, 1280, 1024, SWP_NOREDRAW);
    EXPECT_TRUE(TestIsFullScreen(w));
    // One of each for the four calls together: taking the frame away through the styles sends no
    // size or move message on top of the one from SetWindowPos.
    EXPECT_EQ(Only({WM_SIZE, WM_MOVE}), (std::vector<UINT>{WM_SIZE, WM_MOVE}));
    RECT client{};
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, 1280);

    // Back to a window: SetWindowPos with the same size sends no WM_SIZE.
    SetWindowLongA(w, GWL_EXSTYLE, static_cast<LONG>(WS_EX_WINDOWEDGE));
    SetWindowLongA(w, GWL_STYLE, static_cast<LONG>(kStyle9 | WS_VISIBLE));
    RECT r{0, 0, 800, 600};
    // The rectangle becomes -3, -25, 803, 603, so the differences below ask for an outer size of
    // 806 x 628, and the client is 800 x 600 again. Visibility plays no part in the frame, so
    // kStyle9 alone is enough.
    AdjustWindowRectEx(&r, kStyle9, 0, WS_EX_WINDOWEDGE);
    SetWindowPos(w, HWND_NOTOPMOST, 237, 173, r.right - r.left, r.bottom - r.top, 0);
    EXPECT_FALSE(TestIsFullScreen(w));
    EXPECT_EQ(GetWindowLongA(w, GWL_EXSTYLE) & static_cast<LONG>(WS_EX_TOPMOST), 0);
    Log().clear();
    SetWindowPos(w, HWND_TOP, 237, 173, r.right - r.left, r.bottom - r.top, 0);
    EXPECT_TRUE(Only({WM_SIZE, WM_MOVE}).empty());
    // The same size at a new position: WM_MOVE comes without a WM_SIZE.
    MoveWindow(w, 0, 0, r.right - r.left, r.bottom - r.top, 1);
    EXPECT_EQ(Only({WM_SIZE, WM_MOVE}), (std::vector<UINT>{WM_MOVE}));
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);
}

TEST_F(WindowTest, DisplayModesComeFromAFixedListAndSizeTheScreen)
{
    // Replaces the 1280 x 1024 of SetUp before the modes are listed; modes wider than the desktop
    // are left out, so the count below depends on this size.
    TestSetDesktopSize(1024, 768);
    std::vector<std::array<DWORD, 3>> modes;
    DEVMODEA mode{};
    // Modes are numbered from 0 without gaps, and the call returns zero at the first number past
    // the end, which ends the loop.
    for (DWORD i = 0; EnumDisplaySettingsA(nullptr, i, &mode); ++i) {
        EXPECT_EQ(mode.dmSize, sizeof(DEVMODEA));
        EXPECT_EQ(mode.dmDisplayFrequency, 60u);
        EXPECT_LE(mode.dmPelsWidth, 1024u);
        modes.push_back({mode.dmPelsWidth, mode.dmPelsHeight, mode.dmBitsPerPel});
    }
    EXPECT_EQ(modes.size(), 6u);
    EXPECT_NE(std::find(modes.begin(), modes.end(), std::array<DWORD, 3>{800, 600, 32}), modes.end());
    EXPECT_NE(std::find(modes.begin(), modes.end(), std::array<DWORD, 3>{640, 480, 16}), modes.end());

    HWND w = Make(WS_POPUP | WS_VISIBLE, WS_EX_TOPMOST, 0, 0, 800, 600);
    Drain();
    EXPECT_FALSE(TestIsFullScreen(w)) << "800 x 600 does not cover a 1024 x 768 desktop";

    DEVMODEA wanted{};
    wanted.dmSize = sizeof(wanted);
    wanted.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
    wanted.dmPelsWidth = 800;
    wanted.dmPelsHeight = 600;
    // The size is in the list but this depth is not, so the mode is refused; with 32 bits the same
    // request is accepted.
    wanted.dmBitsPerPel = 24;
    EXPECT_EQ(ChangeDisplaySettingsA(&wanted, CDS_FULLSCREEN), DISP_CHANGE_BADMODE);
    wanted.dmBitsPerPel = 32;
    // CDS_TEST only asks whether the mode would do, so the screen is still 1024 wide afterwards.
    EXPECT_EQ(ChangeDisplaySettingsA(&wanted, CDS_TEST), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);

    Log().clear();
    EXPECT_EQ(ChangeDisplaySettingsA(&wanted, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 600);
    // The window has not changed since it was found not to be full screen. The screen shrank to
    // its 800 x 600, so full screen is judged against the current mode.
    EXPECT_TRUE(TestIsFullScreen(w));
    ASSERT_EQ(Only({WM_DISPLAYCHANGE}).size(), 1u);
    // WM_DISPLAYCHANGE carries the depth in wParam and the new size in lParam. It is read as the
    // log's first entry, so it must come before any other message of the switch.
    EXPECT_EQ(Log()[0].wParam, 32u);
    EXPECT_EQ(Log()[0].lParam, MAKELPARAM(800, 600));

    // A null mode returns to the desktop's own size, and the same window no longer covers the
    // screen.
    EXPECT_EQ(ChangeDisplaySettingsA(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_FALSE(TestIsFullScreen(w));
}

TEST_F(WindowTest, TheDesktopIs32BitUnlessATestSaysOtherwise)
{
    HDC dc = GetDC(nullptr);
    ASSERT_NE(dc, nullptr);
    // Colour depth is the product of bits per pixel and planes, the way GDI reports it.
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES), 32);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 1280);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 1024);
    TestSetDesktopBits(24);
    // The context taken before the change reports the new depth: it reads the desktop's current
    // state, not a copy from when it was made.
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 24);
    DEVMODEA current{};
    EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &current);
    EXPECT_EQ(current.dmBitsPerPel, 24u);
    EXPECT_EQ(ReleaseDC(nullptr, dc), 1);
    // The first release used the handle up, so a second one reports failure.
    EXPECT_EQ(ReleaseDC(nullptr, dc), 0);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 0) << "released context";
}

TEST_F(WindowTest, TitleIsShownInUtf8)
{
    HWND w = Make(kStyle9, 0, 0, 0, 200, 100);
    char const* title = "ネリカの星図館2(ver1.0.2)";  // code page 932 bytes
    ASSERT_TRUE(SetWindowTextA(w, title));
    char back[256] = {};
    // The length is counted in bytes of code page 932 without the terminator, not in characters.
    EXPECT_EQ(GetWindowTextA(w, back, sizeof back), static_cast<int>(std::strlen(title)));
    EXPECT_STREQ(back, title);
    // The shown title is the same text converted to UTF-8. The cast is needed where u8 literals
    // have the type char8_t, as in C++20.
    EXPECT_EQ(TestGetShownTitle(w), reinterpret_cast<char const*>(u8"ネリカの星図館2(ver1.0.2)"));
    char small[5] = {};
    // A buffer of 5 holds 4 bytes and the terminator; the return value counts what was copied, not
    // the full title.
    EXPECT_EQ(GetWindowTextA(w, small, sizeof small), 4);
}

TEST_F(WindowTest, ClassesAndCreationFailures)
{
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &RecordingProc;
    wc.lpszClassName = "Twice";
    EXPECT_NE(RegisterClassExA(&wc), 0);
    // Class names ignore case, so this collides with the class registered just above.
    wc.lpszClassName = "TWICE";
    // Cleared first, so that the error read below can only come from this call.
    SetLastError(0);
    EXPECT_EQ(RegisterClassExA(&wc), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);

    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);

    // A WM_CREATE answered with -1 refuses the window. Returning true makes the recording
    // procedure hand that result back instead of asking DefWindowProcA.
    g_hook = [](HWND, UINT message, WPARAM, LPARAM, LRESULT& result) {
        if (message == WM_CREATE) {
            result = -1;
            return true;
        }
        return false;
    };
    EXPECT_EQ(CreateWindowExA(0, "twice", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);
    // A refused window is still taken down with WM_DESTROY and WM_NCDESTROY. The log has not been
    // cleared since SetUp, so this also shows that the unknown class sent none of these.
    EXPECT_EQ(Only({WM_CREATE, WM_DESTROY, WM_NCDESTROY}), (std::vector<UINT>{WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
    g_hook = nullptr;

    HWND w = CreateWindowExA(0, "twice", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(FindWindowA("TwIcE", nullptr), w);
    // A class cannot go while a window of it exists, so the window has to be destroyed before the
    // class can be unregistered.
    EXPECT_EQ(UnregisterClassA("twice", nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
    EXPECT_TRUE(DestroyWindow(w));
    // The handle died with the first call; using it again fails with an error of its own.
    EXPECT_EQ(DestroyWindow(w), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(FindWindowA("twice", nullptr), nullptr);
    EXPECT_TRUE(UnregisterClassA("twice", nullptr));
    EXPECT_EQ(UnregisterClassA("twice", nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_DOES_NOT_EXIST);
}

TEST_F(WindowTest, ClassNamesFoldOnlySingleByteLetters)
{
    // Code page 932: a double-byte character's trail byte may be an ASCII
    // letter's byte ("\x83\x4A" is one character, "\x83\x6A" another).
    struct Case {
        char const* first;
        char const* second;
        // Whether both spellings must name one and the same class.
        bool same;
    };
    // After the lead bytes 0x83 and 0xE0, the bytes 0x4A and 0x6A or 0x41 and 0x61 are halves of
    // different characters, so folding them as J/j or A/a would merge two classes. The literals
    // are split because a hex escape takes every hex digit that follows: without the split, the A
    // after \xB6 would join the escape.
    Case const cases[] = {
        {"Twice", "tWICE", true},
        {"\x83\x4A", "\x83\x6A", false},
        {"\xE0\x41", "\xE0\x61", false},
        {"\x83\x4A" "Name", "\x83\x4A" "NAME", true},  // letters after a double-byte character still fold
        {"\xB6" "A", "\xB6" "a", true},                  // a single-byte katakana
        {"A\x83", "a\x83", true},                        // a lead byte at the end stands alone
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.second);
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = &RecordingProc;
        wc.lpszClassName = c.first;
        ASSERT_NE(RegisterClassExA(&wc), 0);
        HWND w = CreateWindowExA(0, c.first, "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(FindWindowA(c.first, nullptr), w);
        // When the names differ, the second one has no window even though the bytes would match
        // after a plain ASCII fold.
        EXPECT_EQ(FindWindowA(c.second, nullptr), c.same ? w : nullptr);
        wc.lpszClassName = c.second;
        SetLastError(0);
        // The same rule seen from registration: names that fold together collide, while different
        // ones make a second class, which is removed again below.
        ATOM const second = RegisterClassExA(&wc);
        if (c.same) {
            EXPECT_EQ(second, 0);
            EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
        } else {
            EXPECT_NE(second, 0);
            EXPECT_TRUE(UnregisterClassA(c.second, nullptr));
        }
        EXPECT_TRUE(DestroyWindow(w));
        EXPECT_TRUE(UnregisterClassA(c.first, nullptr));
    }
}

TEST_F(WindowTest, CursorCounterPositionAndClip)
{
    // The counter starts at 0 and the call returns its new value; the cursor is shown while it is
    // 0 or more, so two hides need two shows.
    EXPECT_EQ(ShowCursor(FALSE_), -1);
    EXPECT_EQ(ShowCursor(FALSE_), -2);
    EXPECT_EQ(ShowCursor(TRUE_), -1);
    EXPECT_EQ(ShowCursor(TRUE_), 0);
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(LoadCursorA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(5)), nullptr);
    // SetCursor returns the cursor it replaces: the arrow was already current, and loading it gave
    // the same handle.
    EXPECT_EQ(SetCursor(nullptr), arrow);
    EXPECT_EQ(GetCursor(), nullptr);

    SetCursorPos(300, 200);
    POINT p{};
    GetCursorPos(&p);
    EXPECT_EQ(p.x, 300);
    // The right and bottom edges lie outside the clip, so a pointer at 300, 200 is moved at once
    // to 99, 49, not to 100, 50.
    RECT clip{0, 0, 100, 50};
    ClipCursor(&clip);
    GetCursorPos(&p);
    EXPECT_EQ(p.x, 99);
    EXPECT_EQ(p.y, 49);
    // Null lifts the clip; otherwise the position set next would be held inside the old rectangle.
    ClipCursor(nullptr);
    SetCursorPos(500, 400);
    GetCursorPos(&p);
    EXPECT_EQ(p.x, 500);
}

// The reset puts the pointer and its clip back where a fresh process has them:
// the engine reads the pointer every frame, and the next test's screens would
// find it over whatever the last test left it on.
TEST_F(WindowTest, TheResetReturnsThePointerAndItsClip)
{
    HWND w = Make(kStyle9 | WS_VISIBLE, 0, 100, 50, 400, 300);
    Drain();
    TestInjectMouseMove(w, 120, 80);
    Drain();
    // The pointer is at 103 + 120 = 223 and 75 + 80 = 155 on the screen, inside this rectangle, so
    // setting the clip does not move it.
    RECT clip{100, 50, 300, 200};
    ClipCursor(&clip);
    POINT p{};
    GetCursorPos(&p);
    // Without a pointer away from 0 beforehand, the zeros below would prove nothing about the
    // reset.
    ASSERT_NE(p.x, 0);
    TestResetWindows();
    GetCursorPos(&p);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    RECT now{};
    GetClipCursor(&now);
    EXPECT_EQ(now.left, 0);
    EXPECT_EQ(now.top, 0);
    // With no clip set, the rectangle read back is the whole screen.
    EXPECT_EQ(now.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(now.bottom, GetSystemMetrics(SM_CYSCREEN));
}

TEST_F(WindowTest, MessageBoxesTakeScriptedAnswersElseTheDefaultButton)
{
    // On any display: no box is shown, the default button answers.
    vun2test::ScopedVariable quiet("VUN2_MESSAGEBOX_DEFAULT", "1");
    // One scripted answer serves one box; the boxes after the first fall back to their default
    // button.
    TestScriptMessageBoxAnswers({IDNO});
    EXPECT_EQ(MessageBoxA(nullptr, "リセットしますか？", "ネリカ", MB_YESNO), IDNO);
    EXPECT_EQ(MessageBoxA(nullptr, "a", "b", MB_YESNO), IDYES);
    EXPECT_EQ(MessageBoxA(nullptr, "a", "b", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(MessageBoxA(nullptr, "a", nullptr, MB_OK), IDOK);
    // The low four bits choose the set of buttons, and 0xF names none: the call answers 0 and is
    // not logged, which is why five calls leave four entries.
    EXPECT_EQ(MessageBoxA(nullptr, "a", "b", 0xF), 0);
    auto log = TestTakeMessageBoxLog();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].text, "リセットしますか？");
    EXPECT_EQ(log[0].caption, "ネリカ");
    EXPECT_EQ(log[0].answer, IDNO);
    // A null caption is replaced by the standard title, as the log shows.
    EXPECT_EQ(log[3].caption, "Error");
    EXPECT_FALSE(log[1].unanswered);
    // Taking the log also empties it.
    EXPECT_TRUE(TestTakeMessageBoxLog().empty());
}

TEST_F(WindowTest, MessageBoxesOnADriverWithoutADisplayTakeTheDefaultButton)
{
    // With 0 the variable no longer silences the boxes, so the default answers below come from the
    // driver having no display.
    vun2test::ScopedVariable shown("VUN2_MESSAGEBOX_DEFAULT", "0");
    ASSERT_NE(Make(kStyle9, 0, 0, 0, 100, 100), nullptr);
    char const* driver = SDL_GetCurrentVideoDriver();
    // SDL gives a null name while its video part is not running; that case is skipped just like a
    // real display.
    if (driver == nullptr || (std::string(driver) != "offscreen" && std::string(driver) != "dummy")) {
        GTEST_SKIP() << "a real display: window.message_box_under_xvfb answers its boxes";
    }
    EXPECT_EQ(MessageBoxA(nullptr, "a", "b", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(MessageBoxA(nullptr, "a", "b", MB_OKCANCEL), IDOK);
}

TEST_F(WindowTest, TimersFollowTheMillisecondClockAcrossItsWrap)
{
    TestUseManualClock(true);
    // The clock starts at 0xFFFFFFEB, 21 ms before it wraps. The 32 ms timer is then due at 11,
    // which as a plain number lies below the present, so comparing due times directly would fire
    // it at once; the first peek checks that it does not.
    TestSetClock(0xFFFFFFFFu - 20);
    HWND w = Make(kStyle9, 0, 0, 0, 100, 100);
    static int procTicks = 0;
    // The lambda can take no captures as a timer procedure, so it counts in a static, which keeps
    // its value if the test is repeated in one process.
    procTicks = 0;
    EXPECT_EQ(SetTimer(w, 0x7FFF, 32, nullptr), 1u);
    // Without a window the id passed in is not used; the one returned is needed to kill the timer.
    UINT_PTR threadTimer = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) { ++procTicks; });
    EXPECT_NE(threadTimer, 0u);
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    TestAdvanceClock(31);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    TestAdvanceClock(1);  // past the wrap of the 32-bit clock
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(msg.wParam, 0x7FFFu);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << "next tick 32 ms later";
    // 32 + 18 = 50 ms after the start, the thread timer is due for the first time, while the
    // window's next tick comes only at 64.
    TestAdvanceClock(18);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    // Dispatching WM_TIMER calls the timer's own procedure; taking the message alone would not
    // count a tick.
    DispatchMessageA(&msg);
    EXPECT_EQ(procTicks, 1);
    EXPECT_TRUE(KillTimer(w, 0x7FFF));
    EXPECT_FALSE(KillTimer(w, 0x7FFF));
    TestAdvanceClock(100);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    // The window's timer was killed, so although 100 ms have passed the waiting tick belongs to
    // the thread timer, which has no window.
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_TRUE(KillTimer(nullptr, threadTimer));
}

TEST_F(WindowTest, SystemParametersAndIcons)
{
    BOOL active = 0;
    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, FALSE_, nullptr, SPIF_SENDWININICHANGE);
    SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &active, 0);
    EXPECT_EQ(active, 0);
    EXPECT_FALSE(TestIsScreenSaverEnabled());
    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, TRUE_, nullptr, SPIF_SENDWININICHANGE);
    EXPECT_TRUE(TestIsScreenSaverEnabled());
    DWORD timeout = 0;
    SystemParametersInfoA(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &timeout, 0);
    SystemParametersInfoA(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, nullptr, 0);
    // Starts at 1, so that a zero afterwards must have been written by the call.
    DWORD zero = 1;
    SystemParametersInfoA(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &zero, 0);
    EXPECT_EQ(zero, 0u);
    // Puts back the value read before. This setter takes the number itself in the pointer
    // argument, not the address of a variable, hence the cast.
    SystemParametersInfoA(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, reinterpret_cast<void*>(static_cast<UINT_PTR>(timeout)), 0);

    HINSTANCE program = GetModuleHandleA(nullptr);
    EXPECT_EQ(LoadIconA(program, MAKEINTRESOURCEA(4242)), nullptr);
    EXPECT_NE(LoadIconA(nullptr, IDI_APPLICATION), nullptr);
    std::vector<DWORD> pixels(16 * 16, 0xFF336699u);
    // Makes id 4242 loadable from the program's module; the same lookup gave null just above.
    RegisterIconResource(4242, 16, 16, pixels.data());
    HICON icon = LoadIconA(program, MAKEINTRESOURCEA(4242));
    ASSERT_NE(icon, nullptr);
    HWND w = Make(kStyle9, 0, 0, 0, 100, 100);
    // The return value is the previous icon: 0, because Make registers its class without one.
    EXPECT_EQ(SetClassLongPtrA(w, GCL_HICON, reinterpret_cast<LONG_PTR>(icon)), 0);
    EXPECT_EQ(GetClassLongPtrA(w, GCL_HICON), reinterpret_cast<LONG_PTR>(icon));
}

// A plain TEST, so neither SetUp nor TearDown restores what it changes.
TEST(WindowModules, LibrariesReachedByName)
{
    struct Case {
        char const* library;
        char const* function;
    };
    // The first two spell one library differently: letter case and the .dll ending must not
    // matter.
    Case const cases[] = {{"User32.dll", "WINNLSEnableIME"},
                          {"user32", "UpdateLayeredWindow"},
                          {"dwmapi.dll", "DwmEnableComposition"},
                          {"comctl32.dll", "InitCommonControls"}};
    for (auto const& c : cases) {
        HMODULE module = LoadLibraryA(c.library);
        ASSERT_NE(module, nullptr) << c.library;
        EXPECT_NE(GetProcAddress(module, c.function), nullptr) << c.function;
        FreeLibrary(module);
    }
    HMODULE dwm = LoadLibraryA("dwmapi.dll");
    // GetProcAddress returns an untyped function pointer, which has to be cast to the exact
    // signature before it can be called.
    auto enable = reinterpret_cast<HRESULT (*)(UINT)>(GetProcAddress(dwm, "DwmEnableComposition"));
    EXPECT_EQ(enable(DWM_EC_DISABLECOMPOSITION), S_OK);
    // Starts at 1, so the 0 below must come from the query, which sees the switch made through the
    // looked-up function.
    BOOL on = 1;
    DwmIsCompositionEnabled(&on);
    EXPECT_EQ(on, 0);
    // Switched on again so that composition does not stay off for tests run later in this process.
    enable(DWM_EC_ENABLECOMPOSITION);
    FreeLibrary(dwm);
}

TEST_F(WindowTest, ImeSwitchAndLayeredWindows)
{
    HWND w = Make(kStyle9, 0, 0, 0, 100, 100);
    // Returns the state before the call: on at first, then off when it is switched back.
    EXPECT_TRUE(WINNLSEnableIME(w, FALSE_));
    EXPECT_FALSE(WINNLSGetEnableStatus(w));
    EXPECT_FALSE(WINNLSEnableIME(w, TRUE_));
    // Refused while the window lacks WS_EX_LAYERED; the same arguments succeed once the style is
    // set, so the style alone decides.
    EXPECT_FALSE(UpdateLayeredWindow(w, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, ULW_ALPHA));
    SetWindowLongA(w, GWL_EXSTYLE, static_cast<LONG>(WS_EX_LAYERED));
    EXPECT_TRUE(UpdateLayeredWindow(w, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, ULW_ALPHA));
}

}  // namespace
}  // namespace wintest
