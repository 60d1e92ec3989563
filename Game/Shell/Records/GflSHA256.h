// SHA-256 (FIPS 180-4), the digest the record files carry in lowercase hex.
#pragma once

#include <cstddef>
#include <cstdint>

class GflSHA256 {
public:
    GflSHA256() { init(); }

    void init();
    void update(void const* bytes, std::size_t count);
    void final();
    // The 64 hex characters and a terminator; after final.
    void hexDigest(char out[65]) const;

private:
    void block(std::uint8_t const* data);

    std::uint32_t hash_[8];
    std::uint32_t bitsLow_;
    std::uint32_t bitsHigh_;
    std::uint8_t buffer_[64];
    std::size_t fill_;
};
