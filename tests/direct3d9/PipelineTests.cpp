// The fixed-function pipeline against a CPU model of the same formulas:
// texture stage operations, blending, the alpha test, samplers, shading;
// and the draw calls' vertex roads and program cache.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "Direct3D9/Direct3D9TestHooks.h"
#include "DrawSupport.h"

namespace d3dtest {
namespace {

// The order matters: index 3 is taken as alpha throughout the model, and ColorFromFloats expects
// the same layout.
struct Rgba {
    float c[4];  // r, g, b, a in 0-1
};

// Splits 0xAARRGGBB and divides by 255: 0x80C04020 becomes about 0.753, 0.251, 0.125 and alpha
// 0.502.
Rgba FromColor(D3DCOLOR color)
{
    return {{static_cast<float>((color >> 16) & 0xFF) / 255.0f, static_cast<float>((color >> 8) & 0xFF) / 255.0f,
             static_cast<float>(color & 0xFF) / 255.0f, static_cast<float>(color >> 24) / 255.0f}};
}

// Clamping happens in ColorFromFloats, which is why ModelBlend can pass on sums above 1 and
// negative differences.
D3DCOLOR ToColor(Rgba const& v) { return ColorFromFloats(v.c); }

// The tables fill this by position: the six operations and arguments, then result, colorArg0 and
// alphaArg0. Reordering the fields would silently change the cases that give nine values.
struct Stage {
    DWORD colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2;
    DWORD result = D3DTA_CURRENT;
    DWORD colorArg0 = D3DTA_CURRENT, alphaArg0 = D3DTA_CURRENT;
};

// The four colours a stage can select from, apart from the current and temporary registers that
// ModelStages keeps itself.
struct Inputs {
    D3DCOLOR diffuse, specular, texture, factor;
};

// ---------------------------------------------------------------- the model of the stages

float Arg(DWORD arg, int channel, Rgba const& diffuse, Rgba const& current, Rgba const& texture, Rgba const& factor,
          Rgba const& specular, Rgba const& temp)
{
    // Diffuse is the starting choice, so D3DTA_DIFFUSE needs no case of its own and an unlisted
    // selector also reads diffuse.
    Rgba const* source = &diffuse;
    switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_CURRENT: source = &current; break;
    case D3DTA_TEXTURE: source = &texture; break;
    case D3DTA_TFACTOR: source = &factor; break;
    case D3DTA_SPECULAR: source = &specular; break;
    case D3DTA_TEMP: source = &temp; break;
    default: break;
    }
    // Replication picks the alpha channel first and the complement is applied to what was picked,
    // so both flags together give 1 - alpha. With diffuse 0x80C04020, D3DTA_ALPHAREPLICATE yields
    // 0.502 for red, green and blue alike.
    float v = (arg & D3DTA_ALPHAREPLICATE) != 0 ? source->c[3] : source->c[channel];
    return (arg & D3DTA_COMPLEMENT) != 0 ? 1.0f - v : v;
}

// One channel of one operation, left unclamped; ModelStages clamps the result. The blend
// operations take their weight from the alpha passed in, also when the channel being computed is a
// colour.
float Op(DWORD op, float a0, float a1, float a2, float diffuseAlpha, float textureAlpha, float factorAlpha, float currentAlpha)
{
    switch (op) {
    case D3DTOP_SELECTARG1: return a1;
    case D3DTOP_SELECTARG2: return a2;
    case D3DTOP_MODULATE: return a1 * a2;
    case D3DTOP_MODULATE2X: return 2 * a1 * a2;
    case D3DTOP_MODULATE4X: return 4 * a1 * a2;
    case D3DTOP_ADD: return a1 + a2;
    case D3DTOP_ADDSIGNED: return a1 + a2 - 0.5f;
    case D3DTOP_SUBTRACT: return a1 - a2;
    case D3DTOP_BLENDDIFFUSEALPHA: return a1 * diffuseAlpha + a2 * (1 - diffuseAlpha);
    case D3DTOP_BLENDTEXTUREALPHA: return a1 * textureAlpha + a2 * (1 - textureAlpha);
    case D3DTOP_BLENDFACTORALPHA: return a1 * factorAlpha + a2 * (1 - factorAlpha);
    case D3DTOP_BLENDCURRENTALPHA: return a1 * currentAlpha + a2 * (1 - currentAlpha);
    case D3DTOP_MULTIPLYADD: return a0 + a1 * a2;
    // a0 weighs a1 against a2. In the lerp case alpha has a0 = 0x40, a1 = 0xC0 and a2 = 0x80,
    // giving 64/255 * 192 + 191/255 * 128, about 144, or 0x90.
    case D3DTOP_LERP: return a0 * a1 + (1 - a0) * a2;
    default: return a1;
    }
}

// Runs the stages in order over two registers and returns the colour that should reach the target
// when blending is off. The single texture colour serves every stage, which matches the test
// binding one uniform texture to all the stages it uses.
D3DCOLOR ModelStages(std::vector<Stage> const& stages, Inputs const& in, bool specularEnable)
{
    Rgba diffuse = FromColor(in.diffuse), specular = FromColor(in.specular), texture = FromColor(in.texture);
    Rgba factor = FromColor(in.factor);
    // The current register starts as diffuse, so stage 0 reading D3DTA_CURRENT gets the vertex
    // colour; the temporary register starts at zero.
    Rgba current = diffuse, temp{{0, 0, 0, 0}};
    for (Stage const& s : stages) {
        // The first disabled colour operation ends the cascade, so entries after it have no effect
        // whatever they hold.
        if (s.colorOp == D3DTOP_DISABLE) {
            break;
        }
        // The stage's four channels are gathered here from the registers as the stage found them,
        // then stored together in temp or current. A stage that writes temp leaves current as it
        // was for the next stage.
        Rgba out{};
        for (int ch = 0; ch < 4; ++ch) {
            // Channel 3 has its own operation and arguments, so one stage can add colours while it
            // merely selects an alpha.
            bool alpha = ch == 3;
            DWORD op = alpha ? s.alphaOp : s.colorOp;
            auto arg = [&](DWORD a) { return Arg(a, ch, diffuse, current, texture, factor, specular, temp); };
            float v = Op(op, arg(alpha ? s.alphaArg0 : s.colorArg0), arg(alpha ? s.alphaArg1 : s.colorArg1),
                         arg(alpha ? s.alphaArg2 : s.colorArg2), diffuse.c[3], texture.c[3], factor.c[3], current.c[3]);
            // Clamped after each stage, not once at the end. In "each stage clamps" red is 0x80 +
            // 0xC0 = 0x140, held to 0xFF, and subtracting the factor's 0xFF leaves 0; unclamped it
            // would leave 0x41.
            out.c[ch] = std::clamp(v, 0.0f, 1.0f);
        }
        (s.result == D3DTA_TEMP ? temp : current) = out;
    }
    if (specularEnable) {
        // Specular is added to red, green and blue only; alpha stays what the stages made it.
        for (int ch = 0; ch < 3; ++ch) {
            current.c[ch] = std::min(1.0f, current.c[ch] + specular.c[ch]);
        }
    }
    return ToColor(current);
}

// ---------------------------------------------------------------- the model of blending

float Factor(DWORD factor, int channel, Rgba const& s, Rgba const& d, Rgba const& constant)
{
    // The weight for one channel. Colour factors differ from channel to channel, alpha factors are
    // the same for all four, and a factor not listed counts as one.
    switch (factor) {
    case D3DBLEND_ZERO: return 0;
    case D3DBLEND_ONE: return 1;
    case D3DBLEND_SRCCOLOR: return s.c[channel];
    case D3DBLEND_INVSRCCOLOR: return 1 - s.c[channel];
    case D3DBLEND_SRCALPHA: return s.c[3];
    case D3DBLEND_INVSRCALPHA: return 1 - s.c[3];
    case D3DBLEND_DESTALPHA: return d.c[3];
    case D3DBLEND_INVDESTALPHA: return 1 - d.c[3];
    case D3DBLEND_DESTCOLOR: return d.c[channel];
    case D3DBLEND_INVDESTCOLOR: return 1 - d.c[channel];
    // For colours, the smaller of source alpha and what is left of destination alpha; for alpha,
    // one. With alphas 0xC0 and 0x80 the weight is 127/255, so red 0xFF over 0x10 gives 127 + 16 =
    // 143, or 0x8F.
    case D3DBLEND_SRCALPHASAT: return channel == 3 ? 1 : std::min(s.c[3], 1 - d.c[3]);
    case D3DBLEND_BLENDFACTOR: return constant.c[channel];
    case D3DBLEND_INVBLENDFACTOR: return 1 - constant.c[channel];
    default: return 1;
    }
}

float BlendOp(DWORD op, float s, float fs, float d, float fd)
{
    switch (op) {
    // SUBTRACT takes the destination from the source and REVSUBTRACT the reverse. Either may fall
    // below zero, which ToColor turns into 0.
    case D3DBLENDOP_SUBTRACT: return s * fs - d * fd;
    case D3DBLENDOP_REVSUBTRACT: return d * fd - s * fs;
    // MIN and MAX compare the unweighted colours; the factors play no part.
    case D3DBLENDOP_MIN: return std::min(s, d);
    case D3DBLENDOP_MAX: return std::max(s, d);
    default: return s * fs + d * fd;
    }
}

// The three alpha fields count only when separate is set. As with Stage, the tables fill the
// fields by position.
struct Blend {
    DWORD src, dest, op;
    bool separate = false;
    DWORD srcAlpha = D3DBLEND_ONE, destAlpha = D3DBLEND_ZERO, opAlpha = D3DBLENDOP_ADD;
};

// Expected pixel for source drawn over dest. The first case, 0x80FF4000 over 0xFF0040C0 with
// source alpha weights, gives red 128, green 32 + 32 = 64, blue 96 and alpha 64 + 127 = 191, so
// 0xBF804060.
D3DCOLOR ModelBlend(Blend const& b, D3DCOLOR source, D3DCOLOR dest, D3DCOLOR constant)
{
    Rgba s = FromColor(source), d = FromColor(dest), k = FromColor(constant), out{};
    for (int ch = 0; ch < 4; ++ch) {
        // Without separate alpha blending, channel 3 goes through the same factors and operation
        // as the colours.
        bool alpha = ch == 3 && b.separate;
        DWORD fs = alpha ? b.srcAlpha : b.src, fd = alpha ? b.destAlpha : b.dest, op = alpha ? b.opAlpha : b.op;
        out.c[ch] = BlendOp(op, s.c[ch], Factor(fs, ch, s, d, k), d.c[ch], Factor(fd, ch, s, d, k));
    }
    return ToColor(out);
}

// ---------------------------------------------------------------- fixture

class PipelineTest : public DrawTest {
protected:
    // Sets only the stages it is given; later ones keep what an earlier call left. A list
    // therefore ends with a disabled stage, or goes on past one on purpose, as the stale stage
    // case does.
    void SetStages(std::vector<Stage> const& stages)
    {
        for (DWORD i = 0; i < stages.size(); ++i) {
            Stage const& s = stages[i];
            device_->SetTextureStageState(i, D3DTSS_COLOROP, s.colorOp);
            device_->SetTextureStageState(i, D3DTSS_COLORARG1, s.colorArg1);
            device_->SetTextureStageState(i, D3DTSS_COLORARG2, s.colorArg2);
            device_->SetTextureStageState(i, D3DTSS_COLORARG0, s.colorArg0);
            device_->SetTextureStageState(i, D3DTSS_ALPHAOP, s.alphaOp);
            device_->SetTextureStageState(i, D3DTSS_ALPHAARG1, s.alphaArg1);
            device_->SetTextureStageState(i, D3DTSS_ALPHAARG2, s.alphaArg2);
            device_->SetTextureStageState(i, D3DTSS_ALPHAARG0, s.alphaArg0);
            device_->SetTextureStageState(i, D3DTSS_RESULTARG, s.result);
        }
    }
    // The whole target as one quad; the pixel at its centre.
    D3DCOLOR DrawQuad(D3DCOLOR diffuse, D3DCOLOR specular = 0, float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1)
    {
        // The target is not cleared here, so blending, masks and the alpha test act on what the
        // caller put there. Diffuse and specular are the same at all four corners, so with a
        // uniform texture any covered pixel would do; (4, 4) is the one returned.
        auto quad = Quad(0, 0, kSize, kSize, diffuse, specular, u0, v0, u1, v1);
        EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof quad[0]), D3D_OK);
        return ReadFrame(device_).At(kSize / 2, kSize / 2);
    }
    // Colour only: a bound depth surface keeps its contents. No rectangles are passed, so the
    // clear is not limited to part of the target by the call itself.
    void Clear(D3DCOLOR color) { EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, color, 1.0f, 0), D3D_OK); }
};

