// A whole check of a built demo folder (data.dat, resource.dat, bgm.dat read
// as the game reads them): every id a table row names is a row of the table
// it names, every picture is at the size the game cuts it, every sound is
// there with its loop point inside it, every table line fits the reader.
#pragma once

#include <string>
#include <vector>

namespace demodata {

// One fault: the file or table, the row's id (or line number, or -1), what is wrong.
struct Fault {
    std::string where;
    int row = -1;
    std::string what;

    std::string text() const;
};

// A file's bytes through the engine's streams (archive first, then the
// folder); empty when it is not found.
std::string ReadStream(std::string const& path);

// A file name of a numbered series ("se%02d.ogg", 7 -> "se07.ogg").
std::string Format(char const* format, int n);

// The faults of the folder, in a fixed order; empty for a sound folder. The
// archive system must be started; the current directory is restored.
std::vector<Fault> CheckDemoFolder(std::string const& folder, char const* archiveKey);

}  // namespace demodata
