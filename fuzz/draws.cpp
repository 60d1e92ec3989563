// Random draw calls of the software renderer: fills, lines, unscaled,
// stretched and rotated blits, triangles and quads with random rectangles,
// corners, angles and scales, against small images in every colour type and
// draw state. Each call draws or refuses; pixels outside the draw area never
// change, and every image holds exactly its own pixels (no slack for a stray
// write to hide in).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "OvMemImg.h"

using namespace ovkit;

namespace {

// An image over a buffer of exactly pitch × height bytes.
struct Tight {
    MEMIMG m{};
    std::vector<std::uint8_t> bytes;
    // Allocates the pixels and lays the image over them, returning false when CreateMemImg
    // refuses. The image is handed a pointer into bytes, so the vector must not be resized
    // afterwards; callers only overwrite its elements.
    bool make(int w, int h, int type, int palette, int alpha, std::uint32_t key)
    {
        int bpp = palette != 0 ? 1 : (type == 1 ? 4 : (type == 0 ? (alpha != 0 ? 4 : 2) : 1));
        // Rows have no padding, and one byte more follows the last row as a sentinel. A 3 by 2
        // image of type 0 without alpha has a pitch of 6 and so 13 bytes.
        bytes.assign(static_cast<std::size_t>(w) * h * bpp + 1, 0);
        return CreateMemImg(&m, w, h, w * bpp, key, type, palette, alpha, 0, bytes.data()) == 0;
    }
    // Also runs when make failed or was never called, with m then possibly still all zeros. The
    // pixels outlive the release, since members are destroyed after this body.
    ~Tight() { ReleaseMemImg(&m); }
};

// The destination is at most 24 by 20, so this range reaches well past it on both sides and
// exercises clipping.
int Coordinate(FuzzedDataProvider& in) { return in.ConsumeIntegralInRange<int>(-40, 60); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    // The static initialiser builds the tables on the first input only; the comma expression just
    // supplies a value to store.
    static bool tables = (BuildMemImgBlendTables(), true);
    (void)tables;
    FuzzedDataProvider in(data, size);
    int type = in.ConsumeBool() ? 1 : 0;
    Tight dest;
    int dw = in.ConsumeIntegralInRange(1, 24), dh = in.ConsumeIntegralInRange(1, 20);
    if (!dest.make(dw, dh, type, 0, 0, 0)) {
        return 0;
    }
    for (auto& b : dest.bytes) {
        b = in.ConsumeIntegral<std::uint8_t>();
    }
    Tight source;
    int palette = in.ConsumeIntegralInRange(0, 2) == 0 ? 1 : 0;
    int alpha = palette == 0 && in.ConsumeBool() ? 1 : 0;
    // About one time in eight the source gets the other type, so mismatched pairs of images are
    // tried too.
    int sourceType = in.ConsumeIntegralInRange(0, 7) == 0 ? 1 - type : type;
    if (!source.make(in.ConsumeIntegralInRange(1, 12), in.ConsumeIntegralInRange(1, 12), sourceType, palette, alpha,
                     in.ConsumeIntegral<std::uint32_t>())) {
        return 0;
    }
    for (auto& b : source.bytes) {
        b = in.ConsumeIntegral<std::uint8_t>();
    }
    if (palette != 0) {
        std::memset(source.m.base->palette, in.ConsumeIntegral<std::uint8_t>(), 256 * 4);
    }
    Tight blend;
    // The blend image is made only if the first draw says so, and a failed make leaves useBlend
    // false, so later calls get a null blend image.
    bool useBlend = in.ConsumeBool() &&
                    blend.make(in.ConsumeIntegralInRange(1, 14), in.ConsumeIntegralInRange(1, 14), 2, 0, 0, 0);
    std::vector<std::uint8_t> before;
    while (in.remaining_bytes() > 0) {
        platform::RECT area{in.ConsumeIntegralInRange(0, dw), in.ConsumeIntegralInRange(0, dh), 0, 0};
        // The right and bottom edges are drawn from left and top upwards, so the area is never
        // inverted but may be empty: with dw 10 and left 7, right is 7 to 10, and at 7 no pixel
        // may change.
        area.right = in.ConsumeIntegralInRange(area.left, dw);
        area.bottom = in.ConsumeIntegralInRange(area.top, dh);
        SetMemImgDrawArea(&area);
        SetMemImgDrawBlendMode(in.ConsumeIntegralInRange(-1, 13), in.ConsumeIntegralInRange(0, 255));
        SetMemImgDrawBright(in.ConsumeIntegral<int>());
        SetMemImgMMXFlag(in.ConsumeBool() ? 1 : 0);
        BuildMemImgBlendFactorTable(in.ConsumeIntegral<std::uint8_t>(), in.ConsumeIntegral<std::uint8_t>());
        MEMIMG const* b = useBlend ? &blend.m : nullptr;
        int flag = in.ConsumeIntegralInRange(0, 2);
        // Taken afresh before each draw, so changes made by earlier calls are not held against
        // this one.
        before = dest.bytes;
        // The values 6 and 7 both reach the default case, which gives rotated blits twice the
        // share of any other kind.
        switch (in.ConsumeIntegralInRange(0, 7)) {
        case 0: {
            platform::RECT r{Coordinate(in), Coordinate(in), Coordinate(in), Coordinate(in)};
            MemImageFillRect(&dest.m, in.ConsumeBool() ? &r : nullptr, in.ConsumeIntegral<std::uint32_t>());
            break;
        }
        case 1:
            DrawMemImgLine(&dest.m, in.ConsumeIntegral<int>() % 100000, Coordinate(in), Coordinate(in),
                           in.ConsumeIntegral<int>(), in.ConsumeIntegral<int>());
            break;
        case 2:
            MemImageBlit(&dest.m, &source.m, Coordinate(in), Coordinate(in), flag, b);
            break;
        case 3: {
            // The edges range from -160 to 240 and are drawn independently, so the rectangle can
            // be inverted as well as far larger than both images.
            platform::RECT r{Coordinate(in) * 4, Coordinate(in) * 4, Coordinate(in) * 4, Coordinate(in) * 4};
            MemImageStretchBlit(&dest.m, &source.m, &r, flag, b);
            break;
        }
        case 4: {
            MEMIMG_TRI_VERTEX v[3];
            for (auto& t : v) {
                t = {Coordinate(in), Coordinate(in), in.ConsumeIntegralInRange(-20, 20),
                     in.ConsumeIntegralInRange(-20, 20)};
            }
            // Half the time one corner is thrown to any int, to try extreme distances in the
            // triangle's edge arithmetic.
            if (in.ConsumeBool()) {
                v[0].x = in.ConsumeIntegral<int>();
            }
            MemImageTriangle(&dest.m, in.ConsumeBool() ? &source.m : nullptr, v, flag, b, in.ConsumeIntegral<int>());
            break;
        }
        case 5: {
            int corners[8];
            for (int& c : corners) {
                c = Coordinate(in);
            }
            MemImageQuad(&dest.m, &source.m, corners, flag, b);
            break;
        }
        default: {
            float angle = in.ConsumeFloatingPoint<float>();
            float scale = in.ConsumeBool() ? in.ConsumeFloatingPointInRange<float>(-8.0f, 8.0f)
                                           : in.ConsumeFloatingPoint<float>();
            MemImageRotateBlit(&dest.m, &source.m, Coordinate(in), Coordinate(in), angle, scale, flag,
                               in.ConsumeIntegralInRange(0, 1), b);
            break;
        }
        }
        // Nothing outside the draw area changes (the extra byte included).
        int bpp = dest.m.base->colorFormat->bytesPerPixel;
        // Turns each byte index back into a pixel, which works because the pitch is exactly dw *
        // bpp. With dw 5 and 4 bytes per pixel, byte 47 is pixel 11, so x is 1 and y is 2. The
        // sentinel is excluded from the inside explicitly.
        for (std::size_t i = 0; i < dest.bytes.size(); ++i) {
            int pixel = static_cast<int>(i) / bpp;
            int x = pixel % dw, y = pixel / dw;
            bool inside = i < dest.bytes.size() - 1 && x >= area.left && x < area.right && y >= area.top && y < area.bottom;
            if (!inside && dest.bytes[i] != before[i]) {
                std::abort();
            }
        }
    }
    return 0;
}
