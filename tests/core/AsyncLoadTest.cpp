// Asynchronous loading: job order, the number of running workers, cancelling,
// slot reuse, packed parameters, requests to the main thread, shut-down and the
// fatal stops, which only the main thread carries out.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "OvASyncLoad.h"
#include "OvHandle.h"
#include "OvMemory.h"
#include "OvSystem.h"
#include "LogCapture.h"
#include "WaitUntil.h"
#include "Kernel/KernelTestHooks.h"

namespace {

using namespace ovkit;

using vun2test::WaitUntil;

// What the jobs of a test share: a gate they wait at and what they saw.
struct Probe {
    // Guards the fields the jobs change: open, order, the counters, results and requestThread.
    // handle and mainThread are read without it, which works because they are set before a job
    // that uses the probe is queued and stay unchanged while it runs.
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    std::vector<int> order;
    int running = 0;
    // High-water mark of running, taken by the jobs themselves, so a brief overlap that falls
    // between two polls of the test still shows.
    int mostRunning = 0;
    // Raised in the same locked step that lowers running. The job still holds its table slot for a
    // moment afterwards, so tests that need an empty table wait for GetAsyncJobCount() as well.
    int done = 0;
    std::vector<int> results;
    std::uint32_t requestThread = 0;
    std::uint32_t mainThread = 0;
    RESOURCE_HANDLE handle = -1;

