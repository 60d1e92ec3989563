// The mask screen and the masked draw. A draw in effect of the mask goes into
// the mask screen, which the begin of the masked draw filled with the target's
// picture under the draw; the end copies back only the pixels whose mask byte
// allows it: on the device through an alpha-tested quad that carries the mask
// as texture alpha, on the memory screen pixel by pixel.
#include "OvGraphicsMask.h"

#include <algorithm>
#include <cstring>

#include "OvGraphics.h"
#include "OvGraphicsBatch.h"
#include "OvGraphicsCamera.h"
#include "OvGraphicsDevice.h"
#include "OvGraphicsDraw.h"
#include "OvGraphicsPut.h"
#include "OvGraphicsSettings.h"
#include "OvGraphicsState.h"
#include "OvGraphicsTarget.h"
#include "OvMemory.h"
#include "OvSystemBase.h"

namespace ovkit {

using namespace platform;


namespace {

// Keeps the shared state M and moves drawing between the real target and the mask screen.
// BuildMaskSurface makes the byte buffer and then the textures or the memory image,
// EnableMaskScreen chooses where draws land, and BeginMaskedDraw and EndMaskedDraw bracket a draw.
// InitMaskHandleType has to run first: enabling, recreating and terminating return -1 without it.
// The buffer is plain memory that survives ReleaseMaskSurfaces, so RecreateMaskScreen can fill a
// new texture from it.
MASK_STATE& M = MaskState;

constexpr int MASK_HANDLE_MAX = 512;
// XYZRHW positions are already in target pixels, so no transform applies. The two coordinate sets
// serve the mask screen's texture and the mask texture.
constexpr DWORD COMPOSITE_FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2;

// The field order is the one the vertex format dictates: position, diffuse, then both coordinate
// pairs, 16 + 4 + 16 = 36 bytes.
struct COMPOSITE_VERTEX {
    float x, y, z, rhw;
    D3DCOLOR diffuse;
    float u0, v0, u1, v1;
};
static_assert(sizeof(COMPOSITE_VERTEX) == 36, "the composite's vertices are 36 bytes");

int ReturnZero(HANDLE_HEADER*) { return 0; }

// The cast relies on the header being the record's first member. Null data is accepted, since a
// handle exists before its bytes are attached.
int FreeMaskData(HANDLE_HEADER* header)
{
    auto* record = reinterpret_cast<MASK_RECORD*>(header);
    if (record->data != nullptr) {
        TrackedFree(record->data);
        record->data = nullptr;
    }
    return 0;
}

// This is not the opposite of SoftwareRoad: in hardware mode with a null device both are false,
// and the callers then do neither kind of work.
bool HasDevice() { return D3D9.hardwareMode != 0 && D3D9.device != nullptr; }
bool SoftwareRoad() { return D3D9.hardwareMode == 0; }

platform::RECT const& DrawArea() { return GraphicsBase.draw.drawArea; }

bool Empty(platform::RECT const& r) { return r.left >= r.right || r.top >= r.bottom; }

// The rectangle within the draw area and the mask, so nothing outside the
// mask buffer is ever read.
platform::RECT ClipToAreaAndMask(platform::RECT const* rect)
{
    platform::RECT r = *rect;
    ClipRectToRect(&r, DrawArea());
    ClipRectToRect(&r, platform::RECT{0, 0, M.width, M.height});
    return r;
}

// Doubles from 1, so 640 gives 1024, 512 stays 512, and anything below 1 gives 1.
int PowerOfTwoAtLeast(int size)
{
    int result = 1;
    while (result < size) {
        result *= 2;
    }
    return result;
}

// A zero byte lets the draw through and any other byte protects the pixel; M.reverse swaps the
// two. The alpha test in Composite has to make the same choice.
bool MayDraw(std::uint8_t maskByte) { return M.reverse != 0 ? maskByte != 0 : maskByte == 0; }

// The viewport on the draw area, written even when the cache holds it.
void SetAreaViewport()
{
    platform::RECT const& area = DrawArea();
    if (Empty(area)) {
        return;
    }
    // Direct3D 9 resets the viewport when the render target changes, so the cached value may no
    // longer be the device's. The old force value is put back so that a caller already forcing
    // writes keeps doing so.
    int const force = StateCache.force;
    StateCache.force = 1;
    SetViewportRect(area.left, area.top, area.right, area.bottom);
    StateCache.force = force;
}

// The mask bytes of r (inside the mask) into the mask texture's alpha.
int UploadInside(platform::RECT const& r)
{
    if (Empty(r) || M.maskTexture == nullptr || M.buffer == nullptr) {
        return 0;
    }
    D3DLOCKED_RECT locked{};
    // Only r is locked, so pBits points at its top left texel. That is why rows count from r.top
    // and columns from 0, while the source pointer adds r.left itself.
    if (FAILED(TextureLockRect(M.maskTexture, 0u, &locked, &r, DWORD{0}))) {
        return -1;
    }
    D3DFORMAT const format = D3D9.maskFormats[1];
    int const width = r.right - r.left;
    for (int y = r.top; y < r.bottom; ++y) {
        std::uint8_t const* source = M.buffer + static_cast<std::size_t>(y) * M.pitch + r.left;
        auto* row = static_cast<std::uint8_t*>(locked.pBits) + static_cast<std::ptrdiff_t>(y - r.top) * locked.Pitch;
        if (format == D3DFMT_A8R8G8B8) {
            for (int x = 0; x < width; ++x) {
                // A texel lies in memory as blue, green, red, alpha, so byte 3 is the alpha. The
                // colour bytes are left alone, as the composite's stages take only alpha from this
                // texture.
                row[x * 4 + 3] = source[x];
            }
        } else if (format == D3DFMT_A1R5G5B5 || format == D3DFMT_A4R4G4B4) {
            // A narrow alpha would let small mask values through the test: any
            // non-zero byte protects its pixel, as on the memory screen.
            for (int x = 0; x < width; ++x) {
                // The high byte of a 16-bit texel holds the alpha bits at its top. It also sets
                // some colour bits, which the composite's stages ignore.
                row[x * 2 + 1] = source[x] != 0 ? 0xFF : 0x00;
            }
        }
    }
    TextureUnlockRect(M.maskTexture, 0u);
    return 0;
}

// A new mask texture reads as a clear mask: every texel it has is cleared.
void ClearMaskTexture()
{
    D3DLOCKED_RECT locked{};
    if (FAILED(TextureLockRect(M.maskTexture, 0u, &locked, static_cast<platform::RECT const*>(nullptr), DWORD{0}))) {
        return;
    }
    COLOR_FORMAT const* format = GetColorFormatForD3DFormat(D3D9.maskFormats[1]);
    int const bytes = format != nullptr ? format->bytesPerPixel : 4;
    // Clears row by row because the locked pitch may be wider than the texels. The whole
    // power-of-two texture is covered, including the part beyond the mask.
    for (int y = 0; y < M.textureHeight; ++y) {
        std::memset(static_cast<std::uint8_t*>(locked.pBits) + static_cast<std::ptrdiff_t>(y) * locked.Pitch, 0,
                    static_cast<std::size_t>(M.textureWidth) * bytes);
    }
    TextureUnlockRect(M.maskTexture, 0u);
}

void MakeDeviceObjects()
{
    if (D3D9.maskFormats[0] == D3DFMT_UNKNOWN) {
        AbortWithMessage("マスク描画用カラーバッファで使用できるテクスチャフォーマットがありませんでした");
    }
    if (D3D9.maskFormats[1] == D3DFMT_UNKNOWN) {
        AbortWithMessage("マスク描画用アルファチャンネルバッファで使用できるテクスチャフォーマットがありませんでした");
    }
    M.textureWidth = PowerOfTwoAtLeast(M.width);
    M.textureHeight = PowerOfTwoAtLeast(M.height);
    auto const textureWidth = static_cast<UINT>(M.textureWidth);
    auto const textureHeight = static_cast<UINT>(M.textureHeight);
    if (M.maskTexture == nullptr) {
        // A texture in the default pool can be locked only when it is dynamic, and UploadInside
        // depends on that lock.
        if (FAILED(DeviceCreateTexture(textureWidth, textureHeight, 1u, D3DUSAGE_DYNAMIC, D3D9.maskFormats[1],
                                       D3DPOOL_DEFAULT, &M.maskTexture, static_cast<HANDLE*>(nullptr)))) {
            M.maskTexture = nullptr;
            AbortWithMessage("マスク用イメージテクスチャの作成に失敗しました");
        }
        ClearMaskTexture();
    }
    // As a render target this texture can be drawn into and later sampled by Composite.
    if (M.screenTexture == nullptr) {
        if (FAILED(DeviceCreateTexture(textureWidth, textureHeight, 1u, D3DUSAGE_RENDERTARGET, D3D9.screenFormat,
                                       D3DPOOL_DEFAULT, &M.screenTexture, static_cast<HANDLE*>(nullptr)))) {
            M.screenTexture = nullptr;
            AbortWithMessage("マスク用スクリーンテクスチャの作成に失敗しました");
        }
    }
    // The surface carries its own reference on top of the texture's, so each is released
    // separately.
    if (M.screenSurface == nullptr && FAILED(TextureGetSurfaceLevel(M.screenTexture, 0u, &M.screenSurface))) {
        M.screenSurface = nullptr;
    }
}

void MakeScreenImage()
{
    if (IsMemImgValid(&M.screenImage) != 0) {
        return;
    }
    if (CreateScreenMemImg(&M.screenImage, M.width, M.height, -1) != 0) {
        AbortWithMessage("マスク用 MEMIMG の作成に失敗しました");
    }
    // Tells ReleaseMaskSurfaces and CarryOver that there is an image to release.
    M.memImgMade = 1;
}

// What an enlargement sets aside to carry over.
struct OLD_MASK {
    std::uint8_t* buffer;
    int width;
    int height;
    int pitch;
    IDirect3DTexture9* maskTexture;
    IDirect3DTexture9* screenTexture;
    IDirect3DSurface9* screenSurface;
    MEMIMG screenImage;
    int memImgMade;
};

// Moves ownership out of M. The emptied fields make the build steps create new objects, and until
// CarryOver or PutBack runs the returned record is the only holder of the old ones.
OLD_MASK SetAside()
{
    OLD_MASK old{M.buffer, M.width, M.height, M.pitch, M.maskTexture, M.screenTexture, M.screenSurface,
                 M.screenImage, M.memImgMade};
    M.buffer = nullptr;
    M.maskTexture = nullptr;
    M.screenTexture = nullptr;
    M.screenSurface = nullptr;
    M.screenImage = MEMIMG{};
    M.memImgMade = 0;
    return old;
}

// Undoes SetAside after a failed allocation. It runs before any new device object is made, so
// nothing is overwritten, and the texture sizes need no restoring because MakeDeviceObjects has
// not changed them yet.
void PutBack(OLD_MASK const& old)
{
    M.buffer = old.buffer;
    M.width = old.width;
    M.height = old.height;
    M.pitch = old.pitch;
    M.maskTexture = old.maskTexture;
    M.screenTexture = old.screenTexture;
    M.screenSurface = old.screenSurface;
    M.screenImage = old.screenImage;
    M.memImgMade = old.memImgMade;
}

// Copies the old mask and picture into the top left of the new ones, then releases the old
// objects. Rows are copied one by one because the pitches differ: widths 10 and 20 have pitches 12
// and 20. The added area keeps the zeros it was made with.
void CarryOver(OLD_MASK& old)
{
    for (int y = 0; y < old.height; ++y) {
        std::memcpy(M.buffer + static_cast<std::size_t>(y) * M.pitch, old.buffer + static_cast<std::size_t>(y) * old.pitch,
                    static_cast<std::size_t>(old.width));
    }
    TrackedFree(old.buffer);
    platform::RECT const oldArea{0, 0, old.width, old.height};
    if (HasDevice()) {
        // The whole old mask, not only what lies in the draw area.
        UploadInside(oldArea);
        ReleaseInterface(old.maskTexture);
        if (old.screenSurface != nullptr && M.screenSurface != nullptr) {
            // Vertices still waiting in the batch may be meant for the old surface, so they are
            // drawn before it is copied.
            FlushVertexBatch();
            DeviceStretchRect(old.screenSurface, &oldArea, M.screenSurface, &oldArea, D3DTEXF_NONE);
        }
        // The device may still be drawing to the old surface, so the new one is bound before the
        // old one is released below. The write is forced so that the cache cannot skip it.
        if (M.inEffect != 0 && M.screenSurface != nullptr) {
            int const force = StateCache.force;
            StateCache.force = 1;
            SetRenderTargetSurface(M.screenSurface, 0);
            StateCache.force = force;
            SetAreaViewport();
        }
    } else {
        ReleaseInterface(old.maskTexture);
    }
    ReleaseInterface(old.screenSurface);
    ReleaseInterface(old.screenTexture);
    if (old.memImgMade != 0) {
        // A plain copy: the draw settings' blend and draw area do not apply.
        if (IsMemImgValid(&M.screenImage) != 0) {
            CopyMemImgArea(&M.screenImage, &old.screenImage, &oldArea, 0, 0);
        }
        ReleaseMemImg(&old.screenImage);
    }
    // The draw target points at the M.screenImage object, whose address does not change, so it
    // stays right after an enlargement. Only when no valid new image exists does drawing go back
    // to the real target.
    if (SoftwarePath.drawTarget == &M.screenImage && IsMemImgValid(&M.screenImage) == 0) {
        SoftwarePath.drawTarget = RealDrawTargetMemImg();
    }
}

void FreeMaskBuffer()
{
    if (M.buffer != nullptr) {
        TrackedFree(M.buffer);
        M.buffer = nullptr;
    }
}

// The composite on the device: the saved target takes the mask screen's
// pixels of r where the mask texture's alpha passes the test.
void Composite(platform::RECT const& r)
{
    // The mask screen must stop being the render target before its texture can be sampled.
    SetRenderTargetSurface(M.savedTarget, 0);
    BeginSceneIfNeeded();
    // The quad must not be rejected by the depth test, so z is off during the composite and its
    // former state returns at the end.
    int const zEnable = StateCache.zEnable;
    SetZEnable(0);
    // Transformed vertices go through the fixed pipeline, so a vertex shader is unbound on the
    // device and in the cache together. Zeroing the cached format makes the check further down set
    // COMPOSITE_FVF again.
    if (StateCache.vertexShader != nullptr) {
        DeviceSetVertexShader(static_cast<IDirect3DVertexShader9*>(nullptr));
        StateCache.vertexShader = nullptr;
        StateCache.declaration = nullptr;
        StateCache.fvf = 0;
    }
    if (StateCache.pixelShader != nullptr) {
        DeviceSetPixelShader(static_cast<IDirect3DPixelShader9*>(nullptr));
        StateCache.pixelShader = nullptr;
        StateCache.pixelShaderFromStageSetup = 0;
    }
    SetAreaViewport();

    USER_STAGE_DESC d{};
    // The alpha is compared with 0: EQUAL passes mask byte 0 and NOTEQUAL passes the rest,
    // matching MayDraw.
    d.states = STAGE_RENDER_STATES{1,  0, static_cast<int>(M.reverse != 0 ? D3DCMP_NOTEQUAL : D3DCMP_EQUAL),
                                   0,  0, 0xFFFFFFFFu, -1, -1, -1, -1, -1, -1};
    d.stageCount = 3;
    auto const select = static_cast<int>(D3DTOP_SELECTARG1);
    auto const texture = static_cast<int>(D3DTA_TEXTURE);
    auto const current = static_cast<int>(D3DTA_CURRENT);
    // Stage 0 supplies the mask screen's colour, stage 1 keeps that colour and takes its alpha
    // from the mask texture, and stage 2 ends the chain.
    d.stages[0] = STAGE_SETUP{M.screenTexture, 0, 0, current, -1, select, texture, -1, select};
    d.stages[1] = STAGE_SETUP{M.maskTexture, 0, 0, texture, -1, select, current, -1, select};
    d.stages[2] = STAGE_SETUP{nullptr, 2, 0, -1, -1, static_cast<int>(D3DTOP_DISABLE), -1, -1,
                              static_cast<int>(D3DTOP_DISABLE)};
    SetUserStageInfoNow(&d, 0, 0);
    bool const shader = D3D9.programmableShaders != 0 && D3D9.maskBlendShader != nullptr;
    if (shader) {
        DeviceSetPixelShader(D3D9.maskBlendShader);
        StateCache.pixelShader = D3D9.maskBlendShader;
        StateCache.pixelShaderFromStageSetup = 0;
    }

    float const invWidth = 1.0f / static_cast<float>(M.textureWidth);
    float const invHeight = 1.0f / static_cast<float>(M.textureHeight);
    // Direct3D 9 puts pixel centres on whole coordinates, so the half-pixel shift maps texels to
    // pixels one to one. Coordinates are divided by the texture size, not the mask size: in a
    // texture 1024 wide, x = 256 gives position 255.5 and u = 0.25.
    auto corner = [&](LONG x, LONG y) {
        float const u = static_cast<float>(x) * invWidth;
        float const v = static_cast<float>(y) * invHeight;
        return COMPOSITE_VERTEX{static_cast<float>(x) - 0.5f, static_cast<float>(y) - 0.5f, 0.0f, 1.0f, 0xFFFFFFFFu,
                                u, v, u, v};
    };
    COMPOSITE_VERTEX const quad[4] = {corner(r.left, r.top), corner(r.right, r.top), corner(r.left, r.bottom),
                                      corner(r.right, r.bottom)};
    if (StateCache.fvf != COMPOSITE_FVF) {
        DeviceSetFVF(COMPOSITE_FVF);
        StateCache.fvf = COMPOSITE_FVF;
        StateCache.declaration = nullptr;
    }
    DeviceDrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2u, quad, static_cast<UINT>(sizeof(COMPOSITE_VERTEX)));

