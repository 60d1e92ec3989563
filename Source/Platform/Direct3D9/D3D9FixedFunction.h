// The fixed-function pipeline as a key (everything that changes the program)
// and the GLSL program made from a key.
#pragma once

#include <cstdint>
#include <string>

#include "D3D9Vertex.h"
#include "Direct3D9/Direct3D9.h"

namespace platform::d3d9 {

// Kind of texture a stage samples; none reads opaque white.
enum TextureKind : std::uint8_t { kTextureNone = 0, kTexture2D, kTextureCube, kTexture3D };

struct StageKey {
    std::uint8_t colorOp, colorArg0, colorArg1, colorArg2;
    std::uint8_t alphaOp, alphaArg0, alphaArg1, alphaArg2;
    std::uint8_t result;    // D3DTA_CURRENT or D3DTA_TEMP
    std::uint8_t texCoord;  // coordinate set, 0-7
    std::uint8_t texture;   // TextureKind
};

// Plain bytes: compared and hashed as such (built zeroed).
struct FixedFunctionKey {
    StageKey stages[kD3DTextureStageCount];
    std::uint8_t stageCount;      // stages before the first whose colour op is DISABLE
    std::uint8_t alphaFunc;       // D3DCMP_*, 0 when the test is off
    std::uint8_t flat;            // colours from the first vertex
    std::uint8_t specular;        // specular added after the stages
    std::uint8_t pretransformed;  // screen positions (XYZRHW)
    std::uint8_t tempRegister;    // the result argument may name TEMP
    std::uint8_t padding[2];
};

struct StateTables {
    DWORD const* render;                                      // kD3DRenderStateCount
    DWORD const (*stage)[kD3DTextureStageStateCount];         // kD3DTextureStageCount rows
};

// The key of the current state: textures[stage] is the kind bound at each stage.
FixedFunctionKey MakeFixedFunctionKey(StateTables const& tables, TextureKind const (&textures)[kD3DTextureStageCount],
                                      VertexLayout const& layout, bool tempRegister);

// GLSL 4.50 sources. Uniforms: uScreen (scale x, scale y, offset x, offset y
// from screen positions to the GL viewport's), uTransform otherwise; uFactor (TFACTOR), uConstant[8],
// uAlphaRef (0-255); stage N's sampler on texture unit N.
std::string FixedFunctionVertexSource(FixedFunctionKey const& key);
// The lines that set gl_Position from aPosition (with uScreen or uTransform).
std::string FixedPositionGlsl(bool pretransformed);
std::string FixedFunctionFragmentSource(FixedFunctionKey const& key);

}  // namespace platform::d3d9
