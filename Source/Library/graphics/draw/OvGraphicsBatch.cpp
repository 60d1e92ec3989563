// The vertex batch: every 2D primitive the device draws is appended to one of
// three static buffers and drawn with one DrawPrimitiveUP when the buffer is
// full, when the layout or primitive kind changes, or when a device state is
// about to change. Main thread only; loader threads hand their flush over.
#include "OvGraphicsBatch.h"

#include "OvASyncLoad.h"
#include "OvGraphicsCamera.h"
#include "OvGraphicsCore.h"
#include "OvGraphicsDevice.h"
#include "OvGraphicsSettings.h"
#include "OvSystemBase.h"

namespace ovkit {

using namespace platform;

namespace {

// By 3D flag x 3 + vertex type.
constexpr DWORD FormatFvf[6] = {0x144, 0x244, 0x3C4, 0x42, 0x142, 0};
// Bytes per vertex. Slot 5 (3D with vertex type 2) has no layout, and its 0 makes DrawPending skip
// the draw.
constexpr int FormatSize[6] = {28, 36, 48, 16, 24, 0};
// Vertices per 64 KB buffer, for example 65536 / 36 = 1820 for type 1. Slot 0 stays below its
// quotient, at 2304.
constexpr int FormatCapacity[6] = {2304, 1820, 1365, 4096, 2730, 0};

VTX2D_TEX1 Buffer2DType0[2304];
VTX2D_TEX2 Buffer2DType1[1820];
VTX2D_SPEC_TEX3 Buffer2DType2[1365];
alignas(16) std::uint8_t Buffer3D[65536];

static_assert(sizeof Buffer2DType0 == 64512 && sizeof Buffer2DType1 == 65520 && sizeof Buffer2DType2 == 65520,
              "each 2D buffer holds about 64 KB");

int FormatIndex() { return VertexBatch.is3D * 3 + VertexBatch.vertexType; }

// Drops the pending vertices without drawing them. The buffer follows from is3D and vertexType, so
// callers that change those set them first.
void EmptyBatch()
{
    VertexBatch.vertexCount = 0;
    VertexBatch.writePointer = VertexBatch.buffers[FormatIndex()];
}

void DrawPending()
{
    int const count = VertexBatch.vertexCount;
    // These cases discard the vertices instead of keeping them for a later flush.
    if (count == 0 || IsEndRequested() != 0 || StageSetupMustNotDraw != 0) {
        EmptyBatch();
        return;
    }
    BeginSceneIfNeeded();
    // Index and primitive count are taken before the batch is emptied. Emptying only resets the
    // count and pointer, so the vertex bytes are still there for the draw below.
    int const index = FormatIndex();
    int const primitives = PrimitiveCountFor(VertexBatch.primitiveKind, count);
    // Emptied before anything below can flush again.
    EmptyBatch();
    // An incomplete primitive is discarded too: 2 vertices of a triangle list make 0 primitives.
    if (FormatSize[index] == 0 || primitives == 0) {
        return;
    }
    SetFvfThroughCache(FormatFvf[index]);
    // 3D vertices carry no rhw, so the device transforms them. The identity keeps the world matrix
    // from moving them, and the current one is put back after the draw.
    if (VertexBatch.is3D != 0) {
        MAT44 identity;
        MakeIdentityMat44(&identity);
        SetDeviceWorldMatrix(identity);
    }
    DeviceDrawPrimitiveUP(static_cast<D3DPRIMITIVETYPE>(VertexBatch.primitiveKind), static_cast<UINT>(primitives),
                          VertexBatch.buffers[index], static_cast<UINT>(FormatSize[index]));
    if (VertexBatch.is3D != 0) {
        SetDeviceWorldMatrix(GraphicsBase.world);
    }
}

int FlushOnMainThread(ASYNC_MAIN_REQUEST* request) { return FlushBatchRequest(request); }

}  // namespace

// Starts as an empty 2D triangle list of type 1. Both 3D layouts share one buffer.
VERTEX_BATCH VertexBatch{
    {reinterpret_cast<std::uint8_t*>(Buffer2DType0), reinterpret_cast<std::uint8_t*>(Buffer2DType1),
     reinterpret_cast<std::uint8_t*>(Buffer2DType2), Buffer3D, Buffer3D, nullptr},
    0,
    0,
    1,
    TRIANGLE_LIST,
    reinterpret_cast<std::uint8_t*>(Buffer2DType1),
};


// Leftover vertices are ignored: 7 in a triangle list make 2 triangles, 6 in a strip make 4. The
// guards keep short strips from going negative.
int PrimitiveCountFor(int kind, int vertexCount)
{
    switch (kind) {
    case D3DPT_POINTLIST:
        return vertexCount;
    case D3DPT_LINELIST:
        return vertexCount / 2;
    case D3DPT_LINESTRIP:
        return vertexCount > 0 ? vertexCount - 1 : 0;
    case D3DPT_TRIANGLELIST:
        return vertexCount / 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        return vertexCount > 1 ? vertexCount - 2 : 0;
    default:
        return 0;
    }
}

// In Direct3D 9 an FVF replaces the bound vertex declaration, so the cached one no longer
// describes the device.
void SetFvfThroughCache(DWORD fvf)
{
    if (StateCache.fvf != fvf) {
        DeviceSetFVF(fvf);
        StateCache.fvf = fvf;
        StateCache.declaration = nullptr;
    }
}

// ---------------------------------------------------------------- flush

int FlushVertexBatch(int fromLoaderThread)
{
    if (fromLoaderThread != 0) {
        ASYNC_MAIN_REQUEST request{};
        request.function = &FlushOnMainThread;
        return RequestOnMainThread(&request);
    }
    ++VertexBatchFlushes;
    // Without a device the vertices stay pending; callers that must be rid of them empty the batch
    // themselves.
    if (IsDeviceCreated() == 0) {
        return -1;
    }
    DrawPending();
    return 0;
}

void FlushVertexBatchFront() { FlushVertexBatch(0); }

// ---------------------------------------------------------------- appending

std::uint8_t* ReserveVertices(int n)
{
    VERTEX_BATCH& b = VertexBatch;
    int const index = b.vertexType;
    // With type 1, 1812 + 6 = 1818 still fits, while 1818 + 6 draws first. A single request is not
    // split, so n must not exceed the capacity: at most 227 quads for type 2.
    if (b.is3D != 0 || b.primitiveKind != TRIANGLE_LIST || b.vertexCount + n >= FormatCapacity[index]) {
        if (b.vertexCount != 0) {
            FlushVertexBatch(0);
        }
        b.is3D = 0;
        b.primitiveKind = TRIANGLE_LIST;
        // Also clears what a flush without a device left behind.
        EmptyBatch();
    }
    return b.writePointer;
}

void CommitVertices(int n)
{
    VertexBatch.vertexCount += n;
    // Six type 1 vertices advance it by 216 bytes. The layout must be the one they were written
    // in.
    VertexBatch.writePointer += n * FormatSize[FormatIndex()];
}

namespace {

// Texture coordinates by layout: untextured vertices carry none; type 2 has
// the blend graph's set first.
void PutCoords(VTX2D_TEX1&, QUAD_CORNER const&) {}
void PutCoords(VTX2D_TEX2& v, QUAD_CORNER const& c)
{
    v.u1 = c.u;
    v.v1 = c.v;
}
void PutCoords(VTX2D_SPEC_TEX3& v, QUAD_CORNER const& c)
{
    v.u1 = c.bu;
    v.v1 = c.bv;
    v.u2 = c.u;
    v.v2 = c.v;
}

}  // namespace

void AppendQuads(QUAD const* quads, int count, std::uint32_t diffuse, float z, bool colourEveryVertex)
{
    // Two triangles (LT, RT, LB) and (RB, LB, RT): a flat-shaded device takes
    // the colour of vertices 0 and 3.
    static constexpr int Order[6] = {0, 1, 2, 3, 2, 1};
    int const n = 6 * count;
    // The lambda is compiled once per layout, so the stride and the PutCoords overload follow the
    // vertex type. rhw and specular are not written here; they keep the values from
    // ResetDrawRoadForDevice.
    WithCurrentLayout(ReserveVertices(n), [&](auto* v) {
        for (int q = 0; q < count; ++q, v += 6) {
            for (int i = 0; i < 6; ++i) {
                QUAD_CORNER const& c = quads[q].c[Order[i]];
                v[i].x = c.x;
                v[i].y = c.y;
                v[i].z = z;
                PutCoords(v[i], c);
                // Needed when colours are interpolated, since otherwise four of the six vertices
                // keep an older colour.
                if (colourEveryVertex) {
                    v[i].diffuse = diffuse;
                }
            }
            v[0].diffuse = diffuse;
            v[3].diffuse = diffuse;
        }
    });
    CommitVertices(n);
}

// ---------------------------------------------------------------- device set-up

int ResetDrawRoadForDevice()
{
    // Fills in the fields that AppendQuads leaves alone, so this must run before the first quad is
    // drawn.
    for (VTX2D_TEX1& v : Buffer2DType0) {
        v.z = 0.0f;
        v.rhw = 1.0f;
    }
    for (VTX2D_TEX2& v : Buffer2DType1) {
        v.z = 0.0f;
        v.rhw = 1.0f;
    }
    for (VTX2D_SPEC_TEX3& v : Buffer2DType2) {
        v.z = 0.0f;
        v.rhw = 1.0f;
        v.specular = 0xFFFFFFFFu;
    }
    VertexBatch.is3D = 0;
    VertexBatch.vertexType = 1;
    VertexBatch.primitiveKind = TRIANGLE_LIST;
    EmptyBatch();
    VertexDiffuseColor = 0xFFFFFFFFu;
    return 0;
}

int QueueStartPointVertex()
{
    // Drawn before the kind changes, because DrawPending counts primitives by the current kind.
    if (VertexBatch.vertexCount != 0) {
        FlushVertexBatch(0);
    }
    VertexBatch.is3D = 0;
    VertexBatch.primitiveKind = D3DPT_POINTLIST;
    EmptyBatch();
    WithCurrentLayout(VertexBatch.writePointer, [](auto* point) {
        point->x = 0.0f;
        point->y = 0.0f;
        point->z = 0.0f;
        point->diffuse = 0;
    });
    // The point stays pending as a point list, so the next ReserveVertices draws it and returns to
    // triangles.
    CommitVertices(1);
    return 0;
}

int DropPendingVertices()
{
    EmptyBatch();
    return 0;
}

}  // namespace ovkit
