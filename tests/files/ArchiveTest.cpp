// OVA archives: round trips through the writer and the three readers (file,
// memory image, archive-aware set), LZ decoding, names, searches and broken archives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "FilesSupport.h"
#include "Kernel/KernelTestHooks.h"
#include "OvArchive_Key.h"
#include "OvMemory.h"

namespace {

using namespace ovkit;
using filestest::Bytes;
using filestest::File;
using filestest::Folder;
using filestest::SampleData;

// MakeArchiveKey takes no more than twelve characters of a key string, so a string meant as a
// different key has to differ from this one within its first twelve.
constexpr char Key[] = "Vun2GuildKeyString0123456789abcdefgh";

// Each file here has its twin in ExpectedFiles(): a change of size, seed or contents has to be
// made in both. The tree holds an empty file, one larger than 64 KiB, a folder within a folder and
// a double-byte name.
ova::Entry SampleTree()
{
    return Folder("", {
                          File("readme.txt", Bytes("OVA archive\r\n")),
                          File("empty.bin", {}),
                          Folder("cg", {File("title.png", SampleData(70000, 1)),
                                        Folder("Sub", {File("deep.dat", SampleData(5000, 2))})}),
                          File("表.txt", Bytes("double-byte name")),
                      });
}

struct Expected {
    char const* path;
    std::vector<std::uint8_t> data;
};

// Some paths are spelt unlike the names in SampleTree(), in case or with a forward slash, so
// reading them also shows that the lookup ignores both.
std::vector<Expected> ExpectedFiles()
{
    return {{"README.TXT", Bytes("OVA archive\r\n")},
            {"empty.bin", {}},
            {"cg\\title.png", SampleData(70000, 1)},
            {"CG/sub/DEEP.dat", SampleData(5000, 2)},
            {"表.txt", Bytes("double-byte name")}};
}

// Gives nullopt when the file does not open and an empty vector when it opens with nothing in it,
// so a missing file and an empty one stay apart in the comparisons.
std::optional<std::vector<std::uint8_t>> ReadArchived(ARCHIVE_RECORD* archive, char const* path)
{
    ARCHIVE_FILE_RECORD file;
    if (OpenArchivedFile(&file, archive, path, 0) != 0) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> data(file.entry.dataSize + 16);
    std::uint64_t total = 0;
    // Each call asks for 4096 bytes whatever room is left, so the reader has to stop at the
    // entry's size. The 70000-byte picture takes 17 full reads (69632 bytes), one of 368 and a
    // last one that returns 0.
    for (std::uint64_t got; (got = ArchivedFileRead(&file, data.data() + total, 4096)) != 0;) {
        total += got;
    }
    // Cut to what was really read, so a short read shows as a difference in size and not as zeros
    // at the end.
    data.resize(total);
    ArchivedFileClose(&file);
    return data;
}

struct Version {
    int version;
    bool compress;
};

// WithParamInterface adds GetParam() to a fixture that has a base of its own; a TEST_P body runs
// once for each Version listed at the instantiation below.
class ArchiveTest : public filestest::ScratchFolder, public ::testing::WithParamInterface<Version> {};

TEST_P(ArchiveTest, RoundTripsThroughEveryReader)
{
    ova::Options options;
    options.version = GetParam().version;
    options.compress = GetParam().compress;
    options.keyString = Key;
    // Of the versions listed below only 5 is odd, so it alone is packed with alignment 1; 0, 2, 4
    // and 6 get 4096.
    options.alignment = GetParam().version % 2 == 0 ? 4096 : 1;
    std::vector<std::uint8_t> const archive = ova::Build(SampleTree(), options);
    Write("pack.dat", archive);

    // From the file.
    ARCHIVE_RECORD record{};
    ASSERT_EQ(OpenArchiveFile(&record, "pack.dat", Key), 0);
    for (Expected const& e : ExpectedFiles()) {
        EXPECT_EQ(ReadArchived(&record, e.path), e.data) << e.path;
    }
    EXPECT_EQ(ReadArchived(&record, "cg\\missing.png"), std::nullopt);
    // The same record is opened three times in this test, from the file, from memory and loaded
    // whole, and each open is paired with a release before the next.
    ReleaseArchive(&record);

    // From an image in memory, given back byte for byte.
    std::vector<std::uint8_t> image = archive;
    ASSERT_EQ(OpenArchiveFromMemory(&record, image.data(), image.size(), Key), 0);
    for (Expected const& e : ExpectedFiles()) {
        EXPECT_EQ(ReadArchived(&record, e.path), e.data) << e.path;
    }
    std::uint32_t position = 0;
    std::uint32_t size = 0;
    ASSERT_EQ(GetArchiveFileRange(&record, "readme.txt", &position, &size), 0);
    EXPECT_EQ(size, 13u);
    // The size is the decoded one, 11 letters and spaces plus the line end, with or without
    // compression. The bytes at the position are compared only when the file is stored as it is,
    // since a compressed one may lie there as LZ data.
    if (!GetParam().compress) {
        EXPECT_EQ(std::memcmp(static_cast<unsigned char*>(GetArchiveImage(&record)) + position, "OVA archive\r\n", 13), 0);
    }
    ReleaseArchive(&record);
    // Compared after the release, for that is when the image is given back; nothing is asserted
    // about its bytes while the record is open.
    EXPECT_EQ(image, archive);

    // Read whole into the engine's memory.
    ASSERT_EQ(LoadArchiveWhole(&record, "pack.dat", Key, 0), 0);
    EXPECT_EQ(ReadArchived(&record, "cg\\title.png"), SampleData(70000, 1));
    ReleaseArchive(&record);

    // Through the archive-aware set, by ordinary paths in any case.
    StoreArchiveExtension("dat");
    StoreArchiveKey(Key);
    for (Expected const& e : ExpectedFiles()) {
        // The first folder names the archive: with the extension set to dat, PACK stands for
        // pack.dat, and the rest of the path is looked up inside it.
        std::string const path = std::string("PACK\\") + e.path;
        STREAM_HANDLE const stream = StreamOpen(path.c_str(), 0, 1, 0);
        ASSERT_NE(stream, 0) << path;
        // Eight bytes more than the file holds, so the read below asks past the end: it must
        // return just the file's size and leave the end flag set.
        std::vector<std::uint8_t> data(e.data.size() + 8);
        EXPECT_EQ(StreamRead(data.data(), 1, data.size(), stream), e.data.size());
        data.resize(e.data.size());
        EXPECT_EQ(data, e.data) << path;
        EXPECT_EQ(StreamEof(stream), -1);
        EXPECT_EQ(StreamClose(stream), 0);
    }
}

// The pairs give test names such as v0stored and v2lz. gtest wants these unique and made of
// letters, digits and underscores, so the same pair cannot be listed twice. Version 0 is run only
// stored.
INSTANTIATE_TEST_SUITE_P(Versions, ArchiveTest,
                         ::testing::Values(Version{0, false}, Version{2, false}, Version{2, true}, Version{4, false},
                                           Version{4, true}, Version{5, false}, Version{5, true}, Version{6, false},
                                           Version{6, true}),
                         [](auto const& info) {
                             return "v" + std::to_string(info.param.version) + (info.param.compress ? "lz" : "stored");
                         });

class ArchiveSetTest : public filestest::ScratchFolder {
protected:
    // Writes the archive and then sets the extension and key that later StreamOpen calls go by.
    // The extension is fixed, so a name has to end in .dat for its folder path to reach the
    // archive.
    void Pack(char const* name, ova::Entry const& root, int version = 6, bool compress = false)
    {
        ova::Options options;
        options.version = version;
        options.compress = compress;
        options.keyString = Key;
        Write(name, ova::Build(root, options));
        StoreArchiveExtension("dat");
        StoreArchiveKey(Key);
    }
};

TEST_F(ArchiveSetTest, PartialElementsSeeksAndTheEnd)
{
    Pack("res.dat", Folder("", {File("a.bin", SampleData(100, 3))}));
    STREAM_HANDLE const stream = StreamOpen("res\\a.bin", 0, 1, 0);
    ASSERT_NE(stream, 0);
    std::uint8_t buffer[16];
    // Leaves the position at 90 of 100, with ten bytes to read.
    EXPECT_EQ(StreamSeek(stream, -10, STREAM_SEEK_END), 0);
    // Three elements of four bytes ask for 12 and only 10 are left. The count returned is of whole
    // elements, 2, yet the two odd bytes are copied and passed over as well, so the position
    // becomes 100 and all ten bytes are compared below.
    EXPECT_EQ(StreamRead(buffer, 4, 3, stream), 2u);
    EXPECT_EQ(StreamTell(stream), 100);
    std::vector<std::uint8_t> const sample = SampleData(100, 3);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + 10), std::vector<std::uint8_t>(sample.begin() + 90, sample.end()));
    EXPECT_EQ(StreamRead(buffer, 4, 3, stream), 0u);
    EXPECT_EQ(StreamEof(stream), -1);
    // Seeks are held within the file and still succeed: 500 lands on 100, and then 500 back from
    // there lands on 0.
    EXPECT_EQ(StreamSeek(stream, 500, STREAM_SEEK_SET), 0);
    EXPECT_EQ(StreamTell(stream), 100);
    EXPECT_EQ(StreamSeek(stream, -500, STREAM_SEEK_CUR), 0);
    EXPECT_EQ(StreamTell(stream), 0);
    // The seek has cleared the end flag that the empty read set.
    EXPECT_EQ(StreamEof(stream), 0);
    // A read of no elements returns 0 as a read at the end does, but it must not raise the end
    // flag.
    EXPECT_EQ(StreamRead(buffer, 4, 0, stream), 0u);
    EXPECT_EQ(StreamEof(stream), 0);
    EXPECT_EQ(StreamClose(stream), 0);
    // The handle is dead after the first close, so a second close reports failure. The next two
    // lines use numbers that name no open stream: a read gives 0 and a tell gives -1.
    EXPECT_EQ(StreamClose(stream), -1);
    EXPECT_EQ(StreamRead(buffer, 1, 1, 0x7FFFFFFF), 0u);
    EXPECT_EQ(StreamTell(0xF0000000 | 0x7FFFFFF), -1);
}

