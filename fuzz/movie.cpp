// Movie files from outside through the media framework: the fuzzer's bytes
// become "movie.avi" and load as a movie graph the way the program loads one
// (pictures and Theora refuse, the filter graph takes it); a graph that opens
// plays unpaced for a few frames, is drawn and deleted. The graphs' wait is
// short and the frames few, so one run stays within a few seconds; every
// filter graph is let go with the movie.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Audio/AudioTestHooks.h"
#include "EngineFuzz.h"
#include "Media/MediaTestHooks.h"
#include "OvGraphicsGraph.h"
#include "OvGraphicsPut.h"
#include "OvMemory.h"
#include "OvMovie.h"
#include "Ovkit.h"

using namespace ovkit;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzengine::SkipPerInputLeakCheck(argc, argv);
    fuzzengine::UseRecordingDevice();
    platform::TestSetAudioOutput(platform::AudioOutputKind::Manual);
    platform::TestSetGraphsUnpaced(true);
    platform::TestSetGraphWait(1000);
    fuzzengine::Start("movie");
    fuzzengine::MakeScratchFolder("movie");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    static std::string const path = fuzzengine::ScratchPath("movie.avi");
    if (!fuzzengine::WriteFile("movie.avi", data, size)) {
        std::abort();
    }
    int const blocks = GetTrackedBlockCount();
    RESOURCE_HANDLE const graph = LoadGraphFile(path.c_str(), 0);
    if (graph != -1) {
        GRAPH_RECORD const* record = GetGraphRecord(graph, 0);
        RESOURCE_HANDLE const movie = record != nullptr ? record->movie : -1;
        if (movie != -1 && PlayMovieHandle(movie, 1, 0) == 0) {
            for (int frame = 0; frame < 4; ++frame) {
                UpdateMovieFrame(movie, 0);
                SleepMs(5);
            }
        }
        PutGraph(0, 0, graph, 0);
        CloseResourceHandle(graph);
    }
    if (platform::TestLiveFilterGraphs() != 0 || platform::TestLiveGstPipelines() != 0 || GetTrackedBlockCount() != blocks) {
        std::abort();  // the movie took its graph and blocks with it
    }
    return 0;
}
