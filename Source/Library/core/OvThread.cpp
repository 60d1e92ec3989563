// The engine lock, engine threads and the table of system functions that are
// resolved by name, so a missing library only turns a feature off.
#include "OvThread.h"

#include <cstring>

#include "Kernel/KernelClock.h"
#include "Modules/Modules.h"
#include "OvString.h"

namespace ovkit {

// Supports the rest of the library with three services: locks that remember who took them, threads
// that wait to be resumed, and a table of function addresses looked up at run time. A lock is
// prepared once, then taken and left in pairs, with the caller's file, line and thread written
// while it is held. A thread is described by a record that the caller owns; starting fills it, the
// new thread reads it, and closing gives up only its handle. The global table below is filled
// library by library and emptied again, and a null address in it means the function can't be
// called.
WINAPI_TABLE WinApi;

// ---------------------------------------------------------------- locks

namespace {

// Copies up to 255 bytes in a few overlapping 16- and 8-byte moves: every lock
// records its caller's file, and a string instruction costs more to start than
// these texts take to copy.
void CopyShortText(char* destination, char const* source, std::size_t length)
{
    // From 16 bytes up, whole blocks are copied first and one last block is aligned to the end.
    // With length 20 the loop copies bytes 0 to 15 and the final move bytes 4 to 19, so 12 bytes
    // are written twice with the same values.
    if (length >= 16) {
        for (std::size_t at = 0; at + 16 <= length; at += 16) {
            std::memcpy(destination + at, source + at, 16);
        }
        std::memcpy(destination + length - 16, source + length - 16, 16);
    } else if (length >= 8) {
        // Two 8-byte moves cover 8 to 15 bytes: for length 11 they take bytes 0 to 7 and 3 to 10.
        std::memcpy(destination, source, 8);
        std::memcpy(destination + length - 8, source + length - 8, 8);
    } else {
        for (std::size_t at = 0; at < length; ++at) {
            destination[at] = source[at];
        }
    }
}

}  // namespace

int InitLock(TRACKED_CRITICAL_SECTION* lock)
{
    platform::InitializeCriticalSection(&lock->section);
    // A null pointer goes with the empty text, so the first caller that passes a literal is seen
    // as a change and copied.
    lock->filePointer = nullptr;
    lock->file[0] = '\0';
    lock->line = 0;
    lock->threadId = 0;
    return 0;
}

int DeleteLock(TRACKED_CRITICAL_SECTION* lock)
{
    platform::DeleteCriticalSection(&lock->section);
    return 0;
}

int EnterLock(TRACKED_CRITICAL_SECTION* lock, char const* file, int line)
{
    std::uint32_t const threadId = platform::GetCurrentThreadId();
    platform::EnterCriticalSection(&lock->section);
    // Written while held, so the record always names the current or last holder.
    if (file != lock->filePointer) {
        // A null file counts as length 0, so the copy below reads nothing from it and the stored
        // text becomes empty.
        int length = file != nullptr ? StringLength(file) : 0;
        if (length > 255) {
            // The buffer holds 256 bytes, and the last one is kept for the terminator.
            length = 255;
        }
        CopyShortText(lock->file, file, static_cast<std::size_t>(length));
        lock->file[length] = '\0';
        // Changes are detected by address, not by text. A caller that reused one buffer for
        // different names would leave the old name in the record.
        lock->filePointer = file;
    }
    lock->line = line;
    lock->threadId = threadId;
    return 0;
}

// The file, line and thread id stay in the record after release, so a filled record doesn't prove
// that the lock is held.
int LeaveLock(TRACKED_CRITICAL_SECTION* lock)
{
    platform::LeaveCriticalSection(&lock->section);
    return 0;
}

// ---------------------------------------------------------------- threads

namespace {

// Every engine thread starts here and parks itself, so its work runs only once
// someone resumes it; a resume that comes before the park is lost and the
// thread waits for the next one.
platform::DWORD ThreadEntry(void* parameter)
{
    // The record is read again after the park, so it must stay alive and unchanged until the
    // thread has been resumed and has fetched its function and argument.
    auto* record = static_cast<THREAD_RECORD*>(parameter);
    platform::SuspendThread(platform::GetCurrentThread());
    record->function(record, record->argument);
    platform::ExitThread(0);
}

}  // namespace

int StartThreadSuspended(THREAD_RECORD* record, ThreadFunction function, void* argument)
{
    // Both fields must be set before the thread is created, because it starts at once and reads
    // them from the record.
    record->function = function;
    record->argument = argument;
    platform::DWORD id = 0;
    platform::HANDLE thread = platform::CreateThread(nullptr, 0, &ThreadEntry, record, 0, &id);
    if (thread == nullptr) {
        record->thread = nullptr;
        return -1;
    }
    record->thread = thread;
    record->threadId = id;
    return 0;
}

int ResumeThreadRecord(THREAD_RECORD* record)
{
    // ResumeThread returns the suspend count from before the call: 0 means the thread was already
    // running and gives 0 here, while 1 or more gives 1. With a count of 2 the result is 1
    // although the thread is still suspended.
    platform::DWORD const previous = platform::ResumeThread(record->thread);
    if (previous == 0xFFFFFFFFu) {
        return -1;  // a failed resume is a failure, not "it had been suspended"
    }
    return previous != 0 ? 1 : 0;
}

int SuspendCurrentThread()
{
    // The call comes back only after another thread has resumed this one; the result is the
    // earlier suspend count, or -1 on failure.
    return static_cast<int>(platform::SuspendThread(platform::GetCurrentThread()));
}

void SetThreadLevel(THREAD_RECORD* record, int level)
{
    static int const priorities[] = {
        platform::THREAD_PRIORITY_LOWEST,
        platform::THREAD_PRIORITY_BELOW_NORMAL,
        platform::THREAD_PRIORITY_NORMAL,
        platform::THREAD_PRIORITY_HIGHEST,
    };
    // Levels outside 0 to 3 leave the priority as it is and keep the array index in range.
    if (level < 0 || level > 3) {
        return;
    }
    platform::SetThreadPriority(record->thread, priorities[level]);
}

int HasThread(THREAD_RECORD const* record) { return record->thread != nullptr ? 1 : 0; }

std::uint32_t GetThreadRecordId(THREAD_RECORD const* record) { return record->threadId; }

// Closing the handle doesn't stop the thread. Clearing the field makes a second call harmless,
// while the thread id is kept.
void CloseThreadRecord(THREAD_RECORD* record)
{
    if (record->thread != nullptr) {
        platform::CloseHandle(record->thread);
    }
    record->thread = nullptr;
}

// Negative times become 0; cast directly, -1 would turn into an endless wait.
void SleepMs(int milliseconds) { platform::Sleep(static_cast<platform::DWORD>(milliseconds < 0 ? 0 : milliseconds)); }

void SleepMicro(std::uint64_t microseconds) { platform::SleepMicroseconds(microseconds); }

// ---------------------------------------------------------------- the table of system functions

namespace {

struct WinApiEntry {
    char const* name;
    platform::FARPROC* slot;
};

struct WinApiLibrary {
    char const* name;
    platform::HMODULE* module;
    WinApiEntry const* entries;
    int count;
};

// One token gives both the lookup string and the slot, so the two can't drift apart and a name
// missing from the table doesn't compile.
#define OV_ENTRY(group, name) {#name, &WinApi.group.name}

WinApiEntry const ws2Entries[] = {
    OV_ENTRY(ws, WSAGetLastError), OV_ENTRY(ws, WSAStartup),  OV_ENTRY(ws, WSACleanup),
    OV_ENTRY(ws, WSAAsyncSelect),  OV_ENTRY(ws, getaddrinfo), OV_ENTRY(ws, gethostbyaddr),
    OV_ENTRY(ws, gethostbyname),   OV_ENTRY(ws, gethostname), OV_ENTRY(ws, ntohs),
    OV_ENTRY(ws, htons),           OV_ENTRY(ws, connect),     OV_ENTRY(ws, socket),
    OV_ENTRY(ws, send),            OV_ENTRY(ws, sendto),      OV_ENTRY(ws, recvfrom),
    OV_ENTRY(ws, accept),          OV_ENTRY(ws, closesocket), OV_ENTRY(ws, shutdown),
    OV_ENTRY(ws, listen),          OV_ENTRY(ws, bind),        OV_ENTRY(ws, inet_addr),
    OV_ENTRY(ws, recv),
};
WinApiEntry const immEntries[] = {
    OV_ENTRY(imm, ImmGetContext),        OV_ENTRY(imm, ImmReleaseContext),
    OV_ENTRY(imm, ImmGetOpenStatus),     OV_ENTRY(imm, ImmGetConversionStatus),
    OV_ENTRY(imm, ImmNotifyIME),         OV_ENTRY(imm, ImmSetOpenStatus),
    OV_ENTRY(imm, ImmGetCandidateListA), OV_ENTRY(imm, ImmGetCompositionStringA),
    OV_ENTRY(imm, ImmSetCompositionStringA),
};
WinApiEntry const mmEntries[] = {
    OV_ENTRY(mm, timeSetEvent),   OV_ENTRY(mm, timeKillEvent), OV_ENTRY(mm, timeBeginPeriod),
    OV_ENTRY(mm, timeEndPeriod),  OV_ENTRY(mm, timeGetTime),   OV_ENTRY(mm, timeGetDevCaps),
    OV_ENTRY(mm, joyGetPosEx),    OV_ENTRY(mm, joyGetDevCapsA), OV_ENTRY(mm, mciSendCommandA),
};
WinApiEntry const oleEntries[] = {
    OV_ENTRY(ole, CoCreateInstance), OV_ENTRY(ole, CoTaskMemAlloc),        OV_ENTRY(ole, CoTaskMemFree),
    OV_ENTRY(ole, CoInitializeEx),   OV_ENTRY(ole, CoFreeUnusedLibraries), OV_ENTRY(ole, CoUninitialize),
};
WinApiEntry const comctlEntries[] = {OV_ENTRY(comctl, InitCommonControls)};
WinApiEntry const dwmEntries[] = {OV_ENTRY(dwm, DwmEnableComposition)};
WinApiEntry const userEntries[] = {OV_ENTRY(user, WINNLSEnableIME)};

#undef OV_ENTRY

// The count is deduced from the array, so adding an entry to a list needs no second edit.
template <int N>
constexpr WinApiLibrary Library(char const* name, platform::HMODULE* module, WinApiEntry const (&entries)[N])
{
    return {name, module, entries, N};
}

// In the order they are loaded.
WinApiLibrary const libraries[] = {
    Library("ws2_32.dll", &WinApi.ws2_32, ws2Entries),
    Library("Imm32.dll", &WinApi.imm32, immEntries),
    Library("winmm.dll", &WinApi.winmm, mmEntries),
    Library("ole32.dll", &WinApi.ole32, oleEntries),
    Library("comctl32.dll", &WinApi.comctl32, comctlEntries),
    Library("dwmapi.dll", &WinApi.dwmapi, dwmEntries),
    Library("User32.dll", &WinApi.user32, userEntries),
};

// Indexes into `libraries`, in the order they are released.
int const freeOrder[] = {5, 6, 0, 1, 2, 3, 4};

}  // namespace

int LoadWinApiTable()
{
    for (WinApiLibrary const& library : libraries) {
        // A library that is already loaded is skipped, so a repeated call only retries those that
        // were missing.
        if (*library.module != nullptr) {
            continue;
        }
        platform::HMODULE module = platform::LoadLibraryA(library.name);
        *library.module = module;
        if (module == nullptr) {
            continue;
        }
        // A function that the library doesn't export leaves its own slot null without affecting
        // its neighbours.
        for (int i = 0; i < library.count; ++i) {
            *library.entries[i].slot = platform::GetProcAddress(module, library.entries[i].name);
        }
    }
    return 0;
}

int FreeWinApiTable()
{
    for (int index : freeOrder) {
        WinApiLibrary const& library = libraries[index];
        if (*library.module == nullptr) {
            continue;
        }
        platform::FreeLibrary(*library.module);
        *library.module = nullptr;
        // The addresses point into the library just released, so they are cleared together with
        // its handle.
        for (int i = 0; i < library.count; ++i) {
            *library.entries[i].slot = nullptr;
        }
    }
    return 0;
}

}  // namespace ovkit
