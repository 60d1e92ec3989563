// The frame every graph filter and blend filter runs in: the choice of each
// pass's render target among the destination and the work textures, the render
// state saved and restored around the passes, the filter quad, the copy back,
// the CPU road's images, the filter shader slots and the start-up test of
// in-place filtering. The dispatcher is in OvGraphicsFilterDispatch.cpp.
#include <cstring>

#include "OvGraphicsCamera.h"
#include "OvGraphicsDevice.h"
#include "OvGraphicsDraw.h"
#include "OvGraphicsFilterBlur.h"
#include "OvGraphicsFilterFrame.h"
#include "OvGraphicsFilterFramePrivate.h"
#include "OvGraphicsLoad.h"
#include "OvGraphicsSettings.h"
#include "OvGraphicsShader.h"
#include "OvGraphicsShaderConstants.h"
#include "OvGraphicsState.h"
#include "OvGraphicsTarget.h"
#include "OvLog.h"
#include "OvSystemBase.h"

namespace ovkit {

using namespace platform;

// One 32-bit handle per filter shader, shared by all the filters. A slot holds -1 until
// MakeFilterShader fills it, so ResetFilterShaderSlots must run before the first MakeFilterShader
// call: a zero-initialised slot would be taken for a shader that already exists.
FILTER_SHADER_SLOTS FilterShaderSlots;

// Shared with the dispatcher (OvGraphicsFilterDispatch.cpp).
bool GraphTableReady() { return HandleTables[HANDLE_TYPE_GRAPH].initialised != 0; }

// Looks up a handle only once the graph table is initialised, so a call made too early yields null
// like a failed lookup. The callers below test for null before they touch the record.
GRAPH_RECORD* LiveGraph(RESOURCE_HANDLE handle) { return GraphTableReady() ? GetGraphRecord(handle, 0) : nullptr; }

namespace {

// The blend mode that copies through the blender.
constexpr int kCopyBlendMode = 14;

bool DrawingDisabled() { return GraphicsBase.draw.drawingDisabled != 0; }

// False both for a graph without a store and for a store that is not a texture.
// AcquireFilterSource then reads the software image, and CreateFilterWorkTexture copies the source
// into a work texture before the first pass.
bool IsTextureStore(GRAPH_RECORD const* record)
{
    return record->store != nullptr && record->store->key.bytes[KEY_TEXTURE] != 0;
}

// Reads `rect` of one texture surface into `image` at (destX, destY): in
// place when the surface can be locked, else through a render-target copy.
int ReadSurfaceRect(IDirect3DSurface9* surface, platform::RECT const& rect, BASE_IMAGE* image, int destX, int destY)
{
    // The surface's own format decides how its texels are decoded. A format without a COLOR_FORMAT
    // entry is refused here, before anything is locked or created.
    D3DSURFACE_DESC desc{};
    SurfaceGetDesc(surface, &desc);
    COLOR_FORMAT const* format = GetColorFormatForD3DFormat(desc.Format);
    if (format == nullptr) {
        return -1;
    }
    D3DLOCKED_RECT locked{};
    IDirect3DSurface9* copy = nullptr;
    IDirect3DSurface9* locking = surface;
    // A failed lock is the normal case for a surface the CPU cannot map, not an error. The way
    // round it takes two steps because GetRenderTargetData needs a render target as its source and
    // a system-memory surface of the same size and format as its destination. The first step
    // therefore stretches `rect` into a target of exactly that size.
    if (FAILED(SurfaceLockRect(surface, &locked, &rect, DWORD{D3DLOCK_READONLY}))) {
        auto const w = static_cast<UINT>(rect.right - rect.left);
        auto const h = static_cast<UINT>(rect.bottom - rect.top);
        IDirect3DSurface9* target = nullptr;
        if (FAILED(DeviceCreateRenderTarget(w, h, desc.Format, D3DMULTISAMPLE_NONE, DWORD{0}, FALSE_, &target,
                                            static_cast<HANDLE*>(nullptr)))) {
            return -1;
        }
        if (FAILED(DeviceCreateOffscreenPlainSurface(w, h, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                                     static_cast<HANDLE*>(nullptr)))) {
            ReleaseInterface(target);
            return -1;
        }
        // The intermediate target has done its work once the data is in system memory, so it is
        // released whether or not the copy succeeded. Only `copy` has to outlive the lock below.
        bool const copied =
            SUCCEEDED(DeviceStretchRect(surface, &rect, target, static_cast<platform::RECT const*>(nullptr), D3DTEXF_NONE)) &&
            SUCCEEDED(DeviceGetRenderTargetData(target, copy));
        ReleaseInterface(target);
        if (!copied || FAILED(SurfaceLockRect(copy, &locked, static_cast<platform::RECT const*>(nullptr),
                                              DWORD{D3DLOCK_READONLY}))) {
            ReleaseInterface(copy);
            return -1;
        }
        locking = copy;
    }
    // A lock with a rectangle returns a pointer to that rectangle's first texel, and the copy
    // holds nothing but the rectangle. On both roads the pixels therefore start at (0, 0) of the
    // view, and `rect` must not be added again.
    BASE_IMAGE view{};
    view.format = *format;
    view.width = rect.right - rect.left;
    view.height = rect.bottom - rect.top;
    view.pitch = locked.Pitch;
    view.pixels = locked.pBits;
    BlitBaseImageRect(0, 0, view.width, view.height, destX, destY, &view, image);
    // `locking` is whichever surface was really locked, the original or the copy. The unlock comes
    // after the blit, because the view points straight into the locked memory.
    SurfaceUnlockRect(locking);
    ReleaseInterface(copy);
    return 0;
}

// Whether the device lets a surface be read: locked in place, or copied into a
// render target. A texture of the default pool that is neither a render target
// nor dynamic (a plain graph on the extended device) allows neither.
bool SurfaceReadable(IDirect3DSurface9* surface)
{
    D3DSURFACE_DESC desc{};
    SurfaceGetDesc(surface, &desc);
    // Decides the road in AcquireFilterSource: true leads to ReadSurfaceRect, false to
    // ReadDivisionByDrawing. A surface outside the default pool passes whatever its usage flags
    // are.
    return desc.Pool != D3DPOOL_DEFAULT || (desc.Usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC)) != 0;
}

// Copies one draw division's texels, as they are, into the bound render
// target: the quad (left, top)-(right, bottom) in pixels takes the texture
// rectangle (u1, v1)-(u2, v2). Drawn with transparency, so the alpha goes too.
int DrawDivisionCopy(GRAPH_RECORD* graph, int division, float left, float top, float right, float bottom, float u1,
                     float v1, float u2, float v2)
{
    VTX2D_TEX2 v[4]{};
    // Bit 0 of the index selects the right edge and bit 1 the bottom edge, so the order is top
    // left, top right, bottom left, bottom right, as a two-triangle strip needs.
    for (int c = 0; c < 4; ++c) {
        bool const r = (c & 1) != 0;
        bool const b = (c & 2) != 0;
        // Direct3D 9 puts pixel centres on whole coordinates, so an edge at pixel 0 has to be
        // drawn at -0.5. Without the shift, texels would be sampled on their borders and the copy
        // would no longer be exact.
        v[c].x = (r ? right : left) - 0.5f;
        v[c].y = (b ? bottom : top) - 0.5f;
        v[c].rhw = 1.0f;
        v[c].diffuse = 0xFFFFFFFFu;
        v[c].u1 = r ? u2 : u1;
        v[c].v1 = b ? v2 : v1;
    }
    return HwDrawPrimitiveList(graph, division, v, 4, D3DPT_TRIANGLESTRIP, 1, 0, 0, 0);
}

// The same into `target`, with the render state saved and put back around it
// and the scene ended afterwards.
int DrawDivisionCopyInto(IDirect3DSurface9* target, GRAPH_RECORD* graph, int division, float left, float top,
                         float right, float bottom, float u1, float v1, float u2, float v2)
{
    // The quad goes through the vertex batch, so it has to be flushed while `target` is still
    // bound and before the scene is ended. The result is that of the draw call, where 0 means
    // success.
    FILTER_RENDER_SAVE save;
    SaveRenderTargets(&save);
    SetRenderTargetSurface(target, 0);
    int const drawn = DrawDivisionCopy(graph, division, left, top, right, bottom, u1, v1, u2, v2);
    FlushVertexBatch();
    EndSceneIfBegun();
    RestoreRenderTargets(&save);
    return drawn;
}

// Reads `rect` of a division's texture that the device cannot read directly:
// draws it, texel for texel, into a render-target work texture and reads that.
int ReadDivisionByDrawing(GRAPH_RECORD* record, int divisionIndex, platform::RECT const& rect, BASE_IMAGE* image, int destX,
                          int destY)
{
    GRAPH_TEXTURE_DIVISION const* texture = record->divisions[divisionIndex].textureDivision;
    int const w = rect.right - rect.left;
    int const h = rect.bottom - rect.top;
    // Index 1: index 0 may hold the draw target's destination copy.
    GRAPH_RECORD* work = LiveGraph(GetWorkTexture(w, h, 1));
    // The texture size divides the coordinates below, so a zero size is refused together with a
    // missing work texture.
    if (work == nullptr || !IsTextureStore(work) || work->store->divisionCount < 1 || texture->textureWidth <= 0 ||
        texture->textureHeight <= 0) {
        return -1;
    }
    IDirect3DSurface9* surface = work->store->divisions[0].surfaces[0];
    auto const tw = static_cast<float>(texture->textureWidth);
    auto const th = static_cast<float>(texture->textureHeight);
    // The rectangle lands at the work texture's origin at its own size, whatever its place in the
    // source. For example, columns 16 to 48 of a texture 64 wide give u from 0.25 to 0.75, drawn
    // over pixels 0 to 32.
    int const drawn = DrawDivisionCopyInto(surface, record, divisionIndex, 0.0f, 0.0f, static_cast<float>(w),
                                           static_cast<float>(h), static_cast<float>(rect.left) / tw,
                                           static_cast<float>(rect.top) / th, static_cast<float>(rect.right) / tw,
                                           static_cast<float>(rect.bottom) / th);
    platform::RECT const drawnRect{0, 0, w, h};
    // The work texture may be larger than the request, so only the w by h corner just drawn is
    // read back. A failed draw returns -1 and leaves the image as it was.
    return drawn == 0 ? ReadSurfaceRect(surface, drawnRect, image, destX, destY) : -1;
}

// A multisampled draw-screen graph draws into its samples, which are resolved
// over its texture whenever it stops being the draw target: pixels written into
// its texture alone (the CPU road, a copy back) go into the samples as well.
void CopyTextureIntoSamples(RESOURCE_HANDLE graph, platform::RECT const& rect)
{
    // Does nothing for a graph that has no sample surface, so callers can call it after any write
    // to a graph's texture. Only the first division is handled.
    GRAPH_RECORD* record = LiveGraph(graph);
    if (record == nullptr || IsGraphRenderTarget(graph) == 0 || record->divisionCount < 1) {
        return;
    }
    GRAPH_DRAW_DIVISION const& division = record->divisions[0];
    GRAPH_TEXTURE_DIVISION const* texture = division.textureDivision;
    if (texture == nullptr || texture->multiSampleSurface == nullptr || texture->textureWidth <= 0 ||
        texture->textureHeight <= 0) {
        return;
    }
    auto const tw = static_cast<float>(texture->textureWidth);
    auto const th = static_cast<float>(texture->textureHeight);
    // Turns a graph coordinate into a texel of the division: subtract where the division starts in
    // the graph, then add where it starts in the texture. With destX 0 and sourceX 0, graph column
    // 10 is texel 10, which gives u = 10 / 640 in a texture 640 wide.
    auto texel = [](int at, int from, int offset) { return static_cast<float>(at - from + offset); };
    DrawDivisionCopyInto(texture->multiSampleSurface, record, 0, static_cast<float>(rect.left),
                         static_cast<float>(rect.top), static_cast<float>(rect.right), static_cast<float>(rect.bottom),
                         texel(rect.left, division.destX, division.sourceX) / tw,
                         texel(rect.top, division.destY, division.sourceY) / th,
                         texel(rect.right, division.destX, division.sourceX) / tw,
                         texel(rect.bottom, division.destY, division.sourceY) / th);
}

}  // namespace

