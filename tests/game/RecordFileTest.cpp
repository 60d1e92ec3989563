// The record files: the digest, the round trip, every damage a read refuses,
// writes that fail without harming the file they replace, and the save
// folder claimed by one copy of the game whatever its mode.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GameRecords.h"
#include "FifoSentinel.h"
#include "FolderClaim.h"
#include "GflSHA256.h"
#include "NoFreeDescriptor.h"
#include "RecordFiles.h"
#include "RecordFilesTestHooks.h"
#include "ScratchDirectory.h"
#include "WholeFile.h"
#include "WithoutFolderOverride.h"
#include "Window/Window.h"
#include "Window/WindowTestHooks.h"

namespace {

std::string Digest(std::string const& text)
{
    GflSHA256 sha;
    sha.update(text.data(), text.size());
    sha.final();
    char out[65];
    sha.hexDigest(out);
    return out;
}

TEST(GflSHA256, GivesTheStandardDigests)
{
    EXPECT_EQ(Digest(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Digest("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Digest("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    // Fed in uneven pieces across the block edges: the same digest.
    std::string const million(1000000, 'a');
    GflSHA256 sha;
    for (std::size_t at = 0; at < million.size(); at += 997) {
        sha.update(million.data() + at, std::min<std::size_t>(997, million.size() - at));
    }
    sha.final();
    char out[65];
    sha.hexDigest(out);
    EXPECT_STREQ(out, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

class RecordFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::TestResetWindows();
        GadgetFileBase::beginRun();
        system_->reset();
        system_->bgmVolume = 77;
        system_->eventSeen[12345] = 1;
        ASSERT_TRUE(system_->save());
    }
    void TearDown() override
    {
        GadgetFileBase::TestFailWrites(0, 0);
        platform::TestResetWindows();
        GadgetFileBase::beginRun();
    }

    std::string Path() const { return folder_.Path() + "/save/save0.dat"; }
    std::string Bytes() const { return vun2test::ReadWholeFile(Path()); }
    void Rewrite(std::string const& bytes) const { std::ofstream(Path(), std::ios::binary) << bytes; }

    vun2test::ScratchDirectory folder_{"vun2-records", true};
    std::unique_ptr<GadgetFileSystem> system_ = std::make_unique<GadgetFileSystem>();
};

TEST_F(RecordFiles, AWrittenRecordReadsBackWhole)
{
    std::string const bytes = Bytes();
    ASSERT_EQ(bytes.size(), 18u + 64u + sizeof(GadgetFileSystem));
    EXPECT_EQ(bytes.substr(0, 10), "VUN2.00.01");
    std::int32_t length = 0;
    std::int32_t size = 0;
    std::memcpy(&length, bytes.data() + 10, 4);
    std::memcpy(&size, bytes.data() + 78, 4);
    EXPECT_EQ(length, 64);
    EXPECT_EQ(size, 306008);
    EXPECT_EQ(bytes.substr(14, 64), Digest(bytes.substr(82)));

    auto read = std::make_unique<GadgetFileSystem>();
    EXPECT_TRUE(read->load(GadgetFileSystem::Read::First));
    EXPECT_EQ(std::memcmp(read.get(), system_.get(), sizeof(GadgetFileSystem)), 0);
    EXPECT_EQ(read->tag, GadgetFileSystem::TagWord);
    EXPECT_EQ(read->readError, 0);
}

// The file gets the mode any file the process makes gets, not the private
// one of its temporary.
TEST_F(RecordFiles, TheFileTakesTheUsualModeUnderTheUmask)
{
    for (mode_t mask : {022, 077, 002}) {
        mode_t const before = ::umask(mask);
        ASSERT_TRUE(system_->save());
        ::umask(before);
        struct stat info {};
        ASSERT_EQ(::stat(Path().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask) << std::oct << mask;
    }
}

// Each damage fails the read; load then keeps the damaged file beside as
// save0.dat.damaged, the next as save0.dat.damaged.1 and so on, every older
// backup kept as it was, and writes the defaults in its place. The player is
// told once a run, the log says so every time.
TEST_F(RecordFiles, ADamagedFileIsKeptBesideAndGivesTheDefaultsAndAFreshFile)
{
    struct Damage {
        char const* what;
        std::function<void(std::string&)> apply;
    };
    Damage const damages[] = {
        {"tag", [](std::string& b) { b[9] = '2'; }},
        {"digest", [](std::string& b) { b[14 + 63] = b[14 + 63] == '0' ? '1' : '0'; }},
        {"payload byte", [](std::string& b) { b[82 + 32] ^= 1; }},
        {"digest length", [](std::string& b) { b[10] = 63; }},
        {"record size", [](std::string& b) { b[78] ^= 8; }},
        {"short", [](std::string& b) { b.resize(b.size() - 1); }},
        {"header only", [](std::string& b) { b.resize(12); }},
        {"empty", [](std::string& b) { b.clear(); }},
    };
    std::string const good = Bytes();
    auto keptName = [](std::size_t i) {
        return "save0.dat.damaged" + (i == 0 ? std::string() : "." + std::to_string(i));
    };
    std::vector<std::string> kept;  // the damaged bytes, backup by backup
    for (Damage const& damage : damages) {
        std::string bytes = good;
        damage.apply(bytes);
        Rewrite(bytes);
        auto read = std::make_unique<GadgetFileSystem>();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(read->load(GadgetFileSystem::Read::First)) << damage.what;
        std::string const log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log.rfind("save/save0.dat is damaged (", 0), 0u) << damage.what << ": " << log;
        EXPECT_NE(log.find("kept as save/" + keptName(kept.size()) + ";"), std::string::npos) << log;
        kept.push_back(bytes);
        for (std::size_t i = 0; i < kept.size(); ++i) {
            EXPECT_EQ(vun2test::ReadWholeFile(folder_.Path() + "/save/" + keptName(i)), kept[i])
                << damage.what << ": " << keptName(i);
        }
        EXPECT_EQ(read->bgmVolume, 20) << damage.what;
        EXPECT_EQ(read->eventSeen[12345], 0) << damage.what;
        EXPECT_EQ(read->readError, 0) << damage.what;
        auto fresh = std::make_unique<GadgetFileSystem>();
        EXPECT_TRUE(fresh->load(GadgetFileSystem::Read::First)) << damage.what << ": the fresh file";
        EXPECT_EQ(fresh->bgmVolume, 20) << damage.what;
    }
    auto const boxes = platform::TestTakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("save0.dat.damaged"), std::string::npos) << boxes[0].text;
    EXPECT_EQ(boxes[0].caption, "ネリカの星図館2");
}

// Something in place of the file that cannot be read (no regular file here;
// a file without permission in the program's own test) is no damage: nothing
// is written over it in this run and no copy is made. Read again (at a reset
// to the title), the record stays as it was (a first read gives the
// defaults: the option screen's test over such a file). The player is told once, the
// log says so every time.
TEST_F(RecordFiles, AFileThatCannotBeReadIsLeftAsItIs)
{
    std::string const path = Path();
    auto record = std::make_unique<GadgetFileSystem>();
    ASSERT_TRUE(record->load(GadgetFileSystem::Read::First));
    ASSERT_EQ(record->bgmVolume, 77);
    ASSERT_EQ(std::remove(path.c_str()), 0);
    for (char const* kind : {"fifo", "folder"}) {
        std::unique_ptr<vun2test::FifoSentinel> fifo;
        if (std::string(kind) == "fifo") {
            fifo = std::make_unique<vun2test::FifoSentinel>(path);
        } else {
            ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
        }
        testing::internal::CaptureStderr();
        EXPECT_EQ(record->readFile(GadgetFileSystem::Read::Again), GadgetFileBase::ReadResult::Unreadable) << kind;
        EXPECT_FALSE(record->load(GadgetFileSystem::Read::Again)) << kind;
        EXPECT_FALSE(record->save()) << kind;
        std::string const log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(record->bgmVolume, 77) << kind;
        EXPECT_EQ(record->eventSeen[12345], 1) << kind;
        EXPECT_EQ(log, "cannot read save/save0.dat (not a regular file): the game runs with the default settings and "
                       "leaves the file as it is, unwritten\n")
            << kind;
        struct stat info {};
        ASSERT_EQ(::lstat(path.c_str(), &info), 0) << kind;
        EXPECT_TRUE(fifo != nullptr ? S_ISFIFO(info.st_mode) : S_ISDIR(info.st_mode)) << kind;
        EXPECT_FALSE(vun2test::FileExists(path + ".damaged")) << kind;
        if (fifo != nullptr) {
            EXPECT_EQ(fifo->Readers(), 0);
            fifo.reset();
            ASSERT_EQ(std::remove(path.c_str()), 0);
        } else {
            ASSERT_EQ(::rmdir(path.c_str()), 0);
        }
    }
    auto const boxes = platform::TestTakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("読み込めませんでした"), std::string::npos) << boxes[0].text;
    // Readable again (here: gone), the record is written again.
    EXPECT_FALSE(record->load(GadgetFileSystem::Read::Again));
    EXPECT_TRUE(vun2test::FileExists(path));
    EXPECT_TRUE(record->save());
}

// A record made where a freed one stood is a new record: its first read of a
// file that cannot be read gives the defaults, not what the freed one held.
// The file stays unwritten by any record of the run.
TEST_F(RecordFiles, ARecordMadeWhereAFreedOneStoodStartsAfresh)
{
    auto storage = std::make_unique<std::uint8_t[]>(sizeof(GadgetFileSystem));
    auto* first = new (storage.get()) GadgetFileSystem;
    ASSERT_TRUE(first->load(GadgetFileSystem::Read::First));
    ASSERT_EQ(first->bgmVolume, 77);
    first->~GadgetFileSystem();
    std::string const path = Path();
    ASSERT_EQ(std::remove(path.c_str()), 0);
    auto fifo = std::make_unique<vun2test::FifoSentinel>(path);
    auto* second = new (storage.get()) GadgetFileSystem;
    testing::internal::CaptureStderr();
    EXPECT_EQ(second->readFile(GadgetFileSystem::Read::First), GadgetFileBase::ReadResult::Unreadable);
    EXPECT_EQ(second->bgmVolume, 20);
    EXPECT_EQ(second->eventSeen[12345], 0);
    EXPECT_EQ(second->keyConfig[9], 1);
    EXPECT_FALSE(second->save());
    second->~GadgetFileSystem();
    // Nor does a record elsewhere write over it.
    auto other = std::make_unique<GadgetFileSystem>();
    other->reset();
    EXPECT_FALSE(other->save());
    testing::internal::GetCapturedStderr();
    struct stat info {};
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(fifo->Readers(), 0);
    EXPECT_TRUE(platform::TestTakeMessageBoxLog().empty());
    fifo.reset();
    ASSERT_EQ(std::remove(path.c_str()), 0);
}

// A read of the system file that leaves out which read it is (the start's
// first or a reset's again) does not compile: over a file that cannot be
// read, the wrong one loses the run's settings or keeps a freed record's.
template <class Record>
concept ReadsWithoutSayingWhich =
    requires(Record& record) { record.load(); } || requires(Record& record) { record.readFile(); };
template <class Record>
concept ReadsSayingWhich = requires(Record& record, GadgetFileSystem::Read which) {
    record.load(which);
    record.readFile(which);
};

TEST(SystemFileReads, EveryCallerSaysWhichReadItIs)
{
    EXPECT_FALSE(ReadsWithoutSayingWhich<GadgetFileSystem>);
    EXPECT_TRUE(ReadsSayingWhich<GadgetFileSystem>);
}

TEST_F(RecordFiles, AMissingFolderAndFileGiveAFreshFile)
{
    std::system("rm -rf save");
    auto read = std::make_unique<GadgetFileSystem>();
    EXPECT_FALSE(read->load(GadgetFileSystem::Read::First));
    EXPECT_EQ(read->keyConfig[9], 1);
    EXPECT_EQ(read->option204, 1);
    EXPECT_EQ(read->flag4009, 1);
    EXPECT_TRUE(vun2test::FileExists(Path()));
}

// The read-error byte of the record in memory is never stored: a file written
// while it is set still reads.
TEST_F(RecordFiles, TheReadErrorByteIsWrittenAsZero)
{
    system_->readError = 1;
    ASSERT_TRUE(system_->save());
    EXPECT_EQ(Bytes()[82 + 4], 0);
    auto read = std::make_unique<GadgetFileSystem>();
    EXPECT_TRUE(read->load(GadgetFileSystem::Read::First));
    EXPECT_EQ(read->bgmVolume, 77);
}

// A record size larger than the record stops the read before the image: the
// bytes after the record stay as they were.
TEST_F(RecordFiles, ALargerSizeInTheFileNeverWritesPastTheRecord)
{
    std::string bytes = Bytes();
    std::int32_t const larger = 306008 + 64;
    std::memcpy(bytes.data() + 78, &larger, 4);
    bytes.append(64, '\x5A');
    Rewrite(bytes);
    std::vector<std::uint8_t> image(sizeof(GadgetFileSystem) + 64, 0xA5);
    EXPECT_FALSE(GadgetFileBase::read("save", "save0.dat", image.data(), sizeof(GadgetFileSystem)));
    for (std::size_t i = sizeof(GadgetFileSystem); i < image.size(); ++i) {
        ASSERT_EQ(image[i], 0xA5) << i;
    }
}

// A write that fails on the way (here the file-size limit) tells the player and
// leaves the old file whole.
TEST_F(RecordFiles, AFailedWriteLeavesTheOldFileAndTellsThePlayer)
{
    std::string const before = Bytes();
    system_->bgmVolume = 55;
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &small);
    platform::TestScriptMessageBoxAnswers({platform::IDOK});
    testing::internal::CaptureStderr();
    bool const written = system_->save();
    // Again and again, as a folder that refuses every write makes them: the
    // player is told once, the log says it each time.
    bool const again = system_->save() || system_->save();
    std::string const log = testing::internal::GetCapturedStderr();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_FALSE(written);
    EXPECT_FALSE(again);
    std::string const line = "cannot write save/save0.dat (File too large)\n";
    EXPECT_EQ(log, line + line + line);
    EXPECT_EQ(Bytes(), before);
    std::size_t files = 0;
    for ([[maybe_unused]] auto const& entry : std::filesystem::directory_iterator(folder_.Path() + "/save")) {
        ++files;
    }
    EXPECT_EQ(files, 1u);  // no temporary left behind
    auto const boxes = platform::TestTakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "データの書き込みに失敗しました。");
    EXPECT_EQ(boxes[0].caption, "ネリカの星図館2");
    EXPECT_EQ(boxes[0].type & 0xF, platform::MB_OK);
}

