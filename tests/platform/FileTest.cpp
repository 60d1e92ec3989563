// Desktop-style paths over the Linux file system, from any folder a player
// keeps the game in.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Kernel/Kernel.h"
#include "FifoSentinel.h"
#include "Kernel/KernelTestHooks.h"
#include "ScratchDirectory.h"
#include "WholeFile.h"

using namespace platform;

namespace {

class KernelFiles : public ::testing::Test {
protected:
    vun2test::ScratchDirectory folder_{"vun2-files", true};
    std::string const& root_ = folder_.Path();
};

void WriteText(char const* path, char const* text)
{
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr));
    CloseHandle(file);
}

std::string ReadText(char const* path)
{
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return "<missing>";
    }
    char buffer[256];
    DWORD got = 0;
    ReadFile(file, buffer, sizeof buffer, &got, nullptr);
    CloseHandle(file);
    return std::string(buffer, got);
}

// Folders as an installed game's are: last changed an hour ago.
void Settle(char const* path)
{
    struct timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 3600;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, path, times, 0), 0) << path;
}

// The folders listed while `run` resolves its paths.
template <typename Run>
long Listings(Run run)
{
    long const before = TestPathListings();
    run();
    return TestPathListings() - before;
}

// A game folder of three levels with one picture, every folder settled.
class KernelFolderCase : public KernelFiles {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CreateDirectoryA("Game", nullptr));
        ASSERT_TRUE(CreateDirectoryA("Game\\Data", nullptr));
        ASSERT_TRUE(CreateDirectoryA("Game\\Data\\Graph", nullptr));
        WriteText("Game/Data/Graph/Pic.png", "old");
        for (char const* folder : {"Game/Data/Graph", "Game/Data", "Game", "."}) {
            Settle(folder);
        }
    }
};

}  // namespace