// ---------------------------------------------------------------- shader slots

void ResetFilterShaderSlots()
{
    // Treats the whole structure as an array of 32-bit integers, so a newly added slot is covered
    // without a change here. This holds only while every field is a 32-bit handle. Shaders already
    // in the slots are not deleted; their handles are just forgotten.
    std::int32_t* words = reinterpret_cast<std::int32_t*>(&FilterShaderSlots);
    for (std::size_t i = 0; i < sizeof FilterShaderSlots / sizeof(std::int32_t); ++i) {
        words[i] = -1;
    }
}

int FilterPathProgrammable()
{
    // All three conditions are needed for the shader road. When this gives 0,
    // CreateFilterWorkTexture hands back the destination unchanged and CopyFilterSourceToWork does
    // nothing, because the CPU road writes its result through ReleaseFilterImages.
    return D3D9.hardwareMode != 0 && D3D9.device != nullptr && D3D9.programmableShaders != 0 ? 1 : 0;
}

int MakeFilterShader(char const* name, std::int32_t* slot)
{
    // The shader is made on first use and the stored handle is returned from then on. After a
    // failure the slot stays -1, so the next call tries again.
    if (*slot != -1) {
        return *slot;
    }
    int const handle = CreateFilterShader(name, 0);
    if (handle == -1) {
        WriteLogFormat("フィルター用シェーダーの作成に失敗しました %s\n", name);
        return -1;
    }
    *slot = handle;
    // The handle is given the slot's address, so `slot` must point to storage that lives as long
    // as the shader, not to a local variable.
    SetHandleDeleteNotify(handle, slot);
    return handle;
}

