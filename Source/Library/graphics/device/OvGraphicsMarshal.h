// Device calls that an asynchronous-load job may need. With async 0 each calls
// its Direct3D wrapper at once; with async set it hands the call to the main
// thread and waits there for the result. Each returns the method's HRESULT,
// except the buffer creators: 0, or -1 on failure and without a device.
#pragma once

#include "Direct3D9/Direct3D9.h"
#include "Ovkit.h"

namespace ovkit {

// Runs function(argument) here, or with async set on the main thread.
int CallOnMainThread(int (*function)(void* argument), void* argument, int async);
// A handle deleted on the main thread: the delete callbacks release device
// objects and flush. The caller must hold no pending load on it, or the main
// thread would wait for the caller.
int DeleteHandleMarshalled(RESOURCE_HANDLE handle, int async);

// Taking the base interface lets one function release textures, surfaces, buffers and shaders
// alike. The caller's own pointer is left as it was, so fields are better released through the
// template below, which also keeps null from getting here.
int ReleaseObjectMarshalled(platform::IUnknown* object, int async);
// Releases the object and clears the caller's field.
template <typename T>
int ReleaseInterfaceMarshalled(T*& object, int async)
{
    // The field is emptied before the release, which with async set can wait for the main thread,
    // so whatever reads the field meanwhile finds null and not an object on its way out. A null
    // field returns 0 without a trip to the main thread, which makes a second call on the same
    // field harmless.
    platform::IUnknown* released = object;
    object = nullptr;
    return released != nullptr ? ReleaseObjectMarshalled(released, async) : 0;
}

// Direct3D 9 places render targets in the default pool, so they have to be released before the
// device can be reset. The caller owns the reference returned in surface.
platform::HRESULT CreateRenderTargetMarshalled(platform::UINT width, platform::UINT height, platform::D3DFORMAT format,
                                               platform::D3DMULTISAMPLE_TYPE multiSample, platform::DWORD quality,
                                               platform::BOOL lockable, platform::IDirect3DSurface9** surface,
                                               platform::HANDLE* shared, int async);
// A true discard lets Direct3D drop the depth contents after a present or when another depth
// surface is set. The surface must be at least as large as the render target it is used with and
// have the same multisample type.
platform::HRESULT CreateDepthStencilSurfaceMarshalled(platform::UINT width, platform::UINT height,
                                                      platform::D3DFORMAT format,
                                                      platform::D3DMULTISAMPLE_TYPE multiSample,
                                                      platform::DWORD quality, platform::BOOL discard,
                                                      platform::IDirect3DSurface9** surface, platform::HANDLE* shared,
                                                      int async);
// A levels value of 0 asks for the full mip chain down to 1 × 1, so a 256 × 256 texture gets 9
// levels. A default-pool texture can be locked only if its usage includes the dynamic flag.
platform::HRESULT CreateTextureMarshalled(platform::UINT width, platform::UINT height, platform::UINT levels,
                                          platform::DWORD usage, platform::D3DFORMAT format, platform::D3DPOOL pool,
                                          platform::IDirect3DTexture9** texture, platform::HANDLE* shared, int async);
// One edge length is enough because the six faces are square and equal in size.
platform::HRESULT CreateCubeTextureMarshalled(platform::UINT edge, platform::UINT levels, platform::DWORD usage,
                                              platform::D3DFORMAT format, platform::D3DPOOL pool,
                                              platform::IDirect3DCubeTexture9** texture, platform::HANDLE* shared,
                                              int async);
// A null rect fills the whole surface. The colour is given as ARGB whatever the surface's format,
// and the surface must lie in the default pool.
platform::HRESULT ColorFillMarshalled(platform::IDirect3DSurface9* surface, platform::RECT const* rect,
                                      platform::D3DCOLOR color, int async);
// In the system-memory pool such a surface can be locked and can serve as the source of
// UpdateSurfaceMarshalled.
platform::HRESULT CreateOffscreenPlainSurfaceMarshalled(platform::UINT width, platform::UINT height,
                                                        platform::D3DFORMAT format, platform::D3DPOOL pool,
                                                        platform::IDirect3DSurface9** surface,
                                                        platform::HANDLE* shared, int async);
// The source must be in system memory and the destination in the default pool, both of the same
// format, since the copy neither stretches nor converts. A null sourceRect takes the whole source,
// and a null destPoint means the top left corner. Pointers to the caller's locals are fine even
// with async set, because the caller waits until the call is done.
platform::HRESULT UpdateSurfaceMarshalled(platform::IDirect3DSurface9* source, platform::RECT const* sourceRect,
                                          platform::IDirect3DSurface9* dest, platform::POINT const* destPoint,
                                          int async);
// Copies from a system-memory texture to a default-pool one, and only the regions marked dirty in
// the source. An ordinary write lock marks them; a lock with the no-dirty-update flag does not.
platform::HRESULT UpdateTextureMarshalled(platform::IDirect3DBaseTexture9* source,
                                          platform::IDirect3DBaseTexture9* dest, int async);
// No length is passed: Direct3D reads the compiled tokens up to their end token, so the code must
// be complete.
platform::HRESULT CreateVertexShaderMarshalled(platform::DWORD const* code, platform::IDirect3DVertexShader9** shader,
                                               int async);
platform::HRESULT CreatePixelShaderMarshalled(platform::DWORD const* code, platform::IDirect3DPixelShader9** shader,
                                              int async);
// The length is in bytes. An fvf of 0 makes a buffer without a fixed vertex format, to be
// described by a vertex declaration.
int CreateVertexBufferMarshalled(platform::UINT length, platform::DWORD usage, platform::DWORD fvf,
                                 platform::D3DPOOL pool, platform::IDirect3DVertexBuffer9** buffer, int async);
// The format sets the index size, 2 or 4 bytes, while length counts bytes: 300 indices of 16 bits
// need 600.
int CreateIndexBufferMarshalled(platform::UINT length, platform::DWORD usage, platform::D3DFORMAT format,
                                platform::D3DPOOL pool, platform::IDirect3DIndexBuffer9** buffer, int async);
// Success adds a reference to the level's surface, so each successful call needs a release of its
// own.
platform::HRESULT TextureGetSurfaceLevelMarshalled(platform::IDirect3DTexture9* texture, platform::UINT level,
                                                   platform::IDirect3DSurface9** surface, int async);
// Rows must be stepped by the returned pitch, which may exceed the width in bytes. With a rect,
// the returned address is that of the rect's top left pixel; a null rect locks the whole level.
platform::HRESULT TextureLockRectMarshalled(platform::IDirect3DTexture9* texture, platform::UINT level,
                                            platform::D3DLOCKED_RECT* locked, platform::RECT const* rect,
                                            platform::DWORD flags, int async);
// The address from the lock must not be used after this call, which has to name the same level.
platform::HRESULT TextureUnlockRectMarshalled(platform::IDirect3DTexture9* texture, platform::UINT level, int async);
platform::HRESULT CubeTextureGetCubeMapSurfaceMarshalled(platform::IDirect3DCubeTexture9* texture,
                                                         platform::D3DCUBEMAP_FACES face, platform::UINT level,
                                                         platform::IDirect3DSurface9** surface, int async);
// Faces and levels are locked one by one, so filling a whole cube takes a lock and unlock for each
// pair.
platform::HRESULT CubeTextureLockRectMarshalled(platform::IDirect3DCubeTexture9* texture,
                                                platform::D3DCUBEMAP_FACES face, platform::UINT level,
                                                platform::D3DLOCKED_RECT* locked, platform::RECT const* rect,
                                                platform::DWORD flags, int async);
platform::HRESULT CubeTextureUnlockRectMarshalled(platform::IDirect3DCubeTexture9* texture,
                                                  platform::D3DCUBEMAP_FACES face, platform::UINT level, int async);
platform::HRESULT LockSurfaceMarshalled(platform::IDirect3DSurface9* surface, platform::D3DLOCKED_RECT* locked,
                                        platform::RECT const* rect, platform::DWORD flags, int async);
platform::HRESULT UnlockSurfaceMarshalled(platform::IDirect3DSurface9* surface, int async);
// Offset and size are in bytes, and 0 for both locks the whole buffer. There are two overloads
// because the vertex and index buffer interfaces share no base that has a Lock method.
platform::HRESULT LockBufferMarshalled(platform::IDirect3DVertexBuffer9* buffer, platform::UINT offset,
                                       platform::UINT size, void** data, platform::DWORD flags, int async);
platform::HRESULT LockBufferMarshalled(platform::IDirect3DIndexBuffer9* buffer, platform::UINT offset,
                                       platform::UINT size, void** data, platform::DWORD flags, int async);
platform::HRESULT UnlockBufferMarshalled(platform::IDirect3DVertexBuffer9* buffer, int async);
platform::HRESULT UnlockBufferMarshalled(platform::IDirect3DIndexBuffer9* buffer, int async);

}  // namespace ovkit
