// The same kernel loops built for AVX2 (this file and its mode groups are
// compiled with -mavx2 on x86-64; elsewhere they simply repeat the plain build).
#define OV_KERNEL_NS memimg_avx2
#define OV_KERNEL_ROWS32 MemImgBlitRows32Avx2
#define OV_KERNEL_ROWS16 MemImgBlitRows16Avx2
#include "OvMemImgKernelBody.h"
