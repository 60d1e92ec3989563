// The graphics core's float math against values worked by hand: matrices,
// projections, the look-at and viewport matrices, vectors, planes and
// rectangle clipping.
#include <gtest/gtest.h>

#include <cmath>

#include "MatrixExpect.h"
#include "OvGraphicsCamera.h"

using namespace ovkit;

namespace {

// Feeds the math functions small inputs and compares the results with values worked out by hand or
// with properties such as a matrix times its inverse. Vectors are rows multiplied from the left,
// so translation sits in row 3, and projected depth runs from 0 at the near plane to 1 at the far
// one. Where a call must refuse, the output is filled with 9 beforehand, so that any write to it
// shows.
constexpr float Cot30Degrees = 1.7320508f;

using vun2test::ExpectMatrixNear;
using vun2test::Identity;

MAT44 Filled(float value)
{
    MAT44 m;
    for (auto& row : m.m) {
        for (float& element : row) {
            element = value;
        }
    }
    return m;
}

// The tolerance is absolute, unlike ExpectMatrixNear's, which grows with the wanted value: a
// wanted 800 must still be met within 0.0001 here.
void ExpectVecNear(VEC3 const& got, VEC3 const& wanted, float tolerance = 1e-4f)
{
    EXPECT_NEAR(got.x, wanted.x, tolerance);
    EXPECT_NEAR(got.y, wanted.y, tolerance);
    EXPECT_NEAR(got.z, wanted.z, tolerance);
}

// A matrix with some of everything: rotation, scale, shear and translation.
MAT44 const Mixed{{{2.0f, 0.5f, 0.0f, 0.0f}, {-1.0f, 3.0f, 0.25f, 0.0f}, {0.0f, 0.5f, 4.0f, 0.0f}, {7.0f, -3.0f, 2.0f, 1.0f}}};

// The screen size outlives a single call and serves as the default aspect, so it is saved and put
// back; otherwise later tests would inherit the last size set.
class MatrixScreen : public ::testing::Test {
protected:
    void SetUp() override { GetMatrixScreenSize(&width_, &height_); }
    void TearDown() override { SetMatrixScreenSize(width_, height_); }

    int width_ = 0;
    int height_ = 0;
};

}  // namespace

TEST(Matrix, MultiplyComputesEverythingBeforeStoringSoTheOutputMayBeAnInput)
{
    MAT44 wanted;
    MultiplyMat44(&wanted, Mixed, Filled(0.5f));
    // Row 3 of Mixed × a matrix of halves: (7 − 3 + 2 + 1) × 0.5 in every column.
    EXPECT_FLOAT_EQ(wanted.m[3][2], 3.5f);

    MAT44 a = Mixed;
    // Row 0 of Mixed gives (2 + 0.5) × 0.5 = 1.25. Stored at once into a, that 1.25 would replace
    // the 2 still needed for the next column and turn it into 0.875.
    MultiplyMat44(&a, a, Filled(0.5f));
    ExpectMatrixNear(a, wanted, 0.0f);
    MAT44 b = Filled(0.5f);
    MultiplyMat44(&b, Mixed, b);
    ExpectMatrixNear(b, wanted, 0.0f);
    // A null output is accepted and still returns 0, so the result does not tell a caller that
    // nothing was stored.
    EXPECT_EQ(MultiplyMat44(nullptr, Mixed, Mixed), 0);

    MAT44 t = Mixed;
    TransposeMat44(&t, t);
    EXPECT_EQ(t.m[0][3], 7.0f);
    EXPECT_EQ(t.m[3][0], 0.0f);
    EXPECT_EQ(t.m[1][0], 0.5f);
}

// The determinant of Mixed is 25.75, far from the refusal limit. Both orders of the product are
// checked.
TEST(Matrix, InverseTimesTheMatrixIsTheIdentity)
{
    MAT44 inverse;
    ASSERT_EQ(InvertMat44(&inverse, Mixed), 0);
    MAT44 product;
    MultiplyMat44(&product, Mixed, inverse);
    ExpectMatrixNear(product, Identity(), 1e-5f);
    MultiplyMat44(&product, inverse, Mixed);
    ExpectMatrixNear(product, Identity(), 1e-5f);
}

