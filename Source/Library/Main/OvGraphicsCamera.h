// The graphics core's camera, projection and lights as the rest of the core
// sees them: the light table, the device-side matrix pushes, the light mirror
// into shader constants, the 2D camera of a draw screen and rectangle clipping.
// The public operations are in Ovkit.h.
#pragma once

#include "Direct3D9/Direct3D9.h"
#include "OvGraphicsCore.h"

namespace ovkit {

inline constexpr int LIGHT_SLOT_COUNT = 4096;
inline constexpr int DEVICE_LIGHT_MAP_SIZE = 256;
// Lights whose values the fixed-function replacement shaders read.
inline constexpr int SHADER_LIGHT_COUNT = 4;

struct LIGHT_RECORD {
    int checkValue;
    int handle;
    platform::D3DLIGHT9 light;
    int deviceIndex;  // -1: not on the device
    int enabled;
    int changed;
};

// The lights and the material; kept across the settings reset except for the
// material.
struct LIGHT_TABLE {
    int lightingOff;
    int materialChanged;
    platform::D3DMATERIAL9 material;
    LIGHT_RECORD* slots[LIGHT_SLOT_COUNT];
    int count;
    int slotLimit;  // one more than the highest used slot
    int nextCheck;
    int deviceCount;
    int deviceHighest;  // -1: none
    int deviceMap[DEVICE_LIGHT_MAP_SIZE];  // device index -> light slot
    int changed;
    int force;
    int defaultLight;
};

extern LIGHT_TABLE Lights;

// The matrix screen's height ÷ width, 0.75 while either is unknown.
float MatrixScreenAspect();

// Clips rect in place to clip: the intersection, or an empty rectangle on the
// clip's edge when they do not meet.
int ClipRectToRect(platform::RECT* rect, platform::RECT const& clip);

// Device-side pushes: the transform and its transposed shader constants.
int SetDeviceWorldMatrix(MAT44 const& m);
int SetDeviceViewMatrix(MAT44 const& m);
int SetDeviceProjectionMatrix(MAT44 const& m);
int UpdateLightShaderConstants();

int RebuildProjectionMat44();
int RestoreCameraState(MAT44 const& m);
int CreateLightRecord();
int UpdateLightsOnDevice();

// The draw-area viewport and its inverse for the area given (the draw-area
// setter calls it); pushes the projection again.
int SetDrawAreaViewport(platform::RECT const& area);
// The 2D camera that maps a draw screen of the stored size one-to-one.
int ResetDrawScreenCamera();

int GetDrawAreaRect(platform::RECT* out);
int GetDrawModeFilter();
int GetDrawScreenHandle();

}  // namespace ovkit
