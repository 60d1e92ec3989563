// The device, its swap chain and its resources.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <type_traits>

#include "D3D9Internal.h"
#include "D3D9Pipeline.h"
#include "Window/Window.h"
#include "Direct3D9/Direct3D9TestHooks.h"

namespace platform::d3d9 {

namespace {

// ---------------------------------------------------------------- shared device core

// A value a caller sets or reads back through a pointer that must not be null.
template <typename T>
HRESULT StoreValue(T& slot, T const* value)
{
    if (value == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    slot = *value;
    return D3D_OK;
}

template <typename T>
HRESULT LoadValue(T const& slot, T* value)
{
    if (value == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *value = slot;
    return D3D_OK;
}

// A state word of a table indexed by (row, column), or null when either is out of range.
template <std::size_t Rows, std::size_t Columns>
DWORD* StateSlot(DWORD (&table)[Rows][Columns], DWORD row, DWORD column)
{
    return row < Rows && column < Columns ? &table[row][column] : nullptr;
}

HRESULT StoreState(DWORD* slot, DWORD value)
{
    if (slot == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *slot = value;
    return D3D_OK;
}

struct Core {
    std::shared_ptr<GlContext> gl;  // null: the recording device
    bool extended = false;
    bool recordCalls = false;
    std::vector<std::string> log;
    std::vector<Direct3D9UserDraw> userDraws;  // the last kRecentUserDraws
    int presented = 0;

    void RecordUserDraw(Direct3D9UserDraw draw)
    {
        if (userDraws.size() >= static_cast<std::size_t>(kRecentUserDraws)) {
            userDraws.erase(userDraws.begin());
        }
        userDraws.push_back(std::move(draw));
    }

    void Record(char const* format, ...) __attribute__((format(printf, 2, 3)))
    {
        NoteCallThread();
        if (!recordCalls) {
            return;
        }
        char line[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        log.emplace_back(line);
    }
    void Current()
    {
        NoteCallThread();
        if (gl) {
            gl->MakeCurrent();
        }
    }
};

// ---------------------------------------------------------------- pixel stores

UINT Align(UINT value, UINT unit) { return (value + unit - 1) / unit * unit; }

// One mip level of one face (or a volume level, or a standalone surface).
struct Store {
    std::shared_ptr<Core> core;
    FormatInfo const* info = nullptr;
    UINT width = 0, height = 0, depth = 1;
    D3DPOOL pool = D3DPOOL_DEFAULT;
    DWORD usage = 0;
    bool lockable = true;
    UINT samples = 0;  // a multisampled render target or depth surface: 2 and up
    std::vector<std::uint8_t> memory;
    UINT pitch = 0, slicePitch = 0;
    // OpenGL side: a texture level (target, face layer) or a renderbuffer.
    bool gpu = false;
    GLuint texture = 0;  // not owned when part of a texture
    GLenum target = GL_TEXTURE_2D;
    GLint level = 0;
    GLint layer = -1;  // cube face
    GLuint renderbuffer = 0;
    GLuint fbo = 0;
    bool gpuNewer = false;  // memory is stale
    bool locked = false;
    RECT lockRect{};
    DWORD lockFlags = 0;

    ~Store()
    {
        if (core && core->gl && (fbo != 0 || renderbuffer != 0)) {
            core->Current();
            if (fbo != 0) {
                core->gl->DeleteFramebuffers(1, &fbo);
            }
            if (renderbuffer != 0) {
                glDeleteRenderbuffers(1, &renderbuffer);
            }
        }
    }

    void Layout()
    {
        UINT unit = info->bytes % 3 == 0 ? 192 : 64;
        pitch = Align(RowBytes(*info, width), unit);
        slicePitch = pitch * RowCount(*info, height);
        if (info->format == D3DFMT_YV12) {
            slicePitch += pitch / 2 * (height / 2) * 2;  // the V rows, then the U rows
        }
    }
    bool EnsureMemory()
    {
        if (memory.empty()) {
            try {
                memory.assign(static_cast<std::size_t>(slicePitch) * depth, 0);
            } catch (std::bad_alloc const&) {
                return false;
            }
        }
        return true;
    }
    std::uint8_t* At(UINT x, UINT y)
    {
        UINT bx = info->block ? x / 4 : x, by = info->block ? y / 4 : y;
        return memory.data() + static_cast<std::size_t>(by) * pitch + static_cast<std::size_t>(bx) * info->bytes;
    }
    GLuint Fbo()
    {
        if (fbo == 0) {
            glCreateFramebuffers(1, &fbo);
            if (renderbuffer != 0) {
                GLenum attachment = info->stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
                glNamedFramebufferRenderbuffer(fbo, attachment, GL_RENDERBUFFER, renderbuffer);
            } else if (layer >= 0) {
                glNamedFramebufferTextureLayer(fbo, GL_COLOR_ATTACHMENT0, texture, level, layer);
            } else {
                glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, texture, level);
            }
        }
        return fbo;
    }
    // GPU contents into memory (colour formats only).
    void ReadBack()
    {
        if (!gpu || !gpuNewer || renderbuffer != 0 || samples != 0 || !EnsureMemory()) {
            return;
        }
        core->Current();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, Fbo());
        glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(pitch / info->bytes));
        glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), info->glFormat, info->glType,
                     memory.data());
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        gpuNewer = false;
    }
    // Memory into the GPU, for a rectangle.
    void Upload(RECT const& r)
    {
        if (!gpu || renderbuffer != 0 || r.right <= r.left || r.bottom <= r.top) {
            return;
        }
        core->Current();
        auto x = static_cast<GLint>(r.left), y = static_cast<GLint>(r.top);
        auto w = static_cast<GLsizei>(r.right - r.left), h = static_cast<GLsizei>(r.bottom - r.top);
        if (info->block) {
            // Whole blocks, packed tightly.
            UINT rowBytes = RowBytes(*info, static_cast<UINT>(w));
            UINT rows = RowCount(*info, static_cast<UINT>(h));
            std::vector<std::uint8_t> packed(static_cast<std::size_t>(rowBytes) * rows);
            for (UINT row = 0; row < rows; ++row) {
                std::memcpy(packed.data() + static_cast<std::size_t>(row) * rowBytes,
                            At(static_cast<UINT>(x), static_cast<UINT>(y) + row * 4), rowBytes);
            }
            auto size = static_cast<GLsizei>(packed.size());
            if (target == GL_TEXTURE_3D) {
                return;  // block-compressed volumes are kept in memory only
            }
            if (layer >= 0) {
                glCompressedTextureSubImage3D(texture, level, x, y, layer, w, h, 1, info->internal, size, packed.data());
            } else {
                glCompressedTextureSubImage2D(texture, level, x, y, w, h, info->internal, size, packed.data());
            }
            return;
        }
        glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(pitch / info->bytes));
        if (target == GL_TEXTURE_3D) {
            glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, static_cast<GLint>(height));
            glTextureSubImage3D(texture, level, x, y, 0, w, h, static_cast<GLsizei>(depth), info->glFormat, info->glType,
                                At(static_cast<UINT>(x), static_cast<UINT>(y)));
            glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
        } else if (layer >= 0) {
            glTextureSubImage3D(texture, level, x, y, layer, w, h, 1, info->glFormat, info->glType,
                                At(static_cast<UINT>(x), static_cast<UINT>(y)));
        } else {
            glTextureSubImage2D(texture, level, x, y, w, h, info->glFormat, info->glType,
                                At(static_cast<UINT>(x), static_cast<UINT>(y)));
        }
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    RECT Whole() const { return {0, 0, static_cast<LONG>(width), static_cast<LONG>(height)}; }
};

bool ValidRect(RECT const& r, UINT width, UINT height)
{
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && static_cast<UINT>(r.right) <= width &&
           static_cast<UINT>(r.bottom) <= height;
}

HRESULT LockStore(Store& store, D3DLOCKED_RECT* locked, RECT const* rect, DWORD flags)
{
    NoteCallThread();
    if (locked == nullptr || store.locked || !store.lockable) {
        return D3DERR_INVALIDCALL;
    }
    RECT r = rect != nullptr ? *rect : store.Whole();
    if (!ValidRect(r, store.width, store.height)) {
        return D3DERR_INVALIDCALL;
    }
    if (store.info->block && ((r.left % 4) != 0 || (r.top % 4) != 0 ||
                              ((r.right % 4) != 0 && static_cast<UINT>(r.right) != store.width) ||
                              ((r.bottom % 4) != 0 && static_cast<UINT>(r.bottom) != store.height))) {
        return D3DERR_INVALIDCALL;
    }
    HRESULT hr = StepResult(D3D9Step::LockRect);
    if (FAILED(hr)) {
        return hr;
    }
    if (!store.EnsureMemory()) {
        return E_OUTOFMEMORY;
    }
    if ((flags & D3DLOCK_DISCARD) == 0) {
        store.ReadBack();
    }
    store.locked = true;
    store.lockRect = r;
    store.lockFlags = flags;
    locked->Pitch = static_cast<int>(store.pitch);
    locked->pBits = store.At(static_cast<UINT>(r.left), static_cast<UINT>(r.top));
    return D3D_OK;
}

HRESULT UnlockStore(Store& store)
{
    NoteCallThread();
    if (!store.locked) {
        return D3DERR_INVALIDCALL;
    }
    store.locked = false;
    if ((store.lockFlags & D3DLOCK_READONLY) == 0) {
        RECT r = store.lockRect;
        if (store.info->block) {
            r.right = std::min<LONG>(Align(static_cast<UINT>(r.right), 4), static_cast<LONG>(store.width));
            r.bottom = std::min<LONG>(Align(static_cast<UINT>(r.bottom), 4), static_cast<LONG>(store.height));
        }
        // Only the rectangle goes up: pixels outside it keep what the GPU holds.
        store.Upload(r);
    }
    return D3D_OK;
}

