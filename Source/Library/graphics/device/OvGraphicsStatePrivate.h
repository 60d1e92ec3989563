// The state cache's helpers that the setters and the default-state writers
// (OvGraphicsStateDefaults.cpp) share.
#pragma once

#include <initializer_list>

#include "Direct3D9/Direct3D9.h"

namespace ovkit {

// A plain setter's flush: only for a real change made without the force flag.
void FlushUnlessForced();
platform::DWORD FloatBits(float value);
void ConstantsF(int type, int start, std::initializer_list<float> values);

}  // namespace ovkit
