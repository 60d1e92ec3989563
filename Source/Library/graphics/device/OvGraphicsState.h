// The device state cache: the last value written for every device state the
// engine uses, so that a request that changes nothing costs no device call and
// a real change first draws the pending vertex batch. It also holds the keys of
// the stage and shader choice, mirrors fog, lights and material into the shader
// constants, brackets drawing with BeginScene and EndScene and writes every
// state again after a device reset.
#pragma once

#include <cstdint>

#include "Direct3D9/Direct3D9.h"
#include "OvGraphicsRecords.h"

namespace ovkit {

// The cache's record (DEVICE_STATE_CACHE, StateCache) is in OvGraphicsRecords.h.

// Clears the shader words: after a new device nothing of the old one is bound.
void ClearCachedShaderWords();

// Keys.
int SetDeviceBlendMode(int blendMode, int transparentByBlend, int transparentByTest);
int SetShaderAlphaChannelKey(int key);
int SetDeviceAlphaTest(int mode, int reference);
int SetDiffuseAlphaKey(int key);
int SetDiffuseColorKey(int key);
// Keeps the diffuse colour key on while set, so that draws tinted white and
// draws tinted otherwise share one batch (white modulates to the same pixels).
void HoldDiffuseColorKey(int hold);
int SetDeviceOptionKey(int key);
int SetDeviceBlendGraphKind(int const* params, int kind);

// Textures.
int SetDeviceDrawTexture(platform::IDirect3DBaseTexture9* texture);
int SetDeviceBlendTexture(platform::IDirect3DBaseTexture9* texture, int width, int height);

// Render states.
int SetDeviceZEnable(int value);
int SetZEnable(int value);
int SetDeviceZWriteEnable(int value);
int SetDeviceZFunc(int value);
int SetDeviceDepthBias(int value);
int SetDeviceFillMode(int value);
int SetDeviceCullMode(int value);
int SetDeviceShadeMode(int value);
int SetDeviceLighting(int value);
int SetDeviceLightingState(int value);
int SetDeviceSpecularEnable(int value);
int SetDeviceDiffuseMaterialSource(int value);
int SetDeviceSpecularMaterialSource(int value);
int SetDeviceAmbient(platform::D3DCOLOR color);

// Samplers and stages.
int SetDeviceFilterMode(int mode);
int SetDeviceMaxAnisotropy(int count);
int SetDeviceTextureAddress(int mode, int stage);
int SetDeviceTextureAddressU(int mode, int stage);
int SetDeviceTextureAddressV(int mode, int stage);
int SetDeviceTextureAddressW(int mode, int stage);
int SetDeviceTextureTransform(int stage, int enable, platform::D3DMATRIX const& matrix);
int ResetTexCoordIndices();

// Fog.
int SetDeviceFogEnable(int value);
int SetDeviceFogMode(int mode);
int SetDeviceFogColor(platform::D3DCOLOR color);
int SetDeviceFogRange(float start, float end);
int SetDeviceFogDensity(float density);

// Lights and material.
int SetDeviceLight(platform::D3DLIGHT9 const& light, int index);
int SetDeviceLightEnable(int index, int enable);
int SetLightParams(int index, int enable, platform::D3DLIGHT9 const& light);
int SetDeviceMaterial(platform::D3DMATERIAL9 const& material);

// Viewport and scissor (both end an open scene).
int SetDeviceViewport(platform::D3DVIEWPORT9 const& viewport);
int SetViewportRect(int x1, int y1, int x2, int y2);
int SetDeviceScissorRect(platform::RECT const& rect);

// Scenes.
int BeginSceneIfNeeded();
int EndSceneIfBegun();

// Wholesale writes.
int ApplyDefaultSamplerStates();
int InitDeviceStates();
int ReapplyAllDeviceStates();
int ReapplyDeviceStatesFull();

// A user stage description applied at once (filter passes).
struct USER_STAGE_DESC;
int SetUserStageInfoNow(USER_STAGE_DESC const* description, int value, int resolveHandles);
// The main-thread request that only draws the pending batch.
int FlushBatchRequest(void* request);

// What the cache calls of the draw road and of the camera. The draw-state
// application, the vertex batch and the camera fill these in; until then they
// are stand-ins that do nothing.
int PrepareDrawState(void* texture, int drawFlags);
int ApplyDrawStageState(USER_STAGE_DESC const* description, int value, int resolveHandles);
int ClearStageDescription();
// The draw road's part of a new device: the three 2D vertex buffers prefilled
// (z 0, rhw 1, specular white), the batch empty with vertex type 1, the vertex
// diffuse colour white. The filters' shader slots are a step of their own
// (ResetFilterShaderSlots) that start-up runs right after InitDeviceStates.
int ResetDrawRoadForDevice();
// One point-list vertex at (0, 0, 0) queued after the first preparation.
int QueueStartPointVertex();
// Forgets the pending vertices without drawing them (the device is new).
int DropPendingVertices();
int SelectBackBufferRenderTarget();
int UpdateLightShaderConstants();
platform::D3DMATRIX const& GetViewMatrixForLights();
// World, view and projection written to the device again.
int ReapplyDeviceTransforms();

}  // namespace ovkit
