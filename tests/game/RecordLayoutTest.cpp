// The record files against files made by hand from the layout tables (their
// digests by OpenSSL), the save slots, every damage a slot's read refuses, and
// saves that die or fail half way: the slot's old file always loads unchanged.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "GameRecords.h"
#include "GflSHA256.h"
#include "RecordFiles.h"
#include "ScratchDirectory.h"
#include "WholeFile.h"
#include "WithoutFolderOverride.h"
#include "Window/Window.h"
#include "Window/WindowTestHooks.h"

namespace {

// Computes SHA-256 with OpenSSL instead of GflSHA256, so the digest test and the hand-made files
// don't depend on the class they check.
std::string OpenSslDigest(void const* data, std::size_t size)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr);
    static char const hex[] = "0123456789abcdef";
    std::string text;
    // High half of each byte first: 0xBA becomes "ba". The 32 digest bytes give 64 lower-case
    // characters, the form hexDigest must match exactly.
    for (unsigned int i = 0; i < length; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

// Lengths around the one-block and two-block padding edges, fed in pieces of
// 1, 3, 7, 13 ... bytes: OpenSSL's digest every time.
TEST(GflSHA256, AgreesWithOpenSslAroundThePaddingEdges)
{
    std::vector<std::uint8_t> data(128);
    for (std::size_t i = 0; i < data.size(); ++i) {
        // 37 is odd, so the 128 bytes all differ modulo 256 (11, 48, 85, ...). A piece that is
        // skipped, repeated or taken out of order therefore changes the input to the digest.
        data[i] = static_cast<std::uint8_t>(i * 37 + 11);
    }
    std::vector<std::size_t> lengths;
    // SHA-256 padding adds one byte and an eight-byte length. 55 + 9 = 64 still fits one block,
    // while 56 needs a second; 119 + 9 = 128 is the same edge for two blocks.
    for (std::size_t n = 55; n <= 65; ++n) {
        lengths.push_back(n);
    }
    for (std::size_t n = 119; n <= 128; ++n) {
        lengths.push_back(n);
    }
    for (std::size_t length : lengths) {
        // Apart from 1, no piece size divides the 64-byte block, so updates straddle block edges.
        // With pieces of 63 the second update puts one byte in the first block and the rest in the
        // next.
        for (std::size_t piece : {1u, 3u, 7u, 13u, 63u}) {
            GflSHA256 sha;
            sha.init();
            for (std::size_t at = 0; at < length; at += piece) {
                // The last piece is cut to what is left: length 55 in pieces of 13 ends with 3
                // bytes at 52.
                sha.update(data.data() + at, std::min(piece, length - at));
            }
            sha.final();
            char out[65];
            sha.hexDigest(out);
            EXPECT_EQ(out, OpenSslDigest(data.data(), length)) << length << " in pieces of " << piece;
        }
    }
}

// A record image written byte by byte at the offsets of the layout tables.
class Image {
public:
    // Every byte starts as 0, so a byte no setter touches is expected to be 0 in the file too.
    explicit Image(std::size_t size) : bytes_(size, 0) {}
    // The setters copy bytes in the machine's own order and need no alignment. None checks its
    // range: the caller keeps the offset plus the value's size within the image.
    void Int(std::size_t at, std::int32_t value) { std::memcpy(bytes_.data() + at, &value, 4); }
    void Word(std::size_t at, std::uint32_t value) { std::memcpy(bytes_.data() + at, &value, 4); }
    void Real(std::size_t at, double value) { std::memcpy(bytes_.data() + at, &value, 8); }
    void Byte(std::size_t at, std::uint8_t value) { bytes_[at] = value; }
    // Copies the characters without their terminator; the zero fill ends the string as long as
    // nothing else is written right behind it.
    void Text(std::size_t at, char const* text) { std::memcpy(bytes_.data() + at, text, std::strlen(text)); }

    // The whole file: tag, 64, the digest, the size, the image.
    std::string File() const
    {
        // The parts fall at fixed offsets: tag at 0, digest length at 10, digest at 14, record
        // size at 78, image at 82 (10 + 4 + 64 + 4). Tests that damage or compare files use these
        // numbers directly.
        std::string file = "VUN2.00.01";
        std::int32_t const length = 64;
        std::int32_t const size = static_cast<std::int32_t>(bytes_.size());
        file.append(reinterpret_cast<char const*>(&length), 4);
        // The digest covers the image alone. A change in the header has to be caught by comparing
        // the header's own fields.
        file += OpenSslDigest(bytes_.data(), bytes_.size());
        file.append(reinterpret_cast<char const*>(&size), 4);
        file.append(reinterpret_cast<char const*>(bytes_.data()), bytes_.size());
        return file;
    }

private:
    std::vector<std::uint8_t> bytes_;
};

// Reads through memcpy because the records keep many values in plain byte arrays, where a cast
// pointer could be misaligned.
std::int32_t IntAt(void const* record, std::size_t at)
{
    std::int32_t value;
    std::memcpy(&value, static_cast<std::uint8_t const*>(record) + at, 4);
    return value;
}

double RealAt(void const* record, std::size_t at)
{
    double value;
    std::memcpy(&value, static_cast<std::uint8_t const*>(record) + at, 8);
    return value;
}

// Gives each test an empty save folder in a scratch directory of its own. The records are saved
// under the relative name "save" while Path() builds a full path, so both must mean the same
// folder: folder_ is a member and so exists before SetUp makes the folder.
class RecordLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::TestResetWindows();
        ::mkdir("save", 0777);
    }
    void TearDown() override { platform::TestResetWindows(); }

    std::string Path(char const* name) const { return folder_.Path() + "/save/" + name; }
    void Put(char const* name, std::string const& bytes) const
    {
        // A failed ASSERT leaves only this helper. The calling test is marked failed but runs on.
        ASSERT_TRUE(vun2test::WriteWholeFile(Path(name), bytes.data(), bytes.size()));
    }

    vun2test::ScratchDirectory folder_{"vun2-layout", true};
};

