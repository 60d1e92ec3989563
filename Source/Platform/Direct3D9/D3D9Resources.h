// The device's resources: surfaces, the three texture kinds, vertex and index
// buffers, vertex declarations and shader objects.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "D3D9ShaderCode.h"
#include "D3D9Store.h"

namespace platform::d3d9 {

// A value a caller sets or reads back through a pointer that must not be null.
template <typename T>
HRESULT StoreValue(T& slot, T const* value)
{
    // The null test comes before the write, so a refused call leaves the old state as it was.
    if (value == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    slot = *value;
    return D3D_OK;
}

// The reading half of the pair: the caller gets a copy, so later changes to the slot do not reach
// it.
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
    // Both indices are unsigned, so a negative number from a caller arrives as a huge one and
    // fails the same comparison. The element's address is formed after both tests have passed.
    return row < Rows && column < Columns ? &table[row][column] : nullptr;
}

// Made to take StateSlot's result directly: an index out of range arrives here as null and becomes
// D3DERR_INVALIDCALL, so a setter needs no range check of its own.
inline HRESULT StoreState(DWORD* slot, DWORD value)
{
    if (slot == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *slot = value;
    return D3D_OK;
}

class Device;
// Device is only declared at this point, so the header cannot convert it to its interface itself.
// That needs the complete class.
IDirect3DDevice9* DeviceInterface(Device* device);

// Hands the device out with a reference for the caller.
HRESULT GiveDevice(Device* device, IDirect3DDevice9** result);

// A surface: standalone (owning its store) or a level of a texture (whose
// reference count it shares).
class Surface final : public Com<IDirect3DSurface9> {
public:
    // A non-null container makes this a texture level and turns reference counting over to that
    // texture. Null makes it a standalone surface with its own count.
    Surface(Device* device, std::shared_ptr<Store> store, IUnknown* container, bool backBuffer = false)
        : device_(device), store_(std::move(store)), container_(container), backBuffer_(backBuffer)
    {
    }
    HRESULT QueryInterface(IID const& iid, void** object) override
    {
        return Answer(iid, object, {&IID_IUnknown, &IID_IDirect3DResource9, &IID_IDirect3DSurface9});
    }
    // A reference to a level is a reference to its whole texture. If a texture has count 1 and a
    // caller takes a level surface, the texture goes to 2 and outlives the release of the caller's
    // texture pointer until the surface is released too.
    ULONG AddRef() override { return container_ != nullptr ? container_->AddRef() : Com::AddRef(); }
    // Has to forward exactly as AddRef does, or the counts of the texture and the surface would
    // drift apart.
    ULONG Release() override { return container_ != nullptr ? container_->Release() : Com::Release(); }
    // A level surface goes with its texture.
    void Destroy() { Com::Release(); }

    HRESULT GetDevice(IDirect3DDevice9** device) override { return GiveDevice(device_, device); }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override
    {
        // Refused here because the description is written straight through the pointer below.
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

    // The reference is good for as long as something holds the store, which this surface does for
    // its whole life.
    Store& GetStore() { return *store_; }
    bool IsBackBuffer() const { return backBuffer_; }
    bool IsTextureLevel() const { return container_ != nullptr; }

private:
    Device* device_;  // not referenced: the core keeps what the surface needs
    // For a texture level this is the same store that TextureBody::stores holds, so pixels written
    // through the surface and through the texture land in one place.
    std::shared_ptr<Store> store_;
    // Held without a reference. The texture owns its level surfaces, so a counted pointer back to
    // it would form a cycle that keeps both alive for good.
    IUnknown* container_;
    bool backBuffer_;
};

// An unchecked downcast: the pointer must come from this implementation's Surface. Null stays
// null.
inline Surface* AsSurface(IDirect3DSurface9* surface) { return static_cast<Surface*>(surface); }

// The default depth of 1 serves flat and cube textures. Volume textures pass their own.
UINT LevelCount(UINT width, UINT height, UINT depth = 1);

// Shared part of the three texture kinds: levels x faces stores, one GL texture.
struct TextureBody {
    // Build reads core, info, pool, usage, levels and faces, so the creator fills these in before
    // calling it.
    std::shared_ptr<Core> core;
    FormatInfo const* info = nullptr;
    D3DPOOL pool = 0;
    DWORD usage = 0;
    UINT levels = 0;
    UINT faces = 1;
    // Stays 0 when Build makes no GL texture. The destructor and GenerateMips use that as the sign
    // that there is nothing to do in GL.
    GLuint texture = 0;
    std::vector<std::shared_ptr<Store>> stores;  // face-major: face * levels + level
    // Same order as stores, and empty for volume textures. These are owned raw pointers that the
    // destructor gives up through Destroy.
    std::vector<d3d9::Surface*> surfaces;

    ~TextureBody()
    {
        // Destroy is used rather than Release because Release on a level would go to the texture,
        // which is itself being torn down here. The null test covers a Build that stopped between
        // sizing the list and filling it.
        for (d3d9::Surface* surface : surfaces) {
            if (surface != nullptr) {
                surface->Destroy();
            }
        }
        // The stores carry the GL texture's name, so this body lets go of them before that name is
        // deleted.
        stores.clear();
        // A body whose Build never made a texture, or whose core has no GL any more, skips the GL
        // call. GL names belong to a context, hence Current first.
        if (texture != 0 && core && core->gl) {
            core->Current();
            glDeleteTextures(1, &texture);
        }
    }

    // Creates the GL texture if the pool calls for one, then a store per face and level, then the
    // surfaces over them. On failure nothing is undone here: the destructor cleans up whatever was
    // made.
    HRESULT Build(Device* device, IUnknown* owner, UINT width, UINT height, UINT depth, GLenum target)
    {
        // System memory and scratch textures live in main memory alone, as does everything when
        // the core has no GL.
        bool gpu = core->gl != nullptr && pool != D3DPOOL_SYSTEMMEM && pool != D3DPOOL_SCRATCH;
        // A default pool texture can be locked only if it was created as dynamic. Other pools can
        // be locked regardless of usage.
        bool lockable = pool != D3DPOOL_DEFAULT || (usage & D3DUSAGE_DYNAMIC) != 0;
        // With automatic mipmaps GL gets storage for the full chain, while levels keeps the count
        // the application sees. Stores and surfaces are made for levels, not for storageLevels.
        UINT storageLevels = (usage & D3DUSAGE_AUTOGENMIPMAP) != 0 ? LevelCount(width, height, depth) : levels;
        if (gpu) {
            core->Current();
            // Drains errors left by earlier calls. Otherwise the check after allocation could
            // blame this texture for someone else's failure.
            while (glGetError() != GL_NO_ERROR) {
            }
            glCreateTextures(target, 1, &texture);
            if (target == GL_TEXTURE_3D) {
                glTextureStorage3D(texture, static_cast<GLsizei>(storageLevels), info->internal, static_cast<GLsizei>(width),
                                   static_cast<GLsizei>(height), static_cast<GLsizei>(depth));
            } else {
                // For a cube target this one call allocates the six faces together, so faces plays
                // no part here.
                glTextureStorage2D(texture, static_cast<GLsizei>(storageLevels), info->internal, static_cast<GLsizei>(width),
                                   static_cast<GLsizei>(height));
            }
            // Lets a format be stored in a GL format with a different channel layout and still be
            // sampled with its components in the expected places.
            glTextureParameteriv(texture, GL_TEXTURE_SWIZZLE_RGBA, info->swizzle);
            // The parameter is the index of the last level, not a count: 9 levels give 8.
            glTextureParameteri(texture, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(storageLevels - 1));
            // No stores exist yet at this return although levels is already set, so after it the
            // body is fit for destruction and not for At.
            if (glGetError() != GL_NO_ERROR) {
                return D3DERR_OUTOFVIDEOMEMORY;
            }
        }
        // Faces outside and levels inside give the order At relies on. With 3 levels, face 2 level
        // 1 is entry 2 * 3 + 1 = 7.
        for (UINT face = 0; face < faces; ++face) {
            for (UINT level = 0; level < levels; ++level) {
                auto store = std::make_shared<Store>();
                store->core = core;
                store->info = info;
                // Sizes halve per level and stop at 1. A 16 x 4 texture has 2 x 1 at level 3,
                // where 4 >> 3 alone would give 0.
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
                // The face number within a cube map, or -1 for targets that have no separate
                // faces.
                store->layer = target == GL_TEXTURE_CUBE_MAP ? static_cast<GLint>(face) : -1;
                // Layout takes no arguments, so the format and dimensions it works from must
                // already be in the store.
                store->Layout();
                // Memory is reserved up front where the application can lock the level or where no
                // GL copy exists to hold the pixels. A GL texture that cannot be locked goes
                // without.
                if ((!gpu || lockable) && !store->EnsureMemory()) {
                    return E_OUTOFMEMORY;
                }
                stores.push_back(store);
            }
        }
        // Volume levels are not two-dimensional surfaces and are reached through LockBox instead.
        if (target != GL_TEXTURE_3D) {
            surfaces.assign(stores.size(), nullptr);
            for (std::size_t i = 0; i < stores.size(); ++i) {
                // Each surface shares its store and names the texture as container, which makes
                // its reference count the texture's.
                surfaces[i] = new d3d9::Surface(device, stores[i], owner);
            }
        }
        return D3D_OK;
    }
    // Null for a face or level out of range, which callers turn into D3DERR_INVALIDCALL.
    Store* At(UINT face, UINT level) { return face < faces && level < levels ? stores[face * levels + level].get() : nullptr; }
    // What UpdateTexture copies from this texture: per face a rectangle of
    // level 0 that locks and AddDirtyRect widen. A new texture is dirty whole.
    RECT dirty[6] = {};
    bool dirtyWhole[6] = {true, true, true, true, true, true};
    // Collects changes per face as one bounding rectangle in level 0 coordinates, whatever level
    // the change was made on.
    void MarkDirty(UINT face, UINT level, RECT const* rect)
    {
        // The arrays hold six faces, so a larger number is ignored. A face already dirty as a
        // whole cannot get any wider.
        if (face >= 6 || dirtyWhole[face]) {
            return;
        }
        if (rect == nullptr) {
            dirtyWhole[face] = true;
            return;
        }
        // Scales up to level 0. On level 2 a span from 3 to 5 becomes 12 to 20.
        RECT const r{rect->left << level, rect->top << level, rect->right << level, rect->bottom << level};
        RECT& d = dirty[face];
        // An empty rectangle is replaced, not widened. Joining {0, 0, 0, 0} with {8, 8, 16, 16}
        // would drag in the origin and give {0, 0, 16, 16}.
        if (d.right <= d.left || d.bottom <= d.top) {
            d = r;
        } else {
            // One rectangle has to cover everything, so two small changes in opposite corners mark
            // the area between them as well.
            d = {std::min(d.left, r.left), std::min(d.top, r.top), std::max(d.right, r.right), std::max(d.bottom, r.bottom)};
        }
    }
    // The dirty rectangle of a face at a level, rounded out to whole blocks;
    // empty when nothing changed.
    RECT DirtyAt(UINT face, UINT level)
    {
        Store* store = At(face, level);
        // Face and level must exist in this texture. For a whole face the level's own size is
        // scaled up, so that scaling it down again gives exactly that size: width 1 at level 3
        // becomes 8, then 1 again.
        RECT r = dirtyWhole[face] ? RECT{0, 0, static_cast<LONG>(store->width << level), static_cast<LONG>(store->height << level)}
                                  : dirty[face];
        if (r.right <= r.left || r.bottom <= r.top) {
            return {};
        }
        auto const w = static_cast<LONG>(store->width);
        auto const h = static_cast<LONG>(store->height);
        // Block formats can be copied only in whole 4 x 4 blocks.
        LONG const round = info->block ? 4 : 1;
        // Left and top round down, right and bottom round up, so a partly touched pixel is
        // included. At level 2 a span from 5 to 9 becomes 1 to 3.
        r = {r.left >> level, r.top >> level, (r.right + (1 << level) - 1) >> level, (r.bottom + (1 << level) - 1) >> level};
        // Widens to block borders, then clips to the level. In blocks of 4 a span from 5 to 9
        // becomes 4 to 12, or 4 to 10 on a level 10 wide.
        r = {r.left / round * round, r.top / round * round, std::min(w, (r.right + round - 1) / round * round),
             std::min(h, (r.bottom + round - 1) / round * round)};
        return r;
    }
    // After this DirtyAt returns an empty rectangle until something is marked again. Resetting the
    // unused faces of a flat texture does no harm.
    void ClearDirty()
    {
        for (UINT face = 0; face < 6; ++face) {
            dirty[face] = {};
            dirtyWhole[face] = false;
        }
    }
    HRESULT Desc(UINT level, D3DSURFACE_DESC* desc, D3DRESOURCETYPE type)
    {
        // Face 0 stands for them all, since Build gives every face the same sizes.
        Store* store = At(0, level);
        if (store == nullptr || desc == nullptr) {
            return D3DERR_INVALIDCALL;
        }
        *desc = {info->format, type, usage, pool, 0, 0, store->width, store->height};
        return D3D_OK;
    }
    // Serves flat and cube textures, whose surfaces list matches stores entry by entry. The AddRef
    // lands on the texture, so the caller's surface keeps the whole texture alive.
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
        // Textures without automatic mipmaps keep the levels the application supplied, and those
        // without a GL texture have nothing to fill.
        if (texture != 0 && (usage & D3DUSAGE_AUTOGENMIPMAP) != 0) {
            core->Current();
            glGenerateTextureMipmap(texture);
        }
    }
};

// A flat texture is a TextureBody with one face, so its calls pass face 0.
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
    // With automatic mipmaps this is the application's count, not the longer chain that GL holds.
    DWORD GetLevelCount() override { return body.levels; }
    void GenerateMipSubLevels() override { body.GenerateMips(); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override { return body.Desc(level, desc, D3DRTYPE_SURFACE); }
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override { return body.LevelSurface(0, level, surface); }
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, RECT const* rect, DWORD flags) override
    {
        Store* store = body.At(0, level);
        HRESULT const hr = store == nullptr ? D3DERR_INVALIDCALL : LockStore(*store, locked, rect, flags);
        // Marked at lock time, while the rectangle is at hand, and only once the lock has
        // succeeded. Read-only locks and those that ask for no dirty update leave the region as it
        // is.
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
        // The rectangle is in level 0 coordinates, so it is recorded without scaling. Null marks
        // the whole face.
        body.MarkDirty(0, 0, rect);
        return D3D_OK;
    }
};

// Differs from the flat texture in carrying a face through each access. The Direct3D face numbers
// 0 to 5 follow GL's order of +X, -X, +Y, -Y, +Z, -Z, so they serve as layer numbers unchanged.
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
        // Same rule as for flat textures, kept per face: writing one face leaves the others' dirty
        // regions alone.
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

// Its levels have depth and no surfaces, so locking is done here on the store itself instead of
// through LockStore.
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
        // A level takes one lock at a time, and the store's lockable flag follows the pool and
        // usage rule in Build.
        if (store == nullptr || locked == nullptr || store->locked || !store->lockable) {
            return D3DERR_INVALIDCALL;
        }
        // D3DBOX lists left, top, right, bottom, front, back, which is why the second zero group
        // stands after the height. No box means the whole level.
        D3DBOX b = box != nullptr ? *box : D3DBOX{0, 0, store->width, store->height, 0, store->depth};
        // Ends are exclusive, so an empty or reversed box fails. Block formats are refused because
        // the address below counts single pixels.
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
        // Set after the last step that can fail, so a refused lock never leaves the level locked.
        store->locked = true;
        store->lockFlags = flags;
        // The box itself is not kept: the unlock is told that the whole level was locked.
        store->lockRect = store->Whole();
        locked->RowPitch = static_cast<int>(store->pitch);
        locked->SlicePitch = static_cast<int>(store->slicePitch);
        // Slices, then rows, then pixels. With a slice pitch of 256, a row pitch of 64 and 4 bytes
        // per pixel, front 1, top 2, left 3 gives 256 + 128 + 12 = 396. The casts keep large
        // products from wrapping at 32 bits.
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

// One class for vertex and index buffers, kept in main memory and told apart at run time by
// desc.Type.
template <class Interface, class Desc>
class Buffer final : public Com<Interface> {
public:
    Device* device = nullptr;
    // Lock hands out a pointer into this vector, so it must not be resized while locked is set.
    std::vector<std::uint8_t> data;
    Desc desc{};
    bool locked = false;
    HRESULT QueryInterface(IID const& iid, void** object) override
    {
        // The type decides which of the two buffer interfaces is answered, so desc.Type must be
        // set before the buffer is handed out.
        return this->Answer(iid, object, {&IID_IUnknown, &IID_IDirect3DResource9,
                                           desc.Type == D3DRTYPE_VERTEXBUFFER ? &IID_IDirect3DVertexBuffer9 : &IID_IDirect3DIndexBuffer9});
    }
    HRESULT GetDevice(IDirect3DDevice9** result) override { return GiveDevice(device, result); }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return desc.Type; }
    HRESULT Lock(UINT offset, UINT size, void** result, DWORD) override
    {
        // Size 0 means up to the end. Subtracting avoids wrapping: with 100 bytes, offset 90 and
        // size 0xFFFFFFFF, a 32-bit sum would be 89 and pass. The offset is tested first so that
        // the subtraction cannot go below zero.
        if (result == nullptr || locked || offset > data.size() || (size != 0 && size > data.size() - offset)) {
            return D3DERR_INVALIDCALL;
        }
        HRESULT hr = StepResult(D3D9Step::LockBuffer);
        if (FAILED(hr)) {
            return hr;
        }
        // Holds off a second Lock until Unlock clears it. The size is checked but not remembered.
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
        // Callers ask twice: first with null to learn the count, then with an array of that size.
        // The copy does not look at the incoming *count, so the array must hold the end marker
        // too.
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
    // The tokens as given, kept so that GetFunction can return them unchanged.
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
            // On entry *size is the room in the caller's buffer. Ten tokens need 40 bytes, so a
            // size of 32 is refused, with nothing copied and *size left alone. With a null buffer
            // just the needed size is reported.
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
bool ReadShaderCode(DWORD const* function, DWORD versionPrefix, std::vector<DWORD>* code);

// A standalone surface's store together with its own GL texture.
std::shared_ptr<Store> WithOwnedTexture(std::shared_ptr<Store> store);

}  // namespace platform::d3d9
