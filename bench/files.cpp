// File reading speed: a large file through a file-read handle, from a plain
// folder and stored in an archive (goal: at least 0.8x of plain); LZ decoding
// of the archive format against zlib's inflate of the same content (goal: faster);
// opening a file 6 folders deep among 700 entries by the path the archive set
// hands down (all in upper case) and as spelled, against POSIX open.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Kernel/Kernel.h"
#include "Kernel/KernelTestHooks.h"
#include "OvArchive_.h"
#include "OvFile.h"
#include "OvHandle.h"
#include "OvString.h"
#include "OvaWriter.h"
#include "ScratchDirectory.h"

namespace {

using namespace ovkit;

// 64 MiB, or 67,108,864 bytes. ReadThroughHandle compares the bytes it got with this figure, so
// the plain file and the archive entry must both hold exactly this much.
constexpr std::size_t FileSize = 64u << 20;
constexpr std::size_t LzSize = 8u << 20;
// Goes both to the archive writer and to StoreArchiveKey; the two must agree for the engine to
// read the pack.
constexpr char Key[] = "BenchKeyString";

// Text-like content: words from a small vocabulary with numbers between them.
std::vector<std::uint8_t> Content(std::size_t size)
{
    // The vocabulary has 12 entries, and the modulus that picks a word below must change with it.
    // Repeated words give the LZ coder and zlib matches to find.
    static char const* const words[] = {"guild ", "party ", "dungeon ", "floor ", "battle ", "item ", "\x83\x8D\x83\x4F ",
                                        "skill\t", "quest\r\n", "member ", "level ", "material "};
    std::vector<std::uint8_t> data;
    data.reserve(size);
    // A fixed seed gives the same bytes on every run, so timings and ratios can be compared
    // between runs.
    std::uint32_t state = 12345;
    while (data.size() < size) {
        // Unsigned 32-bit arithmetic wraps, which is the generator's modulus. The first step turns
        // 12345 into 3554416254: bits from 16 up give 54236, and 54236 % 12 = 8 picks "quest\r\n";
        // bits from 8 up give 13884438, divisible by 3, so a number follows, 222151015 % 100000 =
        // 51015.
        state = state * 1103515245u + 12345u;
        char const* word = words[(state >> 16) % 12];
        data.insert(data.end(), word, word + std::strlen(word));
        if ((state >> 8) % 3 == 0) {
            std::string const number = std::to_string((state >> 4) % 100000) + "\t";
            data.insert(data.end(), number.begin(), number.end());
        }
    }
    // The last word or number may run past the requested size; cutting it here makes the length
    // exact, as the benchmarks' length checks need.
    data.resize(size);
    return data;
}

struct Fixture {
    // Must stay declared before folder: members are initialised in declaration order, and folder
    // is taken from scratch.Path().
    vun2test::ScratchDirectory scratch{"vun2-bench-files", true};
    std::string const& folder = scratch.Path();
    std::vector<std::uint8_t> lzSource;
    std::vector<std::uint8_t> lzBlock;
    std::vector<std::uint8_t> zlibBlock;

