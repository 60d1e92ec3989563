// Font handles: the GDI font behind each, the layout of its glyph cache, the
// default font and the life cycle with the graphics core.
#include "OvFont.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Gdi/Font.h"
#include "Window/Window.h"
#include "OvASyncLoad.h"
#include "OvGraphicsCore.h"
#include "OvLog.h"
#include "OvMemory.h"
#include "OvString.h"
#include "OvSystemBase.h"

namespace ovkit {

using namespace platform;

namespace {

// Builds and tears down font handles: each gets a GDI font, cell sizes measured from that font's
// metrics, and a glyph cache kept as a texture graph or a plain memory block. Creation reserves a
// handle and passes it to SetupFontHandle, at once or from an asynchronous job; when the build
// fails, the code that reserved the handle deletes it, and the release callback frees whatever the
// record already holds. The Fonts global keeps the default font's settings apart from its handle,
// so that font can be made again after a deletion or a restart. InitializeFontSystem has to come
// first, because it creates the handle table.
struct DEFAULT_FONT_SETTINGS {
    char face[128];
    int size;
    int thickness;
    int type;
    int charSet;
    int edgeSize;
    int italic;
    int spacing;
    RESOURCE_HANDLE handle;  // -1 while none; set to -1 when the handle is deleted
};

struct FONT_SYSTEM {
    int started;
    int defaultsSet;  // the default font's settings outlive restarts
    DEFAULT_FONT_SETTINGS defaults;
    FONT_CREATE_PARAM defaultParam;  // all zero; nothing changes it
};

// Starts all zero, so the default handle is 0 rather than -1 until InitializeFontSystem sets it.
FONT_SYSTEM Fonts{};

// Indexed by the library's own character set numbers, 0 to 4; SetupFontHandle refuses an argument
// outside that range before it gets here.
constexpr DWORD GdiCharSetTable[] = {DEFAULT_CHARSET, SHIFTJIS_CHARSET, HANGUL_CHARSET, CHINESEBIG5_CHARSET,
                                     GB2312_CHARSET};

// "ＭＳ ゴシック"
constexpr char DefaultFace[] = "ＭＳ ゴシック";

// Supersampling is accepted only together with the anti-alias bit: 18 (0x10 + 2) passes, while 16
// or 17 does not.
bool IsValidType(int type)
{
    switch (type) {
    case 0: case 1: case 2: case 3: case 18: case 19: case 34: case 35: return true;
    default: return false;
    }
}

// Forgets every cached glyph. The index and the slots point at each other, so both are cleared
// together; the cache's pixels are left alone. slotCount must already be set.
void ResetSlots(FONT_RECORD* font)
{
    std::memset(font->index, 0, sizeof font->index);
    std::memset(font->slots, 0, sizeof font->slots);
    for (int i = 0; i < font->slotCount; ++i) {
        font->slots[i].cell = i;
    }
    // An end mark one past the last slot; the array has GLYPH_SLOT_LIMIT + 1 entries, so it fits
    // even with the full slot count.
    font->slots[font->slotCount].cell = -1;
    font->nextSlot = 0;
}

// Marks both cache graphs as absent, and drops the remembered string, since a new font may take a
// handle value that an older one had.
int InitFontRecordCallback(HANDLE_HEADER* record)
{
    auto* font = reinterpret_cast<FONT_RECORD*>(record);
    font->textCacheGraph = -1;
    font->edgeCacheGraph = -1;
    ForgetStringWork();
    return 0;
}

// Copes with a half-built font: the GDI font, memory cache and image are each tested before they
// are freed. SetupFontHandle relies on this when it returns early with resources already stored in
// the record.
int ReleaseFontRecord(HANDLE_HEADER* record)
{
    auto* font = reinterpret_cast<FONT_RECORD*>(record);
    ForgetStringWork();
    if (font->gdiFont != nullptr) {
        DeleteObject(font->gdiFont);
        font->gdiFont = nullptr;
    }
    if (font->memoryCache != nullptr) {
        OV_FREE(font->memoryCache);
        font->memoryCache = nullptr;
    }
    ReleaseFontCacheGraphs(font);
    if (font->cacheImage.pixels != nullptr) {
        ReleaseBaseImage(&font->cacheImage);
    }
    if (font->lostFlag != nullptr) {
        *font->lostFlag = 1;
    }
    return 0;
}

// The cache's pixel format: alpha for anti-aliased types, a transparency bit
// for the others, 32 or 16 bits.
void SetupCacheColorFormat(FONT_RECORD* font)
{
    COLOR_FORMAT& format = font->cacheImage.format;
    if (font->cacheColorBits == 32) {
        SetupArgb8ColorFormat(&format);
    } else if (FontIsAntialiased(font->type)) {
        // Four bits a channel, with alpha in the top four.
        SetupColorFormatFromMasks(&format, 16, 0x0F00, 0x00F0, 0x000F, 0xF000, 0, 0, 0);
    } else {
        // Five bits a colour, with the transparency bit on top.
        SetupColorFormatFromMasks(&format, 16, 0x7C00, 0x03E0, 0x001F, 0x8000, 0, 0, 0);
    }
}

// The state of one enumeration: names is a row of 64-byte entries, of which the first count are
// filled.
struct NameList {
    char* names;
    int count;
    int capacity;  // 0: no limit
};

// Returning 1 asks GDI for the next font and 0 ends the enumeration.
int CollectFontName(ENUMLOGFONTEXA const* font, TEXTMETRICA const*, DWORD, LPARAM parameter)
{
    auto* list = reinterpret_cast<NameList*>(parameter);
    auto const* name = reinterpret_cast<char const*>(font->elfFullName);
    // GDI lists vertical-writing variants under the face name with a leading '@'; they are left
    // out.
    if (name[0] == '@') {
        return 1;
    }
    // GDI can report one face several times, for instance once per style, so names already stored
    // are skipped.
    for (int i = 0; i < list->count; ++i) {
        if (std::strcmp(list->names + i * 64, name) == 0) {
            return 1;
        }
    }
    CopyStringN(list->names + list->count * 64, name, 63);
    list->names[list->count * 64 + 63] = '\0';
    list->count += 1;
    // With capacity 0 nothing stops the list, so the caller's buffer must have room for every
    // name.
    return list->capacity != 0 && list->count >= list->capacity ? 0 : 1;
}

// Looks for an exact, case-sensitive match among the names GDI gives for this face and character
// set. Running out of memory counts as not listed.
bool FaceListed(char const* face, int charSet)
{
    char names[16 * 64];
    int count = EnumFontNames(names, 16, face, charSet);
    char* all = names;
    // Sixteen names fill the stack buffer, so the list may have been cut: the names are counted
    // first, then fetched into a block of the right size.
    if (count >= 16) {
        count = EnumFontNames(nullptr, 0, face, charSet);
        all = static_cast<char*>(OV_ALLOC(count * 64 + 64));
        if (all == nullptr) {
            return false;
        }
        count = EnumFontNames(all, 0, face, charSet);
    }
    bool found = false;
    for (int i = 0; i < count && !found; ++i) {
        found = std::strcmp(all + i * 64, face) == 0;
    }
    if (all != names) {
        OV_FREE(all);
    }
    return found;
}

// Thickness counts in hundreds of GDI weight: the default 6 becomes 600, between normal (400) and
// bold (700). A positive height asks for the cell height, internal leading included, which is why
// SetupFontHandle may need a second pass.
HFONT MakeGdiFont(int height, int thickness, int italic, DWORD charSet, char const* face)
{
    return CreateFontA(height, 0, 0, 0, thickness * 100, static_cast<DWORD>(italic), 0, 0, charSet,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, FIXED_PITCH, face);
}

// CreateFontA with the fallbacks of a named face or of the default face.
HFONT CreateGdiFontWithFallbacks(FONT_RECORD const* font, int height)
{
    // Works from the record, so the face, character set, thickness and italic must be stored
    // before the call.
    DWORD const charSet = GdiCharSetTable[font->charSet];
    // A named face is retried with other character sets but never swapped for the default face; if
    // all three tries fail, the null makes SetupFontHandle fail.
    if (font->faceName[0] != '\0') {
        HFONT made = MakeGdiFont(height, font->thickness, font->italic, charSet, font->faceName);
        if (made == nullptr) {
            made = MakeGdiFont(height, font->thickness, font->italic, DEFAULT_CHARSET, font->faceName);
        }
        if (made == nullptr) {
            made = MakeGdiFont(height, font->thickness, font->italic, SHIFTJIS_CHARSET, font->faceName);
        }
        if (made == nullptr) {
            WriteLog("指定のフォントの作成に失敗しました\n");
        }
        return made;
    }
    // The retries give up italic and the character set first, and the last one names no face,
    // which leaves the choice to GDI.
    HFONT made = MakeGdiFont(height, font->thickness, font->italic, charSet, DefaultFace);
    if (made == nullptr) {
        made = MakeGdiFont(height, font->thickness, 0, DEFAULT_CHARSET, DefaultFace);
    }
    if (made == nullptr) {
        made = MakeGdiFont(height, font->thickness, 0, DEFAULT_CHARSET, nullptr);
    }
    if (made == nullptr) {
        WriteLog("フォントの作成に失敗しました\n");
    }
    return made;
}

// Returns 0 when the cache is ready, 1 when the graph could not be made, and -1 when memory for
// the image ran out. On 1 textureCache is cleared, which sends SetupFontHandle on to the memory
// cache.
int SetupTextureCache(FONT_RECORD* font, FONT_CREATE_PARAM const* param, RESOURCE_HANDLE handle, int async)
{
    int const cell = font->cellSize;
    int slots = param->cacheCharCount;
    if (slots != 0) {
        // Finds a square power of two that holds the asked count; the + 1 makes up for the
        // truncated root. For 100 characters with 24-pixel cells, side is 11 * 24 = 264, the
        // texture 512, and the slots 21 * 21 = 441.
        int side = (static_cast<int>(std::sqrt(static_cast<double>(slots))) + 1) * cell;
        int power = 8;
        while (power < side) {
            power *= 2;
        }
        font->cacheWidth = power;
        font->cacheHeight = power;
        slots = (power / cell) * (power / cell);
    } else {
        font->cacheWidth = 512;
        font->cacheHeight = 512;
        // Grows from 512 x 512 until ten cells fit, width first and then height in turn. With
        // 200-pixel cells the first size holds 2 * 2, and 1024 x 512 holds 5 * 2 = 10.
        while ((font->cacheWidth / cell) * (font->cacheHeight / cell) < 10) {
            if (font->cacheHeight < font->cacheWidth) {
                font->cacheHeight *= 2;
            } else {
                font->cacheWidth *= 2;
            }
        }
        slots = (font->cacheWidth / cell) * (font->cacheHeight / cell);
    }
    font->slotCount = slots < GLYPH_SLOT_LIMIT ? slots : GLYPH_SLOT_LIMIT;
    // RebuildFontCacheGraph does nothing unless this is set. It also clears the slots, so
    // slotCount has to be stored before the call.
    font->cacheLost = 1;
    font->cellsPerColumn = font->cacheHeight / cell;
    if (RebuildFontCacheGraph(handle, async) != 0) {
        WriteLog("テクスチャ文字キャッシュの作成に失敗しました\n");
        font->textureCache = 0;
        return 1;
    }
    SetupCacheColorFormat(font);
    BASE_IMAGE& image = font->cacheImage;
    // An edged font keeps its edges in a second half beside the text, so the image is twice as
    // wide while cacheWidth still covers the text half only.
    image.width = font->cacheWidth * (FontHasEdge(font->type) ? 2 : 1);
    image.height = font->cacheHeight;
    image.pitch = image.format.bytesPerPixel * image.width;
    image.mipCount = 0;
    image.faceCount = 0;
    // Multiplied in 64 bits because the allocator takes an int; a size beyond that range is
    // handled like a failed allocation.
    long long const bytes = static_cast<long long>(image.pitch) * image.height;
    image.pixels = bytes <= 0x7FFFFFFF ? OV_CALLOC(static_cast<int>(bytes)) : nullptr;
    if (image.pixels == nullptr) {
        WriteLog("文字キャッシュ基本イメージ用のメモリの確保に失敗しました\n");
        return -1;
    }
    return 0;
}

// Lays the cells out in a single column, so cell i starts at row i * cellSize and its x is 0.
int SetupMemoryCache(FONT_RECORD* font, FONT_CREATE_PARAM const* param, RESOURCE_HANDLE handle, int async)
{
    int const cell = font->cellSize;
    int slots = param->cacheCharCount;
    if (slots == 0) {
        // Spends about 0x50000 pixels on the cache but keeps at least 20 cells: 24-pixel cells
        // give 327680 / 576 = 568 slots, while 200-pixel cells would give 8 and get 20.
        slots = 0x50000 / (cell * cell);
        if (slots < 20) {
            slots = 20;
        }
    }
    font->slotCount = slots < GLYPH_SLOT_LIMIT ? slots : GLYPH_SLOT_LIMIT;
    font->cacheWidth = cell;
    font->cacheHeight = cell * font->slotCount;
    font->cellsPerColumn = font->slotCount;
    font->memoryCacheBits = font->type == FONT_TYPE_NORMAL ? 1 : 8;
    // Rounded up to whole bytes: a 24-pixel cell takes 3 bytes a row at one bit a pixel, or 24 at
    // eight.
    font->memoryCachePitch = (cell * font->memoryCacheBits + 7) / 8;
    font->memoryCache = static_cast<std::uint8_t*>(OV_ALLOC(font->memoryCachePitch * font->cacheHeight));
    if (font->memoryCache == nullptr) {
        WriteLog("フォントのキャッシュ用メモリの確保に失敗しました in CreateFontToHandle");
        return -1;
    }
    // textureCache is 0 here, so this makes no graph; at most it clears the slots.
    if (RebuildFontCacheGraph(handle, async) != 0) {
        WriteLog("フォント用描画スクリーンの作成に失敗しました\n");
        return -1;
    }
    return 0;
}

// Builds a font from the stored settings on the calling thread. The caller still has to register
// the handle as the default.
RESOURCE_HANDLE CreateDefaultFont()
{
    DEFAULT_FONT_SETTINGS& d = Fonts.defaults;
    RESOURCE_HANDLE handle = NewHandle(HANDLE_TYPE_FONT, -1);
    if (handle == -1) {
        return -1;
    }
    // An edge size above 1 would turn the edge bit on in SetupFontHandle, so a type without an
    // edge passes -1 instead.
    if (SetupFontHandle(d.size, &Fonts.defaultParam, handle, d.face, d.thickness, d.type, d.charSet,
                        FontHasEdge(d.type) ? d.edgeSize : -1, d.italic, 0) != 0) {
        DeleteHandle(handle);
        return -1;
    }
    return handle;
}

void RegisterDefaultFont(RESOURCE_HANDLE handle)
{
    Fonts.defaults.handle = handle;
    if (handle != -1) {
        SetHandleDeleteNotify(handle, &Fonts.defaults.handle);
    }
}

// Deletes every font and, when start is not 0, makes the default font again. Without graphics it
// returns -1 and changes nothing.
int SetupFontCacheSystem(int start)
{
    if (IsGraphicsInitialised() == 0) {
        return -1;
    }
    WriteLog("フォントの初期化を行います\n");
    LogIndentIn();
    DEFAULT_FONT_SETTINGS& d = Fonts.defaults;
    // The default font's settings are read back from its record now, because the deletion below
    // frees the record. With no default font the stored settings stand.
    FONT_RECORD* old = GetFontRecord(d.handle);
    if (old != nullptr) {
        CopyStringN(d.face, old->faceName, sizeof d.face - 1);
        d.size = old->size;
        d.thickness = old->thickness;
        d.type = old->type;
        d.charSet = old->charSet;
        d.edgeSize = old->edgeSize;
        d.italic = old->italic;
    }
    DeleteAllHandles(HANDLE_TYPE_FONT, nullptr);
    if (start != 0) {
        RESOURCE_HANDLE handle = CreateFontToHandleWithParam(&Fonts.defaultParam, d.face, d.size, d.thickness, d.type,
                                                             d.charSet, d.edgeSize, d.italic, -1, 0);
        RegisterDefaultFont(handle);
    }
    LogIndentOut();
    WriteLog("フォントの初期化は正常に終了しました\n");
    return 0;
}

// A font creation's arguments, as an asynchronous job carries them.
struct FONT_JOB_ARGS {
    FONT_CREATE_PARAM param;
    RESOURCE_HANDLE handle;
    char const* face;
    int size;
    int thickness;
    int type;
    int charSet;
    int edgeSize;
    int italic;
};

// With a null block only measures.
void PackFontJob(void* block, int* offset, FONT_JOB_ARGS const& args)
{
    // The order of these calls is the block's layout: CreateFontToHandleAsyncJob must read the
    // values back in the same order.
    PackJobBytes(block, offset, &args.param, static_cast<int>(sizeof args.param));
    PackJobInt(block, offset, args.handle);
    PackJobString(block, offset, args.face);
    for (int value : {args.size, args.thickness, args.type, args.charSet, args.edgeSize, args.italic}) {
        PackJobInt(block, offset, value);
    }
}

// Builds the font on a worker; a font that cannot be built leaves no handle.
void CreateFontToHandleAsyncJob(ASYNC_LOAD_JOB* job)
{
    FONT_JOB_ARGS args{};
    int offset = 0;
    // The block packs without alignment.
    std::memcpy(&args.param, UnpackJobBytes(job->parameters, &offset), sizeof args.param);
    args.handle = UnpackJobInt(job->parameters, &offset);
    args.face = UnpackJobString(job->parameters, &offset);
    for (int* value : {&args.size, &args.thickness, &args.type, &args.charSet, &args.edgeSize, &args.italic}) {
        *value = UnpackJobInt(job->parameters, &offset);
    }
    int const result = SetupFontHandle(args.size, &args.param, args.handle, args.face, args.thickness, args.type,
                                       args.charSet, args.edgeSize, args.italic, 1);
    // Done on success and failure alike, so the handle stops counting as loading before it is
    // either used or deleted.
    RemoveHandleLoadCount(args.handle);
    if (result != 0) {
        DeleteHandle(args.handle);
    }
}

}  // namespace

// ---------------------------------------------------------------- types

int FontSamplingFactor(int type) { return (type & 0x20) != 0 ? 8 : (type & 0x10) != 0 ? 4 : 1; }

// The levels are the sample count plus one: 8 x 8 gives 65 and 4 x 4 gives 17. Only a 32-bit
// texture cache has 65; a 16-bit texture or a memory cache has 17, even for an 8 x 8 type.
int FontCoverageLevels(FONT_RECORD const* font)
{
    if (!FontIsAntialiased(font->type)) {
        return 2;
    }
    return font->textureCache != 0 && font->cacheColorBits == 32 ? 65 : 17;
}

// Gives pixels, not cell numbers. With 21 cells of 24 pixels per column, cell 50 is in column 2,
// row 8, at (48, 192). cellsPerColumn must not be 0, so the cache has to be set up first.
void GlyphCellPosition(FONT_RECORD const* font, int cell, int* x, int* y)
{
    *x = cell / font->cellsPerColumn * font->cellSize;
    *y = cell % font->cellsPerColumn * font->cellSize;
}

// Needs a font with a memory cache, and x and y inside the cell, since neither is checked. One-bit
// rows keep the leftmost pixel in the top bit: x = 10 reads byte 1 shifted right by 5.
int GetMemoryCacheValue(FONT_RECORD const* font, GLYPH_CACHE_SLOT const* slot, int x, int y)
{
    int cx = 0;
    int cy = 0;
    GlyphCellPosition(font, slot->cell, &cx, &cy);
    std::uint8_t const* row = font->memoryCache + (cy + y) * font->memoryCachePitch;
    return font->memoryCacheBits == 1 ? (row[x / 8] >> (7 - x % 8)) & 1 : row[x];
}

// ---------------------------------------------------------------- life cycle

int InitializeFontSystem()
{
    if (Fonts.started != 0) {
        return -1;
    }
    // The table must exist before SetupFontCacheSystem deletes and creates handles in it.
    CreateHandleTable(HANDLE_TYPE_FONT, sizeof(FONT_RECORD), FONT_MAX_COUNT, &InitFontRecordCallback,
                      &ReleaseFontRecord, "フォント");
    // A screen-mode change ends and restarts the font system; the default
    // font keeps the settings it was given.
    if (Fonts.defaultsSet == 0) {
        Fonts.defaults = {};
        Fonts.defaults.size = 16;
        Fonts.defaults.thickness = 6;
        Fonts.defaults.type = FONT_TYPE_NORMAL;
        Fonts.defaults.charSet = GetCharSet();
        Fonts.defaults.edgeSize = 1;
        Fonts.defaultsSet = 1;
    }
    Fonts.defaults.handle = -1;
    Fonts.started = 1;
    // The result is not passed on: without graphics the system still starts, only with no default
    // font.
    SetupFontCacheSystem(1);
    return 0;
}

int TerminateFontSystem()
{
    if (Fonts.started == 0) {
        return -1;
    }
    // Goes before the table is destroyed: it saves the default font's settings from its record and
    // then deletes all fonts.
    SetupFontCacheSystem(0);
    // Matters when the call above returned early for want of graphics; otherwise the deletion has
    // already set this handle to -1.
    DeleteHandle(Fonts.defaults.handle);
    DestroyHandleTable(HANDLE_TYPE_FONT);
    Fonts.started = 0;
    return 0;
}

int IsFontSystemStarted() { return Fonts.started; }

// Rebuilds each font under its old handle value, so handles held by callers stay good. A
// registered lost flag is set to 1 on the way and is not carried over, so its owner has to
// register it again.
int RecreateAllFonts()
{
    HANDLE_TABLE& table = HandleTables[HANDLE_TYPE_FONT];
    if (table.initialised == 0) {
        return -1;
    }
    for (int slot = table.lowestSlot; slot <= table.highestSlot; ++slot) {
        HANDLE_HEADER* record = table.records[slot];
        if (record == nullptr) {
            continue;
        }
        auto* font = reinterpret_cast<FONT_RECORD*>(record);
        RESOURCE_HANDLE handle = record->handle;
        char face[256];
        // The settings are copied out because DeleteHandle ends the record they are in.
        CopyString(face, font->faceName);
        int const size = font->size;
        int const thickness = font->thickness;
        int const type = font->type;
        int const charSet = font->charSet;
        int const edgeSize = font->edgeSize;
        int const italic = font->italic;
        int const spacing = font->spacing;
        // Read before the deletion, which sets the default handle to -1.
        bool const wasDefault = handle == Fonts.defaults.handle;
        DeleteHandle(handle);
        if (NewHandle(HANDLE_TYPE_FONT, handle) != handle) {
            continue;
        }
        if (SetupFontHandle(size, &Fonts.defaultParam, handle, face, thickness, type, charSet, edgeSize, italic, 0) !=
            0) {
            DeleteHandle(handle);
            continue;
        }
        // SetupFontHandle sets the spacing to 0, so it is put back afterwards.
        GetFontRecord(handle)->spacing = spacing;
        // The deletion cleared the default handle; the same font takes it back
        // rather than a second default font taking another slot.
        if (wasDefault) {
            RegisterDefaultFont(handle);
        }
    }
    return 0;
}

// ---------------------------------------------------------------- font files

int AddFontResourceExA(char const* path, std::uint32_t flags, void* reserved)
{
    // The qualifier is needed: without it the name would also match this very function.
    return platform::AddFontResourceExA(path, flags, reserved);
}

// ---------------------------------------------------------------- handles

FONT_CREATE_PARAM* InitFontCreateParam(FONT_CREATE_PARAM* param)
{
    *param = Fonts.defaultParam;
    return param;
}

// On the synchronous road the font is ready on return; with async the handle comes back before the
// font is built. Either way -1 means no handle is left behind. param must not be null.
RESOURCE_HANDLE CreateFontToHandleWithParam(FONT_CREATE_PARAM const* param, char const* face, int size, int thickness,
                                            int type, int charSet, int edgeSize, int italic, RESOURCE_HANDLE wanted,
                                            int async)
{
    if (NeedsInactiveWait() != 0) {
        WaitWhileInactive();
    }
    RESOURCE_HANDLE handle = NewHandle(HANDLE_TYPE_FONT, wanted);
    if (handle == -1) {
        return -1;
    }
    if (async == 0) {
        if (SetupFontHandle(size, param, handle, face, thickness, type, charSet, edgeSize, italic, 0) != 0) {
            DeleteHandle(handle);
            return -1;
        }
        return handle;
    }
    FONT_JOB_ARGS const args{*param, handle, face, size, thickness, type, charSet, edgeSize, italic};
    int length = 0;
    // The first packing has no block and only adds up the length; the second writes into a job of
    // that length.
    PackFontJob(nullptr, &length, args);
    ASYNC_LOAD_JOB* job = NewAsyncJob(length);
    if (job == nullptr) {
        DeleteHandle(handle);
        return -1;
    }
    job->callback = &CreateFontToHandleAsyncJob;
    int offset = 0;
    PackFontJob(job->parameters, &offset, args);
    if (QueueHandleLoadJob(job, handle) < 0) {
        DeleteHandle(handle);
        return -1;
    }
    return handle;
}

RESOURCE_HANDLE CreateFontToHandle(char const* face, int size, int thickness, int type, int charSet, int edgeSize,
                                   int italic, RESOURCE_HANDLE wanted)
{
    return CreateFontToHandleWithParam(&Fonts.defaultParam, face, size, thickness, type, charSet, edgeSize, italic,
                                       wanted, QueryAsyncLoadSetting());
}

// Fills a handle's record: settles the arguments, makes and measures the GDI font, sizes the cells
// from it and sets up the cache. On failure it returns -1 without undoing what it stored, so the
// caller must delete the handle.
int SetupFontHandle(int size, FONT_CREATE_PARAM const* param, RESOURCE_HANDLE handle, char const* face,
                    int thickness, int type, int charSet, int edgeSize, int italic, int async)
{
    if (IsClosing() != 0) {
        return -1;
    }
    ForgetStringWork();
    // The check is switched off for an asynchronous build, whose handle is still loading.
    auto* font = GetRecordOf<FONT_RECORD>(handle, HANDLE_TYPE_FONT, async == 0);
    if (font == nullptr) {
        return -1;
    }
    if (type == -1) {
        type = FONT_TYPE_NORMAL;
    }
    // An edge wider than 1 brings the edge bit with it: type 2 with edge size 2 becomes 3. The -1
    // of a defaulted type is replaced first, since it has every bit set.
    if (edgeSize > 1) {
        type |= FONT_TYPE_EDGE;
    }
    if (!IsValidType(type)) {
        return -1;
    }
    size = size == -1 ? 16 : size;
    thickness = thickness == -1 ? 6 : thickness;
    edgeSize = edgeSize == -1 ? 1 : edgeSize;
    // Remembered because only a defaulted character set may be replaced further down; one the
    // caller asked for is kept.
    bool const charSetDefaulted = charSet == -1;
    if (charSetDefaulted) {
        charSet = GetCharSet();
    }
    if (charSet < 0 || charSet > 4 || size <= 0) {
        return -1;
    }
    // An 8-bit screen has no anti-aliasing; supersampled types keep only their edge bit.
    if (GetScreenColorBits() == 8) {
        type &= FONT_TYPE_EDGE;
    }
    // The GDI font is made s times larger and its metrics are divided by s again: size 16 with 4 x
    // 4 sampling asks GDI for 64.
    int const s = FontSamplingFactor(type);

    font->thickness = thickness;
    font->size = size;
    font->italic = italic;
    font->type = type;
    font->edgeSize = edgeSize;
    font->spacing = 0;
    // The cache kind and depth are settled before any memory is taken; 32 bits need a texture
    // cache, an anti-aliased type and no request for 16 bits.
    font->textureCache = IsDeviceCreated() != 0 && param->noTextureCache == 0 ? 1 : 0;
    font->cacheColorBits = font->textureCache != 0 && FontIsAntialiased(type) && param->force16BitCache == 0 ? 32 : 16;
    font->premultiplied = param->premultiplied;

    font->faceName[0] = '\0';
    if (face != nullptr) {
        CopyStringN(font->faceName, face, sizeof font->faceName - 1);
        font->faceName[sizeof font->faceName - 1] = '\0';
    }
    // The library's character set was only a guess for this face, so it is given up when GDI does
    // not list the face under it.
    if (charSetDefaulted && font->faceName[0] != '\0' && !FaceListed(font->faceName, charSet)) {
        charSet = CHARSET_NONE;
    }
    font->charSet = charSet;

    // GDI's cell height includes the internal leading: a font with leading is
    // made once more, taller, so that the characters have the asked size.
    int extra = 0;
    int firstHeight = 0;
    HFONT gdiFont = nullptr;
    TEXTMETRICA metrics{};
    // Example at size 16 without supersampling: a height of 16 with leading 4 gives 16 / (1 - 4 /
    // 16) = 21.3, so the second font is made 21 high and topTrim becomes 21 - 16 = 5.
    for (int pass = 0; pass < 2; ++pass) {
        gdiFont = CreateGdiFontWithFallbacks(font, size * s + extra);
        if (gdiFont == nullptr) {
            return -1;
        }
        HDC dc = CreateCompatibleDC(nullptr);
        if (dc == nullptr) {
            WriteLog("ＤＣの取得に失敗しました\n");
            DeleteObject(gdiFont);
            return -1;
        }
        HGDIOBJ previous = SelectObject(dc, gdiFont);
        GetTextMetricsA(dc, &metrics);
        // GDI will not delete a font that is still selected into a device context, so the previous
        // object goes back first.
        SelectObject(dc, previous);
        DeleteDC(dc);
        if (pass == 0) {
            int const leading = metrics.tmInternalLeading + metrics.tmExternalLeading;
            firstHeight = metrics.tmHeight;
            if (leading < 1 || metrics.tmHeight <= 0) {
                font->topTrim = 0;
                break;
            }
            double const taller = (size * s) / (1.0 - static_cast<double>(leading) / metrics.tmHeight);
            // A damaged face's leading can claim its whole height or more: it keeps the first size.
            if (leading >= metrics.tmHeight || taller > static_cast<double>(FONT_CELL_LIMIT) * s) {
                font->topTrim = 0;
                break;
            }
            extra = static_cast<int>(taller) - size * s;
            DeleteObject(gdiFont);
            continue;
        }
        font->topTrim = (metrics.tmHeight - firstHeight) / s;
    }

    // A face whose characters claim many times the asked size is damaged: its
    // cells would make every glyph cost seconds to rasterise and edge.
    int const limit = std::min(FONT_CELL_LIMIT, FONT_CELL_SIZES * size + 64);
    // At size 16 the limit is 16 * 16 + 64 = 320 pixels; from size 252 on FONT_CELL_LIMIT decides.
    if (metrics.tmMaxCharWidth < 0 || metrics.tmHeight < 0 || metrics.tmMaxCharWidth / s > limit ||
        metrics.tmHeight / s > limit) {
        WriteLog("フォントの文字サイズが大きすぎます\n");
        // The new font is not in the record yet, so the release callback would not find it.
        DeleteObject(gdiFont);
        return -1;
    }
    // The edge adds its width on both sides of a glyph.
    int const edges = FontHasEdge(type) ? 2 * edgeSize : 0;
    // Cells are square and take the larger of a width rounded up to 8 and an even line height. A
    // font 16 wide and 21 high without an edge gives 24 and 22, so the cell is 24.
    int cell = metrics.tmMaxCharWidth / s + 4 + edges;
    cell = (cell + 7) / 8 * 8;
    int line = metrics.tmHeight / s + 1 + edges;
    if (line % 2 != 0) {
        line += 1;
    }
    font->cellSize = cell < line ? line : cell;
    font->lineHeight = line;
    if (font->gdiFont != nullptr) {
        DeleteObject(font->gdiFont);
    }
    font->gdiFont = gdiFont;

    if (font->textureCache != 0) {
        // Only a negative result ends the build; 1 has cleared textureCache, so the memory cache
        // is tried next.
        int const result = SetupTextureCache(font, param, handle, async);
        if (result < 0) {
            return -1;
        }
    }
    if (font->textureCache == 0 && SetupMemoryCache(font, param, handle, async) != 0) {
        return -1;
    }
    ResetGlyphCache(handle, async);
    // A new build starts without a lost flag; SetFontLostFlag sets one afterwards.
    font->lostFlag = nullptr;
    return 0;
}

FONT_RECORD* GetFontRecord(RESOURCE_HANDLE handle) { return GetRecordOf<FONT_RECORD>(handle, HANDLE_TYPE_FONT); }

// The table is checked first, so this can be asked before the font system has started.
int IsFontHandleValid(RESOURCE_HANDLE handle)
{
    return HandleTables[HANDLE_TYPE_FONT].initialised != 0 && GetFontRecord(handle) != nullptr ? 1 : 0;
}

int GetFontSize(RESOURCE_HANDLE handle)
{
    FONT_RECORD* font = GetFontRecord(handle);
    return font != nullptr ? font->size : -1;
}

// Any of the three outputs may be null. No length is passed for face, so give it the 256 bytes of
// the record's faceName.
int GetFontInfo(char* face, int* size, int* thickness, RESOURCE_HANDLE handle)
{
    FONT_RECORD* font = GetFontRecord(handle);
    if (font == nullptr) {
        return -1;
    }
    if (face != nullptr) {
        CopyString(face, font->faceName);
    }
    if (size != nullptr) {
        *size = font->size;
    }
    if (thickness != nullptr) {
        *thickness = font->thickness;
    }
    return 0;
}

int SetFontSpace(int spacing, RESOURCE_HANDLE handle)
{
    FONT_RECORD* font = GetFontRecord(handle);
    if (font == nullptr) {
        return -1;
    }
    // Spacing affects layout only, so the cached glyphs stay and just the remembered string is
    // dropped.
    font->spacing = spacing;
    ForgetStringWork();
    return 0;
}

// A font holds one flag, so a second call replaces the first and null removes it. The int must
// stay alive while registered, because deleting the font writes to it.
int SetFontLostFlag(RESOURCE_HANDLE handle, std::int32_t* flag)
{
    FONT_RECORD* font = GetFontRecord(handle);
    if (font == nullptr) {
        return -1;
    }
    font->lostFlag = flag;
    if (flag != nullptr) {
        *flag = 0;
    }
    return 0;
}

int ResetGlyphCache(RESOURCE_HANDLE handle, int async)
{
    auto* font = GetRecordOf<FONT_RECORD>(handle, HANDLE_TYPE_FONT, async == 0);
    if (font == nullptr) {
        return -1;
    }
    ResetSlots(font);
    return 0;
}

int RebuildFontCacheGraph(RESOURCE_HANDLE handle, int async)
{
    auto* font = GetRecordOf<FONT_RECORD>(handle, HANDLE_TYPE_FONT, async == 0);
    if (font == nullptr) {
        return -1;
    }
    if (font->cacheLost == 0) {
        return 0;
    }
    // Cleared before the attempt, so a failed rebuild is not repeated until something sets the
    // flag again.
    font->cacheLost = 0;
    if (font->textureCache != 0 && MakeFontCacheGraph(font, async) != 0) {
        return -1;
    }
    // The glyphs recorded in the slots belonged to the lost graph, so they have to be rasterised
    // again.
    ResetSlots(font);
    return 0;
}

// Fills names with 64-byte entries and returns their count. A null names only counts; a maxCount
// of 0 sets no limit, so the buffer must be large enough for all of them.
int EnumFontNames(char* names, int maxCount, char const* face, int charSet)
{
    LOGFONTA filter{};
    if (face != nullptr) {
        CopyStringN(filter.lfFaceName, face, LF_FACESIZE - 1);
    }
    // A number outside the table asks for DEFAULT_CHARSET, with which GDI lists fonts of every
    // character set.
    filter.lfCharSet = static_cast<BYTE>(charSet < 0 || charSet > 4 ? DEFAULT_CHARSET : GdiCharSetTable[charSet]);
    NameList list{names, 0, maxCount};
    if (names == nullptr) {
        // Counting needs storage as well, since CollectFontName finds duplicates by comparing with
        // the names it has kept. The count therefore stops at 4096.
        list.names = static_cast<char*>(OV_ALLOC(4096 * 64));
        list.capacity = maxCount == 0 || maxCount > 4096 ? 4096 : maxCount;
        if (list.names == nullptr) {
            return 0;
        }
    }
    HDC dc = GetDC(GetMainWindow());
    EnumFontFamiliesExA(dc, &filter, &CollectFontName, reinterpret_cast<LPARAM>(&list), 0);
    if (dc != nullptr) {
        ReleaseDC(GetMainWindow(), dc);
    }
    if (names == nullptr) {
        OV_FREE(list.names);
    }
    return list.count;
}

// ---------------------------------------------------------------- default font

RESOURCE_HANDLE GetDefaultFontHandle() { return Fonts.defaults.handle; }

// Keeps the present default font when it matches the stored settings, else deletes it and makes
// another, whose handle value may differ. It returns 0 even when that fails, and the default
// handle is then -1.
int RefreshDefaultFont()
{
    DEFAULT_FONT_SETTINGS& d = Fonts.defaults;
    FONT_RECORD* font = GetFontRecord(d.handle);
    if (font != nullptr && std::strcmp(font->faceName, d.face) == 0 && font->type == d.type &&
        font->size == d.size && font->thickness == d.thickness && font->charSet == d.charSet &&
        font->edgeSize == d.edgeSize && font->italic == d.italic) {
        return 0;
    }
    if (d.handle != -1) {
        DeleteHandle(d.handle);
    }
    RESOURCE_HANDLE handle = CreateDefaultFont();
    RegisterDefaultFont(handle);
    if (handle != -1) {
        // The settings' spacing is applied here because CreateDefaultFont leaves it at 0.
        GetFontRecord(handle)->spacing = d.spacing;
    }
    return 0;
}

// Changes only the face, size and thickness; type, character set, edge and italic stay as stored.
// A null face leaves the name empty, which selects the built-in default face, and -1 stands for
// size 16 or thickness 6.
int ChangeDefaultFont(char const* face, int size, int thickness)
{
    if (GetDirectDrawObject() == nullptr) {
        return -1;
    }
    DEFAULT_FONT_SETTINGS& d = Fonts.defaults;
    d.face[0] = '\0';
    if (face != nullptr) {
        CopyStringN(d.face, face, sizeof d.face - 1);
        d.face[sizeof d.face - 1] = '\0';
    }
    d.size = size == -1 ? 16 : size;
    d.thickness = thickness == -1 ? 6 : thickness;
    return RefreshDefaultFont();
}

}  // namespace ovkit
