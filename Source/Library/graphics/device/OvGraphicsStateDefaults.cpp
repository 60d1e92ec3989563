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

// Brings the device and the cache to a known common state along three roads. InitDeviceStates
// writes the start values, fills the cache to match and replays it; ReapplyDeviceStatesFull sends
// nearly the whole cache through the ordinary setters and ends in ReapplyAllDeviceStates, the
// shorter replay. Both replays raise Cache.force so that the setters write values the cache
// already holds. ApplyDefaultSamplerStates is a step of the shorter replay and resets some states
// to fixed values, so the setters that restore the cached ones must run after it.
DEVICE_STATE_CACHE& Cache = StateCache;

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
        // The third entry is filled only at device start. A replay leaves it 0, and the write loop
        // below stops after U and V in that case, so the 0 is never sent.
        int addresses[3] = {Cache.addressU[stage], Cache.addressV[stage], 0};
        if (start) {
            for (int part = 0; part < 3; ++part) {
                // A reference on purpose: an address of 0, which is no Direct3D address mode, is
                // replaced by clamp in the draw settings themselves. InitDeviceStates later copies
                // the same entries into the cache and so gets what the device got.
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
            switch (Cache.filterMode) {
            case 0:
                Cache.magFilter[stage] = Cache.minFilter[stage] = Cache.mipFilter[stage] = D3DTEXF_POINT;
                break;
            case 1:
                Cache.magFilter[stage] = Cache.minFilter[stage] = Cache.mipFilter[stage] = D3DTEXF_LINEAR;
                break;
            case 2:
                Cache.magFilter[stage] = Cache.minFilter[stage] = D3DTEXF_ANISOTROPIC;
                Cache.mipFilter[stage] = D3DTEXF_LINEAR;
                break;
            default:
                break;
            }
            DeviceSetSamplerState(static_cast<DWORD>(stage), D3DSAMP_MAGFILTER, static_cast<DWORD>(Cache.magFilter[stage]));
            DeviceSetSamplerState(static_cast<DWORD>(stage), D3DSAMP_MINFILTER, static_cast<DWORD>(Cache.minFilter[stage]));
            DeviceSetSamplerState(static_cast<DWORD>(stage), D3DSAMP_MIPFILTER, static_cast<DWORD>(Cache.mipFilter[stage]));
            // Only the cache is set, because 1 is the value Direct3D itself starts with.
            Cache.maxAnisotropy[stage] = 1;
        }
    } else {
        // Stages 2 and 3 do not get their own number here. The values are cached, so a later
        // ResetTexCoordIndices skips stages 0 and 1 and writes 2 and 3.
        int const indexes[4] = {0, 1, 1, 0};
        for (int stage = 0; stage < 4; ++stage) {
            DeviceSetTextureStageState(static_cast<DWORD>(stage), D3DTSS_TEXCOORDINDEX,
                                       static_cast<DWORD>(indexes[stage]));
            Cache.stages[stage].texCoordIndex = indexes[stage];
        }
        if (D3D9.tempRegister != 0) {
            for (int stage = 0; stage < 4; ++stage) {
                DeviceSetTextureStageState(static_cast<DWORD>(stage), D3DTSS_RESULTARG, D3DTA_CURRENT);
                Cache.stages[stage].resultArg = 0;
            }
        }
    }

    // The fog mode, colour, start and end are not part of ReapplyAllDeviceStates, so on a new
    // device they come from this table alone. They must agree with the values InitDeviceStates
    // puts in the cache, or the setters would skip a needed write.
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
    // This is how the lighting state comes back in ReapplyAllDeviceStates, which does not call its
    // setter. Culling is switched off on the device without touching the cache; the replay sends
    // the cached mode afterwards.
    RENDER_STATE_VALUE const reapplyStates[] = {
        {D3DRS_SHADEMODE, static_cast<DWORD>(Cache.shadeMode)},
        {D3DRS_LIGHTING, static_cast<DWORD>(Cache.lighting)},
        {D3DRS_CULLMODE, D3DCULL_NONE},
        {D3DRS_DITHERENABLE, FALSE_},
    };
    // The two tables have 12 and 4 entries and thus different types; the spans give both branches
    // of the choice one type.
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
    // Shaders are taken off the device only if the cache says one is bound. The words below are
    // cleared in either case, so that the next draw chooses shader, declaration and vertex format
    // afresh.
    if (Cache.vertexShader != nullptr) {
        DeviceSetVertexShader(static_cast<IDirect3DVertexShader9*>(nullptr));
    }
    Cache.vertexShader = nullptr;
    Cache.declaration = nullptr;
    if (Cache.pixelShader != nullptr) {
        DeviceSetPixelShader(static_cast<IDirect3DPixelShader9*>(nullptr));
    }
    Cache.pixelShader = nullptr;
    Cache.drawStateChanged = 1;
    Cache.fvf = 0;
    Cache.pixelShaderFromStageSetup = 0;
    Cache.userDeclarationIndex = 0;
    return 0;
}

