// The process heap over malloc. Each block keeps its size in front of it so that
// a re-allocation can zero exactly the bytes it adds.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "Kernel.h"
#include "KernelInternal.h"

namespace platform {

// Implements the process heap and the global memory calls on top of the C allocator, each with its
// own header in front of the data. A heap pointer addresses the data just past its prefix, while a
// global handle addresses the header itself and GlobalLock turns it into a data pointer. Blocks
// must therefore go back through the family that made them. Two shared counters let HeapAlloc and
// HeapReAlloc fail on demand.
std::atomic<int> heapSuccessesBeforeFailure{0};
std::atomic<int> heapFailures{0};

namespace {

constexpr SIZE_T prefixBytes = 16;  // keeps the caller's block 16-byte aligned
int processHeapTag = 0;

// With 2 successes and 1 failure set, two calls pass, the third fails and the fourth passes again.
// While no failure is pending, the success count is left untouched.
bool InjectedFailure()
{
    if (heapFailures.load() <= 0) {
        return false;
    }
    if (heapSuccessesBeforeFailure.load() > 0) {
        heapSuccessesBeforeFailure.fetch_sub(1);
        return false;
    }
    heapFailures.fetch_sub(1);
    return true;
}

SIZE_T& StoredSize(void* block) { return *reinterpret_cast<SIZE_T*>(static_cast<char*>(block) - prefixBytes); }

}  // namespace

HANDLE GetProcessHeap() { return &processHeapTag; }

void* HeapAlloc(HANDLE, DWORD flags, SIZE_T bytes)
{
    // The bound keeps bytes + prefixBytes from wrapping to a tiny allocation.
    if (InjectedFailure() || bytes > SIZE_MAX - prefixBytes) {
        return nullptr;
    }
    auto* raw = static_cast<char*>((flags & HEAP_ZERO_MEMORY) ? std::calloc(1, bytes + prefixBytes)
                                                              : std::malloc(bytes + prefixBytes));
    if (raw == nullptr) {
        return nullptr;
    }
    void* block = raw + prefixBytes;
    StoredSize(block) = bytes;
    return block;
}

void* HeapReAlloc(HANDLE heap, DWORD flags, void* block, SIZE_T bytes)
{
    if (block == nullptr) {
        return nullptr;
    }
    if (InjectedFailure() || bytes > SIZE_MAX - prefixBytes) {
        return nullptr;
    }
    // Must be read before realloc, which may release the old block.
    SIZE_T oldBytes = StoredSize(block);
    auto* raw = static_cast<char*>(std::realloc(static_cast<char*>(block) - prefixBytes, bytes + prefixBytes));
    // The old block stays valid here, with its size unchanged, and the caller still owns it.
    if (raw == nullptr) {
        return nullptr;
    }
    void* moved = raw + prefixBytes;
    StoredSize(moved) = bytes;
    // Growing from 10 to 25 bytes clears 15 bytes from offset 10; shrinking clears none.
    if ((flags & HEAP_ZERO_MEMORY) && bytes > oldBytes) {
        std::memset(static_cast<char*>(moved) + oldBytes, 0, bytes - oldBytes);
    }
    return moved;
}

BOOL HeapFree(HANDLE, DWORD, void* block)
{
    if (block != nullptr) {
        std::free(static_cast<char*>(block) - prefixBytes);
    }
    return 1;
}

SIZE_T HeapSize(HANDLE, DWORD, void const* block)
{
    // Null yields the largest SIZE_T, because 0 is a legitimate block size.
    return block != nullptr ? StoredSize(const_cast<void*>(block)) : static_cast<SIZE_T>(-1);
}

// ---------------------------------------------------------------- global blocks

namespace {

struct GlobalBlock {
    std::uint32_t magic;
    SIZE_T size;
};
constexpr std::uint32_t kGlobalMagic = 0x474C4F42u;

GlobalBlock* GlobalOf(HANDLE block)
{
    auto* header = static_cast<GlobalBlock*>(block);
    return header != nullptr && header->magic == kGlobalMagic ? header : nullptr;
}

}  // namespace

HANDLE GlobalAlloc(UINT flags, SIZE_T bytes)
{
    // The extra zeroed byte lies past the recorded size, so GlobalSize does not count it.
    auto* header = static_cast<GlobalBlock*>(std::calloc(1, sizeof(GlobalBlock) + bytes + 1));
    if (header == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    (void)flags;  // every block is zeroed and never moves
    header->magic = kGlobalMagic;
    header->size = bytes;
    return header;
}

void* GlobalLock(HANDLE block)
{
    GlobalBlock* header = GlobalOf(block);
    return header != nullptr ? header + 1 : nullptr;
}

BOOL GlobalUnlock(HANDLE block) { return GlobalOf(block) != nullptr ? 1 : 0; }

SIZE_T GlobalSize(HANDLE block)
{
    GlobalBlock* header = GlobalOf(block);
    // A result of 0 means either a rejected handle or an empty block.
    return header != nullptr ? header->size : 0;
}

// Null signals success; a rejected handle is handed back unchanged.
HANDLE GlobalFree(HANDLE block)
{
    GlobalBlock* header = GlobalOf(block);
    if (header == nullptr) {
        return block;
    }
    header->magic = 0;
    std::free(header);
    return nullptr;
}

}  // namespace platform