TEST_F(ArchiveSetTest, ArchiveWinsOverItsFolderAndOtherPathsStayPlain)
{
    Write("res/cg/a.png", "plain a");
    Write("res/cg/b.png", "plain b");
    Write("other/c.txt", "plain c");
    Pack("res.dat", Folder("", {Folder("CG", {File("A.PNG", Bytes("archived a"))})}));
    // Tells a path that does not open (nullopt) from a file that opens with no bytes, and closes
    // its stream before returning, so no stream is left open when archives are switched off below.
    auto readAll = [](char const* path) -> std::optional<std::string> {
        STREAM_HANDLE const stream = StreamOpen(path, 0, 1, 0);
        if (stream == 0) {
            return std::nullopt;
        }
        char buffer[64] = {};
        std::size_t const n = StreamRead(buffer, 1, sizeof buffer, stream);
        StreamClose(stream);
        return std::string(buffer, n);
    };
    EXPECT_EQ(readAll("res\\cg\\a.png"), "archived a");
    // The plain folder does hold b.png, but the archive stands in for the whole folder: a name it
    // lacks is not looked for on disk.
    EXPECT_EQ(readAll("res\\cg\\b.png"), std::nullopt);
    EXPECT_EQ(readAll("other\\c.txt"), "plain c");
    // The dots are resolved before the archive is looked for, so this comes down to res/CG/a.png.
    EXPECT_EQ(readAll("./res/../res/CG/a.png"), "archived a");
    // Ten bytes is the archived text; the plain file has seven, so the size also shows which of
    // the two was asked.
    EXPECT_EQ(GetFileSizeByName("res\\cg\\a.png"), 10);

    // With archives off, the folder is read again.
    SetUseArchive(0);
    EXPECT_EQ(IsBuiltInStreamSet(), 1);
    EXPECT_EQ(readAll("res\\cg\\a.png"), "plain a");
    // Turning archives back on needs no new extension or key: those set by Pack() are still in
    // force.
    SetUseArchive(1);
    EXPECT_EQ(readAll("res\\cg\\a.png"), "archived a");
}