// Checks the layout in both directions: the named fields must show the values planted at raw
// offsets, and saving the loaded record must give the same file. The second half also covers bytes
// that no field check reads.
TEST_F(RecordLayout, AHandMadeSystemFileReadsFieldByFieldAndIsWrittenAlike)
{
    Image image(306008);
    // A literal rather than TagWord, so the expected file does not follow the constant if that is
    // changed.
    image.Word(0, 0x0061E9AC);
    image.Int(8, 123456);
    image.Int(12, 654321);
    image.Int(32, 35);
    image.Int(36, 65);
    image.Int(108, 4);
    for (int k = 0; k < 10; ++k) {
        // Gives 7, 6, ... 0, then 7, 6 again for k = 8 and 9. Neighbouring entries differ, so an
        // array shifted by one entry is noticed.
        image.Int(132 + 4 * k, 7 - k % 8);
    }
    image.Int(188, 11);
    image.Int(192, 2);
    image.Int(200, 13);
    image.Int(204, 3);
    image.Int(208, 15);
    image.Int(240, 1);
    for (int k = 0; k < 5; ++k) {
        // Doubles near 1e15 are 0.125 apart, so the added half is held exactly and the test can
        // compare for equality. A value passed through a float would lose it.
        image.Real(1532 + 8 * k, 1e15 + k + 0.5);
    }
    for (std::size_t at = 4008; at <= 4016; ++at) {
        // Each byte holds its offset less 4000, so a wrong value below tells which byte was read
        // instead. 4011 and 4012 have no field check and are covered by the comparison of the
        // whole file.
        image.Byte(at, static_cast<std::uint8_t>(at - 4000));
    }
    image.Byte(5008, 1);
    // The last event flag, at 105007; the next byte already belongs to the gap.
    image.Byte(5008 + 99999, 1);
    image.Byte(105008, 0x42);  // beyond the event flags, before the achievements: kept too
    image.Byte(305007, 0x43);
    image.Byte(305008, 1);
    // 305008 + 999 = 306007, the last byte of the record.
    image.Byte(305008 + 999, 1);
    std::string const file = image.File();
    Put("save0.dat", file);

    auto system = std::make_unique<GadgetFileSystem>();
    ASSERT_TRUE(system->load(GadgetFileSystem::Read::First));
    EXPECT_EQ(system->tag, 0x0061E9ACu);
    EXPECT_EQ(system->bestFirst, 123456);
    EXPECT_EQ(system->bestSecond, 654321);
    EXPECT_EQ(system->bgmVolume, 35);
    EXPECT_EQ(system->seVolume, 65);
    EXPECT_EQ(system->lastSaveSlot, 4);
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(system->keyConfig[k], 7 - k % 8) << k;
    }
    EXPECT_EQ(system->option188, 11);
    EXPECT_EQ(system->muteType, 2);
    EXPECT_EQ(system->option200, 13);
    EXPECT_EQ(system->option204, 3);
    EXPECT_EQ(system->option208, 15);
    EXPECT_EQ(system->autoSave, 1);
    // Byte 32 of the block is entry 4 of the five doubles, hence 1e15 + 4 + 0.5.
    EXPECT_EQ(RealAt(system->screenValues, 32), 1e15 + 4.5);
    EXPECT_EQ(system->flag4008, 8);
    EXPECT_EQ(system->flag4009, 9);
    EXPECT_EQ(system->titleFlag4010, 10);
    EXPECT_EQ(system->fullScreen, 13);
    EXPECT_EQ(system->mute, 14);
    EXPECT_EQ(system->flag4015, 15);
    EXPECT_EQ(system->bgmCrossfade, 16);
    EXPECT_EQ(system->eventSeen[0], 1);
    EXPECT_EQ(system->eventSeen[99999], 1);
    EXPECT_EQ(system->gap105008[0], 0x42);
    EXPECT_EQ(system->achievements[0], 1);
    EXPECT_EQ(system->achievements[999], 1);

    ASSERT_TRUE(system->save());
    // Compared inside EXPECT_TRUE, so a mismatch does not print two binary strings of 306,090
    // bytes.
    EXPECT_TRUE(vun2test::ReadWholeFile(Path("save0.dat")) == file);
}

