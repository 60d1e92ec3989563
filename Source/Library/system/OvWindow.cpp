// The main window: start-up and teardown, the window procedure and activation.
#include "OvWindow.h"

#include <cstring>

#include "Kernel/Kernel.h"
#include "Modules/Modules.h"
#include "OvASyncLoad.h"
#include "OvFile.h"
#include "OvGraphics.h"
#include "OvInput.h"
#include "OvNetwork.h"
#include "OvLog.h"
#include "OvMovie.h"
#include "OvRandom.h"
#include "OvSound.h"
#include "OvString.h"
#include "OvThread.h"

namespace ovkit {

using namespace platform;

// The pointer starts out shown, and the record follows it from the start.
WINDOW_STATE Window = [] {
    // Value-initialised, so the other fields start at zero; ResetWindowState later carries
    // cursorVisible over instead of setting it to 1 again.
    WINDOW_STATE state{};
    state.cursorVisible = 1;
    return state;
}();

namespace {

// The last window start-up ended because the program's window was already
// open on this desktop: Program says so to the user.
int runningCopyFound = 0;

// The main window's class on this desktop, taken for this copy before its
// window exists: 0 not asked since the last shut-down, 1 ours, -1 another
// copy's when asked.
int classClaim = 0;

// The main window's class: the one set, else the title, else "O123987V".
void ChooseClassName()
{
    // A name already present is kept. ResetWindowState preserves className too, so the name that
    // was claimed is the one later searched for and registered.
    if (Window.className[0] == '\0') {
        CopyStringN(Window.className, Window.title[0] != '\0' ? Window.title : "O123987V",
                    sizeof Window.className - 1);
    }
}

// One step for the whole desktop: of two copies started together exactly one
// takes the class. The answer holds until the shut-down.
int ClaimMainWindowClass()
{
    // CheckRunningCopy can get here before StartWindowSystem does. The first call asks and later
    // calls reuse the answer, a refusal (-1) included, until ReleaseMainWindowClass sets it back
    // to 0.
    if (classClaim == 0) {
        ChooseClassName();
        classClaim = ClaimWindowClass(Window.className) != 0 ? 1 : -1;
    }
    return classClaim;
}

// Keeps the fields that survive window start-up while the rest is cleared, and
// clears the facts that do not survive it.
void ResetWindowState()
{
    // Works by copying the whole record, zeroing it and putting chosen fields back. A new field
    // that must outlive a restart needs its own line here, or it comes back as zero.
    WINDOW_STATE kept = Window;
    std::memset(&Window, 0, sizeof Window);
    std::memcpy(Window.reportText, kept.reportText, sizeof Window.reportText);
    Window.windowStyle = kept.windowStyle;
    std::memcpy(Window.startDirectory, kept.startDirectory, sizeof Window.startDirectory);
    Window.titleSet = kept.titleSet;
    std::memcpy(Window.title, kept.title, sizeof Window.title);
    std::memcpy(Window.className, kept.className, sizeof Window.className);
    Window.iconId = kept.iconId;
    Window.visibleStyle = kept.visibleStyle;
    Window.cursorSetting = kept.cursorSetting;
    // Mirrors the real pointer, which a new window does not change.
    Window.cursorVisible = kept.cursorVisible;
    // SystemFacts is a separate record that the memset above does not reach, so its window facts
    // are cleared one by one.
    SystemFacts.mainThreadId = 0;
    SystemFacts.active = 0;
    SystemFacts.minimised = 0;
    SystemFacts.engineClosing = 0;
}

// The desktop's size and colour depth (planes times bits per pixel) as it is now.
void MeasureDesktop(int* width, int* height, int* bits)
{
    *width = GetSystemMetrics(SM_CXSCREEN);
    *height = GetSystemMetrics(SM_CYSCREEN);
    HDC screen = GetDC(nullptr);
    *bits = GetDeviceCaps(screen, PLANES) * GetDeviceCaps(screen, BITSPIXEL);
    ReleaseDC(nullptr, screen);
}

// Records the failure in the window's record and raises the engine-wide end request. It does not
// leave the caller: StartWindowSystem returns -1 itself where the start must stop.
void FailWindowStart()
{
    Window.quit = 1;
    SetEndRequest();
}

void LogMemoryReport()
{
    // The function is looked up at run time, and an older system, a failed load or a missing entry
    // simply leaves the report out; the start goes on.
    if (SystemFacts.osVersionCode < 0x106) {
        return;
    }
    HMODULE kernel = LoadLibraryA("Kernel32.dll");
    if (kernel == nullptr) {
        return;
    }
    if (FARPROC entry = GetProcAddress(kernel, "GlobalMemoryStatusEx")) {
        MEMORYSTATUSEX status{};
        // GlobalMemoryStatusEx fails unless the structure's size is filled in first.
        status.dwLength = sizeof status;
        if (CallWinApi<BOOL(MEMORYSTATUSEX*)>(entry, &status)) {
            // 1048576 is 1024 times 1024, so 8589934592 bytes are logged as 8192.00MB.
            double total = static_cast<double>(status.ullTotalPhys) / 1048576.0;
            double available = static_cast<double>(status.ullAvailPhys) / 1048576.0;
            WriteLogFormat("メモリ総量:%.2fMB  空きメモリ領域:%.2fMB ", total, available);
            char text[64];
            FormatString(text, sizeof text, "%.2fMB\n", available);
            OutputDebugStringA(text);
        }
    }
    FreeLibrary(kernel);
}

// Picks the clock that changes more often within one second.
void ChooseClock()
{
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    // A frequency of zero means there is no performance counter; the comparison below is then
    // skipped and the multimedia timer is used.
    Window.usePerformanceCounter = frequency.QuadPart != 0 ? 1 : 0;
    Window.performanceFrequency = frequency.QuadPart;
    TIMECAPS caps{};
    if (WinApi.mm.timeGetDevCaps != nullptr &&
        CallWinApi<UINT(TIMECAPS*, UINT)>(WinApi.mm.timeGetDevCaps, &caps, static_cast<UINT>(sizeof caps)) == 0) {
        // Remembered because timeEndPeriod must be given the same period as timeBeginPeriod;
        // EndWindowSystem reads it from here.
        Window.timerPeriod = caps.wPeriodMin;
        if (WinApi.mm.timeBeginPeriod != nullptr) {
            CallWinApi<UINT(UINT)>(WinApi.mm.timeBeginPeriod, caps.wPeriodMin);
        }
    }
    if (Window.usePerformanceCounter != 0 && WinApi.mm.timeGetTime != nullptr) {
        WriteLog("タイマーの精度を検査します\n");
        auto getTime = [] { return CallWinApi<DWORD()>(WinApi.mm.timeGetTime); };
        DWORD const start = getTime();
        DWORD lastTime = start;
        LARGE_INTEGER lastCounter{};
        QueryPerformanceCounter(&lastCounter);
        int timeChanges = 0;
        int counterChanges = 0;
        // Ends when either clock has changed 60 times or after 1000 ms, whichever comes first, so
        // a fine counter finishes the test early. The unsigned subtraction stays right when
        // timeGetTime wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
        while (timeChanges < 60 && counterChanges < 60 && getTime() - start < 1000) {
            DWORD now = getTime();
            LARGE_INTEGER counter{};
            QueryPerformanceCounter(&counter);
            if (now != lastTime) {
                ++timeChanges;
                lastTime = now;
            }
            if (counter.QuadPart != lastCounter.QuadPart) {
                ++counterChanges;
                lastCounter = counter;
            }
        }
        WriteLogFormat("精度結果 更新回数 マルチメディアタイマー：%d  パフォーマンスカウンター：%d", timeChanges,
                       counterChanges);
        WriteLog(" ");
        // A tie keeps the performance counter. With 60 counter changes against 3 timer changes the
        // counter stays; the timer is taken only when it changed strictly more often.
        if (timeChanges > counterChanges) {
            WriteLogFormat("Multi Media Timer を使用します Timer 精度 : %d.00 ms ", Window.timerPeriod);
            Window.usePerformanceCounter = 0;
        } else {
            WriteLogFormat("パフォーマンスカウンターを使用します タイマー精度 : %lf KHz ",
                           static_cast<double>(frequency.QuadPart) / 1000.0);
        }
        WriteLog(" ");
    }
    SetPerformanceCounterUse(Window.usePerformanceCounter, static_cast<std::uint64_t>(Window.performanceFrequency));
}

// A character set chosen earlier wins. Otherwise the system's OEM code page decides: 949 gives
// Korean with code page 949, while one not listed, such as 437, gives Shift-JIS with code page 0.
void ChooseCharSet()
{
    if (GetCharSet() != CHARSET_NONE) {
        return;
    }
    switch (GetOEMCP()) {
    case 932: SetCharSet(CHARSET_SHIFTJIS); SetCodePage(932); break;
    case 936: SetCharSet(CHARSET_GB); SetCodePage(936); break;
    case 949: SetCharSet(CHARSET_KOREAN); SetCodePage(949); break;
    case 950: SetCharSet(CHARSET_BIG5); SetCodePage(950); break;
    default: SetCharSet(CHARSET_SHIFTJIS); SetCodePage(0); break;
    }
}

// Does nothing when the system function was not found or no main window is recorded, so the start
// may call it only after storing mainWindow.
void SwitchIme(BOOL on)
{
    if (WinApi.user.WINNLSEnableIME != nullptr && SystemFacts.mainWindow != nullptr) {
        CallWinApi<BOOL(HWND, BOOL)>(WinApi.user.WINNLSEnableIME, SystemFacts.mainWindow, on);
    }
}

// Hides the pointer while the cursor setting says so.
void ApplyCursorRule()
{
    if (Window.cursorSetting == 0) {
        SetCursor(nullptr);
        // ShowCursor lowers a display count and returns the new value, and the pointer is hidden
        // only below zero. From a count of 1 the loop makes two calls, returning 0 and then -1.
        while (ShowCursor(FALSE_) >= 0) {
        }
    }
}

// Stops the same three groups that Resume restarts: movies, sound handles and soft sound players.
// A group added to one must be added to the other, or it stays silent after the window is active
// again.
void Pause()
{
    PauseAllMovies();
    SetSoundHandlesPaused(1);
    SetSoftSoundPlayersPaused(1);
}

void Resume()
{
    ResumeAllMovies();
    SetSoundHandlesPaused(0);
    SetSoftSoundPlayersPaused(0);
}

// Posts WM_CLOSE to the engine's own window once.
void CloseFromEngine()
{
    // The flag also makes the window procedure ignore further activation messages. Posting instead
    // of sending lets the caller finish first; the window is destroyed when the message pump
    // delivers WM_CLOSE.
    if (SystemFacts.engineClosing == 0) {
        SystemFacts.engineClosing = 1;
        PostMessageA(SystemFacts.mainWindow, WM_CLOSE, 0, 0);
    }
}

void Paint(HWND window)
{
    // BeginPaint and EndPaint run in full-screen mode too, although nothing is drawn there: they
    // validate the region, and without that Windows would keep sending WM_PAINT.
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(window, &paint);
    if (dc == nullptr) {
        return;
    }
    if (SystemFacts.windowMode != 0) {
        Window.painting = 1;
        if (IsEngineInitialized() == 0) {
            // The window class has a null brush, so Windows clears nothing itself; until the
            // engine can draw, the black fill comes from here.
            FillRect(dc, &paint.rcPaint, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        } else if (GetDrawTarget() == DRAW_SCREEN_BACK) {
            // The wait for vertical blank is off only for this refresh, so that repainting does
            // not hold up the message handling, and the previous setting is put back afterwards.
            int const vblank = GetPresentVBlankWait();
            SetPresentVBlankWait(0);
            platform::RECT client{};
            GetClientRect(window, &client);
            int const now = GetMilliCount();
            // A fully exposed client area is redrawn at once. Partial repaints are limited: the
            // first only notes the time, and later ones redraw when more than 64 ms have passed.
            // Noted at 1000, a repaint at 1040 is skipped and one at 1070 redraws and becomes the
            // new mark.
            if (std::memcmp(&paint.rcPaint, &client, sizeof client) == 0) {
                FlipScreenForRefresh();
            } else if (Window.repaintPending == 0) {
                Window.repaintPending = 1;
                Window.lastRepaintTime = now;
            } else if (MilliSince(now, Window.lastRepaintTime) > 64) {
                FlipScreenForRefresh();
                Window.lastRepaintTime = now;
            }
            SetPresentVBlankWait(vblank);
        }
        Window.painting = 0;
    }
    EndPaint(window, &paint);
}

}  // namespace

int StartWindowSystem()
{
    // Must come first: it clears the thread id and most of the window record, which the following
    // steps fill in again.
    ResetWindowState();
    runningCopyFound = 0;
    Window.instance = GetModuleHandleA(nullptr);
    SystemFacts.mainThreadId = GetCurrentThreadId();

    InitAsyncLoad(SystemFacts.mainThreadId);
    InitializeFileHandles();

    if (HMODULE user = LoadLibraryA("user32")) {
        // The pointer is kept after FreeLibrary, which only gives back the reference taken here;
        // user32 stays loaded while the process uses it for its own window.
        Window.updateLayeredWindow = GetProcAddress(user, "UpdateLayeredWindow");
        FreeLibrary(user);
    }

    ChooseClassName();

    LogMemoryReport();

    // Measured before the window exists. GetDesktopScreenMode hands out these stored values once
    // the engine is initialised, when the current display mode may differ from the desktop's.
    MeasureDesktop(&Window.desktopWidth, &Window.desktopHeight, &Window.desktopBits);

    int screenWidth = 0;
    int screenHeight = 0;
    GetVisibleScreenSize(&screenWidth, &screenHeight);
    if (GetScreen320Emulation() != 0) {
        screenWidth = 640;
        screenHeight = 480;
    }

    ChooseClock();
    SeedRandom(static_cast<std::uint32_t>(GetMilliCount()));
    // The screen saver stays off while the window lives; EndWindowSystem switches it on again.
    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, FALSE_, nullptr, SPIF_SENDWININICHANGE);
    ChooseCharSet();

