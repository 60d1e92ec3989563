// Movie handles: open (Theora first, then DirectShow), play and pause on the
// clock or the sound track, and the frame update that hands pictures to graphs.
#include <cstring>

#include "OvGraphicsLoad.h"
#include "OvGraphicsPut.h"
#include "OvLog.h"
#include "OvMovie.h"
#include "OvSound.h"

namespace ovkit {

namespace {

// Keeps movies as handles and drives each one through one of two back ends, chosen at open and
// remembered in the record's theora flag. Play, pause, update and release branch on that flag. A
// Theora movie has its frame worked out here from elapsed time, while DirectShow runs its own
// graph. The stopped flag tells whether a movie is moving, and playRequested whether it should be,
// which lets a system pause be undone later. InitializeMovieSystem must come first, since it
// creates the handle table and gives graphics its entry points.
int MovieSystemStarted = 0;
// The engine's frame-image setting, copied into every graph-load parameter.
std::int32_t MovieFrameImageSetting = 0;

int NoMovieRecordSetup(HANDLE_HEADER*) { return 0; }

// The next node is read before the work runs, so the walk survives work that removes the current
// node. Without a table it does nothing.
template <typename F>
void ForEachMovie(F&& work)
{
    HANDLE_TABLE& table = HandleTables[HANDLE_TYPE_MOVIE];
    if (table.initialised == 0) {
        return;
    }
    for (HANDLE_LIST_NODE* node = table.listHead.next; node != &table.listTail;) {
        HANDLE_LIST_NODE* next = node->next;
        work(node->handle);
        node = next;
    }
}

double FramesPerSecond(THEORA_DECODER* decoder, std::int64_t* count)
{
    THEORA_INFO info{};
    GetTheoraInfo(decoder, &info);
    *count = info.frameCount;
    return info.framesPerSecond;
}

// The Theora movie's frame for the clock or its sound track's position.
void FollowTheoraClock(MOVIE_RECORD* record)
{
    std::int64_t count = 0;
    double const fps = FramesPerSecond(record->decoder, &count);
    double elapsed = 0;
    if (record->soundTrack == -1) {
        elapsed = static_cast<double>(static_cast<std::int64_t>(GetMicroCount() - static_cast<std::uint64_t>(record->startTime)));
    } else {
        // The sound position is scaled by 1000 to match the microseconds of the clock branch.
        elapsed = GetSoundCurrentTime(record->soundTrack) * 1000.0;
    }
    std::int64_t target = elapsed > 0 ? static_cast<std::int64_t>(elapsed * fps / 1000000.0) : 0;
    bool const loop = (record->playType & 2) != 0;
    if (target >= count) {
        // With 60 frames, a target of 75 becomes 15 for a looping movie without sound and 59
        // otherwise. A sound track's position is not wrapped here.
        target = loop && record->soundTrack == -1 ? target % count : count - 1;
    }
    std::int64_t const current = GetTheoraCurrentFrame(record->decoder);
    if (target != current) {
        std::int64_t step = target - current;
        // A target behind the current frame is reached by going forward past the end: from 58 to 3
        // of 60 frames the step is -55 + 60 = 5.
        AdvanceTheoraFrame(record->decoder, step < 0 ? step + count : step);
    } else if (record->soundTrack == -1 && !loop && target == count - 1) {
        record->playRequested = 0;
        record->stopped = 1;
    }
}

}  // namespace

int InitializeMovieSystem()
{
    if (MovieSystemStarted != 0) {
        return -1;
    }
    CreateHandleTable(HANDLE_TYPE_MOVIE, static_cast<int>(sizeof(MOVIE_RECORD)), 100, &NoMovieRecordSetup,
                      &ReleaseMovieRecord, "ムービー");
    MovieSystemStarted = 1;
    // Graphics opens, updates and releases movie graphs through these.
    SetMovieGraphOperations(MOVIE_GRAPH_OPERATIONS{&OpenMovieAsGraph, &UpdateMovieFrame, &ReleaseMovieFrameSurfaces});
    return 0;
}

int TerminateMovieSystem()
{
    if (MovieSystemStarted == 0) {
        return -1;
    }
    DestroyHandleTable(HANDLE_TYPE_MOVIE);
    MovieSystemStarted = 0;
    return 0;
}

int CheckMovieSystemStarted() { return MovieSystemStarted != 0 ? 0 : -1; }

int InitMovieLoadParam(std::int32_t* word)
{
    *word = MovieFrameImageSetting;
    return 0;
}

MOVIE_RECORD* GetMovieRecord(RESOURCE_HANDLE handle) { return GetRecordOf<MOVIE_RECORD>(handle, HANDLE_TYPE_MOVIE); }

// Returns the new handle, or -1 with nothing left open. The width and height are written only on
// success.
RESOURCE_HANDLE OpenMovieFile(std::int32_t const* loadParam, char const* fileName, int* width, int* height, int mode,
                              int fromLoader)
{
    RESOURCE_HANDLE const handle = NewHandle(HANDLE_TYPE_MOVIE, -1);
    if (handle == -1) {
        return -1;
    }
    auto* record = GetRecordOf<MOVIE_RECORD>(handle, HANDLE_TYPE_MOVIE, false);
    // Non-zero makes the graph code split each picture into a left colour half and a right alpha
    // half.
    record->frameImageSetting = *loadParam;
    // Set before anything can fail, because release deletes whatever sound handle is not -1.
    record->soundTrack = -1;

    STREAM_HANDLE const stream = StreamOpen(fileName, 0, 1, 0);
    if (stream != 0) {
        record->decoder = OpenTheoraMovie(GetStreamFunctionTable(), stream, 10, fromLoader);
        if (record->decoder == nullptr) {
            // The stream is closed here only when no decoder took it up; otherwise the record
            // keeps it until release.
            StreamClose(stream);
        }
    }
    if (record->decoder != nullptr) {
        record->streamFile = stream;
        SOUND_LOAD_PARAM param{};
        InitSoundLoadParam(&param);
        param.dataKind = 3;
        param.disabledConverters = -5;  // Ogg Vorbis only
        param.oggVariant = 1;
        // The sound comes from a second opening of the same file. A result of -1 leaves the movie
        // running on the clock.
        record->soundTrack = LoadSoundFileWithParam(&param, fileName, 1, -1, 0, fromLoader);
        THEORA_INFO info{};
        GetTheoraInfo(record->decoder, &info);
        record->width = info.width;
        record->height = info.height;
        *width = info.width;
        *height = info.height;
        record->theora = 1;
        record->currentPicture = GetTheoraBaseImage(record->decoder);
    } else {
        // Must be 0 beforehand: the DirectShow code makes a temporary copy only then, and release
        // deletes the copy when it is set.
        record->temporaryFile = 0;
        if (OpenMovieWithDirectShow(record, fileName, width, height, mode, fromLoader) == -1) {
            WriteLog("ムービーファイルオープン処理時にエラーが発生しました");
            DeleteHandle(handle);
            return -1;
        }
        record->currentPicture = &record->frameImage;
    }
    record->stopped = 1;
    record->playRequested = 0;
    record->playType = 1;
    return handle;
}

int ReleaseMovieRecord(HANDLE_HEADER* header)
{
    auto* record = reinterpret_cast<MOVIE_RECORD*>(header);
    if (record->theora != 0) {
        // The decode thread reads the file until it has stopped.
        if (record->decoder != nullptr) {
            CloseTheoraMovie(record->decoder);
        }
        if (record->streamFile != 0) {
            StreamClose(record->streamFile);
        }
        if (record->soundTrack != -1) {
            DeleteResourceHandle(record->soundTrack, 0);
        }
        record->decoder = nullptr;
        record->streamFile = 0;
        record->soundTrack = -1;
        record->theora = 0;
    }
    // Runs for both kinds of movie, and skips objects that are null.
    ReleaseDirectShowMovie(record);
    return 0;
}

// A playType of -1 keeps the last type and 0 means 1; bit 2 asks for looping. With resumeOnly, a
// movie whose playRequested is clear stays paused.
int PlayMovieHandle(RESOURCE_HANDLE handle, int playType, int resumeOnly)
{
    MOVIE_RECORD* record = GetMovieRecord(handle);
    if (record == nullptr) {
        return -1;
    }
    if (record->stopped == 0 || (resumeOnly != 0 && record->playRequested == 0)) {
        return 0;
    }
    int const type = playType == -1 ? record->playType : playType == 0 ? 1 : playType;
    if (record->theora != 0) {
        std::int64_t count = 0;
        double const fps = FramesPerSecond(record->decoder, &count);
        auto const shown = static_cast<double>(GetTheoraCurrentFrame(record->decoder));
        // Sets the start back by the time already shown, so play goes on from the current frame.
        // At 25 fps on frame 50, it lies 2,000,000 microseconds in the past.
        record->startTime = static_cast<std::int64_t>(GetMicroCount()) - static_cast<std::int64_t>(1000000.0 / fps * shown);
        if (record->soundTrack != -1) {
            PlaySoundHandle(record->soundTrack, type, 0);
        }
    } else {
        RunDirectShowMovie(record);
    }
    record->stopped = 0;
    record->playType = type;
    record->playRequested = 1;
    return 0;
}

int PauseMovieHandle(RESOURCE_HANDLE handle, int bySystem)
{
    MOVIE_RECORD* record = GetMovieRecord(handle);
    if (record == nullptr) {
        return -1;
    }
    if (record->stopped != 0) {
        return 0;
    }
    if (record->theora != 0) {
        if (record->soundTrack != -1) {
            StopSoundHandle(record->soundTrack);
        }
        // Brings the picture up to the moment of the pause. It must run before stopped is set,
        // since a stopped movie no longer follows the clock.
        UpdateMovieFrame(handle, 0);
    } else {
        PauseDirectShowMovie(record);
    }
    record->stopped = 1;
    // A system pause leaves playRequested set, which is how ResumeAllMovies knows the movies to
    // restart.
    if (bySystem == 0) {
        record->playRequested = 0;
    }
    return 0;
}

int PauseAllMovies()
{
    if (MovieSystemStarted == 0) {
        return -1;
    }
    ForEachMovie([](RESOURCE_HANDLE handle) { PauseMovieHandle(handle, 1); });
    return 0;
}

int ResumeAllMovies()
{
    if (MovieSystemStarted == 0) {
        return -1;
    }
    ForEachMovie([](RESOURCE_HANDLE handle) { PlayMovieHandle(handle, -1, 1); });
    return 0;
}

int UpdateMovieFrame(RESOURCE_HANDLE handle, int)
{
    MOVIE_RECORD* record = GetMovieRecord(handle);
    if (record == nullptr) {
        return -1;
    }
    if (record->theora == 0) {
        return UpdateDirectShowMovieFrame(record);
    }
    if (record->stopped == 0) {
        FollowTheoraClock(record);
    }
    // Called for stopped movies too, so a picture changed while paused still reaches the graph.
    // The graph's callback itself returns early when the decoder reports nothing to update.
    if (record->frameCallback != nullptr) {
        record->frameCallback(record, record->userData);
    }
    return 0;
}

// A movie holds one callback, so a new one replaces the last and null turns it off. For movie
// graphs userData is the graph handle.
int SetMovieFrameCallback(RESOURCE_HANDLE handle, MovieFrameCallback callback, int userData)
{
    MOVIE_RECORD* record = GetMovieRecord(handle);
    if (record == nullptr) {
        return -1;
    }
    record->frameCallback = callback;
    record->userData = userData;
    return 0;
}

// Both branches only leave a mark; the surfaces or the frame are renewed at a later update.
int ReleaseMovieFrameSurfaces(RESOURCE_HANDLE handle)
{
    MOVIE_RECORD* record = GetMovieRecord(handle);
    if (record == nullptr) {
        return -1;
    }
    if (record->theora == 0) {
        return ReleaseDirectShowFrameSurfaces(record);
    }
    if (record->decoder != nullptr) {
        MarkTheoraSurfacesReleased(record->decoder);
    }
    return 0;
}

}  // namespace ovkit
