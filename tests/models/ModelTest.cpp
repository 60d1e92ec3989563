// Model bases and models on the engine started on the Direct3D stand-in: bases
// built through the test side, their triangle lists packed into shared device
// buffers by layout, buffers and textures brought back after a lost device,
// normal maps and scaled textures, the counted release of a base, the tear-down
// of an instance's Bullet objects, and the refusals of bad input.
#include <btBulletDynamicsCommon.h>

#include <cstring>
#include <vector>

#include "GraphPictures.h"
#include "GraphicsEngineFixture.h"
#include "OvGraphicsCore.h"
#include "OvGraphicsGraph.h"
#include "OvMemory.h"
#include "OvModelTestHooks.h"
#include "OvSystemBase.h"

using namespace ovkit;
using namespace platform;

namespace {

// A triangle list with its own storage.
struct ListData {
    std::vector<MODEL_VERTEX> vertices;
    std::vector<std::uint16_t> runs[2];
    MODEL_TRIANGLE_LIST list{};

    // The two runs hold vertex numbers local to this list, wrapped to the vertex count. Vertex
    // values all follow from the index, so a test can work out what should land in a device buffer
    // without keeping a second copy.
    ListData(int mesh, int kind, int vertexCount, int firstRun, int secondRun) : vertices(vertexCount)
    {
        for (int index = 0; index < vertexCount; ++index) {
            MODEL_VERTEX& v = vertices[index];
            for (int axis = 0; axis < 3; ++axis) {
                // Each component gets its own value: vertex 1 has the position (3, 4, 5). A vertex
                // or axis written to the wrong place therefore shows up in a comparison.
                v.position[axis] = static_cast<float>(index * 3 + axis);
                v.normal[axis] = axis == 2 ? 1.0f : 0.0f;
                v.tangent[axis] = axis == 0 ? 1.0f : 0.0f;
                v.binormal[axis] = axis == 1 ? 1.0f : 0.0f;
            }
            v.diffuse = 0xFF102030u + static_cast<std::uint32_t>(index);
            v.specular = 0x80000000u | static_cast<std::uint32_t>(index);
            for (int set = 0; set < MODEL_TEXCOORD_SET_MAX; ++set) {
                v.uv[set][0] = static_cast<float>(set) + 0.25f;
                v.uv[set][1] = static_cast<float>(index) * 0.5f;
            }
            for (int bone = 0; bone < MODEL_BONES_MAX; ++bone) {
                // Steps of 0.125 are exact in a float, so weights can be compared as raw bytes.
                // The bone indices step by 8 per vertex and wrap in their byte from vertex 24 on,
                // where 0x40 + 24 * 8 reaches 256.
                v.boneWeights[bone] = static_cast<float>(index) + 0.125f * static_cast<float>(bone + 1);
                v.boneIndices[bone] = static_cast<std::uint8_t>(0x40 + index * 8 + bone);
            }
        }
        int const lengths[2] = {firstRun, secondRun};
        for (int run = 0; run < 2; ++run) {
            for (int index = 0; index < lengths[run]; ++index) {
                // The second run starts one vertex later than the first, so the two can be told
                // apart once packed: with 3 vertices they begin 0, 1, 2 and 1, 2, 0. The divisor
                // falls back to 1 because a remainder by zero is undefined.
                runs[run].push_back(static_cast<std::uint16_t>((index + run) % (vertexCount > 0 ? vertexCount : 1)));
            }
        }
        list.mesh = mesh;
        list.vertexKind = kind;
        list.vertexCount = vertexCount;
        // The list points into this object's own vectors. Moving a ListData hands the heap storage
        // over, so the pointers stay good when the vector of lists grows; a copy would still point
        // into the object it was copied from.
        list.vertices = vertices.data();
        for (int run = 0; run < 2; ++run) {
            // The count field has 16 bits, so a run can hold at most 65535 indices. The split test
            // below uses that full length.
            list.indexCounts[run] = static_cast<std::uint16_t>(runs[run].size());
            list.indices[run] = runs[run].empty() ? nullptr : runs[run].data();
        }
    }
};

// Owns the storage that a base description points to. Tests fill the public vectors first and call
// Desc() last.
struct BaseData {
    std::vector<MODEL_MESH> meshes;
    std::vector<ListData> lists;
    std::vector<MODEL_TEXTURE> textures;
    int rigidBodies = 0;
    int joints = 0;

    // The description borrows pointers into this object, so it is good only while the object lives
    // and its vectors are unchanged. A second call refills flat_ and so overwrites what an earlier
    // description refers to.
    MODEL_BASE_DESC Desc()
    {
        std::vector<MODEL_TRIANGLE_LIST>& out = flat_;
        out.clear();
        for (ListData const& data : lists) {
            // The lists are gathered side by side because the description takes one plain array,
            // while each ListData also carries its storage. The copy is made here, so a change to
            // a list's fields counts only if it comes before this call.
            out.push_back(data.list);
        }
        // Fields with no value here, such as frameCount, keep their defaults. A test that needs
        // them sets them on the returned description.
        return MODEL_BASE_DESC{static_cast<int>(meshes.size()), meshes.data(), static_cast<int>(out.size()),
                               out.data(), static_cast<int>(textures.size()), textures.data(), rigidBodies, joints};
    }

private:
    std::vector<MODEL_TRIANGLE_LIST> flat_;
};

// The texture refers to the picture's bytes without copying them, so the caller keeps the vector
// alive while the description is in use. The graph starts at -1, the value the tests treat as no
// graph.
MODEL_TEXTURE TextureOf(std::vector<std::uint8_t> const& picture, int normalMap = 0, float bump = 1.0f)
{
    MODEL_TEXTURE texture{};
    texture.colorData = const_cast<std::uint8_t*>(picture.data());
    texture.colorSize = static_cast<int>(picture.size());
    texture.normalMap = normalMap;
    texture.bumpScale = bump;
    texture.graph = -1;
    return texture;
}

// Gives null once the base is gone, which the release tests use to see the moment a base is really
// freed. The type argument keeps a handle of another kind from being read as a base.
MODEL_BASE_RECORD* BaseRecord(RESOURCE_HANDLE handle)
{
    return GetRecordOf<MODEL_BASE_RECORD>(handle, HANDLE_TYPE_MODELBASE);
}

MODEL_RECORD* ModelRecord(RESOURCE_HANDLE handle) { return GetRecordOf<MODEL_RECORD>(handle, HANDLE_TYPE_MODEL); }

// Serves vertex and index buffers alike, since both Direct3D interfaces have the same Lock and
// Unlock calls.
template <typename BUFFER>
std::vector<std::uint8_t> ReadBuffer(BUFFER* buffer, std::size_t bytes)
{
    void* data = nullptr;
    EXPECT_EQ(buffer->Lock(0, static_cast<UINT>(bytes), &data, D3DLOCK_READONLY), D3D_OK);
    // The bytes are copied out before Unlock, because the locked pointer may not be used after it.
    std::vector<std::uint8_t> out(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + bytes);
    buffer->Unlock();
    return out;
}

// Bytes of every packed record of the base, bucket by bucket.
std::vector<std::uint8_t> PackedBytes(MODEL_BASE_RECORD const* base)
{
    std::vector<std::uint8_t> all;
    for (int bucket = 0; bucket < MODEL_BUCKET_COUNT; ++bucket) {
        // Records of one bucket form a linked list, and a bucket holds more than one when a buffer
        // has reached its limit. The walk follows bucket order and then list order, so two results
        // compare equal only if the packing order is the same too.
        for (MODEL_BUFFER_RECORD* record = base->bucketFirst[bucket]; record != nullptr; record = record->next) {
            auto const vertices = ReadBuffer(record->vertexBuffer, static_cast<std::size_t>(record->vertexCount) *
                                                                       static_cast<std::size_t>(record->stride));
            // Indices are 16 bits wide, hence two bytes each.
            auto const indices = ReadBuffer(record->indexBuffer, static_cast<std::size_t>(record->indexCount) * 2);
            all.insert(all.end(), vertices.begin(), vertices.end());
            all.insert(all.end(), indices.begin(), indices.end());
        }
    }
    return all;
}

// One grey for every pixel gives a height map without slopes, so the normal made from it is known
// in advance.
std::uint32_t Flat128(int, int) { return 0xFF808080u; }

// Fixture for the tests that need a running engine. Its helpers use ASSERT, which leaves only the
// helper itself on failure: the calling test records the failure but goes on.
class Models : public vun2test::GraphicsEngine {
protected:
    void StartProgrammable()
    {
        packs_.Install();
        Start(Small(8192));
        ASSERT_EQ(IsModelSystemStarted(), 1);
    }

