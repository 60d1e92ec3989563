// Locks, fills and copies of pixel stores, in memory and on the GPU.
#include "D3D9Store.h"

#include <algorithm>

namespace platform::d3d9 {

// Locks, fills and copies work on a Store whose pixels may sit in memory, in an OpenGL texture or
// in both, with gpuNewer telling which copy is current. LockStore hands out a pointer into the
// memory copy and remembers the rectangle, and UnlockStore sends that rectangle up, so the two
// must be called in pairs. FillStore writes through a scissored OpenGL clear or straight into
// memory. CopyStore sorts out video formats first, then tries the direct GPU routes before falling
// back to copying or converting in memory.
bool ValidRect(RECT const& r, UINT width, UINT height)
{
    // The signs are checked before the casts to UINT, because a negative right or bottom would
    // turn into a huge unsigned number. Empty rectangles fail too, and right and bottom are
    // exclusive, so right equal to width passes.
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && static_cast<UINT>(r.right) <= width &&
           static_cast<UINT>(r.bottom) <= height;
}

HRESULT LockStore(Store& store, D3DLOCKED_RECT* locked, RECT const* rect, DWORD flags)
{
    NoteCallThread();
    // A store holds one lockRect and one lockFlags, so a second lock before the unlock is refused.
    if (locked == nullptr || store.locked || !store.lockable) {
        return D3DERR_INVALIDCALL;
    }
    RECT r = rect != nullptr ? *rect : store.Whole();
    if (!ValidRect(r, store.width, store.height)) {
        return D3DERR_INVALIDCALL;
    }
    // Compressed pixels exist only as 4x4 blocks, so edges must fall on multiples of 4 unless they
    // are the store's own edge. In a store 10 wide, a right edge of 8 or 10 passes and 6 does not.
    if (store.info->block && ((r.left % 4) != 0 || (r.top % 4) != 0 ||
                              ((r.right % 4) != 0 && static_cast<UINT>(r.right) != store.width) ||
                              ((r.bottom % 4) != 0 && static_cast<UINT>(r.bottom) != store.height))) {
        return D3DERR_INVALIDCALL;
    }
    // The simulated failure comes after the argument checks, so a call they reject neither counts
    // as a step nor uses up a planned failure.
    HRESULT hr = StepResult(D3D9Step::LockRect);
    if (FAILED(hr)) {
        return hr;
    }
    // ReadBack would also allocate, but it returns silently when that fails. Allocating here first
    // lets the caller get E_OUTOFMEMORY.
    if (!store.EnsureMemory()) {
        return E_OUTOFMEMORY;
    }
    // A discarding caller gives up the old pixels, which saves waiting for the GPU. Without the
    // flag, stale memory has to be refreshed before the pointer goes out.
    if ((flags & D3DLOCK_DISCARD) == 0) {
        store.ReadBack();
    }
    store.locked = true;
    store.lockRect = r;
    store.lockFlags = flags;
    locked->Pitch = static_cast<int>(store.pitch);
    // The pointer is to the rectangle's first pixel or block, while Pitch is that of the whole
    // store, so rows outside the rectangle are stepped over correctly.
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
    // A read-only lock changed nothing, so there is nothing to send up.
    if ((store.lockFlags & D3DLOCK_READONLY) == 0) {
        RECT r = store.lockRect;
        if (store.info->block) {
            // Upload works in whole blocks, so the edges are rounded up and then held to the
            // store's size: with width 10, a right edge of 10 becomes 12 and then 10 again.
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
        // OpenGL applies the scissor box and the write masks to clears as well. The box limits the
        // clear to the rectangle, and the masks are opened because an earlier draw may have left
        // them closed.
        gl.ScissorTest(true);
        gl.Scissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
        if (colorTarget) {
            gl.ColorMask(0xF);
            GLfloat rgba[4] = {((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f,
                               (color >> 24) / 255.0f};
            // Sampling swizzles do not apply to a clear, so the value goes into the channel that
            // really stores it. Luminance sits in red, the alpha of A8L8 in green and the alpha of
            // A8 in red. The weights 77, 150 and 29 add up to 256.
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
        // Only colour is marked as newer on the GPU, because ReadBack handles colour formats only.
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
        // The pixel is encoded once and then repeated. A format EncodePixel cannot write, such as
        // a compressed one, leaves the store untouched.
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
    // Only the format's own size is copied from the 16-byte buffer, which fits the largest format,
    // four 32-bit floats.
    int bytes = store.info->bytes;
    for (LONG y = r.top; y < r.bottom; ++y) {
        std::uint8_t* out = store.At(static_cast<UINT>(r.left), static_cast<UINT>(y));
        for (LONG x = r.left; x < r.right; ++x, out += bytes) {
            std::memcpy(out, pixel, static_cast<std::size_t>(bytes));
        }
    }
}

namespace {

// A video frame converted into a colour store, nearest pixel.
bool ConvertVideoStore(Store& source, RECT const& s, Store& dest, RECT const& d)
{
    if (dest.info->block || !source.EnsureMemory() || !dest.EnsureMemory()) {
        return false;
    }
    // The read-back must come before the conversion, since afterwards it would overwrite the new
    // pixels with the GPU's old ones.
    dest.ReadBack();
    LONG sw = s.right - s.left, sh = s.bottom - s.top, dw = d.right - d.left, dh = d.bottom - d.top;
    D3DFORMAT const to = dest.info->format;
    // Both formats hold a pixel as the same 32-bit value the decoder yields, so EncodePixel can be
    // skipped.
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
        // Each destination row picks the source row at the same proportion: with 4 rows stretched
        // to 8, row 5 reads 5 * 4 / 8 = 2. The product is taken in 64 bits so that large sizes
        // cannot overflow.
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

bool CopyStorePixels(Store& source, RECT const& s, Store& dest, RECT const& d, D3DTEXTUREFILTERTYPE filter)
{
    bool sameSize = s.right - s.left == d.right - d.left && s.bottom - s.top == d.bottom - d.top;
    // A blit does scaling and format conversion on the GPU without touching memory. Renderbuffers
    // are left out because Fbo gives them no colour attachment, and blocks because they cannot be
    // rendered to.
    if (source.gpu && dest.gpu && source.renderbuffer == 0 && dest.renderbuffer == 0 && !source.info->block &&
        !dest.info->block) {
        source.core->Current();
        source.core->gl->ScissorTest(false);  // blits are clipped by it
        glBlitNamedFramebuffer(source.Fbo(), dest.Fbo(), s.left, s.top, s.right, s.bottom, d.left, d.top, d.right,
                               d.bottom, GL_COLOR_BUFFER_BIT, filter == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
        dest.gpuNewer = true;
        return true;
    }
    if (source.gpu && source.gpuNewer && !dest.gpu && source.renderbuffer == 0 && source.samples == 0 &&
        source.info == dest.info && sameSize && !source.info->block) {
        // A read-back (a capture, GetRenderTargetData) goes straight into
        // the destination's rows: a target no lock reaches keeps no copy, and
        // making one afresh for each read cost more than the read itself.
        if (!dest.EnsureMemory()) {
            return false;
        }
        // ReadInto divides the pitch by the pixel size to get a row length. Layout pads pitches to
        // 64 bytes, or 192 for 3-byte formats, so that division leaves no remainder.
        source.ReadInto(s, dest.At(static_cast<UINT>(d.left), static_cast<UINT>(d.top)), dest.pitch);
        return true;
    }
    source.ReadBack();
    if (dest.gpu && dest.memory.empty() && dest.renderbuffer == 0 && dest.samples == 0 &&
        dest.target != GL_TEXTURE_3D && source.info == dest.info && sameSize && !source.info->block) {
        // Pixels sent up (a glyph into the text cache, a picture into its
        // texture) go straight from the source's rows: a texture no lock
        // reaches keeps no copy, and making one whole for each rectangle, read
        // back from OpenGL first, cost far more than the rectangle.
        if (!source.EnsureMemory()) {
            return false;
        }
        dest.UploadRows(d, source.At(static_cast<UINT>(s.left), static_cast<UINT>(s.top)), source.pitch);
        // The destination still has no memory copy. The flag makes a later lock fetch the pixels
        // from OpenGL instead of showing freshly zeroed memory.
        dest.gpuNewer = true;
        return true;
    }
    if (!source.EnsureMemory() || !dest.EnsureMemory()) {
        return false;
    }
    // What the copy leaves of the destination is read back first.
    RECT const whole = dest.Whole();
    bool const all = d.left == 0 && d.top == 0 && d.right == whole.right && d.bottom == whole.bottom;
    if (dest.gpu && !all) {
        dest.ReadBack();
    }
    if (source.info == dest.info && sameSize) {
        // Blocks are copied by block rows: a 64x64 DXT1 area has 16 rows of 128 bytes, each 4
        // pixel rows further down.
        UINT rowBytes = RowBytes(*source.info, static_cast<UINT>(s.right - s.left));
        UINT rows = RowCount(*source.info, static_cast<UINT>(s.bottom - s.top));
        UINT step = source.info->block ? 4 : 1;
        for (UINT row = 0; row < rows; ++row) {
            std::memmove(dest.At(static_cast<UINT>(d.left), static_cast<UINT>(d.top) + row * step),
                         source.At(static_cast<UINT>(s.left), static_cast<UINT>(s.top) + row * step), rowBytes);
        }
    } else {
        // Compressed blocks can be moved as they are, but this path can neither scale nor convert
        // them.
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
        // After a full overwrite both copies agree. After a partial one the flag stays as ReadBack
        // left it, still set if the pixels could not be read.
        dest.gpuNewer = dest.gpuNewer && !all;
    }
    return true;
}

}  // namespace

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
    bool const copied = CopyStorePixels(source, s, dest, d, filter);
    // Mirrors are dropped only now because the copy may have worked through them. This happens
    // after a failed copy too.
    source.DropMirror();
    dest.DropMirror();
    return copied;
}

}  // namespace platform::d3d9
