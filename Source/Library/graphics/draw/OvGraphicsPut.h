// The draw entry points as the rest of the engine sees them: the operations
// the program does not call, the table of hardware back ends they hand draws
// to, the software road's draws into memory images, and what they need of the
// masks and movies. The public operations are in Ovkit.h.
#pragma once

#include "OvGraphicsDraw.h"
#include "OvGraphicsGraph.h"

namespace ovkit {

// ---------------------------------------------------------------- entry points

// 0 when the draw settings' blend graph is a live graph at least as wide and
// as high as the graph; -1 otherwise (also without a graph table).
int CheckBlendGraphCoversGraph(GRAPH_RECORD const* graph);
// Corners: the picture's top-left, top-right, bottom-left, bottom-right.
// extra is handed on to the back end.
int PutGraphQuadCore(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, int transFlag, int extra,
                     RESOURCE_HANDLE graph);
int PutGraphQuadFCore(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, int transFlag,
                      int extra, RESOURCE_HANDLE graph);
// Caller's vertices in one draw; graph -5 draws them untextured (hardware only).
inline constexpr RESOURCE_HANDLE POLYGON_NO_GRAPH = -5;
int PutPolygonList(VTX2D_TEX1 const* vertices, int count, int primitive, RESOURCE_HANDLE graph, int transFlag);
// The polygon list's work buffer goes with the graphics core.
void ReleasePolygonListBuffer();

// The hardware back ends and the subtract emulation as the entry points call
// them. Tests put recorders in their place.
struct PUT_BACK_ENDS {
    decltype(&HwPutGraph) putGraph;
    decltype(&HwPutGraphStretched) putGraphStretched;
    decltype(&HwPutGraphRotated) putGraphRotated;
    decltype(&HwPutGraphQuad) putGraphQuad;
    decltype(&HwPutGraphQuadF) putGraphQuadF;
    decltype(&HwDrawPrimitiveList) drawPrimitiveList;
    decltype(&HwFillBox) fillBox;
    decltype(&HwFrameBox) frameBox;
    decltype(&SubtractBlendEmulationPre) subtractPre;
    decltype(&SubtractBlendEmulationPost) subtractPost;
};
extern PUT_BACK_ENDS PutBackEnds;
PUT_BACK_ENDS DefaultPutBackEnds();

// ---------------------------------------------------------------- the software road
// Each draws into the software draw target with the software draw state and
// blend image; 0, or -1 when there is no target or the graph has no memory image.

int PutGraphSoft(int x, int y, GRAPH_RECORD const* graph, int transFlag);
// Mirrored on an axis whose second coordinate is the smaller.
int PutGraphStretchedSoft(int x1, int y1, int x2, int y2, GRAPH_RECORD const* graph, int transFlag);
// The centre is truncated toward zero.
int PutGraphRotatedSoft(float x, float y, double scale, double angle, GRAPH_RECORD const* graph, int transFlag,
                        int turnFlag);
int PutGraphQuadSoft(GRAPH_RECORD const* graph, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4,
                     int transFlag);
int PutGraphQuadFSoft(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                      GRAPH_RECORD const* graph, int transFlag);
// Colours in the target's pixel format.
int PutBoxFilledSoft(int x1, int y1, int x2, int y2, std::uint32_t color);
// Right and bottom edges at x2 - 1 and y2 - 1, taken as passed.
int PutBoxFrameSoft(int x1, int y1, int x2, int y2, std::uint32_t color);

// ---------------------------------------------------------------- what the masks and movies give

// The masked draw around one draw's rectangle (OvGraphicsMask.cpp): the draw
// entry points and the text drawing call them while IsMaskInEffect; only the
// outermost pair copies and composites. Both count their calls
// (MaskedDrawBegins, MaskedDrawEnds in OvGraphicsRecords.h).
int BeginMaskedDraw(platform::RECT const* rect);
int EndMaskedDraw(platform::RECT const* rect);
int IsMaskInEffect();

}  // namespace ovkit
