// The random generator's test side.
#include "OvRandomState.h"
#include "OvRandomTestHooks.h"

namespace ovkit {

void TestResetRandom() { RandomState = NeverSeededRandom; }

}  // namespace ovkit
