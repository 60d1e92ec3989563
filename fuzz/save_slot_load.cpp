// A save slot's load path over records anyone could have made: the input
// patches a new game's record (three bytes of offset, one of value, repeated),
// the file is written with its digest recomputed, and the slot is loaded,
// saved again and loaded again. A digest is no defence, so whatever the bytes,
// the load ends, keeps the image whole or gives a new game, and a save of what
// was loaded reads back the same.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "GameRecords.h"
#include "GflSHA256.h"
#include "RecordFiles.h"

namespace {

void WriteSlot(std::uint8_t const* image, std::size_t size)
{
    GflSHA256 sha;
    sha.update(image, size);
    sha.final();
    char digest[65];
    sha.hexDigest(digest);
    std::int32_t const length = 64;
    std::int32_t const payload = static_cast<std::int32_t>(size);
    std::FILE* file = std::fopen("save/save1.dat", "wb");
    if (file == nullptr) {
        std::abort();
    }
    std::fwrite(GadgetFileBase::VersionTag, 1, 10, file);
    std::fwrite(&length, 4, 1, file);
    std::fwrite(digest, 1, 64, file);
    std::fwrite(&payload, 4, 1, file);
    std::fwrite(image, 1, size, file);
    std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    static std::string const folder = [] {
        char pattern[] = "/tmp/vun2-fuzz-slot-XXXXXX";
        std::string const made = ::mkdtemp(pattern) != nullptr ? pattern : "/tmp";
        if (::chdir(made.c_str()) != 0) {
            std::abort();
        }
        std::system("mkdir -p save");
        return made;
    }();
    static auto const fresh = [] {
        auto record = std::make_unique<GadgetFilePlayer>();
        record->reset();
        return record;
    }();
    static auto const made = std::make_unique<GadgetFilePlayer>();
    static auto const player = std::make_unique<GadgetFilePlayer>();
    std::memcpy(static_cast<void*>(made.get()), fresh.get(), sizeof *made);
    auto* bytes = made->image();
    for (std::size_t at = 0; at + 4 <= size; at += 4) {
        std::size_t const offset = (data[at] | data[at + 1] << 8 | data[at + 2] << 16) % sizeof *made;
        bytes[offset] = data[at + 3];
    }
    WriteSlot(bytes, sizeof *made);

    bool const loaded = player->loadFromSlot(1);
    // A stored read-error byte fails the read as the flag it is; all else loads as made.
    if (loaded != (bytes[4] == 0)) {
        std::abort();
    }
    if (std::memcmp(player.get(), loaded ? made.get() : fresh.get(), sizeof *made) != 0) {
        std::abort();
    }
    if (!player->saveToSlot(1)) {
        std::abort();
    }
    std::memset(static_cast<void*>(made.get()), 0xA5, sizeof *made);
    if (!made->loadFromSlot(1) || std::memcmp(player.get(), made.get(), sizeof *made) != 0) {
        std::abort();
    }
    return 0;
}
