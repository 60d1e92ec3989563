// SHA-256: 64-byte blocks, the standard initial words and padding.
#include "GflSHA256.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr std::uint32_t RoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr std::uint32_t Rotate(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

}  // namespace

void GflSHA256::init()
{
    static constexpr std::uint32_t initial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::memcpy(hash_, initial, sizeof hash_);
    bitsLow_ = 0;
    bitsHigh_ = 0;
    fill_ = 0;
}

void GflSHA256::block(std::uint8_t const* data)
{
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
        w[i] = std::uint32_t{data[i * 4]} << 24 | std::uint32_t{data[i * 4 + 1]} << 16 |
               std::uint32_t{data[i * 4 + 2]} << 8 | data[i * 4 + 3];
    }
    for (int i = 16; i < 64; ++i) {
        std::uint32_t const s0 = Rotate(w[i - 15], 7) ^ Rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
        std::uint32_t const s1 = Rotate(w[i - 2], 17) ^ Rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t v[8];
    std::memcpy(v, hash_, sizeof v);
    for (int i = 0; i < 64; ++i) {
        std::uint32_t const s1 = Rotate(v[4], 6) ^ Rotate(v[4], 11) ^ Rotate(v[4], 25);
        std::uint32_t const choose = (v[4] & v[5]) ^ (~v[4] & v[6]);
        std::uint32_t const t1 = v[7] + s1 + choose + RoundConstants[i] + w[i];
        std::uint32_t const s0 = Rotate(v[0], 2) ^ Rotate(v[0], 13) ^ Rotate(v[0], 22);
        std::uint32_t const majority = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
        std::uint32_t const t2 = s0 + majority;
        std::memmove(v + 1, v, 7 * sizeof v[0]);
        v[4] += t1;
        v[0] = t1 + t2;
    }
    for (int i = 0; i < 8; ++i) {
        hash_[i] += v[i];
    }
}

void GflSHA256::update(void const* bytes, std::size_t count)
{
    auto const* in = static_cast<std::uint8_t const*>(bytes);
    std::uint64_t const bits = (std::uint64_t{bitsHigh_} << 32 | bitsLow_) + std::uint64_t{count} * 8;
    bitsLow_ = static_cast<std::uint32_t>(bits);
    bitsHigh_ = static_cast<std::uint32_t>(bits >> 32);
    while (count > 0) {
        std::size_t const take = count < 64 - fill_ ? count : 64 - fill_;
        std::memcpy(buffer_ + fill_, in, take);
        fill_ += take;
        in += take;
        count -= take;
        if (fill_ == 64) {
            block(buffer_);
            fill_ = 0;
        }
    }
}

void GflSHA256::final()
{
    std::uint8_t length[8];
    for (int i = 0; i < 4; ++i) {
        length[i] = static_cast<std::uint8_t>(bitsHigh_ >> (24 - i * 8));
        length[4 + i] = static_cast<std::uint8_t>(bitsLow_ >> (24 - i * 8));
    }
    std::uint8_t const one = 0x80;
    std::uint8_t const zero = 0;
    std::uint32_t const low = bitsLow_;
    std::uint32_t const high = bitsHigh_;
    update(&one, 1);
    while (fill_ != 56) {
        update(&zero, 1);
    }
    update(length, 8);
    bitsLow_ = low;
    bitsHigh_ = high;
}

void GflSHA256::hexDigest(char out[65]) const
{
    for (int i = 0; i < 8; ++i) {
        std::snprintf(out + i * 8, 9, "%08x", static_cast<unsigned>(hash_[i]));
    }
}
