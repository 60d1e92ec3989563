// Whole files read back as text, for tests that look at what was written.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace vun2test {

// The file's bytes; empty when it cannot be read.
inline std::string ReadWholeFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool FileExists(std::string const& path) { return std::ifstream(path).good(); }

}  // namespace vun2test
