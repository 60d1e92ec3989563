// The graphics core's float math: 4 × 4 matrices in Direct3D's row-vector
// convention, three-component vectors, planes, the screen size that gives the
// projections their automatic aspect, and integer rectangle clipping.
#include <cmath>

#include "OvGraphicsCamera.h"

namespace ovkit {

namespace {

// While either is 0 the size counts as unset, and MatrixScreenAspect falls back to a fixed ratio.
int MatrixScreenWidth = 0;
int MatrixScreenHeight = 0;

constexpr float NearFarEpsilon = 0.0001f;
// An absolute bound on the determinant, so small scales also fall under it: a uniform scale of
// 0.001 has determinant 1e-9 and is refused.
constexpr float SingularEpsilon = 1e-7f;

MAT44 Zero() { return MAT44{}; }

// Aspect is height over width here. A negative value asks for the screen's own, for example 480 /
// 640 = 0.75; 0 is taken as given.
float AutomaticAspect(float aspect) { return aspect >= 0.0f ? aspect : MatrixScreenAspect(); }

// Rows 0-2 of (in, w) × m, with w 1 for points and 0 for directions.
VEC3 Transform(VEC3 const& in, float w, MAT44 const& m)
{
    // The result is complete before a caller stores it, so input and output may be the same
    // vector. Row 3 holds the translation, which w 0 cancels. There is no division by the
    // resulting w.
    return VEC3{in.x * m.m[0][0] + in.y * m.m[1][0] + in.z * m.m[2][0] + w * m.m[3][0],
                in.x * m.m[0][1] + in.y * m.m[1][1] + in.z * m.m[2][1] + w * m.m[3][1],
                in.x * m.m[0][2] + in.y * m.m[1][2] + in.z * m.m[2][2] + w * m.m[3][2]};
}

}  // namespace

int SetMatrixScreenSize(int width, int height)
{
    MatrixScreenWidth = width;
    MatrixScreenHeight = height;
    return 0;
}

int GetMatrixScreenSize(int* width, int* height)
{
    if (width != nullptr) {
        *width = MatrixScreenWidth;
    }
    if (height != nullptr) {
        *height = MatrixScreenHeight;
    }
    return 0;
}

float MatrixScreenAspect()
{
    // Guards the division below; 0.75 is the ratio of a 640 × 480 screen.
    if (MatrixScreenWidth == 0 || MatrixScreenHeight == 0) {
        return 0.75f;
    }
    return static_cast<float>(MatrixScreenHeight) / static_cast<float>(MatrixScreenWidth);
}

// ---------------------------------------------------------------- matrices

int MakeIdentityMat44(MAT44* out)
{
    *out = Zero();
    for (int i = 0; i < 4; ++i) {
        out->m[i][i] = 1.0f;
    }
    return 0;
}

int MultiplyMat44(MAT44* out, MAT44 const& a, MAT44 const& b)
{
    // Built in a local so that out may be a or b. With row vectors the product applies a first and
    // b second.
    MAT44 product;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            product.m[r][c] = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c] +
                              a.m[r][3] * b.m[3][c];
        }
    }
    if (out != nullptr) {
        *out = product;
    }
    return 0;
}

int TransposeMat44(MAT44* out, MAT44 const& in)
{
    // The local lets a matrix be transposed in place.
    MAT44 transposed;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            transposed.m[r][c] = in.m[c][r];
        }
    }
    *out = transposed;
    return 0;
}

