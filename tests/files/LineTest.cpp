// File-read handles and the line reader: line ends, double-byte characters,
// long lines, zero bytes, and the game's table road from a folder or an archive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FilesSupport.h"
#include "OvHandle.h"

namespace {

using namespace ovkit;
using filestest::Bytes;

class LineTest : public filestest::ScratchFolder {
protected:
    // Every line the game's loop would read: until IsFileHandleAtEnd says so.
    std::vector<std::string> ReadLines(char const* path, int size)
    {
        std::vector<std::string> lines;
        RESOURCE_HANDLE const handle = OpenFileHandle(path, 0);
        // A non-fatal check, because ASSERT macros cannot be used in a function that returns a
        // value. With handle 0 the end check returns -1 and the loop below is skipped.
        EXPECT_GT(handle, 0) << path;
        // The '#' fill makes a missing terminator visible: on the first read, the byte at the
        // returned length must have changed from '#' to zero.
        std::vector<char> buffer(static_cast<std::size_t>(size) + 1, '#');
        // The guard ends the loop after 10000 reads, so a reader that stops advancing fails the
        // test instead of hanging it.
        for (int guard = 0; IsFileHandleAtEnd(handle) == 0 && guard < 10000; ++guard) {
            int const length = ReadFileHandleLine(buffer.data(), size, handle);
            if (length < 0) {
                ADD_FAILURE() << "read failed before the end";
                break;
            }
            EXPECT_EQ(buffer[static_cast<std::size_t>(length)], '\0');
            lines.emplace_back(buffer.data(), static_cast<std::size_t>(length));
        }
        // The end state must be exactly 1, not the -1 of a bad handle, and a further read there
        // returns -1 rather than an empty line of length 0.
        EXPECT_EQ(IsFileHandleAtEnd(handle), 1);
        EXPECT_EQ(ReadFileHandleLine(buffer.data(), size, handle), -1);
        EXPECT_EQ(CloseResourceHandle(handle), 0);
        return lines;
    }
};

struct LineCase {
    char const* name;
    std::string bytes;
    int size;
    std::vector<std::string> lines;
};

std::string X(std::size_t count) { return std::string(count, 'x'); }

TEST_F(LineTest, SplitsLinesAsTheGameReadsThem)
{
    // The explicit length of 9 keeps the embedded zero; building the string from the literal alone
    // would stop after "ab".
    std::string const nul("ab\0cd\r\nef", 9);
    // The size includes the terminator, so 256 leaves room for 255 bytes and 300 x's come back as
    // 255 and 45. After 254 x's only one byte is free, so a two-byte character moves whole to the
    // next read. With size 4, "ab" and CR fill the three bytes, and the LF left behind must not
    // become a line of its own.
    LineCase const cases[] = {
        {"CR LF ends a line", "a\r\nb", 256, {"a", "b"}},
        {"lone LF and CR are text", "a\nb\r\n", 256, {"a\nb"}},
        {"lone CR", "a\rb", 256, {"a\rb"}},
        {"long line continues", X(300), 256, {X(255), X(45)}},
        {"double-byte character not split", X(254) + "\x83\x8D\r\n", 256, {X(254), "\x83\x8D"}},
        {"second byte 0x5C is text", "\x95\x5C\r\nz", 256, {"\x95\x5C", "z"}},
        {"zero byte ends its line only", nul, 256, {"ab", "cd", "ef"}},
        {"CR ends a read, LF starts the next", "ab\r\nde", 4, {"ab", "de"}},
        {"full line, CR LF right behind", X(255) + "\r\nz", 256, {X(255), "z"}},
        {"lead byte at the end of the file", "ab\x83", 256, {"ab\x83"}},
        {"one-byte buffer still moves", "\x83\x8D", 2, {"\x83", "\x8D"}},
        {"empty lines stay", "\r\n\r\na", 256, {"", "", "a"}},
    };
    for (LineCase const& c : cases) {
        Write("t.txt", c.bytes);
        EXPECT_EQ(ReadLines("t.txt", c.size), c.lines) << c.name;
    }
}

TEST_F(LineTest, RefusesBadHandlesAndSizes)
{
    Write("empty.txt", "");
    Write("one.txt", "abc");
    // The preset text shows later that refused reads leave the buffer alone.
    char buffer[16] = "unchanged";
    RESOURCE_HANDLE const missing = OpenFileHandle("nothing\\here.txt", 0);
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(IsFileHandleAtEnd(missing), -1);
    EXPECT_EQ(ReadFileHandleLine(buffer, 16, missing), -1);

    // The upper-case name must find the lower-case file. An empty file still gives a valid handle,
    // which is at its end before any read.
    RESOURCE_HANDLE const empty = OpenFileHandle("EMPTY.TXT", 0);
    ASSERT_GT(empty, 0);
    EXPECT_EQ(IsFileHandleAtEnd(empty), 1);
    EXPECT_EQ(ReadFileHandleLine(buffer, 16, empty), -1);

    RESOURCE_HANDLE const one = OpenFileHandle("one.txt", 0);
    // Sizes 1 and 0 leave no room for text and are refused without moving the position, so the
    // read with size 16 below still gets all three bytes.
    EXPECT_EQ(ReadFileHandleLine(buffer, 1, one), -1);
    EXPECT_EQ(ReadFileHandleLine(buffer, 0, one), -1);
    EXPECT_STREQ(buffer, "unchanged");
    EXPECT_EQ(ReadFileHandleLine(buffer, 16, one), 3);
    EXPECT_EQ(CloseResourceHandle(one), 0);
    // A closed handle is refused by both the reader and a second close.
    EXPECT_EQ(ReadFileHandleLine(buffer, 16, one), -1);
    EXPECT_EQ(CloseResourceHandle(one), -1);
    EXPECT_EQ(CloseResourceHandle(empty), 0);
    EXPECT_EQ(GetFileSizeByName("one.txt"), 3);
    EXPECT_EQ(GetFileSizeByName("two.txt"), -1);
}

TEST_F(LineTest, TheGameReadsItsTablesFromAFolderOrFromItsArchive)
{
    std::string const table = "1\tネリカ\t剣士\r\n2\tアルト\t魔法使い\r\n";
    Write("data/event/character.txt", table);
    std::vector<std::string> const expected = {"1\tネリカ\t剣士", "2\tアルト\t魔法使い"};
    EXPECT_EQ(ReadLines("data\\event\\character.txt", 256), expected);

    // The same folder shipped as "data.dat" under the game's key: the archive wins,
    // and a file that only the folder has is not read.
    std::string const otherTable = "7\t表示\r\n";
    ova::Options options;
    options.version = 6;
    options.keyString = "Vun2GuildKeyString0123456789abcdefgh";
    options.compress = true;
    // The root has no name and holds "event" directly, because "data.dat" itself stands for the
    // "data" folder in the path.
    ova::Entry root = filestest::Folder("", {filestest::Folder("event", {filestest::File("character.txt", Bytes(otherTable))})});
    Write("data.dat", ova::Build(root, options));
    Write("data/event/only-in-folder.txt", "x\r\n");
    // The extension and key must be set before the open that should find the archive; TearDown
    // clears both.
    StoreArchiveExtension("dat");
    StoreArchiveKey(options.keyString.c_str());
    SetStreamFunctions(nullptr);
    // The archive's table differs from the folder's, so the result shows which source was read.
    EXPECT_EQ(ReadLines("data\\event\\character.txt", 256), std::vector<std::string>{"7\t表示"});
    EXPECT_EQ(OpenFileHandle("data\\event\\only-in-folder.txt", 0), 0);
    // Mixed separators and letter case still find the archive entry. The handle is left open for
    // TearDown to release.
    EXPECT_EQ(OpenFileHandle("data/EVENT/Character.TXT", 0) > 0, true);
}

}  // namespace