// The set spells the whole path in upper case; once the folders on the way
// are matched, a picture and its "_a" probe list no folder however deep the
// game is.
TEST_F(ArchiveSetTest, RepeatedOpensListNoFolder)
{
    Pack("game/deeper/still/res.dat", Folder("", {Folder("cg", {File("a.png", Bytes("picture"))})}));
    ASSERT_EQ(::chdir("game/deeper/still"), 0);
    auto openAndClose = [](char const* path) {
        STREAM_HANDLE const stream = StreamOpen(path, 0, 1, 0);
        if (stream != 0) {
            StreamClose(stream);
        }
        return stream != 0;
    };
    // One open that succeeds and one that fails come before the counter is read, so whatever
    // listing the first match of each path needs is not counted.
    ASSERT_TRUE(openAndClose("res\\cg\\a.png"));
    ASSERT_FALSE(openAndClose("res\\cg\\a_a.png"));
    // The counter is a running total, so only its growth over the twenty opens below means
    // anything.
    long const before = platform::TestPathListings();
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(openAndClose("res\\cg\\a.png"));
        EXPECT_FALSE(openAndClose("res\\cg\\a_a.png"));
    }
    EXPECT_EQ(platform::TestPathListings() - before, 0);
}

TEST_F(ArchiveSetTest, SearchesListArchivesOrFolders)
{
    Pack("pack.dat", Folder("", {File("X.PNG", {}), File("x.png", {}), File("A.B.PNG", {}), File("ABC", {}), File("AC", {}),
                                 Folder("SUB", {File("in.txt", Bytes("12345"))})}));
    Write("plain/one.txt", "1");
    Write("plain/Two.TXT", "22");
    Write("plain/three.png", "333");
    auto list = [](char const* pattern) {
        std::vector<std::string> names;
        FIND_FILE_DATA data{};
        FIND_HANDLE const search = StreamFindFirst(pattern, &data);
        // A search that matches nothing gives -1, which leaves nothing to close.
        if (search == -1) {
            return names;
        }
        // StreamFindFirst has already filled in the first match, so it is taken before
        // StreamFindNext is asked for another.
        do {
            names.push_back(data.name);
        } while (StreamFindNext(search, &data) == 0);
        EXPECT_EQ(StreamFindClose(search), 0);
        return names;
    };
    using Names = std::vector<std::string>;
    // An archive lists its entries in stored order, after a dot entry. The root has no entry for a
    // parent, while SUB below has both. Names that differ only in case, like the first two files,
    // are listed separately.
    EXPECT_EQ(list("pack\\*"), (Names{".", "X.PNG", "x.png", "A.B.PNG", "ABC", "AC", "SUB"}));
    EXPECT_EQ(list("pack\\sub\\*"), (Names{".", "..", "in.txt"}));
    // The pattern ignores case, so both spellings match. A.B.PNG does not: the star stops at the
    // first dot, and the B after it is then compared with the P of the pattern.
    EXPECT_EQ(list("pack\\*.png"), (Names{"X.PNG", "x.png"}));
    EXPECT_EQ(list("pack\\A?C"), (Names{"ABC"}));
    EXPECT_EQ(list("pack\\nosuch\\*"), Names{});
    // Folders on disk are expected in an order that ignores case: one before Two here, and three
    // before Two below, though by byte value a capital T would come first.
    EXPECT_EQ(list("plain\\*.txt"), (Names{"one.txt", "Two.TXT"}));
    EXPECT_EQ(list("PLAIN\\t*"), (Names{"three.png", "Two.TXT"}));
    EXPECT_EQ(list("plain\\*.bmp"), Names{});

    FIND_FILE_DATA data{};
    // A full name without wildcards works as a pattern too, and finds the one entry with its size.
    FIND_HANDLE const search = StreamFindFirst("pack\\SUB\\IN.TXT", &data);
    ASSERT_NE(search, -1);
    EXPECT_EQ(data.size, 5u);
    EXPECT_EQ(data.isDirectory, 0);
    EXPECT_GE(data.lastWriteTime.year, 2019);
    StreamFindClose(search);
}

