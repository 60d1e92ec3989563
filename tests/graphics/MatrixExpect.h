// Matrices the camera and matrix tests build and compare.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Ovkit.h"

namespace vun2test {

inline ovkit::MAT44 Identity()
{
    ovkit::MAT44 m;
    ovkit::MakeIdentityMat44(&m);
    return m;
}

inline ovkit::MAT44 Translation(float x, float y, float z)
{
    ovkit::MAT44 m = Identity();
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

// Element by element, within tolerance × the wanted value's size (at least 1).
inline void ExpectMatrixNear(ovkit::MAT44 const& got, ovkit::MAT44 const& wanted, float tolerance = 1e-4f)
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(got.m[r][c], wanted.m[r][c], tolerance * std::max(1.0f, std::fabs(wanted.m[r][c])))
                << "m[" << r << "][" << c << "]";
        }
    }
}

}  // namespace vun2test
