// The sound-file converter on bytes from outside, with some decoders masked:
// set up, decode in pieces, seek around a loop start, and decode whole; nothing
// may be left allocated and no conversion stream open.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Media/MediaTestHooks.h"
#include "OvFile.h"
#include "OvMemory.h"
#include "OvSoundConvert.h"

inline int FuzzSoundConverter(std::uint8_t const* data, std::size_t size, int disabledMask)
{
    using namespace ovkit;
    static int const started = InitializeSoundConversion();
    (void)started;
    int const blocks = GetTrackedBlockCount();
    MEMORY_STREAM* memory = CreateMemoryStream(data, size);
    if (memory == nullptr) {
        return 0;
    }
    STREAM_SOURCE source{*GetMemoryStreamOps(), memory};
    SOUND_CONVERTER converter{};
    // The first byte chooses the Vorbis output width, so both are reached.
    int const bytesPerSample = size > 0 && (data[0] & 1) != 0 ? 1 : 2;
    if (SetupSoundConverter(&converter, &source, disabledMask, bytesPerSample, 0) == 0) {
        std::vector<std::uint8_t> piece(5000);
        for (int i = 0; i < 8 && ConvertNextBlock(&converter, piece.data(), static_cast<int>(piece.size())) > 0; ++i) {
        }
        SetConverterLoopStart(&converter, 9000);
        SeekConverter(&converter, 3);
        ConvertNextBlock(&converter, piece.data(), 700);
        SeekConverter(&converter, 9000);
        ConvertNextBlock(&converter, piece.data(), 700);
        WAVEFORMATEX format{};
        void* pcm = nullptr;
        int bytes = 0;
        int const total = GetConvertedTotalBytes(&converter);
        // Lying headers may claim more than a fuzz run should allocate.
        if (total > 0 && total < (64 << 20) && ConvertWholeSound(&converter, &format, &pcm, &bytes) == 0) {
            if (bytes > total || bytes % format.nBlockAlign != 0) {
                std::abort();
            }
            OV_FREE(pcm);
        }
        ReleaseSoundConverter(&converter);
    }
    MemoryStreamClose(memory);
    if (GetTrackedBlockCount() != blocks || platform::TestLiveAcmStreams() != 0) {
        std::abort();
    }
    return 0;
}
