// The base classes the engine's filters derive from: media types, samples,
// pins, filters, the video renderer, the transform-in-place filter and the
// memory-file reader.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <new>

#include "Media/DirectShow.h"
#include "Media/DirectShowInternal.h"

namespace platform {

// Releases what the struct owns, the format block and the pUnk reference, but not the struct
// itself. The reset to zero at the end makes a second call on the same struct do nothing, which
// callers rely on when they free a type that was never filled.
void FreeMediaType(AM_MEDIA_TYPE& type)
{
    if (type.pbFormat != nullptr) {
        CoTaskMemFree(type.pbFormat);
    }
    if (type.pUnk != nullptr) {
        type.pUnk->Release();
    }
    type = {};
}

// Deep copy: the target gets its own format block and its own reference on pUnk, so it must later
// go through FreeMediaType. Whatever the target held before is overwritten without being freed; a
// caller reusing a filled struct frees it first, as CBasePin::SetMediaType does.
HRESULT CopyMediaType(AM_MEDIA_TYPE* target, AM_MEDIA_TYPE const* source)
{
    if (target == nullptr || source == nullptr) {
        return E_POINTER;
    }
    *target = *source;
    // The struct assignment has just copied the source's pointer. It is cleared before allocating
    // so that the two structs never share one block. A source with a size but a null pointer ends
    // up as size 0 here.
    target->pbFormat = nullptr;
    target->cbFormat = 0;
    if (source->cbFormat != 0 && source->pbFormat != nullptr) {
        target->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source->cbFormat));
        // pUnk has not been given its extra reference yet, so the target is wiped rather than
        // passed to FreeMediaType, which would release a reference the source still owns.
        if (target->pbFormat == nullptr) {
            *target = {};
            return E_OUTOFMEMORY;
        }
        std::memcpy(target->pbFormat, source->pbFormat, source->cbFormat);
        target->cbFormat = source->cbFormat;
    }
    if (target->pUnk != nullptr) {
        target->pUnk->AddRef();
    }
    return S_OK;
}

namespace {

// An enumerator's reference count and its position; it is deleted with its last reference.
template <typename Interface>
class Enumerator : public ComObject<Interface> {
public:
    HRESULT QueryInterface(IID const& iid, void** object) override
    {
        return this->Answer(iid, object, {&IID_IUnknownShow}, E_POINTER);
    }
    HRESULT Reset() override
    {
        position_ = 0;
        return S_OK;
    }

protected:
    // S_OK means the full count was delivered, S_FALSE that the list ran out first. Asking for 3
    // with 2 left stores 2 in fetched and returns S_FALSE. The caller may pass null for fetched.
    static HRESULT Fetched(ULONG got, ULONG count, ULONG* fetched)
    {
        if (fetched != nullptr) {
            *fetched = got;
        }
        return got == count ? S_OK : S_FALSE;
    }
    std::size_t position_ = 0;
};

// Over a list taken when it is made.
template <typename Interface, typename Item>
class ListEnumerator final : public Enumerator<Interface> {
public:
    // Holds a reference on each item for the enumerator's lifetime, so items dropped elsewhere in
    // the meantime stay valid. Entries must not be null.
    explicit ListEnumerator(std::vector<Item*> items) : items_(std::move(items))
    {
        for (Item* item : items_) {
            item->AddRef();
        }
    }
    ~ListEnumerator() override
    {
        for (Item* item : items_) {
            item->Release();
        }
    }
    HRESULT Next(ULONG count, Item** out, ULONG* fetched) override
    {
        if (out == nullptr) {
            return E_POINTER;
        }
        ULONG got = 0;
        while (got < count && this->position_ < items_.size()) {
            out[got] = items_[this->position_++];
            // This reference belongs to the caller and is separate from the one the enumerator
            // holds until its destructor.
            out[got]->AddRef();
            ++got;
        }
        return this->Fetched(got, count, fetched);
    }

private:
    std::vector<Item*> items_;
};

// Over the types a pin proposes.
class TypeEnumerator final : public Enumerator<IEnumMediaTypes> {
public:
    // A CBasePin forwards its reference count to its filter, so this keeps the whole filter alive
    // while the enumerator exists. Unlike ListEnumerator there is no snapshot: Next asks the pin
    // afresh for each position.
    explicit TypeEnumerator(CBasePin* pin) : pin_(pin) { pin_->AddRef(); }
    ~TypeEnumerator() override { pin_->Release(); }
    HRESULT Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override
    {
        if (types == nullptr) {
            return E_POINTER;
        }
        ULONG got = 0;
        while (got < count) {
            AM_MEDIA_TYPE type{};
            // Compared with S_OK rather than tested with FAILED, because the end of the list,
            // VFW_S_NO_MORE_ITEMS, is a success code.
            if (pin_->GetMediaType(static_cast<int>(position_), &type) != S_OK) {
                break;
            }
            ++position_;
            // The caller receives a separately allocated struct. The plain assignment below moves
            // ownership of the format block and pUnk into it, so the local copy is freed only when
            // this allocation fails.
            auto* block = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
            if (block == nullptr) {
                FreeMediaType(type);
                break;
            }
            *block = type;
            types[got++] = block;
        }
        return Fetched(got, count, fetched);
    }

private:
    CBasePin* pin_;
};

}  // namespace

