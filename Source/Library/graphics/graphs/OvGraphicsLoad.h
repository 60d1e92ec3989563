// Pictures into graphs: single and divided loads from files, file images in
// memory and ready images, empty screen graphs, and the restore data each
// loaded graph keeps for the device restore.
#pragma once

#include <cstdint>

#include "OvBaseImage.h"
#include "OvGraphicsGraph.h"
#include "Ovkit.h"

namespace ovkit {

// Everything a load takes from the settings, copied whole into each request.
struct GRAPH_LOAD_PARAM {
    IMAGE_LOAD_PARAM image;
    std::int32_t movieWord;
    GRAPH_CREATE_PARAM create;
    std::int32_t transparentColorOff;
    std::int32_t imageOptions[2];
    std::int32_t noRestoreData;
};

struct GRAPH_LOAD_REQUEST {
    GRAPH_LOAD_PARAM params;
    int reuse;
    RESOURCE_HANDLE handle;
    RESOURCE_HANDLE baseHandle;
    char const* fileName;
    void const* fileImage;
    int fileImageSize;
    void const* alphaFileImage;
    int alphaFileImageSize;
    BASE_IMAGE* image;
    BASE_IMAGE* alphaImage;
    int pieceCount;
    int columns;
    int rows;
    int pieceWidth;
    int pieceHeight;
    RESOURCE_HANDLE* pieces;
    int passThrough;
    int mirrored;
    int movieArgument;
};

GRAPH_CREATE_PARAM* GetGraphCreateDefaults(GRAPH_CREATE_PARAM* param);
GRAPH_LOAD_PARAM* InitGraphLoadParams(GRAPH_LOAD_PARAM* params);

RESOURCE_HANDLE LoadGraphParams(GRAPH_LOAD_PARAM const* params, int reuse, RESOURCE_HANDLE handle, char const* fileName,
                                int passThrough, int mirrored, int movieArgument, int async);
RESOURCE_HANDLE LoadGraphFromMemoryCore(GRAPH_LOAD_PARAM const* params, int reuse, RESOURCE_HANDLE handle,
                                        void const* fileImage, int size, void const* alphaFileImage, int alphaSize,
                                        int passThrough, int mirrored, int async);
RESOURCE_HANDLE LoadGraphFromImagesCore(GRAPH_LOAD_PARAM const* params, int reuse, RESOURCE_HANDLE handle,
                                        BASE_IMAGE* image, BASE_IMAGE* alphaImage, int passThrough, int mirrored,
                                        int async, int inJob);
RESOURCE_HANDLE CreateGraphJob(GRAPH_LOAD_REQUEST* request, int async, int inJob);
int LoadGraphBody(GRAPH_LOAD_REQUEST* request, int async);
// The params' create words and the transparent-colour-off word that follows them.
int CopyImageIntoGraph(GRAPH_LOAD_PARAM const* params, int reuse, RESOURCE_HANDLE handle, BASE_IMAGE* image,
                       BASE_IMAGE* alphaImage, int passThrough, int async);
RESOURCE_HANDLE CreateGraphFromBaseImages(BASE_IMAGE* image, BASE_IMAGE* alphaImage, int passThrough);

int LoadDivGraphFileParams(char const* fileName, int count, int columns, int rows, int pieceWidth, int pieceHeight,
                           RESOURCE_HANDLE* handles, int passThrough, int movieArgument);
int LoadDivGraphParams(GRAPH_LOAD_PARAM const* params, int reuse, char const* fileName, int count, int columns,
                       int rows, int pieceWidth, int pieceHeight, RESOURCE_HANDLE* handles, int passThrough,
                       int movieArgument, int async);
int CreateDivGraphJob(GRAPH_LOAD_REQUEST* request, int async);
int LoadDivGraphBody(GRAPH_LOAD_REQUEST* request, int async);
int CreateDivGraphFromGraphImage(GRAPH_LOAD_PARAM const* params, int reuse, RESOURCE_HANDLE base, BASE_IMAGE* image,
                                 BASE_IMAGE* alphaImage, int count, int columns, int rows, int pieceWidth,
                                 int pieceHeight, RESOURCE_HANDLE* handles, int passThrough, int mirrored, int async);
// Refills existing pieces of a divided graph, `count` handles, from one image.
int FillDivGraphsFromImage(BASE_IMAGE const* image, BASE_IMAGE const* alphaImage, int count, int columns, int ignored,
                           int pieceWidth, int pieceHeight, RESOURCE_HANDLE const* handles, int mirrored,
                           int colorKey, int async);

RESOURCE_HANDLE CreateScreenGraphCore(GRAPH_CREATE_PARAM const* param, int width, int height, int alpha, int async,
                                      int inJob);

// Loads as asynchronous-load jobs on handles that exist already: each counts a
// pending load until its job has run. 0, or -1 when the job cannot be queued.
int QueueGraphLoadJob(GRAPH_LOAD_REQUEST const* request);
int QueueDivGraphLoadJob(GRAPH_LOAD_REQUEST const* request);
int QueueScreenGraphJob(GRAPH_CREATE_PARAM const* param, RESOURCE_HANDLE handle, int width, int height, int alpha);

// (Re)sets a graph's restore data; with a source graph it shares the source's.
int SetKeptGraphSource(int const* noRestoreData, RESOURCE_HANDLE handle, char const* fileName, void const* fileImage,
                       int fileImageSize, void const* alphaFileImage, int alphaFileImageSize,
                       BASE_IMAGE const* image, BASE_IMAGE const* alphaImage, int mirrored, RESOURCE_HANDLE source,
                       int async);
int SetGraphRestoreSource(RESOURCE_HANDLE handle, char const* fileName, int mirrored, RESOURCE_HANDLE source, int async);
int* GetDrawSettingWord32(int* word);

// What a movie graph needs of the movie module, which hands it over when it
// starts. Until then a file no image loader takes is not opened as a movie.
struct MOVIE_GRAPH_OPERATIONS {
    // Opens a file no image loader takes as a movie graph.
    int (*open)(GRAPH_LOAD_PARAM const* params, RESOURCE_HANDLE handle, char const* fileName, int ignored,
                int openArgument, int async);
    // Brings a movie graph's picture up to date.
    int (*updateFrame)(RESOURCE_HANDLE movie, int wait);
    // The movie's device surfaces go with a lost device; they are made again when next used.
    int (*releaseSurfaces)(RESOURCE_HANDLE movie);
};

void SetMovieGraphOperations(MOVIE_GRAPH_OPERATIONS const& operations);
// Through the movie module's operations; -1 while it has handed none.
int OpenMovieGraph(GRAPH_LOAD_PARAM const* params, RESOURCE_HANDLE handle, char const* fileName, int ignored,
                   int openArgument, int async);
int UpdateMovieGraphFrame(RESOURCE_HANDLE movie, int wait);
int ReleaseMovieGraphSurfaces(RESOURCE_HANDLE movie);

}  // namespace ovkit
