// Shader handles from memory and by name, the user shaders and textures, and
// the vertex- and index-buffer handles with their data setters.
#include <cstring>
#include <string>
#include <vector>

#include "GraphicsEngineFixture.h"
#include "OvGraphicsShader.h"
#include "OvGraphicsShaderConstants.h"
#include "OvHandle.h"

using namespace ovkit;
using namespace platform;

namespace {

class ShaderHandles : public vun2test::GraphicsEngine {
protected:
    void StartProgrammable()
    {
        packs_.Install({"filter_mono.pso"});
        Start(Recording());
        ASSERT_EQ(IsDeviceCreated(), 1);
        // The handles need the programmable path, which needs the fixed shaders.
        D3D9.programmableShaders = 1;
    }
};

// A pixel shader whose code carries a constant table: a comment right after
// the version token, the count at byte 24 and the descriptions from byte 40.
std::vector<DWORD> ShaderWithConstantTable()
{
    std::vector<DWORD> code = {D3DPS_VERSION(2, 0), D3DSIO_COMMENT | (10u << 16), 0x42415443, 28, 0, 0x200, 3, 0, 0,
                               0,  0,  0, D3DSIO_END};
    return code;
}

}  // namespace

TEST_F(ShaderHandles, MadeFromMemoryAndByName)
{
    StartProgrammable();
    std::vector<DWORD> const pixel = vun2test::MinimalShader(false);
    int const handle = CreatePixelShaderHandle(pixel.data(), 8);
    ASSERT_NE(handle, -1);
    auto* record = GetRecordOf<SHADER_RECORD>(handle, HANDLE_TYPE_SHADER);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->vertex, 0);
    EXPECT_NE(record->pixelShader, nullptr);
    EXPECT_NE(record->code, pixel.data());  // a copy of its own
    EXPECT_EQ(record->constantCount, 0);

    std::vector<DWORD> const table = ShaderWithConstantTable();
    int const withTable = CreatePixelShaderHandle(table.data(), static_cast<int>(table.size() * 4));
    ASSERT_NE(withTable, -1);
    auto* tableRecord = GetRecordOf<SHADER_RECORD>(withTable, HANDLE_TYPE_SHADER);
    EXPECT_EQ(tableRecord->constantCount, 3);
    EXPECT_EQ(tableRecord->constantDescriptions, static_cast<std::uint8_t const*>(tableRecord->code) + 40);

    // Code too short to hold a header, or not in whole tokens, is refused before it is read.
    for (int size : {0, 4, 6, -8}) {
        EXPECT_EQ(CreatePixelShaderHandle(pixel.data(), size), -1) << size;
    }
    EXPECT_EQ(CreatePixelShaderHandle(nullptr, 8), -1);
    // The caller's code is freed when asked, on success and on failure.
    void* owned = OV_ALLOC(8);
    std::memcpy(owned, pixel.data(), 8);
    int const freed = CreateShaderHandle(0, owned, 8, 1, 0, 0);
    EXPECT_NE(freed, -1);
    void* refused = OV_ALLOC(8);
    std::memset(refused, 0, 8);
    EXPECT_EQ(CreateShaderHandle(0, refused, 8, 1, 0, 0), -1);

    // By name from the filter-shader archive; each call a new handle.
    int const byName = CreateFilterShader("filter_mono.pso", 0);
    EXPECT_NE(byName, -1);
    EXPECT_NE(CreateFilterShader("filter_mono.pso", 0), byName);
    EXPECT_EQ(CreateFilterShader("filter_none.pso", 0), -1);

    // A vertex shader refused by the device is logged.
    EXPECT_EQ(CreateShaderHandle(1, pixel.data(), 8, 0, 0, 0), -1);
    EXPECT_TRUE(Logged("頂点シェーダーの作成に失敗しました"));

    // Without the programmable path there are no shader handles.
    D3D9.programmableShaders = 0;
    EXPECT_EQ(CreatePixelShaderHandle(pixel.data(), 8), -1);
}

