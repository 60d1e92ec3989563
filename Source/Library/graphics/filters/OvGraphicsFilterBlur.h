// The neighbourhood filters: the separable Gaussian blur and the block-average
// down-scale, their CPU bodies on a filter call's ARGB images, the blur's
// weight cache and the constants their pixel shaders take.
#pragma once

#include "OvGraphicsFilter.h"

namespace ovkit {

inline constexpr int GAUSS_WEIGHT_MAX = 16;

// The blur weights, shared by both paths: recomputed only for a new kernel
// size or a strength more than 0.0002 away from the cached one.
struct GAUSS_WEIGHT_CACHE {
    float weights[GAUSS_WEIGHT_MAX];
    float strength;
    int kernelSize;
};

// Kernel size 8, 16 or 32 from the caller's pixel width.
int GaussKernelSize(int pixelWidth);
// Down-scale factor 2, 4 or 8 from the caller's factor.
int DownScaleFactor(int factor);
// The columns (or rows) of a w-wide rectangle that a down-scale by f reads:
// whole blocks only, so the shader path's quad spans x1 to x1 + this.
int DownScaleSourceSpan(int size, int factor);

// Brings the cache up to date for this kernel size and strength (a strength
// below 1e-7 leaves it as it is) and returns it.
GAUSS_WEIGHT_CACHE const& UpdateGaussWeights(int kernelSize, float strength);
GAUSS_WEIGHT_CACHE const& GetGaussWeightCache();
// Back to the start state (all 0), for graphics start-up and tests.
void ResetGaussWeightCache();

// The CPU bodies. They run between the frame's acquiring of the images and its
// release: the blur wants a new destination image of the rectangle's size,
// the down-scale one of (w / f) x (h / f). 0, or -1 (nothing to write back).
int FilterGaussCpu(FILTER_CONTEXT* context, int pixelWidth, float strength);
int FilterDownScaleCpu(FILTER_CONTEXT* context, int factor);

// The shader path's file names in the filter archive.
char const* GaussShaderName(int pixelWidth);
char const* DownScaleShaderName(int factor);

// Pixel-shader float constants from register 0 for the blur pass `pass`
// (0 across, 1 down) over a source texture of this size; the weights come
// from the cache (call UpdateGaussWeights first). Returns the register count.
// Beside the registers of the shader protocol, the last one holds the texel
// centres of the rectangle's edges: (left, top, right, bottom) / texture size,
// where every sample is clamped so the blur never reads outside it.
inline constexpr int GAUSS_SHADER_REGISTERS = 22;
int MakeGaussShaderConstants(FILTER_CONTEXT const* context, int pass, int textureWidth, int textureHeight,
                             float constants[GAUSS_SHADER_REGISTERS][4]);
// The down-scale's sample offsets over a source texture of this size; returns
// the register count (1, 4 or 16).
inline constexpr int DOWN_SCALE_SHADER_REGISTERS = 16;
int MakeDownScaleShaderConstants(int factor, int textureWidth, int textureHeight,
                                 float constants[DOWN_SCALE_SHADER_REGISTERS][4]);

}  // namespace ovkit
