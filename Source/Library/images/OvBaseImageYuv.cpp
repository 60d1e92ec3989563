// YUV frames into X8R8G8B8 base images (full-range factors, 2^15 fixed point),
// and the video-range tables of the movie decoder.
#include <cstring>

#include "OvBaseImage.h"

namespace ovkit {

// Converts whole YUV frames into four-byte pixels, blue first with the last byte at 255. Each
// public decoder only knows where its layout keeps luma and chroma; the shared helpers turn a
// chroma sample into per-channel offsets once and add them to the luma of each pixel it covers.
// Frames are read as tightly packed rows, while the target is stepped by its own pitch. The tables
// filled by BuildYuvToRgbTables are separate: the decoders here compute directly and do not need
// them built first.
YUV_RGB_TABLES YuvRgbTables;

int BuildYuvToRgbTables()
{
    // The index is shifted by 512 so that sums from -512 to 767 can be looked up without a branch:
    // -20 sits at 492 and gives 0, 300 sits at 812 and gives 255.
    for (int i = -512; i < 768; ++i) {
        YuvRgbTables.clamp[i + 512] = static_cast<std::uint8_t>(i < 0 ? 0 : i > 255 ? 255 : i);
    }
    for (int k = 0; k < 256; ++k) {
        // These factors are scaled by 2^14, not by the 2^15 used below: 19070 / 16384 is about
        // 1.164, so luma 16 gives 0 and 235 about 254.9.
        YuvRgbTables.luma[k] = 19070 * (k - 16);
        YuvRgbTables.redFromV[k] = 26148 * (k - 128);
        YuvRgbTables.greenFromU[k] = -6406 * (k - 128);
        YuvRgbTables.greenFromV[k] = -13320 * (k - 128);
        YuvRgbTables.blueFromU[k] = 33062 * (k - 128);
    }
    return 0;
}

namespace {

// Offsets that one chroma sample adds to a luma already scaled by 2^15. At u = v = 128 all three
// are 0, which leaves grey; v = 228 gives red 4594000, about +140.
struct Chroma {
    int blue;
    int green;
    int red;
    Chroma(int u, int v)
        : blue(58064 * (u - 128)), green(-11272 * (u - 128) - 23396 * (v - 128)), red(45940 * (v - 128))
    {
    }
};

// Both limits are tested before the shift, so only sums from 0 to 255 * 32768 are shifted, and the
// fraction is cut off rather than rounded.
inline std::uint8_t Limit(int sum) { return sum < 0 ? 0 : sum > 255 * 32768 ? 255 : static_cast<std::uint8_t>(sum >> 15); }

inline void Put(std::uint8_t* out, int y, Chroma const& c)
{
    int const luma = y * 32768;
    out[0] = Limit(luma + c.blue);
    out[1] = Limit(luma + c.green);
    out[2] = Limit(luma + c.red);
    out[3] = 255;
}

inline std::uint8_t* Pixel(BASE_IMAGE* image, int x, int y)
{
    return static_cast<std::uint8_t*>(image->pixels) + static_cast<std::ptrdiff_t>(y) * image->pitch + x * 4;
}

// Planar 4:2:0: chroma at (u, v) for each 2 x 2 block.
template <typename ChromaAt>
int Decode420(std::uint8_t const* luma, int width, int height, BASE_IMAGE* image, ChromaAt chromaAt)
{
    // Halving drops an odd last row or column, whose pixels stay unwritten.
    for (int by = 0; by < height / 2; ++by) {
        for (int bx = 0; bx < width / 2; ++bx) {
            int u, v;
            chromaAt(bx, by, &u, &v);
            Chroma const c(u, v);
            for (int j = 0; j < 2; ++j) {
                for (int i = 0; i < 2; ++i) {
                    int const x = bx * 2 + i;
                    int const y = by * 2 + j;
                    Put(Pixel(image, x, y), luma[static_cast<std::ptrdiff_t>(y) * width + x], c);
                }
            }
        }
    }
    return 0;
}

// Packed 4:2:2: offsets of Y0, U, Y1, V within each four bytes.
int DecodePacked(std::uint8_t const* frame, int width, int height, BASE_IMAGE* image, int y0, int u, int y1, int v)
{
    for (int y = 0; y < height; ++y) {
        std::uint8_t const* row = frame + static_cast<std::ptrdiff_t>(y) * width * 2;
        for (int pair = 0; pair < width / 2; ++pair) {
            std::uint8_t const* p = row + pair * 4;
            Chroma const c(p[u], p[v]);
            Put(Pixel(image, pair * 2, y), p[y0], c);
            Put(Pixel(image, pair * 2 + 1, y), p[y1], c);
        }
    }
    return 0;
}

}  // namespace

int DecodeYV12Frame(void const* frame, int width, int height, BASE_IMAGE* image)
{
    auto const* luma = static_cast<std::uint8_t const*>(frame);
    // The V plane comes before U here: in a 4 x 4 frame luma takes bytes 0 to 15, V 16 to 19 and U
    // 20 to 23.
    std::uint8_t const* vPlane = luma + static_cast<std::ptrdiff_t>(width) * height;
    std::uint8_t const* uPlane = vPlane + static_cast<std::ptrdiff_t>(width / 2) * (height / 2);
    return Decode420(luma, width, height, image, [&](int bx, int by, int* u, int* v) {
        *u = uPlane[by * (width / 2) + bx];
        *v = vPlane[by * (width / 2) + bx];
    });
}

int DecodeNV12Frame(void const* frame, int width, int height, BASE_IMAGE* image)
{
    auto const* luma = static_cast<std::uint8_t const*>(frame);
    std::uint8_t const* uv = luma + static_cast<std::ptrdiff_t>(width) * height;
    return Decode420(luma, width, height, image, [&](int bx, int by, int* u, int* v) {
        std::uint8_t const* pair = uv + static_cast<std::ptrdiff_t>(by) * (width / 2) * 2 + bx * 2;
        *u = pair[0];
        *v = pair[1];
    });
}

int DecodeNV11Frame(void const* frame, int width, int height, BASE_IMAGE* image)
{
    auto const* luma = static_cast<std::uint8_t const*>(frame);
    std::uint8_t const* uv = luma + static_cast<std::ptrdiff_t>(width) * height;
    for (int y = 0; y < height; ++y) {
        for (int group = 0; group < width / 4; ++group) {
            // Chroma is shared by four pixels across but not between rows, so each row has its own
            // width / 4 pairs, U first.
            std::uint8_t const* pair = uv + static_cast<std::ptrdiff_t>(y) * (width / 4) * 2 + group * 2;
            Chroma const c(pair[0], pair[1]);
            for (int i = 0; i < 4; ++i) {
                int const x = group * 4 + i;
                Put(Pixel(image, x, y), luma[static_cast<std::ptrdiff_t>(y) * width + x], c);
            }
        }
    }
    return 0;
}

int DecodeYUY2Frame(void const* frame, int width, int height, BASE_IMAGE* image)
{
    return DecodePacked(static_cast<std::uint8_t const*>(frame), width, height, image, 0, 1, 2, 3);
}

int DecodeUYVYFrame(void const* frame, int width, int height, BASE_IMAGE* image)
{
    // Chroma leads in this order, so the luma bytes sit at offsets 1 and 3.
    return DecodePacked(static_cast<std::uint8_t const*>(frame), width, height, image, 1, 0, 3, 2);
}

int DecodeYVYUFrame(void const* frame, int width, int height, BASE_IMAGE* image)
{
    return DecodePacked(static_cast<std::uint8_t const*>(frame), width, height, image, 0, 3, 2, 1);
}

}  // namespace ovkit
