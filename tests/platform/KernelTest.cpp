// The kernel stand-in: the behaviour the engine relies on.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "Kernel/Kernel.h"
#include "Kernel/KernelTestHooks.h"
#include "Modules/Modules.h"

using namespace platform;

namespace {

// Waits up to ten seconds for a condition another thread makes true.
template <typename F>
bool WaitFor(F condition)
{
    // Each round sleeps for at least 1 ms, so 10000 rounds make up the ten seconds.
    for (int i = 0; i < 10000; ++i) {
        if (condition()) {
            return true;
        }
        Sleep(1);
    }
    // One last look, for a condition that came true during the final sleep.
    return condition();
}

// A thread body that stops itself halfway. The phase shows the test how far it got: 1 before the
// suspension, 2 after the resume.
struct SelfSuspender {
    std::atomic<int> phase{0};
    static DWORD Run(void* parameter)
    {
        auto* self = static_cast<SelfSuspender*>(parameter);
        // Set before the suspension, so a reader that sees 1 cannot yet conclude that the thread
        // is suspended.
        self->phase = 1;
        SuspendThread(GetCurrentThread());
        self->phase = 2;
        return 7;
    }
};

}  // namespace

TEST(KernelThreads, SelfSuspendedThreadRunsOnlyAfterResume)
{
    SelfSuspender state;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, &SelfSuspender::Run, &state, 0, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    ASSERT_TRUE(WaitFor([&] { return state.phase == 1; }));
    // Once it has suspended itself, a resume reports the previous count 1.
    DWORD previous = 0;
    // The thread may still be between setting phase 1 and suspending itself. A resume in that gap
    // returns 0 and has no effect, so it is repeated until it meets the suspension.
    ASSERT_TRUE(WaitFor([&] {
        previous = ResumeThread(thread);
        return previous != 0;
    }));
    EXPECT_EQ(previous, 1u);
    EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(state.phase, 2);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    // The value returned by the thread function becomes the exit code.
    EXPECT_EQ(code, 7u);
    EXPECT_TRUE(CloseHandle(thread));
}

TEST(KernelThreads, ResumeOfRunningThreadReturnsZeroAndCreateSuspendedWaits)
{
    std::atomic<bool> ran{false};
    // The body leaves through ExitThread and has no return statement, so the code 3 read below can
    // only come from that call.
    auto body = [](void* parameter) -> DWORD {
        static_cast<std::atomic<bool>*>(parameter)->store(true);
        ExitThread(3);
    };
    HANDLE thread = CreateThread(nullptr, 0, body, &ran, CREATE_SUSPENDED, nullptr);
    ASSERT_NE(thread, nullptr);
    // Gives a thread that wrongly started at once time to set the flag.
    Sleep(20);
    EXPECT_FALSE(ran.load());
    // Creation in the suspended state counts as one suspension, so the previous count is 1.
    EXPECT_EQ(ResumeThread(thread), 1u);
    EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    EXPECT_TRUE(ran.load());
    // The handle is still open after the thread has ended, and a resume through it reports 0.
    EXPECT_EQ(ResumeThread(thread), 0u);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, 3u);
    CloseHandle(thread);
}

TEST(KernelThreads, CreationFailureCanBeInjected)
{
    // The argument is the number of creations that fail: the next one returns null and the one
    // after it works again.
    TestFailThreadCreation(1);
    EXPECT_EQ(CreateThread(nullptr, 0, [](void*) -> DWORD { return 0; }, nullptr, 0, nullptr), nullptr);
    HANDLE thread = CreateThread(nullptr, 0, [](void*) -> DWORD { return 0; }, nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

TEST(KernelThreads, EveryCreatedThreadReportsItsOwnId)
{
    // Many short threads: each creation returns only once the new thread has
    // handed over its id, and that id is the one the thread sees itself.
    constexpr int kThreads = 64;
    DWORD seen[kThreads] = {};
    DWORD reported[kThreads] = {};
    HANDLE threads[kThreads] = {};
    auto body = [](void* parameter) -> DWORD {
        *static_cast<DWORD*>(parameter) = GetCurrentThreadId();
        return 0;
    };
    // All threads are created before the first wait, so creations overlap with threads that are
    // still starting or ending.
    for (int i = 0; i < kThreads; ++i) {
        threads[i] = CreateThread(nullptr, 0, body, &seen[i], 0, &reported[i]);
        ASSERT_NE(threads[i], nullptr);
    }
    for (int i = 0; i < kThreads; ++i) {
        // The wait has to come before seen[i] is read: the thread's end guarantees that its id has
        // been written.
        EXPECT_EQ(WaitForSingleObject(threads[i], 10000), WAIT_OBJECT_0);
        EXPECT_NE(reported[i], 0u);
        EXPECT_EQ(reported[i], seen[i]);
        CloseHandle(threads[i]);
    }
}

TEST(KernelThreads, PriorityIsKeptAndThreadIdsDiffer)
{
    EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST));
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_LOWEST);
    DWORD other = 0;
    // The join makes the other thread's write to the variable visible before the comparison.
    std::thread([&] { other = GetCurrentThreadId(); }).join();
    EXPECT_NE(other, GetCurrentThreadId());
}

