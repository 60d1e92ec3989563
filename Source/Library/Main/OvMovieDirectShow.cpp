// The DirectShow road of movies. The filter graph is not reachable yet: opening
// fails as it does on a system without DirectShow, and the road's other steps
// have nothing to act on.
#include "OvLog.h"
#include "OvMovie.h"

namespace ovkit {

namespace {

// The filter graph's COM class; none is registered yet.
void* CreateMovieFilterGraph() { return nullptr; }

}  // namespace

int OpenMovieWithDirectShow(MOVIE_RECORD* record, char const*, int*, int*, int, int)
{
    record->frameImage.pixels = nullptr;
    record->frameCallback = nullptr;
    record->userData = 0;
    record->filterGraph = CreateMovieFilterGraph();
    if (record->filterGraph == nullptr) {
        WriteLog("CLSID_FilterGraph の作成に失敗しました\n");
        return -1;
    }
    return 0;
}

int RunDirectShowMovie(MOVIE_RECORD*) { return 0; }

int PauseDirectShowMovie(MOVIE_RECORD*) { return 0; }

int UpdateDirectShowMovieFrame(MOVIE_RECORD*) { return 0; }

int ReleaseDirectShowMovie(MOVIE_RECORD* record)
{
    if (record->frameImage.pixels != nullptr && record->frameShared == 0) {
        ReleaseBaseImage(&record->frameImage);
    }
    record->frameImage.pixels = nullptr;
    return 0;
}

}  // namespace ovkit