    EndSceneIfBegun();
    BeginSceneIfNeeded();
    SetUserStageInfo(nullptr, 0);
    // Unbinds the shader only if it is still the cached one, so a shader set in between is not
    // removed.
    if (shader && StateCache.pixelShader == D3D9.maskBlendShader) {
        DeviceSetPixelShader(static_cast<IDirect3DPixelShader9*>(nullptr));
        StateCache.pixelShader = nullptr;
    }
    SetZEnable(zEnable);
    // Later draws must land on the mask screen again, and the target change makes a fresh viewport
    // necessary.
    SetRenderTargetSurface(M.screenSurface, 0);
    SetAreaViewport();
}

// The composite on the memory screen.
void CompositeSoft(platform::RECT r)
{
    MEMIMG* target = RealDrawTargetMemImg();
    MEMIMG const& source = M.screenImage;
    if (target == nullptr || IsMemImgValid(&source) == 0) {
        return;
    }
    int const bytes = target->base->colorFormat->bytesPerPixel;
    // Pixels are copied as raw bytes without conversion, so both images need the same pixel size,
    // 2 or 4 bytes; otherwise nothing is copied.
    if ((bytes != 2 && bytes != 4) || source.base->colorFormat->bytesPerPixel != bytes) {
        return;
    }
    // The caller has clipped r to the mask; this keeps it inside both images as well, whichever is
    // smaller.
    ClipRectToRect(&r, platform::RECT{0, 0, std::min(target->width, source.width), std::min(target->height, source.height)});
    for (LONG y = r.top; y < r.bottom; ++y) {
        std::uint8_t const* mask = M.buffer + static_cast<std::size_t>(y) * M.pitch;
        std::uint8_t const* from = source.pixels + static_cast<std::ptrdiff_t>(y) * source.base->pitch;
        std::uint8_t* to = target->pixels + static_cast<std::ptrdiff_t>(y) * target->base->pitch;
        for (LONG x = r.left; x < r.right; ++x) {
            if (MayDraw(mask[x])) {
                std::memcpy(to + x * bytes, from + x * bytes, static_cast<std::size_t>(bytes));
            }
        }
    }
}

}  // namespace