// A few causes of a failed write a player can meet, and the lines that tell them.
struct Reason {
    int error;
    char const* line;
};
constexpr Reason Reasons[] = {
    {ENOSPC, "ディスクの空きが足りません。"},
    {EACCES, "書き込みの許可がありません。"},
    {EMFILE, "開いているファイルが多すぎます。"},
    {EFBIG, "ファイルが大きすぎます。"},
};

// A save the player asked for that fails is told every time, with its slot
// and the reason in words; it takes nothing of the background writes' one
// box a run.
TEST_F(RecordFiles, AnAskedSaveThatFailsIsToldEveryTimeWithItsReason)
{
    auto player = std::make_unique<GadgetFilePlayer>();
    player->reset();
    testing::internal::CaptureStderr();
    for (Reason const& c : Reasons) {
        GadgetFileBase::TestFailWrites(c.error, 1);
        EXPECT_FALSE(player->saveToSlotAsked(4)) << c.error;
        auto const boxes = platform::TestTakeMessageBoxLog();
        ASSERT_EQ(boxes.size(), 1u) << c.error;
        EXPECT_EQ(boxes[0].text, std::string("データの書き込みに失敗しました。\nスロット4（save4.dat）に保存できませんでした。\n") +
                                     c.line);
        EXPECT_EQ(boxes[0].caption, "ネリカの星図館2");
    }
    GadgetFileBase::TestFailWrites(ENOSPC, 1);
    EXPECT_FALSE(player->saveToSlot(4));
    testing::internal::GetCapturedStderr();
    auto const boxes = platform::TestTakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "データの書き込みに失敗しました。");
    EXPECT_FALSE(vun2test::FileExists(folder_.Path() + "/save/save4.dat"));
}

