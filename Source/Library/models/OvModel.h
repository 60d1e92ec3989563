// Model bases (geometry, materials, textures) and model instances of a base,
// with the shared device buffers a base's triangle lists are packed into, the
// model textures rebuilt after a device re-creation, and the tear-down of an
// instance's rigid-body physics.
#pragma once

#include <cstdint>

#include "OvBaseImage.h"
#include "OvHandle.h"
#include "Direct3D9/Direct3D9.h"

class btCollisionConfiguration;
class btDispatcher;
class btBroadphaseInterface;
class btConstraintSolver;
class btDynamicsWorld;
class btCollisionShape;
class btRigidBody;
class btTypedConstraint;

namespace ovkit {

inline constexpr int MODEL_HANDLE_MAX = 32768;
inline constexpr int MODEL_TEXCOORD_SET_MAX = 8;
inline constexpr int MODEL_VERTEX_KIND_COUNT = 3;  // rigid, 4 bones, 8 bones
inline constexpr int MODEL_BUCKET_COUNT = MODEL_VERTEX_KIND_COUNT * 2 * (MODEL_TEXCOORD_SET_MAX + 1);
// A shared buffer takes lists until it passes these.
inline constexpr int MODEL_BUFFER_INDEX_LIMIT = 0xBFFFF;
inline constexpr int MODEL_BUFFER_VERTEX_LIMIT = 0x5FFFF;

// One shared vertex and index buffer pair of a bucket.
struct MODEL_BUFFER_RECORD {
    platform::IDirect3DVertexBuffer9* vertexBuffer;
    platform::IDirect3DIndexBuffer9* indexBuffer;
    std::int32_t vertexCount;
    std::int32_t indexCount;
    void* lockedVertices;
    void* lockedIndices;
    std::uint32_t fvf;
    std::int32_t stride;
    MODEL_BUFFER_RECORD* next;
    MODEL_BUFFER_RECORD* previous;
};

inline constexpr int MODEL_BONES_MAX = 8;
// Bones a vertex of each kind is packed with.
inline constexpr int MODEL_BONES_OF_KIND[MODEL_VERTEX_KIND_COUNT] = {0, 4, 8};

// A vertex as the base keeps it; the device layout is chosen when packing.
struct MODEL_VERTEX {
    float position[3];
    float normal[3];
    float tangent[3];   // the normal-map basis
    float binormal[3];
    std::uint32_t diffuse;
    std::uint32_t specular;
    float uv[MODEL_TEXCOORD_SET_MAX][2];
    // Skinned kinds: the first 4 or 8 are packed.
    float boneWeights[MODEL_BONES_MAX];
    std::uint8_t boneIndices[MODEL_BONES_MAX];
};

// What a triangle list takes from its mesh and material.
struct MODEL_MESH {
    std::int32_t normalMap;
    std::int32_t texcoordSets;  // 0-8
    // Moved per instance (skinned): each instance keeps its own vertex buffer for its lists.
    std::int32_t skinned;
};

struct MODEL_TRIANGLE_LIST {
    std::int32_t mesh;
    std::int32_t vertexKind;  // 0 rigid, 1 up to 4 bones, 2 up to 8 bones
    std::int32_t vertexCount;
    MODEL_VERTEX* vertices;
    std::uint16_t indexCounts[2];
    std::uint16_t* indices[2];  // relative to the list's first vertex
    // Set while packed.
    MODEL_BUFFER_RECORD* buffer;
    std::int32_t firstVertex;
    std::int32_t firstIndex;
};

// A texture of a base, or an instance's override of one.
struct MODEL_TEXTURE {
    void* colorData;
    std::int32_t colorSize;
    char* colorName;
    void* alphaData;
    std::int32_t alphaSize;
    char* alphaName;
    std::int32_t normalMap;
    float bumpScale;
    RESOURCE_HANDLE graph;
    std::int32_t inUse;  // overrides only
};

// A chain of owned blocks, each behind a MODEL_LIST_BLOCK; freed whole.
struct MODEL_LIST_BLOCK {
    MODEL_LIST_BLOCK* next;
};

struct MODEL_LIST {
    MODEL_LIST_BLOCK* first;
    std::int32_t count;
};

// A new block of bytes (zeroed) at the end of the list; null when out of memory.
void* AddModelListBlock(MODEL_LIST* list, int bytes);
void FreeModelList(MODEL_LIST* list);

struct MODEL_FRAME {
    void* block;
    std::int32_t blockOwned;
};

// What an instance keeps for each frame of its base.
struct MODEL_FRAME_INSTANCE {
    void* arrays[4];  // owned
    MODEL_LIST list;
};

// Data an instance keeps under an index, seen by frames through the model's table.
struct MODEL_INDEX_DATA {
    void* data;  // owned; null once released
};

struct MODEL_RECORD;

struct MODEL_BASE_RECORD {
    HANDLE_HEADER header;
    void* block;  // owned
    // Holders: the base's own handle while it is not deleted, and each instance.
    std::int32_t holders;
    std::int32_t ownHandleReleased;
    std::int32_t releasingInstance;
    std::int32_t frameCount;
    MODEL_FRAME* frames;
    std::int32_t meshCount;
    MODEL_MESH* meshes;
    std::int32_t textureCount;
    MODEL_TEXTURE* textures;
    std::int32_t rigidBodyCount;
    std::int32_t jointCount;
    std::int32_t listCount;
    MODEL_TRIANGLE_LIST* lists;
    // The packed buffers.
    std::int32_t bufferRecordCount;
    std::int32_t buffersSetUp;
    std::int32_t setupSetting;
    std::int32_t bucketCounts[MODEL_BUCKET_COUNT];
    MODEL_BUFFER_RECORD* bucketFirst[MODEL_BUCKET_COUNT];
    MODEL_BUFFER_RECORD* bucketLast[MODEL_BUCKET_COUNT];
    MODEL_RECORD* firstInstance;
    MODEL_RECORD* lastInstance;
    std::int32_t instanceCount;
    MODEL_LIST extraBlocks;
};

struct MODEL_PHYSICS_WORLD {
    btCollisionConfiguration* configuration;
    btDispatcher* dispatcher;
    btBroadphaseInterface* broadphase;
    btConstraintSolver* solver;
    btDynamicsWorld* world;
    btCollisionShape* owned;  // e.g. the ground's shape
};

struct MODEL_RIGID_BODY {
    btCollisionShape* shape;  // owned
    btRigidBody* body;        // deleted with the world
    std::int32_t state;
};

struct MODEL_JOINT {
    btTypedConstraint* constraint;  // deleted with the world
};

struct MODEL_RECORD {
    HANDLE_HEADER header;
    void* block;  // owned
    MODEL_RECORD* previous;
    MODEL_RECORD* next;
    RESOURCE_HANDLE base;
    MODEL_BASE_RECORD* baseRecord;
    // One per frame of the base, and the instance's own list.
    MODEL_FRAME_INSTANCE* frames;
    MODEL_LIST list;
    // One per triangle list of the base.
    platform::IDirect3DVertexBuffer9** listBuffers;
    std::int32_t changed;
    std::int32_t overrideCount;
    MODEL_TEXTURE* overrides;
    void* arrays[4];  // owned
    // Indexed data: the table has an entry per frame and record, at
    // [frame x indexDataCount + index].
    std::int32_t indexDataCount;
    MODEL_INDEX_DATA* indexData;
    void** indexDataTable;
    std::int32_t indexDataLive;
    std::int32_t indexDataFlags[2];
    MODEL_RIGID_BODY* rigidBodies;  // the base's count
    MODEL_JOINT* joints;
    MODEL_PHYSICS_WORLD physics;
};

// Bucket of a list: (kind x 2 + normal map) x 9 + texture-coordinate sets.
inline int ModelBucketOf(int vertexKind, int normalMap, int texcoordSets)
{
    return (vertexKind * 2 + (normalMap != 0 ? 1 : 0)) * (MODEL_TEXCOORD_SET_MAX + 1) + texcoordSets;
}

// Vertex stride and FVF code of a bucket (FVF 0: a vertex declaration).
int ModelVertexLayout(int vertexKind, int normalMap, int texcoordSets, std::uint32_t* fvf);

// The engine starts and ends the model handles with itself; the graphics core
// drops them at its shut-down and releases and rebuilds their device buffers
// and textures around a device reset (steps of the life cycle's table).
int InitializeModelSystem();
int TerminateModelSystem();
int DeleteAllModels();
int DeleteAllModelBases();
int ReleaseAllModelVertexBuffers();
int SetupAllModelVertexBuffers(int async);
int RestoreModelTextures();

int SetupModelBaseVertexBuffers(RESOURCE_HANDLE base, int setting, int async);
int SetupModelInstanceBuffers(RESOURCE_HANDLE model, int async);
int ReleaseModelBaseVertexBuffers(RESOURCE_HANDLE base);
int ReleaseModelVertexBuffers(RESOURCE_HANDLE model);
// The same on records, for the delete callbacks.
int ReleaseModelBaseRecordBuffers(MODEL_BASE_RECORD* base);
int ReleaseModelRecordBuffers(MODEL_RECORD* model);

int MakeNormalMapImage(BASE_IMAGE* color, BASE_IMAGE* alpha, void const* colorData, int colorSize,
                       void const* alphaData, int alphaSize, int normalMap, float bumpScale, int halfTurn);
RESOURCE_HANDLE CreateGrayRampTexture(RESOURCE_HANDLE graph);
// Makes the built-in white, black and band textures and the grey ramp once.
int SetupModelDefaultTextures();
// The four built-in texture handles (white, black, bands, grey ramp); -1 while not made.
RESOURCE_HANDLE GetModelDefaultTexture(int index);
inline constexpr int MODEL_DEFAULT_TEXTURE_COUNT = 4;
int ForgetModelDefaultTextures();
// Loads a texture's pictures into its graph, making the graph when it has none.
int LoadModelTextureNow(MODEL_TEXTURE* texture);

// Frees the instance's indexed data record and its table entries; -1 for a bad handle or index.
int ReleaseModelIndexData(RESOURCE_HANDLE model, int index);
// Frees a frame's list, or with frame -1 the instance's own; -1 for a bad handle or frame.
int ReleaseModelFrameList(RESOURCE_HANDLE model, int frame);
// The same on records, for the delete callback.
int ReleaseModelRecordIndexData(MODEL_RECORD* model, int index);
int ReleaseModelRecordFrameList(MODEL_RECORD* model, int frame);

int ReleaseModel(HANDLE_HEADER* record);
int ReleaseModelBase(HANDLE_HEADER* record);
int ReleaseModelPhysics(MODEL_RECORD* model);
int DestroyPhysicsWorld(MODEL_PHYSICS_WORLD* world);
int ReleasePhysicsRigidBody(MODEL_RIGID_BODY* body);
int ReleasePhysicsJoint(MODEL_JOINT* joint);

int IsModelSystemStarted();

}  // namespace ovkit
