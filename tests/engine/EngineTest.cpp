// The engine's life cycle with its window: start-up, the pump, activation,
// window mode and style, the mouse, and shut-down.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>
#include <string>
#include <thread>

#include "Kernel/Kernel.h"
#include "Kernel/KernelTestHooks.h"
#include "OvGraphics.h"
#include "OvLog.h"
#include "OvMemory.h"
#include "OvSystem.h"
#include "HeadlessGraphics.h"
#include "LogOrder.h"
#include "OvWindow.h"
#include "ScopedVariable.h"
#include "ScratchDirectory.h"
#include "WholeFile.h"
#include "WindowedEngine.h"
#include "Window/Window.h"
#include "Window/WindowTestHooks.h"

using namespace ovkit;

namespace {

// Drives the engine inside the test process and plays the desktop through the window layer's test
// hooks: a test injects a close, focus change or mouse event, pumps, then compares the engine's
// state, the window and the log. An injected event counts only once PumpMessages has handled it,
// which is why most checks follow a call to Settle. Window and SystemFacts are globals that
// outlive a test, so the fixture prepares the engine anew before each test and ends it afterwards.
// One test runs the built program as child processes instead.
class Engine : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::TestResetWindows();
        vun2test::PrepareWindowedEngine("エンジン試験");
    }

    void TearDown() override
    {
        // Runs even where a test has already ended the engine or never started it, so a repeated
        // or needless TerminateEngine must do no harm. It comes before the reset because a running
        // engine still has its window.
        TerminateEngine();
        platform::TestResetWindows();
    }

    std::string LogText() const { return vun2test::ReadWholeFile(folder_.Path() + "/Log.txt"); }

    // Pumps until nothing more is queued.
    static void Settle()
    {
        // With at most five messages to a pump, twenty pumps clear up to 100. The results are
        // dropped, so a close would pass unnoticed here. With always-run off, this must not be
        // called while the window is inactive: the pump would wait.
        for (int i = 0; i < 20; ++i) {
            PumpMessages();
        }
    }

    static platform::RECT ClientRect()
    {
        // A client rectangle starts at 0,0, so right and bottom are its width and height.
        platform::RECT rect{};
        platform::GetClientRect(GetMainWindow(), &rect);
        return rect;
    }

    // As a member it outlives TearDown, so the folder is still there for what TerminateEngine
    // logs.
    vun2test::ScratchDirectory folder_{"vun2-engine", true};
};

}  // namespace