int RunFilterShaderPass(FILTER_CONTEXT* context, int shader, float const (*constants)[4], int registerCount,
                        int nearest, RESOURCE_HANDLE secondTexture, int scale)
{
    USER_SHADER_SNAPSHOT kept{};
    // Texture slot 1 is used by a second texture or by the blend graph, so two slots are saved in
    // those cases and one otherwise. RestoreUserShaderState below relies on this count having
    // covered every slot the pass changes.
    SaveUserShaderState(&kept, secondTexture != 0 || context->blendFlag != 0 ? 2 : 1);
    SetShaderConstantUseState(&ShaderConstants, 3);
    if (registerCount > 0) {
        SetShaderConstants(&ShaderConstants, SHADER_CONSTANT_PS_FLOAT, 1, 0, constants, registerCount, 0);
    }
    SetUseUserPixelShader(shader);
    // A positive handle is bound to slot 1, a negative value clears the slot and 0 leaves it
    // alone. In a blend filter DrawFilterPass binds the blend graph to slot 1 afterwards, so the
    // blend graph replaces what is set here.
    if (secondTexture > 0) {
        SetUserShaderTexture(1, secondTexture);
    } else if (secondTexture < 0) {
        SetUserShaderTexture(1, -1);
    }
    // The draw mode is not put back in this function. It stays until RestoreRenderTargets sets the
    // saved one, so a pass belongs between SaveRenderTargets and RestoreRenderTargets.
    if (nearest != 0 && !DrawingDisabled()) {
        SetDrawModeFilter(0);
    }
    int const result = DrawFilterPass(context, scale);
    RestoreUserShaderState(&kept);
    // The registers are released after the draw has used them, and exactly as many as were set
    // from register 0 on, so the filter's constants do not reach a later user shader.
    if (registerCount > 0) {
        ResetShaderConstants(&ShaderConstants, SHADER_CONSTANT_PS_FLOAT, 1, 0, registerCount);
    }
    return result;
}

