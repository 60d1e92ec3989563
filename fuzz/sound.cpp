// The sound-file converter with every decoder: WAVE (plain and through the
// compression manager), Ogg Vorbis and MP3.
#include "SoundFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    return FuzzSoundConverter(data, size, 0);
}
