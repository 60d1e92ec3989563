// Pictures made by the tests: PNG and JPEG through the shared writers, byte
// builders for BMP, raw BGRA, TGA and DDS, and loading through a memory stream.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "OvBaseImage.h"
#include "OvFile.h"
#include "OvMemory.h"
#include "PictureWriters.h"

namespace pictest {

using Bytes = std::vector<std::uint8_t>;

struct Rgba {
    int r = 0, g = 0, b = 0, a = 0;
    bool operator==(Rgba const& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};
inline std::ostream& operator<<(std::ostream& out, Rgba const& c)
{
    return out << "(" << c.r << "," << c.g << "," << c.b << "," << c.a << ")";
}

// An image that releases itself.
struct Image {
    ovkit::BASE_IMAGE m{};
    Image() = default;
    ~Image() { ovkit::ReleaseBaseImage(&m); }
    Image(Image const&) = delete;
    Image& operator=(Image const&) = delete;
    Rgba At(int x, int y)
    {
        Rgba c;
        EXPECT_EQ(ovkit::GetBaseImagePixel(&m, x, y, &c.r, &c.g, &c.b, &c.a), 0) << x << "," << y;
        return c;
    }
    std::uint32_t Raw(int x, int y) const
    {
        std::uint32_t v = 0;
        std::memcpy(&v, static_cast<std::uint8_t const*>(m.pixels) + y * m.pitch + x * m.format.bytesPerPixel,
                    m.format.bytesPerPixel);
        return v;
    }
};

inline int LoadWith(ovkit::IMAGE_LOADER loader, Bytes const& bytes, ovkit::BASE_IMAGE* image)
{
    ovkit::STREAM_SOURCE source{*ovkit::GetMemoryStreamOps(), ovkit::CreateMemoryStream(bytes.data(), bytes.size())};
    std::memset(image, 0, sizeof *image);
    int const result = loader(&source, image);
    source.ops.close(source.stream);
    return result;
}

// A test picture: colour by position, every channel different.
inline Rgba Pattern(int x, int y, bool alpha = false)
{
    return {(x * 37 + y * 11) & 255, (x * 5 + y * 53 + 7) & 255, (x * 91 + y * 3 + 100) & 255,
            alpha ? (x * 13 + y * 29 + 1) & 255 : 0};
}

// The test picture with alpha, moved by `seed`, as rows of pixels.
inline std::vector<Rgba> PatternPicture(int width, int height, int seed)
{
    std::vector<Rgba> p;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) p.push_back(Pattern(x + seed * 3, y + seed, true));
    return p;
}

inline void Put16(Bytes& b, unsigned v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void Put32(Bytes& b, std::uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// ---------------------------------------------------------------- PNG
using vun2test::MakePng;
using vun2test::PngSpec;

// ---------------------------------------------------------------- JPEG
inline Bytes MakeJpeg(int width, int height, bool grey, int quality = 90, bool progressive = false)
{
    int const components = grey ? 1 : 3;
    Bytes pixels(static_cast<std::size_t>(width) * height * components);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = pixels.data() + static_cast<std::size_t>(y) * width * components;
        for (int x = 0; x < width; ++x) {
            // Flat 8 x 8 tiles keep the lossy picture close to its source.
            Rgba const p = Pattern(x / 8, y / 8);
            if (grey) {
                row[x] = static_cast<std::uint8_t>(p.g);
            } else {
                row[x * 3] = static_cast<std::uint8_t>(p.r);
                row[x * 3 + 1] = static_cast<std::uint8_t>(p.g);
                row[x * 3 + 2] = static_cast<std::uint8_t>(p.b);
            }
        }
    }
    return vun2test::EncodeJpeg(width, height, components, pixels.data(), quality, progressive);
}

// The library's own decoding: rows of grey or red, green, blue.
inline Bytes DecodeJpegAlone(Bytes const& file, int* components)
{
    vun2test::JpegAlone jpeg(file.data(), file.size());
    *components = jpeg.Components();
    Bytes out(jpeg.Size());
    jpeg.ReadInto(out.data());
    return out;
}

// ---------------------------------------------------------------- BMP
// pixelData in the file's layout; palette as 0x00RRGGBB entries. A 40-byte
// header is followed by the masks when given; the 108- and 124-byte headers
// (versions 4 and 5) hold the masks themselves and a colour space after them.
inline Bytes MakeBmp(int width, int height, int bits, int compression, std::vector<std::uint32_t> const& palette,
                     std::vector<std::uint32_t> const& masks, Bytes const& pixelData, int headerSize = 40)
{
    Bytes b;
    std::size_t const masksAfter = headerSize == 40 ? masks.size() : 0;
    std::uint32_t const offset =
        14 + static_cast<std::uint32_t>(headerSize) + static_cast<std::uint32_t>(palette.size() + masksAfter) * 4;
    b.push_back('B');
    b.push_back('M');
    Put32(b, offset + static_cast<std::uint32_t>(pixelData.size()));
    Put32(b, 0);
    Put32(b, offset);
    Put32(b, static_cast<std::uint32_t>(headerSize));
    Put32(b, static_cast<std::uint32_t>(width));
    Put32(b, static_cast<std::uint32_t>(height));
    Put16(b, 1);
    Put16(b, bits);
    Put32(b, compression);
    Put32(b, compression == 1 || compression == 2 ? static_cast<std::uint32_t>(pixelData.size()) : 0);
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, static_cast<std::uint32_t>(palette.size()));
    Put32(b, 0);
    if (headerSize > 40) {
        for (std::size_t i = 0; i < 4; ++i) Put32(b, i < masks.size() ? masks[i] : 0);
        Put32(b, 0x73524742);  // "sRGB" colour space
        for (int i = 0; i < 9; ++i) Put32(b, 0x00A0B0C0u + static_cast<std::uint32_t>(i));  // end points
        for (int i = 0; i < 3; ++i) Put32(b, 0x00023333);                                 // gamma
        if (headerSize > 108) {
            Put32(b, 4);  // rendering intent
            Put32(b, 0);
            Put32(b, 0);
            Put32(b, 0);
        }
    } else {
        for (std::uint32_t m : masks) Put32(b, m);
    }
    for (std::uint32_t p : palette) Put32(b, p);
    b.insert(b.end(), pixelData.begin(), pixelData.end());
    return b;
}

// File rows for a picture given as raw pixel values of `bits` each, stored
// bottom-up when `bottomUp`.
inline Bytes BmpRows(int width, int height, int bits, bool bottomUp, std::vector<std::uint32_t> const& values)
{
    std::size_t const stride = ((static_cast<std::size_t>(width) * bits + 7) / 8 + 3) & ~std::size_t{3};
    Bytes data(stride * height, 0);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = data.data() + stride * (bottomUp ? height - 1 - y : y);
        for (int x = 0; x < width; ++x) {
            std::uint32_t const v = values[static_cast<std::size_t>(y) * width + x];
            if (bits < 8) {
                int const bit = x * bits;
                row[bit / 8] |= static_cast<std::uint8_t>(v << (8 - bits - bit % 8));
            } else {
                for (int k = 0; k < bits / 8; ++k) row[x * (bits / 8) + k] = static_cast<std::uint8_t>(v >> (8 * k));
            }
        }
    }
    return data;
}