TEST(ArchiveLZ, DecodesTheTokenRules)
{
    // Builds a block with its nine-byte header: the decoded size in bytes 0 to 3 and the size of
    // the whole block in bytes 4 to 7, low byte first, then the escape byte.
    auto block = [](std::uint32_t decoded, std::uint8_t escape, std::vector<std::uint8_t> body) {
        std::vector<std::uint8_t> out = {static_cast<std::uint8_t>(decoded), static_cast<std::uint8_t>(decoded >> 8), 0, 0, 0, 0, 0, 0, escape};
        for (std::uint8_t b : body) {
            out.push_back(b);
        }
        // Filled in last, when the body is known, and header included: a body of three bytes gives
        // 12. Only the low byte is written, so a block here has to stay under 256 bytes.
        out[4] = static_cast<std::uint8_t>(out.size());
        return out;
    };
    struct Case {
        char const* name;
        std::vector<std::uint8_t> block;
        std::string expected;  // empty with ok false: refused
        bool ok;
    };
    // 0x40 is the character @, which is why the first case, where a doubled escape stands for the
    // byte itself, decodes to "a@".
    std::uint8_t const E = 0x40;
    // After an escape, a code holds the length above its low three bits, and runs are four longer
    // and distances one greater than written. So 6 << 3 with distance byte 2 copies 10 bytes from
    // 3 back, 13 with the first three. Bit 2 adds a byte that counts in steps of 32: code 4 and
    // byte 1 give 32 + 4, or 37 with the first q. The refused cases include a distance byte of 5,
    // which means 6 back when only two bytes are out.
    Case const cases[] = {
        {"escaped escape", block(2, E, {'a', E, E}), "a@", true},
        {"length 0 distance 0 repeats four times", block(5, E, {'z', E, 0x00, 0x00}), "zzzzz", true},
        {"overlapping run", block(13, E, {'a', 'b', 'c', E, 6 << 3, 2}), "abcabcabcabca", true},
        {"codes above E skip it", block(9, E, {'a', E, (8 << 3) + 1, 0}), "aaaaaaaaaaaaa", false},
        {"long length byte", block(1 + 4 + 32, E, {'q', E, 4, 1, 0}), std::string(37, 'q'), true},
        {"reference before the start", block(4, E, {E, 0, 0}), "", false},
        {"distance past the output", block(6, E, {'a', 'b', E, 0, 5}), "", false},
        {"token cut short", block(4, E, {'a', E}), "", false},
        {"distance form 3", block(5, E, {'a', E, 3, 0, 0, 0}), "", false},
        {"output beyond the decoded size", block(3, E, {'a', E, 0, 0}), "", false},
        {"output short of the decoded size", block(3, E, {'a'}), "", false},
    };
    for (Case const& c : cases) {
        // The decoder is told of 40 bytes, enough for the longest result of 37, while the buffer
        // has 64; the filler byte right after the result must survive.
        std::vector<std::uint8_t> output(64, 0xCC);
        std::int64_t const result = DecodeArchiveLZBounded(c.block.data(), c.block.size(), output.data(), 40);
        if (!c.ok) {
            EXPECT_EQ(result, -1) << c.name;
            continue;
        }
        ASSERT_EQ(result, static_cast<std::int64_t>(c.expected.size())) << c.name;
        EXPECT_EQ(std::string(output.begin(), output.begin() + result), c.expected) << c.name;
        EXPECT_EQ(output[static_cast<std::size_t>(result)], 0xCC) << c.name;
    }
    std::vector<std::uint8_t> const tiny = block(3, E, {'a', 'b', 'c'});
    // Eight bytes cannot hold the nine-byte header, so the block is refused. The next line gives
    // the whole block but no output, which returns the decoded size without writing anything.
    EXPECT_EQ(DecodeArchiveLZBounded(tiny.data(), 8, nullptr, 0), -1);
    EXPECT_EQ(DecodeArchiveLZBounded(tiny.data(), tiny.size(), nullptr, 0), 3);
}