// ---------------------------------------------------------------- the handle type

int InitMaskHandleType()
{
    // A second registration is refused until TerminateMask has cleared the flag.
    if (M.typeRegistered != 0) {
        return -1;
    }
    CreateHandleTable(HANDLE_TYPE_MASK, static_cast<int>(sizeof(MASK_RECORD)), MASK_HANDLE_MAX, &ReturnZero,
                      &FreeMaskData, "マスク");
    M.typeRegistered = 1;
    return 0;
}

// ---------------------------------------------------------------- the mask buffer and screen

int BuildMaskSurface(int build, int width, int height)
{
    if (build == 0) {
        return 0;
    }
    OLD_MASK old{};
    bool enlarged = false;
    if (M.buffer != nullptr) {
        // The mask only grows: 640 x 480 asked for 320 x 600 becomes 640 x 600. When neither side
        // grows, the buffer stays and only missing objects are made.
        width = std::max(width, M.width);
        height = std::max(height, M.height);
        if (width > M.width || height > M.height) {
            old = SetAside();
            enlarged = true;
        }
    }
    // Tested after the sizes are merged, so an existing mask accepts a request of 0. An enlarged
    // size is always positive, so this return cannot lose a mask that was set aside.
    if (width < 1 || height < 1) {
        return -1;
    }
    if (M.buffer == nullptr) {
        // Rows are padded to a multiple of 4 bytes, so width 10 gives pitch 12. The product is
        // taken in 64 bits so that a size too large for the allocator's int is refused instead of
        // wrapping.
        int const pitch = (width + 3) / 4 * 4;
        long long const bytes = static_cast<long long>(pitch) * height;
        void* block = bytes <= 0x7FFFFFFF ? TrackedAlloc(static_cast<int>(bytes), "OvMask", __LINE__) : nullptr;
        if (block == nullptr) {
            // Without memory the mask stays as it was.
            if (enlarged) {
                PutBack(old);
            }
            return -1;
        }
        std::memset(block, 0, static_cast<std::size_t>(bytes));
        M.buffer = static_cast<std::uint8_t*>(block);
        M.pitch = pitch;
    }
    // The size is stored before the objects are made, because both makers read it from M.
    M.width = width;
    M.height = height;
    if (HasDevice()) {
        MakeDeviceObjects();
    } else if (SoftwareRoad()) {
        MakeScreenImage();
    }
    // Comes last, since it copies into the new buffer, texture and screen.
    if (enlarged) {
        CarryOver(old);
    }
    return 0;
}