// ---------------------------------------------------------------- CPU images

int AcquireFilterSource(RESOURCE_HANDLE graph, BASE_IMAGE* image, platform::RECT const* rect)
{
    // Fills `image` with a new ARGB8 copy of `rect`, or of the whole graph when `rect` is null. On
    // success the caller owns the image and must release it; on failure it has been released here.
    // Graphs with a texture store are put together from their divisions, others come from the
    // software image.
    GRAPH_RECORD* record = LiveGraph(graph);
    if (record == nullptr || record->store == nullptr) {
        return -1;
    }
    platform::RECT const area = rect != nullptr ? *rect : platform::RECT{0, 0, record->width, record->height};
    int const width = area.right - area.left;
    int const height = area.bottom - area.top;
    // The rectangle must lie in the graph: outside it there is nothing to read.
    if (width <= 0 || height <= 0 || area.left < 0 || area.top < 0 || area.right > record->width ||
        area.bottom > record->height || CreateArgb8BaseImage(width, height, image) != 0) {
        return -1;
    }
    // Draws still waiting in the batch may belong to this graph. They must reach the surface
    // before it is read, or the filter would work on old pixels.
    FlushVertexBatch();
    EndSceneIfBegun();
    if (!IsTextureStore(record)) {
        MEMIMG const& soft = record->softImage;
        if (IsMemImgValid(&soft) == 0) {
            ReleaseBaseImage(image);
            return -1;
        }
        BASE_IMAGE view{};
        view.format = *soft.base->colorFormat;
        view.width = width;
        view.height = height;
        view.pitch = soft.base->pitch;
        // The view starts at the area's first pixel inside the software image. With a pitch of 256
        // bytes and 4 bytes per pixel, the area at (4, 2) starts 2 * 256 + 4 * 4 = 528 bytes in.
        // The view owns no memory and must not be released.
        view.pixels = soft.pixels + static_cast<std::ptrdiff_t>(area.top) * soft.base->pitch +
                      static_cast<std::ptrdiff_t>(area.left) * soft.base->colorFormat->bytesPerPixel;
        BlitBaseImageRect(0, 0, width, height, 0, 0, &view, image);
        return 0;
    }
    for (int i = 0; i < record->divisionCount; ++i) {
        GRAPH_DRAW_DIVISION const& division = record->divisions[i];
        // Each division gives only its overlap with the area. For a division at destX 256 that is
        // 256 wide and an area from 200 to 300, the overlap is 256 to 300: it is read from sourceX
        // + 0 and placed at column 56 of the image.
        int const left = division.destX > area.left ? division.destX : area.left;
        int const top = division.destY > area.top ? division.destY : area.top;
        int const right = division.destX + division.width < area.right ? division.destX + division.width : area.right;
        int const bottom =
            division.destY + division.height < area.bottom ? division.destY + division.height : area.bottom;
        if (left >= right || top >= bottom) {
            continue;
        }
        GRAPH_TEXTURE_DIVISION const* texture = division.textureDivision;
        IDirect3DSurface9* surface = texture != nullptr ? texture->surfaces[0] : nullptr;
        int const tx = division.sourceX + (left - division.destX);
        int const ty = division.sourceY + (top - division.destY);
        platform::RECT const inTexture{tx, ty, tx + (right - left), ty + (bottom - top)};
        bool const read = surface != nullptr &&
                          (SurfaceReadable(surface)
                               ? ReadSurfaceRect(surface, inTexture, image, left - area.left, top - area.top) == 0
                               : ReadDivisionByDrawing(record, i, inTexture, image, left - area.left,
                                                       top - area.top) == 0);
        // One unreadable division fails the whole read, so a caller never receives an image with a
        // hole in it.
        if (!read) {
            ReleaseBaseImage(image);
            return -1;
        }
    }
    return 0;
}

namespace {

void ReleaseHeld(BASE_IMAGE* image)
{
    // Null pixels mark an image that holds nothing. Clearing the structure afterwards makes a
    // second release harmless and lets ReleaseFilterImages use the same test to see whether there
    // is a result to write.
    if (image->pixels != nullptr) {
        ReleaseBaseImage(image);
    }
    *image = BASE_IMAGE{};
}

}  // namespace