// ---------------------------------------------------------------- cases

TEST_F(PipelineTest, TextureStageOperationsMatchTheModel)
{
    constexpr DWORD T = D3DTA_TEXTURE, D = D3DTA_DIFFUSE, C = D3DTA_CURRENT, F = D3DTA_TFACTOR, S = D3DTA_SPECULAR;
    constexpr DWORD TMP = D3DTA_TEMP, COMP = D3DTA_COMPLEMENT, REP = D3DTA_ALPHAREPLICATE;
    // A disabled stage to close each list. Its arguments are placeholders, as a disabled colour
    // operation stops the cascade before they are read.
    Stage const off{D3DTOP_DISABLE, T, C, D3DTOP_DISABLE, T, C};
    struct Case {
        char const* name;
        std::vector<Stage> stages;
        Inputs in;
        bool specular = false;
    };
    // The four alphas differ (0x80, 0x00, 0xC0, 0x40), so an operation that takes its weight from
    // the wrong source gives another colour.
    Inputs const base{0x80C04020, 0x00102030, 0xC0806040, 0x40FF8000};
    // As a worked case, modulate 4x gives red 4 * 128 * 192 / 255 = 385, held to 255, green 96,
    // blue 32 and alpha 255, so 0xFFFF6020. The other rows follow from Op in the same way, with T
    // as the texture, D diffuse, C current, F the factor and S specular.
    Case const cases[] = {
        {"select texture", {{D3DTOP_SELECTARG1, T, D, D3DTOP_SELECTARG1, T, D}, off}, base},
        {"select diffuse", {{D3DTOP_SELECTARG2, T, D, D3DTOP_SELECTARG2, T, D}, off}, base},
        {"modulate", {{D3DTOP_MODULATE, T, D, D3DTOP_MODULATE, T, D}, off}, base},
        {"modulate 2x clamps", {{D3DTOP_MODULATE2X, T, D, D3DTOP_MODULATE2X, T, D}, off}, base},
        {"modulate 4x clamps", {{D3DTOP_MODULATE4X, T, D, D3DTOP_MODULATE4X, T, D}, off}, base},
        {"add clamps", {{D3DTOP_ADD, T, D, D3DTOP_ADD, T, D}, off}, base},
        {"subtract clamps at 0", {{D3DTOP_SUBTRACT, D, T, D3DTOP_SUBTRACT, T, D}, off}, base},
        {"current on stage 0 is diffuse", {{D3DTOP_SELECTARG1, C, T, D3DTOP_SELECTARG1, C, T}, off}, base},
        {"blend current alpha", {{D3DTOP_BLENDCURRENTALPHA, T, F, D3DTOP_SELECTARG1, D, T}, off}, base},
        {"blend factor alpha", {{D3DTOP_BLENDFACTORALPHA, T, D, D3DTOP_BLENDFACTORALPHA, T, D}, off}, base},
        {"blend diffuse alpha", {{D3DTOP_BLENDDIFFUSEALPHA, T, F, D3DTOP_SELECTARG1, F, T}, off}, base},
        {"blend texture alpha", {{D3DTOP_BLENDTEXTUREALPHA, F, D, D3DTOP_SELECTARG2, F, D}, off}, base},
        {"texture factor", {{D3DTOP_SELECTARG1, F, D, D3DTOP_SELECTARG1, F, D}, off}, base},
        {"complement and replicate", {{D3DTOP_MODULATE, T | COMP, D | REP, D3DTOP_SELECTARG1, T | COMP, D}, off}, base},
        {"two stages", {{D3DTOP_MODULATE, T, D, D3DTOP_MODULATE, T, D}, {D3DTOP_ADD, C, S, D3DTOP_SELECTARG1, C, S}, off}, base},
        {"stages after a disabled one are stale",
         {{D3DTOP_MODULATE, T, D, D3DTOP_SELECTARG1, T, D}, off, {D3DTOP_SELECTARG1, F, D, D3DTOP_SELECTARG1, F, D}},
         base},
        {"each stage clamps",
         {{D3DTOP_ADD, T, D, D3DTOP_ADD, T, D}, {D3DTOP_SUBTRACT, C, F, D3DTOP_SUBTRACT, C, F}, off},
         base},
        {"temporary register",
         {{D3DTOP_SELECTARG1, F, D, D3DTOP_SELECTARG1, F, D, TMP},
          {D3DTOP_SELECTARG1, T, D, D3DTOP_SELECTARG1, T, D},
          {D3DTOP_MODULATE, C, TMP, D3DTOP_ADD, C, TMP},
          off},
         base},
        {"multiply-add and lerp",
         {{D3DTOP_MULTIPLYADD, T, D, D3DTOP_LERP, T, D, C, S, F}, off},
         base},
        {"specular added after the stages", {{D3DTOP_MODULATE, T, D, D3DTOP_SELECTARG1, T, D}, off}, base, true},
    };
    // All sixteen texels are equal, so neither the coordinates nor the filter can affect the
    // sampled colour.
    IDirect3DTexture9* texture = MakeTexture(device_, 4, 4, std::vector<D3DCOLOR>(16, base.texture));
    ASSERT_NE(texture, nullptr);
    // Covers each stage a case may enable, so a later stage that reads D3DTA_TEXTURE finds the
    // same colour the model uses.
    for (DWORD s = 0; s < 4; ++s) {
        device_->SetTexture(s, texture);
    }
    for (Case const& c : cases) {
        SetStages(c.stages);
        device_->SetRenderState(D3DRS_TEXTUREFACTOR, c.in.factor);
        // Written for each case, so the one case with specular does not leave it on for a case
        // added after it.
        device_->SetRenderState(D3DRS_SPECULARENABLE, c.specular ? TRUE_ : FALSE_);
        // Starts each case from zero, so a pixel left by the previous case cannot pass for this
        // one's result.
        Clear(0);
        D3DCOLOR got = DrawQuad(c.in.diffuse, c.in.specular);
        D3DCOLOR wanted = ModelStages(c.stages, c.in, c.specular);
        EXPECT_TRUE(NearColor(got, wanted)) << c.name << std::hex << ": got " << got << ", wanted " << wanted;
    }
    // Unbinding first means the device no longer refers to the texture when the test releases it.
    for (DWORD s = 0; s < 4; ++s) {
        device_->SetTexture(s, nullptr);
    }
    texture->Release();
}

