// Screen graphs bound as further render targets beside the draw target.
#include "OvGraphicsCore.h"
#include "OvGraphicsDevice.h"
#include "OvGraphicsGraph.h"
#include "OvGraphicsState.h"

namespace ovkit {

using namespace platform;

// Binds a graph's surface to a render-target slot above 0, or clears the slot when the handle
// yields no record; slot 0 is handed to SelectDrawTarget.
int SetRenderTargetGraph(int index, RESOURCE_HANDLE graph, int face)
{
    if (index < 0 || index >= D3D9.simultaneousRenderTargets || index >= RENDER_TARGET_COUNT) {
        return -1;
    }
    if (index == 0) {
        return SelectDrawTarget(graph);
    }
    if (D3D9.hardwareMode == 0 || D3D9.programmableShaders == 0 || IsDeviceCreated() == 0) {
        return -1;
    }
    GRAPH_RECORD const* record = GetGraphRecord(graph, 0);
    if (record != nullptr && (record->store == nullptr || record->divisionCount < 1 || record->store->key.bytes[KEY_TEXTURE] == 0 ||
                              record->store->key.bytes[KEY_DRAW_TARGET] == 0)) {
        return -1;
    }
    // Vertices still in the batch belong to the targets bound so far, so they are drawn and the
    // scene is ended before the slot changes. The draw texture is unbound because it could be the
    // very texture that is about to be drawn into.
    FlushVertexBatch();
    EndSceneIfBegun();
    SetDeviceDrawTexture(nullptr);
    IDirect3DSurface9* surface = nullptr;
    if (record != nullptr) {
        int const cubeFace = face >= 0 && face < 6 ? face : 0;
        GRAPH_TEXTURE_DIVISION const* division = record->divisions[0].textureDivision;
        // A multi-sample surface takes precedence over the face surfaces, so the chosen face
        // matters only without one.
        surface = division->multiSampleSurface != nullptr ? division->multiSampleSurface : division->surfaces[cubeFace];
        GraphicsBase.renderTargets[index] = graph;
        GraphicsBase.renderTargetFaces[index] = cubeFace;
    } else {
        GraphicsBase.renderTargets[index] = 0;
        GraphicsBase.renderTargetFaces[index] = 0;
    }
    DeviceSetRenderTarget(static_cast<DWORD>(index), surface);
    return 0;
}

}  // namespace ovkit
