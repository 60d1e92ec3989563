// The archive's byte-level codec: the key made from a key string, the
// scrambling of stored bytes (one pass undoes it) and the LZ decoder.
#include "OvArchive_.h"

#include <cstring>

#include "OvArchive_Key.h"
#include "OvArchive_Private.h"
#include "OvSystemBase.h"

namespace ovkit {

// ---------------------------------------------------------------- key and bytes

int MakeArchiveKey(char const* keyString, std::uint8_t key[ARCHIVE_KEY_SIZE])
{
    // With no key string this still yields a scrambling key, not a plain one: byte 0 becomes ~0xAA
    // = 0x55.
    archivekey::Make(keyString, key);
    return 0;
}

#if defined(__x86_64__) || defined(__i386__)
namespace {

// Unscrambling is the one pass over every byte that a read from a scrambled
// archive adds to a plain file read: on AVX2 it takes 32 bytes a step.
[[gnu::target("avx2")]] void XorAvx2(void* buffer, std::uint64_t length, std::uint64_t keyPosition,
                                     std::uint8_t const key[ARCHIVE_KEY_SIZE])
{
    archivekey::XorVectors<32>(buffer, length, keyPosition, key);
}

}  // namespace
#endif

// XOR is its own inverse, so the same call scrambles and unscrambles. keyPosition is taken modulo
// 12 to pick the first key byte: data read in pieces must pass the position of each piece's first
// byte, so a piece at position 14 starts with key[2].
int XorArchiveBytes(void* buffer, std::uint64_t length, std::uint64_t keyPosition, std::uint8_t const key[ARCHIVE_KEY_SIZE])
{
#if defined(__x86_64__) || defined(__i386__)
    // The AVX2 body may run only behind this test; a processor without those instructions would
    // fault on it. Both paths give the same bytes.
    if (HasAvx2Instructions() != 0) {
        XorAvx2(buffer, length, keyPosition, key);
        return 0;
    }
#endif
    archivekey::Xor(buffer, length, keyPosition, key);
    return 0;
}

// ---------------------------------------------------------------- LZ

std::int64_t DecodeArchiveLZBounded(void const* block, std::size_t blockBytes, void* output, std::size_t outputBytes)
{
    auto const* in = static_cast<unsigned char const*>(block);
    if (in == nullptr || blockBytes < 9) {
        return -1;
    }
    std::uint32_t const decoded = Le32(in);
    std::uint32_t const size = Le32(in + 4);
    unsigned char const escape = in[8];
    // The stored size counts the 9 header bytes. It may be smaller than blockBytes, and what
    // follows it is ignored.
    if (size < 9 || size > blockBytes || decoded >= ARCHIVE_SIZE_LIMIT) {
        return -1;
    }
    // A size query checks the header only; a broken body shows up when decoding.
    if (output == nullptr) {
        return decoded;
    }
    if (decoded > outputBytes) {
        return -1;
    }
    unsigned char const* end = in + size;
    in += 9;
    auto* const first = static_cast<unsigned char*>(output);
    unsigned char* out = first;
    unsigned char* const outEnd = first + decoded;
    while (in < end) {
        auto const* mark = static_cast<unsigned char const*>(std::memchr(in, escape, static_cast<std::size_t>(end - in)));
        std::size_t const run = static_cast<std::size_t>((mark != nullptr ? mark : end) - in);
        if (run != 0) {
            if (run > static_cast<std::size_t>(outEnd - out)) {
                return -1;
            }
            std::memcpy(out, in, run);
            out += run;
            in += run;
            continue;
        }
        if (end - in < 2) {
            return -1;
        }
        unsigned const code = in[1];
        in += 2;
        // A doubled escape stands for one literal escape byte.
        if (code == escape) {
            if (out == outEnd) {
                return -1;
            }
            *out++ = escape;
            continue;
        }
        // The escape value cannot serve as a code, so codes above it are stored one higher. With
        // escape 0x10, code 0x15 gives c = 0x14: length 2, an extra length byte, and a one-byte
        // distance.
        unsigned const c = code > escape ? code - 1 : code;
        std::size_t length = c >> 3;
        if ((c & 4) != 0) {
            if (in == end) {
                return -1;
            }
            length |= static_cast<std::size_t>(*in++) << 5;
        }
        unsigned const form = c & 3;
        // The distance takes form + 1 bytes, all checked here before the reads below.
        if (form == 3 || end - in < static_cast<std::ptrdiff_t>(form + 1)) {
            return -1;
        }
        std::size_t distance = in[0];
        if (form >= 1) {
            distance |= static_cast<std::size_t>(in[1]) << 8;
        }
        if (form >= 2) {
            distance |= static_cast<std::size_t>(in[2]) << 16;
        }
        in += form + 1;
        length += 4;
        distance += 1;
        // The source must lie in output already written, and the copy must fit in what is left.
        if (distance > static_cast<std::size_t>(out - first) || length > static_cast<std::size_t>(outEnd - out)) {
            return -1;
        }
        unsigned char const* from = out - distance;
        if (distance >= length) {
            std::memcpy(out, from, length);
            out += length;
        } else {
            // Each run doubles what is already repeated.
            while (length != 0) {
                // The source start stays put while out advances, so the pieces never overlap.
                // Distance 10 and length 38 copy 10, 20, then 8 bytes.
                std::size_t const n = std::min(static_cast<std::size_t>(out - from), length);
                std::memcpy(out, from, n);
                out += n;
                length -= n;
            }
        }
    }
    // Output that ends short also fails; after any -1 the buffer may hold partial data.
    return out == outEnd ? static_cast<std::int64_t>(decoded) : -1;
}

int DecodeArchiveLZ(void const* block, void* output)
{
    auto const* in = static_cast<unsigned char const*>(block);
    // Both limits come from the block's own header, so the caller must guarantee that many
    // readable bytes and that much output room.
    std::int64_t const result = DecodeArchiveLZBounded(block, Le32(in + 4), output, Le32(in));
    return static_cast<int>(result);
}

}  // namespace ovkit
