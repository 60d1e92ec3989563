// Threads over std::thread. Linux cannot stop another thread from outside, and
// the engine never asks it to: its threads only ever suspend themselves and are
// resumed by others, which is what this offers.
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "KernelThreadObject.h"
#include "KernelInternal.h"

namespace platform {

std::atomic<int> failThreadCreations{0};

namespace {

struct ThreadExit {
    DWORD code;
};

// The pseudo handle GetCurrentThread returns; never a real object address.
HANDLE const currentThreadPseudo = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-2));

thread_local ThreadObject* currentThread = nullptr;
thread_local bool ownsAdoptedObject = false;

struct AdoptedThreadRelease {
    ~AdoptedThreadRelease()
    {
        if (ownsAdoptedObject && currentThread != nullptr) {
            currentThread->Release();
        }
    }
};
thread_local AdoptedThreadRelease adoptedRelease;

// The object of the calling thread; threads not made by CreateThread (the main
// thread) get one on first use.
ThreadObject* SelfObject()
{
    if (currentThread == nullptr) {
        currentThread = new ThreadObject;
        currentThread->id = GetCurrentThreadId();
        ownsAdoptedObject = true;
        (void)&adoptedRelease;
    }
    return currentThread;
}

ThreadObject* ResolveThread(HANDLE handle)
{
    if (handle == currentThreadPseudo) {
        return SelfObject();
    }
    return ObjectFromHandle<ThreadObject>(handle, KernelObject::Kind::Thread);
}

}  // namespace

HANDLE GetCurrentThread() { return currentThreadPseudo; }

DWORD GetCurrentThreadId()
{
    thread_local DWORD id = static_cast<DWORD>(::syscall(SYS_gettid));
    return id;
}

HANDLE CreateThread(void*, SIZE_T, LPTHREAD_START_ROUTINE start, void* parameter, DWORD creationFlags,
                    DWORD* threadId)
{
    if (failThreadCreations.load() > 0) {
        failThreadCreations.fetch_sub(1);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* object = new ThreadObject;
    object->AddRef();  // the thread's own reference
    if (creationFlags & CREATE_SUSPENDED) {
        object->suspendCount = 1;
    }
    try {
        // The new thread touches nothing of this frame, which may be gone
        // before it runs on: it hands its id over through the object.
        std::thread([object, start, parameter] {
            currentThread = object;
            {
                std::unique_lock lock(object->mutex);
                object->id = GetCurrentThreadId();
                object->changed.notify_all();
                // A thread created suspended waits for its first resume.
                object->changed.wait(lock, [object] { return object->suspendCount == 0; });
            }
            DWORD code = 0;
            try {
                code = start(parameter);
            } catch (ThreadExit const& exit) {
                code = exit.code;
            }
            object->MarkEnded(code);
            currentThread = nullptr;
            object->Release();
        }).detach();
    } catch (...) {
        object->Release();
        object->Release();
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::unique_lock lock(object->mutex);
    object->changed.wait(lock, [object] { return object->id != 0; });
    if (threadId != nullptr) {
        *threadId = object->id;
    }
    return object;
}

DWORD SuspendThread(HANDLE handle)
{
    ThreadObject* thread = ResolveThread(handle);
    if (thread == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0xFFFFFFFFu;
    }
    if (thread == SelfObject()) {
        return thread->SuspendSelf();
    }
    std::lock_guard lock(thread->mutex);
    return thread->suspendCount++;
}

DWORD ResumeThread(HANDLE handle)
{
    ThreadObject* thread = ResolveThread(handle);
    if (thread == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0xFFFFFFFFu;
    }
    return thread->Resume();
}

void ExitThread(DWORD exitCode) { throw ThreadExit{exitCode}; }

BOOL SetThreadPriority(HANDLE handle, int priority)
{
    ThreadObject* thread = ResolveThread(handle);
    if (thread == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // Linux gives unprivileged processes no higher priorities; the level is kept
    // for those who ask and the scheduler treats all threads alike.
    thread->priority = priority;
    return 1;
}

int GetThreadPriority(HANDLE handle)
{
    ThreadObject* thread = ResolveThread(handle);
    return thread != nullptr ? thread->priority : THREAD_PRIORITY_ERROR_RETURN;
}

BOOL GetExitCodeThread(HANDLE handle, DWORD* exitCode)
{
    ThreadObject* thread = ResolveThread(handle);
    if (thread == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    std::lock_guard lock(thread->mutex);
    *exitCode = thread->ended ? thread->exitCode : STILL_ACTIVE;
    return 1;
}

void Sleep(DWORD milliseconds)
{
    if (milliseconds == 0) {
        std::this_thread::yield();
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}

}  // namespace platform
