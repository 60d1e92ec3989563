// The draw-state application: before a hardware back end adds the vertices of
// a draw, the draw settings and the draw's flags become keys and plain states
// in the device state cache, and the keys become blend states, the alpha test,
// the texture stages (or a fixed pixel shader) and the textures. Also the user
// stage description of the masks and filter passes.
#include "OvGraphicsDrawState.h"

#include <cstring>

#include "OvGraphicsCamera.h"
#include "OvGraphicsDevice.h"
#include "OvGraphicsDrawStatePrivate.h"
#include "OvGraphicsLoad.h"
#include "OvGraphicsSettings.h"
#include "OvGraphicsShader.h"
#include "OvGraphicsShaderConstants.h"
#include "OvGraphicsShaderPack.h"
#include "OvHandle.h"

namespace ovkit {

using namespace platform;

// ---------------------------------------------------------------- state

int StageSetupMustNotDraw = 0;
APPLIED_STAGE_STATE AppliedStageState{};
std::int32_t WhiteTextureGraph = -1;

// Shared with the user-shader draw (OvGraphicsDrawUserShader.cpp).
STAGE_SETUP TextureOnlyStage(IDirect3DBaseTexture9* texture)
{
    return STAGE_SETUP{texture, -1, -1, -1, -1, -1, -1, -1, -1};
}

namespace {

DEVICE_STATE_CACHE& C = StateCache;

struct USER_STAGE_STATE {
    int inUse;
    int value;  // the caller's word, kept beside the description
    USER_STAGE_DESC description;
};
USER_STAGE_STATE UserStage{};

bool Forced() { return C.force != 0; }

// An 8 x 8 opaque white picture as a run-length TGA: one run of 64 pixels.
constexpr std::uint8_t WhiteTga[] = {
    0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 8, 0, 24, 0x20,  // header: RLE true colour, 8 x 8, 24 bits, top-down
    0xBF, 0xFF, 0xFF, 0xFF,                                      // 64 x white
};

IDirect3DBaseTexture9* WhiteTexture()
{
    if (IsGraphHandleValid(WhiteTextureGraph) == 0) {
        WhiteTextureGraph = -1;
        GRAPH_LOAD_PARAM params;
        InitGraphLoadParams(&params);
        params.create.transparentColor = 0xFF00FF;
        RESOURCE_HANDLE const handle = LoadGraphFromMemoryCore(&params, 0, -1, WhiteTga, static_cast<int>(sizeof WhiteTga),
                                                               nullptr, 0, 1, 0, 0);
        if (handle == -1) {
            return nullptr;
        }
        WhiteTextureGraph = handle;
        // Its deletion (at graphics shut-down) sets the word back to -1.
        SetHandleDeleteNotify(handle, &WhiteTextureGraph);
    }
    BLEND_GRAPH_SOURCE source{};
    return GetBlendGraphSource(WhiteTextureGraph, &source) == 0 ? source.texture : nullptr;
}

// The device writes of one stage set-up: the pending batch is drawn before the
// first real change, so that its vertices keep the states they were queued under.
class STATE_WRITER {
public:
    // A released texture's address may come back for a new one: after a
    // texture change the stages are bound again even where the address matches.
    explicit STATE_WRITER(bool rebindTextures = false) : rebindTextures_(rebindTextures) {}

    void Flush()
    {
        if (!flushed_ && !Forced()) {
            FlushVertexBatch();
        }
        flushed_ = true;
    }

    // -1 leaves the device value; under the force flag the cached one is written again.
    void RenderState(D3DRENDERSTATETYPE state, int& cached, int wanted)
    {
        if (wanted == -1) {
            if (Forced() && cached > 0) {
                DeviceSetRenderState(state, static_cast<DWORD>(cached));
            }
            return;
        }
        if (wanted == cached && !Forced()) {
            return;
        }
        Flush();
        DeviceSetRenderState(state, static_cast<DWORD>(wanted));
        cached = wanted;
    }

    void StageState(int stage, D3DTEXTURESTAGESTATETYPE type, int& cached, int wanted)
    {
        if (wanted == -1 || (wanted == cached && !Forced())) {
            return;
        }
        Flush();
        DWORD value = static_cast<DWORD>(wanted);
        if (type == D3DTSS_RESULTARG) {
            value = wanted == 0 ? D3DTA_CURRENT : D3DTA_TEMP;
        }
        DeviceSetTextureStageState(static_cast<DWORD>(stage), type, value);
        cached = wanted;
    }

