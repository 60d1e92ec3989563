// Kernel services of the platform layer: locks, events, threads, clocks, the
// process heap, code pages, debugger output, system information and files.
// Operations keep the calling conventions, results and failure codes that the
// engine expects of a desktop kernel, so engine code reads the same on Linux.
#pragma once

#include <cstdarg>
#include <functional>
#include <string>

#include "PlatformTypes.h"

namespace platform {

// ---------------------------------------------------------------- errors
inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_NO_MORE_FILES = 18;
inline constexpr DWORD ERROR_SHARING_VIOLATION = 32;
inline constexpr DWORD ERROR_HANDLE_EOF = 38;
inline constexpr DWORD ERROR_FILE_EXISTS = 80;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
inline constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
inline constexpr DWORD ERROR_ALREADY_EXISTS = 183;
inline constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;

DWORD GetLastError();
void SetLastError(DWORD code);

// Closes any kernel object: thread, event, file, find handle.
BOOL CloseHandle(HANDLE object);

// ---------------------------------------------------------------- critical sections
// Re-entrant for the owning thread.
struct CRITICAL_SECTION {
    void* impl = nullptr;
};

void InitializeCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
BOOL TryEnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);

// ---------------------------------------------------------------- events and waits
inline constexpr DWORD INFINITE = 0xFFFFFFFFu;
inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_TIMEOUT = 258;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

// name must be null: named events are not offered.
HANDLE CreateEventA(void* security, BOOL manualReset, BOOL initialState, char const* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
// Waits on an event or on a thread (signalled when it has ended).
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);

// ---------------------------------------------------------------- threads
using LPTHREAD_START_ROUTINE = DWORD (*)(void* parameter);

inline constexpr DWORD CREATE_SUSPENDED = 0x4;
inline constexpr int THREAD_PRIORITY_LOWEST = -2;
inline constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
inline constexpr int THREAD_PRIORITY_NORMAL = 0;
inline constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
inline constexpr int THREAD_PRIORITY_HIGHEST = 2;
inline constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
inline constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;

// A thread created here owns a suspend count. SuspendThread works on the calling
// thread (directly or through GetCurrentThread's pseudo handle) and parks it
// until the count returns to 0; for another thread it only raises the count,
// which that thread honours the next time it suspends itself. ResumeThread
// lowers the count and returns the previous one (0: the thread was running).
HANDLE CreateThread(void* security, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, void* parameter,
                    DWORD creationFlags, DWORD* threadId);
HANDLE GetCurrentThread();
DWORD GetCurrentThreadId();
DWORD SuspendThread(HANDLE thread);
DWORD ResumeThread(HANDLE thread);
[[noreturn]] void ExitThread(DWORD exitCode);
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);
inline constexpr DWORD STILL_ACTIVE = 259;
void Sleep(DWORD milliseconds);

// ---------------------------------------------------------------- clocks
// Milliseconds, wrapping at 2^32.
DWORD timeGetTime();
BOOL QueryPerformanceCounter(LARGE_INTEGER* counter);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
void GetLocalTime(SYSTEMTIME* time);
void GetSystemTime(SYSTEMTIME* time);
void GetSystemTimeAsFileTime(FILETIME* time);
BOOL FileTimeToLocalFileTime(FILETIME const* fileTime, FILETIME* localFileTime);
BOOL FileTimeToSystemTime(FILETIME const* fileTime, SYSTEMTIME* systemTime);
BOOL SystemTimeToFileTime(SYSTEMTIME const* systemTime, FILETIME* fileTime);

struct TIMECAPS {
    UINT wPeriodMin;
    UINT wPeriodMax;
};
inline constexpr UINT TIMERR_NOERROR = 0;
inline constexpr UINT TIMERR_NOCANDO = 97;
UINT timeGetDevCaps(TIMECAPS* caps, UINT size);
UINT timeBeginPeriod(UINT period);
UINT timeEndPeriod(UINT period);

