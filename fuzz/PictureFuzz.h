// One picture reader on the fuzzer's bytes: whatever it accepts must be a
// whole image that the converter and the pixel reads can walk.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "OvBaseImage.h"
#include "OvMemory.h"

inline int FuzzPictureReader(ovkit::IMAGE_LOADER loader, std::uint8_t const* data, std::size_t size)
{
    using namespace ovkit;
    int const blocks = GetTrackedBlockCount();
    STREAM_SOURCE source{*GetMemoryStreamOps(), CreateMemoryStream(data, size)};
    BASE_IMAGE image{};
    int const result = loader(&source, &image);
    source.ops.close(source.stream);
    if (result == 0) {
        int r, g, b, a;
        GetBaseImagePixel(&image, image.width - 1, image.height - 1, &r, &g, &b, &a);
        BASE_IMAGE whole{};
        if (CreateArgb8BaseImage(image.width, image.height, &whole) == 0) {
            BlitBaseImage(0, 0, &image, &whole);
        }
        ReleaseBaseImage(&whole);
        ReleaseBaseImage(&image);
    } else if (image.pixels != nullptr) {
        std::abort();  // a refused picture keeps nothing
    }
    if (GetTrackedBlockCount() != blocks) {
        std::abort();  // every block given back
    }
    return 0;
}