int InvertMat44(MAT44* out, MAT44 const& in)
{
    // The inverse is the matrix of cofactors, transposed and divided by the determinant. For a
    // scale of 2, 2, 2 with m[3][3] = 1, s0 is 4 and c5 is 2, so the determinant is 8 and
    // r.m[0][0] is 2 × 2 / 8 = 0.5.
    auto const& m = in.m;
    // The 2 × 2 minors of rows 0-1 and of rows 2-3; each cofactor below is a
    // sum of their products, which together make the 24 products of the
    // determinant.
    float const s0 = m[0][0] * m[1][1] - m[1][0] * m[0][1];
    float const s1 = m[0][0] * m[1][2] - m[1][0] * m[0][2];
    float const s2 = m[0][0] * m[1][3] - m[1][0] * m[0][3];
    float const s3 = m[0][1] * m[1][2] - m[1][1] * m[0][2];
    float const s4 = m[0][1] * m[1][3] - m[1][1] * m[0][3];
    float const s5 = m[0][2] * m[1][3] - m[1][2] * m[0][3];
    float const c5 = m[2][2] * m[3][3] - m[3][2] * m[2][3];
    float const c4 = m[2][1] * m[3][3] - m[3][1] * m[2][3];
    float const c3 = m[2][1] * m[3][2] - m[3][1] * m[2][2];
    float const c2 = m[2][0] * m[3][3] - m[3][0] * m[2][3];
    float const c1 = m[2][0] * m[3][2] - m[3][0] * m[2][2];
    float const c0 = m[2][0] * m[3][1] - m[3][0] * m[2][1];
    float const determinant = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    // On failure out is not written, so the caller must check the result before using it.
    if (determinant > -SingularEpsilon && determinant < SingularEpsilon) {
        return -1;
    }
    float const f = 1.0f / determinant;
    // The input is read until the last element is done, so a separate result is needed for
    // inverting in place.
    MAT44 r;
    r.m[0][0] = (m[1][1] * c5 - m[1][2] * c4 + m[1][3] * c3) * f;
    r.m[0][1] = (-m[0][1] * c5 + m[0][2] * c4 - m[0][3] * c3) * f;
    r.m[0][2] = (m[3][1] * s5 - m[3][2] * s4 + m[3][3] * s3) * f;
    r.m[0][3] = (-m[2][1] * s5 + m[2][2] * s4 - m[2][3] * s3) * f;
    r.m[1][0] = (-m[1][0] * c5 + m[1][2] * c2 - m[1][3] * c1) * f;
    r.m[1][1] = (m[0][0] * c5 - m[0][2] * c2 + m[0][3] * c1) * f;
    r.m[1][2] = (-m[3][0] * s5 + m[3][2] * s2 - m[3][3] * s1) * f;
    r.m[1][3] = (m[2][0] * s5 - m[2][2] * s2 + m[2][3] * s1) * f;
    r.m[2][0] = (m[1][0] * c4 - m[1][1] * c2 + m[1][3] * c0) * f;
    r.m[2][1] = (-m[0][0] * c4 + m[0][1] * c2 - m[0][3] * c0) * f;
    r.m[2][2] = (m[3][0] * s4 - m[3][1] * s2 + m[3][3] * s0) * f;
    r.m[2][3] = (-m[2][0] * s4 + m[2][1] * s2 - m[2][3] * s0) * f;
    r.m[3][0] = (-m[1][0] * c3 + m[1][1] * c1 - m[1][2] * c0) * f;
    r.m[3][1] = (m[0][0] * c3 - m[0][1] * c1 + m[0][2] * c0) * f;
    r.m[3][2] = (-m[3][0] * s3 + m[3][1] * s1 - m[3][2] * s0) * f;
    r.m[3][3] = (m[2][0] * s3 - m[2][1] * s1 + m[2][2] * s0) * f;
    *out = r;
    return 0;
}

int MakePerspectiveFovMat44(MAT44* out, float fieldOfView, float nearZ, float farZ, float aspect)
{
    aspect = AutomaticAspect(aspect);
    float const s = std::sin(fieldOfView * 0.5f);
    float const c = std::cos(fieldOfView * 0.5f);
    // Equal depths would divide by zero in q, and an angle near 0 would do so in the cotangent.
    // Out stays untouched on failure. The angle is in radians and spans the view's height.
    if (std::fabs(farZ - nearZ) < NearFarEpsilon || std::fabs(s) < NearFarEpsilon) {
        return -1;
    }
    float const cot = c / s;
    // Maps nearZ to depth 0 and farZ to 1 after the division by w. With 1 and 101, q is 1.01: z =
    // 1 gives 1.01 - 1.01 = 0, and z = 101 gives 101 / 101 = 1.
    float const q = farZ / (farZ - nearZ);
    *out = Zero();
    out->m[0][0] = cot * aspect;
    out->m[1][1] = cot;
    out->m[2][2] = q;
    // Copies the view-space z into w, which makes distant things smaller once Direct3D divides by
    // it.
    out->m[2][3] = 1.0f;
    out->m[3][2] = -q * nearZ;
    return 0;
}

int MakeOrthoMat44(MAT44* out, float size, float nearZ, float farZ, float aspect)
{
    aspect = AutomaticAspect(aspect);
    // A visible height of 0 would put infinities into the projection.
    if (std::fabs(nearZ - farZ) < NearFarEpsilon || std::fabs(size) < NearFarEpsilon) {
        return -1;
    }
    *out = Zero();
    // Size is the visible height, and dividing by the aspect gives the width: 480 / 0.75 = 640,
    // hence a factor of 2 / 640.
    out->m[0][0] = 2.0f / (size / aspect);
    out->m[1][1] = 2.0f / size;
    // Depth is linear here and w stays 1. With nearZ 10 and farZ 110, z = 110 gives 1.1 - 0.1 = 1.
    out->m[2][2] = 1.0f / (farZ - nearZ);
    out->m[3][2] = nearZ / (nearZ - farZ);
    out->m[3][3] = 1.0f;
    return 0;
}

