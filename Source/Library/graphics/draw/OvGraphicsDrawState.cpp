// The draw-state application: before a hardware back end adds the vertices of
// a draw, the draw settings and the draw's flags become keys and plain states
// in the device state cache, and the keys become blend states, the alpha test,
// the texture stages (or a fixed pixel shader) and the textures. Also the
// subtract emulation for devices without a reverse-subtract blend, the user
// stage description of the masks and filter passes, and the user-shader draw.
#include "OvGraphicsDrawState.h"

#include <cstring>

#include "OvGraphicsCamera.h"
#include "OvGraphicsDevice.h"
#include "OvGraphicsLoad.h"
#include "OvGraphicsSettings.h"
#include "OvGraphicsShader.h"
#include "OvGraphicsShaderConstants.h"
#include "OvGraphicsShaderPack.h"
#include "OvHandle.h"

namespace ovkit {

using namespace platform;

// ---------------------------------------------------------------- tables

namespace {

constexpr int ZERO = D3DBLEND_ZERO, ONE = D3DBLEND_ONE, SRCCOLOR = D3DBLEND_SRCCOLOR, SRCALPHA = D3DBLEND_SRCALPHA,
              INVSRCALPHA = D3DBLEND_INVSRCALPHA, INVDESTCOLOR = D3DBLEND_INVDESTCOLOR;
constexpr int ADD = D3DBLENDOP_ADD, REVSUB = D3DBLENDOP_REVSUBTRACT;

}  // namespace

BLEND_STATE_ROW const BLEND_STATE_TABLE[BLEND_STATE_ROW_COUNT] = {
    {-1, -1, 0, ADD, 0},                      // 0 none
    {INVSRCALPHA, SRCALPHA, 0, ADD, 1},       // 1 alpha
    {ONE, SRCALPHA, 0, ADD, 1},               // 2 add
    {ZERO, INVDESTCOLOR, 0, ADD, 1},          // 3 subtract: the inversion step of its emulation
    {SRCCOLOR, ZERO, 0, ADD, 1},              // 4 multiply
    {ONE, SRCALPHA, 0, ADD, 1},               // 5 add, the middle step of the emulation
    {-1, -1, 0, ADD, 0},                      // 6 as none
    {-1, -1, 0, ADD, 0},                      // 7 as none
    {ONE, ZERO, 0, ADD, 1},                   // 8 destination kept
    {ZERO, INVDESTCOLOR, 0, ADD, 1},          // 9 source times the inverted destination
    {INVSRCALPHA, SRCALPHA, 2, ADD, 1},       // 10 toward the inverted source
    {SRCCOLOR, ZERO, 1, ADD, 1},              // 11 toward the product
    {INVSRCALPHA, SRCALPHA, 3, ADD, 1},       // 12 alpha, times four
    {ONE, SRCALPHA, 3, ADD, 1},               // 13 add, times four
    {ZERO, ONE, 0, ADD, 1},                   // 14 copy through the blender (destination copy)
    {INVSRCALPHA, ONE, 0, ADD, 1},            // 15 premultiplied alpha
    {ONE, SRCALPHA, 0, REVSUB, 1},            // 16 subtract with a reverse-subtract blend
    {INVSRCALPHA, ONE, 4, ADD, 1},            // 17 premultiplied alpha, kind 4
    {ONE, ONE, 4, ADD, 1},                    // 18 premultiplied add, kind 4
    {ONE, ONE, 4, REVSUB, 1},                 // 19 premultiplied subtract, kind 4
    {INVSRCALPHA, ONE, 5, ADD, 1},            // 20 premultiplied alpha, kind 5
    {INVSRCALPHA, ONE, 6, ADD, 1},            // 21 premultiplied alpha, kind 6
    {ONE, ONE, 6, ADD, 1},                    // 22 premultiplied add, kind 6
};

namespace {

// Texture-stage arguments and operations as the templates write them.
constexpr int DIF = D3DTA_DIFFUSE, CUR = D3DTA_CURRENT, TEX = D3DTA_TEXTURE, TF = D3DTA_TFACTOR,
              SPEC = D3DTA_SPECULAR, NOT = D3DTA_COMPLEMENT, ALPHA = D3DTA_ALPHAREPLICATE;

struct STAGE_OP {
    int op;
    int arg1;  // -1: not used, left as it is
    int arg2;
};

constexpr STAGE_OP Sel1(int a) { return {D3DTOP_SELECTARG1, a, -1}; }
constexpr STAGE_OP Sel2(int a) { return {D3DTOP_SELECTARG2, -1, a}; }
constexpr STAGE_OP Mod(int a, int b) { return {D3DTOP_MODULATE, a, b}; }
constexpr STAGE_OP Mod4(int a, int b) { return {D3DTOP_MODULATE4X, a, b}; }
constexpr STAGE_OP Op(int op, int a, int b) { return {op, a, b}; }

constexpr bool Complemented(int kind) { return kind == 2 || kind == 5; }

// Index 0 of a blend-graph draw's textures: the blend texture reads set 0, the
// draw texture set 1. Stages that read no texture leave the index alone.
constexpr int BLEND_SET = 0, DRAW_SET = 1, NO_SET = -1;

struct TEMPLATE_BUILDER {
    STAGE_TEMPLATE t{};

