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

struct SHADER_PACK_STATE {
    int expanded;
    ARCHIVE_RECORD fixedShaderArchive;
    ARCHIVE_RECORD filterShaderArchive;
    SHADER_CODE rgbaMix[RGBA_MIX_SHADER_COUNT];
    SHADER_CODE* modelVertexCode;  // MODEL_VERTEX_SHADER_COUNT entries
    SHADER_CODE* modelPixelCode;   // MODEL_PIXEL_SHADER_COUNT entries
    void* blocks[4];               // the expanded packs, tracked memory
};

extern SHADER_PACK_STATE ShaderPacks;

// 1 when the packs are (already) expanded, 0 on failure.
int ExpandShaderPacks();
int FreeShaderPacks();

// The byte code of a file of the fixed-shader archive, or nullptr when the
// packs are not expanded or the archive does not hold the name.
void const* FindFixedShaderCode(char const* name, std::size_t* size);

}  // namespace ovkit
