// The bmp reader on bytes from outside.
#include "PictureFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    return FuzzPictureReader(ovkit::LoadBmpImage, data, size);
}
