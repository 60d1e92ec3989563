// Pixels of a CPU image into a graph: converted into the textures the graph's
// rectangle covers (through a staging texture where the texture cannot be
// locked), or loaded into the store's memory image.
#include <cstring>

#include "OvGraphicsCore.h"
#include "OvGraphicsDevice.h"
#include "OvGraphicsGraph.h"
#include "OvGraphicsSettings.h"
#include "OvLog.h"
#include "OvSystemBase.h"

using namespace platform;

namespace ovkit {

namespace {

// Copies a rectangle of an image into a graph, cutting it along the textures that hold the graph.
// TransferImageToGraph checks the request, then either hands it to TransferToMemImg or intersects
// the destination with each division and lets WriteTextureLevel0 convert the overlap. Managed
// textures are written directly, others through a staging slot that is released after each
// division. The creation and fill functions at the end set up the graph or record where its pixels
// came from, the latter two before they call the same transfer.
struct AREA {
    int x;
    int y;
    int width;
    int height;
};

// The result is written even when the areas miss each other, with a width or height of zero or
// less, so callers must test the return value first. Areas that only touch count as separate. For
// x 0 width 256 against x 200 width 100, the overlap is x 200 width 56.
bool Intersect(AREA a, AREA b, AREA* out)
{
    int const left = a.x > b.x ? a.x : b.x;
    int const top = a.y > b.y ? a.y : b.y;
    int const right = a.x + a.width < b.x + b.width ? a.x + a.width : b.x + b.width;
    int const bottom = a.y + a.height < b.y + b.height ? a.y + a.height : b.y + b.height;
    *out = AREA{left, top, right - left, bottom - top};
    return right > left && bottom > top;
}

// The pixel layout of a plain 16- or 32-bit texture format; null for the
// per-channel and block-compressed ones.
COLOR_FORMAT const* PlainFormatOf(D3DFORMAT format)
{
    COLOR_FORMAT const* found = GetColorFormatForD3DFormat(static_cast<int>(format));
    if (found == nullptr || found->channelCount != 0 || (found->bitsPerPixel != 16 && found->bitsPerPixel != 32)) {
        return nullptr;
    }
    return found;
}

// One piece of work for WriteTextureLevel0. Both areas have the same size, since pixels are copied
// without scaling; only their origins differ.
struct DIVISION_WRITE {
    GRAPH_TEXTURE_DIVISION* division;
    AREA texture;  // inside the texture
    AREA source;   // inside the image
};

// Level 0 of one texture: the source converted into the locked rectangle, and
// the row and column past the picture repeated so that filtering at its edge
// finds no stray texels.
int WriteTextureLevel0(IDirect3DTexture9* texture, DIVISION_WRITE const& write, COLOR_FORMAT const* format,
                       BASE_IMAGE const* image, BASE_IMAGE const* alpha, GRAPH_ORIG const* store, int colorKey,
                       int blend)
{
    GRAPH_TEXTURE_DIVISION const& division = *write.division;
    RECT lock{write.texture.x, write.texture.y, write.texture.x + write.texture.width,
              write.texture.y + write.texture.height};
    // The border is repeated only when the texture has room beyond its used part and this write
    // reaches the edge of that part. With 100 of 128 columns used, a write of columns 60 to 99
    // locks up to 101, while one ending at column 80 leaves the border alone.
    bool const extraColumn = division.usedWidth < division.textureWidth && lock.right == division.usedWidth;
    bool const extraRow = division.usedHeight < division.textureHeight && lock.bottom == division.usedHeight;
    lock.right += extraColumn ? 1 : 0;
    lock.bottom += extraRow ? 1 : 0;
    D3DLOCKED_RECT locked{};
    if (FAILED(TextureLockRect(texture, 0u, &locked, &lock, DWORD{0}))) {
        WriteLog("テクスチャのロックに失敗しました\n");
        return -1;
    }
    RECT const source{write.source.x, write.source.y, write.source.x + write.source.width,
                      write.source.y + write.source.height};
    ConvertPixelBlock(locked.pBits, locked.Pitch, format, image->pixels, image->pitch, &image->format,
                      alpha != nullptr ? alpha->pixels : nullptr, alpha != nullptr ? alpha->pitch : 0,
                      alpha != nullptr ? &alpha->format : nullptr, 0, 0, &source, 0, colorKey,
                      static_cast<std::uint32_t>(store->transparentColor), 0, 0, blend, 0, 0);
    // The locked pointer already stands at the top left of the locked rectangle, so the offsets
    // below count from 0 and not from the position in the texture.
    auto* bits = static_cast<std::uint8_t*>(locked.pBits);
    int const bytes = format->bytesPerPixel;
    int const width = write.texture.width;
    int const height = write.texture.height;
    // Column before row: the row copy below then includes the new pixel at the right end, which
    // fills the corner as well.
    if (extraColumn) {
        for (int y = 0; y < height; ++y) {
            std::uint8_t* row = bits + static_cast<std::ptrdiff_t>(y) * locked.Pitch;
            std::memcpy(row + width * bytes, row + (width - 1) * bytes, static_cast<std::size_t>(bytes));
        }
    }
    if (extraRow) {
        std::uint8_t* row = bits + static_cast<std::ptrdiff_t>(height) * locked.Pitch;
        std::memcpy(row, row - locked.Pitch, static_cast<std::size_t>((width + (extraColumn ? 1 : 0)) * bytes));
    }
    TextureUnlockRect(texture, 0u);
    return 0;
}

// Only the right and bottom are clipped here, against the store or the graph depending on whose
// coordinates the destination uses. At x 200, a width of 100 in a graph 256 wide shrinks to 56.
// When nothing remains the result is -1, unlike the texture path, where a destination that meets
// no division still returns 0.
int TransferToMemImg(GRAPH_RECORD* record, BASE_IMAGE const* image, BASE_IMAGE const* alpha, RECT const& source,
                     int destX, int destY, int colorKey, int storeCoordinates)
{
    GRAPH_ORIG* store = record->store;
    int width = source.right - source.left;
    int height = source.bottom - source.top;
    int const limitWidth = storeCoordinates != 0 ? store->width : record->width;
    int const limitHeight = storeCoordinates != 0 ? store->height : record->height;
    width = destX + width > limitWidth ? limitWidth - destX : width;
    height = destY + height > limitHeight ? limitHeight - destY : height;
    if (width <= 0 || height <= 0) {
        return -1;
    }
    // The memory image uses store coordinates, so a graph that is part of a store adds its offset.
    // This must follow the clipping above, which compares against the graph's own size.
    if (storeCoordinates == 0) {
        destX += record->storeX;
        destY += record->storeY;
    }
    return LoadBaseImageIntoMemImg(image, alpha, store->memImg, source.left, source.top, width, height, destX, destY,
                                   colorKey) < 0
               ? -1
               : 0;
}

}  // namespace

// With storeCoordinates set, destX and destY count from the corner of the whole store, otherwise
// from the corner of this graph. An empty source rectangle succeeds without writing; unsupported
// formats and failed steps give -1.
int TransferImageToGraph(BASE_IMAGE const* image, RESOURCE_HANDLE handle, RECT const* sourceRect, int destX, int destY,
                         BASE_IMAGE const* alpha, int blend, int colorKey, int storeCoordinates, int async)
{
    if (IsGraphicsInitialised() == 0) {
        return -1;
    }
    GRAPH_RECORD* record = GetGraphRecord(handle, async);
    if (record == nullptr || record->store == nullptr || image == nullptr || sourceRect == nullptr) {
        return -1;
    }
    // Queued vertices may still refer to this graph, so they are drawn with the old pixels before
    // those are replaced.
    FlushVertexBatch();
    int const width = sourceRect->right - sourceRect->left;
    int const height = sourceRect->bottom - sourceRect->top;
    if (width < 1 || height < 1) {
        return 0;
    }
    GRAPH_ORIG* store = record->store;
    // A six-faced image is accepted only by a cube store and a cube store only by such an image;
    // any other pairing is refused.
    if ((store->key.bytes[KEY_CUBE] != 0) != (image->faceCount == 6)) {
        return -1;
    }
    // Block-compressed sources are decoded or copied by the loaders' own road.
    if (image->format.kind != 0 || (alpha != nullptr && alpha->format.kind != 0)) {
        return -1;
    }
    // A store without a texture keeps its pixels in a memory image, which needs no device, so this
    // branch comes before the device test.
    if (store->key.bytes[KEY_TEXTURE] == 0) {
        return TransferToMemImg(record, image, alpha, *sourceRect, destX, destY, colorKey, storeCoordinates);
    }
    if (IsDeviceCreated() == 0) {
        return -1;
    }
    // Draw-target stores, cube maps, mip chains and block-compressed textures take other roads.
    COLOR_FORMAT const* plain = PlainFormatOf(D3D9.textureFormats[store->formatIndex]);
    if (plain == nullptr || store->key.bytes[KEY_DRAW_TARGET] != 0 || store->key.bytes[KEY_CUBE] != 0 ||
        store->mipLevels > 1) {
        return -1;
    }
    COLOR_FORMAT const& format = *plain;
    // The colour key is passed on only when the texture format has alpha bits and no separate
    // alpha image supplies them.
    int const keyFlag = format.alphaWidth != 0 && alpha == nullptr ? colorKey : 0;
    AREA const dest{destX, destY, width, height};
    // The loop stops at the first failure, and divisions already written keep their new pixels.
    int const count = storeCoordinates != 0 ? store->divisionCount : record->divisionCount;
    for (int i = 0; i < count; ++i) {
        DIVISION_WRITE write{};
        AREA overlap{};
        if (storeCoordinates != 0) {
            GRAPH_TEXTURE_DIVISION& division = store->divisions[i];
            if (!Intersect(AREA{division.x, division.y, division.usedWidth, division.usedHeight}, dest, &overlap)) {
                continue;
            }
            write.division = &division;
            // A division's x and y are its place in the store, so subtracting them gives the
            // position inside its texture.
            write.texture = AREA{overlap.x - division.x, overlap.y - division.y, overlap.width, overlap.height};
        } else {
            GRAPH_DRAW_DIVISION const& piece = record->divisions[i];
            if (!Intersect(AREA{piece.destX, piece.destY, piece.width, piece.height}, dest, &overlap)) {
                continue;
            }
            write.division = piece.textureDivision;
            // A draw piece can begin anywhere in its texture. If the piece lies at graph x 0 and
            // texture x 32, an overlap starting at graph x 10 is written at texture x 42.
            write.texture = AREA{overlap.x - piece.destX + piece.sourceX, overlap.y - piece.destY + piece.sourceY,
                                 overlap.width, overlap.height};
        }
        // Goes back from the overlap to the image. With destX 200, a source left of 0 and a piece
        // starting at 256, this piece reads from image x 56, just where the previous one stopped.
        write.source = AREA{overlap.x - destX + sourceRect->left, overlap.y - destY + sourceRect->top, overlap.width,
                            overlap.height};
        auto* target = static_cast<IDirect3DTexture9*>(write.division->texture);
        if (store->key.bytes[KEY_MANAGED] != 0) {
            if (WriteTextureLevel0(target, write, &format, image, alpha, store, keyFlag, blend) != 0) {
                return -1;
            }
            continue;
        }
        // Default-pool textures cannot be locked: write a staging texture and
        // copy it over. A staging texture that cannot be had fails the transfer.
        int const entry = AcquireDivisionTransferTexture(store, async, write.division);
        if (entry == -1) {
            return -1;
        }
        auto* staging = static_cast<IDirect3DTexture9*>(TransferTextures.entries[entry].texture);
        // A failure is kept in result instead of returning at once, so that the staging slot is
        // released on both outcomes.
        int result = WriteTextureLevel0(staging, write, &format, image, alpha, store, keyFlag, blend);
        if (result == 0 && FAILED(DeviceUpdateTexture(TransferTextures.entries[entry].texture, write.division->texture))) {
            result = -1;
        }
        ReleaseTransferTextureSlot(entry, async);
        if (result != 0) {
            return -1;
        }
    }
    return 0;
}

// Only sets up the graph from the image's size and format; no pixels are copied here. An alpha
// image must match the colour image in size.
int CreateGraphFromGraphImage(GRAPH_CREATE_PARAM* param, RESOURCE_HANDLE handle, BASE_IMAGE const* image,
                              BASE_IMAGE const* alpha, int, int async)
{
    if (IsGraphicsInitialised() == 0 || image == nullptr ||
        (alpha != nullptr && (alpha->width != image->width || alpha->height != image->height))) {
        return -1;
    }
    // A synchronous call waits here while the window is inactive, unless the program is set to run
    // always.
    if (async == 0 && IsAlwaysRun() == 0) {
        WaitWhileInactive();
    }
    param->cubeMap = image->faceCount == 6 ? 1 : 0;
    int const hasAlpha = image->format.alphaWidth != 0 || alpha != nullptr ? 1 : 0;
    // The palette flag is set only for one byte per pixel without any alpha, neither in the format
    // nor as a separate image.
    int const palette = image->format.bytesPerPixel == 1 && hasAlpha == 0 ? 1 : 0;
    // An image with a mip count of 0 passes -1 instead of 0.
    return SetupGraphFromImage(param, handle, image->width, image->height, 0, hasAlpha, palette, image->format.kind,
                               image->mipCount != 0 ? image->mipCount : -1, async);
}

// Fills the whole graph from the part of the image that starts at sourceX, sourceY and has the
// graph's size.
int CreateGraphFromBitmapCore(BASE_IMAGE const* image, BASE_IMAGE const* alpha, int sourceX, int sourceY,
                              RESOURCE_HANDLE handle, int colorKey, int async)
{
    GRAPH_RECORD* record = GetGraphRecord(handle, async);
    if (record == nullptr || record->store == nullptr) {
        return -1;
    }
    // The restore position is the image point that matches the graph's corner. It is stored before
    // the transfer and stays even if that fails.
    record->restoreX = sourceX;
    record->restoreY = sourceY;
    RECT const source{sourceX, sourceY, sourceX + record->width, sourceY + record->height};
    return TransferImageToGraph(image, handle, &source, 0, 0, alpha, record->store->key.bytes[KEY_BLEND_GRAPH], colorKey, 0,
                                async);
}

int FillGraphFromImages(BASE_IMAGE const* image, BASE_IMAGE const* alpha, RECT const* sourceRect, int destX, int destY,
                        RESOURCE_HANDLE handle)
{
    GRAPH_RECORD* record = GetGraphRecord(handle, 0);
    if (record == nullptr || record->store == nullptr || sourceRect == nullptr) {
        return -1;
    }
    // The same restore position for a partial fill: source left 40 written at destX 10 gives 30,
    // the image column that lies under graph column 0. It turns negative when destX is larger than
    // the source left.
    record->restoreX = sourceRect->left - destX;
    record->restoreY = sourceRect->top - destY;
    return TransferImageToGraph(image, handle, sourceRect, destX, destY, alpha, record->store->key.bytes[KEY_BLEND_GRAPH],
                                1, 0, 0);
}

}  // namespace ovkit