// Plants values mostly at the first and last entry of each block, so a wrong entry size or count
// moves at least one of them. The file written back must then equal the one read.
TEST_F(RecordLayout, AHandMadeSlotReadsBlockByBlockAndIsWrittenAlike)
{
    Image image(328720);
    image.Word(0, 0x0061E998);
    // The flags start at 8, so this is gameFlags[54], which gameRunning() must report.
    image.Byte(62, 1);  // the game-running byte
    image.Byte(8 + 999, 2);
    // The game values start at 1008 with four bytes each: 1060 is index 13, and 5004 below is
    // index 999, the last.
    image.Int(1060, 216000);
    image.Int(1064, 3);
    image.Int(1120, 150);
    image.Int(1600, 4);
    image.Int(5004, -7);
    image.Int(5008, 100);
    image.Int(5404, 199);
    image.Real(5408, 0.25);
    // 5408 + 999 * 8 = 13400, the last of the thousand doubles; the event bytes follow at 13408.
    image.Real(13400, -1e300);
    image.Byte(13408, 1);
    image.Byte(113407, 1);
    image.Byte(113408, 0x21);
    image.Text(113458, "ギルド");
    // Row 24 of 50-byte rows, at 114708.
    image.Text(113508 + 50 * 24, "24");
    image.Byte(114908, 1);
    image.Byte(116916 + 1499, 1);
    image.Byte(118416 + 99, 1);
    image.Int(118816 + 360, 99);
    // The last of 130 members of 1188 bytes. They end at 118816 + 130 * 1188 = 273256, exactly
    // where the gap begins.
    image.Int(118816 + 129 * 1188 + 448, 77);
    // No field check below reads this gap; only the comparison of the written file shows that it
    // is kept.
    image.Int(273256, 0x5A5A5A5A);  // the gap after the members
    image.Int(273260, 129);  // party 0, place 0
    image.Int(273260 + 24 * 428 + 40, 31);  // party 24's quest
    // The two blocks overlap: 25 parties of 428 bytes end at 273260 + 10700 = 283960, four bytes
    // past the start of the stored items. One write here must show through both views.
    image.Int(283956, 0x01020304);  // party 24's last four bytes, stored item 0's first four
    image.Int(283956 + 39 * 52 + 48, 24);
    image.Int(286036, 0x0BADF00D);
    image.Byte(286040 + 1, 1);
    // The same kind of overlap: 1000 quests of 8 bytes from 286040 end at 294040, while the
    // materials start at 294036. Changing quest 999's second integer changes material 0's first.
    image.Int(294036, 9999);  // quest 999's last four bytes, material 0's count
    image.Byte(294036 + 299 * 8 + 4, 1);
    image.Byte(296436 + 2 * 999, 1);
    image.Int(298436 + 249 * 8 + 4, 99999);
    image.Int(300436, 0x33);
    for (std::int32_t i = 0; i < 15; ++i) {
        image.Int(324460 + 24 * i, i);
        // The first integer is the record's own index and the last of its 24 bytes hold 1000 + i,
        // so record 14 must read 14 and 1014.
        image.Int(324460 + 24 * i + 20, 1000 + i);
    }
    image.Byte(324820, 0x44);
    image.Byte(328020 + 199, 0x45);
    // 328220 + 499 = 328719, the last byte of the record.
    image.Byte(328220 + 499, 0x46);
    std::string const file = image.File();
    Put("save7.dat", file);

    auto player = std::make_unique<GadgetFilePlayer>();
    ASSERT_TRUE(player->loadFromSlot(7));
    EXPECT_EQ(player->tag, 0x0061E998u);
    EXPECT_EQ(player->gameRunning(), 1);
    EXPECT_EQ(player->gameFlags[999], 2);
    EXPECT_EQ(player->gameValues[GadgetFilePlayer::PlayFramesValue], 216000);
    EXPECT_EQ(player->deepestFloor(), 150);
    EXPECT_EQ(player->saveSlot(), 4);
    EXPECT_EQ(player->gameValues[999], -7);
    EXPECT_EQ(player->values100[0], 100);
    EXPECT_EQ(player->values100[99], 199);
    EXPECT_EQ(player->reals[0], 0.25);
    EXPECT_EQ(player->reals[999], -1e300);
    EXPECT_EQ(player->eventDone[0], 1);
    EXPECT_EQ(player->eventDone[99999], 1);
    EXPECT_EQ(player->worldValues[0], 0x21);
    EXPECT_STREQ(player->guildName, "ギルド");
    EXPECT_STREQ(reinterpret_cast<char const*>(player->worldValues100) + 50 * 24, "24");
    EXPECT_EQ(player->flag114908, 1);
    EXPECT_EQ(player->dungeonBytes[1499], 1);
    EXPECT_EQ(player->ruleBytes[99], 1);
    EXPECT_EQ(guildMemberInt(*player, 0, 360), 99);
    EXPECT_EQ(guildMemberInt(*player, 129, 448), 77);
    EXPECT_EQ(player->parties[0].members[0], 129);
    EXPECT_EQ(player->parties[24].quest, 31);
    EXPECT_EQ(IntAt(player->storedItem(0), 0), 0x01020304);
    // The rest of a party begins 52 bytes into it, so its final four bytes are at 428 - 52 - 4 =
    // 372. This is the integer that stored item 0 begins with.
    EXPECT_EQ(IntAt(player->parties[24].rest, 428 - 52 - 4), 0x01020304);
    EXPECT_EQ(IntAt(player->storedItem(39), 48), 24);
    EXPECT_EQ(IntAt(player->gap286036, 0), 0x0BADF00D);
    EXPECT_EQ(player->quest(0)[1], 1);
    EXPECT_EQ(IntAt(player->quest(999), 4), 9999);
    EXPECT_EQ(IntAt(player->materials[0], 0), 9999);
    EXPECT_EQ(player->materials[299][4], 1);
    EXPECT_EQ(player->memoFlags[999][0], 1);
    EXPECT_EQ(IntAt(player->floors[249], 4), 99999);
    EXPECT_EQ(player->gap300436[0], 0x33);
    EXPECT_EQ(IntAt(player->indexRecords[14], 0), 14);
    EXPECT_EQ(IntAt(player->indexRecords[14], 20), 1014);
    EXPECT_EQ(player->gap324820[0], 0x44);
    EXPECT_EQ(player->bytes328020[199], 0x45);
    EXPECT_EQ(player->bytes328220[499], 0x46);

    ASSERT_TRUE(player->saveToSlot(7));
    EXPECT_TRUE(vun2test::ReadWholeFile(Path("save7.dat")) == file);
}

