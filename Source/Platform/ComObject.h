// The reference counting and interface answers every stand-in's objects share.
#pragma once

#include <atomic>
#include <initializer_list>

#include "PlatformTypes.h"

namespace platform {

// The interface a single-interface answer hands out.
template <class First, class...>
struct FirstInterface {
    using Type = First;
};

// An object behind one or more interfaces, each with IUnknown's AddRef and
// Release: one atomic count, one on creation; the last Release deletes it.
template <class... Interfaces>
class ComObject : public Interfaces... {
public:
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override
    {
        ULONG const left = --references_;
        if (left == 0) {
            references_ = 1;  // a reference taken and dropped while the object goes does not delete it again
            delete this;
        }
        return left;
    }

protected:
    ComObject() = default;
    ~ComObject() override = default;

    // An interface id and the pointer handed out for it.
    struct Entry {
        IID const* iid;
        void* object;
    };

    // QueryInterface answering every id of `ids` with the first interface.
    // `whenNull` is the result for a null `object`: the interfaces stood in for
    // differ in it.
    HRESULT Answer(IID const& iid, void** object, std::initializer_list<IID const*> ids, HRESULT whenNull)
    {
        if (object == nullptr) {
            return whenNull;
        }
        for (IID const* id : ids) {
            if (iid == *id) {
                *object = static_cast<typename FirstInterface<Interfaces...>::Type*>(this);
                this->AddRef();
                return S_OK;
            }
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The same for an object behind several interfaces: each id with its own pointer.
    HRESULT AnswerEach(IID const& iid, void** object, std::initializer_list<Entry> entries, HRESULT whenNull)
    {
        if (object == nullptr) {
            return whenNull;
        }
        for (Entry const& entry : entries) {
            if (iid == *entry.iid) {
                *object = entry.object;
                this->AddRef();
                return S_OK;
            }
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }

private:
    std::atomic<ULONG> references_{1};
};

}  // namespace platform
