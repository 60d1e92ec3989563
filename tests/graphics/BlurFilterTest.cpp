// The blur and down-scale filters: the CPU bodies against per-pixel models of
// their formulas, the weight cache, and each filter shader drawn on the
// stand-in device against the CPU body.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DrawSupport.h"
#include "OvArchive_.h"
#include "OvGraphicsFilterBlur.h"
#include "OvGraphicsShaderPack.h"

namespace {

using namespace ovkit;

// An ARGB picture as the filters see it: bytes blue, green, red, alpha.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> bytes;
    // Pixels lie row by row with no padding, four bytes each: in a picture 10 wide, channel 2 of
    // (9, 0) is byte (0 * 10 + 9) * 4 + 2 = 38. Nothing checks the range, so callers clamp or
    // compare sizes first.
    std::uint8_t& At(int x, int y, int c) { return bytes[(static_cast<std::size_t>(y) * width + x) * 4 + c]; }
    std::uint8_t At(int x, int y, int c) const { return bytes[(static_cast<std::size_t>(y) * width + x) * 4 + c]; }
};

// Unsigned arithmetic wraps by definition, so the same index gives the same value on every run and
// a failing picture can be made again.
std::uint32_t Hash(std::uint32_t i)
{
    i *= 2654435761u;
    i ^= i >> 13;
    i *= 0x5bd1e995u;
    return i ^ (i >> 15);
}

// Each byte is eight middle bits of the hash of its index plus seed * 7919. Neighbouring seeds
// therefore give the same sequence shifted by 7919 bytes, which still puts different values at the
// same pixel.
Picture Noise(int width, int height, std::uint32_t seed)
{
    Picture p{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
    for (std::size_t i = 0; i < p.bytes.size(); ++i) {
        p.bytes[i] = static_cast<std::uint8_t>(Hash(static_cast<std::uint32_t>(i) + seed * 7919u) >> 7);
    }
    return p;
}

// Needs a size of at least 1; a size of 0 would give -1 for an index of 0 or more.
int Clamp(int i, int size) { return i < 0 ? 0 : i >= size ? size - 1 : i; }

// ---------------------------------------------------------------- the models
struct ModelWeights {
    std::vector<float> w;  // float weights
    std::vector<int> W;    // 16.16 weights
};

// Only the centre and one side are kept, kernelSize / 2 entries, since the kernel is symmetric.
// Entry i is exp(-i * i / (2 * strength)) before scaling, so strength acts as a variance. It must
// not be 0: entry 0 would then be 0 / 0.
ModelWeights WeightsOf(int kernelSize, float strength)
{
    int const n = kernelSize / 2;
    ModelWeights m;
    float pairs = 0.0f;
    for (int i = 0; i < n; ++i) {
        // The exponent is a float, the exponential a double, and the result a float again. The
        // blur tests compare bytes exactly, so other precisions here could move a 16.16 weight by
        // one and change a pixel.
        float const e = -0.5f * static_cast<float>(i * i) / strength;
        m.w.push_back(static_cast<float>(std::exp(static_cast<double>(e))));
        pairs += i > 0 ? m.w.back() : 0.0f;
    }
    // The centre counts once and every other weight twice, once for each side. For size 8 and
    // strength 1 the sum is 1 + 2 * (0.60653 + 0.13534 + 0.01111) = 2.50595, which makes the
    // centre weight 0.39905.
    float const sum = m.w[0] + 2.0f * pairs;
    for (float& v : m.w) {
        v = v / sum;
        // The cast cuts the fraction off, so the integer weights can add up to a little less than
        // 65536, and a blur can darken a picture slightly but not brighten it.
        m.W.push_back(static_cast<int>(v * 65536.0f));
    }
    return m;
}

// One pass: each weight k covers the pixels 2k-1 and 2k steps away on each
// side at half weight; steps beyond the row (column) take its end pixel.
Picture ModelBlurPass(Picture const& in, std::vector<int> const& W, bool across)
{
    // The copy supplies the size, and every byte is then overwritten. Reading from the untouched
    // input keeps pixels already blurred in this pass out of their neighbours' sums.
    Picture out = in;
    int const n = static_cast<int>(W.size());
    for (int y = 0; y < in.height; ++y) {
        for (int x = 0; x < in.width; ++x) {
            for (int c = 0; c < 4; ++c) {
                // Pixel j steps along the row or the column from (x, y), held at the end pixel
                // when it would leave the picture.
                auto p = [&](int j) {
                    return across ? in.At(Clamp(x + j, in.width), y, c) : in.At(x, Clamp(y + j, in.height), c);
                };
                int sum = 0;
                for (int k = 1; k < n; ++k) {
                    // Each weight is applied to four pixels at full value here and halved later by
                    // the shift. With four weights k runs to 3, so the pass reaches 6 pixels to
                    // each side; with sixteen it reaches 30. The largest sum is about 4 * 255 *
                    // 32768, well inside an int.
                    sum += W[k] * (p(2 * k - 1) + p(2 * k) + p(-(2 * k - 1)) + p(-2 * k));
                }
                // The side sum is halved before the centre is added, and the whole is cut rather
                // than rounded. As the weights total at most 65536, the result fits a byte without
                // a clamp.
                out.At(x, y, c) = static_cast<std::uint8_t>((p(0) * W[0] + (sum >> 1)) >> 16);
            }
        }
    }
    return out;
}

// The row pass is cut to 8 bits before the column pass reads it, so the order of the passes
// affects the result and has to match the CPU body.
Picture ModelBlur(Picture const& in, int kernelSize, float strength)
{
    std::vector<int> const W = WeightsOf(kernelSize, strength).W;
    return ModelBlurPass(ModelBlurPass(in, W, true), W, false);
}

Picture ModelDownScale(Picture const& in, int f)
{
    // The shift divides by the number of pixels in a block: 4 for 2 x 2, 16 for 4 x 4 and 64 for 8
    // x 8. Any factor other than 2 or 4 is taken as 8.
    int const shift = f == 2 ? 2 : f == 4 ? 4 : 6;
    // The division drops a last partial block: 37 columns by 8 give 4, and the last 5 columns are
    // left unread.
    Picture out{in.width / f, in.height / f, {}};
    out.bytes.resize(static_cast<std::size_t>(out.width) * out.height * 4);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            for (int c = 0; c < 4; ++c) {
                int sum = 0;
                for (int sy = 0; sy < f; ++sy) {
                    for (int sx = 0; sx < f; ++sx) {
                        sum += in.At(f * x + sx, f * y + sy, c);
                    }
                }
                out.At(x, y, c) = static_cast<std::uint8_t>(sum >> shift);
            }
        }
    }
    return out;
}

