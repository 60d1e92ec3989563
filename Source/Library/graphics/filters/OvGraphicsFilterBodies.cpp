// The graph filters' bodies as the frame calls them: on the programmable path
// one pixel shader of the filter archive drawn as a quad with its constants,
// otherwise the CPU road on the frame's ARGB images.
#include <cstring>

#include "OvGraphicsFilterBlur.h"
#include "OvGraphicsFilterFrame.h"
#include "OvGraphicsGraph.h"
#include "OvGraphicsSettings.h"

namespace ovkit {

namespace {

// Values for the nearest argument of RunFilterShaderPass. The blur and the down-scale depend on
// bilinear sampling, because their offsets fall between texels and the sampler does part of the
// averaging.
constexpr int kNearest = 1;
constexpr int kBilinear = 0;

// The shader road of one filter: its shader made (or refused), its constants,
// its sampling mode and second texture.
int ShaderRoad(FILTER_CONTEXT* context, char const* name, std::int32_t* slot, float const (*constants)[4],
               int registerCount, int nearest, RESOURCE_HANDLE secondTexture = 0, int scale = 1)
{
    // The slot keeps the handle between calls, so it has to outlive this one; the callers pass
    // entries of FilterShaderSlots.
    int const shader = MakeFilterShader(name, slot);
    if (shader == -1) {
        return -1;
    }
    return RunFilterShaderPass(context, shader, constants, registerCount, nearest, secondTexture, scale);
}

// The CPU road: the images acquired, the body run, the result written back.
template <typename Body>
int CpuRoad(FILTER_CONTEXT* context, int newDestination, int width, int height, Body body)
{
    if (AcquireFilterTarget(context, newDestination, width, height) != 0) {
        return -1;
    }
    if (body() != 0) {
        // Nothing is written back when the body failed.
        ReleaseBaseImage(&context->destImage);
        context->destImage = BASE_IMAGE{};
        // Still called after a failure, to let go of the other images. The destination has to be
        // cleared first, since this call is also what writes a finished result back.
        ReleaseFilterImages(context);
        return -1;
    }
    ReleaseFilterImages(context);
    return 0;
}

// The position of the name in FILTER_SHADER_NAMES is the index of its handle in
// FilterShaderSlots.graph. The comparison is exact, and an unknown name gives null.
std::int32_t* NamedSlot(char const* name)
{
    for (int i = 0; i < FILTER_SHADER_NAME_COUNT; ++i) {
        if (std::strcmp(FILTER_SHADER_NAMES[i], name) == 0) {
            return &FilterShaderSlots.graph[i];
        }
    }
    return nullptr;
}

int NamedShaderRoad(FILTER_CONTEXT* context, char const* name, float const (*constants)[4], int registerCount,
                    int nearest, RESOURCE_HANDLE secondTexture = 0, int scale = 1)
{
    // A name function may return null for a combination it does not know; that and a name missing
    // from the list both end in -1 before anything is created or drawn.
    std::int32_t* slot = name != nullptr ? NamedSlot(name) : nullptr;
    if (slot == nullptr) {
        return -1;
    }
    return ShaderRoad(context, name, slot, constants, registerCount, nearest, secondTexture, scale);
}

}  // namespace

// Each name that GaussShaderName, DownScaleShaderName and the other name functions return must
// appear here letter for letter, or its filter fails on the programmable path. The CPU road does
// not use the list.
char const* const FILTER_SHADER_NAMES[FILTER_SHADER_NAME_COUNT] = {
    "Mono.pso",           "Gauss_08Pixel_PS.pso",   "Gauss_16Pixel_PS.pso",     "Gauss_32Pixel_PS.pso",
    "DownScaleX2.pso",    "DownScaleX4.pso",        "DownScaleX8.pso",          "BrightClipLess.pso",
    "BrightClipFillLess.pso", "BrightClipGreater.pso", "BrightClipFillGreater.pso", "Hsb_RGB_TO_HSB.pso",
    "Hsb_HSB_TO_RGB.pso", "Hsb_HSB_HLOCK.pso",      "Invert.pso",               "Level.pso",
    "TwoColor.pso",       "GradientMap.pso",        "GradientMapRev.pso",       "PremultipliedAlpha.pso",
    "InterpolatedAlpha.pso",
};

int FilterMono(FILTER_CONTEXT* context, float cb, float cr)
{
    if (FilterPathProgrammable() != 0) {
        float constants[2][4];
        // The shader takes normalised parameters, while the CPU body below is handed the caller's
        // raw cb and cr.
        int const count = MonoFilterConstants(NormalizeMonoParam(cb, cr), constants);
        return NamedShaderRoad(context, "Mono.pso", constants, count, kNearest);
    }
    return CpuRoad(context, 1, -1, -1, [&] { return FilterMonoCpu(context, cb, cr); });
}

// On the CPU one call gives the complete blur. On the programmable path one call draws only the
// direction in context->pass, 0 across or 1 down, so the full blur takes a call for each.
int FilterGauss(FILTER_CONTEXT* context, int pixelWidth, float strength)
{
    if (FilterPathProgrammable() == 0) {
        return CpuRoad(context, 1, -1, -1, [&] { return FilterGaussCpu(context, pixelWidth, strength); });
    }
    if (GetGraphRecord(context->source, 0) == nullptr) {
        return -1;
    }
    // Start at 1 because the constants divide by them.
    int tw = 1;
    int th = 1;
    QueryGraphTextureInfo(context->source, &tw, &th);
    float constants[GAUSS_SHADER_REGISTERS][4];
    if (strength < 1e-7f) {
        // No blur: the rectangle copied as it is, through the copy state.
        UpdateGaussWeights(GaussKernelSize(pixelWidth), strength);
        MakeGaussShaderConstants(context, 0, tw, th, constants);
        // Clears the four weight registers, then gives the centre weight 1, so that the other
        // samples count for nothing and the shader returns the source pixel. It has to follow
        // MakeGaussShaderConstants, which would overwrite it, and it edits only the local array,
        // leaving the shared cache alone.
        for (int r = 1; r < 5; ++r) {
            for (float& c : constants[r]) {
                c = 0.0f;
            }
        }
        constants[1][0] = 1.0f;
        return NamedShaderRoad(context, GaussShaderName(pixelWidth), constants, GAUSS_SHADER_REGISTERS, kBilinear);
    }
    UpdateGaussWeights(GaussKernelSize(pixelWidth), strength);
    // The weights come out of the shared cache, so the update has to come first.
    int const count = MakeGaussShaderConstants(context, context->pass, tw, th, constants);
    return NamedShaderRoad(context, GaussShaderName(pixelWidth), constants, count, kBilinear);
}

// The caller's factor is rounded to 2, 4 or 8 here and again inside the helpers that take it, with
// the same result, so output size, offsets and shader name agree.
int FilterDownScale(FILTER_CONTEXT* context, int factor)
{
    int const f = DownScaleFactor(factor);
    if (FilterPathProgrammable() == 0) {
        // Whole blocks only: a rectangle of 103 x 50 with factor 4 gives 25 x 12.
        int const w = (context->sourceX2 - context->sourceX1) / f;
        int const h = (context->sourceY2 - context->sourceY1) / f;
        // A rectangle smaller than one block has no output pixel; that counts as success, not as
        // an error.
        if (w <= 0 || h <= 0) {
            return 0;
        }
        return CpuRoad(context, 1, w, h, [&] { return FilterDownScaleCpu(context, factor); });
    }
    if (GetGraphRecord(context->source, 0) == nullptr) {
        return -1;
    }
    int tw = 1;
    int th = 1;
    QueryGraphTextureInfo(context->source, &tw, &th);
    float constants[DOWN_SCALE_SHADER_REGISTERS][4];
    int const count = MakeDownScaleShaderConstants(factor, tw, th, constants);
    // The last argument tells the pass how much smaller the drawn result is; the other filters
    // leave it at 1.
    return NamedShaderRoad(context, DownScaleShaderName(factor), constants, count, kBilinear, 0, f);
}

int FilterBrightClip(float const* fillColor, FILTER_CONTEXT* context, int compareKind, float border, int fillFlag)
{
    // Only comparison kinds 2 and 5 are accepted, on both roads. A fill flag of 1 needs a colour
    // to fill with.
    if ((compareKind != 2 && compareKind != 5) || (fillFlag == 1 && fillColor == nullptr)) {
        return -1;
    }
    if (FilterPathProgrammable() != 0) {
        float constants[3][4];
        // With the flag at 0 the colour is withheld, even if the caller supplied one, and the
        // shader without fill is chosen to match.
        int const count = BrightClipFilterConstants(NormalizeBrightClipParam(border),
                                                    fillFlag != 0 ? fillColor : nullptr, constants);
        return NamedShaderRoad(context, BrightClipShaderName(compareKind, fillFlag != 0 ? 1 : 0), constants, count,
                               kNearest);
    }
    // The one filter here that passes 0 for newDestination; the rest ask for a fresh image.
    return CpuRoad(context, 0, -1, -1,
                   [&] { return FilterBrightClipCpu(fillColor, context, compareKind, border, fillFlag); });
}

int FilterHsb(int hueKind, FILTER_CONTEXT* context, float hue, float saturation, float brightness)
{
    if (FilterPathProgrammable() != 0) {
        float constants[3][4];
        int const count = HsbFilterConstants(NormalizeHsbParam(hueKind, hue, saturation, brightness), constants);
        // context->pass takes part in choosing the shader, so the conversion is spread over
        // several draws that share the same constants, while the CPU body does its work in one
        // call.
        return NamedShaderRoad(context, HsbShaderName(hueKind, context->pass), constants, count, kNearest);
    }
    return CpuRoad(context, 1, -1, -1, [&] { return FilterHsbCpu(hueKind, context, hue, saturation, brightness); });
}

int FilterInvert(FILTER_CONTEXT* context)
{
    if (FilterPathProgrammable() != 0) {
        // This shader takes no parameters, so null constants go with a count of 0.
        return NamedShaderRoad(context, "Invert.pso", nullptr, 0, kNearest);
    }
    return CpuRoad(context, 1, -1, -1, [&] { return FilterInvertCpu(context); });
}

int FilterLevel(FILTER_CONTEXT* context, float minimum, float maximum, float gamma, float outMinimum, float outMaximum)
{
    if (FilterPathProgrammable() != 0) {
        LEVEL_FILTER_PARAM const p = NormalizeLevelParam(minimum, maximum, gamma, outMinimum, outMaximum);
        float constants[1][4];
        int const count = LevelFilterConstants(p, constants);
        // Built from the normalised gamma, as are the constants, so both describe the same curve.
        // It must be ready before the draw, which reads it as the second texture.
        int const lookup = PrepareLevelLookupGraph(p.gamma);
        // A failed lookup is passed as -1, not 0, because 0 is what filters without a second
        // texture pass.
        return NamedShaderRoad(context, "Level.pso", constants, count, kBilinear, lookup > 0 ? lookup : -1);
    }
    return CpuRoad(context, 1, -1, -1,
                   [&] { return FilterLevelCpu(context, minimum, maximum, gamma, outMinimum, outMaximum); });
}

// Takes color2 before color1, whereas TwoColorFilterConstants wants color1 first; exchanging them
// by mistake compiles, since both are float pointers.
int FilterTwoColor(float const* color2, float const* color1, FILTER_CONTEXT* context, float threshold)
{
    if (color1 == nullptr || color2 == nullptr) {
        return -1;
    }
    if (FilterPathProgrammable() != 0) {
        float constants[3][4];
        int const count = TwoColorFilterConstants(threshold, color1, color2, constants);
        return NamedShaderRoad(context, "TwoColor.pso", constants, count, kNearest);
    }
    return CpuRoad(context, 1, -1, -1, [&] { return FilterTwoColorCpu(color2, color1, context, threshold); });
}

int FilterGradientMap(int reverseFlag, FILTER_CONTEXT* context, RESOURCE_HANDLE gradient)
{
    if (FilterPathProgrammable() != 0) {
        float constants[1][4];
        int const count = GradientMapFilterConstants(constants);
        // Checked before the draw, because here the gradient is bound as the second texture.
        if (GetGraphRecord(gradient, 0) == nullptr) {
            return -1;
        }
        return NamedShaderRoad(context, GradientMapShaderName(reverseFlag), constants, count, kNearest, gradient);
    }
    BASE_IMAGE image{};
    int width = 0;
    int height = 0;
    // The size query serves as a validity test; the width and height are not used further. If it
    // fails, the gradient image is not acquired.
    if (QueryGraphSize(gradient, &width, &height) != 0 || AcquireFilterSource(gradient, &image, nullptr) != 0) {
        return -1;
    }
    int const result =
        CpuRoad(context, 1, -1, -1, [&] { return FilterGradientMapCpu(reverseFlag, context, &image); });
    // The gradient image is held outside CpuRoad, which knows only the context's images, so it is
    // released here whether or not the body succeeded.
    ReleaseBaseImage(&image);
    return result;
}

int FilterToPremultipliedAlpha(FILTER_CONTEXT* context)
{
    if (FilterPathProgrammable() != 0) {
        return NamedShaderRoad(context, "PremultipliedAlpha.pso", nullptr, 0, kNearest);
    }
    return CpuRoad(context, 1, -1, -1, [&] { return FilterToPremultipliedAlphaCpu(context); });
}

int FilterToInterpolatedAlpha(FILTER_CONTEXT* context)
{
    if (FilterPathProgrammable() != 0) {
        return NamedShaderRoad(context, "InterpolatedAlpha.pso", nullptr, 0, kNearest);
    }
    return CpuRoad(context, 1, -1, -1, [&] { return FilterToInterpolatedAlphaCpu(context); });
}

}  // namespace ovkit
