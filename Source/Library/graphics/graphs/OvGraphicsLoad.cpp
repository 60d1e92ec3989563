// Pictures into graphs. With asynchronous loading on, a load becomes a job
// (OvGraphicsLoadAsync.cpp); job bodies pass async to the graph calls, which
// then hand every device call to the main thread.
#include "OvGraphicsLoad.h"

#include <cstring>

#include "OvFile.h"
#include "OvGraphicsCore.h"
#include "OvGraphicsMarshal.h"
#include "OvHandle.h"
#include "OvLog.h"
#include "OvMemory.h"
#include "OvSystemBase.h"

namespace ovkit {

namespace {

// Turns picture files, file images in memory and ready BASE_IMAGEs into graphs, whole or cut into
// pieces, and keeps a source from which they can be filled again. Entry points gather their
// arguments into a GRAPH_LOAD_REQUEST; CreateGraphJob and CreateDivGraphJob reserve handles, then
// queue the request or run the load body at once. The body reads the source into an
// IMAGE_SOURCE_SET, copies the pixels into the graph, records the restore source while those
// pixels are still held, and then frees the set. Movies go through a table of function pointers
// that must be installed first.
struct IMAGE_SOURCE_SET {
    BASE_IMAGE ownImage;
    BASE_IMAGE ownAlpha;
    BASE_IMAGE* image;
    BASE_IMAGE* alphaImage;
    int result;  // -1 nothing read, 0 image and alpha image, 1 image only
    int owned;
};

// Holds the calling thread while the application is inactive, unless it is set to run regardless.
// The job functions skip this when called from inside a job.
void WaitUnlessAlwaysRun()
{
    if (IsAlwaysRun() == 0) {
        WaitWhileInactive();
    }
}

// Fills the set from the first source present: file name, then file image in memory, then the
// caller's own images. Mirroring happens here, in place, so later steps see pixels that are
// already flipped. A result other than -1 must be paired with FreeGraphImageSource, which releases
// or flips back what was used.
int LoadGraphImageSource(IMAGE_SOURCE_SET* set, GRAPH_LOAD_REQUEST const* request)
{
    *set = IMAGE_SOURCE_SET{};
    set->result = -1;
    if (request->fileName != nullptr || request->fileImage != nullptr) {
        // A file name wins over a file image when both are given, so the memory flags are raised
        // only without a name.
        bool const fromMemory = request->fileName == nullptr;
        set->result = LoadBaseImageWithAlphaUseParam(
            &request->params.image, request->fileName, request->fileImage, request->fileImageSize,
            fromMemory ? 1 : 0, request->alphaFileImage, request->alphaFileImageSize,
            fromMemory && request->alphaFileImage != nullptr ? 1 : 0, &set->ownImage, &set->ownAlpha, 0);
        if (set->result != -1) {
            set->owned = 1;
            set->image = &set->ownImage;
            set->alphaImage = set->result == 0 ? &set->ownAlpha : nullptr;
        }
    } else if (request->image != nullptr) {
        set->image = request->image;
        set->alphaImage = request->alphaImage;
        // The value is 1 even when the caller also gave an alpha image. Later steps compare result
        // with -1 alone and test the alphaImage pointer to learn whether there is alpha.
        set->result = 1;
    }
    if (set->result != -1 && request->mirrored != 0) {
        MirrorBaseImageHorizontal(set->image);
        if (set->alphaImage != nullptr) {
            MirrorBaseImageHorizontal(set->alphaImage);
        }
    }
    return set->result;
}

// Undoes LoadGraphImageSource. Images read from a file are released; images lent by the caller are
// not, but a second horizontal flip restores their pixels if the load mirrored them. It has to run
// on failed loads too, or the caller would be left with flipped images.
void FreeGraphImageSource(IMAGE_SOURCE_SET* set, GRAPH_LOAD_REQUEST const* request)
{
    if (set->result == -1) {
        return;
    }
    if (set->owned != 0) {
        ReleaseBaseImage(set->image);
        if (set->alphaImage != nullptr) {
            ReleaseBaseImage(set->alphaImage);
        }
    } else if (request->mirrored != 0) {
        // The caller's images go back the way they came.
        MirrorBaseImageHorizontal(set->image);
        if (set->alphaImage != nullptr) {
            MirrorBaseImageHorizontal(set->alphaImage);
        }
    }
    // Marks the set as spent, so a second call returns at once instead of releasing or flipping
    // again.
    set->result = -1;
}

// Record and pixels of an image copied to `at`; returns the bytes used.
std::int64_t CopyImageTo(std::uint8_t* at, BASE_IMAGE const* image, BASE_IMAGE** copy)
{
    auto* record = reinterpret_cast<BASE_IMAGE*>(at);
    std::memcpy(record, image, sizeof(BASE_IMAGE));
    // The data size is counted per face: with 16384 bytes a face and a faceCount of 6, 98304 bytes
    // follow the record. A faceCount of 0 or 1 counts as one face. ImageBytes uses the same sum,
    // and the two must stay in step, since it sizes the block written here.
    std::int64_t const pixels = GetBaseImageDataSize(image) * (image->faceCount > 1 ? image->faceCount : 1);
    // The copied record still points at the source's pixels; it is turned to the copy right behind
    // it, so the source may be released afterwards.
    record->pixels = at + sizeof(BASE_IMAGE);
    std::memcpy(record->pixels, image->pixels, static_cast<std::size_t>(pixels));
    *copy = record;
    return static_cast<std::int64_t>(sizeof(BASE_IMAGE)) + pixels;
}

// Room CopyImageTo needs for one image: 0 for no image, -1 when the data size is negative.
// SetKeptGraphSource checks for the -1 before adding sizes, so that an error can't be hidden in
// the sum.
std::int64_t ImageBytes(BASE_IMAGE const* image)
{
    if (image == nullptr) {
        return 0;
    }
    std::int64_t const pixels = GetBaseImageDataSize(image);
    return pixels < 0 ? -1 : static_cast<std::int64_t>(sizeof(BASE_IMAGE)) + pixels * (image->faceCount > 1 ? image->faceCount : 1);
}

// Allocates one block holding the restore record and dataSize bytes behind it for the name, file
// image or pixels. A negative dataSize is how callers report a size they couldn't work out; it
// takes the same path as a failed allocation, with the message logged and null returned.
GRAPH_RESTORE_DATA* AllocRestoreData(std::int64_t dataSize, char const* message)
{
    std::int64_t const total = static_cast<std::int64_t>(sizeof(GRAPH_RESTORE_DATA)) + dataSize;
    // The sum is made in 64 bits and checked first because the allocator is given an int; a larger
    // total would be cut down by the cast and yield a block too small for the copies.
    void* block = dataSize >= 0 && total <= 0x7FFFFFFF ? OV_ALLOC(static_cast<int>(total)) : nullptr;
    if (block == nullptr) {
        WriteLogFormat("%s\n", message);
        return nullptr;
    }
    auto* data = static_cast<GRAPH_RESTORE_DATA*>(block);
    *data = GRAPH_RESTORE_DATA{};
    return data;
}

// The payload starts directly after the record, in the same allocation.
std::uint8_t* RestoreDataTail(GRAPH_RESTORE_DATA* data) { return reinterpret_cast<std::uint8_t*>(data + 1); }

GRAPH_LOAD_REQUEST MakeRequest(GRAPH_LOAD_PARAM const* params, int reuse, RESOURCE_HANDLE handle, int passThrough,
                               int mirrored, int movieArgument)
{
    GRAPH_LOAD_REQUEST request{};
    request.params = *params;
    request.reuse = reuse;
    request.handle = handle;
    // -1 means no whole-picture graph yet; only a divided load that makes new graphs reserves one.
    request.baseHandle = -1;
    request.passThrough = passThrough;
    request.mirrored = mirrored;
    request.movieArgument = movieArgument;
    return request;
}

// Logs the full path, which shows which folder was searched, and falls back to the name as given
// if no full path can be made. The format must hold exactly one %s.
void LogMissingFile(char const* format, char const* fileName)
{
    char full[FILE_PATH_MAX];
    if (MakeFullPath(fileName, full, nullptr) != 0) {
        std::strncpy(full, fileName, FILE_PATH_MAX - 1);
        // strncpy writes no terminator when the name fills the space it was given.
        full[FILE_PATH_MAX - 1] = '\0';
    }
    WriteLogFormat(format, full);
}

// Accepts a division only if the grid has a cell for each piece: 10 pieces fit 4 columns by 3
// rows, but not 4 by 2. The product is taken in 64 bits, as 65536 by 65536 would overflow an int.
// This also rules out a zero column count before the k / columns and k % columns further down.
bool ValidDivision(int count, int columns, int rows, int pieceWidth, int pieceHeight)
{
    return count >= 1 && columns >= 1 && rows >= 1 && pieceWidth >= 1 && pieceHeight >= 1 &&
           static_cast<std::int64_t>(columns) * rows >= count;
}

// Empty until SetMovieGraphOperations is called; the wrappers below answer -1 for an operation
// that isn't installed, so pictures load without movie support.
MOVIE_GRAPH_OPERATIONS MovieGraphs;

}  // namespace

// ---------------------------------------------------------------- movie graphs

void SetMovieGraphOperations(MOVIE_GRAPH_OPERATIONS const& operations) { MovieGraphs = operations; }

int OpenMovieGraph(GRAPH_LOAD_PARAM const* params, RESOURCE_HANDLE handle, char const* fileName, int ignored,
                   int openArgument, int async)
{
    if (MovieGraphs.open == nullptr) {
        return -1;
    }
    return MovieGraphs.open(params, handle, fileName, ignored, openArgument, async);
}

int UpdateMovieGraphFrame(RESOURCE_HANDLE movie, int wait)
{
    return MovieGraphs.updateFrame != nullptr ? MovieGraphs.updateFrame(movie, wait) : -1;
}

int ReleaseMovieGraphSurfaces(RESOURCE_HANDLE movie)
{
    return MovieGraphs.releaseSurfaces != nullptr ? MovieGraphs.releaseSurfaces(movie) : -1;
}

// ---------------------------------------------------------------- parameters

GRAPH_CREATE_PARAM* GetGraphCreateDefaults(GRAPH_CREATE_PARAM* param)
{
    DRAW_SETTINGS const& draw = GraphicsBase.draw;
    *param = GRAPH_CREATE_PARAM{};
    param->transparentColor = 0;
    param->colorBitDepth = draw.colorBitDepth;
    param->useTransparentColor = draw.useTransparentColor;
    // The setting and the parameter have opposite senses: a setting of 0 asks for the managed
    // pool, any other value turns it off.
    param->managedPool = draw.managedPool == 0 ? 1 : 0;
    param->depthSurface = 1;
    return param;
}

// Resets the whole block before filling in defaults, so callers must make their own changes after
// this call. The draw settings are copied now, and later changes to them don't reach these params.
GRAPH_LOAD_PARAM* InitGraphLoadParams(GRAPH_LOAD_PARAM* params)
{
    *params = GRAPH_LOAD_PARAM{};
    InitImageLoadParam(&params->image);
    params->movieWord = 0;
    GetGraphCreateDefaults(&params->create);
    GetDrawSettingWord32(&params->noRestoreData);
    return params;
}

int* GetDrawSettingWord32(int* word)
{
    *word = GraphicsBase.draw.noRestoreData;
    return word;
}

// ---------------------------------------------------------------- single graphs

RESOURCE_HANDLE LoadGraphFile(char const* fileName, int passThrough)
{
    GRAPH_LOAD_PARAM params;
    InitGraphLoadParams(&params);
    // The public flag is turned round here: passThrough 0 goes on as 1, and any other value as 0.
    // LoadGraphParams and the functions below it take the inner sense, which is why
    // DrawImageFileOnce passes 1 directly.
    return LoadGraphParams(&params, 0, -1, fileName, passThrough == 0 ? 1 : 0, 0, 0, QueryAsyncLoadSetting());
}

RESOURCE_HANDLE LoadGraphParams(GRAPH_LOAD_PARAM const* params, int reuse, RESOURCE_HANDLE handle, char const* fileName,
                                int passThrough, int mirrored, int movieArgument, int async)
{
    if (fileName == nullptr) {
        return -1;
    }
    GRAPH_LOAD_REQUEST request = MakeRequest(params, reuse, handle, passThrough, mirrored, movieArgument);
    request.fileName = fileName;
    return CreateGraphJob(&request, async, 0);
}

RESOURCE_HANDLE LoadGraphFromMemoryCore(GRAPH_LOAD_PARAM const* params, int reuse, RESOURCE_HANDLE handle,
                                        void const* fileImage, int size, void const* alphaFileImage, int alphaSize,
                                        int passThrough, int mirrored, int async)
{
    // An alpha file image needs a positive size of its own; without one, alphaSize is ignored and
    // stored as 0.
    if (fileImage == nullptr || size <= 0 || (alphaFileImage != nullptr && alphaSize <= 0)) {
        return -1;
    }
    GRAPH_LOAD_REQUEST request = MakeRequest(params, reuse, handle, passThrough, mirrored, 0);
    request.fileImage = fileImage;
    request.fileImageSize = size;
    request.alphaFileImage = alphaFileImage;
    request.alphaFileImageSize = alphaFileImage != nullptr ? alphaSize : 0;
    return CreateGraphJob(&request, async, 0);
}

// The images stay the caller's. With mirrored set they are flipped in place during the load and
// flipped back at its end, so they must be writable and not in use elsewhere meanwhile.
RESOURCE_HANDLE LoadGraphFromImagesCore(GRAPH_LOAD_PARAM const* params, int reuse, RESOURCE_HANDLE handle,
                                        BASE_IMAGE* image, BASE_IMAGE* alphaImage, int passThrough, int mirrored,
                                        int async, int inJob)
{
    if (image == nullptr) {
        return -1;
    }
    GRAPH_LOAD_REQUEST request = MakeRequest(params, reuse, handle, passThrough, mirrored, 0);
    request.image = image;
    request.alphaImage = alphaImage;
    return CreateGraphJob(&request, async, inJob);
}

// Runs or queues one load. With reuse it fills request->handle and returns 0; otherwise it makes a
// handle and returns that. Failure gives -1 in both cases, and a handle made here is deleted again
// while a reused one is kept. After a successful queueing the handle is returned before its
// picture need be there.
RESOURCE_HANDLE CreateGraphJob(GRAPH_LOAD_REQUEST* request, int async, int inJob)
{
    if (inJob == 0) {
        WaitUnlessAlwaysRun();
    }
    if (request->reuse != 0) {
        // A graph with a load still pending is refused, since two loads would write the same
        // graph.
        if (IsHandleLoading(request->handle) > 0) {
            return -1;
        }
    } else {
        request->handle = AddGraphHandle();
        if (request->handle == -1) {
            return -1;
        }
    }
    // Only a job body passes async on to the graph calls.
    int const bodyAsync = inJob != 0 ? async : 0;
    // Three cases: async outside a job queues the request; inside a job the body runs here with
    // async passed on; otherwise it runs here with 0. Queueing from within a job is thus ruled
    // out.
    int const result = async != 0 && inJob == 0 ? QueueGraphLoadJob(request) : LoadGraphBody(request, bodyAsync);
    if (result != 0) {
        if (request->reuse == 0) {
            DeleteHandleMarshalled(request->handle, bodyAsync);
            request->handle = -1;
        }
        return -1;
    }
    return request->reuse != 0 ? 0 : request->handle;
}

// Reads the source, copies it into the graph and records how to restore it. If the file opens but
// can't be read as a picture, it is tried as a movie. That is done only for a new graph loaded by
// name, because the movie opener is given a file name and not a file image.
int LoadGraphBody(GRAPH_LOAD_REQUEST* request, int async)
{
    IMAGE_SOURCE_SET set;
    if (LoadGraphImageSource(&set, request) == -1) {
        if (request->reuse != 0 || request->fileName == nullptr) {
            return -1;
        }
        // Opening the stream only tells a missing file from one in another format; it is closed
        // before the movie opener gets the name.
        STREAM_HANDLE const stream = StreamOpen(request->fileName, 0, 0, 0);
        if (stream != 0) {
            StreamClose(stream);
            return OpenMovieGraph(&request->params, request->handle, request->fileName, request->passThrough,
                                  request->movieArgument, async) == 0
                       ? 0
                       : -1;
        }
        LogMissingFile("画像ファイル %s がありません\n", request->fileName);
        return -1;
    }
    int result = CopyImageIntoGraph(&request->params, request->reuse, request->handle, set.image, set.alphaImage,
                                    request->passThrough, async);
    // The restore source must be recorded before the set is freed, since for images given directly
    // the pixels are copied from it.
    if (result == 0 &&
        SetKeptGraphSource(&request->params.noRestoreData, request->handle, request->fileName, request->fileImage,
                           request->fileImageSize, request->alphaFileImage, request->alphaFileImageSize, set.image,
                           set.alphaImage, request->mirrored, -1, async) != 0) {
        // A graph that could not be rebuilt after a device loss is no graph.
        result = -1;
    }
    FreeGraphImageSource(&set, request);
    return result;
}

// Writes the pixels into an existing graph or creates the graph from the image first. The unused
// masks of both formats are brought up to date before either path reads the images.
int CopyImageIntoGraph(GRAPH_LOAD_PARAM const* params, int reuse, RESOURCE_HANDLE handle, BASE_IMAGE* image,
                       BASE_IMAGE* alphaImage, int passThrough, int async)
{
    UpdateColorFormatUnusedMask(&image->format);
    if (alphaImage != nullptr) {
        UpdateColorFormatUnusedMask(&alphaImage->format);
    }
    int const colorKey = params->transparentColorOff == 0 ? 1 : 0;
    if (reuse != 0) {
        int width = 0;
        int height = 0;
        // A reused graph is not resized: picture and alpha image must both match its size exactly.
        // A 64 by 64 graph refuses a 64 by 32 picture, and its pixels stay untouched.
        if (QueryGraphSize(handle, &width, &height) != 0 || width != image->width || height != image->height ||
            (alphaImage != nullptr && (alphaImage->width != width || alphaImage->height != height))) {
            return -1;
        }
        return CreateGraphFromBitmapCore(image, alphaImage, 0, 0, handle, colorKey, async) == 0 ? 0 : -1;
    }
    GRAPH_CREATE_PARAM create = params->create;
    if (CreateGraphFromGraphImage(&create, handle, image, alphaImage, passThrough, async) != 0) {
        return -1;
    }
    return CreateGraphFromBitmapCore(image, alphaImage, 0, 0, handle, colorKey, async) == 0 ? 0 : -1;
}

// Loads on the calling thread whatever the async setting, so the images are no longer needed for
// the load when this returns. Unlike LoadGraphFile, it hands passThrough on unchanged.
RESOURCE_HANDLE CreateGraphFromBaseImages(BASE_IMAGE* image, BASE_IMAGE* alphaImage, int passThrough)
{
    GRAPH_LOAD_PARAM params;
    InitGraphLoadParams(&params);
    return LoadGraphFromImagesCore(&params, 0, -1, image, alphaImage, passThrough, 0, 0, 0);
}

// ---------------------------------------------------------------- divided graphs

int LoadDivGraphFile(char const* fileName, int count, int columns, int rows, int pieceWidth, int pieceHeight,
                     RESOURCE_HANDLE* handles, int passThrough)
{
    return LoadDivGraphFileParams(fileName, count, columns, rows, pieceWidth, pieceHeight, handles,
                                  passThrough == 0 ? 1 : 0, 0);
}

int LoadDivGraphFileParams(char const* fileName, int count, int columns, int rows, int pieceWidth, int pieceHeight,
                           RESOURCE_HANDLE* handles, int passThrough, int movieArgument)
{
    GRAPH_LOAD_PARAM params;
    InitGraphLoadParams(&params);
    return LoadDivGraphParams(&params, 0, fileName, count, columns, rows, pieceWidth, pieceHeight, handles,
                              passThrough, movieArgument, QueryAsyncLoadSetting());
}

int LoadDivGraphParams(GRAPH_LOAD_PARAM const* params, int reuse, char const* fileName, int count, int columns,
                       int rows, int pieceWidth, int pieceHeight, RESOURCE_HANDLE* handles, int passThrough,
                       int movieArgument, int async)
{
    if (fileName == nullptr || handles == nullptr) {
        return -1;
    }
    GRAPH_LOAD_REQUEST request = MakeRequest(params, reuse, -1, passThrough, 0, movieArgument);
    request.fileName = fileName;
    request.pieceCount = count;
    request.columns = columns;
    request.rows = rows;
    request.pieceWidth = pieceWidth;
    request.pieceHeight = pieceHeight;
    request.pieces = handles;
    return CreateDivGraphJob(&request, async);
}

// Reserves one handle per piece plus a base handle for the whole picture, then queues or runs the
// load. It is all or nothing for new graphs: on failure after the division check, the handles made
// here are deleted and their slots in pieces set to -1. With reuse the caller's handles are kept,
// and no base is made.
int CreateDivGraphJob(GRAPH_LOAD_REQUEST* request, int async)
{
    WaitUnlessAlwaysRun();
    // Counts come from data tables: nothing is made for a division that cannot hold them.
    if (!ValidDivision(request->pieceCount, request->columns, request->rows, request->pieceWidth,
                       request->pieceHeight)) {
        return -1;
    }
    RESOURCE_HANDLE* pieces = request->pieces;
    int const count = request->pieceCount;
    if (request->reuse != 0) {
        for (int i = 0; i < count; ++i) {
            if (IsHandleLoading(pieces[i]) > 0) {
                return -1;
            }
        }
    } else {
        // All slots are cleared before the first handle is made, so that the cleanup below can
        // tell made handles from whatever the caller's array held.
        for (int i = 0; i < count; ++i) {
            pieces[i] = -1;
        }
        bool made = true;
        for (int i = 0; i < count && made; ++i) {
            pieces[i] = AddGraphHandle();
            made = pieces[i] != -1;
        }
        if (made) {
            request->baseHandle = AddGraphHandle();
            made = request->baseHandle != -1;
        }
        if (!made) {
            for (int i = 0; i < count; ++i) {
                if (pieces[i] != -1) {
                    DeleteHandle(pieces[i]);
                    pieces[i] = -1;
                }
            }
            return -1;
        }
    }
    if (async != 0) {
        // Once queued, the base handle is left alone, as the load has yet to put the picture into
        // it.
        if (QueueDivGraphLoadJob(request) == 0) {
            return 0;
        }
        if (request->reuse == 0) {
            DeleteHandle(request->baseHandle);
            request->baseHandle = -1;
            for (int i = 0; i < count; ++i) {
                DeleteHandle(pieces[i]);
                pieces[i] = -1;
            }
        }
        return -1;
    }
    int const result = LoadDivGraphBody(request, 0);
    if (request->reuse == 0) {
        // The pieces hold the store; the whole-picture graph is no longer needed.
        DeleteHandle(request->baseHandle);
        request->baseHandle = -1;
        if (result != 0) {
            for (int i = 0; i < count; ++i) {
                DeleteHandle(pieces[i]);
                pieces[i] = -1;
            }
        }
    }
    return result == 0 ? 0 : -1;
}

// Divides the picture, then records the restore source once, on the first piece. The others are
// passed that piece as their source and share its data by reference count: for 4 pieces, one block
// with a count of 4. The first piece must therefore come before the rest.
int LoadDivGraphBody(GRAPH_LOAD_REQUEST* request, int async)
{
    IMAGE_SOURCE_SET set;
    if (LoadGraphImageSource(&set, request) == -1) {
        if (request->fileName != nullptr) {
            LogMissingFile("画像ファイル %s のロードに失敗しました\n", request->fileName);
        }
        return -1;
    }
    int result = CreateDivGraphFromGraphImage(&request->params, request->reuse, request->baseHandle, set.image,
                                              set.alphaImage, request->pieceCount, request->columns, request->rows,
                                              request->pieceWidth, request->pieceHeight, request->pieces,
                                              request->passThrough, request->mirrored, async);
    if (result == 0) {
        RESOURCE_HANDLE const first = request->pieces[0];
        result = SetKeptGraphSource(&request->params.noRestoreData, first, request->fileName, request->fileImage,
                                    request->fileImageSize, request->alphaFileImage, request->alphaFileImageSize,
                                    set.image, set.alphaImage, request->mirrored, -1, async);
        for (int i = 1; i < request->pieceCount && result == 0; ++i) {
            result = SetKeptGraphSource(&request->params.noRestoreData, request->pieces[i], nullptr, nullptr, 0,
                                        nullptr, 0, nullptr, nullptr, request->mirrored, first, async);
        }
    }
    FreeGraphImageSource(&set, request);
    return result;
}

// New pieces are views into one base graph that holds the whole picture; reused pieces get their
// pixels replaced. If a derivation fails midway, the pieces already derived are left as they are,
// and deleting them falls to the caller.
int CreateDivGraphFromGraphImage(GRAPH_LOAD_PARAM const* params, int reuse, RESOURCE_HANDLE base, BASE_IMAGE* image,
                                 BASE_IMAGE* alphaImage, int count, int columns, int rows, int pieceWidth,
                                 int pieceHeight, RESOURCE_HANDLE* handles, int passThrough, int mirrored, int async)
{
    if (!ValidDivision(count, columns, rows, pieceWidth, pieceHeight)) {
        return -1;
    }
    if (reuse != 0) {
        UpdateColorFormatUnusedMask(&image->format);
        if (alphaImage != nullptr) {
            UpdateColorFormatUnusedMask(&alphaImage->format);
        }
        // For reuse the picture may be larger than the grid but not smaller, and the whole grid
        // counts even if the last cells are unused: 10 pieces in 4 by 3 cells of 32 by 32 need 128
        // by 96 pixels. The 64-bit products keep a huge grid from overflowing and passing.
        if (GetGraphRecord(handles[0], async) == nullptr ||
            image->width < static_cast<std::int64_t>(columns) * pieceWidth ||
            image->height < static_cast<std::int64_t>(rows) * pieceHeight ||
            (alphaImage != nullptr && (alphaImage->width != image->width || alphaImage->height != image->height))) {
            return -1;
        }
        return FillDivGraphsFromImage(image, alphaImage, count, columns, rows, pieceWidth, pieceHeight, handles,
                                      mirrored, params->transparentColorOff == 0 ? 1 : 0, async);
    }
    if (CopyImageIntoGraph(params, 0, base, image, alphaImage, passThrough, async) != 0) {
        return -1;
    }
    for (int k = 0; k < count; ++k) {
        int const column = k % columns;
        int const row = k / columns;
        // The picture was flipped as a whole, so piece order must run from the right to keep its
        // numbering. With 4 columns of 32 pixels, piece 5 is in column 1, row 1: x is 32 normally
        // and (4 - 1 - 1) * 32 = 64 when mirrored. Rows are unaffected.
        int const x = (mirrored != 0 ? columns - 1 - column : column) * pieceWidth;
        if (DeriveGraphCore(handles[k], x, row * pieceHeight, pieceWidth, pieceHeight, base, async) != 0) {
            WriteLogFormat("グラフィックの分割に失敗しました in CreateDivGraphFromGraphImage\n");
            return -1;
        }
    }
    return 0;
}

// Refills existing pieces in two passes. The first finds each record, notes where its piece lies
// in the picture and counts those sharing the first piece's store; a missing record ends it before
// pixels are written. If all share one store, a single transfer covers them; otherwise each piece
// is filled from its own noted position.
int FillDivGraphsFromImage(BASE_IMAGE const* image, BASE_IMAGE const* alphaImage, int count, int columns, int,
                           int pieceWidth, int pieceHeight, RESOURCE_HANDLE const* handles, int mirrored,
                           int colorKey, int async)
{
    GRAPH_RECORD* first = GetGraphRecord(handles[0], async);
    if (first == nullptr || first->store == nullptr || count < 1 || columns < 1) {
        return -1;
    }
    GRAPH_ORIG* const store = first->store;
    int sharing = 0;
    for (int k = 0; k < count; ++k) {
        GRAPH_RECORD* piece = GetGraphRecord(handles[k], async);
        if (piece == nullptr) {
            return -1;
        }
        int const column = k % columns;
        piece->restoreX = (mirrored != 0 ? columns - 1 - column : column) * pieceWidth;
        piece->restoreY = (k / columns) * pieceHeight;
        sharing += piece->store == store ? 1 : 0;
    }
    if (sharing == count) {
        platform::RECT const whole{0, 0, store->width, store->height};
        return TransferImageToGraph(image, handles[0], &whole, 0, 0, alphaImage, store->key.bytes[KEY_BLEND_GRAPH],
                                    colorKey, 1, async);
    }
    for (int k = 0; k < count; ++k) {
        GRAPH_RECORD const* piece = GetGraphRecord(handles[k], async);
        if (piece == nullptr ||
            CreateGraphFromBitmapCore(image, alphaImage, piece->restoreX, piece->restoreY, handles[k], colorKey,
                                      async) != 0) {
            return -1;
        }
    }
    return 0;
}

// ---------------------------------------------------------------- empty graphs

RESOURCE_HANDLE CreateScreenGraph(int width, int height, int ignored)
{
    GRAPH_CREATE_PARAM param;
    GetGraphCreateDefaults(&param);
    return CreateScreenGraphCore(&param, width, height, ignored, QueryAsyncLoadSetting(), 0);
}

// Makes a graph without a picture, with the same split as CreateGraphJob: queued when async is
// asked for outside a job, otherwise set up here. The handle is deleted if either way fails, so
// the caller gets a usable handle or -1.
RESOURCE_HANDLE CreateScreenGraphCore(GRAPH_CREATE_PARAM const* param, int width, int height, int alpha, int async,
                                      int inJob)
{
    if (inJob == 0) {
        WaitUnlessAlwaysRun();
    }
    RESOURCE_HANDLE const handle = AddGraphHandle();
    if (handle == -1) {
        return -1;
    }
    int const bodyAsync = inJob != 0 ? async : 0;
    int const result = async != 0 && inJob == 0
                           ? QueueScreenGraphJob(param, handle, width, height, alpha)
                           : SetupGraphFromImage(param, handle, width, height, alpha, param->alphaChannel, 0, 0, -1,
                                                 bodyAsync);
    if (result != 0) {
        DeleteHandleMarshalled(handle, bodyAsync);
        return -1;
    }
    return handle;
}

// ---------------------------------------------------------------- restore data

int SetKeptGraphSource(int const* noRestoreData, RESOURCE_HANDLE handle, char const* fileName, void const* fileImage,
                       int fileImageSize, void const* alphaFileImage, int alphaFileImageSize,
                       BASE_IMAGE const* image, BASE_IMAGE const* alphaImage, int mirrored, RESOURCE_HANDLE source,
                       int async)
{
    GRAPH_RECORD* record = GetGraphRecord(handle, async);
    if (record == nullptr) {
        return -1;
    }
    // A graph named as its own source counts as no source; its data has just been released by the
    // time it would be shared.
    GRAPH_RECORD const* from = source != -1 && source != handle ? GetGraphRecord(source, 1) : nullptr;
    ReleaseRestoreData(record);
    if (noRestoreData != nullptr && *noRestoreData != 0) {
        return 0;
    }
    if (from != nullptr) {
        record->restoreData = from->restoreData;
        if (record->restoreData != nullptr) {
            // Both graphs now point to one block, so each holder has to be counted. A source
            // without data gives this graph none either, which is still a success.
            record->restoreData->referenceCount += 1;
        }
        return 0;
    }
    GRAPH_RESTORE_DATA* data = nullptr;
    if (fileName != nullptr) {
        char full[FILE_PATH_MAX];
        // The full path is kept, so that a later change of the current folder doesn't send the
        // restore to another file.
        if (MakeFullPath(fileName, full, nullptr) != 0) {
            WriteLogFormat("転送する画像ファイルのファイル名を保存するメモリ領域の確保に失敗しました\n");
            return -1;
        }
        std::size_t const length = std::strlen(full) + 1;
        data = AllocRestoreData(static_cast<std::int64_t>(length),
                                "転送する画像ファイルのファイル名を保存するメモリ領域の確保に失敗しました");
        if (data == nullptr) {
            return -1;
        }
        data->fileName = reinterpret_cast<char*>(RestoreDataTail(data));
        std::memcpy(data->fileName, full, length);
    } else if (fileImage != nullptr) {
        int const alphaSize = alphaFileImage != nullptr ? alphaFileImageSize : 0;
        // Both file images go into one block, the alpha image straight after the first: with 1000
        // and 200 bytes, 1200 are reserved and the alpha part starts at offset 1000. The caller's
        // buffers aren't needed by the restore data afterwards.
        data = AllocRestoreData(static_cast<std::int64_t>(fileImageSize) + alphaSize,
                                "転送する画像データを保存するメモリ領域の確保に失敗しました");
        if (data == nullptr) {
            return -1;
        }
        std::uint8_t* tail = RestoreDataTail(data);
        data->fileImage = tail;
        data->fileImageSize = fileImageSize;
        std::memcpy(tail, fileImage, static_cast<std::size_t>(fileImageSize));
        if (alphaSize > 0) {
            data->alphaFileImage = tail + fileImageSize;
            data->alphaFileImageSize = alphaSize;
            std::memcpy(data->alphaFileImage, alphaFileImage, static_cast<std::size_t>(alphaSize));
        }
    } else if (image != nullptr) {
        std::int64_t const imageBytes = ImageBytes(image);
        std::int64_t const alphaBytes = ImageBytes(alphaImage);
        char const* message = "転送する基本イメージを保存するメモリ領域の確保に失敗しました";
        data = AllocRestoreData(imageBytes < 0 || alphaBytes < 0 ? -1 : imageBytes + alphaBytes, message);
        if (data == nullptr) {
            return -1;
        }
        std::uint8_t* tail = RestoreDataTail(data);
        // CopyImageTo returns the bytes it used, which puts the alpha image's record right behind
        // the first image's pixels.
        tail += CopyImageTo(tail, image, &data->image);
        if (alphaImage != nullptr) {
            CopyImageTo(tail, alphaImage, &data->alphaImage);
        }
    } else {
        return 0;
    }
    data->mirrored = mirrored;
    data->referenceCount = 1;
    // The record gets the block only when it is complete; the failure returns above leave the
    // graph without restore data.
    record->restoreData = data;
    return 0;
}

// Sets a file or another graph as the restore source under the present draw setting. With neither
// given, the graph simply loses its restore data.
int SetGraphRestoreSource(RESOURCE_HANDLE handle, char const* fileName, int mirrored, RESOURCE_HANDLE source, int async)
{
    int noRestoreData = 0;
    GetDrawSettingWord32(&noRestoreData);
    return SetKeptGraphSource(&noRestoreData, handle, fileName, nullptr, 0, nullptr, 0, nullptr, nullptr, mirrored,
                              source, async);
}

// ---------------------------------------------------------------- drawn once

int DrawImageFileOnce(int x, int y, char const* fileName, int transparent)
{
    if (GraphicsBase.draw.drawingDisabled != 0) {
        return 0;
    }
    GRAPH_LOAD_PARAM params;
    InitGraphLoadParams(&params);
    // Async is 0 here whatever the setting, because the graph is drawn and deleted in the very
    // next steps and its pixels must be there by then.
    RESOURCE_HANDLE const graph = LoadGraphParams(&params, 0, -1, fileName, 1, 0, 0, 0);
    if (graph == -1) {
        return -1;
    }
    PutGraph(x, y, graph, transparent);
    DeleteHandle(graph);
    return 0;
}

int PutGraphPartStretchedF(float x1, float y1, float x2, float y2, int srcX, int srcY, int width, int height,
                           RESOURCE_HANDLE graph, int transparent)
{
    if (width <= 0 || height <= 0) {
        return -1;
    }
    // The draws take whole graphs: the rectangle becomes one for this draw.
    RESOURCE_HANDLE const part = CreateDerivedGraph(srcX, srcY, width, height, graph);
    if (part == -1) {
        return -1;
    }
    // The result is held back so that the temporary graph is deleted whether or not the draw
    // succeeds.
    int const result = PutGraphStretchedF(x1, y1, x2, y2, part, transparent);
    DeleteHandle(part);
    return result;
}

}  // namespace ovkit