    WriteLog("ソフトの二重起動検査... ");
    // Two tests cover two moments: the claim settles a race between copies that have no window
    // yet, and FindWindowA finds a window of this class that is already open. Leaving here happens
    // before the class is registered, so there is no class to undo.
    if (ClaimMainWindowClass() < 0 || FindWindowA(Window.className, nullptr) != nullptr) {
        WriteLog("二重起動されています、ソフトを終了します\n");
        runningCopyFound = 1;
        FailWindowStart();
        return -1;
    }
    WriteLog("二重起動はされていませんでした\n");

    // Creating and showing the window already sends activation messages. While this is set,
    // OnActivateChange only records the active state and touches no graphics, sound or input.
    Window.creatingWindow = 1;

    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = &EngineWindowProc;
    windowClass.hInstance = Window.instance;
    windowClass.hIcon = LoadIconA(Window.instance, MAKEINTRESOURCEA(Window.iconId != 0 ? Window.iconId : 32512));
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    // With no background brush Windows does not erase the client area before WM_PAINT, which
    // leaves all drawing to Paint.
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    windowClass.lpszClassName = Window.className;
    WriteLog("ウインドウクラスを登録します... ");
    if (RegisterClassExA(&windowClass) != 0) {
        WriteLog("登録に成功しました\n");
    } else {
        FailWindowStart();
    }