TEST_F(PipelineTest, BlendingMatchesTheModel)
{
    struct Case {
        Blend blend;
        D3DCOLOR source, dest;
    };
    // Source and destination colours are chosen to reach limits as well as plain values. The
    // REVSUBTRACT case, 0xC0C04080 - 0x40408020, gives alpha 0x80, red 0x80, green 0 because 0x40
    // - 0x80 is negative, and blue 0x60.
    Case const cases[] = {
        {{D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD}, 0x80FF4000, 0xFF0040C0},
        {{D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_ADD}, 0x80C08040, 0x60808080},
        {{D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT}, 0x40408020, 0xC0C04080},
        {{D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_SUBTRACT}, 0xC0C04080, 0x40408020},
        {{D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_MIN}, 0x80C04080, 0x40408020},
        {{D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_MAX}, 0x80C04080, 0x40408020},
        {{D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, D3DBLENDOP_ADD}, 0x80C04080, 0xFFFFFFFF},
        {{D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, D3DBLENDOP_ADD}, 0x80C04080, 0x80808080},
        {{D3DBLEND_INVDESTCOLOR, D3DBLEND_INVSRCCOLOR, D3DBLENDOP_ADD}, 0x80C04080, 0x20406080},
        {{D3DBLEND_DESTALPHA, D3DBLEND_INVDESTALPHA, D3DBLENDOP_ADD}, 0xFFFF0000, 0x400000FF},
        {{D3DBLEND_SRCALPHASAT, D3DBLEND_ONE, D3DBLENDOP_ADD}, 0xC0FF8040, 0x80102030},
        {{D3DBLEND_BLENDFACTOR, D3DBLEND_INVBLENDFACTOR, D3DBLENDOP_ADD}, 0xFFFFFFFF, 0x00000000},
        {{D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD, true, D3DBLEND_ONE, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD},
         0x80FF8040, 0x80204060},
        {{D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_ADD, true, D3DBLEND_ZERO, D3DBLEND_ONE, D3DBLENDOP_MAX}, 0x40808080, 0xC0101010},
    };
    // One stage passes the vertex colour through unchanged, so the colour given to DrawQuad is
    // exactly the source that blending sees. Most later tests use the same pair of stages for the
    // same reason.
    SetStages({{D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT},
               {D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT}});
    // Four different channel values, so swapped channels show. In the blend factor case a white
    // source over zero must come out as this very colour.
    constexpr D3DCOLOR kConstant = 0x40206080;
    device_->SetRenderState(193, kConstant);  // blend factor
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE_);
    for (Case const& c : cases) {
        device_->SetRenderState(D3DRS_SRCBLEND, c.blend.src);
        device_->SetRenderState(D3DRS_DESTBLEND, c.blend.dest);
        device_->SetRenderState(D3DRS_BLENDOP, c.blend.op);
        // The alpha states are set even when this is off; the model then ignores them, so the
        // device is expected to ignore them too.
        device_->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, c.blend.separate ? TRUE_ : FALSE_);
        device_->SetRenderState(D3DRS_SRCBLENDALPHA, c.blend.srcAlpha);
        device_->SetRenderState(D3DRS_DESTBLENDALPHA, c.blend.destAlpha);
        device_->SetRenderState(D3DRS_BLENDOPALPHA, c.blend.opAlpha);
        // The clear supplies the destination. It has to store the colour as given although
        // blending is enabled, or the model's dest would be wrong.
        Clear(c.dest);
        D3DCOLOR got = DrawQuad(c.source);
        D3DCOLOR wanted = ModelBlend(c.blend, c.source, c.dest, kConstant);
        // One step of difference per channel is accepted, since the device's blending and the
        // model may round differently.
        EXPECT_TRUE(NearColor(got, wanted)) << "factors " << c.blend.src << "/" << c.blend.dest << " op " << c.blend.op << std::hex
                                       << ": got " << got << ", wanted " << wanted;
    }
}

