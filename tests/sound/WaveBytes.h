// WAVE files of integer PCM, and the little-endian words they are made of, for
// the sound tests.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace soundtest {

using Bytes = std::vector<std::uint8_t>;

inline void Put32(Bytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        // Lowest byte goes first whatever the host's byte order: 0x00020001 becomes 01 00 02 00.
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

inline Bytes WaveImage(int channels, int bits, int rate, Bytes const& data)
{
    Bytes b = {'R', 'I', 'F', 'F'};
    // Counts what follows this word: 4 bytes of form name, 24 of format chunk and 8 of data header
    // make 36.
    Put32(b, static_cast<std::uint32_t>(36 + data.size()));
    for (char c : std::string("WAVEfmt ")) {
        b.push_back(static_cast<std::uint8_t>(c));
    }
    Put32(b, 16);
    int const block = channels * bits / 8;
    // Two 16-bit fields share the word: format 1, PCM, in the low half and the channel count above
    // it.
    Put32(b, 1u | static_cast<std::uint32_t>(channels) << 16);
    // Starts at byte 24 of the image, which the stream tests overwrite to get a different format.
    Put32(b, static_cast<std::uint32_t>(rate));
    Put32(b, static_cast<std::uint32_t>(rate * block));
    Put32(b, static_cast<std::uint32_t>(block) | static_cast<std::uint32_t>(bits) << 16);
    for (char c : std::string("data")) {
        b.push_back(static_cast<std::uint8_t>(c));
    }
    Put32(b, static_cast<std::uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

inline void WriteWave(std::string const& path, int channels, int bits, int rate, Bytes const& data)
{
    Bytes const b = WaveImage(channels, bits, rate, data);
    // An existing file at the path is replaced.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<char const*>(b.data()), static_cast<long>(b.size()));
}

}  // namespace soundtest
