// Graph handles and records: the store a graph shows, its cut into textures,
// the draw pieces of each graph, derived graphs, the queries and the delete.
#include "OvGraphicsGraph.h"

#include <cstring>

#include "OvGraphicsCore.h"
#include "OvGraphicsDevice.h"
#include "OvGraphicsMarshal.h"
#include "OvGraphicsSettings.h"
#include "OvGraphicsState.h"
#include "OvLog.h"
#include "OvMemory.h"

using namespace platform;

namespace ovkit {

namespace {

// Pieces one side of a store may be cut into.
constexpr int MAX_SIDE_PIECES = 256;

// Both conditions must hold at the moment of the call. BuildGraphFormatKey asks once per store and
// keeps the answer in KEY_TEXTURE.
int UsesDirect3D() { return D3D9.hardwareMode != 0 && IsDeviceCreated() != 0 ? 1 : 0; }

int DeviceSquareOnly() { return (D3D9.caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) != 0 ? 1 : 0; }

// Goes by the key written when the store was made, not by the present state of the device. It
// decides which member of the mipLevels/memImg union is valid.
bool IsTextureStore(GRAPH_ORIG const* store) { return store->key.bytes[KEY_TEXTURE] != 0; }

// Records the piece sizes of both sides, swapping squares in for non-square
// pieces when the device takes only square textures.
struct DIVISION_PLAN {
    int count;
    GRAPH_TEXTURE_DIVISION* pieces;  // TrackedAlloc
};

// Cuts both sides separately and crosses the results into a grid of textures. On 0 the caller owns
// plan->pieces and must free it; on -1 the plan is left as it was.
int PlanDivisions(GRAPH_CREATE_PARAM const* param, GRAPH_FORMAT_KEY const* key, int width, int height,
                  DIVISION_PLAN* plan)
{
    int widths[MAX_SIDE_PIECES];
    int heights[MAX_SIDE_PIECES];
    // Draw targets may keep their exact size in one piece; other textures go through the
    // power-of-two cut.
    int const exact = key->bytes[KEY_DRAW_TARGET];
    int const across = ComputeTextureSize(param->maxTextureSize, width, widths, MAX_SIDE_PIECES, exact);
    int const down = ComputeTextureSize(param->maxTextureSize, height, heights, MAX_SIDE_PIECES, exact);
    if (across <= 0 || down <= 0) {
        return -1;
    }
    // The total has to be known before the allocation, so the extra squares are counted here by
    // the same longer / shorter rule that places them below. A 64x16 piece needs four 16x16
    // squares: one in its grid slot and three extras.
    int count = across * down;
    int const square = DeviceSquareOnly();
    if (square != 0) {
        for (int row = 0; row < down; ++row) {
            for (int column = 0; column < across; ++column) {
                int const longer = widths[column] > heights[row] ? widths[column] : heights[row];
                int const shorter = widths[column] < heights[row] ? widths[column] : heights[row];
                count += longer / shorter - 1;
            }
        }
    }
    auto* pieces = static_cast<GRAPH_TEXTURE_DIVISION*>(OV_ALLOC(static_cast<int>(sizeof(GRAPH_TEXTURE_DIVISION)) * count));
    if (pieces == nullptr) {
        return -1;
    }
    std::memset(pieces, 0, sizeof(GRAPH_TEXTURE_DIVISION) * static_cast<std::size_t>(count));
    // Extras go behind the grid, so pieces[row * across + column] stays the slot of each grid
    // cell.
    int appended = across * down;
    int y = 0;
    for (int row = 0; row < down; ++row) {
        int x = 0;
        for (int column = 0; column < across; ++column) {
            GRAPH_TEXTURE_DIVISION& piece = pieces[row * across + column];
            int const w = widths[column];
            int const h = heights[row];
            piece.x = x;
            piece.y = y;
            piece.textureWidth = w;
            piece.textureHeight = h;
            if (square != 0 && w != h) {
                int const shorter = w < h ? w : h;
                piece.textureWidth = shorter;
                piece.textureHeight = shorter;
                // Starts at 1 because the grid slot itself holds the first square. For 64x16 at x
                // 0 the extras land at x 16, 32 and 48, all at the same y.
                for (int k = 1; k < (w > h ? w : h) / shorter; ++k) {
                    GRAPH_TEXTURE_DIVISION& extra = pieces[appended++];
                    extra.x = w > h ? x + k * shorter : x;
                    extra.y = w > h ? y : y + k * shorter;
                    extra.textureWidth = shorter;
                    extra.textureHeight = shorter;
                }
            }
            x += w;
        }
        y += heights[row];
    }
    // Textures are often larger than the image, so the part holding real pixels is kept apart: 300
    // pixels in a 512 texture give usedWidth 300. A square that starts beyond the image edge gets
    // a used size of zero or less, and Overlaps then keeps it out of the draw pieces.
    for (int i = 0; i < count; ++i) {
        GRAPH_TEXTURE_DIVISION& piece = pieces[i];
        piece.usedWidth = width - piece.x < piece.textureWidth ? width - piece.x : piece.textureWidth;
        piece.usedHeight = height - piece.y < piece.textureHeight ? height - piece.y : piece.textureHeight;
    }
    plan->count = count;
    plan->pieces = pieces;
    return 0;
}

// One side of a draw piece: where it lands in the graph, where it starts in its
// texture and how long it is.
void ClipPieceSide(int divisionStart, int divisionUsed, int graphStart, int graphSize, int* dest, int* source,
                   int* length)
{
    // Expects the two ranges to overlap. With a graph at 200 of size 100, the division 0 to 256
    // gives dest 0, source 200, length 56, and the division from 256 with 44 used gives dest 56,
    // source 0, length 44. Together they cover the 100 pixels without gap or overlap.
    int const divisionEnd = divisionStart + divisionUsed;
    int const graphEnd = graphStart + graphSize;
    if (divisionStart > graphStart) {
        *dest = divisionStart - graphStart;
        *source = 0;
        *length = (divisionEnd < graphEnd ? divisionEnd : graphEnd) - divisionStart;
    } else {
        *dest = 0;
        *source = graphStart - divisionStart;
        int const length2 = divisionEnd - graphStart;
        *length = length2 < graphSize ? length2 : graphSize;
    }
}

// Ranges are half open, so ones that merely touch do not overlap: a graph starting at 256 takes
// nothing from a division covering 0 to 256.
bool Overlaps(int start, int length, int otherStart, int otherLength)
{
    return start < otherStart + otherLength && otherStart < start + length;
}

// Needs the clipped rectangle and textureDivision already set in the piece. Positions are relative
// to the graph's top-left corner, not to the store.
void FillPieceCorners(GRAPH_DRAW_DIVISION* piece, int graphWidth, int graphHeight)
{
    GRAPH_TEXTURE_DIVISION const* texture = piece->textureDivision;
    auto const left = static_cast<float>(piece->destX);
    auto const right = static_cast<float>(piece->destX + piece->width);
    auto const top = static_cast<float>(piece->destY);
    auto const bottom = static_cast<float>(piece->destY + piece->height);
    // Texture coordinates divide by the full texture size, not by the used part: 300 used pixels
    // in a 512 texture end at u of about 0.586.
    float const uLeft = static_cast<float>(piece->sourceX) / static_cast<float>(texture->textureWidth);
    float const uRight = static_cast<float>(piece->sourceX + piece->width) / static_cast<float>(texture->textureWidth);
    float const vTop = static_cast<float>(piece->sourceY) / static_cast<float>(texture->textureHeight);
    float const vBottom = static_cast<float>(piece->sourceY + piece->height) / static_cast<float>(texture->textureHeight);
    piece->corners[0] = {left, top, uLeft, vTop};
    piece->corners[1] = {right, top, uRight, vTop};
    piece->corners[2] = {left, bottom, uLeft, vBottom};
    piece->corners[3] = {right, bottom, uRight, vBottom};
    // The diagonal belongs to the whole graph, so all pieces are judged against the same line. For
    // an uncut 100x50 graph the slope is 0.5 and the corners give 1, 1, 1, 0: only bottom-right
    // lies below it. A width of zero would divide by zero here.
    double const slope = static_cast<double>(graphHeight) / static_cast<double>(graphWidth);
    for (int i = 0; i < 4; ++i) {
        double const x = piece->corners[i].x;
        double const y = piece->corners[i].y;
        piece->cornerSides[i] = y <= static_cast<double>(graphHeight) - x * slope ? 1 : 0;
    }
}

// The store's reference goes; the last one frees textures or memory image.
void ReleaseStoreReference(GRAPH_ORIG* store)
{
    store->referenceCount -= 1;
    if (store->referenceCount > 0) {
        return;
    }
    // The kind must be tested before memImg is read: the pointer shares a union with mipLevels, so
    // in a texture store it would be a level count taken for an address. A memory store can still
    // have a null image when its set-up failed early.
    if (IsTextureStore(store)) {
        ReleaseGraphOrigTextures(store);
    } else if (store->memImg != nullptr) {
        ReleaseMemImg(store->memImg);
        OV_FREE(store->memImg);
    }
    OV_FREE(store);
}

// A failed set-up deletes the handle, except in a load job: the job still
// counts a pending load on it, and a delete now would wait for the job itself.
// The job deletes it once it has given its count back.
int FailSetup(RESOURCE_HANDLE handle, int async)
{
    if (async == 0) {
        DeleteHandle(handle);
    }
    return -1;
}

}  // namespace

// ---------------------------------------------------------------- handles

int InitGraphRecord(HANDLE_HEADER* header)
{
    // -1 marks a graph without a movie; TerminateGraphRecord closes any other value as a handle.
    reinterpret_cast<GRAPH_RECORD*>(header)->movie = -1;
    return 0;
}

// Undoes whatever part of the set-up took place. A graph whose set-up failed early may have no
// store, and one that shares its store only gives back its own reference.
int TerminateGraphRecord(HANDLE_HEADER* header)
{
    auto* record = reinterpret_cast<GRAPH_RECORD*>(header);
    if (record->movie != -1) {
        CloseResourceHandle(record->movie);
        record->movie = -1;
    }
    // A graph that is the draw target gives the target back to the front screen.
    if (GraphicsBase.drawTarget == record->header.handle) {
        SelectDrawTarget(DRAW_SCREEN_FRONT);
    }
    if (record->store != nullptr) {
        // The soft image is a view into the store's memory image, so it is released before the
        // store reference, which may free that image.
        if (!IsTextureStore(record->store)) {
            ReleaseMemImg(&record->softImage);
        }
        ReleaseStoreReference(record->store);
        record->store = nullptr;
    }
    // Restore data goes with the graph even when a load was still pending on it.
    ReleaseRestoreData(record);
    // The pointer belongs to whoever called SetGraphLostFlag, so that int has to stay alive until
    // the graph is deleted or the flag is detached.
    if (record->lostFlag != nullptr) {
        *record->lostFlag = 1;
    }
    return 0;
}

// The new graph has no store yet; SetupGraphFromImage or DeriveGraphRecord gives it one. Functions
// that need pixels therefore check for a null store as well as a null record.
RESOURCE_HANDLE AddGraphHandle() { return NewHandle(HANDLE_TYPE_GRAPH, -1); }

GRAPH_RECORD* GetGraphRecord(RESOURCE_HANDLE handle, int allowLoading)
{
    // Lets handle queries fail quietly before the graph table is set up.
    if (HandleTables[HANDLE_TYPE_GRAPH].initialised == 0) {
        return nullptr;
    }
    // The flag is turned round on the way down: allowLoading 0 asks for the check that refuses a
    // graph still being loaded.
    return GetRecordOf<GRAPH_RECORD>(handle, HANDLE_TYPE_GRAPH, allowLoading == 0);
}

int IsGraphHandleValid(RESOURCE_HANDLE handle) { return GetGraphRecord(handle, 0) != nullptr ? 1 : 0; }

// Decided by the multisample byte, not by KEY_DRAW_TARGET: a draw-target graph made with
// multisample type 0 gives 0 here.
int IsGraphRenderTarget(RESOURCE_HANDLE handle)
{
    GRAPH_RECORD const* record = GetGraphRecord(handle, 0);
    return record != nullptr && record->store != nullptr && IsTextureStore(record->store) &&
                   record->store->key.bytes[KEY_MULTISAMPLE_TYPE] != 0
               ? 1
               : 0;
}

int QueryGraphSize(RESOURCE_HANDLE handle, int* width, int* height)
{
    // The two screen values are not graph handles and have no record, so their size comes from the
    // screen itself.
    if (handle == DRAW_SCREEN_BACK || handle == DRAW_SCREEN_FRONT) {
        return QueryScreenSize(width, height, nullptr);
    }
    // A graph still loading is accepted. Either output pointer may be null when only one side is
    // wanted.
    GRAPH_RECORD const* record = GetGraphRecord(handle, 1);
    if (record == nullptr) {
        return -1;
    }
    if (width != nullptr) {
        *width = record->width;
    }
    if (height != nullptr) {
        *height = record->height;
    }
    return 0;
}

// Gives the size of the first texture, not of the graph: a 300x200 graph in one 512x256 texture
// reports 512x256. For a store cut into several textures the others are not reflected. A memory
// image has no padding, so the graph's own size is given.
int QueryGraphTextureInfo(RESOURCE_HANDLE handle, int* width, int* height)
{
    GRAPH_RECORD const* record = GetGraphRecord(handle, 0);
    if (record == nullptr || record->store == nullptr) {
        return -1;
    }
    bool const texture = IsTextureStore(record->store);
    if (width != nullptr) {
        *width = texture ? record->store->divisions[0].textureWidth : record->width;
    }
    if (height != nullptr) {
        *height = texture ? record->store->divisions[0].textureHeight : record->height;
    }
    return 0;
}

void ReleaseRestoreData(GRAPH_RECORD* record)
{
    // Derived graphs share one counted block. Clearing the pointer after giving up the share makes
    // a second call harmless, so the count cannot drop twice for one graph.
    if (record->restoreData != nullptr) {
        record->restoreData->referenceCount -= 1;
        if (record->restoreData->referenceCount <= 0) {
            OV_FREE(record->restoreData);
        }
        record->restoreData = nullptr;
    }
}

// Lends the pointers without raising a reference count, so they are good only as long as the store
// lives. Only the first texture of a divided store is given.
int GetBlendGraphSource(RESOURCE_HANDLE handle, BLEND_GRAPH_SOURCE* out)
{
    GRAPH_RECORD const* record = GetGraphRecord(handle, 0);
    if (record == nullptr || record->store == nullptr) {
        return -1;
    }
    GRAPH_ORIG const* store = record->store;
    // Zeroed first, so exactly one of texture and memImg can be set and the caller can tell the
    // store kinds apart. With a null out the call only checks the handle.
    BLEND_GRAPH_SOURCE source{};
    if (IsTextureStore(store)) {
        GRAPH_TEXTURE_DIVISION const& first = store->divisions[0];
        source.texture = store->divisionCount > 0 ? first.texture : nullptr;
        source.textureWidth = first.textureWidth;
        source.textureHeight = first.textureHeight;
    } else {
        source.memImg = store->memImg;
    }
    if (out != nullptr) {
        *out = source;
    }
    return 0;
}

int SetGraphLostFlag(RESOURCE_HANDLE handle, int* flag)
{
    GRAPH_RECORD* record = GetGraphRecord(handle, 0);
    if (record == nullptr) {
        return -1;
    }
    // There is one flag per graph: a later call replaces the earlier pointer, and null detaches
    // it.
    record->lostFlag = flag;
    if (flag != nullptr) {
        *flag = 0;
    }
    return 0;
}

// ---------------------------------------------------------------- creation

GRAPH_CREATE_PARAM* InitGraphCreateParam(GRAPH_CREATE_PARAM* param, int colorBitDepth, int alpha, int useTransparentColor)
{
    *param = GRAPH_CREATE_PARAM{};
    // Magenta in 0x00RRGGBB order. It takes effect as a colour key only when useTransparentColor
    // is set or the store is a memory image.
    param->transparentColor = 0xFF00FF;
    param->colorBitDepth = colorBitDepth;
    param->useTransparentColor = useTransparentColor;
    param->alphaChannel = alpha;
    param->managedPool = 1;
    param->mipLevels = 1;
    param->lastWord = 1;
    return param;
}

GRAPH_CREATE_PARAM* InitGraphCreateParamScreen(GRAPH_CREATE_PARAM* param, int colorBitDepth, int alpha)
{
    *param = GRAPH_CREATE_PARAM{};
    param->transparentColor = 0xFF00FF;
    param->colorBitDepth = colorBitDepth;
    param->alphaChannel = alpha;
    param->drawScreen = 1;
    // Alpha is stored twice because BuildGraphFormatKey reads drawScreenAlpha, not alphaChannel,
    // once drawScreen is 1.
    param->drawScreenAlpha = alpha;
    param->mipLevels = 1;
    param->lastWord = 1;
    return param;
}

// Turns the options into the key that fixes how a store is made. Later blocks override bytes set
// by earlier ones, so their order matters: common values, draw screen or plain graph, then texture
// or memory image.
int BuildGraphFormatKey(GRAPH_CREATE_PARAM const* param, GRAPH_FORMAT_KEY* key, int width, int height, int alpha,
                        int palette, int blockKind, int mipLevels)
{
    std::uint8_t* k = key->bytes;
    std::memset(k, 0, GRAPH_FORMAT_KEY_SIZE);
    k[KEY_TEXTURE] = static_cast<std::uint8_t>(UsesDirect3D());
    k[KEY_MANAGED] = static_cast<std::uint8_t>(param->managedPool);
    k[KEY_BLOCK_KIND] = static_cast<std::uint8_t>(blockKind);
    k[KEY_CUBE] = static_cast<std::uint8_t>(param->cubeMap);
    // An explicit count from the caller wins; -1 leaves the choice to the creation options.
    if (mipLevels != -1) {
        k[KEY_MIP_LEVELS] = static_cast<std::uint8_t>(mipLevels);
    } else if (param->mipLevels == -1) {
        int levels = 1;
        // Counts levels down to 1x1, holding the shorter side at 1 while the longer one goes on
        // halving. 256x64 takes eight halvings and gives 9 levels.
        for (int w = width, h = height; w != 1 || h != 1; ++levels) {
            w = w / 2 < 1 ? 1 : w / 2;
            h = h / 2 < 1 ? 1 : h / 2;
        }
        k[KEY_MIP_LEVELS] = static_cast<std::uint8_t>(levels);
    } else {
        k[KEY_MIP_LEVELS] = static_cast<std::uint8_t>(param->mipLevels == 0 ? 1 : param->mipLevels);
    }
    // Draw screens drop the colour key, the blend role and any mip chain asked for above. The
    // managed flag is cleared too, since Direct3D 9 accepts render targets only in the default
    // pool.
    if (param->drawScreen == 1) {
        k[KEY_DRAW_TARGET] = 1;
        k[KEY_ALPHA] = static_cast<std::uint8_t>(param->drawScreenAlpha);
        k[KEY_COLOR_KEY] = 0;
        k[KEY_BLEND_GRAPH] = 0;
        k[KEY_MANAGED] = 0;
        k[KEY_MIP_LEVELS] = 1;
        k[KEY_MULTISAMPLE_TYPE] = static_cast<std::uint8_t>(param->multiSampleType);
        k[KEY_MULTISAMPLE_QUALITY] = static_cast<std::uint8_t>(param->multiSampleQuality);
    } else {
        k[KEY_ALPHA] = static_cast<std::uint8_t>(alpha);
        k[KEY_COLOR_KEY] = static_cast<std::uint8_t>(param->useTransparentColor);
        k[KEY_BLEND_GRAPH] = static_cast<std::uint8_t>(param->blendGraph);
    }
    if (k[KEY_TEXTURE] != 0) {
        // An explicit depth wins; otherwise alpha asks for 32 bits and the rest follow the screen.
        k[KEY_BIT_DEPTH] = static_cast<std::uint8_t>(param->colorBitDepth != 0 ? param->colorBitDepth
                                                     : alpha == 1                ? 32
                                                                                 : GetScreenColorBits());
        k[KEY_CHANNEL_COUNT] = 0;
        k[KEY_CHANNEL_BITS] = 0;
        k[KEY_FLOAT] = 0;
        k[KEY_MEMIMG] = 0;
        // A real alpha channel makes the colour key pointless, so a texture never carries both.
        if (k[KEY_ALPHA] != 0) {
            k[KEY_COLOR_KEY] = 0;
        }
        // Blend graphs have one fixed form, 32 bits with alpha, whatever depth was asked for. The
        // early return leaves the channel bytes at zero.
        if (k[KEY_BLEND_GRAPH] == 1) {
            k[KEY_DRAW_TARGET] = 0;
            k[KEY_COLOR_KEY] = 0;
            k[KEY_BIT_DEPTH] = 32;
            k[KEY_ALPHA] = 1;
            return 0;
        }
        if (param->drawScreen == 1) {
            k[KEY_CHANNEL_COUNT] = static_cast<std::uint8_t>(param->channelCount);
            k[KEY_CHANNEL_BITS] = static_cast<std::uint8_t>(param->channelBits);
            k[KEY_FLOAT] = static_cast<std::uint8_t>(param->floatChannels);
        }
        return 0;
    }
    // From here on the store is a memory image. Unlike the texture path, alpha does not raise the
    // depth: with automatic depth on a 16-bit screen an alpha graph gets 32 bits as a texture but
    // 16 here.
    k[KEY_BLOCK_KIND] = 0;
    k[KEY_MEMIMG] = 1;
    k[KEY_BIT_DEPTH] = static_cast<std::uint8_t>(param->colorBitDepth != 0 ? param->colorBitDepth : GetScreenColorBits());
    // These bytes describe textures only. Clearing the colour key loses nothing, because
    // CreateGraphStoreMemImg takes the transparent colour from the store.
    for (int byte : {KEY_CHANNEL_COUNT, KEY_CHANNEL_BITS, KEY_FLOAT, KEY_CUBE, KEY_MANAGED, KEY_MIP_LEVELS, KEY_COLOR_KEY}) {
        k[byte] = 0;
    }
    k[KEY_PALETTE] = static_cast<std::uint8_t>(palette);
    // Any memory image can be drawn to, except one used as a blend graph.
    k[KEY_DRAW_TARGET] = k[KEY_BLEND_GRAPH] != 0 ? 0 : 1;
    return 0;
}

// Maps the key to an index from 0 to 24 in the texture format table. The first match wins: block
// kinds 6 to 10, one channel 17 to 20, two channels 21 to 24, float 15 and 16, deep integer 14,
// draw targets 11 to 13, then alpha, colour key and plain pairs from 0 to 5.
int BuildGraphCreateKey(GRAPH_FORMAT_KEY const* key)
{
    std::uint8_t const* k = key->bytes;
    int const depth = k[KEY_BIT_DEPTH];
    int const bits = k[KEY_CHANNEL_BITS];
    bool const floating = k[KEY_FLOAT] != 0;
    // Below `limit` (channel bits when given, else the depth against its own limit) gives the first index.
    auto pick = [&](int first, int bitsLimit, int depthLimit) {
        // Each pair holds the smaller format first. One float channel with 16 channel bits gives
        // 19 and with 32 gives 20; with channel bits 0 a depth of 16 is below its limit of 32 and
        // gives 19.
        return (bits != 0 ? bits < bitsLimit : depth < depthLimit) ? first : first + 1;
    };
    if (k[KEY_BLOCK_KIND] >= 1 && k[KEY_BLOCK_KIND] <= 5) {
        return 5 + k[KEY_BLOCK_KIND];
    }
    if (k[KEY_CHANNEL_COUNT] == 1) {
        return floating ? pick(19, 32, 32) : pick(17, 16, 16);
    }
    if (k[KEY_CHANNEL_COUNT] == 2) {
        return floating ? pick(23, 32, 64) : pick(21, 16, 32);
    }
    if (floating) {
        return pick(15, 32, 128);
    }
    if (bits >= 9) {
        return 14;
    }
    // Any depth other than 16 counts as 32 bits.
    int const c = depth == 16 ? 0 : 1;
    if (k[KEY_DRAW_TARGET] != 0) {
        // A target with alpha or a colour key has a single format, so the depth does not matter
        // for it.
        return k[KEY_ALPHA] == 1 || k[KEY_COLOR_KEY] == 1 ? 13 : 11 + c;
    }
    if (k[KEY_ALPHA] != 0) {
        return 2 + c;
    }
    if (k[KEY_COLOR_KEY] != 0) {
        return 4 + c;
    }
    return c;
}

// Cuts one side into texture lengths that together cover at least `size`. A return of 0 means no
// valid cut, which PlanDivisions treats as failure.
int ComputeTextureSize(int maximum, int size, int* sizes, int capacity, int exactAllowed)
{
    // The caller's limit comes first, then the device's, then 256 when neither is known.
    int const limit = maximum != 0 ? maximum : D3D9.maxTextureSize != 0 ? D3D9.maxTextureSize : 256;
    if (capacity < 1 || limit < 1) {
        return 0;
    }
    // A device with conditional support for other sizes still counts as able to hold an exact one.
    bool const pow2Demanded = D3D9.pow2Only != 0 && D3D9.nonPow2Conditional == 0;
    if (exactAllowed != 0 && !pow2Demanded && size <= limit && size >= 1) {
        sizes[0] = size;
        return 1;
    }
    if (size <= 1) {
        sizes[0] = 1;
        return 1;
    }
    // Finds the largest halving of the limit that is not above the size.
    int e = limit;
    while (e > 1 && e > size) {
        e /= 2;
    }
    // One texture is enough here: an exact match keeps its size, anything else rounds up. With a
    // limit of 2048, 256 stays 256 and 300 becomes 512.
    if (e * 2 <= limit) {
        sizes[0] = e == size ? e : e * 2;
        return 1;
    }
    // Reached when the size is at least the limit, so several pieces may be needed. With a limit
    // of 256, 300 is cut into 256, 32, 8 and 4.
    int count = 0;
    int remaining = size;
    while (remaining > 0) {
        if (count == capacity) {
            return 0;
        }
        sizes[count++] = e;
        remaining -= e;
        if (remaining <= 0) {
            break;
        }
        // When the rest would fill more than three quarters of another piece of this length, the
        // last piece is doubled instead of adding small ones. With a limit of 256, 316 leaves 28
        // after 256 and 32, so the 32 becomes 64 and the cut ends at two pieces.
        if (remaining > e * 3 / 4 && e < limit) {
            sizes[count - 1] = e * 2;
            break;
        }
        while (e > 1 && e > remaining) {
            e /= 2;
        }
    }
    if (count >= 2 && sizes[count - 1] == sizes[count - 2] && sizes[count - 1] * 2 <= limit) {
        sizes[count - 2] *= 2;
        count -= 1;
    }
    return count;
}

// Gives a handle its own store: key, cut, store, pixels' storage, then draw pieces. Failures after
// the record is found go through FailSetup, so without async the handle is gone when -1 comes back
// and the caller must not use it again.
int SetupGraphFromImage(GRAPH_CREATE_PARAM const* param, RESOURCE_HANDLE handle, int width, int height, int,
                        int alpha, int palette, int blockKind, int mipLevels, int async)
{
    // The handle may belong to a load job still in progress, so a loading record has to be
    // accepted.
    GRAPH_RECORD* record = GetGraphRecord(handle, 1);
    if (record == nullptr) {
        return -1;
    }
    if (width < 1 || height < 1) {
        return FailSetup(handle, async);
    }
    GRAPH_FORMAT_KEY key;
    BuildGraphFormatKey(param, &key, width, height, alpha, palette, blockKind, mipLevels);
    bool const texture = key.bytes[KEY_TEXTURE] != 0;

    DIVISION_PLAN plan{0, nullptr};
    if (texture && PlanDivisions(param, &key, width, height, &plan) != 0) {
        WriteLog("グラフィックのオリジナル画像データ保存用メモリの確保に失敗しました\n");
        return FailSetup(handle, async);
    }
    // The division array is the tail of the store block, sized by the plan. A memory image has a
    // count of 0 and no entries there.
    int const storeSize = static_cast<int>(offsetof(GRAPH_ORIG, divisions) +
                                           sizeof(GRAPH_TEXTURE_DIVISION) * static_cast<std::size_t>(plan.count));
    auto* store = static_cast<GRAPH_ORIG*>(OV_ALLOC(storeSize));
    if (store == nullptr) {
        OV_FREE(plan.pieces);
        WriteLog("グラフィックのオリジナル画像データ保存用メモリの確保に失敗しました\n");
        return FailSetup(handle, async);
    }
    // Zeroing leaves pointers empty, so a store whose set-up stops halfway can still be released.
    std::memset(store, 0, static_cast<std::size_t>(storeSize));
    store->key = key;
    store->transparentColor = param->transparentColor;
    store->width = width;
    store->height = height;
    store->referenceCount = 1;
    // The store is attached before its textures or image exist. From here on a failure is cleaned
    // up by deleting the handle, where TerminateGraphRecord drops this one reference.
    record->store = store;
    record->storeX = 0;
    record->storeY = 0;
    record->width = width;
    record->height = height;

    if (texture) {
        store->formatIndex = BuildGraphCreateKey(&key);
        // Indexes 6 to 10 are the block-compressed kinds from BuildGraphCreateKey; they get one
        // level whatever the key asks for.
        store->mipLevels = store->formatIndex >= 6 && store->formatIndex <= 10 ? 1 : key.bytes[KEY_MIP_LEVELS];
        store->divisionCount = plan.count;
        std::memcpy(store->divisions, plan.pieces, sizeof(GRAPH_TEXTURE_DIVISION) * static_cast<std::size_t>(plan.count));
        OV_FREE(plan.pieces);
        // Only draw targets get a depth surface. Any depth other than 24 or 32 falls back to the
        // 16-bit code.
        if (key.bytes[KEY_DRAW_TARGET] != 0 && param->depthSurface != 0) {
            store->depthSurfaceWanted = 1;
            store->depthBitsCode = param->depthBits == 24 ? 1 : param->depthBits == 32 ? 2 : 0;
        }
        if (CreateGraphTextures(store, async) != 0) {
            return FailSetup(handle, async);
        }
    } else {
        if (CreateGraphStoreMemImg(store, alpha) != 0) {
            return FailSetup(handle, async);
        }
    }
    if (BuildGraphDrawDivisions(handle, async) != 0) {
        return FailSetup(handle, async);
    }
    return 0;
}

// On failure the image stays attached to the store, and ReleaseStoreReference frees it together
// with the store.
int CreateGraphStoreMemImg(GRAPH_ORIG* store, int alpha)
{
    store->memImg = static_cast<MEMIMG*>(OV_ALLOC(static_cast<int>(sizeof(MEMIMG))));
    if (store->memImg == nullptr) {
        WriteLog("メモリイメージの作成に失敗しました\n");
        return -1;
    }
    std::memset(store->memImg, 0, sizeof(MEMIMG));
    std::uint8_t const* key = store->key.bytes;
    int const bits32 = key[KEY_BIT_DEPTH] == 16 ? 0 : 1;
    // A blend image holds one 8-bit channel and needs neither palette nor transparent colour, so
    // it skips the steps below and keeps formatIndex as it was.
    if (key[KEY_BLEND_GRAPH] == 1) {
        if (CreateMemImg(store->memImg, store->width, store->height, -1, 0, MEMIMG_COLOR_CHANNEL8, 0, 0, 0, nullptr) != 0) {
            WriteLog("ブレンド画像用メモリイメージの作成に失敗しました\n");
            return -1;
        }
        return 0;
    }
    int const withAlpha = alpha != 0 ? 1 : 0;
    // Alpha selects the second index of each pair: 16-bit gives 27 or 28, 32-bit gives 29 or 30.
    store->formatIndex = (bits32 != 0 ? GRAPH_MEMIMG_FORMAT_32 : GRAPH_MEMIMG_FORMAT_16) + withAlpha;
    int const paletteFlag = key[KEY_PALETTE];
    // Palette images keep this fixed value. For the others the 0x00RRGGBB colour is converted into
    // the image's own pixel format, so 0xFF00FF goes in as 255, 0, 255.
    std::uint32_t transparent = 0xFFFF;
    if (paletteFlag == 0) {
        COLOR_FORMAT const* format = GetMemImgColorFormat(bits32, key[KEY_ALPHA], 0);
        int const color = store->transparentColor;
        transparent = MakeColorCode(format, color >> 16 & 0xFF, color >> 8 & 0xFF, color & 0xFF, 255);
    }
    if (CreateMemImg(store->memImg, store->width, store->height, -1, transparent, bits32, paletteFlag, key[KEY_ALPHA], 0,
                     nullptr) != 0) {
        WriteLog("メモリイメージの作成に失敗しました\n");
        return -1;
    }
    return 0;
}

// Works out which parts of the store's textures show the graph's rectangle. Needs the store,
// position and size set first, and can be run again on a graph that already has pieces.
int BuildGraphDrawDivisions(RESOURCE_HANDLE handle, int)
{
    GRAPH_RECORD* record = GetGraphRecord(handle, 1);
    if (record == nullptr || record->store == nullptr) {
        return -1;
    }
    GRAPH_ORIG* store = record->store;
    if (!IsTextureStore(store)) {
        // A memory image is never cut, so a view of the graph's rectangle is all that is needed.
        CreateSubMemImg(&record->softImage, store->memImg, record->storeX, record->storeY, record->width, record->height);
        return 0;
    }
    // First pass only counts, because the record must have its final size before pieces are
    // written into it.
    int marked = 0;
    for (int i = 0; i < store->divisionCount; ++i) {
        GRAPH_TEXTURE_DIVISION const& division = store->divisions[i];
        if (Overlaps(division.x, division.usedWidth, record->storeX, record->width) &&
            Overlaps(division.y, division.usedHeight, record->storeY, record->height)) {
            ++marked;
        }
    }
    if (marked == 0) {
        record->divisionCount = 0;
        WriteLog("テクスチャ描画情報の作成に失敗しました\n");
        return -1;
    }
    // The record grows for more pieces than it holds, and shrinks back to its
    // own size when a rebuild needs fewer.
    int const wanted = GraphRecordSize(marked);
    // Up to four pieces fit the record as it is, so most small graphs keep the base size; six
    // pieces need room for two more.
    if (wanted != record->header.recordSize) {
        if (ResizeHandleRecord(handle, wanted) != 0) {
            WriteLog("画像描画情報格納用メモリの確保に失敗しました\n");
            return -1;
        }
        // Resizing may move the record, so the old pointer must not be used any more. The store is
        // a block of its own and stays where it is.
        record = GetGraphRecord(handle, 1);
        // The handle manager keeps the size it registered; the record says what it holds now.
        record->header.recordSize = wanted;
    }
    int n = 0;
    for (int i = 0; i < store->divisionCount; ++i) {
        GRAPH_TEXTURE_DIVISION& division = store->divisions[i];
        // Must be the same test as in the counting pass, or more pieces could be written than the
        // record was sized for.
        if (!Overlaps(division.x, division.usedWidth, record->storeX, record->width) ||
            !Overlaps(division.y, division.usedHeight, record->storeY, record->height)) {
            continue;
        }
        GRAPH_DRAW_DIVISION& piece = record->divisions[n++];
        ClipPieceSide(division.x, division.usedWidth, record->storeX, record->width, &piece.destX, &piece.sourceX,
                      &piece.width);
        ClipPieceSide(division.y, division.usedHeight, record->storeY, record->height, &piece.destY, &piece.sourceY,
                      &piece.height);
        // Points into the store's own array. It stays valid because this graph holds a reference
        // on the store.
        piece.textureDivision = &division;
        FillPieceCorners(&piece, record->width, record->height);
    }
    record->divisionCount = n;
    return 0;
}

// ---------------------------------------------------------------- derived graphs

int DeriveGraphRecord(RESOURCE_HANDLE source, RESOURCE_HANDLE handle, int x, int y, int width, int height, int async)
{
    GRAPH_RECORD const* from = GetGraphRecord(source, async);
    GRAPH_RECORD* record = GetGraphRecord(handle, async);
    if (from == nullptr || record == nullptr || from->store == nullptr) {
        return -1;
    }
    // No pixels are copied: both graphs show the same store, so drawing into one changes the other
    // where they overlap. The raised count keeps the store alive after the source graph is
    // deleted.
    record->store = from->store;
    record->store->referenceCount += 1;
    record->restoreData = from->restoreData;
    if (record->restoreData != nullptr) {
        record->restoreData->referenceCount += 1;
    }
    record->restoreX = from->restoreX + x;
    record->restoreY = from->restoreY + y;
    // Offsets add up, so deriving from a derived graph still refers directly to the store: x 20 of
    // a graph at storeX 100 gives storeX 120.
    record->storeX = from->storeX + x;
    record->storeY = from->storeY + y;
    record->width = width;
    record->height = height;
    BuildGraphDrawDivisions(handle, async);
    return 0;
}

int DeriveGraphCore(RESOURCE_HANDLE handle, int x, int y, int width, int height, RESOURCE_HANDLE source, int async)
{
    GRAPH_RECORD const* from = GetGraphRecord(source, async);
    // An empty rectangle would give a graph without pieces.
    if (from == nullptr || x < 0 || y < 0 || x >= from->width || y >= from->height || width < 1 || height < 1) {
        return -1;
    }
    // A rectangle reaching over the edge is shortened, not refused: width 50 from x 80 of a
    // 100-wide source becomes 20.
    if (x + width > from->width) {
        width = from->width - x;
    }
    if (y + height > from->height) {
        height = from->height - y;
    }
    return DeriveGraphRecord(source, handle, x, y, width, height, async);
}

RESOURCE_HANDLE CreateDerivedGraphEx(int x, int y, int width, int height, RESOURCE_HANDLE source, int async)
{
    RESOURCE_HANDLE const handle = AddGraphHandle();
    if (handle == -1) {
        return -1;
    }
    if (DeriveGraphCore(handle, x, y, width, height, source, async) != 0) {
        // The handle was made in this function and has not been given out yet, so it is deleted
        // here on failure.
        DeleteHandleMarshalled(handle, async);
        return -1;
    }
    return handle;
}

RESOURCE_HANDLE CreateDerivedGraph(int x, int y, int width, int height, RESOURCE_HANDLE source)
{
    return CreateDerivedGraphEx(x, y, width, height, source, 0);
}

// ---------------------------------------------------------------- fill

int FillGraphColor(RESOURCE_HANDLE handle, int red, int green, int blue, int alpha, int)
{
    GRAPH_RECORD* record = GetGraphRecord(handle, 0);
    if (record == nullptr || record->store == nullptr) {
        return -1;
    }
    auto clamp = [](int value) { return value < 0 ? 0 : value > 255 ? 255 : value; };
    red = clamp(red);
    green = clamp(green);
    blue = clamp(blue);
    alpha = clamp(alpha);
    GRAPH_ORIG const* store = record->store;
    if (!IsTextureStore(store)) {
        // The area starts at 0, 0 because softImage is already a view of the graph's rectangle.
        // Alpha is not used for memory images.
        platform::RECT const area{0, 0, record->width, record->height};
        return FillMemImgPlain(&record->softImage, &area, PackMemImgColor(&record->softImage, red, green, blue));
    }
    if (IsDeviceCreated() == 0) {
        return -1;
    }
    // Textures that are not draw targets are left unpainted, and the call still reports 0.
    if (store->key.bytes[KEY_DRAW_TARGET] == 0) {
        return 0;
    }
    // Packed as alpha, red, green, blue from the top byte: 255, 128, 0 with alpha 255 gives
    // 0xFFFF8000.
    auto const color = static_cast<D3DCOLOR>(alpha) << 24 | static_cast<D3DCOLOR>(red) << 16 |
                       static_cast<D3DCOLOR>(green) << 8 | static_cast<D3DCOLOR>(blue);
    for (int i = 0; i < record->divisionCount; ++i) {
        GRAPH_DRAW_DIVISION const& piece = record->divisions[i];
        // Source coordinates limit the fill to this graph's part of each texture, so other graphs
        // sharing the store keep their pixels outside that rectangle.
        platform::RECT const area{piece.sourceX, piece.sourceY, piece.sourceX + piece.width, piece.sourceY + piece.height};
        DeviceColorFill(piece.textureDivision->surfaces[0], &area, color);
    }
    return 0;
}

}  // namespace ovkit
