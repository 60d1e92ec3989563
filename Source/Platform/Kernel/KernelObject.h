// Kernel objects behind HANDLE values: reference counted so that a thread can
// outlive the handle its creator closed.
#pragma once

#include <atomic>

#include "Kernel.h"

namespace platform {

struct KernelObject {
    enum class Kind { Event, Thread, File, Find, Other };

    explicit KernelObject(Kind k) : kind(k) {}
    virtual ~KernelObject() = default;

    void AddRef() { refs.fetch_add(1, std::memory_order_relaxed); }
    void Release()
    {
        if (refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete this;
        }
    }

    Kind const kind;
    std::atomic<int> refs{1};
};

template <typename T>
T* ObjectFromHandle(HANDLE handle, KernelObject::Kind kind)
{
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    auto* object = static_cast<KernelObject*>(handle);
    return object->kind == kind ? static_cast<T*>(object) : nullptr;
}

}  // namespace platform