// Returns null when memory runs out. The filters are referenced by the enumerator itself, so the
// caller keeps its own references.
IEnumFilters* NewFilterEnumerator(std::vector<IBaseFilter*> filters)
{
    return new (std::nothrow) ListEnumerator<IEnumFilters, IBaseFilter>(std::move(filters));
}

// ---------------------------------------------------------------- samples
HRESULT CMediaSample::QueryInterface(IID const& iid, void** object)
{
    return Answer(iid, object, {&IID_IUnknownShow, &IID_IMediaSample}, E_POINTER);
}
HRESULT CMediaSample::GetPointer(BYTE** buffer)
{
    if (buffer == nullptr) {
        return E_POINTER;
    }
    *buffer = data_.data();
    return S_OK;
}
// Same value as GetActualDataLength: Prepare sizes the buffer to exactly the bytes in use, so
// there is no spare capacity to report.
LONG CMediaSample::GetSize() { return static_cast<LONG>(data_.size()); }
HRESULT CMediaSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end)
{
    if (start == nullptr || end == nullptr) {
        return E_POINTER;
    }
    *start = start_;
    *end = end_;
    return S_OK;
}
LONG CMediaSample::GetActualDataLength() { return static_cast<LONG>(data_.size()); }
// Sizes the buffer, stamps the times and returns the place to write the data. Resizing may move
// the storage, so a pointer taken earlier from GetPointer must not be used after this call.
BYTE* CMediaSample::Prepare(std::size_t bytes, REFERENCE_TIME start, REFERENCE_TIME end)
{
    data_.resize(bytes);
    start_ = start;
    end_ = end;
    return data_.data();
}

// ---------------------------------------------------------------- pins
CBasePin::CBasePin(CBaseFilter* filter, WCHAR const* name, PIN_DIRECTION direction)
    : filter_(filter), direction_(direction)
{
    // Copies the name and adds a terminating zero; a null name becomes an empty string. The filter
    // pointer is stored without a reference, since the filter owns its pins.
    for (WCHAR const* c = name; c != nullptr && *c != 0; ++c) {
        name_.push_back(*c);
    }
    name_.push_back(0);
}

CBasePin::~CBasePin()
{
    // Drops the reference on the peer if the pin goes away without a Disconnect. It does not tell
    // the peer.
    if (connected_ != nullptr) {
        connected_->Release();
    }
    FreeMediaType(type_);
}

HRESULT CBasePin::QueryInterface(IID const& iid, void** object)
{
    return Answer(iid, object, {&IID_IUnknownShow, &IID_IPin}, E_POINTER);
}
// A pin has no count of its own: a reference to it is a reference to its filter. Two connected
// pins of this class therefore keep each other's filters alive until they are disconnected.
ULONG CBasePin::AddRef() { return filter_->AddRef(); }
ULONG CBasePin::Release() { return filter_->Release(); }

