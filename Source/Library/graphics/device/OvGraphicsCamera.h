// The graphics core's camera, projection and lights as the rest of the core
// sees them: the light table, the device-side matrix pushes, the light mirror
// into shader constants, the 2D camera of a draw screen and rectangle clipping.
// The public operations are in Ovkit.h.
#pragma once

#include "Direct3D9/Direct3D9.h"
#include "OvGraphicsCore.h"
#include "OvGraphicsRecords.h"

namespace ovkit {

// The light table (LIGHT_TABLE, Lights) is in OvGraphicsRecords.h.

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