    // Nothing closes the gate again: a job queued afterwards passes straight through, and TearDown
    // can call this a second time without effect.
    void Open()
    {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    // Returns a copy made under the lock, so a vector can be compared while workers go on
    // appending to the original.
    template <typename T>
    T Read(T Probe::*field)
    {
        std::lock_guard lock(mutex);
        return this->*field;
    }
};

struct JobArgs {
    Probe* probe;
    int id;
};

// Reads in the order NewProbeJob packed: the probe pointer as bytes, then the id. The pointer is
// copied out with memcpy because it sits behind a 16-bit length and need not be aligned for a
// direct read.
JobArgs Unpack(ASYNC_LOAD_JOB* job)
{
    int offset = 0;
    JobArgs args{};
    std::memcpy(&args.probe, UnpackJobBytes(job->parameters, &offset), sizeof args.probe);
    args.id = UnpackJobInt(job->parameters, &offset);
    return args;
}

// Records that it started, waits at the gate, records that it ended.
void RunGated(JobArgs args, std::function<void()> const& work = {})
{
    Probe* probe = args.probe;
    {
        std::unique_lock lock(probe->mutex);
        // Noted before the wait at the gate, so order tells in which sequence jobs were started,
        // not finished.
        probe->order.push_back(args.id);
        probe->running += 1;
        probe->mostRunning = std::max(probe->mostRunning, probe->running);
        probe->changed.notify_all();
        // Waiting releases the mutex. Several jobs can therefore stand at the gate together, and
        // the test can read the counters meanwhile.
        probe->changed.wait(lock, [probe] { return probe->open; });
    }
    // Runs without the mutex. The work may lock it itself, or wait for the main thread to run
    // AnswerOnMain, which locks it too; holding it here would deadlock.
    if (work) {
        work();
    }
    // Counted only after the work has returned, so once done reaches its target the results of
    // those jobs are complete.
    std::lock_guard lock(probe->mutex);
    probe->running -= 1;
    probe->done += 1;
}

void GatedJob(ASYNC_LOAD_JOB* job) { RunGated(Unpack(job)); }

// Takes the probe in slot 0 and an id stored as a pointer-sized integer in slot 1. The return
// value travels back to the worker as the result of RequestOnMainThread: id 3 gives 1003, and a
// slot left null gives 1000.
int AnswerOnMain(ASYNC_MAIN_REQUEST* request)
{
    auto* probe = static_cast<Probe*>(request->parameters[0]);
    std::lock_guard lock(probe->mutex);
    probe->requestThread = platform::GetCurrentThreadId();
    return 1000 + static_cast<int>(reinterpret_cast<std::intptr_t>(request->parameters[1]));
}

// Asks the main thread for an answer, and tries to run its requests itself.
void RequestingJob(ASYNC_LOAD_JOB* job)
{
    JobArgs args = Unpack(job);
    RunGated(args, [args] {
        ASYNC_MAIN_REQUEST request{};
        request.function = AnswerOnMain;
        request.parameters[0] = args.probe;
        request.parameters[1] = reinterpret_cast<void*>(static_cast<std::intptr_t>(args.id));
        // Called on a worker, where it has to refuse with -1; the test checks this for each job.
        int own = RunMainThreadRequests();
        int answer = RequestOnMainThread(&request);
        // Locked only once the answer is back, since AnswerOnMain needs the same mutex on the main
        // thread. Both pushes share one lock, so the refusal and the answer of a job stay next to
        // each other in results.
        std::lock_guard lock(args.probe->mutex);
        args.probe->results.push_back(own);
        args.probe->results.push_back(answer);
    });
}

// A load that hands device work to the main thread before it reports done.
void LoadingJob(ASYNC_LOAD_JOB* job)
{
    JobArgs args = Unpack(job);
    RunGated(args, [args] {
        ASYNC_MAIN_REQUEST request{};
        request.function = AnswerOnMain;
        request.parameters[0] = args.probe;
        RequestOnMainThread(&request);
        // Comes after the request, so the handle still counts as loading while the main thread is
        // needed. A delete waiting on that thread must therefore serve the request or neither side
        // gets on.
        RemoveHandleLoadCount(args.probe->handle);
    });
}

// A load that fails, as a file open does: it drops its count and deletes its
// own handle while a delete on the main thread is waiting for it.
void FailingJob(ASYNC_LOAD_JOB* job)
{
    JobArgs args = Unpack(job);
    RunGated(args, [args] {
        // The count goes first, as a delete waits for a load that is still counted, and here that
        // load is this very job.
        RemoveHandleLoadCount(args.probe->handle);
        DeleteHandle(args.probe->handle);
    });
}

// A load that fails at once, noting whether its handle counted it as loading.
void FailingAtOnceJob(ASYNC_LOAD_JOB* job)
{
    JobArgs args = Unpack(job);
    RunGated(args, [args] {
        // Must be read before the count is dropped below; 1 is the expected value.
        int const loading = IsHandleLoading(args.probe->handle);
        {
            std::lock_guard lock(args.probe->mutex);
            args.probe->results.push_back(loading);
        }
        RemoveHandleLoadCount(args.probe->handle);
        DeleteHandle(args.probe->handle);
    });
}

// Packs twice with the same calls: first with no block, which only adds up the size, then into the
// job's parameters. With 8-byte pointers that is 2 + 8 for the pointer and 4 for the id, 14 bytes.
// Any change here has to be made in both passes and in Unpack. The result is null when the memory
// cannot be had; otherwise it belongs to the caller until it is queued.
ASYNC_LOAD_JOB* NewProbeJob(Probe* probe, int id, AsyncJobCallback callback)
{
    int size = 0;
    PackJobBytes(nullptr, &size, &probe, sizeof probe);
    PackJobInt(nullptr, &size, id);
    ASYNC_LOAD_JOB* job = NewAsyncJob(size);
    if (job == nullptr) {
        return nullptr;
    }
    job->callback = callback;
    int offset = 0;
    PackJobBytes(job->parameters, &offset, &probe, sizeof probe);
    PackJobInt(job->parameters, &offset, id);
    return job;
}

// Returns the slot the job was given, or -1 when it could not be made or queued. The default
// callback only waits at the gate.
int Queue(Probe* probe, int id, AsyncJobCallback callback = GatedJob)
{
    ASYNC_LOAD_JOB* job = NewProbeJob(probe, id, callback);
    if (job == nullptr) {
        return -1;
    }
    int index = -1;
    if (QueueAsyncJob(job, &index) != 0) {
        // A refused job still belongs to the caller. After a successful call it must not be
        // touched here, as a worker may already be running it.
        OV_FREE(job);
        return -1;
    }
    return index;
}

class AsyncLoadTest : public ::testing::Test {
protected:
    // Makes the test's own thread the main thread but starts no workers. Each test calls Start
    // itself, after it has set the processor count or the clock it needs.
    void SetUp() override
    {
        LoadWinApiTable();
        ASSERT_EQ(InitAsyncLoad(platform::GetCurrentThreadId()), 0);
        probe_.mainThread = platform::GetCurrentThreadId();
    }
    // The gate is opened first, as jobs still waiting there, for instance after a failed
    // assertion, would keep the table from emptying and the workers from ending. The clock and
    // processor overrides outlive the fixture and are reset for the next test.
    void TearDown() override
    {
        probe_.Open();
        EXPECT_TRUE(WaitUntil([] { return GetAsyncJobCount() == 0; }));
        EXPECT_EQ(CloseAsyncLoadThreads(), 0);
        EXPECT_EQ(EndAsyncLoad(), 0);
        platform::TestUseManualClock(false);
        platform::TestSetProcessorCount(0);
    }
    void Start(int processors) { ASSERT_EQ(StartAsyncLoadThreads(processors), 0); }
    // Meant for a closed gate, where the number settles. With the gate open, running may pass the
    // wanted value between two polls.
    bool WaitRunning(int count)
    {
        return WaitUntil([this, count] { return probe_.Read(&Probe::running) == count; });
    }
    // done only grows, so count should be the total number of jobs that can finish. These tests
    // make no other call to serve requests while they wait, so the polling in WaitUntil has to do
    // it on the main thread.
    bool WaitDone(int count)
    {
        return WaitUntil([this, count] { return probe_.Read(&Probe::done) == count; });
    }