// Does nothing while M.exists is 0, and never shrinks the mask.
int ResizeMaskScreen(int width, int height) { return BuildMaskSurface(M.exists, width, height); }

int UploadMaskRect(platform::RECT const* rect)
{
    if (rect == nullptr || M.buffer == nullptr) {
        return 0;
    }
    return UploadInside(ClipToAreaAndMask(rect));
}

// ---------------------------------------------------------------- use

int GetMaskScreenUseFlag() { return GraphicsBase.maskScreen; }

// GraphicsBase.maskScreen holds what was asked for; M.inEffect also requires that the mask exists.
int IsMaskInEffect() { return GraphicsBase.maskScreen != 0 && M.inEffect != 0 ? 1 : 0; }

int EnableMaskScreen(int on)
{
    if (M.typeRegistered == 0 || M.buffer == nullptr) {
        return -1;
    }
    // A postponed composite is finished while the old state still holds, since it is skipped once
    // the mask is out of effect.
    EndDeferredMaskedDraw();
    GraphicsBase.maskScreen = on;
    M.inEffect = on != 0 && M.exists != 0 ? 1 : 0;
    if (SoftwareRoad()) {
        SoftwarePath.drawTarget =
            M.inEffect != 0 && IsMemImgValid(&M.screenImage) != 0 ? &M.screenImage : RealDrawTargetMemImg();
        return 0;
    }
    if (!HasDevice()) {
        return 0;
    }
    // Batched vertices belong to the current target and must be drawn before it is switched.
    FlushVertexBatch();
    IDirect3DSurface9* surface =
        M.inEffect != 0 && M.screenSurface != nullptr ? M.screenSurface : RealDrawTargetSurface(1);
    SetRenderTargetSurface(surface, 0);
    // The depth buffer has to suit the target just bound.
    CreateDepthBufferForTarget();
    SetAreaViewport();
    return 0;
}

