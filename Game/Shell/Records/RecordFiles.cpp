// Reading and writing the record files, the system record's defaults and a
// new game's player record.
#include "RecordFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "GameRecords.h"
#include "GflSHA256.h"
#include "Ovkit.h"
#include "RecordFilesInternal.h"

namespace {

constexpr std::size_t ReadErrorByte = 4;
constexpr std::int32_t DigestLength = 64;
constexpr char SystemName[] = "save0.dat";
constexpr char DamagedSystemName[] = "save0.dat.damaged";
constexpr char Caption[] = "ネリカの星図館2";
constexpr char WriteFailedLine[] = "データの書き込みに失敗しました。";

// What this run of the game has told the player, and whether the system file
// could not be read: it is then left as it is, written over by no record.
struct RunState {
    bool writeFailureShown = false;
    bool systemNoticeShown = false;
    bool systemHeld = false;
    std::string systemReason;  // why the last read of the system file was not good
};
RunState run;

// The errno of a failed write step; never 0, so that a failure stays one.
int WriteError() { return errno != 0 ? errno : EIO; }

std::string LocalPath(char const* folder, char const* name) { return std::string(folder) + "/" + name; }

// The game's log: one line on standard error, and in the engine's log when it
// is written (a failure told in no box, as on the way out after a signal).
void LogLine(std::string const& line)
{
    std::fprintf(stderr, "%s\n", line.c_str());
    ovkit::WriteLog((line + "\n").c_str());
}

std::string ErrorText(int error) { return std::strerror(error); }

// Opens a regular file for reading; a FIFO, socket, device or folder is
// refused without being opened or waited on. -1 with `why` on failure (errno
// kept: ENOENT means there is nothing). Nothing there is told as such before
// the open, which fails first for want of a descriptor.
int OpenRegularForReading(std::string const& path, std::string& why)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            why = ErrorText(errno);
            return -1;
        }
    } else if (!S_ISREG(info.st_mode)) {
        why = "not a regular file";
        errno = EACCES;
        return -1;
    }
    int const handle = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0) {
        why = ErrorText(errno);
        return -1;
    }
    if (::fstat(handle, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(handle);
        why = "not a regular file";
        errno = EACCES;
        return -1;
    }
    ::fcntl(handle, F_SETFL, ::fcntl(handle, F_GETFL) & ~O_NONBLOCK);
    return handle;
}

// The mode a plain fopen would have given the file (the temporary is made
// private): 0666 less the process's umask, read where no other thread can
// see it change.
mode_t PlainFileMode()
{
    mode_t mask = 022;
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[128];
        while (std::fgets(line, sizeof line, status) != nullptr) {
            unsigned value = 0;
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = static_cast<mode_t>(value);
                break;
            }
        }
        std::fclose(status);
    }
    return 0666 & ~mask;
}

void ImageDigest(std::uint8_t const* image, std::size_t size, char out[65])
{
    GflSHA256 sha;
    sha.update(image, size);
    sha.final();
    sha.hexDigest(out);
}

bool ReadAll(std::FILE* file, void* data, std::size_t size)
{
    return std::fread(data, 1, size, file) == size;
}

// The whole file into an open temporary, flushed to the disk before it is
// closed. The image's read-error byte goes out as 0, and the digest is of the
// image so written.
bool WriteRecordFile(std::FILE* file, std::uint8_t const* bytes, std::size_t size)
{
    std::uint8_t const zero = 0;
    GflSHA256 sha;
    sha.update(bytes, ReadErrorByte);
    sha.update(&zero, 1);
    sha.update(bytes + ReadErrorByte + 1, size - ReadErrorByte - 1);
    sha.final();
    char digest[65];
    sha.hexDigest(digest);
    std::int32_t const length = DigestLength;
    std::int32_t const payload = static_cast<std::int32_t>(size);
    auto const put = GadgetFileBase::PutRecordBytes;
    return put(file, GadgetFileBase::VersionTag, 10) && put(file, &length, 4) && put(file, digest, DigestLength) &&
           put(file, &payload, 4) && put(file, bytes, ReadErrorByte) && put(file, &zero, 1) &&
           put(file, bytes + ReadErrorByte + 1, size - ReadErrorByte - 1) && std::fflush(file) == 0 &&
           ::fsync(::fileno(file)) == 0;
}

// The folder's entry of a rename made lasting. 0, else the errno of the
// step that failed (a folder that may be written but not read cannot be
// opened to sync).
int SyncFolder(char const* folder)
{
    int const handle = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0) {
        return WriteError();
    }
    int error = ::fsync(handle) == 0 ? 0 : WriteError();
    if (::close(handle) != 0 && error == 0) {
        error = WriteError();
    }
    return error;
}

