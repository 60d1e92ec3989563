// The stand-in screens' event handling.
#include "SceenStandIns.h"

bool SceenStandIn::update(int /*event*/) { return false; }
