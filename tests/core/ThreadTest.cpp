// Engine locks, engine threads and the table of system functions.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "Kernel/Kernel.h"
#include "Kernel/KernelTestHooks.h"
#include "Modules/Modules.h"
#include "Modules/ModulesTestHooks.h"
#include "OvThread.h"

namespace {

// Shared by the test and the engine thread, so it must outlive the thread; the tests call Finish
// before it goes out of scope. Only runs is atomic: the two plain pointers are to be read after
// waiting for done or for the end of the thread.
struct Worker {
    std::atomic<int> runs{0};
    ovkit::THREAD_RECORD* seenRecord = nullptr;
    void* seenArgument = nullptr;
    // A manual-reset event, not signalled at first: once set it stays set, so a wait that starts
    // late still returns.
    platform::HANDLE done = platform::CreateEventA(nullptr, 1, 0, nullptr);
    ~Worker() { platform::CloseHandle(done); }
};

// Reaches the worker through the record and keeps the argument it was passed, so that the test can
// check that both lead to the same object. The event comes last, after the fields it announces are
// written.
void CountRun(ovkit::THREAD_RECORD* record, void* argument)
{
    auto* worker = static_cast<Worker*>(record->argument);
    worker->seenRecord = record;
    worker->seenArgument = argument;
    worker->runs.fetch_add(1);
    platform::SetEvent(worker->done);
}

// Resumes until a resume finds the thread parked; until then its function must not have run.
void ResumeWhenParked(ovkit::THREAD_RECORD* record, Worker const& worker)
{
    int result = 0;
    // A result of 0 means the new thread has not parked yet, so the call is repeated; 1 means it
    // was released. A failure, -1, also ends the loop and is caught by the assertion below it.
    while ((result = ovkit::ResumeThreadRecord(record)) == 0) {
        ASSERT_EQ(worker.runs.load(), 0) << "ran before it was resumed";
        std::this_thread::yield();
    }
    ASSERT_EQ(result, 1);
}

// Waits for the thread to end before closing its record, so whatever the body wrote can be read
// after this returns.
void Finish(ovkit::THREAD_RECORD* record)
{
    EXPECT_EQ(platform::WaitForSingleObject(record->thread, platform::INFINITE), platform::WAIT_OBJECT_0);
    ovkit::CloseThreadRecord(record);
    EXPECT_EQ(ovkit::HasThread(record), 0);
}

TEST(EngineThread, RunsItsFunctionOnlyOnceResumed)
{
    Worker worker;
    ovkit::THREAD_RECORD record{};
    ASSERT_EQ(ovkit::StartThreadSuspended(&record, &CountRun, &worker), 0);
    EXPECT_EQ(ovkit::HasThread(&record), 1);
    EXPECT_NE(ovkit::GetThreadRecordId(&record), 0u);
    EXPECT_NE(ovkit::GetThreadRecordId(&record), platform::GetCurrentThreadId());
    ResumeWhenParked(&record, worker);
    platform::WaitForSingleObject(worker.done, platform::INFINITE);
    EXPECT_EQ(worker.runs.load(), 1);
    EXPECT_EQ(worker.seenRecord, &record);
    EXPECT_EQ(worker.seenArgument, &worker);
    Finish(&record);
}

// Parks once more inside the body, on top of the suspended start: runs is 1 before that and 2
// after the second resume.
void ParkTwice(ovkit::THREAD_RECORD* record, void* argument)
{
    auto* worker = static_cast<Worker*>(argument);
    worker->runs.fetch_add(1);
    ovkit::SuspendCurrentThread();
    worker->runs.fetch_add(1);
}

TEST(EngineThread, BodyCanParkItselfUntilResumedAgain)
{
    Worker worker;
    ovkit::THREAD_RECORD record{};
    ASSERT_EQ(ovkit::StartThreadSuspended(&record, &ParkTwice, &worker), 0);
    ResumeWhenParked(&record, worker);
    // The body may not have reached its own park yet, so early resumes can miss it.
    // ResumeWhenParked would not do here, since it demands that runs is still 0.
    while (ovkit::ResumeThreadRecord(&record) != 1) {
        std::this_thread::yield();
    }
    Finish(&record);
    EXPECT_EQ(worker.runs.load(), 2);
}

TEST(EngineThread, FailedCreationAndFailedResumeReportFailure)
{
    ovkit::THREAD_RECORD record{};
    platform::TestFailThreadCreation(1);
    // The null argument does no harm because CountRun, which would dereference it, never runs.
    EXPECT_EQ(ovkit::StartThreadSuspended(&record, &CountRun, nullptr), -1);
    EXPECT_EQ(ovkit::HasThread(&record), 0);
    // It must be -1 and not 0, because 0 means "not parked yet" and would keep a retry loop going
    // forever.
    EXPECT_EQ(ovkit::ResumeThreadRecord(&record), -1);
}

TEST(EngineThread, LevelsMapToPrioritiesAndOthersChangeNothing)
{
    Worker worker;
    ovkit::THREAD_RECORD record{};
    ASSERT_EQ(ovkit::StartThreadSuspended(&record, &CountRun, &worker), 0);
    // The order matters, as each case starts from the priority the last one left. Levels 4 and -1
    // must keep the 2 set by level 3, and 99 must keep the -2 set by level 0, so falling back to
    // one fixed priority would fail.
    struct {
        int level;
        int priority;
    } const cases[] = {{0, -2}, {1, -1}, {2, 0}, {3, 2}, {4, 2}, {-1, 2}, {0, -2}, {99, -2}};
    for (auto const& c : cases) {
        ovkit::SetThreadLevel(&record, c.level);
        EXPECT_EQ(platform::GetThreadPriority(record.thread), c.priority) << "level " << c.level;
    }
    ResumeWhenParked(&record, worker);
    Finish(&record);
}

TEST(EngineLock, IsReentrantAndRecordsTheLastHolder)
{
    ovkit::TRACKED_CRITICAL_SECTION lock;
    ovkit::InitLock(&lock);
    EXPECT_STREQ(lock.file, "");
    ovkit::EnterLock(&lock, "first.cpp", 10);
    ovkit::EnterLock(&lock, "second.cpp", 20);
    EXPECT_STREQ(lock.file, "second.cpp");
    EXPECT_EQ(lock.line, 20);
    EXPECT_EQ(lock.threadId, platform::GetCurrentThreadId());
    ovkit::LeaveLock(&lock);

    std::atomic<int> taken{-1};
    // The attempt needs another thread, because the holder itself would simply enter again. The
    // initial -1 differs from both possible answers.
    std::thread([&] { taken = platform::TryEnterCriticalSection(&lock.section); }).join();
    EXPECT_EQ(taken.load(), 0) << "still held once";

    ovkit::LeaveLock(&lock);
    std::thread([&] {
        taken = platform::TryEnterCriticalSection(&lock.section);
        // A thread that got the section must leave it before ending, or DeleteLock would meet a
        // lock still held.
        if (taken != 0) {
            platform::LeaveCriticalSection(&lock.section);
        }
    }).join();
    EXPECT_EQ(taken.load(), 1) << "free after two leaves";
    ovkit::DeleteLock(&lock);
}

TEST(EngineLock, RecordsAtMost255CharactersOfTheFile)
{
    ovkit::TRACKED_CRITICAL_SECTION lock;
    ovkit::InitLock(&lock);
    std::string const path(400, 'p');
    OV_LOCK(&lock);
    // Searched for rather than compared, since the compiler may put directories in front of the
    // file name.
    EXPECT_NE(std::string(lock.file).find("ThreadTest.cpp"), std::string::npos);
    ovkit::EnterLock(&lock, path.c_str(), 1);
    // Of the 400 characters, the first 255 are kept and the text is still terminated.
    EXPECT_EQ(std::string(lock.file), path.substr(0, 255));
    ovkit::LeaveLock(&lock);
    OV_UNLOCK(&lock);
    ovkit::DeleteLock(&lock);
}

// WinApi is one global table, so each test starts with it freed. Afterwards the modules are reset
// before the table is loaded again; the other way round, libraries marked absent would stay empty
// for later tests.
class WinApiTable : public ::testing::Test {
protected:
    void SetUp() override { ovkit::FreeWinApiTable(); }
    void TearDown() override
    {
        ovkit::FreeWinApiTable();
        platform::TestResetModules();
        ovkit::LoadWinApiTable();
    }
};

TEST_F(WinApiTable, AbsentLibraryLeavesItsEntriesEmpty)
{
    // The marks must be set before the load, which is when the entries are filled. Loading still
    // returns 0 with a library and a function missing, so callers have to check the entry itself.
    platform::TestSetModuleAbsent("winmm.dll", true);
    platform::TestSetFunctionAbsent("ole32.dll", "CoUninitialize", true);
    EXPECT_EQ(ovkit::LoadWinApiTable(), 0);

    EXPECT_EQ(ovkit::WinApi.winmm, nullptr);
    EXPECT_EQ(ovkit::WinApi.mm.timeGetTime, nullptr);
    EXPECT_EQ(ovkit::WinApi.mm.timeBeginPeriod, nullptr);
    ASSERT_NE(ovkit::WinApi.ole32, nullptr);
    EXPECT_EQ(ovkit::WinApi.ole.CoCreateInstance, platform::AsProc(&platform::CoCreateInstance));
    EXPECT_EQ(ovkit::WinApi.ole.CoUninitialize, nullptr) << "a missing function leaves its entry empty";
}

TEST_F(WinApiTable, LoadsOnceAndFreeReleasesAndClears)
{
    // Counts are compared with their values before the load, not with 0, so loads held elsewhere
    // do not matter.
    int const before = platform::GetModuleLoadCount("winmm.dll");
    int const oleBefore = platform::GetModuleLoadCount("ole32.dll");
    ovkit::LoadWinApiTable();
    ovkit::LoadWinApiTable();
    EXPECT_EQ(platform::GetModuleLoadCount("winmm.dll"), before + 1) << "a loaded library is not loaded again";
    ASSERT_NE(ovkit::WinApi.mm.timeGetTime, nullptr);
    EXPECT_EQ(ovkit::CallWinApi<platform::DWORD()>(ovkit::WinApi.mm.timeGetTime), platform::timeGetTime());

    // One free undoes both load calls, as the second took no further reference. It clears the
    // entries along with the handles, leaving no pointer into a released library.
    EXPECT_EQ(ovkit::FreeWinApiTable(), 0);
    EXPECT_EQ(platform::GetModuleLoadCount("winmm.dll"), before);
    EXPECT_EQ(platform::GetModuleLoadCount("ole32.dll"), oleBefore);
    EXPECT_EQ(ovkit::WinApi.winmm, nullptr);
    EXPECT_EQ(ovkit::WinApi.mm.timeGetTime, nullptr);
    EXPECT_EQ(ovkit::WinApi.ole32, nullptr);
    EXPECT_EQ(ovkit::WinApi.ole.CoCreateInstance, nullptr);
}

}  // namespace
