// The ring buffer's reads in one or two pieces, its growth, a failed growth
// that keeps what was stored; the network's answers while it is not started.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Kernel/KernelTestHooks.h"
#include "OvMemory.h"
#include "OvNetwork.h"
#include "OvRingBuffer.h"

using namespace ovkit;

namespace {

// A ring of `size` bytes holding `stored` bytes 'a', 'b', ... from `read`.
RING_BUFFER MakeRing(int size, int read, int stored)
{
    // The block comes from the tracked allocator and the struct is returned by value, so the
    // caller owns it and must release it. The size must not be 0, because the positions are taken
    // modulo the size.
    RING_BUFFER ring{};
    ring.buffer = static_cast<std::uint8_t*>(OV_CALLOC(size));
    ring.bufferSize = size;
    ring.readPosition = read;
    ring.dataSize = stored;
    for (int i = 0; i < stored; ++i) {
        // With size 8 and read position 5, a to c go to places 5 to 7 and d to f to 0 to 2; the
        // write position becomes (5 + 6) % 8 = 3.
        ring.buffer[(read + i) % size] = static_cast<std::uint8_t>('a' + i);
    }
    ring.writePosition = (read + stored) % size;
    return ring;
}

// A negative count is still passed on to the read, and only the output string is kept at length 0.
// A refused read gives a text that no stored data equals.
std::string Take(RING_BUFFER& ring, int n, int peek)
{
    std::string out(static_cast<std::size_t>(n < 0 ? 0 : n), '\0');
    return ReadRingBuffer(&ring, out.data(), n, peek) == 0 ? out : "<refused>";
}

}  // namespace

TEST(RingBuffer, ReadsWrapAndPeeksLeaveThePositions)
{
    struct Case {
        int size;
        int read;
        int stored;
        int n;
        int peek;
        std::string want;
        int readAfter;
        int storedAfter;
    };
    Case const cases[] = {
        {8, 5, 6, 6, 0, "abcdef", 3, 0},  // 3 from the end, 3 from the start
        {8, 5, 6, 6, 1, "abcdef", 5, 6},  // a peek changes nothing
        {8, 5, 6, 7, 0, "<refused>", 5, 6},
        {8, 8, 4, 4, 0, "abcd", 4, 0},    // a read position equal to the size is 0
        {8, 2, 4, 0, 0, "", 2, 4},
        {8, 2, 4, -1, 0, "<refused>", 2, 4},
        {8, 6, 2, 2, 0, "ab", 0, 0},      // ends exactly at the end: wraps to 0
    };
    for (Case const& c : cases) {
        RING_BUFFER ring = MakeRing(c.size, c.read % c.size, c.stored);
        // The ring is built with the wrapped position and then given the raw one, so a read
        // position of 8 in a ring of 8 can be tried without the helper placing its bytes
        // differently.
        ring.readPosition = c.read;
        EXPECT_EQ(Take(ring, c.n, c.peek), c.want) << c.read << "+" << c.n;
        EXPECT_EQ(ring.readPosition, c.readAfter);
        EXPECT_EQ(ring.dataSize, c.storedAfter);
        ReleaseRingBuffer(&ring);
    }
}

TEST(RingBuffer, GrowsByHalfAgainPlus1000AndStraightens)
{
    struct Case {
        int size;
        int read;
        int stored;
        int room;
        // Growth happens when stored bytes plus room exceed the size, and the new size is room +
        // one and a half times the stored bytes + 1000. With 6 stored, room 4 needs 10 and gives 4
        // + 9 + 1000 = 1013, while room 2 fits exactly in 8.
        int wantSize;
    };
    for (Case c : {Case{8, 5, 6, 4, 4 + 9 + 1000}, Case{8, 5, 6, 2, 8}, Case{0, 0, 0, 10, 1010}}) {
        RING_BUFFER ring{};
        // An empty ring has no block yet and skips the helper, which would divide by its size of
        // 0.
        if (c.size > 0) {
            ring = MakeRing(c.size, c.read, c.stored);
        }
        ASSERT_EQ(ResizeRingBuffer(&ring, c.room), 0);
        EXPECT_EQ(ring.bufferSize, c.wantSize);
        if (c.wantSize != c.size) {
            // A new block holds the data in one piece from the start, so the read position is 0
            // and the write position equals the number of bytes stored.
            EXPECT_EQ(ring.readPosition, 0);
            EXPECT_EQ(ring.writePosition, c.stored);
        }
        EXPECT_EQ(Take(ring, c.stored, 0), std::string("abcdef").substr(0, static_cast<std::size_t>(c.stored)));
        ReleaseRingBuffer(&ring);
    }
}