// Both sides must agree before this pin changes: its own check comes first, then the peer's
// ReceiveConnection, and only then are the type and the peer recorded. A refusal leaves this pin
// unconnected and ready for the next proposal. Connect calls it with the connection lock held.
HRESULT CBasePin::TryConnect(IPin* receivePin, AM_MEDIA_TYPE const* type)
{
    if (CheckMediaType(type) != S_OK) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT const hr = receivePin->ReceiveConnection(this, type);
    if (FAILED(hr)) {
        return hr;
    }
    SetMediaType(type);
    connected_ = receivePin;
    connected_->AddRef();
    return S_OK;
}

// Starts from the output side. A type with a real major type is tried alone; with no type, or a
// major type of GUID_NULL, this pin's own proposals are tried in order until the peer takes one.
HRESULT CBasePin::Connect(IPin* receivePin, AM_MEDIA_TYPE const* type)
{
    if (receivePin == nullptr) {
        return E_POINTER;
    }
    std::lock_guard lock(ConnectionLock());
    if (connected_ != nullptr) {
        return VFW_E_ALREADY_CONNECTED;
    }
    if (direction_ != PINDIR_OUTPUT) {
        return E_UNEXPECTED;
    }
    if (type != nullptr && type->majortype != GUID_NULL) {
        return TryConnect(receivePin, type);
    }
    // The loop ends only on a match or when GetMediaType returns something other than S_OK, so an
    // override has to run out of positions. The transform filter's output, for example, answers
    // position 0 and stops at 1, giving a single attempt.
    for (int position = 0;; ++position) {
        AM_MEDIA_TYPE proposal{};
        if (GetMediaType(position, &proposal) != S_OK) {
            return VFW_E_CANNOT_CONNECT;
        }
        HRESULT const hr = TryConnect(receivePin, &proposal);
        // Freed after success as well, because CBasePin::SetMediaType keeps a copy of its own.
        FreeMediaType(proposal);
        if (hr == S_OK) {
            return S_OK;
        }
    }
}

// The input side of a connection, reached from the other pin's TryConnect. It takes no lock here;
// Connect already holds the connection lock around the call. The peer is recorded last, so a
// failed type copy leaves the pin unconnected.
HRESULT CBasePin::ReceiveConnection(IPin* connector, AM_MEDIA_TYPE const* type)
{
    if (connector == nullptr || type == nullptr) {
        return E_POINTER;
    }
    if (connected_ != nullptr) {
        return VFW_E_ALREADY_CONNECTED;
    }
    if (direction_ != PINDIR_INPUT) {
        return E_UNEXPECTED;
    }
    if (CheckMediaType(type) != S_OK) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT const hr = SetMediaType(type);
    if (FAILED(hr)) {
        return hr;
    }
    connected_ = connector;
    connected_->AddRef();
    return S_OK;
}

// Undoes this side only; the peer keeps its pointer and reference until its own Disconnect. The
// stored type is left in place, which is why ConnectionMediaType tests the connection and not the
// type.
HRESULT CBasePin::Disconnect()
{
    std::lock_guard lock(ConnectionLock());
    if (connected_ == nullptr) {
        return S_FALSE;
    }
    connected_->Release();
    connected_ = nullptr;
    return S_OK;
}

HRESULT CBasePin::ConnectedTo(IPin** pin)
{
    if (pin == nullptr) {
        return E_POINTER;
    }
    // The lock covers both the read and the AddRef, so a Disconnect on another thread cannot
    // release the peer between them.
    std::lock_guard lock(ConnectionLock());
    *pin = connected_;
    if (connected_ == nullptr) {
        return VFW_E_NOT_CONNECTED;
    }
    connected_->AddRef();
    return S_OK;
}

// Hands out a deep copy that the caller frees with FreeMediaType. When unconnected the struct is
// zeroed, so freeing it anyway does no harm.
HRESULT CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* type)
{
    if (type == nullptr) {
        return E_POINTER;
    }
    if (connected_ == nullptr) {
        *type = {};
        return VFW_E_NOT_CONNECTED;
    }
    return CopyMediaType(type, &type_);
}

HRESULT CBasePin::QueryDirection(PIN_DIRECTION* direction)
{
    if (direction == nullptr) {
        return E_POINTER;
    }
    *direction = direction_;
    return S_OK;
}

