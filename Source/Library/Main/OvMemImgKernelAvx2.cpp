// The same kernel loops built for AVX2 (this file is compiled with -mavx2 on
// x86-64; elsewhere it simply repeats the plain build).
#define OV_KERNEL_ROWS32 MemImgBlitRows32Avx2
#define OV_KERNEL_ROWS16 MemImgBlitRows16Avx2
#include "OvMemImgKernelBody.h"
