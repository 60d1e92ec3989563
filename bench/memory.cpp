// Tracked allocation against the C library's malloc and free, for the small
// blocks the engine makes most often.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "OvMemory.h"

namespace {

void TrackedAllocFree(benchmark::State& state)
{
    int const size = static_cast<int>(state.range(0));
    for (auto _ : state) {
        void* block = ovkit::TrackedAlloc(size, __FILE__, __LINE__);
        benchmark::DoNotOptimize(block);
        ovkit::TrackedFree(block);
    }
}

void MallocFree(benchmark::State& state)
{
    auto const size = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        void* block = std::malloc(size);
        benchmark::DoNotOptimize(block);
        std::free(block);
    }
}

// Several live blocks: each step frees the oldest of 16 and allocates anew,
// so the list always has neighbours to re-link.
constexpr int liveBlocks = 16;

void TrackedLiveBlocks(benchmark::State& state)
{
    int const size = static_cast<int>(state.range(0));
    void* blocks[liveBlocks];
    for (auto& block : blocks) {
        block = ovkit::TrackedAlloc(size, __FILE__, __LINE__);
    }
    int next = 0;
    for (auto _ : state) {
        ovkit::TrackedFree(blocks[next]);
        blocks[next] = ovkit::TrackedAlloc(size, __FILE__, __LINE__);
        benchmark::DoNotOptimize(blocks[next]);
        next = (next + 1) % liveBlocks;
    }
    for (auto* block : blocks) {
        ovkit::TrackedFree(block);
    }
}

void MallocLiveBlocks(benchmark::State& state)
{
    auto const size = static_cast<std::size_t>(state.range(0));
    void* blocks[liveBlocks];
    for (auto& block : blocks) {
        block = std::malloc(size);
    }
    int next = 0;
    for (auto _ : state) {
        std::free(blocks[next]);
        blocks[next] = std::malloc(size);
        benchmark::DoNotOptimize(blocks[next]);
        next = (next + 1) % liveBlocks;
    }
    for (auto* block : blocks) {
        std::free(block);
    }
}

}  // namespace

BENCHMARK(TrackedAllocFree)->Arg(16)->Arg(64)->Arg(256);
BENCHMARK(MallocFree)->Arg(16)->Arg(64)->Arg(256);
BENCHMARK(TrackedLiveBlocks)->Arg(16)->Arg(64)->Arg(256);
BENCHMARK(MallocLiveBlocks)->Arg(16)->Arg(64)->Arg(256);