    // Plays a whole lost-device cycle: the device reports the loss, the engine gives up its
    // device, the device reports itself well again, and the engine rebuilds. Handles taken before
    // the call are expected to work after it.
    static void LoseAndRestore()
    {
        TestSetDevicesLost(D3DERR_DEVICELOST);
        ASSERT_EQ(TerminateGraphicsDevice(), 0);
        // The state has to go back to D3D_OK before the engine is asked to rebuild, otherwise it
        // would still be facing a lost device.
        TestSetDevicesLost(D3D_OK);
        ASSERT_EQ(ReinitializeGraphicsAfterReset(), 0);
        ASSERT_EQ(IsDeviceCreated(), 1);
    }
};

TEST_F(Models, WithNothingMadePackingReleasingAndRestoringDoNothing)
{
    StartProgrammable();
    // Having no bases counts as success while the system runs. The same call gives -1 when the
    // system is not started, as the last test shows.
    EXPECT_EQ(SetupAllModelVertexBuffers(0), 0);
    EXPECT_EQ(ReleaseAllModelVertexBuffers(), 0);
    EXPECT_EQ(RestoreModelTextures(), 0);
    // The default textures are made only on request by SetupModelDefaultTextures, so until then
    // each index answers -1.
    for (int index = 0; index < MODEL_DEFAULT_TEXTURE_COUNT; ++index) {
        EXPECT_EQ(GetModelDefaultTexture(index), -1);
    }
    LoseAndRestore();
    EXPECT_EQ(HandleTables[HANDLE_TYPE_MODELBASE].count, 0);
}

TEST_F(Models, BuiltInTexturesAndTheGreyRampHoldTheirPicturesAcrossAReset)
{
    StartProgrammable();
    ASSERT_EQ(SetupModelDefaultTextures(), 0);
    // The check is a lambda because it runs three times: after the first set-up, after a device
    // reset, and after one graph has been deleted and made again. It asks for the handles afresh
    // each time, since the last case brings a new one.
    auto check = [] {
        auto const white = vun2test::ReadGraphTexels(GetModelDefaultTexture(0));
        ASSERT_EQ(white.size(), 64u);
        EXPECT_EQ(white[63], 0xFFFFFFFFu);
        auto const black = vun2test::ReadGraphTexels(GetModelDefaultTexture(1));
        ASSERT_EQ(black.size(), 64u);
        // The mask drops the top byte, so only the colour is compared and not the alpha.
        EXPECT_EQ(black[0] & 0xFFFFFFu, 0u);
        auto const bands = vun2test::ReadGraphTexels(GetModelDefaultTexture(2));
        auto const ramp = vun2test::ReadGraphTexels(GetModelDefaultTexture(3));
        ASSERT_EQ(bands.size(), 256u * 8u);
        ASSERT_EQ(ramp.size(), 256u * 8u);
        for (int x : {0, 63, 64, 130, 200, 255}) {
            // The bands are 64 texels wide and step by 0x55, while the ramp rises by one per
            // texel. At x = 130 the band is 130 / 64 = 2, so the grey is 0xAA and the texel
            // 0xAAAAAA; the ramp there holds 0x828282.
            std::uint32_t const grey = (x / 64) * 0x55u;
            EXPECT_EQ(bands[7 * 256 + x] & 0xFFFFFFu, grey * 0x010101u) << x;
            EXPECT_EQ(ramp[3 * 256 + x] & 0xFFFFFFu, static_cast<std::uint32_t>(x) * 0x010101u) << x;
        }
    };
    check();
    LoseAndRestore();
    check();
    // Graphs deleted under them (a screen-mode change) are made again, not loaded into dead handles.
    RESOURCE_HANDLE const old = GetModelDefaultTexture(2);
    ASSERT_EQ(DeleteHandle(old), 0);
    EXPECT_EQ(RestoreModelTextures(), 0);
    // Restoring succeeds but does not bring back a deleted graph, and the lookup answers -1
    // instead of the dead handle. Only the set-up call fills the gap.
    EXPECT_EQ(GetModelDefaultTexture(2), -1);
    ASSERT_EQ(SetupModelDefaultTextures(), 0);
    EXPECT_NE(GetModelDefaultTexture(2), -1);
    check();
}

TEST_F(Models, ListsShareABufferPerLayoutAndAreWrittenVertexByVertex)
{
    StartProgrammable();
    BaseData data;
    // The first value of a mesh turns on normal mapping and the second is its number of
    // texture-coordinate sets. The meshes differ in both, so their lists cannot share a layout.
    data.meshes = {{0, 1}, {1, 2}};
    data.lists.emplace_back(0, 0, 4, 6, 0);
    data.lists.emplace_back(0, 0, 3, 3, 3);
    data.lists.emplace_back(1, 0, 3, 3, 0);
    MODEL_BASE_DESC const desc = data.Desc();
    RESOURCE_HANDLE const handle = TestCreateModelBase(&desc);
    ASSERT_NE(handle, -1);
    ASSERT_EQ(SetupModelBaseVertexBuffers(handle, 7, 0), 0);
    MODEL_BASE_RECORD* base = BaseRecord(handle);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->buffersSetUp, 1);
    // Three lists end in two buffers: the first two have the same mesh and vertex kind and are
    // packed together, the third needs a layout of its own.
    EXPECT_EQ(base->bufferRecordCount, 2);
    MODEL_TRIANGLE_LIST const* lists = base->lists;
    ASSERT_NE(lists[0].buffer, nullptr);
    EXPECT_EQ(lists[0].buffer, lists[1].buffer);
    // The first list takes 4 vertices and 6 indices, so the second starts right behind them at
    // vertex 4 and index 6.
    EXPECT_EQ(lists[1].firstVertex, 4);
    EXPECT_EQ(lists[1].firstIndex, 6);
    EXPECT_NE(lists[2].buffer, lists[0].buffer);
    EXPECT_EQ(base->bucketCounts[ModelBucketOf(0, 0, 1)], 1);
    EXPECT_EQ(base->bucketCounts[ModelBucketOf(0, 1, 2)], 1);