int AcquireFilterTarget(FILTER_CONTEXT* context, int newDestination, int width, int height)
{
    // A negative width or height asks for the size of the source rectangle. A filter whose result
    // has another size, such as a reduction, passes its own.
    if (width < 0 || height < 0) {
        width = context->sourceX2 - context->sourceX1;
        height = context->sourceY2 - context->sourceY1;
    }
    context->width = width;
    context->height = height;
    // All three images are emptied before the first read, so the failure branch at the end can
    // release them without knowing how far the work got.
    context->sourceImage = BASE_IMAGE{};
    context->blendImage = BASE_IMAGE{};
    context->destImage = BASE_IMAGE{};
    platform::RECT const source{context->sourceX1, context->sourceY1, context->sourceX2, context->sourceY2};
    bool ok = AcquireFilterSource(context->source, &context->sourceImage, &source) == 0;
    if (ok && context->blendFlag != 0) {
        // The blend graph read at the source rectangle's place, clipped to the
        // blend graph; pixels it does not cover are transparent black.
        GRAPH_RECORD const* blend = LiveGraph(context->blendGraph);
        ok = blend != nullptr && CreateArgb8BaseImage(width, height, &context->blendImage) == 0;
        if (ok) {
            ClearBaseImageRect(&context->blendImage, 0, 0, width, height);
            // Only right and bottom need clipping, since the source read above has already refused
            // a negative left or top. With a source from 0 to 200 and a blend graph 128 wide,
            // columns 0 to 127 are read and the rest stay cleared. No overlap at all is not an
            // error.
            platform::RECT const inside{source.left, source.top, source.right < blend->width ? source.right : blend->width,
                              source.bottom < blend->height ? source.bottom : blend->height};
            if (inside.right > inside.left && inside.bottom > inside.top) {
                BASE_IMAGE part{};
                ok = AcquireFilterSource(context->blendGraph, &part, &inside) == 0;
                if (ok) {
                    BlitBaseImage(0, 0, &part, &context->blendImage);
                    ReleaseBaseImage(&part);
                }
            }
        }
    }
    if (ok) {
        // A new destination image is only created, so the filter must write every pixel of it.
        // Otherwise the present pixels are read first and those the filter leaves alone go back
        // unchanged; the destination rectangle must then lie wholly inside the graph.
        if (newDestination != 0) {
            ok = CreateArgb8BaseImage(width, height, &context->destImage) == 0;
        } else {
            platform::RECT const dest{context->destX, context->destY, context->destX + width, context->destY + height};
            ok = AcquireFilterSource(context->destination, &context->destImage, &dest) == 0;
        }
    }
    if (!ok) {
        ReleaseHeld(&context->sourceImage);
        ReleaseHeld(&context->blendImage);
        ReleaseHeld(&context->destImage);
        return -1;
    }
    return 0;
}

int ReleaseFilterImages(FILTER_CONTEXT* context)
{
    ReleaseHeld(&context->sourceImage);
    ReleaseHeld(&context->blendImage);
    // Ends what AcquireFilterTarget began: the result is written to the destination graph at
    // (destX, destY). The sample copy has to follow the transfer, because it draws from the
    // texture the transfer has just filled.
    if (context->destImage.pixels != nullptr) {
        platform::RECT const whole{0, 0, context->width, context->height};
        TransferImageToGraph(&context->destImage, context->destination, &whole, context->destX, context->destY,
                             nullptr, 0, 0, 0, 0);
        CopyTextureIntoSamples(context->destination, platform::RECT{context->destX, context->destY,
                                                          context->destX + context->width,
                                                          context->destY + context->height});
        ReleaseHeld(&context->destImage);
    }
    return 0;
}

// ---------------------------------------------------------------- render state

int SaveRenderTargets(FILTER_RENDER_SAVE* save)
{
    *save = FILTER_RENDER_SAVE{};
    // Vertices already queued belong to the old targets and state, so they are drawn before
    // anything is changed.
    FlushVertexBatch();
    int const count = D3D9.simultaneousRenderTargets < RENDER_TARGET_MAX ? D3D9.simultaneousRenderTargets
                                                                        : RENDER_TARGET_MAX;
    for (int i = 0; i < count; ++i) {
        save->targets[i] = GetBoundRenderTarget(i);
        // Further render targets are unbound so that a filter pass writes to target 0 alone.
        // Target 0 itself stays bound until the pass sets its own. Entries past `count` stay null,
        // and RestoreRenderTargets skips them.
        if (i > 0 && save->targets[i] != nullptr) {
            SetRenderTargetSurface(nullptr, i);
        }
    }
    DRAW_SETTINGS& draw = GraphicsBase.draw;
    save->zBuffer3D = GraphicsBase.z3D.use;
    save->blendMode = draw.blendMode;
    save->blendParam = draw.blendParam;
    save->drawMode = draw.drawMode;
    save->alphaTestMode = draw.alphaTestMode;
    save->alphaTestRef = draw.alphaTestRef;
    save->fogEnable = draw.fogEnable;
    // The setting is stored the other way round, as "off", so it is inverted here to suit
    // SetUseLighting. The device's cached lighting state is kept apart because the two can differ.
    save->lighting = Lights.lightingOff == 0 ? 1 : 0;
    save->deviceLighting = StateCache.lighting;
    SetUseZBuffer3D(0);
    if (!DrawingDisabled()) {
        // The passes must store the shader's output as it is, alpha included, so neither the
        // user's blend mode nor the alpha test may touch it.
        SetBlendModeParam(kCopyBlendMode, 255);
        SetDrawModeFilter(1);
        SetAlphaTestMode(8, 0);
    }
    bool const device = D3D9.hardwareMode != 0 && D3D9.device != nullptr;
    // Fog is switched off when either the setting or the cached device state has it on, since the
    // two can disagree. The flush keeps the change from reaching vertices queued before it.
    if (draw.fogEnable != 0 || StateCache.force != 0 || (device && StateCache.fogEnable != 0)) {
        FlushVertexBatch();
        draw.fogEnable = 0;
        if (device) {
            SetDeviceFogEnable(0);
        }
    }
    SetUseLighting(0);
    if (D3D9.device != nullptr) {
        // GetDepthStencilSurface adds a reference, which RestoreRenderTargets releases, so every
        // save needs exactly one restore. The depth buffer is detached because Direct3D 9 wants it
        // at least as large as the render target and of the same multisample type, which a work
        // texture need not match.
        DeviceGetDepthStencilSurface(&save->depth);
        DeviceSetDepthStencilSurface(static_cast<IDirect3DSurface9*>(nullptr));
    }
    return 0;
}

