// Directory searches with desktop wildcards, file times, non-ASCII names and
// temporary files of the file stand-in.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Kernel/Kernel.h"
#include "ScratchDirectory.h"

namespace {

using namespace platform;

class FindFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The last name is the UTF-8 form of the character that the searches below report as the
        // bytes 0x95 0x5C.
        for (char const* name : {"one.txt", "Two.TXT", "three.png", "noext", "\xE8\xA1\xA8.txt"}) {
            FILE* file = std::fopen((folder_ + "/" + name).c_str(), "wb");
            ASSERT_NE(file, nullptr);
            std::fputs("12345", file);
            std::fclose(file);
        }
        ::mkdir((folder_ + "/Sub").c_str(), 0755);
    }

    std::vector<std::string> List(std::string const& pattern)
    {
        std::vector<std::string> names;
        WIN32_FIND_DATAA data{};
        HANDLE const search = FindFirstFileA((folder_ + "\\" + pattern).c_str(), &data);
        if (search == INVALID_HANDLE_VALUE) {
            // An empty list is accepted only when nothing matched; any other reason for failure
            // fails the test.
            EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
            return names;
        }
        // The first call has already filled data with a match, so it is stored before the next one
        // is asked for.
        do {
            names.push_back(data.cFileName);
        } while (FindNextFileA(search, &data) != 0);
        // The error is read before FindClose, which might replace it.
        EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
        EXPECT_NE(FindClose(search), 0);
        return names;
    }

    // Must stay declared before folder_, which binds to this object's path while the members are
    // initialised in order.
    vun2test::ScratchDirectory scratch_{"vun2-find", false};
    std::string const& folder_ = scratch_.Path();
};

using Names = std::vector<std::string>;

TEST_F(FindFileTest, MatchesWildcardsWithoutRegardToCase)
{
    // "表" is 0x95 0x5C in code page 932: its second byte is the backslash code.
    EXPECT_EQ(List("*"), (Names{".", "..", "noext", "one.txt", "Sub", "three.png", "Two.TXT", "\x95\x5C.txt"}));
    EXPECT_EQ(List("*.txt"), (Names{"one.txt", "Two.TXT", "\x95\x5C.txt"}));
    // All eight entries match: ".", "..", "Sub" and five files, "noext" among them although it has
    // no dot.
    EXPECT_EQ(List("*.*").size(), 8u);
    EXPECT_EQ(List("T*"), (Names{"three.png", "Two.TXT"}));
    // Each question mark takes exactly one character, so "one" and "Two" fit and the
    // single-character name does not.
    EXPECT_EQ(List("???.txt"), (Names{"one.txt", "Two.TXT"}));
    // The two bytes 0x95 0x5C count as one character.
    EXPECT_EQ(List("?.txt"), (Names{"\x95\x5C.txt"}));
    EXPECT_EQ(List("ONE.TXT"), (Names{"one.txt"}));
    EXPECT_EQ(List("*.bmp"), Names{});
    WIN32_FIND_DATAA data{};
    EXPECT_EQ(FindFirstFileA((folder_ + "/missing/*").c_str(), &data), INVALID_HANDLE_VALUE);
    // The star runs across the first dot: it takes "A.B".
    EXPECT_TRUE(MatchFileWildcard("A.B.PNG", "*.png"));
    // A question mark cannot stand for nothing.
    EXPECT_FALSE(MatchFileWildcard("AC", "A?C"));
}

TEST_F(FindFileTest, ReportsSizesAttributesAndTimes)
{
    WIN32_FIND_DATAA data{};
    HANDLE search = FindFirstFileA((folder_ + "/one.txt").c_str(), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    FindClose(search);
    EXPECT_EQ(data.nFileSizeLow, 5u);
    EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    // The two 32-bit halves are joined so that times compare as one number.
    auto value = [](FILETIME const& t) { return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    EXPECT_LE(value(data.ftLastWriteTime), value(now));
    // File times count 100-nanosecond units, so 36000000000 is 3,600 seconds: the file was written
    // within the last hour.
    EXPECT_GT(value(data.ftLastWriteTime), value(now) - 36000000000ull);
    EXPECT_LE(value(data.ftCreationTime), value(data.ftLastWriteTime));
    // The folder on disk is "Sub"; a plain name is looked up without regard to case too.
    search = FindFirstFileA((folder_ + "/sub").c_str(), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    FindClose(search);
    EXPECT_NE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    // Non-ASCII names reach the disk as UTF-8.
    HANDLE const file = CreateFileA((folder_ + "\\\x95\x5C.TXT").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileSize(file, nullptr), 5u);
    CloseHandle(file);
}

TEST_F(FindFileTest, TemporaryNamesAreTakenByCreatingTheFile)
{
    ::setenv("TMPDIR", folder_.c_str(), 1);
    char path[MAX_PATH];
    ASSERT_GT(GetTempPathA(MAX_PATH, path), 3u);
    EXPECT_EQ(std::string(path).substr(0, 3), "Z:\\");
    EXPECT_EQ(std::string(path).back(), '\\');
    char first[MAX_PATH];
    char second[MAX_PATH];
    // The number 0 asks for a free name. The first call leaves its file behind, so the second has
    // to find another name.
    UINT const a = GetTempFileNameA(path, "tmp", 0, first);
    UINT const b = GetTempFileNameA(path, "tmp", 0, second);
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    EXPECT_STRNE(first, second);
    EXPECT_NE(GetFileAttributesA(first), INVALID_FILE_ATTRIBUTES);
    // A number other than 0 is used as given and returned: 0x12 appears in the name as hexadecimal
    // "12".
    EXPECT_EQ(GetTempFileNameA(path, "tmp", 0x12, first), 0x12u);
    EXPECT_NE(std::string(first).find("tmp12.tmp"), std::string::npos);
    char small[4];
    // When the buffer is too small, the result is the size needed, here more than the 4 bytes
    // offered.
    EXPECT_GT(GetTempPathA(sizeof small, small), 4u);
    ::unsetenv("TMPDIR");
}

}  // namespace