    MODEL_BUFFER_RECORD const* plain = lists[0].buffer;
    // The fields take 32 bytes and the one set 16, so 48 of the 80 bytes carry data. The layout
    // test below checks that the remainder is zero.
    EXPECT_EQ(plain->stride, 52 + 16 + 12);
    EXPECT_EQ(plain->fvf, static_cast<std::uint32_t>(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR) |
                              0x20100u);
    // Here the record is full: 56 bytes of fields, with tangent and binormal among them, and two
    // sets of 16 make 88.
    EXPECT_EQ(lists[2].buffer->stride, 52 + 32 + 4);
    EXPECT_EQ(lists[2].buffer->fvf, 0u);

    // The second list's vertex 1: position, normal, diffuse, specular, (u, v, 1, 1).
    auto const vertices = ReadBuffer(plain->vertexBuffer, 7u * 80u);
    float floats[10];
    // Four vertices of the first list come before, so vertex 1 of the second is vertex 5 of the
    // buffer, at byte 400. The 24 bytes are position and normal: floats[0] is the position's x, 1
    // * 3 + 0, and floats[5] the normal's z.
    std::memcpy(floats, vertices.data() + 5 * 80, 24);
    EXPECT_EQ(floats[0], 3.0f);
    EXPECT_EQ(floats[5], 1.0f);
    std::uint32_t colours[2];
    std::memcpy(colours, vertices.data() + 5 * 80 + 24, 8);
    EXPECT_EQ(colours[0], 0xFF102031u);
    EXPECT_EQ(colours[1], 0x80000001u);
    // The first texture-coordinate set begins at byte 32, after 24 bytes of position and normal
    // and 8 of colours.
    std::memcpy(floats, vertices.data() + 5 * 80 + 32, 16);
    EXPECT_EQ(floats[0], 0.25f);
    EXPECT_EQ(floats[1], 0.5f);
    EXPECT_EQ(floats[2], 1.0f);
    EXPECT_EQ(floats[3], 1.0f);
    // Both runs of the second list follow each other, unchanged.
    auto const indices = ReadBuffer(plain->indexBuffer, 12u * 2u);
    std::uint16_t words[6];
    // The six indices of the first list are skipped. Those of the second stay relative to its own
    // first vertex, so they read 0, 1, 2 and not 4, 5, 6; whoever draws the list has to add
    // firstVertex.
    std::memcpy(words, indices.data() + 6 * 2, 12);
    EXPECT_EQ(std::vector<std::uint16_t>(words, words + 6), (std::vector<std::uint16_t>{0, 1, 2, 1, 2, 0}));

    // The normal-mapped layout puts the tangent and binormal before the normal.
    auto const mapped = ReadBuffer(lists[2].buffer->vertexBuffer, 88u);
    // Past the 12 bytes of position come three vectors of three floats. Each has its 1 on a
    // different axis, so a swapped pair would fail the checks.
    std::memcpy(floats, mapped.data() + 12, 36);
    EXPECT_EQ(floats[0], 1.0f);  // tangent x
    EXPECT_EQ(floats[4], 1.0f);  // binormal y
    EXPECT_EQ(floats[8], 1.0f);  // normal z

    ASSERT_EQ(ReleaseModelBaseVertexBuffers(handle), 0);
    // Releasing the buffers leaves the base itself in place, so its record can still be read. The
    // lists must drop their pointers as well, since the buffer records they named are gone.
    EXPECT_EQ(base->buffersSetUp, 0);
    EXPECT_EQ(base->bufferRecordCount, 0);
    EXPECT_EQ(base->lists[0].buffer, nullptr);
}

// Every device layout, byte for byte: the fields in their order, then the
// texture-coordinate sets as (u, v, 1, 1), then zeros to the stride.
enum class Field { Position, Weights4, Indices4, Weights8, Indices8, Tangent, Binormal, Normal, Diffuse, Specular };

struct LayoutCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    char const* what;
    int kind;
    int normalMap;
    int sets;
    int stride;
    // Zero in every case but the plain rigid ones: layouts with bones or a normal map carry no FVF
    // code.
    std::uint32_t fvf;
    std::vector<Field> fields;
};

constexpr std::uint32_t FVF_PLAIN = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR;

// Builds the expected bytes straight from the source vertex, apart from the engine's own packing
// code, so the two can check each other.
void AppendField(std::vector<std::uint8_t>* out, MODEL_VERTEX const& v, Field field)
{
    auto put = [out](void const* data, std::size_t bytes) {
        auto const* from = static_cast<std::uint8_t const*>(data);
        out->insert(out->end(), from, from + bytes);
    };
    switch (field) {
    case Field::Position: put(v.position, 12); break;
    // The four-bone and eight-bone fields read the same arrays and differ only in length, so a
    // four-bone layout keeps the first four weights and indices.
    case Field::Weights4: put(v.boneWeights, 16); break;
    case Field::Indices4: put(v.boneIndices, 4); break;
    case Field::Weights8: put(v.boneWeights, 32); break;
    case Field::Indices8: put(v.boneIndices, 8); break;
    case Field::Tangent: put(v.tangent, 12); break;
    case Field::Binormal: put(v.binormal, 12); break;
    case Field::Normal: put(v.normal, 12); break;
    case Field::Diffuse: put(&v.diffuse, 4); break;
    case Field::Specular: put(&v.specular, 4); break;
    }
}

