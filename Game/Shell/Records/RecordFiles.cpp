// Reading and writing the record files, the system record's defaults and a
// new game's player record.
#include "RecordFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "GameRecords.h"
#include "GflSHA256.h"
#include "Ovkit.h"

namespace {

constexpr std::size_t ReadErrorByte = 4;
constexpr std::int32_t DigestLength = 64;

std::string LocalPath(char const* folder, char const* name) { return std::string(folder) + "/" + name; }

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

bool WriteAll(std::FILE* file, void const* data, std::size_t size)
{
    return std::fwrite(data, 1, size, file) == size;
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
    return WriteAll(file, GadgetFileBase::VersionTag, 10) && WriteAll(file, &length, 4) &&
           WriteAll(file, digest, DigestLength) && WriteAll(file, &payload, 4) &&
           WriteAll(file, bytes, ReadErrorByte) && WriteAll(file, &zero, 1) &&
           WriteAll(file, bytes + ReadErrorByte + 1, size - ReadErrorByte - 1) && std::fflush(file) == 0 &&
           ::fsync(::fileno(file)) == 0;
}

// The folder's entry of a rename made lasting.
bool SyncFolder(char const* folder)
{
    int const handle = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0) {
        return false;
    }
    bool const synced = ::fsync(handle) == 0;
    return ::close(handle) == 0 && synced;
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
    ::mkdir(folder, 0777);
    removeStaleTemporaries(folder);
    // A name of its own in the folder, never one a slot could have: a crash
    // before the rename leaves the old file whole and at most this one behind.
    std::string temporary = LocalPath(folder, "record-XXXXXX.tmp");
    int const handle = ::mkstemps(temporary.data(), 4);
    bool written = false;
    if (handle >= 0) {
        ::fchmod(handle, PlainFileMode());
        if (std::FILE* file = ::fdopen(handle, "wb")) {
            written = WriteRecordFile(file, static_cast<std::uint8_t const*>(image), size);
            written = std::fclose(file) == 0 && written;
        } else {
            ::close(handle);
        }
        written = written && std::rename(temporary.c_str(), LocalPath(folder, name).c_str()) == 0;
        written = written && SyncFolder(folder);
        if (!written) {
            std::remove(temporary.c_str());
        }
    }
    if (!written) {
        ovkit::ShowOkBox("データの書き込みに失敗しました。", "ネリカの星図館2");
    }
    return written;
}

bool read(char const* folder, char const* name, void* image, std::size_t size)
{
    auto* bytes = static_cast<std::uint8_t*>(image);
    bytes[ReadErrorByte] = 1;
    std::string const enginePath = std::string(folder) + "\\" + name;
    if (ovkit::GetFileSizeByName(enginePath.c_str()) < 0) {
        return false;
    }
    std::FILE* file = std::fopen(LocalPath(folder, name).c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    char tag[10];
    std::int32_t length = 0;
    char stored[DigestLength];
    std::int32_t payload = 0;
    // Another digest length or record size stops the read before the image.
    bool const whole = ReadAll(file, tag, sizeof tag) && ReadAll(file, &length, 4) && length == DigestLength &&
                       ReadAll(file, stored, sizeof stored) && ReadAll(file, &payload, 4) &&
                       payload == static_cast<std::int32_t>(size) && ReadAll(file, bytes, size);
    std::fclose(file);
    if (!whole) {
        bytes[ReadErrorByte] = 1;
        return false;
    }
    // The digest of the image as read, byte 4 included; a stored read-error
    // byte other than 0 fails the read as the flag it is.
    char digest[65];
    ImageDigest(bytes, size, digest);
    bool const good = std::memcmp(tag, VersionTag, sizeof tag) == 0 && std::memcmp(digest, stored, DigestLength) == 0 &&
                      bytes[ReadErrorByte] == 0;
    bytes[ReadErrorByte] = good ? 0 : 1;
    return good;
}

}  // namespace GadgetFileBase

bool GadgetFileSystem::load()
{
    if (GadgetFileBase::read(GadgetFileBase::Folder, "save0.dat", this, sizeof *this)) {
        return true;
    }
    reset();
    save();
    return false;
}

bool GadgetFileSystem::save() { return GadgetFileBase::write(GadgetFileBase::Folder, "save0.dat", this, sizeof *this); }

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

bool GadgetFilePlayer::loadFromSlot(int slot)
{
    char name[32];
    if (!SlotName(slot, name)) {
        return false;
    }
    if (GadgetFileBase::read(GadgetFileBase::Folder, name, this, sizeof *this)) {
        return true;
    }
    reset();
    return false;
}
