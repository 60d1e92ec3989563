// Every reader against the picture the test made, pixel for pixel.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include "Gdi/Dib.h"
#include "LogCapture.h"
#include "Support.h"

using namespace ovkit;
using namespace pictest;

namespace {

// ---------------------------------------------------------------- PNG
struct PngCase {
    // Becomes the test's name, so it must be unique and hold only letters, digits or underscores,
    // as gtest demands.
    char const* name;
    int colorType;
    int depth;
    bool interlace;
    // Palette pictures get alpha values for their first entries; the others name one colour as
    // transparent.
    bool transparency;
};

class PngReader : public ::testing::TestWithParam<PngCase> {};

TEST_P(PngReader, DecodesWhatTheWriterWrote)
{
    PngCase const c = GetParam();
    PngSpec spec;
    // 13 x 9 fits no multiple of 8, so rows of small samples end inside a byte and interlace
    // passes are cut at the edges.
    spec.width = 13;
    spec.height = 9;
    spec.colorType = c.colorType;
    spec.depth = c.depth;
    spec.interlace = c.interlace;
    int const max = (1 << c.depth) - 1;
    int const channels = c.colorType == PNG_COLOR_TYPE_RGB ? 3
                         : c.colorType == PNG_COLOR_TYPE_RGBA ? 4
                         : c.colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
    if (c.colorType == PNG_COLOR_TYPE_PALETTE) {
        for (int i = 0; i <= max; ++i) {
            Rgba const p = Pattern(i, 3);
            spec.palette.push_back({static_cast<png_byte>(p.r), static_cast<png_byte>(p.g), static_cast<png_byte>(p.b)});
            // Three entries get alphas 0, 100 and 200. PNG lets the list be shorter than the
            // palette, and entries beyond it are opaque.
            if (c.transparency && i < 3) spec.paletteAlpha.push_back(static_cast<std::uint8_t>(i * 100));
        }
    } else if (c.transparency) {
        spec.transparentColor = true;
        spec.transparent.gray = 1;
        spec.transparent.red = spec.transparent.green = spec.transparent.blue = 1;
    }
    for (int y = 0; y < spec.height; ++y) {
        for (int x = 0; x < spec.width; ++x) {
            for (int ch = 0; ch < channels; ++ch) {
                // The remainder keeps each sample within its depth, and for palettes within the
                // palette, which has max + 1 entries.
                spec.samples.push_back((x * 7 + y * 13 + ch * 29 + (x * y) * 101) % (max + 1));
            }
        }
    }
    Bytes const file = MakePng(spec);
    Image image;
    ASSERT_EQ(LoadWith(LoadPngImage, file, &image.m), 0);
    ASSERT_EQ(image.m.width, 13);
    ASSERT_EQ(image.m.height, 9);
    // 16-bit samples keep their high byte. Smaller ones are stretched to 0..255 without rounding,
    // since 1, 3 and 15 all divide 255: a 2-bit 2 becomes 2 * 255 / 3 = 170.
    auto to8 = [&](int v) { return c.depth == 16 ? v >> 8 : v * 255 / max; };
    for (int y = 0; y < spec.height; ++y) {
        for (int x = 0; x < spec.width; ++x) {
            int const* s = &spec.samples[(static_cast<std::size_t>(y) * spec.width + x) * channels];
            Rgba expected;
            switch (c.colorType) {
            case PNG_COLOR_TYPE_PALETTE: {
                png_color const e = spec.palette[s[0]];
                // Without a transparency list the picture has no alpha channel, which At reports
                // as 0, not 255.
                int const alpha = c.transparency ? (s[0] < 3 ? s[0] * 100 : 255) : 0;
                expected = {e.red, e.green, e.blue, alpha};
                break;
            }
            case PNG_COLOR_TYPE_GRAY: {
                int const g = to8(s[0]);
                int const alpha = c.transparency ? (s[0] == 1 ? 0 : 255) : 0;
                // A transparent grey picture becomes grey with alpha, whose alpha is not kept.
                expected = {g, g, g, c.transparency ? 0 : alpha};
                break;
            }
            case PNG_COLOR_TYPE_GRAY_ALPHA:
                // The second sample is the alpha, and it too is expected to read as 0, although
                // the image keeps two bytes a pixel.
                expected = {to8(s[0]), to8(s[0]), to8(s[0]), 0};
                break;
            case PNG_COLOR_TYPE_RGB: {
                int const alpha = c.transparency ? (s[0] == 1 && s[1] == 1 && s[2] == 1 ? 0 : 255) : 0;
                expected = {to8(s[0]), to8(s[1]), to8(s[2]), alpha};
                break;
            }
            default:
                expected = {to8(s[0]), to8(s[1]), to8(s[2]), to8(s[3])};
                break;
            }
            ASSERT_EQ(image.At(x, y), expected) << c.name << " at " << x << "," << y;
        }
    }
    // Transparency changes the layout: a palette picture then turns from 1-byte indices into
    // 4-byte colour, RGB grows from 3 bytes to 4 and grey from 1 to 2.
    int const bytes = c.colorType == PNG_COLOR_TYPE_PALETTE ? (c.transparency ? 4 : 1)
                      : c.colorType == PNG_COLOR_TYPE_GRAY  ? (c.transparency ? 2 : 1)
                      : c.colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                      : c.colorType == PNG_COLOR_TYPE_RGB   ? (c.transparency ? 4 : 3)
                                                            : 4;
    EXPECT_EQ(image.m.format.bytesPerPixel, bytes) << c.name;
    // PNG rows are packed without padding, unlike the BMP rows further down.
    EXPECT_EQ(image.m.pitch, 13 * bytes) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PngReader,
    ::testing::Values(PngCase{"grey1", PNG_COLOR_TYPE_GRAY, 1, false, false},
                      PngCase{"grey2", PNG_COLOR_TYPE_GRAY, 2, false, false},
                      PngCase{"grey4", PNG_COLOR_TYPE_GRAY, 4, false, false},
                      PngCase{"grey8", PNG_COLOR_TYPE_GRAY, 8, false, false},
                      PngCase{"grey16", PNG_COLOR_TYPE_GRAY, 16, false, false},
                      PngCase{"grey8trns", PNG_COLOR_TYPE_GRAY, 8, false, true},
                      PngCase{"greyalpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false},
                      PngCase{"palette1", PNG_COLOR_TYPE_PALETTE, 1, false, false},
                      PngCase{"palette4", PNG_COLOR_TYPE_PALETTE, 4, false, false},
                      PngCase{"palette8", PNG_COLOR_TYPE_PALETTE, 8, false, false},
                      PngCase{"palette2trns", PNG_COLOR_TYPE_PALETTE, 2, false, true},
                      PngCase{"palette8trns", PNG_COLOR_TYPE_PALETTE, 8, false, true},
                      PngCase{"rgb8", PNG_COLOR_TYPE_RGB, 8, false, false},
                      PngCase{"rgb16", PNG_COLOR_TYPE_RGB, 16, false, false},
                      PngCase{"rgbtrns", PNG_COLOR_TYPE_RGB, 8, false, true},
                      PngCase{"rgba8", PNG_COLOR_TYPE_RGBA, 8, false, false},
                      PngCase{"rgba16", PNG_COLOR_TYPE_RGBA, 16, false, false},
                      PngCase{"rgbInterlaced", PNG_COLOR_TYPE_RGB, 8, true, false},
                      PngCase{"rgbaInterlaced", PNG_COLOR_TYPE_RGBA, 8, true, false},
                      PngCase{"palette4Interlaced", PNG_COLOR_TYPE_PALETTE, 4, true, false}),
    [](auto const& info) { return std::string(info.param.name); });

TEST(PngReaderEdges, PaletteEntriesPastTheFilesCountAreZero)
{
    PngSpec spec{2, 1, PNG_COLOR_TYPE_PALETTE, 8, false, {0, 1}, {{10, 20, 30}, {40, 50, 60}}, {}, false, {}};
    Image image;
    ASSERT_EQ(LoadWith(LoadPngImage, MakePng(spec), &image.m), 0);
    // The palette is stored as 4 bytes an entry in blue, green, red order, so entry 1 starts at
    // byte 4 with blue 60 and has red 40 at byte 6.
    EXPECT_EQ(image.m.format.palette[4], 60);
    EXPECT_EQ(image.m.format.palette[6], 40);
    // 256 entries of 4 bytes make 1024. A damaged index past the file's two entries then finds
    // zeros rather than stale memory.
    for (int i = 8; i < 1024; ++i) ASSERT_EQ(image.m.format.palette[i], 0) << i;
}

TEST(PngReaderEdges, TextChunksOfOrdinarySizeStillLoad)
{
    PngSpec spec{2, 1, PNG_COLOR_TYPE_RGB, 8, false, {1, 2, 3, 4, 5, 6}, {}, {}, false, {}};
    // The counterpart to the refused claims below: a limit on chunk sizes must still let 20000
    // bytes of text through, stored or compressed.
    std::string const text(20000, 'x');
    spec.texts = {{PNG_TEXT_COMPRESSION_NONE, text}, {PNG_TEXT_COMPRESSION_zTXt, text},
                  {PNG_ITXT_COMPRESSION_NONE, text}, {PNG_ITXT_COMPRESSION_zTXt, "short"}};
    Image image;
    ASSERT_EQ(LoadWith(LoadPngImage, MakePng(spec), &image.m), 0);
    EXPECT_EQ(image.At(1, 0), (Rgba{4, 5, 6, 0}));
}

// The CRC that PNG puts after each chunk, computed bit by bit over [from, to). Its register starts
// as all ones and is inverted at the end, so an empty range gives 0.
std::uint32_t Crc32(Bytes::const_iterator from, Bytes::const_iterator to)
{
    std::uint32_t crc = 0xFFFFFFFF;
    for (auto at = from; at != to; ++at) {
        crc ^= *at;
        for (int bit = 0; bit < 8; ++bit) {
            // The unsigned 0 - (crc & 1) is all ones when the low bit is set and 0 otherwise, so
            // the polynomial is mixed in only for a set bit, with no branch.
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
        }
    }
    return ~crc;
}

// Most significant byte first, as PNG stores its numbers: 13 goes out as 0, 0, 0, 13.
void PutBigEndian(Bytes* out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        out->push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// A 1 x 1 picture, then a chunk of `type` that claims `claim` bytes and holds three.
Bytes ClaimingPng(char const* type, std::uint32_t claim)
{
    Bytes file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PutBigEndian(&file, 13);
    // A chunk's CRC covers its type and data but not its length, so the position is noted after
    // the length has been written.
    std::size_t const header = file.size();
    for (char c : std::string("IHDR")) file.push_back(static_cast<std::uint8_t>(c));
    PutBigEndian(&file, 1);
    PutBigEndian(&file, 1);
    // Bit depth 8 and RGB, followed by the compression, filter and interlace bytes. The header has
    // to be valid, CRC included, or the reader would stop before the claiming chunk.
    file.insert(file.end(), {8, PNG_COLOR_TYPE_RGB, 0, 0, 0});
    PutBigEndian(&file, Crc32(file.begin() + static_cast<long>(header), file.end()));
    PutBigEndian(&file, claim);
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<std::uint8_t>(type[i]));
    // The file ends here, with neither the rest of the claimed data nor a CRC.
    file.insert(file.end(), {'a', 0, 'b'});
    return file;
}

// ru_maxrss is counted in kilobytes on Linux. It is a high-water mark that does not fall when
// memory is freed, so even a short-lived large allocation shows up once it has been touched.
long PeakResidentKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// libpng would allocate and clear such a claim before its read finds the file
// too short: 2 GB touched for a 44-byte file.
TEST(PngReaderEdges, ChunksClaimingGigabytesAreRefusedBeforeTheyCostMemory)
{
    long const peak = PeakResidentKilobytes();
    int const blocks = GetTrackedBlockCount();
    for (char const* type : {"tEXt", "zTXt", "iTXt", "sPLT", "IDAT"}) {
        // 0x7FFFFFFF is the longest chunk that PNG permits, so the length field itself is legal.
        // 0x20000000 is 512 MB, a claim that might well be granted.
        for (std::uint32_t claim : {0x7FFFFFFFu, 0x20000000u}) {
            Bytes const file = ClaimingPng(type, claim);
            // 8 bytes of signature, 25 of IHDR with its length, type and CRC, 8 for the next
            // length and type, and 3 of data.
            ASSERT_EQ(file.size(), 44u);
            Image image;
            EXPECT_EQ(LoadWith(LoadPngImage, file, &image.m), -1) << type << " " << claim;
            // Repeats the load through the whole chain, so that no later loader takes the refused
            // file for its own.
            EXPECT_EQ(LoadBaseImageSimple(nullptr, file.data(), static_cast<int>(file.size()), 1, &image.m, 0), -1)
                << type << " " << claim;
        }
    }
    EXPECT_EQ(GetTrackedBlockCount(), blocks);
    // 64 * 1024 kilobytes are 64 MB: room for ordinary growth, yet an eighth of the smaller claim.
    EXPECT_LT(PeakResidentKilobytes() - peak, 64 * 1024);
}

// ---------------------------------------------------------------- JPEG
TEST(JpegReader, GreyAndColourMatchTheLibrarysOwnDecoding)
{
    for (bool grey : {true, false}) {
        for (bool progressive : {false, true}) {
            // 37 x 21 is no multiple of the 8 x 8 JPEG block, so the right and bottom blocks are
            // cut to the picture.
            Bytes const file = MakeJpeg(37, 21, grey, 90, progressive);
            int components = 0;
            // Exact comparison with the source is impossible after lossy coding, so the file is
            // decoded a second time with libjpeg alone, and the two results must agree byte for
            // byte.
            Bytes const reference = DecodeJpegAlone(file, &components);
            Image image;
            ASSERT_EQ(LoadWith(LoadJpegImage, file, &image.m), 0);
            ASSERT_EQ(image.m.format.bytesPerPixel, grey ? 1 : 3);
            EXPECT_EQ(image.m.pitch, 37 * components);
            for (int y = 0; y < 21; ++y) {
                for (int x = 0; x < 37; ++x) {
                    std::uint8_t const* r = &reference[(static_cast<std::size_t>(y) * 37 + x) * components];
                    Rgba const expected = grey ? Rgba{r[0], r[0], r[0], 0} : Rgba{r[0], r[1], r[2], 0};
                    ASSERT_EQ(image.At(x, y), expected) << grey << progressive << " at " << x << "," << y;
                }
            }
            // And it is the picture that was written, within the lossy coding.
            Rgba const source = Pattern(2, 1);
            // Pixel (20, 12) lies in the 8 x 8 block at column 20 / 8 = 2 and row 12 / 8 = 1, the
            // coordinates given to Pattern above. The comparison allows 12 steps for the coding
            // loss.
            Rgba const got = image.At(20, 12);
            EXPECT_NEAR(got.g, source.g, 12);
            if (!grey) {
                EXPECT_NEAR(got.r, source.r, 12);
                EXPECT_NEAR(got.b, source.b, 12);
            }
        }
    }
}

TEST(JpegReader, AFileThatEndsEarlyIsCompletedAndStillLoads)
{
    Bytes file = MakeJpeg(64, 64, false);
    // Keeps the first two thirds. A PNG cut short is refused, whereas here the load succeeds, so
    // callers cannot take a result of 0 as proof of a complete JPEG. The missing area's pixels are
    // not pinned down, just the size.
    file.resize(file.size() * 2 / 3);
    Image image;
    EXPECT_EQ(LoadWith(LoadJpegImage, file, &image.m), 0);
    EXPECT_EQ(image.m.width, 64);
}

// ---------------------------------------------------------------- BMP
std::vector<std::uint32_t> Palette(int count)
{
    std::vector<std::uint32_t> p;
    for (int i = 0; i < count; ++i) {
        Rgba const c = Pattern(i, 5);
        p.push_back(static_cast<std::uint32_t>(c.r << 16 | c.g << 8 | c.b));
    }
    return p;
}

Rgba FromEntry(std::uint32_t e, int alpha = 0) { return {int(e >> 16 & 255), int(e >> 8 & 255), int(e & 255), alpha}; }

// Every depth with the 40-byte header and the longer version 4 and 5 headers,
// whose palette follows them; bit fields keep their masks at header offset 40.
struct BmpCase {
    int bits;
    // The BMP compression code: 0 for plain rows, 3 for bit fields.
    int compression;
    int header;
    // Stored rows start with the bottom one; the file says so by a positive height.
    bool bottomUp;
};

std::vector<BmpCase> BmpCases()
{
    std::vector<BmpCase> cases;
    for (int header : {40, 108, 124}) {
        for (bool bottomUp : {true, false}) {
            for (int bits : {1, 4, 8, 16, 24, 32}) cases.push_back({bits, 0, header, bottomUp});
            // 16 bits appear twice per header and order: as plain 5-5-5 above and as 5-6-5 bit
            // fields here.
            cases.push_back({16, 3, header, bottomUp});
        }
    }
    return cases;
}

class BmpHeaders : public ::testing::TestWithParam<BmpCase> {};

TEST_P(BmpHeaders, UncompressedPicturesInBothRowOrders)
{
    BmpCase const c = GetParam();
    // With 11 pixels every depth below 32 needs row padding: 33 bytes become 36 at 24 bits, 11
    // become 12 at 8 bits, and 2 become 4 at 1 bit.
    int const w = 11;
    int const h = 5;
    // Both lists run top-down whatever the file's row order is; BmpRows turns the rows for the
    // stored form.
    std::vector<std::uint32_t> values;
    std::vector<Rgba> expected;
    std::vector<std::uint32_t> const palette = c.bits <= 8 ? Palette(1 << c.bits) : std::vector<std::uint32_t>{};
    std::vector<std::uint32_t> const masks =
        c.compression == 3 ? std::vector<std::uint32_t>{0xF800, 0x7E0, 0x1F} : std::vector<std::uint32_t>{};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            Rgba const p = Pattern(x, y, true);
            // Widens a field to 8 bits, rounding to the nearest value: 3 of 31 gives (765 + 15) /
            // 31 = 25, where plain division would give 24.
            auto wide = [](int f, int top) { return (f * 255 + top / 2) / top; };
            if (c.bits <= 8) {
                std::uint32_t const index = static_cast<std::uint32_t>(x * 3 + y) % (1u << c.bits);
                values.push_back(index);
                expected.push_back(FromEntry(palette[index], 0));
            } else if (c.bits == 16 && c.compression == 3) {
                // Red keeps 5 bits at position 11, green 6 at position 5 and blue 5 at position 0,
                // matching the masks F800, 7E0 and 1F.
                values.push_back(static_cast<std::uint32_t>((p.r >> 3) << 11 | (p.g >> 2) << 5 | p.b >> 3));
                expected.push_back({wide(p.r >> 3, 31), wide(p.g >> 2, 63), wide(p.b >> 3, 31), 0});
            } else if (c.bits == 16) {
                // Without masks 16 bits mean 5-5-5, with the top bit unused, so red moves down to
                // position 10.
                values.push_back(static_cast<std::uint32_t>((p.r >> 3) << 10 | (p.g >> 3) << 5 | p.b >> 3));
                expected.push_back({wide(p.r >> 3, 31), wide(p.g >> 3, 31), wide(p.b >> 3, 31), 0});
            } else {
                values.push_back(static_cast<std::uint32_t>(p.a << 24 | p.r << 16 | p.g << 8 | p.b));
                // 32-bit pictures return the fourth byte as alpha; 24-bit ones have none and read
                // as 0.
                expected.push_back({p.r, p.g, p.b, c.bits == 32 ? p.a : 0});
            }
        }
    }
    // A negative height marks top-down storage, so the sign and the order given to BmpRows have to
    // change together.
    Bytes const file = MakeBmp(w, c.bottomUp ? h : -h, c.bits, c.compression, palette, masks,
                               BmpRows(w, h, c.bits, c.bottomUp, values), c.header);
    Image image;
    ASSERT_EQ(LoadWith(LoadBmpImage, file, &image.m), 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            ASSERT_EQ(image.At(x, y), expected[y * w + x]) << "at " << x << "," << y;
        }
    }
    // 1 and 16 bits come through the DIB drawing as R8G8B8; 32 bits keep their alpha.
    int const bytes = c.bits == 1 || c.bits == 16 || c.bits == 24 ? 3 : c.bits == 32 ? 4 : 1;
    EXPECT_EQ(image.m.format.bytesPerPixel, bytes);
    EXPECT_EQ(image.m.format.alphaMask, c.bits == 32 ? 0xFF000000u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Depths, BmpHeaders, ::testing::ValuesIn(BmpCases()), [](auto const& info) {
    // Gives names such as v40_16fields_topDown. The fields or bit suffix keeps the two 16-bit
    // cases apart, as gtest rejects duplicate names.
    BmpCase const& c = info.param;
    return "v" + std::to_string(c.header) + "_" + std::to_string(c.bits) + (c.compression == 3 ? "fields" : "bit") +
           (c.bottomUp ? "_bottomUp" : "_topDown");
});