    void Texture(int stage, IDirect3DBaseTexture9* texture)
    {
        IDirect3DBaseTexture9*& cached = C.stages[stage].texture;
        if (texture == cached && !Forced() && !rebindTextures_) {
            return;
        }
        Flush();
        DeviceSetTexture(static_cast<DWORD>(stage), texture);
        cached = texture;
    }

private:
    bool rebindTextures_;
    bool flushed_ = false;
};

// ---------------------------------------------------------------- the computed set-up

struct DRAW_CHOICE {
    int row;
    int flagA;
    int flagB;
    int textureAlpha;   // t: 0 ignored, 1 alpha blending, 2 alpha test
    int graphSelector;  // g: 0 none, else 1 + the blend-graph kind
};

DRAW_CHOICE ChooseDraw()
{
    DRAW_CHOICE d{};
    d.flagA = C.transparentByTest != 0 ? 1 : 0;
    d.flagB = C.transparentByBlend != 0 ? 1 : 0;
    bool const blendGraph = C.blendTexture != nullptr;
    d.graphSelector = blendGraph ? 1 + C.blendGraphKind : 0;
    int row = C.blendMode >= 0 && C.blendMode < BLEND_STATE_ROW_COUNT ? C.blendMode : 0;
    if (row == 3 && D3D9.nativeSubtract != 0) {
        row = 16;
    }
    if (row == 0) {
        row = GraphicsBase.draw.destinationCopy != 0 ? 14 : 0;
        bool const transparent = d.flagA != 0 || d.flagB != 0;
        if (C.drawTexture != nullptr &&
            ((!blendGraph && d.flagB != 0) || (blendGraph && C.blendGraphKind == 1) ||
             (blendGraph && (C.blendGraphKind == 0 || C.blendGraphKind == 2) && transparent))) {
            row = 1;
        }
    }
    d.row = row;
    if (d.flagB != 0) {
        d.textureAlpha = 1;
    } else if (d.flagA != 0 || (C.zEnable == 1 && !blendGraph)) {
        d.textureAlpha = 2;
    }
    return d;
}

// The pixel-shader type and fixed-stage kind: the row's kind without a blend
// graph; beside one only times four (rows 12, 13), complemented (row 10) or plain.
int StageKindFor(DRAW_CHOICE const& d)
{
    if (d.graphSelector == 0) {
        return BLEND_STATE_TABLE[d.row].stageKind;
    }
    return d.row == 12 || d.row == 13 ? 3 : d.row == 10 ? 2 : 0;
}

void SetAlphaTest(STAGE_RENDER_STATES& s, bool on, int reference, int function)
{
    s.alphaTestEnable = on ? 1 : 0;
    // Off keeps the reference and function last written.
    s.alphaRef = on ? reference : -1;
    s.alphaFunc = on ? function : -1;
}

void FactorColorFromWord(std::uint32_t word, float* out)
{
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<float>(word >> (8 * i) & 0xFF) / 255.0f;
    }
}

// Which texture each stage of a textured set-up samples.
void BindStageTextures(USER_STAGE_DESC& d, bool shaders, int graphSelector, int flagB)
{
    IDirect3DBaseTexture9* const draw = C.drawTexture;
    IDirect3DBaseTexture9* const blend = C.blendTexture;
    IDirect3DBaseTexture9* bound[CACHED_STAGE_COUNT] = {};
    if (graphSelector == 0) {
        bound[0] = draw;
    } else if (shaders || graphSelector == 3) {
        bound[0] = draw;
        bound[1] = blend;
    } else if (graphSelector == 1) {
        bound[0] = blend;
        bound[1] = draw;
        bound[3] = draw;  // read only by the times-four kind
    } else {
        bound[0] = blend;
        bound[flagB != 0 ? 2 : 1] = draw;
    }
    for (int i = 0; i < d.stageCount; ++i) {
        d.stages[i].texture = bound[i];
    }
}

void SetVertexType(int type)
{
    if (VertexBatch.vertexType != type) {
        if (VertexBatch.vertexCount > 0) {
            FlushVertexBatch();
        }
        VertexBatch.vertexType = type;
    }
}

struct COMPUTED_SETUP {
    USER_STAGE_DESC description;
    IDirect3DPixelShader9* shader;  // on the programmable path; null: the fixed stages
    int mustNotDraw;
};

// The border kind: alpha test at the border for a hard edge, else the blend
// texture's alpha shifted and scaled into a soft one.
void ApplyBorder(COMPUTED_SETUP& out, DRAW_CHOICE const& d)
{
    STAGE_RENDER_STATES& s = out.description.states;
    int const border = C.blendGraphParam1[0];
    int const range = C.blendGraphParam1[1];
    if (range <= 1) {
        int const reference = border == 0 && (d.flagA != 0 || d.flagB != 0) ? 1 : border;
        SetAlphaTest(s, true, reference, D3DCMP_GREATEREQUAL);
        s.alphaBlendEnable = 0;
        s.textureFactor = 0x00FFFFFFu;
        float const constant[4] = {0.0f, 0.0f, 1.0f, 0.0f};
        std::memcpy(out.description.factorColor, constant, sizeof constant);
        return;
    }
    BORDER_SHIFT const shift = ComputeBorderShift(border, range);
    SetAlphaTest(s, false, 0, 0);
    s.alphaBlendEnable = 1;
    s.textureFactor = 0x00FFFFFFu | static_cast<std::uint32_t>(shift.shift) << 24;
    if (out.shader != nullptr) {
        float const f = static_cast<float>(shift.shift) / 255.0f;
        float const constant[4] = {0.0f, 0.0f, static_cast<float>(shift.scale), shift.add != 0 ? f : -f};
        std::memcpy(out.description.factorColor, constant, sizeof constant);
    } else {
        FactorColorFromWord(s.textureFactor, out.description.factorColor);
        out.description.stages[0].alphaOp = static_cast<int>(shift.add != 0 ? D3DTOP_ADD : D3DTOP_SUBTRACT);
        out.description.stages[1].alphaOp = static_cast<int>(shift.scale == 4   ? D3DTOP_MODULATE4X
                                                             : shift.scale == 2 ? D3DTOP_MODULATE2X
                                                                                : D3DTOP_MODULATE);
    }
}

COMPUTED_SETUP ComputeSetup(DRAW_CHOICE const& d)
{
    COMPUTED_SETUP out{};
    USER_STAGE_DESC& desc = out.description;
    STAGE_RENDER_STATES& s = desc.states;
    BLEND_STATE_ROW const& row = BLEND_STATE_TABLE[d.row];
    s = STAGE_RENDER_STATES{0, -1, -1, row.alphaBlendEnable, -1, 0xFFFFFFFFu, row.srcBlend, row.destBlend,
                            row.blendOp, -1, -1, -1};
    // A fixed shader the packs lack leaves its slot empty: the fixed stages draw instead.
    bool const shaders = D3D9.programmableShaders != 0;

    if (C.drawTexture == nullptr) {
        SetVertexType(0);
        int const kind = row.stageKind;
        out.shader = shaders ? D3D9.untexturedShaders[UntexturedShaderSlot(kind, 0)] : nullptr;
        if (out.shader == nullptr) {
            IDirect3DBaseTexture9* white = kind == 3 || kind == 6 ? WhiteTexture() : nullptr;
            BuildUntexturedStages(desc, kind, white);
            out.mustNotDraw = (kind == 3 || kind == 6) && white == nullptr ? 1 : 0;
        }
    } else {
        SetVertexType(d.graphSelector == 0 ? 1 : 2);
        int const kind = StageKindFor(d);
        if (shaders) {
            out.shader = D3D9.texturedShaders[TexturedShaderSlot(d.graphSelector, kind, 0, d.textureAlpha == 0 ? 1 : 0, 0)];
        }
        if (out.shader != nullptr) {
            // The shader reads register tN from stage N's coordinate set and
            // ignores the stage operations.
            desc.stageCount = d.graphSelector == 0 ? 1 : 2;
            for (int i = 0; i < desc.stageCount; ++i) {
                desc.stages[i] = TextureOnlyStage(nullptr);
                desc.stages[i].texCoordIndex = i;
            }
        } else {
            int const index = StageTemplateIndex(kind, d.graphSelector, C.diffuseColorKey != 0 ? 1 : 0,
                                                 C.diffuseAlphaKey != 0 ? 1 : 0, d.textureAlpha);
            CopyTemplateStages(GetStageTemplate(index), desc);
            out.mustNotDraw = desc.stageCount == 0 ? 1 : 0;
        }
        BindStageTextures(desc, out.shader != nullptr, d.graphSelector, d.flagB);

        bool const blends = row.alphaBlendEnable != 0;
        switch (d.graphSelector) {
        case 0:
            if (d.flagA != 0) {
                SetAlphaTest(s, true, 16, D3DCMP_GREATER);
            } else {
                SetAlphaTest(s, blends, 0, D3DCMP_GREATER);
            }
            break;
        case 1:
            s.textureFactor = 0x00FFFFFFu | static_cast<std::uint32_t>(C.blendGraphParam0 & 0xFF) << 24;
            SetAlphaTest(s, d.flagA != 0 || d.flagB != 0 || blends, 0, D3DCMP_GREATER);
            break;
        case 2:
            break;
        default:
            SetAlphaTest(s, blends, 0, D3DCMP_GREATER);
            break;
        }
    }
    FactorColorFromWord(s.textureFactor, desc.factorColor);
    if (C.drawTexture != nullptr && d.graphSelector == 2) {
        ApplyBorder(out, d);
    }
    if (C.alphaTestMode != -1) {
        SetAlphaTest(s, true, C.alphaTestReference, C.alphaTestMode);
    }
    return out;
}

// ---------------------------------------------------------------- applying a description

void ApplyStageCount(int count)
{
    if (count == C.stagesInUse) {
        return;
    }
    C.stagesInUse = count;
    // Every stage in use gets the filters.
    int const force = C.force;
    C.force = 1;
    SetDeviceFilterMode(C.filterMode);
    SetDeviceMaxAnisotropy(C.anisotropy);
    C.force = force;
}

void ApplyDescription(STATE_WRITER& w, USER_STAGE_DESC const& d, bool fixedStages)
{
    STAGE_RENDER_STATES& a = AppliedStageState.states;
    STAGE_RENDER_STATES const& s = d.states;
    w.RenderState(D3DRS_ALPHAFUNC, a.alphaFunc, s.alphaFunc);
    w.RenderState(D3DRS_ALPHAREF, a.alphaRef, s.alphaRef);
    w.RenderState(D3DRS_ALPHATESTENABLE, a.alphaTestEnable, s.alphaTestEnable);
    w.RenderState(D3DRS_ALPHABLENDENABLE, a.alphaBlendEnable, s.alphaBlendEnable);
    if (fixedStages && (s.textureFactor != a.textureFactor || Forced())) {
        w.Flush();
        DeviceSetRenderState(D3DRS_TEXTUREFACTOR, s.textureFactor);
        a.textureFactor = s.textureFactor;
    }
    if (std::memcmp(d.factorColor, AppliedStageState.factorColor, sizeof d.factorColor) != 0 || Forced()) {
        w.Flush();
        SetEngineConstantsF(SHADER_CONSTANT_PS_FLOAT, 5, d.factorColor, 1);
        std::memcpy(AppliedStageState.factorColor, d.factorColor, sizeof d.factorColor);
    }
    w.RenderState(D3DRS_SRCBLEND, a.srcBlend, s.srcBlend);
    w.RenderState(D3DRS_DESTBLEND, a.destBlend, s.destBlend);
    w.RenderState(D3DRS_BLENDOP, a.blendOp, s.blendOp);
    w.RenderState(D3DRS_SEPARATEALPHABLENDENABLE, a.separateAlphaBlendEnable, s.separateAlphaBlendEnable);
    w.RenderState(D3DRS_SRCBLENDALPHA, a.srcBlendAlpha, s.srcBlendAlpha);
    w.RenderState(D3DRS_DESTBLENDALPHA, a.destBlendAlpha, s.destBlendAlpha);
    w.RenderState(D3DRS_BLENDOPALPHA, a.blendOpAlpha, s.blendOpAlpha);

    int const count = d.stageCount < 0 ? 0 : d.stageCount > CACHED_STAGE_COUNT ? CACHED_STAGE_COUNT : d.stageCount;
    for (int i = 0; i < count; ++i) {
        STAGE_SETUP const& stage = d.stages[i];
        STAGE_SETUP& cached = C.stages[i];
        w.Texture(i, stage.texture);
        w.StageState(i, D3DTSS_TEXCOORDINDEX, cached.texCoordIndex, stage.texCoordIndex);
        if (D3D9.tempRegister != 0) {
            w.StageState(i, D3DTSS_RESULTARG, cached.resultArg, stage.resultArg);
        }
        w.StageState(i, D3DTSS_ALPHAARG1, cached.alphaArg1, stage.alphaArg1);
        w.StageState(i, D3DTSS_ALPHAARG2, cached.alphaArg2, stage.alphaArg2);
        w.StageState(i, D3DTSS_ALPHAOP, cached.alphaOp, stage.alphaOp);
        w.StageState(i, D3DTSS_COLORARG1, cached.colorArg1, stage.colorArg1);
        w.StageState(i, D3DTSS_COLORARG2, cached.colorArg2, stage.colorArg2);
        w.StageState(i, D3DTSS_COLOROP, cached.colorOp, stage.colorOp);
    }
    if (count < CACHED_STAGE_COUNT) {
        w.Texture(count, nullptr);
        w.StageState(count, D3DTSS_ALPHAOP, C.stages[count].alphaOp, static_cast<int>(D3DTOP_DISABLE));
        w.StageState(count, D3DTSS_COLOROP, C.stages[count].colorOp, static_cast<int>(D3DTOP_DISABLE));
    }
}

void BindStageSetupShader(STATE_WRITER& w, IDirect3DPixelShader9* shader)
{
    if (D3D9.programmableShaders == 0) {
        return;
    }
    if (shader != C.pixelShader || Forced()) {
        w.Flush();
        DeviceSetPixelShader(shader);
        C.pixelShader = shader;
    }
    C.pixelShaderFromStageSetup = 1;
}

void SetMustNotDraw(STATE_WRITER& w, int value)
{
    if (value != StageSetupMustNotDraw) {
        w.Flush();
        StageSetupMustNotDraw = value;
    }
}

int ApplyUserDescription(USER_STAGE_DESC const& user, int resolveHandles)
{
    USER_STAGE_DESC d = user;
    if (resolveHandles == 1) {
        for (int i = 0; i < CACHED_STAGE_COUNT; ++i) {
            BLEND_GRAPH_SOURCE source{};
            bool const live = d.graphs[i] > 0 && GetBlendGraphSource(d.graphs[i], &source) == 0;
            d.stages[i].texture = live ? source.texture : nullptr;
        }
    }
    STATE_WRITER w(true);
    SetMustNotDraw(w, 0);
    ApplyStageCount(d.stageCount);
    ApplyDescription(w, d, true);
    return 0;
}

// Only the textures changed: bind them where the set-up in place samples them.
int RebindTextures()
{
    C.textureChanged = 0;
    C.drawStateChanged = 1;
    if (C.drawTexture == nullptr) {
        return 0;  // an untextured set-up samples neither texture
    }
    DRAW_CHOICE const d = ChooseDraw();
    USER_STAGE_DESC desc{};
    desc.stageCount = C.stagesInUse;
    bool const shaders = D3D9.programmableShaders != 0 && C.pixelShader != nullptr;
    BindStageTextures(desc, shaders, d.graphSelector, d.flagB);
    STATE_WRITER w(true);
    for (int i = 0; i < desc.stageCount; ++i) {
        w.Texture(i, desc.stages[i].texture);
    }
    return 0;
}

}  // namespace