// ---------------------------------------------------------------- running the bodies
// A filter call's context holding the source picture and a destination image
// of the given size, as the frame leaves it before the body runs.
class HeldImages {
public:
    // The width and height given are those of the output; the source rectangle is the whole
    // picture, its left and top staying 0 from the memset.
    HeldImages(Picture const& source, int width, int height)
    {
        std::memset(&context_, 0, sizeof context_);
        context_.width = width;
        context_.height = height;
        context_.sourceX2 = source.width;
        context_.sourceY2 = source.height;
        EXPECT_EQ(CreateArgb8BaseImage(source.width, source.height, &context_.sourceImage), 0);
        EXPECT_EQ(CreateArgb8BaseImage(width, height, &context_.destImage), 0);
        // Copied a row at a time because an image row is pitch bytes long, which need not be four
        // times the width.
        for (int y = 0; y < source.height; ++y) {
            std::memcpy(static_cast<std::uint8_t*>(context_.sourceImage.pixels) + y * context_.sourceImage.pitch,
                        &source.bytes[static_cast<std::size_t>(y) * source.width * 4],
                        static_cast<std::size_t>(source.width) * 4);
        }
    }
    ~HeldImages()
    {
        ReleaseBaseImage(&context_.sourceImage);
        ReleaseBaseImage(&context_.destImage);
    }
    // Tests alter the call through this pointer; it is valid only while this object lives.
    FILTER_CONTEXT* Context() { return &context_; }
    // Packs the destination rows into a picture with its own storage, so the result outlives the
    // images that the destructor releases.
    Picture Result() const
    {
        BASE_IMAGE const& d = context_.destImage;
        Picture p{d.width, d.height, std::vector<std::uint8_t>(static_cast<std::size_t>(d.width) * d.height * 4)};
        for (int y = 0; y < d.height; ++y) {
            std::memcpy(&p.bytes[static_cast<std::size_t>(y) * d.width * 4],
                        static_cast<std::uint8_t const*>(d.pixels) + y * d.pitch, static_cast<std::size_t>(d.width) * 4);
        }
        return p;
    }

private:
    FILTER_CONTEXT context_;
};

