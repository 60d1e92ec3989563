// The device state cache: the last value written for every device state the
// engine uses, so that a request that changes nothing costs no device call and
// a real change first draws the pending vertex batch. It also holds the keys of
// the stage and shader choice, mirrors fog, lights and material into the shader
// constants, brackets drawing with BeginScene and EndScene and writes every
// state again after a device reset.
#pragma once

#include <cstdint>

#include "Direct3D9/Direct3D9.h"

namespace ovkit {

inline constexpr int CACHED_STAGE_COUNT = 8;
inline constexpr int CACHED_LIGHT_COUNT = 256;

// One texture stage as the stage set-up left it. The draw-state application
// owns the record; the cache also writes the coordinate index and result argument.
struct STAGE_SETUP {
    platform::IDirect3DBaseTexture9* texture;
    int texCoordIndex;
    int resultArg;
    int alphaArg1;
    int alphaArg2;
    int alphaOp;
    int colorArg1;
    int colorArg2;
    int colorOp;
};

struct DEVICE_STATE_CACHE {
    // Control flags.
    int force;             // every setter writes even an equal value
    int drawStateChanged;  // the next draw runs the draw preparation
    int stageSetupDirty;   // the next preparation runs the stage set-up
    int textureChanged;
    void* lastPreparedTexture;  // these three are cleared whenever a scene begins
    int lastPreparedFlags;
    int perSceneWord;

    // Keys of the stage and shader choice.
    int blendMode;
    int transparentByBlend;  // flag B
    int transparentByTest;   // flag A
    int alphaTestMode;
    int alphaTestReference;
    int alphaChannelKey;
    int diffuseAlphaKey;
    int diffuseColorKey;
    int heldColorKey;  // set: the colour key stays on even under a white tint
    int optionKey;
    int blendGraphKind;
    int blendGraphParam0;     // kind 0
    int blendGraphParam1[2];  // kind 1

    // Textures.
    platform::IDirect3DBaseTexture9* drawTexture;
    platform::IDirect3DBaseTexture9* blendTexture;
    float blendTextureWidth;
    float blendTextureHeight;
    float blendTextureInvWidth;
    float blendTextureInvHeight;

    // Render states, in engine values.
    int zEnable;  // only 1 means on
    int zWriteEnable;
    int zFunc;
    int depthBias;
    int fillMode;
    int cullMode;  // 0 none, 2 clockwise, other counter-clockwise
    int shadeMode;
    int lighting;
    int specularEnable;
    int diffuseMaterialSource;   // 0 or 1; 255 after a new device (no setting has it)
    int specularMaterialSource;
    int fogEnable;
    int fogMode;
    platform::D3DCOLOR fogColor;
    float fogStart;
    float fogEnd;
    float fogDensity;
    float ambient[4];  // red, green, blue, alpha in 0.0-1.0

    // Sampler states.
    int addressU[CACHED_STAGE_COUNT];
    int addressV[CACHED_STAGE_COUNT];
    int addressW[CACHED_STAGE_COUNT];
    int magFilter[CACHED_STAGE_COUNT];
    int minFilter[CACHED_STAGE_COUNT];
    int mipFilter[CACHED_STAGE_COUNT];
    int maxAnisotropy[CACHED_STAGE_COUNT];
    int filterMode;  // 0, 1, 2; 3 none chosen yet
    int anisotropy;

    // Texture stages.
    int stagesInUse;
    STAGE_SETUP stages[CACHED_STAGE_COUNT];
    int textureTransformEnable[CACHED_STAGE_COUNT];
    platform::D3DMATRIX textureTransform[CACHED_STAGE_COUNT];
    int textureTransformPending;  // apply the draw settings' transform at the next preparation

    // Lights and material.
    platform::D3DLIGHT9 lights[CACHED_LIGHT_COUNT];
    int lightEnabled[CACHED_LIGHT_COUNT];
    int highestEnabledLight;
    platform::D3DMATERIAL9 material;

    platform::D3DVIEWPORT9 viewport;
    platform::RECT scissor;

    // Shaders and vertex format.
    platform::IDirect3DVertexShader9* vertexShader;
    platform::IDirect3DPixelShader9* pixelShader;
    platform::IDirect3DVertexDeclaration9* declaration;
    platform::DWORD fvf;
    int pixelShaderFromStageSetup;  // the stage set-up bound the pixel shader
    int userDeclarationIndex;
};

extern DEVICE_STATE_CACHE StateCache;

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