    // Filled in after the class name was chosen, so the default never becomes the class name: with
    // neither set, the class is "O123987V" and the title "Ovkit".
    if (Window.titleSet == 0 || Window.title[0] == '\0') {
        CopyString(Window.title, "Ovkit");
    }

    HWND window = nullptr;
    if (SystemFacts.windowMode != 0) {
        WriteLog("ウインドウモード起動用のウインドウを作成します\n");
        Window.defaultCursorVisible = 1;
        DWORD style = 0;
        DWORD exStyle = 0;
        GetStyleForMode(Window.windowStyle, &style, &exStyle);
        // The rectangle is the outer one, frame and caption included, so the client area comes out
        // at the wanted size; width and height are taken from its edges below.
        platform::RECT const placed = CentredWindowRect(screenWidth, screenHeight, style, exStyle, &Window.captionHeight);
        window = CreateWindowExA(exStyle, Window.className, Window.title, style, placed.left, placed.top,
                                 placed.right - placed.left, placed.bottom - placed.top, nullptr, nullptr,
                                 Window.instance, nullptr);
    } else {
        WriteLog("フルスクリーンモード用のウインドウを作成します\n");
        Window.defaultCursorVisible = 0;
        window = CreateWindowExA(WS_EX_TOPMOST, Window.className, Window.title, WS_POPUP, 0, 0, screenWidth,
                                 screenHeight, nullptr, nullptr, Window.instance, nullptr);
    }
    // The creating mark and the class registration are both undone, so that a later start can
    // register the class again.
    if (window == nullptr) {
        FailWindowStart();
        WriteLog("ウインドウの作成に失敗しました\n");
        Window.creatingWindow = 0;
        UnregisterClassA(Window.className, Window.instance);
        return -1;
    }
    // Stored only after CreateWindowExA returns, so messages handled during creation run before
    // this handle is recorded.
    SystemFacts.mainWindow = window;
    WriteLog("ウインドウの作成に成功しました\n");
    WriteLog("ウインドウを表示します\n");
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);