TEST_F(PipelineTest, ColourWriteMaskKeepsMaskedChannels)
{
    SetStages({{D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT},
               {D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT}});
    device_->SetRenderState(D3DRS_COLORWRITEENABLE, 0x1 | 0x4);  // red and blue
    Clear(0x11223344);
    // Red and blue come from the draw (BB, DD), alpha and green from the clear (11, 33). No
    // arithmetic is involved, so the match is exact.
    EXPECT_EQ(DrawQuad(0xAABBCCDD), 0x11BB33DDu);
    // A clear afterwards writes every channel.
    Clear(0x55667788);
    // The mask is still red and blue here, yet the clear's green and alpha must arrive as well.
    EXPECT_EQ(ReadFrame(device_).At(0, 0), 0x55667788u);
}

TEST_F(PipelineTest, AlphaTestComparesEightBitAlphaWithTheReference)
{
    struct Case {
        DWORD func;
        unsigned alpha, ref;
        bool drawn;
    };
    // Several functions are tried on both sides of the boundary, one step apart, so an error of a
    // single step between the stored alpha and the reference changes the outcome. In the last row
    // the reference 0x100 has a low byte of 0, and 1 is greater than 0.
    Case const cases[] = {
        {D3DCMP_GREATER, 0x81, 0x80, true},      {D3DCMP_GREATER, 0x80, 0x80, false},
        {D3DCMP_GREATEREQUAL, 0x80, 0x80, true}, {D3DCMP_GREATEREQUAL, 0x7F, 0x80, false},
        {D3DCMP_EQUAL, 0x42, 0x42, true},        {D3DCMP_EQUAL, 0x43, 0x42, false},
        {D3DCMP_NOTEQUAL, 0x00, 0x01, true},     {D3DCMP_NOTEQUAL, 0x01, 0x01, false},
        {D3DCMP_LESS, 0x10, 0x11, true},         {D3DCMP_NEVER, 0xFF, 0x00, false},
        {D3DCMP_ALWAYS, 0x00, 0xFF, true},       {D3DCMP_GREATER, 0x01, 0x100, true},  // only the low byte counts
    };
    SetStages({{D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT},
               {D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT}});
    device_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE_);
    for (Case const& c : cases) {
        device_->SetRenderState(D3DRS_ALPHAFUNC, c.func);
        device_->SetRenderState(D3DRS_ALPHAREF, c.ref);
        // A rejected pixel leaves this opaque black. The drawn colour has 20, 40, 60 in its colour
        // channels, so it can be told apart even when its alpha is 0.
        Clear(0xFF000000);
        D3DCOLOR source = D3DCOLOR_ARGB(c.alpha, 0x20, 0x40, 0x60);
        EXPECT_EQ(DrawQuad(source), c.drawn ? source : 0xFF000000u) << "function " << c.func << " alpha " << c.alpha;
    }
}

TEST_F(PipelineTest, SamplerAddressModesAndFilters)
{
    // Four texels in a row; twelve pixels read u from -1 to 2.
    std::vector<D3DCOLOR> const texels = {0xFF000010, 0xFF002000, 0xFF300000, 0xFF404040};
    IDirect3DTexture9* texture = MakeTexture(device_, 4, 1, texels);
    ASSERT_NE(texture, nullptr);
    device_->SetTexture(0, texture);
    SetStages({{D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT},
               {D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT}});
    IDirect3DSurface9* wide = nullptr;
    // Twelve pixels for three repeats of a four-texel row: each pixel advances u by 0.25, which is
    // exactly one texel.
    ASSERT_EQ(device_->CreateRenderTarget(12, 1, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE_, &wide, nullptr), D3D_OK);
    device_->SetRenderTarget(0, wide);
    // The model's texel index for any i, including negative ones, whose remainder in C++ is
    // negative and must be lifted first. For i = -1 wrap gives 3, clamp 0 and mirror 0, since m =
    // 7 and 7 - 7 = 0; for i = 4 they give 0, 3 and 3.
    auto address = [](DWORD mode, int i) {
        switch (mode) {
        case D3DTADDRESS_WRAP: return ((i % 4) + 4) % 4;
        case D3DTADDRESS_CLAMP: return std::clamp(i, 0, 3);
        default: {  // mirror
            int m = ((i % 8) + 8) % 8;
            return m < 4 ? m : 7 - m;
        }
        }
    };
    for (DWORD mode : {D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP, D3DTADDRESS_MIRROR}) {
        for (DWORD filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
            device_->SetSamplerState(0, D3DSAMP_ADDRESSU, mode);
            device_->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
            device_->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
            device_->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);  // one level: level 0 is read
            // Linear reads half-way between texels: shift u by half a texel.
            float shift = filter == D3DTEXF_LINEAR ? 0.125f : 0.0f;
            // The centre of pixel x has u = -1 + (x + 0.5) / 4, which is 0.5 into texel x - 4, its
            // centre. Adding 0.125 moves that by half a texel, onto the border with texel x - 3,
            // where linear filtering weighs both equally.
            auto quad = Quad(0, 0, 12, 1, 0xFFFFFFFF, 0, -1 + shift, 0, 2 + shift, 1);
            ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof quad[0]), D3D_OK);
            Frame got = ReadFrame(device_, wide);
            // Copied for its size; each of the twelve pixels is then overwritten by the model.
            Frame wanted = got;
            for (int x = 0; x < 12; ++x) {
                int texel = x - 4;  // the centre of pixel x reads texel x - 4
                Rgba a = FromColor(texels[static_cast<std::size_t>(address(mode, texel))]);
                if (filter == D3DTEXF_LINEAR) {
                    // The neighbour goes through the address mode on its own. At pixel 11 with
                    // clamp, texels 7 and 8 both become 3, while with wrap they become 3 and 0.
                    Rgba b = FromColor(texels[static_cast<std::size_t>(address(mode, texel + 1))]);
                    for (int ch = 0; ch < 4; ++ch) {
                        a.c[ch] = (a.c[ch] + b.c[ch]) / 2;
                    }
                }
                wanted.pixels[static_cast<std::size_t>(x)] = ToColor(a);
                EXPECT_TRUE(NearColor(got.At(x, 0), wanted.At(x, 0)))
                    << "mode " << mode << " filter " << filter << " pixel " << x << std::hex << ": got " << got.At(x, 0)
                    << ", wanted " << wanted.At(x, 0);
            }
            // Tested after the whole row is compared, so the saved pictures hold all twelve
            // expected pixels and not just those up to the first mismatch.
            if (HasFailure()) {
                WriteFramePair("sampler", got, wanted);
                break;
            }
        }
    }
    // The fixture's target goes back first, so the device has let go of wide when the test
    // releases it.
    device_->SetRenderTarget(0, target_);
    wide->Release();
    device_->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(PipelineTest, FlatShadingTakesEachTrianglesFirstVertex)
{
    SetStages({{D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT},
               {D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT}});
    device_->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    // A quad as a list: only vertices 0 and 3 carry the colours that show.
    float const e = kSize - 0.5f;
    // Upper left, upper right, lower left, then upper right, lower right, lower left. The other
    // four vertices have colours of their own, so taking the last vertex, OpenGL's default for
    // flat shading, would show green or blue instead.
    SpecTex3Vertex const v[6] = {
        {-0.5f, -0.5f, 0, 1, 0xFF102030, 0, 0, 0, 0, 0, 0, 0}, {e, -0.5f, 0, 1, 0xFFFFFFFF, 0, 0, 0, 0, 0, 0, 0},
        {-0.5f, e, 0, 1, 0xFF00FF00, 0, 0, 0, 0, 0, 0, 0},     {e, -0.5f, 0, 1, 0xFF405060, 0, 0, 0, 0, 0, 0, 0},
        {e, e, 0, 1, 0xFFFF0000, 0, 0, 0, 0, 0, 0, 0},         {-0.5f, e, 0, 1, 0xFF0000FF, 0, 0, 0, 0, 0, 0, 0},
    };
    Clear(0);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof v[0]), D3D_OK);
    Frame frame = ReadFrame(device_);
    // The shared edge runs along x + y = 7. The sampled pixels have sums 0, 14, 6 and 8, so none
    // lies on the edge, where the fill rule would decide the owner.
    EXPECT_EQ(frame.At(0, 0), 0xFF102030u);
    EXPECT_EQ(frame.At(kSize - 1, kSize - 1), 0xFF405060u);
    EXPECT_EQ(frame.At(1, kSize - 3), 0xFF102030u);
    EXPECT_EQ(frame.At(kSize - 2, 2), 0xFF405060u);
}