// A blur keeps the size, so source and destination are equally large. The body gets the requested
// pixel width as it is and chooses the kernel size itself.
Picture CpuBlur(Picture const& in, int pixelWidth, float strength)
{
    HeldImages held(in, in.width, in.height);
    EXPECT_EQ(FilterGaussCpu(held.Context(), pixelWidth, strength), 0);
    return held.Result();
}

Picture CpuDownScale(Picture const& in, int factor)
{
    // The request is mapped to a real factor only to size the destination; the body gets the raw
    // request. A request of 3 on a 33 x 17 picture becomes 4 and gives 8 x 4.
    int const f = DownScaleFactor(factor);
    HeldImages held(in, in.width / f, in.height / f);
    EXPECT_EQ(FilterDownScaleCpu(held.Context(), factor), 0);
    return held.Result();
}

// The first differing pixel as text, or empty.
std::string FirstDifference(Picture const& got, Picture const& wanted)
{
    // Sizes are compared first, since the loops index both pictures with the first one's bounds.
    if (got.width != wanted.width || got.height != wanted.height) {
        return "size " + std::to_string(got.width) + "x" + std::to_string(got.height) + ", wanted " +
               std::to_string(wanted.width) + "x" + std::to_string(wanted.height);
    }
    for (int y = 0; y < got.height; ++y) {
        for (int x = 0; x < got.width; ++x) {
            for (int c = 0; c < 4; ++c) {
                if (got.At(x, y, c) != wanted.At(x, y, c)) {
                    return "(" + std::to_string(x) + ", " + std::to_string(y) + ") byte " + std::to_string(c) +
                           ": " + std::to_string(got.At(x, y, c)) + ", wanted " +
                           std::to_string(wanted.At(x, y, c));
                }
            }
        }
    }
    return {};
}

// The weight cache is shared by the whole process, and it keeps old weights when a new strength is
// close enough. Emptying it around each test stops one test's weights from being used in the next.
class BlurFilterTest : public ::testing::Test {
protected:
    void SetUp() override { ResetGaussWeightCache(); }
    void TearDown() override { ResetGaussWeightCache(); }
};

TEST_F(BlurFilterTest, KernelSizesAndFactorsFollowTheirRanges)
{
    struct Case {
        int in, kernel, factor;
    };
    // The rows sit on both sides of each limit: kernels change above 8 and above 16, factors above
    // 2 and above 4. Zero and negative requests take the smallest choice, and large ones stay at
    // the largest.
    for (Case c : {Case{-5, 8, 2}, {0, 8, 2}, {1, 8, 2}, {2, 8, 2}, {3, 8, 4}, {4, 8, 4}, {5, 8, 8}, {8, 8, 8},
                   {9, 16, 8}, {16, 16, 8}, {17, 32, 8}, {1000, 32, 8}}) {
        EXPECT_EQ(GaussKernelSize(c.in), c.kernel) << c.in;
        EXPECT_EQ(DownScaleFactor(c.in), c.factor) << c.in;
    }
    // The names are asked for with the raw request, not the mapped size, so 9 already selects the
    // 16-pixel shader.
    EXPECT_STREQ(GaussShaderName(8), "Gauss_08Pixel_PS.pso");
    EXPECT_STREQ(GaussShaderName(9), "Gauss_16Pixel_PS.pso");
    EXPECT_STREQ(GaussShaderName(17), "Gauss_32Pixel_PS.pso");
    EXPECT_STREQ(DownScaleShaderName(1), "DownScaleX2.pso");
    EXPECT_STREQ(DownScaleShaderName(3), "DownScaleX4.pso");
    EXPECT_STREQ(DownScaleShaderName(5), "DownScaleX8.pso");
}

TEST_F(BlurFilterTest, StrengthOneGivesTheKnownWeightsAndAUniform255LosesOneStepAPass)
{
    GAUSS_WEIGHT_CACHE const& cache = UpdateGaussWeights(8, 1.0f);
    float const wanted[] = {0.39905f, 0.242036f, 0.054006f, 0.004433f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(cache.weights[i], wanted[i], 2e-6f) << i;
    }
    EXPECT_EQ(WeightsOf(8, 1.0f).W, (std::vector<int>{26152, 15862, 3539, 290}));
    // The 16.16 weights sum to 65534: 255 gives 254 across, and the pass down
    // turns that 254 into 253.
    Picture white{9, 5, std::vector<std::uint8_t>(9 * 5 * 4, 255)};
    // 255 * 65534 is 510 short of 255 * 65536, so the shift gives 254. In a uniform picture the
    // clamped edges add the same value as any other pixel, which is why checking one byte is
    // enough.
    EXPECT_EQ(ModelBlurPass(white, WeightsOf(8, 1.0f).W, true).bytes[0], 254);
    Picture const got = CpuBlur(white, 8, 1.0f);
    for (std::uint8_t b : got.bytes) {
        ASSERT_EQ(b, 253);
    }
}

