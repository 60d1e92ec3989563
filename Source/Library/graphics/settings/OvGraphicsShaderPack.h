// The shader packs the program carries: the fixed-shader archive, the RGBA-mix
// table, the filter-shader archive and the model-shader code table. They are
// expanded once and stay until graphics shut-down, so a device reset does not
// expand them again.
#pragma once

#include <cstddef>
#include <cstdint>

#include "OvArchive_.h"

namespace ovkit {

// One shader's byte code; size 0 means the entry is absent.
struct SHADER_CODE {
    void const* code;
    std::uint16_t size;
};

inline constexpr int RGBA_MIX_SHADER_COUNT = 256;
inline constexpr int MODEL_VERTEX_SHADER_COUNT = 196608;
inline constexpr int MODEL_PIXEL_SHADER_COUNT = 622080;

// The fixed pixel shaders' slots and the names looked up for them.
inline constexpr int UNTEXTURED_SHADER_COUNT = 14;
inline constexpr int TEXTURED_SHADER_COUNT = 224;

constexpr int UntexturedShaderSlot(int type, int ach) { return type * 2 + ach; }
constexpr int TexturedShaderSlot(int blend, int type, int igcolor, int igtalpha, int ach)
{
    return (((blend * 7 + type) * 2 + igcolor) * 2 + igtalpha) * 2 + ach;
}
// "ps_nonetex_type%d_ach%d.pso"; `name` holds at least 32 bytes.
void MakeUntexturedShaderName(char* name, int type, int ach);
// "ps_blend%d_type%d_igcolor%d_igtalpha%d_ach%d.pso"; `name` holds at least 48 bytes.
void MakeTexturedShaderName(char* name, int blend, int type, int igcolor, int igtalpha, int ach);
inline constexpr char MASK_BLEND_SHADER_NAME[] = "ps_mask_blend.pso";
// The only model shaders the engine makes.
inline constexpr int MODEL_VERTEX_SHADER_USED = 32774;
inline constexpr int MODEL_PIXEL_SHADER_USED = 2454;

struct SHADER_PACK_STATE {
    int expanded;
    ARCHIVE_RECORD fixedShaderArchive;
    ARCHIVE_RECORD filterShaderArchive;
    SHADER_CODE rgbaMix[RGBA_MIX_SHADER_COUNT];
    SHADER_CODE* modelVertexCode;  // MODEL_VERTEX_SHADER_COUNT entries
    SHADER_CODE* modelPixelCode;   // MODEL_PIXEL_SHADER_COUNT entries, in the same block
    void* blocks[4];               // the expanded packs, tracked memory
};

extern SHADER_PACK_STATE ShaderPacks;

// One LZ block as the program carries it.
struct SHADER_PACK_BLOB {
    unsigned char const* bytes;
    std::size_t size;
};

// The packs in the order they are expanded: fixed-shader archive, RGBA-mix
// table, filter-shader archive, model-shader code table.
struct SHADER_PACK_BLOBS {
    SHADER_PACK_BLOB packs[4];
};

// Made by the build from the engine's shader sources.
extern SHADER_PACK_BLOBS const EmbeddedShaderPacks;

// 1 when the packs are (already) expanded, 0 on failure.
int ExpandShaderPacks();
// The same from other blobs (tests); a failure frees everything made so far.
int ExpandShaderPacksFrom(SHADER_PACK_BLOBS const& blobs);
int FreeShaderPacks();

// The byte code of a file of the fixed-shader archive, or nullptr when the
// packs are not expanded or the archive does not hold the name.
void const* FindFixedShaderCode(char const* name, std::size_t* size);

}  // namespace ovkit
