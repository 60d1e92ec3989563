// The subtract emulation for devices without a reverse-subtract blend, and the
// draw under the user's shaders.
#include "OvGraphicsDrawState.h"

#include <cstring>

#include "OvGraphicsDevice.h"
#include "OvGraphicsDrawStatePrivate.h"
#include "OvGraphicsSettings.h"
#include "OvGraphicsShader.h"
#include "OvGraphicsShaderConstants.h"

namespace ovkit {

using namespace platform;

namespace {

// Emulates a subtracting blend by inverting the destination before and after an additive draw, and
// sets the device up for drawing under the user's shaders. The two emulation calls must bracket
// the draw with the same rectangle; the blend parameter in GraphicsBase.draw carries from the
// first to the second. The user-shader set-up runs from general draw state through stages and
// blending to vertex input and pixel shader, and compares with this cache to skip repeated device
// calls.
DEVICE_STATE_CACHE& Cache = StateCache;

}  // namespace

// ---------------------------------------------------------------- subtract emulation

namespace {

// White over the rectangle in blend mode 3 (row 3): every destination pixel
// becomes its complement.
void InvertRectangle(platform::RECT const& rect)
{
    // The fill must be pure white to give an exact complement, so the caller's brightness is set
    // aside and put back; the blend mode is not restored here.
    std::uint32_t const kept = GraphicsBase.draw.brightColor;
    SetDrawBrightWord(0xFFFFFFu);
    SetBlendModeParam(3, 255);
    HwFillBox(rect.left, rect.top, rect.right, rect.bottom, PackColorCode(255, 255, 255));
    SetDrawBrightWord(kept);
}

}  // namespace

// With destination 200 and a source contribution of 50, the inversion gives 55, the add 105 and
// the second inversion 150, which is 200 - 50. A sum clipped at 255 inverts to 0.
int SubtractBlendEmulationPre(platform::RECT const* rect)
{
    if (rect == nullptr) {
        return -1;
    }
    // Read before the inversion, which overwrites the parameter with 255.
    int const param = GraphicsBase.draw.blendParam;
    InvertRectangle(*rect);
    // The draw adds onto the complement: the second inversion makes it a subtraction.
    SetBlendModeParam(5, param);
    return 0;
}

int SubtractBlendEmulationPost(platform::RECT const* rect)
{
    if (rect == nullptr) {
        return -1;
    }
    int const param = GraphicsBase.draw.blendParam;
    InvertRectangle(*rect);
    SetBlendModeParam(3, param);
    return 0;
}

// ---------------------------------------------------------------- the user-shader draw

int DrawPrimitivesUserShader(int drawFlags, int declarationIndex, int is2D, int bankFlag)
{
    drawFlags |= DRAW_FLAG_KEEP_USER_SHADERS | DRAW_FLAG_ADDRESS_MODES | DRAW_FLAG_SPECULAR | DRAW_FLAG_SKIP_STAGES;
    if (is2D == 0) {
        drawFlags |= DRAW_FLAG_CULL;
    }
    // The flags are completed above so that this compare sees their final value.
    if (Cache.drawStateChanged != 0 || Cache.lastPreparedTexture != nullptr || drawFlags != Cache.lastPreparedFlags) {
        PrepareDrawState(nullptr, drawFlags);
    }
    SetShaderConstantUseState(&ShaderConstants, bankFlag != 0 ? 3 : 9);

    DRAW_SETTINGS const& draw = GraphicsBase.draw;
    int const mode = draw.blendMode >= 0 && draw.blendMode < BLEND_STATE_ROW_COUNT ? draw.blendMode : 0;
    // Row 16 subtracts in one pass where the device can; an out-of-range mode has already become
    // 0.
    BLEND_STATE_ROW const& row = BLEND_STATE_TABLE[mode == 3 && D3D9.nativeSubtract != 0 ? 16 : mode];
    USER_STAGE_DESC d{};
    bool const defaultTest = draw.alphaTestMode == -1;
    d.states = STAGE_RENDER_STATES{1,
                                   defaultTest ? 0 : draw.alphaTestRef,
                                   defaultTest ? static_cast<int>(D3DCMP_GREATER) : draw.alphaTestMode,
                                   mode == 0 || mode == 6 ? 0 : 1,
                                   -1,
                                   AppliedStageState.states.textureFactor,
                                   row.srcBlend,
                                   row.destBlend,
                                   row.blendOp,
                                   -1,
                                   -1,
                                   -1};
    // Goes with the textureFactor taken above, so both still describe the last applied set-up.
    std::memcpy(d.factorColor, AppliedStageState.factorColor, sizeof d.factorColor);
    for (int stage = 0; stage < CACHED_STAGE_COUNT; ++stage) {
        d.stages[stage] = TextureOnlyStage(nullptr);
        d.stages[stage].texCoordIndex = stage;
        d.graphs[stage] = UserShaders.textures[stage];
        if (UserShaders.textures[stage] > 0) {
            // Ends as the highest textured stage plus one, gaps included: textures on stages 0 and
            // 2 give 3, none gives 0.
            d.stageCount = stage + 1;
        }
    }
    SetUserStageInfoNow(&d, 1, 1);
    ResetTexCoordIndices();

    if (declarationIndex >= 0) {
        IDirect3DVertexDeclaration9* declaration = declarationIndex < 2 ? D3D9.userDeclarations[declarationIndex] : nullptr;
        if (declaration != Cache.declaration) {
            DeviceSetVertexDeclaration(declaration);
            Cache.declaration = declaration;
            // A declaration replaces the FVF on the device, so the cached code is cleared to make
            // the next FVF draw set its own.
            Cache.fvf = 0;
        }
        BindUserVertexShader(UserShaders.vertexShader);
    } else {
        if (Cache.vertexShader != nullptr) {
            DeviceSetVertexShader(static_cast<IDirect3DVertexShader9*>(nullptr));
            Cache.vertexShader = nullptr;
            Cache.declaration = nullptr;
        }
        // XYZRHW positions are already in screen space and bypass the transforms; 3D vertices
        // carry a normal instead.
        DWORD const fvf = is2D != 0 ? D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2
                                    : D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2;
        if (fvf != Cache.fvf) {
            DeviceSetFVF(fvf);
            Cache.fvf = fvf;
            Cache.declaration = nullptr;
        }
    }
    return BindUserPixelShader(UserShaders.pixelShader);
}

}  // namespace ovkit