    SystemFacts.engineClosing = 0;
    Window.windowDestroyed = 0;
    SystemFacts.active = 1;

    if (SystemFacts.windowMode == 0) {
        WriteLog("カーソルを不可視にしました\n");
        SetCursor(nullptr);
    }

    WriteLog("ＩＭＥを無効にしました\n");
    SwitchIme(TextInputUsesIME() != 0 ? TRUE_ : FALSE_);

    if (SystemFacts.windowMode != 0) {
        GetClientRect(window, &Window.clientRect);
        // ClientToScreen converts one point at a time, so the rectangle's left/top and
        // right/bottom pairs are each passed as a POINT. A 640 by 480 client area at screen
        // position 100,80 becomes 100,80,740,560.
        ClientToScreen(window, reinterpret_cast<POINT*>(&Window.clientRect.left));
        ClientToScreen(window, reinterpret_cast<POINT*>(&Window.clientRect.right));
    }
    SetMouseCursorVisible(Window.defaultCursorVisible);

    Window.endingState = 0;
    BringWindowToTop(window);
    AdjustWindowRectForMode();
    // Cleared only after the window has been sized; from here on activation changes take full
    // effect, through the queue once the pump runs.
    Window.creatingWindow = 0;

    // A non-zero result means failure. The window exists by now, so EndWindowSystem then takes its
    // full path and destroys it.
    if (StartAsyncLoadThreads(SystemFacts.processorCount > 0 ? SystemFacts.processorCount : GetProcessorCount()) != 0) {
        WriteLog("非同期読み込み処理を行うスレッドの立ち上げに失敗しました\n");
        FailWindowStart();
        return -1;
    }
    return 0;
}