TEST(Matrix, InverseRefusesADeterminantWithinTenToTheMinusSeven)
{
    struct Case {
        float scale;  // the determinant of diag(scale, 1, 1, 1)
        int result;
    };
    // The limit applies to the size of the determinant, whatever its sign: 5e-8 is refused, while
    // 1e-7f itself is accepted.
    for (Case const c : {Case{5e-8f, -1}, Case{-5e-8f, -1}, Case{0.0f, -1}, Case{1e-7f, 0}, Case{-1e-7f, 0}, Case{1.0f, 0}}) {
        MAT44 in = Identity();
        in.m[0][0] = c.scale;
        MAT44 out = Filled(9.0f);
        EXPECT_EQ(InvertMat44(&out, in), c.result) << c.scale;
        if (c.result == -1) {
            ExpectMatrixNear(out, Filled(9.0f), 0.0f);
        } else {
            // The inverse's element is about 1e7 for the smallest accepted scale, so the product
            // is compared with 1 rather than the element with a huge number.
            EXPECT_NEAR(out.m[0][0] * c.scale, 1.0f, 1e-5f);
        }
    }
    // Two equal rows.
    MAT44 singular = Mixed;
    for (int c = 0; c < 4; ++c) {
        singular.m[1][c] = singular.m[0][c];
    }
    MAT44 out = Filled(9.0f);
    EXPECT_EQ(InvertMat44(&out, singular), -1);
}

TEST_F(MatrixScreen, PerspectiveMatchesTheWorkedValuesAndTakesTheScreenAspect)
{
    float const q = 10000.0f / (10000.0f - 10.0f);
    struct Case {
        int screenWidth, screenHeight;
        float aspect, wanted;
    };
    // A positive aspect is used as given, even against the screen's 0.625. A negative one means
    // height over width of the screen, 400 / 640 = 0.625, or 0.75 when the width is 0.
    for (Case const c : {Case{800, 600, 0.75f, 0.75f}, Case{800, 600, -1.0f, 0.75f}, Case{0, 0, -1.0f, 0.75f},
                         Case{640, 400, -1.0f, 0.625f}, Case{0, 400, -0.5f, 0.75f}, Case{640, 400, 2.0f, 2.0f}}) {
        SetMatrixScreenSize(c.screenWidth, c.screenHeight);
        MAT44 m;
        // 1.0471976 is 60 degrees in radians. The matrix uses half of it, hence the cotangent of
        // 30 degrees below.
        ASSERT_EQ(MakePerspectiveFovMat44(&m, 1.0471976f, 10.0f, 10000.0f, c.aspect), 0);
        MAT44 wanted{};
        wanted.m[0][0] = Cot30Degrees * c.wanted;
        wanted.m[1][1] = Cot30Degrees;
        wanted.m[2][2] = q;
        wanted.m[2][3] = 1.0f;
        // With w taken from z, a point at z = 10 gets 10q − 10q = 0, and one at z = 10000 gets
        // 9990q = 10000, which is 1 after the division by w.
        wanted.m[3][2] = -q * 10.0f;
        ExpectMatrixNear(m, wanted, 1e-5f);
    }
}

TEST(Matrix, ProjectionsRefuseDegenerateArgumentsAndLeaveTheOutput)
{
    struct Case {
        bool ortho;
        float angleOrSize, nearZ, farZ;
    };
    // Besides exact zeros, near misses are refused: a depth range of 0.00005 and an angle of
    // 0.0001 would make the divisions blow up.
    for (Case const c : {Case{false, 1.0f, 5.0f, 5.0f}, Case{false, 1.0f, 5.0f, 5.00005f}, Case{false, 0.0f, 1.0f, 100.0f},
                         Case{false, 0.0001f, 1.0f, 100.0f}, Case{true, 1.0f, 5.0f, 5.0f},
                         // A visible height of 0 would divide by zero.
                         Case{true, 0.0f, 1.0f, 100.0f}}) {
        MAT44 out = Filled(9.0f);
        int const result = c.ortho ? MakeOrthoMat44(&out, c.angleOrSize, c.nearZ, c.farZ, 1.0f)
                                   : MakePerspectiveFovMat44(&out, c.angleOrSize, c.nearZ, c.farZ, 1.0f);
        EXPECT_EQ(result, -1) << c.ortho << " " << c.angleOrSize << " " << c.nearZ << " " << c.farZ;
        ExpectMatrixNear(out, Filled(9.0f), 0.0f);
    }
}