// The system reset: every byte from 8 on 0 (the 200,000 bytes between the two
// flag arrays too), byte 4,009 1, then the defaults; bytes 5-7 are 0 from the
// record's construction, over memory that held anything.
TEST(SystemRecord, AResetGivesTheDefaultsOverAnything)
{
    void* memory = std::malloc(sizeof(GadgetFileSystem));
    // The filler makes a byte that neither the constructor nor the reset sets stand out as 0x6B,
    // where fresh memory might happen to hold 0.
    std::memset(memory, 0x6B, sizeof(GadgetFileSystem));
    auto* system = new (memory) GadgetFileSystem;
    system->reset();
    Image expected(306008);
    expected.Word(0, GadgetFileSystem::TagWord);
    std::int32_t const keys[10] = {0, 1, 2, 3, 4, 5, 0, 0, 0, 1};
    for (int k = 0; k < 10; ++k) {
        expected.Int(132 + 4 * k, keys[k]);
    }
    expected.Int(32, 20);
    expected.Int(36, 20);
    expected.Int(204, 1);
    expected.Byte(4009, 1);
    std::string const file = expected.File();
    // Skips the 82 header bytes of the built file, leaving the bare image. The comparison takes in
    // padding and gaps as well as named fields.
    EXPECT_TRUE(std::memcmp(system, file.data() + 82, sizeof(GadgetFileSystem)) == 0);
    auto const* bytes = reinterpret_cast<std::uint8_t const*>(system);
    for (std::size_t at = 0; at < sizeof(GadgetFileSystem); ++at) {
        if (bytes[at] != static_cast<std::uint8_t>(file[82 + at])) {
            ADD_FAILURE() << "byte " << at << " is " << int(bytes[at]);
            // One wrong byte is enough to find the place; a record left wholly unset would
            // otherwise report some 300,000 failures.
            break;
        }
    }
    // The record was built in place over malloc's memory, so it is destroyed by hand and the
    // memory then goes back through free, not delete.
    system->~GadgetFileSystem();
    std::free(memory);
}