int EndWindowSystem()
{
    if (SystemFacts.mainWindow == nullptr) {
        // A start that failed before its window existed still set up the
        // loader and the file-handle table.
        TerminateFileHandles();
        EndAsyncLoad();
        return 0;
    }
    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, TRUE_, nullptr, SPIF_SENDWININICHANGE);
    SwitchIme(TRUE_);

    Window.defaultCursorVisible = 1;
    if (Window.cursorVisible == 0) {
        // The reverse of the hiding loop: the display count is raised until it reaches zero. From
        // -3 that takes three calls.
        while (ShowCursor(TRUE_) < 0) {
        }
        PostMessageA(SystemFacts.mainWindow, WM_SETCURSOR, reinterpret_cast<WPARAM>(SystemFacts.mainWindow), 0);
        Window.cursorVisible = 1;
    }

    CloseFromEngine();
    // WM_CLOSE was only posted, so messages must be pumped until WM_DESTROY sets windowDestroyed
    // or the pump reports an end. The class can be unregistered only once its window is gone.
    while (PumpMessagesOnce() == 0 && Window.windowDestroyed == 0) {
    }
    UnregisterClassA(Window.className, Window.instance);

    ClearKeyInputTable();
    ClearDroppedFiles();

    // The loader's threads end first, so that none is still running when the file-handle table and
    // the loader's own state are taken down.
    CloseAsyncLoadThreads();
    TerminateFileHandles();
    EndAsyncLoad();

    if (Window.timerPeriod != 0 && WinApi.mm.timeEndPeriod != nullptr) {
        CallWinApi<UINT(UINT)>(WinApi.mm.timeEndPeriod, Window.timerPeriod);
    }
    return 0;
}

