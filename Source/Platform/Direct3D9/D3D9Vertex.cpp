// Vertex layouts from FVF codes and declarations.
#include "D3D9Vertex.h"

namespace platform::d3d9 {

// Turns a vertex format, given as an FVF code or as declaration elements, into one slot table that
// says where each attribute lies. Both builders clear the caller's layout before reading, so a
// false return can leave it partly filled and it should not be used. The FVF road packs attributes
// in a fixed order in stream 0 and so knows the stride; the declaration road takes streams and
// offsets from the elements and leaves the stride at 0. The size table serves both, with 0 marking
// a type that cannot be read.
bool VertexLayout::operator==(VertexLayout const& other) const
{
    // A layout built from an FVF has a stride of at least 12 and one from a declaration has 0, so
    // the two never compare equal even when their slots agree.
    if (pretransformed != other.pretransformed || fvfStride != other.fvfStride || streamMask != other.streamMask) {
        return false;
    }
    for (int i = 0; i < kSlotCount; ++i) {
        VertexAttribute const& a = slots[i];
        VertexAttribute const& b = other.slots[i];
        if (a.present != b.present || a.stream != b.stream || a.offset != b.offset || a.type != b.type) {
            return false;
        }
    }
    return true;
}

int DeclTypeComponents(BYTE type)
{
    switch (type) {
    case D3DDECLTYPE_FLOAT1: return 1;
    case D3DDECLTYPE_FLOAT2:
    case D3DDECLTYPE_SHORT2: return 2;
    case D3DDECLTYPE_FLOAT3: return 3;
    case D3DDECLTYPE_FLOAT4:
    case D3DDECLTYPE_D3DCOLOR:
    case D3DDECLTYPE_UBYTE4:
    case D3DDECLTYPE_SHORT4:
    case D3DDECLTYPE_UBYTE4N: return 4;
    default: return 0;
    }
}

int DeclTypeBytes(BYTE type)
{
    switch (type) {
    case D3DDECLTYPE_FLOAT1:
    case D3DDECLTYPE_D3DCOLOR:
    case D3DDECLTYPE_UBYTE4:
    case D3DDECLTYPE_SHORT2:
    case D3DDECLTYPE_UBYTE4N: return 4;
    case D3DDECLTYPE_FLOAT2:
    case D3DDECLTYPE_SHORT4: return 8;
    case D3DDECLTYPE_FLOAT3: return 12;
    case D3DDECLTYPE_FLOAT4: return 16;
    default: return 0;
    }
}

namespace {

// Places the attribute at the running offset and moves the offset past it, so the order of calls
// decides the layout.
void Put(VertexLayout* layout, int slot, UINT* offset, BYTE type)
{
    layout->slots[slot] = {true, 0, static_cast<WORD>(*offset), type};
    *offset += static_cast<UINT>(DeclTypeBytes(type));
}

}  // namespace

// For example 0x142 (XYZ, diffuse, one texture set) gives position at 0, diffuse at 12,
// coordinates at 16 and a stride of 24.
bool LayoutFromFvf(DWORD fvf, VertexLayout* layout)
{
    *layout = {};
    UINT offset = 0;
    // The position kind is a field, not separate flags: D3DFVF_XYZB1 is 6, the bits of XYZ and
    // XYZRHW together, and must reach the default case.
    switch (fvf & 0x400E) {
    case D3DFVF_XYZ: Put(layout, kSlotPosition, &offset, D3DDECLTYPE_FLOAT3); break;
    case D3DFVF_XYZRHW:
        Put(layout, kSlotPosition, &offset, D3DDECLTYPE_FLOAT4);
        layout->pretransformed = true;
        break;
    case 0x4002:  // XYZW
        Put(layout, kSlotPosition, &offset, D3DDECLTYPE_FLOAT4);
        break;
    default: return false;  // none, or blend weights
    }
    if ((fvf & D3DFVF_NORMAL) != 0) {
        Put(layout, kSlotNormal, &offset, D3DDECLTYPE_FLOAT3);
    }
    if ((fvf & D3DFVF_PSIZE) != 0) {
        Put(layout, kSlotPointSize, &offset, D3DDECLTYPE_FLOAT1);
    }
    if ((fvf & D3DFVF_DIFFUSE) != 0) {
        Put(layout, kSlotDiffuse, &offset, D3DDECLTYPE_D3DCOLOR);
    }
    if ((fvf & D3DFVF_SPECULAR) != 0) {
        Put(layout, kSlotSpecular, &offset, D3DDECLTYPE_D3DCOLOR);
    }
    DWORD sets = (fvf >> D3DFVF_TEXCOUNT_SHIFT) & 0xF;
    // The field can hold up to 15, but the slot table ends after eight sets.
    if (sets > 8) {
        return false;
    }
    static constexpr BYTE kSetTypes[4] = {D3DDECLTYPE_FLOAT2, D3DDECLTYPE_FLOAT3, D3DDECLTYPE_FLOAT4, D3DDECLTYPE_FLOAT1};
    for (DWORD set = 0; set < sets; ++set) {
        // Two bits per set from bit 16 up; set 1 reads bits 18 and 19, and 0 means two floats.
        Put(layout, kSlotTexCoord0 + static_cast<int>(set), &offset, kSetTypes[(fvf >> (16 + set * 2)) & 3]);
    }
    layout->fvfStride = offset;
    layout->streamMask = 1;
    return true;
}

bool LayoutFromDeclaration(std::vector<D3DVERTEXELEMENT9> const& elements, VertexLayout* layout)
{
    *layout = {};
    for (D3DVERTEXELEMENT9 const& e : elements) {
        if (e.Stream == 0xFF) {
            break;
        }
        if (e.Type == D3DDECLTYPE_UNUSED) {
            continue;
        }
        // The stream limit keeps the shift for streamMask in range.
        if (DeclTypeBytes(e.Type) == 0 || e.Stream >= 16) {
            return false;
        }
        int slot = -1;
        switch (e.Usage) {
        case D3DDECLUSAGE_POSITION:
        case D3DDECLUSAGE_POSITIONT:
            slot = e.UsageIndex == 0 ? kSlotPosition : -1;
            layout->pretransformed = e.Usage == D3DDECLUSAGE_POSITIONT;
            break;
        case D3DDECLUSAGE_COLOR: slot = e.UsageIndex == 0 ? kSlotDiffuse : e.UsageIndex == 1 ? kSlotSpecular : -1; break;
        case D3DDECLUSAGE_NORMAL: slot = e.UsageIndex == 0 ? kSlotNormal : -1; break;
        case D3DDECLUSAGE_PSIZE: slot = e.UsageIndex == 0 ? kSlotPointSize : -1; break;
        case D3DDECLUSAGE_TEXCOORD: slot = e.UsageIndex < 8 ? kSlotTexCoord0 + e.UsageIndex : -1; break;
        default: break;  // tangents, blend weights, fog: not read by the fixed pipeline
        }
        // An element without a slot is skipped and does not add its stream to the mask.
        if (slot < 0) {
            continue;
        }
        layout->slots[slot] = {true, static_cast<BYTE>(e.Stream), e.Offset, e.Type};
        layout->streamMask |= 1u << e.Stream;
    }
    return layout->slots[kSlotPosition].present;
}

UINT VerticesForPrimitives(D3DPRIMITIVETYPE type, UINT primitives)
{
    // Without this a strip of 0 triangles would take 2 vertices.
    if (primitives == 0) {
        return 0;
    }
    switch (type) {
    case D3DPT_POINTLIST: return primitives;
    case D3DPT_LINELIST: return primitives * 2;
    case D3DPT_LINESTRIP: return primitives + 1;
    case D3DPT_TRIANGLELIST: return primitives * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return primitives + 2;
    default: return 0;
    }
}

}  // namespace platform::d3d9