int RestoreRenderTargets(FILTER_RENDER_SAVE* save)
{
    FlushVertexBatch();
    if (D3D9.device != nullptr) {
        DeviceSetDepthStencilSurface(save->depth);
        ReleaseInterface(save->depth);
    }
    // The targets go back before the viewport, because setting render target 0 in Direct3D 9
    // resets the viewport to the full surface.
    for (int i = 0; i < RENDER_TARGET_MAX; ++i) {
        if (save->targets[i] != nullptr) {
            SetRenderTargetSurface(save->targets[i], i);
        }
    }
    platform::RECT const& area = GraphicsBase.draw.drawArea;
    int const force = StateCache.force;
    // The cached viewport may equal the draw area although the device's has changed with the
    // target. Forcing the state makes the call go through; the earlier force value is then put
    // back.
    StateCache.force = 1;
    SetViewportRect(area.left, area.top, area.right, area.bottom);
    StateCache.force = force;
    SetUseLighting(save->lighting);
    // The device's own lighting state as it was (a 2D draw leaves it off).
    SetDeviceLighting(save->deviceLighting);
    DRAW_SETTINGS& draw = GraphicsBase.draw;
    bool const device = D3D9.hardwareMode != 0 && D3D9.device != nullptr;
    // Compares both the setting and the cached device state with the saved value, so fog is
    // written again if either has drifted from it.
    if (save->fogEnable != draw.fogEnable || StateCache.force != 0 ||
        (device && StateCache.fogEnable != save->fogEnable)) {
        draw.fogEnable = save->fogEnable;
        if (device) {
            SetDeviceFogEnable(save->fogEnable);
        }
    }
    SetAlphaTestMode(save->alphaTestMode, save->alphaTestRef);
    if (!DrawingDisabled()) {
        SetDrawModeFilter(save->drawMode);
    }
    SetBlendModeParam(save->blendMode, save->blendParam);
    SetUseZBuffer3D(save->zBuffer3D);
    return 0;
}

// ---------------------------------------------------------------- passes

int CreateFilterWorkTexture(FILTER_CONTEXT* context, int passCount, int separate, RESOURCE_HANDLE* source,
                            RESOURCE_HANDLE* target)
{
    // Picks the texture the current pass draws into and, where needed, a copy to read from.
    // `source` is written only when such a copy is made, so the caller must set it beforehand. The
    // usual order is SaveRenderTargets, then this and a shader pass for each pass, then
    // CopyFilterSourceToWork and RestoreRenderTargets.
    GRAPH_RECORD* src = LiveGraph(context->source);
    GRAPH_RECORD* dest = LiveGraph(context->destination);
    if (src == nullptr || dest == nullptr || dest->store == nullptr) {
        return -1;
    }
    if (FilterPathProgrammable() == 0) {
        *target = context->destination;
        return 0;
    }
    // The destination cannot be drawn into directly when the filter must not read and write the
    // same graph, or when the graph is no draw target. Work textures then take every pass, and
    // CopyFilterSourceToWork brings the last one over.
    bool const workNeeded = (separate != 0 && context->source == context->destination) ||
                            dest->store->key.bytes[KEY_DRAW_TARGET] == 0;
    // Passes alternate so that the last one never counts as alternate. With passCount 2, pass 0
    // goes to work texture 0 and pass 1 to the destination; with 3 the order is destination, work,
    // destination. When work is needed, work texture 1 stands in for the destination.
    bool const alternate = separate != 0 && context->pass % 2 == passCount % 2;
    // A pass samples one texture from its origin. A source that is split, starts elsewhere in its
    // texture or is not in a texture is therefore gathered into a single work texture, before the
    // first pass only.
    bool const copySource = context->pass == 0 && (!IsTextureStore(src) || src->divisionCount != 1 ||
                                                   src->divisions[0].sourceX != 0 || src->divisions[0].sourceY != 0);
    int targetIndex = -1;
    if (!workNeeded && !alternate) {
        *target = context->destination;
    } else {
        targetIndex = workNeeded && !alternate ? 1 : 0;
        int width = src->width;
        int height = src->height;
        if (!copySource) {
            QueryGraphTextureInfo(context->source, &width, &height);
        }
        RESOURCE_HANDLE const work = GetWorkTexture(width, height, targetIndex);
        if (work == -1) {
            return -1;
        }
        *target = work;
    }
    if (copySource) {
        // The copy takes the work texture that the pass does not draw into: 1 when the target is
        // 0, otherwise 0. Sharing one would make the pass read its own output.
        RESOURCE_HANDLE const copy = GetWorkTexture(src->width, src->height, targetIndex == 0 ? 1 : 0);
        GRAPH_RECORD* copyRecord = LiveGraph(copy);
        if (copyRecord == nullptr || copyRecord->store == nullptr) {
            return -1;
        }
        *source = copy;
        SetRenderTargetSurface(copyRecord->store->divisions[0].surfaces[0], 0);
        for (int i = 0; i < src->divisionCount; ++i) {
            GRAPH_DRAW_DIVISION const& d = src->divisions[i];
            GRAPH_DRAW_CORNER const& tl = d.corners[0];
            GRAPH_DRAW_CORNER const& br = d.corners[3];
            auto const x = static_cast<float>(d.destX);
            auto const y = static_cast<float>(d.destY);
            // The corners are relative to their division, so destX and destY move each piece to
            // its place in the whole graph. Corners 0 and 3 are the top left and bottom right.
            DrawDivisionCopy(src, i, tl.x + x, tl.y + y, br.x + x, br.y + y, tl.u, tl.v, br.u, br.v);
        }
        FlushVertexBatch();
    }
    return 0;
}

