// The system record's reader over any bytes served as save\save0.dat: the
// read ends, never writes past the record, and a failed read leaves its flag set.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "GameRecords.h"
#include "RecordFiles.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    static std::string const folder = [] {
        char pattern[] = "/tmp/vun2-fuzz-save-XXXXXX";
        std::string const made = ::mkdtemp(pattern) != nullptr ? pattern : "/tmp";
        if (::chdir(made.c_str()) != 0) {
            std::abort();
        }
        std::system("mkdir -p save");
        return made;
    }();
    if (std::FILE* file = std::fopen("save/save0.dat", "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    // The record with a guard after it that no read may touch.
    struct Guarded {
        GadgetFileSystem record;
        std::uint8_t guard[64];
    };
    static auto const image = std::make_unique<Guarded>();
    for (std::uint8_t& byte : image->guard) {
        byte = 0xA5;
    }
    bool const good = GadgetFileBase::read("save", "save0.dat", &image->record, sizeof image->record);
    if (good != (image->record.readError == 0)) {
        std::abort();
    }
    for (std::uint8_t byte : image->guard) {
        if (byte != 0xA5) {
            std::abort();
        }
    }
    return 0;
}
