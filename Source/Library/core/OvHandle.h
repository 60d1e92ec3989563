// Numbered resource handles: type in bits 26-30, check value in bits 16-25,
// slot in bits 0-15. One table per type, each with its own lock.
#pragma once

#include <cstdint>

#include "Ovkit.h"
#include "OvASyncLoad.h"
#include "OvThread.h"

namespace ovkit {

enum HANDLE_TYPE : int {
    HANDLE_TYPE_GRAPH = 1,
    HANDLE_TYPE_SOFTIMAGE = 2,
    HANDLE_TYPE_SOUND = 3,
    HANDLE_TYPE_SOFTSOUND = 4,
    HANDLE_TYPE_MUSIC = 5,
    HANDLE_TYPE_MOVIE = 6,
    HANDLE_TYPE_MASK = 7,
    HANDLE_TYPE_FONT = 8,
    HANDLE_TYPE_KEYINPUT = 9,
    HANDLE_TYPE_NETWORK = 10,
    HANDLE_TYPE_LIGHT = 11,
    HANDLE_TYPE_SHADER = 12,
    HANDLE_TYPE_MODELBASE = 13,
    HANDLE_TYPE_MODEL = 14,
    HANDLE_TYPE_VERTEXBUFFER = 15,
    HANDLE_TYPE_INDEXBUFFER = 16,
    HANDLE_TYPE_FILE = 17,
    HANDLE_TYPE_COUNT = 32,
};

inline constexpr int HANDLE_TYPE_SHIFT = 26;
inline constexpr std::uint32_t HANDLE_TYPE_MASK_BITS = 0x7C000000u;
inline constexpr int HANDLE_CHECK_SHIFT = 16;
inline constexpr std::uint32_t HANDLE_CHECK_MASK = 0x03FF0000u;
inline constexpr std::uint32_t HANDLE_SLOT_MASK = 0x0000FFFFu;
inline constexpr int HANDLE_CHECK_LIMIT = 1023;

struct HANDLE_HEADER;

struct HANDLE_LIST_NODE {
    RESOURCE_HANDLE handle;
    void* record;
    HANDLE_LIST_NODE* previous;
    HANDLE_LIST_NODE* next;
};

struct HANDLE_HEADER {
    std::int32_t check;
    RESOURCE_HANDLE handle;
    std::int32_t recordSize;
    std::int32_t* deleteFlag;
    std::int32_t pendingLoads;
    std::int32_t loadJob;
    HANDLE_LIST_NODE node;
};

using HandleCallback = int (*)(HANDLE_HEADER* record);
// Returns 0 for a record that is to be deleted.
using HandlePredicate = int (*)(HANDLE_HEADER* record);

struct HANDLE_TABLE {
    int initialised;
    HANDLE_HEADER** records;
    HANDLE_LIST_NODE listHead;
    HANDLE_LIST_NODE listTail;
    std::uint32_t typeBits;
    int recordSize;
    int maxCount;
    int count;
    int lowestSlot;
    int highestSlot;
    int checkCounter;
    TRACKED_CRITICAL_SECTION lock;
    HandleCallback createCallback;
    HandleCallback deleteCallback;
    char const* displayName;
};

extern HANDLE_TABLE HandleTables[HANDLE_TYPE_COUNT];

int CreateHandleTable(int type, int recordSize, int maxCount, HandleCallback create, HandleCallback remove,
                      char const* displayName);
int DestroyHandleTable(int type);
RESOURCE_HANDLE NewHandle(int type, RESOURCE_HANDLE wanted);
int DeleteHandle(RESOURCE_HANDLE handle);
int DeleteAllHandles(int type, HandlePredicate predicate);
int ResizeHandleRecord(RESOURCE_HANDLE handle, int newSize);
HANDLE_HEADER* GetHandleRecord(RESOURCE_HANDLE handle);
int IsHandleLoading(RESOURCE_HANDLE handle);
int AddHandleLoadCount(RESOURCE_HANDLE handle, int jobIndex);
int RemoveHandleLoadCount(RESOURCE_HANDLE handle);
int SetHandleLoadJob(RESOURCE_HANDLE handle, int jobIndex);
// Queues a job that loads into `handle`, its pending load counted before the
// job can run; 0, or -1 with the job freed and the count given back.
int QueueHandleLoadJob(ASYNC_LOAD_JOB* job, RESOURCE_HANDLE handle);
int SetHandleDeleteNotify(RESOURCE_HANDLE handle, std::int32_t* flag);
int InitHandleList(HANDLE_LIST_NODE* head, HANDLE_LIST_NODE* tail);
int InsertHandleList(HANDLE_LIST_NODE* head, HANDLE_LIST_NODE* node, RESOURCE_HANDLE handle, void* record);
int UnlinkHandleList(HANDLE_LIST_NODE* node);

// CloseResourceHandle with the caller's word, which is ignored.
int DeleteResourceHandle(RESOURCE_HANDLE handle, int ignored);

inline int HandleTypeOf(RESOURCE_HANDLE handle)
{
    return static_cast<int>((static_cast<std::uint32_t>(handle) & HANDLE_TYPE_MASK_BITS) >> HANDLE_TYPE_SHIFT);
}

// The record of a handle of the given type, or null; with needLoaded a record
// that still counts pending loads is refused too.
template <typename T>
T* GetRecordOf(RESOURCE_HANDLE handle, int type, bool needLoaded = true)
{
    if (handle < 0 || HandleTypeOf(handle) != type) {
        return nullptr;
    }
    HANDLE_HEADER* record = GetHandleRecord(handle);
    if (record == nullptr || (needLoaded && record->pendingLoads != 0)) {
        return nullptr;
    }
    return reinterpret_cast<T*>(record);
}

}  // namespace ovkit
