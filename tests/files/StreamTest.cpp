// The stream table and its built-in sets, memory streams, plain files in direct
// and threaded mode, full paths and temporary files.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "FilesSupport.h"
#include "OvMemory.h"

namespace {

using namespace ovkit;

class StreamTest : public filestest::ScratchFolder {};

// One rule for every reader: bytes there are copied, whole elements counted,
// the read that meets the end sets the flag, a zero-count read changes nothing.
TEST_F(StreamTest, ReadRulesAreTheSameForMemoryAndFiles)
{
    std::string const ten = "0123456789";
    Write("ten.bin", ten);
    MEMORY_STREAM* memory = CreateMemoryStream(ten.data(), ten.size());
    ASSERT_NE(memory, nullptr);
    STREAM_HANDLE const direct = WinFileOpen("ten.bin", 0, 1, 0);
    // The second argument picks the mode: 0 reads directly, 1 goes through the reader thread.
    STREAM_HANDLE const cached = WinFileOpen("ten.bin", 1, 1, 0);
    ASSERT_NE(direct, 0);
    ASSERT_NE(cached, 0);
    STREAM_OPS const* memoryOps = GetMemoryStreamOps();
    // Gives the three kinds of stream one call shape, so the same checks can run on each.
    struct Reader {
        char const* name;
        std::function<std::size_t(void*, std::size_t, std::size_t)> read;
        std::function<int()> eof;
        std::function<int(std::int64_t, int)> seek;
        std::function<std::int64_t()> tell;
    };
    // The memory stream's end flag is mapped to -1 or 0 to match what the file functions return.
    // The lambdas capture by reference, so they may only run while the streams are open.
    Reader const readers[] = {
        {"memory", [&](void* b, std::size_t s, std::size_t c) { return memoryOps->read(b, s, c, memory); },
         [&] { return memoryOps->eof(memory) != 0 ? -1 : 0; }, [&](std::int64_t o, int w) { return memoryOps->seek(memory, o, w); },
         [&] { return memoryOps->tell(memory); }},
        {"direct file", [&](void* b, std::size_t s, std::size_t c) { return WinFileRead(b, s, c, direct); },
         [&] { return WinFileEof(direct); }, [&](std::int64_t o, int w) { return WinFileSeek(direct, o, w); },
         [&] { return WinFileTell(direct); }},
        {"threaded file", [&](void* b, std::size_t s, std::size_t c) { return WinFileRead(b, s, c, cached); },
         [&] { return WinFileEof(cached); }, [&](std::int64_t o, int w) { return WinFileSeek(cached, o, w); },
         [&] { return WinFileTell(cached); }},
    };
    for (Reader const& r : readers) {
        SCOPED_TRACE(r.name);
        char buffer[64] = {};
        EXPECT_EQ(r.read(buffer, 4, 0), 0u);
        EXPECT_EQ(r.eof(), 0);
        // Forty bytes are asked for and ten exist: all ten are copied and the position moves to
        // 10, but only two whole elements of four bytes are counted.
        EXPECT_EQ(r.read(buffer, 4, 10), 2u);
        EXPECT_EQ(std::string(buffer, 10), ten);
        EXPECT_EQ(r.tell(), 10);
        EXPECT_EQ(r.eof(), -1);
        EXPECT_EQ(r.read(buffer, 1, 1), 0u);
        // A target before the start is clamped to 0, and the seek also clears the end flag.
        EXPECT_EQ(r.seek(-5, STREAM_SEEK_SET), 0);
        EXPECT_EQ(r.tell(), 0);
        EXPECT_EQ(r.eof(), 0);
        // Three back from the end is position 7, so two bytes give "78" and leave the position at
        // 9. One step forward then reaches 10, where nothing is left to read.
        EXPECT_EQ(r.seek(-3, STREAM_SEEK_END), 0);
        EXPECT_EQ(r.read(buffer, 1, 2), 2u);
        EXPECT_EQ(std::string(buffer, 2), "78");
        EXPECT_EQ(r.seek(1, STREAM_SEEK_CUR), 0);
        EXPECT_EQ(r.read(buffer, 1, 1), 0u);
        // An unknown origin counts as the start of the file: the next read returns "012".
        EXPECT_EQ(r.seek(0, 7), 0);
        EXPECT_EQ(r.read(buffer, 3, 1), 1u);
        EXPECT_EQ(std::string(buffer, 3), "012");
    }
    // A target past the end is clamped as well, to the size of 10.
    EXPECT_EQ(memoryOps->seek(memory, 100, STREAM_SEEK_END), 0);
    EXPECT_EQ(memoryOps->tell(memory), 10);
    EXPECT_EQ(memoryOps->idleCheck(memory), 1);
    EXPECT_EQ(memoryOps->close(memory), 0);
    EXPECT_EQ(WinFileIdle(direct), 1);
    EXPECT_EQ(WinFileClose(direct), 0);
    WinFileClose(cached);
    // A missing file gives handle 0 in both modes.
    EXPECT_EQ(WinFileOpen("none.bin", 0, 1, 0), 0);
    EXPECT_EQ(WinFileOpen("none.bin", 1, 1, 1), 0);
}

TEST_F(StreamTest, ThreadedFilesReadAheadAndReadAsynchronously)
{
    std::vector<std::uint8_t> const data = filestest::SampleData(300000, 7);
    Write("big.bin", data);
    STREAM_HANDLE const cached = WinFileOpen("big.bin", 1, 1, 0);
    ASSERT_NE(cached, 0);
    std::vector<std::uint8_t> buffer(data.size());
    EXPECT_EQ(WinFileRead(buffer.data(), 1, 100, cached), 100u);
    // The pause must be long enough for the thread to run, since the cache check below does not
    // wait for it.
    SleepMs(250);  // the reader thread fills its cache meanwhile
    // The handle is the address of the file's record, which lets the test look at the cache fill
    // directly.
    auto* record = reinterpret_cast<WIN_FILE_RECORD*>(cached);
    EXPECT_GT(record->reader.cacheFill, 0u);
    EXPECT_EQ(WinFileRead(buffer.data() + 100, 1, 100, cached), 100u);
    // Going back to the start makes the next read cover the whole file in one call. It also
    // overwrites the first 200 bytes, so the comparison checks that single read.
    EXPECT_EQ(WinFileSeek(cached, 0, STREAM_SEEK_SET), 0);
    EXPECT_EQ(WinFileRead(buffer.data(), 1, data.size(), cached), data.size());
    EXPECT_EQ(buffer, data);
    WinFileClose(cached);

    // The last argument asks for asynchronous reads.
    STREAM_HANDLE const async = WinFileOpen("big.bin", 0, 1, 1);
    ASSERT_NE(async, 0);
    // Clears the earlier result, so old bytes cannot make the comparison pass.
    std::fill(buffer.begin(), buffer.end(), 0);
    // The full count of 300 elements comes back at once, possibly before the data does. The buffer
    // must stay alive and must not be judged until the idle check returns 1.
    EXPECT_EQ(WinFileRead(buffer.data(), 1000, 300, async), 300u);
    while (WinFileIdle(async) != 1) {
        SleepMs(1);
    }
    EXPECT_EQ(buffer, data);
    WinFileClose(async);
}

TEST_F(StreamTest, InstallsTablesAndSwitchesArchives)
{
    SetStreamFunctions(nullptr);
    EXPECT_EQ(IsBuiltInStreamSet(), 1);
    EXPECT_EQ(GetStreamFunctionTable()->open, ArchiveStreamOpen);
    // With a built-in set installed, the switch takes effect at once and replaces the table's open
    // function.
    SetUseArchive(0);
    EXPECT_EQ(GetStreamFunctionTable()->open, WinFileOpen);
    // Starts from a copy of the current table, so only open differs from the plain file set.
    STREAM_FUNCTION_TABLE own = *GetStreamFunctionTable();
    own.open = [](char const*, int, int, int) -> STREAM_HANDLE { return 0; };
    SetStreamFunctions(&own);
    EXPECT_EQ(IsBuiltInStreamSet(), 0);
    // A caller's own table is left as it is by the archive switch. Passing null afterwards brings
    // back the built-in set, here the archive one because the switch is now 1.
    SetUseArchive(1);
    EXPECT_EQ(GetStreamFunctionTable()->open, own.open);
    SetStreamFunctions(nullptr);
    EXPECT_EQ(GetStreamFunctionTable()->open, ArchiveStreamOpen);

    char directory[FILE_PATH_MAX];
    StreamGetDirectory(directory);
    EXPECT_EQ(std::strncmp(directory, "Z:\\", 3), 0);
    Write("sub/x.txt", "x");
    // The folder is found despite the different case, and file names then resolve inside it until
    // the saved directory is restored.
    EXPECT_EQ(StreamSetDirectory("SUB"), 0);
    EXPECT_EQ(GetFileSizeByName("x.txt"), 1);
    StreamSetDirectory(directory);
    EXPECT_EQ(GetFileSizeByName("sub\\x.txt"), 1);
}

TEST_F(StreamTest, MakesFullPaths)
{
    struct Case {
        char const* base;
        char const* path;
        char const* expected;
    };
    // The cases cover relative, rooted, drive and server paths. In the Shift-JIS ones, 0x5C is the
    // second byte of a character and not a separator, so ".." removes that whole name and leaves
    // "C:\a\y". A null path returns the base.
    Case const cases[] = {
        {"C:\\a\\b", "../x/./y.txt", "C:\\a\\x\\y.txt"},
        {"C:\\a\\b", "/z", "C:\\z"},
        {"C:\\a\\b", "D:z", "D:\\z"},
        {"C:\\", "a/b/", "C:\\a\\b"},
        {"C:\\a", "../../..", "C:\\.."},
        {"C:\\a", "\\\\server\\share\\f", "\\\\server\\share\\f"},
        {"C:\\\x95\x5C", "x", "C:\\\x95\x5C\\x"},
        {"C:\\a", "\x95\x5C\\..\\y", "C:\\a\\y"},
        {"C:\\a\\b", nullptr, "C:\\a\\b"},
    };
    for (Case const& c : cases) {
        char out[FILE_PATH_MAX];
        EXPECT_EQ(MakeFullPath(c.path, out, c.base), 0) << c.path;
        EXPECT_STREQ(out, c.expected) << (c.path != nullptr ? c.path : "null");
    }
    // The preset "x" shows that a failed call empties the output.
    char out[FILE_PATH_MAX] = "x";
    EXPECT_EQ(MakeFullPath(std::string(300, 'a').c_str(), out, "C:\\"), -1);
    EXPECT_STREQ(out, "");
    std::string longPath;
    for (int i = 0; i < 40; ++i) {
        // Forty names of eight letters make 360 characters with their separators, so here the
        // total length is too great although no single name is long.
        longPath += "abcdefgh\\";
    }
    EXPECT_EQ(MakeFullPath(longPath.c_str(), out, "C:\\"), -1);
    // Eight bytes must also hold the terminator: "C:\abc" needs seven and fits, while
    // "C:\abcdefgh" needs twelve and is refused.
    char small[8];
    EXPECT_EQ(MakeFullPathN("abcdefgh", small, sizeof small, "C:"), -1);
    EXPECT_EQ(MakeFullPathN("abc", small, sizeof small, "C:"), 0);
    EXPECT_STREQ(small, "C:\\abc");
    char current[FILE_PATH_MAX];
    StreamGetDirectory(current);
    // A null base means the current directory.
    EXPECT_EQ(MakeFullPath("f.txt", out, nullptr), 0);
    EXPECT_EQ(std::string(out), std::string(current) + "\\f.txt");
}

TEST_F(StreamTest, MakesTemporaryFilesInPlace)
{
    ::setenv("TMPDIR", Root().c_str(), 1);
    char name[FILE_PATH_MAX] = {};
    // TMPDIR points at the scratch folder, and the call fills name with the new file's full path,
    // which the later size check and deletion rely on.
    platform::HANDLE const file = MakeTempFile(name);
    ASSERT_NE(file, nullptr);
    platform::DWORD written = 0;
    EXPECT_NE(platform::WriteFile(file, "data", 4, &written, nullptr), 0);
    platform::CloseHandle(file);
    EXPECT_EQ(std::strncmp(name, "Z:\\", 3), 0);
    EXPECT_EQ(GetFileSizeByName(name), 4);
    // The name buffer is optional; null still creates a file and returns its handle.
    platform::HANDLE const second = MakeTempFile(nullptr);
    ASSERT_NE(second, nullptr);
    platform::CloseHandle(second);
    EXPECT_NE(platform::DeleteFileA(name), 0);
    ::unsetenv("TMPDIR");
}

}  // namespace
