// Shader handles, the user shaders of filter passes, and the vertex- and
// index-buffer records. A shader record keeps its byte code so that a device
// reset can make the device shader again.
#include "OvGraphicsShader.h"

#include <cstring>

#include "OvASyncLoad.h"
#include "OvGraphicsDevice.h"
#include "OvGraphicsMarshal.h"
#include "OvGraphicsShaderPack.h"
#include "OvGraphicsShaderConstants.h"
#include "OvGraphicsState.h"
#include "OvLog.h"
#include "OvMemory.h"
#include "OvSystemBase.h"

namespace ovkit {

using namespace platform;

// Turns byte code into shader handles, records which shaders and textures the user has chosen, and
// stores vertices and indices in buffer handles. CreateShaderHandle, its job CreateShaderRequest
// and CreateFilterShader meet in CreateShaderFromMemory, which makes the device shader and fills
// the record. UserShaders holds handles rather than device objects, with 0 for none, so the bind
// functions look the record up again, and ending a shader record clears its slot. Buffers go
// through one shared creator and one shared setter, which keep a system copy beside the device
// buffer.
USER_SHADER_STATE UserShaders{};

namespace {

// CreateShaderHandle and CreateFilterShader ask this before they take a handle.
// CreateShaderFromMemory does not ask it, so a new caller of that function has to do so first.
bool ShadersUsable()
{
    return IsDeviceCreated() != 0 && D3D9.programmableShaders != 0 && IsGraphicsInitialised() != 0;
}

// The smallest byte code: a version token and the end token.
constexpr int MinShaderSize = 8;
// The constant table's count sits at byte 24 and its descriptions start at byte 40.
constexpr int ConstantTableCountAt = 24;
constexpr int ConstantTableStartAt = 40;

// A worker hands the device call to the main thread.
int CreateDeviceShader(int vertex, DWORD const* code, int inWorker, IDirect3DVertexShader9** vertexShader,
                       IDirect3DPixelShader9** pixelShader)
{
    HRESULT const result = vertex != 0 ? CreateVertexShaderMarshalled(code, vertexShader, inWorker)
                                       : CreatePixelShaderMarshalled(code, pixelShader, inWorker);
    return FAILED(result) ? -1 : 0;
}

// Gives the caller's block back through OV_FREE, so code passed with a nonzero freeCode must come
// from the matching allocator. With freeCode 0 the block is left alone.
void FreeCallerCode(void const* code, int freeCode)
{
    if (freeCode != 0 && code != nullptr) {
        OV_FREE(const_cast<void*>(code));
    }
}

// Job body for CreateShaderHandle. The values must be read in the order its pack lambda writes
// them: handle, vertex, code pointer, size, freeCode.
void CreateShaderRequest(ASYNC_LOAD_JOB* job)
{
    int offset = 0;
    int const handle = UnpackJobInt(job->parameters, &offset);
    int const vertex = UnpackJobInt(job->parameters, &offset);
    void const* code = nullptr;
    std::memcpy(&code, UnpackJobBytes(job->parameters, &offset), sizeof code);
    int const size = UnpackJobInt(job->parameters, &offset);
    int const freeCode = UnpackJobInt(job->parameters, &offset);
    int const result = CreateShaderFromMemory(handle, 1, size, vertex, code, freeCode);
    // The pending-load count is given back before a failed handle is deleted, so the delete does
    // not meet a load that is still counted.
    RemoveHandleLoadCount(handle);
    if (result != 0) {
        DeleteHandle(handle);
    }
}

// A new buffer handle with its zeroed system copy, or null.
template <typename RECORD>
RECORD* NewBufferRecord(int type, int count, int unitSize)
{
    // The division keeps count * unitSize inside an int, here and in the callers that multiply
    // again. With a unit of 32 bytes the largest accepted count is 67108863. A device is not
    // required, only initialised graphics.
    if (count <= 0 || unitSize <= 0 || count > 0x7FFFFFFF / unitSize || IsGraphicsInitialised() == 0) {
        return nullptr;
    }
    int const handle = NewHandle(type, -1);
    auto* record = GetRecordOf<RECORD>(handle, type);
    if (record == nullptr) {
        return nullptr;
    }
    record->unitSize = unitSize;
    record->count = count;
    record->system = OV_CALLOC(count * unitSize);
    if (record->system == nullptr) {
        DeleteHandle(handle);
        return nullptr;
    }
    return record;
}

// The data setters of both buffer kinds.
template <typename RECORD, typename BUFFER>
int SetBufferData(RECORD* record, int start, void const* data, int count, char const* lockFailure)
{
    // Written as a subtraction so that start + count cannot overflow. In a record of 100 units,
    // start 90 with count 20 fails because 90 > 80, and start 0 with count 120 fails because 0 >
    // -20. Null data is accepted only with count 0.
    if (record == nullptr || start < 0 || count < 0 || start > record->count - count || (count > 0 && data == nullptr)) {
        return -1;
    }
    std::size_t const offset = static_cast<std::size_t>(start) * static_cast<std::size_t>(record->unitSize);
    std::size_t const bytes = static_cast<std::size_t>(count) * static_cast<std::size_t>(record->unitSize);
    // An empty write must stop here: Direct3D 9 takes a lock size of 0 as the whole buffer.
    if (bytes == 0) {
        return 0;
    }
    // The device buffer is written first. If its lock fails, the function returns before the
    // system copy changes, so the two still agree. A record without a device buffer takes the data
    // in its system copy alone.
    if (record->buffer != nullptr) {
        void* locked = nullptr;
        if (FAILED(BufferLock(record->buffer, static_cast<UINT>(offset), static_cast<UINT>(bytes), &locked, DWORD{0}))) {
            WriteLog(lockFailure);
            return -1;
        }
        std::memcpy(locked, data, bytes);
        BufferUnlock(record->buffer);
    }
    std::memcpy(static_cast<std::uint8_t*>(record->system) + offset, data, bytes);
    return 0;
}

// Called while a shader record ends, so that neither slot goes on naming a handle that is being
// deleted.
int ClearUserShaderOfHandle(int handle)
{
    if (UserShaders.vertexShader == handle) {
        UserShaders.vertexShader = 0;
    }
    if (UserShaders.pixelShader == handle) {
        UserShaders.pixelShader = 0;
    }
    return 0;
}

// The kind is compared by value and the record stores exactly 0 or 1, so callers must pass 0 or 1
// and not just any nonzero number.
SHADER_RECORD* ShaderOfKind(int handle, int vertex)
{
    SHADER_RECORD* record = GetRecordOf<SHADER_RECORD>(handle, HANDLE_TYPE_SHADER);
    return record != nullptr && record->vertex == vertex ? record : nullptr;
}

// A handle of 0 or below switches the user shader off and succeeds. A handle of the wrong kind
// returns -1 and leaves the present choice in place.
int SetUseUserShader(int& slot, int handle, int vertex)
{
    if (handle <= 0) {
        slot = 0;
        return 0;
    }
    if (ShaderOfKind(handle, vertex) == nullptr) {
        return -1;
    }
    slot = handle;
    return 0;
}

}  // namespace

// ---------------------------------------------------------------- shader handles

int CreateShaderHandle(int vertex, void const* code, int size, int freeCode, int async, int inWorker)
{
    if (!ShadersUsable()) {
        return -1;
    }
    int const handle = NewHandle(HANDLE_TYPE_SHADER, -1);
    if (handle == -1) {
        return -1;
    }
    // Only a call from outside a worker is queued; inside a worker the shader is made directly,
    // with its device call marshalled.
    if (async != 0 && inWorker == 0) {
        // The code pointer travels as bytes: the caller keeps the code until the job ran.
        int const pointerBytes = static_cast<int>(sizeof code);
        // Runs twice: with a null block it only adds up the size for NewAsyncJob, then it writes
        // into the job. One lambda for both passes keeps the measured and the written layout the
        // same.
        auto pack = [&](void* block) {
            int offset = 0;
            PackJobInt(block, &offset, handle);
            PackJobInt(block, &offset, vertex);
            PackJobBytes(block, &offset, &code, pointerBytes);
            PackJobInt(block, &offset, size);
            PackJobInt(block, &offset, freeCode);
            return offset;
        };
        ASYNC_LOAD_JOB* job = NewAsyncJob(pack(nullptr));
        if (job == nullptr) {
            DeleteHandle(handle);
            return -1;
        }
        pack(job->parameters);
        job->callback = &CreateShaderRequest;
        if (QueueHandleLoadJob(job, handle) < 0) {
            DeleteHandle(handle);
            return -1;
        }
        // The handle is returned before the shader exists. If the job fails later,
        // CreateShaderRequest deletes the handle.
        return handle;
    }
    if (CreateShaderFromMemory(handle, inWorker, size, vertex, code, freeCode) != 0) {
        DeleteHandle(handle);
        return -1;
    }
    return handle;
}

int CreatePixelShaderHandle(void const* code, int size)
{
    return CreateShaderHandle(0, code, size, 0, QueryAsyncLoadSetting(), 0);
}

// With freeCode set, the caller's block is released on every return, failures included, so the
// caller must not free it again. The record is filled only after the device shader and the copy
// both exist; a failure before that leaves it unchanged.
int CreateShaderFromMemory(int handle, int inWorker, int size, int vertex, void const* code, int freeCode)
{
    SHADER_RECORD* record = GetRecordOf<SHADER_RECORD>(handle, HANDLE_TYPE_SHADER, inWorker == 0);
    // The header is read only from code long enough to hold what is read.
    if (record == nullptr || code == nullptr || size < MinShaderSize || size % 4 != 0) {
        FreeCallerCode(code, freeCode);
        return -1;
    }
    IDirect3DVertexShader9* vertexShader = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
    // Only the pointer that matches the kind is filled. The other stays null, in the record too.
    if (CreateDeviceShader(vertex, static_cast<DWORD const*>(code), inWorker, &vertexShader, &pixelShader) != 0) {
        if (vertex != 0) {
            WriteLog("頂点シェーダーの作成に失敗しました\n");
        }
        ReleaseInterface(vertexShader);
        ReleaseInterface(pixelShader);
        FreeCallerCode(code, freeCode);
        return -1;
    }
    void* copy = OV_CALLOC(size);
    if (copy == nullptr) {
        WriteLog("メモリの確保に失敗しました");
        ReleaseInterface(vertexShader);
        ReleaseInterface(pixelShader);
        FreeCallerCode(code, freeCode);
        return -1;
    }
    std::memcpy(copy, code, static_cast<std::size_t>(size));
    record->vertex = vertex != 0 ? 1 : 0;
    record->code = copy;
    record->codeSize = size;
    record->vertexShader = vertexShader;
    record->pixelShader = pixelShader;
    auto const* bytes = static_cast<std::uint8_t const*>(copy);
    // The second token's low half must read 0xFFFE, and 40 bytes ensure that the count at bytes 24
    // to 27 lies inside the copy. A 36-byte shader therefore gets no constants, whatever its
    // second token is.
    if (bytes[4] == 0xFE && bytes[5] == 0xFF && size >= ConstantTableStartAt) {
        std::uint32_t count = 0;
        std::memcpy(&count, bytes + ConstantTableCountAt, sizeof count);
        record->constantCount = static_cast<int>(count);
        // Points into the record's own copy, not the caller's block, which may be freed below. It
        // is valid only as long as record->code.
        record->constantDescriptions = bytes + ConstantTableStartAt;
    } else {
        record->constantCount = 0;
        record->constantDescriptions = nullptr;
    }
    FreeCallerCode(code, freeCode);
    return 0;
}

int CreateFilterShader(char const* name, int vertex)
{
    if (ShaderPacks.expanded == 0) {
        return -1;
    }
    std::uint32_t position = 0;
    std::uint32_t size = 0;
    if (GetArchiveFileRange(&ShaderPacks.filterShaderArchive, name, &position, &size) != 0) {
        return -1;
    }
    if (!ShadersUsable()) {
        return -1;
    }
    // The code is used in place inside the archive image, at an offset from its start. That is why
    // freeCode is 0 below: the block belongs to the archive.
    void const* code = ShaderPacks.filterShaderArchive.image + position;
    int const handle = NewHandle(HANDLE_TYPE_SHADER, -1);
    if (handle == -1) {
        return -1;
    }
    if (CreateShaderFromMemory(handle, 0, static_cast<int>(size), vertex, code, 0) != 0) {
        DeleteHandle(handle);
        return -1;
    }
    return handle;
}

int TerminateShaderRecord(HANDLE_HEADER* header)
{
    auto* record = reinterpret_cast<SHADER_RECORD*>(header);
    ClearUserShaderOfHandle(header->handle);
    if (record->code != nullptr) {
        OV_FREE(record->code);
        record->code = nullptr;
    }
    ReleaseInterface(record->vertexShader);
    ReleaseInterface(record->pixelShader);
    return 0;
}

// ---------------------------------------------------------------- user shaders

int SetUserShaderTexture(int index, int graph)
{
    // Here -1 clears the slot, while the slot itself stores 0 for empty. Any other value must be
    // the handle of an existing graph, or the slot keeps its old content.
    if (index < 0 || index >= USER_TEXTURE_COUNT) {
        return -1;
    }
    if (graph == -1) {
        UserShaders.textures[index] = 0;
        return 0;
    }
    if (GetRecordOf<HANDLE_HEADER>(graph, HANDLE_TYPE_GRAPH) == nullptr) {
        return -1;
    }
    UserShaders.textures[index] = graph;
    return 0;
}

int SetUseUserVertexShader(int handle) { return SetUseUserShader(UserShaders.vertexShader, handle, 1); }
int SetUseUserPixelShader(int handle) { return SetUseUserShader(UserShaders.pixelShader, handle, 0); }

int BindUserVertexShader(int handle)
{
    SHADER_RECORD* record = ShaderOfKind(handle, 1);
    if (record == nullptr) {
        return -1;
    }
    if (record->vertexShader != StateCache.vertexShader && StateCache.force == 0) {
        DeviceSetVertexShader(record->vertexShader);
        // The cache follows the device call, so binding the same shader again makes no second
        // call.
        StateCache.vertexShader = record->vertexShader;
        StateCache.drawStateChanged = 1;
    }
    return 0;
}

int BindUserPixelShader(int handle)
{
    SHADER_RECORD* record = ShaderOfKind(handle, 0);
    if (record == nullptr) {
        return -1;
    }
    if (record->pixelShader != StateCache.pixelShader && StateCache.force == 0) {
        DeviceSetPixelShader(record->pixelShader);
        StateCache.pixelShader = record->pixelShader;
        StateCache.drawStateChanged = 1;
    }
    // Cleared even when the shader was already in the cache and no device call was made.
    StateCache.pixelShaderFromStageSetup = 0;
    return 0;
}

int SaveUserShaderState(USER_SHADER_SNAPSHOT* snapshot, int count)
{
    // Clamped to the table size: -3 becomes 0, and a count that is too large becomes
    // USER_TEXTURE_COUNT. The snapshot stores the clamped count, so a restore touches only slots
    // that were saved.
    count = count < 0 ? 0 : count > USER_TEXTURE_COUNT ? USER_TEXTURE_COUNT : count;
    snapshot->vertexShader = UserShaders.vertexShader;
    snapshot->pixelShader = UserShaders.pixelShader;
    SetShaderConstantUseState(&ShaderConstants, 3);
    std::memcpy(snapshot->textures, UserShaders.textures, sizeof(int) * static_cast<std::size_t>(count));
    snapshot->count = count;
    return 0;
}

// Goes through the setters, so each handle is checked again. One that no longer yields a fitting
// record is refused, and its slot stays as it is.
int RestoreUserShaderState(USER_SHADER_SNAPSHOT const* snapshot)
{
    int const count = snapshot->count < USER_TEXTURE_COUNT ? snapshot->count : USER_TEXTURE_COUNT;
    for (int i = 0; i < count; ++i) {
        // An empty slot is saved as 0 but cleared with -1, so 0 is translated here.
        SetUserShaderTexture(i, snapshot->textures[i] != 0 ? snapshot->textures[i] : -1);
    }
    SetUseUserVertexShader(snapshot->vertexShader);
    SetUseUserPixelShader(snapshot->pixelShader);
    return 0;
}

// ---------------------------------------------------------------- buffers

int CreateVertexBufferHandle(int count, DWORD format, int unitSize)
{
    auto* record = NewBufferRecord<VERTEX_BUFFER_RECORD>(HANDLE_TYPE_VERTEXBUFFER, count, unitSize);
    if (record == nullptr) {
        return -1;
    }
    record->format = format;
    // A failed device buffer does not fail the handle: the record goes on with its system copy
    // alone. The device buffer is write-only and in the default pool, which a device reset does
    // not preserve, so the system copy is the one that can be read and that lasts.
    if (IsDeviceCreated() != 0 &&
        FAILED(DeviceCreateVertexBuffer(static_cast<UINT>(count * unitSize), D3DUSAGE_WRITEONLY, format,
                                        D3DPOOL_DEFAULT, &record->buffer, static_cast<HANDLE*>(nullptr)))) {
        record->buffer = nullptr;
    }
    return record->header.handle;
}

int CreateIndexBufferHandle(int count, int type)
{
    // Type 1 means 32-bit indices and any other value 16-bit ones. Six indices take 24 bytes with
    // type 1 and 12 bytes with type 0. The same test picks the device format below, and the two
    // must agree.
    int const unitSize = type == 1 ? 4 : 2;
    auto* record = NewBufferRecord<INDEX_BUFFER_RECORD>(HANDLE_TYPE_INDEXBUFFER, count, unitSize);
    if (record == nullptr) {
        return -1;
    }
    record->type = type;
    if (IsDeviceCreated() != 0 &&
        FAILED(DeviceCreateIndexBuffer(static_cast<UINT>(count * unitSize), D3DUSAGE_WRITEONLY,
                                       type == 1 ? D3DFMT_INDEX32 : D3DFMT_INDEX16, D3DPOOL_DEFAULT, &record->buffer,
                                       static_cast<HANDLE*>(nullptr)))) {
        record->buffer = nullptr;
    }
    return record->header.handle;
}

int SetVertexBufferData(int start, void const* vertices, int count, int handle)
{
    return SetBufferData<VERTEX_BUFFER_RECORD, IDirect3DVertexBuffer9>(
        GetRecordOf<VERTEX_BUFFER_RECORD>(handle, HANDLE_TYPE_VERTEXBUFFER), start, vertices, count,
        "頂点バッファのロックに失敗しました\n");
}

int SetIndexBufferData(int start, void const* indices, int count, int handle)
{
    return SetBufferData<INDEX_BUFFER_RECORD, IDirect3DIndexBuffer9>(
        GetRecordOf<INDEX_BUFFER_RECORD>(handle, HANDLE_TYPE_INDEXBUFFER), start, indices, count,
        "インデックスバッファのロックに失敗しました\n");
}

// Releases only the device buffer; the handle and the system copy stay. The two record types are
// separate, so the handle's type has to choose the cast.
int ReleaseDeviceBufferCallback(HANDLE_HEADER* header)
{
    if (HandleTypeOf(header->handle) == HANDLE_TYPE_VERTEXBUFFER) {
        ReleaseInterface(reinterpret_cast<VERTEX_BUFFER_RECORD*>(header)->buffer);
    } else {
        ReleaseInterface(reinterpret_cast<INDEX_BUFFER_RECORD*>(header)->buffer);
    }
    return 0;
}

int TerminateBufferRecord(HANDLE_HEADER* header)
{
    ReleaseDeviceBufferCallback(header);
    // A reference to the record's own pointer, so that setting it to null below changes the record
    // and not a local copy.
    void*& system = HandleTypeOf(header->handle) == HANDLE_TYPE_VERTEXBUFFER
                        ? reinterpret_cast<VERTEX_BUFFER_RECORD*>(header)->system
                        : reinterpret_cast<INDEX_BUFFER_RECORD*>(header)->system;
    if (system != nullptr) {
        OV_FREE(system);
        system = nullptr;
    }
    return 0;
}

}  // namespace ovkit