TEST_F(Engine, StartsLogsItsStepsAndShutsDownInOrderWithoutLeaks)
{
    ASSERT_EQ(InitializeEngine(), 0);
    EXPECT_EQ(InitializeEngine(), 0);  // already running
    platform::RECT client = ClientRect();
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);
    EXPECT_FALSE(platform::TestIsScreenSaverEnabled());
    // The title reaches the desktop as UTF-8.
    std::string const shown = platform::TestGetShownTitle(GetMainWindow());
    // The expected title is the one given in SetUp with the process id appended.
    EXPECT_EQ(shown, "\xE3\x82\xA8\xE3\x83\xB3\xE3\x82\xB8\xE3\x83\xB3\xE8\xA9\xA6\xE9\xA8\x93" +
                         std::to_string(getpid()));

    platform::TestInjectClose(GetMainWindow());
    int result = 0;
    // The close is only queued, and earlier messages may come first. The limit of 50 turns a lost
    // close into a failed check instead of an endless loop.
    for (int i = 0; i < 50 && result == 0; ++i) {
        result = PumpMessages();
    }
    EXPECT_EQ(result, -1);
    EXPECT_EQ(PumpMessages(), -1);  // and from then on
    EXPECT_EQ(Window.endingState, 4);
    EXPECT_EQ(TerminateEngine(), 0);
    EXPECT_TRUE(platform::TestIsScreenSaverEnabled());
    EXPECT_EQ(GetTrackedBlockCount(), 0);

    // Read only after TerminateEngine, since the closing lines, down to the memory dump, are
    // written during the shut-down.
    std::string const log = LogText();
    // The system report, indented one level below its heading.
    EXPECT_NE(log.find(":システムの情報を出力します\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(":\tＯＶライブラリ Ver3.11 \r\n"), std::string::npos);
    EXPECT_NE(log.find(":\tＯＳ  Windows7 ( Build 7601 Service Pack 1 )\r\n"), std::string::npos);
    EXPECT_NE(log.find(":\t論理プロセッサの数 : "), std::string::npos);
    // The processor is timed across the start, not in a wait of its own: its
    // speed is written once the device has started, under the report's indent.
    vun2test::ExpectInOrder(log, {"DirectDraw オブジェクトの取得を行います", ":\tＣＰＵ動作速度：大体",
                                  "ウインドウを閉じようとしています"});
    // The second search starts one byte past the first hit, so it finds nothing only if the speed
    // was logged once.
    std::size_t const speed = log.find("ＣＰＵ動作速度：大体");
    ASSERT_NE(speed, std::string::npos);
    EXPECT_EQ(log.find("ＣＰＵ動作速度", speed + 1), std::string::npos);
    // strlen counts bytes, as find does, so the sum points just behind the label. atof stops at
    // the first character that is no number, whatever unit follows.
    EXPECT_GT(std::atof(log.c_str() + speed + std::strlen("ＣＰＵ動作速度：大体")), 0.0);
    EXPECT_NE(log.find("ソフトの二重起動検査... 二重起動はされていませんでした\r\n"), std::string::npos);
    EXPECT_NE(log.find(":ウインドウクラスを登録します... 登録に成功しました\r\n"), std::string::npos);
    vun2test::ExpectInOrder(log, {"ＣＯＭの初期化... 成功しました", "ウインドウモード起動用のウインドウを作成します",
                                  "ウインドウの作成に成功しました", "ウインドウを閉じようとしています",
                                  "ウインドウが破棄されようとしています", "ＣＯＭを終了... 完了", "Alloc memory dump",
                                  "Total size:0(0.000kb)  Alloc num:0"});
}

TEST_F(Engine, AWindowOfTheSameClassRefusesTheStart)
{
    using namespace platform;
    WNDCLASSEXA other{};
    other.cbSize = sizeof other;
    other.lpfnWndProc = &DefWindowProcA;
    other.lpszClassName = "二重";
    ASSERT_NE(RegisterClassExA(&other), 0);
    // The window's own title is "first", so the engine can only recognise it by its class name,
    // which equals the title set below. It must exist before InitializeEngine looks for it.
    HWND first = CreateWindowExA(0, "二重", "first", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(first, nullptr);
    SetWindowTitle("二重");
    EXPECT_EQ(InitializeEngine(), -1);
    EXPECT_NE(LogText().find("ソフトの二重起動検査... 二重起動されています、ソフトを終了します\r\n"), std::string::npos);
    // Other failed starts return -1 too; this tells the refusal apart from them.
    EXPECT_EQ(FoundRunningCopy(), 1);
    // A class cannot be unregistered while one of its windows exists, so the window goes first.
    DestroyWindow(first);
    UnregisterClassA("二重", nullptr);
    EXPECT_EQ(GetTrackedBlockCount(), 0);
}

TEST_F(Engine, TheProgramRefusesASecondRunningCopy)
{
    // A session of the test's own: copies that other tests run meanwhile do not count.
    vun2test::ScopedVariable session("XDG_RUNTIME_DIR", folder_.Path());
    std::string const program = VUN2_PROGRAM;
    pid_t first = fork();
    ASSERT_GE(first, 0);
    // The child does nothing but exec. If that fails, _exit leaves without running the test
    // process's exit handlers or flushing its copied output buffers.
    if (first == 0) {
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Wait until the first copy's window is up: its class is then taken.
    bool up = false;
    // 200 tries 25 ms apart give the first copy about five seconds.
    for (int i = 0; i < 200 && !up; ++i) {
        up = platform::FindWindowA("ネリカの星図館2(ver1.0.2)", nullptr) != nullptr;
        if (!up) {
            platform::Sleep(25);
        }
    }
    ASSERT_TRUE(up);
    std::string const errors = folder_.Path() + "/second.txt";
    pid_t second = fork();
    ASSERT_GE(second, 0);
    if (second == 0) {
        int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // dup2 puts the file in place of standard error, and the descriptor stays open across
        // execl.
        if (fd < 0 || dup2(fd, 2) < 0) {
            _exit(127);
        }
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(second, &status, 0), second);
    ASSERT_TRUE(WIFEXITED(status));
    // An exit status keeps only the low eight bits, so -1 arrives as 255.
    EXPECT_EQ(WEXITSTATUS(status), 255);  // -1
    EXPECT_EQ(vun2test::ReadWholeFile(errors), "vun2 is already running on this desktop\n");
    kill(first, SIGTERM);
    waitpid(first, &status, 0);
}

TEST_F(Engine, OnePumpHandlesAtMostFiveMessages)
{
    ASSERT_EQ(InitializeEngine(), 0);
    Settle();
    platform::HWND window = GetMainWindow();
    // The queue was emptied by Settle, so these six are all the pump finds: it takes 0 to 4 and
    // leaves number 5.
    for (int i = 0; i < 6; ++i) {
        platform::PostMessageA(window, platform::WM_USER + 7, static_cast<platform::WPARAM>(i), 0);
    }
    EXPECT_EQ(PumpMessages(), 0);
    platform::MSG message{};
    int left = 0;
    // The filter's lower and upper bound are the same message, so anything else in the queue is
    // not counted. PM_REMOVE takes each one out, which lets the loop end.
    while (platform::PeekMessageA(&message, window, platform::WM_USER + 7, platform::WM_USER + 7, platform::PM_REMOVE)) {
        EXPECT_EQ(message.wParam, 5u);
        ++left;
    }
    EXPECT_EQ(left, 1);
}

TEST_F(Engine, AnInactiveWindowHoldsThePumpUntilActivated)
{
    SetAlwaysRun(0);
    ASSERT_EQ(InitializeEngine(), 0);
    platform::HWND window = GetMainWindow();
    platform::TestInjectFocus(window, true);
    Settle();
    ASSERT_EQ(IsWindowActive(), 1);

    platform::TestInjectFocus(window, false);
    EXPECT_EQ(PumpMessages(), 0);  // the change arrives during this pump and is applied at its end
    EXPECT_EQ(IsWindowActive(), 0);
    std::atomic<bool> reactivated{false};
    // The flag is set before the focus is injected. The other way round, the pump could return in
    // between and the check would read false.
    std::thread activator([&] {
        platform::Sleep(150);
        reactivated = true;
        platform::TestInjectFocus(window, true);
    });
    EXPECT_EQ(PumpMessages(), 0);
    EXPECT_TRUE(reactivated.load());  // the pump did not return while inactive
    activator.join();
    Settle();
    EXPECT_EQ(IsWindowActive(), 1);
}

TEST_F(Engine, ActivationChangesArriveThroughThePump)
{
    ASSERT_EQ(InitializeEngine(), 0);  // always-run: the pump does not wait
    platform::HWND window = GetMainWindow();
    platform::TestInjectFocus(window, true);
    Settle();
    EXPECT_EQ(IsWindowActive(), 1);
    platform::TestInjectFocus(window, false);
    Settle();
    EXPECT_EQ(IsWindowActive(), 0);
    platform::TestInjectMinimize(window, true);
    Settle();
    EXPECT_EQ(SystemFacts.minimised, 1);
    platform::TestInjectMinimize(window, false);
    platform::TestInjectFocus(window, true);
    Settle();
    EXPECT_EQ(IsWindowActive(), 1);
    EXPECT_EQ(SystemFacts.minimised, 0);
}

TEST_F(Engine, WindowModeAndFullScreenSwitchStylesAndCursor)
{
    // The display runs at the screen's size, as the graphics device would set it.
    platform::TestSetDesktopSize(800, 600);
    ASSERT_EQ(InitializeEngine(), 0);
    platform::HWND window = GetMainWindow();
    // The style comes back as a signed long; as a DWORD it can be compared with the masks.
    // WS_CAPTION is made of two bits, so the next check compares the whole mask instead of testing
    // for non-zero.
    auto const style = static_cast<platform::DWORD>(platform::GetWindowLongA(window, platform::GWL_STYLE));
    EXPECT_EQ(style & platform::WS_CAPTION, platform::WS_CAPTION);
    EXPECT_NE(style & platform::WS_MINIMIZEBOX, 0u);
    EXPECT_EQ(style & platform::WS_MAXIMIZEBOX, 0u);
    // The cursor shows while its display count is zero or more and is hidden below zero.
    EXPECT_GE(platform::TestGetCursorDisplayCount(), 0);

    EXPECT_EQ(ChangeWindowMode(1), 0);  // already in window mode
    EXPECT_EQ(ChangeWindowMode(0), 0);
    Settle();
    EXPECT_TRUE(platform::TestIsFullScreen(window));
    EXPECT_EQ(IsWindowed(), 0);
    EXPECT_LT(platform::TestGetCursorDisplayCount(), 0);
    platform::TestInjectMouseMove(window, 10, 10);  // mouse messages keep it hidden
    Settle();
    EXPECT_LT(platform::TestGetCursorDisplayCount(), 0);
    double scaleX = 0;
    double scaleY = 0;
    // The scale set during full screen is kept, not lost: it reads as 1.0 here and as 2.0 once
    // window mode is back.
    SetWindowScale(2.0, 0);
    GetWindowScale(&scaleX, &scaleY);
    EXPECT_EQ(scaleX, 1.0);  // full screen is never scaled

    EXPECT_EQ(ChangeWindowMode(1), 0);
    Settle();
    EXPECT_FALSE(platform::TestIsFullScreen(window));
    EXPECT_GE(platform::TestGetCursorDisplayCount(), 0);
    GetWindowScale(&scaleX, &scaleY);
    EXPECT_EQ(scaleX, 2.0);
    EXPECT_EQ(scaleY, 2.0);
}

TEST_F(Engine, FullScreenStartsWithTheCursorHidden)
{
    platform::TestSetDesktopSize(800, 600);
    // Asks for a visible cursor on purpose: full screen must hide it all the same.
    SetMouseCursorVisible(1);
    ChangeWindowMode(0);
    ASSERT_EQ(InitializeEngine(), 0);
    Settle();
    EXPECT_TRUE(platform::TestIsFullScreen(GetMainWindow()));
    EXPECT_LT(platform::TestGetCursorDisplayCount(), 0);
    platform::RECT client = ClientRect();
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);
}

TEST_F(Engine, StylesAndScaleSizeTheWindowAroundItsClientArea)
{
    platform::TestSetDesktopSize(1920, 1080);
    // Doubled later, 640x480 becomes 1280x960, which still fits the 1920x1080 desktop.
    SetScreenMode(640, 480, 32, 60);
    ASSERT_EQ(InitializeEngine(), 0);
    platform::HWND window = GetMainWindow();
    EXPECT_EQ(SelectWindowStyle(12), -1);
    EXPECT_EQ(SelectWindowStyle(-1), -1);
    // The refused numbers leave the current style as it was.
    EXPECT_EQ(Window.windowStyle, 9);

    SetWindowScale(2.0, 0);
    platform::RECT client = ClientRect();
    EXPECT_EQ(client.right, 1280);
    EXPECT_EQ(client.bottom, 960);
    // The injected point is in window pixels; the engine reports screen pixels, so 200,100 at
    // scale 2.0 reads as 100,50.
    platform::TestInjectMouseMove(window, 200, 100);
    Settle();
    int x = 0;
    int y = 0;
    GetMousePosition(&x, &y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 50);

    // A frameless style: the client area is the whole window.
    ASSERT_EQ(SelectWindowStyle(2), 0);
    platform::RECT outer{};
    platform::GetWindowRect(window, &outer);
    client = ClientRect();
    EXPECT_EQ(outer.right - outer.left, client.right);
    EXPECT_GE(Window.clientRect.left, 0);
    EXPECT_GE(Window.clientRect.top, 0);

    SetWindowTitle("\x95\xCA\x82\xCC\x91\xE8");  // "別の題" in code page 932
    EXPECT_EQ(platform::TestGetShownTitle(window), "\xE5\x88\xA5\xE3\x81\xAE\xE9\xA1\x8C");
}

TEST_F(Engine, WheelTurnsKeepTheirRemainder)
{
    ASSERT_EQ(InitializeEngine(), 0);
    platform::HWND window = GetMainWindow();
    // The sum is 300. At 120 a turn that makes 2 turns with 60 left over.
    for (int delta : {120, 120, 60}) {
        platform::TestInjectMouseWheel(window, delta, 0);
    }
    Settle();
    // Argument 0 reads the turns and leaves them; argument 1 takes them, so the third call finds
    // none, though the 60 stays.
    EXPECT_EQ(GetMouseWheelTurns(0), 2);
    EXPECT_EQ(GetMouseWheelTurns(1), 2);
    EXPECT_EQ(GetMouseWheelTurns(1), 0);
    platform::TestInjectMouseWheel(window, -190, 0);  // a total of -130
    Settle();
    // 60 - 190 = -130, which is one turn back with -10 kept. The division rounds towards zero;
    // rounding down would give -2.
    EXPECT_EQ(GetMouseWheelTurns(1), -1);
    EXPECT_EQ(Window.wheelTotal, -10);
}

TEST_F(Engine, ATwentyFourBitDesktopFailsTheStartAndLeavesItClean)
{
    platform::TestSetDesktopBits(24);
    EXPECT_EQ(InitializeEngine(), -1);
    EXPECT_NE(LogText().find("ＯＶライブラリは２４ビットカラーモードに対応していません\r\n"), std::string::npos);
    EXPECT_EQ(IsEngineStartingUp(), 0);
    EXPECT_EQ(GetTrackedBlockCount(), 0);
    platform::TestSetDesktopBits(32);
    // The same process can start after the failure, so the failed attempt must have left nothing
    // in the way.
    ASSERT_EQ(InitializeEngine(), 0);
    EXPECT_NE(GetMainWindow(), nullptr);
}

TEST_F(Engine, TheMillisecondClockWrapsAtThirtyOneBits)
{
    ASSERT_EQ(InitializeEngine(), 0);
    platform::TestUseManualClock(true);
    // Without its top bit this reads 0x7FFFFFF0. Adding 0x20 overflows 32 bits to 0x10, and
    // MilliSince still gets 0x20 because it counts modulo 2^31.
    platform::TestSetClock(0xFFFFFFF0u);
    int const before = GetMilliCount();
    EXPECT_EQ(before, 0x7FFFFFF0);
    platform::TestAdvanceClock(0x20);
    int const after = GetMilliCount();
    EXPECT_EQ(after, 0x10);
    EXPECT_EQ(MilliSince(after, before), 0x20);
    platform::TestUseManualClock(false);
}

TEST_F(Engine, TheEngineLockServesWaitersInTheirOrder)
{
    EnterApiLock();
    EnterApiLock();  // re-entry by the owner
    std::vector<int> order;
    std::mutex orderMutex;
    auto waiter = [&](int id) {
        EnterApiLock();
        {
            // The list has a mutex of its own, so its contents do not depend on the lock under
            // test.
            std::lock_guard lock(orderMutex);
            order.push_back(id);
        }
        LeaveApiLock();
    };
    std::thread first(waiter, 1);
    // The second thread starts only once the first is counted as waiting, which fixes the order of
    // arrival.
    while (GetApiLockWaiterCount() < 1) {
        platform::Sleep(1);
    }
    std::thread second(waiter, 2);
    while (GetApiLockWaiterCount() < 2) {
        platform::Sleep(1);
    }
    LeaveApiLock();
    // Gives a waiter let in too early the time to show itself in the list.
    platform::Sleep(20);
    EXPECT_TRUE(order.empty());  // still held once
    LeaveApiLock();
    first.join();
    second.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST_F(Engine, AFatalStopLogsShutsDownAndExitsWithMinusOne)
{
    // The statement runs in a child process, so the exit does not end the tests. If the start
    // fails, the statement returns without exiting and the check fails.
    EXPECT_EXIT(
        {
            if (InitializeEngine() == 0) {
                AbortWithMessage("致命的な誤り");
            }
        },
        ::testing::ExitedWithCode(255), "");
    // The child wrote this log into the fixture's folder, where the parent reads it after the
    // child's end.
    vun2test::ExpectInOrder(LogText(), {"致命的な誤り\r\n", "ウインドウが破棄されようとしています", "Alloc memory dump"});
}