// A case that breaks goes on to DefWindowProcA for the default handling; a case that returns
// replaces it. Changing one into the other changes what Windows itself does with the message.
LRESULT EngineWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DESTROY:
        WriteLog("ウインドウが破棄されようとしています\n");
        Window.windowDestroyed = 1;
        PostQuitMessage(0);
        Window.quit = 1;
        SetEndRequest();
        WriteLog("ソフトを終了する準備が整いました\n");
        break;

    case WM_MOVE:
        // Moves caused by a change of window mode are ignored, so that clientRect is not updated
        // from a passing position.
        if (SystemFacts.windowMode != 0 && Window.modeChanging == 0) {
            OnWindowMove(lParam);
        }
        break;

    case WM_SIZE:
        SystemFacts.minimised = wParam == SIZE_MINIMIZED ? 1 : 0;
        if (wParam != SIZE_MAXIMIZED) {
            AdjustWindowRectForMode();
        }
        break;

    case WM_ACTIVATE:
        // Once the program is ending, activation changes are dropped, so they cannot restart sound
        // or rebuild graphics during teardown.
        if (Window.quit == 0 && SystemFacts.engineClosing == 0) {
            WaitForPendingJobs();
            QueueActivation(static_cast<int>(wParam), 0);
        }
        break;

    case WM_ACTIVATEAPP:
        // Only the loss of activation is taken from this message; gaining it is left to
        // WM_ACTIVATE.
        if (wParam == 0 && Window.quit == 0 && SystemFacts.engineClosing == 0) {
            WaitForPendingJobs();
            QueueActivation(static_cast<int>(wParam), 1);
        }
        break;

    case WM_PAINT:
        Paint(window);
        return 0;

    case WM_CLOSE:
        WriteLog("ウインドウを閉じようとしています\n");
        // DestroyWindow delivers WM_DESTROY before it returns, so the end request is already set
        // on the next line. The ending state becomes 4 only from 0, which leaves a shut-down in
        // progress marked as 1.
        DestroyWindow(SystemFacts.mainWindow);
        if (Window.endingState == 0) {
            Window.endingState = 4;
        }
        return 0;

    case WM_SETCURSOR:
        // A second way out of a move suspension, for when no exit message has ended it: the
        // pointer being set over the window brings the program back to active.
        if (Window.suspendedForMove != 0) {
            Window.suspendedForMove = 0;
            QueueActivation(1, 0);
        }
        ApplyCursorRule();
        break;

    case WM_DISPLAYCHANGE:
        if (SystemFacts.windowMode != 0 && Window.modeChanging == 0) {
            int width = 0;
            int height = 0;
            int bits = 0;
            QueryScreenSize(&width, &height, &bits);
            int const newBits = static_cast<int>(wParam);
            int const newWidth = LOWORD(static_cast<UINT_PTR>(lParam));
            int const newHeight = HIWORD(static_cast<UINT_PTR>(lParam));
            bool const changed = newBits != bits || newWidth != width || newHeight != height;
            // Without a restore callback any change closes the program. With one, a 640 by 480
            // screen at 32 bits survives a desktop of 1920 by 1080 at 32 bits and only has its
            // movies resumed, but a change to 24 bits, to 8 bits or to a smaller desktop still
            // closes it.
            if (changed && (HasGraphRestoreCallback() == 0 || newBits == 24 || (newBits == 8 && bits != 8) ||
                            newWidth < width || newHeight < height)) {
                WriteLog("復元関数が登録されていないためか画面が２４ビットカラーに変更されたため終了します\n");
                WriteLog("またはスクリーンが小さすぎるためか色ビット数の違いが大きいためか終了します\n");
                CloseFromEngine();
            } else if (changed) {
                ResumeAllMovies();
            }
        }
        break;

    case WM_NCHITTEST:
        if (SystemFacts.windowMode == 0 && GetHardwareRenderingFlag() != 0) {
            POINT cursor{};
            GetCursorPos(&cursor);
            // In full-screen mode with hardware rendering, the top eight rows (0 to 7) are
            // reported as menu area; below them the default hit test applies.
            if (cursor.y < 8) {
                return HTMENU;
            }
        }
        break;

    case WM_NCRBUTTONDOWN:
    case WM_ENTERMENULOOP:
    case WM_ENTERSIZEMOVE:
        // These messages can follow one another for a single drag, so the flag lets only the first
        // suspend the program. The call is direct, not queued, so that it takes effect before
        // Windows enters its own move or menu loop.
        if (SystemFacts.windowMode != 0 && Window.suspendedForMove == 0) {
            Window.suspendedForMove = 1;
            OnActivateChange(0, 0);
        }
        break;

    case WM_EXITMENULOOP:
    case WM_EXITSIZEMOVE:
        if (Window.suspendedForMove != 0) {
            Window.suspendedForMove = 0;
            QueueActivation(1, 0);
        }
        break;

    case WM_SYSCOMMAND:
        // Windows uses the low four bits of the command for itself, so they must be masked off
        // before comparing.
        switch (wParam & 0xFFF0) {
        case SC_MOVE:
            if (Window.suspendedForMove == 0) {
                Window.suspendedForMove = 1;
                OnActivateChange(0, 0);
            }
            break;
        case SC_SCREENSAVE:
        // Returning without DefWindowProcA keeps the screen saver and the monitor's power saving
        // from starting.
        case SC_MONITORPOWER: return 1;
        default: break;
        }
        break;

    case WM_KEYDOWN:
        // These keys produce no WM_CHAR, so they are added to the typed characters here as codes
        // below 32. When the ring is full the key is dropped.
        if (IsTypedCharRingFull() == 0) {
            int code = 0;
            switch (wParam) {
            case VK_DELETE: code = 0x10; break;
            case VK_LEFT: code = 0x1D; break;
            case VK_RIGHT: code = 0x1C; break;
            case VK_UP: code = 0x1E; break;
            case VK_DOWN: code = 0x1F; break;
            case VK_HOME: code = 0x1A; break;
            case VK_END: code = 0x19; break;
            case VK_PRIOR: code = 0x17; break;
            case VK_NEXT: code = 0x15; break;
            default: break;
            }
            if (code != 0) {
                PushTypedChar(code);
            }
        }
        break;

    case WM_CHAR: {
        int code = static_cast<int>(wParam);
        // A line feed is stored as a carriage return, so readers meet one code for a new line. Of
        // the other control codes only those listed pass: 3 is kept, 2 is dropped.
        if (code == 10) {
            code = 13;
        }
        bool const control = code == 1 || code == 3 || code == 8 || code == 9 || code == 13 || code == 16 ||
                             code == 22 || code == 24 || code == 27;
        if ((code >= 32 || control) && IsTypedCharRingFull() == 0) {
            PushTypedChar(code);
        }
        break;
    }

    case WM_IME_STARTCOMPOSITION:
    case WM_IME_ENDCOMPOSITION:
    case WM_IME_COMPOSITION:
    case WM_IME_SETCONTEXT:
    case WM_IME_NOTIFY: return HandleIMEMessage(window, message, wParam, lParam);

    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
        // The buttons are single bits (1, 2 and 4), so several can be combined in one value.
        int const button = message == WM_LBUTTONDOWN ? 1 : message == WM_RBUTTONDOWN ? 2 : 4;
        RecordMouseClick(button);
        NoteMouseButtonPressed(button);
        ApplyCursorRule();
        break;
    }

    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: ApplyCursorRule(); break;

    // Adds up signed steps, 120 for one notch: two notches up and one down leave 120.
    case WM_MOUSEWHEEL: Window.wheelTotal += GET_WHEEL_DELTA_WPARAM(wParam); break;
    case WM_MOUSEHWHEEL: Window.wheelTotalHorizontal += GET_WHEEL_DELTA_WPARAM(wParam); break;

    case WM_MOVING:
        if (SystemFacts.windowMode == 0 && lParam != 0) {
            // lParam points to the rectangle Windows is about to use; overwriting it with the
            // current one keeps a full-screen window in place.
            GetWindowRect(SystemFacts.mainWindow, reinterpret_cast<platform::RECT*>(lParam));
        }
        break;

    case WM_DROPFILES: AddDroppedFiles(wParam); break;
    case MM_MCINOTIFY: ProcessMciMusicNotify(wParam, lParam); break;
    case WM_ENGINE_FLAG_A: SetWindowMessageFlag(0, wParam == 1 ? 1 : 0); break;
    case WM_ENGINE_FLAG_B: SetWindowMessageFlag(1, wParam == 1 ? 1 : 0); break;
    case WM_ENGINE_SOCKET: return OnSocketMessage(window, wParam, lParam);
    default: break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

