// The tracked allocator. A heap block holds the fields block, its first guard
// copy, the caller's bytes and a trailing guard copy:
//   [fields 40][guard 40][caller's N bytes][trailing copy 40]
// Links are part of the guarded bytes, so every link change rewrites both
// copies of the block it touches.
#include "OvMemory.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>

#include "Kernel/Kernel.h"
#include "OvLog.h"
#include "OvString.h"
#include "OvThread.h"

namespace ovkit {

static_assert(sizeof(ALLOC_FIELDS) == 40, "the fields block is 40 bytes");
static_assert(sizeof(ALLOC_HEADER) == 80, "the header is 80 bytes");

namespace {

constexpr std::size_t headerBytes = sizeof(ALLOC_HEADER);
constexpr std::size_t fieldsBytes = sizeof(ALLOC_FIELDS);
constexpr std::size_t overheadBytes = headerBytes + fieldsBytes;

// Sizes equal to this are traced into the log; 0 traces the zero-byte blocks.
constexpr int traceSize = 0;

struct ALLOCATOR_STATE {
    ALLOC_FIELDS* head;
    std::uint16_t serial;
    int totalSize;
    int blockCount;
    TRACKED_CRITICAL_SECTION lock;
};

ALLOCATOR_STATE Allocator;

// The end of the list: shaped like a zero-byte block (header and trailing copy),
// never reported or verified, but its copies are kept like any neighbour's.
alignas(16) unsigned char sentinelBytes[overheadBytes];
ALLOC_FIELDS* const Sentinel = reinterpret_cast<ALLOC_FIELDS*>(sentinelBytes);

// Initialised on first use, whichever thread comes first.
std::once_flag lockOnce;
std::atomic<bool> lockReady{false};

void TakeLock()
{
    if (!lockReady.load(std::memory_order_acquire)) {
        std::call_once(lockOnce, [] {
            InitLock(&Allocator.lock);
            lockReady.store(true, std::memory_order_release);
        });
    }
    OV_LOCK(&Allocator.lock);
}

void DropLock() { OV_UNLOCK(&Allocator.lock); }

ALLOC_HEADER* HeaderOf(ALLOC_FIELDS* fields) { return reinterpret_cast<ALLOC_HEADER*>(fields); }

unsigned char* UserBytes(ALLOC_FIELDS* fields) { return reinterpret_cast<unsigned char*>(fields) + headerBytes; }

// A fields block held in registers. The three copies of a block are written
// from these words and never read back at once: reading bytes just stored in
// pieces of another width stalls the processor on every allocation.
struct FieldWords {
    std::uint64_t name[2];
    std::uint64_t idLineSize;  // id, line and size as they lie in the block
    ALLOC_FIELDS* next;
    ALLOC_FIELDS* previous;
};

static_assert(offsetof(ALLOC_FIELDS, id) == 16 && offsetof(ALLOC_FIELDS, line) == 18 &&
                  offsetof(ALLOC_FIELDS, size) == 20 && offsetof(ALLOC_FIELDS, next) == 24 &&
                  offsetof(ALLOC_FIELDS, previous) == 32,
              "the fields block keeps its layout");

inline std::uint64_t Load64(void const* at)
{
    std::uint64_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

inline void Store64(void* at, std::uint64_t value) { std::memcpy(at, &value, sizeof value); }

inline std::int32_t SizeOf(FieldWords const& words) { return static_cast<std::int32_t>(words.idLineSize >> 32); }

inline FieldWords ReadWords(ALLOC_FIELDS const* fields)
{
    auto const* bytes = reinterpret_cast<unsigned char const*>(fields);
    return {{Load64(bytes), Load64(bytes + 8)}, Load64(bytes + 16), fields->next, fields->previous};
}

inline void PutCopy(unsigned char* at, FieldWords const& words)
{
    Store64(at, words.name[0]);
    Store64(at + 8, words.name[1]);
    Store64(at + 16, words.idLineSize);
    std::memcpy(at + 24, &words.next, sizeof words.next);
    std::memcpy(at + 32, &words.previous, sizeof words.previous);
}

// The fields block and both guard copies.
inline void PutWords(ALLOC_FIELDS* fields, FieldWords const& words)
{
    auto* bytes = reinterpret_cast<unsigned char*>(fields);
    PutCopy(bytes, words);
    PutCopy(bytes + fieldsBytes, words);
    PutCopy(bytes + headerBytes + SizeOf(words), words);
}

// The name field: the last 15 characters of the path (all of it when shorter),
// zero-terminated, the bytes after the terminator 0xA5.
void NameWordsUncached(char const* file, std::uint64_t name[2])
{
    std::size_t const length = file != nullptr ? std::strlen(file) : 0;
    if (length >= 15) {
        // The last 15 characters and the terminator are exactly 16 bytes.
        name[0] = Load64(file + length - 15);
        name[1] = Load64(file + length - 7);
        return;
    }
    unsigned char bytes[16];
    std::memset(bytes, 0xA5, sizeof bytes);
    if (length > 0) {
        std::memcpy(bytes, file, length);
    }
    bytes[length] = 0;
    name[0] = Load64(bytes);
    name[1] = Load64(bytes + 8);
}

// Called under the allocator lock. Call sites pass their source file as a
// literal, so the last name computed is kept by its address.
inline void NameWords(char const* file, std::uint64_t name[2])
{
    static char const* lastFile = nullptr;
    static std::uint64_t lastName[2] = {0, 0};
    if (file == nullptr || file != lastFile) {
        NameWordsUncached(file, lastName);
        lastFile = file;
    }
    name[0] = lastName[0];
    name[1] = lastName[1];
}

inline FieldWords MakeWords(char const* file, std::uint16_t id, int line, std::int32_t size)
{
    FieldWords words;
    NameWords(file, words.name);
    words.idLineSize = id | static_cast<std::uint64_t>(static_cast<std::uint16_t>(line)) << 16 |
                       static_cast<std::uint64_t>(static_cast<std::uint32_t>(size)) << 32;
    words.next = nullptr;
    words.previous = nullptr;
    return words;
}

// Re-links a neighbour, rewriting its three copies.
inline void SetLinks(ALLOC_FIELDS* fields, ALLOC_FIELDS* next, ALLOC_FIELDS* previous)
{
    FieldWords words = ReadWords(fields);
    words.next = next;
    words.previous = previous;
    PutWords(fields, words);
}

void WriteDamageLine(char const* label, unsigned char const* bytes)
{
    char line[256];
    int used = FormatString(line, sizeof line, "%s", label);
    for (std::size_t i = 0; i < fieldsBytes && used > 0 && static_cast<std::size_t>(used) < sizeof line; ++i) {
        // Groups of four bytes; the name and the numbers and links set apart.
        char const* gap = i == 0 ? "" : i == 16 ? "    " : i % 4 == 0 ? "  " : " ";
        used += FormatString(line + used, sizeof line - static_cast<std::size_t>(used), "%s%02x", gap, bytes[i]);
    }
    WriteLogFormat("%s", line);
}

// Where the trailing copy of a block lies, or null when no stored size places
// it inside the heap block.
unsigned char* TrailingCopy(ALLOC_HEADER* header)
{
    std::size_t const heapBytes = platform::HeapSize(platform::GetProcessHeap(), 0, header);
    for (std::int32_t size : {header->guard.size, header->fields.size}) {
        if (size >= 0 && static_cast<std::size_t>(size) + overheadBytes <= heapBytes) {
            return UserBytes(&header->fields) + size;
        }
    }
    return nullptr;
}

[[noreturn]] void ReportDamage(ALLOC_HEADER* header, unsigned char const* trailing)
{
    WriteLog("以下のメモリ確保情報が破損しました、強制終了します\n");
    WriteDamageLine("HEAD  BASE:", reinterpret_cast<unsigned char const*>(&header->fields));
    WriteDamageLine("HEAD TEMP1:", reinterpret_cast<unsigned char const*>(&header->guard));
    if (trailing != nullptr) {
        WriteDamageLine("HEAD TEMP2:", trailing);
    }
    LogAllocationBlock(header, 1);
    LogAllocationBlock(reinterpret_cast<ALLOC_HEADER const*>(&header->guard), 0);
    if (trailing != nullptr) {
        LogAllocationBlock(reinterpret_cast<ALLOC_HEADER const*>(trailing), 0);
    }
    platform::ExitProcess(static_cast<platform::UINT>(-1));
}

}  // namespace

void* HeapAllocRaw(std::size_t bytes) { return platform::HeapAlloc(platform::GetProcessHeap(), 0, bytes); }

void* HeapReallocZeroed(void* block, std::size_t bytes)
{
    return platform::HeapReAlloc(platform::GetProcessHeap(), platform::HEAP_ZERO_MEMORY, block, bytes);
}

void HeapFreeRaw(void* block) { platform::HeapFree(platform::GetProcessHeap(), 0, block); }

void* TrackedAlloc(int size, char const* file, int line)
{
    if (size < 0) {
        return nullptr;  // no block has a negative size; its trailing copy would overwrite the header
    }
    TakeLock();
    auto* fields = static_cast<ALLOC_FIELDS*>(HeapAllocRaw(static_cast<std::size_t>(size) + overheadBytes));
    if (fields == nullptr) {
        DumpAllocations();
        CheckAllAllocations();
        DropLock();
        return nullptr;
    }
    if (Allocator.head == nullptr) {
        Allocator.head = Sentinel;
    }
    ALLOC_FIELDS* next = Allocator.head;
    FieldWords words = MakeWords(file, Allocator.serial++, line, size);
    words.next = next;
    PutWords(fields, words);
    SetLinks(next, next->next, fields);
    Allocator.head = fields;

    Allocator.totalSize += size;
    Allocator.blockCount += 1;
    if (size == traceSize) {
        WriteLog("mem alloc  ");
        LogAllocationBlock(HeaderOf(fields), 1);
    }
    DropLock();
    return UserBytes(fields);
}

void* TrackedCalloc(int size, char const* file, int line)
{
    void* block = TrackedAlloc(size, file, line);
    if (block != nullptr) {
        SetBytes(block, 0, static_cast<std::size_t>(size));
    }
    return block;
}

void* TrackedRealloc(void* block, int size, char const* file, int line)
{
    if (block == nullptr) {
        return TrackedAlloc(size, file, line);
    }
    if (size < 0) {
        return nullptr;  // refused like a heap failure: the old block stays valid and listed
    }
    TakeLock();
    auto* old = reinterpret_cast<ALLOC_FIELDS*>(static_cast<unsigned char*>(block) - headerBytes);
    ALLOC_FIELDS* fields = old;
    int const oldSize = old->size;
    if (oldSize != size) {
        fields = static_cast<ALLOC_FIELDS*>(HeapReallocZeroed(old, static_cast<std::size_t>(size) + overheadBytes));
        if (fields == nullptr) {
            DumpAllocations();
            DropLock();
            return nullptr;
        }
    }
    FieldWords words = MakeWords(file, Allocator.serial++, line, size);
    words.next = fields->next;
    words.previous = fields->previous;
    PutWords(fields, words);
    SetLinks(words.next, words.next->next, fields);
    if (words.previous != nullptr) {
        SetLinks(words.previous, fields, words.previous->previous);
    }
    if (Allocator.head == old) {
        Allocator.head = fields;
    }
    Allocator.totalSize += size - oldSize;

    if (size == traceSize) {
        WriteLog("mem realloc  ");
        LogAllocationBlock(HeaderOf(fields), 1);
    }
    DropLock();
    return UserBytes(fields);
}

int TrackedFree(void* block)
{
    if (block == nullptr) {
        return 0;
    }
    TakeLock();
    auto* fields = reinterpret_cast<ALLOC_FIELDS*>(static_cast<unsigned char*>(block) - headerBytes);
    Allocator.totalSize -= fields->size;
    Allocator.blockCount -= 1;
    CheckAllocation(HeaderOf(fields));

    ALLOC_FIELDS* next = fields->next;
    ALLOC_FIELDS* previous = fields->previous;
    SetLinks(next, next->next, previous);
    if (previous != nullptr) {
        SetLinks(previous, next, previous->previous);
    }
    if (Allocator.head == fields) {
        Allocator.head = next;
    }

    if (fields->size == traceSize) {
        WriteLog("mem free  ");
        LogAllocationBlock(HeaderOf(fields), 1);
    }
    HeapFreeRaw(fields);
    DropLock();
    return 0;
}

int CheckAllocation(ALLOC_HEADER* header)
{
    bool const firstSound = std::memcmp(&header->fields, &header->guard, fieldsBytes) == 0;
    if (firstSound) {
        unsigned char const* trailing = UserBytes(&header->fields) + header->guard.size;
        if (std::memcmp(&header->fields, trailing, fieldsBytes) == 0) {
            return 0;
        }
        ReportDamage(header, trailing);
    }
    // The first copy is damaged, so its size cannot be trusted to find the
    // trailing copy; take whichever stored size fits the heap block.
    ReportDamage(header, TrailingCopy(header));
}

int CheckAllAllocations()
{
    TakeLock();
    for (ALLOC_FIELDS* fields = Allocator.head; fields != nullptr && fields != Sentinel; fields = fields->next) {
        CheckAllocation(HeaderOf(fields));
    }
    DropLock();
    return 0;
}

int DumpAllocations()
{
    TakeLock();
    WriteLog("\n");
    WriteLog("Alloc memory dump\n");
    for (ALLOC_FIELDS* fields = Allocator.head; fields != nullptr && fields != Sentinel; fields = fields->next) {
        LogAllocationBlock(HeaderOf(fields), 1);
    }
    LogAllocationTotals();
    WriteLog("\n");
    DropLock();
    return 0;
}

int LogAllocationBlock(ALLOC_HEADER const* header, int withData)
{
    ALLOC_FIELDS const& fields = header->fields;
    unsigned char const* data = reinterpret_cast<unsigned char const*>(header) + headerBytes;
    char name[sizeof fields.file + 1];
    std::memcpy(name, fields.file, sizeof fields.file);
    name[sizeof fields.file] = '\0';  // a damaged name may lack its terminator

    char line[320];
    int used = FormatString(line, sizeof line, "\tsize:%10d(%10.3fkb)  file:%-26s  line:%-5d  ID:%-5d  addr:%08llx",
                            fields.size, static_cast<std::uint32_t>(fields.size) / 1024.0, name, fields.line,
                            fields.id, static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(data)));
    if (used < 0 || static_cast<std::size_t>(used) >= sizeof line) {
        used = StringLength(line);
    }
    std::size_t at = static_cast<std::size_t>(used);
    if (withData == 0) {
        FormatString(line + at, sizeof line - at, "\n");
    } else {
        int const shown = fields.size < 0 ? 0 : fields.size > 16 ? 16 : fields.size;
        at += static_cast<std::size_t>(FormatString(line + at, sizeof line - at, "  data:<"));
        for (int i = 0; i < shown; ++i) {
            line[at++] = data[i] < 0x20 || data[i] > 0x7F ? '.' : static_cast<char>(data[i]);
        }
        at += static_cast<std::size_t>(FormatString(line + at, sizeof line - at, "> ["));
        for (int i = 0; i < shown; ++i) {
            at += static_cast<std::size_t>(FormatString(line + at, sizeof line - at, "%02x ", data[i]));
        }
        // The last blank, or the "[" itself when no byte was shown, becomes the end.
        FormatString(line + at - 1, sizeof line - at + 1, "]\n");
    }
    WriteLog(line);
    return 0;
}

int LogAllocationTotals()
{
    WriteLogFormat("\tTotal size:%d(%.3fkb)  Alloc num:%d", Allocator.totalSize,
                   static_cast<std::uint32_t>(Allocator.totalSize) / 1024.0, Allocator.blockCount);
    return 0;
}

int GetTrackedTotalSize() { return Allocator.totalSize; }

int GetTrackedBlockCount() { return Allocator.blockCount; }

}  // namespace ovkit