int ApplyDrawStageState(USER_STAGE_DESC const* description, int value, int resolveHandles)
{
    if (D3D9.device == nullptr) {
        return -1;
    }
    if (description != nullptr) {
        UserStage.value = value;
        return ApplyUserDescription(*description, resolveHandles);
    }
    if (UserStage.inUse != 0) {
        return ApplyUserDescription(UserStage.description, resolveHandles);
    }
    bool const shaders = D3D9.programmableShaders != 0;
    // A pixel shader someone else bound must be replaced, whatever the flags say.
    bool const shaderLost = shaders && C.pixelShaderFromStageSetup == 0;
    if (!Forced() && C.stageSetupDirty == 0 && !shaderLost) {
        if (C.textureChanged == 0) {
            return -1;
        }
        return RebindTextures();
    }
    bool const texturesChanged = C.textureChanged != 0;
    C.textureChanged = 0;
    C.stageSetupDirty = 0;
    C.drawStateChanged = 1;

    DRAW_CHOICE const choice = ChooseDraw();
    COMPUTED_SETUP const setup = ComputeSetup(choice);
    STATE_WRITER w(texturesChanged);
    SetMustNotDraw(w, setup.mustNotDraw);
    ApplyStageCount(setup.description.stageCount);
    ApplyDescription(w, setup.description, setup.shader == nullptr);
    BindStageSetupShader(w, setup.shader);
    return 0;
}

