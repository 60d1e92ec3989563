// The fonts tests read a fontconfig configuration of their own, set before
// fontconfig first starts, so that the faces they see (and those a missing
// face can become) are the same on every machine.
#include <stdlib.h>

namespace {

[[maybe_unused]] int const Configured = ::setenv("FONTCONFIG_FILE", VUN2_FONTCONFIG_FILE, 1);

}  // namespace
