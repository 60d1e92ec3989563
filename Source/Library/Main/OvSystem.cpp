// The engine's life cycle: start-up and shut-down in a fixed order under the
// engine-wide lock, the message pump with the per-frame services, COM, the
// fatal stop, the clocks.
#include "OvSystem.h"

#include <cstdarg>

#include "Kernel/Kernel.h"
#include "Modules/Modules.h"
#include "OvASyncLoad.h"
#include "OvArchive_.h"
#include "OvBaseImage.h"
#include "OvFile.h"
#include "OvGraphicsCore.h"
#include "OvInput.h"
#include "OvNetwork.h"
#include "OvLog.h"
#include "OvMemory.h"
#include "OvMovie.h"
#include "OvRandom.h"
#include "OvSound.h"
#include "OvString.h"
#include "OvThread.h"
#include "OvWindow.h"

namespace ovkit {

using namespace platform;

namespace {

// Start-up brings up the library table, archives and log, picks a usable screen mode, then starts
// COM, the window, input, sound and graphics. Shut-down stops those parts and drains the window's
// last messages. InitializeEngine, PumpMessages and TerminateEngine take the engine-wide lock and
// call RunEngineStartup, PumpMessagesUnlocked and RunEngineShutdown, which expect it to be held.
// The pump handles a few messages per call, stays inside while the window is inactive, and then
// steps sound, input and network. The parts steer each other through the shared Window state,
// where quit ends the pump and endingState limits its passes.
struct ENGINE_CORE_STATE {
    int initialised;
    int startupInProgress;
    int comStarted;
    int keyInputStepGuard;
};

ENGINE_CORE_STATE Core;

// Each place in the queue owns an event from the first lock onwards. A thread that finds all 4096
// taken sleeps 1 ms and tries again, so it has no place in the order.
inline constexpr int API_LOCK_WAITERS = 4096;

struct API_LOCK_WAITER {
    DWORD threadId;
    HANDLE event;
};

// A re-entrant lock that is handed on in order of arrival. The guard protects the other fields and
// is held only briefly; the long waits happen on the events, outside it.
struct API_LOCK {
    // Nested entries by the owner; the lock becomes free when the last one leaves.
    int depth;
    int locked;
    DWORD owner;
    API_LOCK_WAITER waiters[API_LOCK_WAITERS];
    int eventsCreated;
    int waiterCount;
    TRACKED_CRITICAL_SECTION guard;
};

// The owner value 0xFFFFFFFF stands for no thread.
API_LOCK ApiLock{0, 0, 0xFFFFFFFFu, {}, 0, 0, {}};

// Clearing eventsCreated makes the next EnterApiLock build the events and the guard anew, so the
// engine can be started again after a shut-down. No thread may hold or wait for the lock here.
void DestroyApiLockEvents()
{
    if (ApiLock.eventsCreated == 0) {
        return;
    }
    ApiLock.eventsCreated = 0;
    for (auto& waiter : ApiLock.waiters) {
        CloseHandle(waiter.event);
        waiter.event = nullptr;
    }
    DeleteLock(&ApiLock.guard);
}

bool IsMainThread() { return Window.mainThreadId == GetCurrentThreadId(); }

// Inactive: the window is not active or is minimised, and always-run is off.
bool IsInactive() { return (Window.active == 0 || Window.minimised != 0) && Window.alwaysRun == 0; }

// Tells the pump it may return to its caller. A queued activation change counts too, because the
// queue is emptied only after the pump's loop: without it, a window just made active would stay
// stuck in that loop.
bool ShouldRun()
{
    return Window.engineClosing != 0 || Window.activationCount > 0 || Window.alwaysRun != 0 ||
           (Window.active != 0 && Window.minimised == 0);
}

// As the sound start-up counts them, so that the pump refills exactly when no worker does.
bool SingleProcessor() { return GetProcessorCount() <= 1; }

// The shut-down steps that undo what start-up has begun.
void StopStartedParts()
{
    // Set first, so that the pump gives up after ten passes even if the window is inactive.
    Window.endingState = 1;
    DeleteAllSoftImages();
    EndOnScreenLog();
    EndNetwork();
    StopCurrentMusic();
    TerminateModelSystem();
    TerminateGraphics();
    TerminateBaseImageModule();
    TerminateSoftImageSystem();
    TerminateMovieSystem();
    TerminateInputDevices();
    TerminateSoundSystem();
    TerminateSoundConversion();
    EndWindowSystem();
    StopCOM();
}

// Expects StopStartedParts to have run. The library table goes last, as the pump, the clocks and
// StopCOM call through it.
void FinishShutdown()
{
    int guard = 0;
    // Pumps until the window reports its destruction or a quit arrives; 1000 rounds is the limit,
    // so a window that never answers can't hang the shut-down.
    while (Window.mainWindow != nullptr && Window.quit == 0 && Window.windowDestroyed == 0 &&
           PumpMessagesUnlocked() == 0 && ++guard < 1000) {
    }
    UnregisterClassA(Window.className, Window.instance);
    // Comparing with mainWindow keeps this from touching a window of the same class name that
    // belongs to another running program.
    for (HWND found = FindWindowA(Window.className, nullptr);
         found != nullptr && found == Window.mainWindow && IsWindow(found);
         found = FindWindowA(Window.className, nullptr)) {
        DestroyWindow(found);
        Sleep(100);
    }
    StreamSetDirectory(Window.startDirectory);
    EndArchiveSystem();
    DumpAllocations();
    FreeWinApiTable();
}

}  // namespace

// Takes the lock at once if the caller owns it already or if it is free with nobody queued.
// Otherwise the thread joins the queue, sleeps on its event and, once woken, goes round again to
// take the lock as the first waiter.
void EnterApiLock()
{
    if (ApiLock.eventsCreated == 0) {
        ApiLock.eventsCreated = 1;
        for (auto& waiter : ApiLock.waiters) {
            waiter.event = CreateEventA(nullptr, TRUE_, FALSE_, nullptr);
            waiter.threadId = 0;
        }
        InitLock(&ApiLock.guard);
    }
    DWORD const me = GetCurrentThreadId();
    for (;;) {
        OV_LOCK(&ApiLock.guard);
        bool take = false;
        // The owner passes ahead of the queue; made to wait, it would be waiting for itself.
        if (ApiLock.locked != 0 && ApiLock.owner == me) {
            take = true;
        } else if (ApiLock.locked == 0 && ApiLock.waiterCount == 0) {
            // A newcomer that finds the lock free but others queued goes behind them, so nobody is
            // overtaken between a release and the wake-up.
            take = true;
        } else if (ApiLock.locked == 0 && ApiLock.waiters[0].threadId == me) {
            take = true;
            HANDLE const event = ApiLock.waiters[0].event;
            // The entries move up together with their events, since each sleeping thread waits on
            // the handle it saw when it queued. With A, B, C queued and A taking the lock, the
            // places become B, C and A's freed event, and the count 2.
            for (int i = 1; i < ApiLock.waiterCount; ++i) {
                ApiLock.waiters[i - 1] = ApiLock.waiters[i];
            }
            ApiLock.waiters[ApiLock.waiterCount - 1] = API_LOCK_WAITER{0, event};
            --ApiLock.waiterCount;
        }
        if (take) {
            ++ApiLock.depth;
            ApiLock.locked = 1;
            ApiLock.owner = me;
            OV_UNLOCK(&ApiLock.guard);
            return;
        }
        if (ApiLock.waiterCount >= API_LOCK_WAITERS) {
            OV_UNLOCK(&ApiLock.guard);
            Sleep(1);
            continue;
        }
        API_LOCK_WAITER& place = ApiLock.waiters[ApiLock.waiterCount];
        place.threadId = me;
        HANDLE const event = place.event;
        ++ApiLock.waiterCount;
        OV_UNLOCK(&ApiLock.guard);
        // The guard is released before this wait; otherwise the owner could not get through
        // LeaveApiLock to wake anyone.
        WaitForSingleObject(event, INFINITE);
        // The event is manual-reset and its handle is reused, so left set it would let a later
        // waiter through at once.
        ResetEvent(event);
    }
}

// Must be called by the owner, once per EnterApiLock. Only the outermost call, at depth 1, frees
// the lock and wakes the first waiter; at depth 3 it just goes down to 2.
void LeaveApiLock()
{
    OV_LOCK(&ApiLock.guard);
    bool wake = false;
    if (ApiLock.depth == 1) {
        ApiLock.locked = 0;
        ApiLock.owner = 0xFFFFFFFFu;
        wake = ApiLock.waiterCount > 0;
    }
    --ApiLock.depth;
    HANDLE const first = ApiLock.waiters[0].event;
    OV_UNLOCK(&ApiLock.guard);
    if (wake) {
        SetEvent(first);
        // Gives up the rest of the time slice so the woken thread can run soon.
        Sleep(0);
    }
}

int GetApiLockWaiterCount()
{
    if (ApiLock.eventsCreated == 0) {
        return 0;
    }
    OV_LOCK(&ApiLock.guard);
    int const count = ApiLock.waiterCount;
    OV_UNLOCK(&ApiLock.guard);
    return count;
}

int InitializeEngine()
{
    // A quick way out without the lock. RunEngineStartup tests again under it, for a thread that
    // waited here while another one finished the start-up.
    if (Core.initialised == 1) {
        return 0;
    }
    EnterApiLock();
    int const result = RunEngineStartup();
    LeaveApiLock();
    return result;
}

int TerminateEngine()
{
    if (Core.initialised == 0) {
        return 0;
    }
    EnterApiLock();
    RunEngineShutdown();
    LeaveApiLock();
    // Comes after LeaveApiLock, which still needs the guard and the events.
    DestroyApiLockEvents();
    return 0;
}

int PumpMessages()
{
    EnterApiLock();
    int const result = PumpMessagesUnlocked();
    LeaveApiLock();
    return result;
}

// Returns 0 when the engine is up or was up already, -1 when it could not start. A failure of the
// window, input or graphics undoes everything begun so far.
int RunEngineStartup()
{
    if (Core.initialised == 1) {
        return 0;
    }
    Core.startupInProgress = 1;
    ClearEndRequest();
    // Comes early because the clocks and COM call through this table; until it is loaded
    // GetMilliCount returns -1.
    LoadWinApiTable();
    BuildYuvToRgbTables();
    StartArchiveSystem();
    SetStreamFunctions(nullptr);
    StreamGetDirectory(Window.startDirectory);
    // The folder has to be settled before StartLog; the start directory serves when the program
    // chose none.
    if (GetLogFolder()[0] == '\0') {
        SetLogFolder(Window.startDirectory);
    }
    StartLog();

    // Full screen only: looks for a display mode that fits the settings and falls back to a window
    // if there is none.
    if (Window.windowMode == 0) {
        for (;;) {
            int width = 0;
            int height = 0;
            int const bits = GetScreenColorBits();
            GetVisibleScreenSize(&width, &height);
            WriteLogFormat("設定されている画面設定 %dx%d %dbit color", width, height, bits);
            if (FindDisplayMode(width, height, bits) != 0) {
                break;
            }
            WriteLog("対応している画面モードなし");
            // 640x480 in 16 bits gets a second try in 32 bits before full screen is given up.
            if (width == 640 && height == 480 && bits == 16) {
                SetScreenMode(640, 480, 32, GetScreenRefreshRate());
                continue;
            }
            // 320x240 with hardware rendering stays full screen even without a matching mode, as
            // the step below shows it on a 640x480 screen.
            if (!(width == 320 && height == 240 && GetHardwareRenderingFlag() != 0)) {
                ChangeWindowMode(1);
            }
            break;
        }
        int width = 0;
        int height = 0;
        GetVisibleScreenSize(&width, &height);
        if (width == 320 && height == 240 && Window.windowMode == 0) {
            SetScreen320Emulation(1);
            SetScreenSizeValues(640, 480);
        }
    }

    int desktopBits = 0;
    GetDesktopScreenMode(nullptr, nullptr, &desktopBits);
    // The desktop's depth matters only in a window, which shares it; in full screen the engine's
    // own setting decides.
    if ((desktopBits == 24 && Window.windowMode != 0) || GetScreenColorBits() == 24) {
        WriteLog("ＯＶライブラリは２４ビットカラーモードに対応していません\n");
        // Undo what start-up has done so far, so that a later start is clean.
        EndArchiveSystem();
        FreeWinApiTable();
        Core.startupInProgress = 0;
        return -1;
    }

    ReportSystem();
    SetGraphRestoreCallback(nullptr);
    StartCOM();

    bool failed = StartWindowSystem() == -1;
    if (!failed) {
        failed = InitializeInputDevices() == -1;
    }
    if (!failed) {
        InitializeSoundConversion();
        InitializeSoundSystem();
        InitializeBaseImageModule();
        InitializeSoftImageSystem();
        InitializeMovieSystem();
        failed = InitializeGraphics() < 0;
    }
    if (failed) {
        // RunEngineShutdown would return at once here, because initialised is still 0, so its two
        // halves are called directly.
        StopStartedParts();
        FinishShutdown();
        Core.startupInProgress = 0;
        return -1;
    }

    InitializeTextInput();
    // From here until the end of start-up both IsEngineInitialized and IsEngineStartingUp answer
    // 1.
    Core.initialised = 1;
    if (Window.windowMode == 0) {
        ForceForegroundWindow(Window.mainWindow, 1);
    }
    InitOnScreenLog();
    SelectDrawTarget(DRAW_SCREEN_BACK);
    SelectDrawTarget(DRAW_SCREEN_FRONT);
    InitializeModelSystem();
    Core.startupInProgress = 0;
    return 0;
}

int RunEngineShutdown()
{
    if (Core.initialised == 0) {
        return 0;
    }
    StopStartedParts();
    Core.initialised = 0;
    FinishShutdown();
    return 0;
}

// Returns -1 once a quit was seen, otherwise 0. While the window is active a call handles at most
// five messages; while it is inactive the loop keeps going, and that is how the program is paused.
int PumpMessagesUnlocked()
{
    // StepKeyInput may come back here through other engine calls; the guard turns such a nested
    // call into a no-op.
    if (Core.keyInputStepGuard != 0) {
        return 0;
    }
    Window.pumpRunning = 1;
    if (Window.mainWindow != nullptr) {
        int passes = 0;
        int handled = 0;
        int drained = 0;
        for (;;) {
            // Drained is 0 on entry, so at least one look at the queue happens unless a quit is
            // pending.
            if (ShouldRun() && (drained != 0 || Window.quit != 0)) {
                break;
            }
            drained = 1;
            if (IsInactive()) {
                Sleep(1);
                // Redraws an inactive window at most once per 64 ms: after a repaint at 1000, a
                // request waits until the clock reads 1065.
                if (Window.repaintPending != 0 && MilliSince(GetMilliCount(), Window.lastRepaintTime) > 64) {
                    FlipScreenForRefresh();
                    Window.lastRepaintTime = GetMilliCount();
                    Window.repaintPending = 0;
                }
            }
            bool leave = false;
            MSG message{};
            for (;;) {
                if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE) &&
                    !PeekMessageA(&message, HWND_THREAD_MESSAGES, 0, 0, PM_REMOVE) &&
                    !PeekMessageA(&message, Window.mainWindow, 0, 0, PM_REMOVE)) {
                    break;
                }
                if (message.message == WM_ACTIVATEAPP && Window.windowMode != 0) {
                    Window.active = LOWORD(message.wParam) != 0 ? 1 : 0;
                }
                if (Window.quit != 0) {
                    leave = true;
                    break;
                }
                if (message.message == WM_QUIT) {
                    Window.quit = 1;
                    SetEndRequest();
                }
                TranslateMessage(&message);
                DispatchMessageA(&message);
                // The count carries over between passes. Three messages and then an empty queue
                // leave drained at 0 and cause another pass; two more reach five and set drained,
                // so the caller gets its turn even if messages remain.
                if (++handled == 5) {
                    handled = 0;
                    drained = 1;
                    break;
                }
                drained = 0;
            }
            if (leave) {
                break;
            }
            // The services after the loop are out of reach while it holds the program, so network,
            // sound and requests are served here; the 24 ms sleep keeps the wait from using up the
            // processor.
            if (IsInactive()) {
                ProcessNetworkMessages(1);
                if (SingleProcessor()) {
                    ProcessAllStreamSounds();
                    RefillSoftSoundPlayers();
                }
                RunMainThreadRequests();
                Sleep(24);
            }
            // Another thread makes one pass only, since PeekMessage sees just the calling thread's
            // messages and it could not receive the window's.
            if (Window.quit != 0 || !IsMainThread()) {
                break;
            }
            ++passes;
            if (Window.endingState != 0 && passes >= 10) {
                break;
            }
        }
    }
    if (IsMainThread()) {
        AutoShowMenu();
    }
    if (Window.engineClosing == 0) {
        while (Window.activationCount > 0) {
            // The entry is taken off the ring before its handler runs, so a handler that pumps
            // again goes on with the next one instead of repeating this one.
            int const read = Window.activationRead;
            Window.activationRead = (Window.activationRead + 1) % ACTIVATION_QUEUE_SIZE;
            --Window.activationCount;
            OnActivateChange(Window.activationFirst[read], Window.activationSecond[read]);
        }
    }
    if (SingleProcessor()) {
        ProcessAllStreamSounds();
        RefillSoftSoundPlayers();
    }
    if (Window.quit == 0) {
        RunMainThreadRequests();
    }
    UpdateMusicPlayState();
    RefreshKeyboardState(0);
    StepJoypadVibration();
    ProcessNetworkMessages(1);
    Core.keyInputStepGuard = 1;
    StepKeyInput();
    Core.keyInputStepGuard = 0;
    Window.pumpRunning = 0;
    return Window.quit != 0 ? -1 : 0;
}

