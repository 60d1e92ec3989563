// What the draw settings need of the masks until they are built: no masked
// draw is ever left open.
#include "OvGraphicsSettings.h"

namespace ovkit {

int EndDeferredMaskedDraw() { return 0; }

}  // namespace ovkit
