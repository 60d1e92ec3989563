// What the camera and the lights need of the device state cache and of the
// shader-constant set: the lighting and light setters, the draw-state flag, the
// engine's constant bank and the values the device holds. The cache and the
// constant set take these over when they are built.
#pragma once

#include "Direct3D9/Direct3D9.h"

namespace ovkit {

inline constexpr int SHADER_CONSTANT_VERTEX_FLOAT = 0;
inline constexpr int SHADER_CONSTANT_PIXEL_FLOAT = 3;

int SetDeviceLightingState(int value);
int SetLightParams(int index, int enable, platform::D3DLIGHT9 const& light);
int SetDeviceMaterial(platform::D3DMATERIAL9 const& material);
int SetDeviceAmbient(std::uint32_t color);
void RaiseDrawStateChanged();
// Float registers of the engine's own bank, written to the device at once.
int WriteEngineShaderConstants(int type, int start, float const* values, int count);

// What the device holds, as the cache keeps it.
platform::D3DLIGHT9 const& CachedDeviceLight(int index);
int CachedDeviceLightEnabled(int index);
int CachedHighestEnabledLight();
platform::D3DMATERIAL9 const& CachedDeviceMaterial();
float const* CachedAmbient();  // red, green, blue, alpha in 0-1

}  // namespace ovkit