TEST(BmpReader, BitFieldsAndTheFullyTransparent32BitCase)
{
    std::vector<std::uint32_t> values;
    for (int i = 0; i < 6; ++i) values.push_back(static_cast<std::uint32_t>(i * 0x1111));
    Image image;
    ASSERT_EQ(LoadWith(LoadBmpImage, MakeBmp(3, 2, 16, 3, {}, {0xF800, 0x7E0, 0x1F}, BmpRows(3, 2, 16, true, values)),
                       &image.m), 0);
    // Pixel (2, 1) is value 5, or 0x5555. Its fields are 10, 42 and 21, which widen to 82, 170 and
    // 173.
    std::uint32_t const v = 5 * 0x1111;
    EXPECT_EQ(image.At(2, 1), (Rgba{int((v >> 11) * 255 + 15) / 31, int(((v >> 5) & 63) * 255 + 31) / 63,
                                    int((v & 31) * 255 + 15) / 31, 0}));

    // Every alpha byte is 0. The picture keeps its alpha channel and stays fully transparent: the
    // loader does not turn such a file opaque.
    std::vector<std::uint32_t> opaque(6, 0x00FF8040);
    Image clear;
    ASSERT_EQ(LoadWith(LoadBmpImage, MakeBmp(3, 2, 32, 0, {}, {}, BmpRows(3, 2, 32, true, opaque)), &clear.m), 0);
    EXPECT_EQ(clear.At(1, 1), (Rgba{0xFF, 0x80, 0x40, 0}));
    EXPECT_EQ(clear.m.format.alphaMask, 0xFF000000u);
}

