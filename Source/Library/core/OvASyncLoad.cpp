// Asynchronous loading: 32 worker threads serve a job table; at most
// processors - 1 of them run at once. Work that needs the main thread is queued
// as a request, and the worker parks until the main thread has run it.
#include "OvASyncLoad.h"

#include <atomic>
#include <cstddef>
#include <cstring>

#include "OvLog.h"
#include "OvMemory.h"
#include "OvSystemBase.h"

namespace ovkit {

namespace {

constexpr int RequestQueueSize = ASYNC_WORKER_COUNT;
// Requests are served for this long per call, so a frame is never held up.
constexpr int RequestTimeSliceMs = 2;
// Packed lengths are 16 bits and count their own two bytes.
constexpr int PackedLengthMax = 0xFFFF - 2;

struct ASYNC_LOAD_WORKER {
    THREAD_RECORD thread;
    int ended;
    int hasJob;
    int requestPending;
    int suspended;
    int suspendedTime;
    ASYNC_LOAD_JOB* currentJob;
    // Parked for good after asking for a fatal stop; never woken again.
    int parked;
};

struct ASYNC_LOAD_STATE {
    int initialised;
    std::uint32_t mainThreadId;
    int stop;
    int workerCount;
    int allowedRunning;
    ASYNC_LOAD_WORKER workers[ASYNC_WORKER_COUNT];
    int runningCount;
    ASYNC_MAIN_REQUEST* requests[RequestQueueSize];
    int requestCount;
    ASYNC_LOAD_JOB* jobs[ASYNC_JOB_MAX];
    int jobCount;
    int jobEnd;
    // A fatal stop asked for on another thread, carried out by the main thread.
    char const* fatalMessage;
    TRACKED_CRITICAL_SECTION lock;
};

ASYNC_LOAD_STATE Loader;

constexpr int JobHeaderSize = static_cast<int>(offsetof(ASYNC_LOAD_JOB, parameters));

bool IsInitialised() { return std::atomic_ref<int>(Loader.initialised).load(std::memory_order_acquire) != 0; }

bool OnMainThread() { return platform::GetCurrentThreadId() == Loader.mainThreadId; }

// a is strictly earlier than b on the wrapping millisecond clock.
bool Before(int a, int b)
{
    int d = MilliSince(b, a);
    return d != 0 && d < 0x40000000;
}

bool AtOrBefore(int a, int b) { return MilliSince(b, a) < 0x40000000; }

// The worker whose thread is the calling one, or -1. Under the lock.
int CallingWorker()
{
    std::uint32_t self = platform::GetCurrentThreadId();
    for (int i = 0; i < Loader.workerCount; ++i) {
        if (HasThread(&Loader.workers[i].thread) && GetThreadRecordId(&Loader.workers[i].thread) == self) {
            return i;
        }
    }
    return -1;
}

// A fatal stop. Only the main thread may carry it out: the shut-down it runs
// waits for every worker and owns the device. Any other thread records the
// stop for the main thread's next request run and parks for good.
[[noreturn]] void FatalStop(char const* message)
{
    if (OnMainThread()) {
        AbortWithMessage(message);
    }
    OV_LOCK(&Loader.lock);
    if (Loader.fatalMessage == nullptr) {
        Loader.fatalMessage = message;
    }
    int self = CallingWorker();
    if (self >= 0) {
        ASYNC_LOAD_WORKER* worker = &Loader.workers[self];
        worker->parked = 1;
        if (worker->suspended == 0) {
            Loader.runningCount -= 1;
        }
    }
    OV_UNLOCK(&Loader.lock);
    for (;;) {
        SuspendCurrentThread();
    }
}

// The next suspended worker to resume, or -1. Under the lock.
int ChooseWorkerToWake(bool startedOnly)
{
    int best = -1;
    // A worker that carries a started job and whose request has been answered
    // goes first, the oldest job first, so started loads finish before new ones.
    for (int i = 0; i < Loader.workerCount; ++i) {
        ASYNC_LOAD_WORKER const& w = Loader.workers[i];
        if (!HasThread(&w.thread) || w.ended || w.parked || !w.suspended || !w.hasJob || w.requestPending ||
            w.currentJob == nullptr) {
            continue;
        }
        if (best < 0 || Before(w.currentJob->startTime, Loader.workers[best].currentJob->startTime)) {
            best = i;
        }
    }
    if (best >= 0 || startedOnly) {
        return best;
    }
    for (int i = 0; i < Loader.workerCount; ++i) {
        ASYNC_LOAD_WORKER const& w = Loader.workers[i];
        if (!HasThread(&w.thread) || w.ended || w.parked || !w.suspended || w.requestPending) {
            continue;
        }
        if (best < 0 || Before(w.suspendedTime, Loader.workers[best].suspendedTime)) {
            best = i;
        }
    }
    return best;
}

int WakeWorkers(int extra, bool startedOnly)
{
    if (!IsInitialised()) {
        return -1;
    }
    OV_LOCK(&Loader.lock);
    if (Loader.runningCount >= Loader.allowedRunning + extra) {
        OV_UNLOCK(&Loader.lock);
        return 0;
    }
    int chosen;
    for (;;) {
        chosen = ChooseWorkerToWake(startedOnly);
        if (chosen < 0) {
            OV_UNLOCK(&Loader.lock);
            return 0;
        }
        if (ResumeThreadRecord(&Loader.workers[chosen].thread) != 0) {
            break;
        }
        // It has flagged itself but not parked yet; it needs no lock to park.
        SleepMs(0);
    }
    Loader.workers[chosen].suspended = 0;
    Loader.runningCount += 1;
    OV_UNLOCK(&Loader.lock);
    return 0;
}

// Marks the calling worker suspended and parks it until a wake resumes it.
// Called under the lock once; releases it.
void SuspendWorker(ASYNC_LOAD_WORKER* worker)
{
    worker->suspended = 1;
    worker->suspendedTime = GetMilliCount();
    Loader.runningCount -= 1;
    OV_UNLOCK(&Loader.lock);
    SuspendCurrentThread();
}

void AsyncWorkerLoop(ASYNC_LOAD_WORKER* worker)
{
    for (;;) {
        OV_LOCK(&Loader.lock);
        if (Loader.stop != 0) {
            break;
        }
        if (Loader.jobCount != 0) {
            ASYNC_LOAD_JOB* chosen = nullptr;
            for (int slot = 0; slot < Loader.jobEnd; ++slot) {
                ASYNC_LOAD_JOB* job = Loader.jobs[slot];
                if (job == nullptr || job->running != 0) {
                    continue;
                }
                // Oldest first; among jobs of the same time the one queued last.
                if (chosen == nullptr || AtOrBefore(job->startTime, chosen->startTime)) {
                    chosen = job;
                }
            }
            if (chosen != nullptr) {
                chosen->running = 1;
                worker->hasJob = 1;
                worker->currentJob = chosen;
                OV_UNLOCK(&Loader.lock);
                chosen->callback(chosen);
                OV_LOCK(&Loader.lock);
                CancelAsyncJob(chosen->index, 0);
                worker->hasJob = 0;
                worker->currentJob = nullptr;
                OV_UNLOCK(&Loader.lock);
                continue;
            }
            // Nothing to take: hand the run over to a worker whose started job
            // can go on. An idle worker would find nothing either and pass the
            // run on in turn, round and round while a job runs.
            OV_UNLOCK(&Loader.lock);
            WakeWorkers(1, true);
            OV_LOCK(&Loader.lock);
            if (Loader.stop != 0) {
                break;
            }
        }
        SuspendWorker(worker);
    }
    worker->ended = 1;
    Loader.runningCount -= 1;
    OV_UNLOCK(&Loader.lock);
}

void AsyncWorkerEntry(THREAD_RECORD* record, void*)
{
    for (int i = 0; i < ASYNC_WORKER_COUNT; ++i) {
        if (&Loader.workers[i].thread == record) {
            AsyncWorkerLoop(&Loader.workers[i]);
            return;
        }
    }
}

void WriteLength(void* block, int offset, int length)
{
    auto value = static_cast<std::uint16_t>(length);
    std::memcpy(static_cast<unsigned char*>(block) + offset, &value, sizeof value);
}

int ReadLength(void const* block, int offset)
{
    std::uint16_t value;
    std::memcpy(&value, static_cast<unsigned char const*>(block) + offset, sizeof value);
    return value;
}

}  // namespace

int InitAsyncLoad(std::uint32_t mainThreadId)
{
    if (IsInitialised()) {
        return -1;
    }
    Loader.mainThreadId = mainThreadId;
    Loader.workerCount = ASYNC_WORKER_COUNT;
    Loader.allowedRunning = 1;
    InitLock(&Loader.lock);
    std::atomic_ref<int>(Loader.initialised).store(1, std::memory_order_release);
    return 0;
}

int StartAsyncLoadThreads(int processorCount)
{
    if (!IsInitialised()) {
        return -1;
    }
    OV_LOCK(&Loader.lock);
    Loader.allowedRunning = processorCount - 1 > 1 ? processorCount - 1 : 1;
    Loader.stop = 0;
    Loader.runningCount = 0;
    OV_UNLOCK(&Loader.lock);
    for (int i = 0; i < Loader.workerCount; ++i) {
        ASYNC_LOAD_WORKER* worker = &Loader.workers[i];
        OV_LOCK(&Loader.lock);
        *worker = ASYNC_LOAD_WORKER{};
        // Flagged before the thread parks itself: a wake that comes first is
        // retried by the waker until the park has happened.
        worker->suspended = 1;
        worker->suspendedTime = GetMilliCount();
        if (StartThreadSuspended(&worker->thread, AsyncWorkerEntry, nullptr) != 0) {
            worker->suspended = 0;
            OV_UNLOCK(&Loader.lock);
            return -1;
        }
        SetThreadLevel(&worker->thread, 0);
        OV_UNLOCK(&Loader.lock);
    }
    SleepMs(16);
    return 0;
}

int EndAsyncLoad()
{
    if (!IsInitialised()) {
        return -1;
    }
    for (int i = 0; i < Loader.workerCount; ++i) {
        if (HasThread(&Loader.workers[i].thread) && !Loader.workers[i].parked) {
            CloseAsyncLoadThreads();
            break;
        }
    }
    // No worker runs any more: jobs that were never taken are only memory now.
    for (int slot = 0; slot < Loader.jobEnd; ++slot) {
        if (Loader.jobs[slot] != nullptr) {
            OV_FREE(Loader.jobs[slot]);
            Loader.jobs[slot] = nullptr;
        }
    }
    std::atomic_ref<int>(Loader.initialised).store(0, std::memory_order_release);
    DeleteLock(&Loader.lock);
    Loader.mainThreadId = 0;
    Loader.stop = 0;
    Loader.runningCount = 0;
    Loader.requestCount = 0;
    Loader.jobCount = 0;
    Loader.jobEnd = 0;
    Loader.fatalMessage = nullptr;
    for (ASYNC_LOAD_WORKER& worker : Loader.workers) {
        worker = ASYNC_LOAD_WORKER{};
    }
    return 0;
}

ASYNC_LOAD_JOB* NewAsyncJob(int parameterSize)
{
    int size = JobHeaderSize + (parameterSize > 0 ? parameterSize : 0);
    auto* job = static_cast<ASYNC_LOAD_JOB*>(OV_CALLOC(size));
    if (job == nullptr) {
        WriteLogFormat("非同期読み込みデータを格納するメモリ領域 %dByte の確保に失敗しました", size);
        return nullptr;
    }
    return job;
}

void PackJobInt(void* block, int* offset, int value)
{
    if (block != nullptr) {
        std::memcpy(static_cast<unsigned char*>(block) + *offset, &value, sizeof value);
    }
    *offset += static_cast<int>(sizeof value);
}

void PackJobString(void* block, int* offset, char const* text)
{
    if (text == nullptr) {
        if (block != nullptr) {
            WriteLength(block, *offset, 2);
        }
        *offset += 2;
        return;
    }
    // An over-long text is cut, alike when measuring and when packing, so the
    // block always reads back in step.
    int length = static_cast<int>(std::strlen(text));
    if (length + 1 > PackedLengthMax) {
        length = PackedLengthMax - 1;
    }
    if (block != nullptr) {
        auto* at = static_cast<unsigned char*>(block) + *offset;
        WriteLength(block, *offset, length + 1 + 2);
        std::memcpy(at + 2, text, static_cast<std::size_t>(length));
        at[2 + length] = 0;
    }
    *offset += length + 1 + 2;
}

void PackJobBytes(void* block, int* offset, void const* data, int length)
{
    if (length < 0) {
        length = 0;
    }
    if (length > PackedLengthMax) {
        length = PackedLengthMax;
    }
    if (block != nullptr) {
        WriteLength(block, *offset, length + 2);
        if (length > 0) {
            std::memcpy(static_cast<unsigned char*>(block) + *offset + 2, data, static_cast<std::size_t>(length));
        }
    }
    *offset += length + 2;
}

int UnpackJobInt(void const* block, int* offset)
{
    int value;
    std::memcpy(&value, static_cast<unsigned char const*>(block) + *offset, sizeof value);
    *offset += static_cast<int>(sizeof value);
    return value;
}

char const* UnpackJobString(void const* block, int* offset)
{
    int length = ReadLength(block, *offset);
    char const* text = reinterpret_cast<char const*>(block) + *offset + 2;
    *offset += length;
    return length <= 2 ? nullptr : text;
}

void const* UnpackJobBytes(void const* block, int* offset)
{
    int length = ReadLength(block, *offset);
    void const* data = static_cast<unsigned char const*>(block) + *offset + 2;
    *offset += length;
    return data;
}

int QueueAsyncJob(ASYNC_LOAD_JOB* job) { return QueueAsyncJob(job, nullptr); }

int QueueAsyncJob(ASYNC_LOAD_JOB* job, int* index)
{
    if (job == nullptr || !IsInitialised()) {
        return -1;
    }
    OV_LOCK(&Loader.lock);
    if (Loader.jobCount >= ASYNC_JOB_MAX) {
        OV_UNLOCK(&Loader.lock);
        FatalStop("非同期読み込みデータの数が許容量を越えました終了します");
    }
    int slot = Loader.jobEnd;
    if (slot >= ASYNC_JOB_MAX) {
        for (slot = 0; Loader.jobs[slot] != nullptr; ++slot) {
        }
    }
    job->index = slot;
    job->running = 0;
    job->startTime = GetMilliCount();
    if (slot == Loader.jobEnd) {
        Loader.jobEnd += 1;
    }
    Loader.jobs[slot] = job;
    Loader.jobCount += 1;
    if (index != nullptr) {
        *index = slot;
    }
    WakeAsyncWorkers(0);
    OV_UNLOCK(&Loader.lock);
    return 0;
}

int CancelAsyncJob(int index, int keepRunning)
{
    if (!IsInitialised() || index < 0 || index >= ASYNC_JOB_MAX) {
        return -1;
    }
    OV_LOCK(&Loader.lock);
    ASYNC_LOAD_JOB* job = Loader.jobs[index];
    if (job == nullptr) {
        OV_UNLOCK(&Loader.lock);
        return -1;
    }
    if (keepRunning != 0 && (job->running != 0 || job->shared != 0)) {
        OV_UNLOCK(&Loader.lock);
        return -2;
    }
    Loader.jobs[index] = nullptr;
    Loader.jobCount -= 1;
    if (index == Loader.jobEnd - 1) {
        int end = index;
        while (end > 0 && Loader.jobs[end - 1] == nullptr) {
            --end;
        }
        Loader.jobEnd = end;
    }
    OV_FREE(job);
    OV_UNLOCK(&Loader.lock);
    return 0;
}

int GetAsyncJobCount()
{
    if (!IsInitialised()) {
        return 0;
    }
    OV_LOCK(&Loader.lock);
    int count = Loader.jobCount;
    OV_UNLOCK(&Loader.lock);
    return count;
}

int WakeAsyncWorkers(int extra) { return WakeWorkers(extra, false); }

int RunMainThreadRequests()
{
    if (!IsInitialised() || !OnMainThread()) {
        return -1;
    }
    OV_LOCK(&Loader.lock);
    if (Loader.fatalMessage != nullptr) {
        char const* message = Loader.fatalMessage;
        Loader.fatalMessage = nullptr;
        OV_UNLOCK(&Loader.lock);
        AbortWithMessage(message);
    }
    if (Loader.requestCount != 0) {
        int start = GetMilliCount();
        while (Loader.requestCount != 0 && MilliSince(GetMilliCount(), start) <= RequestTimeSliceMs) {
            ASYNC_MAIN_REQUEST* request = Loader.requests[0];
            Loader.requestCount -= 1;
            std::memmove(&Loader.requests[0], &Loader.requests[1],
                         sizeof Loader.requests[0] * static_cast<std::size_t>(Loader.requestCount));
            // The request's own work may use the loader (queue a job, say).
            OV_UNLOCK(&Loader.lock);
            int result = request->function(request);
            OV_LOCK(&Loader.lock);
            request->result = result;
            Loader.workers[request->workerIndex].requestPending = 0;
            WakeAsyncWorkers(0);
        }
    }
    int wanted = Loader.allowedRunning - 1;
    if (wanted == 0) {
        wanted = 1;
    }
    if (wanted > Loader.jobCount) {
        wanted = Loader.jobCount;
    }
    if (Loader.jobCount != 0 && Loader.runningCount < wanted) {
        for (int missing = wanted - Loader.runningCount; missing > 0; --missing) {
            WakeAsyncWorkers(0);
        }
    }
    OV_UNLOCK(&Loader.lock);
    return 0;
}

int RequestOnMainThread(ASYNC_MAIN_REQUEST* request)
{
    if (!IsInitialised()) {
        return -1;
    }
    OV_LOCK(&Loader.lock);
    // The caller is checked before anything is queued: a request from another
    // thread would be left in the queue with nobody to wake.
    int self = CallingWorker();
    if (self < 0) {
        OV_UNLOCK(&Loader.lock);
        FatalStop("非同期読み込みスレッド以外からメインスレッドへの処理依頼が行われました");
    }
    if (Loader.requestCount >= RequestQueueSize) {
        OV_UNLOCK(&Loader.lock);
        FatalStop("非同期読み込みスレッドからメインスレッドへの処理依頼数が許容量を越えました終了します");
    }
    ASYNC_LOAD_WORKER* worker = &Loader.workers[self];
    request->result = 0;
    request->workerIndex = self;
    Loader.requests[Loader.requestCount] = request;
    Loader.requestCount += 1;
    worker->requestPending = 1;
    WakeAsyncWorkers(1);
    SuspendWorker(worker);
    return request->result;
}

int CloseAsyncLoadThreads()
{
    if (!IsInitialised()) {
        return -1;
    }
    OV_LOCK(&Loader.lock);
    Loader.stop = 1;
    OV_UNLOCK(&Loader.lock);
    for (int i = 0; i < Loader.workerCount; ++i) {
        ASYNC_LOAD_WORKER* worker = &Loader.workers[i];
        if (!HasThread(&worker->thread)) {
            continue;
        }
        for (;;) {
            OV_LOCK(&Loader.lock);
            bool done = worker->ended != 0 || worker->parked != 0;
            int running = Loader.runningCount;
            OV_UNLOCK(&Loader.lock);
            if (done) {
                break;
            }
            RunMainThreadRequests();
            if (running == 0) {
                WakeAsyncWorkers(0);
            }
            SleepMs(1);
        }
        CloseThreadRecord(&worker->thread);
    }
    return 0;
}

int IsAsyncWorkerThread()
{
    if (!IsInitialised()) {
        return 0;
    }
    OV_LOCK(&Loader.lock);
    int const self = CallingWorker();
    OV_UNLOCK(&Loader.lock);
    return self >= 0 ? 1 : 0;
}

int IsAsyncJobAbandoned(int index)
{
    if (!IsInitialised() || index < 0 || index >= ASYNC_JOB_MAX) {
        return 0;
    }
    OV_LOCK(&Loader.lock);
    int abandoned = 0;
    ASYNC_LOAD_JOB* job = Loader.jobs[index];
    for (ASYNC_LOAD_WORKER const& worker : Loader.workers) {
        if (job != nullptr && worker.parked != 0 && worker.currentJob == job) {
            abandoned = 1;
        }
    }
    OV_UNLOCK(&Loader.lock);
    return abandoned;
}

int GetAsyncRunningWorkerCount()
{
    if (!IsInitialised()) {
        return 0;
    }
    OV_LOCK(&Loader.lock);
    int count = Loader.runningCount;
    OV_UNLOCK(&Loader.lock);
    return count;
}

int GetAsyncAllowedWorkerCount()
{
    if (!IsInitialised()) {
        return 0;
    }
    return Loader.allowedRunning;
}

int GetAsyncRequestCount()
{
    if (!IsInitialised()) {
        return 0;
    }
    OV_LOCK(&Loader.lock);
    int const count = Loader.requestCount;
    OV_UNLOCK(&Loader.lock);
    return count;
}

int GetAsyncEndedWorkerCount()
{
    if (!IsInitialised()) {
        return 0;
    }
    OV_LOCK(&Loader.lock);
    int count = 0;
    for (ASYNC_LOAD_WORKER const& worker : Loader.workers) {
        count += worker.ended != 0 ? 1 : 0;
    }
    OV_UNLOCK(&Loader.lock);
    return count;
}

}  // namespace ovkit