TEST_F(BlurFilterTest, WeightCacheKeepsCloseStrengthsAndOlderTailEntries)
{
    UpdateGaussWeights(32, 3.0f);
    // Entry 12 is filled only by the 32-pixel kernel, which has 16 entries; the 8-pixel kernel has
    // 4 and the 16-pixel kernel 8.
    float const tail = GetGaussWeightCache().weights[12];
    EXPECT_GT(tail, 0.0f);

    UpdateGaussWeights(32, 3.00019f);  // within the tolerance: kept
    EXPECT_EQ(GetGaussWeightCache().strength, 3.0f);
    // The comparison is with the stored 3.0, not with the strength last asked for: 2.99985 is
    // 0.00034 from the previous request but only 0.00015 from the stored one. A row of small
    // changes therefore cannot drift unnoticed.
    UpdateGaussWeights(32, 2.99985f);
    EXPECT_EQ(GetGaussWeightCache().strength, 3.0f);
    UpdateGaussWeights(32, 3.0003f);  // beyond it: recomputed
    EXPECT_EQ(GetGaussWeightCache().strength, 3.0003f);

    UpdateGaussWeights(8, 3.0003f);  // a new kernel size recomputes the first four only
    GAUSS_WEIGHT_CACHE const& cache = GetGaussWeightCache();
    EXPECT_EQ(cache.kernelSize, 8);
    EXPECT_FLOAT_EQ(cache.weights[0], WeightsOf(8, 3.0003f).w[0]);
    // This entry still carries the scale of the 32-pixel kernel, so entries from kernelSize / 2
    // onward do not belong to the current kernel and must not be read as part of it.
    EXPECT_EQ(cache.weights[12], WeightsOf(32, 3.0003f).w[12]);

    // Were the call to take effect, the kernel size would become 16.
    UpdateGaussWeights(16, 0.0f);  // no blur: the cache stays
    EXPECT_EQ(GetGaussWeightCache().kernelSize, 8);
}

TEST_F(BlurFilterTest, CpuBlurMatchesTheModelForEveryKernelAndEdge)
{
    struct Size {
        int w, h;
    };
    int seed = 0;
    for (int pixelWidth : {8, 16, 32}) {
        for (float strength : {0.3f, 1.0f, 7.5f, 100.0f}) {
            // Most of these are shorter than the kernel's reach in at least one direction, so
            // steps run past both ends at once; 1 x 1 reads the same pixel for every step.
            for (Size s : {Size{1, 1}, Size{2, 3}, Size{5, 1}, Size{13, 7}, Size{40, 9}, Size{3, 70}}) {
                // A new seed for every case gives each its own noise.
                Picture const in = Noise(s.w, s.h, static_cast<std::uint32_t>(++seed));
                std::string const diff =
                    FirstDifference(CpuBlur(in, pixelWidth, strength), ModelBlur(in, GaussKernelSize(pixelWidth), strength));
                EXPECT_EQ(diff, "") << "kernel " << pixelWidth << ", strength " << strength << ", " << s.w << "x" << s.h;
            }
        }
    }
}

TEST_F(BlurFilterTest, CpuBlurAtARowsEndTakesTheLastPixelForStepsBeyondIt)
{
    // A row dark but for its last pixel: steps beyond the end count that pixel
    // again, so the last pixel keeps more of itself than its neighbour gets.
    Picture row{10, 1, std::vector<std::uint8_t>(10 * 4, 0)};
    // All four channels get the value, alpha included, as the filter treats them alike.
    for (int c = 0; c < 4; ++c) {
        row.At(9, 0, c) = 200;
    }
    ModelWeights const m = WeightsOf(8, 1.0f);
    Picture const got = CpuBlur(row, 8, 1.0f);
    int const beyond = m.W[1] * 2 * 200 + m.W[2] * 2 * 200 + m.W[3] * 2 * 200;  // p(1..6) are all the last pixel
    // In numbers: beyond is 400 * 19691 = 7876400 and its half 3938200; with 200 * 26152 = 5230400
    // that makes 9168600, and the shift leaves 139.
    int const last = (200 * m.W[0] + (beyond >> 1)) >> 16;
    // the vertical pass of a one-row image weights the row itself everywhere
    int const down = (last * m.W[0] + ((m.W[1] + m.W[2] + m.W[3]) * 4 * last >> 1)) >> 16;
    // The column pass loses one more step to truncation, so 139 becomes 138.
    EXPECT_EQ(got.At(9, 0, 0), down);
    // Pixel 8 gets the same side sum, since its six steps forward also all read pixel 9, but its
    // own centre is dark: 3938200 >> 16 is 60, and 59 after the column pass.
    EXPECT_LT(got.At(8, 0, 0), got.At(9, 0, 0));
}

