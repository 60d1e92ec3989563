// What the graphics core needs of later parts of the engine until they are
// built: no file is a movie.
#include "OvGraphicsLoad.h"
#include "OvGraphicsPut.h"
#include "OvGraphicsSettings.h"

namespace ovkit {

int UpdateMovieFrame(RESOURCE_HANDLE, int) { return 0; }

int OpenMovieAsGraph(GRAPH_LOAD_PARAM const*, RESOURCE_HANDLE, char const*, int, int, int) { return -1; }

}  // namespace ovkit
