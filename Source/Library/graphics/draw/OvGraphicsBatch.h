// What the hardware back ends share beside the batch record: appending
// vertices, the FVF cache, the draw preparation and the per-piece texture
// binding, and the quad written in the batch's current vertex layout.
#pragma once

#include <cstdint>

#include "OvGraphicsDraw.h"

namespace ovkit {

inline constexpr int TRIANGLE_LIST = 4;
inline constexpr platform::DWORD FVF_TEX2 = 0x244;
inline constexpr platform::DWORD FVF_SPEC_TEX3 = 0x3C4;

// Primitives that n vertices make for a D3DPRIMITIVETYPE (0 for an unknown one).
int PrimitiveCountFor(int kind, int vertexCount);
// Sets the FVF unless the cache already holds it; a declaration is then forgotten.
void SetFvfThroughCache(platform::DWORD fvf);

// Room for n more 2D triangle-list vertices of the current type: a batch that
// holds anything else or would reach its capacity is drawn first. The caller
// writes them and calls CommitVertices(n).
std::uint8_t* ReserveVertices(int n);
void CommitVertices(int n);

// Runs the draw preparation unless nothing changed since the last one with
// this texture and these flags.
void PrepareUnlessUnchanged(platform::IDirect3DBaseTexture9* texture, int drawFlags);
// The scene, the graph's transparency bits and the preparation with its first
// piece's texture.
void PrepareGraphDraw(GRAPH_RECORD const* graph, int drawFlags);
// The texture of a graph's draw piece.
platform::IDirect3DBaseTexture9* DivisionTexture(GRAPH_DRAW_DIVISION const& division);
// Binds a piece's texture (and with a blend graph its blend texture) where the
// cache holds another, and re-applies the stage set-up when a texture changed.
void BindPieceTextures(GRAPH_DRAW_DIVISION const& piece, GRAPH_DRAW_DIVISION const* blendPiece);
// The same for piece i of a graph; returns the blend graph's piece that goes
// with it (null without a blend graph).
GRAPH_DRAW_DIVISION const* BindGraphPiece(GRAPH_RECORD const* graph, GRAPH_RECORD const* blendGraph, int i);

// Calls f with the vertices at `at` typed as the current 2D layout.
template <typename F>
void WithCurrentLayout(std::uint8_t* at, F&& f)
{
    switch (VertexBatch.vertexType) {
    case 0:
        f(reinterpret_cast<VTX2D_TEX1*>(at));
        break;
    case 1:
        f(reinterpret_cast<VTX2D_TEX2*>(at));
        break;
    default:
        f(reinterpret_cast<VTX2D_SPEC_TEX3*>(at));
        break;
    }
}

// One corner of a quad on the screen: position, graph texture coordinates and
// blend-graph coordinates (vertex type 2 only).
struct QUAD_CORNER {
    float x, y;
    float u, v;
    float bu, bv;
};
// Corners top-left, top-right, bottom-left, bottom-right.
struct QUAD {
    QUAD_CORNER c[4];
};
// Appends quads as triangle lists in the current vertex layout; the diffuse
// colour goes into the first vertex of each triangle, or into every vertex.
void AppendQuads(QUAD const* quads, int count, std::uint32_t diffuse, float z, bool colourEveryVertex);

// A piece corner placed at (x, y), with the blend piece's coordinates when there is one.
QUAD_CORNER PieceCorner(float x, float y, GRAPH_DRAW_CORNER const& corner, GRAPH_DRAW_DIVISION const* blendPiece);

}  // namespace ovkit
