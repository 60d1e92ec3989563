// Device calls handed from asynchronous-load workers to the main thread, which
// makes every Direct3D call. A worker packs the arguments into the request's
// pointer-sized slots on its own stack and sleeps until the main thread has run
// the call, so output pointers may point into the worker's memory.
#include "OvGraphicsMarshal.h"

#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

#include "OvASyncLoad.h"
#include "OvGraphicsDevice.h"
#include "OvHandle.h"

namespace ovkit {

using namespace platform;

namespace {

// Lets a loading worker use device operations through ordinary function calls. Each public
// function hands its arguments to MARSHAL, which calls the target at once when async is 0, or
// otherwise copies the arguments into a request and waits in RequestOnMainThread. The main thread
// runs the request, which rebuilds the arguments from their slots and calls the same target.
// Packing and unpacking must therefore agree on slot order and types. The functions ending in Now
// are needed because the device wrappers are templates, while MARSHAL takes the address of one
// function with fixed parameter types.
template <typename T>
void PackSlot(void*& slot, T value)
{
    // Copying raw bytes is valid only for trivially copyable types, and a larger one would write
    // past its slot. Structures therefore travel as pointers, not by value.
    static_assert(sizeof(T) <= sizeof(void*) && std::is_trivially_copyable_v<T>, "one argument per slot");
    std::memcpy(&slot, &value, sizeof value);
}

// The mirror of PackSlot: T must be the type that was packed, because just its own bytes are read
// back. A 4-byte UINT in an 8-byte slot uses the first four bytes and ignores the rest.
template <typename T>
T UnpackSlot(void* const& slot)
{
    T value;
    // memcpy reads the value without breaking the aliasing rules, and it serves integers,
    // enumerations and function pointers alike.
    std::memcpy(&value, &slot, sizeof value);
    return value;
}

// One device call in its direct form (Call with async 0) and the request the
// main thread runs for a worker (Request).
template <auto Function>
struct MARSHAL;

// Deduces the result R and parameters A from the function pointer, so the one list drives packing,
// unpacking and type checking. Anything other than a plain function pointer reaches the undefined
// primary template and does not compile.
template <typename R, typename... A, R (*Function)(A...)>
struct MARSHAL<Function> {
    // A function with more parameters than the request has slots fails to build instead of
    // overrunning the array. CreateTextureNow, for example, needs 8.
    static_assert(sizeof...(A) <= sizeof(ASYNC_MAIN_REQUEST::parameters) / sizeof(void*));

    template <std::size_t... I>
    static int Run(ASYNC_MAIN_REQUEST* request, std::index_sequence<I...>)
    {
        // Slots are read by index, so the unspecified order in which C++ evaluates arguments
        // cannot mix them up. HRESULT and int are both 32 bits on Windows, so E_FAIL (0x80004005)
        // stays negative and keeps its bits.
        return static_cast<int>(Function(UnpackSlot<A>(request->parameters[I])...));
    }

    // Has the same signature for every target function. The argument types live in this
    // instantiation, so the request needs to carry no type information.
    static int Request(ASYNC_MAIN_REQUEST* request) { return Run(request, std::index_sequence_for<A...>{}); }