// Finishes a masked draw whose end was postponed, over the whole draw area. The flag is cleared
// even when the mask is no longer in effect; then no composite is made.
int EndDeferredMaskedDraw()
{
    if (M.deferredComposite == 0) {
        return 0;
    }
    if (IsMaskInEffect() != 0) {
        platform::RECT const area = DrawArea();
        EndMaskedDraw(&area);
    }
    M.deferredComposite = 0;
    return 0;
}

// ---------------------------------------------------------------- the masked draw

int BeginMaskedDraw(platform::RECT const* rect)
{
    ++MaskedDrawBegins;
    EndDeferredMaskedDraw();
    // Only the outermost begin copies the picture. The count rises even without a mask or
    // rectangle, so that begins and ends stay paired.
    if (++M.nesting != 1 || rect == nullptr || IsMaskInEffect() == 0) {
        return 0;
    }
    platform::RECT const r = ClipToAreaAndMask(rect);
    if (HasDevice()) {
        if (M.screenSurface != nullptr) {
            M.savedTarget = RealDrawTargetSurface(0);
            if (!Empty(r) && M.savedTarget != nullptr) {
                // Draws still pending go to the mask screen before it takes the picture.
                FlushVertexBatch();
                // With the target's picture underneath, blended draws see the right background,
                // and pixels the draw leaves alone are copied back unchanged.
                DeviceStretchRect(M.savedTarget, &r, M.screenSurface, &r, D3DTEXF_NONE);
            }
        }
    } else if (SoftwareRoad() && IsMemImgValid(&M.screenImage) != 0) {
        MEMIMG const* target = RealDrawTargetMemImg();
        if (!Empty(r) && target != nullptr) {
            CopyMemImgArea(&M.screenImage, target, &r, r.left, r.top);
        }
    }
    return 0;
}