TEST(Matrix, OrthographicMapsTheVisibleBoxToTheUnitCube)
{
    MAT44 m;
    // Visible height 300, aspect 0.75: visible width 400; depth 10 … 110.
    ASSERT_EQ(MakeOrthoMat44(&m, 300.0f, 10.0f, 110.0f, 0.75f), 0);
    EXPECT_FLOAT_EQ(m.m[0][0], 2.0f / 400.0f);
    EXPECT_FLOAT_EQ(m.m[1][1], 2.0f / 300.0f);
    EXPECT_FLOAT_EQ(m.m[2][2], 1.0f / 100.0f);
    // This is −near / (far − near) = −10 / 100, which brings the near plane to depth 0.
    EXPECT_FLOAT_EQ(m.m[3][2], -0.1f);
    EXPECT_FLOAT_EQ(m.m[3][3], 1.0f);
    VEC3 corner;
    TransformVec3(&corner, VEC3{200.0f, -150.0f, 110.0f}, m);
    ExpectVecNear(corner, VEC3{1.0f, -1.0f, 1.0f});
    TransformVec3(&corner, VEC3{0.0f, 0.0f, 10.0f}, m);
    ExpectVecNear(corner, VEC3{0.0f, 0.0f, 0.0f});
}

TEST(Matrix, LookAtPutsTheEyeAtTheOriginAndTheTargetOnPlusZ)
{
    struct Case {
        VEC3 eye, target, up;
    };
    for (Case const c : {Case{{0, 0, -10}, {0, 0, 0}, {0, 1, 0}}, Case{{3, 4, 5}, {-2, 1, 9}, {0, 1, 0}},
                         Case{{1, 1, 1}, {1, 1, 2}, {1, 0, 0}}}) {
        MAT44 view;
        MakeLookAtMat44(&view, c.eye, c.target, c.up);
        VEC3 eye;
        VEC3 target;
        TransformVec3(&eye, c.eye, view);
        TransformVec3(&target, c.target, view);
        VEC3 d;
        SubtractVec3(&d, c.target, c.eye);
        ExpectVecNear(eye, VEC3{0, 0, 0});
        // The target must land at its distance from the eye. For the second case the difference is
        // (−5, −3, 4), so z is the root of 50, about 7.07.
        ExpectVecNear(target, VEC3{0, 0, LengthVec3(d.x, d.y, d.z)});
        // The up vector stays in the upper half of the view.
        VEC3 up;
        // Up is a direction, so it is turned without the view's translation; with it, the eye's
        // position would leak into the result.
        TransformVec3ByMat44NoMove(&up, c.up, view);
        EXPECT_GT(up.y, 0.0f);
        EXPECT_NEAR(up.x, 0.0f, 1e-5f);
    }
    MAT44 view;
    MakeLookAtMat44(&view, VEC3{0, 0, -10}, VEC3{0, 0, 0}, VEC3{0, 1, 0});
    MAT44 wanted = Identity();
    wanted.m[3][2] = 10.0f;
    ExpectMatrixNear(view, wanted, 1e-5f);
}

TEST(Matrix, ViewportMapsProjectedCoordinatesToPixelsYDownwards)
{
    MAT44 m;
    MakeViewportMat44(&m, 400.0f, 300.0f, 800.0f, 600.0f);
    struct Case {
        VEC3 projected, pixel;
    };
    // x becomes 400 + 400x and y becomes 300 − 300y, so (1, −1) lands on (800, 600), the bottom
    // right corner. Depth passes through unchanged.
    for (Case const c : {Case{{-1, 1, 0.5f}, {0, 0, 0.5f}}, Case{{1, -1, 0}, {800, 600, 0}}, Case{{0, 0, 1}, {400, 300, 1}}}) {
        VEC3 pixel;
        TransformVec3(&pixel, c.projected, m);
        ExpectVecNear(pixel, c.pixel);
    }
    EXPECT_EQ(m.m[3][2], 0.0f);
    EXPECT_EQ(m.m[3][3], 1.0f);
    EXPECT_EQ(m.m[0][1], 0.0f);
}

TEST(Vector, TransformsWithAndWithoutTranslationAndW)
{
    VEC3 const v{1.0f, 2.0f, 3.0f};
    VEC3 out;
    // (1, 2, 3, 1) × Mixed: x = 2 − 2 + 0 + 7, y = 0.5 + 6 + 1.5 − 3, z = 0 + 0.5 + 12 + 2.
    TransformVec3(&out, v, Mixed);
    ExpectVecNear(out, VEC3{7.0f, 5.0f, 14.5f});
    TransformVec3ByMat44(&out, v, Mixed);
    ExpectVecNear(out, VEC3{7.0f, 5.0f, 14.5f});
    // Leaves out row 3, so the result is the one above minus (7, −3, 2).
    TransformVec3ByMat44NoMove(&out, v, Mixed);
    ExpectVecNear(out, VEC3{0.0f, 8.0f, 12.5f});

    MAT44 perspective{};
    perspective.m[0][0] = 1.0f;
    perspective.m[1][1] = 1.0f;
    perspective.m[2][2] = 2.0f;
    perspective.m[2][3] = 1.0f;
    perspective.m[3][2] = -4.0f;
    struct Case {
        float inW;
        VEC3 xyz;
        float w;
    };
    // z is 2 × 3 − 4 × inW, giving 2, 6 and −2. The resulting w is the input z, 3, and the other
    // components are not divided by it.
    for (Case const c : {Case{1.0f, {1, 2, 2}, 3}, Case{0.0f, {1, 2, 6}, 3}, Case{2.0f, {1, 2, -2}, 3}}) {
        float w = c.inW;
        // The same w is input and output, so the function must read it before storing the new one.
        TransformVec4(&out, &w, v, &w, perspective);
        ExpectVecNear(out, c.xyz);
        EXPECT_FLOAT_EQ(w, c.w);
    }
}