// Compared with the input and not with the model, whose weights would divide by zero here. A
// strength as small as 5e-8 also counts as no blur.
TEST_F(BlurFilterTest, ZeroStrengthCopiesTheRectangle)
{
    Picture const in = Noise(11, 6, 3);
    EXPECT_EQ(FirstDifference(CpuBlur(in, 16, 0.0f), in), "");
    EXPECT_EQ(FirstDifference(CpuBlur(in, 32, 5e-8f), in), "");
}

TEST_F(BlurFilterTest, CpuDownScaleMatchesTheModelForEveryFactor)
{
    struct Size {
        int w, h;
    };
    int seed = 100;
    for (int factor : {0, 2, 3, 4, 5, 8}) {
        int const f = DownScaleFactor(factor);
        // The third size leaves factor - 1 columns and one row over: for a factor of 4 it is 15 x
        // 9 and gives 3 x 2.
        for (Size s : {Size{f, f}, Size{7, 9}, Size{f * 3 + f - 1, f * 2 + 1}, Size{33, 17}}) {
            // A picture smaller than one block would give a destination with no pixels, as 7 x 9
            // does by 8.
            if (s.w < f || s.h < f) {
                continue;
            }
            Picture const in = Noise(s.w, s.h, static_cast<std::uint32_t>(++seed));
            EXPECT_EQ(FirstDifference(CpuDownScale(in, factor), ModelDownScale(in, f)), "")
                << "factor " << factor << ", " << s.w << "x" << s.h;
        }
    }
}

TEST_F(BlurFilterTest, CpuDownScaleReadsWholeBlocksAndTruncates)
{
    // 7 wide by 2: three columns from the first six; the seventh is not read.
    Picture in{7, 2, std::vector<std::uint8_t>(7 * 2 * 4, 0)};
    in.At(1, 1, 0) = 3;  // 0, 0, 0, 3 average to 0
    for (int y = 0; y < 2; ++y) {
        // The unread column is bright, so reading it would raise the result in the last output
        // column above 100.
        in.At(6, y, 2) = 255;
        in.At(4, y, 2) = 100;
        in.At(5, y, 2) = 101;
    }
    Picture const out = CpuDownScale(in, 2);
    ASSERT_EQ(out.width, 3);
    ASSERT_EQ(out.height, 1);
    EXPECT_EQ(out.At(0, 0, 0), 0);
    EXPECT_EQ(out.At(2, 0, 2), 100);  // (100 + 101) * 2 >> 2
    // The span is the part of the source made of whole blocks. It takes the raw request: 5 means
    // blocks of 8, and 37 holds four of them.
    EXPECT_EQ(DownScaleSourceSpan(7, 2), 6);
    EXPECT_EQ(DownScaleSourceSpan(37, 5), 32);
}

// The rectangle is changed after the images were made, so it asks for more than they hold. The
// bodies have to return -1 instead of running past the pixels.
TEST_F(BlurFilterTest, BodiesRefuseImagesThatDoNotHoldTheRectangle)
{
    Picture const in = Noise(4, 4, 9);
    HeldImages held(in, 4, 4);
    held.Context()->width = 5;
    EXPECT_EQ(FilterGaussCpu(held.Context(), 8, 1.0f), -1);
    held.Context()->width = 3;
    EXPECT_EQ(FilterDownScaleCpu(held.Context(), 2), -1);  // 3 x 2 = 6 source columns of 4
    ReleaseBaseImage(&held.Context()->destImage);
    held.Context()->width = 2;
    EXPECT_EQ(FilterDownScaleCpu(held.Context(), 2), -1);
}

// ---------------------------------------------------------------- the shaders
using namespace d3dtest;

constexpr int kTexture = 64;  // the source texture's side