// Only the end that brings the nesting back to 0 composites. Its rectangle should lie within the
// one given to BeginMaskedDraw, because outside it the mask screen may hold an older picture that
// would be copied to the target.
int EndMaskedDraw(platform::RECT const* rect)
{
    ++MaskedDrawEnds;
    // An end without its begin changes nothing.
    if (M.nesting == 0) {
        return 0;
    }
    if (--M.nesting != 0 || rect == nullptr || IsMaskInEffect() == 0) {
        return 0;
    }
    platform::RECT const r = ClipToAreaAndMask(rect);
    if (Empty(r)) {
        return 0;
    }
    if (HasDevice()) {
        if (M.screenSurface != nullptr && M.savedTarget != nullptr) {
            Composite(r);
        }
    } else if (SoftwareRoad()) {
        CompositeSoft(r);
    }
    return 0;
}

IDirect3DSurface9* GetMaskScreenSurface() { return M.screenSurface; }

MEMIMG* GetMaskScreenMemImg() { return IsMemImgValid(&M.screenImage) != 0 ? &M.screenImage : nullptr; }

// ---------------------------------------------------------------- device loss and shut-down

int RecreateMaskScreen()
{
    if (M.typeRegistered == 0) {
        return -1;
    }
    // An existing buffer is kept with its bytes, so this mainly makes the device objects again.
    // The mask keeps its size if it was larger than the screen.
    BuildMaskSurface(M.exists, Screen.width, Screen.height);
    // The mask outlived the device: the new mask texture gets it whole.
    UploadInside(platform::RECT{0, 0, M.width, M.height});
    if (GraphicsBase.maskScreen != 0) {
        EnableMaskScreen(1);
    }
    return 0;
}

