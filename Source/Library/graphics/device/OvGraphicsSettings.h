// The draw settings as the rest of the graphics core sees them: the diffuse
// colour of 2D vertices, the blend graph, float colours and the colour formats
// by Direct3D format. The setters the program calls are in Ovkit.h.
#pragma once

#include <cstdint>

#include "Direct3D9/Direct3D9.h"
#include "OvBaseImage.h"
#include "OvGraphicsCore.h"

namespace ovkit {

// VertexDiffuseColor, the colour of every 2D vertex, is in OvGraphicsRecords.h.

// Alpha from the blend parameter (255 in mode 0), colour from the bright colour.
std::uint32_t ComputeVertexDiffuse();

int SetBlendGraphCore(RESOURCE_HANDLE handle, int kind, int const* params);
// The parameters after the kind: one int for kind 0, two for kind 1, none otherwise.
int SetBlendGraphParams(RESOURCE_HANDLE handle, int kind, ...);

struct COLOR_F {
    float r;
    float g;
    float b;
    float a;
};
COLOR_F MakeColorF(COLOR_F* color, float red, float green, float blue, float alpha);

// Null for a format the table does not hold.
COLOR_FORMAT const* GetColorFormatForD3DFormat(int format);

// What the blend-graph setter needs of a graph record; filled in by the graph
// handles.
struct BLEND_GRAPH_SOURCE {
    platform::IDirect3DBaseTexture9* texture;  // the first texture piece's; null without hardware textures
    int textureWidth;
    int textureHeight;
    MEMIMG* memImg;  // the store's memory image (software path)
};
// 0 with out filled for a live graph handle that is not being deleted; -1 otherwise.
int GetBlendGraphSource(RESOURCE_HANDLE handle, BLEND_GRAPH_SOURCE* out);

// Closes a masked draw left open by the masks before the draw area moves.
int EndDeferredMaskedDraw();

}  // namespace ovkit
