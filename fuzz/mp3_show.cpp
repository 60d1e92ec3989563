// MP3 through the media framework alone (every other decoder masked): the file
// image served to a filter graph that the platform completes with its parser
// and decoder. The graph's wait is short, so that a file the decoders never
// start on costs a second, not ten; every graph and filter is let go.
#include "EngineFuzz.h"
#include "Media/MediaTestHooks.h"
#include "OvThread.h"
#include "SoundFuzz.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzengine::SkipPerInputLeakCheck(argc, argv);
    // The engine's start-up would load the run-time library table (COM among it).
    ovkit::LoadWinApiTable();
    platform::TestSetGraphWait(1000);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    using namespace ovkit;
    FuzzSoundConverter(data, size,
                       SOUND_DECODER_WAVE_PCM | SOUND_DECODER_WAVE_ACM | SOUND_DECODER_OGG_VORBIS | SOUND_DECODER_MP3_ACM);
    if (platform::TestLiveFilterGraphs() != 0 || platform::TestLiveGstPipelines() != 0 || platform::TestLiveFilters() != 0) {
        std::abort();
    }
    return 0;
}
