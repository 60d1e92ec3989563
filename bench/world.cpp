// The game world's start-up work: loading every table of the demo data set
// from data.dat (goal: under 50 ms) against reading the same lines through
// the file-read handles alone; and generating 250 floors of size 99 (goal:
// under 100 ms) against drawing the same number of random words alone.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "OvArchive_.h"
#include "OvFile.h"
#include "OvHandle.h"
#include "OvRandom.h"
#include "OvString.h"
#include "ScratchDirectory.h"
#include "TableReader.h"
#include "WorldTables.h"

namespace {

using namespace ovkit;

char const* const TableFiles[] = {
    "character.txt", "stage.txt", "stagedetail.txt", "stagemap.txt", "dungeon.txt", "party.txt", "quest.txt",
    "unitseal.txt", "unitsetting.txt", "unitskill.txt", "unitskilltarget.txt", "unitskilleffect.txt",
    "unitsweets.txt", "unit_VUN.txt", "unit_VUN_enemyparty.txt", "unitweapon_kb.txt", "unitweapon.txt",
    "unitweapon_material.txt", "event.txt", "font.txt", "imagenumber.txt", "image.txt", "imageobject.txt",
    "imagemaptipset.txt", "imageicon.txt", "imagemaptile.txt",
};

struct Fixture {
    std::string folder;

    Fixture()
    {
        char pattern[] = "/tmp/vun2-bench-world-XXXXXX";
        folder = ::mkdtemp(pattern);
        std::filesystem::copy_file(std::filesystem::path(VUN2_DEMO_DIR) / "data.dat", folder + "/data.dat");
        if (::chdir(folder.c_str()) != 0) {
            std::abort();
        }
        SetCharSet(CHARSET_SHIFTJIS);
        StoreArchiveExtension("dat");
        StoreArchiveKey(VUN2_ARCHIVE_KEY);
        StartArchiveSystem();
        InitializeFileHandles();
    }
    ~Fixture() { std::system(("rm -rf '" + folder + "'").c_str()); }
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

void BM_LoadAllTables(benchmark::State& state)
{
    Shared();
    auto world = std::make_unique<WorldTables>();
    for (auto _ : state) {
        benchmark::DoNotOptimize(world->load());
    }
}
BENCHMARK(BM_LoadAllTables)->Unit(benchmark::kMillisecond);

// The peer: the same lines through the same handles, neither split nor stored.
void BM_ReadAllTableLines(benchmark::State& state)
{
    Shared();
    char buffer[TableFile::LineBufferSize];
    for (auto _ : state) {
        int lines = 0;
        for (char const* name : TableFiles) {
            RESOURCE_HANDLE const handle = OpenFileHandle((std::string("data\\event\\") + name).c_str(), 0);
            while (IsFileHandleAtEnd(handle) == 0 && ReadFileHandleLine(buffer, sizeof buffer, handle) >= 0) {
                ++lines;
            }
            CloseResourceHandle(handle);
        }
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_ReadAllTableLines)->Unit(benchmark::kMillisecond);

std::unique_ptr<DungeonTable> DeepestFloors()
{
    auto table = std::make_unique<DungeonTable>();
    for (int k = 0; k < DungeonTable::FloorCount; ++k) {
        table->floors[k].used = 1;
        table->floors[k].size = 99;
    }
    return table;
}

void BM_GenerateMaps(benchmark::State& state)
{
    auto table = DeepestFloors();
    SeedRandom(20);
    for (auto _ : state) {
        table->generateMaps();
    }
}
BENCHMARK(BM_GenerateMaps)->Unit(benchmark::kMillisecond);

// The peer: as many random draws as one generation makes, and nothing else.
void BM_GenerateMapsDrawsOnly(benchmark::State& state)
{
    auto table = DeepestFloors();
    // Counted by replay: the generation's draws are the words of the seed
    // before the two words that follow them.
    SeedRandom(20);
    table->generateMaps();
    std::uint32_t const next1 = NextRandomWord();
    std::uint32_t const next2 = NextRandomWord();
    SeedRandom(20);
    std::uint64_t draws = 0;
    for (std::uint32_t previous = NextRandomWord(), word = NextRandomWord(); previous != next1 || word != next2;
         previous = word, word = NextRandomWord()) {
        ++draws;
    }
    for (auto _ : state) {
        std::uint32_t sum = 0;
        for (std::uint64_t i = 0; i < draws; ++i) {
            sum += static_cast<std::uint32_t>(RandomUpTo(100));
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["draws"] = static_cast<double>(draws);
}
BENCHMARK(BM_GenerateMapsDrawsOnly)->Unit(benchmark::kMillisecond);

}  // namespace