TEST_F(PipelineTest, CullingFollowsDirect3DWinding)
{
    SetStages({{D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT},
               {D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT}});
    // Clockwise on the screen (y down).
    SpecTex3Vertex const cw[3] = {{0, 0, 0, 1, 0xFFFFFFFF, 0, 0, 0, 0, 0, 0, 0},
                                  {8, 0, 0, 1, 0xFFFFFFFF, 0, 0, 0, 0, 0, 0, 0},
                                  {0, 8, 0, 1, 0xFFFFFFFF, 0, 0, 0, 0, 0, 0, 0}};
    // The same triangle with its last two corners swapped, which reverses the winding and leaves
    // the covered area as it was.
    SpecTex3Vertex const ccw[3] = {cw[0], cw[2], cw[1]};
    struct Case {
        DWORD cull;
        bool cwDrawn, ccwDrawn;
    };
    // The cull mode names the winding that is thrown away: D3DCULL_CCW keeps clockwise triangles.
    for (Case c : {Case{D3DCULL_NONE, true, true}, Case{D3DCULL_CCW, true, false}, Case{D3DCULL_CW, false, true}}) {
        device_->SetRenderState(D3DRS_CULLMODE, c.cull);
        for (bool clockwise : {true, false}) {
            Clear(0);
            device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, clockwise ? cw : ccw, sizeof cw[0]);
            // (1, 1) lies well inside the triangle in either winding. The target was cleared to
            // zero and the triangle is white, so any nonzero value means it was drawn.
            bool drawn = ReadFrame(device_).At(1, 1) != 0;
            EXPECT_EQ(drawn, clockwise ? c.cwDrawn : c.ccwDrawn) << "cull " << c.cull << " clockwise " << clockwise;
        }
    }
}

TEST_F(PipelineTest, ViewportClipsScreenPositionsWithoutMovingThem)
{
    SetStages({{D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT},
               {D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT}});
    // X 2, Y 3, width 4, height 2: columns 2 to 5 and rows 3 to 4, the eight pixels the loop below
    // expects to be white.
    D3DVIEWPORT9 const viewport{2, 3, 4, 2, 0.0f, 1.0f};
    ASSERT_EQ(device_->SetViewport(&viewport), D3D_OK);
    RECT const scissor{0, 0, 1, 1};
    device_->SetScissorRect(&scissor);  // without the scissor test: no effect
    Clear(0);
    Clear(0);
    // XYZRHW positions are screen positions already, so the viewport must not scale or shift them.
    // The quad still spans the whole target and is merely cut to the viewport.
    auto quad = Quad(0, 0, kSize, kSize, 0xFFFFFFFF);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof quad[0]), D3D_OK);
    Frame frame = ReadFrame(device_);
    for (int y = 0; y < static_cast<int>(kSize); ++y) {
        for (int x = 0; x < static_cast<int>(kSize); ++x) {
            bool inside = x >= 2 && x < 6 && y >= 3 && y < 5;
            EXPECT_EQ(frame.At(x, y), inside ? 0xFFFFFFFFu : 0u) << x << "," << y;
        }
    }
}

TEST_F(PipelineTest, ProgramsAreMadeOncePerDistinctState)
{
    SetStages({{D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT},
               {D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT}});
    // Counting starts after the stages are set, so the numbers below come from the draws that
    // follow.
    TestResetDirect3D9DrawCounters(device_);
    auto quad = Quad(0, 0, kSize, kSize, 0xFFFFFFFF);
    auto draw = [&] { device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof quad[0]); };
    draw();
    draw();
    // The second draw has the same state and must reuse the first one's program.
    EXPECT_EQ(TestDirect3D9DrawCounters(device_).programs, 1);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    draw();
    // Back to the first state: its program has to be found again instead of being made a second
    // time.
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    draw();
    // A state that changes nothing in the program (the stage after the cascade stop).
    device_->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_ADD);
    // Stage 1 is disabled, so stage 2 cannot affect the program; this draw must neither make nor
    // bind one.
    draw();
    Direct3D9DrawCounters counters = TestDirect3D9DrawCounters(device_);
    // Two programs for the select and modulate states. Three binds: select, modulate, select
    // again. Five draws: two at the start and one after each of the three changes.
    EXPECT_EQ(counters.programs, 2);
    EXPECT_EQ(counters.programBinds, 3);
    EXPECT_EQ(counters.draws, 5);
    // Taken after the last change has been applied by a draw, so one more identical draw should
    // leave the count where it is.
    long long before = counters.stateChanges;
    draw();
    EXPECT_EQ(TestDirect3D9DrawCounters(device_).stateChanges, before) << "nothing changed, nothing applied";
}

// ---------------------------------------------------------------- vertex roads