// Fills a rectangle of a store with a colour (memory or GPU).
void FillStore(Store& store, RECT const& r, D3DCOLOR color, bool colorTarget, float z, DWORD stencil)
{
    if (store.gpu) {
        store.core->Current();
        GlContext& gl = *store.core->gl;
        gl.BindDrawFramebuffer(store.Fbo());
        gl.ScissorTest(true);
        gl.Scissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
        if (colorTarget) {
            gl.ColorMask(0xF);
            GLfloat rgba[4] = {((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f,
                               (color >> 24) / 255.0f};
            if (store.info->format == D3DFMT_L8 || store.info->format == D3DFMT_L16 || store.info->format == D3DFMT_A8L8) {
                float l = (rgba[0] * 77 + rgba[1] * 150 + rgba[2] * 29) / 256.0f;
                rgba[0] = l;
                rgba[1] = store.info->format == D3DFMT_A8L8 ? rgba[3] : l;
            } else if (store.info->format == D3DFMT_A8) {
                rgba[0] = rgba[3];
            }
            glClearBufferfv(GL_COLOR, 0, rgba);
        } else {
            gl.DepthMask(true);
            gl.StencilMask(0xFF);
            if (store.info->stencil) {
                glClearBufferfi(GL_DEPTH_STENCIL, 0, z, static_cast<GLint>(stencil));
            } else {
                glClearBufferfv(GL_DEPTH, 0, &z);
            }
        }
        if (colorTarget) {
            store.gpuNewer = true;
        }
        return;
    }
    if (!store.EnsureMemory()) {
        return;
    }
    std::uint8_t pixel[16];
    if (colorTarget) {
        if (!EncodePixel(store.info->format, color, pixel)) {
            return;
        }
    } else {
        std::uint32_t value = 0;
        switch (store.info->format) {
        case D3DFMT_D16:
        case D3DFMT_D16_LOCKABLE: value = static_cast<std::uint32_t>(z * 65535.0f + 0.5f); break;
        case D3DFMT_D32: std::memcpy(&value, &z, 4); break;
        default: value = (static_cast<std::uint32_t>(z * 16777215.0f + 0.5f) << 8) | (stencil & 0xFF); break;
        }
        std::memcpy(pixel, &value, 4);
    }
    int bytes = store.info->bytes;
    for (LONG y = r.top; y < r.bottom; ++y) {
        std::uint8_t* out = store.At(static_cast<UINT>(r.left), static_cast<UINT>(y));
        for (LONG x = r.left; x < r.right; ++x, out += bytes) {
            std::memcpy(out, pixel, static_cast<std::size_t>(bytes));
        }
    }
}

// A video frame converted into a colour store, nearest pixel.
bool ConvertVideoStore(Store& source, RECT const& s, Store& dest, RECT const& d)
{
    if (dest.info->block || !source.EnsureMemory() || !dest.EnsureMemory()) {
        return false;
    }
    dest.ReadBack();
    LONG sw = s.right - s.left, sh = s.bottom - s.top, dw = d.right - d.left, dh = d.bottom - d.top;
    D3DFORMAT const to = dest.info->format;
    if (sw == dw && sh == dh && (to == D3DFMT_X8R8G8B8 || to == D3DFMT_A8R8G8B8)) {
        // The common case, a frame into a texture of its size, row by row.
        for (LONG y = 0; y < dh; ++y) {
            std::uint8_t* out = dest.At(static_cast<UINT>(d.left), static_cast<UINT>(d.top + y));
            for (LONG x = 0; x < dw; ++x, out += 4) {
                std::uint32_t argb = 0;
                DecodeVideoPixel(source.info->format, source.memory.data(), source.pitch, source.height,
                                 static_cast<UINT>(s.left + x), static_cast<UINT>(s.top + y), &argb);
                std::memcpy(out, &argb, 4);
            }
        }
        if (dest.gpu) {
            dest.Upload(d);
        }
        return true;
    }
    for (LONG y = 0; y < dh; ++y) {
        auto sy = static_cast<UINT>(s.top + static_cast<LONG>(static_cast<long long>(y) * sh / dh));
        for (LONG x = 0; x < dw; ++x) {
            auto sx = static_cast<UINT>(s.left + static_cast<LONG>(static_cast<long long>(x) * sw / dw));
            std::uint32_t argb = 0;
            if (!DecodeVideoPixel(source.info->format, source.memory.data(), source.pitch, source.height, sx, sy, &argb) ||
                !EncodePixel(dest.info->format, argb, dest.At(static_cast<UINT>(d.left + x), static_cast<UINT>(d.top + y)))) {
                return false;
            }
        }
    }
    if (dest.gpu) {
        dest.Upload(d);
    }
    return true;
}

// Copies (and stretches) between stores; same format for memory-to-memory
// copies without a conversion, nearest pixel on the memory path.
bool CopyStore(Store& source, RECT const& s, Store& dest, RECT const& d, D3DTEXTUREFILTERTYPE filter)
{
    if (IsVideoFormat(dest.info->format)) {
        return false;
    }
    if (IsVideoFormat(source.info->format)) {
        return ConvertVideoStore(source, s, dest, d);
    }
    bool sameSize = s.right - s.left == d.right - d.left && s.bottom - s.top == d.bottom - d.top;
    if (source.gpu && dest.gpu && source.renderbuffer == 0 && dest.renderbuffer == 0 && !source.info->block &&
        !dest.info->block) {
        source.core->Current();
        source.core->gl->ScissorTest(false);  // blits are clipped by it
        glBlitNamedFramebuffer(source.Fbo(), dest.Fbo(), s.left, s.top, s.right, s.bottom, d.left, d.top, d.right,
                               d.bottom, GL_COLOR_BUFFER_BIT, filter == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
        dest.gpuNewer = true;
        return true;
    }
    source.ReadBack();
    if (!source.EnsureMemory() || !dest.EnsureMemory()) {
        return false;
    }
    if (dest.gpu) {
        dest.ReadBack();
    }
    if (source.info == dest.info && sameSize) {
        UINT rowBytes = RowBytes(*source.info, static_cast<UINT>(s.right - s.left));
        UINT rows = RowCount(*source.info, static_cast<UINT>(s.bottom - s.top));
        UINT step = source.info->block ? 4 : 1;
        for (UINT row = 0; row < rows; ++row) {
            std::memmove(dest.At(static_cast<UINT>(d.left), static_cast<UINT>(d.top) + row * step),
                         source.At(static_cast<UINT>(s.left), static_cast<UINT>(s.top) + row * step), rowBytes);
        }
    } else {
        if (source.info->block || dest.info->block) {
            return false;
        }
        LONG sw = s.right - s.left, sh = s.bottom - s.top, dw = d.right - d.left, dh = d.bottom - d.top;
        for (LONG y = 0; y < dh; ++y) {
            LONG sy = s.top + static_cast<LONG>(static_cast<long long>(y) * sh / dh);
            for (LONG x = 0; x < dw; ++x) {
                LONG sx = s.left + static_cast<LONG>(static_cast<long long>(x) * sw / dw);
                std::uint32_t argb = 0;
                if (!DecodePixel(source.info->format, source.At(static_cast<UINT>(sx), static_cast<UINT>(sy)), &argb) ||
                    !EncodePixel(dest.info->format, argb, dest.At(static_cast<UINT>(d.left + x), static_cast<UINT>(d.top + y)))) {
                    return false;
                }
            }
        }
    }
    if (dest.gpu) {
        dest.Upload(d);
    }
    return true;
}

// ---------------------------------------------------------------- resources

class Device;
IDirect3DDevice9* DeviceInterface(Device* device);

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

// A surface: standalone (owning its store) or a level of a texture (whose
// reference count it shares).
class Surface final : public Com<IDirect3DSurface9> {
public:
    Surface(Device* device, std::shared_ptr<Store> store, IUnknown* container, bool backBuffer = false)
        : device_(device), store_(std::move(store)), container_(container), backBuffer_(backBuffer)
    {
    }
    HRESULT QueryInterface(IID const& iid, void** object) override
    {
        return Answer(iid, object, {&IID_IUnknown, &IID_IDirect3DResource9, &IID_IDirect3DSurface9});
    }
    ULONG AddRef() override { return container_ != nullptr ? container_->AddRef() : Com::AddRef(); }
    ULONG Release() override { return container_ != nullptr ? container_->Release() : Com::Release(); }
    // A level surface goes with its texture.
    void Destroy() { Com::Release(); }

    HRESULT GetDevice(IDirect3DDevice9** device) override { return GiveDevice(device_, device); }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override
    {
        if (desc == nullptr) {
            return D3DERR_INVALIDCALL;
        }
        *desc = {store_->info->format, D3DRTYPE_SURFACE, store_->usage, store_->pool, store_->samples, 0, store_->width,
                 store_->height};
        return D3D_OK;
    }
    HRESULT LockRect(D3DLOCKED_RECT* locked, RECT const* rect, DWORD flags) override
    {
        return LockStore(*store_, locked, rect, flags);
    }
    HRESULT UnlockRect() override { return UnlockStore(*store_); }

    Store& GetStore() { return *store_; }
    bool IsBackBuffer() const { return backBuffer_; }
    bool IsTextureLevel() const { return container_ != nullptr; }

private:
    Device* device_;  // not referenced: the core keeps what the surface needs
    std::shared_ptr<Store> store_;
    IUnknown* container_;
    bool backBuffer_;
};

Surface* AsSurface(IDirect3DSurface9* surface) { return static_cast<Surface*>(surface); }

UINT LevelCount(UINT width, UINT height, UINT depth = 1)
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

// Shared part of the three texture kinds: levels x faces stores, one GL texture.
struct TextureBody {
    std::shared_ptr<Core> core;
    FormatInfo const* info = nullptr;
    D3DPOOL pool = 0;
    DWORD usage = 0;
    UINT levels = 0;
    UINT faces = 1;
    GLuint texture = 0;
    std::vector<std::shared_ptr<Store>> stores;  // face-major: face * levels + level
    std::vector<d3d9::Surface*> surfaces;

    ~TextureBody()
    {
        for (d3d9::Surface* surface : surfaces) {
            if (surface != nullptr) {
                surface->Destroy();
            }
        }
        stores.clear();
        if (texture != 0 && core && core->gl) {
            core->Current();
            glDeleteTextures(1, &texture);
        }
    }

    HRESULT Build(Device* device, IUnknown* owner, UINT width, UINT height, UINT depth, GLenum target)
    {
        bool gpu = core->gl != nullptr && pool != D3DPOOL_SYSTEMMEM && pool != D3DPOOL_SCRATCH;
        bool lockable = pool != D3DPOOL_DEFAULT || (usage & D3DUSAGE_DYNAMIC) != 0;
        UINT storageLevels = (usage & D3DUSAGE_AUTOGENMIPMAP) != 0 ? LevelCount(width, height, depth) : levels;
        if (gpu) {
            core->Current();
            while (glGetError() != GL_NO_ERROR) {
            }
            glCreateTextures(target, 1, &texture);
            if (target == GL_TEXTURE_3D) {
                glTextureStorage3D(texture, static_cast<GLsizei>(storageLevels), info->internal, static_cast<GLsizei>(width),
                                   static_cast<GLsizei>(height), static_cast<GLsizei>(depth));
            } else {
                glTextureStorage2D(texture, static_cast<GLsizei>(storageLevels), info->internal, static_cast<GLsizei>(width),
                                   static_cast<GLsizei>(height));
            }
            glTextureParameteriv(texture, GL_TEXTURE_SWIZZLE_RGBA, info->swizzle);
            glTextureParameteri(texture, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(storageLevels - 1));
            if (glGetError() != GL_NO_ERROR) {
                return D3DERR_OUTOFVIDEOMEMORY;
            }
        }
        for (UINT face = 0; face < faces; ++face) {
            for (UINT level = 0; level < levels; ++level) {
                auto store = std::make_shared<Store>();
                store->core = core;
                store->info = info;
                store->width = std::max(1u, width >> level);
                store->height = std::max(1u, height >> level);
                store->depth = std::max(1u, depth >> level);
                store->pool = pool;
                store->usage = usage;
                store->lockable = lockable;
                store->gpu = gpu;
                store->texture = texture;
                store->target = target;
                store->level = static_cast<GLint>(level);
                store->layer = target == GL_TEXTURE_CUBE_MAP ? static_cast<GLint>(face) : -1;
                store->Layout();
                if ((!gpu || lockable) && !store->EnsureMemory()) {
                    return E_OUTOFMEMORY;
                }
                stores.push_back(store);
            }
        }
        if (target != GL_TEXTURE_3D) {
            surfaces.assign(stores.size(), nullptr);
            for (std::size_t i = 0; i < stores.size(); ++i) {
                surfaces[i] = new d3d9::Surface(device, stores[i], owner);
            }
        }
        return D3D_OK;
    }
    Store* At(UINT face, UINT level) { return face < faces && level < levels ? stores[face * levels + level].get() : nullptr; }
    // What UpdateTexture copies from this texture: per face a rectangle of
    // level 0 that locks and AddDirtyRect widen. A new texture is dirty whole.
    RECT dirty[6] = {};
    bool dirtyWhole[6] = {true, true, true, true, true, true};
    void MarkDirty(UINT face, UINT level, RECT const* rect)
    {
        if (face >= 6 || dirtyWhole[face]) {
            return;
        }
        if (rect == nullptr) {
            dirtyWhole[face] = true;
            return;
        }
        RECT const r{rect->left << level, rect->top << level, rect->right << level, rect->bottom << level};
        RECT& d = dirty[face];
        if (d.right <= d.left || d.bottom <= d.top) {
            d = r;
        } else {
            d = {std::min(d.left, r.left), std::min(d.top, r.top), std::max(d.right, r.right), std::max(d.bottom, r.bottom)};
        }
    }
    // The dirty rectangle of a face at a level, rounded out to whole blocks;
    // empty when nothing changed.
    RECT DirtyAt(UINT face, UINT level)
    {
        Store* store = At(face, level);
        RECT r = dirtyWhole[face] ? RECT{0, 0, static_cast<LONG>(store->width << level), static_cast<LONG>(store->height << level)}
                                  : dirty[face];
        if (r.right <= r.left || r.bottom <= r.top) {
            return {};
        }
        auto const w = static_cast<LONG>(store->width);
        auto const h = static_cast<LONG>(store->height);
        LONG const round = info->block ? 4 : 1;
        r = {r.left >> level, r.top >> level, (r.right + (1 << level) - 1) >> level, (r.bottom + (1 << level) - 1) >> level};
        r = {r.left / round * round, r.top / round * round, std::min(w, (r.right + round - 1) / round * round),
             std::min(h, (r.bottom + round - 1) / round * round)};
        return r;
    }
    void ClearDirty()
    {
        for (UINT face = 0; face < 6; ++face) {
            dirty[face] = {};
            dirtyWhole[face] = false;
        }
    }
    HRESULT Desc(UINT level, D3DSURFACE_DESC* desc, D3DRESOURCETYPE type)
    {
        Store* store = At(0, level);
        if (store == nullptr || desc == nullptr) {
            return D3DERR_INVALIDCALL;
        }
        *desc = {info->format, type, usage, pool, 0, 0, store->width, store->height};
        return D3D_OK;
    }
    HRESULT LevelSurface(UINT face, UINT level, IDirect3DSurface9** surface)
    {
        if (surface == nullptr || At(face, level) == nullptr) {
            return D3DERR_INVALIDCALL;
        }
        *surface = surfaces[face * levels + level];
        (*surface)->AddRef();
        return D3D_OK;
    }
    void GenerateMips()
    {
        if (texture != 0 && (usage & D3DUSAGE_AUTOGENMIPMAP) != 0) {
            core->Current();
            glGenerateTextureMipmap(texture);
        }
    }
};

class Texture final : public Com<IDirect3DTexture9> {
public:
    TextureBody body;
    Device* device = nullptr;
    HRESULT QueryInterface(IID const& iid, void** object) override
    {
        return Answer(iid, object, {&IID_IUnknown, &IID_IDirect3DResource9, &IID_IDirect3DBaseTexture9, &IID_IDirect3DTexture9});
    }
    HRESULT GetDevice(IDirect3DDevice9** result) override { return GiveDevice(device, result); }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override { return body.levels; }
    void GenerateMipSubLevels() override { body.GenerateMips(); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override { return body.Desc(level, desc, D3DRTYPE_SURFACE); }
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override { return body.LevelSurface(0, level, surface); }
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, RECT const* rect, DWORD flags) override
    {
        Store* store = body.At(0, level);
        HRESULT const hr = store == nullptr ? D3DERR_INVALIDCALL : LockStore(*store, locked, rect, flags);
        if (SUCCEEDED(hr) && (flags & (D3DLOCK_READONLY | D3DLOCK_NO_DIRTY_UPDATE)) == 0) {
            body.MarkDirty(0, level, rect);
        }
        return hr;
    }
    HRESULT UnlockRect(UINT level) override
    {
        Store* store = body.At(0, level);
        return store == nullptr ? D3DERR_INVALIDCALL : UnlockStore(*store);
    }
    HRESULT AddDirtyRect(RECT const* rect) override
    {
        body.MarkDirty(0, 0, rect);
        return D3D_OK;
    }
};

class CubeTexture final : public Com<IDirect3DCubeTexture9> {
public:
    TextureBody body;
    Device* device = nullptr;
    HRESULT QueryInterface(IID const& iid, void** object) override
    {
        return Answer(iid, object, {&IID_IUnknown, &IID_IDirect3DResource9, &IID_IDirect3DBaseTexture9, &IID_IDirect3DCubeTexture9});
    }
    HRESULT GetDevice(IDirect3DDevice9** result) override { return GiveDevice(device, result); }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
    DWORD GetLevelCount() override { return body.levels; }
    void GenerateMipSubLevels() override { body.GenerateMips(); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override { return body.Desc(level, desc, D3DRTYPE_SURFACE); }
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) override
    {
        return body.LevelSurface(face, level, surface);
    }
    HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, RECT const* rect, DWORD flags) override
    {
        Store* store = body.At(face, level);
        HRESULT const hr = store == nullptr ? D3DERR_INVALIDCALL : LockStore(*store, locked, rect, flags);
        if (SUCCEEDED(hr) && (flags & (D3DLOCK_READONLY | D3DLOCK_NO_DIRTY_UPDATE)) == 0) {
            body.MarkDirty(face, level, rect);
        }
        return hr;
    }
    HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override
    {
        Store* store = body.At(face, level);
        return store == nullptr ? D3DERR_INVALIDCALL : UnlockStore(*store);
    }
    HRESULT AddDirtyRect(D3DCUBEMAP_FACES face, RECT const* rect) override
    {
        body.MarkDirty(face, 0, rect);
        return D3D_OK;
    }
};

class VolumeTexture final : public Com<IDirect3DVolumeTexture9> {
public:
    TextureBody body;
    Device* device = nullptr;
    HRESULT QueryInterface(IID const& iid, void** object) override
    {
        return Answer(iid, object, {&IID_IUnknown, &IID_IDirect3DResource9, &IID_IDirect3DBaseTexture9, &IID_IDirect3DVolumeTexture9});
    }
    HRESULT GetDevice(IDirect3DDevice9** result) override { return GiveDevice(device, result); }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VOLUMETEXTURE; }
    DWORD GetLevelCount() override { return body.levels; }
    void GenerateMipSubLevels() override { body.GenerateMips(); }
    HRESULT GetLevelDesc(UINT level, D3DVOLUME_DESC* desc) override
    {
        Store* store = body.At(0, level);
        if (store == nullptr || desc == nullptr) {
            return D3DERR_INVALIDCALL;
        }
        *desc = {body.info->format, D3DRTYPE_VOLUME, body.usage, body.pool, store->width, store->height, store->depth};
        return D3D_OK;
    }
    HRESULT LockBox(UINT level, D3DLOCKED_BOX* locked, D3DBOX const* box, DWORD flags) override
    {
        Store* store = body.At(0, level);
        if (store == nullptr || locked == nullptr || store->locked || !store->lockable) {
            return D3DERR_INVALIDCALL;
        }
        D3DBOX b = box != nullptr ? *box : D3DBOX{0, 0, store->width, store->height, 0, store->depth};
        if (b.Left >= b.Right || b.Top >= b.Bottom || b.Front >= b.Back || b.Right > store->width ||
            b.Bottom > store->height || b.Back > store->depth || store->info->block) {
            return D3DERR_INVALIDCALL;
        }
        HRESULT hr = StepResult(D3D9Step::LockBox);
        if (FAILED(hr)) {
            return hr;
        }
        if (!store->EnsureMemory()) {
            return E_OUTOFMEMORY;
        }
        store->locked = true;
        store->lockFlags = flags;
        store->lockRect = store->Whole();
        locked->RowPitch = static_cast<int>(store->pitch);
        locked->SlicePitch = static_cast<int>(store->slicePitch);
        locked->pBits = store->memory.data() + static_cast<std::size_t>(b.Front) * store->slicePitch +
                        static_cast<std::size_t>(b.Top) * store->pitch + static_cast<std::size_t>(b.Left) * store->info->bytes;
        return D3D_OK;
    }
    HRESULT UnlockBox(UINT level) override
    {
        Store* store = body.At(0, level);
        return store == nullptr ? D3DERR_INVALIDCALL : UnlockStore(*store);
    }
};

template <class Interface, class Desc>
class Buffer final : public Com<Interface> {
public:
    Device* device = nullptr;
    std::vector<std::uint8_t> data;
    Desc desc{};
    bool locked = false;
    HRESULT QueryInterface(IID const& iid, void** object) override
    {
        return this->Answer(iid, object, {&IID_IUnknown, &IID_IDirect3DResource9,
                                           desc.Type == D3DRTYPE_VERTEXBUFFER ? &IID_IDirect3DVertexBuffer9 : &IID_IDirect3DIndexBuffer9});
    }
    HRESULT GetDevice(IDirect3DDevice9** result) override { return GiveDevice(device, result); }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return desc.Type; }
    HRESULT Lock(UINT offset, UINT size, void** result, DWORD) override
    {
        if (result == nullptr || locked || offset > data.size() || (size != 0 && size > data.size() - offset)) {
            return D3DERR_INVALIDCALL;
        }
        HRESULT hr = StepResult(D3D9Step::LockBuffer);
        if (FAILED(hr)) {
            return hr;
        }
        locked = true;
        *result = data.data() + offset;
        return D3D_OK;
    }
    HRESULT Unlock() override
    {
        if (!locked) {
            return D3DERR_INVALIDCALL;
        }
        locked = false;
        return D3D_OK;
    }
    HRESULT GetDesc(Desc* out) override { return LoadValue(desc, out); }
};
using VertexBuffer = Buffer<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC>;
using IndexBuffer = Buffer<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC>;

