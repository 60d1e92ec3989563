// Movie graphs: a movie file standing in for a picture. The graph keeps the
// movie and takes each new frame through the movie's frame callback, by a
// device stretch from the decoder's YUV surface or by copying the frame image.
#include <cstring>

#include "OvGraphicsCore.h"
#include "OvGraphicsDevice.h"
#include "OvGraphicsLoad.h"
#include "OvLog.h"
#include "OvMemImg.h"
#include "OvMovie.h"

namespace ovkit {

using namespace platform;

namespace {

// The left half of a frame with an alpha half, and the right half as its alpha.
void SplitHalves(BASE_IMAGE const* frame, BASE_IMAGE* left, BASE_IMAGE* right)
{
    *left = *frame;
    left->width = frame->width / 2;
    *right = *left;
    right->pixels = static_cast<std::uint8_t*>(frame->pixels) + left->width * frame->format.bytesPerPixel;
}

// The frame straight into the device: the YUV surface stretched onto the first texture.
bool StretchFromSurface(IDirect3DSurface9* surface, GRAPH_ORIG* store)
{
    if (IsDeviceCreated() == 0 || store->divisionCount < 1) {
        return false;
    }
    GRAPH_TEXTURE_DIVISION const& division = store->divisions[0];
    IDirect3DSurface9* level = nullptr;
    if (division.texture == nullptr ||
        FAILED(static_cast<IDirect3DTexture9*>(division.texture)->GetSurfaceLevel(0, &level))) {
        return false;
    }
    platform::RECT const area{0, 0, division.usedWidth, division.usedHeight};
    DeviceStretchRect(surface, &area, level, &area, D3DTEXF_NONE);
    level->Release();
    return true;
}

void CopyIntoMemImg(BASE_IMAGE const* frame, MEMIMG* target, int width, int height)
{
    MEMIMG_BASE const* base = target->base;
    int const rows = height < target->height ? height : target->height;
    int const columns = width < target->width ? width : target->width;
    std::size_t const bytes = static_cast<std::size_t>(columns) * base->colorFormat->bytesPerPixel;
    for (int y = 0; y < rows; ++y) {
        std::memcpy(target->pixels + static_cast<std::ptrdiff_t>(y) * base->pitch,
                    static_cast<std::uint8_t const*>(frame->pixels) + static_cast<std::ptrdiff_t>(y) * frame->pitch, bytes);
    }
}

}  // namespace

int OpenMovieAsGraph(GRAPH_LOAD_PARAM const* params, RESOURCE_HANDLE handle, char const* fileName, int, int openArgument,
                     int async)
{
    int width = 0;
    int height = 0;
    RESOURCE_HANDLE const movie = OpenMovieFile(&params->movieWord, fileName, &width, &height, openArgument, async);
    if (movie == -1) {
        WriteLogFormat("右記のグラフィックファイルのロードに失敗しました：%s ", fileName);
        return -1;
    }
    bool const alphaHalf = params->movieWord != 0;
    GRAPH_CREATE_PARAM create = params->create;
    create.colorBitDepth = Screen.colorBits != 0 ? Screen.colorBits : 16;
    create.channelBits = 0;
    create.lastWord = 1;
    create.useTransparentColor = 0;
    create.cubeMap = 0;
    create.managedPool = 0;
    MOVIE_RECORD const* record = GetMovieRecord(movie);
    if (record != nullptr && record->theora != 0 && !alphaHalf) {
        create.drawScreen = 1;
    }
    if (SetupGraphFromImage(&create, handle, alphaHalf ? width / 2 : width, height, 0, alphaHalf ? 1 : 0, 0, 0,
                            create.mipLevels, async) != 0) {
        WriteLogFormat("右記のグラフィックファイルの格納用グラフィック領域の作成に失敗しました：%s", fileName);
        // The graph does not own the movie yet.
        DeleteHandle(movie);
        return -1;
    }
    GRAPH_RECORD* graph = GetGraphRecord(handle, 1);
    if (graph == nullptr) {
        DeleteHandle(movie);
        return -1;
    }
    graph->movie = movie;
    SetMovieFrameCallback(movie, &UpdateGraphFromMovieFrame, handle);
    // The frame the decoder made at open reaches the graph at its first draw.
    if (record != nullptr && record->decoder != nullptr) {
        record->decoder->imageUpToDate = 0;
        record->decoder->surfaceUpToDate = 0;
    }
    return 0;
}

void UpdateGraphFromMovieFrame(MOVIE_RECORD* movie, int handle)
{
    GRAPH_RECORD* graph = GetGraphRecord(handle, 0);
    if (graph == nullptr || graph->store == nullptr) {
        return;
    }
    bool const alphaHalf = movie->frameImageSetting != 0;
    THEORA_DECODER* const decoder = movie->theora != 0 ? movie->decoder : nullptr;
    BASE_IMAGE const* frame = movie->currentPicture;
    BASE_IMAGE left{};
    BASE_IMAGE right{};
    if (alphaHalf) {
        SplitHalves(frame, &left, &right);
    }
    BASE_IMAGE const* image = alphaHalf ? &left : frame;
    BASE_IMAGE const* alpha = alphaHalf ? &right : nullptr;

    if (graph->store->key.bytes[KEY_TEXTURE] != 0) {
        IDirect3DSurface9* surface = decoder != nullptr && !alphaHalf ? GetTheoraYuvSurface(decoder) : nullptr;
        if (surface != nullptr) {
            if (UpdateTheoraFrameImage(decoder, 0, 1, 0) == 0) {
                return;
            }
            // The update may have had to make the surface again.
            if (decoder->yuvSurface != nullptr && StretchFromSurface(decoder->yuvSurface, graph->store)) {
                return;
            }
            UpdateTheoraFrameImage(decoder, 1, 0, 0);
        } else if (decoder != nullptr && UpdateTheoraFrameImage(decoder, 1, 0, 0) == 0) {
            return;
        }
        platform::RECT const source{graph->storeX, graph->storeY, graph->storeX + graph->width, graph->storeY + graph->height};
        TransferImageToGraph(image, handle, &source, 0, 0, alpha, 0, 0, 0, 0);
        return;
    }
    if (decoder != nullptr && UpdateTheoraFrameImage(decoder, 1, 0, 0) == 0) {
        return;
    }
    MEMIMG* target = graph->store->memImg;
    if (!alphaHalf && target->base->colorFormat->bitsPerPixel == frame->format.bitsPerPixel) {
        CopyIntoMemImg(frame, target, movie->width, movie->height);
        return;
    }
    LoadBaseImageIntoMemImg(image, alpha, target, 0, 0, graph->width, graph->height, 0, 0, 0);
}

}  // namespace ovkit