TEST_F(PipelineTest, IndexedStripsJoinedByDegenerateTrianglesCoverTheGrid)
{
    // SetUp chose the 48-byte layout; these vertices are the 40-byte kind with two coordinate
    // sets.
    device_->SetFVF(kFvfSpecTex2);
    SetStages({{D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT},
               {D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT}});
    // Three columns by three rows of vertices, four pixels apart.
    std::vector<SpecTex2Vertex> vertices;
    // Columns and rows lie at -0.5, 3.5 and 7.5, so the two by two cells of four pixels cover the
    // 8 x 8 target exactly. Vertex r * 3 + c is the one in row r, column c.
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            vertices.push_back({c * 4 - 0.5f, r * 4 - 0.5f, 0, 1, 0xFFFFFFFF, 0, 0, 0, 0, 0});
        }
    }
    std::vector<WORD> indices;
    for (int r = 0; r < 2; ++r) {
        // Repeats the last index and the next row's first, joining two strips with triangles of no
        // area. The list becomes 3 0 4 1 5 2, 2 6, 6 3 7 4 8 5.
        if (r > 0) {
            indices.push_back(indices.back());
            indices.push_back(static_cast<WORD>((r + 1) * 3));
        }
        for (int c = 0; c < 3; ++c) {
            indices.push_back(static_cast<WORD>((r + 1) * 3 + c));
            indices.push_back(static_cast<WORD>(r * 3 + c));
        }
    }
    Clear(0);
    // A strip of n indices makes n - 2 triangles: 14 give 12, four for each row of cells and four
    // without area between them.
    ASSERT_EQ(device_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLESTRIP, 0, 9, static_cast<UINT>(indices.size() - 2), indices.data(),
                                              D3DFMT_INDEX16, vertices.data(), sizeof vertices[0]),
              D3D_OK);
    Frame frame = ReadFrame(device_);
    for (int y = 0; y < static_cast<int>(kSize); ++y) {
        for (int x = 0; x < static_cast<int>(kSize); ++x) {
            // Every pixel is checked, so a missing triangle or a gap along a seam is found
            // wherever it is.
            EXPECT_EQ(frame.At(x, y), 0xFFFFFFFFu) << x << "," << y;
        }
    }
    // An index outside the vertex range is refused.
    indices[1] = 9;
    // Nine vertices starting at 0 allow the indices 0 to 8, so 9 is the first one out of range.
    EXPECT_EQ(device_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLESTRIP, 0, 9, static_cast<UINT>(indices.size() - 2), indices.data(),
                                              D3DFMT_INDEX16, vertices.data(), sizeof vertices[0]),
              D3DERR_INVALIDCALL);
}

TEST_F(PipelineTest, VertexAndIndexBuffersAreDrawn)
{
    SetStages({{D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT},
               {D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT}});
    // Green for the upper half and red for the lower. Together they fill one buffer with eight
    // vertices, 0 to 3 and 4 to 7, so the colour shows which vertices a draw used.
    auto quad = Quad(0, 0, kSize, kSize / 2, 0xFF00FF00);
    auto lower = Quad(0, kSize / 2, kSize, kSize, 0xFFFF0000);
    quad.insert(quad.end(), lower.begin(), lower.end());
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(static_cast<UINT>(quad.size() * sizeof quad[0]), D3DUSAGE_WRITEONLY, kFvfSpecTex3,
                                          D3DPOOL_DEFAULT, &vb, nullptr),
              D3D_OK);
    void* data = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, quad.data(), quad.size() * sizeof quad[0]);
    vb->Unlock();
    IDirect3DIndexBuffer9* ib = nullptr;
    // Twelve bytes hold six 16-bit indices, the number in strip below.
    ASSERT_EQ(device_->CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib, nullptr), D3D_OK);
    WORD const strip[] = {0, 1, 2, 3, 99, 99};  // the lower quad's vertices, less 4
    ASSERT_EQ(ib->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, strip, sizeof strip);
    ib->Unlock();
    device_->SetStreamSource(0, vb, 0, sizeof quad[0]);
    device_->SetIndices(ib);
    Clear(0);
    EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    // The base vertex 4 is added to the indices 0 to 3, so this draws vertices 4 to 7, the red
    // half.
    EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, 4, 0, 4, 0, 2), D3D_OK);
    // Starting at index 2, four indices are read: 2, 3, 99 and 99. The buffer itself is long
    // enough, so the refusal has to come from the index values.
    EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, 4, 0, 4, 2, 2), D3DERR_INVALIDCALL);  // reads 99
    // Two strip triangles from vertex 6 need the vertices 6 to 9, but the buffer ends with 7.
    EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 6, 2), D3DERR_INVALIDCALL);                 // past the end
    Frame frame = ReadFrame(device_);
    // Read after the refused draws as well, so it also shows that they left these pixels alone.
    EXPECT_EQ(frame.At(3, 1), 0xFF00FF00u);
    EXPECT_EQ(frame.At(3, kSize - 1), 0xFFFF0000u);
    // The buffers are unbound before they are released, so the device holds on to neither.
    device_->SetStreamSource(0, nullptr, 0, 0);
    device_->SetIndices(nullptr);
    vb->Release();
    ib->Release();
}

TEST_F(PipelineTest, SetFvfReplacesTheDeclarationSetBeforeIt)
{
    SetStages({{D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT},
               {D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT}});
    // A declaration that reads the colour from the specular slot's bytes.
    D3DVERTEXELEMENT9 const elements[] = {{0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITIONT, 0},
                                          {0, 20, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
                                          D3DDECL_END()};
    // Offset 20 follows 16 bytes of position and 4 of diffuse, so this layout takes the specular
    // value as the vertex colour.
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(device_->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    // Diffuse is blue and specular red, so the colour drawn tells which of the two layouts was in
    // force.
    auto quad = Quad(0, 0, kSize, kSize, 0xFF0000FF, 0xFFFF0000);
    device_->SetVertexDeclaration(declaration);
    Clear(0);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof quad[0]), D3D_OK);
    EXPECT_EQ(ReadFrame(device_).At(2, 2), 0xFFFF0000u);
    device_->SetFVF(kFvfSpecTex3);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof quad[0]), D3D_OK);
    // The same vertices now come out blue, which means the FVF took over from the declaration. No
    // clear is needed between the draws because the second quad covers the first.
    EXPECT_EQ(ReadFrame(device_).At(2, 2), 0xFF0000FFu);
    device_->SetVertexDeclaration(nullptr);
    declaration->Release();
    // A stride too short for the layout is refused.
    EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), 40), D3DERR_INVALIDCALL);
}