    constexpr TEMPLATE_BUILDER()
    {
        for (STAGE_TEMPLATE_STAGE& stage : t.stages) {
            stage = STAGE_TEMPLATE_STAGE{-1, -1, -1, -1, -1, -1, -1, -1};
        }
    }

    constexpr void Add(int texCoordIndex, STAGE_OP colour, STAGE_OP alpha)
    {
        t.stages[t.stageCount] = STAGE_TEMPLATE_STAGE{texCoordIndex,
                                                      0,
                                                      static_cast<std::int16_t>(alpha.arg1),
                                                      static_cast<std::int16_t>(alpha.arg2),
                                                      static_cast<std::int16_t>(alpha.op),
                                                      static_cast<std::int16_t>(colour.arg1),
                                                      static_cast<std::int16_t>(colour.arg2),
                                                      static_cast<std::int16_t>(colour.op)};
        ++t.stageCount;
    }
    constexpr void Add(int texCoordIndex, STAGE_OP both) { Add(texCoordIndex, both, both); }

    constexpr STAGE_TEMPLATE Finish()
    {
        if (t.stageCount < CACHED_STAGE_COUNT) {
            STAGE_TEMPLATE_STAGE& next = t.stages[t.stageCount];
            next.alphaOp = static_cast<std::int16_t>(D3DTOP_DISABLE);
            next.colorOp = static_cast<std::int16_t>(D3DTOP_DISABLE);
        }
        return t;
    }
};

constexpr void BuildPlain(TEMPLATE_BUILDER& b, int k, bool ck, bool ak, int t)
{
    int const tex = Complemented(k) ? TEX | NOT : TEX;
    STAGE_OP const alpha = t == 0 ? Sel2(DIF) : ak ? Mod(TEX, DIF) : Sel1(TEX);
    STAGE_OP colour = ck ? Mod(tex, DIF) : Sel1(tex);
    if ((k == 4 || k == 5) && !ck && ak) {
        colour = Mod(tex, DIF | ALPHA);
    }
    if (k == 3 || k == 6) {
        colour = Mod4(TEX, DIF);
    }
    b.Add(0, colour, alpha);
    if (k == 1) {
        b.Add(1, Op(D3DTOP_BLENDCURRENTALPHA, CUR, TF), Sel1(CUR));
    }
    if (((k == 4 || k == 5) && ck && ak) || (k == 6 && ak)) {
        b.Add(0, Mod(CUR, DIF | ALPHA), Sel1(CUR));
    }
}

constexpr void BuildCrossFade(TEMPLATE_BUILDER& b, int k, bool ck, bool ak)
{
    b.Add(BLEND_SET, Sel1(TEX));
    if (k == 3) {
        b.Add(DRAW_SET, Op(D3DTOP_SUBTRACT, CUR, TEX));
        b.Add(NO_SET, Mod(CUR, TF));
        b.Add(DRAW_SET, Op(D3DTOP_ADD, CUR, TEX));
        b.Add(NO_SET, Mod4(CUR, DIF), Mod(CUR, DIF));
        return;
    }
    b.Add(DRAW_SET, Op(D3DTOP_BLENDFACTORALPHA, CUR, TEX));
    if (k == 2) {
        b.Add(NO_SET, Mod(CUR | NOT, DIF), Mod(CUR, DIF));
    } else if (ck || ak) {
        b.Add(NO_SET, Mod(CUR, DIF));
    }
}

// The border's alpha operations are the add and the plain modulate here; the
// set-up puts in the subtract and the scaled modulates.
constexpr void BuildBorder(TEMPLATE_BUILDER& b, int k, bool ck, bool ak, int t)
{
    int const tex = Complemented(k) ? TEX | NOT : TEX;
    STAGE_OP const drawColour = k == 3 ? Mod4(TEX, DIF) : ck ? Mod(tex, DIF) : Sel1(tex);
    b.Add(BLEND_SET, Sel2(DIF), Op(D3DTOP_ADD, TEX, TF));
    if (t == 0) {
        b.Add(DRAW_SET, drawColour, Mod(CUR, DIF));
        return;
    }
    if (t == 1) {
        b.Add(NO_SET, Sel1(CUR), Mod(SPEC, CUR));  // every vertex's specular alpha is 1: this only scales
    }
    b.Add(DRAW_SET, drawColour, Mod(TEX, CUR));
    if (ak) {
        b.Add(NO_SET, Sel1(CUR), Mod(DIF, CUR));
    }
}

constexpr void BuildAlphaTimesBlend(TEMPLATE_BUILDER& b, int k, bool ck, bool ak)
{
    b.Add(DRAW_SET, Sel1(TEX));
    b.Add(BLEND_SET, Sel1(CUR), Mod(CUR, TEX));
    bool const keyed = ck || ak;
    if (k == 2) {
        b.Add(NO_SET, Mod(CUR | NOT, DIF), Mod(CUR, DIF));
    } else if (k == 3 && keyed) {
        b.Add(NO_SET, Mod4(CUR, DIF), Mod(CUR, DIF));
    } else if (k == 3) {
        b.t.stages[1].colorOp = static_cast<std::int16_t>(D3DTOP_MODULATE4X);
        b.t.stages[1].colorArg2 = static_cast<std::int16_t>(DIF);
    } else if (keyed) {
        b.Add(NO_SET, Mod(CUR, DIF));
    }
}

// Beside a blend graph only the plain, complemented and times-four kinds are
// drawn; the other kinds' templates there hold no stage.
constexpr STAGE_TEMPLATE BuildTemplate(int k, int g, bool ck, bool ak, int t)
{
    TEMPLATE_BUILDER b;
    if (g == 0) {
        BuildPlain(b, k, ck, ak, t);
    } else if (k == 0 || k == 2 || k == 3) {
        if (g == 1) {
            BuildCrossFade(b, k, ck, ak);
        } else if (g == 2) {
            BuildBorder(b, k, ck, ak, t);
        } else {
            BuildAlphaTimesBlend(b, k, ck, ak);
        }
    }
    return b.Finish();
}

struct TEMPLATE_TABLE {
    STAGE_TEMPLATE templates[STAGE_TEMPLATE_COUNT]{};

