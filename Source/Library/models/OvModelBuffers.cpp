// A base's triangle lists packed into shared device buffers, one chain of
// buffer pairs per vertex layout, and the instances' own vertex buffers.
#include <cstddef>
#include <cstring>

#include "OvGraphics.h"
#include "OvGraphicsDevice.h"
#include "OvGraphicsMarshal.h"
#include "OvMemory.h"
#include "OvModel.h"
#include "OvSystemBase.h"

namespace ovkit {

using namespace platform;

namespace {

// Packs a base's triangle lists into shared device buffers and gives skinned lists a dynamic
// buffer per instance. SetupBase drives it: AssignRecords hands out places by bucket,
// CreateRecordBuffers makes and locks the buffers, FillList copies vertices and indices in, and a
// last pass unlocks. The instances' buffers follow, as they take stride and FVF from the packed
// record. buffersSetUp keeps a base from being packed again until ReleaseModelBaseRecordBuffers
// clears it. The base's own vertices stay in memory, so the buffers can be dropped and rebuilt.
bool DeviceRunsShaderModel2()
{
    return IsDeviceCreated() != 0 && (D3D9.shaderModel2 != 0 || D3D9.deviceVertexShader20 != 0);
}

// Null for a mesh number outside the base's meshes, -1 included; BucketOf turns that into bucket
// -1, and the list stays unpacked.
MODEL_MESH const* MeshOf(MODEL_BASE_RECORD const* base, MODEL_TRIANGLE_LIST const* list)
{
    return list->mesh >= 0 && list->mesh < base->meshCount ? &base->meshes[list->mesh] : nullptr;
}

int BucketOf(MODEL_BASE_RECORD const* base, MODEL_TRIANGLE_LIST const* list)
{
    MODEL_MESH const* mesh = MeshOf(base, list);
    if (mesh == nullptr || list->vertexKind < 0 || list->vertexKind >= MODEL_VERTEX_KIND_COUNT) {
        return -1;
    }
    // Kind 1 with a normal map and 2 sets gives (1 x 2 + 1) x 9 + 2 = 29. The sets have to stay
    // within 0 to 8, or the result falls into another layout's bucket.
    return ModelBucketOf(list->vertexKind, mesh->normalMap, mesh->texcoordSets);
}

// Adds an empty record at the end of the bucket's chain, where AssignRecords looks for room. The
// later passes rely on the zeroed memory for null buffers and zero counts.
MODEL_BUFFER_RECORD* AppendRecord(MODEL_BASE_RECORD* base, int bucket)
{
    auto* record = static_cast<MODEL_BUFFER_RECORD*>(OV_CALLOC(static_cast<int>(sizeof(MODEL_BUFFER_RECORD))));
    if (record == nullptr) {
        return nullptr;
    }
    record->previous = base->bucketLast[bucket];
    if (record->previous != nullptr) {
        record->previous->next = record;
    } else {
        base->bucketFirst[bucket] = record;
    }
    base->bucketLast[bucket] = record;
    base->bucketCounts[bucket] += 1;
    base->bufferRecordCount += 1;
    return record;
}

// Unlinks, releases and frees a record; the lists in it are taken out.
void DropRecord(MODEL_BASE_RECORD* base, int bucket, MODEL_BUFFER_RECORD* record)
{
    (record->previous != nullptr ? record->previous->next : base->bucketFirst[bucket]) = record->next;
    (record->next != nullptr ? record->next->previous : base->bucketLast[bucket]) = record->previous;
    base->bucketCounts[bucket] -= 1;
    base->bufferRecordCount -= 1;
    ReleaseInterfaceMarshalled(record->vertexBuffer, 0);
    ReleaseInterfaceMarshalled(record->indexBuffer, 0);
    // A record does not know its lists, so all are searched; one left pointing at it would reach
    // freed memory.
    for (int index = 0; index < base->listCount; ++index) {
        MODEL_TRIANGLE_LIST& list = base->lists[index];
        if (list.buffer == record) {
            list.buffer = nullptr;
            list.firstVertex = 0;
            list.firstIndex = 0;
        }
    }
    OV_FREE(record);
}

void DropAllRecords(MODEL_BASE_RECORD* base)
{
    for (int bucket = 0; bucket < MODEL_BUCKET_COUNT; ++bucket) {
        while (base->bucketFirst[bucket] != nullptr) {
            DropRecord(base, bucket, base->bucketFirst[bucket]);
        }
    }
    base->bufferRecordCount = 0;
}

// Gives every list its record, first vertex and first index; false when out of memory.
bool AssignRecords(MODEL_BASE_RECORD* base)
{
    for (int index = 0; index < base->listCount; ++index) {
        MODEL_TRIANGLE_LIST& list = base->lists[index];
        int const bucket = BucketOf(base, &list);
        if (bucket < 0) {
            continue;
        }
        // Only the newest record of the bucket is tried; room left in earlier ones is not used.
        MODEL_BUFFER_RECORD* record = base->bucketLast[bucket];
        if (record == nullptr && (record = AppendRecord(base, bucket)) == nullptr) {
            return false;
        }
        int const indices = list.indexCounts[0] + list.indexCounts[1];
        // A list is never split, and the limits count only once the record holds indices, so an
        // empty record takes a list of whatever size. With 786000 indices packed, a list of 600
        // makes 786600, over the limit of 786431, and opens a new record.
        if (record->indexCount > 0 && (record->indexCount + indices > MODEL_BUFFER_INDEX_LIMIT ||
                                       record->vertexCount + list.vertexCount > MODEL_BUFFER_VERTEX_LIMIT)) {
            if ((record = AppendRecord(base, bucket)) == nullptr) {
                return false;
            }
        }
        list.buffer = record;
        // The totals so far are the list's place: after a list of 100 vertices and 300 indices,
        // the next starts at vertex 100 and index 300.
        list.firstVertex = record->vertexCount;
        list.firstIndex = record->indexCount;
        record->vertexCount += list.vertexCount;
        record->indexCount += indices;
    }
    // A record with no index draws nothing; its lists stay unpacked.
    for (int bucket = 0; bucket < MODEL_BUCKET_COUNT; ++bucket) {
        for (MODEL_BUFFER_RECORD* record = base->bucketFirst[bucket]; record != nullptr;) {
            MODEL_BUFFER_RECORD* next = record->next;
            if (record->indexCount == 0) {
                DropRecord(base, bucket, record);
            }
            record = next;
        }
    }
    return true;
}

// Creates and locks both buffers of a record; -1 when the device refuses one.
int CreateRecordBuffers(MODEL_BUFFER_RECORD* record, int vertexKind, int normalMap, int texcoordSets, int async)
{
    record->stride = ModelVertexLayout(vertexKind, normalMap, texcoordSets, &record->fvf);
    // The declaration layouts are drawn only by the programmable path.
    if (record->fvf == 0 && D3D9.programmableShaders == 0) {
        // Not a failure: the record keeps null buffers, and SetupBase drops it in its unlocking
        // pass, leaving its lists unpacked.
        return 0;
    }
    auto const vertexBytes = static_cast<UINT>(record->vertexCount * record->stride);
    auto const indexBytes = static_cast<UINT>(record->indexCount * 2);
    // The chain stops at the first failure. What was created by then stays in the record, and
    // SetupBase releases it through DropAllRecords.
    if (CreateVertexBufferMarshalled(vertexBytes, D3DUSAGE_WRITEONLY, record->fvf, D3DPOOL_DEFAULT,
                                     &record->vertexBuffer, async) != 0 ||
        record->vertexBuffer == nullptr ||
        FAILED(LockBufferMarshalled(record->vertexBuffer, 0u, vertexBytes, &record->lockedVertices, DWORD{0}, async)) ||
        CreateIndexBufferMarshalled(indexBytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                                    &record->indexBuffer, async) != 0 ||
        record->indexBuffer == nullptr ||
        FAILED(LockBufferMarshalled(record->indexBuffer, 0u, indexBytes, &record->lockedIndices, DWORD{0}, async))) {
        return -1;
    }
    return 0;
}

// Position, [bone weights and indices,] [tangent, binormal,] normal, diffuse,
// specular and each set as (u, v, 1, 1); what the stride has beyond that (the
// rigid layout without normal map) is zero.
void WriteVertex(std::uint8_t* out, int stride, MODEL_VERTEX const& vertex, int vertexKind, int normalMap,
                 int texcoordSets)
{
    std::memset(out, 0, static_cast<std::size_t>(stride));
    auto put = [&out](void const* data, std::size_t bytes) {
        std::memcpy(out, data, bytes);
        out += bytes;
    };
    put(vertex.position, sizeof vertex.position);
    if (int const bones = MODEL_BONES_OF_KIND[vertexKind]; bones > 0) {
        put(vertex.boneWeights, sizeof(float) * static_cast<std::size_t>(bones));
        put(vertex.boneIndices, static_cast<std::size_t>(bones));
    }
    if (normalMap != 0) {
        put(vertex.tangent, sizeof vertex.tangent);
        put(vertex.binormal, sizeof vertex.binormal);
    }
    put(vertex.normal, sizeof vertex.normal);
    put(&vertex.diffuse, sizeof vertex.diffuse);
    put(&vertex.specular, sizeof vertex.specular);
    for (int set = 0; set < texcoordSets; ++set) {
        float const uv[4] = {vertex.uv[set][0], vertex.uv[set][1], 1.0f, 1.0f};
        put(uv, sizeof uv);
    }
}

// Expects a list whose buffer is locked. The mesh needs no null test, because AssignRecords gives
// a buffer only to lists whose mesh was found.
void FillList(MODEL_BASE_RECORD const* base, MODEL_TRIANGLE_LIST const& list)
{
    MODEL_BUFFER_RECORD const* record = list.buffer;
    MODEL_MESH const* mesh = MeshOf(base, &list);
    auto* vertices = static_cast<std::uint8_t*>(record->lockedVertices) +
                     static_cast<std::size_t>(list.firstVertex) * static_cast<std::size_t>(record->stride);
    for (int vertex = 0; vertex < list.vertexCount; ++vertex) {
        WriteVertex(vertices + static_cast<std::size_t>(vertex) * static_cast<std::size_t>(record->stride),
                    record->stride, list.vertices[vertex], list.vertexKind, mesh->normalMap, mesh->texcoordSets);
    }
    // Indices are copied as they are, relative to the list's first vertex. That lets 16-bit
    // indices serve a buffer of more than 65536 vertices; a draw has to add firstVertex.
    auto* indices = static_cast<std::uint16_t*>(record->lockedIndices) + list.firstIndex;
    for (int run = 0; run < 2; ++run) {
        // The runs lie back to back, the second at firstIndex + indexCounts[0]. An empty run is
        // skipped and its pointer not used.
        if (list.indexCounts[run] != 0) {
            std::memcpy(indices, list.indices[run], list.indexCounts[run] * sizeof(std::uint16_t));
            indices += list.indexCounts[run];
        }
    }
}

int SetupBase(MODEL_BASE_RECORD* base, int async)
{
    if (base->buffersSetUp != 0) {
        return 0;
    }
    DropAllRecords(base);
    if (!AssignRecords(base)) {
        DropAllRecords(base);
        return -1;
    }
    for (int bucket = 0; bucket < MODEL_BUCKET_COUNT; ++bucket) {
        // Takes the bucket number apart, the reverse of ModelBucketOf: 29 gives 29 % 9 = 2 sets,
        // 29 / 9 = 3, which is odd and means a normal map, and 29 / 18 = kind 1.
        int const sets = bucket % (MODEL_TEXCOORD_SET_MAX + 1);
        int const normalMap = (bucket / (MODEL_TEXCOORD_SET_MAX + 1)) % 2;
        int const kind = bucket / (2 * (MODEL_TEXCOORD_SET_MAX + 1));
        for (MODEL_BUFFER_RECORD* record = base->bucketFirst[bucket]; record != nullptr; record = record->next) {
            // One refused buffer undoes the whole base. buffersSetUp is still 0, so a later call
            // starts over.
            if (CreateRecordBuffers(record, kind, normalMap, sets, async) != 0) {
                DropAllRecords(base);
                return -1;
            }
        }
    }
    // Filling waits until the buffers of all buckets are locked, since the lists of one record
    // need not be neighbours in the array.
    for (int index = 0; index < base->listCount; ++index) {
        MODEL_TRIANGLE_LIST const& list = base->lists[index];
        if (list.buffer != nullptr && list.buffer->lockedVertices != nullptr && list.buffer->lockedIndices != nullptr) {
            FillList(base, list);
        }
    }
    for (int bucket = 0; bucket < MODEL_BUCKET_COUNT; ++bucket) {
        for (MODEL_BUFFER_RECORD* record = base->bucketFirst[bucket]; record != nullptr;) {
            MODEL_BUFFER_RECORD* next = record->next;
            if (record->vertexBuffer != nullptr && record->indexBuffer != nullptr) {
                UnlockBufferMarshalled(record->vertexBuffer, async);
                UnlockBufferMarshalled(record->indexBuffer, async);
                record->lockedVertices = nullptr;
                record->lockedIndices = nullptr;
            } else {
                DropRecord(base, bucket, record);
            }
            record = next;
        }
    }
    base->buffersSetUp = 1;
    // Comes after the packing, which sets the list.buffer the instances read. Their results are
    // ignored, so a failing instance does not undo the base.
    for (MODEL_RECORD* model = base->firstInstance; model != nullptr; model = model->next) {
        SetupModelInstanceBuffers(model->header.handle, async);
    }
    return 0;
}

}  // namespace

int ModelVertexLayout(int vertexKind, int normalMap, int texcoordSets, std::uint32_t* fvf)
{
    static constexpr std::uint32_t TEXCOORD_FVF[MODEL_TEXCOORD_SET_MAX + 1] = {
        0x0u, 0x20100u, 0xA0200u, 0x2A0300u, 0xAA0400u, 0x2AA0500u, 0xAAA0600u, 0x2AAA0700u, 0xAAAA0800u};
    // Position, normal, diffuse and specular.
    constexpr std::uint32_t FVF_PLAIN = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR;
    int const base = 52 + 16 * texcoordSets;
    // Bytes added to the common part by kind and normal map. Four bones with a normal map and 2
    // sets come to 52 + 32 + 24 = 108, exactly what WriteVertex fills. A plain rigid vertex with
    // one set has 52 + 16 + 12 = 80, of which 48 are filled and the rest stay zero.
    static constexpr int EXTRA[MODEL_VERTEX_KIND_COUNT][2] = {{12, 4}, {0, 24}, {20, 44}};
    *fvf = vertexKind == 0 && normalMap == 0 ? FVF_PLAIN | TEXCOORD_FVF[texcoordSets] : 0u;
    return base + EXTRA[vertexKind][normalMap != 0 ? 1 : 0];
}

int SetupModelBaseVertexBuffers(RESOURCE_HANDLE handle, int setting, int async)
{
    // Tested before the handle, so without such a device even a bad handle gives 0, and the
    // setting is not stored.
    if (!DeviceRunsShaderModel2()) {
        return 0;
    }
    auto* base = GetRecordOf<MODEL_BASE_RECORD>(handle, HANDLE_TYPE_MODELBASE);
    if (base == nullptr) {
        return -1;
    }
    base->setupSetting = setting;
    return SetupBase(base, async);
}

int SetupAllModelVertexBuffers(int async)
{
    HANDLE_TABLE& table = HandleTables[HANDLE_TYPE_MODELBASE];
    if (table.initialised == 0) {
        return -1;
    }
    if (!DeviceRunsShaderModel2()) {
        return 0;
    }
    // Walks the nodes between the table's head and tail. A base that fails does not stop the
    // others, and the result is still 0.
    for (HANDLE_LIST_NODE* node = table.listHead.next; node != &table.listTail; node = node->next) {
        SetupBase(static_cast<MODEL_BASE_RECORD*>(node->record), async);
    }
    return 0;
}

int SetupModelInstanceBuffers(RESOURCE_HANDLE handle, int async)
{
    if (IsModelSystemStarted() == 0) {
        return -1;
    }
    auto* model = GetRecordOf<MODEL_RECORD>(handle, HANDLE_TYPE_MODEL);
    if (model == nullptr) {
        return -1;
    }
    bool const rigid = DeviceRunsShaderModel2();
    bool const skinned = IsDeviceCreated() != 0 && D3D9.programmableShaders != 0;
    MODEL_BASE_RECORD const* base = model->baseRecord;
    for (int index = 0; index < base->listCount; ++index) {
        MODEL_TRIANGLE_LIST const& list = base->lists[index];
        bool const qualifies = list.vertexKind == 0 ? rigid : skinned;
        MODEL_MESH const* mesh = MeshOf(base, &list);
        // Takes only lists that move per instance and are packed in the base. A buffer that exists
        // is kept, so a repeated call adds just what is missing.
        if (!qualifies || mesh == nullptr || mesh->skinned == 0 || list.buffer == nullptr ||
            model->listBuffers[index] != nullptr) {
            continue;
        }
        // Sized for this list alone, so the instance's vertices start at 0 and not at firstVertex.
        auto const bytes = static_cast<UINT>(list.buffer->stride * list.vertexCount);
        if (CreateVertexBufferMarshalled(bytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, list.buffer->fvf,
                                         D3DPOOL_DEFAULT, &model->listBuffers[index], async) != 0) {
            model->listBuffers[index] = nullptr;
            continue;
        }
        model->changed = 1;
    }
    return 0;
}

// Releases the buffers but keeps the array for a later set-up; ReleaseModel frees it. Its length
// is the base's list count, so without a base there is nothing to walk.
int ReleaseModelRecordBuffers(MODEL_RECORD* model)
{
    MODEL_BASE_RECORD const* base = model->baseRecord;
    if (base == nullptr || model->listBuffers == nullptr) {
        return 0;
    }
    for (int index = 0; index < base->listCount; ++index) {
        ReleaseInterfaceMarshalled(model->listBuffers[index], 0);
    }
    return 0;
}

int ReleaseModelBaseRecordBuffers(MODEL_BASE_RECORD* base)
{
    if (base->buffersSetUp == 0) {
        return 0;
    }
    DropAllRecords(base);
    // Clearing the flag is what lets SetupBase pack again. The instances' buffers go as well,
    // since their stride and FVF came from the dropped records.
    base->buffersSetUp = 0;
    for (MODEL_RECORD* model = base->firstInstance; model != nullptr; model = model->next) {
        ReleaseModelRecordBuffers(model);
    }
    return 0;
}

int ReleaseModelVertexBuffers(RESOURCE_HANDLE handle)
{
    auto* model = GetRecordOf<MODEL_RECORD>(handle, HANDLE_TYPE_MODEL, false);
    return model != nullptr ? ReleaseModelRecordBuffers(model) : -1;
}

int ReleaseModelBaseVertexBuffers(RESOURCE_HANDLE handle)
{
    auto* base = GetRecordOf<MODEL_BASE_RECORD>(handle, HANDLE_TYPE_MODELBASE, false);
    return base != nullptr ? ReleaseModelBaseRecordBuffers(base) : -1;
}

int ReleaseAllModelVertexBuffers()
{
    HANDLE_TABLE& bases = HandleTables[HANDLE_TYPE_MODELBASE];
    if (bases.initialised != 0) {
        for (HANDLE_LIST_NODE* node = bases.listHead.next; node != &bases.listTail; node = node->next) {
            ReleaseModelBaseRecordBuffers(static_cast<MODEL_BASE_RECORD*>(node->record));
        }
    }
    // Needed besides the walk over the bases: a base that is not set up returns before it reaches
    // its instances.
    HANDLE_TABLE& models = HandleTables[HANDLE_TYPE_MODEL];
    if (models.initialised != 0) {
        for (HANDLE_LIST_NODE* node = models.listHead.next; node != &models.listTail; node = node->next) {
            ReleaseModelRecordBuffers(static_cast<MODEL_RECORD*>(node->record));
        }
    }
    return 0;
}

}  // namespace ovkit