TEST(Vector, ArithmeticLengthsAndPlanes)
{
    VEC3 out;
    SubtractVec3(&out, VEC3{5, 7, 9}, VEC3{1, 2, 3});
    ExpectVecNear(out, VEC3{4, 5, 6});
    CrossVec3(&out, VEC3{1, 0, 0}, VEC3{0, 1, 0});
    ExpectVecNear(out, VEC3{0, 0, 1});
    CrossVec3(&out, VEC3{2, 3, 4}, VEC3{5, 6, 7});
    ExpectVecNear(out, VEC3{-3, 6, -3});
    EXPECT_FLOAT_EQ(DotVec3(VEC3{2, 3, 4}, VEC3{5, 6, 7}), 56.0f);

    struct Case {
        float x, y, z, length;
    };
    // Very short vectors count as length 0: 0.0001 gives 0, while 0.0004 keeps its length.
    for (Case const c : {Case{3, 4, 0, 5}, Case{0.0001f, 0, 0, 0}, Case{0, 0, 0, 0}, Case{0.0004f, 0, 0, 0.0004f},
                         Case{-2, 3, 6, 7}}) {
        EXPECT_NEAR(LengthVec3(c.x, c.y, c.z), c.length, 1e-7f) << c.x;
    }
    ExpectVecNear(NormalizeVec3(0, -3, 4), VEC3{0, -0.6f, 0.8f});
    NormalizeVec3Into(&out, VEC3{2, 0, 0});
    ExpectVecNear(out, VEC3{1, 0, 0});
    // No guard: a zero vector has no direction.
    EXPECT_TRUE(std::isnan(NormalizeVec3(0, 0, 0).x));

    PLANE plane;
    // The normal (0, 2, 0) is scaled to length 1 first, then d = −(0 × 3 + 1 × 5 + 0 × −1) = −5.
    MakeNormalizedPlane(&plane, VEC3{3, 5, -1}, VEC3{0, 2, 0});
    EXPECT_FLOAT_EQ(plane.a, 0.0f);
    EXPECT_FLOAT_EQ(plane.b, 1.0f);
    EXPECT_FLOAT_EQ(plane.c, 0.0f);
    EXPECT_FLOAT_EQ(plane.d, -5.0f);
}

TEST(Rectangle, ClipGivesTheIntersectionOrAnEmptyRectangleOnTheClipEdge)
{
    platform::RECT const clip{0, 0, 100, 100};
    struct Case {
        platform::RECT in, out;
    };
    // A reversed side is pulled to its opposite: right 5 with left 10 becomes 10. A rectangle
    // wholly to the right has left and right both clamped to 100, which leaves a width of 0.
    for (Case const c : {Case{{10, 10, 5, 20}, {10, 10, 10, 20}}, Case{{200, 0, 300, 50}, {100, 0, 100, 50}},
                         Case{{20, 30, 40, 50}, {20, 30, 40, 50}}, Case{{-10, -20, 50, 150}, {0, 0, 50, 100}},
                         Case{{-50, -50, -10, -10}, {0, 0, 0, 0}}, Case{{10, 80, 20, 60}, {10, 80, 20, 80}}}) {
        platform::RECT r = c.in;
        // The result is 0 for empty rectangles too, so a caller has to look at the sides to find
        // out whether anything is left.
        EXPECT_EQ(ClipRectToRect(&r, clip), 0);
        EXPECT_EQ(r.left, c.out.left) << c.in.left << "," << c.in.top << "," << c.in.right << "," << c.in.bottom;
        EXPECT_EQ(r.top, c.out.top);
        EXPECT_EQ(r.right, c.out.right);
        EXPECT_EQ(r.bottom, c.out.bottom);
    }
}