// Moves a damaged file aside under the first free name of save0.dat.damaged,
// save0.dat.damaged.1, .2, ...: an older backup is a player's file too, never
// written over. The name taken, or empty with errno set.
std::string KeepDamaged(std::string const& path)
{
    std::string const first = LocalPath(GadgetFileBase::Folder, DamagedSystemName);
    for (int number = 0; number < 1000; ++number) {
        std::string const kept = number == 0 ? first : first + "." + std::to_string(number);
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE) == 0) {
            return kept;
        }
        if (errno == EINVAL || errno == ENOSYS) {
            // A file system without the careful rename: one copy runs, a look serves.
            struct stat info {};
            if (::lstat(kept.c_str(), &info) == 0) {
                continue;
            }
            if (errno != ENOENT) {
                return {};
            }
            return std::rename(path.c_str(), kept.c_str()) == 0 ? kept : std::string();
        }
        if (errno != EEXIST) {
            return {};
        }
    }
    errno = EEXIST;
    return {};
}

bool SlotName(int slot, char (&name)[32])
{
    if (slot < GadgetFilePlayer::FirstSlot || slot > GadgetFilePlayer::LastSlot) {
        return false;
    }
    std::snprintf(name, sizeof name, "save%d.dat", slot);
    return true;
}

}  // namespace

namespace GadgetFileBase {

void beginRun() { run = RunState{}; }

void removeStaleTemporaries(char const* folder)
{
    DIR* listing = ::opendir(folder);
    if (listing == nullptr) {
        return;
    }
    while (dirent const* entry = ::readdir(listing)) {
        std::size_t const length = std::strlen(entry->d_name);
        if (length == 17 && std::strncmp(entry->d_name, "record-", 7) == 0 &&
            std::strcmp(entry->d_name + 13, ".tmp") == 0) {
            ::unlink(LocalPath(folder, entry->d_name).c_str());
        }
    }
    ::closedir(listing);
}

bool write(char const* folder, char const* name, void const* image, std::size_t size)
{
    if (writeRecord(folder, name, image, size) == 0) {
        return true;
    }
    // The player hears of a background write's failure once a run, not at
    // every one (a read-only folder fails them all).
    if (!run.writeFailureShown) {
        run.writeFailureShown = true;
        ovkit::ShowOkBox(WriteFailedLine, Caption);
    }
    return false;
}

int writeRecord(char const* folder, char const* name, void const* image, std::size_t size)
{
    ::mkdir(folder, 0777);
    // A name of its own in the folder, never one a slot could have: a crash
    // before the rename leaves the old file whole and at most this one behind.
    // What earlier runs left is removed by the start, once the game knows it
    // is the only copy running: another copy's write may be under way.
    std::string temporary = LocalPath(folder, "record-XXXXXX.tmp");
    int const handle = ::mkstemps(temporary.data(), 4);
    int error = 0;
    if (handle >= 0) {
        ::fchmod(handle, PlainFileMode());
        if (std::FILE* file = ::fdopen(handle, "wb")) {
            errno = 0;
            bool const filled = WriteRecordFile(file, static_cast<std::uint8_t const*>(image), size);
            error = filled ? 0 : WriteError();
            if (std::fclose(file) != 0 && error == 0) {
                error = WriteError();
            }
        } else {
            error = WriteError();
            ::close(handle);
        }
        if (error == 0 && std::rename(temporary.c_str(), LocalPath(folder, name).c_str()) != 0) {
            error = WriteError();
        }
        if (error != 0) {
            std::remove(temporary.c_str());
        } else if (int const unsynced = SyncFolder(folder); unsynced != 0) {
            // The file is in place and whole: the save is made. Only the
            // entry's way to the disk is left to the system.
            LogLine("wrote " + LocalPath(folder, name) + "; the folder cannot be synced (" + ErrorText(unsynced) + ")");
        }
    } else {
        error = WriteError();
    }
    if (error != 0) {
        LogLine("cannot write " + LocalPath(folder, name) + " (" + ErrorText(error) + ")");
    }
    return error;
}

std::string writeFailureReason(int error)
{
    // In the player's words; the log keeps the system's.
    struct Reason {
        int error;
        char const* line;
    };
    static constexpr Reason Reasons[] = {
        {ENOSPC, "ディスクの空きが足りません。"},
        {EDQUOT, "ディスクの空きが足りません。"},
        {EACCES, "書き込みの許可がありません。"},
        {EPERM, "書き込みの許可がありません。"},
        {EROFS, "読み取り専用の場所です。"},
        {ENOENT, "保存先のフォルダが見つかりません。"},
        {ENOTDIR, "保存先がフォルダではありません。"},
        {EISDIR, "保存するファイルと同じ名前のフォルダがあります。"},
        {ELOOP, "保存先のリンクが循環しています。"},
        {ENAMETOOLONG, "保存先の場所の名前が長すぎます。"},
        {EMFILE, "開いているファイルが多すぎます。"},
        {ENFILE, "開いているファイルが多すぎます。"},
        {EIO, "ディスクの読み書き中にエラーが起きました。"},
        {EFBIG, "ファイルが大きすぎます。"},
        {ENOMEM, "メモリが足りません。"},
    };
    for (Reason const& reason : Reasons) {
        if (reason.error == error) {
            return reason.line;
        }
    }
    return "書き込み中にエラーが起きました（エラー番号" + std::to_string(error) + "）。";
}

ReadResult readRecord(char const* folder, char const* name, void* image, std::size_t size, std::string* reason)
{
    auto* bytes = static_cast<std::uint8_t*>(image);
    bytes[ReadErrorByte] = 1;
    std::string why;
    auto fail = [&](ReadResult result) {
        if (reason != nullptr) {
            *reason = why;
        }
        return result;
    };
    std::string const local = LocalPath(folder, name);
    std::string const enginePath = std::string(folder) + "\\" + name;
    int handle = OpenRegularForReading(local, why);
    if (handle >= 0 && ovkit::GetFileSizeByName(enginePath.c_str()) < 0) {
        // There, but out of the engine's reach: unreadable, not missing.
        ::close(handle);
        handle = -1;
        why = "cannot be opened";
        errno = EACCES;
    }
    if (handle < 0) {
        return fail(errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing : ReadResult::Unreadable);
    }
    std::FILE* file = ::fdopen(handle, "rb");
    if (file == nullptr) {
        why = ErrorText(errno);
        ::close(handle);
        return fail(ReadResult::Unreadable);
    }
    // Read aside: a read that fails half way leaves the record as it was.
    std::unique_ptr<std::uint8_t[]> const copy(new std::uint8_t[size]);
    char tag[10];
    std::int32_t length = 0;
    char stored[DigestLength];
    std::int32_t payload = 0;
    // Another digest length or record size stops the read before the image.
    char const* damage = nullptr;
    if (!ReadAll(file, tag, sizeof tag) || !ReadAll(file, &length, 4)) {
        damage = "cut short";
    } else if (length != DigestLength) {
        damage = "wrong digest length";
    } else if (!ReadAll(file, stored, sizeof stored) || !ReadAll(file, &payload, 4)) {
        damage = "cut short";
    } else if (payload != static_cast<std::int32_t>(size)) {
        damage = "wrong record size";
    } else if (!ReadAll(file, copy.get(), size)) {
        damage = "cut short";
    }
    int const error = errno;
    bool const failedRead = std::ferror(file) != 0;
    std::fclose(file);
    if (failedRead) {
        why = ErrorText(error);
        return fail(ReadResult::Unreadable);
    }
    if (damage != nullptr) {
        why = damage;
        return fail(ReadResult::Damaged);
    }
    std::memcpy(bytes, copy.get(), size);
    // The digest of the image as read, byte 4 included; a stored read-error
    // byte other than 0 fails the read as the flag it is.
    char digest[65];
    ImageDigest(bytes, size, digest);
    bool const tagGood = std::memcmp(tag, VersionTag, sizeof tag) == 0;
    bool const good = tagGood && std::memcmp(digest, stored, DigestLength) == 0 && bytes[ReadErrorByte] == 0;
    bytes[ReadErrorByte] = good ? 0 : 1;
    if (!good) {
        why = !tagGood ? "wrong version tag" : "wrong digest";
        return fail(ReadResult::Damaged);
    }
    return ReadResult::Good;
}

}  // namespace GadgetFileBase

