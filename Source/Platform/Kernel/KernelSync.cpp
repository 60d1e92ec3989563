// Critical sections, events, last-error codes and handle closing.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "KernelObject.h"
#include "KernelThreadObject.h"

namespace platform {

namespace {
// Implements the Win32 locking, event, last-error and handle-closing calls on top of the C++
// standard library. An event or thread handle is a pointer to a counted KernelObject; each call
// finds the object behind it by kind, and a refused handle leaves its reason in the per-thread
// code below. Critical sections live outside that scheme, as a heap-allocated lock hung on the
// caller's structure between initialise and delete.
thread_local DWORD lastError = ERROR_SUCCESS;

struct EventObject : KernelObject {
    EventObject(bool manual, bool initial) : KernelObject(Kind::Event), manualReset(manual), signalled(initial) {}
    std::mutex mutex;
    std::condition_variable changed;
    bool manualReset;
    bool signalled;
};
}  // namespace

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD code) { lastError = code; }

namespace {

// A recursive lock: the owner re-enters without touching the mutex, so the
// common uncontended case is one mutex operation each way.
struct SectionLock {
    // Locked once per ownership, not once per entry; depth counts the entries and is touched only
    // by the owner.
    std::mutex mutex;
    // 0 means unowned, which no Linux thread id equals.
    std::atomic<DWORD> owner{0};
    DWORD depth = 0;
};

SectionLock* SectionOf(CRITICAL_SECTION* section) { return static_cast<SectionLock*>(section->impl); }

}  // namespace

void InitializeCriticalSection(CRITICAL_SECTION* section) { section->impl = new SectionLock; }

void DeleteCriticalSection(CRITICAL_SECTION* section)
{
    // The section must be free and unwanted by then, since destroying a locked std::mutex is
    // undefined.
    delete SectionOf(section);
    section->impl = nullptr;
}

void EnterCriticalSection(CRITICAL_SECTION* section)
{
    SectionLock* lock = SectionOf(section);
    DWORD const me = GetCurrentThreadId();
    // Relaxed order is enough: only this thread ever stores its own id, so a match means it
    // already holds the mutex, and the mutex itself orders the protected data.
    if (lock->owner.load(std::memory_order_relaxed) != me) {
        lock->mutex.lock();
        lock->owner.store(me, std::memory_order_relaxed);
    }
    ++lock->depth;
}

BOOL TryEnterCriticalSection(CRITICAL_SECTION* section)
{
    SectionLock* lock = SectionOf(section);
    DWORD const me = GetCurrentThreadId();
    if (lock->owner.load(std::memory_order_relaxed) != me) {
        if (!lock->mutex.try_lock()) {
            return 0;
        }
        lock->owner.store(me, std::memory_order_relaxed);
    }
    ++lock->depth;
    return 1;
}

void LeaveCriticalSection(CRITICAL_SECTION* section)
{
    SectionLock* lock = SectionOf(section);
    if (--lock->depth == 0) {
        // Cleared before the unlock; afterwards it could wipe out the id the next owner has just
        // stored.
        lock->owner.store(0, std::memory_order_relaxed);
        lock->mutex.unlock();
    }
}

HANDLE CreateEventA(void*, BOOL manualReset, BOOL initialState, char const* name)
{
    // Named events are refused, not created unnamed, so no caller believes it shares one.
    if (name != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return new EventObject(manualReset != 0, initialState != 0);
}

BOOL SetEvent(HANDLE handle)
{
    auto* event = ObjectFromHandle<EventObject>(handle, KernelObject::Kind::Event);
    if (event == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    {
        // Set under the mutex so that a waiter between its check and its sleep cannot miss the
        // change.
        std::lock_guard lock(event->mutex);
        event->signalled = true;
    }
    // Wakes all waiters even for an auto-reset event; the first to get the mutex clears the flag
    // and the others find it false and sleep on.
    event->changed.notify_all();
    return 1;
}

BOOL ResetEvent(HANDLE handle)
{
    auto* event = ObjectFromHandle<EventObject>(handle, KernelObject::Kind::Event);
    if (event == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    std::lock_guard lock(event->mutex);
    event->signalled = false;
    return 1;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    if (auto* event = ObjectFromHandle<EventObject>(handle, KernelObject::Kind::Event)) {
        std::unique_lock lock(event->mutex);
        auto ready = [event] { return event->signalled; };
        if (milliseconds == INFINITE) {
            event->changed.wait(lock, ready);
        } else if (milliseconds == 0) {
            // A poll: no timed wait, which would enter the kernel for nothing.
            if (!event->signalled) {
                return WAIT_TIMEOUT;
            }
        } else if (!event->changed.wait_for(lock, std::chrono::milliseconds(milliseconds), ready)) {
            return WAIT_TIMEOUT;
        }
        // Still under the lock, so one signal of an auto-reset event lets exactly one waiter
        // through.
        if (!event->manualReset) {
            event->signalled = false;
        }
        return WAIT_OBJECT_0;
    }
    if (auto* thread = ObjectFromHandle<ThreadObject>(handle, KernelObject::Kind::Thread)) {
        return thread->WaitEnded(milliseconds) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
}

BOOL CloseHandle(HANDLE handle)
{
    // The pseudo handle of the current thread is no object address and must not reach the cast
    // below.
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || handle == GetCurrentThread()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    static_cast<KernelObject*>(handle)->Release();
    return 1;
}

}  // namespace platform