HRESULT CBasePin::EnumMediaTypes(IEnumMediaTypes** types)
{
    if (types == nullptr) {
        return E_POINTER;
    }
    *types = new (std::nothrow) TypeEnumerator(this);
    return *types != nullptr ? S_OK : E_OUTOFMEMORY;
}

// Default for pins that take no data, such as outputs; an input that accepts samples overrides it.
HRESULT CBasePin::Receive(IMediaSample*) { return E_UNEXPECTED; }
HRESULT CBasePin::EndOfStream() { return S_OK; }
// Only raises the flag. Passing the flush downstream or waking a waiting thread is up to the
// overrides.
HRESULT CBasePin::BeginFlush()
{
    flushing_ = true;
    return S_OK;
}
HRESULT CBasePin::EndFlush()
{
    flushing_ = false;
    return S_OK;
}

// The old type is freed before the new one is read, so the argument must not be this pin's own
// stored type.
HRESULT CBasePin::SetMediaType(AM_MEDIA_TYPE const* type)
{
    FreeMediaType(type_);
    return CopyMediaType(&type_, type);
}

// By default a pin proposes nothing, so Connect on such an output works only when the caller
// supplies a type.
HRESULT CBasePin::GetMediaType(int position, AM_MEDIA_TYPE* type)
{
    if (type == nullptr) {
        return E_POINTER;
    }
    return position < 0 ? E_INVALIDARG : VFW_S_NO_MORE_ITEMS;
}

// A direct call: the peer's Receive runs on this thread and its result comes back unchanged. A
// renderer that holds a sample while paused therefore blocks the thread that delivers it.
HRESULT CBasePin::Deliver(IMediaSample* sample)
{
    IPin* const target = connected_;
    if (target == nullptr) {
        return VFW_E_NOT_CONNECTED;
    }
    return target->Receive(sample);
}

HRESULT CBasePin::DeliverEndOfStream()
{
    IPin* const target = connected_;
    return target == nullptr ? VFW_E_NOT_CONNECTED : target->EndOfStream();
}

// ---------------------------------------------------------------- filters
CBaseFilter::CBaseFilter(char const* objectName, IUnknown* owner, CLSID const& clsid)
    : objectName_(objectName), owner_(owner), clsid_(clsid)
{
    // Balanced by the -1 in the destructor.
    NoteFilterCount(+1);
}

CBaseFilter::~CBaseFilter()
{
    if (clock_ != nullptr) {
        clock_->Release();
    }
    NoteFilterCount(-1);
}

// With an owner, every request goes to it, so the aggregate answers as one object. Otherwise the
// standard interfaces are tried first, and QueryOwnInterface gets only those they do not cover.
HRESULT CBaseFilter::QueryInterface(IID const& iid, void** object)
{
    if (owner_ != nullptr) {
        return owner_->QueryInterface(iid, object);
    }
    HRESULT const hr = Answer(iid, object, {&IID_IUnknownShow, &IID_IBaseFilter, &IID_IMediaFilter}, E_POINTER);
    return hr == E_NOINTERFACE ? QueryOwnInterface(iid, object) : hr;
}

HRESULT CBaseFilter::QueryOwnInterface(IID const&, void** object)
{
    *object = nullptr;
    return E_NOINTERFACE;
}

// With an owner, the count lives there and this object's own count is not used, so the last
// Release here does not delete the filter; its lifetime is the owner's business. References taken
// on the filter's pins follow the same route.
ULONG CBaseFilter::AddRef() { return owner_ != nullptr ? owner_->AddRef() : ComObject::AddRef(); }

ULONG CBaseFilter::Release() { return owner_ != nullptr ? owner_->Release() : ComObject::Release(); }