// The ASCII letters of a code page 932 text; the trail bytes of its
// double-byte characters are no letters.
std::string AsciiLetters(std::string const& text)
{
    std::string letters;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto const byte = static_cast<unsigned char>(text[i]);
        if ((byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC)) {
            ++i;
        } else if (std::isalpha(byte) != 0 && byte < 0x80) {
            letters += static_cast<char>(byte);
        }
    }
    return letters;
}

// Every reason a player reads is Japanese: a line of its own for a cause a
// player can meet, the error's number for any other; never the system's words.
TEST(RecordWriteReasons, EveryReasonIsAJapaneseLine)
{
    for (Reason const& c : Reasons) {
        EXPECT_EQ(GadgetFileBase::writeFailureReason(c.error), c.line) << c.error;
    }
    // Any other: its number.
    Reason const others[] = {
        {EXDEV, "書き込み中にエラーが起きました（エラー番号18）。"},
        {4321, "書き込み中にエラーが起きました（エラー番号4321）。"},
    };
    for (Reason const& c : others) {
        EXPECT_EQ(GadgetFileBase::writeFailureReason(c.error), c.line) << c.error;
    }
    for (int error = 1; error < 200; ++error) {
        std::string const reason = GadgetFileBase::writeFailureReason(error);
        EXPECT_EQ(AsciiLetters(reason), "") << error << ": " << reason;
        EXPECT_EQ(reason.find(std::strerror(error)), std::string::npos) << error;
        EXPECT_EQ(reason.substr(reason.size() - 2), "。") << error;
    }
}

