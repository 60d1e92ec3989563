// Waiting on the main thread for work of the asynchronous-load workers.
#pragma once

#include <functional>

#include "Kernel/Kernel.h"
#include "OvASyncLoad.h"

namespace vun2test {

// Polls, serving the main thread's requests, until the condition holds or a
// generous bound has passed.
inline bool WaitUntil(std::function<bool()> const& condition, int boundMs = 20000)
{
    for (int waited = 0; waited < boundMs; ++waited) {
        if (condition()) {
            return true;
        }
        ovkit::RunMainThreadRequests();
        platform::Sleep(1);
    }
    return condition();
}

}  // namespace vun2test
