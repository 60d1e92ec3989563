// Every fixed shader drawn beside the texture-stage set-ups it stands for: the
// same quad, textures and vertex colours through the stages and through the
// shader give the same pixels.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "DrawSupport.h"
#include "OvGraphicsShaderPack.h"

namespace {

using namespace d3dtest;

// The textures SetUp makes have this side too. With point filtering and clamped addressing no
// texel is mixed with its neighbour, so a difference between two frames comes from the stage or
// shader arithmetic alone.
constexpr UINT kTargetSide = 16;

enum TextureSlot { kNone, kDraw, kBlend, kWhite };

struct Op {
    DWORD op, arg1, arg2;
};
// Texture stage as plain data: DrawWithStages binds the texture through TextureOf and copies both
// operations into stage states. kNone binds a null texture, for stages that work only on colours
// already in hand.
struct Stage {
    TextureSlot texture;
    Op colour, alpha;
};

constexpr DWORD DIF = D3DTA_DIFFUSE, CUR = D3DTA_CURRENT, TEX = D3DTA_TEXTURE, TF = D3DTA_TFACTOR;
// NOT and ALPHA are modifier bits that are ORed onto an argument: NOT takes one minus the value,
// ALPHA spreads the argument's alpha over its colour channels.
constexpr DWORD SPEC = D3DTA_SPECULAR, NOT = D3DTA_COMPLEMENT, ALPHA = D3DTA_ALPHAREPLICATE;

// Both arguments get the same value, so Sel1 and Sel2 yield the same result and differ only in the
// operation the device is given.
Op Sel1(DWORD a) { return {D3DTOP_SELECTARG1, a, a}; }
Op Sel2(DWORD a) { return {D3DTOP_SELECTARG2, a, a}; }
Op Mod(DWORD a, DWORD b) { return {D3DTOP_MODULATE, a, b}; }
Op Mod4(DWORD a, DWORD b) { return {D3DTOP_MODULATE4X, a, b}; }
Stage Both(TextureSlot texture, Op op) { return {texture, op, op}; }

// What the draw settings make of one draw.
struct StageSetup {
    // As UntexturedStages spells them out: 0 is the plain colour, 1 fades to white as alpha falls,
    // 2 is the complement, 3 is four times the colour, and 4, 5 and 6 are kinds 0, 2 and 3
    // multiplied by alpha.
    int kind = 0;       // stage kind 0-6
    int graph = 0;      // -1 untextured; 0 no blend graph, 1 cross-fade, 2 border, 3 alpha times the blend graph's
    // Whether the vertex colour and the vertex alpha take part. When a key is 0, DrawQuad fills
    // that part of the diffuse colour with ones, so a stage may then multiply by it or leave it
    // out with the same result.
    int colourKey = 1, alphaKey = 1;
    int textureAlpha = 1;  // 0 ignored, 1 alpha blending, 2 alpha test
    int parameter = 0;     // the cross-fade's factor alpha
    // Both are read for graph 2 only. ShiftFor's arithmetic expects 0-255: inside that range its
    // shift also stays within 0-255, as TextureFactor needs to pack it into one byte.
    int border = 0, range = 0;
};

// The border's alpha shift and scale for border b and range r.
struct BorderShift {
    int scale;
    int shift;
    bool add;
};
// Gives the pair that turns a blend alpha into (alpha plus or minus shift) times scale. A smaller
// range takes a larger scale and so a steeper edge; raising b moves the result from adding towards
// subtracting.
BorderShift ShiftFor(int b, int r)
{
    // Without a usable range the blend alpha passes through unchanged: add 0, scale 1.
    if (r <= 1) {
        return {1, 0, true};
    }
    int const scale = r <= 64 ? 4 : r <= 128 ? 2 : 1;
    int const span = scale == 4 ? 1280 : scale == 2 ? 768 : 512;
    int const n = scale * 256;
    // w runs from span at b = 0 down to 0 at b = 255. For b = 200, r = 100: scale 2, span 768, n
    // 512, w = 768 - 602 = 166, below n, so the shift is 255 - 82 = 173, subtracted.
    int const w = span - span * b / 255;
    if (w < n) {
        return {scale, 255 - 255 * w / n, false};
    }
    // For b = 10, r = 100: w = 768 - 30 = 738 and the shift is (738 - 512) / 2 = 113, added. Scale
    // 1 maps the excess of 0-256 onto 0-255, as 256 would not fit the factor's alpha byte.
    return {scale, scale == 1 ? (w - 256) * 255 / 256 : (w - n) / scale, true};
}

bool IsComplemented(int kind) { return kind == 2 || kind == 5; }

// The colour of the stage that draws the texture, for the blend-graph kinds.
Op DrawColour(StageSetup const& s)
{
    DWORD const tex = IsComplemented(s.kind) ? TEX | NOT : TEX;
    // Kind 3 multiplies by the diffuse colour whatever the colour key says. Unkeyed, that colour
    // is white and only the factor of four remains.
    if (s.kind == 3) {
        return Mod4(TEX, DIF);
    }
    return s.colourKey != 0 ? Mod(tex, DIF) : Sel1(tex);
}

std::vector<Stage> UntexturedStages(int kind)
{
    Op const alpha = Sel2(DIF);
    switch (kind) {
    // The texture factor is opaque white for untextured set-ups, so this blends from white at
    // alpha 0 to the vertex colour at alpha 255.
    case 1: return {{kNone, {D3DTOP_BLENDDIFFUSEALPHA, DIF, TF}, alpha}};
    case 2: return {{kNone, Sel1(DIF | NOT), alpha}};
    // The white texture stands for one, which leaves four times the vertex colour. DrawWithShader
    // binds no texture for the same set-up.
    case 3: return {{kWhite, Mod4(TEX, DIF), alpha}};
    case 4: return {{kNone, Mod(DIF, DIF | ALPHA), alpha}};
    case 5: return {{kNone, Mod(DIF | NOT, DIF | ALPHA), alpha}};
    case 6: return {{kWhite, Mod4(TEX, DIF), alpha}, {kNone, Mod(CUR, DIF | ALPHA), Sel1(CUR)}};
    default: return {{kNone, Sel1(DIF), alpha}};
    }
}

std::vector<Stage> PlainStages(StageSetup const& s)
{
    int const k = s.kind;
    bool const ck = s.colourKey != 0, ak = s.alphaKey != 0;
    DWORD const tex = IsComplemented(k) ? TEX | NOT : TEX;
    Op const alpha = s.textureAlpha == 0 ? Sel2(DIF) : ak ? Mod(TEX, DIF) : Sel1(TEX);
    // With only the alpha key set, kinds 4 and 5 can multiply by the replicated vertex alpha in
    // this first stage. With both keys the stage is already taken by the vertex colour, and the
    // alpha multiply moves to a stage of its own below.
    Op colour = ck ? Mod(tex, DIF) : (k == 4 || k == 5) && ak ? Mod(tex, DIF | ALPHA) : Sel1(tex);
    if (k == 3 || k == 6) {
        colour = Mod4(TEX, DIF);
    }
    std::vector<Stage> stages{{kDraw, colour, alpha}};
    if (k == 1) {
        // The blend weight is the alpha the first stage produced, which may already hold the
        // texture's alpha. A channel of 100 at alpha 128 becomes 100 * 128/255 + 255 * 127/255,
        // about 177.
        stages.push_back({kNone, {D3DTOP_BLENDCURRENTALPHA, CUR, TF}, Sel1(CUR)});
    }
    if (((k == 4 || k == 5) && ck && ak) || (k == 6 && ak)) {
        stages.push_back({kNone, Mod(CUR, DIF | ALPHA), Sel1(CUR)});
    }
    return stages;
}

std::vector<Stage> CrossFadeStages(StageSetup const& s)
{
    // Spells the fade out as (blend - draw) * factor + draw. The factor's colour is white, so only
    // alpha is scaled by the parameter: blend alpha 200, draw alpha 50 and factor 128 give 150,
    // then 75, then 125.
    if (s.kind == 3) {
        return {Both(kBlend, Sel1(TEX)), Both(kDraw, {D3DTOP_SUBTRACT, CUR, TEX}), Both(kNone, Mod(CUR, TF)),
                Both(kDraw, {D3DTOP_ADD, CUR, TEX}), {kNone, Mod4(CUR, DIF), Mod(CUR, DIF)}};
    }
    // The factor's alpha weighs the blend texture: 255 shows it alone, 0 shows the draw texture
    // alone.
    std::vector<Stage> stages{Both(kBlend, Sel1(TEX)), Both(kDraw, {D3DTOP_BLENDFACTORALPHA, CUR, TEX})};
    if (s.kind == 2) {
        // The complement is taken after the fade and on colour only; alpha is multiplied as it
        // stands. Doing it unkeyed as well is harmless, since the diffuse colour is then all ones.
        stages.push_back({kNone, Mod(CUR | NOT, DIF), Mod(CUR, DIF)});
    } else if (s.colourKey != 0 || s.alphaKey != 0) {
        stages.push_back(Both(kNone, Mod(CUR, DIF)));
    }
    return stages;
}

std::vector<Stage> BorderStages(StageSetup const& s)
{
    BorderShift const b = ShiftFor(s.border, s.range);
    DWORD const scaled = b.scale == 4 ? D3DTOP_MODULATE4X : b.scale == 2 ? D3DTOP_MODULATE2X : D3DTOP_MODULATE;
    // Only the alpha matters in this stage: it shifts the blend texture's alpha by the amount
    // TextureFactor put in the factor's alpha. The later draw stage replaces the colour.
    std::vector<Stage> stages{{kBlend, Sel2(DIF), {b.add ? D3DTOP_ADD : D3DTOP_SUBTRACT, TEX, TF}}};
    Stage const vertexAlpha{kNone, Sel1(CUR), Mod(DIF, CUR)};
    if (s.textureAlpha == 0) {
        // With texture alpha ignored, the vertex alpha goes into the scaling multiply itself, so
        // no separate vertex-alpha stage follows for this case.
        stages.push_back({kDraw, DrawColour(s), {scaled, CUR, DIF}});
    } else if (s.textureAlpha == 1) {
        // DrawQuad sets the specular colour to white, so this multiply applies just the scale. It
        // needs its own stage so that the scaled alpha is limited to one before the texture's
        // alpha multiplies it.
        stages.push_back({kNone, Sel1(CUR), {scaled, SPEC, CUR}});
        stages.push_back({kDraw, DrawColour(s), Mod(TEX, CUR)});
    } else {
        // Scaling and texture alpha can share one stage because the alpha-test texture holds only
        // alpha 0 or 255: limiting to one before or after multiplying by 0 or 1 gives the same
        // value.
        stages.push_back({kDraw, DrawColour(s), {scaled, TEX, CUR}});
    }
    if (s.textureAlpha != 0 && s.alphaKey != 0) {
        stages.push_back(vertexAlpha);
    }
    return stages;
}

std::vector<Stage> AlphaTimesBlendStages(StageSetup const& s)
{
    std::vector<Stage> stages{Both(kDraw, Sel1(TEX)), {kBlend, Sel1(CUR), Mod(CUR, TEX)}};
    bool const keyed = s.colourKey != 0 || s.alphaKey != 0;
    if (s.kind == 2) {
        stages.push_back({kNone, Mod(CUR | NOT, DIF), Mod(CUR, DIF)});
    } else if (s.kind == 3 && keyed) {
        stages.push_back({kNone, Mod4(CUR, DIF), Mod(CUR, DIF)});
    } else if (s.kind == 3) {
        // Unkeyed, the diffuse colour is white, so the factor of four fits into the blend stage,
        // whose colour half would otherwise only pass the current colour on.
        stages[1].colour = Mod4(CUR, DIF);
    } else if (keyed) {
        stages.push_back(Both(kNone, Mod(CUR, DIF)));
    }
    return stages;
}

std::vector<Stage> StagesFor(StageSetup const& s)
{
    switch (s.graph) {
    case -1: return UntexturedStages(s.kind);
    case 1: return CrossFadeStages(s);
    case 2: return BorderStages(s);
    case 3: return AlphaTimesBlendStages(s);
    default: return PlainStages(s);
    }
}

// The texture factor of the set-up, and pixel-shader constant 5 beside it.
DWORD TextureFactor(StageSetup const& s)
{
    if (s.graph == 1) {
        return 0x00FFFFFFu | static_cast<DWORD>(s.parameter) << 24;
    }
    if (s.graph == 2) {
        // Holds the size of the shift only; BorderStages puts its direction in the choice between
        // add and subtract. A shift of 173 gives 0xADFFFFFF.
        return 0x00FFFFFFu | static_cast<DWORD>(ShiftFor(s.border, s.range).shift) << 24;
    }
    return 0xFFFFFFFFu;
}
std::vector<float> Constant5(StageSetup const& s)
{
    if (s.graph == 2) {
        BorderShift const b = ShiftFor(s.border, s.range);
        // The shader road gets scale and signed shift as numbers instead of operations: b = 200, r
        // = 100 gives z = 2 and w = -173/255.
        return {0.0f, 0.0f, static_cast<float>(b.scale), (b.add ? 1.0f : -1.0f) * static_cast<float>(b.shift) / 255.0f};
    }
    DWORD const f = TextureFactor(s);
    // The colour bytes are FF in each factor that reaches this line, so x, y and z are 1 and only
    // w varies, with the cross-fade's parameter.
    return {(f & 0xFF) / 255.0f, (f >> 8 & 0xFF) / 255.0f, (f >> 16 & 0xFF) / 255.0f, (f >> 24) / 255.0f};
}

// The keys, parameter, border and range are not part of the name, so set-ups that differ only in
// those share one shader. The vertex colours and constant 5 have to carry the difference.
std::string ShaderName(StageSetup const& s)
{
    char name[64];
    if (s.graph < 0) {
        ovkit::MakeUntexturedShaderName(name, s.kind, 0);
    } else {
        ovkit::MakeTexturedShaderName(name, s.graph, s.kind, 0, s.textureAlpha == 0 ? 1 : 0, 0);
    }
    return name;
}

std::string Describe(StageSetup const& s)
{
    char text[160];
    std::snprintf(text, sizeof text, "%s_ck%d_ak%d_t%d_p%d_b%d_r%d", ShaderName(s).c_str(), s.colourKey, s.alphaKey,
                  s.textureAlpha, s.parameter, s.border, s.range);
    return text;
}

// Every set-up whose shader a draw selects, with the keys and texture-alpha
// uses that lead to it and a spread of factors and borders.
std::vector<StageSetup> AllSetups()
{
    std::vector<StageSetup> setups;
    for (int kind = 0; kind < 7; ++kind) {
        StageSetup s;
        s.kind = kind;
        s.graph = -1;
        setups.push_back(s);
    }
    for (int graph = 0; graph < 4; ++graph) {
        for (int kind = 0; kind < 7; ++kind) {
            // The stage builders for the blend graphs have cases for kinds 0, 2 and 3 only;
            // another kind would lose its extra multiply or fade there.
            if (graph != 0 && kind != 0 && kind != 2 && kind != 3) {
                continue;
            }
            std::vector<std::pair<int, int>> params{{0, 0}};
            if (graph == 1) {
                params = {{0, 0}, {128, 0}, {255, 0}};
            } else if (graph == 2) {
                // Covers the pass-through, then scale 1 adding 255 and 135, scale 2 subtracting
                // 173 and adding 113, and scale 4 subtracting 62 and adding 64.
                params = {{128, 0}, {0, 255}, {60, 200}, {200, 100}, {10, 100}, {100, 40}, {0, 40}};
            }
            for (int keys = 0; keys < 4; ++keys) {
                for (int t = 0; t < 3; ++t) {
                    for (auto const& [first, second] : params) {
                        StageSetup s;
                        s.kind = kind;
                        s.graph = graph;
                        // The two bits of keys run through the four combinations: 2, for example,
                        // is colour keyed and alpha not.
                        s.colourKey = keys >> 1;
                        s.alphaKey = keys & 1;
                        s.textureAlpha = t;
                        s.parameter = graph == 1 ? first : 0;
                        s.border = graph == 2 ? first : 0;
                        s.range = graph == 2 ? second : 0;
                        setups.push_back(s);
                    }
                }
            }
        }
    }
    return setups;
}

// A colour spread over the 8-bit range, from a counter.
D3DCOLOR Spread(unsigned i)
{
    // Unsigned overflow wraps by definition, so the same counter gives the same colour on each run
    // and a failing pixel can be reproduced.
    unsigned h = i * 2654435761u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

class FixedShaderTest : public D3DTest {
protected:
    void SetUp() override
    {
        D3DTest::SetUp();
        device_ = MakeDevice(32, 32);
        ASSERT_NE(device_, nullptr);
        ASSERT_EQ(device_->CreateRenderTarget(kTargetSide, kTargetSide, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE_, &target_, nullptr),
                  D3D_OK);
        device_->SetRenderTarget(0, target_);
        device_->SetRenderState(D3DRS_LIGHTING, FALSE_);
        device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        // With blending and alpha test off, the target receives the computed colour and alpha
        // unchanged, so alpha can be compared like any other channel.
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE_);
        device_->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE_);
        device_->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
        device_->SetFVF(kFvfSpecTex3);
        for (DWORD i = 0; i < 8; ++i) {
            device_->SetSamplerState(i, D3DSAMP_MINFILTER, D3DTEXF_POINT);
            device_->SetSamplerState(i, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
            device_->SetSamplerState(i, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
            device_->SetSamplerState(i, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        }
        // Constant 0 is the same for all shader draws and keeps its value on the device, so it is
        // set once here; constant 5 follows the set-up and is set in DrawWithShader.
        float const c0[4] = {0.0f, 0.5f, 1.0f, 2.0f};
        device_->SetPixelShaderConstantF(0, c0, 1);
        std::vector<D3DCOLOR> draw, binary, blend, white(kTargetSide * kTargetSide, 0xFFFFFFFFu);
        for (unsigned i = 0; i < kTargetSide * kTargetSide; ++i) {
            draw.push_back(Spread(i));
            // Same colours as the draw texture, but alpha is forced to 0 or 255 by the top bit of
            // a second, unrelated spread. BorderStages relies on this two-valued alpha for the
            // alpha-test case.
            binary.push_back((Spread(i) & 0x00FFFFFFu) | (Spread(i + 1000) & 0x80000000u ? 0xFF000000u : 0u));
            blend.push_back(Spread(i + 5000));
        }
        textures_[0] = MakeTexture(device_, kTargetSide, kTargetSide, draw);
        textures_[1] = MakeTexture(device_, kTargetSide, kTargetSide, binary);
        textures_[2] = MakeTexture(device_, kTargetSide, kTargetSide, blend);
        textures_[3] = MakeTexture(device_, kTargetSide, kTargetSide, white);
        ASSERT_EQ(ovkit::ExpandShaderPacks(), 1);
    }

    void TearDown() override
    {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so the device may be null
        // here. Shader and textures are unbound first, as the device holds references to whatever
        // is bound.
        if (device_ != nullptr) {
            device_->SetPixelShader(nullptr);
            for (DWORD i = 0; i < 8; ++i) {
                device_->SetTexture(i, nullptr);
            }
        }
        for (auto& [name, shader] : shaders_) {
            Drop(shader);
        }
        for (IDirect3DTexture9*& texture : textures_) {
            Drop(texture);
        }
        Drop(target_);
        Drop(device_);
        ovkit::FreeShaderPacks();
        D3DTest::TearDown();
    }

    IDirect3DTexture9* TextureOf(TextureSlot slot, StageSetup const& s)
    {
        switch (slot) {
        case kDraw: return s.textureAlpha == 2 ? textures_[1] : textures_[0];
        case kBlend: return textures_[2];
        case kWhite: return textures_[3];
        default: return nullptr;
        }
    }

    IDirect3DPixelShader9* Shader(std::string const& name)
    {
        // A reference into the map, so CreatePixelShader writes straight into the cache and each
        // shader is made once per test. The fixture owns the result and TearDown releases it;
        // callers must not.
        IDirect3DPixelShader9*& shader = shaders_[name];
        if (shader == nullptr) {
            void const* code = ovkit::FindFixedShaderCode(name.c_str(), nullptr);
            // A check that lets the function go on, as the fatal ASSERT macros cannot be used in a
            // function that returns a value. A failed lookup returns null with the failure
            // recorded.
            EXPECT_NE(code, nullptr) << name;
            if (code != nullptr) {
                EXPECT_EQ(device_->CreatePixelShader(static_cast<DWORD const*>(code), &shader), D3D_OK) << name;
            }
        }
        return shader;
    }

    // The quad over the whole target: set 0 straight, set 1 mirrored, so a
    // texture read on the wrong set shows.
    Frame DrawQuad(StageSetup const& s)
    {
        static D3DCOLOR const corners[4] = {0xF0FF8020u, 0x8040C0FFu, 0x30FFFFFFu, 0xC0102080u};
        std::vector<SpecTex3Vertex> quad = Quad(0, 0, kTargetSide, kTargetSide, 0);
        for (int i = 0; i < 4; ++i) {
            D3DCOLOR c = corners[i];
            // Makes an unkeyed part neutral for multiplication: 0x8040C0FF becomes 0x80FFFFFF
            // without the colour key and 0xFF40C0FF without the alpha key.
            if (s.colourKey == 0) {
                c |= 0x00FFFFFFu;
            }
            if (s.alphaKey == 0) {
                c |= 0xFF000000u;
            }
            quad[i].diffuse = c;
            quad[i].specular = 0xFFFFFFFFu;
            quad[i].u1 = 1.0f - quad[i].u0;
        }
        EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000u, 1.0f, 0), D3D_OK);
        EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof quad[0]), D3D_OK);
        return ReadFrame(device_, target_);
    }

    Frame DrawWithStages(StageSetup const& s)
    {
        device_->SetPixelShader(nullptr);
        device_->SetRenderState(D3DRS_TEXTUREFACTOR, TextureFactor(s));
        std::vector<Stage> const stages = StagesFor(s);
        bool const blendGraph = s.graph > 0;
        for (DWORD i = 0; i < 8; ++i) {
            // Stages past the list are switched off explicitly, because the previous set-up may
            // have used more of them and stage states persist between draws.
            if (i >= stages.size()) {
                device_->SetTexture(i, nullptr);
                device_->SetTextureStageState(i, D3DTSS_COLOROP, D3DTOP_DISABLE);
                device_->SetTextureStageState(i, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
                continue;
            }
            Stage const& st = stages[i];
            device_->SetTexture(i, TextureOf(st.texture, s));
            // Each texture on its own coordinate set: the draw texture's is set 1 beside a blend graph.
            device_->SetTextureStageState(i, D3DTSS_TEXCOORDINDEX, st.texture == kDraw && blendGraph ? 1 : 0);
            device_->SetTextureStageState(i, D3DTSS_COLOROP, st.colour.op);
            device_->SetTextureStageState(i, D3DTSS_COLORARG1, st.colour.arg1);
            device_->SetTextureStageState(i, D3DTSS_COLORARG2, st.colour.arg2);
            device_->SetTextureStageState(i, D3DTSS_ALPHAOP, st.alpha.op);
            device_->SetTextureStageState(i, D3DTSS_ALPHAARG1, st.alpha.arg1);
            device_->SetTextureStageState(i, D3DTSS_ALPHAARG2, st.alpha.arg2);
        }
        return DrawQuad(s);
    }

    Frame DrawWithShader(StageSetup const& s)
    {
        for (DWORD i = 0; i < 8; ++i) {
            device_->SetTexture(i, nullptr);
            // Without a vertex shader register tN still takes the set that stage N names:
            // the programmable road leaves every stage on its own set.
            device_->SetTextureStageState(i, D3DTSS_TEXCOORDINDEX, i);
        }
        if (s.graph >= 0) {
            // The draw texture is on sampler 0 and the blend texture on sampler 1, while beside a
            // blend graph the stage road reads draw on set 1 and blend on set 0. The frames agree
            // only if the shader pairs them likewise.
            device_->SetTexture(0, TextureOf(kDraw, s));
        }
        if (s.graph > 0) {
            device_->SetTexture(1, TextureOf(kBlend, s));
        }
        std::vector<float> const c5 = Constant5(s);
        device_->SetPixelShaderConstantF(5, c5.data(), 1);
        device_->SetPixelShader(Shader(ShaderName(s)));
        Frame frame = DrawQuad(s);
        device_->SetPixelShader(nullptr);
        return frame;
    }

    IDirect3DDevice9* device_ = nullptr;
    IDirect3DSurface9* target_ = nullptr;
    IDirect3DTexture9* textures_[4] = {};
    std::map<std::string, IDirect3DPixelShader9*> shaders_;
};

