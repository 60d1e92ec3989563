// Graph handles and their records: the shared pixel store (textures or one
// memory image), the cut into power-of-two textures, the draw pieces of each
// graph, derived graphs, the texture colour-format table and the cache of
// system-memory staging textures that uploads go through.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Direct3D9/Direct3D9.h"
#include "OvBaseImage.h"
#include "OvHandle.h"
#include "OvMemImg.h"

namespace ovkit {

inline constexpr int GRAPH_MAX_COUNT = 32768;
inline constexpr int GRAPH_INLINE_DIVISIONS = 4;
inline constexpr int TEX_COLOR_FORMAT_COUNT = 25;
inline constexpr int TRANSFER_TEXTURE_MAX = 2048;
// Lent-out staging textures of one key beyond which a request fails.
inline constexpr int TRANSFER_TEXTURE_SAME_KEY_LIMIT = 16;
// Bytes of idle staging textures kept for the next loads; beyond them the
// least used idle ones are released when one is given back.
inline constexpr long long TRANSFER_TEXTURE_IDLE_BYTES = 16ll << 20;

// Memory-image store format indexes.
inline constexpr int GRAPH_MEMIMG_FORMAT_16 = 27;
inline constexpr int GRAPH_MEMIMG_FORMAT_32 = 29;

// Bytes of the format key a store is made from.
enum GRAPH_FORMAT_KEY_BYTE : int {
    KEY_TEXTURE = 0,
    KEY_CUBE = 1,
    KEY_ALPHA = 2,
    KEY_DRAW_TARGET = 3,
    KEY_MEMIMG = 4,
    KEY_MANAGED = 5,
    KEY_BLOCK_KIND = 6,
    KEY_MIP_LEVELS = 7,
    KEY_COLOR_KEY = 8,
    KEY_FLOAT = 9,
    KEY_BIT_DEPTH = 10,
    KEY_CHANNEL_COUNT = 11,
    KEY_CHANNEL_BITS = 12,
    KEY_BLEND_GRAPH = 13,
    KEY_PALETTE = 14,
    KEY_MULTISAMPLE_TYPE = 15,
    KEY_MULTISAMPLE_QUALITY = 16,
    GRAPH_FORMAT_KEY_SIZE = 17,
};

struct GRAPH_FORMAT_KEY {
    std::uint8_t bytes[GRAPH_FORMAT_KEY_SIZE];
};

// Creation options, in the order asynchronous jobs copy them.
struct GRAPH_CREATE_PARAM {
    std::int32_t transparentColor;  // 0x00RRGGBB
    std::int32_t colorBitDepth;     // 0 automatic, 16 or 32
    std::int32_t channelBits;
    std::int32_t useTransparentColor;
    std::int32_t alphaChannel;
    std::int32_t cubeMap;
    std::int32_t blendGraph;
    std::int32_t managedPool;
    std::int32_t drawScreen;
    std::int32_t drawScreenAlpha;
    std::int32_t floatChannels;
    std::int32_t depthSurface;
    std::int32_t channelCount;
    std::int32_t depthBits;
    std::int32_t multiSampleType;
    std::int32_t multiSampleQuality;
    std::int32_t mipLevels;       // -1 the full chain, 0 one level
    std::int32_t maxTextureSize;  // 0 the device's limit
    std::int32_t lastWord;
};
static_assert(sizeof(GRAPH_CREATE_PARAM) == 19 * 4, "the create param is 19 words");

// What a graph is rebuilt from after the device is lost: one block holding this
// head and the copied name, file images or images. Shared by derived graphs
// and divided pieces, counted; at most one of file name, file image and image.
struct GRAPH_RESTORE_DATA {
    std::int32_t referenceCount;
    std::int32_t mirrored;
    char* fileName;
    BASE_IMAGE* image;
    BASE_IMAGE* alphaImage;
    void* fileImage;
    std::int32_t fileImageSize;
    void* alphaFileImage;
    std::int32_t alphaFileImageSize;
};

struct GRAPH_TEXTURE_DIVISION {
    platform::IDirect3DBaseTexture9* texture;  // a texture or a cube texture
    platform::IDirect3DSurface9* surfaces[6];  // level 0, or the six cube faces
    platform::IDirect3DSurface9* multiSampleSurface;
    platform::IDirect3DSurface9* depthSurface;
    int x;
    int y;
    int usedWidth;
    int usedHeight;
    int textureWidth;
    int textureHeight;
};

struct GRAPH_ORIG {
    int referenceCount;
    int formatIndex;
    GRAPH_FORMAT_KEY key;
    int transparentColor;
    int width;
    int height;
    int depthSurfaceWanted;
    int depthBitsCode;  // 0 16-bit, 1 24-bit, 2 32-bit
    union {
        int mipLevels;    // texture store
        MEMIMG* memImg;   // memory-image store
    };
    int divisionCount;
    GRAPH_TEXTURE_DIVISION divisions[1];  // texture store: divisionCount entries
};

struct GRAPH_DRAW_CORNER {
    float x;
    float y;
    float u;
    float v;
};

struct GRAPH_DRAW_DIVISION {
    int destX;
    int destY;
    int sourceX;
    int sourceY;
    int width;
    int height;
    GRAPH_DRAW_CORNER corners[4];  // top-left, top-right, bottom-left, bottom-right
    std::uint8_t cornerSides[4];   // 1: on or above the diagonal from bottom-left to top-right
    GRAPH_TEXTURE_DIVISION* textureDivision;
};

struct GRAPH_RECORD {
    HANDLE_HEADER header;
    std::int32_t* lostFlag;
    RESOURCE_HANDLE movie;
    GRAPH_RESTORE_DATA* restoreData;
    int restoreX;
    int restoreY;
    GRAPH_ORIG* store;
    int storeX;
    int storeY;
    int width;
    int height;
    MEMIMG softImage;   // memory-image store: a view of the store's image
    int divisionCount;  // texture store: draw pieces
    GRAPH_DRAW_DIVISION divisions[GRAPH_INLINE_DIVISIONS];  // more: the record grows
};
static_assert(offsetof(GRAPH_RECORD, header) == 0, "every handle record starts with its header");

// Bytes of a record holding `count` draw pieces.
constexpr int GraphRecordSize(int count)
{
    return static_cast<int>(offsetof(GRAPH_RECORD, divisions) +
                            sizeof(GRAPH_DRAW_DIVISION) * static_cast<std::size_t>(count < GRAPH_INLINE_DIVISIONS ? GRAPH_INLINE_DIVISIONS : count));
}
static_assert(GraphRecordSize(GRAPH_INLINE_DIVISIONS) == sizeof(GRAPH_RECORD),
              "the record holds four draw pieces inline and nothing after them");

// Staging textures lent to uploads.
struct TRANSFER_TEXTURE_ENTRY {
    std::uint8_t used;
    std::uint8_t inUse;
    std::uint8_t cube;
    std::uint8_t mipLevels;
    std::uint16_t width;
    std::uint16_t height;
    std::uint8_t formatIndex;
    std::uint32_t useCount;
    platform::IDirect3DBaseTexture9* texture;
};

struct TRANSFER_TEXTURE_CACHE {
    int usedCount;
    TRANSFER_TEXTURE_ENTRY entries[TRANSFER_TEXTURE_MAX];
};
extern TRANSFER_TEXTURE_CACHE TransferTextures;

// Handle table callbacks.
int InitGraphRecord(HANDLE_HEADER* record);
int TerminateGraphRecord(HANDLE_HEADER* record);

// Handles and records.
RESOURCE_HANDLE AddGraphHandle();
GRAPH_RECORD* GetGraphRecord(RESOURCE_HANDLE handle, int allowLoading);
int IsGraphHandleValid(RESOURCE_HANDLE handle);
int IsGraphRenderTarget(RESOURCE_HANDLE handle);
int QueryGraphTextureInfo(RESOURCE_HANDLE handle, int* width, int* height);

// Creation.
GRAPH_CREATE_PARAM* InitGraphCreateParam(GRAPH_CREATE_PARAM* param, int colorBitDepth, int alpha, int useTransparentColor);
GRAPH_CREATE_PARAM* InitGraphCreateParamScreen(GRAPH_CREATE_PARAM* param, int colorBitDepth, int alpha);
int BuildGraphFormatKey(GRAPH_CREATE_PARAM const* param, GRAPH_FORMAT_KEY* key, int width, int height, int alpha,
                        int palette, int blockKind, int mipLevels);
int BuildGraphCreateKey(GRAPH_FORMAT_KEY const* key);
// Pieces along one side (at most `capacity` written to `sizes`); 0 when they do not fit.
int ComputeTextureSize(int maximum, int size, int* sizes, int capacity, int exactAllowed);
int SetupGraphFromImage(GRAPH_CREATE_PARAM const* param, RESOURCE_HANDLE handle, int width, int height, int ignored,
                        int alpha, int palette, int blockKind, int mipLevels, int async);
int BuildGraphDrawDivisions(RESOURCE_HANDLE handle, int async);
// The store's memory image from its key, size and transparent colour; -1 (logged) when it cannot be made.
int CreateGraphStoreMemImg(GRAPH_ORIG* store, int alpha);
// After a rebuild without a device: every graph on device textures moves to a
// memory image (its pixels to be restored). Returns how many stores moved.
int MoveGraphsToMemImgs();
int DeriveGraphCore(RESOURCE_HANDLE handle, int x, int y, int width, int height, RESOURCE_HANDLE source, int async);
int DeriveGraphRecord(RESOURCE_HANDLE source, RESOURCE_HANDLE handle, int x, int y, int width, int height, int async);
// With async a source that is still loading is accepted.
RESOURCE_HANDLE CreateDerivedGraphEx(int x, int y, int width, int height, RESOURCE_HANDLE source, int async);
// The int is set to 0 now and to 1 when the graph is deleted.
// Drops the graph's share of its restore data; the last share frees it.
void ReleaseRestoreData(GRAPH_RECORD* record);
int SetGraphLostFlag(RESOURCE_HANDLE handle, int* flag);
int FillGraphColor(RESOURCE_HANDLE handle, int red, int green, int blue, int alpha, int async);

// Textures of a store, and the formats.
COLOR_FORMAT* GetTexColorFormat(int index);
COLOR_FORMAT* GetTexColorFormatFor(int alpha, int transparentColor, int bits32, int drawTarget);
int CreateGraphTextures(GRAPH_ORIG* store, int async);
// The wanted multisample type and quality fitted to what the adapter offers for the format.
int ChooseMultiSampleMarshalled(platform::D3DFORMAT format, int* type, unsigned* quality, int async);
int ReleaseGraphOrigTextures(GRAPH_ORIG* store);

// Pixels into a graph: the source rectangle of the image lands at (destX,
// destY) of the whole store, or of the graph's own rectangle.
int TransferImageToGraph(BASE_IMAGE const* image, RESOURCE_HANDLE handle, platform::RECT const* sourceRect, int destX,
                         int destY, BASE_IMAGE const* alpha, int blend, int colorKey, int storeCoordinates, int async);
// A fresh graph handle set up for the image's size, alpha, palette, block kind and mip levels.
int CreateGraphFromGraphImage(GRAPH_CREATE_PARAM* param, RESOURCE_HANDLE handle, BASE_IMAGE const* image,
                              BASE_IMAGE const* alpha, int ignored, int async);
// The graph's rectangle of the image from (sourceX, sourceY), kept as its restore position.
int CreateGraphFromBitmapCore(BASE_IMAGE const* image, BASE_IMAGE const* alpha, int sourceX, int sourceY,
                              RESOURCE_HANDLE handle, int colorKey, int async);
// The source rectangle at (destX, destY) of the graph, transparent colour applied.
int FillGraphFromImages(BASE_IMAGE const* image, BASE_IMAGE const* alpha, platform::RECT const* sourceRect, int destX,
                        int destY, RESOURCE_HANDLE handle);

// Staging textures. Acquiring gives an entry index, -1 when no texture can be
// made, or TRANSFER_TEXTURE_NONE_FREE while all that may be lent are lent out.
inline constexpr int TRANSFER_TEXTURE_NONE_FREE = -2;
int CreateTransferTexture(TRANSFER_TEXTURE_ENTRY* entry, int async);
int AcquireTransferTexture(int cube, int width, int height, int mipLevels, int formatIndex, int async);
int AcquireDivisionTransferTexture(GRAPH_ORIG const* store, int async, GRAPH_TEXTURE_DIVISION const* division);
int ReleaseTransferTextureSlot(int index, int async);
int ReleaseAllTransferTextures();
// The bytes of an entry's staging texture (every face and level).
long long TransferTextureBytes(TRANSFER_TEXTURE_ENTRY const& entry);

}  // namespace ovkit
