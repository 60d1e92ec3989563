// The record files under "save": a version tag, the SHA-256 of the record
// image as 64 hex characters, the image's size and the image.
#pragma once

#include <cstddef>
#include <string>

namespace GadgetFileBase {

inline constexpr char VersionTag[] = "VUN2.00.01";
inline constexpr char Folder[] = "save";

// Writes image into folder\name through a temporary file renamed over it, so a
// failed write leaves the old file whole; the image's read-error byte (byte 4)
// is written as 0. A failure is logged each time; the player is told in a
// message box the first time in a run. False on failure.
bool write(char const* folder, char const* name, void const* image, std::size_t size);
// The same write, logged the same way, with no box: the caller tells the
// player. 0 when written, else the errno of the step that failed.
int writeRecord(char const* folder, char const* name, void const* image, std::size_t size);
// Why a write failed, in a Japanese line a player reads: a line of its own
// for each cause a player can meet (a full disk, no permission, no folder,
// ...), else one with the error's number; never the system's English words.
std::string writeFailureReason(int error);

// What a read found. A file that is there but cannot be read (no permission,
// an I/O error, no regular file) is not damaged: nothing may replace it.
enum class ReadResult {
    Good,
    Missing,
    Unreadable,
    Damaged,  // read whole or cut short, and refused by its checks
};
// Reads folder\name into image (size bytes) and checks it: Good when the tag,
// the digest length, the size and the digest all hold. Byte 4 of the image is
// the read-error flag: set unless the read succeeded. Only a file that could
// be read changes the rest of the image. `reason`, when given, says why not
// Good, for the log.
ReadResult readRecord(char const* folder, char const* name, void* image, std::size_t size, std::string* reason = nullptr);
inline bool read(char const* folder, char const* name, void* image, std::size_t size)
{
    return readRecord(folder, name, image, size) == ReadResult::Good;
}
// Removes what writes killed half way left in folder: temporaries, never
// named as a record file is. Saves run one at a time on the main thread, so
// in the one running copy of the game any found are stale; a copy that has
// not yet made sure it is the only one must not call it.
void removeStaleTemporaries(char const* folder);
// A new run of the game: the notices that are given once a run may be given again.
void beginRun();

}  // namespace GadgetFileBase
