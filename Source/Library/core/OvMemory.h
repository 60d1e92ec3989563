// The tracked allocator: every engine block carries its source file, line and
// serial id, guarded by two copies of its header so overruns are found.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ovkit {

// The fields block. Both guard copies repeat it byte for byte.
struct ALLOC_FIELDS {
    char file[16];
    std::uint16_t id;
    std::uint16_t line;
    std::int32_t size;
    ALLOC_FIELDS* next;
    ALLOC_FIELDS* previous;
};

struct ALLOC_HEADER {
    ALLOC_FIELDS fields;
    ALLOC_FIELDS guard;
};

void* TrackedAlloc(int size, char const* file, int line);
void* TrackedCalloc(int size, char const* file, int line);
void* TrackedRealloc(void* block, int size, char const* file, int line);
int TrackedFree(void* block);
int CheckAllocation(ALLOC_HEADER* header);
int CheckAllAllocations();
int DumpAllocations();
int LogAllocationBlock(ALLOC_HEADER const* header, int withData);
int LogAllocationTotals();
void* HeapAllocRaw(std::size_t bytes);
void* HeapReallocZeroed(void* block, std::size_t bytes);
void HeapFreeRaw(void* block);

// Totals of the live blocks (tests and the leak report).
int GetTrackedTotalSize();
int GetTrackedBlockCount();

#define OV_ALLOC(size) ::ovkit::TrackedAlloc((size), __FILE__, __LINE__)
#define OV_CALLOC(size) ::ovkit::TrackedCalloc((size), __FILE__, __LINE__)
#define OV_REALLOC(block, size) ::ovkit::TrackedRealloc((block), (size), __FILE__, __LINE__)
#define OV_FREE(block) ::ovkit::TrackedFree((block))

}  // namespace ovkit
