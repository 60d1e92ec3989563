// Blend filters: the sixteen photo-editing modes and the RGBA channel mix of a
// source rectangle with a blend graph, on the CPU road in integers and on the
// programmable path as the BasBF_ and RGBAMix pixel shaders.
#include <cmath>
#include <cstdio>

#include "OvGraphicsFilterFrame.h"
#include "OvGraphicsGraph.h"
#include "OvGraphicsShader.h"
#include "OvGraphicsShaderPack.h"
#include "OvLog.h"

namespace ovkit {

namespace {

// Indexed by context->type, and the same index picks the handle's slot in FilterShaderSlots.blend,
// so a new mode needs its file name at its own number. BlendFilterBasic turns the RGBA-mix type
// away before it reads this table; that blend finds its shaders through BlendFilterRgbaMix.
char const* const kBlendShaderNames[GRAPH_BLEND_NUM] = {
    "BasBF_Normal.pso",   "",                   "BasBF_Multiple.pso",       "BasBF_Difference.pso",
    "BasBF_Add.pso",      "BasBF_Screen.pso",   "BasBF_Overlay.pso",        "BasBF_Dodge.pso",
    "BasBF_Burn.pso",     "BasBF_Darken.pso",   "BasBF_Lighten.pso",        "BasBF_SoftLight.pso",
    "BasBF_HardLight.pso", "BasBF_Exclusion.pso", "BasBF_Normal_AlphaCh.pso", "BasBF_Add_AlphaCh.pso",
    "BasBF_Multiple_AOnly.pso",
};

// Guards both CPU bodies, which index pixels without further checks. An image may be larger than
// the rectangle but not smaller; a width or height of 0 passes, and the loops then write nothing
// and report success.
bool BlendImagesHeld(FILTER_CONTEXT const* c)
{
    auto held = [c](BASE_IMAGE const& image) {
        return image.pixels != nullptr && image.width >= c->width && image.height >= c->height;
    };
    return c->width >= 0 && c->height >= 0 && held(c->sourceImage) && held(c->blendImage) && held(c->destImage);
}

std::uint8_t const* Pixel(BASE_IMAGE const& image, int x, int y)
{
    // The row offset is widened before the multiplication, so a tall image with a large pitch does
    // not overflow int.
    return static_cast<std::uint8_t const*>(image.pixels) + static_cast<std::ptrdiff_t>(y) * image.pitch + x * 4;
}

// F of one colour channel for modes 0 and 2-13.
int BlendChannel(int mode, int p, int q)
{
    auto atMost255 = [](int v) { return v > 255 ? 255 : v; };
    switch (mode) {
    case GRAPH_BLEND_NORMAL:
        return q;
    case GRAPH_BLEND_MULTIPLE:
        return (q * p) >> 8;
    case GRAPH_BLEND_DIFFERENCE:
        // A subtraction that stops at 0, not an absolute difference: p 130 with q 100 gives 30, p
        // 100 with q 130 gives 0.
        return p - q < 0 ? 0 : p - q;
    case GRAPH_BLEND_ADD:
        return atMost255(p + q);
    case GRAPH_BLEND_SCREEN:
        return 255 - (((255 - q) * (255 - p)) >> 8);
    case GRAPH_BLEND_OVERLAY:
        // The upper half can pass the byte range: p and q both 255 give 511 - 255 = 256, hence the
        // clamp.
        return atMost255(p < 128 ? (q * p * 2) >> 8 : ((((256 - p) * q + p * 256) * 2) >> 8) - 255);
    case GRAPH_BLEND_DODGE:
        // q 255 would divide by zero, so it is answered first. p 100 with q 155 gives 25600 / 100
        // = 256, clamped to 255.
        return q == 255 ? 255 : atMost255((p << 8) / (255 - q));
    case GRAPH_BLEND_BURN: {
        // q + 1 keeps the divisor above 0. p - 255 is never positive, so only the lower bound
        // needs a test: p 200 with q 127 gives -110 + 255 = 145.
        int const v = (((p - 255) * 256) / (q + 1)) + 255;
        return v < 0 ? 0 : v;
    }
    case GRAPH_BLEND_DARKEN:
        return p < q ? p : q;
    case GRAPH_BLEND_LIGHTEN:
        return p > q ? p : q;
    case GRAPH_BLEND_SOFT_LIGHT: {
        float const qf = static_cast<float>(q) / 255.0f;
        // The exponent falls from 2 at q 0 to 0.5 at q 255 and is about 1 near q 128, so a dark q
        // darkens p and a bright one lightens it. The split also keeps q 0 out of the division.
        float const e = q < 128 ? 2.0f * (1.0f - qf) : 0.5f / qf;
        float const v = std::pow(static_cast<float>(p) / 255.0f, e) * 255.0f;
        int const t = static_cast<int>(v);
        return t < 0 ? 0 : t > 255 ? 255 : t;
    }
    case GRAPH_BLEND_HARD_LIGHT:
        // The overlay formula with the half chosen by q instead of p.
        return atMost255(q < 128 ? (q * p * 2) >> 8 : ((((256 - p) * q + p * 256) * 2) >> 8) - 255);
    case GRAPH_BLEND_EXCLUSION:
        return atMost255(((((128 - p) * q) + (p << 7)) * 2) >> 8);
    default:
        return p;
    }
}

// A shader of the RGBA-mix table, made from the packs on first use.
int RgbaMixTableShader(int index)
{
    std::int32_t& slot = FilterShaderSlots.rgbaMixTable[index];
    if (slot != -1) {
        return slot;
    }
    SHADER_CODE const& code = ShaderPacks.rgbaMix[index];
    int const handle = ShaderPacks.expanded != 0 && code.size != 0 ? CreatePixelShaderHandle(code.code, code.size) : -1;
    if (handle == -1) {
        WriteLog("RGBAMixS フィルター用シェーダーの作成に失敗しました\n");
        return -1;
    }
    slot = handle;
    SetHandleDeleteNotify(handle, &slot);
    return handle;
}

// colours is read as exactly three characters and need not be terminated. "RGB" with alphaLetter 3
// gives RGBAMix_SRSGSBBA.pso. index must belong to that same name, because a filled slot is
// returned without comparing names.
int RgbaMixNamedShader(int index, char const* colours, int alphaLetter)
{
    char name[32];
    char const letters[] = "RGBA";
    std::snprintf(name, sizeof name, "RGBAMix_S%cS%cS%cB%c.pso", colours[0], colours[1], colours[2],
                  letters[alphaLetter]);
    std::int32_t& slot = FilterShaderSlots.rgbaMixNamed[index];
    if (slot != -1) {
        return slot;
    }
    int const handle = CreateFilterShader(name, 0);
    if (handle == -1) {
        WriteLogFormat("RGBAMixS フィルター用シェーダーの作成に失敗しました %s\n", name);
        return -1;
    }
    slot = handle;
    SetHandleDeleteNotify(handle, &slot);
    return handle;
}

}  // namespace

int BlendFilterBasicCpu(FILTER_CONTEXT* context)
{
    if (!BlendImagesHeld(context)) {
        return -1;
    }
    int const mode = context->type;
    // A ratio of 1.0 becomes 256, so a later shift by 8 takes the scale out again.
    int const r = static_cast<int>(context->ratio * 256.0f);
    for (int y = 0; y < context->height; ++y) {
        for (int x = 0; x < context->width; ++x) {
            std::uint8_t const* s = Pixel(context->sourceImage, x, y);
            std::uint8_t const* b = Pixel(context->blendImage, x, y);
            auto* d = const_cast<std::uint8_t*>(Pixel(context->destImage, x, y));
            int const pA = s[3];
            int const qA = b[3];
            if (mode == GRAPH_BLEND_NORMAL_ALPHACH || mode == GRAPH_BLEND_ADD_ALPHACH) {
                int const a = (qA * r) >> 8;
                // The combined alpha, pA + a - pA * a / 256. Normal mode keeps it 256 times larger
                // for a finer colour division and shifts it down for d[3]; add mode shifts at
                // once.
                unsigned const D = mode == GRAPH_BLEND_NORMAL_ALPHACH
                                       ? static_cast<unsigned>(pA * (256 - a) + (a << 8))
                                       : static_cast<unsigned>(((256 - a) * pA + (a << 8)) >> 8);
                if (D == 0) {
                    // No colour and no alpha: transparent black rather than an unwritten pixel.
                    d[0] = d[1] = d[2] = d[3] = 0;
                    continue;
                }
                for (int c = 0; c < 3; ++c) {
                    unsigned v;
                    if (mode == GRAPH_BLEND_NORMAL_ALPHACH) {
                        // Source 100 at alpha 255 under blend 200 at a = 128: D is 65408, the
                        // colour 9817600 / 65408 = 150 and the alpha 255.
                        v = (static_cast<unsigned>(s[c] * pA * (256 - a)) + static_cast<unsigned>(b[c] * a * 256)) / D;
                    } else {
                        // The source is not weakened by 256 - a here, so the quotient can pass 255
                        // and is clamped. The same pixel gives 51100 / 255 = 200.
                        v = static_cast<unsigned>(s[c] * pA + b[c] * a) / D;
                        v = v > 255 ? 255 : v;
                    }
                    d[c] = static_cast<std::uint8_t>(v);
                }
                d[3] = static_cast<std::uint8_t>(mode == GRAPH_BLEND_NORMAL_ALPHACH ? D >> 8 : D);
                continue;
            }
            if (mode == GRAPH_BLEND_MULTIPLE_A_ONLY) {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
                // Moves pA towards pA * qA / 256 by the ratio: pA 200, qA 128 and r 256 give 100.
                d[3] = static_cast<std::uint8_t>((pA * 65536 + (((qA * pA) >> 8) - pA) * r * 255) >> 16);
                continue;
            }
            for (int c = 0; c < 3; ++c) {
                int const p = s[c];
                int const F = BlendChannel(mode, p, b[c]);
                // F's share is the blend alpha times the ratio, at most 65280 of 65536 for a ratio
                // up to 1. p 100 and F 200 at full alpha therefore end at 199.
                d[c] = static_cast<std::uint8_t>((p * 65536 + (F - p) * qA * r) >> 16);
            }
            d[3] = static_cast<std::uint8_t>(pA);
        }
    }
    return 0;
}

int BlendFilterRgbaMixCpu(FILTER_CONTEXT* context, int red, int green, int blue, int alpha)
{
    int const selectors[4] = {blue, green, red, alpha};  // in byte order
    for (int s : selectors) {
        if (s < 0 || s > 7) {
            return -1;
        }
    }
    if (!BlendImagesHeld(context)) {
        return -1;
    }
    // Selector 0-3 red, green, blue, alpha of the source, 4-7 of the blend graph.
    static constexpr int kByte[4] = {2, 1, 0, 3};
    for (int y = 0; y < context->height; ++y) {
        for (int x = 0; x < context->width; ++x) {
            std::uint8_t const* s = Pixel(context->sourceImage, x, y);
            std::uint8_t const* b = Pixel(context->blendImage, x, y);
            auto* d = const_cast<std::uint8_t*>(Pixel(context->destImage, x, y));
            for (int c = 0; c < 4; ++c) {
                int const sel = selectors[c];
                // Selector 5 reads byte 1, the green of the blend graph. The destination must not
                // share memory with either input, since a byte written for one channel may be read
                // for a later one.
                d[c] = sel < 4 ? s[kByte[sel]] : b[kByte[sel - 4]];
            }
        }
    }
    return 0;
}

int BlendFilterBasic(FILTER_CONTEXT* context)
{
    if (context->type < 0 || context->type >= GRAPH_BLEND_NUM || context->type == GRAPH_BLEND_RGBA_MIX) {
        return -1;
    }
    if (FilterPathProgrammable() != 0) {
        int const shader = MakeFilterShader(kBlendShaderNames[context->type], &FilterShaderSlots.blend[context->type]);
        if (shader == -1) {
            return -1;
        }
        float const constants[2][4] = {{context->ratio, context->ratio, context->ratio, context->ratio},
                                       {1.0f, 1.0f, 1.0f, 1.0f}};
        return RunFilterShaderPass(context, shader, constants, 2, 0, 0, 1);
    }
    if (AcquireFilterTarget(context, 1, -1, -1) != 0) {
        return -1;
    }
    BlendFilterBasicCpu(context);
    ReleaseFilterImages(context);
    return 0;
}

// Chooses the most specific shader for the selectors: the table when one graph supplies
// everything, a named shader when the colours come from one graph and the alpha from the other,
// and the base shader for the rest.
int BlendFilterRgbaMix(FILTER_CONTEXT* context, int red, int green, int blue, int alpha)
{
    int sel[4] = {red, green, blue, alpha};
    for (int s : sel) {
        if (s < 0 || s > 7) {
            return -1;
        }
    }
    if (FilterPathProgrammable() == 0) {
        if (AcquireFilterTarget(context, 1, -1, -1) != 0) {
            return -1;
        }
        BlendFilterRgbaMixCpu(context, red, green, blue, alpha);
        ReleaseFilterImages(context);
        return 0;
    }
    bool swapped = false;
    // Exchanging the graphs lets the shaders that take colours from the source serve the blend
    // graph as well. The context is the caller's, so each exit after an exchange has to undo it.
    auto swap = [&] {
        RESOURCE_HANDLE const t = context->source;
        context->source = context->blendGraph;
        context->blendGraph = t;
        swapped = !swapped;
    };
    auto all = [&](int lo, int hi) {
        for (int s : sel) {
            if (s < lo || s > hi) {
                return false;
            }
        }
        return true;
    };
    int shader = -1;
    bool table = false;
    if (all(4, 7)) {
        for (int& s : sel) {
            s -= 4;
        }
        swap();
    }
    char const letters[] = "RGB";
    if (all(0, 3)) {
        table = true;
    } else if (sel[0] == sel[1] && sel[1] == sel[2] && sel[0] != 3 && sel[0] != 7) {
        if (sel[0] >= 4) {
            for (int i = 0; i < 3; ++i) {
                sel[i] -= 4;
            }
            sel[3] += 4;
            swap();
        }
        char const colours[3] = {letters[sel[0]], letters[sel[0]], letters[sel[0]]};
        // Slots 4-15, behind the four of the plain RGB case. Selectors (5,5,5,3) become (1,1,1,7)
        // on exchanged graphs: slot 11, RGBAMix_SGSGSGBA.pso.
        shader = RgbaMixNamedShader(4 + 4 * sel[0] + (sel[3] - 4), colours, sel[3] - 4);
        if (shader == -1) {
            if (swapped) {
                swap();
            }
            return -1;
        }
    } else if ((sel[0] == 0 && sel[1] == 1 && sel[2] == 2) || (sel[0] == 4 && sel[1] == 5 && sel[2] == 6)) {
        if (sel[0] == 4) {
            sel[0] = 0;
            sel[1] = 1;
            sel[2] = 2;
            sel[3] += 4;
            swap();
        }
        shader = RgbaMixNamedShader(sel[3] - 4, "RGB", sel[3] - 4);
        if (shader == -1) {
            if (swapped) {
                swap();
            }
            return -1;
        }
    } else {
        shader = MakeFilterShader("RGBAMix_Base.pso", &FilterShaderSlots.rgbaMixBase);
        if (shader == -1) {
            return -1;
        }
    }
    if (table) {
        shader = RgbaMixTableShader(sel[0] * 64 + sel[1] * 16 + sel[2] * 4 + sel[3]);
        if (shader == -1) {
            if (swapped) {
                swap();
            }
            return -1;
        }
    }
    float const constants[2][4] = {
        {context->ratio, context->ratio, context->ratio, context->ratio},
        {static_cast<float>(sel[0]) + 0.5f, static_cast<float>(sel[1]) + 0.5f, static_cast<float>(sel[2]) + 0.5f,
         static_cast<float>(sel[3]) + 0.5f}};
    int const result = RunFilterShaderPass(context, shader, constants, 2, 1, 0, 1);
    if (swapped) {
        swap();
    }
    return result;
}

}  // namespace ovkit