TEST(ArchiveLZ, WriterAndReaderAgree)
{
    for (std::size_t size : {0u, 1u, 4u, 100u, 70000u, 300000u}) {
        std::vector<std::uint8_t> const data = SampleData(size, static_cast<unsigned>(size));
        std::vector<std::uint8_t> const block = ova::CompressLZ(data.data(), data.size());
        // One byte more than needed, so data() is not null even for size 0; with a null output the
        // call would only ask for the size.
        std::vector<std::uint8_t> output(size + 1);
        ASSERT_EQ(DecodeArchiveLZBounded(block.data(), block.size(), output.data(), size), static_cast<std::int64_t>(size));
        output.resize(size);
        EXPECT_EQ(output, data) << size;
        // Asked only of the larger sizes, where the limits are 52500 and 225000 bytes. A small
        // block may well be larger than its data, as it carries the header in any case.
        if (size >= 70000) {
            EXPECT_LT(block.size(), size * 3 / 4);
        }
    }
}

TEST(ArchiveKey, BuildsFromTheKeyString)
{
    std::uint8_t key[12];
    std::uint8_t other[12];
    MakeArchiveKey("abcde", key);
    // A string shorter than twelve is used over again: places 5 and 10 take the a once more, and
    // place 11 the b. Step() also depends on the place, so the same letter has to be checked at
    // each.
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(key[i], archivekey::Step(i, static_cast<std::uint8_t>("abcde"[i % 5]))) << i;
    }
    // Characters past the twelfth change nothing, and, further down, a null string gives the same
    // key as an empty one.
    MakeArchiveKey("0123456789ABxyz", key);
    MakeArchiveKey("0123456789AB", other);
    EXPECT_EQ(std::memcmp(key, other, 12), 0);
    MakeArchiveKey("", key);
    MakeArchiveKey(nullptr, other);
    EXPECT_EQ(std::memcmp(key, other, 12), 0);
    std::uint8_t bytes[30];
    for (int i = 0; i < 30; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i);
    }
    // The third argument is the position of the first byte, which picks its place in the key. From
    // 10, byte 0 meets key[10], and byte 2 is at position 12 and so wraps to key[0].
    XorArchiveBytes(bytes, 30, 10, key);
    EXPECT_EQ(bytes[0], key[10]);
    EXPECT_EQ(bytes[2] ^ 2, key[0]);
    // The same call undoes itself, but only with the same position and key.
    XorArchiveBytes(bytes, 30, 10, key);
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(bytes[i], i);
    }
}

