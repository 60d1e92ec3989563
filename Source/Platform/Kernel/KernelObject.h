// Kernel objects behind HANDLE values: reference counted so that a thread can
// outlive the handle its creator closed.
#pragma once

#include "ComObject.h"
#include "Kernel.h"

namespace platform {

// What a handle stands for: counted as the platform's COM objects are.
struct HandleTarget {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~HandleTarget() = default;
};

struct KernelObject : ComObject<HandleTarget> {
    enum class Kind { Event, Thread, File, Find, Other };

    explicit KernelObject(Kind k) : kind(k) {}
    ~KernelObject() override = default;

    Kind const kind;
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