TEST(KernelSync, CriticalSectionIsReentrantAndExcludesOthers)
{
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    // The second entry by the owner must not block, and it needs a second leave below before
    // others can enter.
    EnterCriticalSection(&section);
    // Starts at -1, which is neither of the expected answers 0 and 1, so a result that was never
    // written shows up.
    std::atomic<int> otherGotIt{-1};
    // The attempt has to come from another thread, because the owner would simply enter once more.
    std::thread([&] { otherGotIt = TryEnterCriticalSection(&section); }).join();
    EXPECT_EQ(otherGotIt.load(), 0);
    LeaveCriticalSection(&section);
    LeaveCriticalSection(&section);
    std::thread([&] {
        otherGotIt = TryEnterCriticalSection(&section);
        if (otherGotIt) {
            // The section must be free again before this thread ends and the section is deleted.
            LeaveCriticalSection(&section);
        }
    }).join();
    EXPECT_EQ(otherGotIt.load(), 1);
    DeleteCriticalSection(&section);
}

TEST(KernelSync, ManualResetEventStaysSignalledAutoResetDoesNot)
{
    // The second argument selects manual reset and the third is the initial state, so both events
    // start unsignalled.
    HANDLE manual = CreateEventA(nullptr, 1, 0, nullptr);
    HANDLE automatic = CreateEventA(nullptr, 0, 0, nullptr);
    EXPECT_EQ(WaitForSingleObject(manual, 5), WAIT_TIMEOUT);
    SetEvent(manual);
    SetEvent(automatic);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
    // The successful wait just before used up the signal of the automatic event, while the manual
    // one passed two waits.
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);
    ResetEvent(manual);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
    // The delay lets the main thread normally reach its endless wait first, so the signal has to
    // wake a waiting thread.
    std::thread setter([&] {
        Sleep(10);
        SetEvent(manual);
    });
    EXPECT_EQ(WaitForSingleObject(manual, INFINITE), WAIT_OBJECT_0);
    setter.join();
    EXPECT_EQ(CreateEventA(nullptr, 1, 0, "named"), nullptr);
    CloseHandle(manual);
    CloseHandle(automatic);
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
}