class ModelsLayout : public Models, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(ModelsLayout, EveryVertexIsWrittenFieldByFieldToTheStride)
{
    LayoutCase const& c = GetParam();
    StartProgrammable();
    BaseData data;
    data.meshes = {{c.normalMap, c.sets}};
    data.lists.emplace_back(0, c.kind, 3, 3, 0);
    // A second list of the same kind with another vertex count shows that the stride also holds
    // across the border between lists. With only 2 vertices its runs wrap to 0, 1, 0 and 1, 0, 1.
    data.lists.emplace_back(0, c.kind, 2, 3, 3);
    MODEL_BASE_DESC const desc = data.Desc();
    RESOURCE_HANDLE const handle = TestCreateModelBase(&desc);
    ASSERT_NE(handle, -1);
    ASSERT_EQ(SetupModelBaseVertexBuffers(handle, 0, 0), 0);
    MODEL_BASE_RECORD const* base = BaseRecord(handle);
    ASSERT_EQ(base->bufferRecordCount, 1);
    MODEL_BUFFER_RECORD const* record = base->lists[0].buffer;
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(base->bucketFirst[ModelBucketOf(c.kind, c.normalMap, c.sets)], record);
    EXPECT_EQ(record->stride, c.stride);
    EXPECT_EQ(record->fvf, c.fvf);

    std::vector<std::uint8_t> wanted;
    for (ListData const& list : data.lists) {
        for (MODEL_VERTEX const& v : list.vertices) {
            std::size_t const start = wanted.size();
            for (Field field : c.fields) {
                AppendField(&wanted, v, field);
            }
            for (int set = 0; set < c.sets; ++set) {
                float const uv[4] = {v.uv[set][0], v.uv[set][1], 1.0f, 1.0f};
                auto const* bytes = reinterpret_cast<std::uint8_t const*>(uv);
                wanted.insert(wanted.end(), bytes, bytes + sizeof uv);
            }
            // This has to come before the resize, which would otherwise cut an oversized record
            // down to the stride and hide the mistake.
            ASSERT_LE(wanted.size() - start, static_cast<std::size_t>(c.stride));
            // Fills the record with zeros up to the stride. In the rigid case with three sets, 32
            // bytes of fields and 48 of coordinates make 80, and 32 zeros bring it to 112.
            wanted.resize(start + static_cast<std::size_t>(c.stride), 0);
        }
    }
    EXPECT_EQ(ReadBuffer(record->vertexBuffer, wanted.size()), wanted);
    auto const indices = ReadBuffer(record->indexBuffer, 9u * 2u);
    std::uint16_t words[9];
    std::memcpy(words, indices.data(), sizeof words);
    EXPECT_EQ(std::vector<std::uint16_t>(words, words + 9), (std::vector<std::uint16_t>{0, 1, 2, 0, 1, 0, 1, 0, 1}));
}

using enum Field;
// Only the two plain rigid cases end in padding; in the others the fields and sets add up to the
// stride exactly. The largest has 96 bytes of fields and 8 * 16 of coordinates, which makes 224.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ModelsLayout,
    ::testing::Values(
        LayoutCase{"rigid_no_sets", 0, 0, 0, 64, FVF_PLAIN, {Position, Normal, Diffuse, Specular}},
        LayoutCase{"rigid_three_sets", 0, 0, 3, 112, FVF_PLAIN | 0x2A0300u, {Position, Normal, Diffuse, Specular}},
        LayoutCase{"rigid_normal_map", 0, 1, 1, 72, 0, {Position, Tangent, Binormal, Normal, Diffuse, Specular}},
        LayoutCase{"four_bones_no_sets", 1, 0, 0, 52, 0, {Position, Weights4, Indices4, Normal, Diffuse, Specular}},
        LayoutCase{"four_bones_two_sets", 1, 0, 2, 84, 0, {Position, Weights4, Indices4, Normal, Diffuse, Specular}},
        LayoutCase{"four_bones_normal_map",
                   1,
                   1,
                   1,
                   92,
                   0,
                   {Position, Weights4, Indices4, Tangent, Binormal, Normal, Diffuse, Specular}},
        LayoutCase{"eight_bones_one_set", 2, 0, 1, 88, 0, {Position, Weights8, Indices8, Normal, Diffuse, Specular}},
        LayoutCase{"eight_bones_normal_map_eight_sets",
                   2,
                   1,
                   8,
                   224,
                   0,
                   {Position, Weights8, Indices8, Tangent, Binormal, Normal, Diffuse, Specular}}),
    [](auto const& info) { return std::string(info.param.what); });

TEST_F(Models, WithoutTheProgrammablePathOnlyTheFixedLayoutIsPacked)
{
    // Vertex shaders 2.0 pack; pixel shaders 1.1 keep the programmable path off.
    Direct3D9TestProfile profile = Small(8192);
    profile.pixelShaderVersion = D3DPS_VERSION(1, 1);
    Start(profile);
    ASSERT_EQ(D3D9.programmableShaders, 0);
    BaseData data;
    // The third value marks both meshes as skinned, so every packed list would also get a buffer
    // in the instance.
    data.meshes = {{0, 1, 1}, {1, 1, 1}};
    // Only this list has neither a normal map nor bones. The next sits on the normal-mapped mesh,
    // and the last two use the four-bone and eight-bone kinds.
    data.lists.emplace_back(0, 0, 3, 3, 0);
    data.lists.emplace_back(1, 0, 3, 3, 0);
    data.lists.emplace_back(0, 1, 3, 3, 0);
    data.lists.emplace_back(0, 2, 3, 3, 0);
    MODEL_BASE_DESC const desc = data.Desc();
    RESOURCE_HANDLE const handle = TestCreateModelBase(&desc);
    ASSERT_NE(handle, -1);
    RESOURCE_HANDLE const model = TestCreateModel(handle);
    ASSERT_NE(model, -1);
    int const live = TestLiveDirect3DObjects();
    // Skipping lists that cannot be packed is no failure: the call returns 0 and leaves their
    // buffer pointers null. It also makes the buffers of the instance that already exists.
    ASSERT_EQ(SetupModelBaseVertexBuffers(handle, 0, 0), 0);
    MODEL_BASE_RECORD const* base = BaseRecord(handle);
    EXPECT_EQ(base->bufferRecordCount, 1);
    ASSERT_NE(base->lists[0].buffer, nullptr);
    EXPECT_EQ(base->lists[0].buffer->fvf, FVF_PLAIN | 0x20100u);
    MODEL_RECORD const* instance = ModelRecord(model);
    EXPECT_NE(instance->listBuffers[0], nullptr);
    for (int index = 1; index < 4; ++index) {
        EXPECT_EQ(base->lists[index].buffer, nullptr) << index;
        EXPECT_EQ(instance->listBuffers[index], nullptr) << index;
    }
    // Two shared buffers and the instance's own.
    EXPECT_EQ(TestLiveDirect3DObjects(), live + 3);
}

// Lists that would push a buffer past its limit start a new buffer in the same bucket.
struct SplitCase {
    char const* what;
    int lists;
    int vertices;
    int firstRun;
    int secondRun;
    // Index of the first list that no longer fits in the first buffer. The lists in one case are
    // all the same size, so this is also the number that fit.
    int firstListOfSecondBuffer;
};

