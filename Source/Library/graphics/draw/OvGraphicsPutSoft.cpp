// The software road of the draw entry points: each graph, box and quad draw
// becomes one call of the memory-image drawers on the software draw target,
// with the software draw state and blend image the draw settings keep.
#include "OvGraphicsCore.h"
#include "OvGraphicsPut.h"
#include "OvString.h"

namespace ovkit {

namespace {

// The target, or null when there is nothing to draw into.
MEMIMG* Target() { return IsMemImgValid(SoftwarePath.drawTarget) != 0 ? SoftwarePath.drawTarget : nullptr; }

bool CanDraw(GRAPH_RECORD const* graph)
{
    return Target() != nullptr && graph != nullptr && IsMemImgValid(&graph->softImage) != 0;
}

}  // namespace

int PutGraphSoft(int x, int y, GRAPH_RECORD const* graph, int transFlag)
{
    if (!CanDraw(graph)) {
        return -1;
    }
    MemImageBlit(Target(), &graph->softImage, x, y, transFlag, SoftwarePath.blendImage);
    return 0;
}

int PutGraphStretchedSoft(int x1, int y1, int x2, int y2, GRAPH_RECORD const* graph, int transFlag)
{
    if (!CanDraw(graph)) {
        return -1;
    }
    platform::RECT const rect{x1, y1, x2, y2};
    MemImageStretchBlit(Target(), &graph->softImage, &rect, transFlag, SoftwarePath.blendImage);
    return 0;
}

int PutGraphRotatedSoft(float x, float y, double scale, double angle, GRAPH_RECORD const* graph, int transFlag,
                        int turnFlag)
{
    if (!CanDraw(graph)) {
        return -1;
    }
    MemImageRotateBlit(Target(), &graph->softImage, FloatToInt(x), FloatToInt(y), static_cast<float>(angle),
                       static_cast<float>(scale), transFlag, turnFlag, SoftwarePath.blendImage);
    return 0;
}

int PutGraphQuadSoft(GRAPH_RECORD const* graph, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4,
                     int transFlag)
{
    if (!CanDraw(graph)) {
        return -1;
    }
    // Two triangles: top-left, top-right, bottom-left and top-right, bottom-left, bottom-right.
    int const corners[8] = {x1, y1, x2, y2, x3, y3, x4, y4};
    MemImageQuad(Target(), &graph->softImage, corners, transFlag, SoftwarePath.blendImage);
    return 0;
}

int PutGraphQuadFSoft(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                      GRAPH_RECORD const* graph, int transFlag)
{
    return PutGraphQuadSoft(graph, FloatToInt(x1), FloatToInt(y1), FloatToInt(x2), FloatToInt(y2), FloatToInt(x3),
                            FloatToInt(y3), FloatToInt(x4), FloatToInt(y4), transFlag);
}

int PutBoxFilledSoft(int x1, int y1, int x2, int y2, std::uint32_t color)
{
    if (Target() == nullptr) {
        return -1;
    }
    platform::RECT const rect{x1, y1, x2, y2};
    MemImageFillRect(Target(), &rect, color);
    return 0;
}

int PutBoxFrameSoft(int x1, int y1, int x2, int y2, std::uint32_t color)
{
    if (Target() == nullptr) {
        return -1;
    }
    // Clockwise, each line from a corner to the next without it: every border pixel once.
    auto const c = static_cast<std::int32_t>(color);
    MEMIMG_LINE const lines[4] = {
        {x1, y1, x2 - 1, y1, c, 0},
        {x2 - 1, y1, x2 - 1, y2 - 1, c, 0},
        {x2 - 1, y2 - 1, x1, y2 - 1, c, 0},
        {x1, y2 - 1, x1, y1, c, 0},
    };
    DrawMemImgLineList(Target(), lines, 4);
    return 0;
}

}  // namespace ovkit