// Both unscrambling roads (the engine's, on AVX2 where the processor has it, and
// the portable one the archive tool shares) against a byte at a time, at every
// key position and at lengths around their vector steps.
TEST(ArchiveKey, UnscramblingMatchesByteByByte)
{
    std::uint8_t key[12];
    MakeArchiveKey("UnscrambleKey", key);
    std::vector<std::uint8_t> source(400);
    for (std::size_t i = 0; i < source.size(); ++i) {
        source[i] = static_cast<std::uint8_t>(i * 37 + 11);
    }
    // The last position does not fit in 32 bits: its place in the key is 11, but cut down to 32
    // bits it would be 7, so a narrowed position shows up as wrong bytes.
    for (std::uint64_t position : {0ull, 1ull, 5ull, 11ull, 12ull, 4099ull, 0x100000007ull}) {
        for (std::size_t length = 0; length <= source.size(); ++length) {
            std::vector<std::uint8_t> wanted(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(length));
            for (std::size_t i = 0; i < length; ++i) {
                wanted[i] ^= key[(position + i) % 12];
            }
            // The spare byte catches a write past the end, and also keeps data() from being null
            // when the length is 0.
            std::vector<std::uint8_t> engine(wanted.size() + 1, 0xEE);
            std::vector<std::uint8_t> portable(wanted.size() + 1, 0xEE);
            std::memcpy(engine.data(), source.data(), length);
            std::memcpy(portable.data(), source.data(), length);
            XorArchiveBytes(engine.data(), length, position, key);
            archivekey::Xor(portable.data(), length, position, key);
            ASSERT_TRUE(std::equal(wanted.begin(), wanted.end(), engine.begin())) << position << " " << length;
            ASSERT_TRUE(std::equal(wanted.begin(), wanted.end(), portable.begin())) << position << " " << length;
            // Nothing past the end is touched.
            ASSERT_EQ(engine[length], 0xEE);
            ASSERT_EQ(portable[length], 0xEE);
        }
    }
}

TEST(ArchiveNames, NormaliseAndMatch)
{
    // Names are normalised by the record's charset alone, so no archive has to be open for this
    // test.
    ARCHIVE_RECORD record{};
    record.charset = CHARSET_SHIFTJIS;
    ARCHIVE_NAME name;
    int consumed = 0;
    // Only the first part of a path is taken: the work stops at the separator, and consumed says
    // how far it got, without counting it.
    EXPECT_EQ(NormalizeArchiveName("abcd\\rest", &name, &record, &consumed), 0);
    EXPECT_EQ(consumed, 4);
    // The length counts units of four bytes and leaves room for a closing zero: four letters need
    // two units, while the three of "abc" fit in one.
    EXPECT_EQ(name.length, 2);
    EXPECT_EQ(std::memcmp(name.name, "ABCD\0\0\0\0", 8), 0);
    // The sum is taken over the upper-cased bytes, 65 + 66 + 67 + 68 = 266, so spellings that
    // differ only in case share it.
    EXPECT_EQ(name.sum, 'A' + 'B' + 'C' + 'D');
    NormalizeArchiveName("abc", &name, &record, nullptr);
    EXPECT_EQ(name.length, 1);
    // The second bytes of these two characters look like a backslash and a small a. They must be
    // neither taken for a separator nor upper-cased; only the z that follows changes.
    NormalizeArchiveName("\x95\x5C\x83\x61z", &name, &record, &consumed);
    EXPECT_EQ(consumed, 5);
    EXPECT_EQ(std::memcmp(name.name, "\x95\x5C\x83\x61Z\0\0\0", 8), 0);
    EXPECT_EQ(NormalizeArchiveName(std::string(1100, 'a').c_str(), &name, &record, nullptr), -1);

    EXPECT_EQ(MatchWildcard("X.PNG", "*.PNG", &record), 0);
    EXPECT_EQ(MatchWildcard("A.B.PNG", "*.PNG", &record), -1);
    EXPECT_EQ(MatchWildcard("ABC", "A?C", &record), 0);
    // The question mark needs a character to stand for, so it cannot match nothing.
    EXPECT_EQ(MatchWildcard("AC", "A?C", &record), -1);
    EXPECT_EQ(MatchWildcard("ANYTHING", "*", &record), 0);
    EXPECT_EQ(MatchWildcard("\x95\x5C.TXT", "\x95\x5C*", &record), 0);

    char file[260];
    char directory[260];
    // The split is at the last real separator, not at the 0x5C inside the double-byte character,
    // and the directory comes back without its trailing backslash.
    SplitFileName("CG\\\x95\x5C.PNG", &record, file, directory);
    EXPECT_STREQ(file, "\x95\x5C.PNG");
    EXPECT_STREQ(directory, "CG");
}