    Probe probe_;
};

class AllowedWorkersTest : public AsyncLoadTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

// The second number of each pair is one less than the processors but at least 1: 8 gives 7, and
// both 2 and 1 give 1. Ten jobs exceed the largest limit, so some are left queued in each case.
TEST_P(AllowedWorkersTest, RunAtOnceOneFewerThanProcessors)
{
    auto [processors, allowed] = GetParam();
    platform::TestSetProcessorCount(static_cast<platform::DWORD>(processors));
    Start(GetProcessorCount());
    EXPECT_EQ(GetAsyncAllowedWorkerCount(), allowed);

    for (int id = 0; id < 10; ++id) {
        ASSERT_GE(Queue(&probe_, id), 0);
    }
    ASSERT_TRUE(WaitRunning(allowed));
    // Give the pool every chance to start one too many.
    for (int i = 0; i < 20; ++i) {
        RunMainThreadRequests();
        platform::Sleep(2);
    }
    EXPECT_EQ(probe_.Read(&Probe::running), allowed);
    EXPECT_EQ(GetAsyncRunningWorkerCount(), allowed);
    // A running job keeps its slot, so the running and the waiting ones add up to all ten.
    EXPECT_EQ(GetAsyncJobCount(), 10);

    probe_.Open();
    ASSERT_TRUE(WaitDone(10));
    // Also covers the time after the gate opened, when workers finish and take the next job.
    EXPECT_EQ(probe_.Read(&Probe::mostRunning), allowed);
    EXPECT_TRUE(WaitUntil([] { return GetAsyncJobCount() == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Processors, AllowedWorkersTest,
                         ::testing::Values(std::pair{1, 1}, std::pair{2, 1}, std::pair{3, 2}, std::pair{8, 7}),
                         [](auto const& info) { return std::to_string(info.param.first) + "Processors"; });

// One worker makes the order of starts exact. Ids 1 to 5 land in slots 1 to 5. Three share the
// earliest time 1001 and go from the highest slot down: 5, 3, 2. Then come id 4 at 1003 and id 1
// at 1005.
TEST_F(AsyncLoadTest, OldestJobFirstAndTiesToTheHighestSlot)
{
    platform::TestUseManualClock(true);
    platform::TestSetClock(1000);
    Start(1);
    ASSERT_GE(Queue(&probe_, 0), 0);
    // Job 0 must hold the only worker before the rest are queued, or one of them could start
    // before the later ones are in the table.
    ASSERT_TRUE(WaitRunning(1));

    struct Queued {
        int time;
        int id;
    };
    // Queued behind the running job 0; the clock is set by hand.
    Queued const queued[] = {{1005, 1}, {1001, 2}, {1001, 3}, {1003, 4}, {1001, 5}};
    for (Queued const& q : queued) {
        platform::TestSetClock(static_cast<platform::DWORD>(q.time));
        ASSERT_GE(Queue(&probe_, q.id), 0);
    }
    probe_.Open();
    ASSERT_TRUE(WaitDone(6));
    EXPECT_EQ(probe_.Read(&Probe::order), (std::vector<int>{0, 5, 3, 2, 4, 1}));
    EXPECT_EQ(probe_.Read(&Probe::mostRunning), 1);
}

// Three answers are told apart: -2 for a job that is running and stays, 0 for a queued one that
// was removed, -1 when the slot is empty or out of range.
TEST_F(AsyncLoadTest, CancelRefusesARunningJobAndRemovesAQueuedOne)
{
    Start(1);
    int running = Queue(&probe_, 0);
    ASSERT_TRUE(WaitRunning(1));
    int queued = Queue(&probe_, 1);
    ASSERT_EQ(GetAsyncJobCount(), 2);

    EXPECT_EQ(CancelAsyncJob(running, 1), -2);
    EXPECT_EQ(CancelAsyncJob(queued, 1), 0);
    EXPECT_EQ(CancelAsyncJob(queued, 1), -1);
    EXPECT_EQ(CancelAsyncJob(12345, 1), -1);
    // This and the next call test the values just outside the valid slots, 0 to ASYNC_JOB_MAX - 1.
    EXPECT_EQ(CancelAsyncJob(-1, 0), -1);
    EXPECT_EQ(CancelAsyncJob(ASYNC_JOB_MAX, 0), -1);
    EXPECT_EQ(GetAsyncJobCount(), 1);

    probe_.Open();
    ASSERT_TRUE(WaitUntil([] { return GetAsyncJobCount() == 0; }));
    EXPECT_EQ(probe_.Read(&Probe::order), std::vector<int>{0});
}

// Slots are handed out at the end of the used part. With 0, 1 and 2 taken, cancelling 2 moves the
// end back to 2, so the next job gets 2. Cancelling 1 then leaves a hole while the end stays at 3,
// so the next gets 3.
TEST_F(AsyncLoadTest, SlotsFollowTheEndOfTheUsedPart)
{
    Start(1);
    EXPECT_EQ(Queue(&probe_, 0), 0);
    ASSERT_TRUE(WaitRunning(1));
    EXPECT_EQ(Queue(&probe_, 1), 1);
    EXPECT_EQ(Queue(&probe_, 2), 2);
    // Removing the last used slot moves the end back.
    EXPECT_EQ(CancelAsyncJob(2, 1), 0);
    EXPECT_EQ(Queue(&probe_, 3), 2);
    // A hole below the end is not reused while the end is below the limit.
    EXPECT_EQ(CancelAsyncJob(1, 1), 0);
    EXPECT_EQ(Queue(&probe_, 4), 3);

    probe_.Open();
    ASSERT_TRUE(WaitUntil([] { return GetAsyncJobCount() == 0; }));
    // Jobs 0, 3 and 4; the two cancelled ones never ran.
    EXPECT_EQ(probe_.Read(&Probe::done), 3);
    // After the last job is gone the next one starts at slot 0 again.
    EXPECT_EQ(Queue(&probe_, 5), 0);
}

// An int takes 4 bytes. Strings and byte blocks start with a 16-bit length, and a string also
// stores its closing zero. The entries begin at 0, 4, 10, 12, 15, 20 and 22, and the block ends at
// 26.
TEST(AsyncJobParameters, PackedAndUnpackedInOrder)
{
    unsigned char const bytes[] = {1, 2, 3};
    // Measuring with no block and packing give the same offsets.
    auto pack = [&](void* block) {
        int offset = 0;
        PackJobInt(block, &offset, 7);
        PackJobString(block, &offset, "abc");
        PackJobString(block, &offset, nullptr);
        PackJobString(block, &offset, "");
        PackJobBytes(block, &offset, bytes, sizeof bytes);
        PackJobBytes(block, &offset, nullptr, 0);
        PackJobInt(block, &offset, -1);
        return offset;
    };
    int size = pack(nullptr);
    EXPECT_EQ(size, 4 + (2 + 4) + 2 + (2 + 1) + (2 + 3) + 2 + 4);
    // Filled with a value other than zero, so a length byte that packing leaves unwritten does not
    // pass for a 0.
    std::vector<unsigned char> block(static_cast<std::size_t>(size), 0xEE);
    EXPECT_EQ(pack(block.data()), size);

    // The 16-bit lengths count themselves: a null string is 2, an empty one 3.
    struct Length {
        int at;
        int value;
    };
    Length const lengths[] = {{4, 6}, {10, 2}, {12, 3}, {15, 5}, {20, 2}};
    for (Length const& l : lengths) {
        // The low byte comes first: for "abc" the bytes 6 and 0 give 6.
        EXPECT_EQ(block[l.at] | block[l.at + 1] << 8, l.value) << "at " << l.at;
    }

    int offset = 0;
    EXPECT_EQ(UnpackJobInt(block.data(), &offset), 7);
    EXPECT_STREQ(UnpackJobString(block.data(), &offset), "abc");
    EXPECT_EQ(UnpackJobString(block.data(), &offset), nullptr);
    char const* empty = UnpackJobString(block.data(), &offset);
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    EXPECT_EQ(std::memcmp(UnpackJobBytes(block.data(), &offset), bytes, sizeof bytes), 0);
    // Called only to move the offset past the empty block; without it the last int would be read
    // from the wrong place.
    UnpackJobBytes(block.data(), &offset);
    EXPECT_EQ(UnpackJobInt(block.data(), &offset), -1);
    EXPECT_EQ(offset, size);
}

// The length field holds at most 65535, which includes its own 2 bytes and the closing zero, so
// 65532 characters remain. Measuring must cut at the same point as packing; the 99 behind the text
// shows that it does.
TEST(AsyncJobParameters, OverlongTextIsCutAndTheBlockStaysInStep)
{
    std::string text(70000, 'x');
    int size = 0;
    PackJobString(nullptr, &size, text.c_str());
    PackJobInt(nullptr, &size, 99);
    EXPECT_EQ(size, 0xFFFF + 4);
    std::vector<unsigned char> block(static_cast<std::size_t>(size));
    int offset = 0;
    PackJobString(block.data(), &offset, text.c_str());
    PackJobInt(block.data(), &offset, 99);
    EXPECT_EQ(offset, size);

    offset = 0;
    char const* cut = UnpackJobString(block.data(), &offset);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(std::strlen(cut), 0xFFFFu - 3);
    EXPECT_EQ(UnpackJobInt(block.data(), &offset), 99);
}

TEST(AsyncJobParameters, JobWithoutMemoryIsLogged)
{
    vun2test::LogCapture log;
    platform::TestFailHeap(1);
    ASYNC_LOAD_JOB* job = NewAsyncJob(100);
    // Switched off before anything is checked, as the checks and the log text may need memory
    // themselves.
    platform::TestFailHeap(0);
    EXPECT_EQ(job, nullptr);
    char expected[128];
    std::snprintf(expected, sizeof expected, "非同期読み込みデータを格納するメモリ領域 %dByte の確保に失敗しました",
                  static_cast<int>(offsetof(ASYNC_LOAD_JOB, parameters)) + 100);
    EXPECT_TRUE(log.Contains(expected)) << log.DebugText();
}

TEST_F(AsyncLoadTest, WorkersHandRequestsToTheMainThread)
{
    Start(4);
    for (int id = 1; id <= 5; ++id) {
        ASSERT_GE(Queue(&probe_, id, RequestingJob), 0);
    }
    probe_.Open();
    ASSERT_TRUE(WaitDone(5));
    EXPECT_EQ(probe_.Read(&Probe::requestThread), probe_.mainThread);
    // Pairs of refusal and answer, one per job. Which job comes first depends on the workers, so
    // the answers are sorted before comparing.
    std::vector<int> results = probe_.Read(&Probe::results);
    ASSERT_EQ(results.size(), 10u);
    std::vector<int> answers;
    for (std::size_t i = 0; i < results.size(); i += 2) {
        EXPECT_EQ(results[i], -1) << "a worker ran the main thread's requests";
        answers.push_back(results[i + 1]);
    }
    std::sort(answers.begin(), answers.end());
    EXPECT_EQ(answers, (std::vector<int>{1001, 1002, 1003, 1004, 1005}));
    // With nothing left to serve, the main thread gets 0, unlike the -1 a worker gets.
    EXPECT_EQ(RunMainThreadRequests(), 0);
}

TEST_F(AsyncLoadTest, DeleteWaitsForARunningLoadAndCancelsAQueuedOne)
{
    constexpr int type = 26;
    ASSERT_EQ(CreateHandleTable(type, sizeof(HANDLE_HEADER) + 16, 8, nullptr, nullptr, "読み込み"), 0);
    Start(1);

    RESOURCE_HANDLE loading = NewHandle(type, -1);
    probe_.handle = loading;
    int index = Queue(&probe_, 0, LoadingJob);
    ASSERT_GE(index, 0);
    // The count is added after queueing, which works only because the closed gate keeps the job
    // from dropping it first.
    ASSERT_EQ(AddHandleLoadCount(loading, index), 0);
    ASSERT_TRUE(WaitRunning(1));

    // Queued behind it: deleting cancels the job without waiting.
    RESOURCE_HANDLE queued = NewHandle(type, -1);
    int queuedIndex = Queue(&probe_, 1);
    ASSERT_EQ(AddHandleLoadCount(queued, queuedIndex), 0);
    EXPECT_EQ(DeleteHandle(queued), 0);
    EXPECT_EQ(GetAsyncJobCount(), 1);

    // The running load is let go once the delete has started waiting; the
    // delete serves the load's request to the main thread meanwhile.
    std::int32_t deleted = 0;
    // The delete sets this variable to -1 when it starts waiting, which is the signal the opener
    // looks for.
    SetHandleDeleteNotify(loading, &deleted);
    // DeleteHandle blocks the main thread until the load ends, so another thread has to open the
    // gate.
    std::thread opener([this, &deleted] {
        WaitUntil([&deleted] { return std::atomic_ref<std::int32_t>(deleted).load() == -1; });
        probe_.Open();
    });
    EXPECT_EQ(DeleteHandle(loading), 0);
    opener.join();
    EXPECT_TRUE(WaitDone(1));
    EXPECT_EQ(probe_.Read(&Probe::requestThread), probe_.mainThread);
    EXPECT_EQ(GetHandleRecord(loading), nullptr);
    // The job of the cancelled handle never started.
    EXPECT_EQ(probe_.Read(&Probe::order), std::vector<int>{0});
    EXPECT_EQ(DestroyHandleTable(type), 0);
}

TEST_F(AsyncLoadTest, DeleteWaitingForALoadThatDeletesItsOwnHandle)
{
    constexpr int type = 28;
    ASSERT_EQ(CreateHandleTable(type, sizeof(HANDLE_HEADER) + 16, 8, nullptr, nullptr, "失敗"), 0);
    Start(1);
    // The waiting delete must never look at the record once the loader has
    // freed it; several rounds, as the moment of the free varies.
    for (int round = 0; round < 20; ++round) {
        // A new probe brings a closed gate for each round. It lives on the stack, so the round
        // must not end before the job is finished with it; the waits below see to that.
        Probe probe;
        probe.handle = NewHandle(type, -1);
        int index = Queue(&probe, round, FailingJob);
        ASSERT_GE(index, 0);
        ASSERT_EQ(AddHandleLoadCount(probe.handle, index), 0);
        ASSERT_TRUE(WaitUntil([&probe] { return probe.Read(&Probe::running) == 1; }));

        std::int32_t deleted = 0;
        SetHandleDeleteNotify(probe.handle, &deleted);
        std::thread opener([&probe, &deleted] {
            WaitUntil([&deleted] { return std::atomic_ref<std::int32_t>(deleted).load() == -1; });
            probe.Open();
        });
        // Succeeds even though the loader deletes the same handle while this call waits.
        EXPECT_EQ(DeleteHandle(probe.handle), 0);
        opener.join();
        EXPECT_TRUE(WaitUntil([&probe] { return probe.Read(&Probe::done) == 1; }));
        EXPECT_TRUE(WaitUntil([] { return GetAsyncJobCount() == 0; }));
        EXPECT_EQ(GetHandleRecord(probe.handle), nullptr);
    }
    EXPECT_EQ(DestroyHandleTable(type), 0);
}

TEST_F(AsyncLoadTest, AJobThatRunsAtOnceFindsItsHandleLoading)
{
    constexpr int type = 29;
    ASSERT_EQ(CreateHandleTable(type, sizeof(HANDLE_HEADER) + 16, 8, nullptr, nullptr, "即時"), 0);
    Start(4);
    // An idle worker often takes the job before queueing returns; a failing
    // job then deletes its handle, which must already count the load.
    for (int round = 0; round < 200; ++round) {
        Probe probe;
        // Opened in advance, so the job does not pause between being taken and failing.
        probe.Open();
        probe.handle = NewHandle(type, -1);
        // Queues the job and counts the load in one call. The closed gate that lets other tests
        // add the count afterwards is missing here.
        ASSERT_EQ(QueueHandleLoadJob(NewProbeJob(&probe, round, FailingAtOnceJob), probe.handle), 0);
        ASSERT_TRUE(WaitUntil([&probe] { return probe.Read(&Probe::done) == 1; }));
        EXPECT_EQ(probe.Read(&Probe::results), std::vector<int>{1}) << "round " << round;
        EXPECT_TRUE(WaitUntil([] { return GetAsyncJobCount() == 0; }));
        EXPECT_EQ(GetHandleRecord(probe.handle), nullptr);
    }
    EXPECT_EQ(DestroyHandleTable(type), 0);
}

TEST_F(AsyncLoadTest, ShutDownEndsAllWorkersWithNoJobEverQueued)
{
    Start(4);
    EXPECT_EQ(GetAsyncRunningWorkerCount(), 0);
    EXPECT_EQ(CloseAsyncLoadThreads(), 0);
    // All workers of the pool are counted, whatever processor number was given to Start. TearDown
    // closes the threads once more, which has to succeed too.
    EXPECT_EQ(GetAsyncEndedWorkerCount(), ASYNC_WORKER_COUNT);
    EXPECT_EQ(GetAsyncRunningWorkerCount(), 0);
}

// Before initialising, ending, serving and cancelling are refused with -1. So are a second
// initialisation and a null job afterwards.
TEST(AsyncLoadLifeCycle, InitialiseOnceAndRefuseWhenNotStarted)
{
    LoadWinApiTable();
    EXPECT_EQ(EndAsyncLoad(), -1);
    EXPECT_EQ(RunMainThreadRequests(), -1);
    EXPECT_EQ(CancelAsyncJob(0, 0), -1);
    ASSERT_EQ(InitAsyncLoad(platform::GetCurrentThreadId()), 0);
    EXPECT_EQ(InitAsyncLoad(platform::GetCurrentThreadId()), -1);
    EXPECT_EQ(QueueAsyncJob(nullptr), -1);
    EXPECT_EQ(EndAsyncLoad(), 0);
}

TEST(AsyncLoadLifeCycle, ThreadCreationFailureIsReported)
{
    LoadWinApiTable();
    ASSERT_EQ(InitAsyncLoad(platform::GetCurrentThreadId()), 0);
    platform::TestFailThreadCreation(1);
    EXPECT_EQ(StartAsyncLoadThreads(4), -1);
    platform::TestFailThreadCreation(0);
    // After a failed start, closing and ending must still work, so the next test can initialise
    // again.
    EXPECT_EQ(CloseAsyncLoadThreads(), 0);
    EXPECT_EQ(GetAsyncRunningWorkerCount(), 0);
    EXPECT_EQ(EndAsyncLoad(), 0);
}

// ---------------------------------------------------------------- fatal stops

// In the child of a death test: reports on stderr which thread wrote the
// stop's message to the log, and ends with 0 when no stop came.
struct FatalWatch {
    explicit FatalWatch(char const* message) : message_(message)
    {
        mainThread_ = platform::GetCurrentThreadId();
        // The sink keeps a pointer to this object and reads its members, so the watch has to live
        // until the child ends, and the message must outlive it; the tests pass literals.
        platform::SetDebugOutputSink([this](char const* text) {
            if (std::strstr(text, message_) != nullptr) {
                std::fputs(platform::GetCurrentThreadId() == mainThread_ ? "stop on the main thread\n"
                                                                         : "stop on another thread\n",
                           stderr);
            }
        });
        InitAsyncLoad(mainThread_);
    }
    [[noreturn]] void ServeUntilStopped()
    {
        // The condition never holds, so this ends only by time-out or by the stop itself, which
        // the main thread carries out while polling.
        WaitUntil([] { return false; }, 20000);
        std::fputs("no stop\n", stderr);
        // Leaves without running destructors. Status 0 differs from the 255 the tests expect, so a
        // missing stop fails the test.
        std::_Exit(0);
    }
    vun2test::LogCapture log_;
    char const* message_;
    std::uint32_t mainThread_;
};

// This job takes one slot, so the last round of the loop finds no room. With a single worker, busy
// here, none of the added jobs can run and free a slot.
void FloodTableJob(ASYNC_LOAD_JOB*)
{
    // The table holds this job; fill it and ask for one more.
    for (int i = 0; i < ASYNC_JOB_MAX; ++i) {
        ASYNC_LOAD_JOB* job = NewAsyncJob(0);
        job->callback = [](ASYNC_LOAD_JOB*) {};
        QueueAsyncJob(job);
    }
}

// Gives the request a real function, so the calling thread is the only thing wrong with it.
int Unanswered(ASYNC_MAIN_REQUEST*) { return 0; }

// The children end without their clean-up: a scratch folder of the parent's
// own makes the folder of scratch folders, which the children share and the
// parent removes.
class AsyncLoadDeathTest : public ::testing::Test {
    vun2test::ScratchDirectory parentFolder_{"vun2-death", false};
};

TEST_F(AsyncLoadDeathTest, FullJobTableOnAWorkerStopsOnTheMainThread)
{
    // The child then runs the test program afresh instead of going on in a forked copy, which
    // matters with threads about.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            FatalWatch watch("非同期読み込みデータの数が許容量を越えました終了します");
            constexpr int type = 27;
            CreateHandleTable(type, sizeof(HANDLE_HEADER), 4, nullptr, nullptr, "満杯");
            RESOURCE_HANDLE handle = NewHandle(type, -1);
            StartAsyncLoadThreads(1);
            ASYNC_LOAD_JOB* job = NewAsyncJob(0);
            job->callback = FloodTableJob;
            int index = -1;
            QueueAsyncJob(job, &index);
            AddHandleLoadCount(handle, index);
            // The worker has parked without stopping anything; its load will
            // never end, so deleting its handle must not wait for it.
            for (int i = 0; i < 20000 && IsAsyncJobAbandoned(index) == 0; ++i) {
                // Plain sleeping, not WaitUntil: polling would carry out the stop at once, before
                // the two lines below are written, and the expected text has them first.
                platform::Sleep(1);
            }
            std::fputs(IsAsyncJobAbandoned(index) != 0 ? "abandoned\n" : "still running\n", stderr);
            std::fputs(DeleteHandle(handle) == 0 ? "deleted\n" : "not deleted\n", stderr);
            watch.ServeUntilStopped();
        },
        ::testing::ExitedWithCode(255), "^abandoned\ndeleted\nstop on the main thread\n$");
}

TEST_F(AsyncLoadDeathTest, RequestFromOutsideThePoolStopsOnTheMainThread)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            FatalWatch watch("非同期読み込みスレッド以外からメインスレッドへの処理依頼が行われました");
            StartAsyncLoadThreads(2);
            std::thread([] {
                // This thread must stay inside the request for good. The pattern covers the whole
                // of stderr, so the line after the call would fail the test.
                ASYNC_MAIN_REQUEST request{};
                request.function = Unanswered;
                RequestOnMainThread(&request);
                std::fputs("the requester went on\n", stderr);
            }).detach();
            watch.ServeUntilStopped();
        },
        ::testing::ExitedWithCode(255), "^stop on the main thread\n$");
    // Asked on the main thread itself, the stop is immediate.
    EXPECT_EXIT(
        {
            FatalWatch watch("非同期読み込みスレッド以外からメインスレッドへの処理依頼が行われました");
            ASYNC_MAIN_REQUEST request{};
            request.function = Unanswered;
            RequestOnMainThread(&request);
            std::fputs("the requester went on\n", stderr);
        },
        ::testing::ExitedWithCode(255), "^stop on the main thread\n$");
}

}  // namespace