    // Parameters have the target's exact types, so conversions such as a derived interface pointer
    // to its base take place here, before packing.
    static R Call(int async, A... args)
    {
        // The direct path builds no request and returns the target's result unconverted.
        if (async == 0) {
            return Function(args...);
        }
        ASYNC_MAIN_REQUEST request{};
        request.function = &Request;
        // The comma fold runs left to right, so argument n lands in slot n, where Run looks for
        // it. For TextureUnlockRectNow the texture goes to slot 0 and the level to slot 1.
        std::size_t slot = 0;
        (PackSlot(request.parameters[slot++], args), ...);
        // The target's result comes back as an int and is turned into R again, so a caller tests
        // it just as after a direct call.
        return static_cast<R>(RequestOnMainThread(&request));
    }
};

// Gives an arbitrary callback a fixed target: the callback and its argument fill two slots, and
// the callback's result is passed back.
int CallWithArgument(int (*function)(void*), void* argument) { return function(argument); }

// The pointer arrives by value, so ReleaseInterface clears just this copy and the caller's own
// pointer keeps its old value. A null object is accepted and does nothing.
HRESULT ReleaseObject(IUnknown* object)
{
    ReleaseInterface(object);
    return 0;
}

// Fixes the wrapper's forwarded argument types to the real Direct3D ones. The same reason holds
// for the other one-line functions below.
HRESULT CreateRenderTargetNow(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample, DWORD quality,
                              BOOL lockable, IDirect3DSurface9** surface, HANDLE* shared)
{
    return DeviceCreateRenderTarget(width, height, format, multiSample, quality, lockable, surface, shared);
}

HRESULT CreateDepthStencilSurfaceNow(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                     DWORD quality, BOOL discard, IDirect3DSurface9** surface, HANDLE* shared)
{
    return DeviceCreateDepthStencilSurface(width, height, format, multiSample, quality, discard, surface, shared);
}

HRESULT CreateTextureNow(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                         IDirect3DTexture9** texture, HANDLE* shared)
{
    return DeviceCreateTexture(width, height, levels, usage, format, pool, texture, shared);
}

HRESULT CreateCubeTextureNow(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                             IDirect3DCubeTexture9** texture, HANDLE* shared)
{
    return DeviceCreateCubeTexture(edge, levels, usage, format, pool, texture, shared);
}

// A null rect fills the whole surface. ColorFill works on surfaces in the default pool.
HRESULT ColorFillNow(IDirect3DSurface9* surface, platform::RECT const* rect, D3DCOLOR color)
{
    return DeviceColorFill(surface, rect, color);
}

HRESULT CreateOffscreenPlainSurfaceNow(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                       IDirect3DSurface9** surface, HANDLE* shared)
{
    return DeviceCreateOffscreenPlainSurface(width, height, format, pool, surface, shared);
}

// Copies from a system-memory surface to one in the default pool. A null sourceRect takes the
// whole source, and a null destPoint places it at the top left.
HRESULT UpdateSurfaceNow(IDirect3DSurface9* source, platform::RECT const* sourceRect, IDirect3DSurface9* dest,
                         POINT const* destPoint)
{
    return DeviceUpdateSurface(source, sourceRect, dest, destPoint);
}

HRESULT UpdateTextureNow(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* dest)
{
    return DeviceUpdateTexture(source, dest);
}

// No length is passed, because shader byte code ends with its own end token.
HRESULT CreateVertexShaderNow(DWORD const* code, IDirect3DVertexShader9** shader)
{
    return DeviceCreateVertexShader(code, shader);
}

HRESULT CreatePixelShaderNow(DWORD const* code, IDirect3DPixelShader9** shader)
{
    return DeviceCreatePixelShader(code, shader);
}

// The device is tested at the moment the call runs, which for a worker's request is on the main
// thread. With no device the result is -1 and *buffer is not written; a failed HRESULT is likewise
// reduced to -1.
int CreateVertexBufferNow(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer)
{
    if (IsDeviceCreated() == 0) {
        return -1;
    }
    return FAILED(DeviceCreateVertexBuffer(length, usage, fvf, pool, buffer, static_cast<HANDLE*>(nullptr))) ? -1 : 0;
}

// Returns 0 or -1 like CreateVertexBufferNow, so callers cannot read the exact HRESULT from either
// of them.
int CreateIndexBufferNow(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** buffer)
{
    if (IsDeviceCreated() == 0) {
        return -1;
    }
    return FAILED(DeviceCreateIndexBuffer(length, usage, format, pool, buffer, static_cast<HANDLE*>(nullptr))) ? -1
                                                                                                                : 0;
}

// The surface comes back with a reference of its own, which the caller has to release separately
// from the texture.
HRESULT TextureGetSurfaceLevelNow(IDirect3DTexture9* texture, UINT level, IDirect3DSurface9** surface)
{
    return TextureGetSurfaceLevel(texture, level, surface);
}

HRESULT TextureLockRectNow(IDirect3DTexture9* texture, UINT level, D3DLOCKED_RECT* locked, platform::RECT const* rect,
                           DWORD flags)
{
    return TextureLockRect(texture, level, locked, rect, flags);
}

HRESULT TextureUnlockRectNow(IDirect3DTexture9* texture, UINT level) { return TextureUnlockRect(texture, level); }

// Selects one face and one mip level; as with a plain texture, the returned surface carries a
// reference the caller must release.
HRESULT CubeTextureGetCubeMapSurfaceNow(IDirect3DCubeTexture9* texture, D3DCUBEMAP_FACES face, UINT level,
                                        IDirect3DSurface9** surface)
{
    return CubeTextureGetCubeMapSurface(texture, face, level, surface);
}

HRESULT CubeTextureLockRectNow(IDirect3DCubeTexture9* texture, D3DCUBEMAP_FACES face, UINT level,
                               D3DLOCKED_RECT* locked, platform::RECT const* rect, DWORD flags)
{
    return CubeTextureLockRect(texture, face, level, locked, rect, flags);
}

HRESULT CubeTextureUnlockRectNow(IDirect3DCubeTexture9* texture, D3DCUBEMAP_FACES face, UINT level)
{
    return CubeTextureUnlockRect(texture, face, level);
}

HRESULT LockSurfaceNow(IDirect3DSurface9* surface, D3DLOCKED_RECT* locked, platform::RECT const* rect, DWORD flags)
{
    return SurfaceLockRect(surface, locked, rect, flags);
}

HRESULT UnlockSurfaceNow(IDirect3DSurface9* surface) { return SurfaceUnlockRect(surface); }

// A template because vertex and index buffers share no base interface that declares Lock. Each
// buffer type used below gives a separate function with its own address.
template <typename BUFFER>
HRESULT LockBufferNow(BUFFER* buffer, UINT offset, UINT size, void** data, DWORD flags)
{
    return BufferLock(buffer, offset, size, data, flags);
}

template <typename BUFFER>
HRESULT UnlockBufferNow(BUFFER* buffer)
{
    return BufferUnlock(buffer);
}

}  // namespace

// The async word of these two may reach them on the main thread (a caller that
// accepts loading handles): only a worker hands the work over.
int CallOnMainThread(int (*function)(void*), void* argument, int async)
{
    // Any non-zero async is replaced by the answer of IsAsyncWorkerThread, so a call already on
    // the main thread runs directly.
    return MARSHAL<&CallWithArgument>::Call(async != 0 ? IsAsyncWorkerThread() : 0, function, argument);
}

int DeleteHandleMarshalled(RESOURCE_HANDLE handle, int async)
{
    // DeleteHandle serves as a target without an adapter, since it already has a fixed signature.
    return MARSHAL<&DeleteHandle>::Call(async != 0 ? IsAsyncWorkerThread() : 0, handle);
}

// From here on async goes to MARSHAL unchanged, so it is up to the caller to pass non-zero from a
// worker and 0 on the main thread. The caller must also drop its own pointer afterwards, as it is
// not cleared.
int ReleaseObjectMarshalled(IUnknown* object, int async) { return MARSHAL<&ReleaseObject>::Call(async, object); }

// The new surface is written straight through the caller's pointer by whichever thread runs the
// call, so it is in place when this returns.
HRESULT CreateRenderTargetMarshalled(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                     DWORD quality, BOOL lockable, IDirect3DSurface9** surface, HANDLE* shared,
                                     int async)
{
    return MARSHAL<&CreateRenderTargetNow>::Call(async, width, height, format, multiSample, quality, lockable, surface,
                                                 shared);
}

HRESULT CreateDepthStencilSurfaceMarshalled(UINT width, UINT height, D3DFORMAT format,
                                            D3DMULTISAMPLE_TYPE multiSample, DWORD quality, BOOL discard,
                                            IDirect3DSurface9** surface, HANDLE* shared, int async)
{
    return MARSHAL<&CreateDepthStencilSurfaceNow>::Call(async, width, height, format, multiSample, quality, discard,
                                                        surface, shared);
}

HRESULT CreateTextureMarshalled(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                IDirect3DTexture9** texture, HANDLE* shared, int async)
{
    return MARSHAL<&CreateTextureNow>::Call(async, width, height, levels, usage, format, pool, texture, shared);
}

HRESULT CreateCubeTextureMarshalled(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DCubeTexture9** texture, HANDLE* shared, int async)
{
    return MARSHAL<&CreateCubeTextureNow>::Call(async, edge, levels, usage, format, pool, texture, shared);
}

HRESULT ColorFillMarshalled(IDirect3DSurface9* surface, platform::RECT const* rect, D3DCOLOR color, int async)
{
    return MARSHAL<&ColorFillNow>::Call(async, surface, rect, color);
}

HRESULT CreateOffscreenPlainSurfaceMarshalled(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                              IDirect3DSurface9** surface, HANDLE* shared, int async)
{
    return MARSHAL<&CreateOffscreenPlainSurfaceNow>::Call(async, width, height, format, pool, surface, shared);
}

HRESULT UpdateSurfaceMarshalled(IDirect3DSurface9* source, platform::RECT const* sourceRect, IDirect3DSurface9* dest,
                                POINT const* destPoint, int async)
{
    return MARSHAL<&UpdateSurfaceNow>::Call(async, source, sourceRect, dest, destPoint);
}

HRESULT UpdateTextureMarshalled(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* dest, int async)
{
    return MARSHAL<&UpdateTextureNow>::Call(async, source, dest);
}

// The byte code is not copied into the request, just its address, so it must stay valid until the
// call returns.
HRESULT CreateVertexShaderMarshalled(DWORD const* code, IDirect3DVertexShader9** shader, int async)
{
    return MARSHAL<&CreateVertexShaderNow>::Call(async, code, shader);
}

HRESULT CreatePixelShaderMarshalled(DWORD const* code, IDirect3DPixelShader9** shader, int async)
{
    return MARSHAL<&CreatePixelShaderNow>::Call(async, code, shader);
}

// Returns 0 or -1, not an HRESULT, in both the direct and the handed-over case.
int CreateVertexBufferMarshalled(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                                 int async)
{
    return MARSHAL<&CreateVertexBufferNow>::Call(async, length, usage, fvf, pool, buffer);
}

int CreateIndexBufferMarshalled(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                IDirect3DIndexBuffer9** buffer, int async)
{
    return MARSHAL<&CreateIndexBufferNow>::Call(async, length, usage, format, pool, buffer);
}

HRESULT TextureGetSurfaceLevelMarshalled(IDirect3DTexture9* texture, UINT level, IDirect3DSurface9** surface,
                                         int async)
{
    return MARSHAL<&TextureGetSurfaceLevelNow>::Call(async, texture, level, surface);
}

// Only the lock itself moves to the main thread. The pitch and address land in the caller's locked
// structure, and the caller can then work on the pixels itself until the matching unlock. A null
// rect locks the whole level.
HRESULT TextureLockRectMarshalled(IDirect3DTexture9* texture, UINT level, D3DLOCKED_RECT* locked, platform::RECT const* rect,
                                  DWORD flags, int async)
{
    return MARSHAL<&TextureLockRectNow>::Call(async, texture, level, locked, rect, flags);
}

HRESULT TextureUnlockRectMarshalled(IDirect3DTexture9* texture, UINT level, int async)
{
    return MARSHAL<&TextureUnlockRectNow>::Call(async, texture, level);
}

HRESULT CubeTextureGetCubeMapSurfaceMarshalled(IDirect3DCubeTexture9* texture, D3DCUBEMAP_FACES face, UINT level,
                                               IDirect3DSurface9** surface, int async)
{
    return MARSHAL<&CubeTextureGetCubeMapSurfaceNow>::Call(async, texture, face, level, surface);
}

HRESULT CubeTextureLockRectMarshalled(IDirect3DCubeTexture9* texture, D3DCUBEMAP_FACES face, UINT level,
                                      D3DLOCKED_RECT* locked, platform::RECT const* rect, DWORD flags, int async)
{
    return MARSHAL<&CubeTextureLockRectNow>::Call(async, texture, face, level, locked, rect, flags);
}

HRESULT CubeTextureUnlockRectMarshalled(IDirect3DCubeTexture9* texture, D3DCUBEMAP_FACES face, UINT level, int async)
{
    return MARSHAL<&CubeTextureUnlockRectNow>::Call(async, texture, face, level);
}

// The lock has to be paired with UnlockSurfaceMarshalled, which may pass through the main thread
// in the same way.
HRESULT LockSurfaceMarshalled(IDirect3DSurface9* surface, D3DLOCKED_RECT* locked, platform::RECT const* rect, DWORD flags,
                              int async)
{
    return MARSHAL<&LockSurfaceNow>::Call(async, surface, locked, rect, flags);
}

HRESULT UnlockSurfaceMarshalled(IDirect3DSurface9* surface, int async)
{
    return MARSHAL<&UnlockSurfaceNow>::Call(async, surface);
}

// The overload follows the buffer's type, and the explicit template argument names the one
// LockBufferNow instance whose address MARSHAL needs. A size of 0 locks the entire buffer.
HRESULT LockBufferMarshalled(IDirect3DVertexBuffer9* buffer, UINT offset, UINT size, void** data, DWORD flags,
                             int async)
{
    return MARSHAL<&LockBufferNow<IDirect3DVertexBuffer9>>::Call(async, buffer, offset, size, data, flags);
}

HRESULT LockBufferMarshalled(IDirect3DIndexBuffer9* buffer, UINT offset, UINT size, void** data, DWORD flags,
                             int async)
{
    return MARSHAL<&LockBufferNow<IDirect3DIndexBuffer9>>::Call(async, buffer, offset, size, data, flags);
}

// Ends the lock made by LockBufferMarshalled; the address it gave must not be used after this.
HRESULT UnlockBufferMarshalled(IDirect3DVertexBuffer9* buffer, int async)
{
    return MARSHAL<&UnlockBufferNow<IDirect3DVertexBuffer9>>::Call(async, buffer);
}

HRESULT UnlockBufferMarshalled(IDirect3DIndexBuffer9* buffer, int async)
{
    return MARSHAL<&UnlockBufferNow<IDirect3DIndexBuffer9>>::Call(async, buffer);
}

}  // namespace ovkit