TEST(BmpReader, BottomUp24BitWidth3HasPitch12AndTheFilesLastRowFirst)
{
    std::vector<std::uint32_t> values = {0x010203, 0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F, 0x101112};
    Image image;
    ASSERT_EQ(LoadWith(LoadBmpImage, MakeBmp(3, 2, 24, 0, {}, {}, BmpRows(3, 2, 24, true, values)), &image.m), 0);
    // Three 3-byte pixels take 9 bytes, and the image keeps the file's padded rows of 12.
    EXPECT_EQ(image.m.pitch, 12);
    // The top-left value was stored in the last row of the file, so reading it at (0, 0) shows
    // that the rows were turned over.
    EXPECT_EQ(image.Raw(0, 0), 0x010203u);
}

// RLE data for a picture: runs within each row, bottom row first, with a
// literal stretch in every row.
Bytes RleEncode(std::vector<std::uint8_t> const& indices, int w, int h, bool four)
{
    Bytes out;
    // RLE bitmaps start with the bottom row, so the top-down indices are walked backwards.
    for (int row = h - 1; row >= 0; --row) {
        std::uint8_t const* p = &indices[static_cast<std::size_t>(row) * w];
        int x = 0;
        // A literal of the first min(w, 4) pixels, then runs.
        int const literal = w < 4 ? w : 4;
        // After a 0 byte the values 0, 1 and 2 mean end of line, end of picture and move, so a
        // literal stretch must have at least 3 pixels. Narrower rows use runs alone.
        if (literal >= 3) {
            out.push_back(0);
            out.push_back(static_cast<std::uint8_t>(literal));
            Bytes bytes;
            for (int i = 0; i < literal; ++i) {
                if (four) {
                    // Two pixels share a byte, the left one in the high half: indices 3 and 5 give
                    // 0x35.
                    if (i % 2 == 0) bytes.push_back(static_cast<std::uint8_t>(p[i] << 4));
                    else bytes.back() |= p[i];
                } else {
                    bytes.push_back(p[i]);
                }
            }
            // Literal data is padded to an even number of bytes: three 8-bit pixels take 4, while
            // four 4-bit pixels fill 2 and need none.
            if (bytes.size() % 2 != 0) bytes.push_back(0);
            out.insert(out.end(), bytes.begin(), bytes.end());
            x = literal;
        }
        while (x < w) {
            int n = 1;
            if (four) {
                // Alternating pairs: a run of two nibbles.
                n = x + 1 < w ? 2 : 1;
                out.push_back(static_cast<std::uint8_t>(n));
                out.push_back(static_cast<std::uint8_t>(p[x] << 4 | (n == 2 ? p[x + 1] : 0)));
            } else {
                while (x + n < w && p[x + n] == p[x] && n < 255) ++n;
                // The count is a single byte, which is why the search above stops at 255; a longer
                // stretch continues in a new run.
                out.push_back(static_cast<std::uint8_t>(n));
                out.push_back(p[x]);
            }
            x += n;
        }
        // 0, 0 ends the line, the top row's included; 0, 1 after the loop ends the picture.
        out.push_back(0);
        out.push_back(0);
    }
    out.push_back(0);
    out.push_back(1);
    return out;
}

