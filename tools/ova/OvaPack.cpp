// ova-pack: packs a folder into an OVA archive.
//   ova-pack [options] <folder> <archive>
//   --version N        format version 0 to 6 (default 6)
//   --key STRING       the program's key string (default: none, the fill key)
//   --fallback-key     scramble under the format's fallback key
//   --compress         LZ-compress every non-empty file (versions 2 to 6)
//   --code-page N      code page of the names (default 932; versions 4 to 6)
//   --align N          start each file's stored bytes on a multiple of N bytes
//   --truncate N       cut the archive to N bytes (broken archives for tests)
//   --fault NAME       data-offset | huge-size | inflated-size | cyclic-directory | bad-lz | index-range |
//                      lz-size
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "OvaWriter.h"

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: ova-pack [--version N] [--key STRING | --fallback-key] [--compress] [--code-page N]\n"
                 "                [--truncate N] [--fault NAME] <folder> <archive>\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    ova::Options options;
    options.hasKeyString = false;
    std::string folder;
    std::string archive;
    for (int i = 1; i < argc; ++i) {
        std::string const argument = argv[i];
        bool const hasValue = i + 1 < argc;
        if (argument == "--version" && hasValue) {
            options.version = std::atoi(argv[++i]);
            if (options.version < 0 || options.version > 6) {
                return Usage();
            }
        } else if (argument == "--key" && hasValue) {
            options.keyString = argv[++i];
            options.hasKeyString = true;
        } else if (argument == "--fallback-key") {
            options.useKey = false;
        } else if (argument == "--compress") {
            options.compress = true;
        } else if (argument == "--code-page" && hasValue) {
            options.codePage = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (argument == "--align" && hasValue) {
            options.alignment = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (argument == "--truncate" && hasValue) {
            options.faults.truncateTo = std::strtoull(argv[++i], nullptr, 10);
        } else if (argument == "--fault" && hasValue) {
            std::string const fault = argv[++i];
            if (fault == "data-offset") {
                options.faults.dataOffsetOutOfRange = true;
            } else if (fault == "huge-size") {
                options.faults.hugeSize = true;
            } else if (fault == "inflated-size") {
                options.faults.inflatedSize = true;
            } else if (fault == "cyclic-directory") {
                options.faults.cyclicDirectory = true;
            } else if (fault == "bad-lz") {
                options.faults.badLzReference = true;
            } else if (fault == "index-range") {
                options.faults.indexOutOfRange = true;
            } else if (fault == "lz-size") {
                options.faults.lzSizeMismatch = true;
            } else {
                return Usage();
            }
        } else if (folder.empty() && argument.rfind("--", 0) != 0) {
            folder = argument;
        } else if (archive.empty() && argument.rfind("--", 0) != 0) {
            archive = argument;
        } else {
            return Usage();
        }
    }
    if (folder.empty() || archive.empty()) {
        return Usage();
    }
    ova::Entry root;
    root.directory = true;
    if (!ova::ReadFolder(folder, &root)) {
        std::fprintf(stderr, "ova-pack: cannot read %s\n", folder.c_str());
        return 1;
    }
    if (!ova::WriteFile(archive, ova::Build(root, options))) {
        std::fprintf(stderr, "ova-pack: cannot write %s\n", archive.c_str());
        return 1;
    }
    return 0;
}