// Saves that fail on the way for real, each told with its reason in Japanese;
// the log keeps the system's words for the developer.
TEST_F(RecordFiles, ASaveThatFailsForRealIsToldInJapanese)
{
    namespace fs = std::filesystem;
    struct Case {
        char const* what;
        std::function<void()> prepare;
        char const* reason;
        char const* logged;
    };
    Case const cases[] = {
        {"the save folder is a file",
         [] {
             fs::remove_all("save");
             std::ofstream("save") << "x";
         },
         "保存先がフォルダではありません。", "Not a directory"},
        {"a folder in the slot file's place", [] { fs::create_directory("save/save4.dat"); },
         "保存するファイルと同じ名前のフォルダがあります。", "Is a directory"},
        {"the save folder a link to itself",
         [] {
             fs::remove_all("save");
             fs::create_directory_symlink("save", "save");
         },
         "保存先のリンクが循環しています。", "Too many levels of symbolic links"},
    };
    auto player = std::make_unique<GadgetFilePlayer>();
    player->reset();
    for (Case const& c : cases) {
        c.prepare();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(player->saveToSlotAsked(4)) << c.what;
        std::string const log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log, std::string("cannot write save/save4.dat (") + c.logged + ")\n") << c.what;
        auto const boxes = platform::TestTakeMessageBoxLog();
        ASSERT_EQ(boxes.size(), 1u) << c.what;
        EXPECT_EQ(boxes[0].text, std::string("データの書き込みに失敗しました。\nスロット4（save4.dat）に保存できませんでした。\n") +
                                     c.reason)
            << c.what;
        fs::remove_all("save");
        fs::create_directory("save");
    }
}