// Unlike the pump's own test, this also says no during a flip or a paint, where waiting would hold
// up the drawing in progress.
int NeedsInactiveWait()
{
    if (IsInFlip() != 0 || Window.painting != 0 || (Window.active != 0 && Window.minimised == 0)) {
        return 0;
    }
    return Window.alwaysRun == 0 ? 1 : 0;
}

void WaitWhileInactive()
{
    // The key-input step cannot pump: waiting there would never end.
    if (Core.keyInputStepGuard != 0) {
        return;
    }
    if (NeedsInactiveWait() == 1 && Window.quit == 0 && Window.mainWindow != nullptr) {
        // The pump can return while the window is still inactive, for instance to deliver an
        // activation change, so the state is tested again; a quit ends the wait with -1.
        while (PumpMessagesUnlocked() == 0 && !(Window.active != 0 && Window.minimised == 0)) {
        }
    }
}

int RestoreScreenWhileInactive(void*) { return Window.endingState == 1 ? 0 : -1; }

// Returns -1 if COM was started already or can't be. A result of S_FALSE, meaning the thread had
// COM already, counts as success and still needs its CoUninitialize, which StopCOM makes.
int StartCOM()
{
    if (Core.comStarted != 0) {
        return -1;
    }
    WriteLog("ＣＯＭの初期化... ");
    if (WinApi.ole.CoInitializeEx == nullptr ||
        CallWinApi<HRESULT(void*, DWORD)>(WinApi.ole.CoInitializeEx, nullptr, COINIT_APARTMENTTHREADED) < 0) {
        WriteLog("ＣＯＭの初期化に失敗しました\n");
        return -1;
    }
    WriteLog("成功しました\n");
    Core.comStarted = 1;
    return 0;
}