TEST_F(ArchiveSetTest, LooksUpFilesNotDirectories)
{
    ova::Options options;
    options.keyString = Key;
    Write("a.dat", ova::Build(Folder("", {Folder("CG", {File("X.PNG", Bytes("x"))}), File("NOSUCH", Bytes("n"))}), options));
    ARCHIVE_RECORD record{};
    ASSERT_EQ(OpenArchiveFile(&record, "a.dat", Key), 0);
    EXPECT_GE(FindArchiveEntry("CG\\X.PNG", &record), 0);
    // A leading separator, forward slashes and small letters all lead to the same entry.
    EXPECT_GE(FindArchiveEntry("\\cg/x.png", &record), 0);
    EXPECT_EQ(FindArchiveEntry("CG\\", &record), -1);
    EXPECT_EQ(FindArchiveEntry("CG", &record), -1);
    // NOSUCH is in the archive, but as a file, so it cannot be a step on the way to another.
    EXPECT_EQ(FindArchiveEntry("NOSUCH\\X.PNG", &record), -1);
    // With 1 as the third argument the found folder becomes the current one, which is why the bare
    // X.PNG is found next. From the root the second step up fails and leaves the current directory
    // at 0.
    EXPECT_EQ(FindArchiveDir(&record, "CG", 1, nullptr), 0);
    EXPECT_GE(FindArchiveEntry("X.PNG", &record), 0);
    EXPECT_EQ(FindArchiveDir(&record, "..", 1, nullptr), 0);
    EXPECT_EQ(FindArchiveDir(&record, "..", 1, nullptr), -1);
    EXPECT_EQ(record.currentDirectory, 0u);
    ReleaseArchive(&record);

    // Under a wrong key nothing opens; under the fallback key a plain archive does.
    ASSERT_NE(OpenArchiveFile(&record, "a.dat", "wrong key"), 0);
    options.useKey = false;
    Write("b.dat", ova::Build(Folder("", {File("f", Bytes("fallback"))}), options));
    ASSERT_EQ(OpenArchiveFile(&record, "b.dat", Key), 0);
    EXPECT_EQ(ReadArchived(&record, "F"), Bytes("fallback"));
    ReleaseArchive(&record);
}

// Broken archives: every reader either refuses or reads what is there; none
// reads or writes outside its buffers (the sanitizer build checks that), and
// an image is always given back unchanged.
TEST_F(ArchiveSetTest, BrokenArchivesFailCleanly)
{
    struct Fault {
        char const* name;
        ova::Faults faults;
    };
    std::vector<Fault> faults;
    // A cut is a length in bytes to keep; 0 in truncateTo means no cut, as the condition further
    // down relies on.
    for (std::size_t cut : {1u, 3u, 20u, 40u, 200u, 5000u, 70100u}) {
        ova::Faults f;
        f.truncateTo = cut;
        faults.push_back({"truncated", f});
    }
    // Sets a single fault in each entry, so a failure traced by name points to one kind of damage.
    auto add = [&](char const* name, bool ova::Faults::*field) {
        ova::Faults f;
        f.*field = true;
        faults.push_back({name, f});
    };
    add("data offset", &ova::Faults::dataOffsetOutOfRange);
    add("huge size", &ova::Faults::hugeSize);
    add("inflated size", &ova::Faults::inflatedSize);
    add("cyclic directory", &ova::Faults::cyclicDirectory);
    add("bad LZ reference", &ova::Faults::badLzReference);
    add("index out of range", &ova::Faults::indexOutOfRange);
    add("LZ size mismatch", &ova::Faults::lzSizeMismatch);
    for (int version : {2, 4, 5, 6}) {
        for (Fault const& fault : faults) {
            ova::Options options;
            options.version = version;
            // Compression is on so that the LZ faults have LZ data to spoil.
            options.compress = true;
            options.keyString = Key;
            options.faults = fault.faults;
            std::vector<std::uint8_t> const archive = ova::Build(SampleTree(), options);
            SCOPED_TRACE(std::string(fault.name) + " v" + std::to_string(version));
            Write("bad.dat", archive);
            ARCHIVE_RECORD record{};
            // Refusing to open is as good a result as reading on, so this is an if and not an
            // assertion.
            if (OpenArchiveFile(&record, "bad.dat", Key) == 0) {
                for (Expected const& e : ExpectedFiles()) {
                    auto got = ReadArchived(&record, e.path);
                    // The faults left after this condition concern the LZ data and the index. With
                    // those, a file that does open has to read back right; under the others its
                    // contents may be short or wrong, and only surviving the read is asked.
                    if (got && !fault.faults.cyclicDirectory && fault.faults.truncateTo == 0 && !fault.faults.dataOffsetOutOfRange &&
                        !fault.faults.hugeSize && !fault.faults.inflatedSize) {
                        EXPECT_EQ(*got, e.data) << e.path;
                    }
                }
                ReleaseArchive(&record);
            }
            std::vector<std::uint8_t> image = archive;
            if (OpenArchiveFromMemory(&record, image.data(), image.size(), Key) == 0) {
                for (Expected const& e : ExpectedFiles()) {
                    ReadArchived(&record, e.path);
                }
                FIND_FILE_DATA data;
                if (ARCHIVE_SEARCH* search = ArchiveFindFirst(&record, "CG\\*", &data)) {
                    // The fill works on the entry at search->index, and the index is moved on by
                    // hand, so the walk ends only when the fill itself refuses. The search belongs
                    // to the caller and is freed below.
                    while (FillArchiveFindData(search, &data) == 0) {
                        ++search->index;
                    }
                    OV_FREE(search);
                }
                ReleaseArchive(&record);
            }
            // Stands outside the if: an image must come back unchanged from a refused open as well
            // as from a used one.
            EXPECT_EQ(image, archive);
            if (LoadArchiveWhole(&record, "bad.dat", Key, 0) == 0) {
                ReadArchived(&record, "cg\\title.png");
                ReleaseArchive(&record);
            }
        }
    }
    // The specific refusals.
    ova::Options options;
    options.keyString = Key;
    options.compress = true;
    // The record is released even when the open was refused, so ReleaseArchive() has to cope with
    // that, and it is released while the image it was opened on still exists.
    auto opens = [&](ova::Faults f) {
        options.faults = f;
        std::vector<std::uint8_t> image = ova::Build(SampleTree(), options);
        ARCHIVE_RECORD record{};
        int const result = OpenArchiveFromMemory(&record, image.data(), image.size(), Key);
        ReleaseArchive(&record);
        return result;
    };
    ova::Faults cyclic;
    cyclic.cyclicDirectory = true;
    // Stricter than the loop above: these three faults have to be caught at the open and not at a
    // later read.
    EXPECT_EQ(opens(cyclic), -1);
    ova::Faults offset;
    offset.dataOffsetOutOfRange = true;
    EXPECT_EQ(opens(offset), -1);
    ova::Faults index;
    index.indexOutOfRange = true;
    EXPECT_EQ(opens(index), -1);
}

}  // namespace