// ---------------------------------------------------------------- process heap
inline constexpr DWORD HEAP_ZERO_MEMORY = 0x8;

HANDLE GetProcessHeap();
void* HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
// Global memory blocks, as the clipboard passes them: a handle, locked for its bytes.
inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
HANDLE GlobalAlloc(UINT flags, SIZE_T bytes);
void* GlobalLock(HANDLE block);
BOOL GlobalUnlock(HANDLE block);
SIZE_T GlobalSize(HANDLE block);
// Null on success, as on the desktop.
HANDLE GlobalFree(HANDLE block);
// With HEAP_ZERO_MEMORY the bytes beyond the old size are zero.
void* HeapReAlloc(HANDLE heap, DWORD flags, void* block, SIZE_T bytes);
BOOL HeapFree(HANDLE heap, DWORD flags, void* block);
SIZE_T HeapSize(HANDLE heap, DWORD flags, void const* block);

// ---------------------------------------------------------------- code pages
inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_OEMCP = 1;
inline constexpr UINT CP_UTF8 = 65001;

UINT GetACP();
UINT GetOEMCP();

// Conversions between a code page and UTF-16, zero-terminated when the input
// length is -1. Results count written units; 0 on failure with GetLastError set.
// With an output size of 0 they return the size needed.
int MultiByteToWideChar(UINT codePage, DWORD flags, char const* input, int inputBytes, WCHAR* output,
                        int outputChars);
int WideCharToMultiByte(UINT codePage, DWORD flags, WCHAR const* input, int inputChars, char* output,
                        int outputBytes, char const* defaultChar, BOOL* usedDefaultChar);
BOOL IsDBCSLeadByte(BYTE byte);

// Edge helpers for the platform layer itself: code page 932 to UTF-8 and back.
// Bytes that do not convert are replaced, never dropped silently.
std::string Cp932ToUtf8(char const* text);
std::string Utf8ToCp932(char const* text);

// ---------------------------------------------------------------- debugger output
void OutputDebugStringA(char const* text);
// Debugger output goes to stderr (converted to UTF-8) when switched on, which the
// environment variable VUN2_DEBUG_OUTPUT=1 also does. A sink, when set, receives
// every text (in code page 932) whatever the switch says; tests use it.
void SetDebugOutputEnabled(bool enabled);
void SetDebugOutputSink(std::function<void(char const*)> sink);

// ---------------------------------------------------------------- system information
struct SYSTEM_INFO {
    WORD wProcessorArchitecture;
    WORD wReserved;
    DWORD dwPageSize;
    void* lpMinimumApplicationAddress;
    void* lpMaximumApplicationAddress;
    UINT_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
};
void GetSystemInfo(SYSTEM_INFO* info);

inline constexpr DWORD VER_PLATFORM_WIN32s = 0;
inline constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    char szCSDVersion[128];
};
BOOL GetVersionExA(OSVERSIONINFOA* info);

struct MEMORYSTATUSEX {
    DWORD dwLength;
    DWORD dwMemoryLoad;
    ULONGLONG ullTotalPhys;
    ULONGLONG ullAvailPhys;
    ULONGLONG ullTotalPageFile;
    ULONGLONG ullAvailPageFile;
    ULONGLONG ullTotalVirtual;
    ULONGLONG ullAvailVirtual;
    ULONGLONG ullAvailExtendedVirtual;
};
// Reached through the module registry ("Kernel32.dll"), as the engine looks it up by name.
BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status);

// Processor identification. Returns false when the identification instruction is
// not available (or a test switched it off).
bool CpuIdAvailable();
void CpuId(unsigned leaf, unsigned registers[4]);
std::uint64_t ReadTimeStampCounter();

// ---------------------------------------------------------------- process
[[noreturn]] void ExitProcess(UINT exitCode);
HINSTANCE GetModuleHandleA(char const* name);