int StopCOM()
{
    if (Core.comStarted == 0) {
        return -1;
    }
    if (WinApi.ole.CoUninitialize != nullptr) {
        CallWinApi<void()>(WinApi.ole.CoUninitialize);
    }
    WriteLog("ＣＯＭを終了... 完了\n");
    Core.comStarted = 0;
    return 0;
}

// Can be called before the engine is up: RunEngineShutdown then does nothing, and the process
// still ends.
void AbortWithMessage(char const* text)
{
    WriteLog(text);
    WriteLog("\n");
    RunEngineShutdown();
    DestroyApiLockEvents();
    ExitProcess(static_cast<UINT>(-1));
}

void FatalErrorFormat(char const* format, ...)
{
    char buffer[1024];
    std::va_list args;
    va_start(args, format);
    FormatStringV(buffer, sizeof buffer, format, args);
    va_end(args);
    AbortWithMessage(buffer);
}

int IsEngineInitialized() { return Core.initialised; }
int IsEngineStartingUp() { return Core.startupInProgress; }

// Uses the stored count when there is one, and otherwise asks the system each time without storing
// the answer.
int GetProcessorCount()
{
    if (Window.processorCount > 0) {
        return Window.processorCount;
    }
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return static_cast<int>(info.dwNumberOfProcessors);
}

int IsMMXAvailable() { return Window.mmx; }

}  // namespace ovkit
