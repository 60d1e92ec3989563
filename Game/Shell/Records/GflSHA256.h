// SHA-256, the digest the record files carry in lowercase hex (Nettle's).
#pragma once

#include <nettle/sha2.h>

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
    sha256_ctx context_;
    std::uint8_t digest_[SHA256_DIGEST_SIZE];
};
