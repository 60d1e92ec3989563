// What the graphics core needs of later parts of the engine until they are
// built: no masked draw is ever left open, graphs are not yet drawn, and no
// file is a movie.
#include "OvGraphicsLoad.h"
#include "OvGraphicsSettings.h"

namespace ovkit {

int EndDeferredMaskedDraw() { return 0; }

int PutGraph(int, int, RESOURCE_HANDLE, int) { return 0; }

int OpenMovieAsGraph(GRAPH_LOAD_PARAM const*, RESOURCE_HANDLE, char const*, int, int, int) { return -1; }

}  // namespace ovkit
