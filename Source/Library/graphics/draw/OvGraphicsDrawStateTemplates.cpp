// The draw road's tables: the blend-state rows of the blend modes and the
// texture-stage templates, built at compile time, with their look-ups; and the
// untextured stages, built the same way on call.
#include "OvGraphicsDrawState.h"

#include "OvGraphicsDrawStatePrivate.h"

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

// Used by the draw-state application (OvGraphicsDrawStatePrivate.h).

void CopyTemplateStages(STAGE_TEMPLATE const& source, USER_STAGE_DESC& d)
{
    d.stageCount = source.stageCount;
    for (int i = 0; i < source.stageCount; ++i) {
        STAGE_TEMPLATE_STAGE const& s = source.stages[i];
        d.stages[i] = STAGE_SETUP{nullptr, s.texCoordIndex, s.resultArg, s.alphaArg1, s.alphaArg2,
                                  s.alphaOp,  s.colorArg1,    s.colorArg2, s.colorOp};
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

}  // namespace ovkit
