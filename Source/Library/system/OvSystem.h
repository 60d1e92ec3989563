// The engine's life cycle: start-up and shut-down in their order under the
// engine-wide lock, the message pump and COM. The services every module may call
// are in OvSystemBase.h.
#pragma once

#include "OvSystemBase.h"

namespace ovkit {

// InitializeEngine, PumpMessages and TerminateEngine (Ovkit.h) take the
// engine-wide lock around these.
int RunEngineStartup();
int RunEngineShutdown();
void EnterApiLock();
void LeaveApiLock();
// Threads queued for the engine-wide lock (diagnostics and tests).
int GetApiLockWaiterCount();

// The life cycle's side of the operations the layers below call through
// SystemOperations (OvSystemBase.h): one pass of the message pump with the
// per-frame services, the inactive wait, and the fatal stop's shut-down.
int PumpMessagesOnce();
int InactiveWaitNeeded();
void WaitForActiveWindow();
void ShutDownForFatalStop();
// Fills SystemOperations and hands graphics the steps around its device
// (OvSystemTables.cpp): at the program's start, and again first at start-up.
void InstallLifeCycleOperations();

int RestoreScreenWhileInactive(void* deviceContext);
int StartCOM();
int StopCOM();

}  // namespace ovkit
