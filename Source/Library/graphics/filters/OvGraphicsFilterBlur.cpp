// The Gaussian blur and the block-average down-scale: weight cache, CPU bodies
// in 16.16 fixed point on ARGB images, and the constants of their shaders.
#include "OvGraphicsFilterBlur.h"

#include <cstdint>
#include <cstring>

#include "OvMemory.h"
#include "OvString.h"

namespace ovkit {

namespace {

// One cache for both roads: UpdateGaussWeights fills it, FilterGaussCpu copies it into fixed point
// and MakeGaussShaderConstants loads it into registers. In the zeroed start state kernelSize
// matches no real kernel, so the first usable strength forces a computation.
GAUSS_WEIGHT_CACHE GaussWeights{};

// The strength is a divisor in the weight formula; below this limit no weights are computed and
// the CPU blur copies the rectangle instead.
constexpr float kStrengthMin = 1e-7f;
constexpr float kStrengthTolerance = 0.0002f;

// The byte lanes of an ARGB row: four a pixel.
constexpr int kLanes = 4;

// One weight for the centre pixel and one for each pair of neighbours on a side: 4, 8 or 16, the
// last being the size of the cache's table.
int WeightCount(int kernelSize) { return kernelSize / 2; }

std::uint8_t* Row(BASE_IMAGE const& image, int y)
{
    return static_cast<std::uint8_t*>(image.pixels) + static_cast<std::ptrdiff_t>(y) * image.pitch;
}

// acc[i] += weight * (a[i] + b[i]) over the lanes of a row; the hot loop of
// the horizontal pass, built for AVX2 beside the general build.
__attribute__((target_clones("avx2", "default"))) void AddWeightedPairs(std::int32_t* acc, std::int32_t const* a,
                                                                      std::int32_t const* b, std::int32_t weight,
                                                                      int count)
{
    for (int i = 0; i < count; ++i) {
        acc[i] += weight * (a[i] + b[i]);
    }
}

// acc[i] += weight * (a[i] + b[i] + c[i] + d[i]) over the byte lanes of four
// rows; the hot loop of the vertical pass.
__attribute__((target_clones("avx2", "default"))) void AddWeightedRows(std::int32_t* acc, std::uint8_t const* a,
                                                                     std::uint8_t const* b, std::uint8_t const* c,
                                                                     std::uint8_t const* d, std::int32_t weight,
                                                                     int count)
{
    for (int i = 0; i < count; ++i) {
        acc[i] += weight * (a[i] + b[i] + c[i] + d[i]);
    }
}

// out = (centre * W0 + (acc >> 1)) >> 16, as bytes.
__attribute__((target_clones("avx2", "default"))) void StoreBlurred(std::uint8_t* out, std::int32_t const* acc,
                                                                  std::uint8_t const* centre, std::int32_t w0,
                                                                  int count)
{
    // Each weight stands for two samples, one on either side, and each sample is the mean of two
    // pixels. acc holds the sum of all four pixels, so it is halved here. With W0 + 2 * (the other
    // weights) near 65536, a flat area keeps its value to within rounding.
    for (int i = 0; i < count; ++i) {
        out[i] = static_cast<std::uint8_t>((centre[i] * w0 + (acc[i] >> 1)) >> 16);
    }
}

// Needs size of at least 1; FilterGaussCpu rejects empty rectangles before any row or column gets
// here.
int ClampIndex(int i, int size) { return i < 0 ? 0 : i >= size ? size - 1 : i; }

// Across: each row is padded with copies of its end pixels, so a step beyond
// the row takes the row's first or last pixel; q holds the sums of
// neighbouring pixels, which share a weight.
void BlurRowsAcross(BASE_IMAGE const& source, BASE_IMAGE const& dest, int w, int h, int const* W, int n,
                    std::int32_t* scratch)
{
    // The farthest pixel a weight touches: 6 for kernel size 8, 30 for 32. Pixel x of the row sits
    // at x + reach in pad.
    int const reach = 2 * (n - 1);
    int const padded = w + 2 * reach + 1;
    std::int32_t* const pad = scratch;
    std::int32_t* const q = pad + padded * kLanes;
    std::int32_t* const acc = q + padded * kLanes;
    for (int y = 0; y < h; ++y) {
        std::uint8_t const* const in = Row(source, y);
        for (int x = 0; x < padded; ++x) {
            std::uint8_t const* const p = in + ClampIndex(x - reach, w) * kLanes;
            for (int c = 0; c < kLanes; ++c) {
                pad[x * kLanes + c] = p[c];
            }
        }
        // Stops one pixel early because each sum also reads the pixel to its right.
        for (int i = 0; i < (padded - 1) * kLanes; ++i) {
            q[i] = pad[i] + pad[i + kLanes];
        }
        std::memset(acc, 0, sizeof(std::int32_t) * static_cast<std::size_t>(w * kLanes));
        for (int k = 1; k < n; ++k) {
            // p(2k-1) + p(2k) and p(-2k) + p(-2k+1) for the pixel at x + reach
            AddWeightedPairs(acc, q + (reach + 2 * k - 1) * kLanes, q + (reach - 2 * k) * kLanes, W[k], w * kLanes);
        }
        StoreBlurred(Row(dest, y), acc, in, W[0], w * kLanes);
    }
}

// Down: rows beyond the column's ends are its top or bottom row.
void BlurColumnsDown(BASE_IMAGE const& source, BASE_IMAGE const& dest, int w, int h, int const* W, int n,
                     std::int32_t* acc)
{
    int const lanes = w * kLanes;
    for (int y = 0; y < h; ++y) {
        std::memset(acc, 0, sizeof(std::int32_t) * static_cast<std::size_t>(lanes));
        for (int k = 1; k < n; ++k) {
            AddWeightedRows(acc, Row(source, ClampIndex(y + 2 * k - 1, h)), Row(source, ClampIndex(y + 2 * k, h)),
                            Row(source, ClampIndex(y - 2 * k + 1, h)), Row(source, ClampIndex(y - 2 * k, h)), W[k],
                            lanes);
        }
        StoreBlurred(Row(dest, y), acc, Row(source, y), W[0], lanes);
    }
}

}  // namespace

// Rounds up to the next size and holds at the ends: 0 gives 8, 9 gives 16, 100 gives 32.
int GaussKernelSize(int pixelWidth) { return pixelWidth <= 8 ? 8 : pixelWidth <= 16 ? 16 : 32; }

// Rounds up in the same way, so 3 becomes 4 and anything above 4 becomes 8.
int DownScaleFactor(int factor) { return factor <= 2 ? 2 : factor <= 4 ? 4 : 8; }

int DownScaleSourceSpan(int size, int factor)
{
    int const f = DownScaleFactor(factor);
    // A size of 103 with factor 4 gives 25 * 4 = 100; the last 3 columns stay unread.
    return size / f * f;
}

// The returned reference is to the shared cache, so the next call with another size or strength
// changes what it shows. Copy the weights if they must last.
GAUSS_WEIGHT_CACHE const& UpdateGaussWeights(int kernelSize, float strength)
{
    kernelSize = GaussKernelSize(kernelSize);  // 8, 16 or 32: never more weights than the table holds
    // Drift is measured from the strength the weights were computed with, not from the last one
    // asked for, so small steps add up: two steps of 0.00015 cause a new computation.
    float const drift = GaussWeights.strength - strength;
    if (strength >= kStrengthMin &&
        (kernelSize != GaussWeights.kernelSize || drift > kStrengthTolerance || drift < -kStrengthTolerance)) {
        GaussWeights.strength = strength;
        GaussWeights.kernelSize = kernelSize;
        int const n = WeightCount(kernelSize);
        float pairs = 0.0f;
        for (int i = 0; i < n; ++i) {
            // The strength acts as a variance, and i counts pixel pairs rather than pixels. With
            // strength 2, weight 2 is exp(-1), about 0.37, before normalisation.
            float const exponent = -0.5f * static_cast<float>(i * i) / strength;
            GaussWeights.weights[i] = ExpF(exponent);
            if (i > 0) {
                pairs += GaussWeights.weights[i];
            }
        }
        // The centre counts once and every other weight twice, for its two sides, so the
        // normalised kernel sums to 1.
        float const sum = GaussWeights.weights[0] + 2.0f * pairs;
        for (int i = 0; i < n; ++i) {
            GaussWeights.weights[i] = GaussWeights.weights[i] / sum;
        }
    }
    return GaussWeights;
}

GAUSS_WEIGHT_CACHE const& GetGaussWeightCache() { return GaussWeights; }

void ResetGaussWeightCache() { GaussWeights = GAUSS_WEIGHT_CACHE{}; }

// Does both directions in one call, unlike the shader road, which draws the direction named by
// context->pass. Every failure returns before dest is written.
int FilterGaussCpu(FILTER_CONTEXT* context, int pixelWidth, float strength)
{
    int const kernelSize = GaussKernelSize(pixelWidth);
    int const n = WeightCount(kernelSize);
    GAUSS_WEIGHT_CACHE const& cache = UpdateGaussWeights(kernelSize, strength);
    int W[GAUSS_WEIGHT_MAX];
    for (int i = 0; i < n; ++i) {
        // 16.16 fixed point: a weight of 0.25 becomes 16384. The sums fit in 32 bits because all
        // shares together are about 65536 and a byte is at most 255.
        W[i] = FloatToInt(cache.weights[i] * 65536.0f);
    }
    int const w = context->width;
    int const h = context->height;
    BASE_IMAGE const& source = context->sourceImage;
    BASE_IMAGE const& dest = context->destImage;
    if (source.pixels == nullptr || dest.pixels == nullptr || w <= 0 || h <= 0 || source.width < w ||
        source.height < h || dest.width < w || dest.height < h) {
        return -1;
    }
    if (strength < kStrengthMin) {
        for (int y = 0; y < h; ++y) {
            std::memcpy(Row(dest, y), Row(source, y), static_cast<std::size_t>(w) * kLanes);
        }
        return 0;
    }
    // The across pass goes to an image of its own, since the down pass needs untouched rows above
    // and below the one it writes.
    BASE_IMAGE across{};
    if (CreateArgb8BaseImage(w, h, &across) != 0) {
        return -1;
    }
    // pad and q: a padded row each; acc: a row.
    int const padded = w + 4 * (n - 1) + 1;
    std::size_t const words = static_cast<std::size_t>(2 * padded + w) * kLanes;
    auto* const scratch = static_cast<std::int32_t*>(OV_ALLOC(words * sizeof(std::int32_t)));
    if (scratch == nullptr) {
        ReleaseBaseImage(&across);
        return -1;
    }
    BlurRowsAcross(source, across, w, h, W, n, scratch);
    BlurColumnsDown(across, dest, w, h, W, n, scratch);
    OV_FREE(scratch);
    ReleaseBaseImage(&across);
    return 0;
}

int FilterDownScaleCpu(FILTER_CONTEXT* context, int factor)
{
    int const f = DownScaleFactor(factor);
    // The shift divides by the f * f pixels of a block: 4, 16 or 64.
    int const shift = f == 2 ? 2 : f == 4 ? 4 : 6;
    BASE_IMAGE const& source = context->sourceImage;
    BASE_IMAGE const& dest = context->destImage;
    if (source.pixels == nullptr || dest.pixels == nullptr) {
        return -1;
    }
    // The destination image is (w / f) x (h / f): the last w mod f columns and
    // h mod f rows of the rectangle are not read.
    int const outW = context->width;
    int const outH = context->height;
    if (outW <= 0 || outH <= 0 || outW * f > source.width || outH * f > source.height || dest.width < outW ||
        dest.height < outH) {
        return -1;
    }
    for (int y = 0; y < outH; ++y) {
        std::uint8_t* const out = Row(dest, y);
        for (int x = 0; x < outW; ++x) {
            int sum[kLanes] = {};
            for (int sy = 0; sy < f; ++sy) {
                std::uint8_t const* in = Row(source, y * f + sy) + static_cast<std::ptrdiff_t>(x) * f * kLanes;
                for (int sx = 0; sx < f * kLanes; ++sx) {
                    // Bytes of a pixel are interleaved, so the remainder picks the lane. Alpha is
                    // averaged like a colour and does not weigh the others.
                    sum[sx % kLanes] += in[sx];
                }
            }
            for (int c = 0; c < kLanes; ++c) {
                // Drops the fraction: 10, 10, 10 and 13 sum to 43 and give 10.
                out[x * kLanes + c] = static_cast<std::uint8_t>(sum[c] >> shift);
            }
        }
    }
    return 0;
}

char const* GaussShaderName(int pixelWidth)
{
    switch (GaussKernelSize(pixelWidth)) {
    case 8: return "Gauss_08Pixel_PS.pso";
    case 16: return "Gauss_16Pixel_PS.pso";
    default: return "Gauss_32Pixel_PS.pso";
    }
}

char const* DownScaleShaderName(int factor)
{
    switch (DownScaleFactor(factor)) {
    case 2: return "DownScaleX2.pso";
    case 4: return "DownScaleX4.pso";
    default: return "DownScaleX8.pso";
    }
}

// Register 0 holds the texture size, 1-4 the weights, 5-20 the sample offsets and 21 the clamp
// edges. Both texture sizes are divisors and must not be 0.
int MakeGaussShaderConstants(FILTER_CONTEXT const* context, int pass, int textureWidth, int textureHeight,
                             float constants[GAUSS_SHADER_REGISTERS][4])
{
    std::memset(constants, 0, sizeof(float) * 4 * GAUSS_SHADER_REGISTERS);
    float const tw = static_cast<float>(textureWidth);
    float const th = static_cast<float>(textureHeight);
    constants[0][0] = tw;
    constants[0][1] = th;
    for (int i = 0; i < GAUSS_WEIGHT_MAX; ++i) {
        // Four weights to a register: weight 5 lands in register 2, lane 1.
        constants[1 + i / 4][i % 4] = GaussWeights.weights[i];
    }
    for (int j = 0; j < 16; ++j) {
        // Offsets 0, 1.5, 3.5, 5.5 and on: each after the first lies midway between pixels 2j - 1
        // and 2j, so one bilinear sample gives the mean of the pair that the CPU road adds up
        // itself.
        float const k = j == 0 ? 0.0f : static_cast<float>(2 * j) - 0.5f;
        if (pass == 0) {
            constants[5 + j][0] = k / tw;
        } else {
            constants[5 + j][1] = k / th;
        }
    }
    // X2 and Y2 are exclusive, hence the minus half: a rectangle from 0 to 64 in a texture 128
    // wide is clamped to 0.5 / 128 and 63.5 / 128.
    constants[21][0] = (static_cast<float>(context->sourceX1) + 0.5f) / tw;
    constants[21][1] = (static_cast<float>(context->sourceY1) + 0.5f) / th;
    constants[21][2] = (static_cast<float>(context->sourceX2) - 0.5f) / tw;
    constants[21][3] = (static_cast<float>(context->sourceY2) - 0.5f) / th;
    return GAUSS_SHADER_REGISTERS;
}

int MakeDownScaleShaderConstants(int factor, int textureWidth, int textureHeight,
                                 float constants[DOWN_SCALE_SHADER_REGISTERS][4])
{
    std::memset(constants, 0, sizeof(float) * 4 * DOWN_SCALE_SHADER_REGISTERS);
    int const f = DownScaleFactor(factor);
    float const tw = static_cast<float>(textureWidth);
    float const th = static_cast<float>(textureHeight);
    // The single sample needs no offset, so the zeroed register is already right.
    if (f == 2) {
        return 1;
    }
    // Offsets -(f/2 - 1) ... f/2 - 1 in steps of 2: each on a corner shared by four texels.
    int const side = f / 2;
    for (int iy = 0; iy < side; ++iy) {
        for (int ix = 0; ix < side; ++ix) {
            float* const c = constants[iy * side + ix];
            // Factor 4 gives offsets -1 and 1, factor 8 gives -3, -1, 1 and 3. With bilinear
            // sampling, 16 samples of four texels cover the 64 of a block.
            c[0] = static_cast<float>(2 * ix - (side - 1)) / tw;
            c[1] = static_cast<float>(2 * iy - (side - 1)) / th;
        }
    }
    return side * side;
}

}  // namespace ovkit
