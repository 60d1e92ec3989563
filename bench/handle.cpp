// Handle look-ups and handle creation against the obvious peers in the same
// run: a hash map from id to record, and a bare allocate/free pair.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "OvHandle.h"
#include "OvThread.h"

namespace {

using namespace ovkit;

constexpr int BenchType = 30;  // never registered by the engine
// Must stay a power of two: the look-up loops wrap their index with & (Live - 1), so after 4095
// comes 4096 & 4095 = 0.
constexpr int Live = 4096;

struct BenchRecord {
    HANDLE_HEADER header;
    int payload[32];
};

// Creates the handle table and fills it with Live handles, then destroys it at scope end. Each
// instance uses the same BenchType, so two must not be alive at once.
struct Table {
    Table()
    {
        LoadWinApiTable();
        CreateHandleTable(BenchType, sizeof(BenchRecord), 32768, nullptr, nullptr, "bench");
        for (int i = 0; i < Live; ++i) {
            handles.push_back(NewHandle(BenchType, -1));
        }
    }
    ~Table() { DestroyHandleTable(BenchType); }
    std::vector<RESOURCE_HANDLE> handles;
};

void BM_GetHandleRecord(benchmark::State& state)
{
    Table table;
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(GetHandleRecord(table.handles[i]));
        i = (i + 1) & (Live - 1);
    }
}
BENCHMARK(BM_GetHandleRecord);

void BM_PeerUnorderedMapLookup(benchmark::State& state)
{
    std::unordered_map<int, BenchRecord*> map;
    // Sized once up front: the map keeps pointers into this vector, and growing it would leave
    // them dangling.
    std::vector<BenchRecord> records(Live);
    std::vector<int> ids;
    for (int i = 0; i < Live; ++i) {
        // Consecutive ids, 0x50010000 to 0x50010FFF, each inserted once, so every look-up below is
        // a hit.
        ids.push_back(0x50010000 + i);
        map.emplace(ids.back(), &records[static_cast<std::size_t>(i)]);
    }
    std::size_t i = 0;
    for (auto _ : state) {
        auto found = map.find(ids[i]);
        benchmark::DoNotOptimize(found != map.end() ? found->second : nullptr);
        i = (i + 1) & (Live - 1);
    }
}
BENCHMARK(BM_PeerUnorderedMapLookup);

void BM_NewAndDeleteHandle(benchmark::State& state)
{
    // Keeps Live handles open throughout, so creation is timed in a populated table.
    Table table;
    for (auto _ : state) {
        RESOURCE_HANDLE handle = NewHandle(BenchType, -1);
        benchmark::DoNotOptimize(handle);
        // Deleting within the iteration keeps the number of live handles constant however long the
        // loop runs.
        DeleteHandle(handle);
    }
}
BENCHMARK(BM_NewAndDeleteHandle);

void BM_PeerCallocAndFree(benchmark::State& state)
{
    for (auto _ : state) {
        void* block = std::calloc(1, sizeof(BenchRecord));
        // Makes the pointer escape, so the compiler cannot drop the allocate/free pair.
        benchmark::DoNotOptimize(block);
        std::free(block);
    }
}
BENCHMARK(BM_PeerCallocAndFree);

}  // namespace
