// The DirectShow road of movies: a filter graph renders the file into the
// engine's renderer filter, whose newest frame the movie shows as a view of the
// renderer's own buffer. Files the graph cannot open under their name (inside
// an archive) are copied to a temporary file first. The graph's sound track
// goes to the graph's default audio renderer.
#include <cstring>
#include <mutex>

#include "Media/DirectShow.h"
#include "OvLog.h"
#include "OvMemory.h"
#include "OvMovie.h"
#include "OvString.h"
#include "OvUseCStrmBaseFilter.h"

namespace ovkit {

using namespace platform;

namespace {

constexpr std::int64_t CopyPieceSize = 1048576;
constexpr int TempFileCodePage = 932;

IMediaControl* ControlOf(MOVIE_RECORD* record) { return static_cast<IMediaControl*>(record->mediaControl); }
IMediaSeeking* SeekingOf(MOVIE_RECORD* record) { return static_cast<IMediaSeeking*>(record->mediaSeeking); }
O_CMovieRendererFilter* RendererOf(MOVIE_RECORD* record) { return static_cast<O_CMovieRendererFilter*>(record->renderer); }

template <typename T>
void ReleaseField(void*& field)
{
    auto* object = static_cast<T*>(field);
    ReleaseCom(object);
    field = nullptr;
}

void ReleaseGraphObjects(MOVIE_RECORD* record)
{
    ReleaseField<IBasicAudio>(record->basicAudio);
    ReleaseField<IMediaSeeking>(record->mediaSeeking);
    ReleaseField<IMediaControl>(record->mediaControl);
    // The graph holds the renderer's only reference.
    record->renderer = nullptr;
    ReleaseField<IGraphBuilder>(record->filterGraph);
}

// The frame image as a view of the renderer's newest frame; with the
// renderer's frame lock held for as long as the view is read.
void TakeRendererFrame(MOVIE_RECORD* record)
{
    O_CMovieRendererFilter const* renderer = RendererOf(record);
    BASE_IMAGE& image = record->frameImage;
    if (renderer->formatCode == MOVIE_FORMAT_RGB24) {
        SetupRgb24ColorFormat(&image.format);
    } else {
        SetupXrgb8ColorFormat(&image.format);
    }
    image.width = renderer->width;
    image.height = renderer->height;
    image.pitch = renderer->pitch;
    image.pixels = renderer->frameBuffer;
    record->frameShared = 1;
}

void DeleteTemporaryCopy(MOVIE_RECORD* record)
{
    char name[FILE_PATH_MAX * 2];
    if (WideToMultiByte(TempFileCodePage, record->fileName, name, static_cast<int>(sizeof(name))) > 0) {
        DeleteFileA(name);
    }
    record->temporaryFile = 0;
}

// Copies the file, read through the stream functions, to a new temporary file
// whose name goes into the record. Every byte must arrive: a short read or
// write (a full disk) leaves no copy and fails.
bool CopyToTemporaryFile(MOVIE_RECORD* record, char const* fileName)
{
    STREAM_HANDLE const stream = StreamOpen(fileName, 0, 1, 0);
    if (stream == 0) {
        return false;
    }
    StreamSeek(stream, 0, STREAM_SEEK_END);
    std::int64_t const size = StreamTell(stream);
    StreamSeek(stream, 0, STREAM_SEEK_SET);
    void* buffer = OV_ALLOC(static_cast<int>(CopyPieceSize));
    char name[FILE_PATH_MAX];
    HANDLE const file = buffer != nullptr && size >= 0 ? MakeTempFile(name) : nullptr;
    bool whole = false;
    if (file != nullptr) {
        MultiByteToWide(TempFileCodePage, name, record->fileName, 260);
        record->temporaryFile = 1;
        std::int64_t left = size;
        while (left > 0) {
            std::size_t const piece = static_cast<std::size_t>(left < CopyPieceSize ? left : CopyPieceSize);
            DWORD written = 0;
            if (StreamRead(buffer, 1, piece, stream) != piece ||
                WriteFile(file, buffer, static_cast<DWORD>(piece), &written, nullptr) == 0 || written != piece) {
                break;
            }
            left -= static_cast<std::int64_t>(piece);
        }
        whole = left == 0;
        CloseHandle(file);
        if (!whole) {
            DeleteTemporaryCopy(record);
        }
    }
    StreamClose(stream);
    if (buffer != nullptr) {
        OV_FREE(buffer);
    }
    return whole;
}

// Builds the graph; on failure the message to log.
char const* BuildMovieGraph(MOVIE_RECORD* record, char const* fileName, char* message, std::size_t messageSize)
{
    IGraphBuilder* graph = nullptr;
    if (CreateComObject(CLSID_FilterGraph, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, reinterpret_cast<void**>(&graph)) != S_OK ||
        graph == nullptr) {
        return "CLSID_FilterGraph の作成に失敗しました\n";
    }
    record->filterGraph = graph;
    HRESULT result = E_FAIL;
    O_CMovieRendererFilter* renderer = CreateMovieRendererFilter(nullptr, &result);
    if (renderer == nullptr || result != S_OK || graph->AddFilter(renderer, u"MovieRenderer") != S_OK) {
        ReleaseCom(renderer);
        return "Could not add renderer filter to graph!\n";
    }
    record->renderer = renderer;
    renderer->Release();  // the graph keeps it
    if (graph->QueryInterface(IID_IBasicAudio, &record->basicAudio) != S_OK) {
        return "BasicAudio インターフェースの取得に失敗しました\n";
    }
    if (graph->QueryInterface(IID_IMediaControl, &record->mediaControl) != S_OK) {
        return "IID_IMediaControlインターフェイスの取得に失敗しました\n";
    }
    if (graph->QueryInterface(IID_IMediaSeeking, &record->mediaSeeking) != S_OK) {
        return "IID_IMediaSeekingインターフェイスの取得に失敗しました\n";
    }
    MultiByteToWide(GetCodePage(), fileName, record->fileName, 260);
    if (graph->RenderFile(record->fileName, nullptr) == S_OK) {
        return nullptr;
    }
    FormatString(message, messageSize, "ファイル:%s が開けませんでした\n", fileName);
    if (record->temporaryFile != 0 || !CopyToTemporaryFile(record, fileName)) {
        return message;
    }
    if (graph->RenderFile(record->fileName, nullptr) != S_OK) {
        DeleteTemporaryCopy(record);
        return message;
    }
    return nullptr;
}

}  // namespace

int OpenMovieWithDirectShow(MOVIE_RECORD* record, char const* fileName, int* width, int* height, int, int)
{
    record->frameImage.pixels = nullptr;
    record->frameCallback = nullptr;
    record->userData = 0;
    char message[FILE_PATH_MAX + 64];
    if (char const* failure = BuildMovieGraph(record, fileName, message, sizeof(message))) {
        ReleaseGraphObjects(record);
        WriteLog(failure);
        return -1;
    }
    SeekingOf(record)->GetStopPosition(&record->stopPosition);
    {
        std::lock_guard lock(RendererOf(record)->frameLock);
        TakeRendererFrame(record);
    }
    record->currentPicture = &record->frameImage;
    // The graphs' memory images copy the movie's own size.
    record->width = record->frameImage.width;
    record->height = record->frameImage.height;
    *width = record->width;
    *height = record->height;
    return 0;
}

int RunDirectShowMovie(MOVIE_RECORD* record)
{
    if (record->mediaControl != nullptr) {
        ControlOf(record)->Run();
    }
    return 0;
}

int PauseDirectShowMovie(MOVIE_RECORD* record)
{
    if (record->mediaControl != nullptr) {
        ControlOf(record)->Pause();
    }
    return 0;
}

int UpdateDirectShowMovieFrame(MOVIE_RECORD* record)
{
    if (O_CMovieRendererFilter* renderer = RendererOf(record)) {
        // The streaming thread waits to write the next frame until the
        // callback has copied this one; the callback never waits on the graph.
        std::lock_guard lock(renderer->frameLock);
        if (renderer->newFrame != 0) {
            renderer->newFrame = 0;
            if (record->frameCallback != nullptr) {
                TakeRendererFrame(record);
                record->frameCallback(record, record->userData);
            }
        }
    }
    if (record->mediaSeeking == nullptr || record->mediaControl == nullptr) {
        return 0;
    }
    LONGLONG position = 0;
    SeekingOf(record)->GetCurrentPosition(&position);
    if (position < record->stopPosition) {
        return 0;
    }
    if ((record->playType & 2) != 0) {
        LONGLONG start = 0;
        SeekingOf(record)->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
        ControlOf(record)->Run();
    } else {
        ControlOf(record)->Pause();
        record->playRequested = 0;
        record->stopped = 1;
    }
    return 0;
}

int ReleaseDirectShowFrameSurfaces(MOVIE_RECORD* record)
{
    // The graph's texture is made again on the new device: the next update
    // hands the frame it shows once more, even when the movie stands still.
    if (O_CMovieRendererFilter* renderer = RendererOf(record)) {
        std::lock_guard lock(renderer->frameLock);
        renderer->newFrame = 1;
    }
    return 0;
}

int ReleaseDirectShowMovie(MOVIE_RECORD* record)
{
    if (record->temporaryFile != 0) {
        // The graph lets go of the file first.
        if (record->mediaControl != nullptr) {
            ControlOf(record)->Stop();
        }
    }
    if (record->frameImage.pixels != nullptr && record->frameShared == 0) {
        ReleaseBaseImage(&record->frameImage);
    }
    record->frameImage.pixels = nullptr;
    record->frameShared = 0;
    ReleaseGraphObjects(record);
    if (record->temporaryFile != 0) {
        DeleteTemporaryCopy(record);
    }
    return 0;
}

}  // namespace ovkit