HRESULT CBaseFilter::Stop()
{
    // Overrides such as the audio renderer's Stop call this with lock_ already held, so lock_ has
    // to remain a recursive mutex. The same goes for Pause and Run.
    std::lock_guard lock(lock_);
    state_ = State_Stopped;
    return S_OK;
}
HRESULT CBaseFilter::Pause()
{
    std::lock_guard lock(lock_);
    state_ = State_Paused;
    return S_OK;
}
HRESULT CBaseFilter::Run(REFERENCE_TIME start)
{
    std::lock_guard lock(lock_);
    // The clock time at which the stream's time zero falls. It is set together with the state
    // under the lock, so a waiting Receive never sees the running state with an old start.
    start_ = start;
    state_ = State_Running;
    return S_OK;
}
// The timeout is ignored: Stop, Pause and Run set the state before returning, so there is no
// transition to wait for.
HRESULT CBaseFilter::GetState(DWORD, FILTER_STATE* state)
{
    if (state == nullptr) {
        return E_POINTER;
    }
    *state = state_;
    return S_OK;
}
HRESULT CBaseFilter::SetSyncSource(IReferenceClock* clock)
{
    std::lock_guard lock(lock_);
    // The new clock is referenced before the old one is released, so setting the same clock again
    // cannot destroy it in between. Null removes the clock.
    if (clock != nullptr) {
        clock->AddRef();
    }
    if (clock_ != nullptr) {
        clock_->Release();
    }
    clock_ = clock;
    return S_OK;
}
HRESULT CBaseFilter::GetSyncSource(IReferenceClock** clock)
{
    if (clock == nullptr) {
        return E_POINTER;
    }
    std::lock_guard lock(lock_);
    *clock = clock_;
    if (clock_ != nullptr) {
        clock_->AddRef();
    }
    return S_OK;
}
HRESULT CBaseFilter::EnumPins(IEnumPins** pins)
{
    if (pins == nullptr) {
        return E_POINTER;
    }
    std::vector<IPin*> list;
    for (int i = 0; i < GetPinCount(); ++i) {
        // Null pins are skipped because the enumerator calls AddRef on each entry; a renderer
        // whose pin could not be allocated returns null here.
        if (CBasePin* pin = GetPin(i)) {
            list.push_back(pin);
        }
    }
    *pins = new (std::nothrow) ListEnumerator<IEnumPins, IPin>(std::move(list));
    return *pins != nullptr ? S_OK : E_OUTOFMEMORY;
}
HRESULT CBaseFilter::JoinFilterGraph(IFilterGraph* graph, WCHAR const*)
{
    graph_ = graph;  // not a reference: the graph holds the filter
    return S_OK;
}

// ---------------------------------------------------------------- video renderer
class CBaseVideoRenderer::InputPin final : public RendererInputPin<CBaseVideoRenderer> {
public:
    explicit InputPin(CBaseVideoRenderer* renderer) : RendererInputPin(renderer, u"In") {}
};

struct CBaseVideoRenderer::Wake {
    // The _any variant is needed because the wait uses lock_, which is recursive, and
    // std::condition_variable accepts only a std::mutex.
    std::condition_variable_any cv;
};

CBaseVideoRenderer::CBaseVideoRenderer(CLSID const& clsid, char const* name, IUnknown* owner, HRESULT* result)
    : CBaseFilter(name, owner, clsid), pin_(new (std::nothrow) InputPin(this)), wake_(new (std::nothrow) Wake)
{
    // Written only on failure, so the caller sets the result to S_OK beforehand.
    if (result != nullptr && (pin_ == nullptr || wake_ == nullptr)) {
        *result = E_OUTOFMEMORY;
    }
}

CBaseVideoRenderer::~CBaseVideoRenderer()
{
    delete pin_;
    delete wake_;
}

CBasePin* CBaseVideoRenderer::GetPin(int index) { return index == 0 ? pin_ : nullptr; }

HRESULT CBaseVideoRenderer::Stop()
{
    // The state changes before the notification, so a Receive waiting in PaceSample wakes to the
    // new state. Pause and Run keep the same order.
    CBaseFilter::Stop();
    wake_->cv.notify_all();
    return S_OK;
}
HRESULT CBaseVideoRenderer::Pause()
{
    CBaseFilter::Pause();
    wake_->cv.notify_all();
    return S_OK;
}
HRESULT CBaseVideoRenderer::Run(REFERENCE_TIME start)
{
    {
        std::lock_guard lock(lock_);
        // A new run starts without the end mark left by the previous one.
        endOfStream_ = false;
    }
    CBaseFilter::Run(start);
    wake_->cv.notify_all();
    return S_OK;
}