// ---------------------------------------------------------------- TGA
inline Bytes MakeTga(int type, int width, int height, int bits, int descriptor, Bytes const& id, Bytes const& colorMap,
                     int mapFirst, int mapLength, int mapBits, Bytes const& data, bool footer)
{
    Bytes b;
    b.push_back(static_cast<std::uint8_t>(id.size()));
    b.push_back(mapLength > 0 ? 1 : 0);
    b.push_back(static_cast<std::uint8_t>(type));
    Put16(b, mapFirst);
    Put16(b, mapLength);
    b.push_back(static_cast<std::uint8_t>(mapBits));
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, width);
    Put16(b, height);
    b.push_back(static_cast<std::uint8_t>(bits));
    b.push_back(static_cast<std::uint8_t>(descriptor));
    b.insert(b.end(), id.begin(), id.end());
    b.insert(b.end(), colorMap.begin(), colorMap.end());
    b.insert(b.end(), data.begin(), data.end());
    if (footer) {
        Put32(b, 0);
        Put32(b, 0);
        char const signature[] = "TRUEVISION-XFILE.";
        b.insert(b.end(), signature, signature + 17);
        b.push_back(0);
    }
    return b;
}

// Run-length packets over values of `size` bytes: runs of equal values become
// run packets, the rest raw packets.
inline Bytes TgaRle(Bytes const& values, int size)
{
    Bytes out;
    std::size_t const count = values.size() / size;
    auto same = [&](std::size_t i, std::size_t j) {
        return std::memcmp(values.data() + i * size, values.data() + j * size, size) == 0;
    };
    std::size_t i = 0;
    while (i < count) {
        std::size_t run = 1;
        while (i + run < count && run < 128 && same(i, i + run)) ++run;
        if (run >= 2) {
            out.push_back(static_cast<std::uint8_t>(0x80 | (run - 1)));
            out.insert(out.end(), values.begin() + i * size, values.begin() + (i + 1) * size);
            i += run;
            continue;
        }
        std::size_t raw = 1;
        while (i + raw < count && raw < 128 && !(i + raw + 1 < count && same(i + raw, i + raw + 1))) ++raw;
        out.push_back(static_cast<std::uint8_t>(raw - 1));
        out.insert(out.end(), values.begin() + i * size, values.begin() + (i + raw) * size);
        i += raw;
    }
    return out;
}

