// Writes small pictures of every kind the readers take into a folder, as seed
// corpora for the picture fuzz targets. Usage: picseed <folder>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "Support.h"

using namespace pictest;

namespace {

// Set by main before the first Save, which builds its paths from it.
std::string folder;

// Puts a picture in the subfolder of its reader. The result of mkdir is ignored because the folder
// exists from the second picture on.
void Save(char const* reader, char const* name, Bytes const& bytes)
{
    std::string const dir = folder + "/" + reader;
    ::mkdir(dir.c_str(), 0755);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement.
    std::ofstream(dir + "/" + name, std::ios::binary)
        .write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Nine pixels do not fill whole bytes at low depths: a row takes 18 bits at depth 2 and 36 at
// depth 4.
PngSpec Png(int colorType, int depth, bool interlace)
{
    PngSpec spec;
    spec.width = 9;
    spec.height = 5;
    spec.colorType = colorType;
    spec.depth = depth;
    spec.interlace = interlace;
    int const channels = colorType == PNG_COLOR_TYPE_RGBA ? 4 : colorType == PNG_COLOR_TYPE_RGB ? 3
                         : colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
    // One sample per channel for 9 * 5 = 45 pixels, kept below 1 << depth; at depth 2 they run 0,
    // 3, 2, 1.
    for (int i = 0; i < 45 * channels; ++i) spec.samples.push_back((i * 7) % (1 << depth));
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        // The palette has 1 << depth colours, so any sample value has an entry.
        for (int i = 0; i < (1 << depth); ++i)
            spec.palette.push_back({static_cast<png_byte>(i * 9), static_cast<png_byte>(i * 3), static_cast<png_byte>(i)});
        // Two alpha values for a longer palette; PNG treats the remaining entries as opaque.
        spec.paletteAlpha = {0, 128};
    }
    return spec;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        return 2;
    }
    folder = argv[1];
    ::mkdir(folder.c_str(), 0755);
    Save("png", "rgb.png", MakePng(Png(PNG_COLOR_TYPE_RGB, 8, false)));
    Save("png", "rgba16i.png", MakePng(Png(PNG_COLOR_TYPE_RGBA, 16, true)));
    Save("png", "grey2.png", MakePng(Png(PNG_COLOR_TYPE_GRAY, 2, false)));
    Save("png", "ga.png", MakePng(Png(PNG_COLOR_TYPE_GRAY_ALPHA, 8, false)));
    Save("png", "palette4.png", MakePng(Png(PNG_COLOR_TYPE_PALETTE, 4, true)));
    Save("jpeg", "colour.jpg", MakeJpeg(24, 16, false));
    Save("jpeg", "grey.jpg", MakeJpeg(16, 8, true, 50));
    Save("jpeg", "progressive.jpg", MakeJpeg(24, 16, false, 75, true));
    std::vector<std::uint32_t> values(20);
    // Up to i = 19 no channel carries into the next: the last value is 0x13395F.
    for (int i = 0; i < 20; ++i) values[i] = static_cast<std::uint32_t>(i * 0x010305);
    std::vector<std::uint32_t> palette(256);
    for (int i = 0; i < 256; ++i) palette[i] = static_cast<std::uint32_t>(i * 0x10101);
    Save("bmp", "b24.bmp", MakeBmp(5, 4, 24, 0, {}, {}, BmpRows(5, 4, 24, true, values)));
    // A negative height marks a top-down BMP, so the rows are built with false as the order
    // argument and a positive height.
    Save("bmp", "b32top.bmp", MakeBmp(5, -4, 32, 0, {}, {}, BmpRows(5, 4, 32, false, values)));
    // The pictures above need the full colours; from here on the values serve as indexes and have
    // to fit in 4 bits.
    for (auto& v : values) v &= 15;
    Save("bmp", "b4.bmp", MakeBmp(5, 4, 4, 0, std::vector<std::uint32_t>(palette.begin(), palette.begin() + 16), {},
                                  BmpRows(5, 4, 4, true, values)));
    Save("bmp", "b1.bmp", MakeBmp(5, 4, 1, 0, {0, 0xFFFFFF}, {}, BmpRows(5, 4, 1, true, std::vector<std::uint32_t>(20, 1))));
    Save("bmp", "b16.bmp", MakeBmp(5, 4, 16, 3, {}, {0xF800, 0x7E0, 0x1F}, BmpRows(5, 4, 16, true, values)));
    // Two pixels of 7, a jump by 5 right and 1 up, one pixel of 9, end of line, four literal
    // pixels 1 to 4, end of bitmap.
    Save("bmp", "rle8.bmp", MakeBmp(10, 3, 8, 1, palette, {}, {2, 7, 0, 2, 5, 1, 1, 9, 0, 0, 0, 4, 1, 2, 3, 4, 0, 1}));
    // The longer version 4 and 5 headers, paletted and bit-field pictures.
    for (int header : {108, 124}) {
        std::string const v = "v" + std::to_string(header);
        Save("bmp", (v + "_8.bmp").c_str(), MakeBmp(5, 4, 8, 0, palette, {}, BmpRows(5, 4, 8, true, values), header));
        Save("bmp", (v + "_4top.bmp").c_str(),
             MakeBmp(5, -4, 4, 0, std::vector<std::uint32_t>(palette.begin(), palette.begin() + 16), {},
                     BmpRows(5, 4, 4, false, values), header));
        Save("bmp", (v + "_1.bmp").c_str(),
             MakeBmp(5, 4, 1, 0, {0x102030, 0xF0E0D0}, {}, BmpRows(5, 4, 1, true, std::vector<std::uint32_t>(20, 1)), header));
        Save("bmp", (v + "_16fields.bmp").c_str(),
             MakeBmp(5, 4, 16, 3, {}, {0xF800, 0x7E0, 0x1F}, BmpRows(5, 4, 16, true, values), header));
    }
    // Four pixels alternating 1 and 2, then three literal ones 3, 4, 5 padded to two bytes, end of
    // line, end of bitmap.
    Save("bmp", "rle4.bmp", MakeBmp(10, 3, 4, 2, std::vector<std::uint32_t>(palette.begin(), palette.begin() + 16), {},
                                    {4, 0x12, 0, 3, 0x34, 0x50, 0, 0, 0, 1}));
    // Six pixels of 8 bytes; the eight-bit picture takes the first 24 bytes, 4 for each pixel.
    Bytes pixels(6 * 8);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 5);
    Save("bgra", "eight.bgra", MakeBgra(3, 2, false, Bytes(pixels.begin(), pixels.begin() + 24)));
    Save("bgra", "sixteen.bgra", MakeBgra(3, 2, true, pixels));
    Bytes const map = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    Save("tga", "t2.tga", MakeTga(2, 3, 2, 24, 0x20, {'x'}, {}, 0, 0, 0, Bytes(18, 9), true));
    Save("tga", "t10.tga", MakeTga(10, 3, 2, 32, 0x18, {}, {}, 0, 0, 0, TgaRle(Bytes(24, 3), 4), false));
    // The nine map bytes are three 24-bit colours, matching the indexes 0 to 2.
    Save("tga", "t1.tga", MakeTga(1, 3, 2, 8, 0x10, {}, map, 0, 3, 24, {0, 1, 2, 2, 1, 0}, false));
    // The map starts at index 1 and holds three 16-bit colours, so the pixels use 1 to 3.
    Save("tga", "t9.tga", MakeTga(9, 3, 2, 8, 0x00, {}, Bytes(6, 4), 1, 3, 16, TgaRle({1, 1, 1, 2, 3, 3}, 1), true));
    DdsSpec dxt{8, 8, 0x1007 | 0x20000, 0, 2, 0x4, Code("DXT5"), 0, {}, 0x1000 | 0x400008, 0};
    // 8 x 8 is four blocks of 16 bytes, and the 4 x 4 mip level adds one more.
    Save("dds", "dxt5.dds", MakeDds(dxt, Bytes(64 + 16, 0x5A)));
    dxt.fourCC = Code("DXT1");
    // Marks a cube map with all six faces. DXT1 blocks take 8 bytes, so a face is 32 + 8 bytes;
    // the mip settings carry over from the picture above.
    dxt.caps2 = 0xFE00;
    Save("dds", "dxt1cube.dds", MakeDds(dxt, Bytes((32 + 8) * 6, 0xA5)));
    // Block pictures whose sides are not multiples of 4, down to 1 x 1, with mip chains.
    for (int kind : {1, 3, 5}) {
        for (auto [w, h] : {std::pair{1, 1}, {2, 2}, {13, 7}}) {
            std::string const name = "dxt" + std::to_string(kind) + "_" + std::to_string(w) + "x" + std::to_string(h);
            auto picture = [](int level, int lw, int lh) { return PatternPicture(lw, lh, level); };
            DdsSpec one{w, h, 0x1007, 0, 0, 0x4, Code(("DXT" + std::to_string(kind)).c_str()), 0, {}, 0x1000, 0};
            Save("dds", (name + ".dds").c_str(), MakeDds(one, EncodeDxtChain(kind, w, h, 1, picture).data));
            // Starts from the single-level header and adds the mip flag, caps and count, which has
            // to agree with the number of levels encoded below.
            DdsSpec mips = one;
            mips.flags |= 0x20000;
            mips.caps |= 0x400008;
            mips.mips = static_cast<std::uint32_t>(FullMipCount(w, h));
            Save("dds", (name + "_mips.dds").c_str(), MakeDds(mips, EncodeDxtChain(kind, w, h, FullMipCount(w, h), picture).data));
        }
    }
    // The pitch of 20 exceeds the 16 bytes four pixels need, so the two rows take 40 bytes and a
    // reader has to skip 4 at the end of a row.
    DdsSpec masks{4, 2, 0x100F, 20, 0, 0x41, 0, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000u}, 0x1000, 0};
    Save("dds", "argb.dds", MakeDds(masks, Bytes(40, 0x33)));
    // The format is given as the number 23 in place of a four-letter code; 4 * 2 pixels of 2 bytes
    // make 16.
    DdsSpec numbered{4, 2, 0x1007, 0, 0, 0x4, 23, 0, {}, 0x1000, 0};
    Save("dds", "r5g6b5.dds", MakeDds(numbered, Bytes(16, 0x77)));
    return 0;
}