class ModelsSplit : public Models, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(ModelsSplit, AFullBufferStartsAnotherInTheSameBucket)
{
    SplitCase const& c = GetParam();
    StartProgrammable();
    BaseData data;
    data.meshes = {{0, 0}};
    for (int index = 0; index < c.lists; ++index) {
        data.lists.emplace_back(0, 0, c.vertices, c.firstRun, c.secondRun);
    }
    MODEL_BASE_DESC const desc = data.Desc();
    RESOURCE_HANDLE const handle = TestCreateModelBase(&desc);
    ASSERT_NE(handle, -1);
    ASSERT_EQ(SetupModelBaseVertexBuffers(handle, 0, 0), 0);
    MODEL_BASE_RECORD const* base = BaseRecord(handle);
    // Both buffers hang in one bucket, because the layout is the same and only the room ran out.
    EXPECT_EQ(base->bucketCounts[ModelBucketOf(0, 0, 0)], 2);
    MODEL_TRIANGLE_LIST const* lists = base->lists;
    int const split = c.firstListOfSecondBuffer;
    EXPECT_EQ(lists[split - 1].buffer, lists[0].buffer);
    EXPECT_NE(lists[split].buffer, lists[0].buffer);
    // Offsets count from the start of the list's own buffer, so they begin again at zero in the
    // new one.
    EXPECT_EQ(lists[split].firstVertex, 0);
    EXPECT_EQ(lists[split].firstIndex, 0);
    EXPECT_LE(lists[0].buffer->indexCount, MODEL_BUFFER_INDEX_LIMIT);
    EXPECT_LE(lists[0].buffer->vertexCount, MODEL_BUFFER_VERTEX_LIMIT);
}

// In the first case each list has 2 * 65535 = 131070 indices; six make 786420 and the seventh
// opens a new buffer. In the second, five lists of 65536 vertices make 327680 and a sixth would
// pass the vertex limit. A list is never divided between buffers here.
INSTANTIATE_TEST_SUITE_P(Limits, ModelsSplit,
                         ::testing::Values(SplitCase{"indices", 7, 3, 65535, 65535, 6},
                                           SplitCase{"vertices", 7, 65536, 3, 0, 5}),
                         [](auto const& info) { return std::string(info.param.what); });

TEST_F(Models, BuffersAndTexturesComeBackAfterALostDevice)
{
    StartProgrammable();
    auto const picture = vun2test::Png(300, 200, vun2test::PictureRgb);
    auto const heights = vun2test::Png(8, 8, Flat128);
    BaseData data;
    data.meshes = {{0, 1, 0}, {0, 0, 1}};
    data.lists.emplace_back(0, 0, 4, 6, 0);
    data.lists.emplace_back(1, 1, 5, 9, 0);
    // The second texture is given as a height map, so its graph holds computed normals and has to
    // be computed again after the device is lost.
    data.textures = {TextureOf(picture), TextureOf(heights, 1, 2.0f)};
    MODEL_BASE_DESC const desc = data.Desc();
    RESOURCE_HANDLE const handle = TestCreateModelBase(&desc);
    ASSERT_NE(handle, -1);
    RESOURCE_HANDLE const model = TestCreateModel(handle);
    ASSERT_NE(model, -1);
    ASSERT_EQ(SetupModelBaseVertexBuffers(handle, 0, 0), 0);
    MODEL_BASE_RECORD* base = BaseRecord(handle);
    ASSERT_EQ(base->bufferRecordCount, 2);
    // Only the lists of the skinned mesh get buffers of the instance's own.
    EXPECT_EQ(ModelRecord(model)->listBuffers[0], nullptr);
    EXPECT_NE(ModelRecord(model)->listBuffers[1], nullptr);
    // Taken before the loss as the reference: the rebuilt buffers must match it byte for byte and
    // in the same order.
    std::vector<std::uint8_t> const before = PackedBytes(base);
    RESOURCE_HANDLE const colourGraph = base->textures[0].graph;
    RESOURCE_HANDLE const normalGraph = base->textures[1].graph;
    ASSERT_NE(colourGraph, -1);
    ASSERT_NE(normalGraph, -1);

    LoseAndRestore();
    // The record is looked up again through its handle, which also proves that the handle outlived
    // the reset.
    base = BaseRecord(handle);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->buffersSetUp, 1);
    EXPECT_EQ(PackedBytes(base), before);
    EXPECT_EQ(ModelRecord(model)->listBuffers[0], nullptr);
    EXPECT_NE(ModelRecord(model)->listBuffers[1], nullptr);
    // The graph keeps its handle and only its contents are loaded anew, so a handle stored
    // elsewhere stays good.
    EXPECT_EQ(base->textures[0].graph, colourGraph);
    int width = 0;
    int height = 0;
    ASSERT_EQ(QueryGraphSize(colourGraph, &width, &height), 0);
    // The 300 by 200 picture is raised to the next powers of two, 512 by 256, and keeps that size
    // after the reload.
    EXPECT_EQ(width, 512);
    EXPECT_EQ(height, 256);
    // A flat height map is a normal map facing straight out.
    auto const normals = vun2test::ReadGraphTexels(normalGraph);
    ASSERT_EQ(normals.size(), 64u);
    EXPECT_EQ(normals[27] & 0xFFFFFFu, 0x7F7FFFu);
}

TEST_F(Models, AFailedDeviceBufferLeavesTheBaseUnpacked)
{
    StartProgrammable();
    BaseData data;
    data.meshes = {{0, 0}, {1, 0}};
    data.lists.emplace_back(0, 0, 4, 6, 0);
    data.lists.emplace_back(1, 0, 4, 6, 0);
    MODEL_BASE_DESC const desc = data.Desc();
    RESOURCE_HANDLE const handle = TestCreateModelBase(&desc);
    ASSERT_NE(handle, -1);
    int const live = TestLiveDirect3DObjects();
    TestFailD3D9Step(D3D9Step::CreateIndexBuffer, 1);
    EXPECT_EQ(SetupModelBaseVertexBuffers(handle, 0, 0), -1);
    MODEL_BASE_RECORD const* base = BaseRecord(handle);
    EXPECT_EQ(base->buffersSetUp, 0);
    EXPECT_EQ(base->bufferRecordCount, 0);
    EXPECT_EQ(base->lists[0].buffer, nullptr);
    // Whatever had been created before the failing step is released again, so the count of device
    // objects is back where it began.
    EXPECT_EQ(TestLiveDirect3DObjects(), live);
    // The same base can be packed on the next try, so the failure left nothing half done in its
    // lists or buckets.
    EXPECT_EQ(SetupModelBaseVertexBuffers(handle, 0, 0), 0);
    EXPECT_EQ(base->bufferRecordCount, 2);
}

