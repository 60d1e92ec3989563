// Until the device state cache and the shader-constant set are built: the
// setters write straight to the device and keep what they wrote.
#include "OvGraphicsCacheSeams.h"

#include "OvGraphicsCamera.h"
#include "OvGraphicsDevice.h"

namespace ovkit {

using namespace platform;

namespace {

// The last values handed to the setters below. A highestEnabled of 0 can mean that light 0 is on
// or that none is, so enabled[0] has to be read as well.
struct DEVICE_LIGHTING_COPY {
    D3DLIGHT9 lights[DEVICE_LIGHT_MAP_SIZE];
    int enabled[DEVICE_LIGHT_MAP_SIZE];
    int highestEnabled;
    D3DMATERIAL9 material;
    float ambient[4];
};

DEVICE_LIGHTING_COPY Copy{};

}  // namespace

// Without a device there is nothing to set and the call counts as a success; -1 comes only from a
// device that refuses the state.
int SetDeviceLightingState(int value)
{
    if (IsDeviceCreated() == 0) {
        return 0;
    }
    return FAILED(DeviceSetRenderState(D3DRS_LIGHTING, static_cast<DWORD>(value))) ? -1 : 0;
}

int SetLightParams(int index, int enable, D3DLIGHT9 const& light)
{
    if (IsDeviceCreated() == 0) {
        return 0;
    }
    if (index >= 0 && index < DEVICE_LIGHT_MAP_SIZE) {
        // Only an enable of exactly 1 stores the description and sends it; other values just
        // change the switch and leave the earlier description in place.
        if (enable == 1) {
            Copy.lights[index] = light;
        }
        Copy.enabled[index] = enable;
        if (enable != 0 && index > Copy.highestEnabled) {
            Copy.highestEnabled = index;
        } else if (enable == 0 && index == Copy.highestEnabled) {
            // The walk relies on the switch having been stored above. With lights 0, 3 and 5 on,
            // turning 5 off steps past 4 and stops at 3; it never goes below 0.
            while (Copy.highestEnabled > 0 && Copy.enabled[Copy.highestEnabled] == 0) {
                --Copy.highestEnabled;
            }
        }
    }
    if (enable == 1) {
        DeviceSetLight(static_cast<DWORD>(index), &light);
    }
    // Runs after the copy is updated, so the Cached functions already give the new values during
    // this call.
    UpdateLightShaderConstants();
    DeviceLightEnable(static_cast<DWORD>(index), enable);
    return 0;
}

int SetDeviceMaterial(D3DMATERIAL9 const& material)
{
    if (IsDeviceCreated() == 0) {
        return 0;
    }
    Copy.material = material;
    UpdateLightShaderConstants();
    return FAILED(DeviceSetMaterial(&material)) ? -1 : 0;
}

int SetDeviceAmbient(std::uint32_t color)
{
    if (IsDeviceCreated() == 0) {
        return 0;
    }
    // Red, green, blue, alpha from the word's A, R, G, B bytes.
    constexpr int shifts[4] = {16, 8, 0, 24};
    // For 0xFF804020 the copy becomes about 0.502, 0.251, 0.125 and 1.0, while the device receives
    // the packed word unchanged.
    for (int i = 0; i < 4; ++i) {
        Copy.ambient[i] = static_cast<float>((color >> shifts[i]) & 0xFFu) / 255.0f;
    }
    UpdateLightShaderConstants();
    return FAILED(DeviceSetRenderState(D3DRS_AMBIENT, color)) ? -1 : 0;
}

void RaiseDrawStateChanged() {}

int WriteEngineShaderConstants(int type, int start, float const* values, int count)
{
    if (IsDeviceCreated() == 0) {
        return 0;
    }
    // Start and count are in registers of four floats, so a count of 2 reads eight values. Other
    // types write nothing and still return 0.
    if (type == SHADER_CONSTANT_VERTEX_FLOAT) {
        DeviceSetVertexShaderConstantF(static_cast<UINT>(start), values, static_cast<UINT>(count));
    } else if (type == SHADER_CONSTANT_PIXEL_FLOAT) {
        DeviceSetPixelShaderConstantF(static_cast<UINT>(start), values, static_cast<UINT>(count));
    }
    return 0;
}

// The index is not checked and must be 0 to 255. The reference points into the copy, so a later
// SetLightParams changes what it shows.
D3DLIGHT9 const& CachedDeviceLight(int index) { return Copy.lights[index]; }
int CachedDeviceLightEnabled(int index) { return Copy.enabled[index]; }
int CachedHighestEnabledLight() { return Copy.highestEnabled; }
D3DMATERIAL9 const& CachedDeviceMaterial() { return Copy.material; }
float const* CachedAmbient() { return Copy.ambient; }

}  // namespace ovkit