TEST(BmpReader, RunLengthPictures)
{
    int const w = 9;
    int const h = 4;
    for (int header : {40, 124}) {
        for (bool four : {false, true}) {
            std::vector<std::uint8_t> indices;
            // x / 3 repeats each index three times, which gives the encoder equal neighbours past
            // its four literal pixels.
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) indices.push_back(static_cast<std::uint8_t>((x / 3 + y * 2) % (four ? 16 : 200)));
            std::vector<std::uint32_t> const palette = Palette(four ? 16 : 256);
            Bytes const file =
                MakeBmp(w, h, four ? 4 : 8, four ? 2 : 1, palette, {}, RleEncode(indices, w, h, four), header);
            Image image;
            ASSERT_EQ(LoadWith(LoadBmpImage, file, &image.m), 0) << four << " header " << header;
            EXPECT_EQ(image.m.format.bytesPerPixel, 1);
            // Both kinds expand to one byte a pixel with rows padded to four, so 9 becomes 12.
            EXPECT_EQ(image.m.pitch, 12);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(image.At(x, y), FromEntry(palette[indices[y * w + x]]))
                        << four << " header " << header << " at " << x << "," << y;
        }
    }
}

TEST(BmpReader, DeltaEscapeMovesRightAndDown)
{
    // Bottom row: 2 pixels of 7, then move 5 right and 1 line up, 1 pixel of 9.
    Bytes const rle = {2, 7, 0, 2, 5, 1, 1, 9, 0, 1};
    Image image;
    ASSERT_EQ(LoadWith(LoadBmpImage, MakeBmp(10, 3, 8, 1, Palette(256), {}, rle), &image.m), 0);
    // The two coloured pixels end at x = 2 in the bottom row, row 2. Moving 5 right and 1 up puts
    // the next pixel at (7, 1).
    EXPECT_EQ(image.Raw(0, 2) & 0xFF, 7u);
    EXPECT_EQ(image.Raw(1, 2) & 0xFF, 7u);
    EXPECT_EQ(image.Raw(7, 1) & 0xFF, 9u);
    // Pixels skipped by the move must be 0, not whatever the new block held.
    EXPECT_EQ(image.Raw(2, 2) & 0xFF, 0u);
}

TEST(BmpReader, DepthsTheDibDrawingRefusesAreLogged)
{
    vun2test::LogCapture log;
    Image image;
    std::vector<std::uint32_t> values(4, 1);
    // Two bits a pixel with a full palette and full rows: the depth is the one thing wrong with
    // this file.
    EXPECT_EQ(LoadWith(LoadBmpImage, MakeBmp(2, 2, 2, 0, Palette(4), {}, BmpRows(2, 2, 2, true, values)), &image.m), -1);
    // The same message as for a failed DIB section, as this depth goes down the drawing path as
    // well.
    EXPECT_TRUE(log.Contains("ＤＩＢの作成に失敗しました3")) << log.DebugText();
    EXPECT_EQ(image.m.pixels, nullptr);
}

// ---------------------------------------------------------------- raw BGRA
TEST(BgraReader, EightAndSixteenBitChannels)
{
    Bytes eight;
    Bytes sixteen;
    for (int i = 0; i < 6; ++i) {
        Rgba const p = Pattern(i % 3, i / 3, true);
        // The samples are stored in the order blue, green, red, alpha.
        for (int v : {p.b, p.g, p.r, p.a}) {
            eight.push_back(static_cast<std::uint8_t>(v));
            // 16-bit samples are little-endian with the real value in the high byte. The low byte
            // differs from it on purpose, so a reader that picks the wrong half fails.
            sixteen.push_back(static_cast<std::uint8_t>(v ^ 0x5A));
            sixteen.push_back(static_cast<std::uint8_t>(v));
        }
    }
    for (bool wide : {false, true}) {
        Image image;
        ASSERT_EQ(LoadWith(LoadBgraImage, MakeBgra(3, 2, wide, wide ? sixteen : eight), &image.m), 0);
        // Three 4-byte pixels in both cases: wide samples are reduced to 8 bits while loading.
        EXPECT_EQ(image.m.pitch, 12);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(image.At(i % 3, i / 3), Pattern(i % 3, i / 3, true)) << wide;
    }
    Image one;
    ASSERT_EQ(LoadWith(LoadBgraImage, MakeBgra(1, 1, true, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}), &one.m), 0);
    // The high bytes are 0x22, 0x44, 0x66 and 0x88 in blue, green, red, alpha order, which At
    // returns with red first.
    EXPECT_EQ(one.At(0, 0), (Rgba{0x66, 0x44, 0x22, 0x88}));
    // 3 x 2 pixels of 4 bytes need 24, so 23 bytes are refused instead of leaving the last sample
    // unset.
    EXPECT_EQ(LoadWith(LoadBgraImage, MakeBgra(3, 2, false, Bytes(23)), &one.m), -1);
}

