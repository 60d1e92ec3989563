// Whole files read back as text, for tests that look at what was written, and
// bytes written as a whole file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vun2test {

// The file's bytes; empty when it cannot be read.
inline std::string ReadWholeFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool FileExists(std::string const& path) { return std::ifstream(path).good(); }

// Replaces the file with the bytes; false when it cannot be written.
inline bool WriteWholeFile(std::string const& path, void const* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<char const*>(data), static_cast<std::streamsize>(size));
    out.close();
    return out.good();
}

inline bool WriteWholeFile(std::string const& path, std::vector<std::uint8_t> const& bytes)
{
    return WriteWholeFile(path, bytes.data(), bytes.size());
}

}  // namespace vun2test
