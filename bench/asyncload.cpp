// One job from queueing to its end on a worker, against starting a thread of
// the standard library for the same work, in the same run.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "Kernel/Kernel.h"
#include "OvASyncLoad.h"
#include "OvThread.h"

namespace {

using namespace ovkit;

std::atomic<int> finished{0};

void CountJob(ASYNC_LOAD_JOB*) { finished.fetch_add(1, std::memory_order_release); }

void BM_QueueJobAndWaitForIt(benchmark::State& state)
{
    LoadWinApiTable();
    InitAsyncLoad(platform::GetCurrentThreadId());
    StartAsyncLoadThreads(static_cast<int>(state.range(0)));
    int expected = finished.load();
    for (auto _ : state) {
        ASYNC_LOAD_JOB* job = NewAsyncJob(0);
        job->callback = CountJob;
        QueueAsyncJob(job);
        ++expected;
        while (finished.load(std::memory_order_acquire) != expected) {
        }
    }
    while (GetAsyncJobCount() != 0) {
    }
    CloseAsyncLoadThreads();
    EndAsyncLoad();
}
BENCHMARK(BM_QueueJobAndWaitForIt)->ArgName("processors")->Arg(2)->Arg(8)->UseRealTime();

void BM_PeerStdThreadPerJob(benchmark::State& state)
{
    for (auto _ : state) {
        std::thread([] { finished.fetch_add(1, std::memory_order_release); }).join();
    }
}
BENCHMARK(BM_PeerStdThreadPerJob)->UseRealTime();

}  // namespace
