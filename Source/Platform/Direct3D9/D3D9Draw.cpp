// Drawing: render targets, scenes, clears, streams and the draw submission.
#include <algorithm>
#include <bit>
#include <cstring>

#include "D3D9Device.h"

namespace platform::d3d9 {

// Binds render targets, the depth surface, vertex streams and indices to the device, clears
// surfaces, and turns the four draw entry points into a DrawCall for the pipeline. The target
// setters store the binding and raise a stale flag; Submit, through which the draws pass, rebuilds
// the stale parts of the shared bindings just before drawing. Draws from buffers check their
// ranges against the buffers' memory, while draws from user memory wrap the caller's pointers and
// unset stream 0 afterwards.
HRESULT Device::GetRenderTarget(DWORD index, IDirect3DSurface9** surface)
{
    if (index >= 4 || surface == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *surface = renderTargets[index];
    // An empty slot is reported with the output already set to null. A surface that is found
    // carries a new reference, which the caller must release.
    if (*surface == nullptr) {
        return D3DERR_NOTFOUND;
    }
    (*surface)->AddRef();
    return D3D_OK;
}

HRESULT Device::SetDepthStencilSurface(IDirect3DSurface9* surface)
{
    core->Record("SetDepthStencilSurface %s", surface != nullptr ? "surface" : "null");
    // Null is allowed and unbinds the depth surface. A colour surface is refused before anything
    // changes, so the old binding stays.
    if (surface != nullptr && !AsSurface(surface)->GetStore().info->depth) {
        return D3DERR_INVALIDCALL;
    }
    Bind(depthStencil, AsSurface(surface));
    staleTargets = true;
    return D3D_OK;
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface9** surface)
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

// Scenes do not nest: a second BeginScene fails and leaves the open scene as it was, just as
// EndScene fails when none is open.
HRESULT Device::BeginScene()
{
    core->Record("BeginScene");
    if (inScene) {
        return D3DERR_INVALIDCALL;
    }
    inScene = true;
    return D3D_OK;
}

HRESULT Device::EndScene()
{
    core->Record("EndScene");
    if (!inScene) {
        return D3DERR_INVALIDCALL;
    }
    inScene = false;
    return D3D_OK;
}

HRESULT Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride)
{
    if (stream >= 16) {
        return D3DERR_INVALIDCALL;
    }
    // Offset and stride are kept beside the buffer and not checked here; StreamsFrom tests them
    // when a draw reads the stream.
    streamOffsets[stream] = offset;
    streamStrides[stream] = stride;
    return Bind(streams[stream], buffer);
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer9* buffer) { return Bind(indices, buffer); }

HRESULT Device::SetRenderTarget(DWORD index, IDirect3DSurface9* surface)
{
    core->Record("SetRenderTarget %u %s", index, surface != nullptr ? "surface" : "null");
    // The limit is the smaller of the four slots held here and what the capabilities report. Slot
    // 0 can be replaced but not emptied, which lets the code below use renderTargets[0] without a
    // null check.
    if (index >= std::min<DWORD>(4, core->caps.simultaneousRenderTargets) || (index == 0 && surface == nullptr)) {
        return D3DERR_INVALIDCALL;
    }
    if (surface != nullptr && (AsSurface(surface)->GetStore().usage & D3DUSAGE_RENDERTARGET) == 0) {
        return D3DERR_INVALIDCALL;
    }
    Bind(renderTargets[index], AsSurface(surface));
    staleTargets = true;
    // A new target 0 resets viewport and scissor to the whole surface, so a caller's own viewport
    // has to be set after this call. Slots 1 to 3 leave both alone.
    if (index == 0) {
        Store& store = renderTargets[0]->GetStore();
        viewport = {0, 0, store.width, store.height, 0.0f, 1.0f};
        scissor = store.Whole();
        pipeline->Dirty(kDirtyViewport);
    }
    return D3D_OK;
}

// Intersects the rectangles with the viewport first and then with each surface, because the bound
// surfaces may differ in size. Rectangles that overlap are simply filled again.
HRESULT Device::Clear(DWORD count, D3DRECT const* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil)
{
    core->Record("Clear %u %x %08x %g %u", count, flags, color, static_cast<double>(z), stencil);
    // The mask 7 covers the target, depth and stencil flags; other bits, or none of them, make the
    // call invalid.
    if ((count != 0 && rects == nullptr) || flags == 0 || (flags & ~7u) != 0 || renderTargets[0] == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    // A depth or stencil clear needs a depth surface, and a stencil clear needs a format with
    // stencil bits. The check comes before any fill, so a refused call leaves the colour targets
    // untouched as well.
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
        // With a viewport from 100 to 300 across, a rectangle from 50 to 150 becomes 100 to 150.
        // One that misses the viewport ends with left >= right and is dropped; if all are dropped,
        // the call succeeds without filling anything.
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
                    // Only right and bottom need clipping, since the viewport's origin is unsigned
                    // and left and top cannot be negative in the usual range. An area wholly
                    // beyond a smaller target comes out empty and is skipped.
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

namespace {

TargetBinding TargetOf(Surface* surface)
{
    if (surface == nullptr) {
        return {};
    }
    Store& s = surface->GetStore();
    // The last-but-one value tells whether the format stores alpha: a swizzle of GL_ONE means
    // alpha reads as a constant 1.
    return {s.texture, s.target, s.level, s.layer, s.renderbuffer, s.width, s.height,
            s.info->swizzle[3] != GL_ONE, s.info->stencil};
}

StageTexture StageTextureOf(IDirect3DBaseTexture9* texture)
{
    if (texture == nullptr) {
        return {};
    }
    // The casts rely on GetType naming the concrete class. An unknown type gives the same empty
    // binding as no texture.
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
        // The lower bound is tested first so that the subtraction cannot wrap, and minVertex +
        // vertexCount is never formed because it could overflow. With minVertex 10 and vertexCount
        // 5, index 14 passes (4 < 5) and 15 fails.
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
        // A 4-byte attribute at offset 12 fits a stride of 16 but not one of 14. A stride of 0
        // fails for any stream the layout reads; slots that are not present are ignored.
        if (a.present && (strides[a.stream] == 0 || a.offset + static_cast<UINT>(DeclTypeBytes(a.type)) > strides[a.stream])) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Last common step of every draw: validates the call, refreshes the stale bindings, then hands
// both to the pipeline. Calls refused by the checks return before the refresh, so the stale flags
// stay raised for the next draw.
HRESULT Device::Submit(DrawCall const& call)
{
    // HasLayout is tested here, before Layout is read further down.
    if (call.primitives == 0 || call.primitives > core->caps.maxPrimitiveCount ||
        VerticesForPrimitives(call.type, call.primitives) == 0 || !pipeline->HasLayout()) {
        return D3DERR_INVALIDCALL;
    }
    UINT strides[16] = {};
    for (int i = 0; i < 16; ++i) {
        strides[i] = call.streams[i].stride;
    }
    // Draws under one layout and stride fit as the first of them did.
    if (fittedLayout != pipeline->LayoutSerial() || std::memcmp(strides, fittedStrides, sizeof strides) != 0) {
        if (!AttributesFit(pipeline->Layout(), strides)) {
            return D3DERR_INVALIDCALL;
        }
        // Remembered only after the check has passed, so a layout that does not fit is tested
        // again on each draw. All 16 strides are compared; a change in a stream the layout does
        // not read costs one extra check and nothing more.
        fittedLayout = pipeline->LayoutSerial();
        std::memcpy(fittedStrides, strides, sizeof strides);
    }
    if (staleTargets) {
        for (int i = 0; i < 4; ++i) {
            bindings.targets[i] = TargetOf(renderTargets[i]);
        }
        bindings.depth = TargetOf(depthStencil);
        staleTargets = false;
    }
    // One bit per sampler; stale &= stale - 1 clears the lowest set bit. A mask of binary 1010
    // visits samplers 1 and 3 and then ends.
    for (unsigned stale = staleTextures; stale != 0; stale &= stale - 1) {
        int const s = std::countr_zero(stale);
        bindings.textures[s] = StageTextureOf(textures[s]);
    }
    staleTextures = 0;
    if (staleShaders) {
        // Both are emptied first, so a shader that has been unset leaves an empty binding rather
        // than a pointer to the old one's parsed code.
        bindings.vertexShader = {};
        bindings.pixelShader = {};
        if (vertexShader != nullptr) {
            auto* shader = static_cast<Shader<IDirect3DVertexShader9>*>(vertexShader);
            bindings.vertexShader = {&shader->parsed, shader->serial};
        }
        if (pixelShader != nullptr) {
            auto* shader = static_cast<Shader<IDirect3DPixelShader9>*>(pixelShader);
            bindings.pixelShader = {&shader->parsed, shader->serial};
        }
        staleShaders = false;
    }
    HRESULT hr = pipeline->Draw(call, bindings);
    // The drawn pixels exist on the OpenGL side only, so the colour targets are marked as newer
    // there. A failed draw, or a device without a context, changes no mark.
    if (SUCCEEDED(hr) && core->gl) {
        for (Surface* target : renderTargets) {
            if (target != nullptr) {
                target->GetStore().gpuNewer = true;
            }
        }
    }
    return hr;
}

// Draws straight from the caller's memory, which must hold all the vertices the primitives need,
// without copying it into a buffer first.
HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, void const* vertices, UINT stride)
{
    core->Record("DrawPrimitiveUP %u %u", type, count);
    if (vertices == nullptr || stride == 0) {
        return D3DERR_INVALIDCALL;
    }
    DrawCall call;
    call.type = type;
    call.primitives = count;
    // The size follows from the primitive count: two triangles of a list take 6 vertices, so a
    // stride of 20 gives 120 bytes.
    call.streams[0] = {static_cast<std::uint8_t const*>(vertices),
                       static_cast<std::size_t>(VerticesForPrimitives(type, count)) * stride, stride};
    // Recorded before Submit, so draws that Submit refuses are in the record too.
    if (core->recordCalls) {
        auto const* bytes = static_cast<std::uint8_t const*>(vertices);
        core->RecordUserDraw({type, count, stride, fvf, {bytes, bytes + call.streams[0].bytes}, {}, false, 0, 0});
    }
    // The result is kept while stream 0 is unset, which happens whether or not the draw succeeded.
    // Calls refused by the argument check above leave stream 0 bound.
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
    // The null and format tests must stand before IndicesInRange, which reads the index memory.
    if (vertices == nullptr || indices == nullptr || stride == 0 || vertexCount == 0 ||
        (indexFormat != D3DFMT_INDEX16 && !index32) || !IndicesInRange(indices, index32, indexCount, minVertex, vertexCount)) {
        return D3DERR_INVALIDCALL;
    }
    DrawCall call;
    call.type = type;
    call.primitives = count;
    // Only the vertices from minVertex on are passed: with minVertex 4 and a stride of 32 the
    // slice starts 128 bytes in. The indices are not rewritten, so firstVertex below carries the
    // index value that belongs to the slice's first vertex.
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
    // The parameter hides the member of the same name, hence this->. The index buffer is unset
    // together with stream 0.
    Bind(this->indices, nullptr);
    return hr;
}

// Each stream the layout reads, from vertex `firstVertex` on; false when a
// stream is unset or too short.
bool Device::StreamsFrom(UINT firstVertex, UINT vertexCount, DrawCall* call)
{
    // Without a layout the mask is 0, no stream is required and the result is true; Submit then
    // refuses the draw.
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
        // Written as a subtraction so that start + bytes cannot overflow. With 1000 bytes of data
        // and a start of 900, 100 bytes are left and a request for 200 fails.
        if (start > data.size() || bytes > data.size() - start) {
            return false;
        }
        // Points into the buffer's own memory, so the DrawCall is valid only while that data stays
        // in place.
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
    // The sum is taken in 64 bits so that a negative base does not wrap: base -3 with minVertex 5
    // starts at vertex 2, while base -8 gives -3 and is refused.
    if (indices == nullptr || vertexCount == 0 || baseVertex + static_cast<long long>(minVertex) < 0) {
        return D3DERR_INVALIDCALL;
    }
    auto* buffer = static_cast<IndexBuffer*>(indices);
    bool index32 = buffer->desc.Format == D3DFMT_INDEX32;
    std::size_t unit = index32 ? 4 : 2;
    // Starting at index 6, 12 indices of 16 bits need (6 + 12) * 2 = 36 bytes. This must hold
    // before IndicesInRange reads them.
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
    // The streams start at baseVertex + minVertex while the indices keep their values. With base
    // 100 and minVertex 4 the slice starts at vertex 104, and index 6 is its third vertex, 106.
    if (!IndicesInRange(first, index32, indexCount, minVertex, vertexCount) ||
        !StreamsFrom(static_cast<UINT>(baseVertex + static_cast<int>(minVertex)), vertexCount, &call)) {
        return D3DERR_INVALIDCALL;
    }
    return Submit(call);
}

}  // namespace platform::d3d9