// A slot's file as the game writes it, for the damage and failure tables.
class Slots : public RecordLayout {
protected:
    void SetUp() override
    {
        // The base goes first because it makes the folder the save below needs.
        RecordLayout::SetUp();
        player_->reset();
        player_->gameValues[5] = 4242;
        std::strcpy(player_->guildName, "old");
        ASSERT_TRUE(player_->saveToSlot(2));
        good_ = vun2test::ReadWholeFile(Path("save2.dat"));
        // From here memory and file differ: the file holds 4242 and "old", player_ holds 99 and
        // "new". A save that wrongly gets through, even in part, cannot pass for the old slot.
        player_->gameValues[5] = 99;
        std::strcpy(player_->guildName, "new");
    }

    // The slot loads as the game saved before, byte for byte the same file.
    void ExpectTheOldSlot(std::string const& what) const
    {
        EXPECT_TRUE(vun2test::ReadWholeFile(Path("save2.dat")) == good_) << what;
        // Loads into a record of its own, so player_ keeps its unsaved values for the next case of
        // a loop.
        auto read = std::make_unique<GadgetFilePlayer>();
        EXPECT_TRUE(read->loadFromSlot(2)) << what;
        EXPECT_EQ(read->gameValues[5], 4242) << what;
        EXPECT_STREQ(read->guildName, "old") << what;
    }

