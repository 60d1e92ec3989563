// Test side of the Direct3D 9 stand-in's draw pipeline: counters that tests
// and benchmarks read to see how much work a frame made.
#pragma once

#include "Direct3D9/Direct3D9.h"

namespace platform {

struct Direct3D9DrawCounters {
    long long draws = 0;          // draw calls that reached OpenGL
    long long programs = 0;       // GL programs made (one per distinct fixed-function state)
    long long programBinds = 0;   // program switches
    long long stateChanges = 0;   // groups of GL state applied (targets, blending, raster, viewport, textures, layout)
    long long uploadedBytes = 0;  // vertex and index bytes sent to OpenGL
};

// Counters of a device since it was made or since the last reset (zero for
// anything that is not one of this layer's devices).
Direct3D9DrawCounters TestDirect3D9DrawCounters(IDirect3DDevice9* device);
void TestResetDirect3D9DrawCounters(IDirect3DDevice9* device);

// True when the device draws with a context on its window (frames reach the
// window without a read-back); false on EGL without a display.
bool TestDirect3D9PresentsOnWindow(IDirect3DDevice9* device);

}  // namespace platform
