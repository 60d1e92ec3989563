// The record files: ten save slots read and verified (goal: well inside a
// 17 ms frame) against reading the same files and digesting them with OpenSSL
// alone; SHA-256 of a player image through GflSHA256 against Nettle called
// directly and OpenSSL's EVP; a slot's durable save (temporary, fsync, rename,
// folder fsync) against plain fopen-fwrite-fclose writes of the same bytes,
// with and without an fsync.
#include <benchmark/benchmark.h>
#include <nettle/sha2.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "GameRecords.h"
#include "GflSHA256.h"
#include "ScratchDirectory.h"
#include "SupportFailure.h"

namespace {

// Fills one player image with a pattern, saves it to ten slots in a scratch folder, and lets the
// benchmarks below share the image and the files. Reads go through loadFromSlot or plain stdio,
// digests run over the image in memory, and writes put the same bytes back. The peers open
// "save/..." by relative path, so they call Shared() first even when they ignore its result: the
// slot files exist only once the fixture is built. A slot that can't be written is reported during
// construction.
struct Fixture {
    vun2test::ScratchDirectory folder{"vun2-bench-records", true};
    std::unique_ptr<GadgetFilePlayer> player = std::make_unique<GadgetFilePlayer>();

    Fixture()
    {
        player->reset();
        for (std::size_t i = 0; i < sizeof *player; i += 7) {
            player->image()[i] = static_cast<std::uint8_t>(i * 31);
        }
        player->readError = 0;
        for (int slot = 1; slot <= 10; ++slot) {
            if (!player->saveToSlot(slot)) {
                vun2test::SupportFailure("cannot write the slots");
            }
        }
    }
};

Fixture& Shared()
{
    // Built on the first call and kept until the program ends, so the ten saves happen once, ahead
    // of the caller's timed loop.
    static Fixture fixture;
    return fixture;
}

void LoadTenSlots(benchmark::State& state)
{
    Fixture& fixture = Shared();
    auto read = std::make_unique<GadgetFilePlayer>();
    for (auto _ : state) {
        for (int slot = 1; slot <= 10; ++slot) {
            if (!read->loadFromSlot(slot)) {
                state.SkipWithError("a slot failed its read");
                return;
            }
        }
        benchmark::DoNotOptimize(read->gameValues[0]);
    }
    // Checked after the loop so that the comparison isn't timed. The object holds slot 10 by then,
    // and as all slots were saved from one image, it must match that image byte for byte.
    if (std::memcmp(read.get(), fixture.player.get(), sizeof *read) != 0) {
        state.SkipWithError("the slot read differs");
    }
}
BENCHMARK(LoadTenSlots)->Unit(benchmark::kMillisecond);

void PeerReadTenFilesWithOpenSsl(benchmark::State& state)
{
    Shared();
    // The image starts 18 + 64 = 82 bytes into the file, which is why the digest below starts at
    // offset 82.
    std::vector<std::uint8_t> file(18 + 64 + sizeof(GadgetFilePlayer));
    for (auto _ : state) {
        for (int slot = 1; slot <= 10; ++slot) {
            std::string const path = "save/save" + std::to_string(slot) + ".dat";
            std::FILE* in = std::fopen(path.c_str(), "rb");
            // A file that doesn't open counts as zero bytes and is caught by the size check after
            // the digest.
            std::size_t const got = in != nullptr ? std::fread(file.data(), 1, file.size(), in) : 0;
            if (in != nullptr) {
                std::fclose(in);
            }
            unsigned char digest[EVP_MAX_MD_SIZE];
            unsigned int length = 0;
            EVP_Digest(file.data() + 82, sizeof(GadgetFilePlayer), digest, &length, EVP_sha256(), nullptr);
            benchmark::DoNotOptimize(digest);
            if (got != file.size()) {
                state.SkipWithError("a file is short");
                return;
            }
        }
    }
}
BENCHMARK(PeerReadTenFilesWithOpenSsl)->Unit(benchmark::kMillisecond);

void DigestGflSHA256(benchmark::State& state)
{
    Fixture& fixture = Shared();
    // A SHA-256 digest is 32 bytes, so 64 hex digits, with one byte more for the end of the
    // string.
    char out[65];
    for (auto _ : state) {
        GflSHA256 sha;
        sha.update(fixture.player.get(), sizeof(GadgetFilePlayer));
        sha.final();
        // Writing the hex text is part of the time here; the two peers stop at the raw digest.
        sha.hexDigest(out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(DigestGflSHA256)->Unit(benchmark::kMicrosecond);

void PeerDigestNettle(benchmark::State& state)
{
    Fixture& fixture = Shared();
    std::uint8_t digest[SHA256_DIGEST_SIZE];
    for (auto _ : state) {
        sha256_ctx context;
        // Set up again in each iteration, so that a digest starts from the initial state and the
        // setup is timed.
        sha256_init(&context);
        sha256_update(&context, sizeof(GadgetFilePlayer), fixture.player->image());
        sha256_digest(&context, sizeof digest, digest);
        benchmark::DoNotOptimize(digest);
    }
}
BENCHMARK(PeerDigestNettle)->Unit(benchmark::kMicrosecond);

void PeerDigestOpenSsl(benchmark::State& state)
{
    Fixture& fixture = Shared();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    for (auto _ : state) {
        EVP_Digest(fixture.player.get(), sizeof(GadgetFilePlayer), digest, &length, EVP_sha256(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
}
BENCHMARK(PeerDigestOpenSsl)->Unit(benchmark::kMicrosecond);

void SaveSlotDurable(benchmark::State& state)
{
    Fixture& fixture = Shared();
    for (auto _ : state) {
        // Slot 3 is overwritten with the image it was first saved from.
        if (!fixture.player->saveToSlot(3)) {
            state.SkipWithError("the save failed");
            return;
        }
    }
}
// Wall time, since a wait for the disk uses hardly any CPU time and would drop out of the figure.
BENCHMARK(SaveSlotDurable)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bytes in place, truncated and written, as a save without the
// temporary would: with no fsync (arg 0) and with one before the close (arg 1).
void PeerPlainWrite(benchmark::State& state)
{
    Shared();
    std::string const path = "save/save3.dat";
    std::vector<std::uint8_t> file(18 + 64 + sizeof(GadgetFilePlayer));
    if (std::FILE* in = std::fopen(path.c_str(), "rb")) {
        std::fread(file.data(), 1, file.size(), in);
        std::fclose(in);
    }
    for (auto _ : state) {
        std::FILE* out = std::fopen("save/plain.dat", "wb");
        // The order matters: fflush hands the stdio buffer to the kernel, and fsync can only push
        // out what the kernel already has. With argument 0 the chain ends before fsync.
        bool const written = out != nullptr && std::fwrite(file.data(), 1, file.size(), out) == file.size() &&
                             std::fflush(out) == 0 && (state.range(0) == 0 || ::fsync(::fileno(out)) == 0);
        // fclose is tested before `written`, so a stream that opened is closed even when its write
        // failed.
        if (out == nullptr || std::fclose(out) != 0 || !written) {
            state.SkipWithError("the write failed");
            return;
        }
    }
}
BENCHMARK(PeerPlainWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