// Starting a flush forgets an end of stream that belonged to the discarded data. Both the start
// and the end wake a waiting Receive so that it looks at the pin again.
void CBaseVideoRenderer::Flush(bool flushing)
{
    std::lock_guard lock(lock_);
    if (flushing) {
        endOfStream_ = false;
    }
    wake_->cv.notify_all();
}

void CBaseVideoRenderer::EndOfStream()
{
    std::lock_guard lock(lock_);
    endOfStream_ = true;
}

HRESULT CBaseVideoRenderer::Receive(IMediaSample* sample)
{
    if (sample == nullptr) {
        return E_POINTER;
    }
    {
        // Held exactly once here: waiting on a recursive mutex gives up one level only, and a
        // second level would keep Stop and Flush out for the whole wait. The scope ends before
        // DoRenderSample, so drawing does not hold up state changes.
        std::unique_lock lock(lock_);
        REFERENCE_TIME start = 0;
        REFERENCE_TIME end = 0;
        sample->GetTime(&start, &end);
        // Paused holds the sample; running waits until it is due.
        HRESULT const hr = PaceSample(lock, wake_->cv, *pin_, state_, clock_, 0, [&] {
            REFERENCE_TIME now = 0;
            clock_->GetTime(&now);
            // Time left until the sample is due, in units of 100 ns. With a run start of
            // 50,000,000, a sample start of 10,000,000 and a clock at 55,000,000, 5,000,000
            // remain, half a second. Zero or less means due or late.
            return start_ + start - now;
        });
        if (hr != S_OK) {
            return hr;
        }
    }
    return DoRenderSample(sample);
}

// ---------------------------------------------------------------- transform in place
CTransInPlaceInputPin::CTransInPlaceInputPin(char const*, CTransInPlaceFilter* filter, HRESULT*, WCHAR const* name)
    : CBasePin(filter, name, PINDIR_INPUT), owner_(filter)
{
}
HRESULT CTransInPlaceInputPin::CheckMediaType(AM_MEDIA_TYPE const* type) { return owner_->CheckInputType(type); }
HRESULT CTransInPlaceInputPin::Receive(IMediaSample* sample)
{
    // Refused here, before Transform sees it; S_FALSE tells the sender to stop without reporting
    // an error.
    if (IsFlushing()) {
        return S_FALSE;
    }
    return owner_->Receive(sample);
}
// An unconnected output counts as success, where DeliverEndOfStream alone would return
// VFW_E_NOT_CONNECTED.
HRESULT CTransInPlaceInputPin::EndOfStream() { return owner_->OutputPin()->IsConnected() ? owner_->OutputPin()->DeliverEndOfStream() : S_OK; }
HRESULT CTransInPlaceInputPin::BeginFlush()
{
    // This pin starts refusing samples first, then the flush goes on downstream, where it can free
    // a delivery that is blocked in a renderer.
    CBasePin::BeginFlush();
    IPin* const next = owner_->OutputPin()->GetConnected();
    return next != nullptr ? next->BeginFlush() : S_OK;
}
HRESULT CTransInPlaceInputPin::EndFlush()
{
    CBasePin::EndFlush();
    IPin* const next = owner_->OutputPin()->GetConnected();
    return next != nullptr ? next->EndFlush() : S_OK;
}

class CTransInPlaceFilter::DefaultInputPin final : public CTransInPlaceInputPin {
public:
    explicit DefaultInputPin(CTransInPlaceFilter* filter) : CTransInPlaceInputPin("TransInPlace input pin", filter, nullptr, u"Input") {}
};