int QueueActivation(int first, int second)
{
    // The change waits in the queue only while the pump runs, no window is being created and there
    // is room; otherwise it is applied at once and the caller gets OnActivateChange's result. The
    // write index wraps from 511 to 0.
    if (Window.pumpRunning != 0 && Window.creatingWindow == 0 && Window.activationCount < ACTIVATION_QUEUE_SIZE) {
        Window.activationFirst[Window.activationWrite] = first;
        Window.activationSecond[Window.activationWrite] = second;
        Window.activationWrite = (Window.activationWrite + 1) % ACTIVATION_QUEUE_SIZE;
        ++Window.activationCount;
        return 0;
    }
    return OnActivateChange(first, second);
}

int OnActivateChange(int first, int second)
{
    // The value is packed like WM_ACTIVATE's wParam: the low word is non-zero for active, the high
    // word for minimised. So 1 means active, while 0x00010001, active but minimised, ends up
    // inactive.
    int active = LOWORD(static_cast<UINT_PTR>(static_cast<std::uint32_t>(first))) != 0 ? 1 : 0;
    if (Window.creatingWindow != 0) {
        SystemFacts.active = active;
        return 0;
    }
    if (HIWORD(static_cast<UINT_PTR>(static_cast<std::uint32_t>(first))) != 0) {
        active = 0;
    }
    // Windows often reports one change through several messages; a repeat of the current state
    // stops here, so pausing and rebuilding happen once per change.
    if (SystemFacts.active == active) {
        return 0;
    }
    // Stored before the work below, because that work can raise messages itself, such as the
    // minimising; a nested call then finds the state already set and returns.
    SystemFacts.active = active;
    (void)second;

    if (active != 0) {
        if (TextInputUsesIME() != 0) {
            RestoreIMEComposition();
        }
        if (SystemFacts.windowMode != 0 && IsDeviceCreated() != 0) {
            // An open scene has to be closed before the device is tested and possibly reset.
            EndSceneIfBegun();
            if (DeviceTestCooperativeLevel() != 0) {
                ReinitializeGraphicsAfterReset();
            }
        }
        // Leaving full screen took the graphics device down, so it is rebuilt before sound and
        // movies go on. Resume ignores alwaysRun here because the full-screen way out can pause
        // even when alwaysRun is set.
        if (SystemFacts.windowMode == 0 && IsEngineInitialized() != 0) {
            ReinitializeGraphicsAfterReset();
            Resume();
        } else if (SystemFacts.alwaysRun == 0) {
            Resume();
        }
        ReacquireInputDevices();
    } else {
        bool handled = false;
        if (SystemFacts.windowMode == 0) {
            TerminateGraphicsDevice();
            if (SystemFacts.osVersionCode >= 0x108 || GetHardwareRenderingFlag() == 0) {
                // A null mode returns the display to the desktop's registered settings before the
                // window is minimised.
                ChangeDisplaySettingsA(nullptr, 0);
                ShowWindow(SystemFacts.mainWindow, SW_MINIMIZE);
            }
            if (IsFullScreenMode() != 0 && GetDirectDrawObject() != nullptr) {
                if (SystemFacts.compositionOff != 0) {
                    if (WinApi.dwm.DwmEnableComposition != nullptr) {
                        CallWinApi<HRESULT(UINT)>(WinApi.dwm.DwmEnableComposition, 1u);
                    }
                    SystemFacts.compositionOff = 0;
                }
                // Without a callback to restore the graphics the program cannot come back from
                // this, so it closes, and -1 skips the remaining steps.
                if (HasGraphRestoreCallback() == 0) {
                    WriteLog("復元関数が登録されていないため終了します\n");
                    CloseFromEngine();
                    return -1;
                }
                Pause();
                // Pausing is done, so the general branch below, with its alwaysRun test and input
                // step, is passed over.
                handled = true;
            }
        }
        if (!handled) {
            if (SystemFacts.alwaysRun == 0) {
                Pause();
            }
            ReacquireInputDevices();
        }
        HDC dc = GetDC(SystemFacts.mainWindow);
        RestoreScreenWhileInactive(dc);
        ReleaseDC(SystemFacts.mainWindow, dc);
    }
    UpdateJoypadEffects();
    return 0;
}

