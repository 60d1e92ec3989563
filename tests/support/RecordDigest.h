// The hex SHA-256 of a block of bytes, as the record files' digests are
// written: the digest the scripted runs compare record images by.
#pragma once

#include <cstddef>
#include <string>

#include "GflSHA256.h"

namespace vun2test {

inline std::string HexDigest(void const* bytes, std::size_t size)
{
    GflSHA256 sha;
    sha.update(bytes, size);
    sha.final();
    char out[65];
    sha.hexDigest(out);
    return out;
}

}  // namespace vun2test
