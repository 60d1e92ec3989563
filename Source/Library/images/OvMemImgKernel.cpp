// Kernel loops for every x86-64 processor (and any other target): the dispatcher
// and the fast paths. The general loops of the modes are built by the groups the
// build makes (see Source/Library/CMakeLists.txt).
#define OV_KERNEL_NS memimg_plain
#define OV_KERNEL_ROWS32 MemImgBlitRows32
#define OV_KERNEL_ROWS16 MemImgBlitRows16
#include "OvMemImgKernelBody.h"