// The rectangle of a picture as a picture of its own.
Picture Cut(Picture const& all, platform::RECT const& rect)
{
    // The right and bottom edges are exclusive. The loops append rows, then pixels, then channels,
    // the order in which At finds them.
    Picture part{rect.right - rect.left, rect.bottom - rect.top, {}};
    for (int y = rect.top; y < rect.bottom; ++y) {
        for (int x = rect.left; x < rect.right; ++x) {
            for (int c = 0; c < 4; ++c) {
                part.bytes.push_back(all.At(x, y, c));
            }
        }
    }
    return part;
}

// A frame pixel is 0xAARRGGBB, so channel c is the byte at bit 8 * c: 0xFF00FF00 becomes 0, 255,
// 0, 255.
Picture PictureOfFrame(Frame const& frame, int x0, int y0, int w, int h)
{
    Picture p{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4)};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint32_t const argb = frame.At(x0 + x, y0 + y);
            for (int c = 0; c < 4; ++c) {
                p.At(x, y, c) = static_cast<std::uint8_t>(argb >> (8 * c));
            }
        }
    }
    return p;
}

Frame FrameOf(Picture const& p)
{
    Frame f{p.width, p.height, {}};
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            // Alpha is made unsigned before its shift, because a byte is promoted to int and a
            // value of 128 or more moved up by 24 would reach the sign bit.
            f.pixels.push_back(static_cast<std::uint32_t>(p.At(x, y, 0)) | p.At(x, y, 1) << 8 | p.At(x, y, 2) << 16 |
                               static_cast<std::uint32_t>(p.At(x, y, 3)) << 24);
        }
    }
    return f;
}

// A frame's pixels already have the layout of D3DCOLOR, so they serve as texture data unchanged.
std::vector<D3DCOLOR> Texels(Picture const& p)
{
    Frame const f = FrameOf(p);
    return f.pixels;
}

// Both pictures must be the same size, since only the first one's length bounds the loop. The
// bytes are subtracted as ints, so a negative difference does not wrap.
int LargestDifference(Picture const& a, Picture const& b)
{
    int largest = 0;
    for (std::size_t i = 0; i < a.bytes.size(); ++i) {
        largest = std::max(largest, std::abs(a.bytes[i] - b.bytes[i]));
    }
    return largest;
}