int ReleaseMaskSurfaces()
{
    // The mask buffer stays: the device's loss must not lose the mask.
    if (M.memImgMade != 0) {
        // The draw target must not keep pointing at an image about to be released.
        if (SoftwarePath.drawTarget == &M.screenImage) {
            SoftwarePath.drawTarget = nullptr;
        }
        ReleaseMemImg(&M.screenImage);
        M.screenImage = MEMIMG{};
        M.memImgMade = 0;
    }
    // These objects live in the default pool, which Direct3D 9 requires to be released before a
    // device reset.
    ReleaseInterface(M.maskTexture);
    ReleaseInterface(M.screenSurface);
    ReleaseInterface(M.screenTexture);
    M.savedTarget = nullptr;
    return 0;
}

int TerminateMask()
{
    if (M.typeRegistered == 0) {
        return -1;
    }
    // Moves drawing back to the real target while the mask screen still exists.
    if (GraphicsBase.maskScreen != 0) {
        EnableMaskScreen(0);
    }
    ReleaseMaskSurfaces();
    FreeMaskBuffer();
    // The handles go before their table, and resetting M last clears typeRegistered so that
    // InitMaskHandleType can run again.
    DeleteAllHandles(HANDLE_TYPE_MASK, nullptr);
    DestroyHandleTable(HANDLE_TYPE_MASK);
    M = MASK_STATE{};
    return 0;
}

}  // namespace ovkit