TEST(KernelClock, ManualClockMovesOnlyByHandAndWraps)
{
    TestUseManualClock(true);
    // Sixteen milliseconds before the 32-bit millisecond count wraps. Advancing by 0x20 (32)
    // passes zero and ends at 0x10.
    TestSetClock(0xFFFFFFF0u);
    LARGE_INTEGER frequency{};
    LARGE_INTEGER before{};
    LARGE_INTEGER after{};
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    QueryPerformanceCounter(&before);
    EXPECT_EQ(timeGetTime(), 0xFFFFFFF0u);
    // With the manual clock on, sleeping does not move the time.
    Sleep(5);
    EXPECT_EQ(timeGetTime(), 0xFFFFFFF0u);
    TestAdvanceClock(0x20);
    EXPECT_EQ(timeGetTime(), 0x10u);
    QueryPerformanceCounter(&after);
    // The performance counter follows the same manual clock but does not wrap with it: 32 ms are
    // frequency * 32 / 1000 ticks.
    EXPECT_EQ(after.QuadPart - before.QuadPart, frequency.QuadPart * 0x20 / 1000);
    // The switches outlive a single call, so each is turned off again for the tests that follow.
    TestUseManualClock(false);
    TestDisablePerformanceCounter(true);
    EXPECT_FALSE(QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(frequency.QuadPart, 0);
    TestDisablePerformanceCounter(false);
}

TEST(KernelClock, FileTimeRoundTripsThroughSystemTime)
{
    // The third field is the day of the week. It goes in as 0 and comes back as 4, so it is worked
    // out from the date.
    SYSTEMTIME time{2024, 2, 0, 29, 23, 59, 58, 250};
    FILETIME file{};
    ASSERT_TRUE(SystemTimeToFileTime(&time, &file));
    SYSTEMTIME back{};
    ASSERT_TRUE(FileTimeToSystemTime(&file, &back));
    EXPECT_EQ(back.wYear, 2024);
    EXPECT_EQ(back.wMonth, 2);
    EXPECT_EQ(back.wDay, 29);
    EXPECT_EQ(back.wDayOfWeek, 4);  // a Thursday
    EXPECT_EQ(back.wHour, 23);
    EXPECT_EQ(back.wSecond, 58);
    EXPECT_EQ(back.wMilliseconds, 250);
    // File times count from 1 January 1601, so this moment gives zero in both halves.
    SYSTEMTIME epoch{1601, 1, 0, 1, 0, 0, 0, 0};
    ASSERT_TRUE(SystemTimeToFileTime(&epoch, &file));
    EXPECT_EQ(file.dwLowDateTime, 0u);
    EXPECT_EQ(file.dwHighDateTime, 0u);
}

TEST(KernelClock, LocalTimeRefusesFileTimesBeyondTheValidRange)
{
    // An archive's stored time can hold any 64 bits.
    FILETIME local{};
    // The top bit of the high half is set, which makes the time negative as a signed 64-bit
    // number.
    FILETIME const negative{0x12345678u, 0x80000000u};
    EXPECT_FALSE(FileTimeToLocalFileTime(&negative, &local));
    // The largest positive 64-bit time; adding a zone offset to it could overflow.
    FILETIME const last{0xFFFFFFFFu, 0x7FFFFFFFu};
    FILETIME const first{0, 0};
    // Either end may fail where the zone's offset would leave the range; neither wraps.
    if (FileTimeToLocalFileTime(&last, &local)) {
        EXPECT_LT(local.dwHighDateTime, 0x80000000u);
    }
    if (FileTimeToLocalFileTime(&first, &local)) {
        EXPECT_LT(local.dwHighDateTime, 0x80000000u);
    }
}

TEST(KernelHeap, ReallocZeroesOnlyTheAddedTail)
{
    HANDLE heap = GetProcessHeap();
    auto* block = static_cast<unsigned char*>(HeapAlloc(heap, 0, 8));
    ASSERT_NE(block, nullptr);
    // Fills the old block with a pattern, so that zeroing too much or losing the contents can be
    // seen.
    std::memset(block, 0xAB, 8);
    block = static_cast<unsigned char*>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, block, 4096));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(HeapSize(heap, 0, block), 4096u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(block[i], 0xAB);
    }
    for (int i = 8; i < 4096; ++i) {
        // Asserts instead of expecting, so that a bad tail stops at its first wrong byte and does
        // not report thousands.
        ASSERT_EQ(block[i], 0) << i;
    }
    // Lets one allocation pass and fails the one after it: the HeapAlloc below succeeds and the
    // HeapReAlloc returns null.
    TestFailHeapAfter(1, 1);
    void* extra = HeapAlloc(heap, 0, 16);
    EXPECT_NE(extra, nullptr);
    EXPECT_EQ(HeapReAlloc(heap, 0, block, 8192), nullptr);
    EXPECT_EQ(block[0], 0xAB);  // the old block is untouched
    HeapFree(heap, 0, extra);
    // After the failed growth the old pointer still owns its memory and has to be freed.
    HeapFree(heap, 0, block);
}