    Fixture()
    {
        std::vector<std::uint8_t> const big = Content(FileSize);
        // Made relative to the working directory, while the write below uses the scratch path. The
        // two name the same place only while the scratch folder is the working directory, which
        // the relative paths of the read benchmarks rely on too.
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
        // compressBound gives the worst-case size for the buffer. compress2 then overwrites
        // zlibSize with the size really used, and the second resize trims the block to it, so that
        // the inflate input and the ratio count no padding.
        uLongf zlibSize = compressBound(static_cast<uLong>(lzSource.size()));
        zlibBlock.resize(zlibSize);
        compress2(zlibBlock.data(), &zlibSize, lzSource.data(), static_cast<uLong>(lzSource.size()), 6);
        zlibBlock.resize(zlibSize);
    }
};

// Built on the first call and kept until exit, so the costly setup runs once for all benchmarks
// that use it.
Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

void ReadThroughHandle(benchmark::State& state, char const* path)
{
    // Called for its side effect alone: the files and the archive system must be ready before the
    // timed loop starts.
    Shared();
    std::vector<char> buffer(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // Opening and closing lie inside the timed loop, so each iteration reads the file from its
        // start and its time includes both.
        RESOURCE_HANDLE const handle = OpenFileHandle(path, 0);
        auto* record = GetRecordOf<FILE_HANDLE_RECORD>(handle, HANDLE_TYPE_FILE);
        if (record == nullptr) {
            state.SkipWithError("open failed");
            return;
        }
        std::size_t total = 0;
        // With an element size of 1 the result is a byte count, and 0 ends the loop. A 65536-byte
        // buffer takes 1,024 full reads for the file, a 4096-byte one 16,384.
        while (std::size_t const got = StreamRead(buffer.data(), 1, buffer.size(), record->stream)) {
            total += got;
        }
        benchmark::DoNotOptimize(total);
        // Closed before the length check, so that the early return below leaves no handle open.
        CloseResourceHandle(handle);
        if (total != FileSize) {
            state.SkipWithError("short read");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(FileSize));
}

void BM_FileHandlePlain(benchmark::State& state) { ReadThroughHandle(state, "plain\\big.bin"); }
// The archive is addressed as if it were a folder: pack.dat appears as "pack", with the entry's
// name after it.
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
    // Counts decoded bytes, not compressed ones, as the zlib benchmark does, so the two
    // throughputs compare directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(LzSize));
    // Compressed size over source size, so smaller is tighter: a 2 MiB block would give 0.25.
    state.counters["ratio"] = static_cast<double>(f.lzBlock.size()) / static_cast<double>(LzSize);
}
BENCHMARK(BM_ArchiveLZDecode)->Unit(benchmark::kMillisecond);

void BM_ZlibInflate(benchmark::State& state)
{
    Fixture& f = Shared();
    std::vector<std::uint8_t> output(f.lzSource.size());
    for (auto _ : state) {
        // uncompress takes the buffer's capacity in size and leaves the decoded length there, so
        // it has to be set again in each iteration.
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

// A game's archive in /tmp/vun2-bench-open-X/Games/Guild/Vun2/Game, whose
// parent holds 700 entries.
struct DeepGame {
    vun2test::ScratchDirectory scratch{"vun2-bench-open", false};
    std::string exact;
    std::string upper;

    DeepGame()
    {
        std::string folder = scratch.Path();
        for (char const* name : {"Games", "Guild", "Vun2"}) {
            // The path grows by one level per pass, since mkdir creates only the last component
            // and needs its parent to exist.
            folder += std::string("/") + name;
            ::mkdir(folder.c_str(), 0755);
        }
        // Makes Other001 to Other699; with Game, created next, the parent holds 700 entries.
        for (int i = 1; i < 700; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/Other%03d", i);
            ::mkdir((folder + name).c_str(), 0755);
        }
        folder += "/Game";
        ::mkdir(folder.c_str(), 0755);
        exact = folder + "/res.dat";
        ova::WriteFile(exact, {1, 2, 3});
        // The same file spelled with a drive letter, backslashes and ASCII capitals:
        // /tmp/a/res.dat would become Z:\TMP\A\RES.DAT. On a case-sensitive file system the kernel
        // layer has to find the real names itself.
        upper = "Z:" + exact;
        std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) {
            return c == '/' ? '\\' : c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        });
    }
};

DeepGame& Deep()
{
    static DeepGame game;
    return game;
}

void OpenThroughKernel(benchmark::State& state, std::string const& path)
{
    // Taken after the tree is built, since the caller evaluates Deep() for the path argument, so
    // the setup is not counted.
    long const before = platform::TestPathListings();
    for (auto _ : state) {
        platform::HANDLE const file = platform::CreateFileA(path.c_str(), platform::GENERIC_READ, platform::FILE_SHARE_READ,
                                                            nullptr, platform::OPEN_EXISTING, 0, nullptr);
        if (file == platform::INVALID_HANDLE_VALUE) {
            state.SkipWithError("open failed");
            return;
        }
        platform::CloseHandle(file);
    }
    // An average over the run: a single listing in 1,000 opens shows as 0.001, while one in every
    // open shows as 1.
    state.counters["listings_per_open"] =
        static_cast<double>(platform::TestPathListings() - before) / static_cast<double>(state.iterations());
}

void BM_OpenSpelledInUpperCase(benchmark::State& state) { OpenThroughKernel(state, Deep().upper); }
void BM_OpenSpelledAsOnDisk(benchmark::State& state) { OpenThroughKernel(state, Deep().exact); }
BENCHMARK(BM_OpenSpelledInUpperCase)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenSpelledAsOnDisk)->Unit(benchmark::kMicrosecond);

void BM_PosixOpen(benchmark::State& state)
{
    // Uses the on-disk spelling, because POSIX open does no translation of drive letters,
    // backslashes or case. It is the floor for the two benchmarks above.
    std::string const& path = Deep().exact;
    for (auto _ : state) {
        int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            state.SkipWithError("open failed");
            return;
        }
        ::close(fd);
    }
}
BENCHMARK(BM_PosixOpen)->Unit(benchmark::kMicrosecond);

}  // namespace