// Both roads compute in floats and store 8 bits; where a value lands on a
// rounding boundary the two orders of the same products may round to
// neighbouring steps, so one step of difference per channel is allowed.
constexpr int kTolerance = 1;

TEST_F(FixedShaderTest, EveryShaderDrawsWhatItsTextureStagesDraw)
{
    int compared = 0;
    for (StageSetup const& s : AllSetups()) {
        Frame const wanted = DrawWithStages(s);
        Frame const got = DrawWithShader(s);
        ASSERT_EQ(got.pixels.size(), wanted.pixels.size());
        ++compared;
        for (std::size_t i = 0; i < got.pixels.size(); ++i) {
            // Only the first differing pixel of a set-up is reported, with both frames written
            // out; the outer loop then goes on to the next set-up.
            if (!NearColor(got.pixels[i], wanted.pixels[i], kTolerance)) {
                std::string const folder = WriteFramePair(Describe(s), got, wanted);
                ADD_FAILURE() << Describe(s) << ": pixel " << i % kTargetSide << "," << i / kTargetSide << std::hex << " got "
                              << got.pixels[i] << ", wanted " << wanted.pixels[i] << "; frames in " << folder;
                break;
            }
        }
    }
    // Guards against set-ups dropping out unnoticed: 7 untextured, 7 kinds by 12 key and alpha
    // uses for graph 0, and 3 kinds by 12 by 11 parameter sets for graphs 1 to 3, 487 in all.
    EXPECT_EQ(compared, 7 + 7 * 12 + 3 * 12 * (3 + 7 + 1));
}

