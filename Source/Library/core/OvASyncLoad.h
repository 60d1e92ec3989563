// Asynchronous loading: a job table served by 32 worker threads; work that must
// run on the main thread is handed over as a request and run by the pump.
#pragma once

#include <cstdint>

#include "OvThread.h"

namespace ovkit {

struct ASYNC_LOAD_JOB;
using AsyncJobCallback = void (*)(ASYNC_LOAD_JOB* job);

struct ASYNC_LOAD_JOB {
    std::int32_t index;
    std::int32_t running;
    std::int32_t startTime;
    // Held by several handles: deleting one of them waits for the job to run
    // instead of cancelling it under the others.
    std::int32_t shared;
    AsyncJobCallback callback;
    unsigned char parameters[1];  // the packed parameters follow
};

struct ASYNC_MAIN_REQUEST;
using AsyncMainFunction = int (*)(ASYNC_MAIN_REQUEST* request);

struct ASYNC_MAIN_REQUEST {
    AsyncMainFunction function;
    int workerIndex;
    int result;
    void* parameters[8];  // the requester's own
};

inline constexpr int ASYNC_WORKER_COUNT = 32;
inline constexpr int ASYNC_JOB_MAX = 32768;

int InitAsyncLoad(std::uint32_t mainThreadId);
int StartAsyncLoadThreads(int processorCount);
int EndAsyncLoad();
ASYNC_LOAD_JOB* NewAsyncJob(int parameterSize);
void PackJobInt(void* block, int* offset, int value);
void PackJobString(void* block, int* offset, char const* text);
void PackJobBytes(void* block, int* offset, void const* data, int length);
int UnpackJobInt(void const* block, int* offset);
char const* UnpackJobString(void const* block, int* offset);
void const* UnpackJobBytes(void const* block, int* offset);
int QueueAsyncJob(ASYNC_LOAD_JOB* job);
// As above, also giving the job's slot: once queued, a job may already have run
// and been freed, so its index must not be read from the job afterwards.
int QueueAsyncJob(ASYNC_LOAD_JOB* job, int* index);
int CancelAsyncJob(int index, int keepRunning);
int GetAsyncJobCount();
int WakeAsyncWorkers(int extra);
int RunMainThreadRequests();
int RequestOnMainThread(ASYNC_MAIN_REQUEST* request);
int CloseAsyncLoadThreads();
// 1 on one of the loader's worker threads.
int IsAsyncWorkerThread();
// 1 when the job in this slot is held by a worker that parked for good after
// asking for a fatal stop: it will never finish, so nobody should wait for it.
int IsAsyncJobAbandoned(int index);

// The loader's counts, for shut-down checks and tests.
int GetAsyncRunningWorkerCount();
int GetAsyncAllowedWorkerCount();
int GetAsyncEndedWorkerCount();
// Requests of workers waiting for the main thread.
int GetAsyncRequestCount();

}  // namespace ovkit
