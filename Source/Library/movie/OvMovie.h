// Movies: handles of type 6 played by the engine's own Ogg Theora decoder or,
// failing that, through a DirectShow filter graph; their frames go into graphs
// through a frame callback.
#pragma once

#include <ogg/ogg.h>
#include <theora/theora.h>

#include <cstdint>

#include "Direct3D9/Direct3D9.h"
#include "OvBaseImage.h"
#include "OvFile.h"
#include "OvGraphicsLoad.h"
#include "OvHandle.h"
#include "OvThread.h"
#include "Ovkit.h"

namespace ovkit {

// ---------------------------------------------------------------- the Theora decoder
struct THEORA_PAGE_ENTRY {
    std::int64_t offset;      // of the page in the file
    std::int64_t firstFrame;  // the first frame that ends in the page
    std::int32_t keyFrame;    // 1 when a key frame ends in it
    std::int32_t frameCount;  // frames that end in it
    std::int32_t continued;   // the page's first packet began on an earlier page
};

struct THEORA_RING_ENTRY {
    std::int32_t inUse;
    std::int64_t frame;
    std::uint8_t* planes[3];  // Y, U, V, rows top-down and packed
    int yWidth;
    int yHeight;
    int yStride;
    int uvWidth;
    int uvHeight;
    int uvStride;
};

enum THEORA_THREAD_STATE : int {
    THEORA_THREAD_IDLE = 0,
    THEORA_THREAD_DECODING = 1,
    THEORA_THREAD_SEEKING = 2,
    THEORA_THREAD_FINISHED = 3,
    THEORA_THREAD_PAUSED = 4,
};

struct THEORA_DECODER {
    TRACKED_CRITICAL_SECTION lock;
    int threadState;
    int pauseRequest;
    int stopRequest;
    int seekRequest;
    std::int64_t seekTarget;
    int endOfStream;
    int lastActiveTime;
    THREAD_RECORD thread;
    int threadRunning;

    STREAM_FUNCTION_TABLE streams;
    STREAM_HANDLE file;

    ogg_sync_state sync;
    ogg_page page;
    ogg_stream_state stream;
    int streamReady;
    ogg_packet packet;
    theora_info info;
    theora_comment comment;
    theora_state state;
    int stateReady;

    THEORA_PAGE_ENTRY* pages;
    int pageCount;
    int pageCapacity;
    std::uint8_t* keyFrames;
    std::int64_t keyFrameCapacity;

    std::int64_t frameCount;
    std::int64_t currentFrame;      // -1 until the first seek
    std::int64_t decoderPosition;   // the frame whose picture the decoder holds
    int decoderHoldsPicture;
    int headerCount;

    THEORA_RING_ENTRY* ring;
    int ringSize;
    BASE_IMAGE frameImage;