TEST_F(PipelineTest, UploadsKeepEveryDrawsVerticesAcrossWrapsAndGrowth)
{
    SetStages({{D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT},
               {D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT}});
    Clear(0);
    // Enough one-pixel quads to wrap the stream buffer several times; the last
    // draw at each pixel wins.
    for (int i = 0; i < 40000; ++i) {
        // Walks the 8 x 8 pixels row by row, again and again: 40000 draws visit each pixel 625
        // times.
        int x = i % kSize, y = (i / kSize) % kSize;
        // Red and green hold the low 16 bits of i. As 40000 is below 65536, each draw has a colour
        // of its own, and a stale or overwritten vertex shows as the wrong number.
        auto quad = Quad(static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + 1), static_cast<float>(y + 1),
                         D3DCOLOR_ARGB(0xFF, i & 0xFF, (i >> 8) & 0xFF, 0x55));
        ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof quad[0]), D3D_OK);
    }
    Frame frame = ReadFrame(device_);
    // The last 64 draws, 39936 to 39999, start at pixel (0, 0) because 39936 is 624 * 64, and
    // visit each pixel once.
    for (int i = 40000 - kSize * kSize; i < 40000; ++i) {
        int x = i % kSize, y = (i / kSize) % kSize;
        EXPECT_EQ(frame.At(x, y), D3DCOLOR_ARGB(0xFF, i & 0xFF, (i >> 8) & 0xFF, 0x55)) << x << "," << y;
    }
    // One draw larger than the buffer: it grows.
    std::vector<SpecTex3Vertex> many;
    for (int i = 0; i < 60000; ++i) {
        auto quad = Quad(0, 0, kSize, kSize, 0xFF123456);
        // Three of the four corners make one triangle over the upper left half, which includes
        // pixel (0, 0). In all, 180000 vertices of 48 bytes are 8640000 bytes in a single draw.
        many.insert(many.end(), {quad[0], quad[1], quad[2]});
    }
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 60000, many.data(), sizeof many[0]), D3D_OK);
    EXPECT_EQ(ReadFrame(device_).At(0, 0), 0xFF123456u);
    // 8 MiB is 8388608 bytes. The small draws pass 7680000 bytes of vertices and the large one
    // 8640000, so the total clears this bound by a wide margin.
    EXPECT_GT(TestDirect3D9DrawCounters(device_).uploadedBytes, 8ll << 20);
}

TEST_F(PipelineTest, DrawSamplingItsOwnTargetReadsEarlierDraws)
{
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(kSize, kSize, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr),
              D3D_OK);
    IDirect3DSurface9* level = nullptr;
    // GetSurfaceLevel adds a reference, so level is released separately from the texture it
    // belongs to.
    texture->GetSurfaceLevel(0, &level);
    device_->SetRenderTarget(0, level);
    SetStages({{D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT},
               {D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT}});
    Clear(0);
    // Leaves the colour that the next draw has to find when it samples this same surface.
    DrawQuad(0xFF204060);
    // Now the target as the texture: modulate by 2 in place.
    device_->SetTexture(0, texture);
    SetStages({{D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE},
               {D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT}});
    // Coordinates 0 to 1 over an 8 x 8 texture give each pixel its own texel. Doubling 20, 40, 60
    // gives 40, 80, C0, with alpha taken from the texture; had the sample missed the first draw
    // and seen the clear, the result would be 0.
    EXPECT_TRUE(NearColor(DrawQuad(0xFFFFFFFF), 0xFF4080C0));
    // Texture and target are both put back before the releases, so the device keeps neither the
    // texture nor its level in use.
    device_->SetTexture(0, nullptr);
    device_->SetRenderTarget(0, target_);
    level->Release();
    texture->Release();
}

// Draws keep what they bind between them: each draw samples the textures set
// since the one before it, on whichever stage changed, including a texture
// made after another was let go (which may take the freed one's address).
TEST_F(PipelineTest, EachDrawSamplesTheTexturesSetSinceTheLastDraw)
{
    // Stage 0 selects its texture and stage 1 adds its own, so the result is the sum of both and
    // shows a stale binding on either stage.
    SetStages({{D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE},
               {D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_CURRENT},
               {D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT}});
    auto solid = [this](D3DCOLOR color) { return MakeTexture(device_, 4, 4, std::vector<D3DCOLOR>(16, color)); };
    IDirect3DTexture9* red = solid(0xFFFF0000);
    IDirect3DTexture9* green = solid(0xFF00FF00);
    IDirect3DTexture9* blue = solid(0xFF0000FF);
    IDirect3DTexture9* black = solid(0xFF000000);
    ASSERT_TRUE(red != nullptr && green != nullptr && blue != nullptr && black != nullptr);
    struct Step {
        char const* what;
        std::function<void()> change;
        D3DCOLOR wanted;
    };
    // Declared outside the steps because the last one creates it and the end of the test releases
    // it.
    IDirect3DTexture9* grey = nullptr;
    // The sums run on from step to step: red + black, green + black, green + blue, the same again,
    // red + blue, grey + blue. In the last, blue is 0x80 + 0xFF, held to 0xFF, which gives 8080FF.
    Step const steps[] = {
        {"first", [&] { device_->SetTexture(0, red); device_->SetTexture(1, black); }, 0xFFFF0000},
        {"stage 0 changed", [&] { device_->SetTexture(0, green); }, 0xFF00FF00},
        {"stage 1 changed", [&] { device_->SetTexture(1, blue); }, 0xFF00FFFF},
        {"nothing changed", [] {}, 0xFF00FFFF},
        {"set twice", [&] { device_->SetTexture(0, green); device_->SetTexture(0, red); }, 0xFFFF00FF},
        {"let go and made anew",
         [&] {
             // Unbound first, so that Drop gives up the last reference and the texture is gone
             // before the new one is made. Otherwise its address could not be taken again.
             device_->SetTexture(0, nullptr);
             Drop(red);
             grey = solid(0xFF808080);
             device_->SetTexture(0, grey);
         },
         0xFF8080FF},
    };
    for (Step const& step : steps) {
        step.change();
        // The colours are full or clamped sums, so an exact match is asked for. Each quad is
        // opaque and covers the target, so no clear is needed between steps.
        EXPECT_EQ(DrawQuad(0xFFFFFFFF), step.wanted) << step.what;
    }
    // red is missing from the releases below because the last step already dropped it.
    device_->SetTexture(0, nullptr);
    device_->SetTexture(1, nullptr);
    Drop(grey);
    Drop(green);
    Drop(blue);
    Drop(black);
}

