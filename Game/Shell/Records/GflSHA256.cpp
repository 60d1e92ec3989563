// SHA-256 over Nettle: the record files' digest.
#include "GflSHA256.h"

#include <cstdio>
#include <cstring>

void GflSHA256::init()
{
    sha256_init(&context_);
    std::memset(digest_, 0, sizeof digest_);
}

void GflSHA256::update(void const* bytes, std::size_t count)
{
    sha256_update(&context_, count, static_cast<std::uint8_t const*>(bytes));
}

void GflSHA256::final()
{
    // Nettle restarts the context after a digest, as init would.
    sha256_digest(&context_, sizeof digest_, digest_);
}

void GflSHA256::hexDigest(char out[65]) const
{
    for (std::size_t i = 0; i < sizeof digest_; ++i) {
        std::snprintf(out + 2 * i, 3, "%02x", digest_[i]);
    }
}
