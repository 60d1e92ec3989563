// The key material of the OVA archive format. The reader and the archive tool
// both build their keys here, so the two can never drift apart.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ovkit::archivekey {

inline constexpr int KEY_SIZE = 12;
// Every key byte when no key string is given (before the per-position steps).
inline constexpr std::uint8_t FILL_BYTE = 0xAA;
// The fallback key: twelve equal bytes, tried when the header does not
// unscramble under the program's key. Zero: an archive stored plain opens too.
inline constexpr std::uint8_t FALLBACK_BYTE = 0x00;

constexpr std::uint8_t RotateLeft(std::uint8_t value, int bits)
{
    return static_cast<std::uint8_t>((value << bits) | (value >> (8 - bits)));
}

// The step each key position takes: complements, rotations and constants,
// so that a short or repetitive key string still gives twelve distinct bytes.
constexpr std::uint8_t Step(int position, std::uint8_t b)
{
    switch (position) {
    case 0: return static_cast<std::uint8_t>(~b);
    case 1: return RotateLeft(b, 4);
    case 2: return static_cast<std::uint8_t>(b ^ 0x8A);
    case 3: return static_cast<std::uint8_t>(~RotateLeft(b, 4));
    case 4: return static_cast<std::uint8_t>(~b ^ 0x31);
    case 5: return static_cast<std::uint8_t>(b ^ 0xAC);
    case 6: return RotateLeft(static_cast<std::uint8_t>(b ^ 0x5D), 1);
    case 7: return static_cast<std::uint8_t>(~RotateLeft(b, 3));
    case 8: return RotateLeft(b, 3);
    case 9: return static_cast<std::uint8_t>(b ^ 0x7F);
    case 10: return static_cast<std::uint8_t>(RotateLeft(b, 5) ^ 0xD5);
    default: return static_cast<std::uint8_t>(~(b ^ 0x2C));
    }
}

// keyString null or empty: the fill byte everywhere. Otherwise the string is
// repeated from key byte 0; only its first 12 bytes count.
inline void Make(char const* keyString, std::uint8_t key[KEY_SIZE])
{
    std::size_t length = 0;
    if (keyString != nullptr) {
        while (length < KEY_SIZE && keyString[length] != '\0') {
            ++length;
        }
    }
    for (int i = 0; i < KEY_SIZE; ++i) {
        key[i] = length == 0 ? FILL_BYTE : static_cast<std::uint8_t>(keyString[static_cast<std::size_t>(i) % length]);
    }
    for (int i = 0; i < KEY_SIZE; ++i) {
        key[i] = Step(i, key[i]);
    }
}

inline void Fallback(std::uint8_t key[KEY_SIZE])
{
    for (int i = 0; i < KEY_SIZE; ++i) {
        key[i] = FALLBACK_BYTE;
    }
}

// Three vectors of Width bytes hold the key a whole number of times. Always
// inlined, so that a caller built for wider vectors gets them.
template <int Width>
[[gnu::always_inline]] inline void XorVectors(void* buffer, std::uint64_t length, std::uint64_t keyPosition,
                                              std::uint8_t const key[KEY_SIZE])
{
    static_assert((3 * Width) % KEY_SIZE == 0);
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    typedef std::uint8_t Block __attribute__((vector_size(Width)));
    Block pattern[3];
    auto* p = reinterpret_cast<std::uint8_t*>(pattern);
    int k = static_cast<int>(keyPosition % KEY_SIZE);
    for (int i = 0; i < 3 * Width; ++i) {
        p[i] = key[k];
        k = k + 1 == KEY_SIZE ? 0 : k + 1;
    }
    while (length >= 3 * Width) {
        for (int w = 0; w < 3; ++w) {
            Block value;
            __builtin_memcpy(&value, bytes + w * Width, Width);
            value ^= pattern[w];
            __builtin_memcpy(bytes + w * Width, &value, Width);
        }
        bytes += 3 * Width;
        length -= 3 * Width;
    }
    for (std::uint64_t i = 0; i < length; ++i) {
        bytes[i] ^= p[i];
    }
}

inline void Xor(void* buffer, std::uint64_t length, std::uint64_t keyPosition, std::uint8_t const key[KEY_SIZE])
{
    XorVectors<16>(buffer, length, keyPosition, key);
}

}  // namespace ovkit::archivekey