    // Lists every name in the folder, temporaries included, so comparing with an exact set also
    // shows files left behind.
    std::set<std::string> Files() const
    {
        std::set<std::string> names;
        for (auto const& entry : std::filesystem::directory_iterator(folder_.Path() + "/save")) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    std::unique_ptr<GadgetFilePlayer> player_ = std::make_unique<GadgetFilePlayer>();
    std::string good_;
};

// Each damage: false, a new game in memory (not the game before), the file as it was.
TEST_F(Slots, ADamagedSlotReadsAsANewGameAndStaysAsItWas)
{
    struct Damage {
        char const* what;
        std::function<void(std::string&)> apply;
    };
    std::int32_t const size = 328720;
    auto setInt = [](std::string& b, std::size_t at, std::int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    std::vector<Damage> damages = {
        {"tag byte 0", [](std::string& b) { b[0] = 'W'; }},
        {"tag byte 9", [](std::string& b) { b[9] = '2'; }},
        {"L 63", [&](std::string& b) { setInt(b, 10, 63); }},
        {"L 65", [&](std::string& b) { setInt(b, 10, 65); }},
        {"L -1", [&](std::string& b) { setInt(b, 10, -1); }},
        {"N + 1", [&](std::string& b) { setInt(b, 78, size + 1); }},
        {"N - 1", [&](std::string& b) { setInt(b, 78, size - 1); }},
        {"payload bit in the tag word", [](std::string& b) { b[82] ^= 1; }},
        {"payload bit in the read-error byte", [](std::string& b) { b[82 + 4] ^= 1; }},
        {"payload bit in a member", [](std::string& b) { b[82 + 118816 + 360] ^= 0x10; }},
        {"payload bit in the last byte", [](std::string& b) { b[b.size() - 1] ^= 0x80; }},
        {"digest in upper case",
         [](std::string& b) {
             for (std::size_t i = 14; i < 78; ++i) {
                 // Digits have no upper case, so this is damage only if the digest has a letter;
                 // the ASSERT_NE below stops the test if it has none. The cast is needed because
                 // toupper does not accept negative values.
                 b[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(b[i])));
             }
         }},
        {"digest character", [](std::string& b) { b[14] = b[14] == '0' ? '1' : '0'; }},
    };
    // Every field cut: inside and at the end of the tag, L, the digest, N and the image.
    for (std::size_t cut : {0u, 5u, 10u, 12u, 14u, 50u, 78u, 80u, 82u, 82u + 4u, 82u + 200000u}) {
        // The cut is captured by value, since the function runs after this loop's variable is
        // gone.
        damages.push_back({"cut", [cut](std::string& b) { b.resize(cut); }});
    }
    damages.push_back({"cut one short", [](std::string& b) { b.resize(b.size() - 1); }});
    auto fresh = std::make_unique<GadgetFilePlayer>();
    fresh->reset();
    for (Damage const& damage : damages) {
        std::string bytes = good_;
        damage.apply(bytes);
        ASSERT_NE(bytes, good_) << damage.what;
        Put("save2.dat", bytes);
        auto read = std::make_unique<GadgetFilePlayer>();
        // Stands for the game before the load; the comparison with a freshly reset record fails if
        // it survives.
        read->gameValues[5] = 77;
        EXPECT_FALSE(read->loadFromSlot(2)) << damage.what << " at " << bytes.size();
        EXPECT_EQ(std::memcmp(read.get(), fresh.get(), sizeof(GadgetFilePlayer)), 0) << damage.what;
        // Unlike the damaged system file, a damaged slot is not replaced with a fresh one.
        EXPECT_TRUE(vun2test::ReadWholeFile(Path("save2.dat")) == bytes) << damage.what;
    }

    // No file, and no folder: the same new game.
    std::remove(Path("save2.dat").c_str());
    EXPECT_FALSE(player_->loadFromSlot(2));
    EXPECT_EQ(std::memcmp(player_.get(), fresh.get(), sizeof(GadgetFilePlayer)), 0);
    std::filesystem::remove_all(folder_.Path() + "/save");
    // The failed load above already cleared the record, so a value is planted again; without it
    // the next comparison would hold even if the load did nothing.
    player_->gameValues[5] = 77;
    EXPECT_FALSE(player_->loadFromSlot(2));
    EXPECT_EQ(std::memcmp(player_.get(), fresh.get(), sizeof(GadgetFilePlayer)), 0);
}

// A save after a failed load loads: the read-error byte never reaches a file.
TEST_F(Slots, ASaveMadeAfterAFailedLoadLoads)
{
    EXPECT_FALSE(player_->loadFromSlot(5));
    player_->gameValues[5] = 31;
    ASSERT_TRUE(player_->saveToSlot(5));
    auto read = std::make_unique<GadgetFilePlayer>();
    EXPECT_TRUE(read->loadFromSlot(5));
    EXPECT_EQ(read->gameValues[5], 31);
}

// Slot 0 would be the system file: refused, as is every number outside 1-10,
// with nothing read, written or shown.
TEST_F(Slots, SlotsOutsideOneToTenAreRefused)
{
    auto system = std::make_unique<GadgetFileSystem>();
    system->reset();
    ASSERT_TRUE(system->save());
    std::string const systemFile = vun2test::ReadWholeFile(Path("save0.dat"));
    // A good file under number 11, and a good system file under 0, make sure those loads are
    // refused for the number and not for want of a file.
    Put("save11.dat", good_);
    // The last number is the smallest int, written as a subtraction because 2147483648 itself does
    // not fit an int.
    for (int slot : {0, -1, 11, -2147483647 - 1}) {
        EXPECT_FALSE(player_->saveToSlot(slot)) << slot;
        EXPECT_FALSE(player_->loadFromSlot(slot)) << slot;
        // A refused number leaves the record alone, whereas a load that fails on a slot from 1 to
        // 10 resets it to a new game.
        EXPECT_EQ(player_->gameValues[5], 99) << slot;
    }
    EXPECT_TRUE(vun2test::ReadWholeFile(Path("save0.dat")) == systemFile);
    EXPECT_TRUE(system->load(GadgetFileSystem::Read::First));
    EXPECT_EQ(Files(), (std::set<std::string>{"save0.dat", "save11.dat", "save2.dat"}));
    EXPECT_TRUE(platform::TestTakeMessageBoxLog().empty());
    for (int slot = 1; slot <= 10; ++slot) {
        EXPECT_TRUE(player_->saveToSlot(slot)) << slot;
    }
}

// A save killed after k bytes of its file: the slot's old file loads
// unchanged, and the temporary it left goes at the next start (a save leaves
// it: it may be another copy's write under way).
TEST_F(Slots, ASaveKilledHalfWayLeavesTheOldSlot)
{
    std::size_t const whole = good_.size();
    // The limits stop the write before its first byte, within the header (81 is one short of the
    // image), within the image, and one byte before the end of the 328,802-byte file.
    for (rlim_t k : {rlim_t{0}, rlim_t{1}, rlim_t{14}, rlim_t{81}, rlim_t{4096}, rlim_t{200000}, rlim_t{whole - 1}}) {
        // The save runs in a child because the limit and the signal would otherwise end the test
        // program itself.
        pid_t const child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::signal(SIGXFSZ, SIG_DFL);
            rlimit limit{k, k};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            // Writing past the limit raises SIGXFSZ, whose default action ends the child here. If
            // the save ever returned, the child would exit normally and the check of its status
            // would fail.
            player_->saveToSlot(2);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << k;
        ExpectTheOldSlot("killed after " + std::to_string(k) + " bytes");
    }
    // Counted rather than named, since the names of the temporaries are not fixed here. The count
    // includes save2.dat, so more than 1 means at least one temporary stayed.
    std::size_t const left = Files().size();
    EXPECT_GT(left, 1u);
    EXPECT_TRUE(player_->saveToSlot(2));
    EXPECT_EQ(Files().size(), left);
    GadgetFileBase::removeStaleTemporaries("save");
    EXPECT_EQ(Files(), (std::set<std::string>{"save2.dat"}));
}

// Saves that fail, each in a run of its own: false, the box once, no
// temporary left behind, the old slot whole.
TEST_F(Slots, AFailedSaveTellsOnceAndLeavesTheOldSlot)
{
    struct Failure {
        char const* what;
        // Each function sets up its obstacle, saves, and removes the obstacle before returning,
        // because the checks afterwards list the folder and load the slot.
        std::function<bool(GadgetFilePlayer&)> save;
    };
    Failure const failures[] = {
        {"full disk",
         [](GadgetFilePlayer& player) {
             ::signal(SIGXFSZ, SIG_IGN);
             rlimit saved{};
             ::getrlimit(RLIMIT_FSIZE, &saved);
             rlimit small = saved;
             // Well below the 328,802 bytes of the file, so the write fails on the way; with the
             // signal ignored it returns an error instead of ending the process. Only the soft
             // limit is lowered, so it can be raised again without privileges.
             small.rlim_cur = 100000;
             ::setrlimit(RLIMIT_FSIZE, &small);
             bool const written = player.saveToSlot(2);
             ::setrlimit(RLIMIT_FSIZE, &saved);
             return written;
         }},
        {"read-only folder",
         [this](GadgetFilePlayer& player) {
             std::string const folder = folder_.Path() + "/save";
             ::chmod(folder.c_str(), 0555);
             bool written = false;
             {
                 // Mode 0555 does not stop a user who may override folder modes, so that right is
                 // dropped for the save. The inner scope ends before the folder's mode is put
                 // back.
                 vun2test::WithoutFolderOverride const reduced;
                 written = player.saveToSlot(2);
             }
             ::chmod(folder.c_str(), 0777);
             return written;
         }},
        {"a folder in the slot's place",
         [this](GadgetFilePlayer& player) {
             // The old file is set aside so that a folder can take its name. The folder must go
             // before the file is moved back, as a file cannot be renamed over a folder.
             std::filesystem::rename(Path("save2.dat"), Path("kept"));
             ::mkdir(Path("save2.dat").c_str(), 0777);
             bool const written = player.saveToSlot(2);
             ::rmdir(Path("save2.dat").c_str());
             std::filesystem::rename(Path("kept"), Path("save2.dat"));
             return written;
         }},
    };
    for (Failure const& failure : failures) {
        // The player is told of a failed background save once a run, so without a new run only the
        // first failure would show a box.
        GadgetFileBase::beginRun();
        platform::TestScriptMessageBoxAnswers({platform::IDOK});
        EXPECT_FALSE(failure.save(*player_)) << failure.what;
        auto const boxes = platform::TestTakeMessageBoxLog();
        ASSERT_EQ(boxes.size(), 1u) << failure.what;
        EXPECT_EQ(boxes[0].text, "データの書き込みに失敗しました。");
        EXPECT_EQ(boxes[0].caption, "ネリカの星図館2");
        // The low four bits of the type hold the choice of buttons; the mask leaves out the other
        // flags, such as the icon.
        EXPECT_EQ(boxes[0].type & 0xF, platform::MB_OK);
        EXPECT_EQ(Files(), std::set<std::string>{"save2.dat"}) << failure.what;
        ExpectTheOldSlot(failure.what);
    }
}

}  // namespace