// ---------------------------------------------------------------- files
inline constexpr DWORD GENERIC_READ = 0x80000000u;
inline constexpr DWORD GENERIC_WRITE = 0x40000000u;
inline constexpr DWORD FILE_SHARE_READ = 0x1;
inline constexpr DWORD FILE_SHARE_WRITE = 0x2;
inline constexpr DWORD CREATE_NEW = 1;
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD OPEN_ALWAYS = 4;
inline constexpr DWORD TRUNCATE_EXISTING = 5;
inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
inline constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
inline constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;
inline constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
inline constexpr DWORD FILE_BEGIN = 0;
inline constexpr DWORD FILE_CURRENT = 1;
inline constexpr DWORD FILE_END = 2;
inline constexpr int MAX_PATH = 260;

// Paths are code page 932 texts; "\" and "/" both separate; each element is
// matched on disk without regard to ASCII case; a drive prefix "Z:" names the
// root of the file system, and so does any other letter but those given to
// folders (below); relative paths start at the current directory; ".." stops
// at a drive's root.
HANDLE CreateFileA(char const* path, DWORD access, DWORD shareMode, void* security, DWORD disposition,
                   DWORD flags, HANDLE templateFile);
BOOL ReadFile(HANDLE file, void* buffer, DWORD bytesToRead, DWORD* bytesRead, void* overlapped);
BOOL WriteFile(HANDLE file, void const* buffer, DWORD bytesToWrite, DWORD* bytesWritten, void* overlapped);
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method);
DWORD GetFileSize(HANDLE file, DWORD* sizeHigh);
BOOL FlushFileBuffers(HANDLE file);
BOOL DeleteFileA(char const* path);
DWORD GetFileAttributesA(char const* path);
BOOL CreateDirectoryA(char const* path, void* security);
// The current directory, presented in drive form ("Z:\home\..."). A folder
// whose path code page 932 cannot hold unchanged, or whose drive form would
// pass half of MAX_PATH, is presented as the root of a drive letter of its own
// ("Y:\", then "X:\", ...) that paths reach it by; 0 (with the error set) when
// there is no current directory or no letter left.
DWORD GetCurrentDirectoryA(DWORD bufferSize, char* buffer);
BOOL SetCurrentDirectoryA(char const* path);

// Directory searches. The pattern's last element may hold the wildcards "*"
// and "?" (matched without regard to ASCII case; "*.*" also matches names
// without a dot); names come back in code page 932, "." and ".." first, the
// rest sorted. Times are FILETIMEs in UTC.
struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    char cFileName[MAX_PATH];
    char cAlternateFileName[14];
};
HANDLE FindFirstFileA(char const* pattern, WIN32_FIND_DATAA* data);
BOOL FindNextFileA(HANDLE search, WIN32_FIND_DATAA* data);
BOOL FindClose(HANDLE search);
// Desktop-style wildcard match of one name (code page 932, double-byte aware).
bool MatchFileWildcard(char const* name, char const* pattern);

// Temporary files: the folder (TMPDIR, else /tmp) in drive form as the
// current directory is, ending with "\"; GetTempFileNameA with unique 0
// creates a new empty file "<prefix>XXXX.tmp" and returns its number, 0 on
// failure.
DWORD GetTempPathA(DWORD bufferSize, char* buffer);
UINT GetTempFileNameA(char const* folder, char const* prefix, UINT unique, char* name);

// The host path (UTF-8, "/" separated) a code page 932 path resolves to. Elements
// that exist are matched without regard to ASCII case; the rest are kept as given.
std::string ResolveHostPath(char const* path);
// Opens a host path as open(2) does, but only a regular file: a directory
// fails with EISDIR, a FIFO, socket or device with EACCES, and none of them
// is waited on. The descriptor closes on exec.
int OpenRegularFile(std::string const& hostPath, int flags, unsigned mode = 0644);

}  // namespace platform
