// Graphics without a display: the offscreen SDL driver unless told otherwise
// (the Xvfb runs set x11), and Mesa's software rasteriser with two threads,
// which the device road runs on (VUN2_ROAD=device: else the adapter offers no
// hardware device there, and every start takes the software road).
// Message boxes take their default answer, on any display, unless a test
// answers them itself (scripted answers, or its own setting of the variable).
// Including this header sets them up before main runs.
#pragma once

#include <stdlib.h>

namespace vun2test {

struct HeadlessGraphics {
    HeadlessGraphics()
    {
        ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
        ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        ::setenv("LP_NUM_THREADS", "2", 0);
        ::setenv("VUN2_ROAD", "device", 0);
        ::setenv("VUN2_MESSAGEBOX_DEFAULT", "1", 1);
    }
};

inline HeadlessGraphics headlessGraphics;

}  // namespace vun2test
