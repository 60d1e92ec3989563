// The engine's life cycle: start-up and shut-down in a fixed order under the
// engine-wide lock, the message pump with the per-frame services, the inactive
// wait, COM, and the shut-down before the fatal stop.
#include "OvSystem.h"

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
#include "OvLogScreen.h"
#include "OvMemory.h"
#include "OvModel.h"
#include "OvMovie.h"
#include "OvRandom.h"
#include "OvSound.h"
#include "OvString.h"
#include "OvThread.h"
#include "OvWindow.h"

namespace ovkit {

using namespace platform;

namespace {

// Whether the engine runs or is starting is kept in SystemFacts.
struct ENGINE_CORE_STATE {
    // Pairs StartCOM with StopCOM: a second start, or a stop with nothing started, returns -1 and
    // calls nothing.
    int comStarted;
    // Is 1 just while StepKeyInput runs. PumpMessagesOnce and WaitForActiveWindow then return at
    // once, so the step cannot re-enter the pump that called it.
    int keyInputStepGuard;
};

ENGINE_CORE_STATE Core;

inline constexpr int API_LOCK_WAITERS = 4096;

// Entries 0 to waiterCount - 1 form a queue in order of arrival. Slots past the end have no
// waiting thread but keep their event, ready for the next thread to queue.
struct API_LOCK_WAITER {
    DWORD threadId;
    HANDLE event;
};

// A recursive lock with a first-come queue. The owner may enter again, and depth counts its open
// entries; a thread that finds the lock taken sleeps on its own event.
struct API_LOCK {
    int depth;
    int locked;
    DWORD owner;
    API_LOCK_WAITER waiters[API_LOCK_WAITERS];
    int eventsCreated;
    int waiterCount;
    // Protects the fields above and is held just for short bookkeeping, not while a thread waits
    // for its turn.
    TRACKED_CRITICAL_SECTION guard;
};

API_LOCK ApiLock{0, 0, 0xFFFFFFFFu, {}, 0, 0, {}};

// No thread may be inside or queued for the lock when this runs. Clearing eventsCreated lets the
// next EnterApiLock build the events and the guard anew, so the engine can start again after an
// end.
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

bool IsMainThread() { return SystemFacts.mainThreadId == GetCurrentThreadId(); }

// Inactive: the window is not active or is minimised, and always-run is off.
bool IsInactive() { return (SystemFacts.active == 0 || SystemFacts.minimised != 0) && SystemFacts.alwaysRun == 0; }

// Says whether the pump may return to its caller. Queued activation changes count as a reason,
// because they are worked off after the message loop has been left.
bool ShouldRun()
{
    return SystemFacts.engineClosing != 0 || Window.activationCount > 0 || SystemFacts.alwaysRun != 0 ||
           (SystemFacts.active != 0 && SystemFacts.minimised == 0);
}

// As the sound start-up counts them, so that the pump refills exactly when no worker does.
bool SingleProcessor() { return GetProcessorCount() <= 1; }

// The shut-down steps that undo what start-up has begun.
void StopStartedParts()
{
    // Set before the parts go down: from here PumpMessagesOnce makes at most ten passes a call
    // even when the window is inactive, and RestoreScreenWhileInactive returns 0.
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
    // When StartCOM failed this returns -1 without effect, so the whole list can also run after a
    // failed start.
    StopCOM();
}

void FinishShutdown()
{
    // Bounds the wait for the window to go: at most 1000 calls of the pump, fewer when it reports
    // a quit or the window is destroyed.
    int guard = 0;
    while (SystemFacts.mainWindow != nullptr && Window.quit == 0 && Window.windowDestroyed == 0 &&
           PumpMessagesOnce() == 0 && ++guard < 1000) {
    }
    UnregisterClassA(Window.className, Window.instance);
    // Destroys the main window if it is still there. A window of the same class that is not this
    // engine's main window ends the loop untouched.
    for (HWND found = FindWindowA(Window.className, nullptr);
         found != nullptr && found == SystemFacts.mainWindow && IsWindow(found);
         found = FindWindowA(Window.className, nullptr)) {
        DestroyWindow(found);
        Sleep(100);
    }
    ReleaseMainWindowClass();
    StreamSetDirectory(Window.startDirectory);
    EndArchiveSystem();
    DumpAllocations();
    // Must stay behind StopCOM, which calls CoUninitialize through this table.
    FreeWinApiTable();
}

}  // namespace

// Each turn of the loop either takes the lock and returns, or queues the thread and sleeps. After
// waking, the thread goes round again and takes the lock as head of the queue.
void EnterApiLock()
{
    if (ApiLock.eventsCreated == 0) {
        ApiLock.eventsCreated = 1;
        for (auto& waiter : ApiLock.waiters) {
            // A manual-reset event, not signalled at first: a signal that comes between queueing
            // and waiting is kept, and the woken thread resets it itself.
            waiter.event = CreateEventA(nullptr, TRUE_, FALSE_, nullptr);
            waiter.threadId = 0;
        }
        InitLock(&ApiLock.guard);
    }
    DWORD const me = GetCurrentThreadId();
    for (;;) {
        OV_LOCK(&ApiLock.guard);
        bool take = false;
        if (ApiLock.locked != 0 && ApiLock.owner == me) {
            take = true;
        } else if (ApiLock.locked == 0 && ApiLock.waiterCount == 0) {
            // The queue must be empty too, or a newcomer could overtake a thread that has been
            // woken but has not run yet.
            take = true;
        } else if (ApiLock.locked == 0 && ApiLock.waiters[0].threadId == me) {
            take = true;
            // The head leaves and the rest move down, while its event goes to the freed slot so
            // that none is lost or held twice. With events a, b, c queued, the slots become b, c,
            // a and waiterCount falls from 3 to 2.
            HANDLE const event = ApiLock.waiters[0].event;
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
        // With the table full there is no event to sleep on, so the thread tries again after a
        // millisecond.
        if (ApiLock.waiterCount >= API_LOCK_WAITERS) {
            OV_UNLOCK(&ApiLock.guard);
            Sleep(1);
            continue;
        }
        API_LOCK_WAITER& place = ApiLock.waiters[ApiLock.waiterCount];
        place.threadId = me;
        // Copied under the guard, since the entry may move to a lower slot while this thread
        // sleeps.
        HANDLE const event = place.event;
        ++ApiLock.waiterCount;
        OV_UNLOCK(&ApiLock.guard);
        WaitForSingleObject(event, INFINITE);
        // Reset while the thread is still queued, so the event is unsignalled when it passes to a
        // later waiter.
        ResetEvent(event);
    }
}

// Call once for each EnterApiLock, from the owning thread. After two entries depth is 2: the first
// leave lowers it to 1 and keeps the lock, the second frees it and wakes the head of the queue.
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
        // Signalled after the guard is released, so the woken thread does not run straight into
        // it. That thread removes its own entry in EnterApiLock.
        SetEvent(first);
        Sleep(0);
    }
}