int DrawFilterPass(FILTER_CONTEXT* context, int scale)
{
    GRAPH_RECORD* src = LiveGraph(context->source);
    GRAPH_RECORD* dest = LiveGraph(context->destination);
    // A scale below 1 is refused because the sizes are divided by it further down.
    if (src == nullptr || dest == nullptr || !IsTextureStore(dest) || dest->store->divisionCount < 1 || scale < 1) {
        return -1;
    }
    GRAPH_TEXTURE_DIVISION const& target = dest->store->divisions[0];
    bool const multisampled = IsGraphRenderTarget(context->destination) != 0;
    // Binds the target that RestoreRenderTargets later replaces. A multisampled graph is drawn
    // into its samples and resolved at the end of the pass.
    SetRenderTargetSurface(multisampled ? target.multiSampleSurface : target.surfaces[0], 0);

    int const w = context->sourceX2 - context->sourceX1;
    int const h = context->sourceY2 - context->sourceY1;
    float const left = static_cast<float>(context->destX) - 0.5f;
    float const top = static_cast<float>(context->destY) - 0.5f;
    float const right = static_cast<float>(context->destX + w / scale) - 0.5f;
    float const bottom = static_cast<float>(context->destY + h / scale) - 0.5f;
    int tw = 1;
    int th = 1;
    QueryGraphTextureInfo(context->source, &tw, &th);
    // A scaled pass reads whole blocks: a part block at the right or bottom
    // is not read, as on the CPU road.
    float const u1 = static_cast<float>(context->sourceX1) / static_cast<float>(tw);
    // The integer division drops the part block: a width of 103 at scale 4 draws 103 / 4 = 25
    // pixels and reads 25 * 4 = 100 source columns, which keeps the ratio exactly 4.
    float const u2 = static_cast<float>(context->sourceX1 + w / scale * scale) / static_cast<float>(tw);
    float const v1 = static_cast<float>(context->sourceY1) / static_cast<float>(th);
    float const v2 = static_cast<float>(context->sourceY1 + h / scale * scale) / static_cast<float>(th);
    float bu1 = 0.0f, bu2 = 0.0f, bv1 = 0.0f, bv2 = 0.0f;
    if (context->blendFlag != 0) {
        GRAPH_RECORD* blend = LiveGraph(context->blendGraph);
        if (blend == nullptr) {
            return -1;
        }
        // With a position given, the blend graph is read pixel for pixel from there: blendX 32 and
        // a width of 64 in a texture 256 wide give u from 0.125 to 0.375. Without one, the first
        // division's full rectangle is stretched over the quad.
        if (context->blendPositionFlag != 0) {
            int bw = 1;
            int bh = 1;
            QueryGraphTextureInfo(context->blendGraph, &bw, &bh);
            bu1 = static_cast<float>(context->blendX) / static_cast<float>(bw);
            bu2 = static_cast<float>(context->blendX + w) / static_cast<float>(bw);
            bv1 = static_cast<float>(context->blendY) / static_cast<float>(bh);
            bv2 = static_cast<float>(context->blendY + h) / static_cast<float>(bh);
        } else if (blend->divisionCount > 0) {
            GRAPH_DRAW_CORNER const* c = blend->divisions[0].corners;
            bu1 = c[0].u;
            bu2 = c[3].u;
            bv1 = c[0].v;
            bv2 = c[3].v;
        }
        SetUserShaderTexture(1, context->blendGraph);
    }
    SetUserShaderTexture(0, context->source);
    // The quad below bypasses the vertex batch, so queued vertices are drawn first to keep the
    // drawing order.
    FlushVertexBatch();
    BeginSceneIfNeeded();
    DrawPrimitivesUserShader(0, -1, 1, 1);

    // The field order must follow the fixed vertex layout named in the assertion: 16 bytes of
    // position, two 4-byte colours and two texture coordinate pairs of 8 bytes make 40. The first
    // pair addresses the source, the second the blend graph.
    struct FILTER_VERTEX {
        float x, y, z, rhw;
        std::uint32_t diffuse, specular;
        float u1, v1, u2, v2;
    };
    static_assert(sizeof(FILTER_VERTEX) == 40, "XYZRHW | DIFFUSE | SPECULAR | TEX2");
    FILTER_VERTEX const quad[4] = {
        {left, top, 0.0f, 1.0f, 0, 0, u1, v1, bu1, bv1},
        {right, top, 0.0f, 1.0f, 0, 0, u2, v1, bu2, bv1},
        {left, bottom, 0.0f, 1.0f, 0, 0, u1, v2, bu1, bv2},
        {right, bottom, 0.0f, 1.0f, 0, 0, u2, v2, bu2, bv2},
    };
    DeviceDrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2u, quad, static_cast<UINT>(sizeof(FILTER_VERTEX)));
    // The resolve comes after the scene has ended and brings the samples into the texture, so a
    // later pass or read of this graph sees the result.
    if (multisampled) {
        EndSceneIfBegun();
        CopyRenderTargetSurface(dest->store, 0);
    }
    return 0;
}

