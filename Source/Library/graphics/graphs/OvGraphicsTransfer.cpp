// Pixels of a CPU image into a graph: converted into the textures the graph's
// rectangle covers (through a staging texture where the texture cannot be
// locked), or loaded into the store's memory image.
#include <algorithm>
#include <cstring>
#include <tuple>

#include "OvASyncLoad.h"
#include "OvGraphicsCore.h"
#include "OvGraphicsDevice.h"
#include "OvGraphicsGraph.h"
#include "OvGraphicsMarshal.h"
#include "OvGraphicsSettings.h"
#include "OvLog.h"
#include "OvMemory.h"
#include "OvSystemBase.h"

using namespace platform;

namespace ovkit {

namespace {

// Moves the pixels of a CPU image into a graph. TransferImageToGraph decodes blocks the store
// cannot hold, then sends the image to the memory image, to draw-target surfaces, or into
// textures. For textures it cuts the destination rectangle by the divisions it crosses, and for
// each piece the single-level or the mip-level writer locks and fills the texture itself or a
// borrowed staging texture that is then copied over. The creation functions at the end set up a
// graph from an image and record where its pixels came from before transferring.
struct AREA {
    int x;
    int y;
    int width;
    int height;
};

// The shared part of two rectangles, with right and bottom exclusive, so rectangles that merely
// touch do not overlap. The output is written even when the result is false, and its size may then
// be zero or negative.
bool Intersect(AREA a, AREA b, AREA* out)
{
    int const left = a.x > b.x ? a.x : b.x;
    int const top = a.y > b.y ? a.y : b.y;
    int const right = a.x + a.width < b.x + b.width ? a.x + a.width : b.x + b.width;
    int const bottom = a.y + a.height < b.y + b.height ? a.y + a.height : b.y + b.height;
    *out = AREA{left, top, right - left, bottom - top};
    return right > left && bottom > top;
}

// The block-compressed kind (1-5) of a texture format; 0 for the others.
int DxtKindOf(D3DFORMAT format)
{
    // The order matters, since the position plus one is the kind returned.
    D3DFORMAT const kinds[] = {D3DFMT_DXT1, D3DFMT_DXT2, D3DFMT_DXT3, D3DFMT_DXT4, D3DFMT_DXT5};
    for (int i = 0; i < 5; ++i) {
        if (kinds[i] == format) {
            return i + 1;
        }
    }
    return 0;
}

// The pixel layout of a plain 16- or 32-bit texture format; null for the
// per-channel and block-compressed ones.
COLOR_FORMAT const* PlainFormatOf(D3DFORMAT format)
{
    // A null here makes TransferImageToGraph refuse the texture, because the converting writers
    // below need a pixel layout.
    COLOR_FORMAT const* found = GetColorFormatForD3DFormat(static_cast<int>(format));
    if (found == nullptr || found->channelCount != 0 || (found->bitsPerPixel != 16 && found->bitsPerPixel != 32)) {
        return nullptr;
    }
    return found;
}

// One mip level of one face of an image, as an image of its own. Plain levels
// keep a quarter of the bytes of the one above (at least 8); block levels hold
// their blocks rounded up.
BASE_IMAGE ImageLevel(BASE_IMAGE const& image, int face, int level)
{
    // The copy borrows the image's pixels, so it must not be released.
    BASE_IMAGE out = image;
    out.mipCount = 1;
    out.faceCount = 1;
    // Faces lie one after another, each GetBaseImageDataSize bytes long with its whole chain of
    // levels.
    auto* bytes = static_cast<std::uint8_t*>(image.pixels) + face * GetBaseImageDataSize(&image);
    int const kind = image.format.kind;
    int width = image.width < 1 ? 1 : image.width;
    int height = image.height < 1 ? 1 : image.height;
    std::int64_t plainLevel = static_cast<std::int64_t>(image.pitch) * image.height;
    int pitch = image.pitch;
    for (int i = 0; i < level; ++i) {
        if (kind != 0) {
            bytes += static_cast<std::ptrdiff_t>((width + 3) / 4) * ((height + 3) / 4) * (kind == 1 ? 8 : 16);
        } else {
            bytes += plainLevel;
            // For a 16 x 16 image at 32 bits with pitch 64, level 0 takes 1024 bytes and level 1
            // takes 256, so level 2 starts at byte 1280 with a pitch of 16 and a width of 4.
            plainLevel = plainLevel / 4 < 8 ? 8 : plainLevel / 4;
            pitch = pitch / 2;
        }
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
    int const rowBytes = kind != 0 ? (width + 3) / 4 * (kind == 1 ? 8 : 16) : width * image.format.bytesPerPixel;
    out.pixels = bytes;
    out.width = width;
    out.height = height;
    // Halving can take the pitch below one row: a width of 1 at 32 bits still needs 4 bytes.
    out.pitch = pitch < rowBytes ? rowBytes : pitch;
    return out;
}

// Device access to one face and level of a plain or cube texture.
struct TEXTURE_TARGET {
    IDirect3DBaseTexture9* texture;
    bool cube;
    int async;

    // The face counts for cube textures and is ignored for plain ones. A null rectangle locks the
    // whole level.
    HRESULT Lock(int face, int level, D3DLOCKED_RECT* locked, platform::RECT const* rect, DWORD flags) const
    {
        if (cube) {
            return CubeTextureLockRectMarshalled(static_cast<IDirect3DCubeTexture9*>(texture),
                                                 static_cast<D3DCUBEMAP_FACES>(face), static_cast<UINT>(level), locked,
                                                 rect, flags, async);
        }
        return TextureLockRectMarshalled(static_cast<IDirect3DTexture9*>(texture), static_cast<UINT>(level), locked,
                                         rect, flags, async);
    }

    void Unlock(int face, int level) const
    {
        if (cube) {
            CubeTextureUnlockRectMarshalled(static_cast<IDirect3DCubeTexture9*>(texture),
                                            static_cast<D3DCUBEMAP_FACES>(face), static_cast<UINT>(level), async);
        } else {
            TextureUnlockRectMarshalled(static_cast<IDirect3DTexture9*>(texture), static_cast<UINT>(level), async);
        }
    }
};

// One piece of the transfer that falls into a single texture. Both areas have the same size, since
// pixels are copied without scaling.
struct DIVISION_WRITE {
    GRAPH_TEXTURE_DIVISION* division;
    AREA texture;  // inside the texture
    AREA source;   // inside the image
};

// What every texture writer of one transfer shares.
struct TRANSFER {
    BASE_IMAGE const* image;
    BASE_IMAGE const* alpha;
    GRAPH_ORIG const* store;
    COLOR_FORMAT const* format;  // null for a block-compressed texture
    int textureKind;             // block kind of the texture, 0 plain
    int faces;
    int colorKey;
    int blend;
};

char const* const DxtRefusal = "DXTフォーマットのテクスチャに標準形式のイメージを転送することはできません\n";

// A rectangle of one face and level of the image (with the alpha image's
// matching level where it has one) converted into the texture's format.
int ConvertLevel(TRANSFER const& t, void* bits, int pitch, int face, int level, platform::RECT const& source)
{
    BASE_IMAGE const image = ImageLevel(*t.image, face, level);
    BASE_IMAGE alpha{};
    // An alpha image with fewer levels than the colour image serves just the levels it has; a
    // count of 0 is taken as 1.
    bool const withAlpha = t.alpha != nullptr && level < (t.alpha->mipCount < 2 ? 1 : t.alpha->mipCount);
    if (withAlpha) {
        // A flat alpha image is shared by the six faces of a cube.
        alpha = ImageLevel(*t.alpha, t.alpha->faceCount == 6 ? face : 0, level);
    }
    // The rectangle is in the coordinates of this level, and the output starts at bits, which is
    // the corner of the locked area.
    return ConvertPixelBlock(bits, pitch, t.format, image.pixels, image.pitch, &image.format,
                             withAlpha ? alpha.pixels : nullptr, withAlpha ? alpha.pitch : 0,
                             withAlpha ? &alpha.format : nullptr, 0, 0, &source, 0, t.colorKey,
                             static_cast<std::uint32_t>(t.store->transparentColor), 0, 0, t.blend, 0, 0);
}

// Rows of bytes from one pitch to another.
void CopyRows(void* dest, int destPitch, void const* source, int sourcePitch, int rowBytes, int rows)
{
    for (int y = 0; y < rows; ++y) {
        // The offsets are computed in pointer width, since row times pitch can pass the range of
        // int in a large image. Rows are copied singly because the two pitches may differ.
        std::memcpy(static_cast<std::uint8_t*>(dest) + static_cast<std::ptrdiff_t>(y) * destPitch,
                    static_cast<std::uint8_t const*>(source) + static_cast<std::ptrdiff_t>(y) * sourcePitch,
                    static_cast<std::size_t>(rowBytes));
    }
}

// A block-compressed level copied straight, row of blocks by row of blocks
// with the lock's pitch; only the blocks both sides hold.
void CopyBlocks(void* bits, int pitch, BASE_IMAGE const& level, int textureWidth, int textureHeight)
{
    int const blockBytes = level.format.kind == 1 ? 8 : 16;
    // A partly filled block counts as a whole one: 10 texels give (10 + 3) / 4 = 3 columns.
    int const columns = ((textureWidth < level.width ? textureWidth : level.width) + 3) / 4;
    int const rows = ((textureHeight < level.height ? textureHeight : level.height) + 3) / 4;
    CopyRows(bits, pitch, level.pixels, level.pitch, columns * blockBytes, rows);
}

// Texel (x, y) of a 4 x 4 block takes the value of texel (x clamped to left..right,
// y clamped to top..bottom): with 0 and the edge the texels past the edge
// repeat it, with the edge twice the whole block is the edge. Only the
// per-texel fields change (colour indices; DXT2/3 alphas or DXT4/5 alpha
// indices), so every texel keeps a value the block already held.
void ClampBlockTexels(std::uint8_t* block, int kind, int left, int right, int top, int bottom)
{
    // One packed run of 16 per-texel values inside a block: its byte offset and the bits for each
    // texel.
    struct FIELD {
        int offset;
        int bits;
    };
    bool const explicitAlpha = kind == 2 || kind == 3;
    // Colour indices take the last four bytes of the block. The alpha part comes first: DXT2 and
    // DXT3 hold 4 bits a texel from byte 0, DXT4 and DXT5 hold 3 bits a texel after their two
    // endpoint bytes.
    FIELD const fields[2] = {{kind == 1 ? 4 : 12, 2}, {explicitAlpha ? 0 : 2, explicitAlpha ? 4 : 3}};
    for (int f = 0; f < (kind == 1 ? 1 : 2); ++f) {
        int const bits = fields[f].bits;
        // Sixteen texels of this many bits make bits * 2 bytes: 4, 6 or 8.
        auto const bytes = static_cast<std::size_t>(bits * 2);
        std::uint64_t packed = 0;
        std::memcpy(&packed, block + fields[f].offset, bytes);
        std::uint64_t const mask = (std::uint64_t{1} << bits) - 1;
        std::uint64_t clamped = 0;
        for (int texel = 0; texel < 16; ++texel) {
            int const x = std::clamp(texel % 4, left, right);
            int const y = std::clamp(texel / 4, top, bottom);
            // Reads from the old values and builds new ones, so no texel picks up one already
            // changed. With 2 bits and right = 1, texel 3 takes the bits of texel 1, at position
            // 2, and puts them at position 6.
            clamped |= (packed >> (bits * (y * 4 + x)) & mask) << (bits * texel);
        }
        std::memcpy(block + fields[f].offset, &clamped, bytes);
    }
}

// Whether one side of a write into a block texture is whole blocks: it starts
// on a block edge in the texture and the image, and ends on one or at the
// picture's edge, which is then the used edge of the texture.
bool OnBlockEdges(int into, int from, int length, int usedLength, int imageLength)
{
    // For a picture 10 texels wide, a write at 8 of length 2 passes because it ends at the edge of
    // both sides. A write at 0 of length 6 fails, as it would cut the second block.
    return into % 4 == 0 && from % 4 == 0 &&
           (length % 4 == 0 || (into + length == usedLength && from + length == imageLength));
}

// Level 0 of every face of a block texture: the image's blocks copied
// straight, and where the picture stops short of the texture, the texels past
// its last column and row repeat them, so that filtering at the edge finds no
// stray texels. A device locks block textures only on block edges.
int TransferBlocks(TRANSFER const& t, TEXTURE_TARGET const& target, DIVISION_WRITE const& write)
{
    GRAPH_TEXTURE_DIVISION const& division = *write.division;
    AREA const& into = write.texture;
    AREA const& from = write.source;
    // Compressed blocks cannot be split without encoding them again, so both axes must pass before
    // anything is locked.
    if (!OnBlockEdges(into.x, from.x, into.width, division.usedWidth, t.image->width) ||
        !OnBlockEdges(into.y, from.y, into.height, division.usedHeight, t.image->height)) {
        WriteLog(DxtRefusal);
        return -1;
    }
    // Padding is due when the write reaches the used edge and the texture goes on beyond it. A
    // write that ends earlier leaves the neighbouring texels alone.
    bool const padRight = into.x + into.width == division.usedWidth && division.usedWidth < division.textureWidth;
    bool const padBelow = into.y + into.height == division.usedHeight && division.usedHeight < division.textureHeight;
    // Rounds an end up to a block edge without leaving a texture whose size is no multiple of 4.
    auto blockEnd = [](int end, int textureEnd) { return std::min((end + 3) / 4 * 4, textureEnd); };
    platform::RECT const lock{into.x, into.y,
                    padRight ? division.textureWidth : blockEnd(into.x + into.width, division.textureWidth),
                    padBelow ? division.textureHeight : blockEnd(into.y + into.height, division.textureHeight)};
    int const kind = t.textureKind;
    int const blockBytes = kind == 1 ? 8 : 16;
    int const columns = (into.width + 3) / 4;
    int const rows = (into.height + 3) / 4;
    // Columns count the blocks taken from the image and lockColumns the blocks under the lock.
    // With 10 used texels in a texture of 16 these are 3 and 4, and the last block is the one to
    // be made.
    int const lockColumns = static_cast<int>(lock.right - lock.left + 3) / 4;
    int const lockRows = static_cast<int>(lock.bottom - lock.top + 3) / 4;
    // The last picture texel within its block: 1 for a width of 10, 3 for a width that fills its
    // blocks, where clamping changes nothing.
    int const edgeColumn = (into.width - 1) % 4;
    int const edgeRow = (into.height - 1) % 4;
    for (int face = 0; face < t.faces; ++face) {
        D3DLOCKED_RECT locked{};
        if (FAILED(target.Lock(face, 0, &locked, &lock, DWORD{0}))) {
            WriteLog("テクスチャのロックに失敗しました\n");
            return -1;
        }
        BASE_IMAGE const level = ImageLevel(*t.image, face, 0);
        auto* bits = static_cast<std::uint8_t*>(locked.pBits);
        auto block = [&](int row, int column) {
            return bits + static_cast<std::ptrdiff_t>(row) * locked.Pitch +
                   static_cast<std::ptrdiff_t>(column) * blockBytes;
        };
        // Positions are divided by 4 because the image is addressed in blocks; the check above
        // ensures they fall on a block edge.
        auto const* first = static_cast<std::uint8_t const*>(level.pixels) +
                            static_cast<std::ptrdiff_t>(from.y / 4) * level.pitch +
                            static_cast<std::ptrdiff_t>(from.x / 4) * blockBytes;
        CopyRows(bits, locked.Pitch, first, level.pitch, columns * blockBytes, rows);
        // The last image block keeps its own texels up to the edge column and repeats that column
        // to its right.
        for (int row = 0; padRight && row < rows; ++row) {
            std::uint8_t* edge = block(row, columns - 1);
            ClampBlockTexels(edge, kind, 0, edgeColumn, 0, 3);
            for (int column = columns; column < lockColumns; ++column) {
                std::memcpy(block(row, column), edge, static_cast<std::size_t>(blockBytes));
                // A block wholly past the edge becomes the edge column alone, copied across all
                // four texels of each row.
                ClampBlockTexels(block(row, column), kind, edgeColumn, edgeColumn, 0, 3);
            }
        }
        // Runs after the right side and over the locked width, so the padding blocks made there
        // are extended downwards too and the corner is filled.
        for (int column = 0; padBelow && column < lockColumns; ++column) {
            std::uint8_t* edge = block(rows - 1, column);
            ClampBlockTexels(edge, kind, 0, 3, 0, edgeRow);
            for (int row = rows; row < lockRows; ++row) {
                std::memcpy(block(row, column), edge, static_cast<std::size_t>(blockBytes));
                // Blocks below the picture repeat its last row; the copied block already has that
                // row in place.
                ClampBlockTexels(block(row, column), kind, 0, 3, edgeRow, edgeRow);
            }
        }
        target.Unlock(face, 0);
    }
    return 0;
}

// Level 0 of every face: the source converted into the locked rectangle, and
// the row and column past the picture repeated so that filtering at its edge
// finds no stray texels.
int TransferImageToGraphTextures(TRANSFER const& t, TEXTURE_TARGET const& target, DIVISION_WRITE const& write)
{
    if (t.textureKind != 0) {
        // A plain picture cannot become blocks: the texture keeps what it holds.
        if (t.image->format.kind != t.textureKind) {
            WriteLog(DxtRefusal);
            return 0;
        }
        return TransferBlocks(t, target, write);
    }
    GRAPH_TEXTURE_DIVISION const& division = *write.division;
    platform::RECT lock{write.texture.x, write.texture.y, write.texture.x + write.texture.width,
              write.texture.y + write.texture.height};
    // With 100 used texels in a texture of 128, a write that ends at 100 locks up to 101. A write
    // that stops short of the used edge gets no extra texel.
    bool const extraColumn = division.usedWidth < division.textureWidth && lock.right == division.usedWidth;
    bool const extraRow = division.usedHeight < division.textureHeight && lock.bottom == division.usedHeight;
    lock.right += extraColumn ? 1 : 0;
    lock.bottom += extraRow ? 1 : 0;
    for (int face = 0; face < t.faces; ++face) {
        D3DLOCKED_RECT locked{};
        if (FAILED(target.Lock(face, 0, &locked, &lock, DWORD{0}))) {
            WriteLog("テクスチャのロックに失敗しました\n");
            return -1;
        }
        platform::RECT const source{write.source.x, write.source.y, write.source.x + write.source.width,
                          write.source.y + write.source.height};
        // Fills the picture part of the lock; the padding below reads the pixels just written
        // here.
        ConvertLevel(t, locked.pBits, locked.Pitch, face, 0, source);
        auto* bits = static_cast<std::uint8_t*>(locked.pBits);
        int const bytes = t.format->bytesPerPixel;
        int const width = write.texture.width;
        int const height = write.texture.height;
        // Must come before the row, which copies the corner texel this loop makes.
        if (extraColumn) {
            for (int y = 0; y < height; ++y) {
                std::uint8_t* row = bits + static_cast<std::ptrdiff_t>(y) * locked.Pitch;
                std::memcpy(row + width * bytes, row + (width - 1) * bytes, static_cast<std::size_t>(bytes));
            }
        }
        if (extraRow) {
            std::uint8_t* row = bits + static_cast<std::ptrdiff_t>(height) * locked.Pitch;
            // Copies the last picture row within the locked memory, with the extra column when
            // there is one.
            std::memcpy(row, row - locked.Pitch, static_cast<std::size_t>((width + (extraColumn ? 1 : 0)) * bytes));
        }
        target.Unlock(face, 0);
    }
    return 0;
}

// Returns 0 with the level locked, or logs and returns -1 with nothing to unlock.
int LockLevel(TEXTURE_TARGET const& target, int face, int level, D3DLOCKED_RECT* locked, platform::RECT const* rect)
{
    if (FAILED(target.Lock(face, level, locked, rect, DWORD{0}))) {
        WriteLog(target.cube ? "キューブマップミップマップテクスチャのロックに失敗しました\n"
                             : "ミップマップテクスチャのロックに失敗しました\n");
        return -1;
    }
    return 0;
}

// The chain made here: level 0 converted, each further level the one above
// halved by 2 x 2 averaging, written into the rectangle shifted down a level.
int BuildMipChain(TRANSFER const& t, TEXTURE_TARGET const& target, DIVISION_WRITE const& write)
{
    int bufferWidth = 1;
    int bufferHeight = 1;
    // The work size is rounded up to powers of two so that each halving is exact: 100 x 60 becomes
    // 128 x 64.
    while (bufferWidth < write.texture.width) {
        bufferWidth *= 2;
    }
    while (bufferHeight < write.texture.height) {
        bufferHeight *= 2;
    }
    int const bytes = t.format->bytesPerPixel;
    int const pitch = bufferWidth * bytes;
    std::int64_t const size = static_cast<std::int64_t>(pitch) * bufferHeight;
    // The allocator takes an int, so a larger size is treated as a failed allocation. Two buffers
    // are enough, as a level needs just the one above it.
    void* buffers[2] = {size <= 0x7FFFFFFF ? OV_CALLOC(static_cast<int>(size)) : nullptr,
                        size <= 0x7FFFFFFF ? OV_CALLOC(static_cast<int>(size)) : nullptr};
    int result = 0;
    if (buffers[0] == nullptr || buffers[1] == nullptr) {
        WriteLog("テクスチャへ転送する画像を一時的に格納するメモリ領域の確保に失敗しました\n");
        result = -1;
    }
    platform::RECT const source{write.source.x, write.source.y, write.source.x + write.source.width,
                      write.source.y + write.source.height};
    for (int face = 0; face < t.faces && result == 0; ++face) {
        // The previous face left its levels here. Pixels outside the source must be zero, since
        // the averaging takes them in along the right and lower edge.
        std::memset(buffers[0], 0, static_cast<std::size_t>(size));
        ConvertLevel(t, buffers[0], pitch, face, 0, source);
        int width = bufferWidth;
        int height = bufferHeight;
        for (int level = 0; level < t.store->mipLevels && result == 0; ++level) {
            // Even levels use buffer 0 and odd ones buffer 1, so the level above stays intact
            // while this one is made.
            void* current = buffers[level & 1];
            if (level > 0) {
                void const* above = buffers[(level - 1) & 1];
                // Width and height are still those of the level above, and are halved after the
                // call.
                HalfScaleBlit(t.format, current, pitch, above, pitch, 0, 0, 0, 0, width, height);
                width = width > 1 ? width / 2 : 1;
                height = height > 1 ? height / 2 : 1;
            }
            // A write at 8 that is 100 wide covers 1 to 13 on level 3, which is 12 texels and fits
            // the 16 the buffer holds there.
            platform::RECT rect{write.texture.x >> level, write.texture.y >> level,
                      (write.texture.x + write.texture.width) >> level,
                      (write.texture.y + write.texture.height) >> level};
            // Narrow pieces vanish when shifted: 8 to 9 becomes 4 to 4 on level 1. At least one
            // texel is written so that the level is not left out.
            rect.right = rect.right <= rect.left ? rect.left + 1 : rect.right;
            rect.bottom = rect.bottom <= rect.top ? rect.top + 1 : rect.bottom;
            D3DLOCKED_RECT locked{};
            if (LockLevel(target, face, level, &locked, &rect) != 0) {
                // The result ends both loops, and the buffers are still freed below.
                result = -1;
                break;
            }
            CopyRows(locked.pBits, locked.Pitch, current, pitch, static_cast<int>(rect.right - rect.left) * bytes,
                     static_cast<int>(rect.bottom - rect.top));
            target.Unlock(face, level);
        }
    }
    // Tested singly because one allocation may have succeeded while the other failed.
    if (buffers[0] != nullptr) {
        OV_FREE(buffers[0]);
    }
    if (buffers[1] != nullptr) {
        OV_FREE(buffers[1]);
    }
    return result;
}

// Every mip level of every face.
int TransferImageToGraphLevel(TRANSFER const& t, TEXTURE_TARGET const& target, DIVISION_WRITE const& write)
{
    GRAPH_TEXTURE_DIVISION const& division = *write.division;
    bool const whole = write.texture.x == 0 && write.texture.y == 0 &&
                       write.texture.width == division.textureWidth && write.texture.height == division.textureHeight;
    // When the image has fewer levels than the store, the whole chain is made from its level 0,
    // and the levels it does bring are not used.
    bool const enoughLevels = t.image->mipCount >= t.store->mipLevels;
    if (t.textureKind != 0 && !(whole && enoughLevels && t.image->format.kind == t.textureKind)) {
        WriteLog(DxtRefusal);
        return 0;
    }
    if (!enoughLevels) {
        return BuildMipChain(t, target, write);
    }
    // The image brings its own chain: each level converted (or, for blocks,
    // copied) with the lock's pitch.
    for (int face = 0; face < t.faces; ++face) {
        int width = division.textureWidth;
        int height = division.textureHeight;
        for (int level = 0; level < t.store->mipLevels; ++level) {
            BASE_IMAGE const image = ImageLevel(*t.image, face, level);
            D3DLOCKED_RECT locked{};
            if (LockLevel(target, face, level, &locked, nullptr) != 0) {
                return -1;
            }
            if (t.textureKind != 0) {
                CopyBlocks(locked.pBits, locked.Pitch, image, width, height);
            } else {
                // Clipped to the smaller of texture and image on this level, so an image 100 wide
                // in a texture 128 wide is read up to 100.
                platform::RECT const source{0, 0, width < image.width ? width : image.width,
                                  height < image.height ? height : image.height};
                ConvertLevel(t, locked.pBits, locked.Pitch, face, level, source);
            }
            target.Unlock(face, level);
            // Follows the size of the texture's levels, which stops at 1 on each side.
            width = width > 1 ? width / 2 : 1;
            height = height > 1 ? height / 2 : 1;
        }
    }
    return 0;
}

// Loads into the store's memory image, clipped on the right and below. Returns -1 when nothing is
// left after clipping or when the load fails.
int TransferToMemImg(GRAPH_RECORD* record, BASE_IMAGE const* image, BASE_IMAGE const* alpha, platform::RECT const& source,
                     int destX, int destY, int colorKey, int storeCoordinates)
{
    GRAPH_ORIG* store = record->store;
    int width = source.right - source.left;
    int height = source.bottom - source.top;
    // The limits match the coordinate system of the destination: the whole store, or the part of
    // it the handle shows.
    int const limitWidth = storeCoordinates != 0 ? store->width : record->width;
    int const limitHeight = storeCoordinates != 0 ? store->height : record->height;
    width = destX + width > limitWidth ? limitWidth - destX : width;
    height = destY + height > limitHeight ? limitHeight - destY : height;
    if (width <= 0 || height <= 0) {
        return -1;
    }
    // The shift to store coordinates comes after clipping, because the limits above are relative
    // to the handle.
    if (storeCoordinates == 0) {
        destX += record->storeX;
        destY += record->storeY;
    }
    if (LoadBaseImageIntoMemImg(image, alpha, store->memImg, source.left, source.top, width, height, destX, destY,
                                colorKey) < 0) {
        return -1;
    }
    // A palette image keys the first entry that holds the transparent colour.
    MEMIMG_BASE* base = store->memImg->base;
    if (store->key.bytes[KEY_PALETTE] != 0 && base != nullptr && base->paletteFlag != 0 && base->palette != nullptr) {
        auto const color = static_cast<std::uint32_t>(store->transparentColor);
        bool const words = base->colorType == MEMIMG_COLOR_RGB565;
        // Packs the colour as 5, 6 and 5 bits when the palette holds 16-bit entries: 0xFF00FF
        // becomes 0xF81F. For 32-bit entries the top byte is masked off on both sides.
        std::uint32_t const packed =
            words ? ((color >> 8 & 0xF800) | (color >> 5 & 0x07E0) | (color >> 3 & 0x001F)) : color & 0xFFFFFF;
        // Entry 0 stays the key when no palette entry matches.
        base->transparentColor = 0;
        for (int i = 0; i < 256; ++i) {
            std::uint32_t entry = 0;
            // The entry starts at zero, so a 2-byte read leaves no stray upper bytes.
            std::memcpy(&entry, static_cast<std::uint8_t const*>(base->palette) + i * (words ? 2 : 4), words ? 2 : 4);
            if ((words ? entry & 0xFFFF : entry & 0xFFFFFF) == packed) {
                base->transparentColor = static_cast<std::uint32_t>(i);
                break;
            }
        }
    }
    return 0;
}

// The source of a draw-target transfer, one system-memory surface a face.
struct TARGET_SOURCE {
    IDirect3DSurface9* surfaces[6];
};

// Converts the source rectangle once for each face, placed at the origin of its surface. On
// failure the surfaces made so far stay in the output, and the caller releases them.
int FillTargetSource(TRANSFER const& t, platform::RECT const& source, D3DFORMAT format, int async, TARGET_SOURCE* out)
{
    auto const width = static_cast<UINT>(source.right - source.left);
    auto const height = static_cast<UINT>(source.bottom - source.top);
    for (int face = 0; face < t.faces; ++face) {
        // UpdateSurface copies from system memory to the default pool and does not convert, so the
        // surface takes the format of the target texture.
        if (FAILED(CreateOffscreenPlainSurfaceMarshalled(width, height, format, D3DPOOL_SYSTEMMEM, &out->surfaces[face],
                                                         nullptr, async))) {
            WriteLog("画像転送用のシステムメモリテクスチャの作成に失敗しました\n");
            return -1;
        }
        D3DLOCKED_RECT locked{};
        if (FAILED(LockSurfaceMarshalled(out->surfaces[face], &locked, nullptr, D3DLOCK_DISCARD, async))) {
            return -1;
        }
        ConvertLevel(t, locked.pBits, locked.Pitch, face, 0, source);
        UnlockSurfaceMarshalled(out->surfaces[face], async);
    }
    return 0;
}

// Copies of block-compressed images decoded for a store that cannot take their blocks.
struct DECODED {
    // The copies are released when TransferImageToGraph returns, whichever way it leaves. The
    // flags tell a decoded copy from one that was not made or failed half way.
    BASE_IMAGE image{};
    BASE_IMAGE alpha{};
    bool imageDecoded = false;
    bool alphaDecoded = false;

    ~DECODED()
    {
        if (imageDecoded) {
            ReleaseBaseImage(&image);
        }
        if (alphaDecoded) {
            ReleaseBaseImage(&alpha);
        }
    }
};

// A decoded 32-bit copy of a block-compressed image (its level 0 of every face).
int DecodeCopy(BASE_IMAGE const* source, BASE_IMAGE* out)
{
    *out = *source;
    // One data size for each face, six for a cube. A size the int allocator cannot take fails like
    // a lack of memory.
    std::int64_t const bytes = GetBaseImageDataSize(source) * (source->faceCount == 6 ? 6 : 1);
    out->pixels = bytes > 0 && bytes <= 0x7FFFFFFF ? OV_ALLOC(static_cast<int>(bytes)) : nullptr;
    if (out->pixels == nullptr) {
        return -1;
    }
    std::memcpy(out->pixels, source->pixels, static_cast<std::size_t>(bytes));
    // Just one level goes on from here, so a store with mip levels gets its chain from
    // BuildMipChain.
    out->mipCount = 1;
    if (DecodeBlockCompressedBaseImage(out) != 0) {
        // The caller leaves its flag unset on failure, so the memory has to be freed here.
        OV_FREE(out->pixels);
        out->pixels = nullptr;
        return -1;
    }
    return 0;
}

// A staging texture for the division. While every one that may be lent is
// lent out, the holders are load jobs that give theirs back soon: the main
// thread keeps serving them (and the window) and fails when the program ends;
// a worker sleeps and asks again.
int WaitForTransferTexture(GRAPH_ORIG const* store, int async, GRAPH_TEXTURE_DIVISION const* division)
{
    for (;;) {
        int const entry = AcquireDivisionTransferTexture(store, async, division);
        // A slot or a real failure goes straight back; only the answer that none is free is asked
        // again.
        if (entry != TRANSFER_TEXTURE_NONE_FREE) {
            return entry;
        }
        if (async == 0) {
            // Giving a slot back is itself a main-thread request, so a main thread that just slept
            // here would block the workers it is waiting for.
            RunMainThreadRequests();
            if (PumpMessagesUnlocked() != 0) {
                return -1;
            }
        }
        SleepMs(1);
    }
}

}  // namespace

// Copies sourceRect of the image to destX, destY of the graph. The destination is in the handle's
// own coordinates, or in those of its whole store when storeCoordinates is set. Returns 0 on
// success and for an empty rectangle, and -1 on failure; pieces written before a failure stay
// written.
int TransferImageToGraph(BASE_IMAGE const* image, RESOURCE_HANDLE handle, platform::RECT const* sourceRect, int destX, int destY,
                         BASE_IMAGE const* alpha, int blend, int colorKey, int storeCoordinates, int async)
{
    if (IsGraphicsInitialised() == 0) {
        return -1;
    }
    GRAPH_RECORD* record = GetGraphRecord(handle, async);
    if (record == nullptr || record->store == nullptr || image == nullptr || sourceRect == nullptr) {
        return -1;
    }
    // Queued quads may use this graph and must be drawn with the pixels it has now.
    FlushVertexBatch();
    int const width = sourceRect->right - sourceRect->left;
    int const height = sourceRect->bottom - sourceRect->top;
    if (width < 1 || height < 1) {
        return 0;
    }
    GRAPH_ORIG* store = record->store;
    bool const cube = store->key.bytes[KEY_CUBE] != 0;
    // A cube store takes an image of six faces and a plain store refuses one, since the writers
    // loop over the store's face count.
    if (cube != (image->faceCount == 6)) {
        return -1;
    }
    bool const texture = store->key.bytes[KEY_TEXTURE] != 0;
    D3DFORMAT const textureFormat = texture ? D3D9.textureFormats[store->formatIndex] : D3DFORMAT{};
    int const textureKind = texture ? DxtKindOf(textureFormat) : 0;

    // Blocks the store cannot hold are decoded into 32-bit copies.
    DECODED decoded;
    // Holds the addresses of the parameters themselves, so a decoded copy takes the place of the
    // image or the alpha image for the rest of the function. The decoded object must therefore
    // outlive the transfer.
    for (auto [source, copy, done] : {std::tuple{&image, &decoded.image, &decoded.imageDecoded},
                                      std::tuple{&alpha, &decoded.alpha, &decoded.alphaDecoded}}) {
        BASE_IMAGE const* original = *source;
        // Blocks stay as they are when the texture has the same kind, so that they can be copied
        // without loss.
        if (original == nullptr || original->format.kind == 0 || (texture && original->format.kind == textureKind)) {
            continue;
        }
        if (DecodeCopy(original, copy) != 0) {
            WriteLog("標準イメージ用のメモリ確保に失敗しました\n");
            return -1;
        }
        *done = true;
        *source = copy;
    }

    // Comes before the device test, because a memory image can be filled without a device.
    if (!texture) {
        return TransferToMemImg(record, image, alpha, *sourceRect, destX, destY, colorKey, storeCoordinates);
    }
    if (IsDeviceCreated() == 0) {
        return -1;
    }
    TRANSFER t{};
    t.image = image;
    t.alpha = alpha;
    t.store = store;
    t.textureKind = textureKind;
    t.faces = cube ? 6 : 1;
    t.blend = blend;
    if (textureKind == 0) {
        // Block textures keep a null format, which the block writers do not read.
        t.format = PlainFormatOf(textureFormat);
        if (t.format == nullptr) {
            return -1;
        }
    }
    // The colour key takes effect through the texture's alpha channel, so it is dropped when there
    // is none, or when an alpha image supplies the alpha.
    t.colorKey = t.format != nullptr && t.format->alphaWidth != 0 && alpha == nullptr ? colorKey : 0;
    bool const drawTarget = store->key.bytes[KEY_DRAW_TARGET] != 0;

    TARGET_SOURCE targetSource{};
    // Also handles a source that is empty or half made, as unused slots are null.
    auto releaseTargetSource = [&] {
        for (auto*& surface : targetSource.surfaces) {
            ReleaseInterfaceMarshalled(surface, async);
        }
    };
    // The format is tested first because filling the source converts into it; a block-compressed
    // target fails here.
    if (drawTarget && (t.format == nullptr || FillTargetSource(t, *sourceRect, textureFormat, async, &targetSource) != 0)) {
        releaseTargetSource();
        return -1;
    }

    AREA const dest{destX, destY, width, height};
    // Store coordinates walk the textures of the whole store. Handle coordinates walk the handle's
    // own pieces, which may cover just part of those textures.
    int const count = storeCoordinates != 0 ? store->divisionCount : record->divisionCount;
    int result = 0;
    for (int i = 0; i < count && result == 0; ++i) {
        DIVISION_WRITE write{};
        AREA overlap{};
        if (storeCoordinates != 0) {
            GRAPH_TEXTURE_DIVISION& division = store->divisions[i];
            if (!Intersect(AREA{division.x, division.y, division.usedWidth, division.usedHeight}, dest, &overlap)) {
                continue;
            }
            write.division = &division;
            write.texture = AREA{overlap.x - division.x, overlap.y - division.y, overlap.width, overlap.height};
        } else {
            GRAPH_DRAW_DIVISION const& piece = record->divisions[i];
            if (!Intersect(AREA{piece.destX, piece.destY, piece.width, piece.height}, dest, &overlap)) {
                continue;
            }
            write.division = piece.textureDivision;
            // From graph to texture coordinates: a piece at 256 that starts at texel 8 puts graph
            // column 300 at 300 - 256 + 8 = 52.
            write.texture = AREA{overlap.x - piece.destX + piece.sourceX, overlap.y - piece.destY + piece.sourceY,
                                 overlap.width, overlap.height};
        }
        // From graph to image coordinates: with destX 100 and a source left of 20, graph column
        // 300 comes from image column 220.
        write.source = AREA{overlap.x - destX + sourceRect->left, overlap.y - destY + sourceRect->top, overlap.width,
                            overlap.height};
        GRAPH_TEXTURE_DIVISION& division = *write.division;

        if (drawTarget) {
            // The system-memory surfaces hold the source rectangle from their origin.
            platform::RECT const from{overlap.x - destX, overlap.y - destY, overlap.x - destX + overlap.width,
                            overlap.y - destY + overlap.height};
            POINT const at{write.texture.x, write.texture.y};
            for (int face = 0; face < t.faces; ++face) {
                if (FAILED(UpdateSurfaceMarshalled(targetSource.surfaces[face], &from, division.surfaces[face], &at,
                                                   async)) &&
                    storeCoordinates == 0) {
                    WriteLog("描画可能テクスチャへの画像の転送に失敗しました\n");
                    result = -1;
                    // Leaves the loop over the faces; the result then ends the loop over the
                    // divisions.
                    break;
                }
                if (storeCoordinates != 0 && division.multiSampleSurface != nullptr) {
                    UpdateSurfaceMarshalled(targetSource.surfaces[face], &from, division.multiSampleSurface, &at, async);
                }
            }
            // The surfaces are the destination themselves, so no texture is locked for a draw
            // target.
            continue;
        }

        // Runs the writer that fits the store's level count on the given texture, be it the
        // division's own or a staging one, which has the same size and levels.
        auto write_ = [&](IDirect3DBaseTexture9* into) {
            TEXTURE_TARGET const target{into, cube, async};
            return store->mipLevels <= 1 ? TransferImageToGraphTextures(t, target, write)
                                         : TransferImageToGraphLevel(t, target, write);
        };
        // Managed textures can be locked, so the pixels go straight in.
        if (store->key.bytes[KEY_MANAGED] != 0) {
            result = write_(division.texture);
            continue;
        }
        // Default-pool textures cannot be locked: write a staging texture and
        // copy it over. One that cannot be made fails the transfer.
        int const entry = WaitForTransferTexture(store, async, write.division);
        if (entry < 0) {
            result = -1;
            break;
        }
        // The pointer stays good while the slot is lent, since eviction and trimming pass over
        // entries in use.
        IDirect3DBaseTexture9* staging = TransferTextures.entries[entry].texture;
        result = write_(staging);
        // Skipped when the write failed, so a half-written staging texture does not reach the
        // graph.
        if (result == 0 && FAILED(UpdateTextureMarshalled(staging, division.texture, async))) {
            result = -1;
        }
        // Reached after a failed write or copy as well; a slot kept back would leave later
        // transfers waiting for it.
        ReleaseTransferTextureSlot(entry, async);
    }
    releaseTargetSource();
    return result;
}

// Sets up the graph behind the handle to suit the image: size, faces, alpha, palette, block kind
// and levels. No pixels are copied here. An alpha image must have the size of the colour image.
int CreateGraphFromGraphImage(GRAPH_CREATE_PARAM* param, RESOURCE_HANDLE handle, BASE_IMAGE const* image,
                              BASE_IMAGE const* alpha, int, int async)
{
    if (IsGraphicsInitialised() == 0 || image == nullptr ||
        (alpha != nullptr && (alpha->width != image->width || alpha->height != image->height))) {
        return -1;
    }
    // A load job skips this wait, which is for direct calls in a program that pauses while
    // inactive.
    if (async == 0 && IsAlwaysRun() == 0) {
        WaitWhileInactive();
    }
    param->cubeMap = image->faceCount == 6 ? 1 : 0;
    int const hasAlpha = image->format.alphaWidth != 0 || alpha != nullptr ? 1 : 0;
    // One byte a pixel is taken as palette indices, unless the image has alpha bits or comes with
    // an alpha image.
    int const palette = image->format.bytesPerPixel == 1 && hasAlpha == 0 ? 1 : 0;
    // An image that states no level count passes -1 instead of 0.
    return SetupGraphFromImage(param, handle, image->width, image->height, 0, hasAlpha, palette, image->format.kind,
                               image->mipCount != 0 ? image->mipCount : -1, async);
}

// Fills the whole graph from the part of the image that starts at sourceX, sourceY and has the
// size of the handle.
int CreateGraphFromBitmapCore(BASE_IMAGE const* image, BASE_IMAGE const* alpha, int sourceX, int sourceY,
                              RESOURCE_HANDLE handle, int colorKey, int async)
{
    GRAPH_RECORD* record = GetGraphRecord(handle, async);
    if (record == nullptr || record->store == nullptr) {
        return -1;
    }
    // The image position of the graph's pixel (0, 0), kept in the record before the transfer
    // starts.
    record->restoreX = sourceX;
    record->restoreY = sourceY;
    platform::RECT const source{sourceX, sourceY, sourceX + record->width, sourceY + record->height};
    return TransferImageToGraph(image, handle, &source, 0, 0, alpha, record->store->key.bytes[KEY_BLEND_GRAPH], colorKey, 0,
                                async);
}

// Copies a rectangle of the image to a place in the graph, on the main thread, in handle
// coordinates and with the colour key on.
int FillGraphFromImages(BASE_IMAGE const* image, BASE_IMAGE const* alpha, platform::RECT const* sourceRect, int destX, int destY,
                        RESOURCE_HANDLE handle)
{
    GRAPH_RECORD* record = GetGraphRecord(handle, 0);
    if (record == nullptr || record->store == nullptr || sourceRect == nullptr) {
        return -1;
    }
    // Again the image position of graph pixel (0, 0), which may be negative: a left of 20 copied
    // to 100 gives -80, and graph column 100 then maps back to image column 20.
    record->restoreX = sourceRect->left - destX;
    record->restoreY = sourceRect->top - destY;
    return TransferImageToGraph(image, handle, sourceRect, destX, destY, alpha, record->store->key.bytes[KEY_BLEND_GRAPH],
                                1, 0, 0);
}

}  // namespace ovkit
