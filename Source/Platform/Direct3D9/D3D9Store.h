// Pixel stores: the device core they share, and one level of pixels kept in
// memory, on the GPU or both, with the copies, fills and locks between them.
#pragma once

#include <sys/mman.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "D3D9Internal.h"

namespace platform::d3d9 {

// ---------------------------------------------------------------- shared device core

struct Core {
    std::shared_ptr<GlContext> gl;  // null: the recording device
    Capabilities caps;              // the device's own: what it reports and checks against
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

inline UINT Align(UINT value, UINT unit) { return (value + unit - 1) / unit * unit; }

// Pixels of a store. Large blocks get pages of their own, given back to the
// system when the store goes: the heap keeps what it frees (KeepDriverMemory),
// so a released staging texture would stay resident for the program's life.
template <typename T>
struct PixelAllocator {
    using value_type = T;
    static constexpr std::size_t kOwnPages = std::size_t{1} << 20;

    PixelAllocator() = default;
    template <typename U>
    PixelAllocator(PixelAllocator<U> const&) noexcept
    {
    }
    T* allocate(std::size_t count)
    {
        std::size_t const bytes = count * sizeof(T);
        if (bytes < kOwnPages) {
            T* pointer = std::allocator<T>().allocate(count);
            std::memset(static_cast<void*>(pointer), 0, bytes);
            CountStoreBytes(static_cast<long long>(bytes));
            return pointer;
        }
        void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED) {
            throw std::bad_alloc();
        }
        CountStoreBytes(static_cast<long long>(bytes));
        return static_cast<T*>(pages);
    }
    void deallocate(T* pointer, std::size_t count) noexcept
    {
        std::size_t const bytes = count * sizeof(T);
        CountStoreBytes(-static_cast<long long>(bytes));
        if (bytes < kOwnPages) {
            std::allocator<T>().deallocate(pointer, count);
        } else {
            munmap(pointer, bytes);
        }
    }
    // Blocks come zeroed (the system's fresh pages, or cleared above), so a
    // new element is left as it is: a large store's pages stay untouched, and
    // unresident, until they are written.
    template <typename U>
    void construct(U* pointer) noexcept
    {
        ::new (static_cast<void*>(pointer)) U;
    }
    template <typename U, typename... Args>
    void construct(U* pointer, Args&&... args)
    {
        ::new (static_cast<void*>(pointer)) U(std::forward<Args>(args)...);
    }
    template <typename U>
    bool operator==(PixelAllocator<U> const&) const noexcept
    {
        return true;
    }
};
using PixelBytes = std::vector<std::uint8_t, PixelAllocator<std::uint8_t>>;

// One mip level of one face (or a volume level, or a standalone surface).
struct Store {
    std::shared_ptr<Core> core;
    FormatInfo const* info = nullptr;
    UINT width = 0, height = 0, depth = 1;
    D3DPOOL pool = D3DPOOL_DEFAULT;
    DWORD usage = 0;
    bool lockable = true;
    UINT samples = 0;  // a multisampled render target or depth surface: 2 and up
    PixelBytes memory;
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
                PixelBytes(static_cast<std::size_t>(slicePitch) * depth).swap(memory);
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
        ReadInto(Whole(), memory.data(), pitch);
        gpuNewer = false;
    }
    // A rectangle of the GPU's pixels into rows of `outPitch` bytes (colour
    // formats of a texture level only).
    void ReadInto(RECT const& r, std::uint8_t* out, UINT outPitch)
    {
        core->Current();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, Fbo());
        glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(outPitch / info->bytes));
        glReadPixels(r.left, r.top, static_cast<GLsizei>(r.right - r.left), static_cast<GLsizei>(r.bottom - r.top),
                     info->glFormat, info->glType, out);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    }
    // A GPU store no lock reaches keeps no copy in memory: what a transfer
    // read back or sent up through it goes, and OpenGL holds the pixels.
    void DropMirror()
    {
        if (gpu && !lockable && !locked && renderbuffer == 0 && samples == 0 && !memory.empty()) {
            PixelBytes().swap(memory);
            gpuNewer = true;
        }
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
        if (target != GL_TEXTURE_3D) {
            UploadRows(r, At(static_cast<UINT>(x), static_cast<UINT>(y)), pitch);
            return;
        }
        glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(pitch / info->bytes));
        glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, static_cast<GLint>(height));
        glTextureSubImage3D(texture, level, x, y, 0, w, h, static_cast<GLsizei>(depth), info->glFormat, info->glType,
                            At(static_cast<UINT>(x), static_cast<UINT>(y)));
        glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    // Rows of this store's format, `rowPitch` bytes apart, into a rectangle
    // of a flat texture level or cube face (colour formats, no blocks).
    void UploadRows(RECT const& r, std::uint8_t const* rows, UINT rowPitch)
    {
        core->Current();
        auto x = static_cast<GLint>(r.left), y = static_cast<GLint>(r.top);
        auto w = static_cast<GLsizei>(r.right - r.left), h = static_cast<GLsizei>(r.bottom - r.top);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(rowPitch / info->bytes));
        if (layer >= 0) {
            glTextureSubImage3D(texture, level, x, y, layer, w, h, 1, info->glFormat, info->glType, rows);
        } else {
            glTextureSubImage2D(texture, level, x, y, w, h, info->glFormat, info->glType, rows);
        }
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    RECT Whole() const { return {0, 0, static_cast<LONG>(width), static_cast<LONG>(height)}; }
};

bool ValidRect(RECT const& r, UINT width, UINT height);
HRESULT LockStore(Store& store, D3DLOCKED_RECT* locked, RECT const* rect, DWORD flags);
HRESULT UnlockStore(Store& store);
// Fills a rectangle of a store with a colour (memory or GPU).
void FillStore(Store& store, RECT const& r, D3DCOLOR color, bool colorTarget, float z, DWORD stencil);
// Copies (and stretches) between stores; same format for memory-to-memory
// copies without a conversion, nearest pixel on the memory path.
bool CopyStore(Store& source, RECT const& s, Store& dest, RECT const& d, D3DTEXTUREFILTERTYPE filter);

}  // namespace platform::d3d9
