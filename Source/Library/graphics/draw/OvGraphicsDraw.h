// The hardware draw road: the draw-state application, the vertex batch and the
// back ends that turn a graph draw, a box or a primitive list into vertices.
// The draw entry points (Ovkit.h) choose between these and the software
// renderer. Main thread only.
#pragma once

#include <cstdint>

#include "OvGraphicsGraph.h"
#include "OvGraphicsState.h"

namespace ovkit {

// ---------------------------------------------------------------- draw-state application

// Draw flags handed to PrepareDrawState.
enum DRAW_FLAG : int {
    DRAW_FLAG_TRANSPARENT = 0x1,
    DRAW_FLAG_UNSCALED = 0x2,
    DRAW_FLAG_GOURAUD = 0x8,
    DRAW_FLAG_VERTEX_COLOR = 0x20,
    DRAW_FLAG_VERTEX_ALPHA = 0x40,
    DRAW_FLAG_FOG = 0x80,
    DRAW_FLAG_SKIP_STAGES = 0x100,
    DRAW_FLAG_LIT = 0x200,
    DRAW_FLAG_SPECULAR = 0x400,
    DRAW_FLAG_3D_Z = 0x800,
    DRAW_FLAG_ADDRESS_MODES = 0x1000,
    DRAW_FLAG_KEEP_USER_SHADERS = 0x2000,
    DRAW_FLAG_CULL = 0x4000,
    DRAW_FLAG_ALPHA_CHANNEL = 0x8000,      // flag B
    DRAW_FLAG_TRANSPARENT_COLOR = 0x10000, // flag A
    DRAW_FLAG_OPTION_KEY = 0x20000,
};

// Raised by the stage set-up when the current set-up must not draw; the batch
// flush then drops its vertices. The set-up raises it for a textured draw whose
// stage template holds no stage (those of the product and premultiplied kinds
// beside a blend graph, which no blend mode selects) and for an untextured
// times-four draw on the fixed stages when the white texture cannot be made;
// a user description and every other set-up lower it.
extern int StageSetupMustNotDraw;

// The render states of a stage set-up, in this order. An int of -1 leaves the
// device value as it is; the texture factor is a colour word and always applies.
struct STAGE_RENDER_STATES {
    int alphaTestEnable;
    int alphaRef;
    int alphaFunc;
    int alphaBlendEnable;
    int separateAlphaBlendEnable;
    std::uint32_t textureFactor;
    int srcBlend;
    int destBlend;
    int blendOp;
    int srcBlendAlpha;
    int destBlendAlpha;
    int blendOpAlpha;
};

// A stage set-up given by its user (masks, filter passes). Stage words of -1
// are left as they are; the result register is 0 for CURRENT, else TEMP.
struct USER_STAGE_DESC {
    STAGE_RENDER_STATES states;
    int stageCount;  // 0-8
    STAGE_SETUP stages[CACHED_STAGE_COUNT];
    // With handle resolution each stage's texture is the first texture of
    // this graph (none for 0 or a handle that is not a live graph).
    RESOURCE_HANDLE graphs[CACHED_STAGE_COUNT];
    float factorColor[4];  // pixel-shader float constant 5
};

// Stores a user stage description (null: none in use) and applies it at once.
int SetUserStageInfo(USER_STAGE_DESC const* description, int value);
// Prepares a draw with the user shaders and user textures: the blend and
// alpha-test state of the draw settings, the vertex declaration of the index
// (below 0: the FVF of a 2D or 3D draw). Returns the result of binding the
// user pixel shader.
int DrawPrimitivesUserShader(int drawFlags, int declarationIndex, int is2D, int bankFlag);
// Around a subtract draw on a device without reverse subtract; rect is the
// destination rectangle (left, top, right, bottom).
int SubtractBlendEmulationPre(platform::RECT const* rect);
int SubtractBlendEmulationPost(platform::RECT const* rect);

// ---------------------------------------------------------------- the vertex batch

struct VTX2D_TEX1 {
    float x, y, z, rhw;
    std::uint32_t diffuse;
    float u, v;
};
struct VTX2D_TEX2 {
    float x, y, z, rhw;
    std::uint32_t diffuse;
    float u1, v1;
    float u2, v2;
};
struct VTX2D_SPEC_TEX3 {
    float x, y, z, rhw;
    std::uint32_t diffuse;
    std::uint32_t specular;
    float u1, v1;
    float u2, v2;
    float u3, v3;
};
struct VTX3D_COLOR {
    float x, y, z;
    std::uint32_t diffuse;
};
struct VTX3D_TEX1 {
    float x, y, z;
    std::uint32_t diffuse;
    float u, v;
};
static_assert(sizeof(VTX2D_TEX1) == 28 && sizeof(VTX2D_TEX2) == 36 && sizeof(VTX2D_SPEC_TEX3) == 48 &&
                  sizeof(VTX3D_COLOR) == 16 && sizeof(VTX3D_TEX1) == 24,
              "vertex layouts are the device's strides");

struct VERTEX_BATCH {
    std::uint8_t* buffers[6];  // by 3D flag x 3 + vertex type
    int is3D;
    int vertexCount;
    int vertexType;     // 0 VTX2D_TEX1, 1 VTX2D_TEX2, 2 VTX2D_SPEC_TEX3
    int primitiveKind;  // a D3DPRIMITIVETYPE
    std::uint8_t* writePointer;
};
extern VERTEX_BATCH VertexBatch;
// DrawDestRect, the screen rectangle a draw may touch, is in OvGraphicsRecords.h.

// FlushVertexBatch (OvGraphicsCore.h) draws what is pending.
void FlushVertexBatchFront();

// ---------------------------------------------------------------- hardware back ends
// Each returns -1 without a device and 0 otherwise unless it says more.

int HwPutGraph(GRAPH_RECORD* blendGraph, int x, int y, float xf, float yf, GRAPH_RECORD* graph, int transFlag,
               int unscaled);
// -1 also when x1 == x2 or y1 == y2.
int HwPutGraphStretched(int x1, int y1, int x2, int y2, float x1f, float y1f, float x2f, float y2f,
                        GRAPH_RECORD* graph, GRAPH_RECORD* blendGraph, int transFlag, int exactFlag);
int HwFillBox(int left, int top, int right, int bottom, std::uint32_t color);
int HwFrameBox(int x1, int y1, int x2, int y2, std::uint32_t color);
int HwDrawPrimitiveList(GRAPH_RECORD* graph, int division, VTX2D_TEX2 const* vertices, int count, int primitive,
                        int transFlag, int useZ, int mode, int mirror);
// 0 without a device.
int DrawIndexedTex2Strip(VTX2D_TEX2 const* vertices, int columns, int rows);
// -1 also when scale is 0.
int HwPutGraphRotated(int x, int y, float xf, float yf, double scale, double angle, GRAPH_RECORD* graph,
                      GRAPH_RECORD* blendGraph, int transFlag, int turnFlag);
// Corners: the picture's top-left, top-right, bottom-left, bottom-right.
int HwPutGraphQuad(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, GRAPH_RECORD* graph,
                   GRAPH_RECORD* blendGraph, int transFlag, int extra);
int HwPutGraphQuadF(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                    GRAPH_RECORD* graph, GRAPH_RECORD* blendGraph, int transFlag, int extra);
void HwQuadGeometryF(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                     GRAPH_DRAW_DIVISION const* division, int exact);

}  // namespace ovkit