// With no descriptor free (the process's open-file limit reached), a slot
// whose file is there cannot be read now, which is not a slot without one:
// that one is still told missing, and the other never as empty.
TEST_F(RecordFiles, WithNoDescriptorFreeAFileIsUnreadableAndNoFileMissing)
{
    auto player = std::make_unique<GadgetFilePlayer>();
    player->reset();
    ASSERT_TRUE(player->saveToSlot(2));
    vun2test::NoFreeDescriptor full;
    ASSERT_TRUE(full.Lowered());
    GadgetFileBase::ReadResult const there = player->readSlot(2);
    GadgetFileBase::ReadResult const none = player->readSlot(3);
    full.Restore();
    EXPECT_EQ(there, GadgetFileBase::ReadResult::Unreadable);
    EXPECT_EQ(none, GadgetFileBase::ReadResult::Missing);
    EXPECT_EQ(player->readSlot(2), GadgetFileBase::ReadResult::Good);
}

// A folder that may be written but not read (mode 0333): the file is put in
// place, so the save is made and told as made; that its entry cannot be
// synced, the folder being closed to reading, is the log's.
TEST_F(RecordFiles, ASaveIntoAFolderThatCannotBeListedIsMade)
{
    auto player = std::make_unique<GadgetFilePlayer>();
    player->reset();
    player->gameValues[GadgetFilePlayer::PlayFramesValue] = 4321;
    system_->bgmVolume = 66;
    ASSERT_EQ(::chmod("save", 0333), 0);
    testing::internal::CaptureStderr();
    bool asked = false;
    bool background = false;
    bool system = false;
    {
        vun2test::WithoutFolderOverride const reduced(vun2test::WithoutFolderOverride::Reading::Dropped);
        asked = player->saveToSlotAsked(3);
        background = player->saveToSlot(5);
        system = system_->save();
    }
    std::string const log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(::chmod("save", 0755), 0);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(background);
    EXPECT_TRUE(system);
    EXPECT_TRUE(platform::TestTakeMessageBoxLog().empty());
    EXPECT_EQ(log, "wrote save/save3.dat; the folder cannot be synced (Permission denied)\n"
                   "wrote save/save5.dat; the folder cannot be synced (Permission denied)\n"
                   "wrote save/save0.dat; the folder cannot be synced (Permission denied)\n");
    for (int slot : {3, 5}) {
        auto read = std::make_unique<GadgetFilePlayer>();
        EXPECT_TRUE(read->loadFromSlot(slot)) << slot;
        EXPECT_EQ(read->gameValues[GadgetFilePlayer::PlayFramesValue], 4321) << slot;
    }
    auto read = std::make_unique<GadgetFileSystem>();
    EXPECT_TRUE(read->load(GadgetFileSystem::Read::First));
    EXPECT_EQ(read->bgmVolume, 66);
    std::size_t files = 0;
    for ([[maybe_unused]] auto const& entry : std::filesystem::directory_iterator("save")) {
        ++files;
    }
    EXPECT_EQ(files, 3u);  // no temporary left behind
}