// ---------------------------------------------------------------- TGA
TEST(TgaReader, EveryTypeDepthAndOrientation)
{
    int const w = 7;
    int const h = 3;
    // 1 and 2 are colour-mapped and true-colour pictures, and 9 and 10 are their run-length forms.
    for (int type : {1, 2, 9, 10}) {
        for (int bits : {16, 24, 32}) {
            // Bit 0x20 puts the first stored row at the top, and bit 0x10 stores each row from
            // right to left.
            for (int descriptor : {0x00, 0x10, 0x20, 0x30}) {
                bool const mapped = type == 1 || type == 9;
                // The size of a finished pixel. For mapped pictures bits is the depth of the map
                // entries, since the indices themselves are always one byte.
                int const bytes = bits / 8;
                // Logical picture, top-down left-to-right.
                std::vector<Bytes> pixel(static_cast<std::size_t>(w) * h);
                Bytes map;
                std::vector<std::uint8_t> index(pixel.size());
                auto encode = [&](Rgba p) {
                    Bytes v;
                    if (bits == 16) {
                        // 5-5-5 with the low byte first. The top bit is left clear.
                        unsigned const word = (p.r >> 3) << 10 | (p.g >> 3) << 5 | p.b >> 3;
                        v = {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8)};
                    } else {
                        v = {static_cast<std::uint8_t>(p.b), static_cast<std::uint8_t>(p.g), static_cast<std::uint8_t>(p.r)};
                        if (bits == 32) v.push_back(static_cast<std::uint8_t>(p.a));
                    }
                    return v;
                };
                // Twenty entries, which the header below numbers from 5, so the file's indices 5
                // to 24 stand for entries 0 to 19.
                for (int i = 0; i < 20; ++i) {
                    Bytes const e = encode(Pattern(i, 9, true));
                    map.insert(map.end(), e.begin(), e.end());
                }
                for (int y = 0; y < h; ++y) {
                    for (int x = 0; x < w; ++x) {
                        std::size_t const i = static_cast<std::size_t>(y) * w + x;
                        // Equal neighbours give the run-length coder runs to make.
                        index[i] = static_cast<std::uint8_t>(5 + (x / 2 + y * 3) % 15);
                        // The header's first entry is 5, so an index has 5 taken off before it
                        // selects a colour.
                        pixel[i] = mapped ? encode(Pattern(index[i] - 5, 9, true)) : encode(Pattern(x / 2, y, true));
                    }
                }
                // Stored order.
                Bytes stored;
                for (int sy = 0; sy < h; ++sy) {
                    // Without the 0x20 bit stored row 0 is the bottom one: with h = 3 it holds
                    // logical row 2.
                    int const y = (descriptor & 0x20) != 0 ? sy : h - 1 - sy;
                    for (int sx = 0; sx < w; ++sx) {
                        int const x = (descriptor & 0x10) != 0 ? w - 1 - sx : sx;
                        std::size_t const i = static_cast<std::size_t>(y) * w + x;
                        if (mapped) stored.push_back(index[i]);
                        else stored.insert(stored.end(), pixel[i].begin(), pixel[i].end());
                    }
                }
                // Runs are counted in whole stored units, one index byte or one full pixel, so the
                // coder needs the unit's size.
                Bytes const data = type >= 9 ? TgaRle(stored, mapped ? 1 : bytes) : stored;
                // The low bits of the descriptor give the number of alpha bits, 8 for 32-bit
                // pixels. The footer is added for one orientation only, so files with and without
                // it are both covered.
                Bytes const file = MakeTga(type, w, h, mapped ? 8 : bits, descriptor | (bits == 32 ? 8 : 0), {'i', 'd'},
                                           mapped ? map : Bytes{}, mapped ? 5 : 0, mapped ? 20 : 0, mapped ? bits : 0,
                                           data, descriptor == 0x10);
                Image image;
                ASSERT_EQ(LoadWith(LoadTgaImage, file, &image.m), 0) << type << "/" << bits << "/" << descriptor;
                // Mapped pictures come out as colours of the map's depth, not as indices, and rows
                // have no padding.
                EXPECT_EQ(image.m.pitch, w * bytes);
                for (int y = 0; y < h; ++y) {
                    for (int x = 0; x < w; ++x) {
                        Bytes const& want = pixel[static_cast<std::size_t>(y) * w + x];
                        std::uint32_t expected = 0;
                        // Copies 2 to 4 bytes over a zeroed word, so narrower pixels compare with
                        // clear upper bytes.
                        std::memcpy(&expected, want.data(), want.size());
                        ASSERT_EQ(image.Raw(x, y), expected) << type << "/" << bits << "/" << descriptor << " at " << x << "," << y;
                    }
                }
                if (bits == 16) {
                    EXPECT_EQ(image.m.format.alphaMask, 0u);
                    // The top bit of a 16-bit pixel counts as spare, not as one bit of alpha.
                    EXPECT_EQ(image.m.format.spareMask, 0x8000u);
                }
            }
        }
    }
}

TEST(TgaReader, RunLengthDataStopsBeforeTheFooter)
{
    // Without a footer the packets run to the end; with one the last 26 bytes are not data.
    Bytes const packets = {0x81, 1, 2, 3};  // two pixels of one colour
    Image plain;
    // In 0x81 the high bit marks a run and the low seven bits hold the count less one, so this
    // packet covers exactly the two pixels.
    ASSERT_EQ(LoadWith(LoadTgaImage, MakeTga(10, 2, 1, 24, 0x20, {}, {}, 0, 0, 0, packets, false), &plain.m), 0);
    EXPECT_EQ(plain.Raw(1, 0), 0x030201u);
    Image footed;
    ASSERT_EQ(LoadWith(LoadTgaImage, MakeTga(10, 2, 1, 24, 0x20, {}, {}, 0, 0, 0, packets, true), &footed.m), 0);
    // Too few packets before the footer: refused rather than reading the footer as pixels.
    Image shortOne;
    // The single packet gives two pixels and the picture needs three.
    EXPECT_EQ(LoadWith(LoadTgaImage, MakeTga(10, 3, 1, 24, 0x20, {}, {}, 0, 0, 0, packets, true), &shortOne.m), -1);
}

TEST(TgaReader, RefusesGreyOversizeAndOffsetPictures)
{
    Image image;
    // Type 3 is an uncompressed grey picture, complete with its one pixel; the type alone causes
    // the refusal.
    EXPECT_EQ(LoadWith(LoadTgaImage, MakeTga(3, 1, 1, 8, 0, {}, {}, 0, 0, 0, {9}, false), &image.m), -1);
    // All 8193 pixels are present, so it is the width that is refused, not a lack of data.
    EXPECT_EQ(LoadWith(LoadTgaImage, MakeTga(2, 8193, 1, 24, 0, {}, {}, 0, 0, 0, Bytes(8193 * 3), false), &image.m), -1);
    Bytes withOrigin = MakeTga(2, 1, 1, 24, 0, {}, {}, 0, 0, 0, {1, 2, 3}, false);
    // Byte 8 of the header is the low byte of the horizontal origin.
    withOrigin[8] = 1;
    EXPECT_EQ(LoadWith(LoadTgaImage, withOrigin, &image.m), -1);
    // A header claiming a large picture over a few bytes of data, stored and packed.
    EXPECT_EQ(LoadWith(LoadTgaImage, MakeTga(2, 8192, 8192, 32, 0x20, {}, {}, 0, 0, 0, {1, 2, 3, 4}, false), &image.m), -1);
    // 0xFF is a run of 128 pixels, far from the 8192 x 8192 claimed, which would need 256 MB as
    // 32-bit pixels.
    EXPECT_EQ(LoadWith(LoadTgaImage, MakeTga(10, 8192, 8192, 32, 0x20, {}, {}, 0, 0, 0, {0xFF, 1, 2, 3, 4}, false), &image.m),
              -1);
    // A colour map reaching past 256 entries is cut, not written past the table.
    Bytes map(300 * 3, 7);
    Image mapped;
    // Entries 200 to 499 are announced, of which 200 to 255 fit the table. Index 255 is the last
    // of those and must still have its colour.
    ASSERT_EQ(LoadWith(LoadTgaImage, MakeTga(1, 1, 1, 8, 0x20, {}, map, 200, 300, 24, {255}, false), &mapped.m), 0);
    EXPECT_EQ(mapped.Raw(0, 0), 0x070707u);
}