struct NormalCase {
    char const* what;
    int maxTexture;
    int width;
    int height;
    int alphaWidth;  // 0: no alpha picture
    int alphaHeight;
    int wantWidth;
    int wantHeight;
};

class ModelsNormalMap : public Models, public ::testing::WithParamInterface<NormalCase> {};

TEST_P(ModelsNormalMap, PicturesAreScaledToPowersOfTwoWithinHalfTheDeviceLimit)
{
    NormalCase const& c = GetParam();
    Start(Small(c.maxTexture));
    auto const colour = vun2test::Png(c.width, c.height, vun2test::PictureRgb);
    // Without an alpha picture the vector stays empty, and the call below gets a null pointer and
    // size 0 in its place.
    auto const alpha = c.alphaWidth > 0 ? vun2test::Png(c.alphaWidth, c.alphaHeight, vun2test::PictureRgb)
                                        : std::vector<std::uint8_t>{};
    BASE_IMAGE image{};
    BASE_IMAGE alphaImage{};
    ASSERT_EQ(MakeNormalMapImage(&image, &alphaImage, colour.data(), static_cast<int>(colour.size()),
                                 alpha.empty() ? nullptr : alpha.data(), static_cast<int>(alpha.size()), 0, 1.0f, 0),
              0);
    EXPECT_EQ(image.width, c.wantWidth);
    EXPECT_EQ(image.height, c.wantHeight);
    // Colour and alpha must come out at one common size, even where the pictures had different
    // ones.
    if (!alpha.empty()) {
        EXPECT_EQ(alphaImage.width, c.wantWidth);
        EXPECT_EQ(alphaImage.height, c.wantHeight);
    }
    ReleaseBaseImage(&image);
    ReleaseBaseImage(&alphaImage);
}

// With a limit of 512 the sides may reach only 256, so 300 by 200 becomes 256 by 256 and not 512
// by 256. Where alpha is larger, the colour grows to match: 16 by 16 with an alpha of 64 by 32
// gives 64 by 32 for both.
INSTANTIATE_TEST_SUITE_P(Sizes, ModelsNormalMap,
                         ::testing::Values(NormalCase{"next_power", 8192, 300, 200, 0, 0, 512, 256},
                                           NormalCase{"capped", 512, 300, 200, 0, 0, 256, 256},
                                           NormalCase{"smaller_alpha", 8192, 64, 64, 16, 16, 64, 64},
                                           NormalCase{"larger_alpha", 8192, 16, 16, 64, 32, 64, 32}),
                         [](auto const& info) { return std::string(info.param.what); });

TEST_F(Models, AConstantHeightMapGivesTheStraightNormalAndBadPicturesAreRefused)
{
    Start(Small());
    auto const heights = vun2test::Png(8, 8, Flat128);
    BASE_IMAGE image{};
    BASE_IMAGE alpha{};
    ASSERT_EQ(MakeNormalMapImage(&image, &alpha, heights.data(), static_cast<int>(heights.size()), nullptr, 0, 1, 0.5f,
                                 0),
              0);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            int r = 0;
            int g = 0;
            int b = 0;
            int a = 0;
            GetBaseImagePixel(&image, x, y, &r, &g, &b, &a);
            // No slope means no tilt: x and y sit at the middle value 127 and z is full. The bump
            // scale makes no difference on a flat map, as the scale of 2 in the lost-device test
            // gives the same normal.
            EXPECT_EQ(r, 127);
            EXPECT_EQ(g, 127);
            EXPECT_EQ(b, 255);
        }
    }
    ReleaseBaseImage(&image);

    int const blocks = GetTrackedBlockCount();
    std::uint8_t const junk[16] = {1, 2, 3};
    EXPECT_EQ(MakeNormalMapImage(&image, &alpha, junk, 16, nullptr, 0, 0, 1.0f, 0), -1);
    // The colour picture is good and only the alpha is junk, yet the call fails as a whole. The
    // colour image loaded for it must be freed too, which the null pixels and the block count
    // confirm.
    EXPECT_EQ(MakeNormalMapImage(&image, &alpha, heights.data(), static_cast<int>(heights.size()), junk, 16, 0, 1.0f,
                                 0),
              -1);
    EXPECT_EQ(MakeNormalMapImage(&image, &alpha, nullptr, 0, nullptr, 0, 1, 1.0f, 0), -1);
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(alpha.pixels, nullptr);
    EXPECT_EQ(GetTrackedBlockCount(), blocks);
}

TEST_F(Models, ABaseStaysUntilItsLastModelGoesEvenWhenDeletedTwice)
{
    StartProgrammable();
    int const blocks = GetTrackedBlockCount();
    auto const picture = vun2test::Png(16, 16, vun2test::PictureRgb);
    BaseData data;
    data.meshes = {{0, 1}};
    data.lists.emplace_back(0, 0, 4, 6, 0);
    data.textures = {TextureOf(picture)};
    MODEL_BASE_DESC const desc = data.Desc();
    RESOURCE_HANDLE const handle = TestCreateModelBase(&desc);
    ASSERT_NE(handle, -1);
    RESOURCE_HANDLE const first = TestCreateModel(handle);
    RESOURCE_HANDLE const second = TestCreateModel(handle);
    ASSERT_NE(first, -1);
    ASSERT_NE(second, -1);
    // Gives the second model a texture of its own, so deleting that model has more to free than
    // the bare record.
    MODEL_TEXTURE override = TextureOf(picture);
    ASSERT_EQ(TestAddModelTextureOverride(second, &override), 0);
    ASSERT_EQ(SetupModelBaseVertexBuffers(handle, 0, 0), 0);

    // The base has three holds: its handle's and one for each model. Deleting the handle gives up
    // the first and succeeds, but the record stays because the models still use it.
    EXPECT_EQ(DeleteHandle(handle), 0);
    EXPECT_NE(BaseRecord(handle), nullptr);
    EXPECT_EQ(DeleteHandle(handle), 0);  // the handle's hold is given back once
    EXPECT_NE(BaseRecord(handle), nullptr);
    // A base whose handle has been deleted takes no new models, though its record can still be
    // looked up.
    EXPECT_EQ(TestCreateModel(handle), -1);
    EXPECT_EQ(DeleteHandle(second), 0);
    ASSERT_NE(BaseRecord(handle), nullptr);
    // The second model was the tail of the instance list. Once it is unlinked, both ends must name
    // the one that remains.
    EXPECT_EQ(BaseRecord(handle)->firstInstance, ModelRecord(first));
    EXPECT_EQ(BaseRecord(handle)->lastInstance, ModelRecord(first));
    EXPECT_EQ(DeleteHandle(first), 0);
    // The last hold went with the first model, so the base is freed here without another call on
    // its own handle.
    EXPECT_EQ(BaseRecord(handle), nullptr);
    EXPECT_EQ(GetTrackedBlockCount(), blocks);
}

