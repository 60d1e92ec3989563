// Kernel loops for every x86-64 processor (and any other target).
#define OV_KERNEL_ROWS32 MemImgBlitRows32
#define OV_KERNEL_ROWS16 MemImgBlitRows16
#include "OvMemImgKernelBody.h"
