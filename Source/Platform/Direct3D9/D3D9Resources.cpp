// Making the device's resources, and copies, fills and updates between them.
#include <algorithm>
#include <cstring>

#include "D3D9Device.h"

namespace platform::d3d9 {

// Hands the device out with a reference for the caller.
HRESULT GiveDevice(Device* device, IDirect3DDevice9** result)
{
    if (result == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *result = DeviceInterface(device);
    (*result)->AddRef();
    return D3D_OK;
}

// Counts the halvings until each side is 1, rounding down and holding at 1. A 256 by 64 texture
// has 9 levels, since the larger side decides, and 5 by 3 goes to 2 by 1 and then 1 by 1, which
// makes 3.
UINT LevelCount(UINT width, UINT height, UINT depth)
{
    UINT levels = 1;
    while (width > 1 || height > 1 || depth > 1) {
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
        depth = std::max(1u, depth / 2);
        ++levels;
    }
    return levels;
}

// Byte code from its version token to its end token; false when it is not
// shader code of the wanted kind.
bool ReadShaderCode(DWORD const* function, DWORD versionPrefix, std::vector<DWORD>* code)
{
    // The upper half of the first token tells the shader kind and the lower half its version, so
    // just the upper half is compared.
    if (function == nullptr || (function[0] & 0xFFFF0000u) != versionPrefix) {
        return false;
    }
    UINT i = 1;
    // The bound stops a stream that has no end token. A comment length that jumps past the bound
    // also ends the loop, before anything is read there.
    while (i < kD3DMaxShaderTokens) {
        DWORD token = function[i];
        if (token == D3DSIO_END) {
            code->assign(function, function + i + 1);
            return true;
        }
        // A comment holds its length in tokens in bits 16 to 30, so 0x0002FFFE moves on by 3. Its
        // body must be skipped whole, because data inside it could equal the end token and cut the
        // shader short.
        i += (token & 0xFFFF) == D3DSIO_COMMENT ? 1 + ((token >> 16) & 0x7FFF) : 1;
    }
    return false;
}

// Quality must be 0 in each case. Without OpenGL just the plain type is offered, and with it the
// nonmaskable type, whose value is 1, fails the lower bound.
bool Device::MultiSampleOffered(D3DMULTISAMPLE_TYPE multiSample, DWORD quality) const
{
    return multiSample == D3DMULTISAMPLE_NONE
               ? quality == 0
               : core->gl != nullptr && multiSample >= D3DMULTISAMPLE_2_SAMPLES &&
                     static_cast<DWORD>(multiSample) <= core->caps.maxMultiSampleType && quality == 0;
}

// Makes the storage behind a surface, on the GPU or in memory. The result is written on success
// alone, so a caller's pointer keeps its old value on failure.
HRESULT Device::NewStore(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, DWORD usage, bool lockable,
                         std::shared_ptr<Store>* result, UINT samples)
{
    FormatInfo const* info = FindFormat(format);
    if (info == nullptr || width == 0 || height == 0) {
        return D3DERR_INVALIDCALL;
    }
    auto store = std::make_shared<Store>();
    store->core = core;
    store->info = info;
    store->width = width;
    store->height = height;
    store->pool = pool;
    store->usage = usage;
    store->lockable = lockable;
    store->samples = samples;
    // Just default pool stores in a format that is not video go to the GPU, and only when a GL
    // context exists. The others live in ordinary memory.
    store->gpu = core->gl != nullptr && pool == D3DPOOL_DEFAULT && !IsVideoFormat(format);
    store->Layout();
    if (store->gpu) {
        core->Current();
        // Errors left by earlier calls are drained first; otherwise the check after the allocation
        // would take an old error for a failed one.
        while (glGetError() != GL_NO_ERROR) {
        }
        auto const w = static_cast<GLsizei>(width);
        auto const h = static_cast<GLsizei>(height);
        // Depth stores use a renderbuffer and colour stores a texture. WithOwnedTexture relies on
        // this: it wraps a store only when its texture name is not 0.
        if (info->depth) {
            glCreateRenderbuffers(1, &store->renderbuffer);
            if (samples != 0) {
                glNamedRenderbufferStorageMultisample(store->renderbuffer, static_cast<GLsizei>(samples), info->internal, w, h);
            } else {
                glNamedRenderbufferStorage(store->renderbuffer, info->internal, w, h);
            }
        } else if (samples != 0) {
            // Samples are resolved only by StretchRect, as on the device.
            glCreateTextures(GL_TEXTURE_2D_MULTISAMPLE, 1, &store->texture);
            glTextureStorage2DMultisample(store->texture, static_cast<GLsizei>(samples), info->internal, w, h, GL_TRUE);
        } else {
            // Owned by the store through a texture body of one level.
            glCreateTextures(GL_TEXTURE_2D, 1, &store->texture);
            glTextureStorage2D(store->texture, 1, info->internal, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
            // The swizzle comes from the format's table entry, so a sampler sees the channels as
            // that format defines them, whatever the internal GL format holds.
            glTextureParameteriv(store->texture, GL_TEXTURE_SWIZZLE_RGBA, info->swizzle);
        }
        if (glGetError() != GL_NO_ERROR) {
            // No OwnedStore holds the texture yet, so it has to be deleted here.
            if (store->texture != 0) {
                glDeleteTextures(1, &store->texture);
            }
            return D3DERR_OUTOFVIDEOMEMORY;
        }
    } else if (!store->EnsureMemory()) {
        return E_OUTOFMEMORY;
    }
    *result = std::move(store);
    return D3D_OK;
}

namespace {

// A standalone surface also owns its GL texture, deleted after the store's
// framebuffer is gone.
struct OwnedStore {
    OwnedStore(std::shared_ptr<Store> owned) : core(owned->core), texture(owned->texture), store(std::move(owned)) {}
    ~OwnedStore()
    {
        // The store goes first, while the texture its framebuffer uses still exists. Then the
        // context is made current, because the last reference may be dropped while another one is.
        store.reset();
        if (texture != 0 && core->gl) {
            core->Current();
            glDeleteTextures(1, &texture);
        }
    }
    OwnedStore(OwnedStore const&) = delete;
    OwnedStore& operator=(OwnedStore const&) = delete;
    // The order of these members matters. They are initialised as declared, so core and texture
    // are copied out of the incoming pointer before store moves it away and leaves it null.
    std::shared_ptr<Core> core;
    GLuint texture;
    std::shared_ptr<Store> store;
};

}  // namespace

// Ties the life of the GL texture to the store without changing the pointer type. The returned
// pointer aims at the inner store but shares the holder's count, so dropping the last copy
// destroys the holder and runs its cleanup.
std::shared_ptr<Store> WithOwnedTexture(std::shared_ptr<Store> store)
{
    if (store->texture == 0) {
        return store;
    }
    auto holder = std::make_shared<OwnedStore>(std::move(store));
    return std::shared_ptr<Store>(holder, holder->store.get());
}

// Holds the rules that the 2D, cube and volume textures share. Cube textures pass their edge as
// both sides, and volume textures check their depth themselves.
HRESULT Device::CheckTextureArguments(UINT width, UINT height, DWORD usage, D3DFORMAT format, D3DPOOL pool)
{
    auto const& caps = core->caps;
    if (width == 0 || height == 0 || pool > D3DPOOL_SCRATCH ||
        !FormatOffered(format, usage & D3DUSAGE_RENDERTARGET, caps)) {
        return D3DERR_INVALIDCALL;
    }
    // Scratch textures are exempt from the device's size limits here and from the power of two
    // rule below.
    if (pool != D3DPOOL_SCRATCH && (width > caps.maxTextureWidth || height > caps.maxTextureHeight)) {
        return D3DERR_INVALIDCALL;
    }
    // A side is a power of two when it shares no bit with itself less one: 64 & 63 is 0, but 100 &
    // 99 is 96. Taken together, the test refuses other sizes only where pow2Only is set and
    // nonPow2Conditional is not.
    if (pool != D3DPOOL_SCRATCH && (caps.pow2Only || caps.nonPow2Conditional) &&
        ((width & (width - 1)) != 0 || (height & (height - 1)) != 0) && !caps.nonPow2Conditional) {
        return D3DERR_INVALIDCALL;
    }
    // Render targets live in the default pool; managed textures not on the extended device.
    if ((usage & D3DUSAGE_RENDERTARGET) != 0 && pool != D3DPOOL_DEFAULT) {
        return D3DERR_INVALIDCALL;
    }
    if (pool == D3DPOOL_MANAGED && core->extended) {
        return D3DERR_INVALIDCALL;
    }
    // The table entry is used without a null check, so this must stay below the FormatOffered
    // test. Depth formats are refused as textures, whatever the usage says.
    if ((usage & D3DUSAGE_DEPTHSTENCIL) != 0 || FindFormat(format)->depth) {
        return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

namespace {

// Fills in a texture of any kind and builds its stores; the texture is released on failure.
template <class T, class I>
HRESULT BuildTexture(Device* device, std::shared_ptr<Core> const& core, T* texture, D3DFORMAT format, D3DPOOL pool,
                     DWORD usage, UINT levels, UINT faces, UINT width, UINT height, UINT depth, GLenum target,
                     I** result)
{
    texture->device = device;
    texture->body.core = core;
    texture->body.info = FindFormat(format);
    texture->body.pool = pool;
    texture->body.usage = usage;
    texture->body.levels = levels;
    texture->body.faces = faces;
    HRESULT const hr = texture->body.Build(device, texture, width, height, depth, target);
    // The texture arrives with the reference it was made with. On success that reference passes to
    // the caller; on failure it is dropped and the result stays null.
    if (FAILED(hr)) {
        texture->Release();
        return hr;
    }
    *result = texture;
    return D3D_OK;
}

}  // namespace

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DTexture9** result, HANDLE*)
{
    core->Record("CreateTexture %u %u %u %x %u %u", width, height, levels, usage, format, pool);
    if (result == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *result = nullptr;
    HRESULT hr = CheckTextureArguments(width, height, usage, format, pool);
    UINT full = LevelCount(width, height);
    // The level count may not exceed the full chain. With automatic mipmaps the caller may ask for
    // 0 or 1 levels, since the lower ones are not the caller's to fill.
    if (SUCCEEDED(hr) && (levels > full || ((usage & D3DUSAGE_AUTOGENMIPMAP) != 0 && levels > 1))) {
        hr = D3DERR_INVALIDCALL;
    }
    if (SUCCEEDED(hr)) {
        // The step is consulted once the arguments have passed, so a bad call gets its own error
        // and does not reach the step.
        hr = StepResult(D3D9Step::CreateTexture);
    }
    if (FAILED(hr)) {
        return hr;
    }
    // Automatic mipmaps expose one level. Otherwise 0 asks for the full chain, so a 256 by 256
    // texture with levels 0 gets 9.
    UINT const made = (usage & D3DUSAGE_AUTOGENMIPMAP) != 0 ? 1 : levels == 0 ? full : levels;
    return BuildTexture(this, core, new Texture, format, pool, usage, made, 1, width, height, 1, GL_TEXTURE_2D, result);
}

HRESULT Device::CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DCubeTexture9** result, HANDLE*)
{
    core->Record("CreateCubeTexture %u %u %x %u %u", edge, levels, usage, format, pool);
    if (result == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *result = nullptr;
    HRESULT hr = CheckTextureArguments(edge, edge, usage, format, pool);
    UINT full = LevelCount(edge, edge);
    if (SUCCEEDED(hr) && levels > full) {
        hr = D3DERR_INVALIDCALL;
    }
    if (SUCCEEDED(hr)) {
        hr = StepResult(D3D9Step::CreateCubeTexture);
    }
    if (FAILED(hr)) {
        return hr;
    }
    // The count is per face: an edge of 64 with levels 0 gives 7 levels on each of the six faces,
    // 42 stores in all.
    UINT const made = (usage & D3DUSAGE_AUTOGENMIPMAP) != 0 ? 1 : levels == 0 ? full : levels;
    return BuildTexture(this, core, new CubeTexture, format, pool, usage, made, 6, edge, edge, 1, GL_TEXTURE_CUBE_MAP,
                        result);
}

HRESULT Device::CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                                    D3DPOOL pool, IDirect3DVolumeTexture9** result, HANDLE*)
{
    core->Record("CreateVolumeTexture %u %u %u %u %x %u %u", width, height, depth, levels, usage, format, pool);
    if (result == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *result = nullptr;
    HRESULT hr = CheckTextureArguments(width, height, usage, format, pool);
    UINT full = LevelCount(width, height, depth);
    // Depth counts towards the chain, so 16 by 16 by 64 allows 7 levels where its sides alone
    // would allow 5. Render targets and block compressed formats are refused for volumes, and
    // reading the format entry relies on the shared check having passed.
    if (SUCCEEDED(hr) && (depth == 0 || depth > 2048 || levels > full || (usage & D3DUSAGE_RENDERTARGET) != 0 ||
                          FindFormat(format)->block)) {
        hr = D3DERR_INVALIDCALL;
    }
    if (SUCCEEDED(hr)) {
        hr = StepResult(D3D9Step::CreateVolumeTexture);
    }
    if (FAILED(hr)) {
        return hr;
    }
    return BuildTexture(this, core, new VolumeTexture, format, pool, usage, levels == 0 ? full : levels, 1, width, height,
                        depth, GL_TEXTURE_3D, result);
}

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvfCode, D3DPOOL pool, IDirect3DVertexBuffer9** result,
                                   HANDLE*)
{
    core->Record("CreateVertexBuffer %u %x %x %u", length, usage, fvfCode, pool);
    if (result == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *result = nullptr;
    // An empty buffer is refused, as is the managed pool on the extended device, the same rule
    // textures follow.
    if (length == 0 || pool > D3DPOOL_SCRATCH || (pool == D3DPOOL_MANAGED && core->extended)) {
        return D3DERR_INVALIDCALL;
    }
    HRESULT hr = StepResult(D3D9Step::CreateVertexBuffer);
    if (FAILED(hr)) {
        return hr;
    }
    auto* buffer = new VertexBuffer;
    buffer->device = this;
    // The contents sit in ordinary memory and start as zeros, so a draw before the first lock
    // reads defined data.
    buffer->data.assign(length, 0);
    buffer->desc = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage, pool, length, fvfCode};
    *result = buffer;
    return D3D_OK;
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** result,
                                  HANDLE*)
{
    core->Record("CreateIndexBuffer %u %x %u %u", length, usage, format, pool);
    if (result == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *result = nullptr;
    // Indices are 16 or 32 bits wide. The length is not checked against that width, so an odd
    // count is accepted as given.
    if (length == 0 || pool > D3DPOOL_SCRATCH || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) ||
        (pool == D3DPOOL_MANAGED && core->extended)) {
        return D3DERR_INVALIDCALL;
    }
    HRESULT hr = StepResult(D3D9Step::CreateIndexBuffer);
    if (FAILED(hr)) {
        return hr;
    }
    auto* buffer = new IndexBuffer;
    buffer->device = this;
    buffer->data.assign(length, 0);
    buffer->desc = {format, D3DRTYPE_INDEXBUFFER, usage, pool, length};
    *result = buffer;
    return D3D_OK;
}

// Makes a standalone colour target in the default pool. Each side may be up to twice the texture
// limit, so a limit of 4096 admits 8192. A side of 0 passes the checks here and is refused later
// by NewStore.
HRESULT Device::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample, DWORD quality,
                                   BOOL lockable, IDirect3DSurface9** result, HANDLE*)
{
    core->Record("CreateRenderTarget %u %u %u %u %u %d", width, height, format, multiSample, quality, lockable);
    if (result == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *result = nullptr;
    // A multisampled surface cannot be locked.
    if (!MultiSampleOffered(multiSample, quality) || (multiSample != D3DMULTISAMPLE_NONE && lockable != 0) ||
        !FormatOffered(format, D3DUSAGE_RENDERTARGET, core->caps) || width > core->caps.maxTextureWidth * 2 ||
        height > core->caps.maxTextureHeight * 2) {
        return D3DERR_INVALIDCALL;
    }
    HRESULT hr = StepResult(D3D9Step::CreateRenderTarget);
    std::shared_ptr<Store> store;
    if (SUCCEEDED(hr)) {
        // The multisample type's value is its sample count: the plain type passes 0 and gets an
        // ordinary texture, while the four sample type passes 4.
        hr = NewStore(width, height, format, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET, lockable != 0, &store,
                      static_cast<UINT>(multiSample));
    }
    if (FAILED(hr)) {
        return hr;
    }
    *result = new Surface(this, WithOwnedTexture(store), nullptr);
    return D3D_OK;
}

HRESULT Device::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                          DWORD quality, BOOL discard, IDirect3DSurface9** result, HANDLE*)
{
    core->Record("CreateDepthStencilSurface %u %u %u %u %u %d", width, height, format, multiSample, quality, discard);
    if (result == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *result = nullptr;
    FormatInfo const* info = FindFormat(format);
    // The null test must come first, because the next one reads the entry.
    if (info == nullptr || !info->depth || !MultiSampleOffered(multiSample, quality) ||
        !FormatOffered(format, D3DUSAGE_DEPTHSTENCIL, core->caps)) {
        return D3DERR_INVALIDCALL;
    }
    HRESULT hr = StepResult(D3D9Step::CreateDepthStencilSurface);
    std::shared_ptr<Store> store;
    if (SUCCEEDED(hr)) {
        // Depth surfaces are made not lockable. On the GPU their storage is a renderbuffer with no
        // texture name, so the store goes into the surface without WithOwnedTexture.
        hr = NewStore(width, height, format, D3DPOOL_DEFAULT, D3DUSAGE_DEPTHSTENCIL, false, &store,
                      static_cast<UINT>(multiSample));
    }
    if (FAILED(hr)) {
        return hr;
    }
    *result = new Surface(this, store, nullptr);
    return D3D_OK;
}

HRESULT Device::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DSurface9** result, HANDLE*)
{
    core->Record("CreateOffscreenPlainSurface %u %u %u %u", width, height, format, pool);
    if (result == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *result = nullptr;
    FormatInfo const* info = FindFormat(format);
    bool const video = IsVideoFormat(format);
    // Video formats are asked for under their own usage and need both sides even. Joining the
    // sides with an or tests both at once: 321 | 240 has its low bit set, so that size fails.
    if (info == nullptr || info->depth || pool == D3DPOOL_MANAGED || pool > D3DPOOL_SCRATCH ||
        !FormatOffered(format, video ? kVideoSurfaceUsage : 0, core->caps) || (video && ((width | height) & 1) != 0)) {
        return D3DERR_INVALIDCALL;
    }
    HRESULT hr = StepResult(D3D9Step::CreateOffscreenPlainSurface);
    std::shared_ptr<Store> store;
    if (SUCCEEDED(hr)) {
        // Plain surfaces are lockable in each pool. A default pool one still lives on the GPU when
        // a context exists, unless its format is video.
        hr = NewStore(width, height, format, pool, 0, true, &store);
    }
    if (FAILED(hr)) {
        return hr;
    }
    *result = new Surface(this, WithOwnedTexture(store), nullptr);
    return D3D_OK;
}

HRESULT Device::UpdateSurface(IDirect3DSurface9* source, RECT const* sourceRect, IDirect3DSurface9* dest, POINT const* destPoint)
{
    core->Record("UpdateSurface");
    if (source == nullptr || dest == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    Store& s = AsSurface(source)->GetStore();
    Store& d = AsSurface(dest)->GetStore();
    RECT sr = sourceRect != nullptr ? *sourceRect : s.Whole();
    POINT dp = destPoint != nullptr ? *destPoint : POINT{0, 0};
    // The destination takes its size from the source, so nothing is scaled: (10, 10, 50, 30) sent
    // to the point (100, 0) fills (100, 0, 140, 20).
    RECT dr{dp.x, dp.y, dp.x + (sr.right - sr.left), dp.y + (sr.bottom - sr.top)};
    // Data goes one way, from system memory to the default pool, between equal formats. Both
    // rectangles must fit and neither side may be locked, since a lock holder may be using the
    // memory.
    if (s.pool != D3DPOOL_SYSTEMMEM || d.pool != D3DPOOL_DEFAULT || s.info != d.info || s.info->depth ||
        !ValidRect(sr, s.width, s.height) || !ValidRect(dr, d.width, d.height) || s.locked || d.locked) {
        return D3DERR_INVALIDCALL;
    }
    HRESULT hr = StepResult(D3D9Step::UpdateSurface);
    if (FAILED(hr)) {
        return hr;
    }
    return CopyStore(s, sr, d, dr, D3DTEXF_NONE) ? D3D_OK : D3DERR_INVALIDCALL;
}

// Brings a default pool texture up to date from its system memory twin, copying just the dirty
// rectangle of each level. The source may have larger levels that the destination lacks.
HRESULT Device::UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* dest)
{
    core->Record("UpdateTexture");
    if (source == nullptr || dest == nullptr || source->GetType() != dest->GetType()) {
        return D3DERR_INVALIDCALL;
    }
    // The casts go through the interface that GetType reports, then to the class. The last case
    // stands for volume textures.
    auto body = [](IDirect3DBaseTexture9* texture) -> TextureBody* {
        switch (texture->GetType()) {
        case D3DRTYPE_TEXTURE: return &static_cast<Texture*>(static_cast<IDirect3DTexture9*>(texture))->body;
        case D3DRTYPE_CUBETEXTURE: return &static_cast<CubeTexture*>(static_cast<IDirect3DCubeTexture9*>(texture))->body;
        default: return &static_cast<VolumeTexture*>(static_cast<IDirect3DVolumeTexture9*>(texture))->body;
        }
    };
    TextureBody* s = body(source);
    TextureBody* d = body(dest);
    if (s->pool != D3DPOOL_SYSTEMMEM || d->pool != D3DPOOL_DEFAULT || s->info != d->info || s->levels < d->levels) {
        return D3DERR_INVALIDCALL;
    }
    // Levels are matched by size, from the destination's top level.
    UINT first = 0;
    // Finds the source level as large as the destination's top. With a 256 source of 9 levels and
    // a 64 destination of 7, first becomes 2, and 2 + 7 just fits into 9.
    while (first < s->levels && (s->At(0, first)->width != d->At(0, 0)->width || s->At(0, first)->height != d->At(0, 0)->height)) {
        ++first;
    }
    // With no match first equals the source's level count, so the sum is too large and the depth
    // test, which would index past the end, does not run.
    if (first + d->levels > s->levels || s->At(0, first)->depth != d->At(0, 0)->depth) {
        return D3DERR_INVALIDCALL;
    }
    HRESULT hr = StepResult(D3D9Step::UpdateTexture);
    if (FAILED(hr)) {
        return hr;
    }
    // Only what changed in the source since its last update is copied.
    for (UINT face = 0; face < d->faces; ++face) {
        for (UINT level = 0; level < d->levels; ++level) {
            Store* from = s->At(face, first + level);
            Store* to = d->At(face, level);
            RECT const r = s->DirtyAt(face, first + level);
            // A level with no changes is skipped, and so is one whose source memory cannot be had.
            if (r.right <= r.left || r.bottom <= r.top || !from->EnsureMemory()) {
                continue;
            }
            if (to->gpu) {
                // Upload the source's memory through the destination's GL
                // texture; a copy the destination keeps in memory follows.
                if (!to->memory.empty()) {
                    // The copy below replaces just the dirty part, so the rest of the
                    // destination's memory must first match what the GPU holds. This has to come
                    // before the swap, while that memory is still the destination's own.
                    to->ReadBack();
                }
                // Upload works on the destination's own memory and pitch, so the source's are lent
                // to it for the call, which saves a copy. Both must be put back afterwards, or the
                // two stores would keep each other's data.
                std::swap(from->memory, to->memory);
                UINT pitch = to->pitch;
                to->pitch = from->pitch;
                to->Upload(r);
                to->pitch = pitch;
                std::swap(from->memory, to->memory);
                // Without a memory copy the GPU alone has the new pixels. With one, the rows
                // copied next bring it level, so neither side is newer.
                to->gpuNewer = to->memory.empty();
            }
            if (!to->gpu || !to->memory.empty()) {
                if (!to->EnsureMemory()) {
                    return E_OUTOFMEMORY;
                }
                UINT const rowBytes = RowBytes(*to->info, static_cast<UINT>(r.right - r.left));
                // Block formats store four pixel rows as one row of blocks, so a dirty area 8
                // pixels high takes two copies instead of eight.
                UINT const step = to->info->block ? 4 : 1;
                for (auto y = static_cast<UINT>(r.top); y < static_cast<UINT>(r.bottom); y += step) {
                    std::memcpy(to->At(static_cast<UINT>(r.left), y), from->At(static_cast<UINT>(r.left), y), rowBytes);
                }
            }
        }
    }
    // The dirty marks are cleared after the whole copy. An early return for lack of memory keeps
    // them, so the next update copies those areas again.
    s->ClearDirty();
    // Lower levels are made last, from the top level as it now stands.
    d->GenerateMips();
    return D3D_OK;
}

HRESULT Device::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* dest)
{
    core->Record("GetRenderTargetData");
    if (renderTarget == nullptr || dest == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    Store& s = AsSurface(renderTarget)->GetStore();
    Store& d = AsSurface(dest)->GetStore();
    // The target must be in the default pool without samples, and the destination in system memory
    // with the same format and size. Multisampled targets have to go through StretchRect first.
    if ((s.usage & D3DUSAGE_RENDERTARGET) == 0 || s.pool != D3DPOOL_DEFAULT || s.samples != 0 || d.pool != D3DPOOL_SYSTEMMEM ||
        s.info != d.info || s.width != d.width || s.height != d.height || d.locked) {
        return D3DERR_INVALIDCALL;
    }
    HRESULT hr = StepResult(D3D9Step::GetRenderTargetData);
    if (FAILED(hr)) {
        return hr;
    }
    return CopyStore(s, s.Whole(), d, d.Whole(), D3DTEXF_NONE) ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT Device::StretchRect(IDirect3DSurface9* source, RECT const* sourceRect, IDirect3DSurface9* dest, RECT const* destRect,
                            D3DTEXTUREFILTERTYPE filter)
{
    core->Record("StretchRect %u", filter);
    // Surfaces are compared by pointer, so a copy within one surface is refused. The filter may be
    // none, point or linear, the three lowest values.
    if (source == nullptr || dest == nullptr || source == dest || filter > D3DTEXF_LINEAR) {
        return D3DERR_INVALIDCALL;
    }
    Surface* from = AsSurface(source);
    Surface* to = AsSurface(dest);
    Store& s = from->GetStore();
    Store& d = to->GetStore();
    RECT sr = sourceRect != nullptr ? *sourceRect : s.Whole();
    RECT dr = destRect != nullptr ? *destRect : d.Whole();
    // A texture level may be read only if it is a render target; a standalone surface may be read
    // in either case.
    bool sourceOk = (s.usage & D3DUSAGE_RENDERTARGET) != 0 || !from->IsTextureLevel();
    // A destination that is not a render target must be a standalone surface, and then the source
    // may not be a render target either.
    bool destOk = (d.usage & D3DUSAGE_RENDERTARGET) != 0 || (!to->IsTextureLevel() && (s.usage & D3DUSAGE_RENDERTARGET) == 0);
    // A multisampled source must have a rectangle of the destination's size, because resolving
    // samples cannot scale too. The destination itself may not be multisampled.
    if (s.pool != D3DPOOL_DEFAULT || d.pool != D3DPOOL_DEFAULT || !sourceOk || !destOk || s.info->depth || d.info->depth ||
        s.info->block || d.info->block || !ValidRect(sr, s.width, s.height) || !ValidRect(dr, d.width, d.height) ||
        s.locked || d.locked || d.samples != 0 ||
        (s.samples != 0 && (sr.right - sr.left != dr.right - dr.left || sr.bottom - sr.top != dr.bottom - dr.top))) {
        return D3DERR_INVALIDCALL;
    }
    HRESULT hr = StepResult(D3D9Step::StretchRect);
    if (FAILED(hr)) {
        return hr;
    }
    return CopyStore(s, sr, d, dr, filter) ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT Device::ColorFill(IDirect3DSurface9* surface, RECT const* rect, D3DCOLOR color)
{
    core->Record("ColorFill %08x", color);
    if (surface == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    Surface* target = AsSurface(surface);
    Store& store = target->GetStore();
    RECT r = rect != nullptr ? *rect : store.Whole();
    // A texture level can be filled only when it is a render target. Standalone default pool
    // surfaces can be filled without that usage, as long as they are neither depth, block
    // compressed nor locked.
    if (store.pool != D3DPOOL_DEFAULT || store.info->depth || store.info->block || store.locked ||
        (target->IsTextureLevel() && (store.usage & D3DUSAGE_RENDERTARGET) == 0) || !ValidRect(r, store.width, store.height)) {
        return D3DERR_INVALIDCALL;
    }
    FillStore(store, r, color, true, 0, 0);
    return D3D_OK;
}

HRESULT Device::CreateVertexDeclaration(D3DVERTEXELEMENT9 const* elements, IDirect3DVertexDeclaration9** result)
{
    if (elements == nullptr || result == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *result = nullptr;
    auto* declarationObject = new Declaration;
    for (UINT i = 0;; ++i) {
        // Bounds the walk over an array whose length is not given: the end marker must be among
        // the first kD3DMaxDeclElements entries.
        if (i == kD3DMaxDeclElements) {
            declarationObject->Release();
            return D3DERR_INVALIDCALL;
        }
        declarationObject->elements.push_back(elements[i]);
        // The marker is stored before the loop ends, so the kept list carries its own terminator.
        // It also leaves before the type check, which concerns real elements.
        if (elements[i].Stream == 0xFF) {
            break;
        }
        if (elements[i].Type > D3DDECLTYPE_UNUSED) {
            declarationObject->Release();
            return D3DERR_INVALIDCALL;
        }
    }
    HRESULT hr = StepResult(D3D9Step::CreateVertexDeclaration);
    if (FAILED(hr)) {
        declarationObject->Release();
        return hr;
    }
    // The device is set once nothing more can fail; each failure above releases the declaration
    // before this point.
    declarationObject->device = this;
    *result = declarationObject;
    return D3D_OK;
}

HRESULT Device::CreateVertexShader(DWORD const* function, IDirect3DVertexShader9** result)
{
    // The prefix is what ReadShaderCode compares: vertex code starts with 0xFFFE, so version 3.0
    // begins with 0xFFFE0300.
    return MakeShader(function, 0xFFFE0000u, core->caps.vertexShaderVersion, D3D9Step::CreateVertexShader, result);
}

HRESULT Device::CreatePixelShader(DWORD const* function, IDirect3DPixelShader9** result)
{
    // Pixel code starts with 0xFFFF, so version 2.0 begins with 0xFFFF0200, and vertex code passed
    // here does not match.
    return MakeShader(function, 0xFFFF0000u, core->caps.pixelShaderVersion, D3D9Step::CreatePixelShader, result);
}

// Copies one level of a 2D or cube texture into the caller's vector, rows spaced by the returned
// pitch. Volume textures, a null texture and a face or level out of range give false and leave
// both outputs untouched.
bool ReadTextureLevel(IDirect3DBaseTexture9* texture, UINT face, UINT level, std::vector<std::uint8_t>* bytes, UINT* pitch)
{
    if (texture == nullptr || (texture->GetType() != D3DRTYPE_TEXTURE && texture->GetType() != D3DRTYPE_CUBETEXTURE)) {
        return false;
    }
    TextureBody& body = texture->GetType() == D3DRTYPE_TEXTURE
                            ? static_cast<Texture*>(static_cast<IDirect3DTexture9*>(texture))->body
                            : static_cast<CubeTexture*>(static_cast<IDirect3DCubeTexture9*>(texture))->body;
    if (face >= body.faces || level >= body.levels) {
        return false;
    }
    Store* store = body.At(face, level);
    if (store->gpu && (store->gpuNewer || store->memory.empty())) {
        // What OpenGL holds is the truth for a texture on the GPU.
        store->gpuNewer = true;
        store->ReadBack();
    }
    bytes->assign(store->memory.begin(), store->memory.end());
    *pitch = store->pitch;
    // A level that has no memory even now yields an empty vector, which is reported as failure
    // although the pitch has been written.
    return !bytes->empty();
}

}  // namespace platform::d3d9
