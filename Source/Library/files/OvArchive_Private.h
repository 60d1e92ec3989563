// What the archive reader and its codec (OvArchive_Codec.cpp) share.
#pragma once

#include <cstdint>

namespace ovkit {

// A little-endian 32-bit field of the archive's bytes.
std::uint32_t Le32(unsigned char const* p);

}  // namespace ovkit