int GetApiLockWaiterCount()
{
    // Before the first entry and after the events are destroyed there is no guard to take.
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
    // A quick test without the lock. RunEngineStartup repeats it inside, so a thread that waited
    // while another started the engine does not start it twice.
    if (SystemFacts.engineInitialised == 1) {
        return 0;
    }
    EnterApiLock();
    int const result = RunEngineStartup();
    LeaveApiLock();
    return result;
}

int TerminateEngine()
{
    if (SystemFacts.engineInitialised == 0) {
        return 0;
    }
    EnterApiLock();
    RunEngineShutdown();
    LeaveApiLock();
    // Comes after LeaveApiLock, which still needs the guard and the first waiter's event.
    DestroyApiLockEvents();
    return 0;
}

int PumpMessages()
{
    EnterApiLock();
    int const result = PumpMessagesOnce();
    LeaveApiLock();
    return result;
}

// Returns 0 when the engine runs, also if it did before, and -1 when the start failed and its
// steps were undone. The caller holds the engine-wide lock.
int RunEngineStartup()
{
    if (SystemFacts.engineInitialised == 1) {
        return 0;
    }
    InstallLifeCycleOperations();
    SystemFacts.engineStartingUp = 1;
    ClearEndRequest();
    LoadWinApiTable();
    BuildYuvToRgbTables();
    StartArchiveSystem();
    SetStreamFunctions(nullptr);
    StreamGetDirectory(Window.startDirectory);
    if (GetLogFolder()[0] == '\0') {
        SetLogFolder(Window.startDirectory);
    }
    StartLog();

    // Full screen needs a mode the display offers. 640x480 in 16 bits is retried in 32 bits; other
    // missing modes fall back to a window, except 320x240 with hardware rendering, which stays
    // full screen for the emulation below.
    if (SystemFacts.windowMode == 0) {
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
            if (width == 640 && height == 480 && bits == 16) {
                SetScreenMode(640, 480, 32, GetScreenRefreshRate());
                continue;
            }
            if (!(width == 320 && height == 240 && GetHardwareRenderingFlag() != 0)) {
                ChangeWindowMode(1);
            }
            break;
        }
        int width = 0;
        int height = 0;
        GetVisibleScreenSize(&width, &height);
        // Applies whether or not the display offers 320x240: the screen becomes 640x480 and the
        // smaller size is emulated on it.
        if (width == 320 && height == 240 && SystemFacts.windowMode == 0) {
            SetScreen320Emulation(1);
            SetScreenSizeValues(640, 480);
        }
    }

    int desktopBits = 0;
    GetDesktopScreenMode(nullptr, nullptr, &desktopBits);
    // The desktop's depth matters just for a window; in full screen the chosen depth decides.
    if ((desktopBits == 24 && SystemFacts.windowMode != 0) || GetScreenColorBits() == 24) {
        WriteLog("ＯＶライブラリは２４ビットカラーモードに対応していません\n");
        // Undo what start-up has done so far, so that a later start is clean.
        ReleaseMainWindowClass();
        EndArchiveSystem();
        FreeWinApiTable();
        SystemFacts.engineStartingUp = 0;
        return -1;
    }

    ReportSystem();
    SetGraphRestoreCallback(nullptr);
    StartCOM();

    // Window, input and graphics failures stop the start. The results of the sound, image and
    // movie steps are not looked at, so the engine also starts without them.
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
    ReportProcessorSpeed();
    if (failed) {
        // Runs the full list however early the start failed, so a terminate step added there must
        // accept a part that was not started.
        StopStartedParts();
        FinishShutdown();
        SystemFacts.engineStartingUp = 0;
        return -1;
    }

    InitializeTextInput();
    SystemFacts.engineInitialised = 1;
    if (SystemFacts.windowMode == 0) {
        ForceForegroundWindow(SystemFacts.mainWindow, 1);
    }
    InitOnScreenLog();
    SelectDrawTarget(DRAW_SCREEN_BACK);
    SelectDrawTarget(DRAW_SCREEN_FRONT);
    InitializeModelSystem();
    SystemFacts.engineStartingUp = 0;
    return 0;
}

