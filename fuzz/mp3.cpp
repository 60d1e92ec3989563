// The MP3 decoder alone: tags, the frame scan and decoding through the
// compression manager.
#include "SoundFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    using namespace ovkit;
    return FuzzSoundConverter(data, size, SOUND_DECODER_WAVE_PCM | SOUND_DECODER_WAVE_ACM | SOUND_DECODER_OGG_VORBIS);
}
