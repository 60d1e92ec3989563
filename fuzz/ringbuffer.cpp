// The ring buffer fed random writes, reads, peeks and growths, checked against
// a plain queue of the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <vector>

#include "OvRingBuffer.h"

// Three input bytes make one operation: the first picks write, read, peek or resize, the other two
// give a length from 0 to 4095. It runs on the ring and on a deque, and afterwards the ring's
// dataSize must match the deque's length and fit in bufferSize.
extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    ovkit::RING_BUFFER ring{};
    ovkit::InitRingBuffer(&ring);
    std::deque<std::uint8_t> model;
    std::vector<std::uint8_t> out;
    // Runs on across writes and wraps after 255, so a lost or shifted byte shows up in a later
    // read.
    std::uint8_t next = 0;
    for (std::size_t i = 0; i + 2 < size; i += 3) {
        int const n = data[i + 1] | ((data[i + 2] & 0x0F) << 8);
        switch (data[i] % 4) {
        case 0: {
            std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n));
            for (auto& b : bytes) {
                b = next++;
            }
            if (ovkit::WriteRingBuffer(&ring, bytes.data(), n) == 0) {
                // The model grows only on success, so a refused write must leave the ring's size
                // unchanged.
                model.insert(model.end(), bytes.begin(), bytes.end());
            }
            break;
        }
        case 1:
        case 2: {
            bool const peek = data[i] % 4 == 2;
            out.assign(static_cast<std::size_t>(n), 0);
            int const result = ovkit::ReadRingBuffer(&ring, out.data(), n, peek ? 1 : 0);
            // A read or peek succeeds exactly when n bytes are stored; n = 0 succeeds even on an
            // empty ring.
            if ((result == 0) != (static_cast<std::size_t>(n) <= model.size())) {
                std::abort();
            }
            if (result == 0) {
                for (int k = 0; k < n; ++k) {
                    if (out[static_cast<std::size_t>(k)] != model[static_cast<std::size_t>(k)]) {
                        std::abort();
                    }
                }
                if (!peek) {
                    model.erase(model.begin(), model.begin() + n);
                }
            }
            break;
        }
        default: ovkit::ResizeRingBuffer(&ring, n); break;
        }
        if (ring.dataSize != static_cast<int>(model.size()) || ring.dataSize > ring.bufferSize) {
            std::abort();
        }
    }
    ovkit::ReleaseRingBuffer(&ring);
    return 0;
}