TEST_F(Models, IndexedDataAndFrameListsGoOneByOneAndWithTheModel)
{
    StartProgrammable();
    // Made before the block count is taken, so that its memory does not enter the balance. It
    // serves below as a valid handle of the wrong type.
    int const graph = vun2test::MakeGraph(8, 8);
    int const blocks = GetTrackedBlockCount();
    BaseData data;
    data.meshes = {{0, 1}};
    data.lists.emplace_back(0, 0, 4, 6, 0);
    MODEL_BASE_DESC desc = data.Desc();
    desc.frameCount = 3;
    desc.extraBlockCount = 2;
    RESOURCE_HANDLE const handle = TestCreateModelBase(&desc);
    ASSERT_NE(handle, -1);
    RESOURCE_HANDLE const model = TestCreateModel(handle);
    ASSERT_NE(model, -1);
    int const made = GetTrackedBlockCount();
    ASSERT_EQ(TestFillModelInstanceData(model, 2), 0);
    MODEL_RECORD const* record = ModelRecord(model);
    ASSERT_EQ(record->indexDataLive, 2);

    ASSERT_EQ(ReleaseModelIndexData(model, 1), 0);
    EXPECT_EQ(record->indexData[1].data, nullptr);
    EXPECT_NE(record->indexData[0].data, nullptr);
    for (int frame = 0; frame < 3; ++frame) {
        // The table has one row per frame and one column per data record, two here. Record 1 of
        // frame 2 is slot 2 * 2 + 1 = 5; the slots of record 0 next to it must keep their
        // pointers.
        EXPECT_EQ(record->indexDataTable[frame * 2 + 1], nullptr) << frame;
        EXPECT_NE(record->indexDataTable[frame * 2], nullptr) << frame;
    }
    EXPECT_EQ(record->indexDataLive, 1);
    int const afterOne = GetTrackedBlockCount();
    // A record released twice is counted off once.
    EXPECT_EQ(ReleaseModelIndexData(model, 1), 0);
    EXPECT_EQ(record->indexDataLive, 1);
    EXPECT_EQ(GetTrackedBlockCount(), afterOne);

    // Frame 2 holds three blocks, the instance's own list two.
    ASSERT_EQ(ReleaseModelFrameList(model, 2), 0);
    EXPECT_EQ(record->frames[2].list.first, nullptr);
    EXPECT_EQ(record->frames[2].list.count, 0);
    EXPECT_EQ(record->frames[1].list.count, 2);
    EXPECT_EQ(GetTrackedBlockCount(), afterOne - 3);
    // Frame -1 stands for the instance's own list. Its two blocks come on top of the three from
    // frame 2, hence five fewer in all.
    ASSERT_EQ(ReleaseModelFrameList(model, -1), 0);
    EXPECT_EQ(record->list.first, nullptr);
    EXPECT_EQ(GetTrackedBlockCount(), afterOne - 5);

    // No handle at all, a graph, and a base: the base's handle is refused as well, because these
    // calls take a model.
    for (RESOURCE_HANDLE wrong : {-1, graph, handle}) {
        EXPECT_EQ(ReleaseModelIndexData(wrong, 0), -1);
        EXPECT_EQ(ReleaseModelFrameList(wrong, 0), -1);
    }
    for (int index : {-1, 2}) {
        EXPECT_EQ(ReleaseModelIndexData(model, index), -1) << index;
    }
    // The values just outside the range: with three frames, -1 to 2 are accepted, so -2 and 3 are
    // the nearest wrong ones.
    for (int frame : {-2, 3}) {
        EXPECT_EQ(ReleaseModelFrameList(model, frame), -1) << frame;
    }
    EXPECT_EQ(TestFillModelInstanceData(model, 1), -1);  // filled once only

    // Index record 0 and the lists of frames 0 and 1 are still live at this point, so the model
    // has to free them itself.
    EXPECT_EQ(DeleteHandle(model), 0);
    // What the creation made: the record, its block, frame array and list buffers.
    EXPECT_EQ(GetTrackedBlockCount(), made - 4);
    EXPECT_EQ(DeleteHandle(handle), 0);
    EXPECT_EQ(BaseRecord(handle), nullptr);
    EXPECT_EQ(GetTrackedBlockCount(), blocks);
}

// Bullet objects that count themselves.
int LiveBulletObjects = 0;

// Wraps a Bullet class and keeps count of its living objects. Bullet's virtual destructors make
// the count fall even when the object is deleted through a base pointer, which is how the engine
// holds it.
template <typename B>
struct Counted : B {
    template <typename... A>
    explicit Counted(A&&... args) : B(std::forward<A>(args)...)
    {
        ++LiveBulletObjects;
    }
    ~Counted() override { --LiveBulletObjects; }
};

// A world of two bodies on a hinge, as a loader would set it up.
void BuildPhysics(MODEL_RECORD* model, bool withWorld)
{
    MODEL_PHYSICS_WORLD& physics = model->physics;
    // Created in order of need: the dispatcher takes the configuration, and the world takes all
    // four parts. Bullet's world does not own what it is given, so each object must be deleted
    // separately.
    physics.configuration = new Counted<btDefaultCollisionConfiguration>();
    physics.dispatcher = new Counted<btCollisionDispatcher>(physics.configuration);
    physics.broadphase = new Counted<btDbvtBroadphase>();
    physics.solver = new Counted<btSequentialImpulseConstraintSolver>();
    physics.owned = new Counted<btStaticPlaneShape>(btVector3(0, 1, 0), 0);
    // Leaves the parts in place with no world over them, a state the tear-down has to cope with as
    // well.
    if (!withWorld) {
        return;
    }
    auto* world = new Counted<btDiscreteDynamicsWorld>(physics.dispatcher, physics.broadphase, physics.solver,
                                                       physics.configuration);
    physics.world = world;
    btRigidBody* bodies[2];
    for (int index = 0; index < 2; ++index) {
        // Writes into the arrays of the instance, so the base must have been described with two
        // rigid bodies and one joint.
        MODEL_RIGID_BODY& record = model->rigidBodies[index];
        record.shape = new Counted<btSphereShape>(1.0f);
        btTransform at;
        at.setIdentity();
        at.setOrigin(btVector3(static_cast<float>(index) * 3.0f, 5, 0));
        // No record field keeps the motion state; it can be reached only through its body. The
        // tear-down has to fetch it from there before it deletes the body, or the count stays
        // above zero.
        auto* motion = new Counted<btDefaultMotionState>(at);
        btRigidBody::btRigidBodyConstructionInfo info(1.0f, motion, record.shape);
        bodies[index] = new Counted<btRigidBody>(info);
        world->addRigidBody(bodies[index]);
        record.body = bodies[index];
        record.state = 1;
    }
    // The joint refers to both bodies, so it has to leave the world and be deleted before they
    // are. The bodies stand at x = 0 and x = 3, which puts the pivots at x = 1 and x = 2.
    auto* hinge = new Counted<btPoint2PointConstraint>(*bodies[0], *bodies[1], btVector3(1, 0, 0), btVector3(-1, 0, 0));
    world->addConstraint(hinge);
    model->joints[0].constraint = hinge;
    // One step is run so that the tear-down meets a world that has been in use, not one freshly
    // put together.
    world->stepSimulation(1.0f / 60.0f);
}