    constexpr TEMPLATE_TABLE()
    {
        for (int k = 0; k < STAGE_KIND_COUNT; ++k) {
            for (int g = 0; g < 4; ++g) {
                for (int keys = 0; keys < 4; ++keys) {
                    for (int t = 0; t < 3; ++t) {
                        templates[StageTemplateIndex(k, g, keys >> 1, keys & 1, t)] =
                            BuildTemplate(k, g, (keys >> 1) != 0, (keys & 1) != 0, t);
                    }
                }
            }
        }
    }
};

constexpr TEMPLATE_TABLE StageTemplates;

static_assert(StageTemplates.templates[StageTemplateIndex(1, 1, 0, 0, 0)].stageCount == 0,
              "the product kind beside a blend graph has no stages");
static_assert(StageTemplates.templates[StageTemplateIndex(1, 0, 1, 1, 1)].stageCount == 2 &&
                  StageTemplates.templates[StageTemplateIndex(1, 0, 1, 1, 1)].stages[1].colorOp ==
                      D3DTOP_BLENDCURRENTALPHA,
              "the product kind moves toward white on a second stage");
static_assert(StageTemplates.templates[StageTemplateIndex(3, 1, 1, 1, 0)].stageCount == 5,
              "the times-four cross-fade uses five stages");
static_assert(StageTemplates.templates[StageTemplateIndex(0, 0, 0, 0, 0)].stages[1].colorOp == D3DTOP_DISABLE &&
                  StageTemplates.templates[StageTemplateIndex(0, 0, 0, 0, 0)].stages[1].texCoordIndex == -1,
              "the stage after the last one in use is disabled");

}  // namespace

STAGE_TEMPLATE const& GetStageTemplate(int index)
{
    return StageTemplates.templates[index >= 0 && index < STAGE_TEMPLATE_COUNT ? index : 0];
}

BORDER_SHIFT ComputeBorderShift(int border, int range)
{
    if (range <= 1) {
        return {1, 0, 1};
    }
    int const scale = range <= 64 ? 4 : range <= 128 ? 2 : 1;
    int const span = scale == 4 ? 1280 : scale == 2 ? 768 : 512;
    int const n = 256 * scale;
    int const w = span - span * border / 255;
    if (w < n) {
        return {scale, 255 - 255 * w / n, 0};
    }
    return {scale, scale == 1 ? (w - 256) * 255 / 256 : (w - n) / scale, 1};
}

// ---------------------------------------------------------------- state

int StageSetupMustNotDraw = 0;
APPLIED_STAGE_STATE AppliedStageState{};
std::int32_t WhiteTextureGraph = -1;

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

void CopyTemplateStages(STAGE_TEMPLATE const& source, USER_STAGE_DESC& d)
{
    d.stageCount = source.stageCount;
    for (int i = 0; i < source.stageCount; ++i) {
        STAGE_TEMPLATE_STAGE const& s = source.stages[i];
        d.stages[i] = STAGE_SETUP{nullptr, s.texCoordIndex, s.resultArg, s.alphaArg1, s.alphaArg2,
                                  s.alphaOp,  s.colorArg1,    s.colorArg2, s.colorOp};
    }
}

STAGE_SETUP TextureOnlyStage(IDirect3DBaseTexture9* texture)
{
    return STAGE_SETUP{texture, -1, -1, -1, -1, -1, -1, -1, -1};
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

// The untextured stage of each kind: vertex colour and alpha (kinds 3 and 6
// read the white texture to make the colour times four).
void BuildUntexturedStages(USER_STAGE_DESC& d, int kind, IDirect3DBaseTexture9* white)
{
    TEMPLATE_BUILDER b;
    STAGE_OP const alpha = Sel2(DIF);
    switch (kind) {
    case 1: b.Add(0, Op(D3DTOP_BLENDDIFFUSEALPHA, DIF, TF), alpha); break;
    case 2: b.Add(0, Sel1(DIF | NOT), alpha); break;
    case 3: b.Add(0, Mod4(TEX, DIF), alpha); break;
    case 4: b.Add(0, Mod(DIF, DIF | ALPHA), alpha); break;
    case 5: b.Add(0, Mod(DIF | NOT, DIF | ALPHA), alpha); break;
    case 6:
        b.Add(0, Mod4(TEX, DIF), alpha);
        b.Add(0, Mod(CUR, DIF | ALPHA), Sel1(CUR));
        break;
    default: b.Add(0, Sel1(DIF), alpha); break;
    }
    CopyTemplateStages(b.Finish(), d);
    if (kind == 3 || kind == 6) {
        d.stages[0].texture = white;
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

// ---------------------------------------------------------------- subtract emulation

namespace {

// White over the rectangle in blend mode 3 (row 3): every destination pixel
// becomes its complement.
void InvertRectangle(platform::RECT const& rect)
{
    std::uint32_t const kept = GraphicsBase.draw.brightColor;
    SetDrawBrightWord(0xFFFFFFu);
    SetBlendModeParam(3, 255);
    HwFillBox(rect.left, rect.top, rect.right, rect.bottom, PackColorCode(255, 255, 255));
    SetDrawBrightWord(kept);
}

}  // namespace

int SubtractBlendEmulationPre(platform::RECT const* rect)
{
    if (rect == nullptr) {
        return -1;
    }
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
    if (C.drawStateChanged != 0 || C.lastPreparedTexture != nullptr || drawFlags != C.lastPreparedFlags) {
        PrepareDrawState(nullptr, drawFlags);
    }
    SetShaderConstantUseState(&ShaderConstants, bankFlag != 0 ? 3 : 9);

    DRAW_SETTINGS const& draw = GraphicsBase.draw;
    int const mode = draw.blendMode >= 0 && draw.blendMode < BLEND_STATE_ROW_COUNT ? draw.blendMode : 0;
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
    std::memcpy(d.factorColor, AppliedStageState.factorColor, sizeof d.factorColor);
    for (int stage = 0; stage < CACHED_STAGE_COUNT; ++stage) {
        d.stages[stage] = TextureOnlyStage(nullptr);
        d.stages[stage].texCoordIndex = stage;
        d.graphs[stage] = UserShaders.textures[stage];
        if (UserShaders.textures[stage] > 0) {
            d.stageCount = stage + 1;
        }
    }
    SetUserStageInfoNow(&d, 1, 1);
    ResetTexCoordIndices();

    if (declarationIndex >= 0) {
        IDirect3DVertexDeclaration9* declaration = declarationIndex < 2 ? D3D9.userDeclarations[declarationIndex] : nullptr;
        if (declaration != C.declaration) {
            DeviceSetVertexDeclaration(declaration);
            C.declaration = declaration;
            C.fvf = 0;
        }
        BindUserVertexShader(UserShaders.vertexShader);
    } else {
        if (C.vertexShader != nullptr) {
            DeviceSetVertexShader(static_cast<IDirect3DVertexShader9*>(nullptr));
            C.vertexShader = nullptr;
            C.declaration = nullptr;
        }
        DWORD const fvf = is2D != 0 ? D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2
                                    : D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2;
        if (fvf != C.fvf) {
            DeviceSetFVF(fvf);
            C.fvf = fvf;
            C.declaration = nullptr;
        }
    }
    return BindUserPixelShader(UserShaders.pixelShader);
}

}  // namespace ovkit
