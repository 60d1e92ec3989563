// Graph sizes and records as the draw settings and the draw-target selection
// need them, until the graph handles and the masks are built: the size of the
// screen handles, no graph as a blend graph, and no masked draw to close.
#include "OvGraphicsSettings.h"

namespace ovkit {

int QueryGraphSize(RESOURCE_HANDLE graph, int* width, int* height)
{
    if (graph != DRAW_SCREEN_BACK && graph != DRAW_SCREEN_FRONT) {
        return -1;
    }
    return QueryScreenSize(width, height, nullptr);
}

int GetBlendGraphSource(RESOURCE_HANDLE, BLEND_GRAPH_SOURCE*) { return -1; }

int EndDeferredMaskedDraw() { return 0; }

}  // namespace ovkit
