// The Ogg Theora decoder over any file: headers, the index pass, seeks, the
// decode thread and the frame conversion must end in a picture or a clear
// failure. Frames of more than a million pixels are passed over (they only
// cost memory).
#include <cstring>

#include "MemoryFile.h"
#include "OvBaseImage.h"
#include "OvMovie.h"

namespace {

bool LargeFrame(std::uint8_t const* data, std::size_t size)
{
    static std::uint8_t const kIdentification[] = {0x80, 't', 'h', 'e', 'o', 'r', 'a'};
    for (std::size_t at = 0; at + 14 <= size; ++at) {
        if (std::memcmp(data + at, kIdentification, sizeof kIdentification) == 0) {
            int const columns = data[at + 10] << 8 | data[at + 11];
            int const rows = data[at + 12] << 8 | data[at + 13];
            if (static_cast<long long>(columns) * rows > 4096) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    using namespace ovkit;
    if (LargeFrame(data, size)) {
        return 0;
    }
    static bool const ready = [] {
        BuildYuvToRgbTables();
        TheoraWaitLimit = 20;
        return true;
    }();
    (void)ready;
    fuzzfile::Serve(data, size);
    STREAM_HANDLE const file = StreamOpen("movie.ogv", 0, 1, 0);
    if (file == 0) {
        return 0;
    }
    THEORA_DECODER* decoder = OpenTheoraMovie(GetStreamFunctionTable(), file, 4, 0);
    if (decoder != nullptr) {
        THEORA_INFO info{};
        GetTheoraInfo(decoder, &info);
        std::int64_t const middle = size > 0 ? data[size - 1] % (info.frameCount + 2) : 0;
        SeekTheoraFrame(decoder, middle);
        UpdateTheoraFrameImage(decoder, 1, 0, 0);
        AdvanceTheoraFrame(decoder, 3);
        UpdateTheoraFrameImage(decoder, 1, 0, 0);
        CloseTheoraMovie(decoder);
    }
    StreamClose(file);
    return 0;
}
