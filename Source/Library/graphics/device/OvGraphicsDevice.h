// The Direct3D side of the graphics core: the one record that owns every
// Direct3D and DirectDraw object, device creation, start and end of the layer,
// presenting and the vertical-blank pacing. Only OvGraphicsDevice.cpp calls the
// interfaces; every other file goes through the wrappers declared here.
#pragma once

#include <cstdint>
#include <utility>

#include "Direct3D9/Direct3D9.h"
#include "OvGraphicsCore.h"
#include "OvGraphicsRecords.h"

namespace ovkit {

// The device's record (D3D9_DEVICE_STATE, D3D9) is in OvGraphicsRecords.h.

// Objects and library.
int LoadDirect3DLibrary();
int FreeDirect3DLibrary();
int CreateDirectDrawObject();
int ReleaseDirectDrawObject();
platform::IDirectDraw7* GetDirectDrawObjectRaw();
int CreateDirect3DObject();
int ReleaseDirect3DObject();
int IsDirect3DObjectCreated();
int IsDirect3D9ExCreated();
int CreateDirect3DDevice();
int ReleaseDevice();
int ChooseMultiSampleQuality(platform::D3DFORMAT format, int* sampleType, unsigned* quality, int noReduce);
int StartDirect3D();
int EndDirect3D();
int ChangeDisplayModeSetting();
// Full screen through the 320 x 240 emulation on Vista and later: the mode is
// changed before the device is made.
bool EmulationFullScreenOnVista();
int ApplyDeviceDialogBoxMode(int flag);

// Device set-up seams: the device with its fallbacks, the Z buffer, the fixed
// shaders. Only what start-up needs of them is built here.
int SetupDeviceFormats();
int CreateZBuffer();
int CreateSubBackBuffer();
int GetUsableShaderModel();
int CreateFixedShaders();
int ReleaseFixedShaders();
int CreateVertexDeclarations();
int ReleaseVertexDeclarations();
int CreateMaxBrightnessVolumeTexture();
// The lookup texture's texels: texel (x, y, z) is the brightest colour of the hue of (2x, 2y, 2z).
int FillMaxBrightnessBox(platform::D3DLOCKED_BOX const& box, unsigned edge);
int ComputeMaxBrightnessRGB(int red, int green, int blue, std::uint8_t* outRed, std::uint8_t* outGreen,
                            std::uint8_t* outBlue);

// Presenting and the pacing.
int PresentBackBuffer();
int WaitForNextVBlankTime();
int MeasureVBlankInterval();
int StartRefreshTimer(int flag);
void RefreshTimerProc(platform::HWND window, platform::UINT message, platform::UINT_PTR id, platform::DWORD time);
// The output rectangle of the window for the current settings.
platform::RECT GetPresentOutputRect();

// The one release of any Direct3D object; clears the caller's field.
template <typename T>
void ReleaseInterface(T*& object)
{
    if (object != nullptr) {
        object->Release();
        object = nullptr;
    }
}

// Thin wrappers, one per Direct3D method: the method's arguments in its order,
// its HRESULT unchanged. Callers test IsDeviceCreated first. Each use below
// names the function it defines first, so that a search finds it.
#define OV_D3D_WRAPPER(name, object, method)                              \
    template <typename... A>                                              \
    inline platform::HRESULT name(A&&... args)                            \
    {                                                                     \
        return (object)->method(std::forward<A>(args)...);                \
    }
#define OV_RESOURCE_WRAPPER(name, method)                                 \
    template <typename O, typename... A>                                  \
    inline platform::HRESULT name(O* object, A&&... args)                 \
    {                                                                     \
        return object->method(std::forward<A>(args)...);                  \
    }

OV_D3D_WRAPPER(Direct3DGetAdapterIdentifier, D3D9.direct3D, GetAdapterIdentifier)
OV_D3D_WRAPPER(Direct3DCheckDeviceFormat, D3D9.direct3D, CheckDeviceFormat)
OV_D3D_WRAPPER(Direct3DCheckDepthStencilMatch, D3D9.direct3D, CheckDepthStencilMatch)
OV_D3D_WRAPPER(Direct3DGetDeviceCaps, D3D9.direct3D, GetDeviceCaps)
OV_D3D_WRAPPER(DeviceSetDialogBoxMode, D3D9.device, SetDialogBoxMode)
OV_D3D_WRAPPER(DeviceGetDeviceCaps, D3D9.device, GetDeviceCaps)
OV_D3D_WRAPPER(DeviceGetBackBuffer, D3D9.device, GetBackBuffer)
OV_D3D_WRAPPER(DeviceCreateTexture, D3D9.device, CreateTexture)
OV_D3D_WRAPPER(DeviceCreateVolumeTexture, D3D9.device, CreateVolumeTexture)
OV_D3D_WRAPPER(DeviceCreateCubeTexture, D3D9.device, CreateCubeTexture)
OV_D3D_WRAPPER(DeviceCreateVertexBuffer, D3D9.device, CreateVertexBuffer)
OV_D3D_WRAPPER(DeviceCreateIndexBuffer, D3D9.device, CreateIndexBuffer)
OV_D3D_WRAPPER(DeviceCreateRenderTarget, D3D9.device, CreateRenderTarget)
OV_D3D_WRAPPER(DeviceCreateDepthStencilSurface, D3D9.device, CreateDepthStencilSurface)
OV_D3D_WRAPPER(DeviceUpdateSurface, D3D9.device, UpdateSurface)
OV_D3D_WRAPPER(DeviceUpdateTexture, D3D9.device, UpdateTexture)
OV_D3D_WRAPPER(DeviceGetRenderTargetData, D3D9.device, GetRenderTargetData)
OV_D3D_WRAPPER(DeviceStretchRect, D3D9.device, StretchRect)
OV_D3D_WRAPPER(DeviceColorFill, D3D9.device, ColorFill)
OV_D3D_WRAPPER(DeviceCreateOffscreenPlainSurface, D3D9.device, CreateOffscreenPlainSurface)
OV_D3D_WRAPPER(DeviceSetRenderTarget, D3D9.device, SetRenderTarget)
OV_D3D_WRAPPER(DeviceSetDepthStencilSurface, D3D9.device, SetDepthStencilSurface)
OV_D3D_WRAPPER(DeviceGetDepthStencilSurface, D3D9.device, GetDepthStencilSurface)
OV_D3D_WRAPPER(DeviceBeginScene, D3D9.device, BeginScene)
OV_D3D_WRAPPER(DeviceEndScene, D3D9.device, EndScene)
OV_D3D_WRAPPER(DeviceClear, D3D9.device, Clear)
OV_D3D_WRAPPER(DeviceSetTransform, D3D9.device, SetTransform)
OV_D3D_WRAPPER(DeviceSetViewport, D3D9.device, SetViewport)
OV_D3D_WRAPPER(DeviceSetMaterial, D3D9.device, SetMaterial)
OV_D3D_WRAPPER(DeviceGetMaterial, D3D9.device, GetMaterial)
OV_D3D_WRAPPER(DeviceSetLight, D3D9.device, SetLight)
OV_D3D_WRAPPER(DeviceLightEnable, D3D9.device, LightEnable)
OV_D3D_WRAPPER(DeviceSetRenderState, D3D9.device, SetRenderState)
OV_D3D_WRAPPER(DeviceSetTexture, D3D9.device, SetTexture)
OV_D3D_WRAPPER(DeviceSetTextureStageState, D3D9.device, SetTextureStageState)
OV_D3D_WRAPPER(DeviceSetSamplerState, D3D9.device, SetSamplerState)
OV_D3D_WRAPPER(DeviceSetScissorRect, D3D9.device, SetScissorRect)
OV_D3D_WRAPPER(DeviceDrawPrimitiveUP, D3D9.device, DrawPrimitiveUP)
OV_D3D_WRAPPER(DeviceDrawIndexedPrimitiveUP, D3D9.device, DrawIndexedPrimitiveUP)
OV_D3D_WRAPPER(DeviceCreateVertexDeclaration, D3D9.device, CreateVertexDeclaration)
OV_D3D_WRAPPER(DeviceSetVertexDeclaration, D3D9.device, SetVertexDeclaration)
OV_D3D_WRAPPER(DeviceSetFVF, D3D9.device, SetFVF)
OV_D3D_WRAPPER(DeviceCreateVertexShader, D3D9.device, CreateVertexShader)
OV_D3D_WRAPPER(DeviceSetVertexShader, D3D9.device, SetVertexShader)
OV_D3D_WRAPPER(DeviceSetVertexShaderConstantF, D3D9.device, SetVertexShaderConstantF)
OV_D3D_WRAPPER(DeviceSetVertexShaderConstantI, D3D9.device, SetVertexShaderConstantI)
OV_D3D_WRAPPER(DeviceSetVertexShaderConstantB, D3D9.device, SetVertexShaderConstantB)
OV_D3D_WRAPPER(DeviceCreatePixelShader, D3D9.device, CreatePixelShader)
OV_D3D_WRAPPER(DeviceSetPixelShader, D3D9.device, SetPixelShader)
OV_D3D_WRAPPER(DeviceSetPixelShaderConstantF, D3D9.device, SetPixelShaderConstantF)
OV_D3D_WRAPPER(DeviceSetPixelShaderConstantI, D3D9.device, SetPixelShaderConstantI)
OV_D3D_WRAPPER(DeviceSetPixelShaderConstantB, D3D9.device, SetPixelShaderConstantB)
OV_RESOURCE_WRAPPER(TextureGetSurfaceLevel, GetSurfaceLevel)
OV_RESOURCE_WRAPPER(TextureLockRect, LockRect)
OV_RESOURCE_WRAPPER(TextureUnlockRect, UnlockRect)
OV_RESOURCE_WRAPPER(CubeTextureGetCubeMapSurface, GetCubeMapSurface)
OV_RESOURCE_WRAPPER(CubeTextureLockRect, LockRect)
OV_RESOURCE_WRAPPER(CubeTextureUnlockRect, UnlockRect)
OV_RESOURCE_WRAPPER(SurfaceGetDesc, GetDesc)
OV_RESOURCE_WRAPPER(SurfaceLockRect, LockRect)
OV_RESOURCE_WRAPPER(SurfaceUnlockRect, UnlockRect)
OV_RESOURCE_WRAPPER(VolumeTextureLockBox, LockBox)
OV_RESOURCE_WRAPPER(VolumeTextureUnlockBox, UnlockBox)
OV_RESOURCE_WRAPPER(BufferLock, Lock)
OV_RESOURCE_WRAPPER(BufferUnlock, Unlock)

#undef OV_D3D_WRAPPER
#undef OV_RESOURCE_WRAPPER

}  // namespace ovkit