TEST(RingBuffer, AFailedGrowthKeepsTheBlockAndItsBytes)
{
    RING_BUFFER ring = MakeRing(8, 5, 6);
    std::uint8_t* const block = ring.buffer;
    platform::TestFailHeap(1);
    // The failed request must leave the old block in place, still owned by the ring, so the six
    // wrapped bytes can be read afterwards.
    EXPECT_EQ(ResizeRingBuffer(&ring, 100), -1);
    platform::TestFailHeap(0);
    EXPECT_EQ(ring.buffer, block);
    EXPECT_EQ(ring.bufferSize, 8);
    EXPECT_EQ(ResizeRingBuffer(&ring, 0x7FFFFFFF), -1);  // would overflow
    EXPECT_EQ(ResizeRingBuffer(&ring, -1), -1);
    EXPECT_EQ(Take(ring, 6, 0), "abcdef");
    ReleaseRingBuffer(&ring);
    EXPECT_EQ(ring.buffer, nullptr);
}

TEST(RingBuffer, WritesWrapAroundTheEnd)
{
    RING_BUFFER ring{};
    InitRingBuffer(&ring);
    std::vector<std::uint8_t> bytes(700);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i);
    }
    // After this write and the read of 600, the read position is 600, the write position 700 and
    // 100 bytes remain.
    ASSERT_EQ(WriteRingBuffer(&ring, bytes.data(), 700), 0);  // a block of 1,700
    std::vector<std::uint8_t> out(700);
    ASSERT_EQ(ReadRingBuffer(&ring, out.data(), 600, 0), 0);
    ASSERT_EQ(WriteRingBuffer(&ring, bytes.data(), 700), 0);
    // The last write starts at 1400 with 800 bytes stored. 1400 in total fit in 1700, so 300 go to
    // the end and 300 to the start.
    ASSERT_EQ(WriteRingBuffer(&ring, bytes.data(), 600), 0);  // wraps, no growth
    EXPECT_EQ(ring.bufferSize, 1700);
    ASSERT_EQ(ReadRingBuffer(&ring, out.data(), 100, 0), 0);
    // The first bytes out are the 100 left from the first write, beginning at its index 600; as a
    // byte that is 600 - 512 = 88.
    EXPECT_EQ(out[0], 600 % 256);
    ASSERT_EQ(ReadRingBuffer(&ring, out.data(), 700, 0), 0);
    EXPECT_EQ(out, bytes);
    // This read crosses the end of the block, taking 300 bytes there and 300 from the start, and
    // leaves the ring empty.
    ASSERT_EQ(ReadRingBuffer(&ring, out.data(), 600, 0), 0);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 600, bytes.begin()));
    EXPECT_EQ(ring.dataSize, 0);
    ReleaseRingBuffer(&ring);
}

TEST(Network, EveryOperationReturnsAtOnceWhileNotStarted)
{
    // The precondition for the rest: the network must not have been started in this process.
    // Accepting, receiving and sending then answer -1, while processing messages, ending and the
    // socket message handler answer 0.
    EXPECT_EQ(Network.started, 0);
    EXPECT_EQ(AcceptNetWork(), -1);
    EXPECT_EQ(RecvSocket(0x28000000), -1);
    EXPECT_EQ(SendSocket(0x28000000), -1);
    EXPECT_EQ(ProcessNetworkMessages(1), 0);
    EXPECT_EQ(EndNetwork(), 0);
    EXPECT_EQ(OnSocketMessage(nullptr, 5, 1), 0);
    EXPECT_EQ(LogNetworkError("%s", "x"), -1);
}
