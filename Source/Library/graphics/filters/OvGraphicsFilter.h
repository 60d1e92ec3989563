// Graph filters: the filter types, the record of one filter call, and the
// colour filters' CPU roads, parameter normalisation and shader constants.
#pragma once

#include <cstdint>

#include "OvBaseImage.h"

namespace ovkit {

enum GRAPH_FILTER_TYPE {
    GRAPH_FILTER_MONO = 0,
    GRAPH_FILTER_GAUSS = 1,
    GRAPH_FILTER_DOWN_SCALE = 2,
    GRAPH_FILTER_BRIGHT_CLIP = 3,
    GRAPH_FILTER_HSB = 4,
    GRAPH_FILTER_INVERT = 5,
    GRAPH_FILTER_LEVEL = 6,
    GRAPH_FILTER_TWO_COLOR = 7,
    GRAPH_FILTER_GRADIENT_MAP = 8,
    GRAPH_FILTER_PREMUL_ALPHA = 9,
    GRAPH_FILTER_INTERP_ALPHA = 10,
    GRAPH_FILTER_NUM = 11,
};

// One filter call, built by the dispatcher and handed to every filter body.
// The images are 32-bit ARGB (bytes blue, green, red, alpha); an image whose
// pixel pointer is null is not held.
struct FILTER_CONTEXT {
    int blendFlag;   // 1 for a blend filter
    int type;        // GRAPH_FILTER_TYPE, or GRAPH_BLEND_TYPE for a blend filter
    int source;      // graph the current pass reads
    int blendGraph;  // second image of a blend filter
    int destination; // graph the current pass writes
    float ratio;     // blend ratio 0-1
    int pass;
    int sourceX1, sourceY1, sourceX2, sourceY2;
    int blendX, blendY;
    int blendPositionFlag;  // 1: the blend graph is read at blendX, blendY; 0: stretched
    int destX, destY;
    int width, height;      // size of the CPU images
    BASE_IMAGE sourceImage;
    BASE_IMAGE blendImage;
    BASE_IMAGE destImage;
    int downScaleFactor;    // the down-scale's factor as passed, for the copy back
};

// ---------------------------------------------------------------- colour filters
// Each CPU road reads the context's source image and writes its destination
// image (both `width` x `height`, already held); -1 when either is not held.
// The parameters are the dispatcher's decoded values.

// Luminance weights the filter shaders get in a constant register.
inline constexpr float FILTER_LUMINANCE_WEIGHTS[4] = {0.299f, 0.587f, 0.114f, 0.0f};

// The normalised (primed) parameters, shared by both roads.
struct MONO_FILTER_PARAM {
    float cb, cr;  // -0.5 ... 0.5
};
struct BRIGHT_CLIP_FILTER_PARAM {
    float border;  // 0 ... 1
};
struct HSB_FILTER_PARAM {
    float hue;         // kind 0: -0.5 ... 0.5, other kinds 0 ... 1 (turns)
    float saturation;  // -1 ... 5
    float brightness;  // -1 ... 1
};
struct LEVEL_FILTER_PARAM {
    float minimum, maximum, gamma, outMinimum, outMaximum;  // 0 ... 1 except gamma (at least 0.001)
};

MONO_FILTER_PARAM NormalizeMonoParam(float cb, float cr);
BRIGHT_CLIP_FILTER_PARAM NormalizeBrightClipParam(float border);
HSB_FILTER_PARAM NormalizeHsbParam(int hueKind, float hue, float saturation, float brightness);
LEVEL_FILTER_PARAM NormalizeLevelParam(float minimum, float maximum, float gamma, float outMinimum,
                                       float outMaximum);

// Pixel-shader float constants from register 0; each returns the register count.
int MonoFilterConstants(MONO_FILTER_PARAM const& param, float constants[2][4]);
int BrightClipFilterConstants(BRIGHT_CLIP_FILTER_PARAM const& param, float const* fillColor, float constants[3][4]);
int HsbFilterConstants(HSB_FILTER_PARAM const& param, float constants[3][4]);
int LevelFilterConstants(LEVEL_FILTER_PARAM const& param, float constants[1][4]);
int TwoColorFilterConstants(float threshold, float const* color1, float const* color2, float constants[3][4]);
int GradientMapFilterConstants(float constants[1][4]);

// The shader files of the filter archive.
char const* BrightClipShaderName(int compareKind, int fillFlag);  // nullptr for a kind other than 2 and 5
char const* HsbShaderName(int hueKind, int pass);
char const* GradientMapShaderName(int reverseFlag);

// The gamma table: entry i = powf(i / 255, 1 / gamma) * 255, 255 above 255,
// else truncated. The level's lookup graph holds the same bytes.
void MakeLevelGammaTable(float gamma, int table[256]);
// The shader road's lookup graph filled for `gamma` (made on first use, and
// again after it was deleted; refilled when gamma moves by more than 0.0001,
// with a restore copy of its picture); -1 when it cannot be made.
int PrepareLevelLookupGraph(float gamma);
// The CPU road's cached table (rebuilt when gamma moves by more than 0.0001).
int const* LevelGammaTableCached(float gamma);

int FilterMonoCpu(FILTER_CONTEXT* context, float cb, float cr);
// `fillColor`: red, green, blue, alpha 0-1, or null without fill.
int FilterBrightClipCpu(float const* fillColor, FILTER_CONTEXT* context, int compareKind, float border, int fillFlag);
int FilterHsbCpu(int hueKind, FILTER_CONTEXT* context, float hue, float saturation, float brightness);
int FilterInvertCpu(FILTER_CONTEXT* context);
int FilterLevelCpu(FILTER_CONTEXT* context, float minimum, float maximum, float gamma, float outMinimum,
                   float outMaximum);
// Colours: red, green, blue, alpha 0-1.
int FilterTwoColorCpu(float const* color2, float const* color1, FILTER_CONTEXT* context, float threshold);
// `gradient`: the gradient graph's pixels (ARGB); its first row is read.
int FilterGradientMapCpu(int reverseFlag, FILTER_CONTEXT* context, BASE_IMAGE const* gradient);
int FilterToPremultipliedAlphaCpu(FILTER_CONTEXT* context);
int FilterToInterpolatedAlphaCpu(FILTER_CONTEXT* context);

}  // namespace ovkit