// ---------------------------------------------------------------- DDS
TEST(DdsReader, BlockKindsDecodeToTheirColours)
{
    // One 8 x 4 picture: two blocks. Endpoint colours exactly representable.
    Rgba const red{255, 0, 0, 255};
    Rgba const blue{0, 0, 255, 255};
    for (int kind = 1; kind <= 5; ++kind) {
        Bytes data;
        for (int block = 0; block < 2; ++block) {
            if (kind == 2 || kind == 3) {
                // Explicit alpha has 4 bits a texel with the lower half first: even texels get i +
                // block, odd ones 15.
                for (int i = 0; i < 8; ++i) data.push_back(static_cast<std::uint8_t>(0xF0 | (i + block)));  // alphas 15, 17*i...
            } else if (kind >= 4) {
                // Alpha endpoints 255 and 0, then 3-bit indices from the lowest bit up. The 8 in
                // the first index byte sets bits 3 to 5 to 1, which is texel 1.
                data.insert(data.end(), {255, 0, 0b00'001'000, 0, 0, 0, 0, 0});  // texel 1 index 1 (a1 = 0), rest a0
            }
            // Red is 0xF800 and blue 0x001F, so the first block has its greater endpoint first and
            // the second block has it last. The order selects the colour form in DXT1.
            Put16(data, To565(block == 0 ? red : blue));
            Put16(data, To565(block == 0 ? blue : red));
            // 0xE4 is 11 10 01 00 in binary, read from the low end as indices 0, 1, 2, 3, the same
            // in each of the four rows.
            Put32(data, 0xE4E4E4E4u);  // rows of indices 0, 1, 2, 3
        }
        DdsSpec spec;
        spec.width = 8;
        spec.height = 4;
        spec.pfFlags = 0x4;
        spec.fourCC = Code(("DXT" + std::to_string(kind)).c_str());
        Image image;
        ASSERT_EQ(LoadWith(LoadDdsImage, MakeDds(spec, data), &image.m), 0) << kind;
        EXPECT_EQ(image.m.format.kind, kind);
        // A block-compressed image has no rows of pixels, so its pitch is 0 until it is decoded to
        // 8 * 4 = 32 bytes.
        EXPECT_EQ(image.m.pitch, 0);
        ASSERT_EQ(DecodeBlockCompressedBaseImage(&image.m), 0);
        EXPECT_EQ(image.m.pitch, 32);
        for (int block = 0; block < 2; ++block) {
            Rgba const c0 = block == 0 ? red : blue;
            Rgba const c1 = block == 0 ? blue : red;
            // DXT1 with c0 below c1 (the second block) takes the three-colour form.
            bool const three = kind == 1 && block == 1;
            // The midpoint gives 127 for 255 and 0. The four-colour form gives 170 and 85 at one
            // third from c0, and the mirror of that at two thirds.
            Rgba const third = three ? Rgba{(c0.r + c1.r) / 2, 0, (c0.b + c1.b) / 2, 255}
                                     : Rgba{(2 * c0.r + c1.r) / 3, 0, (2 * c0.b + c1.b) / 3, 255};
            for (int t = 0; t < 16; ++t) {
                int const x = block * 4 + t % 4;
                int const y = t / 4;
                int const idx = t % 4;
                Rgba expected = idx == 0 ? c0 : idx == 1 ? c1 : idx == 2 ? third : Rgba{(c0.r + 2 * c1.r) / 3, 0, (c0.b + 2 * c1.b) / 3, 255};
                int alpha = 255;
                // Index 3 of the three-colour form is transparent but keeps the colour of index 2
                // instead of turning black.
                if (three && idx == 3) expected = {third.r, third.g, third.b, 0};
                if (three && idx == 3) alpha = 0;
                // Picks the texel's half of byte t / 2 and spreads it over 0..255: 15 * 17 = 255.
                if (kind == 2 || kind == 3) alpha = ((0xF0 | (t / 2 + block)) >> ((t & 1) * 4) & 15) * 17;
                if (kind >= 4) alpha = t == 1 ? 0 : 255;
                expected.a = alpha;
                if (kind == 2 || kind == 4) {
                    // DXT2 and DXT4 hold premultiplied colour, and decoding divides it out again.
                    // With alpha 17 a red of 170 would become 2550 and is held at 255; alpha 0 has
                    // nothing to divide by and gives 0.
                    auto un = [&](int c) { return alpha == 0 ? 0 : std::min(255, c * 255 / alpha); };
                    expected = {un(expected.r), un(expected.g), un(expected.b), alpha};
                }
                ASSERT_EQ(image.At(x, y), expected) << "DXT" << kind << " texel " << t << " block " << block;
            }
        }
    }
}

// Block pictures of every size, the edge blocks cut to the picture, alone and
// with a whole mip chain; the data read is exactly what the encoder wrote.
struct DxtCase {
    int kind;
    int width, height;
    // Stores the complete chain down to the smallest level instead of the top level alone.
    bool mips;
};

std::vector<DxtCase> DxtCases()
{
    std::vector<DxtCase> cases;
    for (int kind : {1, 3, 5})
        for (auto [w, h] : {std::pair{1, 1}, {2, 2}, {5, 5}, {13, 7}, {64, 64}})
            for (bool mips : {false, true}) cases.push_back({kind, w, h, mips});
    return cases;
}

// A picture the blocks hold exactly: two 5-6-5 colours a block (and for DXT5
// two alphas; for DXT3 alphas in steps of 17; DXT1 opaque).
std::vector<Rgba> BlockExactPicture(int kind, int w, int h, int seed)
{
    std::vector<Rgba> p;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Numbers the blocks without repeats as long as a row has at most 31 of them; the
            // widest picture here has 16. The seed sets levels and cube faces apart.
            int const block = (y / 4) * 31 + x / 4 + seed * 7;
            bool const second = (x * 3 + y * 5) % 3 == 0;
            // The choice between the block's two colours is per pixel, while both colours depend
            // on the block number alone. Cutting to 16 bits makes each a valid 5-6-5 value.
            Rgba c = From565(static_cast<unsigned>((second ? block * 2654435761u >> 7 : block * 40503u + 999) & 0xFFFF));
            if (kind == 3) c.a = 17 * ((x + 2 * y + seed) % 16);
            // Two alphas a block, which DXT5 can hold exactly as its endpoints.
            if (kind == 5) c.a = (x + y) % 2 == 0 ? (block * 53) & 255 : (block * 101 + 7) & 255;
            p.push_back(c);
        }
    }
    return p;
}

class DxtSizes : public ::testing::TestWithParam<DxtCase> {};