// ---------------------------------------------------------------- DDS
struct DdsSpec {
    int width = 0, height = 0;
    std::uint32_t flags = 0x1007, pitch = 0, mips = 0;
    std::uint32_t pfFlags = 0, fourCC = 0, rgbBits = 0;
    std::uint32_t masks[4] = {0, 0, 0, 0};
    std::uint32_t caps = 0x1000, caps2 = 0;
};

inline std::uint32_t Code(char const* s)
{
    return static_cast<std::uint32_t>(s[0]) | static_cast<std::uint32_t>(s[1]) << 8 |
           static_cast<std::uint32_t>(s[2]) << 16 | static_cast<std::uint32_t>(s[3]) << 24;
}

inline Bytes MakeDds(DdsSpec const& s, Bytes const& data)
{
    Bytes b = {'D', 'D', 'S', ' '};
    Put32(b, 124);
    Put32(b, s.flags);
    Put32(b, s.height);
    Put32(b, s.width);
    Put32(b, s.pitch);
    Put32(b, 0);
    Put32(b, s.mips);
    for (int i = 0; i < 11; ++i) Put32(b, 0);
    Put32(b, 32);
    Put32(b, s.pfFlags);
    Put32(b, s.fourCC);
    Put32(b, s.rgbBits);
    for (std::uint32_t m : s.masks) Put32(b, m);
    Put32(b, s.caps);
    Put32(b, s.caps2);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, 0);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// ---------------------------------------------------------------- DXT
// A small DXT1, DXT3 and DXT5 encoder. Each block takes the darkest and the
// brightest of its colours (and alphas) as end points and every texel the
// nearest value the block can express. It also returns what its blocks mean,
// computed from the published block layouts, so that a picture whose blocks
// use at most two 5-6-5 colours (and alphas the block can hold) comes back
// exactly.
struct Dxt {
    Bytes data;
    std::vector<Rgba> meant;  // width x height
};