TEST(KernelCodePage, ShiftJisRoundTripsThroughUtf16)
{
    char const sjis[] = "\x83\x8D\x83\x4F abc";  // "ログ abc"
    WCHAR wide[32];
    int chars = MultiByteToWideChar(932, 0, sjis, -1, wide, 32);
    ASSERT_EQ(chars, 7);  // six characters and the terminator
    EXPECT_EQ(wide[0], u'ロ');
    EXPECT_EQ(wide[1], u'グ');
    // Without an output buffer the call only counts, and the count includes the terminator.
    EXPECT_EQ(MultiByteToWideChar(932, 0, sjis, -1, nullptr, 0), 7);
    char back[32];
    int bytes = WideCharToMultiByte(932, 0, wide, -1, back, sizeof back, nullptr, nullptr);
    // Nine bytes: two characters of two bytes, a space, three letters and the terminator.
    ASSERT_EQ(bytes, static_cast<int>(sizeof sjis));
    EXPECT_STREQ(back, sjis);
    // Three bytes cannot hold the nine needed, so the call returns 0 and not a shortened text.
    EXPECT_EQ(WideCharToMultiByte(932, 0, wide, -1, back, 3, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(Cp932ToUtf8(sjis), "ログ abc");
    EXPECT_EQ(Utf8ToCp932("ログ abc"), sjis);
}

TEST(KernelCodePage, BrokenInputIsReplacedNotDropped)
{
    char const cut[] = "a\x83";  // a lead byte with no second byte
    WCHAR wide[8];
    int chars = MultiByteToWideChar(932, 0, cut, -1, wide, 8);
    // The letter, one replacement character for the lone lead byte, and the terminator.
    ASSERT_EQ(chars, 3);
    EXPECT_EQ(wide[0], u'a');
    EXPECT_EQ(wide[1], 0xFFFD);
    // 0xD800 is the first half of a surrogate pair, and here no second half follows it.
    WCHAR const unpaired[] = {u'x', 0xD800, 0};
    char out[8];
    BOOL usedDefault = 0;
    // Code page 932 has no form for the lone half, so a question mark is written and the flag
    // reports the replacement. The 3 counts the terminator.
    EXPECT_EQ(WideCharToMultiByte(932, 0, unpaired, -1, out, 8, nullptr, &usedDefault), 3);
    EXPECT_STREQ(out, "x?");
    EXPECT_TRUE(usedDefault);
    EXPECT_EQ(GetACP(), 932u);
    EXPECT_TRUE(IsDBCSLeadByte(0x81));
    // 0xA0 lies just past the first range of lead bytes, 0x81 to 0x9F.
    EXPECT_FALSE(IsDBCSLeadByte(0xA0));
}

TEST(KernelDebugOutput, SinkReceivesEveryText)
{
    std::string seen;
    SetDebugOutputSink([&](char const* text) { seen += text; });
    // Disabling the output does not cut off the sink: both texts still arrive.
    SetDebugOutputEnabled(false);
    OutputDebugStringA("one ");
    OutputDebugStringA("two");
    // The sink refers to a local string, so it must be removed before that string goes out of
    // scope.
    SetDebugOutputSink(nullptr);
    EXPECT_EQ(seen, "one two");
}

TEST(KernelSystem, ReportsTheDesktopItStandsFor)
{
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    EXPECT_GE(info.dwNumberOfProcessors, 1u);
    TestSetProcessorCount(2);
    GetSystemInfo(&info);
    EXPECT_EQ(info.dwNumberOfProcessors, 2u);
    TestSetProcessorCount(0);
    OSVERSIONINFOA version{};
    // The caller states the structure's size before the call, as this interface requires; the
    // memory query below works the same way.
    version.dwOSVersionInfoSize = sizeof version;
    ASSERT_TRUE(GetVersionExA(&version));
    EXPECT_EQ(version.dwPlatformId, VER_PLATFORM_WIN32_NT);
    // Version 6.1 is the number Windows 7 reports.
    EXPECT_EQ(version.dwMajorVersion, 6u);
    EXPECT_EQ(version.dwMinorVersion, 1u);
    MEMORYSTATUSEX memory{};
    memory.dwLength = sizeof memory;
    ASSERT_TRUE(GlobalMemoryStatusEx(&memory));
    EXPECT_GT(memory.ullTotalPhys, 0u);
    unsigned registers[4];
    CpuId(0, registers);
    // Leaf 0 returns the highest basic leaf in its first register, so at least leaf 1 can be
    // queried.
    EXPECT_GE(registers[0], 1u);
}

TEST(KernelProcess, ExitProcessEndsWithTheCode)
{
    // The exit runs in a child process, so the test program itself goes on. Only the low eight
    // bits of the code survive, which turns -1 into 255.
    EXPECT_EXIT(ExitProcess(static_cast<UINT>(-1)), ::testing::ExitedWithCode(255), "");
}