TEST_P(DxtSizes, DecodeToWhatTheEncoderMeant)
{
    DxtCase const c = GetParam();
    int const levels = c.mips ? FullMipCount(c.width, c.height) : 1;
    // The exact picture also checks the encoder. The other one has colours that the blocks can
    // merely approximate, so it compares against what the encoded blocks stand for.
    for (bool exact : {true, false}) {
        auto picture = [&](int level, int w, int h) {
            return exact ? BlockExactPicture(c.kind, w, h, level) : PatternPicture(w, h, level);
        };
        // Returns the bytes of all levels in order, and the pixels that the top level should
        // decode to.
        Dxt const chain = EncodeDxtChain(c.kind, c.width, c.height, levels, picture);
        Bytes const& data = chain.data;
        std::vector<Rgba> const top = picture(0, c.width, c.height);
        DdsSpec spec;
        spec.width = c.width;
        spec.height = c.height;
        spec.pfFlags = 0x4;
        spec.fourCC = Code(("DXT" + std::to_string(c.kind)).c_str());
        if (c.mips) {
            // These are the header's mip flags: the count field is valid, and the surface is
            // complex with mip levels.
            spec.flags |= 0x20000;
            spec.caps |= 0x400008;
            spec.mips = static_cast<std::uint32_t>(levels);
        }
        Bytes const file = MakeDds(spec, data);
        Image image;
        ASSERT_EQ(LoadWith(LoadDdsImage, file, &image.m), 0) << "exact " << exact;
        // A file that declares no chain reports 0 levels, not 1.
        EXPECT_EQ(image.m.mipCount, c.mips ? levels : 0);
        ASSERT_EQ(GetBaseImageDataSize(&image.m), static_cast<std::int64_t>(data.size()));
        // Loading keeps the blocks as they are in the file; decoding is a separate step.
        EXPECT_EQ(std::memcmp(image.m.pixels, data.data(), data.size()), 0);
        Image cut;
        // One byte short of the last block is enough to be refused.
        EXPECT_EQ(LoadWith(LoadDdsImage, Bytes(file.begin(), file.end() - 1), &cut.m), -1);

        ASSERT_EQ(DecodeBlockCompressedBaseImage(&image.m), 0);
        EXPECT_EQ(image.m.pitch, c.width * 4);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                Rgba const want = chain.meant[static_cast<std::size_t>(y) * c.width + x];
                ASSERT_EQ(image.At(x, y), want) << "exact " << exact << " at " << x << "," << y;
                if (exact) {
                    // For an exact picture the encoder must have lost nothing. If this fails, the
                    // fault lies in the test's encoder and not in the decoder.
                    ASSERT_EQ(want, top[static_cast<std::size_t>(y) * c.width + x]) << "at " << x << "," << y;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, DxtSizes, ::testing::ValuesIn(DxtCases()), [](auto const& info) {
    DxtCase const& c = info.param;
    return "DXT" + std::to_string(c.kind) + "_" + std::to_string(c.width) + "x" + std::to_string(c.height) +
           (c.mips ? "_mips" : "");
});

TEST(DdsReader, OddSizedCubeFacesDecodeFromTheirOwnData)
{
    int const w = 13;
    int const h = 7;
    int const levels = 3;
    Bytes data;
    std::vector<std::vector<Rgba>> faces;
    for (int face = 0; face < 6; ++face) {
        Dxt const chain = EncodeDxtChain(5, w, h, levels, [&](int level, int lw, int lh) {
            // The seed counts on through faces and levels, so no two surfaces of the cube share
            // one, and data taken from the wrong place shows.
            return BlockExactPicture(5, lw, lh, face * levels + level);
        });
        // The file holds one face after another, each followed by its own smaller levels.
        data.insert(data.end(), chain.data.begin(), chain.data.end());
        faces.push_back(chain.meant);
    }
    DdsSpec spec;
    spec.width = w;
    spec.height = h;
    spec.pfFlags = 0x4;
    spec.fourCC = Code("DXT5");
    spec.flags |= 0x20000;
    spec.mips = levels;
    spec.caps |= 0x400008;
    // The cube map bit with the bits for all six faces.
    spec.caps2 = 0x200 | 0xFC00;
    Image cube;
    ASSERT_EQ(LoadWith(LoadDdsImage, MakeDds(spec, data), &cube.m), 0);
    // The size function counts one face with its levels, so a cube holds six times as much.
    EXPECT_EQ(GetBaseImageDataSize(&cube.m) * 6, static_cast<std::int64_t>(data.size()));
    ASSERT_EQ(DecodeBlockCompressedBaseImage(&cube.m), 0);
    auto const* pixels = static_cast<std::uint8_t const*>(cube.m.pixels);
    for (int face = 0; face < 6; ++face) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // After decoding, the faces lie directly one below another at full size. The
                // smaller levels no longer stand between them, so face f starts at row f * h.
                std::uint8_t const* p = pixels + (static_cast<std::size_t>(face) * h + y) * w * 4 + x * 4;
                Rgba const want = faces[face][static_cast<std::size_t>(y) * w + x];
                ASSERT_EQ((Rgba{p[2], p[1], p[0], p[3]}), want) << "face " << face << " at " << x << "," << y;
            }
        }
    }
}

TEST(DdsReader, Dxt1ThreeColourFormAndDxt5SixValueForm)
{
    Bytes dxt1;
    Put16(dxt1, 0xFFFF);
    // Equal endpoints count as the three-colour form, since the four-colour one needs the first to
    // be greater.
    Put16(dxt1, 0xFFFF);
    Put32(dxt1, 0xE4E4E4E4u);
    DdsSpec spec;
    spec.width = spec.height = 4;
    spec.pfFlags = 0x4;
    spec.fourCC = Code("DXT1");
    Image one;
    ASSERT_EQ(LoadWith(LoadDdsImage, MakeDds(spec, dxt1), &one.m), 0);
    // Read straight from the blocks, without a decoding call first. Index 2 is the midpoint of
    // white and white.
    EXPECT_EQ(one.At(2, 0), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(one.At(3, 0), (Rgba{255, 255, 255, 0}));

    // a0 = 0, a1 = 255: indices 6 and 7 give 0 and 255; index 2 gives (4*0 + 255) / 5.
    Bytes dxt5 = {0, 255};
    // The first three texels take indices 6, 7 and 2 in three bits each, lowest first: 6 + 56 +
    // 128 = 0xBE. The remaining texels have index 0.
    std::uint32_t const bits = 6 | 7 << 3 | 2 << 6;
    dxt5.insert(dxt5.end(), {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8), 0, 0, 0, 0});
    dxt5.insert(dxt5.end(), dxt1.begin(), dxt1.end());
    spec.fourCC = Code("DXT5");
    Image five;
    ASSERT_EQ(LoadWith(LoadDdsImage, MakeDds(spec, dxt5), &five.m), 0);
    EXPECT_EQ(five.At(0, 0).a, 0);
    EXPECT_EQ(five.At(1, 0).a, 255);
    // With the first alpha not above the second, index 2 is one fifth of the way: 255 / 5 = 51.
    EXPECT_EQ(five.At(2, 0).a, 51);
}

TEST(DdsReader, MaskAndNumberedFormats)
{
    struct Case {
        // With pfFlags 0x4 the format comes from fourCC, here a small number and not four letters.
        // The other rows give a bit count and the red, green, blue and alpha masks.
        std::uint32_t pfFlags, fourCC, bits, masks[4];
        std::uint32_t pixel;
        Rgba expected;
    } const cases[] = {
        {0x41, 0, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000u}, 0x80123456u, {0x12, 0x34, 0x56, 0x80}},
        {0x40, 0, 16, {0xF800, 0x7E0, 0x1F, 0}, 0xF800u, {255, 0, 0, 0}},
        {0x40, 0, 24, {0xFF, 0xFF00, 0xFF0000, 0}, 0x030201u, {1, 2, 3, 0}},
        {0x4, 22, 0, {}, 0xFF102030u, {0x10, 0x20, 0x30, 0}},
        {0x4, 25, 0, {}, 0x8000u | 31u, {0, 0, 255, 255}},
        {0x4, 26, 0, {}, 0xF00Fu, {0, 0, 255, 255}},
        {0x4, 32, 0, {}, 0x40302010u, {0x10, 0x20, 0x30, 0x40}},
        {0x4, 27, 0, {}, 0xE0u, {255, 0, 0, 0}},
    };
    for (Case const& c : cases) {
        DdsSpec spec;
        spec.width = 2;
        spec.height = 2;
        spec.pfFlags = c.pfFlags;
        spec.fourCC = c.fourCC;
        spec.rgbBits = c.bits;
        std::memcpy(spec.masks, c.masks, sizeof spec.masks);
        // Numbered formats have no bit count in the header, so their sizes are set here: 4 bytes
        // for 22 and 32, 1 for 27 and 2 for the rest.
        int const bytes = c.bits != 0 ? int(c.bits / 8) : c.fourCC == 22 || c.fourCC == 32 ? 4 : c.fourCC == 27 ? 1 : 2;
        // Declares that the pitch field is valid.
        spec.flags |= 0x8;
        spec.pitch = static_cast<std::uint32_t>(bytes * 2 + 4);  // a pitch wider than the row
        Bytes data;
        for (int row = 0; row < 2; ++row) {
            for (int x = 0; x < 2; ++x)
                for (int k = 0; k < bytes; ++k) data.push_back(static_cast<std::uint8_t>(c.pixel >> (8 * k)));
            // Fills the extra bytes with a value that would change the pixels of row 1 if the
            // reader ignored the pitch.
            data.insert(data.end(), 4, 0xEE);
        }
        Image image;
        ASSERT_EQ(LoadWith(LoadDdsImage, MakeDds(spec, data), &image.m), 0) << c.fourCC << "/" << c.bits;
        EXPECT_EQ(image.m.pitch, bytes * 2 + 4);
        // Pixel (1, 1) depends on the pitch as well as the masks. In format 27 the byte 0xE0 has
        // all three red bits set, which widen to 255.
        EXPECT_EQ(image.At(1, 1), c.expected) << c.fourCC << "/" << c.bits;
    }
}