// The state draws share with clears, copies and other targets (framebuffer,
// scissor, colour and depth masks, vertex array) is set again wherever one
// of them changed it, so every draw lands as on a device that did nothing
// before it; the frames are checked against a model of each step.
TEST_F(PipelineTest, DrawsAfterClearsCopiesAndTargetSwitchesLandAsOnAFreshDevice)
{
    SetStages({{D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT},
               {D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT}});
    IDirect3DSurface9* other = nullptr;
    ASSERT_EQ(device_->CreateRenderTarget(kSize, kSize, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE_, &other, nullptr),
              D3D_OK);
    int const side = static_cast<int>(kSize);
    // Both models start as zeros. The first check reads `other` before anything was drawn into it,
    // so a new target is expected to read as zero.
    Frame wantMain{side, side, std::vector<std::uint32_t>(kSize * kSize)};
    Frame wantOther = wantMain;
    // Channels of `mask` (red 1, green 2, blue 4, alpha 8) of `color` into the model's rectangle.
    auto paint = [](Frame& frame, RECT const& r, D3DCOLOR color, DWORD mask = 0xF) {
        // Collects the bits that stay as they were. Red, green and blue sit at shifts 16, 8 and 0
        // and alpha at 24, so a mask of 0x1 keeps 0xFF00FFFF and lets just the red byte through.
        std::uint32_t keep = 0;
        for (int channel = 0; channel < 4; ++channel) {
            keep |= (mask >> channel & 1) != 0 ? 0u : 0xFFu << (channel == 3 ? 24 : 16 - channel * 8);
        }
        // Right and bottom are exclusive, as in a scissor rectangle: {1, 1, 5, 5} is 4 x 4 pixels.
        for (LONG y = r.top; y < r.bottom; ++y) {
            for (LONG x = r.left; x < r.right; ++x) {
                std::uint32_t& p = frame.pixels[static_cast<std::size_t>(y) * frame.width + x];
                p = (p & keep) | (color & ~keep);
            }
        }
    };
    auto expectFrames = [&](char const* step) {
        // Both targets are read at each step, so a draw that landed on the one not bound is
        // noticed as well.
        Frame const gotMain = ReadFrame(device_, target_), gotOther = ReadFrame(device_, other);
        // The streamed part of an expectation runs only when it fails, so pictures are written for
        // mismatches alone.
        EXPECT_EQ(gotMain.pixels, wantMain.pixels) << step << ": " << WriteFramePair(std::string(step) + "-main", gotMain, wantMain);
        EXPECT_EQ(gotOther.pixels, wantOther.pixels)
            << step << ": " << WriteFramePair(std::string(step) + "-other", gotOther, wantOther);
    };
    auto scissor = [&](RECT const& r) { EXPECT_EQ(device_->SetScissorRect(&r), D3D_OK); };
    // The quad spans the whole target each time, leaving the scissor, colour mask and depth test
    // to decide which pixels and channels change.
    auto drawWhole = [&](D3DCOLOR color, float z = 0.0f) {
        auto quad = Quad(0, 0, kSize, kSize, color);
        for (SpecTex3Vertex& v : quad) {
            v.z = z;
        }
        EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof quad[0]), D3D_OK);
    };
    RECT const whole{0, 0, side, side};

    // Each device step below is paired with a paint of the model. The two must be kept in the same
    // order, since later rectangles overlap earlier ones.
    Clear(0xFF000000);
    paint(wantMain, whole, 0xFF000000);
    device_->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE_);
    scissor({1, 1, 5, 5});
    drawWhole(0xFFFFFFFF);
    paint(wantMain, {1, 1, 5, 5}, 0xFFFFFFFF);
    expectFrames("scissored");

    // Another target, cleared (the clear binds its own framebuffer and
    // scissor), then drawn with a new scissor.
    ASSERT_EQ(device_->SetRenderTarget(0, other), D3D_OK);
    device_->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE_);
    // The scissor test is on here, yet the model expects the whole target to turn blue, so the
    // rectangle used on the other surface must not limit this clear.
    Clear(0xFF0000FF);
    paint(wantOther, whole, 0xFF0000FF);
    scissor({4, 4, 8, 8});
    drawWhole(0xFF00FF00);
    paint(wantOther, {4, 4, 8, 8}, 0xFF00FF00);
    expectFrames("other target");

    // A masked draw, a clear (which writes every channel), the masked draw again.
    device_->SetRenderState(D3DRS_COLORWRITEENABLE, 0x1);
    scissor({0, 0, 2, 2});
    drawWhole(0xFFFF0000);
    // Red alone is written over 0xFF0000FF, which gives 0xFFFF00FF in the 2 x 2 corner.
    paint(wantOther, {0, 0, 2, 2}, 0xFFFF0000, 0x1);
    D3DRECT const corner{6, 0, 8, 2};
    // This rectangle lies outside the scissor, and the mask lets through red only, but the model
    // expects the full colour across it.
    EXPECT_EQ(device_->Clear(1, &corner, D3DCLEAR_TARGET, 0xFF123456, 1.0f, 0), D3D_OK);
    paint(wantOther, {6, 0, 8, 2}, 0xFF123456);
    // Red is 0 this time, so the corner returns to 0xFF0000FF. If the clear had left all channels
    // enabled, green would show as 0xFF00FFFF.
    drawWhole(0xFF00FFFF);
    paint(wantOther, {0, 0, 2, 2}, 0xFF00FFFF, 0x1);
    expectFrames("masked");

    // A copy is not clipped by the draws' scissor; the draw after it is.
    EXPECT_EQ(device_->StretchRect(other, nullptr, target_, nullptr, D3DTEXF_NONE), D3D_OK);
    wantMain = wantOther;
    ASSERT_EQ(device_->SetRenderTarget(0, target_), D3D_OK);
    device_->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE_);
    // All channels again, so that the grey draw is limited by the scissor alone.
    device_->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    scissor({2, 6, 8, 8});
    drawWhole(0xFF808080);
    paint(wantMain, {2, 6, 8, 8}, 0xFF808080);
    expectFrames("copied");

    // Depth: a clear of the depth surface writes it whatever the draws'
    // depth mask; draws without depth writes leave it as cleared.
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(device_->CreateDepthStencilSurface(kSize, kSize, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE_, &depth, nullptr),
              D3D_OK);
    ASSERT_EQ(device_->SetDepthStencilSurface(depth), D3D_OK);
    device_->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE_);
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    // Depth writes are turned off before the clear, which must still store 0.5 for the comparisons
    // below to work.
    device_->SetRenderState(D3DRS_ZWRITEENABLE, FALSE_);
    EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.5f, 0), D3D_OK);
    // With LESS against 0.5, the depths 0.25 and 0.375 pass and 0.75 fails, so the second colour
    // stays. If the first draw had written its 0.25, the second would fail and 0xFF102030 would
    // remain.
    drawWhole(0xFF102030, 0.25f);
    drawWhole(0xFF405060, 0.375f);  // still in front of the cleared depth
    drawWhole(0xFF708090, 0.75f);   // behind it
    paint(wantMain, whole, 0xFF405060);
    expectFrames("depth");
    // The depth test is turned off and the surface unbound before its release, so the remaining
    // steps draw without depth.
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device_->SetDepthStencilSurface(nullptr);
    Drop(depth);

    // A target cleared and let go, a new one cleared and drawn: OpenGL may give
    // the new one's framebuffer the old one's name.
    ASSERT_EQ(device_->SetRenderTarget(0, other), D3D_OK);
    Clear(0xFF445566);
    // With another target bound, the device no longer uses `other`, and Drop releases it before
    // the next surface is created.
    ASSERT_EQ(device_->SetRenderTarget(0, target_), D3D_OK);
    Drop(other);
    ASSERT_EQ(device_->CreateRenderTarget(kSize, kSize, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE_, &other, nullptr),
              D3D_OK);
    ASSERT_EQ(device_->SetRenderTarget(0, other), D3D_OK);
    Clear(0xFF778899);
    // The new surface holds nothing of the old one, so the model is filled anew instead of painted
    // over.
    wantOther.pixels.assign(wantOther.pixels.size(), 0xFF778899);
    scissor({0, 0, 1, 1});
    device_->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE_);
    // Framebuffer and scissor have to be set for the new surface. If the old one's were taken as
    // still in force because the name matches, the white pixel would be missing, misplaced or
    // spread over the target.
    drawWhole(0xFFFFFFFF);
    paint(wantOther, {0, 0, 1, 1}, 0xFFFFFFFF);
    // wantMain is unchanged since the depth step, so this also checks that nothing spilled onto
    // the first target.
    expectFrames("new target");
    // The fixture's target is bound again so that `other` is not in use when it is dropped.
    ASSERT_EQ(device_->SetRenderTarget(0, target_), D3D_OK);
    Drop(other);
}

}  // namespace
}  // namespace d3dtest
