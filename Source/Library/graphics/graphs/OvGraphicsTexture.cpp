// The textures of graph stores, the texture colour-format table and the cache
// of system-memory staging textures through which pixels reach textures that
// cannot be locked.
#include <cstring>

#include "OvASyncLoad.h"
#include "OvGraphicsCore.h"
#include "OvGraphicsDevice.h"
#include "OvGraphicsGraph.h"
#include "OvGraphicsMarshal.h"
#include "OvGraphicsState.h"
#include "OvLog.h"

using namespace platform;

namespace ovkit {

// Makes and releases the Direct3D textures and surfaces behind graph stores, tells which pixel
// layout a texture format index has, and keeps a pool of system-memory staging textures.
// CreateGraphTextures builds a store's divisions in turn, and ReleaseGraphOrigTextures takes them
// down after detaching them from the cached device state. A staging texture is borrowed with
// AcquireTransferTexture and given back with ReleaseTransferTextureSlot, which leaves it idle for
// a later request of the same shape. The pool is searched and changed on the main thread, so
// requests with async set are passed there.
TRANSFER_TEXTURE_CACHE TransferTextures{};

namespace {

COLOR_FORMAT TexColorFormats[TEX_COLOR_FORMAT_COUNT];
// Set once the table is filled; GetTexColorFormat fills it on the first lookup with a valid index.
bool TexColorFormatsBuilt = false;

// A row describes its format in one of two ways: by colour masks with channels 0, or by channel
// count and width with the masks 0. In the second case bits equals channels times channelBits, as
// in 4 x 16 = 64.
struct TEX_FORMAT_ROW {
    int bits;
    std::uint32_t red;
    std::uint32_t green;
    std::uint32_t blue;
    std::uint32_t alpha;
    int channels;  // per-channel formats
    int channelBits;
    int floating;
};

// The position of a row is its format index. The same index selects the device format in
// D3D9.textureFormats, so a row moved here without the other table would give pixels the wrong
// layout.
constexpr TEX_FORMAT_ROW TexFormatRows[TEX_COLOR_FORMAT_COUNT] = {
    {16, 0xF800, 0x07E0, 0x001F, 0, 0, 0, 0},
    {32, 0xFF0000, 0xFF00, 0xFF, 0, 0, 0, 0},
    {16, 0x0F00, 0x00F0, 0x000F, 0xF000, 0, 0, 0},
    {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, 0, 0},
    {16, 0x7C00, 0x03E0, 0x001F, 0x8000, 0, 0, 0},
    {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, 0, 0},
    {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, 0, 0},  // DXT1-DXT5: kind and bits set afterwards
    {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, 0, 0},
    {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, 0, 0},
    {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, 0, 0},
    {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, 0, 0},
    {16, 0xF800, 0x07E0, 0x001F, 0, 0, 0, 0},
    {32, 0xFF0000, 0xFF00, 0xFF, 0, 0, 0, 0},
    {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, 0, 0},
    {64, 0, 0, 0, 0, 4, 16, 0},
    {64, 0, 0, 0, 0, 4, 16, 1},
    {128, 0, 0, 0, 0, 4, 32, 1},
    {8, 0, 0, 0, 0, 1, 8, 0},
    {16, 0, 0, 0, 0, 1, 16, 0},
    {16, 0, 0, 0, 0, 1, 16, 1},
    {32, 0, 0, 0, 0, 1, 32, 1},
    {16, 0, 0, 0, 0, 2, 8, 0},
    {32, 0, 0, 0, 0, 2, 16, 0},
    {32, 0, 0, 0, 0, 2, 16, 1},
    {64, 0, 0, 0, 0, 2, 32, 1},
};

// Expands the rows into full layouts, then patches the block-compressed ones, whose kind and true
// bit count the rows do not carry.
void BuildTexColorFormats()
{
    for (int i = 0; i < TEX_COLOR_FORMAT_COUNT; ++i) {
        TEX_FORMAT_ROW const& row = TexFormatRows[i];
        SetupColorFormatFromMasks(&TexColorFormats[i], row.bits, row.red, row.green, row.blue, row.alpha, row.channels,
                                  row.channelBits, row.floating);
    }
    // Kinds 1 to 5 sit at indices 6 to 10. A 4 x 4 block takes 8 bytes for kind 1, which is 4 bits
    // a pixel, and 16 bytes for the others, which is 8.
    for (int kind = 1; kind <= 5; ++kind) {
        COLOR_FORMAT& format = TexColorFormats[5 + kind];
        format.kind = static_cast<std::uint8_t>(kind);
        format.bitsPerPixel = kind == 1 ? 4 : 8;
    }
    TexColorFormatsBuilt = true;
}

// Carries the question to the main thread and the answer back, since a request takes a single
// pointer: type and quality are overwritten in place.
struct MULTISAMPLE_WANTED {
    D3DFORMAT format;
    int type;
    unsigned quality;
};

int ChooseMultiSampleRequest(void* argument)
{
    auto* wanted = static_cast<MULTISAMPLE_WANTED*>(argument);
    return ChooseMultiSampleQuality(wanted->format, &wanted->type, &wanted->quality, 0);
}

bool IsExtendedDevice() { return D3D9.deviceEx != nullptr; }

// A plain upcast that compiles just for interfaces derived from the base texture. It adds no
// reference, so the result takes over the one the creation call returned.
template <typename T>
platform::IDirect3DBaseTexture9* AsBase(T* texture)
{
    return texture;
}

// Makes whatever the division still lacks and keeps a texture or surface that is already there. On
// failure it returns -1 with the earlier objects left in the division, and CreateGraphTextures
// releases them.
int CreateDivisionSurfaces(GRAPH_ORIG* store, GRAPH_TEXTURE_DIVISION* division, D3DFORMAT format, int async)
{
    std::uint8_t const* key = store->key.bytes;
    bool const target = key[KEY_DRAW_TARGET] != 0;
    bool const cube = key[KEY_CUBE] != 0;
    // An extended device has no managed pool.
    bool const managed = key[KEY_MANAGED] != 0 && !target && !IsExtendedDevice();
    auto const width = static_cast<UINT>(division->textureWidth);
    auto const height = static_cast<UINT>(division->textureHeight);

    if (target && !cube) {
        int type = 0;
        unsigned quality = 0;
        if (key[KEY_MULTISAMPLE_TYPE] != 0) {
            type = key[KEY_MULTISAMPLE_TYPE];
            quality = key[KEY_MULTISAMPLE_QUALITY];
            // The adapter may lower the wanted type and quality. The adjusted pair goes to both
            // the colour and the depth surface below, because Direct3D needs the two to agree when
            // they are bound together.
            ChooseMultiSampleMarshalled(format, &type, &quality, async);
        }
        if (key[KEY_MULTISAMPLE_TYPE] != 0 && division->multiSampleSurface == nullptr &&
            FAILED(CreateRenderTargetMarshalled(width, height, format, static_cast<D3DMULTISAMPLE_TYPE>(type), quality,
                                                 FALSE_, &division->multiSampleSurface, nullptr, async))) {
            WriteLog("書き込み専用サーフェスの作成に失敗しました\n");
            return -1;
        }
        bool const backBufferMultisampled = D3D9.multiSampleType != 0;
        bool const keyMultisampled = key[KEY_MULTISAMPLE_TYPE] != 0;
        // The target needs its own depth surface when its multisampling differs from the back
        // buffer's, as the shared one would not match it, or when the store asks for one.
        // Otherwise a depth surface left from before is dropped.
        if (backBufferMultisampled != keyMultisampled || store->depthSurfaceWanted != 0) {
            ReleaseInterfaceMarshalled(division->depthSurface, async);
            if (FAILED(CreateDepthStencilSurfaceMarshalled(width, height, D3D9.zBufferFormats[store->depthBitsCode],
                                                           static_cast<D3DMULTISAMPLE_TYPE>(type), quality, FALSE_,
                                                           &division->depthSurface, nullptr, async))) {
                WriteLog("書き込み専用マルチサンプル深度サーフェスの作成に失敗しました\n");
                return -1;
            }
        } else {
            ReleaseInterfaceMarshalled(division->depthSurface, async);
        }
    }

    DWORD const usage = target ? D3DUSAGE_RENDERTARGET : 0;
    // Render targets must live in the default pool, which is why managed is false for them above.
    D3DPOOL const pool = managed ? D3DPOOL_MANAGED : D3DPOOL_DEFAULT;
    auto const levels = static_cast<UINT>(store->mipLevels);
    if (division->texture == nullptr) {
        if (cube) {
            IDirect3DCubeTexture9* texture = nullptr;
            if (FAILED(CreateCubeTextureMarshalled(width, levels, usage, format, pool, &texture, nullptr, async))) {
                WriteLog("キューブマップテクスチャの作成に失敗しました\n");
                return -1;
            }
            division->texture = AsBase(texture);
        } else {
            IDirect3DTexture9* texture = nullptr;
            if (FAILED(CreateTextureMarshalled(width, height, levels, usage, format, pool, &texture, nullptr, async))) {
                WriteLog("テクスチャの作成に失敗しました\n");
                return -1;
            }
            division->texture = AsBase(texture);
        }
    }
    // The surfaces are level 0 of the texture: one for each of six cube faces, or just the first
    // slot for a plain texture.
    if (cube) {
        auto* texture = static_cast<IDirect3DCubeTexture9*>(division->texture);
        for (DWORD face = 0; face < 6; ++face) {
            if (division->surfaces[face] == nullptr &&
                FAILED(CubeTextureGetCubeMapSurfaceMarshalled(texture, face, 0u, &division->surfaces[face], async))) {
                WriteLog("キューブテクスチャのサーフェスアドレスの取得に失敗しました\n");
                return -1;
            }
        }
    } else if (division->surfaces[0] == nullptr &&
               FAILED(TextureGetSurfaceLevelMarshalled(static_cast<IDirect3DTexture9*>(division->texture), 0u,
                                                       &division->surfaces[0], async))) {
        WriteLog("テクスチャのサーフェスアドレスの取得に失敗しました\n");
        return -1;
    }
    if (target) {
        // A new render target has undefined contents, so it starts as transparent black. This runs
        // on each successful call for a target, so a texture that was kept is cleared as well;
        // empty slots are skipped.
        for (auto* surface : division->surfaces) {
            if (surface != nullptr) {
                ColorFillMarshalled(surface, nullptr, D3DCOLOR{0}, async);
            }
        }
    }
    return 0;
}

// Clears the use flags and the use count along with the texture. The pool's usedCount is left to
// the caller, which must lower it.
void ReleaseEntry(TRANSFER_TEXTURE_ENTRY* entry, int async)
{
    ReleaseInterfaceMarshalled(entry->texture, async);
    *entry = TRANSFER_TEXTURE_ENTRY{};
}

}  // namespace

int ChooseMultiSampleMarshalled(D3DFORMAT format, int* type, unsigned* quality, int async)
{
    // The adapter is asked on the main thread, like every device call of a load job.
    MULTISAMPLE_WANTED wanted{format, *type, *quality};
    // The request struct lives on this stack frame and is read back right after, so the call has
    // to return after the request has run.
    int const result = CallOnMainThread(&ChooseMultiSampleRequest, &wanted, async);
    *type = wanted.type;
    *quality = wanted.quality;
    return result;
}

// ---------------------------------------------------------------- formats

COLOR_FORMAT* GetTexColorFormat(int index)
{
    // An index out of range gives null, which callers must test, as TransferTextureBytes does.
    if (index < 0 || index >= TEX_COLOR_FORMAT_COUNT) {
        return nullptr;
    }
    if (!TexColorFormatsBuilt) {
        BuildTexColorFormats();
    }
    return &TexColorFormats[index];
}

// Builds the same kind of key a graph would be created with and looks up the format index that key
// yields, so the answer follows the rules of graph creation. A nonzero bits32 means 32 bits, zero
// means 16.
COLOR_FORMAT* GetTexColorFormatFor(int alpha, int transparentColor, int bits32, int drawTarget)
{
    GRAPH_FORMAT_KEY key{};
    key.bytes[KEY_ALPHA] = static_cast<std::uint8_t>(alpha);
    key.bytes[KEY_COLOR_KEY] = static_cast<std::uint8_t>(transparentColor);
    key.bytes[KEY_BIT_DEPTH] = static_cast<std::uint8_t>(bits32 != 0 ? 32 : 16);
    key.bytes[KEY_DRAW_TARGET] = static_cast<std::uint8_t>(drawTarget);
    return GetTexColorFormat(BuildGraphCreateKey(&key));
}

// ---------------------------------------------------------------- store textures

int CreateGraphTextures(GRAPH_ORIG* store, int async)
{
    if (IsDeviceCreated() == 0) {
        return -1;
    }
    // A store without textures has nothing to make, which counts as success. The device test comes
    // first, so without a device this is not reached.
    if (store->key.bytes[KEY_TEXTURE] == 0) {
        return 0;
    }
    D3DFORMAT const format = D3D9.textureFormats[store->formatIndex];
    if (format == 0) {
        WriteLog("指定のフォーマットで作成できるテクスチャフォーマットがありませんでした\n");
        return -1;
    }
    if (IsExtendedDevice()) {
        // TransferImageToGraph reads this byte to choose between locking the texture and going
        // through a staging one, so it must agree with the pool the texture really gets.
        store->key.bytes[KEY_MANAGED] = 0;
    }
    for (int i = 0; i < store->divisionCount; ++i) {
        if (CreateDivisionSurfaces(store, &store->divisions[i], format, async) != 0) {
            // What was made goes now, through the main thread for a load job,
            // so that deleting the handle on the worker meets no device object.
            for (int j = 0; j <= i; ++j) {
                // Division i is included because it may have been half made when it failed.
                GRAPH_TEXTURE_DIVISION& division = store->divisions[j];
                for (auto*& surface : division.surfaces) {
                    ReleaseInterfaceMarshalled(surface, async);
                }
                ReleaseInterfaceMarshalled(division.multiSampleSurface, async);
                ReleaseInterfaceMarshalled(division.depthSurface, async);
                ReleaseInterfaceMarshalled(division.texture, async);
            }
            return -1;
        }
    }
    return 0;
}

namespace {

int ReleaseGraphOrigTexturesRequest(void* store) { return ReleaseGraphOrigTextures(static_cast<GRAPH_ORIG*>(store)); }

}  // namespace

// Frees the device objects of a store in an order that keeps the renderer consistent: queued quads
// are drawn, the texture is taken off the device, then the references go. The store itself and its
// divisions stay.
int ReleaseGraphOrigTextures(GRAPH_ORIG* store)
{
    if (store->key.bytes[KEY_TEXTURE] == 0) {
        return 0;
    }
    // A graph deleted on a load worker: the flush, the state cache and the
    // releases all belong to the main thread.
    if (IsAsyncWorkerThread() != 0) {
        return CallOnMainThread(&ReleaseGraphOrigTexturesRequest, store, 1);
    }
    // Pending quads may still name these textures, and the cache must not keep
    // a pointer that a later texture could reuse.
    FlushVertexBatch();
    for (int i = 0; i < store->divisionCount; ++i) {
        GRAPH_TEXTURE_DIVISION& division = store->divisions[i];
        // Without a device there is no binding to undo, and just the references are dropped.
        if (division.texture != nullptr && IsDeviceCreated() != 0) {
            if (StateCache.drawTexture == division.texture) {
                SetDeviceDrawTexture(nullptr);
            }
            if (StateCache.blendTexture == division.texture) {
                SetDeviceBlendTexture(nullptr, 0, 0);
            }
        }
        for (auto*& surface : division.surfaces) {
            ReleaseInterface(surface);
        }
        ReleaseInterface(division.multiSampleSurface);
        ReleaseInterface(division.depthSurface);
        ReleaseInterface(division.texture);
    }
    return 0;
}

// ---------------------------------------------------------------- staging textures

int CreateTransferTexture(TRANSFER_TEXTURE_ENTRY* entry, int async)
{
    if (IsDeviceCreated() == 0) {
        return -1;
    }
    // Format, size and level count come from the entry, so the caller fills those fields before
    // the call.
    D3DFORMAT const format = D3D9.textureFormats[entry->formatIndex];
    if (entry->cube != 0) {
        IDirect3DCubeTexture9* texture = nullptr;
        // A cube has one edge length, taken from the width; the height plays no part.
        if (FAILED(CreateCubeTextureMarshalled(UINT{entry->width}, UINT{entry->mipLevels}, D3DUSAGE_DYNAMIC, format,
                                               D3DPOOL_SYSTEMMEM, &texture, nullptr, async))) {
            WriteLog("メモリキューブマップテクスチャの作成に失敗しました\n");
            return -1;
        }
        entry->texture = AsBase(texture);
        return 0;
    }
    IDirect3DTexture9* texture = nullptr;
    // System memory can be locked for writing and is the pool UpdateTexture copies from, which is
    // what the staging step needs.
    if (FAILED(CreateTextureMarshalled(UINT{entry->width}, UINT{entry->height}, UINT{entry->mipLevels}, D3DUSAGE_DYNAMIC,
                                       format, D3DPOOL_SYSTEMMEM, &texture, nullptr, async))) {
        WriteLog("メモリテクスチャの作成に失敗しました\n");
        return -1;
    }
    entry->texture = AsBase(texture);
    return 0;
}

namespace {

// The arguments of one acquisition, packed so that they cross to the main thread behind one
// pointer.
struct TRANSFER_TEXTURE_WANTED {
    int cube;
    int width;
    int height;
    int mipLevels;
    int formatIndex;
};

int AcquireTransferTextureRequest(void* argument)
{
    auto const* wanted = static_cast<TRANSFER_TEXTURE_WANTED const*>(argument);
    return AcquireTransferTexture(wanted->cube, wanted->width, wanted->height, wanted->mipLevels, wanted->formatIndex,
                                  0);
}

int FreeTransferTextureRequest(void* argument) { return ReleaseTransferTextureSlot(*static_cast<int*>(argument), 0); }

}  // namespace

// Lends a staging texture of exactly this shape and returns its slot. An idle match is reused
// first, then a free slot, then the slot of an idle texture of another shape.
// TRANSFER_TEXTURE_NONE_FREE means the caller may ask again later, while -1 means that the texture
// could not be made.
int AcquireTransferTexture(int cube, int width, int height, int mipLevels, int formatIndex, int async)
{
    // The cache belongs to the main thread; a load job asks it there.
    if (async != 0) {
        TRANSFER_TEXTURE_WANTED wanted{cube, width, height, mipLevels, formatIndex};
        return CallOnMainThread(&AcquireTransferTextureRequest, &wanted, 1);
    }
    TRANSFER_TEXTURE_CACHE& cache = TransferTextures;
    int seen = 0;
    int matches = 0;
    int free = -1;
    int index = 0;
    // Stops once the used entries have been seen. With two used ones in slots 0 and 3 it ends at
    // index 4, and free holds 1, the first hole.
    for (; index < TRANSFER_TEXTURE_MAX && seen < cache.usedCount; ++index) {
        TRANSFER_TEXTURE_ENTRY& entry = cache.entries[index];
        if (entry.used == 0) {
            free = free == -1 ? index : free;
            continue;
        }
        ++seen;
        if (entry.cube != cube || entry.width != width || entry.height != height || entry.mipLevels != mipLevels ||
            entry.formatIndex != formatIndex) {
            continue;
        }
        if (entry.inUse == 0) {
            // The count of loans decides which idle texture is given up first.
            entry.useCount += 1;
            entry.inUse = 1;
            return index;
        }
        // Enough textures of this shape are already lent out, so the caller waits for one of them
        // instead of growing the pool.
        if (++matches == TRANSFER_TEXTURE_SAME_KEY_LIMIT) {
            return TRANSFER_TEXTURE_NONE_FREE;
        }
    }
    int taken = -1;
    if (cache.usedCount >= TRANSFER_TEXTURE_MAX) {
        for (int i = 0; i < TRANSFER_TEXTURE_MAX; ++i) {
            TRANSFER_TEXTURE_ENTRY const& entry = cache.entries[i];
            // Picks the least used idle entry, and on equal counts the later one: counts 5, 2, 2
            // give the third. Lent entries are passed over because a transfer is still writing
            // them.
            if (entry.inUse == 0 && (taken == -1 || entry.useCount <= cache.entries[taken].useCount)) {
                taken = i;
            }
        }
        if (taken == -1) {
            return TRANSFER_TEXTURE_NONE_FREE;
        }
        ReleaseEntry(&cache.entries[taken], 0);
        cache.usedCount -= 1;
    } else {
        // Without a hole among the used entries, index is the slot right after the last of them.
        // The pool is not full here, so one of the two is a valid slot.
        taken = free != -1 ? free : index;
    }
    TRANSFER_TEXTURE_ENTRY& entry = cache.entries[taken];
    entry.used = 1;
    entry.inUse = 1;
    // The fields are 8 and 16 bits wide, and the search above compares them with the full
    // arguments. A value that does not fit would not match its own entry again.
    entry.cube = static_cast<std::uint8_t>(cube);
    entry.width = static_cast<std::uint16_t>(width);
    entry.height = static_cast<std::uint16_t>(height);
    entry.mipLevels = static_cast<std::uint8_t>(mipLevels);
    entry.formatIndex = static_cast<std::uint8_t>(formatIndex);
    entry.useCount = 1;
    // A texture that cannot be made fails the request; the entry stays free.
    if (CreateTransferTexture(&entry, 0) != 0) {
        entry = TRANSFER_TEXTURE_ENTRY{};
        return -1;
    }
    // Counted after the texture exists, so a failed creation leaves the total right.
    cache.usedCount += 1;
    return taken;
}

// Asks for the full texture size, not the used part, because UpdateTexture needs source and
// destination to have the same shape.
int AcquireDivisionTransferTexture(GRAPH_ORIG const* store, int async, GRAPH_TEXTURE_DIVISION const* division)
{
    return AcquireTransferTexture(store->key.bytes[KEY_CUBE], division->textureWidth, division->textureHeight,
                                  store->mipLevels, store->formatIndex, async);
}

// Estimates the memory a staging texture holds. A 256 x 256 texture at 32 bits takes 262144 bytes,
// and with mip levels 349525.
long long TransferTextureBytes(TRANSFER_TEXTURE_ENTRY const& entry)
{
    COLOR_FORMAT const* format = GetTexColorFormat(entry.formatIndex);
    // A format without a known bit count is reckoned at 32 bits a pixel.
    long long const bits = format != nullptr && format->bitsPerPixel != 0 ? format->bitsPerPixel : 32;
    long long const faces = entry.cube != 0 ? 6 : 1;
    long long const height = entry.cube != 0 ? entry.width : entry.height;
    long long const bytes = entry.width * height * faces * bits / 8;
    // A full chain of levels adds a third.
    return entry.mipLevels > 1 ? bytes + bytes / 3 : bytes;
}

namespace {

// A picture load leaves its staging textures idle for good: past the budget
// the least used idle ones go (on equal counts the later entry, as eviction
// takes them), never `kept`, the one just given back, which the next picture
// of a run of like ones takes again.
void TrimIdleTransferTextures(int kept)
{
    TRANSFER_TEXTURE_CACHE& cache = TransferTextures;
    // Each pass adds up the idle bytes afresh and frees one entry, until the total fits the budget
    // or nothing but the kept entry is idle.
    for (;;) {
        long long idle = 0;
        int victim = -1;
        for (int index = 0, seen = 0; index < TRANSFER_TEXTURE_MAX && seen < cache.usedCount; ++index) {
            TRANSFER_TEXTURE_ENTRY const& entry = cache.entries[index];
            if (entry.used == 0) {
                continue;
            }
            ++seen;
            if (entry.inUse != 0) {
                continue;
            }
            // The kept entry counts towards the total although it is not a candidate, so a large
            // one can push the others out.
            idle += TransferTextureBytes(entry);
            if (index != kept && (victim == -1 || entry.useCount <= cache.entries[victim].useCount)) {
                victim = index;
            }
        }
        if (idle <= TRANSFER_TEXTURE_IDLE_BYTES || victim == -1) {
            return;
        }
        ReleaseEntry(&cache.entries[victim], 0);
        cache.usedCount -= 1;
    }
}

}  // namespace

// Gives a lent texture back without freeing it. A slot out of range or not in use gives -1.
int ReleaseTransferTextureSlot(int index, int async)
{
    if (async != 0) {
        return CallOnMainThread(&FreeTransferTextureRequest, &index, 1);
    }
    if (index < 0 || index >= TRANSFER_TEXTURE_MAX || TransferTextures.entries[index].used == 0) {
        return -1;
    }
    // Marked idle before the trim, so that its bytes are part of the total measured there.
    TransferTextures.entries[index].inUse = 0;
    TrimIdleTransferTextures(index);
    return 0;
}

// Lent entries are released too, so no transfer may still hold a slot when this runs. It works
// directly on the pool and belongs on the main thread.
int ReleaseAllTransferTextures()
{
    for (TRANSFER_TEXTURE_ENTRY& entry : TransferTextures.entries) {
        if (entry.used != 0) {
            ReleaseEntry(&entry, 0);
        }
    }
    TransferTextures.usedCount = 0;
    return 0;
}

}  // namespace ovkit