int InitDeviceStates()
{
    if (IsDeviceCreated() == 0) {
        return -1;
    }
    // Comes first: it empties the batch, so no later flush can draw vertices queued for the device
    // before.
    ResetDrawRoadForDevice();
    // Has to run before the cache is filled below, since it reads the filter mode chosen last,
    // which is then replaced by 3, and completes the address settings that are copied further
    // down.
    WriteDefaultStates(DEFAULT_STATES::DEVICE_START);

    // Read back from the device, so that the cache starts with the material the device really has.
    DeviceGetMaterial(&Cache.material);

    ClearStageDescription();
    Cache.stagesInUse = 0;
    for (STAGE_SETUP& stage : Cache.stages) {
        stage = STAGE_SETUP{nullptr,         0, 0, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_DISABLE,
                            D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_DISABLE};
    }

    Cache.viewport = D3DVIEWPORT9{0, 0, static_cast<DWORD>(Screen.width), static_cast<DWORD>(Screen.height), 0.0f, 1.0f};
    for (int stage = 0; stage < CACHED_STAGE_COUNT; ++stage) {
        Cache.addressU[stage] = GraphicsBase.draw.samplerAddress[stage][0];
        Cache.addressV[stage] = GraphicsBase.draw.samplerAddress[stage][1];
        Cache.addressW[stage] = GraphicsBase.draw.samplerAddress[stage][2];
    }
    Cache.zEnable = 1;
    Cache.zWriteEnable = 0;
    Cache.zFunc = D3DCMP_LESSEQUAL;
    Cache.depthBias = 0;
    Cache.fillMode = D3DFILL_SOLID;
    Cache.cullMode = 0;
    Cache.shadeMode = 1;
    Cache.lighting = 1;
    Cache.specularEnable = 1;
    Cache.fogEnable = 0;
    Cache.fogMode = 0;
    Cache.fogColor = 0;
    Cache.fogStart = 0.0f;
    Cache.fogEnd = 1.0f;
    // Matches no real mode, so the first SetDeviceFilterMode with 0 to 2 is always carried out. If
    // the start was made with mode 0, choosing 0 again then changes just the mip filter, from
    // point to none.
    Cache.filterMode = 3;
    Cache.anisotropy = 1;
    Cache.blendMode = Cache.transparentByBlend = Cache.transparentByTest = 0;
    Cache.alphaChannelKey = Cache.diffuseAlphaKey = Cache.diffuseColorKey = Cache.optionKey = 0;
    // With -1 cached, the first SetDeviceAlphaTest with a mode of 0 or more counts as a change.
    Cache.alphaTestMode = -1;
    Cache.alphaTestReference = 0;
    Cache.blendGraphParam1[0] = -1;
    Cache.blendGraphKind = 0;
    Cache.drawTexture = nullptr;
    Cache.blendTexture = nullptr;
    Cache.stageSetupDirty = 1;
    Cache.textureChanged = 0;
    Cache.drawStateChanged = 1;
    // Must be cleared before the replay: the viewport setter ends an open scene, and a flag left
    // from the old device would end one that this device never began.
    D3D9.inScene = 0;
    // Stands before the replay because setting a render target in Direct3D 9 resets the viewport,
    // which the replay then writes.
    SelectBackBufferRenderTarget();

    ReapplyAllDeviceStates();

    // Opening the scene clears the record of the last preparation, so it has to come before
    // PrepareDrawState.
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
    Cache.force = 1;
    Cache.drawStateChanged = 1;
    SetDeviceFogEnable(Cache.fogEnable);
    SetDeviceViewport(Cache.viewport);
    SetDeviceScissorRect(Cache.scissor);
    SetDeviceDrawTexture(Cache.drawTexture);
    // Must precede the setters below: it turns culling off and writes default sampler and stage
    // values, over which the cached filter, stage setup and cull mode are then laid.
    ApplyDefaultSamplerStates();
    SetDeviceFilterMode(Cache.filterMode);
    ApplyDrawStageState(nullptr, 0, 1);
    SetDeviceZEnable(Cache.zEnable);
    SetDeviceZWriteEnable(Cache.zWriteEnable);
    SetDeviceZFunc(Cache.zFunc);
    SetDeviceDepthBias(Cache.depthBias);
    SetDeviceFillMode(Cache.fillMode);
    SetDeviceCullMode(Cache.cullMode);
    SetDeviceShadeMode(Cache.shadeMode);
    SetDeviceMaterial(Cache.material);
    SetDeviceSpecularEnable(Cache.specularEnable);
    SetDeviceDiffuseMaterialSource(Cache.diffuseMaterialSource);
    SetDeviceSpecularMaterialSource(Cache.specularMaterialSource);
    UploadShaderConstantDeviceCopy(&ShaderConstants);
    // The flag is simply lowered, not put back to its earlier value. A caller that raised it, such
    // as ReapplyDeviceStatesFull, must finish its own forced writes before calling this.
    Cache.force = 0;
    return 0;
}

