// A growable byte ring in one tracked block, for the soft-sound player and
// network connections. It has no lock: its owner serialises access.
#pragma once

#include <cstdint>

namespace ovkit {

struct RING_BUFFER {
    std::uint8_t* buffer;
    int readPosition;   // a position equal to the size means 0
    int writePosition;
    int dataSize;
    int bufferSize;
};

int InitRingBuffer(RING_BUFFER* ring);
int ReleaseRingBuffer(RING_BUFFER* ring);
RING_BUFFER* NormalizeRingBuffer(RING_BUFFER* ring);
// Copies n bytes from the read position; without peek they are taken. -1 when
// fewer than n are stored (or n is negative).
int ReadRingBuffer(RING_BUFFER* ring, void* out, int n, int peek);
// Makes room for `room` more bytes, straightening the stored ones to the new
// block's start. -1 when memory runs out or the size would overflow; the ring
// then keeps its block and bytes.
int ResizeRingBuffer(RING_BUFFER* ring, int room);
// Adds n bytes, growing the ring as needed; -1 when it cannot grow.
int WriteRingBuffer(RING_BUFFER* ring, void const* data, int n);

}  // namespace ovkit