// Draws with the real filter shaders on a device of its own. Shaders and textures made through the
// helpers belong to the fixture, and tests must not release them.
class FilterShaderTest : public D3DTest {
protected:
    void SetUp() override
    {
        D3DTest::SetUp();
        device_ = MakeDevice(32, 32);
        ASSERT_NE(device_, nullptr);
        // Shader() reads its byte code from the expanded archive, so this has to come before any
        // test body.
        ASSERT_EQ(ExpandShaderPacks(), 1);
        device_->SetRenderState(D3DRS_LIGHTING, FALSE_);
        device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        // With blending and the alpha test off, the shader's output, noisy alpha included, reaches
        // the target as it is and can be compared on all four channels.
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE_);
        device_->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE_);
        // This format has to match the SpecTex2Vertex that Pass hands to the draw call.
        device_->SetFVF(kFvfSpecTex2);
        // Linear filtering is part of the filters' arithmetic: one sample between texels returns
        // their average, which is how a few samples cover a whole kernel or block.
        device_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        // Clamping works at the edge of the 64-texel texture, not at the edge of the source
        // rectangle inside it.
        device_->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        device_->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        ResetGaussWeightCache();
    }

    void TearDown() override
    {
        // The device is null if SetUp stopped early. Otherwise it holds references to the bound
        // shader and texture, so they are unbound before their own references are dropped, and the
        // device goes after them.
        if (device_ != nullptr) {
            device_->SetPixelShader(nullptr);
            device_->SetTexture(0, nullptr);
        }
        for (IDirect3DPixelShader9*& shader : shaders_) {
            Drop(shader);
        }
        for (IDirect3DTexture9*& texture : textures_) {
            Drop(texture);
        }
        Drop(device_);
        FreeShaderPacks();
        ResetGaussWeightCache();
        D3DTest::TearDown();
    }

    // A failure is recorded but does not end the test here, so callers check for null before
    // drawing.
    IDirect3DPixelShader9* Shader(char const* name)
    {
        std::uint32_t position = 0, size = 0;
        EXPECT_EQ(GetArchiveFileRange(&ShaderPacks.filterShaderArchive, name, &position, &size), 0) << name;
        IDirect3DPixelShader9* shader = nullptr;
        EXPECT_EQ(device_->CreatePixelShader(
                      reinterpret_cast<DWORD const*>(ShaderPacks.filterShaderArchive.image + position), &shader),
                  D3D_OK)
            << name;
        shaders_.push_back(shader);
        return shader;
    }

    IDirect3DTexture9* Texture(Picture const& p)
    {
        textures_.push_back(MakeTexture(device_, p.width, p.height, Texels(p)));
        return textures_.back();
    }

    // A render-target texture, cleared to a colour no filter makes here.
    IDirect3DTexture9* Target()
    {
        IDirect3DTexture9* texture = nullptr;
        // Direct3D 9 allows render targets only in the default pool.
        EXPECT_EQ(device_->CreateTexture(kTexture, kTexture, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                         &texture, nullptr),
                  D3D_OK);
        textures_.push_back(texture);
        return texture;
    }

    // One filter pass as the frame draws it: the source rectangle of `source`
    // through the shader into `target` at (dx, dy), (w / scale) x (h / scale)
    // pixels, with the texture coordinates spanning `span` x `spanH` texels.
    Frame Pass(IDirect3DPixelShader9* shader, std::vector<float> const& constants, IDirect3DTexture9* source,
               IDirect3DTexture9* target, platform::RECT const& rect, int dx, int dy, int outW, int outH, int spanW, int spanH)
    {
        IDirect3DSurface9* surface = nullptr;
        // This adds a reference to the surface, which the Release after reading the frame gives
        // back.
        EXPECT_EQ(target->GetSurfaceLevel(0, &surface), D3D_OK);
        device_->SetRenderTarget(0, surface);
        EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0), D3D_OK);
        device_->SetPixelShader(shader);
        // The count is in registers of four floats, not in floats.
        device_->SetPixelShaderConstantF(0, constants.data(), static_cast<UINT>(constants.size() / 4));
        device_->SetTexture(0, source);
        float const t = static_cast<float>(kTexture);
        // The texture coordinates span the whole blocks, not the whole rectangle. For 45 columns
        // by 8 the output is 5 wide and the span 40, so each output pixel steps exactly 8 texels;
        // the full 45 would make it 9 and shift the samples.
        std::vector<SpecTex3Vertex> const q3 =
            Quad(static_cast<float>(dx), static_cast<float>(dy), static_cast<float>(dx + outW),
                 static_cast<float>(dy + outH), 0xFFFFFFFFu, 0, static_cast<float>(rect.left) / t,
                 static_cast<float>(rect.top) / t, static_cast<float>(rect.left + spanW) / t,
                 static_cast<float>(rect.top + spanH) / t);
        // Quad builds vertices with more texture coordinates than the chosen format has, so they
        // are repacked; the second pair is unused and set to 0.
        std::vector<SpecTex2Vertex> quad;
        for (SpecTex3Vertex const& v : q3) {
            quad.push_back({v.x, v.y, v.z, v.rhw, v.diffuse, v.specular, v.u0, v.v0, 0.0f, 0.0f});
        }
        EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof quad[0]), D3D_OK);
        // The blur's work texture is the source of one pass and the target of another, and a
        // texture must not be bound for sampling while it is being drawn to.
        device_->SetTexture(0, nullptr);
        Frame frame = ReadFrame(device_, surface);
        surface->Release();
        return frame;
    }

    IDirect3DDevice9* device_ = nullptr;
    std::vector<IDirect3DPixelShader9*> shaders_;
    std::vector<IDirect3DTexture9*> textures_;
};

// The registers are contiguous, so count rows are 4 * count floats; Pass works the register count
// back out of the length.
std::vector<float> Flatten(float const (*registers)[4], int count)
{
    return std::vector<float>(&registers[0][0], &registers[0][0] + 4 * count);
}

