// The device's default states: the start values a new device gets, and the
// whole cache written again after a reset or a restore.
#include "OvGraphicsState.h"

#include <cmath>
#include <span>

#include "OvGraphics.h"
#include "OvGraphicsCore.h"
#include "OvGraphicsDevice.h"
#include "OvGraphicsShaderConstants.h"
#include "OvGraphicsStatePrivate.h"

namespace ovkit {

using namespace platform;

// ---------------------------------------------------------------- wholesale writes

namespace {

DEVICE_STATE_CACHE& C = StateCache;

// Whose defaults: a new device's start values (every stage's address from the
// draw settings, the filters of the mode chosen last, the start render states)
// or what every full write of the cache puts back first (the first four
// stages' cached addresses, their coordinate indexes and result arguments).
enum class DEFAULT_STATES { DEVICE_START, REAPPLY };

struct RENDER_STATE_VALUE {
    D3DRENDERSTATETYPE state;
    DWORD value;
};

// The one writer of the default sampler, stage and render states.
void WriteDefaultStates(DEFAULT_STATES which)
{
    bool const start = which == DEFAULT_STATES::DEVICE_START;

    int const addressStages = start ? CACHED_STAGE_COUNT : 4;
    for (int stage = 0; stage < addressStages; ++stage) {
        int addresses[3] = {C.addressU[stage], C.addressV[stage], 0};
        if (start) {
            for (int part = 0; part < 3; ++part) {
                int& address = GraphicsBase.draw.samplerAddress[stage][part];
                if (address == 0) {
                    address = D3DTADDRESS_CLAMP;
                }
                addresses[part] = address;
            }
        }
        D3DSAMPLERSTATETYPE const types[3] = {D3DSAMP_ADDRESSU, D3DSAMP_ADDRESSV, D3DSAMP_ADDRESSW};
        for (int part = 0; part < (start ? 3 : 2); ++part) {
            DeviceSetSamplerState(static_cast<DWORD>(stage), types[part], static_cast<DWORD>(addresses[part]));
        }
    }

    if (start) {
        // The filters' start values on the device come from the mode chosen last
        // (point before the first start-up); mode 3 keeps what is cached.
        for (int stage = 0; stage < CACHED_STAGE_COUNT; ++stage) {
            switch (C.filterMode) {
            case 0:
                C.magFilter[stage] = C.minFilter[stage] = C.mipFilter[stage] = D3DTEXF_POINT;
                break;
            case 1:
                C.magFilter[stage] = C.minFilter[stage] = C.mipFilter[stage] = D3DTEXF_LINEAR;
                break;
            case 2:
                C.magFilter[stage] = C.minFilter[stage] = D3DTEXF_ANISOTROPIC;
                C.mipFilter[stage] = D3DTEXF_LINEAR;
                break;
            default:
                break;
            }
            DeviceSetSamplerState(static_cast<DWORD>(stage), D3DSAMP_MAGFILTER, static_cast<DWORD>(C.magFilter[stage]));
            DeviceSetSamplerState(static_cast<DWORD>(stage), D3DSAMP_MINFILTER, static_cast<DWORD>(C.minFilter[stage]));
            DeviceSetSamplerState(static_cast<DWORD>(stage), D3DSAMP_MIPFILTER, static_cast<DWORD>(C.mipFilter[stage]));
            C.maxAnisotropy[stage] = 1;
        }
    } else {
        int const indexes[4] = {0, 1, 1, 0};
        for (int stage = 0; stage < 4; ++stage) {
            DeviceSetTextureStageState(static_cast<DWORD>(stage), D3DTSS_TEXCOORDINDEX,
                                       static_cast<DWORD>(indexes[stage]));
            C.stages[stage].texCoordIndex = indexes[stage];
        }
        if (D3D9.tempRegister != 0) {
            for (int stage = 0; stage < 4; ++stage) {
                DeviceSetTextureStageState(static_cast<DWORD>(stage), D3DTSS_RESULTARG, D3DTA_CURRENT);
                C.stages[stage].resultArg = 0;
            }
        }
    }

    RENDER_STATE_VALUE const startStates[] = {
        {D3DRS_CULLMODE, D3DCULL_NONE},
        {D3DRS_LIGHTING, TRUE_},
        {D3DRS_SHADEMODE, D3DSHADE_FLAT},
        {D3DRS_DITHERENABLE, FALSE_},
        {D3DRS_SPECULARENABLE, TRUE_},
        {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL},
        {D3DRS_NORMALIZENORMALS, TRUE_},
        {D3DRS_FOGENABLE, FALSE_},
        {D3DRS_FOGVERTEXMODE, D3DFOG_NONE},
        {D3DRS_FOGCOLOR, 0},
        {D3DRS_FOGSTART, FloatBits(0.0f)},
        {D3DRS_FOGEND, FloatBits(1.0f)},
    };
    RENDER_STATE_VALUE const reapplyStates[] = {
        {D3DRS_SHADEMODE, static_cast<DWORD>(C.shadeMode)},
        {D3DRS_LIGHTING, static_cast<DWORD>(C.lighting)},
        {D3DRS_CULLMODE, D3DCULL_NONE},
        {D3DRS_DITHERENABLE, FALSE_},
    };
    for (RENDER_STATE_VALUE const& entry : start ? std::span<RENDER_STATE_VALUE const>(startStates)
                                                 : std::span<RENDER_STATE_VALUE const>(reapplyStates)) {
        DeviceSetRenderState(entry.state, entry.value);
    }
}

}  // namespace

int ApplyDefaultSamplerStates()
{
    if (IsDeviceCreated() == 0) {
        return -1;
    }
    FlushUnlessForced();
    WriteDefaultStates(DEFAULT_STATES::REAPPLY);
    ConstantsF(SHADER_CONSTANT_VS_FLOAT, 0, {0.0f, 1.0f, 0.0f, 0.0f});
    ConstantsF(SHADER_CONSTANT_PS_FLOAT, 0, {0.0f, 0.5f, 1.0f, 2.0f});
    if (C.vertexShader != nullptr) {
        DeviceSetVertexShader(static_cast<IDirect3DVertexShader9*>(nullptr));
    }
    C.vertexShader = nullptr;
    C.declaration = nullptr;
    if (C.pixelShader != nullptr) {
        DeviceSetPixelShader(static_cast<IDirect3DPixelShader9*>(nullptr));
    }
    C.pixelShader = nullptr;
    C.drawStateChanged = 1;
    C.fvf = 0;
    C.pixelShaderFromStageSetup = 0;
    C.userDeclarationIndex = 0;
    return 0;
}

int InitDeviceStates()
{
    if (IsDeviceCreated() == 0) {
        return -1;
    }
    ResetDrawRoadForDevice();
    WriteDefaultStates(DEFAULT_STATES::DEVICE_START);

    DeviceGetMaterial(&C.material);

    ClearStageDescription();
    C.stagesInUse = 0;
    for (STAGE_SETUP& stage : C.stages) {
        stage = STAGE_SETUP{nullptr,         0, 0, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_DISABLE,
                            D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_DISABLE};
    }

    C.viewport = D3DVIEWPORT9{0, 0, static_cast<DWORD>(Screen.width), static_cast<DWORD>(Screen.height), 0.0f, 1.0f};
    for (int stage = 0; stage < CACHED_STAGE_COUNT; ++stage) {
        C.addressU[stage] = GraphicsBase.draw.samplerAddress[stage][0];
        C.addressV[stage] = GraphicsBase.draw.samplerAddress[stage][1];
        C.addressW[stage] = GraphicsBase.draw.samplerAddress[stage][2];
    }
    C.zEnable = 1;
    C.zWriteEnable = 0;
    C.zFunc = D3DCMP_LESSEQUAL;
    C.depthBias = 0;
    C.fillMode = D3DFILL_SOLID;
    C.cullMode = 0;
    C.shadeMode = 1;
    C.lighting = 1;
    C.specularEnable = 1;
    C.fogEnable = 0;
    C.fogMode = 0;
    C.fogColor = 0;
    C.fogStart = 0.0f;
    C.fogEnd = 1.0f;
    C.filterMode = 3;
    C.anisotropy = 1;
    C.blendMode = C.transparentByBlend = C.transparentByTest = 0;
    C.alphaChannelKey = C.diffuseAlphaKey = C.diffuseColorKey = C.optionKey = 0;
    C.alphaTestMode = -1;
    C.alphaTestReference = 0;
    C.blendGraphParam1[0] = -1;
    C.blendGraphKind = 0;
    C.drawTexture = nullptr;
    C.blendTexture = nullptr;
    C.stageSetupDirty = 1;
    C.textureChanged = 0;
    C.drawStateChanged = 1;
    D3D9.inScene = 0;
    SelectBackBufferRenderTarget();

    ReapplyAllDeviceStates();

    BeginSceneIfNeeded();
    PrepareDrawState(nullptr, 0);
    QueueStartPointVertex();
    return 0;
}

int ReapplyAllDeviceStates()
{
    if (IsDeviceCreated() == 0) {
        return 0;
    }
    C.force = 1;
    C.drawStateChanged = 1;
    SetDeviceFogEnable(C.fogEnable);
    SetDeviceViewport(C.viewport);
    SetDeviceScissorRect(C.scissor);
    SetDeviceDrawTexture(C.drawTexture);
    ApplyDefaultSamplerStates();
    SetDeviceFilterMode(C.filterMode);
    ApplyDrawStageState(nullptr, 0, 1);
    SetDeviceZEnable(C.zEnable);
    SetDeviceZWriteEnable(C.zWriteEnable);
    SetDeviceZFunc(C.zFunc);
    SetDeviceDepthBias(C.depthBias);
    SetDeviceFillMode(C.fillMode);
    SetDeviceCullMode(C.cullMode);
    SetDeviceShadeMode(C.shadeMode);
    SetDeviceMaterial(C.material);
    SetDeviceSpecularEnable(C.specularEnable);
    SetDeviceDiffuseMaterialSource(C.diffuseMaterialSource);
    SetDeviceSpecularMaterialSource(C.specularMaterialSource);
    UploadShaderConstantDeviceCopy(&ShaderConstants);
    C.force = 0;
    return 0;
}

int ReapplyDeviceStatesFull()
{
    if (IsDeviceCreated() == 0) {
        return -1;
    }
    DeviceSetRenderState(D3DRS_DITHERENABLE, FALSE_);
    C.drawTexture = nullptr;
    DropPendingVertices();
    C.force = 1;
    C.drawStateChanged = 1;

    SetDeviceBlendMode(C.blendMode, C.transparentByBlend, C.transparentByTest);
    SetShaderAlphaChannelKey(C.alphaChannelKey);
    SetDeviceCullMode(C.cullMode);
    SetDeviceFilterMode(C.filterMode);
    SetDeviceShadeMode(C.shadeMode);
    SetDeviceMaxAnisotropy(C.anisotropy);
    SetDeviceCullMode(C.cullMode);
    for (int stage = 0; stage < CACHED_STAGE_COUNT; ++stage) {
        SetDeviceTextureAddressU(C.addressU[stage], stage);
        SetDeviceTextureAddressV(C.addressV[stage], stage);
        SetDeviceTextureAddressW(C.addressW[stage], stage);
    }
    for (int stage = 0; stage < CACHED_STAGE_COUNT; ++stage) {
        D3DMATRIX const matrix = C.textureTransform[stage];
        SetDeviceTextureTransform(stage, C.textureTransformEnable[stage], matrix);
    }
    SetDeviceFogEnable(C.fogEnable);
    SetDeviceFogMode(C.fogMode);
    SetDeviceFogColor(C.fogColor);
    SetDeviceFogRange(C.fogStart, C.fogEnd);
    SetDeviceFogDensity(C.fogDensity);
    SetDeviceZEnable(C.zEnable);
    SetDeviceZWriteEnable(C.zWriteEnable);
    SetDeviceZFunc(C.zFunc);
    SetDeviceDepthBias(C.depthBias);
    SetDeviceFillMode(C.fillMode);

    FlushVertexBatch();
    ReapplyDeviceTransforms();

    SetDeviceMaterial(C.material);
    SetDeviceSpecularEnable(C.specularEnable);
    SetDeviceDiffuseMaterialSource(C.diffuseMaterialSource);
    SetDeviceSpecularMaterialSource(C.specularMaterialSource);
    auto channel = [](float value) { return static_cast<D3DCOLOR>(std::lround(value * 255.0f) & 0xFF); };
    SetDeviceAmbient(channel(C.ambient[3]) << 24 | channel(C.ambient[0]) << 16 | channel(C.ambient[1]) << 8 |
                     channel(C.ambient[2]));
    SetDeviceLighting(C.lighting);
    for (int index = 0; index < CACHED_LIGHT_COUNT; ++index) {
        if (C.lights[index].Type != 0) {
            D3DLIGHT9 const light = C.lights[index];
            SetDeviceLight(light, index);
            SetDeviceLightEnable(index, C.lightEnabled[index]);
        }
    }

    platform::RECT const area = GraphicsBase.draw.drawArea;
    SetViewportRect(area.left, area.top, area.right, area.bottom);
    SetDeviceScissorRect(area);
    ResetTexCoordIndices();

    ApplyDrawStageState(nullptr, 0, 1);
    ReapplyAllDeviceStates();
    C.force = 0;
    return 0;
}

}  // namespace ovkit
