// The engine lock, engine threads and the table of system functions resolved by name.
#pragma once

#include <cstdint>

#include "Ovkit.h"
#include "Kernel/Kernel.h"

namespace ovkit {

struct TRACKED_CRITICAL_SECTION {
    platform::CRITICAL_SECTION section;
    // Callers pass their source file as a literal: the text is copied only when
    // another literal than the last one arrives.
    char const* filePointer;
    char file[256];
    int line;
    std::uint32_t threadId;
};

int InitLock(TRACKED_CRITICAL_SECTION* lock);
int DeleteLock(TRACKED_CRITICAL_SECTION* lock);
int EnterLock(TRACKED_CRITICAL_SECTION* lock, char const* file, int line);
int LeaveLock(TRACKED_CRITICAL_SECTION* lock);
#define OV_LOCK(lock) ::ovkit::EnterLock((lock), __FILE__, __LINE__)
#define OV_UNLOCK(lock) ::ovkit::LeaveLock((lock))

struct THREAD_RECORD;
using ThreadFunction = void (*)(THREAD_RECORD* record, void* argument);

struct THREAD_RECORD {
    ThreadFunction function;
    void* argument;
    void* spare;
    platform::HANDLE thread;
    std::uint32_t threadId;
};

int StartThreadSuspended(THREAD_RECORD* record, ThreadFunction function, void* argument);
int ResumeThreadRecord(THREAD_RECORD* record);
int SuspendCurrentThread();
void SetThreadLevel(THREAD_RECORD* record, int level);
int HasThread(THREAD_RECORD const* record);
std::uint32_t GetThreadRecordId(THREAD_RECORD const* record);
void CloseThreadRecord(THREAD_RECORD* record);

// Functions resolved by name; an empty entry means the feature is unavailable.
struct WINAPI_TABLE {
    platform::HMODULE ws2_32;
    struct {
        platform::FARPROC WSAGetLastError, WSAStartup, WSACleanup, WSAAsyncSelect, getaddrinfo, gethostbyaddr,
            gethostbyname, gethostname, ntohs, htons, connect, socket, send, sendto, recvfrom, accept, closesocket,
            shutdown, listen, bind, inet_addr, recv;
    } ws;
    platform::HMODULE imm32;
    struct {
        platform::FARPROC ImmGetContext, ImmReleaseContext, ImmGetOpenStatus, ImmGetConversionStatus, ImmNotifyIME,
            ImmSetOpenStatus, ImmGetCandidateListA, ImmGetCompositionStringA, ImmSetCompositionStringA;
    } imm;
    platform::HMODULE winmm;
    struct {
        platform::FARPROC timeSetEvent, timeKillEvent, timeBeginPeriod, timeEndPeriod, timeGetTime, timeGetDevCaps,
            joyGetPosEx, joyGetDevCapsA, mciSendCommandA;
    } mm;
    platform::HMODULE ole32;
    struct {
        platform::FARPROC CoCreateInstance, CoTaskMemAlloc, CoTaskMemFree, CoInitializeEx, CoFreeUnusedLibraries,
            CoUninitialize;
    } ole;
    platform::HMODULE comctl32;
    struct {
        platform::FARPROC InitCommonControls;
    } comctl;
    platform::HMODULE dwmapi;
    struct {
        platform::FARPROC DwmEnableComposition;
    } dwm;
    platform::HMODULE user32;
    struct {
        platform::FARPROC WINNLSEnableIME;
    } user;
};

extern WINAPI_TABLE WinApi;

int LoadWinApiTable();
int FreeWinApiTable();

// Calls an entry of the table with its real signature.
template <typename F, typename... A>
auto CallWinApi(platform::FARPROC entry, A... args)
{
    return reinterpret_cast<F*>(entry)(args...);
}

}  // namespace ovkit