// Another copy of the game as far as the claim goes: a process that claims
// the folder as a user whom the modes hold, says what it found, and holds
// the claim until it is ended.
class OtherCopy {
public:
    explicit OtherCopy(char const* folder)
    {
        int told[2];
        int end[2];
        if (::pipe(told) != 0 || ::pipe(end) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(told[0]);
            ::close(end[1]);
            vun2test::WithoutFolderOverride const reduced(vun2test::WithoutFolderOverride::Reading::Dropped);
            auto const claim = static_cast<char>(GadgetFileBase::claimFolder(folder));
            char byte = 0;
            if (::write(told[1], &claim, 1) == 1) {
                [[maybe_unused]] ssize_t const ended = ::read(end[0], &byte, 1);
            }
            ::_exit(0);
        }
        ::close(told[1]);
        ::close(end[0]);
        end_ = end[1];
        char claim = 0;
        if (pid_ > 0 && ::read(told[0], &claim, 1) == 1) {
            claim_ = static_cast<GadgetFileBase::FolderClaim>(claim);
        }
        ::close(told[0]);
    }
    ~OtherCopy() { End(); }
    OtherCopy(OtherCopy const&) = delete;
    OtherCopy& operator=(OtherCopy const&) = delete;

    std::optional<GadgetFileBase::FolderClaim> Claim() const { return claim_; }
    void End()
    {
        if (end_ >= 0) {
            ::close(end_);
            end_ = -1;
        }
        if (pid_ > 0) {
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    int end_ = -1;
    std::optional<GadgetFileBase::FolderClaim> claim_;
};

TEST(FolderClaim, OneCopyHoldsTheFolderWhateverItsMode)
{
    struct Case {
        char const* what;
        mode_t mode;
    };
    Case const cases[] = {
        {"a folder that may be read", 0755},
        {"a read-only folder", 0555},
        {"a folder that may be written but not listed", 0333},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        vun2test::ScratchDirectory const work("vun2-claim", true);
        ASSERT_EQ(::mkdir("save", 0755), 0);
        ASSERT_EQ(::chmod("save", c.mode), 0);
        OtherCopy other("save");
        EXPECT_EQ(other.Claim(), GadgetFileBase::FolderClaim::Taken);
        {
            vun2test::WithoutFolderOverride const reduced(vun2test::WithoutFolderOverride::Reading::Dropped);
            EXPECT_EQ(GadgetFileBase::claimFolder("save"), GadgetFileBase::FolderClaim::HeldElsewhere);
            other.End();
            int unguarded = -1;
            EXPECT_EQ(GadgetFileBase::claimFolder("save", &unguarded), GadgetFileBase::FolderClaim::Taken);
            EXPECT_EQ(unguarded, 0);
        }
        GadgetFileBase::releaseFolder();
        ::chmod("save", 0755);
    }
}

TEST(PlayerRecord, ANewGameIsClearedWholeWithItsFreshValues)
{
    vun2test::ScratchDirectory folder("vun2-player", true);
    auto player = std::make_unique<GadgetFilePlayer>();
    std::memset(static_cast<void*>(player.get()), 0x6B, sizeof(GadgetFilePlayer));
    player->reset();
    auto const* bytes = reinterpret_cast<std::uint8_t const*>(player.get());
    std::int32_t value = 0;
    std::memcpy(&value, bytes + 118816 + 360, 4);
    EXPECT_EQ(value, 1);
    std::memcpy(&value, bytes + 118816 + 129 * 1188 + 448, 4);
    EXPECT_EQ(value, 5);
    std::memcpy(&value, bytes + 324460 + 14 * 24, 4);
    EXPECT_EQ(value, 14);
    EXPECT_EQ(bytes[283956 + 40 * 52 + 100], 0);  // a gap the table does not name
    EXPECT_EQ(player->tag, GadgetFilePlayer::TagWord);

    // A slot that fails its read leaves a new game, not the game before.
    player->gameValues[5] = 99;
    ASSERT_TRUE(player->saveToSlot(3));
    player->gameValues[5] = 7;
    EXPECT_TRUE(player->loadFromSlot(3));
    EXPECT_EQ(player->gameValues[5], 99);
    EXPECT_TRUE(vun2test::FileExists(folder.Path() + "/save/save3.dat"));
    EXPECT_FALSE(player->loadFromSlot(4));
    EXPECT_EQ(player->gameValues[5], 0);
}

}  // namespace
