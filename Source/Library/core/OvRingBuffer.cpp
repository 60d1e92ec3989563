// The ring buffer: reads in up to two pieces, growth by half again plus 1,000.
#include "OvRingBuffer.h"

#include <cstring>

#include "OvLog.h"
#include "OvMemory.h"

namespace ovkit {

// Queues bytes in one block that wraps at its end: writes enter at writePosition, reads leave from
// readPosition, and dataSize tells a full ring from an empty one, as both can leave the positions
// equal. A write first asks the resize step for room, then copies in one or two pieces. Growth
// reuses the read step in peek mode to unroll the old block into the new one. Initialise the
// struct before any other call, since they all act on its fields; release returns it to the same
// empty state.
int InitRingBuffer(RING_BUFFER* ring)
{
    *ring = RING_BUFFER{};
    return 0;
}

int ReleaseRingBuffer(RING_BUFFER* ring)
{
    if (ring->buffer != nullptr) {
        OV_FREE(ring->buffer);
    }
    *ring = RING_BUFFER{};
    return 0;
}

RING_BUFFER* NormalizeRingBuffer(RING_BUFFER* ring)
{
    if (ring->readPosition == ring->bufferSize) {
        ring->readPosition = 0;
    }
    if (ring->writePosition == ring->bufferSize) {
        ring->writePosition = 0;
    }
    return ring;
}

int ReadRingBuffer(RING_BUFFER* ring, void* out, int n, int peek)
{
    if (n < 0 || ring->dataSize < n) {
        return -1;
    }
    NormalizeRingBuffer(ring);
    auto* bytes = static_cast<std::uint8_t*>(out);
    int const toEnd = ring->bufferSize - ring->readPosition;
    // With size 1000, readPosition 900 and n 300, 100 bytes come from the block's end and 200 from
    // its start; readPosition then becomes 1200 - 1000 = 200.
    if (n > toEnd) {
        std::memcpy(bytes, ring->buffer + ring->readPosition, static_cast<std::size_t>(toEnd));
        std::memcpy(bytes + toEnd, ring->buffer, static_cast<std::size_t>(n - toEnd));
    } else if (n > 0) {
        std::memcpy(bytes, ring->buffer + ring->readPosition, static_cast<std::size_t>(n));
    }
    if (peek == 0) {
        ring->readPosition += n;
        if (ring->readPosition >= ring->bufferSize && ring->bufferSize > 0) {
            ring->readPosition -= ring->bufferSize;
        }
        ring->dataSize -= n;
    }
    return 0;
}

int ResizeRingBuffer(RING_BUFFER* ring, int room)
{
    if (room < 0) {
        return -1;
    }
    NormalizeRingBuffer(ring);
    std::int64_t const needed = static_cast<std::int64_t>(ring->dataSize) + room;
    if (ring->bufferSize >= needed) {
        return 0;
    }
    // Computed in 64 bits so that a large request cannot wrap. With 3000 bytes stored and room
    // 500, the size is 500 + 4500 + 1000 = 6000.
    std::int64_t const size = room + static_cast<std::int64_t>(ring->dataSize) * 3 / 2 + 1000;
    auto* block = size <= 0x7FFFFFFF ? static_cast<std::uint8_t*>(OV_ALLOC(static_cast<int>(size))) : nullptr;
    if (block == nullptr) {
        // The ring keeps its block and its bytes: a failed growth loses nothing.
        WriteLogFormat("リングバッファの再確保に失敗しました(確保しようとしたサイズ %d byte)",
                       static_cast<int>(size <= 0x7FFFFFFF ? size : 0x7FFFFFFF));
        return -1;
    }
    if (ring->dataSize > 0) {
        // Peeking leaves dataSize intact, which the new writePosition is taken from below.
        ReadRingBuffer(ring, block, ring->dataSize, 1);
    }
    if (ring->buffer != nullptr) {
        OV_FREE(ring->buffer);
    }
    ring->buffer = block;
    ring->bufferSize = static_cast<int>(size);
    ring->readPosition = 0;
    ring->writePosition = ring->dataSize;
    return 0;
}

int WriteRingBuffer(RING_BUFFER* ring, void const* data, int n)
{
    // Growth frees the old block before the copy, so data must not point into the ring.
    if (n < 0 || ResizeRingBuffer(ring, n) != 0) {
        return -1;
    }
    NormalizeRingBuffer(ring);
    auto const* bytes = static_cast<std::uint8_t const*>(data);
    int const toEnd = ring->bufferSize - ring->writePosition;
    if (n > toEnd) {
        std::memcpy(ring->buffer + ring->writePosition, bytes, static_cast<std::size_t>(toEnd));
        std::memcpy(ring->buffer, bytes + toEnd, static_cast<std::size_t>(n - toEnd));
    } else if (n > 0) {
        std::memcpy(ring->buffer + ring->writePosition, bytes, static_cast<std::size_t>(n));
    }
    ring->writePosition += n;
    if (ring->writePosition >= ring->bufferSize) {
        ring->writePosition -= ring->bufferSize;
    }
    ring->dataSize += n;
    return 0;
}

}  // namespace ovkit