void ForceForegroundWindow(HWND window, int topmost)
{
    DWORD const foregroundThread = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
    DWORD const ownThread = GetWindowThreadProcessId(window, nullptr);
    // Windows may refuse to let a background program take the foreground. Sharing input with the
    // foreground thread and setting the lock timeout to zero get round this; both are undone after
    // SetForegroundWindow.
    AttachThreadInput(ownThread, foregroundThread, TRUE_);
    DWORD timeout = 0;
    SystemParametersInfoA(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &timeout, 0);
    SystemParametersInfoA(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, nullptr, 0);
    SetForegroundWindow(window);
    // For this setting the value itself travels in the pointer argument, not an address, hence the
    // cast of the saved timeout.
    SystemParametersInfoA(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, reinterpret_cast<void*>(static_cast<UINT_PTR>(timeout)), 0);
    AttachThreadInput(ownThread, foregroundThread, FALSE_);
    if (topmost == 1) {
        // The zero position and size are ignored because of the no-move and no-size flags; only
        // the stacking order changes.
        SetWindowPos(SystemFacts.mainWindow, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOREDRAW);
    }
}

int OnWindowMove(LPARAM lParam)
{
    platform::RECT client{};
    GetClientRect(SystemFacts.mainWindow, &client);
    // WM_MOVE gives the client area's top-left corner in screen coordinates, signed, as a monitor
    // to the left has negative ones. At x = -200 with a client 640 wide, right becomes 440.
    Window.clientRect.left = GET_X_LPARAM(lParam);
    Window.clientRect.top = GET_Y_LPARAM(lParam);
    Window.clientRect.right = Window.clientRect.left + client.right - client.left;
    Window.clientRect.bottom = Window.clientRect.top + client.bottom - client.top;
    if (GetDrawTarget() == DRAW_SCREEN_FRONT) {
        int const mask = GetMaskScreenUseFlag();
        // Switched to the opposite and back, so the mask screen ends with the setting it had.
        EnableMaskScreen(mask == 0 ? 1 : 0);
        EnableMaskScreen(mask);
    }
    return 0;
}

int FoundRunningCopy() { return runningCopyFound; }

int CheckRunningCopy()
{
    // May run before the start. If no class name is set, the title at this moment becomes the
    // name, and a title set later no longer changes it.
    if (ClaimMainWindowClass() < 0) {
        runningCopyFound = 1;
        return -1;
    }
    return 0;
}

void ReleaseMainWindowClass()
{
    // Only a claim this copy holds is given back, under the name in className, which must
    // therefore still be the claimed one. A refusal is just forgotten, so the next start asks
    // again.
    if (classClaim > 0) {
        ReleaseWindowClassClaim(Window.className);
    }
    classClaim = 0;
}

int GetDesktopScreenMode(int* width, int* height, int* bits)
{
    int w = Window.desktopWidth;
    int h = Window.desktopHeight;
    int b = Window.desktopBits;
    // Before the engine is initialised the stored sizes may not be filled in yet, so the desktop
    // is measured now. Any of the three pointers may be null.
    if (IsEngineInitialized() == 0) {
        MeasureDesktop(&w, &h, &b);
    }
    if (width != nullptr) {
        *width = w;
    }
    if (height != nullptr) {
        *height = h;
    }
    if (bits != nullptr) {
        *bits = b;
    }
    return 0;
}

}  // namespace ovkit