TEST_F(ShaderHandles, UserShadersAndTextures)
{
    StartProgrammable();
    std::vector<DWORD> const pixel = vun2test::MinimalShader(false);
    std::vector<DWORD> const vertex = vun2test::MinimalShader(true);
    int const ps = CreatePixelShaderHandle(pixel.data(), 8);
    int const vs = CreateShaderHandle(1, vertex.data(), 8, 0, 0, 0);
    ASSERT_NE(ps, -1);
    ASSERT_NE(vs, -1);

    EXPECT_EQ(SetUseUserPixelShader(vs), -1);
    EXPECT_EQ(SetUseUserVertexShader(ps), -1);
    EXPECT_EQ(SetUseUserPixelShader(ps), 0);
    EXPECT_EQ(SetUseUserVertexShader(vs), 0);
    EXPECT_EQ(UserShaders.pixelShader, ps);
    EXPECT_EQ(SetUseUserVertexShader(0), 0);
    EXPECT_EQ(UserShaders.vertexShader, 0);

    EXPECT_EQ(SetUserShaderTexture(16, 1), -1);
    EXPECT_EQ(SetUserShaderTexture(-1, 1), -1);
    EXPECT_EQ(SetUserShaderTexture(0, ps), -1);  // not a graph
    EXPECT_EQ(SetUserShaderTexture(3, -1), 0);

    // Binding writes the device once; the cache answers the second.
    TestClearDeviceCallLog(D3D9.device);
    EXPECT_EQ(BindUserPixelShader(ps), 0);
    EXPECT_EQ(BindUserPixelShader(ps), 0);
    EXPECT_EQ(BindUserPixelShader(vs), -1);
    EXPECT_EQ(TestDeviceCallLog(D3D9.device), std::vector<std::string>{"SetPixelShader shader"});
    EXPECT_EQ(BindUserVertexShader(vs), 0);

    // Snapshot and restore.
    USER_SHADER_SNAPSHOT snapshot{};
    SetUseUserVertexShader(vs);
    SaveUserShaderState(&snapshot, 4);
    EXPECT_EQ(ShaderConstants.useMask, 3);
    SetUseUserPixelShader(0);
    SetUseUserVertexShader(0);
    RestoreUserShaderState(&snapshot);
    EXPECT_EQ(UserShaders.pixelShader, ps);
    EXPECT_EQ(UserShaders.vertexShader, vs);
    SetShaderConstantUseState(&ShaderConstants, 1);

    // Deleting a shader clears it as a user shader.
    EXPECT_EQ(DeleteHandle(ps), 0);
    EXPECT_EQ(UserShaders.pixelShader, 0);
    EXPECT_EQ(BindUserPixelShader(ps), -1);
}

TEST_F(ShaderHandles, BufferDataSetters)
{
    Start(Recording());
    int const vertices = CreateVertexBufferHandle(10, D3DFVF_XYZ | D3DFVF_DIFFUSE, 16);
    int const indices = CreateIndexBufferHandle(6, 0);
    ASSERT_NE(vertices, -1);
    ASSERT_NE(indices, -1);
    auto* vertexRecord = GetRecordOf<VERTEX_BUFFER_RECORD>(vertices, HANDLE_TYPE_VERTEXBUFFER);
    ASSERT_NE(vertexRecord->buffer, nullptr);

    std::vector<std::uint8_t> data(16 * 10);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<std::uint8_t>(i);
    }
    EXPECT_EQ(SetVertexBufferData(2, data.data(), 8, vertices), 0);
    EXPECT_EQ(std::memcmp(static_cast<std::uint8_t*>(vertexRecord->system) + 32, data.data(), 128), 0);
    void* locked = nullptr;
    ASSERT_EQ(vertexRecord->buffer->Lock(32, 128, &locked, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(std::memcmp(locked, data.data(), 128), 0);
    vertexRecord->buffer->Unlock();

    // Out of range, negative counts and stale handles copy nothing.
    std::vector<std::uint8_t> const before(static_cast<std::uint8_t*>(vertexRecord->system),
                                           static_cast<std::uint8_t*>(vertexRecord->system) + 160);
    std::vector<std::uint8_t> const other(160, 0xEE);
    struct Case {
        int start, count;
    };
    for (Case const c : {Case{3, 8}, Case{-1, 2}, Case{0, -1}, Case{11, 0}, Case{0x7FFFFFFF, 2}}) {
        EXPECT_EQ(SetVertexBufferData(c.start, other.data(), c.count, vertices), -1) << c.start << " " << c.count;
    }
    EXPECT_EQ(SetVertexBufferData(0, other.data(), 1, indices), -1);
    EXPECT_EQ(std::memcmp(vertexRecord->system, before.data(), 160), 0);

    std::uint16_t const sixIndices[6] = {0, 1, 2, 2, 1, 3};
    EXPECT_EQ(SetIndexBufferData(0, sixIndices, 6, indices), 0);
    EXPECT_EQ(SetIndexBufferData(1, sixIndices, 6, indices), -1);
    auto* indexRecord = GetRecordOf<INDEX_BUFFER_RECORD>(indices, HANDLE_TYPE_INDEXBUFFER);
    EXPECT_EQ(indexRecord->unitSize, 2);
    EXPECT_EQ(std::memcmp(indexRecord->system, sixIndices, 12), 0);

    // A buffer that cannot be locked: logged, refused, the system copy untouched.
    TestFailD3D9Step(D3D9Step::LockBuffer, 1);
    EXPECT_EQ(SetIndexBufferData(0, sixIndices, 1, indices), -1);
    EXPECT_TRUE(Logged("インデックスバッファのロックに失敗しました"));

    // The device buffer alone goes away (a reset rebuilds it); deleting frees the copy too.
    ReleaseDeviceBufferCallback(&vertexRecord->header);
    EXPECT_EQ(vertexRecord->buffer, nullptr);
    EXPECT_NE(vertexRecord->system, nullptr);
    EXPECT_EQ(SetVertexBufferData(0, data.data(), 10, vertices), 0);
    EXPECT_EQ(DeleteHandle(vertices), 0);
    EXPECT_EQ(SetVertexBufferData(0, data.data(), 1, vertices), -1);
}
