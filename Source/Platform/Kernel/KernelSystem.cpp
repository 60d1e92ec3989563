// Debugger output, system information, processor identification and process exit.
#include <cpuid.h>
#include <unistd.h>
#include <x86intrin.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "Kernel.h"
#include "KernelInternal.h"
#include "Modules/Modules.h"
#include "StandIns.h"

namespace platform {

namespace {

// Answers the engine's questions about the machine and carries its debug text and process exit.
// Figures come from sysconf, the standard library and the processor, except where an override set
// by the test side takes precedence; the version always comes from the override record, whose
// defaults describe Windows 6.1. Debug text goes first to an optional sink, then to stderr if
// enabled, with one mutex guarding both settings.
std::mutex debugMutex;
std::function<void(char const*)> debugSink;
int debugEnabled = -1;  // -1: not decided yet, taken from the environment

}  // namespace

// 0 means no override: the real count is reported.
std::atomic<DWORD> processorCountOverride{0};
std::atomic<bool> cpuIdDisabled{false};
std::mutex versionMutex;
VersionOverride versionOverride;

void OutputDebugStringA(char const* text)
{
    if (text == nullptr) {
        return;
    }
    std::lock_guard lock(debugMutex);
    // The sink gets the text unconverted, whether or not stderr output is on. It runs with
    // debugMutex held, so it must not call back into the debug functions here.
    if (debugSink) {
        debugSink(text);
    }
    // The environment is read at most once, and not at all if SetDebugOutputEnabled has decided
    // before.
    if (debugEnabled < 0) {
        char const* env = std::getenv("VUN2_DEBUG_OUTPUT");
        debugEnabled = env != nullptr && env[0] == '1' ? 1 : 0;
    }
    if (debugEnabled == 1) {
        std::string utf8 = Cp932ToUtf8(text);
        std::fwrite(utf8.data(), 1, utf8.size(), stderr);
    }
}

void SetDebugOutputEnabled(bool enabled)
{
    std::lock_guard lock(debugMutex);
    debugEnabled = enabled ? 1 : 0;
}

void SetDebugOutputSink(std::function<void(char const*)> sink)
{
    std::lock_guard lock(debugMutex);
    // An empty function removes the sink.
    debugSink = std::move(sink);
}

void GetSystemInfo(SYSTEM_INFO* info)
{
    std::memset(info, 0, sizeof *info);
    info->wProcessorArchitecture = 9;  // x64
    info->dwPageSize = static_cast<DWORD>(sysconf(_SC_PAGESIZE));
    DWORD count = processorCountOverride.load();
    if (count == 0) {
        count = std::thread::hardware_concurrency();
    }
    // hardware_concurrency may return 0 when it cannot tell; at least one processor is reported.
    info->dwNumberOfProcessors = count != 0 ? count : 1;
    // One bit per processor: 4 gives (1 << 4) - 1 = 15. From 64 on the shift would be as wide as
    // the type, which is undefined, so all bits are set directly.
    info->dwActiveProcessorMask = info->dwNumberOfProcessors >= 64 ? ~UINT_PTR{0}
                                                                    : (UINT_PTR{1} << info->dwNumberOfProcessors) - 1;
    info->dwAllocationGranularity = 65536;
    info->dwProcessorType = 8664;
}

BOOL GetVersionExA(OSVERSIONINFOA* info)
{
    // A larger structure is accepted too, but only the basic fields are filled.
    if (info == nullptr || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOA)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // Keeps the fields from mixing two TestSetVersion calls.
    std::lock_guard lock(versionMutex);
    info->dwMajorVersion = versionOverride.major;
    info->dwMinorVersion = versionOverride.minor;
    info->dwBuildNumber = versionOverride.build;
    info->dwPlatformId = versionOverride.platformId;
    // Copies the full size of the destination, so the override's buffer must never be the smaller
    // of the two.
    std::memcpy(info->szCSDVersion, versionOverride.servicePack, sizeof info->szCSDVersion);
    return 1;
}

BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status)
{
    if (status == nullptr || status->dwLength != sizeof(MEMORYSTATUSEX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto pages = static_cast<ULONGLONG>(sysconf(_SC_PHYS_PAGES));
    auto available = static_cast<ULONGLONG>(sysconf(_SC_AVPHYS_PAGES));
    auto pageSize = static_cast<ULONGLONG>(sysconf(_SC_PAGESIZE));
    status->ullTotalPhys = pages * pageSize;
    status->ullAvailPhys = available * pageSize;
    // Percentage in use: 1000 pages with 250 available give 100 - 25 = 75. The test keeps a page
    // count of 0 from dividing.
    status->dwMemoryLoad = pages != 0 ? static_cast<DWORD>(100 - available * 100 / pages) : 0;
    status->ullTotalPageFile = status->ullTotalPhys;
    status->ullAvailPageFile = status->ullAvailPhys;
    // A 32-bit program's address space.
    status->ullTotalVirtual = 0x80000000ull;
    // A fixed figure 1 MiB below the total, not a measurement.
    status->ullAvailVirtual = 0x7FF00000ull;
    status->ullAvailExtendedVirtual = 0;
    return 1;
}

bool CpuIdAvailable() { return !cpuIdDisabled.load(); }

void CpuId(unsigned leaf, unsigned registers[4])
{
    // Filled in the order EAX, EBX, ECX, EDX.
    __cpuid(leaf, registers[0], registers[1], registers[2], registers[3]);
}

std::uint64_t ReadTimeStampCounter() { return __rdtsc(); }

void ExitProcess(UINT exitCode)
{
    // _Exit flushes no streams, so pending output is written first. It also skips atexit handlers
    // and static destructors, which threads still running could otherwise trip over.
    std::fflush(nullptr);
    std::_Exit(static_cast<int>(exitCode));
}

// "Kernel32.dll" holds what the engine looks up by name there. Called once by
// the module registry before its first look-up, so that static initialisation
// order does not matter.
void RegisterKernelModules()
{
    RegisterModule("Kernel32.dll", {{"GlobalMemoryStatusEx", AsProc(&GlobalMemoryStatusEx)}});
    RegisterModule("winmm.dll", {{"timeBeginPeriod", AsProc(&timeBeginPeriod)},
                                 {"timeEndPeriod", AsProc(&timeEndPeriod)},
                                 {"timeGetTime", AsProc(&timeGetTime)},
                                 {"timeGetDevCaps", AsProc(&timeGetDevCaps)}});
}

}  // namespace platform