GadgetFileBase::ReadResult GadgetFileSystem::readFile(Read which)
{
    using GadgetFileBase::ReadResult;
    ReadResult const found =
        GadgetFileBase::readRecord(GadgetFileBase::Folder, SystemName, this, sizeof *this, &run.systemReason);
    // A file that cannot be read gives the defaults too, unless the record
    // already holds the run's settings (a reset to the title).
    if (found == ReadResult::Missing || found == ReadResult::Damaged ||
        (found == ReadResult::Unreadable && which == Read::First)) {
        reset();
    }
    // Nothing may write over a file that could not be read; a later read
    // that finds it readable (at a reset to the title) lets it be written.
    run.systemHeld = found == ReadResult::Unreadable;
    return found;
}

void GadgetFileSystem::settleFile(GadgetFileBase::ReadResult found)
{
    using GadgetFileBase::ReadResult;
    std::string const path = LocalPath(GadgetFileBase::Folder, SystemName);
    std::string notice;
    switch (found) {
    case ReadResult::Good: return;
    case ReadResult::Missing: save(); return;
    case ReadResult::Unreadable:
        LogLine("cannot read " + path + " (" + run.systemReason +
                "): the game runs with the default settings and leaves the file as it is, unwritten");
        notice = "システムファイル(save0.dat)を読み込めませんでした。\n"
                 "ファイルはそのまま残し、今回の設定と記録は保存しません。";
        break;
    case ReadResult::Damaged: {
        // Kept before anything is written over it; when it cannot be kept,
        // nothing is written over it either.
        std::string const kept = KeepDamaged(path);
        if (kept.empty()) {
            LogLine(path + " is damaged (" + run.systemReason + ") and cannot be kept as " +
                    LocalPath(GadgetFileBase::Folder, DamagedSystemName) + " (" + ErrorText(errno) +
                    "): the game runs with the default settings and leaves the file as it is");
            run.systemHeld = true;
            notice = "システムファイル(save0.dat)が壊れていましたが、控えを残せませんでした。\n"
                     "ファイルはそのまま残し、今回の設定と記録は保存しません。";
            break;
        }
        LogLine(path + " is damaged (" + run.systemReason + "): kept as " + kept +
                "; the default settings are written in its place");
        save();
        notice = "システムファイル(save0.dat)が壊れていたため、設定と記録を初期状態に戻しました。\n"
                 "壊れたファイルは " +
                 kept.substr(kept.rfind('/') + 1) + " として残してあります。";
        break;
    }
    }
    if (!run.systemNoticeShown) {
        run.systemNoticeShown = true;
        ovkit::ShowOkBox(notice.c_str(), Caption);
    }
}