// The 8-bit expansion of a 5-6-5 colour.
inline Rgba From565(unsigned c, int alpha = 255)
{
    return {int((c >> 11) * 255 / 31), int(((c >> 5) & 63) * 255 / 63), int((c & 31) * 255 / 31), alpha};
}
inline unsigned To565(Rgba const& c) { return unsigned((c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3); }

inline Dxt EncodeDxt(int kind, int width, int height, std::vector<Rgba> const& picture)
{
    Dxt out;
    out.meant.resize(picture.size());
    auto distance = [](Rgba const& a, Rgba const& b) {
        return (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
    };
    for (int by = 0; by < (height + 3) / 4; ++by) {
        for (int bx = 0; bx < (width + 3) / 4; ++bx) {
            // Texels outside the picture are left at index 0.
            std::vector<int> inside;
            for (int t = 0; t < 16; ++t) {
                if (bx * 4 + t % 4 < width && by * 4 + t / 4 < height) inside.push_back(t);
            }
            auto at = [&](int t) -> Rgba const& {
                return picture[static_cast<std::size_t>(by * 4 + t / 4) * width + bx * 4 + t % 4];
            };
            auto meant = [&](int t) -> Rgba& {
                return out.meant[static_cast<std::size_t>(by * 4 + t / 4) * width + bx * 4 + t % 4];
            };
            bool const cutOut = kind == 1 && std::any_of(inside.begin(), inside.end(), [&](int t) { return at(t).a < 128; });

            // Alpha first (DXT3: four bits a texel; DXT5: two end points and eight values).
            if (kind == 3) {
                std::uint64_t bits = 0;
                for (int t : inside) {
                    int const a4 = (at(t).a * 15 + 127) / 255;
                    bits |= std::uint64_t(a4) << (4 * t);
                    meant(t).a = a4 * 17;
                }
                for (int i = 0; i < 8; ++i) out.data.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
            } else if (kind == 5) {
                int a0 = 0, a1 = 255;
                for (int t : inside) {
                    a0 = std::max(a0, at(t).a);
                    a1 = std::min(a1, at(t).a);
                }
                int values[8] = {a0, a1};
                if (a1 < a0) {
                    for (int i = 1; i <= 6; ++i) values[i + 1] = ((7 - i) * a0 + i * a1) / 7;
                } else {
                    for (int i = 1; i <= 4; ++i) values[i + 1] = ((5 - i) * a0 + i * a1) / 5;
                    values[6] = 0;
                    values[7] = 255;
                }
                std::uint64_t bits = 0;
                for (int t : inside) {
                    int best = 0;
                    for (int i = 1; i < 8; ++i) {
                        if (std::abs(values[i] - at(t).a) < std::abs(values[best] - at(t).a)) best = i;
                    }
                    bits |= std::uint64_t(best) << (3 * t);
                    meant(t).a = values[best];
                }
                out.data.push_back(static_cast<std::uint8_t>(a0));
                out.data.push_back(static_cast<std::uint8_t>(a1));
                for (int i = 0; i < 6; ++i) out.data.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
            }

            // Colour: end points by brightness among the texels that show
            // (ties broken by the code, so two colours never share an end point).
            auto key = [](unsigned c) {
                Rgba const e = From565(c);
                return (e.r * 3 + e.g * 6 + e.b) * 65536L + c;
            };
            unsigned c0 = 0, c1 = 0;
            bool any = false;
            for (int t : inside) {
                if (cutOut && at(t).a < 128) continue;
                unsigned const c = To565(at(t));
                if (!any || key(c) > key(c0)) c0 = c;
                if (!any || key(c) < key(c1)) c1 = c;
                any = true;
            }
            // Four colours need c0 > c1; DXT1's three colours and transparency c0 <= c1.
            if (cutOut ? c0 > c1 : c0 < c1) std::swap(c0, c1);
            bool const four = !(kind == 1 && c0 <= c1);
            Rgba const e0 = From565(c0), e1 = From565(c1);
            Rgba colours[4] = {e0, e1};
            if (four) {
                colours[2] = {(2 * e0.r + e1.r) / 3, (2 * e0.g + e1.g) / 3, (2 * e0.b + e1.b) / 3, 255};
                colours[3] = {(e0.r + 2 * e1.r) / 3, (e0.g + 2 * e1.g) / 3, (e0.b + 2 * e1.b) / 3, 255};
            } else {
                colours[2] = {(e0.r + e1.r) / 2, (e0.g + e1.g) / 2, (e0.b + e1.b) / 2, 255};
                colours[3] = {colours[2].r, colours[2].g, colours[2].b, 0};
            }
            std::uint32_t indices = 0;
            for (int t : inside) {
                int best = 0;
                if (cutOut && at(t).a < 128) {
                    best = 3;
                } else {
                    for (int i = 1; i < (four ? 4 : 3); ++i) {
                        if (distance(colours[i], at(t)) < distance(colours[best], at(t))) best = i;
                    }
                }
                indices |= std::uint32_t(best) << (2 * t);
                int const alpha = meant(t).a;
                meant(t) = colours[best];
                if (kind != 1) meant(t).a = alpha;
            }
            Put16(out.data, c0);
            Put16(out.data, c1);
            Put32(out.data, indices);
        }
    }
    return out;
}

// Levels of a whole mip chain, down to 1 x 1.
inline int FullMipCount(int width, int height)
{
    int levels = 1;
    while (std::max(width, height) >> levels != 0) ++levels;
    return levels;
}

// A mip chain of `levels` levels, each made by picture(level, width, height);
// `meant` is the top level's.
template <class Picture>
Dxt EncodeDxtChain(int kind, int width, int height, int levels, Picture picture)
{
    Dxt chain;
    for (int level = 0; level < levels; ++level) {
        int const w = std::max(1, width >> level);
        int const h = std::max(1, height >> level);
        Dxt const encoded = EncodeDxt(kind, w, h, picture(level, w, h));
        chain.data.insert(chain.data.end(), encoded.data.begin(), encoded.data.end());
        if (level == 0) chain.meant = encoded.meant;
    }
    return chain;
}

// ---------------------------------------------------------------- raw BGRA
inline Bytes MakeBgra(int width, int height, bool sixteen, Bytes const& pixels)
{
    Bytes b = {'B', 'G', 'R', 'A'};
    Put32(b, sixteen ? 0x10101010u : 0x08080808u);
    Put32(b, static_cast<std::uint32_t>(width));
    Put32(b, static_cast<std::uint32_t>(height));
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

}  // namespace pictest
