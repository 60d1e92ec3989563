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

int RestoreScreenWhileInactive(void* deviceContext);
int StartCOM();
int StopCOM();

}  // namespace ovkit
