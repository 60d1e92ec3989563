// Registers of every fixed shader: v0 the vertex colour, s0 the draw texture,
// s1 the blend texture, t0 coordinate set 0 (the draw texture's without a blend
// graph, the blend texture's with one), t1 set 1 (the draw texture's with a
// blend graph); c0 = (0, 0.5, 1, 2); c5 the texture factor as (blue, green,
// red, alpha), or for the border kind (0, 0, scale, +-shift).
//
// Each texture stage clamps its result to 0-1, so the programs saturate
// wherever a stage could leave that range (times four, subtract, add).
#include "FixedShaders.h"

#include <cstdio>

namespace shaderpack {

namespace {

// Stage kinds: what happens to the colour after the texture is read.
bool Complemented(int kind) { return kind == 2 || kind == 5; }
bool TimesFour(int kind) { return kind == 3 || kind == 6; }
bool Premultiplied(int kind) { return kind >= 4; }

// The drawn colour of kind `kind` from the texel in `texel` into out.rgb:
// the texel (or its complement), times the vertex colour when `modulate`,
// four times that for kinds 3 and 6, premultiplied by the vertex alpha for
// kinds 4 to 6.
std::string DrawColour(int kind, std::string const& texel, std::string const& out, bool modulate = true)
{
    std::string source = texel;
    std::string text;
    if (Complemented(kind)) {
        text += "sub " + out + ".rgb, c0.z, " + source + "\n";
        source = out;
    }
    if (modulate) {
        text += "mul " + out + ".rgb, " + source + ", v0\n";
        source = out;
    }
    if (TimesFour(kind)) {
        text += "mul " + out + ".rgb, " + source + ", c0.w\nmul_sat " + out + ".rgb, " + out + ", c0.w\n";
        source = out;
    }
    if (source != out) {
        text += "mov " + out + ".rgb, " + source + "\n";
    }
    if (Premultiplied(kind)) {
        text += "mul " + out + ".rgb, " + out + ", v0.a\n";
    }
    return text;
}

// Kind 1 moves the colour toward white as the alpha falls.
std::string TowardWhite(int kind, std::string const& out)
{
    return kind == 1 ? "lrp " + out + ".rgb, " + out + ".a, " + out + ", c0.z\n" : std::string();
}

std::string Untextured(int kind)
{
    // The vertex colour stands in for the texel (kinds 3 and 6 draw a white texture).
    return "ps_2_0\ndcl v0\nmov r1.a, v0.a\n" + DrawColour(kind, "v0", "r1", false) + TowardWhite(kind, "r1") +
           "mov oC0, r1\n";
}

std::string Plain(int kind, bool ignoreTextureAlpha)
{
    return "ps_2_0\ndcl v0\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\n" +
           std::string(ignoreTextureAlpha ? "mov r1.a, v0.a\n" : "mul r1.a, r0.a, v0.a\n") + DrawColour(kind, "r0", "r1") +
           TowardWhite(kind, "r1") + "mov oC0, r1\n";
}

std::string const kBlendHead =
    "ps_2_0\ndcl v0\ndcl t0.xy\ndcl t1.xy\ndcl_2d s0\ndcl_2d s1\n"
    "texld r0, t1, s0\n"  // the draw texture
    "texld r1, t0, s1\n";  // the blend texture

// Cross-fade: the blend texture weighted by the factor alpha, the draw texture
// by its complement; kind 3 moves from the draw texture toward the blend
// texture only where the blend texture is brighter.
std::string CrossFade(int kind)
{
    std::string mix = TimesFour(kind) ? "sub_sat r2, r1, r0\nmul r2, r2, c5.zyxw\nadd_sat r2, r2, r0\n" : "lrp r2, c5.w, r1, r0\n";
    return kBlendHead + mix + "mul r3.a, r2.a, v0.a\n" + DrawColour(kind, "r2", "r3") + "mov oC0, r3\n";
}

// Border: the blend texture's alpha shifted by c5.w and scaled by c5.z is the
// coverage. Without the texture's alpha the scale applies to the coverage
// times the vertex alpha; with it, before the texture and vertex alphas. (The
// stages for alpha-test transparency scale after the texture's alpha; that
// alpha is 0 or 1 there, so the two agree.)
std::string Border(int kind, bool ignoreTextureAlpha)
{
    std::string alpha = "add_sat r2.a, r1.a, c5.w\n";
    alpha += ignoreTextureAlpha ? "mul r2.a, r2.a, v0.a\nmul_sat r2.a, r2.a, c5.z\n"
                                : "mul_sat r2.a, r2.a, c5.z\nmul r2.a, r2.a, r0.a\nmul r2.a, r2.a, v0.a\n";
    return kBlendHead + alpha + DrawColour(kind, "r0", "r2") + "mov oC0, r2\n";
}

// The draw texture's alpha times the blend texture's.
std::string AlphaTimesBlend(int kind)
{
    return kBlendHead + "mul r2.a, r0.a, r1.a\nmul r2.a, r2.a, v0.a\n" + DrawColour(kind, "r0", "r2") + "mov oC0, r2\n";
}

std::string Name(char const* format, int a, int b = 0, int c = 0)
{
    char name[64];
    std::snprintf(name, sizeof name, format, a, b, c);
    return name;
}

}  // namespace

std::vector<ShaderSource> FixedShaderSources()
{
    std::vector<ShaderSource> sources;
    for (int kind = 0; kind < 7; ++kind) {
        sources.push_back({Name("ps_nonetex_type%d_ach0.pso", kind), Untextured(kind)});
    }
    for (int kind = 0; kind < 7; ++kind) {
        for (int ignore = 0; ignore < 2; ++ignore) {
            sources.push_back({Name("ps_blend0_type%d_igcolor0_igtalpha%d_ach0.pso", kind, ignore), Plain(kind, ignore != 0)});
        }
    }
    // With a blend graph a draw selects only the plain, complemented and
    // times-four kinds.
    for (int blend = 1; blend < 4; ++blend) {
        for (int kind : {0, 2, 3}) {
            for (int ignore = 0; ignore < 2; ++ignore) {
                std::string text = blend == 1 ? CrossFade(kind) : blend == 2 ? Border(kind, ignore != 0) : AlphaTimesBlend(kind);
                sources.push_back({Name("ps_blend%d_type%d_igcolor0_igtalpha%d_ach0.pso", blend, kind, ignore), text});
            }
        }
    }
    return sources;
}

}  // namespace shaderpack