TEST(DdsReader, MipsAndCubeMapsReadTheirWholeData)
{
    DdsSpec spec;
    spec.width = spec.height = 64;
    spec.pfFlags = 0x4;
    spec.fourCC = Code("DXT5");
    spec.flags |= 0x20000;
    spec.mips = 5;
    spec.caps |= 0x400008;
    spec.caps2 = 0x200 | 0xFC00;
    // Five DXT5 levels of 4096, 1024, 256, 64 and 16 bytes make 5456 a face, and six faces make
    // 32736.
    Bytes data(32736);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    Image cube;
    ASSERT_EQ(LoadWith(LoadDdsImage, MakeDds(spec, data), &cube.m), 0);
    EXPECT_EQ(cube.m.mipCount, 5);
    EXPECT_EQ(cube.m.faceCount, 6);
    EXPECT_EQ(GetBaseImageDataSize(&cube.m) * 6, 32736);
    EXPECT_EQ(std::memcmp(cube.m.pixels, data.data(), data.size()), 0);
    // Each face decodes from its own data.
    ASSERT_EQ(DecodeBlockCompressedBaseImage(&cube.m), 0);
    EXPECT_EQ(cube.m.pitch, 256);
    // One byte less leaves the last level of the last face short, and the whole cube is refused.
    data.pop_back();
    Image cut;
    EXPECT_EQ(LoadWith(LoadDdsImage, MakeDds(spec, data), &cut.m), -1);

    DdsSpec plain;
    plain.width = plain.height = 4;
    plain.pfFlags = 0x40;
    plain.rgbBits = 32;
    plain.masks[0] = 0xFF0000;
    plain.masks[1] = 0xFF00;
    plain.masks[2] = 0xFF;
    plain.flags |= 0x20000;
    plain.mips = 3;
    plain.caps |= 0x400008;
    Image mips;
    // Uncompressed levels of 4 x 4, 2 x 2 and 1 x 1 at four bytes a pixel: 64 + 16 + 4.
    ASSERT_EQ(LoadWith(LoadDdsImage, MakeDds(plain, Bytes(64 + 16 + 4)), &mips.m), 0);
    EXPECT_EQ(mips.m.mipCount, 3);
}

TEST(DdsReader, RefusesSmallHeadersUnknownCodesAndMissingBlocks)
{
    DdsSpec spec;
    spec.width = spec.height = 4;
    spec.pfFlags = 0x4;
    spec.fourCC = Code("DXT1");
    Bytes file = MakeDds(spec, Bytes(8));
    Image image;
    for (std::uint8_t size : {0, 3, 125}) {
        Bytes bad = file;
        // Byte 4 is the low byte of the header size, which follows the four magic bytes and is 124
        // in a good file.
        bad[4] = size;
        EXPECT_EQ(LoadWith(LoadDdsImage, bad, &image.m), -1) << int(size);
    }
    spec.fourCC = Code("ATI2");
    // 16 bytes are enough for a 4 x 4 picture in any block format, so the unknown code is the
    // reason for the refusal.
    EXPECT_EQ(LoadWith(LoadDdsImage, MakeDds(spec, Bytes(16)), &image.m), -1);
    // A 5 x 4 picture needs two blocks, not one.
    spec.fourCC = Code("DXT1");
    spec.width = 5;
    EXPECT_EQ(LoadWith(LoadDdsImage, MakeDds(spec, Bytes(8)), &image.m), -1);
    EXPECT_EQ(LoadWith(LoadDdsImage, MakeDds(spec, Bytes(16)), &image.m), 0);
}

// ---------------------------------------------------------------- damaged files
// Every cut of a good file, and every byte of its header flipped, fails
// cleanly or loads; nothing is left allocated either way.
TEST(DamagedFiles, CutsAndFlipsNeverLeakOrCrash)
{
    PngSpec png{4, 3, PNG_COLOR_TYPE_RGBA, 8, true, std::vector<int>(48, 9), {}, {}, false, {}};
    std::vector<std::uint32_t> values(12, 3);
    // Small pictures of each format, with plain, packed, mapped and mipmapped variants, since each
    // takes its own path through a reader. In the packed TGA entries 0x8B is one run of 0x0B + 1 =
    // 12 pixels, the whole 4 x 3 picture.
    Bytes const files[] = {
        MakePng(png),
        MakeJpeg(16, 8, false),
        MakeBmp(4, 3, 8, 0, Palette(256), {}, BmpRows(4, 3, 8, true, values)),
        MakeBmp(4, 3, 8, 1, Palette(256), {}, {3, 1, 0, 0, 0, 5, 4, 0, 0, 2, 9, 9, 0, 1}),
        MakeBgra(2, 2, true, Bytes(32, 1)),
        MakeTga(10, 4, 3, 24, 0, {}, {}, 0, 0, 0, {0x8B, 1, 2, 3}, true),
        MakeTga(9, 4, 3, 8, 0, {}, Bytes(6, 1), 0, 2, 24, {0x8B, 1}, false),
        MakeBmp(4, 3, 4, 0, Palette(16), {}, BmpRows(4, 3, 4, true, values), 124),
        MakeDds(DdsSpec{8, 8, 0x1007, 0, 0, 0x4, Code("DXT3"), 0, {}, 0x1000, 0}, Bytes(64, 3)),
        MakeDds(DdsSpec{5, 3, 0x21007, 0, 3, 0x4, Code("DXT5"), 0, {}, 0x401008, 0}, Bytes(64, 3)),
    };
    int const blocks = GetTrackedBlockCount();
    for (Bytes const& file : files) {
        // Starts with the empty file. Files over 600 bytes, such as those with a full palette, are
        // cut at every seventh length to keep the run short.
        for (std::size_t cut = 0; cut < file.size(); cut += file.size() > 600 ? 7 : 1) {
            Bytes part(file.begin(), file.begin() + cut);
            Image image;
            int const result = LoadBaseImageSimple(nullptr, part.data(), static_cast<int>(part.size()), 1, &image.m, 0);
            // Some cuts still load, since a JPEG may end early and trailing bytes may not be
            // needed, so both results are accepted.
            ASSERT_TRUE(result == 0 || result == -1);
        }
        // 140 bytes reach past the longest headers here: 128 for DDS and 14 + 124 = 138 for the
        // long BMP form.
        for (std::size_t at = 0; at < file.size() && at < 140; ++at) {
            // The byte is replaced, not combined with its old value: 0 and 0xFF are the extremes,
            // and 0x80 sets the sign bit of a length or size field.
            for (std::uint8_t value : {0x00, 0xFF, 0x80}) {
                Bytes bad = file;
                bad[at] = value;
                Image image;
                // The result is ignored, because a changed byte may be harmless. What counts is
                // that the call returns and that the image releases its block at the end of each
                // turn.
                LoadBaseImageSimple(nullptr, bad.data(), static_cast<int>(bad.size()), 1, &image.m, 0);
            }
        }
    }
    // Compared once after all files, so even a single block lost on one failure path makes the
    // test fail.
    EXPECT_EQ(GetTrackedBlockCount(), blocks);
}

}  // namespace