int CopyFilterSourceToWork(FILTER_CONTEXT* context, RESOURCE_HANDLE lastTarget, int separate, int lastResult)
{
    // Copies the last pass's target into the destination when that pass could not draw there
    // directly. It returns 0 in every case, so a failed copy is not reported to the caller.
    if (lastResult < 0 || FilterPathProgrammable() == 0) {
        return 0;
    }
    if (lastTarget == context->destination && !(separate != 0 && context->source == context->destination)) {
        return 0;
    }
    int w = context->sourceX2 - context->sourceX1;
    int h = context->sourceY2 - context->sourceY1;
    // A reducing filter fills only the reduced area: 100 pixels at a factor of 4 leave 25 to copy.
    // Copying the full source size would bring over work texture pixels that no pass has written.
    if (context->blendFlag == 0 && context->type == GRAPH_FILTER_DOWN_SCALE) {
        int const f = DownScaleFactor(context->downScaleFactor);
        w /= f;
        h /= f;
    }
    // Passes draw at destX and destY in a work texture too, so the rectangle is the same on both
    // sides. The samples are updated only after a successful copy.
    if (CopyDrawScreenRectToGraph(lastTarget, 0, context->destX, context->destY, context->destX + w,
                                  context->destY + h, context->destX, context->destY, context->destination) == 0) {
        CopyTextureIntoSamples(context->destination,
                               platform::RECT{context->destX, context->destY, context->destX + w, context->destY + h});
    }
    return 0;
}

// ---------------------------------------------------------------- start-up test

int ProbeInPlaceFilter()
{
    // Measures whether a filter may read and write the same graph on this device: an 8 by 8 draw
    // target is inverted in place and read back. The flag stays 0 unless every compared channel is
    // right, so a failure along the way leaves in-place filtering off. Only a graph that cannot be
    // created returns -1.
    D3D9.inPlaceFilter = 0;
    GRAPH_CREATE_PARAM param;
    GetGraphCreateDefaults(&param);
    param.drawScreen = 1;
    param.blendGraph = 0;
    param.floatChannels = 0;
    RESOURCE_HANDLE const graph = CreateScreenGraphCore(&param, 8, 8, 0, 0, 0);
    if (graph == -1) {
        return -1;
    }
    BASE_IMAGE test{};
    BASE_IMAGE readBack{};
    CreateXrgb8BaseImage(8, 8, &test);
    CreateXrgb8BaseImage(8, 8, &readBack);
    static constexpr int kPixels[4][3] = {{204, 168, 80}, {128, 100, 245}, {66, 222, 143}, {34, 255, 78}};
    if (test.pixels != nullptr && readBack.pixels != nullptr) {
        ClearBaseImageRect(&test, 0, 0, 8, 8);
        for (int i = 0; i < 4; ++i) {
            SetBaseImagePixel(&test, i, i, kPixels[i][0], kPixels[i][1], kPixels[i][2], 255);
        }
        CreateGraphFromBitmapCore(&test, nullptr, 0, 0, graph, 0, 0);
        // The flag is on for this one filter call only, so that the call takes the in-place road
        // under test; the verdict is set further down.
        D3D9.inPlaceFilter = 1;
        GraphFilterFront(graph, GRAPH_FILTER_INVERT);
        D3D9.inPlaceFilter = 0;
        BASE_IMAGE view{};
        platform::RECT const whole{0, 0, 8, 8};
        if (LockDrawScreenBuffer(&whole, &view, graph, 0, 1, 0) == 0) {
            BlitBaseImage(0, 0, &view, &readBack);
            ReleaseDrawScreenLock();
            int passed = 0;
            for (int i = 0; i < 4; ++i) {
                int got[4] = {};
                GetBaseImagePixel(&readBack, i, i, &got[0], &got[1], &got[2], &got[3]);
                for (int c = 0; c < 3; ++c) {
                    int const sum = kPixels[i][c] + got[c];
                    // An inverted channel and its original add up to 255: 204 should come back as
                    // 51. One step either way is allowed for rounding. Four pixels of three
                    // channels make the 12 matches needed; alpha is read but not compared.
                    passed += sum >= 254 && sum <= 256 ? 1 : 0;
                }
            }
            D3D9.inPlaceFilter = passed == 12 ? 1 : 0;
        }
    }
    CloseResourceHandle(graph);
    ReleaseHeld(&test);
    ReleaseHeld(&readBack);
    return 0;
}

}  // namespace ovkit
