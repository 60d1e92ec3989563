// The record files under "save": a version tag, the SHA-256 of the record
// image as 64 hex characters, the image's size and the image.
#pragma once

#include <cstddef>

namespace GadgetFileBase {

inline constexpr char VersionTag[] = "VUN2.00.01";
inline constexpr char Folder[] = "save";

// Writes image into folder\name through a temporary file renamed over it, so a
// failed write leaves the old file whole; the image's read-error byte (byte 4)
// is written as 0. On failure the player is told in a message box and false
// comes back.
bool write(char const* folder, char const* name, void const* image, std::size_t size);
// Reads folder\name into image (size bytes) and checks it: true when the tag,
// the digest length, the size and the digest all hold. Byte 4 of the image is
// the read-error flag: set unless the read succeeded.
bool read(char const* folder, char const* name, void* image, std::size_t size);
// Removes what writes killed half way left in folder: temporaries, never
// named as a record file is. Saves run one at a time on the main thread, so
// in the one running copy of the game any found are stale; a copy that has
// not yet made sure it is the only one must not call it.
void removeStaleTemporaries(char const* folder);

}  // namespace GadgetFileBase
