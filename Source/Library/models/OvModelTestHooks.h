// Test side of the model handles: nothing in the engine makes model bases or
// models, so tests build them here from a description (the data is copied).
#pragma once

#include "OvModel.h"

namespace ovkit {

struct MODEL_BASE_DESC {
    int meshCount;
    MODEL_MESH const* meshes;
    int listCount;
    MODEL_TRIANGLE_LIST const* lists;  // vertices and index runs are copied
    int textureCount;
    MODEL_TEXTURE const* textures;     // picture data and names are copied; graph ignored
    int rigidBodyCount;
    int jointCount;
    int frameCount;       // even frames own their block, odd ones point into the base's
    int extraBlockCount;  // blocks on the base's extra list
};

// A new base, its textures loaded into graphs; -1 for a bad description.
RESOURCE_HANDLE TestCreateModelBase(MODEL_BASE_DESC const* desc);
// A new instance of the base, holding it; -1 for a bad base handle.
RESOURCE_HANDLE TestCreateModel(RESOURCE_HANDLE base);
// Gives the instance what a loader would: four arrays and a list of frame + 1
// blocks per frame, four instance arrays, a list of two blocks of its own, and
// indexRecords indexed data records each seen by every frame (both flags set).
int TestFillModelInstanceData(RESOURCE_HANDLE model, int indexRecords);
// Puts an override texture (copied, loaded into a graph of its own) on the instance.
int TestAddModelTextureOverride(RESOURCE_HANDLE model, MODEL_TEXTURE const* texture);

}  // namespace ovkit