// The two model shaders the device set-up makes are valid programs.
TEST_F(FixedShaderTest, TheModelShadersAreMade)
{
    IDirect3DVertexShader9* vertex = nullptr;
    IDirect3DPixelShader9* pixel = nullptr;
    auto const& vertexCode = ovkit::ShaderPacks.modelVertexCode[ovkit::MODEL_VERTEX_SHADER_USED];
    auto const& pixelCode = ovkit::ShaderPacks.modelPixelCode[ovkit::MODEL_PIXEL_SHADER_USED];
    EXPECT_EQ(device_->CreateVertexShader(static_cast<DWORD const*>(vertexCode.code), &vertex), D3D_OK);
    EXPECT_EQ(device_->CreatePixelShader(static_cast<DWORD const*>(pixelCode.code), &pixel), D3D_OK);
    Drop(vertex);
    Drop(pixel);
}

// The masked-draw composite keeps the mask screen's colour and takes the
// mask's alpha, as its two texture stages do.
TEST_F(FixedShaderTest, MaskBlendKeepsTheScreenColourWithTheMaskAlpha)
{
    StageSetup s;
    s.graph = 0;
    Frame wanted;
    {
        device_->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu);
        device_->SetTexture(0, textures_[0]);
        device_->SetTexture(1, textures_[2]);
        // Stage 0 passes the screen's colour and stage 1 replaces alpha with the mask's. The alpha
        // chosen in stage 0 is overwritten, so no vertex colour reaches the result.
        DWORD const states[][3] = {
            {0, D3DTSS_TEXCOORDINDEX, 0}, {0, D3DTSS_COLOROP, D3DTOP_SELECTARG1}, {0, D3DTSS_COLORARG1, TEX},
            {0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1}, {0, D3DTSS_ALPHAARG1, CUR},
            {1, D3DTSS_TEXCOORDINDEX, 0}, {1, D3DTSS_COLOROP, D3DTOP_SELECTARG1}, {1, D3DTSS_COLORARG1, CUR},
            {1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1}, {1, D3DTSS_ALPHAARG1, TEX},
            {2, D3DTSS_COLOROP, D3DTOP_DISABLE}, {2, D3DTSS_ALPHAOP, D3DTOP_DISABLE},
        };
        for (auto const& st : states) {
            device_->SetTextureStageState(st[0], static_cast<D3DTEXTURESTAGESTATETYPE>(st[1]), st[2]);
        }
        wanted = DrawQuad(s);
    }
    // Draws directly rather than through DrawWithShader, so the textures stay bound as above and
    // stage 1 still names coordinate set 0; both textures are then read on the same set.
    device_->SetPixelShader(Shader(ovkit::MASK_BLEND_SHADER_NAME));
    Frame const got = DrawQuad(s);
    device_->SetPixelShader(nullptr);
    for (std::size_t i = 0; i < got.pixels.size(); ++i) {
        // No tolerance here: the channels are only selected, never multiplied, so there is no
        // rounding to allow for.
        if (!NearColor(got.pixels[i], wanted.pixels[i], 0)) {
            ADD_FAILURE() << "pixel " << i << std::hex << " got " << got.pixels[i] << ", wanted " << wanted.pixels[i]
                          << "; frames in " << WriteFramePair("mask", got, wanted);
            break;
        }
    }
}

}  // namespace
