// The network layer: nothing starts it, so each step returns at once.
#include "OvInput.h"

namespace ovkit {

int EndNetwork() { return 0; }
int ProcessNetworkMessages(int) { return 0; }
std::intptr_t OnSocketMessage(void*, std::uintptr_t, std::intptr_t) { return 0; }

}  // namespace ovkit