    int surfacesReleased;
    platform::IDirect3DSurface9* yuvSurface;
    platform::DWORD yuvSurfaceCode;
    int imageUpToDate;
    int surfaceUpToDate;
};

struct THEORA_INFO {
    double framesPerSecond;
    std::int64_t frameCount;
    int width;
    int height;
};

THEORA_DECODER* OpenTheoraMovie(STREAM_FUNCTION_TABLE const* streams, STREAM_HANDLE file, int ringSize, int fromLoader);
int CloseTheoraMovie(THEORA_DECODER* decoder);
int SeekTheoraFrame(THEORA_DECODER* decoder, std::int64_t frame);
int AdvanceTheoraFrame(THEORA_DECODER* decoder, std::int64_t count);
int UpdateTheoraFrameImage(THEORA_DECODER* decoder, int toImage, int toSurface, int fromLoader);
int GetTheoraInfo(THEORA_DECODER* decoder, THEORA_INFO* info);
std::int64_t GetTheoraCurrentFrame(THEORA_DECODER* decoder);
BASE_IMAGE* GetTheoraBaseImage(THEORA_DECODER* decoder);
// The YUV surface, made again first when the device it belonged to was lost.
platform::IDirect3DSurface9* GetTheoraYuvSurface(THEORA_DECODER* decoder);
int MarkTheoraSurfacesReleased(THEORA_DECODER* decoder);
int CreateTheoraYuvSurface(THEORA_DECODER* decoder, int fromLoader);
int ReleaseTheoraYuvSurface(THEORA_DECODER* decoder, int fromLoader);
int ReadTheoraStreamChunk(THEORA_DECODER* decoder, int size);
int ReadTheoraHeaders(THEORA_DECODER* decoder);
int TheoraDecodeFrames(THEORA_DECODER* decoder, int count);

// How long the main thread waits for the decode thread (1 ms sleeps) before it
// gives up on a frame or a pause.
extern int TheoraWaitLimit;

// ---------------------------------------------------------------- movie handles
struct MOVIE_RECORD;
using MovieFrameCallback = void (*)(MOVIE_RECORD* movie, int userData);

struct MOVIE_RECORD {
    HANDLE_HEADER header;
    std::int32_t playType;
    std::int32_t theora;
    THEORA_DECODER* decoder;
    std::int64_t startTime;
    STREAM_HANDLE streamFile;
    RESOURCE_HANDLE soundTrack;
    void* filterGraph;
    void* mediaControl;
    void* mediaSeeking;
    void* basicAudio;
    void* renderer;
    std::int32_t temporaryFile;
    char16_t fileName[260];
    std::int64_t stopPosition;
    std::int32_t width;
    std::int32_t height;
    std::int32_t frameImageSetting;
    std::int32_t playRequested;
    std::int32_t stopped;
    BASE_IMAGE frameImage;
    std::int32_t frameShared;
    BASE_IMAGE* currentPicture;
    MovieFrameCallback frameCallback;
    std::int32_t userData;
};

int InitializeMovieSystem();
int TerminateMovieSystem();
int CheckMovieSystemStarted();
// Brings a movie graph's picture up to date (the movie calls the graph back).
int UpdateMovieFrame(RESOURCE_HANDLE movie, int wait);
// The movie's device surfaces go with a lost device; they are made again when next used.
int ReleaseMovieFrameSurfaces(RESOURCE_HANDLE movie);
// A file no image loader takes opened as a movie graph (OvMovieGraph).
int OpenMovieAsGraph(GRAPH_LOAD_PARAM const* params, RESOURCE_HANDLE handle, char const* fileName, int ignored,
                     int openArgument, int async);
int InitMovieLoadParam(std::int32_t* word);
RESOURCE_HANDLE OpenMovieFile(std::int32_t const* loadParam, char const* fileName, int* width, int* height, int mode,
                              int fromLoader);
int OpenMovieWithDirectShow(MOVIE_RECORD* record, char const* fileName, int* width, int* height, int mode,
                            int fromLoader);
int ReleaseMovieRecord(HANDLE_HEADER* record);
MOVIE_RECORD* GetMovieRecord(RESOURCE_HANDLE handle);
int PlayMovieHandle(RESOURCE_HANDLE handle, int playType, int resumeOnly);
int PauseMovieHandle(RESOURCE_HANDLE handle, int bySystem);
int ResumeAllMovies();
int PauseAllMovies();
int SetMovieFrameCallback(RESOURCE_HANDLE handle, MovieFrameCallback callback, int userData);

// The DirectShow road's share of play, pause, frame update and release.
int RunDirectShowMovie(MOVIE_RECORD* record);
int PauseDirectShowMovie(MOVIE_RECORD* record);
int UpdateDirectShowMovieFrame(MOVIE_RECORD* record);
int ReleaseDirectShowMovie(MOVIE_RECORD* record);
int ReleaseDirectShowFrameSurfaces(MOVIE_RECORD* record);

// The frame callback of movie graphs.
void UpdateGraphFromMovieFrame(MOVIE_RECORD* movie, int graph);

}  // namespace ovkit