// The start-up's check of an archive file, without reading its files: sound,
// or what is wrong with it. An archive cut short keeps its head and its index
// only in some layouts; either way it is damaged.
TEST_F(ArchiveSetTest, TheCheckSaysWhatIsWrongWithAnArchiveFile)
{
    // The check takes a file name and goes by the stored key, so no extension is set here.
    StoreArchiveKey(Key);
    Write("folder.dat/inside.txt", "a folder named like an archive");
    Write("text.dat", "not an archive at all");
    Write("empty.dat", std::vector<std::uint8_t>{});
    EXPECT_EQ(CheckArchiveFile("absent.dat"), ARCHIVE_CHECK_MISSING);
    EXPECT_EQ(CheckArchiveFile(nullptr), ARCHIVE_CHECK_MISSING);
    EXPECT_EQ(CheckArchiveFile("folder.dat"), ARCHIVE_CHECK_NOT_A_FILE);
    EXPECT_EQ(CheckArchiveFile("text.dat"), ARCHIVE_CHECK_DAMAGED);
    EXPECT_EQ(CheckArchiveFile("empty.dat"), ARCHIVE_CHECK_DAMAGED);
    struct Case {
        char const* what;
        ova::Faults faults;
        std::string keyString;
        int expected;
    };
    // The second case packs a sound archive with a key other than the stored one: the check
    // reports it as damaged and does not tell the two apart.
    std::vector<Case> cases = {{"sound", {}, Key, ARCHIVE_CHECK_SOUND},
                               {"another key", {}, "AnotherGuildKey", ARCHIVE_CHECK_DAMAGED}};
    auto add = [&](char const* what, bool ova::Faults::*field) {
        ova::Faults f;
        f.*field = true;
        cases.push_back({what, f, Key, ARCHIVE_CHECK_DAMAGED});
    };
    add("a file's bytes past the end", &ova::Faults::dataOffsetOutOfRange);
    add("the index past the end", &ova::Faults::indexOutOfRange);
    add("a cyclic directory", &ova::Faults::cyclicDirectory);
    for (int version : {2, 4, 5, 6}) {
        for (Case const& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " v" + std::to_string(version));
            ova::Options options;
            options.version = version;
            options.keyString = c.keyString;
            options.faults = c.faults;
            std::vector<std::uint8_t> const archive = ova::Build(SampleTree(), options);
            // One name is written over for each case and each cut, so an answer remembered from an
            // earlier file would fail the test.
            Write("case.dat", archive);
            EXPECT_EQ(CheckArchiveFile("case.dat"), c.expected);
            if (c.expected == ARCHIVE_CHECK_SOUND) {
                // Cut anywhere, the same archive is damaged.
                for (std::size_t cut : {archive.size() / 2, archive.size() - 1, std::size_t{10}}) {
                    Write("case.dat", std::vector<std::uint8_t>(archive.begin(), archive.begin() + static_cast<long>(cut)));
                    EXPECT_EQ(CheckArchiveFile("case.dat"), ARCHIVE_CHECK_DAMAGED) << "cut to " << cut;
                }
            }
        }
    }
    // The checks above, refusals included, must have closed whatever streams they opened.
    EXPECT_EQ(GetOpenStreamCount(), 0);
}