bool GadgetFileSystem::load(Read which)
{
    GadgetFileBase::ReadResult const found = readFile(which);
    settleFile(found);
    return found == GadgetFileBase::ReadResult::Good;
}

bool GadgetFileSystem::save()
{
    if (run.systemHeld) {
        return false;
    }
    return GadgetFileBase::write(GadgetFileBase::Folder, SystemName, this, sizeof *this);
}

void GadgetFileSystem::reset()
{
    tag = TagWord;
    readError = 0;
    auto* bytes = reinterpret_cast<std::uint8_t*>(this);
    std::memset(bytes + 8, 0, sizeof *this - 8);
    flag4009 = 1;
    setDefaults();
}

void GadgetFileSystem::setDefaults()
{
    static constexpr std::int32_t keys[KeyConfigCount] = {0, 1, 2, 3, 4, 5, 0, 0, 0, 1};
    std::memcpy(keyConfig, keys, sizeof keyConfig);
    bgmVolume = 20;
    seVolume = 20;
    option188 = 0;
    muteType = 0;
    option200 = 0;
    option204 = 1;
    option208 = 0;
    autoSave = 0;
    mute = 0;
}

void GadgetFilePlayer::reset()
{
    // Cleared whole: a new game carries nothing of the game before it.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    tag = TagWord;
    for (auto& member : members) {
        std::int32_t const fresh[3] = {1, 5, 5};
        std::memcpy(member + 360, &fresh[0], 4);
        std::memcpy(member + 444, &fresh[1], 4);
        std::memcpy(member + 448, &fresh[2], 4);
    }
    // 15 records of 24 bytes at 324,460, each holding its own position.
    for (std::int32_t i = 0; i < 15; ++i) {
        std::memcpy(reinterpret_cast<std::uint8_t*>(this) + 324460 + i * 24, &i, 4);
    }
}

bool GadgetFilePlayer::saveToSlot(int slot)
{
    char name[32];
    if (!SlotName(slot, name)) {
        return false;
    }
    return GadgetFileBase::write(GadgetFileBase::Folder, name, this, sizeof *this);
}

bool GadgetFilePlayer::saveToSlotAsked(int slot)
{
    char name[32];
    if (!SlotName(slot, name)) {
        return false;
    }
    int const error = GadgetFileBase::writeRecord(GadgetFileBase::Folder, name, this, sizeof *this);
    if (error == 0) {
        return true;
    }
    char where[96];
    std::snprintf(where, sizeof where, "スロット%d（%s）に保存できませんでした。", slot, name);
    std::string const text =
        std::string(WriteFailedLine) + "\n" + where + "\n" + GadgetFileBase::writeFailureReason(error);
    ovkit::ShowOkBox(text.c_str(), Caption);
    return false;
}

bool GadgetFilePlayer::loadFromSlot(int slot)
{
    char name[32];
    if (!SlotName(slot, name)) {
        return false;
    }
    return readSlot(slot) == GadgetFileBase::ReadResult::Good;
}

GadgetFileBase::ReadResult GadgetFilePlayer::readSlot(int slot)
{
    char name[32];
    if (!SlotName(slot, name)) {
        return GadgetFileBase::ReadResult::Missing;
    }
    GadgetFileBase::ReadResult const found = GadgetFileBase::readRecord(GadgetFileBase::Folder, name, this, sizeof *this);
    if (found != GadgetFileBase::ReadResult::Good) {
        reset();
    }
    return found;
}
