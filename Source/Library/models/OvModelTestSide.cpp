// Building model bases and models for tests (OvModelTestHooks.h).
#include <cstring>
#include <type_traits>

#include "OvMemory.h"
#include "OvModelTestHooks.h"

namespace ovkit {

namespace {

// A zeroed copy of count items, or null for none; false when out of memory.
template <typename T>
bool CopyArray(T*& out, T const* from, int count)
{
    // Items are copied byte for byte, so pointers inside them still refer to the source's memory.
    // Callers that need a deep copy overwrite those pointers afterwards, as FillBase does for the
    // lists.
    static_assert(std::is_trivially_copyable_v<T>);
    out = nullptr;
    if (count <= 0) {
        // No items counts as success with a null array, so callers must test the returned bool and
        // not the pointer.
        return true;
    }
    out = static_cast<T*>(OV_CALLOC(static_cast<int>(sizeof(T)) * count));
    if (out == nullptr) {
        return false;
    }
    // A null source leaves the array zeroed; the callers below use this to allocate empty arrays
    // that they fill field by field.
    if (from != nullptr) {
        std::memcpy(out, from, sizeof(T) * static_cast<std::size_t>(count));
    }
    return true;
}

// The terminator is copied too, so "ab" takes three bytes. A null name stays null and is not a
// failure.
bool CopyName(char*& out, char const* from)
{
    out = nullptr;
    return from == nullptr || CopyArray(out, from, static_cast<int>(std::strlen(from)) + 1);
}

// One usable picture is enough, and a size without data, or data without a size, does not count.
// Whether the bytes can be decoded is not checked here.
bool ValidTexture(MODEL_TEXTURE const& texture)
{
    return (texture.colorData != nullptr && texture.colorSize > 0) ||
           (texture.alphaData != nullptr && texture.alphaSize > 0);
}

bool CopyTexture(MODEL_TEXTURE* out, MODEL_TEXTURE const& from)
{
    *out = from;
    // Whatever graph the description names is dropped. With -1, LoadModelTexture makes a new graph
    // instead of loading over one that this copy does not own.
    out->graph = -1;
    // The rebuild in ForEachTexture passes over override textures whose flag is 0.
    out->inUse = 1;
    bool const copied = CopyArray(reinterpret_cast<char*&>(out->colorData), static_cast<char const*>(from.colorData),
                                  from.colorData != nullptr ? from.colorSize : 0) &&
                        CopyArray(reinterpret_cast<char*&>(out->alphaData), static_cast<char const*>(from.alphaData),
                                  from.alphaData != nullptr ? from.alphaSize : 0) &&
                        CopyName(out->colorName, from.colorName) && CopyName(out->alphaName, from.alphaName);
    // Loading needs the copied picture data, so it comes last. The result reports the copying
    // only: if the pictures do not load, the texture keeps graph -1 and the call still returns
    // true.
    if (copied) {
        LoadModelTextureNow(out);
    }
    return copied;
}

bool ValidList(MODEL_BASE_DESC const& desc, MODEL_TRIANGLE_LIST const& list)
{
    // Indices are 16-bit and relative to the list's first vertex.
    if (list.mesh < 0 || list.mesh >= desc.meshCount || list.vertexKind < 0 ||
        list.vertexKind >= MODEL_VERTEX_KIND_COUNT || list.vertexCount < 0 || list.vertexCount > 0x10000 ||
        (list.vertexCount > 0 && list.vertices == nullptr)) {
        return false;
    }
    // With four vertices the indices 0 to 3 pass and 4 is refused. A list with no vertices can
    // hold no indices, since even 0 is out of range then.
    for (int run = 0; run < 2; ++run) {
        if (list.indexCounts[run] != 0 && list.indices[run] == nullptr) {
            return false;
        }
        for (int index = 0; index < list.indexCounts[run]; ++index) {
            if (list.indices[run][index] >= list.vertexCount) {
                return false;
            }
        }
    }
    return true;
}

// Everything is checked before a handle or any memory is taken, so a bad description leaves
// nothing to undo. An array may be null as long as its count is 0.
bool ValidDesc(MODEL_BASE_DESC const* desc)
{
    if (desc == nullptr || desc->meshCount < 0 || desc->listCount < 0 || desc->textureCount < 0 ||
        desc->rigidBodyCount < 0 || desc->jointCount < 0 || desc->frameCount < 0 || desc->extraBlockCount < 0 ||
        (desc->meshCount > 0 && desc->meshes == nullptr) ||
        (desc->listCount > 0 && desc->lists == nullptr) || (desc->textureCount > 0 && desc->textures == nullptr)) {
        return false;
    }
    // The counts and pointers were checked above, which is what lets these loops index the arrays.
    for (int index = 0; index < desc->meshCount; ++index) {
        if (desc->meshes[index].texcoordSets < 0 || desc->meshes[index].texcoordSets > MODEL_TEXCOORD_SET_MAX) {
            return false;
        }
    }
    for (int index = 0; index < desc->listCount; ++index) {
        if (!ValidList(*desc, desc->lists[index])) {
            return false;
        }
    }
    for (int index = 0; index < desc->textureCount; ++index) {
        if (!ValidTexture(desc->textures[index])) {
            return false;
        }
    }
    return true;
}

// Bytes of a frame's block.
constexpr int FRAME_BLOCK_BYTES = 16;

// Builds both kinds of frame block. With three frames the shared block has 16 * 4 = 64 bytes,
// frame 1 points at offset 16, and frames 0 and 2 get 16 bytes of their own. The spare slot means
// that a base without frames has a shared block too.
bool FillFrames(MODEL_BASE_RECORD* base, MODEL_BASE_DESC const* desc)
{
    char* block = nullptr;
    if (!CopyArray(block, static_cast<char const*>(nullptr), FRAME_BLOCK_BYTES * (desc->frameCount + 1))) {
        return false;
    }
    // Each allocation goes onto the record as soon as it is made, so that deleting the handle
    // after a later failure can still reach it.
    base->block = block;
    if (!CopyArray(base->frames, static_cast<MODEL_FRAME const*>(nullptr), desc->frameCount)) {
        return false;
    }
    // The count follows the array, so the record never claims frames it has no memory for.
    base->frameCount = desc->frameCount;
    for (int index = 0; index < desc->frameCount; ++index) {
        MODEL_FRAME& frame = base->frames[index];
        if (index % 2 != 0) {
            frame.block = block + FRAME_BLOCK_BYTES * index;
            continue;
        }
        char* own = nullptr;
        if (!CopyArray(own, static_cast<char const*>(nullptr), FRAME_BLOCK_BYTES)) {
            return false;
        }
        frame.block = own;
        // Odd frames keep the 0 from the zeroed array. The flag is what tells a separate
        // allocation from a pointer into the shared block, which must not be freed by itself.
        frame.blockOwned = 1;
    }
    // The sizes grow by 8, so three blocks have 8, 16 and 24 bytes.
    for (int index = 0; index < desc->extraBlockCount; ++index) {
        if (AddModelListBlock(&base->extraBlocks, 8 * (index + 1)) == nullptr) {
            return false;
        }
    }
    return true;
}

bool FillBase(MODEL_BASE_RECORD* base, MODEL_BASE_DESC const* desc)
{
    base->rigidBodyCount = desc->rigidBodyCount;
    base->jointCount = desc->jointCount;
    if (!FillFrames(base, desc)) {
        return false;
    }
    if (!CopyArray(base->meshes, desc->meshes, desc->meshCount)) {
        return false;
    }
    base->meshCount = desc->meshCount;
    // The lists start zeroed and take over just the fields set below; anything else in the
    // description's list is not carried across.
    if (!CopyArray(base->lists, static_cast<MODEL_TRIANGLE_LIST const*>(nullptr), desc->listCount)) {
        return false;
    }
    base->listCount = desc->listCount;
    for (int index = 0; index < desc->listCount; ++index) {
        MODEL_TRIANGLE_LIST const& from = desc->lists[index];
        MODEL_TRIANGLE_LIST& list = base->lists[index];
        list.mesh = from.mesh;
        list.vertexKind = from.vertexKind;
        list.vertexCount = from.vertexCount;
        list.indexCounts[0] = from.indexCounts[0];
        list.indexCounts[1] = from.indexCounts[1];
        if (!CopyArray(list.vertices, from.vertices, from.vertexCount) ||
            !CopyArray(list.indices[0], from.indices[0], from.indexCounts[0]) ||
            !CopyArray(list.indices[1], from.indices[1], from.indexCounts[1])) {
            return false;
        }
    }
    if (!CopyArray(base->textures, static_cast<MODEL_TEXTURE const*>(nullptr), desc->textureCount)) {
        return false;
    }
    base->textureCount = desc->textureCount;
    // Zeroed memory would give graph 0, while "no graph" is -1. All slots are marked before the
    // first copy, so a failure halfway leaves no slot naming a graph it never had.
    for (int index = 0; index < desc->textureCount; ++index) {
        base->textures[index].graph = -1;
    }
    for (int index = 0; index < desc->textureCount; ++index) {
        if (!CopyTexture(&base->textures[index], desc->textures[index])) {
            return false;
        }
    }
    return true;
}

}  // namespace

RESOURCE_HANDLE TestCreateModelBase(MODEL_BASE_DESC const* desc)
{
    if (IsModelSystemStarted() == 0 || !ValidDesc(desc)) {
        return -1;
    }
    RESOURCE_HANDLE const handle = NewHandle(HANDLE_TYPE_MODELBASE, -1);
    auto* base = GetRecordOf<MODEL_BASE_RECORD>(handle, HANDLE_TYPE_MODELBASE);
    if (base == nullptr) {
        return -1;
    }
    // One holder stands for the handle returned here and each instance adds another, so a base
    // with two instances counts 3.
    base->holders = 1;
    if (!FillBase(base, desc)) {
        DeleteHandle(handle);
        return -1;
    }
    return handle;
}

RESOURCE_HANDLE TestCreateModel(RESOURCE_HANDLE baseHandle)
{
    auto* base = GetRecordOf<MODEL_BASE_RECORD>(baseHandle, HANDLE_TYPE_MODELBASE);
    // A base whose own handle was released may still have a record because instances hold it, but
    // it takes no new instances.
    if (IsModelSystemStarted() == 0 || base == nullptr || base->ownHandleReleased != 0) {
        return -1;
    }
    RESOURCE_HANDLE const handle = NewHandle(HANDLE_TYPE_MODEL, -1);
    auto* model = GetRecordOf<MODEL_RECORD>(handle, HANDLE_TYPE_MODEL);
    if (model == nullptr) {
        return -1;
    }
    // Linked first: the release of a half-made instance frees what it got.
    model->base = baseHandle;
    model->baseRecord = base;
    // Appends to the base's instance list. The old last instance must be read before lastInstance
    // moves on; in an empty list the new instance becomes the first as well.
    model->previous = base->lastInstance;
    (base->lastInstance != nullptr ? base->lastInstance->next : base->firstInstance) = model;
    base->lastInstance = model;
    base->instanceCount += 1;
    base->holders += 1;
    char* block = nullptr;
    // The chain stops at the first failed allocation. A base without frames, lists, bodies or
    // joints leaves those arrays null, which still counts as made.
    bool const made =
        CopyArray(block, static_cast<char const*>(nullptr), 64) &&
        CopyArray(model->frames, static_cast<MODEL_FRAME_INSTANCE const*>(nullptr), base->frameCount) &&
        CopyArray(model->listBuffers, static_cast<platform::IDirect3DVertexBuffer9* const*>(nullptr),
                  base->listCount) &&
        CopyArray(model->rigidBodies, static_cast<MODEL_RIGID_BODY const*>(nullptr), base->rigidBodyCount) &&
        CopyArray(model->joints, static_cast<MODEL_JOINT const*>(nullptr), base->jointCount);
    // Stored before the check, so that the deletion below finds the block even when a later array
    // failed.
    model->block = block;
    if (!made) {
        DeleteHandle(handle);
        return -1;
    }
    // An instance that joins after the base's buffers were set up has to get its own now.
    if (base->buffersSetUp != 0) {
        SetupModelInstanceBuffers(handle, 0);
    }
    return handle;
}

int TestFillModelInstanceData(RESOURCE_HANDLE handle, int indexRecords)
{
    auto* model = GetRecordOf<MODEL_RECORD>(handle, HANDLE_TYPE_MODEL);
    // An instance that already has index data is refused, because a second fill would overwrite
    // pointers to live arrays.
    if (model == nullptr || model->baseRecord == nullptr || model->indexData != nullptr || indexRecords < 0) {
        return -1;
    }
    int const frames = model->baseRecord->frameCount;
    // CopyArray needs a typed pointer, so the bytes are made as char and then stored as void*. The
    // slot is written on failure too, and then holds null.
    auto newArray = [](void*& array, int bytes) {
        char* made = nullptr;
        bool const done = CopyArray(made, static_cast<char const*>(nullptr), bytes);
        array = made;
        return done;
    };
    // Whatever is made stays on the record, which frees it when released.
    for (int frame = 0; frame < frames; ++frame) {
        MODEL_FRAME_INSTANCE& instance = model->frames[frame];
        for (void*& array : instance.arrays) {
            if (!newArray(array, 32)) {
                return -1;
            }
        }
        for (int block = 0; block <= frame; ++block) {
            if (AddModelListBlock(&instance.list, 24) == nullptr) {
                return -1;
            }
        }
    }
    for (void*& array : model->arrays) {
        if (!newArray(array, 48)) {
            return -1;
        }
    }
    for (int block = 0; block < 2; ++block) {
        if (AddModelListBlock(&model->list, 40) == nullptr) {
            return -1;
        }
    }
    if (!CopyArray(model->indexData, static_cast<MODEL_INDEX_DATA const*>(nullptr), indexRecords) ||
        !CopyArray(model->indexDataTable, static_cast<void* const*>(nullptr), frames * indexRecords)) {
        return -1;
    }
    model->indexDataCount = indexRecords;
    // The table is ordered by frame, then by record. With three frames and two records, record 1
    // in frame 2 is entry 2 * 2 + 1 = 5 and points 32 bytes into that record's 64-byte block.
    for (int index = 0; index < indexRecords; ++index) {
        void*& data = model->indexData[index].data;
        if (!newArray(data, 16 * (frames + 1))) {
            return -1;
        }
        // Counted only once the record's block exists, so a failure partway leaves the count
        // matching what was made.
        model->indexDataLive += 1;
        for (int frame = 0; frame < frames; ++frame) {
            model->indexDataTable[frame * indexRecords + index] = static_cast<char*>(data) + 16 * frame;
        }
    }
    model->indexDataFlags[0] = 1;
    model->indexDataFlags[1] = 1;
    return 0;
}

int TestAddModelTextureOverride(RESOURCE_HANDLE handle, MODEL_TEXTURE const* texture)
{
    auto* model = GetRecordOf<MODEL_RECORD>(handle, HANDLE_TYPE_MODEL);
    if (model == nullptr || texture == nullptr || !ValidTexture(*texture)) {
        return -1;
    }
    MODEL_TEXTURE* grown = nullptr;
    if (!CopyArray(grown, model->overrides, model->overrideCount + 1)) {
        return -1;
    }
    // Only the old array is freed. The pictures, names and graphs of its textures now belong to
    // the elements in the grown array.
    if (model->overrides != nullptr) {
        OV_FREE(model->overrides);
    }
    model->overrides = grown;
    MODEL_TEXTURE* added = &grown[model->overrideCount];
    model->overrideCount += 1;
    return CopyTexture(added, *texture) ? 0 : -1;
}

}  // namespace ovkit