int ReapplyDeviceStatesFull()
{
    if (IsDeviceCreated() == 0) {
        return -1;
    }
    DeviceSetRenderState(D3DRS_DITHERENABLE, FALSE_);
    Cache.drawTexture = nullptr;
    // Dropped before the first setter, because the key setters and several others flush even under
    // the force flag and would draw old vertices with half-restored states.
    DropPendingVertices();
    Cache.force = 1;
    Cache.drawStateChanged = 1;

    SetDeviceBlendMode(Cache.blendMode, Cache.transparentByBlend, Cache.transparentByTest);
    SetShaderAlphaChannelKey(Cache.alphaChannelKey);
    SetDeviceCullMode(Cache.cullMode);
    SetDeviceFilterMode(Cache.filterMode);
    SetDeviceShadeMode(Cache.shadeMode);
    SetDeviceMaxAnisotropy(Cache.anisotropy);
    SetDeviceCullMode(Cache.cullMode);
    for (int stage = 0; stage < CACHED_STAGE_COUNT; ++stage) {
        SetDeviceTextureAddressU(Cache.addressU[stage], stage);
        SetDeviceTextureAddressV(Cache.addressV[stage], stage);
        SetDeviceTextureAddressW(Cache.addressW[stage], stage);
    }
    for (int stage = 0; stage < CACHED_STAGE_COUNT; ++stage) {
        // Copied because the setter takes a reference and stores into this same cache entry; the
        // light further down is copied for the same reason.
        D3DMATRIX const matrix = Cache.textureTransform[stage];
        SetDeviceTextureTransform(stage, Cache.textureTransformEnable[stage], matrix);
    }
    SetDeviceFogEnable(Cache.fogEnable);
    SetDeviceFogMode(Cache.fogMode);
    SetDeviceFogColor(Cache.fogColor);
    SetDeviceFogRange(Cache.fogStart, Cache.fogEnd);
    SetDeviceFogDensity(Cache.fogDensity);
    SetDeviceZEnable(Cache.zEnable);
    SetDeviceZWriteEnable(Cache.zWriteEnable);
    SetDeviceZFunc(Cache.zFunc);
    SetDeviceDepthBias(Cache.depthBias);
    SetDeviceFillMode(Cache.fillMode);

    FlushVertexBatch();
    ReapplyDeviceTransforms();

    SetDeviceMaterial(Cache.material);
    SetDeviceSpecularEnable(Cache.specularEnable);
    SetDeviceDiffuseMaterialSource(Cache.diffuseMaterialSource);
    SetDeviceSpecularMaterialSource(Cache.specularMaterialSource);
    // Rounds instead of cutting off: a byte of 128 was cached as 128 / 255, and multiplied back it
    // may land just below 128, which a plain cast would turn into 127.
    auto channel = [](float value) { return static_cast<D3DCOLOR>(std::lround(value * 255.0f) & 0xFF); };
    SetDeviceAmbient(channel(Cache.ambient[3]) << 24 | channel(Cache.ambient[0]) << 16 | channel(Cache.ambient[1]) << 8 |
                     channel(Cache.ambient[2]));
    SetDeviceLighting(Cache.lighting);
    for (int index = 0; index < CACHED_LIGHT_COUNT; ++index) {
        // Direct3D light types start at 1, so a type of 0 marks an entry for which no light was
        // ever set.
        if (Cache.lights[index].Type != 0) {
            D3DLIGHT9 const light = Cache.lights[index];
            SetDeviceLight(light, index);
            SetDeviceLightEnable(index, Cache.lightEnabled[index]);
        }
    }

    platform::RECT const area = GraphicsBase.draw.drawArea;
    // Puts the draw area in place of the cached viewport and scissor. The setters cache it, so the
    // replay at the end sends the same area again.
    SetViewportRect(area.left, area.top, area.right, area.bottom);
    SetDeviceScissorRect(area);
    // Gives every stage its own number as index; the replay below then writes 0, 1, 1, 0 over the
    // first four, so the order of the two matters.
    ResetTexCoordIndices();

    ApplyDrawStageState(nullptr, 0, 1);
    ReapplyAllDeviceStates();
    Cache.force = 0;
    return 0;
}

}  // namespace ovkit
