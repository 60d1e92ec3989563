// The shader packs: four LZ blocks made by the build from the engine's own
// shader sources, expanded into tracked blocks on first use.
#include "OvGraphicsShaderPack.h"

#include <climits>
#include <cstring>

#include "OvMemory.h"

namespace ovkit {

// Unpacks each shader pack into a heap block of its own and serves byte code straight from those
// blocks. Two packs are opened in place as archives, and two are size tables followed by codes,
// turned into arrays of pointers. ShaderPacks holds it all, so the blocks must live as long as any
// code pointer handed out. Expansion is all or nothing: expanded is set last, and a failed step
// releases whatever was made before it.
SHADER_PACK_STATE ShaderPacks{};

namespace {

enum { PACK_FIXED, PACK_RGBA_MIX, PACK_FILTER, PACK_MODEL };

// A blob expanded into a new tracked block; nullptr when it is broken or
// memory runs out.
unsigned char* ExpandBlob(SHADER_PACK_BLOB const& blob, std::size_t* size)
{
    // With no output buffer the decoder only reports the expanded size. The INT_MAX limit keeps
    // the cast to int for OV_ALLOC from changing the value.
    std::int64_t const bytes = DecodeArchiveLZBounded(blob.bytes, blob.size, nullptr, 0);
    if (bytes <= 0 || bytes > INT_MAX) {
        return nullptr;
    }
    auto* block = static_cast<unsigned char*>(OV_ALLOC(static_cast<int>(bytes)));
    if (block == nullptr) {
        return nullptr;
    }
    // The second pass must yield exactly the size the first one reported. The block is freed here
    // because the caller has not received it yet.
    if (DecodeArchiveLZBounded(blob.bytes, blob.size, block, static_cast<std::size_t>(bytes)) != bytes) {
        OV_FREE(block);
        return nullptr;
    }
    *size = static_cast<std::size_t>(bytes);
    return block;
}

// `count` 16-bit sizes, then the codes of the non-empty entries one after
// another. False when the codes would run past the block.
bool FillCodeTable(unsigned char const* block, std::size_t blockSize, SHADER_CODE* table, std::size_t count)
{
    std::size_t at = count * 2;
    if (blockSize < at) {
        return false;
    }
    // Sizes are stored low byte first. With count 2 and sizes 3 and 0, entry 0 points at block +
    // 4, entry 1 gets a null code, and at ends on 7.
    for (std::size_t i = 0; i < count; ++i) {
        auto const size = static_cast<std::uint16_t>(block[i * 2] | block[i * 2 + 1] << 8);
        // at never exceeds blockSize, so this subtraction cannot wrap, whereas at + size would
        // need its own overflow check.
        if (size > blockSize - at) {
            return false;
        }
        table[i] = {size != 0 ? block + at : nullptr, size};
        at += size;
    }
    return true;
}

void ReleasePacks()
{
    // The archives were opened on memory inside the blocks, so they are released before the blocks
    // are freed.
    ReleaseArchive(&ShaderPacks.fixedShaderArchive);
    ReleaseArchive(&ShaderPacks.filterShaderArchive);
    for (void*& block : ShaderPacks.blocks) {
        if (block != nullptr) {
            OV_FREE(block);
        }
    }
    // The pixel table lies in the same allocation, so only the vertex pointer is freed.
    if (ShaderPacks.modelVertexCode != nullptr) {
        OV_FREE(ShaderPacks.modelVertexCode);
    }
    ShaderPacks = SHADER_PACK_STATE{};
}

// Opens an expanded archive image in place under the format's own key.
bool OpenPackArchive(ARCHIVE_RECORD* record, unsigned char* image, std::size_t size)
{
    ClearArchiveRecord(record);
    return OpenArchiveFromMemory(record, image, size, nullptr) == 0;
}

// Pack by pack: expand it, then open it or build its table from it.
bool Expand(SHADER_PACK_BLOBS const& blobs)
{
    std::size_t sizes[4] = {};
    auto expand = [&](int i) {
        // The block is stored in ShaderPacks at once, so ReleasePacks finds it even when a later
        // step fails.
        ShaderPacks.blocks[i] = ExpandBlob(blobs.packs[i], &sizes[i]);
        return static_cast<unsigned char*>(ShaderPacks.blocks[i]);
    };
    unsigned char* block = expand(PACK_FIXED);
    if (block == nullptr || !OpenPackArchive(&ShaderPacks.fixedShaderArchive, block, sizes[PACK_FIXED])) {
        return false;
    }
    block = expand(PACK_RGBA_MIX);
    if (block == nullptr || !FillCodeTable(block, sizes[PACK_RGBA_MIX], ShaderPacks.rgbaMix, RGBA_MIX_SHADER_COUNT)) {
        return false;
    }
    block = expand(PACK_FILTER);
    if (block == nullptr || !OpenPackArchive(&ShaderPacks.filterShaderArchive, block, sizes[PACK_FILTER])) {
        return false;
    }
    block = expand(PACK_MODEL);
    if (block == nullptr) {
        return false;
    }
    // One size table covers both kinds, vertex entries first: 196608 + 622080 = 818688 entries, so
    // the codes start at byte 1637376 of the pack.
    constexpr std::size_t modelCount = MODEL_VERTEX_SHADER_COUNT + MODEL_PIXEL_SHADER_COUNT;
    auto* table = static_cast<SHADER_CODE*>(OV_ALLOC(static_cast<int>(modelCount * sizeof(SHADER_CODE))));
    if (table == nullptr) {
        return false;
    }
    ShaderPacks.modelVertexCode = table;
    ShaderPacks.modelPixelCode = table + MODEL_VERTEX_SHADER_COUNT;
    return FillCodeTable(block, sizes[PACK_MODEL], table, modelCount);
}

}  // namespace

void MakeUntexturedShaderName(char* name, int type, int ach)
{
    // The copy includes the terminator, 26 bytes in all. Each argument must be 0 to 9, since it
    // replaces a single digit.
    std::memcpy(name, "ps_nonetex_type0_ach0.pso", sizeof "ps_nonetex_type0_ach0.pso");
    name[15] = static_cast<char>('0' + type);
    name[20] = static_cast<char>('0' + ach);
}

void MakeTexturedShaderName(char* name, int blend, int type, int igcolor, int igtalpha, int ach)
{
    static char const pattern[] = "ps_blend0_type0_igcolor0_igtalpha0_ach0.pso";
    std::memcpy(name, pattern, sizeof pattern);
    // For 2, 3, 1, 0, 1 the name becomes ps_blend2_type3_igcolor1_igtalpha0_ach1.pso.
    name[8] = static_cast<char>('0' + blend);
    name[14] = static_cast<char>('0' + type);
    name[23] = static_cast<char>('0' + igcolor);
    name[33] = static_cast<char>('0' + igtalpha);
    name[38] = static_cast<char>('0' + ach);
}

int ExpandShaderPacksFrom(SHADER_PACK_BLOBS const& blobs)
{
    // Once expanded, other blobs are ignored until FreeShaderPacks clears the state.
    if (ShaderPacks.expanded != 0) {
        return 1;
    }
    if (!Expand(blobs)) {
        ReleasePacks();
        return 0;
    }
    ShaderPacks.expanded = 1;
    return 1;
}

int ExpandShaderPacks()
{
    return ExpandShaderPacksFrom(EmbeddedShaderPacks);
}

int FreeShaderPacks()
{
    ReleasePacks();
    return 1;
}

void const* FindFixedShaderCode(char const* name, std::size_t* size)
{
    if (size != nullptr) {
        *size = 0;
    }
    ARCHIVE_RECORD* archive = &ShaderPacks.fixedShaderArchive;
    std::uint32_t position = 0;
    std::uint32_t bytes = 0;
    // The sum is taken in 64 bits, because in 32 bits 0xFFFFFFF0 + 0x20 would wrap to 0x10 and
    // pass the check.
    if (ShaderPacks.expanded == 0 || GetArchiveFileRange(archive, name, &position, &bytes) != 0 ||
        static_cast<std::uint64_t>(position) + bytes > archive->imageSize) {
        return nullptr;
    }
    if (size != nullptr) {
        *size = bytes;
    }
    // The result points into the pack's block and is valid until FreeShaderPacks.
    return static_cast<unsigned char const*>(GetArchiveImage(archive)) + position;
}

}  // namespace ovkit