int ClearStageDescription()
{
    AppliedStageState = APPLIED_STAGE_STATE{};
    StageSetupMustNotDraw = 0;
    return 0;
}

int SetUserStageInfo(USER_STAGE_DESC const* description, int value)
{
    if (description != nullptr) {
        UserStage.description = *description;
        UserStage.value = value;
        UserStage.inUse = 1;
        return SetUserStageInfoNow(nullptr, 0, 1);
    }
    FlushVertexBatch();
    UserStage.inUse = 0;
    // The user's stages stay on the device until the next draw computes its own.
    C.stageSetupDirty = 1;
    C.drawStateChanged = 1;
    return 0;
}

// ---------------------------------------------------------------- draw preparation

int PrepareDrawState(void* texture, int drawFlags)
{
    C.drawStateChanged = 0;
    if (D3D9.device == nullptr) {
        return -1;
    }
    DRAW_SETTINGS const& draw = GraphicsBase.draw;

    if ((drawFlags & DRAW_FLAG_KEEP_USER_SHADERS) == 0) {
        if (C.vertexShader != nullptr) {
            FlushVertexBatch();
            DeviceSetVertexShader(static_cast<IDirect3DVertexShader9*>(nullptr));
            C.vertexShader = nullptr;
            C.declaration = nullptr;
            C.fvf = 0;
        }
        if (C.pixelShader != nullptr && C.pixelShaderFromStageSetup == 0) {
            FlushVertexBatch();
            DeviceSetPixelShader(static_cast<IDirect3DPixelShader9*>(nullptr));
            C.pixelShader = nullptr;
        }
    }
    C.userDeclarationIndex = 0;

    if ((drawFlags & DRAW_FLAG_LIT) != 0 && Lights.lightingOff == 0) {
        if (Lights.changed != 0 || Lights.force != 0) {
            UpdateLightsOnDevice();
        } else if (C.lighting == 0) {
            FlushVertexBatch();
            SetDeviceLighting(1);
        }
        if (Lights.materialChanged != 0) {
            SetDeviceMaterial(Lights.material);
            Lights.materialChanged = 0;
        }
        // No setting asks for the vertex colour as material.
        SetDeviceDiffuseMaterialSource(0);
        SetDeviceSpecularMaterialSource(0);
    } else if (C.lighting != 0) {
        FlushVertexBatch();
        SetDeviceLighting(0);
    }
    SetDeviceSpecularEnable((drawFlags & DRAW_FLAG_SPECULAR) != 0 ? 1 : 0);

    bool const use3D = (drawFlags & DRAW_FLAG_3D_Z) != 0;
    Z_SETTINGS const& z = use3D ? GraphicsBase.z3D : GraphicsBase.z2D;
    if (z.use != 0) {
        SetDeviceZEnable(z.use);
        SetDeviceZWriteEnable(z.write);
        SetDeviceZFunc(z.function);
        SetDeviceDepthBias(z.depthBias);
    } else {
        SetDeviceZEnable(0);
        if (!use3D) {
            SetDeviceZWriteEnable(0);
        }
    }
    // Before the first settings reset the fill mode is 0, which no device takes.
    SetDeviceFillMode(GraphicsBase.fillMode != 0 ? GraphicsBase.fillMode : static_cast<int>(D3DFILL_SOLID));
    SetDeviceFogEnable((drawFlags & DRAW_FLAG_FOG) != 0 ? draw.fogEnable : 0);

    if ((drawFlags & DRAW_FLAG_SKIP_STAGES) == 0) {
        int flagA = 0;
        int flagB = 0;
        if (texture != nullptr && (drawFlags & DRAW_FLAG_TRANSPARENT) != 0) {
            flagA = (drawFlags & DRAW_FLAG_TRANSPARENT_COLOR) != 0 ? 1 : 0;
            flagB = (drawFlags & DRAW_FLAG_ALPHA_CHANNEL) != 0 ? 1 : 0;
            bool const bilinear = (drawFlags & DRAW_FLAG_UNSCALED) == 0 && draw.drawMode == 1;
            // Only an unblended, unfiltered draw can keep the hard alpha test.
            if ((flagA != 0 || flagB != 0) && ((draw.blendMode != 0 && draw.blendMode != 8) || bilinear)) {
                flagA = 0;
                flagB = 1;
            }
        }
        int const colorKey = (drawFlags & DRAW_FLAG_VERTEX_COLOR) != 0 || (draw.brightColor & 0xFFFFFFu) != 0xFFFFFFu ||
                             C.heldColorKey != 0;
        int alphaKey = (drawFlags & DRAW_FLAG_VERTEX_ALPHA) != 0 || draw.blendMode != 0;
        int blendMode = draw.blendMode;
        // A texture drawn without a blend mode but through its alpha blends as
        // mode 1 does at full vertex alpha, which its vertices carry (the draw
        // colour, not colours of their own): where mode 1's keys are in place
        // they stay, and the batch goes on (text's shadow after the alpha
        // passes of the string before it).
        bool const drawColour = (drawFlags & (DRAW_FLAG_VERTEX_COLOR | DRAW_FLAG_VERTEX_ALPHA)) == 0;
        if (blendMode == 0 && texture != nullptr && flagB != 0 && flagA == 0 && draw.blendGraph <= 0 && drawColour &&
            (VertexDiffuseColor >> 24) == 0xFFu && C.blendMode == 1 && C.diffuseAlphaKey != 0 &&
            C.transparentByBlend != 0 && C.transparentByTest == 0) {
            blendMode = 1;
            alphaKey = 1;
        }
        SetDiffuseColorKey(colorKey);
        SetDiffuseAlphaKey(alphaKey);
        SetDeviceDrawTexture(static_cast<IDirect3DBaseTexture9*>(texture));
        SetDeviceBlendMode(blendMode, flagB, flagA);
        SetDeviceOptionKey((drawFlags & DRAW_FLAG_OPTION_KEY) != 0 ? 1 : 0);
        SetDeviceAlphaTest(draw.alphaTestMode, draw.alphaTestRef);
        if (C.stageSetupDirty != 0 || C.textureChanged != 0 ||
            (D3D9.programmableShaders != 0 && C.pixelShaderFromStageSetup == 0)) {
            ApplyDrawStageState(nullptr, 0, 1);
        }
    }

    SetDeviceShadeMode((drawFlags & DRAW_FLAG_GOURAUD) != 0 ? D3DSHADE_GOURAUD : D3DSHADE_FLAT);
    SetDeviceFilterMode(draw.drawMode);
    SetDeviceMaxAnisotropy(draw.maxAnisotropy);
    // The draw settings hold no cull mode yet: only the 3D roads would ask for one.
    SetDeviceCullMode(0);
    if ((drawFlags & DRAW_FLAG_ADDRESS_MODES) != 0) {
        for (int stage = 0; stage < CACHED_STAGE_COUNT; ++stage) {
            SetDeviceTextureAddressU(draw.samplerAddress[stage][0], stage);
            SetDeviceTextureAddressV(draw.samplerAddress[stage][1], stage);
        }
    } else {
        for (int stage = 0; stage < 4; ++stage) {
            SetDeviceTextureAddressU(D3DTADDRESS_CLAMP, stage);
            SetDeviceTextureAddressV(D3DTADDRESS_CLAMP, stage);
        }
    }
    C.lastPreparedTexture = texture;
    C.lastPreparedFlags = drawFlags;
    return 0;
}
}  // namespace ovkit