int RunEngineShutdown()
{
    if (SystemFacts.engineInitialised == 0) {
        return 0;
    }
    StopStartedParts();
    // Cleared before FinishShutdown pumps messages, so a shut-down requested from a message
    // handler there returns at once.
    SystemFacts.engineInitialised = 0;
    FinishShutdown();
    return 0;
}

// First the message loop, which also holds the caller while the window is inactive, then the
// services of one frame. Returns -1 once quit is set, otherwise 0.
int PumpMessagesOnce()
{
    if (Core.keyInputStepGuard != 0) {
        return 0;
    }
    Window.pumpRunning = 1;
    if (SystemFacts.mainWindow != nullptr) {
        int passes = 0;
        int handled = 0;
        int drained = 0;
        for (;;) {
            // drained starts at 0, so at least one pass looks for messages. While ShouldRun is
            // false the loop goes on, and that is how an inactive engine stands still.
            if (ShouldRun() && (drained != 0 || Window.quit != 0)) {
                break;
            }
            drained = 1;
            if (IsInactive()) {
                Sleep(1);
                // While inactive, a pending repaint is served at most about every 64 milliseconds.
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
                    !PeekMessageA(&message, SystemFacts.mainWindow, 0, 0, PM_REMOVE)) {
                    break;
                }
                if (message.message == WM_ACTIVATEAPP && SystemFacts.windowMode != 0) {
                    SystemFacts.active = LOWORD(message.wParam) != 0 ? 1 : 0;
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
                // Five messages end the call for a running engine, so a busy queue cannot hold up
                // the frame. With 12 waiting, three calls take 5, 5 and 2; after the last 2
                // drained is 0, so one more empty pass follows before the loop ends.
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
            // Network, main-thread requests and, with one processor, sound must go on while the
            // engine stands still, as the services after the loop are not reached.
            if (IsInactive()) {
                ProcessNetworkMessages(1);
                if (SingleProcessor()) {
                    ProcessAllStreamSounds();
                    RefillSoftSoundPlayers();
                }
                RunMainThreadRequests();
                Sleep(24);
            }
            // Off the main thread one pass is enough: such a caller is not held until the window
            // becomes active.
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
    if (SystemFacts.engineClosing == 0) {
        while (Window.activationCount > 0) {
            // The entry leaves the ring before OnActivateChange is called, so a pump nested in the
            // handler goes on with the next entry instead of repeating this one.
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

int InactiveWaitNeeded()
{
    // No wait inside a flip or a paint: the pump itself flips for a refresh while inactive, and
    // waiting there would nest.
    if (IsInFlip() != 0 || Window.painting != 0 || (SystemFacts.active != 0 && SystemFacts.minimised == 0)) {
        return 0;
    }
    return SystemFacts.alwaysRun == 0 ? 1 : 0;
}

void WaitForActiveWindow()
{
    // The key-input step cannot pump: waiting there would never end.
    if (Core.keyInputStepGuard != 0) {
        return;
    }
    if (InactiveWaitNeeded() == 1 && Window.quit == 0 && SystemFacts.mainWindow != nullptr) {
        // Ends when the window is active and not minimised, or when the pump returns -1 for a
        // quit.
        while (PumpMessagesOnce() == 0 && !(SystemFacts.active != 0 && SystemFacts.minimised == 0)) {
        }
    }
}

void ShutDownForFatalStop()
{
    RunEngineShutdown();
    DestroyApiLockEvents();
}

int RestoreScreenWhileInactive(void*) { return Window.endingState == 1 ? 0 : -1; }

int StartCOM()
{
    if (Core.comStarted != 0) {
        return -1;
    }
    WriteLog("ＣＯＭの初期化... ");
    // A missing entry point counts as failure. S_FALSE, given when COM already runs on this
    // thread, is not negative and so counts as success; it too needs its CoUninitialize.
    if (WinApi.ole.CoInitializeEx == nullptr ||
        CallWinApi<HRESULT(void*, DWORD)>(WinApi.ole.CoInitializeEx, nullptr, COINIT_APARTMENTTHREADED) < 0) {
        WriteLog("ＣＯＭの初期化に失敗しました\n");
        return -1;
    }
    WriteLog("成功しました\n");
    Core.comStarted = 1;
    return 0;
}

// COM is started per thread, so this belongs on the thread that called StartCOM.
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

}  // namespace ovkit