class Declaration final : public Com<IDirect3DVertexDeclaration9> {
public:
    Device* device = nullptr;
    std::vector<D3DVERTEXELEMENT9> elements;  // the end marker included
    HRESULT QueryInterface(IID const& iid, void** object) override { return Answer(iid, object, {&IID_IUnknown}); }
    HRESULT GetDevice(IDirect3DDevice9** result) override { return GiveDevice(device, result); }
    HRESULT GetDeclaration(D3DVERTEXELEMENT9* out, UINT* count) override
    {
        if (count == nullptr) {
            return D3DERR_INVALIDCALL;
        }
        if (out != nullptr) {
            std::copy(elements.begin(), elements.end(), out);
        }
        *count = static_cast<UINT>(elements.size());
        return D3D_OK;
    }
};

template <class Interface>
class Shader final : public Com<Interface> {
public:
    Device* device = nullptr;
    std::vector<DWORD> code;
    ShaderCode parsed;  // checked once, translated when first drawn
    unsigned serial = 0;
    HRESULT QueryInterface(IID const& iid, void** object) override { return this->Answer(iid, object, {&IID_IUnknown}); }
    HRESULT GetDevice(IDirect3DDevice9** result) override { return GiveDevice(device, result); }
    HRESULT GetFunction(void* data, UINT* size) override
    {
        if (size == nullptr) {
            return D3DERR_INVALIDCALL;
        }
        auto bytes = static_cast<UINT>(code.size() * sizeof(DWORD));
        if (data != nullptr) {
            if (*size < bytes) {
                return D3DERR_INVALIDCALL;
            }
            std::memcpy(data, code.data(), bytes);
        }
        *size = bytes;
        return D3D_OK;
    }
};