TEST_F(KernelFiles, BackslashesAndAnyCaseReachTheSameFile)
{
    ASSERT_TRUE(CreateDirectoryA("Data", nullptr));
    EXPECT_FALSE(CreateDirectoryA("DATA", nullptr));  // already there under another case
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(CreateDirectoryA("data\\Event", nullptr));
    WriteText("Data/Event/Character.txt", "hello");
    EXPECT_EQ(ReadText("data\\event\\character.TXT"), "hello");
    EXPECT_EQ(ReadText("DATA/EVENT/CHARACTER.txt"), "hello");
    EXPECT_EQ(GetFileAttributesA("data\\EVENT"), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesA("data\\nothing"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(KernelFiles, JapaneseNamesGoToDiskAsUtf8)
{
    WriteText("\x83\x8D\x83\x4F.txt", "x");  // "ログ.txt" in code page 932
    EXPECT_EQ(access("ログ.txt", F_OK), 0);
    EXPECT_EQ(ReadText("\x83\x8D\x83\x4F.TXT"), "x");
}

TEST_F(KernelFiles, CurrentDirectoryIsPresentedInDriveForm)
{
    char buffer[MAX_PATH];
    DWORD length = GetCurrentDirectoryA(sizeof buffer, buffer);
    ASSERT_GT(length, 0u);
    std::string expected = "Z:" + root_;
    for (char& c : expected) {
        if (c == '/') {
            c = '\\';
        }
    }
    EXPECT_EQ(std::string(buffer, length), expected);
    EXPECT_LT(GetCurrentDirectoryA(2, buffer), 0xFFFFFFFFu);
    EXPECT_EQ(GetCurrentDirectoryA(2, buffer), length + 1);  // the size it needs
    WriteText("file.txt", "drive");
    EXPECT_EQ(ReadText((expected + "\\FILE.txt").c_str()), "drive");
    ASSERT_TRUE(CreateDirectoryA("sub", nullptr));
    ASSERT_TRUE(SetCurrentDirectoryA("SUB"));
    EXPECT_EQ(ReadText("..\\file.txt"), "drive");
}

TEST_F(KernelFiles, DispositionsFollowTheirRules)
{
    HANDLE file = CreateFileA("new.bin", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    EXPECT_EQ(CreateFileA("NEW.bin", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_EQ(CreateFileA("absent.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(CreateFileA("nodir\\absent.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    // OPEN_ALWAYS then appending at the end, as the log does.
    WriteText("log.txt", "ab");
    file = CreateFileA("log.txt", GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_END), 2u);
    DWORD written = 0;
    WriteFile(file, "cd", 2, &written, nullptr);
    EXPECT_EQ(GetFileSize(file, nullptr), 4u);
    CloseHandle(file);
    EXPECT_EQ(ReadText("log.txt"), "abcd");
    EXPECT_TRUE(DeleteFileA("LOG.TXT"));
    EXPECT_EQ(ReadText("log.txt"), "<missing>");
    EXPECT_FALSE(DeleteFileA("log.txt"));
}

// Only regular files open: a FIFO would hold the opener until a writer
// came (for ever), a device or socket is no file of the game's. Each is
// refused as unreadable, for every access and disposition, and left as it is.
TEST_F(KernelFiles, WhatIsNoRegularFileIsRefused)
{
    vun2test::FifoSentinel fifo(root_ + "/fifo.dat");
    ASSERT_EQ(::mkdir("folder.dat", 0755), 0);
    ASSERT_EQ(::symlink("/dev/null", "device.dat"), 0);
    int const listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string const socketPath = root_ + "/socket.dat";
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    struct Opening {
        DWORD access;
        DWORD disposition;
    };
    Opening const openings[] = {
        {GENERIC_READ, OPEN_EXISTING}, {GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING}, {GENERIC_WRITE, OPEN_ALWAYS},
        {GENERIC_WRITE, CREATE_ALWAYS}, {GENERIC_WRITE, TRUNCATE_EXISTING},
    };
    for (char const* name : {"fifo.dat", "FOLDER.DAT", "device.dat", "socket.dat"}) {
        for (Opening const& o : openings) {
            HANDLE const file = CreateFileA(name, o.access, 0, nullptr, o.disposition, 0, nullptr);
            EXPECT_EQ(file, INVALID_HANDLE_VALUE) << name << " " << o.access << " " << o.disposition;
            EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << name;
            if (file != INVALID_HANDLE_VALUE) {
                CloseHandle(file);
            }
        }
    }
    EXPECT_EQ(fifo.Readers(), 0);
    EXPECT_TRUE(fifo.StillThere());
    struct stat info{};
    EXPECT_TRUE(::stat("folder.dat", &info) == 0 && S_ISDIR(info.st_mode));
    EXPECT_TRUE(::lstat("socket.dat", &info) == 0 && S_ISSOCK(info.st_mode));
    ::close(listener);
    // A regular file behind a link still opens.
    WriteText("plain.dat", "ok");
    ASSERT_EQ(::symlink("plain.dat", "link.dat"), 0);
    EXPECT_EQ(ReadText("link.dat"), "ok");
}

TEST_F(KernelFiles, ReadsStopAtTheEndAndSeeksReportPositions)
{
    WriteText("data.bin", "0123456789");
    HANDLE file = CreateFileA("data.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(SetFilePointer(file, 7, nullptr, FILE_BEGIN), 7u);
    char buffer[16];
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &got, nullptr));
    EXPECT_EQ(got, 3u);
    EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &got, nullptr));
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(SetFilePointer(file, -4, nullptr, FILE_CURRENT), 6u);
    EXPECT_EQ(SetFilePointer(file, -20, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    CloseHandle(file);
    EXPECT_EQ(CreateFileA(".", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
}

TEST_F(KernelFolderCase, ExactSpellingsListNoFolder)
{
    std::string const absolute = root_ + "/Game/Data/Graph/Pic.png";
    long const listed = Listings([&] {
        EXPECT_EQ(ReadText("Game\\Data\\Graph\\Pic.png"), "old");
        EXPECT_EQ(ReadText("Game/Data/./Graph/../Graph/Pic.png"), "old");
        EXPECT_EQ(ReadText(absolute.c_str()), "old");
        EXPECT_EQ(ReadText(("Z:" + absolute).c_str()), "old");
        EXPECT_EQ(GetFileAttributesA("Game\\Data"), FILE_ATTRIBUTE_DIRECTORY);
    });
    EXPECT_EQ(listed, 0);
}

// Each folder is listed once for a spelling of another case; later lookups,
// found or not, in folders that have not changed list nothing.
TEST_F(KernelFolderCase, OtherSpellingsListEachFolderOnce)
{
    long const first = Listings([] { EXPECT_EQ(ReadText("GAME\\DATA\\GRAPH\\PIC.PNG"), "old"); });
    EXPECT_EQ(first, 4);
    long const later = Listings([] {
        for (char const* path : {"GAME\\DATA\\GRAPH\\PIC.PNG", "game/data/graph/pic.png", "gAmE\\dAtA\\gRaPh\\pIc.PnG"}) {
            EXPECT_EQ(ReadText(path), "old") << path;
        }
        EXPECT_EQ(ReadText("GAME\\DATA\\GRAPH\\PIC_A.PNG"), "<missing>");
        EXPECT_EQ(GetFileAttributesA("GAME\\NOTHING"), INVALID_FILE_ATTRIBUTES);
    });
    EXPECT_EQ(later, 0);
}

// A changed folder is listed again: a file added after a lookup is found, and a
// folder renamed away gives way to one of another spelling.
TEST_F(KernelFolderCase, ChangedFoldersAreListedAgain)
{
    EXPECT_EQ(ReadText("GAME\\DATA\\GRAPH\\NEW.PNG"), "<missing>");
    EXPECT_EQ(ReadText("GAME\\DATA\\GRAPH\\PIC.PNG"), "old");
    WriteText("Game/Data/Graph/New.png", "added");
    EXPECT_EQ(ReadText("GAME\\DATA\\GRAPH\\NEW.PNG"), "added");

    ASSERT_EQ(::rename("Game/Data", "Game/Before"), 0);
    ASSERT_TRUE(CreateDirectoryA("Game\\dAtA", nullptr));
    ASSERT_TRUE(CreateDirectoryA("Game\\dAtA\\gRaPh", nullptr));
    WriteText("Game/dAtA/gRaPh/pIc.png", "new");
    EXPECT_EQ(ReadText("GAME\\DATA\\GRAPH\\PIC.PNG"), "new");
}

// A change within the clock step of the listing keeps the folder's time; a
// listing that young is never trusted for a name it lacks.
TEST_F(KernelFiles, ChangesWithinTheClockStepOfAListingAreSeen)
{
    ASSERT_TRUE(CreateDirectoryA("Fresh", nullptr));
    struct stat before{};
    ASSERT_EQ(::stat("Fresh", &before), 0);
    EXPECT_EQ(ReadText("FRESH\\LATE.TXT"), "<missing>");
    WriteText("Fresh/Late.txt", "late");
    struct timespec const times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, "Fresh", times, 0), 0);
    EXPECT_EQ(ReadText("FRESH\\LATE.TXT"), "late");
}

namespace {

// Folders as players keep them: the scratch folder, then `elements` made and
// entered one at a time (so that paths past PATH_MAX are reached too). Drive
// letters given in one test are forgotten before the next.
class KernelFolderDrives : public KernelFiles {
protected:
    void SetUp() override { TestForgetFolderDrives(); }
    void TearDown() override { TestForgetFolderDrives(); }

    // Makes and enters the folders; the host path reached.
    static std::string Enter(std::vector<std::string> const& elements)
    {
        std::string host = CurrentHost();
        for (std::string const& element : elements) {
            ::mkdir(element.c_str(), 0755);
            if (::chdir(element.c_str()) != 0) {
                ADD_FAILURE() << "cannot enter " << element;
                break;
            }
            host += "/" + element;
        }
        return host;
    }

    static std::string CurrentHost()
    {
        char* const path = ::getcwd(nullptr, 0);
        std::string host = path != nullptr ? path : "";
        std::free(path);
        return host;
    }

    // Elements of 59 bytes under the scratch folder, until the path has `bytes`.
    std::vector<std::string> LongPath(std::size_t bytes) const
    {
        std::vector<std::string> elements;
        for (std::size_t length = root_.size(); length < bytes; length += 60) {
            elements.push_back(std::string(57, 'a' + static_cast<char>(elements.size() % 26)) + "-" +
                               std::to_string(elements.size() % 10));
        }
        return elements;
    }

    static std::string Current()
    {
        char buffer[MAX_PATH];
        DWORD const length = GetCurrentDirectoryA(sizeof buffer, buffer);
        return length > 0 && length < sizeof buffer ? std::string(buffer, length) : "<none>";
    }

    static std::vector<std::string> List(std::string const& pattern)
    {
        std::vector<std::string> names;
        WIN32_FIND_DATAA data{};
        HANDLE const search = FindFirstFileA(pattern.c_str(), &data);
        if (search == INVALID_HANDLE_VALUE) {
            return names;
        }
        do {
            names.push_back(data.cFileName);
        } while (FindNextFileA(search, &data) != 0);
        FindClose(search);
        return names;
    }
};

// The drive form as the engine holds it, read back in UTF-8.
std::string Shown(std::string const& drive) { return Cp932ToUtf8(drive.c_str()); }

std::string DriveFormOf(std::string const& host)
{
    std::string text = "Z:" + host;
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

}  // namespace

// A folder whose path code page 932 cannot hold, or whose drive form would
// fill half the engine's buffers, is a drive's root of its own: short and
// exact, and what the engine builds on it reaches the folder. Opening,
// writing, listing, "..", a relative path and a change of folder all go
// through it, and the folder keeps its letter.
TEST_F(KernelFolderDrives, FoldersCodePage932CannotHoldOrTooLongAreDrivesOfTheirOwn)
{
    struct Case {
        char const* what;
        std::vector<std::string> elements;
    };
    Case const cases[] = {
        {"an accented letter", {"café", "demo"}},
        {"an emoji", {"x-🎮"}},
        {"a backslash in a name", {"back\\slash"}},
        {"a 300-byte path", LongPath(300)},
        {"a 1,000-byte path", LongPath(1000)},
        {"a 5,000-byte path, past PATH_MAX", LongPath(5000)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(::chdir(root_.c_str()), 0);
        std::string const host = Enter(c.elements);
        std::string const drive = Current();
        ASSERT_EQ(drive.size(), 3u) << Shown(drive);
        EXPECT_TRUE(drive[0] >= 'A' && drive[0] <= 'Y' && drive.substr(1) == ":\\") << Shown(drive);
        EXPECT_EQ(GetCurrentDirectoryA(2, nullptr), 4u);  // the size it needs

        ASSERT_TRUE(CreateDirectoryA((drive + "save").c_str(), nullptr));
        WriteText((drive + "save\\Slot1.dat").c_str(), "saved");
        EXPECT_EQ(vun2test::ReadWholeFile("save/Slot1.dat"), "saved");
        EXPECT_EQ(ReadText((drive + "SAVE\\slot1.DAT").c_str()), "saved");
        EXPECT_EQ(ReadText((drive + "..\\..\\save\\Slot1.dat").c_str()), "saved");  // no higher than its root
        EXPECT_EQ(ReadText("save\\Slot1.dat"), "saved");
        EXPECT_EQ(List(drive + "save\\*.dat"), std::vector<std::string>{"Slot1.dat"});
        EXPECT_EQ(List(drive + "*"), std::vector<std::string>{"save"});  // a root lists no "." or ".."
        EXPECT_NE(GetFileAttributesA((drive + "save\\Slot1.dat").c_str()), INVALID_FILE_ATTRIBUTES);

        ASSERT_TRUE(SetCurrentDirectoryA((drive + "save").c_str()));
        EXPECT_EQ(Current(), drive + "save");
        EXPECT_EQ(ReadText("Slot1.dat"), "saved");
        ASSERT_TRUE(SetCurrentDirectoryA(".."));
        EXPECT_EQ(Current(), drive);
        EXPECT_EQ(CurrentHost(), host);
        EXPECT_TRUE(DeleteFileA((drive + "save\\Slot1.dat").c_str()));
        EXPECT_EQ(::access("save/Slot1.dat", F_OK), -1);
    }
}

// The temporary folder is presented as the current directory is, and shares
// a folder's letter.
TEST_F(KernelFolderDrives, TheTemporaryFolderIsPresentedAlike)
{
    std::string const host = Enter({"tëmp"});
    std::string const drive = Current();
    ASSERT_EQ(drive.size(), 3u) << Shown(drive);
    ::setenv("TMPDIR", host.c_str(), 1);
    char path[MAX_PATH];
    ASSERT_EQ(GetTempPathA(sizeof path, path), 3u);
    EXPECT_EQ(std::string(path), drive);
    char name[MAX_PATH];
    ASSERT_NE(GetTempFileNameA(path, "tmp", 0, name), 0u);
    EXPECT_EQ(std::string(name).substr(0, 6), drive + "tmp");
    EXPECT_EQ(vun2test::ReadWholeFile(host + "/" + std::string(name).substr(3)), "");
    EXPECT_EQ(::access((host + "/" + std::string(name).substr(3)).c_str(), F_OK), 0);
    ::unsetenv("TMPDIR");
}

// Names code page 932 holds, Japanese ones too, keep the drive form of the
// whole path; a folder that is gone has no current directory to present.
TEST_F(KernelFolderDrives, OtherFoldersKeepTheirDriveFormAndAMissingOneIsTold)
{
    std::string const host = Enter({"セーブ用", "Game Data"});
    EXPECT_EQ(Shown(Current()), DriveFormOf(host));
    Enter({"gone"});
    ASSERT_EQ(::rmdir((host + "/gone").c_str()), 0);
    char buffer[MAX_PATH] = "untouched";
    EXPECT_EQ(GetCurrentDirectoryA(sizeof buffer, buffer), 0u);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_STREQ(buffer, "untouched");
}

// Each folder that needs one takes the next letter down from "Y:"; when all
// 25 are given, the next such folder is refused rather than shown wrong.
TEST_F(KernelFolderDrives, LettersRunOutWithAnError)
{
    for (char expected = 'Y'; expected >= 'A'; --expected) {
        ASSERT_EQ(::chdir(root_.c_str()), 0);
        Enter({std::string("é-") + expected});
        ASSERT_EQ(Current(), std::string(1, expected) + ":\\");
    }
    ASSERT_EQ(::chdir(root_.c_str()), 0);
    Enter({"é-one-more"});
    char buffer[MAX_PATH];
    EXPECT_EQ(GetCurrentDirectoryA(sizeof buffer, buffer), 0u);
    EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
    ASSERT_EQ(::chdir((root_ + "/é-Q").c_str()), 0);
    EXPECT_EQ(Current(), "Q:\\");  // letters given stay
}