struct PhysicsCase {
    char const* what;
    int rigidBodies;
    bool withWorld;
};

class ModelsPhysics : public Models, public ::testing::WithParamInterface<PhysicsCase> {};

TEST_P(ModelsPhysics, ReleasingAModelDeletesEveryBulletObject)
{
    PhysicsCase const& c = GetParam();
    StartProgrammable();
    BaseData data;
    data.rigidBodies = c.rigidBodies;
    // One joint is enough for the two bodies, and a base without bodies has none to join.
    data.joints = c.rigidBodies > 0 ? 1 : 0;
    MODEL_BASE_DESC const desc = data.Desc();
    RESOURCE_HANDLE const handle = TestCreateModelBase(&desc);
    ASSERT_NE(handle, -1);
    RESOURCE_HANDLE const model = TestCreateModel(handle);
    ASSERT_NE(model, -1);
    LiveBulletObjects = 0;
    BuildPhysics(ModelRecord(model), c.withWorld);
    // Without this check the test would also pass if nothing had been built.
    EXPECT_GT(LiveBulletObjects, 0);
    EXPECT_EQ(DeleteHandle(model), 0);
    EXPECT_EQ(LiveBulletObjects, 0);
}

INSTANTIATE_TEST_SUITE_P(Worlds, ModelsPhysics,
                         ::testing::Values(PhysicsCase{"bodies_and_a_joint", 2, true},
                                           PhysicsCase{"world_parts_without_the_world", 0, false}),
                         [](auto const& info) { return std::string(info.param.what); });

TEST_F(Models, AnEmptyPhysicsRecordIsRefusedAndTheShutDownReleasesEverything)
{
    StartProgrammable();
    // With every pointer null there is nothing to destroy, and the call reports that as -1 instead
    // of succeeding quietly.
    MODEL_PHYSICS_WORLD none{};
    EXPECT_EQ(DestroyPhysicsWorld(&none), -1);
    BaseData data;
    data.meshes = {{0, 0}};
    data.lists.emplace_back(0, 0, 4, 6, 0);
    MODEL_BASE_DESC const desc = data.Desc();
    RESOURCE_HANDLE const handle = TestCreateModelBase(&desc);
    // The model, the base, its buffers and the default textures are left alive on purpose, so that
    // the shut-down itself has to release them.
    ASSERT_NE(TestCreateModel(handle), -1);
    ASSERT_EQ(SetupModelBaseVertexBuffers(handle, 0, 0), 0);
    ASSERT_EQ(SetupModelDefaultTextures(), 0);
    // TearDown checks that no device object and no engine block is left.
}

TEST_F(Models, BadDescriptionsAndHandlesAreRefused)
{
    StartProgrammable();
    struct Bad {
        char const* what;
        // A plain function pointer is enough, since the lambdas capture nothing. Each changes one
        // thing in a description that is otherwise good, so a refusal can only come from that
        // change.
        void (*spoil)(BaseData*);
    };
    Bad const cases[] = {
        {"mesh out of range", [](BaseData* d) { d->lists[0].list.mesh = 1; }},
        {"vertex kind 3", [](BaseData* d) { d->lists[0].list.vertexKind = 3; }},
        {"nine texture sets", [](BaseData* d) { d->meshes[0].texcoordSets = 9; }},
        {"index past the vertices", [](BaseData* d) { d->lists[0].runs[0][2] = 4; }},
        {"too many vertices", [](BaseData* d) { d->lists[0].list.vertexCount = 0x10001; }},
        {"negative vertex count", [](BaseData* d) { d->lists[0].list.vertexCount = -1; }},
        {"missing index run", [](BaseData* d) { d->lists[0].list.indices[0] = nullptr; }},
        {"texture without pictures", [](BaseData* d) { d->textures.push_back(MODEL_TEXTURE{}); }},
        {"negative rigid bodies", [](BaseData* d) { d->rigidBodies = -1; }},
    };
    int const blocks = GetTrackedBlockCount();
    for (Bad const& bad : cases) {
        BaseData data;
        data.meshes = {{0, 1}};
        // Four vertices allow the indices 0 to 3, so the value 4 written by one case is the first
        // that is out of range.
        data.lists.emplace_back(0, 0, 4, 6, 0);
        // Must run before Desc(), which copies the lists; a later change to a list's fields would
        // not reach the description.
        bad.spoil(&data);
        MODEL_BASE_DESC const desc = data.Desc();
        EXPECT_EQ(TestCreateModelBase(&desc), -1) << bad.what;
    }
    EXPECT_EQ(TestCreateModelBase(nullptr), -1);
    // Each refusal must give back whatever it had allocated before it found the fault, and no
    // handle may stay in the table.
    EXPECT_EQ(GetTrackedBlockCount(), blocks);
    EXPECT_EQ(HandleTables[HANDLE_TYPE_MODELBASE].count, 0);

    int const graph = vun2test::MakeGraph(8, 8);
    for (RESOURCE_HANDLE wrong : {-1, graph}) {
        EXPECT_EQ(TestCreateModel(wrong), -1);
        EXPECT_EQ(SetupModelBaseVertexBuffers(wrong, 0, 0), -1);
        EXPECT_EQ(SetupModelInstanceBuffers(wrong, 0), -1);
        EXPECT_EQ(ReleaseModelBaseVertexBuffers(wrong), -1);
        EXPECT_EQ(ReleaseModelVertexBuffers(wrong), -1);
        // The null texture does not matter here, as the handle alone is reason enough for the
        // refusal.
        EXPECT_EQ(TestAddModelTextureOverride(wrong, nullptr), -1);
    }
}

// Uses no fixture, so the engine is never started for it.
TEST(ModelsStopped, WithoutTheSystemNothingIsMadeOrRestored)
{
    ASSERT_EQ(IsModelSystemStarted(), 0);
    BaseData data;
    MODEL_BASE_DESC const desc = data.Desc();
    // The same empty description is accepted while the system runs, as the physics case without
    // bodies shows. The refusal here comes only from the system being stopped.
    EXPECT_EQ(TestCreateModelBase(&desc), -1);
    EXPECT_EQ(SetupAllModelVertexBuffers(0), -1);
    EXPECT_EQ(RestoreModelTextures(), -1);
    EXPECT_EQ(SetupModelInstanceBuffers(0, 0), -1);
    // Stopping a system that is not running is no error, unlike the calls above.
    EXPECT_EQ(TerminateModelSystem(), 0);
}

}  // namespace