int MakeLookAtMat44(MAT44* out, VEC3 const& eye, VEC3 const& target, VEC3 const& up)
{
    VEC3 z;
    VEC3 x;
    VEC3 y;
    // Builds left-handed axes with z pointing from the eye to the target. Both cross products come
    // before the normalising because only their directions matter. The eye must differ from the
    // target and up must not be parallel to the view, or an axis has length 0 and cannot be
    // normalised.
    SubtractVec3(&z, target, eye);
    CrossVec3(&x, up, z);
    CrossVec3(&y, z, x);
    NormalizeVec3Into(&x, x);
    NormalizeVec3Into(&y, y);
    NormalizeVec3Into(&z, z);
    *out = MAT44{{{x.x, y.x, z.x, 0.0f},
                  {x.y, y.y, z.y, 0.0f},
                  {x.z, y.z, z.z, 0.0f},
                  {-DotVec3(x, eye), -DotVec3(y, eye), -DotVec3(z, eye), 1.0f}}};
    return 0;
}

int MakeViewportMat44(MAT44* out, float centreX, float centreY, float width, float height)
{
    *out = Zero();
    out->m[0][0] = width * 0.5f;
    // Negative because screen y grows downwards. With centre 320, 240 and size 640 × 480, the
    // point (-1, 1) lands on pixel (0, 0).
    out->m[1][1] = -height * 0.5f;
    out->m[2][2] = 1.0f;
    out->m[3][3] = 1.0f;
    out->m[3][0] = centreX;
    out->m[3][1] = centreY;
    return 0;
}

// ---------------------------------------------------------------- vectors

int TransformVec3(VEC3* out, VEC3 const& in, MAT44 const& m)
{
    *out = Transform(in, 1.0f, m);
    return 0;
}

int TransformVec3ByMat44(VEC3* out, VEC3 const& in, MAT44 const& m) { return TransformVec3(out, in, m); }

int TransformVec3ByMat44NoMove(VEC3* out, VEC3 const& in, MAT44 const& m)
{
    *out = Transform(in, 0.0f, m);
    return 0;
}

int TransformVec4(VEC3* outXyz, float* outW, VEC3 const& inXyz, float const* inW, MAT44 const& m)
{
    // The inputs are all read before outXyz is stored, and w before outW is, so a vector and its w
    // can be transformed in place.
    float const w = *inW;
    VEC3 const xyz = Transform(inXyz, w, m);
    *outW = inXyz.x * m.m[0][3] + inXyz.y * m.m[1][3] + inXyz.z * m.m[2][3] + w * m.m[3][3];
    *outXyz = xyz;
    return 0;
}

int SubtractVec3(VEC3* out, VEC3 const& a, VEC3 const& b)
{
    *out = VEC3{a.x - b.x, a.y - b.y, a.z - b.z};
    return 0;
}

int CrossVec3(VEC3* out, VEC3 const& a, VEC3 const& b)
{
    *out = VEC3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    return 0;
}

float DotVec3(VEC3 const& a, VEC3 const& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

int NormalizeVec3Into(VEC3* out, VEC3 const& in)
{
    // The input must have a length other than 0, since it is divided by without a test.
    float const length = std::sqrt(DotVec3(in, in));
    *out = VEC3{in.x / length, in.y / length, in.z / length};
    return 0;
}

VEC3 NormalizeVec3(float x, float y, float z)
{
    VEC3 out;
    NormalizeVec3Into(&out, VEC3{x, y, z});
    return out;
}

float LengthVec3(float x, float y, float z)
{
    float const squared = x * x + y * y + z * z;
    // Lengths below roughly 0.0003 count as exactly 0, so callers can compare the result with 0.
    return squared < 1e-7f ? 0.0f : std::sqrt(squared);
}

int MakeNormalizedPlane(PLANE* out, VEC3 const& point, VEC3 const& normal)
{
    // The fourth term makes the plane equation 0 at the given point. Point (0, 5, 0) with normal
    // (0, 2, 0) gives (0, 1, 0, -5), and a point at y = 7 then evaluates to 2, its signed
    // distance.
    VEC3 n;
    NormalizeVec3Into(&n, normal);
    *out = PLANE{n.x, n.y, n.z, -DotVec3(n, point)};
    return 0;
}

// ---------------------------------------------------------------- rectangles

int ClipRectToRect(platform::RECT* rect, platform::RECT const& clip)
{
    // An inverted rectangle is first collapsed to zero size at its left or top edge.
    if (rect->right < rect->left) {
        rect->right = rect->left;
    }
    if (rect->bottom < rect->top) {
        rect->bottom = rect->top;
    }
    auto clamp = [](auto& value, auto low, auto high) {
        if (value > high) {
            value = high;
        } else if (value < low) {
            value = low;
        }
    };
    // Each edge is clamped on its own, so a rectangle wholly outside becomes empty on the clip's
    // border: 700 to 800 against 0 to 640 ends as 640 to 640. The return value does not tell, so
    // callers must test for an empty result.
    clamp(rect->bottom, clip.top, clip.bottom);
    clamp(rect->top, clip.top, clip.bottom);
    clamp(rect->right, clip.left, clip.right);
    clamp(rect->left, clip.left, clip.right);
    return 0;
}

}  // namespace ovkit
