// Numbered resource handles: one table per type, records created and freed
// here, stale or foreign handles refused before any record is touched.
#include "OvHandle.h"

#include <atomic>
#include <cstddef>

#include "OvASyncLoad.h"
#include "OvLog.h"
#include "OvMemory.h"

namespace ovkit {

HANDLE_TABLE HandleTables[HANDLE_TYPE_COUNT];

namespace {

constexpr int MaxSlots = static_cast<int>(HANDLE_SLOT_MASK) + 1;

// Slots are read without the table lock (record look-ups from loader threads),
// so the pointers are published atomically.
HANDLE_HEADER* LoadSlot(HANDLE_TABLE* table, int slot)
{
    return std::atomic_ref<HANDLE_HEADER*>(table->records[slot]).load(std::memory_order_acquire);
}

void StoreSlot(HANDLE_TABLE* table, int slot, HANDLE_HEADER* record)
{
    std::atomic_ref<HANDLE_HEADER*>(table->records[slot]).store(record, std::memory_order_release);
}

std::atomic_ref<std::int32_t> PendingOf(HANDLE_HEADER* record)
{
    return std::atomic_ref<std::int32_t>(record->pendingLoads);
}

int SlotOf(RESOURCE_HANDLE handle) { return static_cast<int>(static_cast<std::uint32_t>(handle) & HANDLE_SLOT_MASK); }

int CheckOf(RESOURCE_HANDLE handle)
{
    return static_cast<int>((static_cast<std::uint32_t>(handle) & HANDLE_CHECK_MASK) >> HANDLE_CHECK_SHIFT);
}

// The table a handle names, when that table is in use.
HANDLE_TABLE* TableOf(RESOURCE_HANDLE handle)
{
    if (handle < 0) {
        return nullptr;
    }
    HANDLE_TABLE* table = &HandleTables[HandleTypeOf(handle)];
    if (std::atomic_ref<int>(table->initialised).load(std::memory_order_acquire) == 0) {
        return nullptr;
    }
    return table;
}

// The live record behind a handle of the table, or null.
HANDLE_HEADER* RecordIn(HANDLE_TABLE* table, RESOURCE_HANDLE handle)
{
    if ((static_cast<std::uint32_t>(handle) & HANDLE_TYPE_MASK_BITS) != table->typeBits) {
        return nullptr;
    }
    int slot = SlotOf(handle);
    if (slot >= table->maxCount) {
        return nullptr;
    }
    HANDLE_HEADER* record = LoadSlot(table, slot);
    if (record == nullptr || record->check != CheckOf(handle)) {
        return nullptr;
    }
    return record;
}

HANDLE_HEADER* ValidRecord(RESOURCE_HANDLE handle)
{
    HANDLE_TABLE* table = TableOf(handle);
    return table != nullptr ? RecordIn(table, handle) : nullptr;
}

// For a delete waiting on a running load: whether the handle still counts a
// pending load, and its job. The loader may delete the handle itself meanwhile,
// so the record is looked up again under the lock; a busy lock counts as still
// loading, so the waiting thread goes on serving requests instead of blocking.
bool StillLoading(HANDLE_TABLE* table, RESOURCE_HANDLE handle, int* job)
{
    if (platform::TryEnterCriticalSection(&table->lock.section) == 0) {
        return true;
    }
    HANDLE_HEADER* record = RecordIn(table, handle);
    bool const loading = record != nullptr && PendingOf(record).load() != 0;
    if (loading) {
        *job = std::atomic_ref<std::int32_t>(record->loadJob).load();
    }
    platform::LeaveCriticalSection(&table->lock.section);
    return loading;
}

int ChooseSlot(HANDLE_TABLE* table, RESOURCE_HANDLE wanted)
{
    if (wanted >= 0) {
        int slot = SlotOf(wanted);
        if (slot < table->maxCount && LoadSlot(table, slot) == nullptr) {
            return slot;
        }
    }
    if (table->count == 0) {
        return 0;
    }
    if (table->highestSlot + 1 < table->maxCount) {
        return table->highestSlot + 1;
    }
    if (table->lowestSlot - 1 >= 1) {
        return table->lowestSlot - 1;
    }
    for (int slot = 0; slot < table->maxCount; ++slot) {
        if (LoadSlot(table, slot) == nullptr) {
            return slot;
        }
    }
    return -1;
}

}  // namespace

int CreateHandleTable(int type, int recordSize, int maxCount, HandleCallback create, HandleCallback remove,
                      char const* displayName)
{
    if (type < 0 || type >= HANDLE_TYPE_COUNT) {
        return -1;
    }
    HANDLE_TABLE* table = &HandleTables[type];
    if (table->initialised != 0) {
        return -1;
    }
    // The header lives at the start of every record, and slots have 16 bits.
    if (recordSize < static_cast<int>(sizeof(HANDLE_HEADER)) || maxCount <= 0 || maxCount > MaxSlots) {
        return -1;
    }

    int counter = table->checkCounter;
    *table = HANDLE_TABLE{};
    table->checkCounter = counter;
    table->recordSize = recordSize;
    table->maxCount = maxCount;
    table->createCallback = create;
    table->deleteCallback = remove;
    table->displayName = displayName != nullptr ? displayName : "";
    table->typeBits = static_cast<std::uint32_t>(type) << HANDLE_TYPE_SHIFT;

    table->records = static_cast<HANDLE_HEADER**>(
        OV_CALLOC(static_cast<int>(sizeof(HANDLE_HEADER*)) * maxCount));
    if (table->records == nullptr) {
        return -1;
    }
    InitHandleList(&table->listHead, &table->listTail);
    InitLock(&table->lock);
    std::atomic_ref<int>(table->initialised).store(1, std::memory_order_release);
    return 0;
}

int DestroyHandleTable(int type)
{
    if (type < 0 || type >= HANDLE_TYPE_COUNT) {
        return -1;
    }
    HANDLE_TABLE* table = &HandleTables[type];
    if (table->initialised == 0) {
        return -1;
    }
    DeleteAllHandles(type, nullptr);
    // A delete callback may keep its record (a shared model base): freeing the
    // table would leave those records and their handles dangling, so the table
    // stays as it is and the owner can destroy it once they are gone.
    if (table->count != 0) {
        return -1;
    }
    std::atomic_ref<int>(table->initialised).store(0, std::memory_order_release);
    OV_FREE(table->records);
    DeleteLock(&table->lock);
    int counter = table->checkCounter;
    *table = HANDLE_TABLE{};
    table->checkCounter = counter;
    return 0;
}

RESOURCE_HANDLE NewHandle(int type, RESOURCE_HANDLE wanted)
{
    if (type < 0 || type >= HANDLE_TYPE_COUNT) {
        return -1;
    }
    HANDLE_TABLE* table = &HandleTables[type];
    if (std::atomic_ref<int>(table->initialised).load(std::memory_order_acquire) == 0) {
        return -1;
    }

    OV_LOCK(&table->lock);
    if (table->count >= table->maxCount) {
        OV_UNLOCK(&table->lock);
        WriteLogFormat("%sハンドルの数が限界数( %d )に達していて新たなハンドルを作成できません", table->displayName,
                       table->maxCount);
        return -1;
    }
    int slot = ChooseSlot(table, wanted);
    if (slot < 0) {
        OV_UNLOCK(&table->lock);
        return -1;
    }
    auto* record = static_cast<HANDLE_HEADER*>(OV_CALLOC(table->recordSize));
    if (record == nullptr) {
        OV_UNLOCK(&table->lock);
        WriteLogFormat("%sハンドルのデータを格納するメモリ領域の確保に失敗しました", table->displayName);
        return -1;
    }

    int check;
    if (wanted >= 0) {
        check = CheckOf(wanted);
    } else {
        table->checkCounter += 1;
        if (table->checkCounter >= HANDLE_CHECK_LIMIT) {
            table->checkCounter = 0;
        }
        check = table->checkCounter;
    }
    RESOURCE_HANDLE handle = static_cast<RESOURCE_HANDLE>((static_cast<std::uint32_t>(check) << HANDLE_CHECK_SHIFT) |
                                                          table->typeBits | static_cast<std::uint32_t>(slot));
    record->check = check;
    record->recordSize = table->recordSize;
    record->handle = handle;

    table->count += 1;
    if (table->count == 1) {
        table->lowestSlot = slot;
        table->highestSlot = slot;
    } else {
        if (slot < table->lowestSlot) {
            table->lowestSlot = slot;
        }
        if (slot > table->highestSlot) {
            table->highestSlot = slot;
        }
    }
    InsertHandleList(&table->listHead, &record->node, handle, record);
    StoreSlot(table, slot, record);

    if (table->createCallback != nullptr) {
        table->createCallback(record);
    }
    OV_UNLOCK(&table->lock);
    return handle;
}

int DeleteHandle(RESOURCE_HANDLE handle)
{
    HANDLE_TABLE* table = TableOf(handle);
    if (table == nullptr) {
        return -1;
    }
    OV_LOCK(&table->lock);
    HANDLE_HEADER* record = RecordIn(table, handle);
    if (record == nullptr) {
        OV_UNLOCK(&table->lock);
        return -1;
    }
    if (record->deleteFlag != nullptr) {
        // Owners may watch it from another thread while the delete waits below.
        std::atomic_ref<std::int32_t>(*record->deleteFlag).store(-1);
    }

    if (PendingOf(record).load() != 0) {
        int job = record->loadJob;
        if (CancelAsyncJob(job, 1) == -2) {
            // The load runs on a worker that may need the main thread for its
            // device calls, so keep serving those while waiting.
            OV_UNLOCK(&table->lock);
            // A load whose worker parked for a fatal stop never ends; the stop
            // itself deletes handles on its way out.
            while (StillLoading(table, handle, &job) && IsAsyncJobAbandoned(job) == 0) {
                RunMainThreadRequests();
                SleepMs(0);
            }
            OV_LOCK(&table->lock);
            // Someone else may have deleted it meanwhile.
            record = RecordIn(table, handle);
            if (record == nullptr) {
                OV_UNLOCK(&table->lock);
                return 0;
            }
        }
    }

    if (table->deleteCallback != nullptr && table->deleteCallback(record) == 1) {
        OV_UNLOCK(&table->lock);
        return 0;
    }

    int slot = SlotOf(handle);
    UnlinkHandleList(&record->node);
    StoreSlot(table, slot, nullptr);
    OV_FREE(record);
    table->count -= 1;

    if (table->count == 0) {
        table->lowestSlot = 0;
        table->highestSlot = 0;
    } else if (slot == table->highestSlot) {
        int next = slot - 1;
        while (next > 0 && LoadSlot(table, next) == nullptr) {
            --next;
        }
        table->highestSlot = next;
    } else if (slot == table->lowestSlot) {
        int next = slot + 1;
        while (next < table->highestSlot && LoadSlot(table, next) == nullptr) {
            ++next;
        }
        table->lowestSlot = next;
    }
    OV_UNLOCK(&table->lock);
    return 0;
}

int DeleteAllHandles(int type, HandlePredicate predicate)
{
    if (type < 0 || type >= HANDLE_TYPE_COUNT) {
        return -1;
    }
    HANDLE_TABLE* table = &HandleTables[type];
    if (table->initialised == 0) {
        return -1;
    }

    // First stop the loads that have not started, so the deletes below need not
    // wait for them.
    OV_LOCK(&table->lock);
    if (table->count != 0) {
        for (int slot = table->lowestSlot; slot <= table->highestSlot; ++slot) {
            HANDLE_HEADER* record = LoadSlot(table, slot);
            if (record == nullptr || (predicate != nullptr && predicate(record) != 0)) {
                continue;
            }
            if (PendingOf(record).load() != 0 && CancelAsyncJob(record->loadJob, 1) >= -1) {
                PendingOf(record).store(0);
            }
        }
    }
    OV_UNLOCK(&table->lock);

    for (int slot = table->lowestSlot; table->count != 0 && slot <= table->highestSlot; ++slot) {
        HANDLE_HEADER* record = LoadSlot(table, slot);
        if (record == nullptr || (predicate != nullptr && predicate(record) != 0)) {
            continue;
        }
        DeleteHandle(record->handle);
    }
    return 0;
}

int ResizeHandleRecord(RESOURCE_HANDLE handle, int newSize)
{
    HANDLE_TABLE* table = TableOf(handle);
    if (table == nullptr) {
        return -1;
    }
    OV_LOCK(&table->lock);
    HANDLE_HEADER* record = RecordIn(table, handle);
    if (record == nullptr || newSize < static_cast<int>(sizeof(HANDLE_HEADER))) {
        OV_UNLOCK(&table->lock);
        return -1;
    }
    if (newSize == record->recordSize) {
        OV_UNLOCK(&table->lock);
        return 0;
    }
    auto* moved = static_cast<HANDLE_HEADER*>(OV_REALLOC(record, newSize));
    if (moved == nullptr) {
        OV_UNLOCK(&table->lock);
        return -1;
    }
    if (moved != record) {
        // The list node lies inside the record: its neighbours must point at the
        // new address.
        moved->node.record = moved;
        moved->node.previous->next = &moved->node;
        moved->node.next->previous = &moved->node;
        StoreSlot(table, SlotOf(handle), moved);
    }
    OV_UNLOCK(&table->lock);
    return 0;
}

HANDLE_HEADER* GetHandleRecord(RESOURCE_HANDLE handle) { return ValidRecord(handle); }

int IsHandleLoading(RESOURCE_HANDLE handle)
{
    HANDLE_HEADER* record = ValidRecord(handle);
    if (record == nullptr) {
        return -1;
    }
    return PendingOf(record).load() != 0 ? 1 : 0;
}

int AddHandleLoadCount(RESOURCE_HANDLE handle, int jobIndex)
{
    HANDLE_HEADER* record = ValidRecord(handle);
    if (record == nullptr) {
        return -1;
    }
    std::atomic_ref<std::int32_t>(record->loadJob).store(jobIndex);
    PendingOf(record).fetch_add(1);
    return 0;
}

int RemoveHandleLoadCount(RESOURCE_HANDLE handle)
{
    HANDLE_HEADER* record = ValidRecord(handle);
    if (record == nullptr) {
        return -1;
    }
    PendingOf(record).fetch_sub(1);
    return 0;
}

int SetHandleLoadJob(RESOURCE_HANDLE handle, int jobIndex)
{
    HANDLE_HEADER* record = ValidRecord(handle);
    if (record == nullptr) {
        return -1;
    }
    std::atomic_ref<std::int32_t>(record->loadJob).store(jobIndex);
    return 0;
}

int QueueHandleLoadJob(ASYNC_LOAD_JOB* job, RESOURCE_HANDLE handle)
{
    // A worker may take the job at once, and a job that fails deletes the
    // handle: the delete must find the count in step, or it would wait on its
    // own job or take back whatever job holds a stale slot.
    AddHandleLoadCount(handle, -1);
    int jobIndex = -1;
    if (QueueAsyncJob(job, &jobIndex) < 0) {
        OV_FREE(job);
        RemoveHandleLoadCount(handle);
        return -1;
    }
    // The slot is known only now; by then the job may have run and the
    // handle be gone, which SetHandleLoadJob tolerates.
    SetHandleLoadJob(handle, jobIndex);
    return 0;
}

int SetHandleDeleteNotify(RESOURCE_HANDLE handle, std::int32_t* flag)
{
    HANDLE_HEADER* record = ValidRecord(handle);
    if (record == nullptr) {
        return -1;
    }
    record->deleteFlag = flag;
    return 0;
}

int InitHandleList(HANDLE_LIST_NODE* head, HANDLE_LIST_NODE* tail)
{
    head->handle = -1;
    head->record = nullptr;
    head->previous = nullptr;
    head->next = tail;
    tail->handle = -1;
    tail->record = nullptr;
    tail->previous = head;
    tail->next = nullptr;
    return 0;
}

int InsertHandleList(HANDLE_LIST_NODE* head, HANDLE_LIST_NODE* node, RESOURCE_HANDLE handle, void* record)
{
    node->handle = handle;
    node->record = record;
    node->previous = head;
    node->next = head->next;
    head->next->previous = node;
    head->next = node;
    return 0;
}

int UnlinkHandleList(HANDLE_LIST_NODE* node)
{
    node->previous->next = node->next;
    node->next->previous = node->previous;
    return 0;
}

}  // namespace ovkit