// Both blur passes over a rectangle inside a larger texture whose other texels
// are noise of their own: a sample outside the rectangle would show. The
// CPU body rounds down (16.16 weights summing to 65534 and a truncating
// shift) where the device rounds to nearest, up to one step a pass, and the
// second pass reads the first's 8-bit result; bilinear samples at texel
// midpoints are exact. So 2 steps a channel at most.
TEST_F(FilterShaderTest, BlurShadersGiveTheCpuResultWithinTwoSteps)
{
    platform::RECT const rect{5, 3, 5 + 37, 3 + 19};
    int const w = rect.right - rect.left, h = rect.bottom - rect.top;
    Picture const all = Noise(kTexture, kTexture, 77);
    // The CPU body sees the rectangle as a whole picture and clamps at its edges, so the shaders
    // must stop at the same edges inside the larger texture.
    Picture const inside = Cut(all, rect);
    IDirect3DTexture9* const source = Texture(all);
    IDirect3DTexture9* const work = Target();
    IDirect3DTexture9* const result = Target();
    for (int pixelWidth : {8, 16, 32}) {
        for (float strength : {1.0f, 40.0f}) {
            Picture const wanted = CpuBlur(inside, pixelWidth, strength);
            // The call that makes the shader constants takes neither strength nor kernel size, so
            // the cache has to hold the right weights before it runs.
            UpdateGaussWeights(GaussKernelSize(pixelWidth), strength);
            IDirect3DPixelShader9* const shader = Shader(GaussShaderName(pixelWidth));
            ASSERT_NE(shader, nullptr);
            FILTER_CONTEXT context{};
            context.sourceX1 = rect.left;
            context.sourceY1 = rect.top;
            context.sourceX2 = rect.right;
            context.sourceY2 = rect.bottom;
            float registers[GAUSS_SHADER_REGISTERS][4];
            int const count = MakeGaussShaderConstants(&context, 0, kTexture, kTexture, registers);
            // The result is drawn at the rectangle's own position in the work texture, so the
            // second pass can use the same rectangle and texture coordinates.
            Pass(shader, Flatten(registers, count), source, work, rect, rect.left, rect.top, w, h, w, h);
            // The register count of the first call is used again, so both passes must fill the
            // same number of registers.
            MakeGaussShaderConstants(&context, 1, kTexture, kTexture, registers);
            Frame const frame =
                Pass(shader, Flatten(registers, count), work, result, rect, rect.left, rect.top, w, h, w, h);
            Picture const got = PictureOfFrame(frame, rect.left, rect.top, w, h);
            int const largest = LargestDifference(got, wanted);
            std::printf("blur kernel %d strength %g: largest difference %d\n", GaussKernelSize(pixelWidth),
                        static_cast<double>(strength), largest);
            // The streamed message is evaluated only when the check fails, so frames are written
            // only then.
            EXPECT_LE(largest, 2) << "kernel " << pixelWidth << ", strength " << strength << "; frames in "
                                  << WriteFramePair("blur" + std::to_string(pixelWidth), FrameOf(got), FrameOf(wanted));
        }
    }
}

// Each output pixel averages bilinear samples on texel corners. The device
// rounds each sample and the average to nearest where the CPU body truncates
// the block's sum once: 1 step for a single sample (x2); with 4 or 16 samples
// their roundings can add half a step more, so 2.
TEST_F(FilterShaderTest, DownScaleShadersGiveTheCpuResult)
{
    platform::RECT const rect{3, 2, 3 + 45, 2 + 38};  // widths not a multiple of 4 or 8
    int const w = rect.right - rect.left, h = rect.bottom - rect.top;
    Picture const all = Noise(kTexture, kTexture, 78);
    Picture const inside = Cut(all, rect);
    IDirect3DTexture9* const source = Texture(all);
    IDirect3DTexture9* const target = Target();
    // These requests map to themselves, so the loop value can also divide the sizes directly: 45 x
    // 38 gives 22 x 19, 11 x 9 and 5 x 4.
    for (int factor : {2, 4, 8}) {
        Picture const wanted = CpuDownScale(inside, factor);
        IDirect3DPixelShader9* const shader = Shader(DownScaleShaderName(factor));
        ASSERT_NE(shader, nullptr);
        float registers[DOWN_SCALE_SHADER_REGISTERS][4];
        int const count = MakeDownScaleShaderConstants(factor, kTexture, kTexture, registers);
        // Drawing at (1, 1) and not in the corner makes a wrong target offset show up in the
        // comparison.
        Frame const frame = Pass(shader, Flatten(registers, count), source, target, rect, 1, 1, w / factor, h / factor,
                                 DownScaleSourceSpan(w, factor), DownScaleSourceSpan(h, factor));
        Picture const got = PictureOfFrame(frame, 1, 1, w / factor, h / factor);
        int const largest = LargestDifference(got, wanted);
        std::printf("down-scale by %d: largest difference %d\n", factor, largest);
        int const allowed = factor == 2 ? 1 : 2;
        EXPECT_LE(largest, allowed) << "factor " << factor << "; frames in "
                                    << WriteFramePair("downscale" + std::to_string(factor), FrameOf(got),
                                                      FrameOf(wanted));
        // The pixels right of and below the result are the target's clear colour.
        EXPECT_EQ(frame.At(1 + w / factor, 1), 0xFF00FF00u);
        EXPECT_EQ(frame.At(1, 1 + h / factor), 0xFF00FF00u);
    }
}

}  // namespace
