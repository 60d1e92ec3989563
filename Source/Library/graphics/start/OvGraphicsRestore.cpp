// Device loss, its restore and the graphics shut-down. On a loss every device
// object goes with the old device while its record and CPU copy stay; a new
// device gets them all back, graph pixels reloaded from what each graph kept
// (file, file image or image).
#include <cstring>

#include "OvASyncLoad.h"
#include "OvGraphicsCamera.h"
#include "OvGraphicsCore.h"
#include "OvGraphicsDevice.h"
#include "OvGraphicsGraph.h"
#include "OvGraphicsLoad.h"
#include "OvGraphicsMask.h"
#include "OvGraphicsPut.h"
#include "OvGraphicsRestore.h"
#include "OvGraphicsShader.h"
#include "OvGraphicsShaderPack.h"
#include "OvGraphicsState.h"
#include "OvGraphicsTarget.h"
#include "OvHandle.h"
#include "OvLog.h"
#include "OvSystemBase.h"

namespace ovkit {

using namespace platform;

namespace {

template <typename RECORD, typename F>
void ForEachRecord(int type, F&& work)
{
    HANDLE_TABLE& table = HandleTables[type];
    if (table.initialised == 0) {
        return;
    }
    for (HANDLE_LIST_NODE* node = table.listHead.next; node != &table.listTail; node = node->next) {
        work(static_cast<RECORD*>(node->record));
    }
}

// The picture the previous graph was restored from, kept for the next graph of
// the same source.
struct HELD_PICTURE {
    GRAPH_RESTORE_DATA const* source;  // null: nothing held
    BASE_IMAGE image;
    BASE_IMAGE alpha;
    int hasAlpha;
    // The store last filled whole from the picture, and where it lies in the picture.
    GRAPH_ORIG const* filledStore;
    int filledX;
    int filledY;
};

void ReleaseHeld(HELD_PICTURE* held)
{
    if (held->source != nullptr) {
        ReleaseBaseImage(&held->image);
        if (held->hasAlpha != 0) {
            ReleaseBaseImage(&held->alpha);
        }
    }
    *held = HELD_PICTURE{};
}

bool SameFile(GRAPH_RESTORE_DATA const* a, GRAPH_RESTORE_DATA const* b)
{
    return a->fileName != nullptr && b->fileName != nullptr && std::strcmp(a->fileName, b->fileName) == 0 &&
           a->mirrored == b->mirrored;
}

bool SameFileImage(GRAPH_RESTORE_DATA const* a, GRAPH_RESTORE_DATA const* b)
{
    return a->fileImage != nullptr && a->fileImage == b->fileImage && a->alphaFileImage == b->alphaFileImage &&
           a->mirrored == b->mirrored;
}

// Loads the graph's file or file image unless the held picture came from the
// same source; false (logged) when it cannot be loaded.
bool HoldPicture(HELD_PICTURE* held, GRAPH_RESTORE_DATA const* data)
{
    bool const fromFile = data->fileName != nullptr;
    if (held->source != nullptr && (fromFile ? SameFile(held->source, data) : SameFileImage(held->source, data))) {
        return true;
    }
    ReleaseHeld(held);
    int const result =
        fromFile ? LoadBaseImageWithAlpha(data->fileName, nullptr, 0, 0, nullptr, 0, 0, &held->image, &held->alpha,
                                          data->mirrored)
                 : LoadBaseImageWithAlpha(nullptr, data->fileImage, data->fileImageSize, 1, data->alphaFileImage,
                                          data->alphaFileImageSize, data->alphaFileImage != nullptr ? 1 : 0,
                                          &held->image, &held->alpha, data->mirrored);
    if (result == -1) {
        if (fromFile) {
            WriteLogFormat("ファイル:%s がロードできませんでした", data->fileName);
        } else {
            WriteLog("メモリからの画像データのローができませんでした");
        }
        *held = HELD_PICTURE{};
        return false;
    }
    held->source = data;
    held->hasAlpha = result == 0 ? 1 : 0;
    return true;
}

// A picture changed on disk since the load may no longer cover the graph.
bool Covers(BASE_IMAGE const* image, GRAPH_RECORD const* record)
{
    return image == nullptr || (record->restoreX >= 0 && record->restoreY >= 0 &&
                                static_cast<long long>(record->restoreX) + record->width <= image->width &&
                                static_cast<long long>(record->restoreY) + record->height <= image->height);
}

void RestoreGraph(HELD_PICTURE* held, GRAPH_RECORD* record)
{
    GRAPH_RESTORE_DATA const* data = record->restoreData;
    BASE_IMAGE const* image = data->image;
    BASE_IMAGE const* alpha = data->alphaImage;
    if (data->fileName != nullptr || data->fileImage != nullptr) {
        if (!HoldPicture(held, data)) {
            return;
        }
        image = &held->image;
        alpha = held->hasAlpha != 0 ? &held->alpha : nullptr;
    }
    if (image == nullptr) {
        return;
    }
    // The transparent-colour-off word of the draw settings is 0 here: the colour key applies.
    int const colorKey = 1;
    // Pieces of one sheet share their store: the first fills all of it, the others find it filled.
    GRAPH_ORIG const* store = record->store;
    int const storeAtX = record->restoreX - record->storeX;
    int const storeAtY = record->restoreY - record->storeY;
    if (image == &held->image && held->filledStore == store && held->filledX == storeAtX && held->filledY == storeAtY) {
        return;
    }
    held->filledStore = nullptr;
    platform::RECT const whole{storeAtX, storeAtY, storeAtX + store->width, storeAtY + store->height};
    auto covered = [&](BASE_IMAGE const* picture) {
        return picture == nullptr || (whole.left >= 0 && whole.top >= 0 && whole.right <= picture->width &&
                                      whole.bottom <= picture->height);
    };
    if (covered(image) && covered(alpha)) {
        if (TransferImageToGraph(image, record->header.handle, &whole, 0, 0, alpha, store->key.bytes[KEY_BLEND_GRAPH],
                                 colorKey, 1, 0) == 0 &&
            image == &held->image) {
            held->filledStore = store;
            held->filledX = storeAtX;
            held->filledY = storeAtY;
        }
        return;
    }
    if (!Covers(image, record) || !Covers(alpha, record)) {
        if (data->fileName != nullptr) {
            WriteLogFormat("ファイル:%s がロードできませんでした", data->fileName);
        }
        return;
    }
    CreateGraphFromBitmapCore(image, alpha, record->restoreX, record->restoreY, record->header.handle, colorKey, 0);
}

bool DeviceRunsVertexShaders() { return D3D9.shaderModel2 != 0 || D3D9.deviceVertexShader20 != 0; }

// Writes the whole system copy into a new device buffer.
template <typename RECORD>
void FillDeviceBuffer(RECORD* record, char const* failure)
{
    std::size_t const bytes = static_cast<std::size_t>(record->count) * static_cast<std::size_t>(record->unitSize);
    void* locked = nullptr;
    if (FAILED(BufferLock(record->buffer, 0u, static_cast<UINT>(bytes), &locked, DWORD{0}))) {
        WriteLog(failure);
        return;
    }
    std::memcpy(locked, record->system, bytes);
    BufferUnlock(record->buffer);
}

// The life cycle's steps around the device (SetDeviceSteps).
struct DEVICE_STEP_TABLE {
    DEVICE_STEP const* steps;
    int count;
};

DEVICE_STEP_TABLE DeviceSteps;

}  // namespace

// ---------------------------------------------------------------- the steps of the modules above

void SetDeviceSteps(DEVICE_STEP const* steps, int count) { DeviceSteps = DEVICE_STEP_TABLE{steps, count}; }

void RunDeviceSteps(DEVICE_STEP_POINT point)
{
    for (int i = 0; i < DeviceSteps.count; ++i) {
        if (DeviceSteps.steps[i].point == point) {
            DeviceSteps.steps[i].run();
        }
    }
}

// ---------------------------------------------------------------- the restore callback

int RestoreGraphsDefault()
{
    WriteLog("グラフィックを復帰します\n");
    HANDLE_TABLE& table = HandleTables[HANDLE_TYPE_GRAPH];
    HELD_PICTURE held{};
    if (table.initialised != 0 && table.count > 0) {
        // In slot order, so that the pieces of one sheet follow each other and share one load.
        for (int slot = table.lowestSlot; slot <= table.highestSlot; ++slot) {
            auto* record = reinterpret_cast<GRAPH_RECORD*>(table.records[slot]);
            if (record != nullptr && record->restoreData != nullptr && record->store != nullptr) {
                RestoreGraph(&held, record);
            }
        }
    }
    ReleaseHeld(&held);
    WriteLog("グラフィックの復帰が完了しました\n");
    return 0;
}

int SetGraphRestoreCallback(GraphRestoreCallback callback)
{
    GraphicsBase.restoreCallback = callback != nullptr ? callback : &RestoreGraphsDefault;
    return 0;
}

int HasGraphRestoreCallback() { return GraphicsBase.restoreCallback != nullptr ? 1 : 0; }

int RestoreGraphsNow()
{
    int const asyncSetting = QueryAsyncLoadSetting();
    ChangeAsyncLoadSetting(0);
    (GraphicsBase.restoreCallback != nullptr ? GraphicsBase.restoreCallback : &RestoreGraphsDefault)();
    RunDeviceSteps(DEVICE_POINT_PICTURES_RESTORED);
    ChangeAsyncLoadSetting(asyncSetting);
    return 0;
}

// ---------------------------------------------------------------- device objects

int ReleaseAllDeviceGraphs()
{
    RunDeviceSteps(DEVICE_POINT_RELEASING);
    for (TRANSFER_TEXTURE_ENTRY& entry : TransferTextures.entries) {
        if (entry.used != 0) {
            ReleaseInterface(entry.texture);
        }
    }
    // A store shared by several graphs is released by the first; the others find nothing left.
    ForEachRecord<GRAPH_RECORD>(HANDLE_TYPE_GRAPH, [](GRAPH_RECORD* record) {
        if (record->store != nullptr) {
            ReleaseGraphOrigTextures(record->store);
        }
        if (record->movie != -1) {
            ReleaseMovieGraphSurfaces(record->movie);
        }
    });
    ForEachRecord<HANDLE_HEADER>(HANDLE_TYPE_VERTEXBUFFER, ReleaseDeviceBufferCallback);
    ForEachRecord<HANDLE_HEADER>(HANDLE_TYPE_INDEXBUFFER, ReleaseDeviceBufferCallback);
    ForEachRecord<SHADER_RECORD>(HANDLE_TYPE_SHADER, [](SHADER_RECORD* record) {
        ReleaseInterface(record->vertexShader);
        ReleaseInterface(record->pixelShader);
    });
    return 0;
}

int RecreateDeviceBuffersAndTextures()
{
    if (IsDeviceCreated() == 0) {
        return -1;
    }
    // A staging texture that cannot be made again leaves the cache.
    for (TRANSFER_TEXTURE_ENTRY& entry : TransferTextures.entries) {
        if (entry.used != 0 && entry.texture == nullptr && CreateTransferTexture(&entry, 0) != 0) {
            entry = TRANSFER_TEXTURE_ENTRY{};
            TransferTextures.usedCount -= 1;
        }
    }
    // The pixels come back later, through the restore callback.
    ForEachRecord<GRAPH_RECORD>(HANDLE_TYPE_GRAPH, [](GRAPH_RECORD* record) {
        if (record->store != nullptr) {
            CreateGraphTextures(record->store, 0);
        }
    });
    if (DeviceRunsVertexShaders()) {
        ForEachRecord<VERTEX_BUFFER_RECORD>(HANDLE_TYPE_VERTEXBUFFER, [](VERTEX_BUFFER_RECORD* record) {
            if (record->buffer != nullptr) {
                return;
            }
            if (FAILED(DeviceCreateVertexBuffer(static_cast<UINT>(record->count * record->unitSize),
                                                D3DUSAGE_WRITEONLY, record->format, D3DPOOL_DEFAULT, &record->buffer,
                                                static_cast<HANDLE*>(nullptr)))) {
                record->buffer = nullptr;
                WriteLog("頂点バッファの作成に失敗しました\n");
                return;
            }
            FillDeviceBuffer(record, "頂点バッファのロックに失敗しました\n");
        });
        ForEachRecord<INDEX_BUFFER_RECORD>(HANDLE_TYPE_INDEXBUFFER, [](INDEX_BUFFER_RECORD* record) {
            if (record->buffer != nullptr) {
                return;
            }
            if (FAILED(DeviceCreateIndexBuffer(static_cast<UINT>(record->count * record->unitSize),
                                               D3DUSAGE_WRITEONLY, record->type == 1 ? D3DFMT_INDEX32 : D3DFMT_INDEX16,
                                               D3DPOOL_DEFAULT, &record->buffer, static_cast<HANDLE*>(nullptr)))) {
                record->buffer = nullptr;
                WriteLog("インデックスバッファの作成に失敗しました\n");
                return;
            }
            FillDeviceBuffer(record, "インデックスバッファのロックに失敗しました\n");
        });
    }
    ForEachRecord<SHADER_RECORD>(HANDLE_TYPE_SHADER, [](SHADER_RECORD* record) {
        auto const* code = static_cast<DWORD const*>(record->code);
        if (code == nullptr) {
            return;
        }
        if (record->vertex != 0) {
            if (record->vertexShader == nullptr && FAILED(DeviceCreateVertexShader(code, &record->vertexShader))) {
                record->vertexShader = nullptr;
                WriteLog("頂点シェーダーの作成に失敗しました\n");
            }
        } else if (record->pixelShader == nullptr && FAILED(DeviceCreatePixelShader(code, &record->pixelShader))) {
            record->pixelShader = nullptr;
        }
    });
    RunDeviceSteps(DEVICE_POINT_BUFFERS_REMADE);
    return 0;
}

// ---------------------------------------------------------------- device loss

int TerminateGraphicsDevice()
{
    if (D3D9.hardwareMode != 0) {
        ReleaseMaskSurfaces();
        ReleaseAllDeviceGraphs();
    }
    EndDirect3D();
    return 0;
}

int ReinitializeGraphicsAfterReset()
{
    // No worker may touch a device object while it is released.
    WaitForPendingJobs();
    if (D3D9.hardwareMode != 0) {
        ReleaseMaskSurfaces();
        ReleaseAllDeviceGraphs();
    }
    EndDirect3D();
    RunDeviceSteps(DEVICE_POINT_DEVICE_DOWN);
    if (StartDirect3D() != 0) {
        return -1;
    }
    if (D3D9.hardwareMode == 0) {
        // Drawing goes on in memory: the rebuilt core needs its memory screen.
        if (Screen.graphicsInitialised != 0 && IsMemImgValid(&SoftwarePath.screen) == 0) {
            CreatePrimarySurfaceMemImg();
        }
        // Graphs on the lost device's textures go on drawing from memory images.
        int const moved = MoveGraphsToMemImgs();
        SelectDrawTarget(GraphicsBase.drawTarget);
        if (moved > 0) {
            RestoreGraphsNow();
        } else {
            // Fonts built for the device's texture caches move to memory caches.
            RunDeviceSteps(DEVICE_POINT_FONTS_TO_MEMORY);
        }
        return 0;
    }
    ReleasePrimarySurfaceMemImg();
    RecreateDeviceBuffersAndTextures();
    RecreateMaskScreen();

    // Selecting the target resets the 2D camera: what was in force is put back afterwards.
    GRAPHICS_BASE_SETTINGS const kept = GraphicsBase;
    int const drawTarget = GraphicsBase.drawTarget;
    SelectDrawTarget(drawTarget);
    ReapplyDeviceStatesFull();
    for (int i = 0; i < 2; ++i) {
        ClearDrawScreenRect(nullptr);
        FlipScreenCore();
    }
    RestoreGraphsNow();
    ReapplyAllDeviceStates();
    // The new device holds no light: every light goes out again.
    Lights.force = 1;
    Lights.changed = 1;

    platform::RECT const area = Screen.drawAreaRequest;
    SetDrawAreaRect(area.left, area.top, area.right, area.bottom);
    SetWorldMatrix(kept.world);
    SetViewMatrix(kept.view);
    // The whole projection description, so that later changes to it rebuild as before.
    GraphicsBase.camera = kept.camera;
    RebuildProjectionMat44();
    SetViewportMatrix(kept.viewport);
    GraphicsBase.eye = kept.eye;
    GraphicsBase.target = kept.target;
    GraphicsBase.up = kept.up;
    GraphicsBase.centreX = kept.centreX;
    GraphicsBase.centreY = kept.centreY;

    int const targets = D3D9.simultaneousRenderTargets < RENDER_TARGET_COUNT ? D3D9.simultaneousRenderTargets
                                                                              : RENDER_TARGET_COUNT;
    for (int index = 1; index < targets; ++index) {
        if (kept.renderTargets[index] != 0) {
            SetRenderTargetGraph(index, kept.renderTargets[index], kept.renderTargetFaces[index]);
        }
    }
    return 0;
}

// ---------------------------------------------------------------- shut-down

int TerminateGraphics()
{
    RunDeviceSteps(DEVICE_POINT_ENDING);
    if (Screen.graphicsInitialised == 0) {
        return 0;
    }
    TerminateMask();
    ForgetDrawTargetState();
    // Every device object goes before the device does.
    RunDeviceSteps(DEVICE_POINT_OBJECTS_GOING);
    DeleteAllHandles(HANDLE_TYPE_GRAPH, nullptr);
    ReleaseAllTransferTextures();
    for (int type : {HANDLE_TYPE_VERTEXBUFFER, HANDLE_TYPE_INDEXBUFFER, HANDLE_TYPE_SHADER}) {
        DeleteAllHandles(type, nullptr);
    }
    DeleteAllLights();
    DeleteLight(Lights.defaultLight);
    Lights.defaultLight = -1;
    EndDirect3D();
    ReleasePrimarySurfaceMemImg();
    FreeShaderPacks();
    ReleasePolygonListBuffer();
    for (int type : {HANDLE_TYPE_VERTEXBUFFER, HANDLE_TYPE_INDEXBUFFER, HANDLE_TYPE_SHADER, HANDLE_TYPE_GRAPH}) {
        DestroyHandleTable(type);
    }
    Screen.graphicsInitialised = 0;
    return 0;
}

}  // namespace ovkit
