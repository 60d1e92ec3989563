// Vertex layouts: what an FVF code or a vertex declaration puts where in a
// vertex, and how many vertices a primitive count takes.
#pragma once

#include <cstdint>
#include <vector>

#include "Direct3D9/Direct3D9.h"

namespace platform::d3d9 {

// The attribute slots the device's programs read; also the GL attribute locations.
enum VertexSlot : int {
    kSlotPosition = 0,
    kSlotDiffuse,
    kSlotSpecular,
    kSlotNormal,
    kSlotPointSize,
    kSlotTexCoord0,
    kSlotCount = kSlotTexCoord0 + 8
};

struct VertexAttribute {
    bool present = false;
    BYTE stream = 0;
    WORD offset = 0;
    BYTE type = D3DDECLTYPE_UNUSED;  // D3DDECLTYPE_*
};

struct VertexLayout {
    VertexAttribute slots[kSlotCount];
    bool pretransformed = false;  // XYZRHW / POSITIONT: screen positions
    UINT fvfStride = 0;           // the stride an FVF implies (0 for declarations)
    UINT streamMask = 0;          // streams the attributes read
    bool operator==(VertexLayout const& other) const;
};

// Layout of an FVF code; false for codes the device cannot draw (no position,
// blend weights, or texture coordinate sets of unknown sizes).
bool LayoutFromFvf(DWORD fvf, VertexLayout* layout);
// Layout of declaration elements (end marker included); false for usages
// outside the slots above or types the device cannot read.
bool LayoutFromDeclaration(std::vector<D3DVERTEXELEMENT9> const& elements, VertexLayout* layout);

// Components and bytes of a declaration type; 0 for unknown types.
int DeclTypeComponents(BYTE type);
int DeclTypeBytes(BYTE type);

// Vertices (or indices) a primitive count takes; 0 for unknown types or a count of 0.
UINT VerticesForPrimitives(D3DPRIMITIVETYPE type, UINT primitives);

}  // namespace platform::d3d9