// The output proposes the input's type, and only once the input is connected.
class CTransInPlaceFilter::Output final : public CBasePin {
public:
    explicit Output(CTransInPlaceFilter* filter) : CBasePin(filter, u"Output", PINDIR_OUTPUT), owner_(filter) {}
    HRESULT CheckMediaType(AM_MEDIA_TYPE const* type) override
    {
        CBasePin* const input = owner_->InputPin();
        // Makes the order of connection a rule: input first, then output.
        if (input == nullptr || !input->IsConnected()) {
            return VFW_E_NOT_CONNECTED;
        }
        AM_MEDIA_TYPE const& in = input->CurrentMediaType();
        // Only major type and subtype are compared; differences in the format block do not lead to
        // a refusal.
        return type->majortype == in.majortype && type->subtype == in.subtype ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT GetMediaType(int position, AM_MEDIA_TYPE* type) override
    {
        CBasePin* const input = owner_->InputPin();
        if (type == nullptr) {
            return E_POINTER;
        }
        if (position != 0 || input == nullptr || !input->IsConnected()) {
            return VFW_S_NO_MORE_ITEMS;
        }
        return CopyMediaType(type, &input->CurrentMediaType());
    }

private:
    CTransInPlaceFilter* owner_;
};

CTransInPlaceFilter::CTransInPlaceFilter(char const* name, IUnknown* owner, CLSID const& clsid, HRESULT* result)
    : CBaseFilter(name, owner, clsid), input_(nullptr), output_(new (std::nothrow) Output(this))
{
    if (result != nullptr && output_ == nullptr) {
        *result = E_OUTOFMEMORY;
    }
}

CTransInPlaceFilter::~CTransInPlaceFilter()
{
    delete input_;
    delete output_;
}

// Takes ownership of the pin and deletes the previous one, so it belongs before any connection is
// made and must not be given the pin already in place. Null asks for the default pin.
void CTransInPlaceFilter::SetInputPin(CBasePin* pin)
{
    delete input_;
    input_ = pin != nullptr ? pin : new (std::nothrow) DefaultInputPin(this);
}

CBasePin* CTransInPlaceFilter::GetPin(int index)
{
    // The default input is made on first request, whichever index is asked for, which leaves a
    // derived class time to install its own pin.
    if (input_ == nullptr) {
        SetInputPin(nullptr);
    }
    return index == 0 ? input_ : index == 1 ? output_ : nullptr;
}

// Transform works on the sample itself, and the same object is passed on. S_FALSE from it means
// drop this sample, which is reported upstream as S_OK so that the stream continues; other results
// go back as they are. With no output connected the sample ends here.
HRESULT CTransInPlaceFilter::Receive(IMediaSample* sample)
{
    HRESULT const hr = Transform(sample);
    if (hr != S_OK) {
        return hr == S_FALSE ? S_OK : hr;
    }
    return output_->IsConnected() ? output_->Deliver(sample) : S_OK;
}

// ---------------------------------------------------------------- memory reader
class CMemReader::OutputPin final : public CBasePin {
public:
    OutputPin(CMemReader* reader, AM_MEDIA_TYPE const* type) : CBasePin(reader, u"Output", PINDIR_OUTPUT)
    {
        // Keeps its own copy, so the caller may free the type after constructing the reader.
        CopyMediaType(&offered_, type);
    }
    ~OutputPin() override { FreeMediaType(offered_); }
    HRESULT CheckMediaType(AM_MEDIA_TYPE const* type) override
    {
        // Only the major type has to match; subtype and format are not checked.
        return type->majortype == offered_.majortype ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT GetMediaType(int position, AM_MEDIA_TYPE* type) override
    {
        if (type == nullptr) {
            return E_POINTER;
        }
        return position == 0 ? CopyMediaType(type, &offered_) : VFW_S_NO_MORE_ITEMS;
    }

private:
    AM_MEDIA_TYPE offered_{};
};

CMemReader::CMemReader(CMemStream* stream, AM_MEDIA_TYPE const* type, HRESULT* result)
    : CBaseFilter("MemReader", nullptr, GUID_NULL), stream_(stream), pin_(new (std::nothrow) OutputPin(this, type))
{
    // Unlike the other constructors here, this one writes the result on success too. A null stream
    // is also reported as E_OUTOFMEMORY.
    if (result != nullptr) {
        *result = pin_ != nullptr && stream != nullptr ? S_OK : E_OUTOFMEMORY;
    }
}

CMemReader::~CMemReader() { delete pin_; }

CBasePin* CMemReader::GetPin(int index) { return index == 0 ? pin_ : nullptr; }

}  // namespace platform