// Byte code from its version token to its end token; false when it is not
// shader code of the wanted kind.
bool ReadShaderCode(DWORD const* function, DWORD versionPrefix, std::vector<DWORD>* code)
{
    if (function == nullptr || (function[0] & 0xFFFF0000u) != versionPrefix) {
        return false;
    }
    UINT i = 1;
    while (i < kD3DMaxShaderTokens) {
        DWORD token = function[i];
        if (token == D3DSIO_END) {
            code->assign(function, function + i + 1);
            return true;
        }
        i += (token & 0xFFFF) == D3DSIO_COMMENT ? 1 + ((token >> 16) & 0x7FFF) : 1;
    }
    return false;
}

class SwapChain;

// ---------------------------------------------------------------- the device

class Device final : public Com<IDirect3DDevice9Ex> {
public:
    std::shared_ptr<Core> core;
    IDirect3D9* owner = nullptr;
    D3DDEVICE_CREATION_PARAMETERS creation{};
    D3DPRESENT_PARAMETERS present{};
    bool ownsDisplayMode = false;  // full screen: the display's mode is ours until the end
    Surface* backBuffer = nullptr;
    SwapChain* swapChain = nullptr;
    Surface* renderTargets[4] = {};
    Surface* depthStencil = nullptr;
    IDirect3DBaseTexture9* textures[kD3DSamplerCount] = {};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    IDirect3DVertexShader9* vertexShader = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
    IDirect3DVertexBuffer9* streams[16] = {};
    UINT streamOffsets[16] = {}, streamStrides[16] = {};
    IDirect3DIndexBuffer9* indices = nullptr;
    D3DVIEWPORT9 viewport{};
    RECT scissor{};
    DWORD renderStates[kD3DRenderStateCount] = {};
    DWORD stageStates[kD3DTextureStageCount][kD3DTextureStageStateCount] = {};
    DWORD samplerStates[kD3DSamplerCount][kD3DSamplerStateCount] = {};
    std::map<DWORD, D3DMATRIX> transforms;
    D3DMATERIAL9 material{};
    std::map<DWORD, D3DLIGHT9> lights;
    std::map<DWORD, BOOL> lightEnabled;
    DWORD fvf = 0;
    std::vector<float> vsConstF = std::vector<float>(256 * 4), psConstF = std::vector<float>(224 * 4);
    std::vector<int> vsConstI = std::vector<int>(16 * 4), psConstI = std::vector<int>(16 * 4);
    std::vector<BOOL> vsConstB = std::vector<BOOL>(16), psConstB = std::vector<BOOL>(16);
    bool inScene = false;
    UINT frameLatency = 3;
    std::unique_ptr<Pipeline> pipeline;  // applied GL state; draws go through it

    ~Device() override;
    HRESULT Init();

    HRESULT QueryInterface(IID const& iid, void** object) override
    {
        if (core->extended) {
            return Answer(iid, object, {&IID_IUnknown, &IID_IDirect3DDevice9, &IID_IDirect3DDevice9Ex});
        }
        return Answer(iid, object, {&IID_IUnknown, &IID_IDirect3DDevice9});
    }

