// Where drawing goes and how a frame leaves: the draw target (the screens or a
// graph made as a screen) with its surface, depth surface, draw area and 2D
// camera; further render targets; work textures and the destination copy;
// clearing; the flip; reading the target back by lock or copy.
#include "OvGraphicsTarget.h"

#include "OvGraphicsCamera.h"
#include "OvGraphicsDevice.h"
#include "OvGraphicsLoad.h"
#include "OvGraphicsMaskScreen.h"
#include "OvGraphicsPut.h"
#include "OvGraphicsSettings.h"
#include "OvGraphicsState.h"
#include "OvLog.h"
#include "OvSystemBase.h"

namespace ovkit {

using namespace platform;


namespace {

// The surfaces bound as render targets, as the device holds them.
IDirect3DSurface9* BoundTargets[RENDER_TARGET_MAX] = {};

// Two slots for each power of two, found at choice + 2 * exponent: choice 1 with side 512
// (exponent 9) sits at 19. Zero means no texture has been made for that slot yet.
RESOURCE_HANDLE WorkTextures[2 * (WORK_TEXTURE_MAX_EXPONENT + 1)] = {};

// A CPU view of the draw screen: the surface locked where it is, or the
// system-memory copy locked instead.
struct SCREEN_LOCK {
    // Set on the memory-image road too, where both surfaces below stay null, so this flag and not
    // the pointers tells whether a lock is open.
    int locked;
    IDirect3DSurface9* inPlace;
    // The same pointer as ReadBack.copy while locked. It is unlocked through here but released
    // only through ReadBack.
    IDirect3DSurface9* copy;
};
SCREEN_LOCK ScreenLock{};

// The read-back road's render target and system-memory copy, kept for the
// next read of the same size and format: a game reads the screen every frame,
// and making two surfaces of the screen's size each time cost more than the
// copies themselves.
struct READ_BACK_SURFACES {
    IDirect3DSurface9* target;
    IDirect3DSurface9* copy;
    UINT width;
    UINT height;
    D3DFORMAT format;
};
// Either both surfaces are set or neither is: when the second cannot be made, the first is
// released again. A non-null target therefore vouches for the copy as well.
READ_BACK_SURFACES ReadBack{};

// The two surfaces for a read of w x h in the format; false (logged) when one cannot be made.
bool ReadBackSurfaces(UINT w, UINT h, D3DFORMAT format)
{
    // The size is that of the rectangle read, not of the screen, so reading 640x480 and then 64x64
    // makes a new pair, while repeating the same rectangle size reuses it.
    if (ReadBack.target != nullptr && ReadBack.width == w && ReadBack.height == h && ReadBack.format == format) {
        return true;
    }
    // This also ends an open screen lock. None can be open when LockDrawScreenBuffer calls here,
    // because it refuses a second lock first.
    ReleaseReadBackSurfaces();
    // Not multisampled, since GetRenderTargetData does not accept a multisampled source; the
    // stretch into this surface resolves the samples on the way.
    if (FAILED(DeviceCreateRenderTarget(w, h, format, D3DMULTISAMPLE_NONE, DWORD{0}, FALSE_, &ReadBack.target,
                                        static_cast<HANDLE*>(nullptr)))) {
        ReadBack.target = nullptr;
        WriteLog("バックバッファロック用描画可能サーフェスの作成に失敗しました\n");
        return false;
    }
    // GetRenderTargetData wants a system-memory surface of exactly the source's size and format,
    // hence the same three values as above.
    if (FAILED(DeviceCreateOffscreenPlainSurface(w, h, format, D3DPOOL_SYSTEMMEM, &ReadBack.copy,
                                                 static_cast<HANDLE*>(nullptr)))) {
        ReadBack.copy = nullptr;
        ReleaseReadBackSurfaces();
        WriteLog("バックバッファロック用システムメモリサーフェスの作成に失敗しました\n");
        return false;
    }
    ReadBack.width = w;
    ReadBack.height = h;
    ReadBack.format = format;
    return true;
}

// 1 while FlipScreenCore runs; every way out of it sets this back to 0.
int InFlip = 0;
// 1 while the on-screen log is being drawn, so that a flip asked for from inside that drawing
// returns without presenting.
int DrawingLog = 0;

// Values from -5 up to DRAW_SCREEN_BACK, both included, stand for a screen. Anything outside that
// range is looked up as a graph handle.
bool IsScreenTarget(int target) { return target <= DRAW_SCREEN_BACK && target >= -5; }

// The hardware path with its device.
bool HasDevice() { return D3D9.hardwareMode != 0 && D3D9.device != nullptr; }

// Nonzero means the pixels live in Direct3D textures; otherwise the record's softImage holds them.
bool IsTextureStore(GRAPH_ORIG const* store) { return store->key.bytes[KEY_TEXTURE] != 0; }

// The surface that stands for the back screen: the sub back buffer when there is one.
IDirect3DSurface9* ScreenSurface() { return D3D9.subBackBuffer != nullptr ? D3D9.subBackBuffer : D3D9.backBuffer; }

// A live graph made as a draw screen, else null.
GRAPH_RECORD* ScreenGraph(RESOURCE_HANDLE handle)
{
    GRAPH_RECORD* record = GetGraphRecord(handle, 0);
    return record != nullptr && record->store != nullptr && record->store->key.bytes[KEY_DRAW_TARGET] != 0 ? record
                                                                                                          : nullptr;
}

// Takes null and passes it on, so callers can hand over the result of ScreenGraph unchecked. Only
// division 0 is returned, even when the graph has more.
GRAPH_TEXTURE_DIVISION* FirstTexture(GRAPH_RECORD const* record)
{
    if (record == nullptr || record->store == nullptr || !IsTextureStore(record->store) ||
        record->store->divisionCount < 1) {
        return nullptr;
    }
    return &record->store->divisions[0];
}

// Faces run from 0 to 5; a face outside that range gives null instead of reading past the array.
IDirect3DSurface9* TextureSurface(GRAPH_RECORD const* record, int face)
{
    GRAPH_TEXTURE_DIVISION const* division = FirstTexture(record);
    return division != nullptr && face >= 0 && face < 6 ? division->surfaces[face] : nullptr;
}

// Where a screen graph's drawing goes: its separate render-target surface,
// else its texture surface of the face.
IDirect3DSurface9* DrawSurface(GRAPH_RECORD const* record, int face)
{
    // The separate surface is shared by all faces, so the face has no effect here. It matters
    // later, when ResolveSlot copies the drawing into the texture, which is why the face is
    // remembered beside each target.
    GRAPH_TEXTURE_DIVISION const* division = FirstTexture(record);
    if (division != nullptr && division->multiSampleSurface != nullptr) {
        return division->multiSampleSurface;
    }
    return TextureSurface(record, face);
}

// Returns 0 on success, which the read-back methods test before they trust width and height.
int TargetSize(RESOURCE_HANDLE target, int* width, int* height)
{
    if (IsScreenTarget(target)) {
        return QueryScreenSize(width, height, nullptr);
    }
    return QueryGraphSize(target, width, height);
}

// Right and bottom are exclusive and an empty rectangle is refused. For 640x480, (0,0,640,480)
// passes, while (10,10,10,20) fails because left is not below right.
bool InSize(platform::RECT const& rect, int width, int height)
{
    return rect.left >= 0 && rect.left < rect.right && rect.right <= width && rect.top >= 0 &&
           rect.top < rect.bottom && rect.bottom <= height;
}

// The previous holder of a render-target slot gets what was drawn into its
// separate render-target surface.
void ResolveSlot(RESOURCE_HANDLE handle, int face)
{
    // A handle that no longer names a screen graph gives null all the way down, so a slot whose
    // graph has been deleted is passed over quietly.
    GRAPH_RECORD* record = ScreenGraph(handle);
    GRAPH_TEXTURE_DIVISION const* division = FirstTexture(record);
    if (division != nullptr && division->multiSampleSurface != nullptr) {
        CopyRenderTargetSurface(record->store, face);
    }
}

void DrawLogOnScreen()
{
    // A copy by value, because the setters below change the live settings. Draw area, blend mode
    // and brightness are the three put back afterwards.
    DRAW_SETTINGS const kept = GraphicsBase.draw;
    SetDrawAreaRect(0, 0, Screen.width, Screen.height);
    SetBlendModeParam(0, 0);
    SetBrightColor(255, 255, 255);
    DrawingLog = 1;
    DrawOnScreenLog();
    DrawingLog = 0;
    SetDrawAreaRect(kept.drawArea.left, kept.drawArea.top, kept.drawArea.right, kept.drawArea.bottom);
    SetBlendModeParam(kept.blendMode, kept.blendParam);
    // The colour is packed as 0xRRGGBB and the setter takes it in parts: 0xFF8040 gives back 255,
    // 128 and 64.
    SetBrightColor(static_cast<int>(kept.brightColor >> 16 & 0xFF), static_cast<int>(kept.brightColor >> 8 & 0xFF),
                   static_cast<int>(kept.brightColor & 0xFF));
}

}  // namespace

// ---------------------------------------------------------------- the draw target

IDirect3DSurface9* RealDrawTargetSurface(int forDrawing)
{
    // A target that is neither a screen nor a live screen graph falls back to the screen's
    // surface. The mask is not considered here, even when drawing currently goes into it.
    GRAPH_RECORD const* graph = IsScreenTarget(GraphicsBase.drawTarget) ? nullptr : ScreenGraph(GraphicsBase.drawTarget);
    if (graph == nullptr) {
        return ScreenSurface();
    }
    int const face = GraphicsBase.drawTargetFace;
    // Nonzero asks for the surface that receives the drawing, zero for the texture's own surface.
    // With a separate render-target surface the two differ, and the texture lags behind until the
    // drawing is copied over.
    return forDrawing != 0 ? DrawSurface(graph, face) : TextureSurface(graph, face);
}

MEMIMG* RealDrawTargetMemImg()
{
    GRAPH_RECORD* graph = IsScreenTarget(GraphicsBase.drawTarget) ? nullptr : ScreenGraph(GraphicsBase.drawTarget);
    MEMIMG* image = graph != nullptr ? &graph->softImage : &SoftwarePath.screen;
    return IsMemImgValid(image) != 0 ? image : nullptr;
}

// Switches all drawing to a screen or a screen graph. Returns -1 with the target untouched when
// the request is refused; otherwise target, sizes, work texture, surface, depth surface, draw area
// and camera are changed in that order, each step reading what the earlier ones set.
int SelectDrawTarget(int screen)
{
    if (Screen.graphicsInitialised == 0) {
        return -1;
    }
    if (IsAlwaysRun() == 0) {
        WaitWhileInactive();
    }
    // Every refusal before anything changes.
    GRAPH_RECORD* graph = nullptr;
    if (!IsScreenTarget(screen)) {
        graph = ScreenGraph(screen);
        if (graph == nullptr) {
            return -1;
        }
        bool const texture = IsTextureStore(graph->store);
        // The graph's kind must fit the path in use: textures with the hardware path, memory
        // images with the software path.
        if (texture != (D3D9.hardwareMode != 0)) {
            return -1;
        }
        // A memory image with alpha cannot be drawn into.
        if (!texture && (IsMemImgValid(&graph->softImage) == 0 || graph->softImage.base->alphaFlag != 0)) {
            return -1;
        }
    }

    // The mask is switched off for the length of the change and put back at the end; the flag kept
    // here also decides below whether drawing goes into the mask's surface or image.
    int const maskOn = GetMaskScreenUseFlag();
    EnableMaskScreen(0);

    // Kept because GraphicsBase names the new target well before the old one's drawing is copied
    // into its texture, and because the old size decides what happens to the draw area.
    RESOURCE_HANDLE const previous = GraphicsBase.drawTarget;
    int const previousFace = GraphicsBase.drawTargetFace;
    int const previousWidth = GraphicsBase.drawScreenWidth;
    int const previousHeight = GraphicsBase.drawScreenHeight;
    GraphicsBase.drawTarget = screen;
    GraphicsBase.drawTargetFace = 0;
    TargetSize(screen, &GraphicsBase.drawScreenWidth, &GraphicsBase.drawScreenHeight);
    // Reads the target and face from GraphicsBase, so it has to follow the assignments above.
    SetDrawScreenWork();
    ResizeMaskScreen(GraphicsBase.drawScreenWidth, GraphicsBase.drawScreenHeight);

    if (HasDevice()) {
        // Queued vertices belong to the old target. Flushed after the new surface is bound, they
        // would be drawn into the wrong picture.
        FlushVertexBatch();
        EndSceneIfBegun();
        // The new target may be the very texture last drawn from, and Direct3D does not allow a
        // texture to be read and rendered to at once.
        SetDeviceDrawTexture(nullptr);
        if (!IsScreenTarget(previous)) {
            ResolveSlot(previous, previousFace);
        }
        IDirect3DSurface9* surface = graph != nullptr ? DrawSurface(graph, 0) : ScreenSurface();
        if (maskOn != 0 && GetMaskScreenSurface() != nullptr) {
            surface = GetMaskScreenSurface();
        }
        SetRenderTargetSurface(surface, 0);
        CreateDepthBufferForTarget();
    } else if (D3D9.hardwareMode == 0) {
        MEMIMG* target = graph != nullptr ? &graph->softImage
                         : IsMemImgValid(&SoftwarePath.screen) != 0 ? &SoftwarePath.screen
                                                                    : nullptr;
        if (maskOn != 0 && GetMaskScreenMemImg() != nullptr) {
            target = GetMaskScreenMemImg();
        }
        SoftwarePath.drawTarget = target;
    }

    // Only the front screen passes 1.
    StartRefreshTimer(screen == DRAW_SCREEN_FRONT ? 1 : 0);
    platform::RECT const area = GraphicsBase.draw.drawArea;
    // An equal size keeps the caller's draw area, but it must be set again because binding the
    // surface put the viewport on the whole target. After a change from 640x480 to a 256x256 graph
    // the area becomes (0,0,256,256).
    if (GraphicsBase.drawScreenWidth == previousWidth && GraphicsBase.drawScreenHeight == previousHeight) {
        SetDrawAreaRect(area.left, area.top, area.right, area.bottom);
    } else {
        SetDrawAreaRect(0, 0, GraphicsBase.drawScreenWidth, GraphicsBase.drawScreenHeight);
    }
    ResetDrawScreenCamera();
    EnableMaskScreen(maskOn);
    return 0;
}

int GetDrawTarget() { return GraphicsBase.drawTarget; }

int SetRenderTargetGraph(int index, RESOURCE_HANDLE graph, int face)
{
    // The index must fit both what the device can bind at once and the fixed arrays here.
    if (index < 0 || index >= D3D9.simultaneousRenderTargets || index >= RENDER_TARGET_MAX) {
        return -1;
    }
    GRAPH_RECORD* record = GetGraphRecord(graph, 0);
    // Slot 0 is the draw target itself.
    if (index == 0 && (face == 0 || record == nullptr)) {
        return SelectDrawTarget(graph);
    }
    if (D3D9.hardwareMode == 0 || D3D9.programmableShaders == 0 || D3D9.device == nullptr) {
        return -1;
    }
    // A live graph not made as a draw screen is refused, while a handle that names no graph goes
    // on and empties the slot.
    if (record != nullptr && ScreenGraph(graph) == nullptr) {
        return -1;
    }
    // Slot 0 keeps its handle and face in the draw-target fields, the others in arrays. The
    // references let one piece of code serve both.
    RESOURCE_HANDLE& slot = index == 0 ? GraphicsBase.drawTarget : GraphicsBase.renderTargets[index];
    int& slotFace = index == 0 ? GraphicsBase.drawTargetFace : GraphicsBase.renderTargetFaces[index];
    FlushVertexBatch();
    EndSceneIfBegun();
    SetDeviceDrawTexture(nullptr);
    // Must come before the slot is overwritten, since the old handle and face are the only record
    // of where that drawing belongs.
    ResolveSlot(slot, slotFace);
    // Only slots from 1 up get here, as slot 0 without a graph was handed to SelectDrawTarget.
    // That matters because Direct3D 9 does not accept a null surface for target 0.
    if (record == nullptr) {
        slot = 0;
        slotFace = 0;
        SetDrawScreenWork();
        SetRenderTargetSurface(nullptr, index);
        return 0;
    }
    slot = graph;
    slotFace = face;
    SetDrawScreenWork();
    SetRenderTargetSurface(DrawSurface(record, face), index);
    return 0;
}

int SetRenderTargetSurface(IDirect3DSurface9* surface, int index)
{
    if (D3D9.device == nullptr || index < 0 || index >= RENDER_TARGET_MAX) {
        return -1;
    }
    // Binding the same surface again costs nothing and leaves the viewport alone, unless the force
    // flag asks for the device call anyway.
    if (surface == BoundTargets[index] && StateCache.force == 0) {
        return 0;
    }
    FlushVertexBatch();
    if (FAILED(DeviceSetRenderTarget(static_cast<DWORD>(index), surface))) {
        return -1;
    }
    // Noted only after the device accepted it, so a failed bind is tried again next time. No
    // reference is taken on the surface.
    BoundTargets[index] = surface;
    // Direct3D resets the viewport to the full surface when target 0 changes, and this repeats it
    // through SetViewportRect. A caller that wants a smaller draw area must set it after the bind.
    if (index == 0 && surface != nullptr) {
        D3DSURFACE_DESC desc{};
        SurfaceGetDesc(surface, &desc);
        SetViewportRect(0, 0, static_cast<int>(desc.Width), static_cast<int>(desc.Height));
    }
    return 0;
}

IDirect3DSurface9* GetBoundRenderTarget(int index)
{
    return index >= 0 && index < RENDER_TARGET_MAX ? BoundTargets[index] : nullptr;
}

int SelectBackBufferRenderTarget()
{
    // A new device: nothing of the old one is bound.
    for (IDirect3DSurface9*& surface : BoundTargets) {
        // Without this, a new surface at an old one's address would look already bound and the
        // device call would be skipped.
        surface = nullptr;
    }
    if (D3D9.device != nullptr && D3D9.backBuffer != nullptr) {
        SetRenderTargetSurface(ScreenSurface(), 0);
    }
    return 0;
}

// Makes no surface: it picks one of those that exist for the current draw target. The order is the
// default one under a mask, then the chosen depth graph if large enough, then the target's own,
// then the default one.
int CreateDepthBufferForTarget()
{
    if (D3D9.device == nullptr) {
        return 0;
    }
    // What the depth surface must cover: the target's surface.
    int width = Screen.width;
    int height = Screen.height;
    GRAPH_RECORD const* target = IsScreenTarget(GraphicsBase.drawTarget) ? nullptr : ScreenGraph(GraphicsBase.drawTarget);
    if (GRAPH_TEXTURE_DIVISION const* division = FirstTexture(target)) {
        // The texture's size counts, not the graph's, because Direct3D wants the depth surface at
        // least as large as the render target. A 300x200 graph held in a 512x256 texture needs
        // 512x256.
        width = division->textureWidth;
        height = division->textureHeight;
    }
    GRAPH_TEXTURE_DIVISION const* zGraph = FirstTexture(ScreenGraph(GraphicsBase.zBufferGraph));
    bool const zGraphCovers = zGraph != nullptr && zGraph->depthSurface != nullptr && zGraph->textureWidth >= width &&
                              zGraph->textureHeight >= height;
    bool const defaultCovers = D3D9.zBuffer != nullptr && D3D9.zBufferWidth >= width && D3D9.zBufferHeight >= height;

    IDirect3DSurface9* depth = nullptr;
    if (GetMaskScreenUseFlag() != 0) {
        depth = D3D9.zBuffer;
    } else if (zGraphCovers) {
        depth = zGraph->depthSurface;
    } else if (target != nullptr && FirstTexture(target) != nullptr && FirstTexture(target)->depthSurface != nullptr) {
        depth = FirstTexture(target)->depthSurface;
    } else if (target == nullptr || defaultCovers) {
        depth = D3D9.zBuffer;
    }
    // Still null when a graph target has no depth surface that covers it; drawing then goes on
    // without a depth test.
    DeviceSetDepthStencilSurface(depth);
    return 0;
}

int SetDrawScreenZBuffer(RESOURCE_HANDLE graph)
{
    if (Screen.graphicsInitialised == 0) {
        return -1;
    }
    if (IsAlwaysRun() == 0) {
        WaitWhileInactive();
    }
    GRAPH_RECORD const* record = GetGraphRecord(graph, 0);
    // A handle that names no graph means going back to the default choice. A graph without a depth
    // surface is refused before anything changes.
    if (record != nullptr) {
        GRAPH_TEXTURE_DIVISION const* division = FirstTexture(ScreenGraph(graph));
        if (division == nullptr || division->depthSurface == nullptr) {
            return -1;
        }
    }
    // The size is not checked here. A graph too small for the present target stays chosen and is
    // passed over until a target comes along that it covers.
    GraphicsBase.zBufferGraph = record != nullptr ? graph : DRAW_SCREEN_BACK;
    CreateDepthBufferForTarget();
    return 0;
}

// ---------------------------------------------------------------- work textures and the destination copy

int SetDrawScreenWork()
{
    // Counts from slot 1, since slot 0 is the draw target itself. One further target is enough to
    // switch the destination copy off.
    bool further = false;
    for (int i = 1; i < RENDER_TARGET_MAX; ++i) {
        further = further || GraphicsBase.renderTargets[i] != 0;
    }
    GRAPH_RECORD const* target = IsScreenTarget(GraphicsBase.drawTarget) ? nullptr : ScreenGraph(GraphicsBase.drawTarget);
    int const before = GraphicsBase.draw.destinationCopy;
    // The copy serves a single target whose texture has alpha. The pixels already there are copied
    // to a work texture, because a target cannot be sampled while it is being drawn to.
    if (!further && FirstTexture(target) != nullptr && target->store->key.bytes[KEY_ALPHA] != 0) {
        RESOURCE_HANDLE const work = GetWorkTexture(target->width, target->height, 0);
        GRAPH_TEXTURE_DIVISION const* workTexture = FirstTexture(GetGraphRecord(work, 0));
        if (workTexture == nullptr) {
            return -1;
        }
        // The last two values turn pixel positions into texture coordinates. A 300x200 graph gets
        // a 512x512 work texture, so both are 1/512 and pixel 256 lands at 0.5.
        DestinationCopy = DESTINATION_COPY_STATE{workTexture->texture,
                                                 DrawSurface(target, GraphicsBase.drawTargetFace),
                                                 workTexture->surfaces[0],
                                                 1.0f / static_cast<float>(workTexture->textureWidth),
                                                 1.0f / static_cast<float>(workTexture->textureHeight)};
        GraphicsBase.draw.destinationCopy = 1;
    } else {
        DestinationCopy = DESTINATION_COPY_STATE{};
        GraphicsBase.draw.destinationCopy = 0;
    }
    // Marks the cached draw state as stale only when the copy was switched on or off, so repeated
    // calls with the same outcome cost no new setup.
    if (GraphicsBase.draw.destinationCopy != before) {
        StateCache.stageSetupDirty = 1;
        StateCache.drawStateChanged = 1;
    }
    return 0;
}

RESOURCE_HANDLE GetWorkTexture(int width, int height, int choice)
{
    // The texture is square with the smallest power of two that holds the longer side: 640x480
    // gives exponent 10 and side 1024, while 512 fits exactly at exponent 9. A size of zero or
    // less ends at side 1.
    int const size = width > height ? width : height;
    int exponent = 0;
    while (exponent <= WORK_TEXTURE_MAX_EXPONENT && (1 << exponent) < size) {
        ++exponent;
    }
    // Past 2^15 there is no slot (and no texture that large).
    if (exponent > WORK_TEXTURE_MAX_EXPONENT || choice < 0 || choice > 1) {
        return -1;
    }
    RESOURCE_HANDLE& slot = WorkTextures[choice + 2 * exponent];
    // The graph may have been deleted since it was stored, so the handle is looked up before it is
    // handed out again; a dead one is replaced below.
    if (slot != 0 && GetGraphRecord(slot, 1) != nullptr) {
        return slot;
    }
    int const side = 1 << exponent;
    GRAPH_CREATE_PARAM param;
    InitGraphCreateParamScreen(&param, 32, 1);
    RESOURCE_HANDLE const handle = CreateScreenGraphCore(&param, side, side, 1, 0, 0);
    if (handle == -1) {
        WriteLogFormat("作業用描画可能テクスチャの作成に失敗しました Size:%dx%d\n", side, side);
        slot = 0;
        return -1;
    }
    slot = handle;
    return handle;
}

int CopyRenderTargetSurface(GRAPH_ORIG* store, int face)
{
    if (D3D9.device == nullptr || store == nullptr || !IsTextureStore(store) || face < 0 || face >= 6) {
        return 0;
    }
    // Every division is copied, and one without a separate surface or without this face is left
    // alone. The null rectangles mean whole surface to whole surface.
    for (int i = 0; i < store->divisionCount; ++i) {
        GRAPH_TEXTURE_DIVISION const& division = store->divisions[i];
        if (division.multiSampleSurface != nullptr && division.surfaces[face] != nullptr) {
            DeviceStretchRect(division.multiSampleSurface, static_cast<platform::RECT const*>(nullptr), division.surfaces[face],
                              static_cast<platform::RECT const*>(nullptr), D3DTEXF_NONE);
        }
    }
    return 0;
}

int CopySubBackBufferRect(platform::RECT const* rect)
{
    // Without the flush, the copy would miss whatever is still queued for the target.
    FlushVertexBatch();
    if (D3D9.device != nullptr && DestinationCopy.targetSurface != nullptr && DestinationCopy.workSurface != nullptr) {
        // The same rectangle on both sides keeps each pixel at its own position in the work
        // texture, which the 1/size factors in DestinationCopy count on.
        DeviceStretchRect(DestinationCopy.targetSurface, rect, DestinationCopy.workSurface, rect, D3DTEXF_NONE);
    }
    return 0;
}

// Can be called repeatedly: once the sub back buffer exists, it returns at once.
int SetupSubBackBuffer()
{
    if (D3D9.subBackBuffer != nullptr) {
        return 0;
    }
    if (D3D9.device == nullptr) {
        return -1;
    }
    // Queued drawing has to reach the back buffer before its picture is copied across below.
    FlushVertexBatch();
    EndSceneIfBegun();
    if (CreateSubBackBuffer() != 0) {
        return -1;
    }
    // Brings over what has been drawn so far, so the frame carries on unbroken in the new surface.
    DeviceStretchRect(D3D9.backBuffer, static_cast<platform::RECT const*>(nullptr), D3D9.subBackBuffer,
                      static_cast<platform::RECT const*>(nullptr), D3DTEXF_NONE);
    // The back screen is drawn into the sub back buffer from now on; a graph
    // or the mask as target keeps its surface.
    if (IsScreenTarget(GraphicsBase.drawTarget) && GetMaskScreenUseFlag() == 0) {
        int const force = StateCache.force;
        // Makes sure the bind reaches the device; the former value is put back because a caller
        // may have set the flag itself.
        StateCache.force = 1;
        SetRenderTargetSurface(D3D9.subBackBuffer, 0);
        StateCache.force = force;
    }
    return 0;
}

// ---------------------------------------------------------------- clearing and the flip

int ClearDrawScreenRect(RECT const* asked)
{
    EndDeferredMaskedDraw();
    // None, or a negative left or top: all of the target.
    platform::RECT part{};
    platform::RECT const* rect = nullptr;
    if (asked != nullptr && asked->left >= 0 && asked->top >= 0) {
        part = platform::RECT{asked->left, asked->top, asked->right, asked->bottom};
        rect = &part;
    }
    GRAPH_RECORD* graph = IsScreenTarget(GraphicsBase.drawTarget) ? nullptr : GetGraphRecord(GraphicsBase.drawTarget, 0);
    if (D3D9.hardwareMode == 0) {
        MEMIMG* target = graph != nullptr && !IsTextureStore(graph->store) ? &graph->softImage : &SoftwarePath.screen;
        if (IsMemImgValid(target) != 0) {
            FillMemImgPlain(target, rect,
                            PackMemImgColor(target, Screen.backgroundRed, Screen.backgroundGreen, Screen.backgroundBlue));
        }
        return 0;
    }
    if (D3D9.device == nullptr) {
        return 0;
    }
    FlushVertexBatch();
    EndSceneIfBegun();
    // With the mask on, drawing goes to the mask's surface. The clear is meant for the real
    // target, so that is bound for the moment and the mask's surface comes back afterwards.
    IDirect3DSurface9* maskSurface = GetMaskScreenUseFlag() != 0 ? GetMaskScreenSurface() : nullptr;
    if (maskSurface != nullptr) {
        IDirect3DSurface9* surface = graph != nullptr ? TextureSurface(graph, GraphicsBase.drawTargetFace) : ScreenSurface();
        SetRenderTargetSurface(surface, 0);
    }
    // Direct3D clips a clear to the viewport. Left on a smaller draw area, it would spare the
    // pixels outside; the draw area is put back at the end.
    SetViewportRect(0, 0, GraphicsBase.drawScreenWidth, GraphicsBase.drawScreenHeight);
    D3DRECT area{};
    if (rect != nullptr) {
        area = D3DRECT{rect->left, rect->top, rect->right, rect->bottom};
    }
    // A count of zero with null areas makes Direct3D clear the whole viewport.
    DWORD const count = rect != nullptr ? 1u : 0u;
    D3DRECT const* areas = rect != nullptr ? &area : nullptr;
    // The alpha byte stays 0, so a cleared graph with alpha is fully transparent. Background 255,
    // 128, 0 gives 0x00FF8000.
    auto const color = static_cast<D3DCOLOR>(Screen.backgroundRed * 65536 + Screen.backgroundGreen * 256 +
                                             Screen.backgroundBlue);
    DeviceClear(count, areas, D3DCLEAR_TARGET, color, 1.0f, DWORD{0});
    // A separate call, because Direct3D fails a clear that names the depth buffer when none is
    // attached, and a joint call would then lose the colour clear too. 1.0 is the far end of the
    // depth range.
    if (D3D9.zBuffer != nullptr) {
        DeviceClear(count, areas, D3DCLEAR_ZBUFFER, D3DCOLOR{0}, 1.0f, DWORD{0});
    }
    if (maskSurface != nullptr) {
        SetRenderTargetSurface(maskSurface, 0);
    }
    platform::RECT const& drawArea = GraphicsBase.draw.drawArea;
    // An empty draw area leaves the viewport on the whole target.
    if (drawArea.left < drawArea.right && drawArea.top < drawArea.bottom) {
        SetViewportRect(drawArea.left, drawArea.top, drawArea.right, drawArea.bottom);
    }
    return 0;
}

int FlipScreenCore()
{
    InFlip = 1;
    // Called again from inside the on-screen log's drawing: nothing to present yet.
    if (DrawingLog != 0) {
        InFlip = 0;
        return 0;
    }
    if (Screen.graphicsInitialised == 0 || IsEndRequested() != 0) {
        InFlip = 0;
        return -1;
    }
    EndDeferredMaskedDraw();
    // The log is drawn before the present so that it appears in this same frame, over everything
    // the frame holds.
    if (IsLogDrawOn() != 0) {
        DrawLogOnScreen();
    }
    // A frame that fails to present is lost; the frame loop goes on.
    PresentBackBuffer();
    InFlip = 0;
    return 0;
}

int FlipScreen() { return FlipScreenCore(); }

int FlipScreenForRefresh()
{
    // Only full screen on the device path needs this. The result is not looked at: the flip goes
    // ahead even if the sub back buffer could not be made.
    if (HasDevice() && IsWindowed() == 0) {
        SetupSubBackBuffer();
    }
    return FlipScreenCore();
}

int IsInFlip() { return InFlip; }

// ---------------------------------------------------------------- reading the screen back

int LockDrawScreenBuffer(platform::RECT const* rect, BASE_IMAGE* image, RESOURCE_HANDLE screen, int face, int readOnly,
                         int level)
{
    // One lock at a time: a second would lose the first one's copy.
    if (rect == nullptr || image == nullptr || ScreenLock.locked != 0 || level != 0) {
        return -1;
    }
    FlushVertexBatch();
    EndSceneIfBegun();
    // -1 means the current draw target, and the face passed in is then replaced by the target's
    // own. With a named screen, a face of -1 means face 0.
    if (screen == -1) {
        screen = GraphicsBase.drawTarget;
        face = GraphicsBase.drawTargetFace;
    } else if (face == -1) {
        face = 0;
    }
    GRAPH_RECORD* graph = nullptr;
    if (!IsScreenTarget(screen) && (graph = GetGraphRecord(screen, 0)) == nullptr) {
        return -1;
    }
    int width = 0;
    int height = 0;
    if (TargetSize(screen, &width, &height) != 0 || !InSize(*rect, width, height)) {
        return -1;
    }
    int const rectWidth = rect->right - rect->left;
    int const rectHeight = rect->bottom - rect->top;

    if (D3D9.hardwareMode == 0) {
        MEMIMG* source = graph != nullptr ? &graph->softImage : &SoftwarePath.screen;
        // Checked again against the image itself, since the pointer arithmetic below relies on its
        // real size.
        if (IsMemImgValid(source) == 0 || !InSize(*rect, source->width, source->height)) {
            return -1;
        }
        *image = BASE_IMAGE{};
        image->format = *source->base->colorFormat;
        image->width = rectWidth;
        image->height = rectHeight;
        image->pitch = source->base->pitch;
        // The pitch stays that of the full image, so rows lie further apart than the rectangle is
        // wide. With a pitch of 2560 and 4 bytes per pixel, top 10 and left 5 start at byte 25620.
        // The pointer leads into the live image.
        image->pixels = source->pixels + static_cast<std::ptrdiff_t>(rect->top) * source->base->pitch +
                        static_cast<std::ptrdiff_t>(rect->left) * source->base->colorFormat->bytesPerPixel;
        ScreenLock.locked = 1;
        return 0;
    }
    if (D3D9.device == nullptr) {
        return -1;
    }
    IDirect3DSurface9* surface = graph != nullptr ? DrawSurface(graph, face) : ScreenSurface();
    if (surface == nullptr) {
        return -1;
    }
    D3DSURFACE_DESC desc{};
    SurfaceGetDesc(surface, &desc);
    COLOR_FORMAT const* format = GetColorFormatForD3DFormat(desc.Format);
    // A surface format without a matching colour format is refused, as the caller could not
    // interpret the pixels.
    if (format == nullptr || !InSize(*rect, static_cast<int>(desc.Width), static_cast<int>(desc.Height))) {
        return -1;
    }
    DWORD const lockFlags = readOnly != 0 ? DWORD{D3DLOCK_READONLY} : DWORD{0};
    D3DLOCKED_RECT locked{};
    // Tried only when locking the surface directly is enabled. If that lock fails, the read goes
    // on through the copy below.
    if (D3D9.backBufferLock != 0 && SUCCEEDED(SurfaceLockRect(surface, &locked, rect, lockFlags))) {
        ScreenLock.inPlace = surface;
    } else {
        auto const w = static_cast<UINT>(rectWidth);
        auto const h = static_cast<UINT>(rectHeight);
        // The road by copy: the rectangle goes to a plain render target, from there to system
        // memory, and that is locked. Anything the caller writes stays in the copy, as releasing
        // the lock does not send it back.
        if (!ReadBackSurfaces(w, h, desc.Format)) {
            return -1;
        }
        // A failed copy would hand back pixels nobody wrote.
        bool const copied =
            SUCCEEDED(DeviceStretchRect(surface, rect, ReadBack.target, static_cast<platform::RECT const*>(nullptr), D3DTEXF_NONE)) &&
            SUCCEEDED(DeviceGetRenderTargetData(ReadBack.target, ReadBack.copy));
        // The copy holds just the rectangle, so all of it is locked.
        if (!copied || FAILED(SurfaceLockRect(ReadBack.copy, &locked, static_cast<platform::RECT const*>(nullptr), lockFlags))) {
            return -1;
        }
        ScreenLock.copy = ReadBack.copy;
    }
    *image = BASE_IMAGE{};
    image->format = *format;
    image->width = rectWidth;
    image->height = rectHeight;
    image->pitch = locked.Pitch;
    // No offset is added: a direct lock already points at the rectangle's corner, and the copy
    // begins there.
    image->pixels = locked.pBits;
    // Set last, so a failure above leaves no lock behind and needs no release.
    ScreenLock.locked = 1;
    return 0;
}

// Harmless when nothing is locked, which lets ReleaseReadBackSurfaces call it without asking.
int ReleaseDrawScreenLock()
{
    if (ScreenLock.locked == 0) {
        return 0;
    }
    if (ScreenLock.copy != nullptr) {
        SurfaceUnlockRect(ScreenLock.copy);
        // Only forgotten here, since ReadBack keeps the surface for the next read.
        ScreenLock.copy = nullptr;
    } else if (ScreenLock.inPlace != nullptr) {
        SurfaceUnlockRect(ScreenLock.inPlace);
        ScreenLock.inPlace = nullptr;
    }
    ScreenLock.locked = 0;
    return 0;
}

int CopyDrawScreenRectToGraph(RESOURCE_HANDLE screen, int face, int x1, int y1, int x2, int y2, int destX, int destY,
                              RESOURCE_HANDLE graph)
{
    GRAPH_RECORD* dest = GetGraphRecord(graph, 0);
    if (dest == nullptr || dest->store == nullptr) {
        return -1;
    }
    FlushVertexBatch();
    EndSceneIfBegun();
    GRAPH_RECORD* source = nullptr;
    if (!IsScreenTarget(screen) && (source = GetGraphRecord(screen, 0)) == nullptr) {
        return -1;
    }
    // The rectangle must lie in the screen it is read from.
    platform::RECT const rect{x1, y1, x2, y2};
    int width = 0;
    int height = 0;
    // The destination must hold the whole rectangle at its offset: 100 pixels wide at destX 200
    // needs a graph at least 300 wide. Nothing is clipped.
    if (TargetSize(screen, &width, &height) != 0 || !InSize(rect, width, height) || destX < 0 || destY < 0 ||
        dest->width < x2 - x1 + destX || dest->height < y2 - y1 + destY) {
        return -1;
    }
    if (!IsTextureStore(dest->store)) {
        MEMIMG const* from = source != nullptr ? &source->softImage : &SoftwarePath.screen;
        if (IsMemImgValid(from) == 0) {
            return -1;
        }
        CopyMemImgArea(&dest->softImage, from, &rect, destX, destY);
        return 0;
    }
    if (D3D9.device == nullptr) {
        return -1;
    }
    // Direct3D can stretch straight into a texture made as a render target. A plain texture cannot
    // receive that, so it takes the slower road below through a locked image.
    if (dest->store->key.bytes[KEY_DRAW_TARGET] != 0) {
        IDirect3DSurface9* from = source != nullptr ? DrawSurface(source, face) : ScreenSurface();
        IDirect3DSurface9* to = TextureSurface(dest, 0);
        // The graph may begin inside its texture at storeX and storeY. With storeX 64, destX 8 and
        // a width of 100, the columns written run from 72 up to 172.
        platform::RECT const at{dest->storeX + destX, dest->storeY + destY, dest->storeX + destX + (x2 - x1),
                      dest->storeY + destY + (y2 - y1)};
        if (from == nullptr || to == nullptr) {
            return -1;
        }
        DeviceStretchRect(from, &rect, to, &at, D3DTEXF_NONE);
        return 0;
    }
    BASE_IMAGE image{};
    if (LockDrawScreenBuffer(&rect, &image, screen, face, 1, 0) != 0) {
        return -1;
    }
    // The locked image already starts at the rectangle's corner, so the source area counts from
    // 0,0 and not from x1,y1.
    platform::RECT const whole{0, 0, x2 - x1, y2 - y1};
    int const result = TransferImageToGraph(&image, graph, &whole, destX, destY, nullptr, 0, 0, 0, 0);
    // Done whatever the transfer returned; a lock left open would make every later
    // LockDrawScreenBuffer fail.
    ReleaseDrawScreenLock();
    return result == 0 ? 0 : -1;
}

int CaptureScreenToGraph(int x1, int y1, int x2, int y2, RESOURCE_HANDLE graph, int)
{
    GRAPH_RECORD const* record = GetGraphRecord(graph, 0);
    // The graph must match the rectangle exactly, where CopyDrawScreenRectToGraph would also
    // accept a larger one.
    if (record == nullptr || record->width != x2 - x1 || record->height != y2 - y1) {
        return -1;
    }
    return CopyDrawScreenRectToGraph(GraphicsBase.drawTarget, GraphicsBase.drawTargetFace, x1, y1, x2, y2, 0, 0,
                                     graph);
}

// ---------------------------------------------------------------- shut-down

int ReleaseReadBackSurfaces()
{
    // Comes first because an open lock may be on ReadBack.copy, which must be unlocked before it
    // is released.
    ReleaseDrawScreenLock();
    ReleaseInterface(ReadBack.target);
    ReleaseInterface(ReadBack.copy);
    // Clears size and format along with the pointers, so the next read makes a new pair.
    ReadBack = READ_BACK_SURFACES{};
    return 0;
}

int ForgetDrawTargetState()
{
    ReleaseReadBackSurfaces();
    for (RESOURCE_HANDLE& handle : WorkTextures) {
        // The handles are dropped, not deleted, so the graphs themselves must be freed elsewhere.
        // GetWorkTexture makes new ones when next asked.
        handle = 0;
    }
    for (IDirect3DSurface9*& surface : BoundTargets) {
        surface = nullptr;
    }
    // Its texture and surfaces belong to the graphs, so clearing the pointers is enough, and
    // CopySubBackBufferRect then copies nothing.
    DestinationCopy = DESTINATION_COPY_STATE{};
    return 0;
}

}  // namespace ovkit
