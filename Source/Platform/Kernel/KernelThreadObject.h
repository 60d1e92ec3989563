// The thread object: a suspend count the thread honours when it suspends itself.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "KernelObject.h"

namespace platform {

struct ThreadObject : KernelObject {
    ThreadObject() : KernelObject(Kind::Thread) {}

    // Blocks the calling thread (which must be this one) while the count is above 0.
    DWORD SuspendSelf()
    {
        std::unique_lock lock(mutex);
        DWORD previous = suspendCount++;
        changed.wait(lock, [this] { return suspendCount == 0; });
        return previous;
    }

    DWORD Resume()
    {
        std::lock_guard lock(mutex);
        DWORD previous = suspendCount;
        if (suspendCount > 0) {
            --suspendCount;
            if (suspendCount == 0) {
                changed.notify_all();
            }
        }
        return previous;
    }

    bool WaitEnded(DWORD milliseconds)
    {
        std::unique_lock lock(mutex);
        auto done = [this] { return ended; };
        if (milliseconds == 0xFFFFFFFFu) {
            changed.wait(lock, done);
            return true;
        }
        return changed.wait_for(lock, std::chrono::milliseconds(milliseconds), done);
    }

    void MarkEnded(DWORD code)
    {
        std::lock_guard lock(mutex);
        ended = true;
        exitCode = code;
        changed.notify_all();
    }

    std::mutex mutex;
    std::condition_variable changed;
    DWORD suspendCount = 0;
    DWORD id = 0;
    int priority = 0;
    bool ended = false;
    DWORD exitCode = 0;
};

}  // namespace platform