    HRESULT TestCooperativeLevel() override { return Test().lostState; }
    UINT GetAvailableTextureMem() override { return 512u << 20; }
    HRESULT EvictManagedResources() override { return D3D_OK; }
    HRESULT GetDirect3D(IDirect3D9** direct3d) override
    {
        if (direct3d == nullptr) {
            return D3DERR_INVALIDCALL;
        }
        *direct3d = owner;
        owner->AddRef();
        return D3D_OK;
    }
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override
    {
        if (caps == nullptr) {
            return D3DERR_INVALIDCALL;
        }
        FillCaps(caps);
        return D3D_OK;
    }
    HRESULT GetDisplayMode(UINT swapChainIndex, D3DDISPLAYMODE* mode) override
    {
        if (swapChainIndex != 0 || mode == nullptr) {
            return D3DERR_INVALIDCALL;
        }
        return owner->GetAdapterDisplayMode(0, mode);
    }
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) override
    {
        return LoadValue(creation, parameters);
    }
    HRESULT Reset(D3DPRESENT_PARAMETERS*) override { return D3DERR_INVALIDCALL; }
    HRESULT Present(RECT const* source, RECT const* dest, HWND window, RGNDATA const*) override
    {
        return PresentFrame(source, dest, window);
    }
    HRESULT PresentFrame(RECT const* source, RECT const* dest, HWND window);
    HRESULT GetBackBuffer(UINT swapChainIndex, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) override
    {
        if (swapChainIndex != 0 || index != 0 || type != D3DBACKBUFFER_TYPE_MONO || surface == nullptr) {
            return D3DERR_INVALIDCALL;
        }
        *surface = backBuffer;
        backBuffer->AddRef();
        return D3D_OK;
    }
    HRESULT GetSwapChain(UINT index, IDirect3DSwapChain9** result) override;
    UINT GetNumberOfSwapChains() override { return 1; }
    HRESULT SetDialogBoxMode(BOOL enable) override
    {
        core->Record("SetDialogBoxMode %d", enable);
        if (enable && (present.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) == 0) {
            return D3DERR_INVALIDCALL;
        }
        return D3D_OK;
    }

    HRESULT NewStore(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, DWORD usage, bool lockable,
                     std::shared_ptr<Store>* result, UINT samples = 0);
    bool MultiSampleOffered(D3DMULTISAMPLE_TYPE multiSample, DWORD quality) const;
    HRESULT CheckTextureArguments(UINT width, UINT height, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* shared) override;
    HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                                D3DPOOL pool, IDirect3DVolumeTexture9** texture, HANDLE* shared) override;
    HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DCubeTexture9** texture, HANDLE* shared) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvfCode, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                               HANDLE* shared) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** buffer,
                              HANDLE* shared) override;
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample, DWORD quality,
                               BOOL lockable, IDirect3DSurface9** surface, HANDLE* shared) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                      DWORD quality, BOOL discard, IDirect3DSurface9** surface, HANDLE* shared) override;
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface, HANDLE* shared) override;
    HRESULT UpdateSurface(IDirect3DSurface9* source, RECT const* sourceRect, IDirect3DSurface9* dest,
                          POINT const* destPoint) override;
    HRESULT UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* dest) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* dest) override;
    HRESULT StretchRect(IDirect3DSurface9* source, RECT const* sourceRect, IDirect3DSurface9* dest, RECT const* destRect,
                        D3DTEXTUREFILTERTYPE filter) override;
    HRESULT ColorFill(IDirect3DSurface9* surface, RECT const* rect, D3DCOLOR color) override;

    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override;
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override
    {
        if (index >= 4 || surface == nullptr) {
            return D3DERR_INVALIDCALL;
        }
        *surface = renderTargets[index];
        if (*surface == nullptr) {
            return D3DERR_NOTFOUND;
        }
        (*surface)->AddRef();
        return D3D_OK;
    }
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override
    {
        core->Record("SetDepthStencilSurface %s", surface != nullptr ? "surface" : "null");
        if (surface != nullptr && !AsSurface(surface)->GetStore().info->depth) {
            return D3DERR_INVALIDCALL;
        }
        Bind(depthStencil, AsSurface(surface));
        return D3D_OK;
    }
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override
    {
        if (surface == nullptr) {
            return D3DERR_INVALIDCALL;
        }
        *surface = depthStencil;
        if (depthStencil == nullptr) {
            return D3DERR_NOTFOUND;
        }
        depthStencil->AddRef();
        return D3D_OK;
    }
    HRESULT BeginScene() override
    {
        core->Record("BeginScene");
        if (inScene) {
            return D3DERR_INVALIDCALL;
        }
        inScene = true;
        return D3D_OK;
    }
    HRESULT EndScene() override
    {
        core->Record("EndScene");
        if (!inScene) {
            return D3DERR_INVALIDCALL;
        }
        inScene = false;
        return D3D_OK;
    }
    HRESULT Clear(DWORD count, D3DRECT const* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;

    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX const* matrix) override
    {
        if (matrix == nullptr) {
            return D3DERR_INVALIDCALL;
        }
        core->Record("SetTransform %u", state);
        transforms[state] = *matrix;
        pipeline->Dirty(kDirtyConstants);
        return D3D_OK;
    }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override
    {
        if (matrix == nullptr) {
            return D3DERR_INVALIDCALL;
        }
        auto it = transforms.find(state);
        *matrix = it != transforms.end() ? it->second : D3DMATRIX{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
        return D3D_OK;
    }
    HRESULT SetViewport(D3DVIEWPORT9 const* value) override
    {
        if (value == nullptr || renderTargets[0] == nullptr) {
            return D3DERR_INVALIDCALL;
        }
        Store& target = renderTargets[0]->GetStore();
        core->Record("SetViewport %u %u %u %u", value->X, value->Y, value->Width, value->Height);
        if (value->Width == 0 || value->Height == 0 || value->X + value->Width > target.width ||
            value->Y + value->Height > target.height) {
            return D3DERR_INVALIDCALL;
        }
        viewport = *value;
        pipeline->Dirty(kDirtyViewport);
        return D3D_OK;
    }
    HRESULT GetViewport(D3DVIEWPORT9* value) override { return LoadValue(viewport, value); }
    HRESULT SetMaterial(D3DMATERIAL9 const* value) override
    {
        core->Record("SetMaterial");
        return StoreValue(material, value);
    }
    HRESULT GetMaterial(D3DMATERIAL9* value) override { return LoadValue(material, value); }
    HRESULT SetLight(DWORD index, D3DLIGHT9 const* light) override
    {
        if (light == nullptr) {
            return D3DERR_INVALIDCALL;
        }
        core->Record("SetLight %u", index);
        lights[index] = *light;
        return D3D_OK;
    }
    HRESULT GetLight(DWORD index, D3DLIGHT9* light) override
    {
        auto it = lights.find(index);
        if (light == nullptr || it == lights.end()) {
            return D3DERR_INVALIDCALL;
        }
        *light = it->second;
        return D3D_OK;
    }
    HRESULT LightEnable(DWORD index, BOOL enable) override
    {
        core->Record("LightEnable %u %d", index, enable);
        if (lights.count(index) == 0) {
            lights[index] = D3DLIGHT9{D3DLIGHT_DIRECTIONAL, {1, 1, 1, 0}, {}, {}, {}, {0, 0, 1}, 0, 0, 0, 0, 0, 0, 0};
        }
        lightEnabled[index] = enable;
        return D3D_OK;
    }
    HRESULT GetLightEnable(DWORD index, BOOL* enable) override
    {
        auto it = lightEnabled.find(index);
        if (enable == nullptr || it == lightEnabled.end()) {
            return D3DERR_INVALIDCALL;
        }
        *enable = it->second;
        return D3D_OK;
    }
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override
    {
        core->Record("SetRenderState %u %u", state, value);
        if (state >= kD3DRenderStateCount) {
            return D3DERR_INVALIDCALL;
        }
        renderStates[state] = value;
        pipeline->Dirty(DirtyOfRenderState(state));
        return D3D_OK;
    }
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override
    {
        if (state >= kD3DRenderStateCount || value == nullptr) {
            return D3DERR_INVALIDCALL;
        }
        *value = renderStates[state];
        return D3D_OK;
    }
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override
    {
        core->Record("SetTexture %u %s", stage, texture != nullptr ? "texture" : "null");
        if (stage >= kD3DSamplerCount) {
            return D3DERR_INVALIDCALL;
        }
        return Bind(textures[stage], texture);
    }
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override
    {
        if (stage >= kD3DSamplerCount || texture == nullptr) {
            return D3DERR_INVALIDCALL;
        }
        *texture = textures[stage];
        if (*texture != nullptr) {
            (*texture)->AddRef();
        }
        return D3D_OK;
    }
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override
    {
        core->Record("SetTextureStageState %u %u %u", stage, type, value);
        pipeline->Dirty(type == D3DTSS_CONSTANT ? kDirtyConstants : kDirtyProgram);
        return StoreState(StateSlot(stageStates, stage, type), value);
    }
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override
    {
        DWORD const* slot = StateSlot(stageStates, stage, type);
        return slot != nullptr ? LoadValue(*slot, value) : D3DERR_INVALIDCALL;
    }
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override
    {
        core->Record("SetSamplerState %u %u %u", sampler, type, value);
        pipeline->DirtySampler(sampler);
        return StoreState(StateSlot(samplerStates, sampler, type), value);
    }
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override
    {
        DWORD const* slot = StateSlot(samplerStates, sampler, type);
        return slot != nullptr ? LoadValue(*slot, value) : D3DERR_INVALIDCALL;
    }
    HRESULT SetScissorRect(RECT const* rect) override
    {
        if (rect != nullptr) {
            core->Record("SetScissorRect %d %d %d %d", rect->left, rect->top, rect->right, rect->bottom);
        }
        pipeline->Dirty(kDirtyViewport);
        return StoreValue(scissor, rect);
    }
    HRESULT GetScissorRect(RECT* rect) override { return LoadValue(scissor, rect); }

    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT count) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int baseVertex, UINT minVertex, UINT vertexCount, UINT startIndex,
                                 UINT count) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, void const* vertices, UINT stride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertex, UINT vertexCount, UINT count, void const* indices,
                                   D3DFORMAT indexFormat, void const* vertices, UINT stride) override;
    bool StreamsFrom(UINT firstVertex, UINT vertexCount, DrawCall* call);
    HRESULT Submit(DrawCall const& call);

    HRESULT CreateVertexDeclaration(D3DVERTEXELEMENT9 const* elements, IDirect3DVertexDeclaration9** result) override
    {
        if (elements == nullptr || result == nullptr) {
            return D3DERR_INVALIDCALL;
        }
        *result = nullptr;
        auto* declarationObject = new Declaration;
        for (UINT i = 0;; ++i) {
            if (i == kD3DMaxDeclElements) {
                declarationObject->Release();
                return D3DERR_INVALIDCALL;
            }
            declarationObject->elements.push_back(elements[i]);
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
        declarationObject->device = this;
        *result = declarationObject;
        return D3D_OK;
    }
    // The slot's type alone decides T, so null binds without a cast.
    template <class T>
    HRESULT Bind(T*& slot, std::type_identity_t<T>* value)
    {
        if (value != nullptr) {
            value->AddRef();
        }
        if (slot != nullptr) {
            slot->Release();
        }
        slot = value;
        return D3D_OK;
    }
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* value) override
    {
        core->Record("SetVertexDeclaration %s", value != nullptr ? "declaration" : "null");
        pipeline->UseDeclaration(value != nullptr ? &static_cast<Declaration*>(value)->elements : nullptr);
        return Bind(declaration, value);
    }
    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** value) override { return Get(declaration, value); }
    HRESULT SetFVF(DWORD value) override
    {
        core->Record("SetFVF %x", value);
        fvf = value;
        pipeline->UseFvf(value);
        return D3D_OK;
    }
    HRESULT GetFVF(DWORD* value) override { return LoadValue(fvf, value); }
    template <class T>
    HRESULT Get(T* slot, T** value)
    {
        if (value == nullptr) {
            return D3DERR_INVALIDCALL;
        }
        *value = slot;
        if (slot != nullptr) {
            slot->AddRef();
        }
        return D3D_OK;
    }
    template <class Interface>
    HRESULT MakeShader(DWORD const* function, DWORD prefix, DWORD maxVersion, D3D9Step step, Interface** result)
    {
        if (result == nullptr) {
            return D3DERR_INVALIDCALL;
        }
        *result = nullptr;
        std::vector<DWORD> code;
        ShaderCode parsed;
        std::string error;
        if (!ReadShaderCode(function, prefix, &code) || (function[0] & 0xFFFF) > (maxVersion & 0xFFFF) ||
            !ParseShader(code.data(), code.size(), &parsed, &error)) {
            core->Record("shader refused: %s", error.c_str());
            return D3DERR_INVALIDCALL;
        }
        HRESULT hr = StepResult(step);
        if (FAILED(hr)) {
            return hr;
        }
        auto* shader = new Shader<Interface>;
        shader->device = this;
        shader->code = std::move(code);
        shader->parsed = std::move(parsed);
        static unsigned serials = 0;
        shader->serial = ++serials;
        *result = shader;
        return D3D_OK;
    }
    HRESULT CreateVertexShader(DWORD const* function, IDirect3DVertexShader9** result) override
    {
        return MakeShader(function, 0xFFFE0000u, Test().profile.vertexShaderVersion, D3D9Step::CreateVertexShader, result);
    }
    HRESULT SetVertexShader(IDirect3DVertexShader9* value) override
    {
        core->Record("SetVertexShader %s", value != nullptr ? "shader" : "null");
        return Bind(vertexShader, value);
    }
    HRESULT GetVertexShader(IDirect3DVertexShader9** value) override { return Get(vertexShader, value); }
    template <class T>
    HRESULT Constants(char const* name, std::vector<T>& table, UINT start, T const* data, UINT count, UINT width)
    {
        core->Record("%s %u %u", name, start, count);
        if (data == nullptr || static_cast<std::size_t>(start + count) * width > table.size()) {
            return D3DERR_INVALIDCALL;
        }
        std::copy(data, data + static_cast<std::size_t>(count) * width, table.begin() + static_cast<std::ptrdiff_t>(start) * width);
        pipeline->Dirty(kDirtyConstants);
        return D3D_OK;
    }
    HRESULT SetVertexShaderConstantF(UINT start, float const* data, UINT count) override { return Constants("SetVertexShaderConstantF", vsConstF, start, data, count, 4); }
    HRESULT SetVertexShaderConstantI(UINT start, int const* data, UINT count) override { return Constants("SetVertexShaderConstantI", vsConstI, start, data, count, 4); }
    HRESULT SetVertexShaderConstantB(UINT start, BOOL const* data, UINT count) override { return Constants("SetVertexShaderConstantB", vsConstB, start, data, count, 1); }
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override
    {
        if (stream >= 16) {
            return D3DERR_INVALIDCALL;
        }
        streamOffsets[stream] = offset;
        streamStrides[stream] = stride;
        return Bind(streams[stream], buffer);
    }
    HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) override { return Bind(indices, buffer); }
    HRESULT CreatePixelShader(DWORD const* function, IDirect3DPixelShader9** result) override
    {
        return MakeShader(function, 0xFFFF0000u, Test().profile.pixelShaderVersion, D3D9Step::CreatePixelShader, result);
    }
    HRESULT SetPixelShader(IDirect3DPixelShader9* value) override
    {
        core->Record("SetPixelShader %s", value != nullptr ? "shader" : "null");
        return Bind(pixelShader, value);
    }
    HRESULT GetPixelShader(IDirect3DPixelShader9** value) override { return Get(pixelShader, value); }
    HRESULT SetPixelShaderConstantF(UINT start, float const* data, UINT count) override { return Constants("SetPixelShaderConstantF", psConstF, start, data, count, 4); }
    HRESULT SetPixelShaderConstantI(UINT start, int const* data, UINT count) override { return Constants("SetPixelShaderConstantI", psConstI, start, data, count, 4); }
    HRESULT SetPixelShaderConstantB(UINT start, BOOL const* data, UINT count) override { return Constants("SetPixelShaderConstantB", psConstB, start, data, count, 1); }

    HRESULT SetMaximumFrameLatency(UINT latency) override
    {
        if (latency > 16) {
            return D3DERR_INVALIDCALL;
        }
        frameLatency = latency == 0 ? 3 : latency;
        return D3D_OK;
    }
    HRESULT GetMaximumFrameLatency(UINT* latency) override { return LoadValue(frameLatency, latency); }
    HRESULT CheckDeviceState(HWND) override { return Test().lostState == D3D_OK ? D3D_OK : D3DERR_DEVICELOST; }
    HRESULT PresentEx(RECT const* source, RECT const* dest, HWND window, RGNDATA const*, DWORD) override
    {
        return PresentFrame(source, dest, window);
    }
};

