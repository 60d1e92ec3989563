// File reading speed: a large file through a file-read handle, from a plain
// folder and stored in an archive (goal: at least 0.8x of plain); LZ decoding
// of the archive format against zlib's inflate of the same content (goal: faster).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "OvArchive_.h"
#include "OvFile.h"
#include "OvHandle.h"
#include "OvString.h"
#include "OvaWriter.h"
#include "ScratchDirectory.h"

namespace {

using namespace ovkit;

constexpr std::size_t FileSize = 64u << 20;
constexpr std::size_t LzSize = 8u << 20;
constexpr char Key[] = "BenchKeyString";

// Text-like content: words from a small vocabulary with numbers between them.
std::vector<std::uint8_t> Content(std::size_t size)
{
    static char const* const words[] = {"guild ", "party ", "dungeon ", "floor ", "battle ", "item ", "\x83\x8D\x83\x4F ",
                                        "skill\t", "quest\r\n", "member ", "level ", "material "};
    std::vector<std::uint8_t> data;
    data.reserve(size);
    std::uint32_t state = 12345;
    while (data.size() < size) {
        state = state * 1103515245u + 12345u;
        char const* word = words[(state >> 16) % 12];
        data.insert(data.end(), word, word + std::strlen(word));
        if ((state >> 8) % 3 == 0) {
            std::string const number = std::to_string((state >> 4) % 100000) + "\t";
            data.insert(data.end(), number.begin(), number.end());
        }
    }
    data.resize(size);
    return data;
}

struct Fixture {
    vun2test::ScratchDirectory scratch{"vun2-bench-files", true};
    std::string const& folder = scratch.Path();
    std::vector<std::uint8_t> lzSource;
    std::vector<std::uint8_t> lzBlock;
    std::vector<std::uint8_t> zlibBlock;

    Fixture()
    {
        std::vector<std::uint8_t> const big = Content(FileSize);
        std::system("mkdir -p plain");
        ova::WriteFile(folder + "/plain/big.bin", big);
        ova::Entry root;
        root.directory = true;
        ova::Entry file;
        file.name = "big.bin";
        file.data = big;
        root.children.push_back(file);
        ova::Options options;
        options.keyString = Key;
        options.alignment = 4096;
        ova::WriteFile(folder + "/pack.dat", ova::Build(root, options));
        SetCharSet(CHARSET_SHIFTJIS);
        StoreArchiveExtension("dat");
        StoreArchiveKey(Key);
        StartArchiveSystem();
        InitializeFileHandles();

        lzSource = Content(LzSize);
        lzBlock = ova::CompressLZ(lzSource.data(), lzSource.size());
        uLongf zlibSize = compressBound(static_cast<uLong>(lzSource.size()));
        zlibBlock.resize(zlibSize);
        compress2(zlibBlock.data(), &zlibSize, lzSource.data(), static_cast<uLong>(lzSource.size()), 6);
        zlibBlock.resize(zlibSize);
    }
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

void ReadThroughHandle(benchmark::State& state, char const* path)
{
    Shared();
    std::vector<char> buffer(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        RESOURCE_HANDLE const handle = OpenFileHandle(path, 0);
        auto* record = GetRecordOf<FILE_HANDLE_RECORD>(handle, HANDLE_TYPE_FILE);
        if (record == nullptr) {
            state.SkipWithError("open failed");
            return;
        }
        std::size_t total = 0;
        while (std::size_t const got = StreamRead(buffer.data(), 1, buffer.size(), record->stream)) {
            total += got;
        }
        benchmark::DoNotOptimize(total);
        CloseResourceHandle(handle);
        if (total != FileSize) {
            state.SkipWithError("short read");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(FileSize));
}

void BM_FileHandlePlain(benchmark::State& state) { ReadThroughHandle(state, "plain\\big.bin"); }
void BM_FileHandleArchiveStored(benchmark::State& state) { ReadThroughHandle(state, "pack\\big.bin"); }
BENCHMARK(BM_FileHandlePlain)->Arg(65536)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileHandleArchiveStored)->Arg(65536)->Arg(4096)->Unit(benchmark::kMillisecond);

void BM_ArchiveLZDecode(benchmark::State& state)
{
    Fixture& f = Shared();
    std::vector<std::uint8_t> output(f.lzSource.size());
    for (auto _ : state) {
        std::int64_t const n = DecodeArchiveLZBounded(f.lzBlock.data(), f.lzBlock.size(), output.data(), output.size());
        if (n != static_cast<std::int64_t>(LzSize)) {
            state.SkipWithError("decode failed");
            return;
        }
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(LzSize));
    state.counters["ratio"] = static_cast<double>(f.lzBlock.size()) / static_cast<double>(LzSize);
}
BENCHMARK(BM_ArchiveLZDecode)->Unit(benchmark::kMillisecond);

void BM_ZlibInflate(benchmark::State& state)
{
    Fixture& f = Shared();
    std::vector<std::uint8_t> output(f.lzSource.size());
    for (auto _ : state) {
        uLongf size = static_cast<uLongf>(output.size());
        if (uncompress(output.data(), &size, f.zlibBlock.data(), static_cast<uLong>(f.zlibBlock.size())) != Z_OK ||
            size != LzSize) {
            state.SkipWithError("inflate failed");
            return;
        }
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(LzSize));
    state.counters["ratio"] = static_cast<double>(f.zlibBlock.size()) / static_cast<double>(LzSize);
}
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);

}  // namespace
