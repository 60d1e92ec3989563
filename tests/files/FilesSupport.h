// A scratch folder that is the current directory while a test runs, with
// helpers to write files and archives into it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "OvArchive_.h"
#include "OvFile.h"
#include "OvString.h"
#include "OvaWriter.h"
#include "ScratchDirectory.h"

namespace filestest {

inline std::vector<std::uint8_t> Bytes(std::string const& text) { return {text.begin(), text.end()}; }

// Repeating but not trivial content: text-like, so LZ finds matches.
inline std::vector<std::uint8_t> SampleData(std::size_t size, unsigned seed)
{
    std::vector<std::uint8_t> data(size);
    // The unsigned arithmetic wraps modulo 2^32, so a given size and seed produce the same bytes
    // on every run. The + 1 keeps the state nonzero for seed 0.
    std::uint32_t state = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        // Roughly one byte in five comes from the generator. The others come from the 14-character
        // phrase at i % 14, which never reaches its terminating zero.
        data[i] = (state >> 24) % 5 == 0 ? static_cast<std::uint8_t>(state >> 16) : static_cast<std::uint8_t>("ovkit archive "[i % 14]);
    }
    return data;
}

inline ova::Entry File(std::string name, std::vector<std::uint8_t> data)
{
    ova::Entry entry;
    entry.name = std::move(name);
    entry.data = std::move(data);
    // One constant for both times keeps the entry independent of the clock.
    entry.lastWriteTime = entry.creationTime = 132000000000000000ull;
    return entry;
}

inline ova::Entry Folder(std::string name, std::vector<ova::Entry> children)
{
    ova::Entry entry;
    entry.name = std::move(name);
    entry.directory = true;
    entry.children = std::move(children);
    return entry;
}

class ScratchFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ovkit::SetCharSet(ovkit::CHARSET_SHIFTJIS);
        ovkit::StartArchiveSystem();
        if (ovkit::HandleTables[ovkit::HANDLE_TYPE_FILE].initialised == 0) {
            ovkit::InitializeFileHandles();
        }
    }

    // Puts the library's global state back for the next test. The stream count is read last, after
    // the handle table and the archive system are shut down, so a stream that neither released
    // fails the test here.
    void TearDown() override
    {
        ovkit::TerminateFileHandles();
        ovkit::EndArchiveSystem();
        ovkit::StoreArchiveExtension(nullptr);
        ovkit::StoreArchiveKey(nullptr);
        ovkit::SetUseArchive(1);
        ovkit::SetStreamFunctions(nullptr);
        EXPECT_EQ(ovkit::GetOpenStreamCount(), 0);
    }

    // Writes bytes to a path relative to the scratch folder, making folders on the way.
    void Write(std::string const& relative, std::vector<std::uint8_t> const& bytes)
    {
        // Makes each parent in turn: "data/event/character.txt" makes "data", then "data/event".
        // The mkdir result is ignored because the folder may already exist; a real failure shows
        // up in the write below.
        for (std::size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1)) {
            ::mkdir((folder_ + "/" + relative.substr(0, slash)).c_str(), 0755);
        }
        ASSERT_TRUE(ova::WriteFile(folder_ + "/" + relative, bytes)) << relative;
    }
    void Write(std::string const& relative, std::string const& text) { Write(relative, Bytes(text)); }

    std::string const& Root() const { return folder_; }

private:
    vun2test::ScratchDirectory scratch_{"vun2-files", true};
    // Initialised from scratch_, so it must stay declared after it.
    std::string const& folder_ = scratch_.Path();
};

}  // namespace filestest