IDirect3DDevice9* DeviceInterface(Device* device) { return device; }

class SwapChain final : public Com<IDirect3DSwapChain9> {
public:
    Device* device = nullptr;  // the device owns the swap chain and outlives it
    HRESULT QueryInterface(IID const& iid, void** object) override
    {
        return Answer(iid, object, {&IID_IUnknown, &IID_IDirect3DSwapChain9});
    }
    HRESULT Present(RECT const* source, RECT const* dest, HWND window, RGNDATA const*, DWORD) override
    {
        return device->PresentFrame(source, dest, window);
    }
    HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) override
    {
        return device->GetBackBuffer(0, index, type, surface);
    }
    HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) override { return device->GetDisplayMode(0, mode); }
    HRESULT GetDevice(IDirect3DDevice9** result) override { return GiveDevice(device, result); }
    HRESULT GetPresentParameters(D3DPRESENT_PARAMETERS* parameters) override
    {
        if (parameters == nullptr) {
            return D3DERR_INVALIDCALL;
        }
        *parameters = device->present;
        return D3D_OK;
    }
};

// Swap chains hold their device: a reference taken with the first outside one.
HRESULT Device::GetSwapChain(UINT index, IDirect3DSwapChain9** result)
{
    if (index != 0 || result == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *result = nullptr;
    HRESULT hr = StepResult(D3D9Step::GetSwapChain);
    if (FAILED(hr)) {
        return hr;
    }
    *result = swapChain;
    swapChain->AddRef();
    return D3D_OK;
}

Device::~Device()
{
    for (auto*& texture : textures) {
        Bind(texture, nullptr);
    }
    for (auto*& stream : streams) {
        Bind(stream, nullptr);
    }
    Bind(indices, nullptr);
    Bind(declaration, nullptr);
    Bind(vertexShader, nullptr);
    Bind(pixelShader, nullptr);
    for (auto*& target : renderTargets) {
        Bind(target, nullptr);
    }
    Bind(depthStencil, nullptr);
    Bind(backBuffer, nullptr);
    if (swapChain != nullptr) {
        swapChain->Release();
    }
    if (owner != nullptr) {
        owner->Release();
    }
    if (ownsDisplayMode) {
        ChangeDisplaySettingsA(nullptr, 0);
    }
}

bool Device::MultiSampleOffered(D3DMULTISAMPLE_TYPE multiSample, DWORD quality) const
{
    return multiSample == D3DMULTISAMPLE_NONE
               ? quality == 0
               : core->gl != nullptr && multiSample >= D3DMULTISAMPLE_2_SAMPLES &&
                     static_cast<DWORD>(multiSample) <= Test().profile.maxMultiSampleType && quality == 0;
}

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
    store->gpu = core->gl != nullptr && pool == D3DPOOL_DEFAULT && !IsVideoFormat(format);
    store->Layout();
    if (store->gpu) {
        core->Current();
        while (glGetError() != GL_NO_ERROR) {
        }
        auto const w = static_cast<GLsizei>(width);
        auto const h = static_cast<GLsizei>(height);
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
            glTextureParameteriv(store->texture, GL_TEXTURE_SWIZZLE_RGBA, info->swizzle);
        }
        if (glGetError() != GL_NO_ERROR) {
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

// A standalone surface also owns its GL texture, deleted after the store's
// framebuffer is gone.
struct OwnedStore {
    OwnedStore(std::shared_ptr<Store> owned) : core(owned->core), texture(owned->texture), store(std::move(owned)) {}
    ~OwnedStore()
    {
        store.reset();
        if (texture != 0 && core->gl) {
            core->Current();
            glDeleteTextures(1, &texture);
        }
    }
    OwnedStore(OwnedStore const&) = delete;
    OwnedStore& operator=(OwnedStore const&) = delete;
    std::shared_ptr<Core> core;
    GLuint texture;
    std::shared_ptr<Store> store;
};

std::shared_ptr<Store> WithOwnedTexture(std::shared_ptr<Store> store)
{
    if (store->texture == 0) {
        return store;
    }
    auto holder = std::make_shared<OwnedStore>(std::move(store));
    return std::shared_ptr<Store>(holder, holder->store.get());
}

HRESULT Device::Init()
{
    std::shared_ptr<Store> store;
    HRESULT hr = NewStore(present.BackBufferWidth, present.BackBufferHeight, present.BackBufferFormat, D3DPOOL_DEFAULT,
                          D3DUSAGE_RENDERTARGET, (present.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0, &store);
    if (FAILED(hr)) {
        return hr;
    }
    backBuffer = new Surface(this, WithOwnedTexture(store), nullptr, true);
    swapChain = new SwapChain;
    swapChain->device = this;
    Bind(renderTargets[0], backBuffer);
    viewport = {0, 0, present.BackBufferWidth, present.BackBufferHeight, 0.0f, 1.0f};
    scissor = {0, 0, static_cast<LONG>(present.BackBufferWidth), static_cast<LONG>(present.BackBufferHeight)};
    FillStore(store.operator*(), store->Whole(), 0, true, 1.0f, 0);
    if (present.EnableAutoDepthStencil) {
        std::shared_ptr<Store> depthStore;
        hr = NewStore(present.BackBufferWidth, present.BackBufferHeight, present.AutoDepthStencilFormat, D3DPOOL_DEFAULT,
                      D3DUSAGE_DEPTHSTENCIL, false, &depthStore);
        if (FAILED(hr)) {
            return hr;
        }
        depthStencil = new Surface(this, depthStore, nullptr);
    }
    // Defaults of the desktop device.
    renderStates[D3DRS_ZENABLE] = present.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    renderStates[D3DRS_FILLMODE] = D3DFILL_SOLID;
    renderStates[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    renderStates[D3DRS_ZWRITEENABLE] = TRUE_;
    renderStates[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    renderStates[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    renderStates[D3DRS_CULLMODE] = D3DCULL_CCW;
    renderStates[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    renderStates[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    renderStates[D3DRS_LIGHTING] = TRUE_;
    renderStates[D3DRS_CLIPPING] = TRUE_;
    renderStates[D3DRS_COLORVERTEX] = TRUE_;
    renderStates[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    renderStates[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    renderStates[D3DRS_COLORWRITEENABLE] = 0xF;
    renderStates[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    renderStates[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
    for (DWORD stage = 0; stage < kD3DTextureStageCount; ++stage) {
        stageStates[stage][D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        stageStates[stage][D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        stageStates[stage][D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        stageStates[stage][D3DTSS_COLORARG2] = D3DTA_CURRENT;
        stageStates[stage][D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        stageStates[stage][D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        stageStates[stage][D3DTSS_TEXCOORDINDEX] = stage;
        stageStates[stage][D3DTSS_RESULTARG] = D3DTA_CURRENT;
    }
    renderStates[193] = 0xFFFFFFFF;  // blend factor
    float one = 1.0f;
    std::memcpy(&renderStates[154], &one, sizeof one);  // point size
    for (auto& sampler : samplerStates) {
        sampler[D3DSAMP_ADDRESSU] = sampler[D3DSAMP_ADDRESSV] = sampler[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        sampler[D3DSAMP_MAGFILTER] = sampler[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        sampler[D3DSAMP_MAXANISOTROPY] = 1;
    }
    pipeline = std::make_unique<Pipeline>(core->gl,
                                          StoredState{renderStates, stageStates, samplerStates, &viewport, &scissor, &transforms,
                                                      vsConstF.data(), vsConstI.data(), vsConstB.data(), psConstF.data()},
                                          Test().profile.tssArgTemp);
    return D3D_OK;
}

HRESULT Device::CheckTextureArguments(UINT width, UINT height, DWORD usage, D3DFORMAT format, D3DPOOL pool)
{
    auto const& profile = Test().profile;
    if (width == 0 || height == 0 || pool > D3DPOOL_SCRATCH || !FormatOffered(format, usage & D3DUSAGE_RENDERTARGET)) {
        return D3DERR_INVALIDCALL;
    }
    if (pool != D3DPOOL_SCRATCH && (width > profile.maxTextureWidth || height > profile.maxTextureHeight)) {
        return D3DERR_INVALIDCALL;
    }
    if (pool != D3DPOOL_SCRATCH && (profile.pow2Only || profile.nonPow2Conditional) &&
        ((width & (width - 1)) != 0 || (height & (height - 1)) != 0) && !profile.nonPow2Conditional) {
        return D3DERR_INVALIDCALL;
    }
    // Render targets live in the default pool; managed textures not on the extended device.
    if ((usage & D3DUSAGE_RENDERTARGET) != 0 && pool != D3DPOOL_DEFAULT) {
        return D3DERR_INVALIDCALL;
    }
    if (pool == D3DPOOL_MANAGED && core->extended) {
        return D3DERR_INVALIDCALL;
    }
    if ((usage & D3DUSAGE_DEPTHSTENCIL) != 0 || FindFormat(format)->depth) {
        return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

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
    if (FAILED(hr)) {
        texture->Release();
        return hr;
    }
    *result = texture;
    return D3D_OK;
}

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
    if (SUCCEEDED(hr) && (levels > full || ((usage & D3DUSAGE_AUTOGENMIPMAP) != 0 && levels > 1))) {
        hr = D3DERR_INVALIDCALL;
    }
    if (SUCCEEDED(hr)) {
        hr = StepResult(D3D9Step::CreateTexture);
    }
    if (FAILED(hr)) {
        return hr;
    }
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
    if (length == 0 || pool > D3DPOOL_SCRATCH || (pool == D3DPOOL_MANAGED && core->extended)) {
        return D3DERR_INVALIDCALL;
    }
    HRESULT hr = StepResult(D3D9Step::CreateVertexBuffer);
    if (FAILED(hr)) {
        return hr;
    }
    auto* buffer = new VertexBuffer;
    buffer->device = this;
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
        !FormatOffered(format, D3DUSAGE_RENDERTARGET) || width > Test().profile.maxTextureWidth * 2 ||
        height > Test().profile.maxTextureHeight * 2) {
        return D3DERR_INVALIDCALL;
    }
    HRESULT hr = StepResult(D3D9Step::CreateRenderTarget);
    std::shared_ptr<Store> store;
    if (SUCCEEDED(hr)) {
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
    if (info == nullptr || !info->depth || !MultiSampleOffered(multiSample, quality) ||
        !FormatOffered(format, D3DUSAGE_DEPTHSTENCIL)) {
        return D3DERR_INVALIDCALL;
    }
    HRESULT hr = StepResult(D3D9Step::CreateDepthStencilSurface);
    std::shared_ptr<Store> store;
    if (SUCCEEDED(hr)) {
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
    if (info == nullptr || info->depth || pool == D3DPOOL_MANAGED || pool > D3DPOOL_SCRATCH ||
        !FormatOffered(format, video ? kVideoSurfaceUsage : 0) || (video && ((width | height) & 1) != 0)) {
        return D3DERR_INVALIDCALL;
    }
    HRESULT hr = StepResult(D3D9Step::CreateOffscreenPlainSurface);
    std::shared_ptr<Store> store;
    if (SUCCEEDED(hr)) {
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
    RECT dr{dp.x, dp.y, dp.x + (sr.right - sr.left), dp.y + (sr.bottom - sr.top)};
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

HRESULT Device::UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* dest)
{
    core->Record("UpdateTexture");
    if (source == nullptr || dest == nullptr || source->GetType() != dest->GetType()) {
        return D3DERR_INVALIDCALL;
    }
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
    while (first < s->levels && (s->At(0, first)->width != d->At(0, 0)->width || s->At(0, first)->height != d->At(0, 0)->height)) {
        ++first;
    }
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
            if (r.right <= r.left || r.bottom <= r.top || !from->EnsureMemory()) {
                continue;
            }
            if (to->gpu) {
                // Upload the source's memory through the destination's GL texture.
                to->ReadBack();
                std::swap(from->memory, to->memory);
                UINT pitch = to->pitch;
                to->pitch = from->pitch;
                to->Upload(r);
                to->pitch = pitch;
                std::swap(from->memory, to->memory);
                to->gpuNewer = false;
            }
            if (!to->gpu || !to->memory.empty()) {
                if (!to->EnsureMemory()) {
                    return E_OUTOFMEMORY;
                }
                UINT const rowBytes = RowBytes(*to->info, static_cast<UINT>(r.right - r.left));
                UINT const step = to->info->block ? 4 : 1;
                for (auto y = static_cast<UINT>(r.top); y < static_cast<UINT>(r.bottom); y += step) {
                    std::memcpy(to->At(static_cast<UINT>(r.left), y), from->At(static_cast<UINT>(r.left), y), rowBytes);
                }
            }
        }
    }
    s->ClearDirty();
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
    if (source == nullptr || dest == nullptr || source == dest || filter > D3DTEXF_LINEAR) {
        return D3DERR_INVALIDCALL;
    }
    Surface* from = AsSurface(source);
    Surface* to = AsSurface(dest);
    Store& s = from->GetStore();
    Store& d = to->GetStore();
    RECT sr = sourceRect != nullptr ? *sourceRect : s.Whole();
    RECT dr = destRect != nullptr ? *destRect : d.Whole();
    bool sourceOk = (s.usage & D3DUSAGE_RENDERTARGET) != 0 || !from->IsTextureLevel();
    bool destOk = (d.usage & D3DUSAGE_RENDERTARGET) != 0 || (!to->IsTextureLevel() && (s.usage & D3DUSAGE_RENDERTARGET) == 0);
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
    if (store.pool != D3DPOOL_DEFAULT || store.info->depth || store.info->block || store.locked ||
        (target->IsTextureLevel() && (store.usage & D3DUSAGE_RENDERTARGET) == 0) || !ValidRect(r, store.width, store.height)) {
        return D3DERR_INVALIDCALL;
    }
    FillStore(store, r, color, true, 0, 0);
    return D3D_OK;
}

HRESULT Device::SetRenderTarget(DWORD index, IDirect3DSurface9* surface)
{
    core->Record("SetRenderTarget %u %s", index, surface != nullptr ? "surface" : "null");
    if (index >= std::min<DWORD>(4, Test().profile.simultaneousRenderTargets) || (index == 0 && surface == nullptr)) {
        return D3DERR_INVALIDCALL;
    }
    if (surface != nullptr && (AsSurface(surface)->GetStore().usage & D3DUSAGE_RENDERTARGET) == 0) {
        return D3DERR_INVALIDCALL;
    }
    Bind(renderTargets[index], AsSurface(surface));
    if (index == 0) {
        Store& store = renderTargets[0]->GetStore();
        viewport = {0, 0, store.width, store.height, 0.0f, 1.0f};
        scissor = store.Whole();
        pipeline->Dirty(kDirtyViewport);
    }
    return D3D_OK;
}

HRESULT Device::Clear(DWORD count, D3DRECT const* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil)
{
    core->Record("Clear %u %x %08x %g %u", count, flags, color, static_cast<double>(z), stencil);
    if ((count != 0 && rects == nullptr) || flags == 0 || (flags & ~7u) != 0 || renderTargets[0] == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) != 0 &&
        (depthStencil == nullptr || ((flags & D3DCLEAR_STENCIL) != 0 && !depthStencil->GetStore().info->stencil))) {
        return D3DERR_INVALIDCALL;
    }
    RECT view{static_cast<LONG>(viewport.X), static_cast<LONG>(viewport.Y), static_cast<LONG>(viewport.X + viewport.Width),
              static_cast<LONG>(viewport.Y + viewport.Height)};
    std::vector<RECT> areas;
    if (count == 0) {
        areas.push_back(view);
    }
    for (DWORD i = 0; i < count; ++i) {
        RECT r{std::max(rects[i].x1, view.left), std::max(rects[i].y1, view.top), std::min(rects[i].x2, view.right),
               std::min(rects[i].y2, view.bottom)};
        if (r.left < r.right && r.top < r.bottom) {
            areas.push_back(r);
        }
    }
    for (RECT const& r : areas) {
        if ((flags & D3DCLEAR_TARGET) != 0) {
            for (Surface* target : renderTargets) {
                if (target != nullptr) {
                    Store& store = target->GetStore();
                    RECT clipped{r.left, r.top, std::min<LONG>(r.right, store.width), std::min<LONG>(r.bottom, store.height)};
                    if (clipped.left < clipped.right && clipped.top < clipped.bottom) {
                        FillStore(store, clipped, color, true, 0, 0);
                    }
                }
            }
        }
        if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) != 0) {
            Store& store = depthStencil->GetStore();
            RECT clipped{r.left, r.top, std::min<LONG>(r.right, store.width), std::min<LONG>(r.bottom, store.height)};
            if (clipped.left < clipped.right && clipped.top < clipped.bottom) {
                FillStore(store, clipped, 0, false, z, stencil);
            }
        }
    }
    return D3D_OK;
}

HRESULT Device::PresentFrame(RECT const* source, RECT const* dest, HWND window)
{
    core->Record("Present");
    if (inScene) {
        return D3DERR_INVALIDCALL;
    }
    if ((source != nullptr || dest != nullptr) && present.SwapEffect != D3DSWAPEFFECT_COPY) {
        return D3DERR_INVALIDCALL;
    }
    HRESULT hr = StepResult(D3D9Step::Present);
    if (FAILED(hr)) {
        return hr;
    }
    if (Test().lostState != D3D_OK) {
        return D3DERR_DEVICELOST;
    }
    Store& back = backBuffer->GetStore();
    RECT s = source != nullptr ? *source : back.Whole();
    s.left = std::max<LONG>(s.left, 0);
    s.top = std::max<LONG>(s.top, 0);
    s.right = std::min<LONG>(s.right, static_cast<LONG>(back.width));
    s.bottom = std::min<LONG>(s.bottom, static_cast<LONG>(back.height));
    HWND target = window != nullptr ? window : present.hDeviceWindow != nullptr ? present.hDeviceWindow : creation.hFocusWindow;
    if (s.left < s.right && s.top < s.bottom && GetSdlWindow(target) != nullptr) {
        RECT d{};
        if (dest != nullptr) {
            d = *dest;
        } else if (present.Windowed) {
            GetClientRect(target, &d);
        } else {
            d = {0, 0, static_cast<LONG>(back.width), static_cast<LONG>(back.height)};
        }
        int w = s.right - s.left, h = s.bottom - s.top;
        std::vector<std::uint32_t> pixels;
        if (back.gpu && GlContext::OwnerOf(target) == core->gl.get()) {
            // The device's context is the window's: the frame stays on the GPU.
            core->gl->Show(back.Fbo(), s, d);
        } else if (back.gpu) {
            pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
            core->Current();
            glBindFramebuffer(GL_READ_FRAMEBUFFER, back.Fbo());
            glReadPixels(s.left, s.top, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
        } else {
            pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    std::uint32_t argb = 0;
                    DecodePixel(back.info->format, back.At(static_cast<UINT>(s.left + x), static_cast<UINT>(s.top + y)), &argb);
                    pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] = argb;
                }
            }
        }
        if (!pixels.empty()) {
            ShowPixels(target, d.left, d.top, d.right - d.left, d.bottom - d.top, pixels.data(), w * 4, 0, 0, w, h);
        }
    }
    if (present.PresentationInterval != D3DPRESENT_INTERVAL_IMMEDIATE) {
        WaitForBlank();
    }
    ++core->presented;
    return D3D_OK;
}

// ---------------------------------------------------------------- draws

TargetBinding TargetOf(Surface* surface)
{
    if (surface == nullptr) {
        return {};
    }
    Store& s = surface->GetStore();
    return {s.texture, s.target, s.level, s.layer, s.renderbuffer, s.width, s.height,
            s.info->swizzle[3] != GL_ONE, s.info->stencil};
}

StageTexture StageTextureOf(IDirect3DBaseTexture9* texture)
{
    if (texture == nullptr) {
        return {};
    }
    switch (texture->GetType()) {
    case D3DRTYPE_TEXTURE: return {static_cast<Texture*>(texture)->body.texture, GL_TEXTURE_2D, kTexture2D};
    case D3DRTYPE_CUBETEXTURE: return {static_cast<CubeTexture*>(texture)->body.texture, GL_TEXTURE_CUBE_MAP, kTextureCube};
    case D3DRTYPE_VOLUMETEXTURE: return {static_cast<VolumeTexture*>(texture)->body.texture, GL_TEXTURE_3D, kTexture3D};
    default: return {};
    }
}

// Indices of a draw, all inside [minVertex, minVertex + vertexCount).
template <typename Index>
bool IndicesInRange(void const* indices, UINT count, UINT minVertex, UINT vertexCount)
{
    auto const* p = static_cast<Index const*>(indices);
    for (UINT i = 0; i < count; ++i) {
        if (p[i] < minVertex || p[i] - minVertex >= vertexCount) {
            return false;
        }
    }
    return true;
}

bool IndicesInRange(void const* indices, bool index32, UINT count, UINT minVertex, UINT vertexCount)
{
    return index32 ? IndicesInRange<std::uint32_t>(indices, count, minVertex, vertexCount)
                   : IndicesInRange<std::uint16_t>(indices, count, minVertex, vertexCount);
}

// Every attribute of the layout lies inside a vertex of its stream's stride.
bool AttributesFit(VertexLayout const& layout, UINT const* strides)
{
    for (VertexAttribute const& a : layout.slots) {
        if (a.present && (strides[a.stream] == 0 || a.offset + static_cast<UINT>(DeclTypeBytes(a.type)) > strides[a.stream])) {
            return false;
        }
    }
    return true;
}

HRESULT Device::Submit(DrawCall const& call)
{
    if (call.primitives == 0 || call.primitives > Test().profile.maxPrimitiveCount ||
        VerticesForPrimitives(call.type, call.primitives) == 0 || !pipeline->HasLayout()) {
        return D3DERR_INVALIDCALL;
    }
    UINT strides[16] = {};
    for (int i = 0; i < 16; ++i) {
        strides[i] = call.streams[i].stride;
    }
    if (!AttributesFit(pipeline->Layout(), strides)) {
        return D3DERR_INVALIDCALL;
    }
    Bindings bindings;
    for (int i = 0; i < 4; ++i) {
        bindings.targets[i] = TargetOf(renderTargets[i]);
    }
    bindings.depth = TargetOf(depthStencil);
    for (DWORD s = 0; s < kD3DSamplerCount; ++s) {
        bindings.textures[s] = StageTextureOf(textures[s]);
    }
    if (vertexShader != nullptr) {
        auto* shader = static_cast<Shader<IDirect3DVertexShader9>*>(vertexShader);
        bindings.vertexShader = {&shader->parsed, shader->serial};
    }
    if (pixelShader != nullptr) {
        auto* shader = static_cast<Shader<IDirect3DPixelShader9>*>(pixelShader);
        bindings.pixelShader = {&shader->parsed, shader->serial};
    }
    HRESULT hr = pipeline->Draw(call, bindings);
    if (SUCCEEDED(hr) && core->gl) {
        for (Surface* target : renderTargets) {
            if (target != nullptr) {
                target->GetStore().gpuNewer = true;
            }
        }
    }
    return hr;
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, void const* vertices, UINT stride)
{
    core->Record("DrawPrimitiveUP %u %u", type, count);
    if (vertices == nullptr || stride == 0) {
        return D3DERR_INVALIDCALL;
    }
    DrawCall call;
    call.type = type;
    call.primitives = count;
    call.streams[0] = {static_cast<std::uint8_t const*>(vertices),
                       static_cast<std::size_t>(VerticesForPrimitives(type, count)) * stride, stride};
    if (core->recordCalls) {
        auto const* bytes = static_cast<std::uint8_t const*>(vertices);
        core->RecordUserDraw({type, count, stride, fvf, {bytes, bytes + call.streams[0].bytes}, {}, false, 0, 0});
    }
    HRESULT hr = Submit(call);
    // Drawing from user memory leaves stream 0 unset, as on the desktop.
    Bind(streams[0], nullptr);
    streamOffsets[0] = streamStrides[0] = 0;
    return hr;
}

HRESULT Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertex, UINT vertexCount, UINT count,
                                       void const* indices, D3DFORMAT indexFormat, void const* vertices, UINT stride)
{
    core->Record("DrawIndexedPrimitiveUP %u %u", type, count);
    bool index32 = indexFormat == D3DFMT_INDEX32;
    UINT indexCount = VerticesForPrimitives(type, count);
    if (vertices == nullptr || indices == nullptr || stride == 0 || vertexCount == 0 ||
        (indexFormat != D3DFMT_INDEX16 && !index32) || !IndicesInRange(indices, index32, indexCount, minVertex, vertexCount)) {
        return D3DERR_INVALIDCALL;
    }
    DrawCall call;
    call.type = type;
    call.primitives = count;
    call.streams[0] = {static_cast<std::uint8_t const*>(vertices) + static_cast<std::size_t>(minVertex) * stride,
                       static_cast<std::size_t>(vertexCount) * stride, stride};
    call.indices = indices;
    call.indexCount = indexCount;
    call.index32 = index32;
    call.firstVertex = static_cast<int>(minVertex);
    if (core->recordCalls) {
        auto const* bytes = static_cast<std::uint8_t const*>(vertices) + static_cast<std::size_t>(minVertex) * stride;
        auto const* indexBytes = static_cast<std::uint8_t const*>(indices);
        core->RecordUserDraw({type, count, stride, fvf, {bytes, bytes + call.streams[0].bytes},
                              {indexBytes, indexBytes + static_cast<std::size_t>(indexCount) * (index32 ? 4 : 2)},
                              index32, minVertex, vertexCount});
    }
    HRESULT hr = Submit(call);
    Bind(streams[0], nullptr);
    streamOffsets[0] = streamStrides[0] = 0;
    Bind(this->indices, nullptr);
    return hr;
}

// Each stream the layout reads, from vertex `firstVertex` on; false when a
// stream is unset or too short.
bool Device::StreamsFrom(UINT firstVertex, UINT vertexCount, DrawCall* call)
{
    UINT mask = pipeline->HasLayout() ? pipeline->Layout().streamMask : 0;
    for (UINT i = 0; i < 16; ++i) {
        if (((mask >> i) & 1) == 0) {
            continue;
        }
        if (streams[i] == nullptr || streamStrides[i] == 0) {
            return false;
        }
        auto const& data = static_cast<VertexBuffer*>(streams[i])->data;
        std::size_t start = streamOffsets[i] + static_cast<std::size_t>(firstVertex) * streamStrides[i];
        std::size_t bytes = static_cast<std::size_t>(vertexCount) * streamStrides[i];
        if (start > data.size() || bytes > data.size() - start) {
            return false;
        }
        call->streams[i] = {data.data() + start, bytes, streamStrides[i]};
    }
    return true;
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT count)
{
    core->Record("DrawPrimitive %u %u", type, count);
    DrawCall call;
    call.type = type;
    call.primitives = count;
    if (!StreamsFrom(startVertex, VerticesForPrimitives(type, count), &call)) {
        return D3DERR_INVALIDCALL;
    }
    return Submit(call);
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int baseVertex, UINT minVertex, UINT vertexCount,
                                     UINT startIndex, UINT count)
{
    core->Record("DrawIndexedPrimitive %u %u", type, count);
    UINT indexCount = VerticesForPrimitives(type, count);
    if (indices == nullptr || vertexCount == 0 || baseVertex + static_cast<long long>(minVertex) < 0) {
        return D3DERR_INVALIDCALL;
    }
    auto* buffer = static_cast<IndexBuffer*>(indices);
    bool index32 = buffer->desc.Format == D3DFMT_INDEX32;
    std::size_t unit = index32 ? 4 : 2;
    if ((static_cast<std::size_t>(startIndex) + indexCount) * unit > buffer->data.size()) {
        return D3DERR_INVALIDCALL;
    }
    void const* first = buffer->data.data() + static_cast<std::size_t>(startIndex) * unit;
    DrawCall call;
    call.type = type;
    call.primitives = count;
    call.indices = first;
    call.indexCount = indexCount;
    call.index32 = index32;
    call.firstVertex = static_cast<int>(minVertex);
    if (!IndicesInRange(first, index32, indexCount, minVertex, vertexCount) ||
        !StreamsFrom(static_cast<UINT>(baseVertex + static_cast<int>(minVertex)), vertexCount, &call)) {
        return D3DERR_INVALIDCALL;
    }
    return Submit(call);
}

std::map<IDirect3DDevice9*, std::weak_ptr<Core>>& Cores()
{
    static auto* cores = new std::map<IDirect3DDevice9*, std::weak_ptr<Core>>;
    return *cores;
}

std::shared_ptr<Core> CoreOf(IDirect3DDevice9* device)
{
    auto it = Cores().find(device);
    return it != Cores().end() ? it->second.lock() : nullptr;
}

}  // namespace

Pipeline* PipelineOf(IDirect3DDevice9* device)
{
    return CoreOf(device) ? static_cast<Device*>(device)->pipeline.get() : nullptr;
}

std::vector<std::string> DeviceCallLog(IDirect3DDevice9* device)
{
    auto core = CoreOf(device);
    return core ? core->log : std::vector<std::string>{};
}

void ClearDeviceCallLog(IDirect3DDevice9* device)
{
    if (auto core = CoreOf(device)) {
        core->log.clear();
        core->userDraws.clear();
    }
}

std::vector<Direct3D9UserDraw> RecentUserDraws(IDirect3DDevice9* device)
{
    auto core = CoreOf(device);
    return core ? core->userDraws : std::vector<Direct3D9UserDraw>{};
}

int PresentedFrames(IDirect3DDevice9* device)
{
    auto core = CoreOf(device);
    return core ? core->presented : 0;
}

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
    *bytes = store->memory;
    *pitch = store->pitch;
    return !bytes->empty();
}

HRESULT NewDevice(IDirect3D9* owner, bool extended, HWND focusWindow, DWORD behaviorFlags, D3DPRESENT_PARAMETERS* parameters,
                  IDirect3DDevice9Ex** result)
{
    auto const& profile = Test().profile;
    auto core = std::make_shared<Core>();
    SetDeviceThread();
    core->extended = extended;
    core->recordCalls = profile.recordCalls;
    if (profile.rasterise) {
        HWND window = parameters->hDeviceWindow != nullptr ? parameters->hDeviceWindow : focusWindow;
        core->gl = GlContext::CreateOnWindow(window);
        if (!core->gl) {
            core->gl = GlContext::Create();
        }
        if (!core->gl) {
            return D3DERR_NOTAVAILABLE;
        }
    }
    auto* device = new Device;
    device->core = core;
    device->owner = owner;
    owner->AddRef();
    device->creation = {D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, focusWindow, behaviorFlags};
    device->present = *parameters;
    HRESULT hr = device->Init();
    if (FAILED(hr)) {
        device->Release();
        return hr;
    }
    // A full-screen device puts the display into its back buffer's mode, and
    // gives the mode back when it goes.
    if (!parameters->Windowed) {
        FormatInfo const* info = FindFormat(parameters->BackBufferFormat);
        DEVMODEA mode{};
        mode.dmSize = sizeof mode;
        mode.dmPelsWidth = parameters->BackBufferWidth;
        mode.dmPelsHeight = parameters->BackBufferHeight;
        mode.dmBitsPerPel = info != nullptr && info->bytes == 2 ? 16 : 32;
        mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
        device->ownsDisplayMode = ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL;
    }
    // Forget cores of devices that are gone (their address may come back).
    for (auto it = Cores().begin(); it != Cores().end();) {
        it = it->second.expired() ? Cores().erase(it) : std::next(it);
    }
    Cores()[device] = core;
    *result = device;
    return D3D_OK;
}

}  // namespace platform::d3d9

