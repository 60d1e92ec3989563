// What the filter frame shares with the dispatcher (OvGraphicsFilterDispatch.cpp).
#pragma once

#include "OvGraphicsGraph.h"
#include "OvHandle.h"

namespace ovkit {

// Whether the graph handle table is set up (it is not after graphics shut-down).
bool GraphTableReady();
// The graph's record, or null for a dead handle or before the table is set up.
GRAPH_RECORD* LiveGraph(RESOURCE_HANDLE handle);

}  // namespace ovkit
