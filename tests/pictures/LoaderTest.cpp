// The loader walk and front ends, bitmaps, YUV frames and soft images.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>

#include "Kernel/Kernel.h"
#include "OvArchive_.h"
#include "OvHandle.h"
#include "LogCapture.h"
#include "ScratchDirectory.h"
#include "Support.h"

using namespace ovkit;
using namespace pictest;

namespace {

// Checks the picture code above the single format readers: loading through the chain of loaders
// from files or memory, with the alpha companion, premultiplication, colour key and bitmap output,
// then DIB conversion, YUV frame decoding and the soft image handles. SmallPng builds input from
// Pattern, and tests using it compute the expected pixel from the same Pattern, so shift makes two
// pictures that can be told apart. The Loading fixture starts the archive system and resets the
// loader settings before each test, since they outlast a test. In several calls 0 and 1 are both
// successes with different meanings.
Bytes SmallPng(int w, int h, int colorType, int shift = 0)
{
    PngSpec spec;
    spec.width = w;
    spec.height = h;
    spec.colorType = colorType;
    int const channels = colorType == PNG_COLOR_TYPE_RGBA ? 4 : 3;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Rgba const p = Pattern(x + shift, y, true);
            spec.samples.insert(spec.samples.end(), {p.r, p.g, p.b});
            if (channels == 4) spec.samples.push_back(p.a);
        }
    return MakePng(spec);
}

class Loading : public ::testing::Test {
protected:
    // The setters take no handle, so a value set by one test stays in force for the next. Every
    // setting a test here changes has to be put back to a known value at this point.
    void SetUp() override
    {
        StartArchiveSystem();
        SetStreamFunctions(nullptr);
        SetImageLoadPremultipliedAlpha(0);
        SetImageLoadTransparentColorFlag(1);
        SetImageLoadTransparentColor(0);
    }
    // Runs after every test, so a test that leaves a stream counted as open fails by itself
    // instead of disturbing a later one.
    void TearDown() override
    {
        SetImageLoadPremultipliedAlpha(0);
        EndArchiveSystem();
        EXPECT_EQ(GetOpenStreamCount(), 0);
    }
    // Puts bytes into the scratch folder and returns the full path. The stream is a temporary,
    // destroyed at the end of its statement, so the file is flushed and closed before a loader
    // opens it.
    std::string Write(std::string const& name, Bytes const& bytes)
    {
        std::string const path = folder_.Path() + "/" + name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // Destroyed with the fixture, which is after TearDown, so the files outlive the archive system
    // that reads them.
    vun2test::ScratchDirectory folder_{"vun2-pictures", false};
};

TEST_F(Loading, TheWalkTriesEveryLoaderOnTheRewoundStream)
{
    Image image;
    Bytes const empty;
    // No bytes at all: no loader accepts the stream, and the walk ends in -1.
    EXPECT_EQ(LoadBaseImageSimple(nullptr, empty.data(), 0, 1, &image.m, 0), -1);
    // A TGA whose first bytes read as nothing else, behind the PNG and JPEG loaders.
    Bytes const tga = MakeTga(2, 2, 1, 24, 0x20, {}, {}, 0, 0, 0, {1, 2, 3, 4, 5, 6}, false);
    ASSERT_EQ(LoadBaseImageSimple(nullptr, tga.data(), static_cast<int>(tga.size()), 1, &image.m, 0), 0);
    // The second pixel is stored as 4, 5, 6 in blue, green, red order, which reads as 0x060504 in
    // a little-endian word.
    EXPECT_EQ(image.Raw(1, 0), 0x060504u);
    // A PNG cut short fails in libpng; the later loaders refuse it too.
    Bytes png = SmallPng(8, 8, PNG_COLOR_TYPE_RGB);
    // The closing IEND chunk takes 12 bytes, so cutting 20 removes it and 8 bytes of the chunk
    // before it.
    png.erase(png.end() - 20, png.end());
    Image cut;
    EXPECT_EQ(LoadBaseImageSimple(nullptr, png.data(), static_cast<int>(png.size()), 1, &cut.m, 0), -1);
    // A failed load must leave no pixel block behind in the caller's image, even though libpng had
    // begun decoding.
    EXPECT_EQ(cut.m.pixels, nullptr);
}

TEST_F(Loading, FilesWithAndWithoutAnAlphaPicture)
{
    std::string const picture = Write("title.png", SmallPng(5, 3, PNG_COLOR_TYPE_RGB));
    Image image, alpha;
    // Only title.png exists so far. The result 1 says that the main picture was loaded but no
    // alpha picture was found, so it is neither 0 nor the failure value.
    EXPECT_EQ(LoadBaseImageWithAlpha(picture.c_str(), nullptr, 0, 0, nullptr, 0, 0, &image.m, &alpha.m, 0), 1);
    EXPECT_EQ(alpha.m.pixels, nullptr);
    ReleaseBaseImage(&image.m);
    // The alpha companion is found by name, with _a put before the extension. Its shift of 1 makes
    // its column x equal to column x + 1 of the main picture.
    Write("title_a.png", SmallPng(5, 3, PNG_COLOR_TYPE_RGB, 1));
    ASSERT_EQ(LoadBaseImageWithAlpha(picture.c_str(), nullptr, 0, 0, nullptr, 0, 0, &image.m, &alpha.m, 1), 0);
    // Both mirrored.
    EXPECT_EQ(image.At(0, 0), (Rgba{Pattern(4, 0).r, Pattern(4, 0).g, Pattern(4, 0).b, 0}));
    // With the last argument 1 the rows are reversed: column 4 of a 5-pixel row comes from stored
    // column 0, which in the shifted picture is Pattern(1, 0).
    EXPECT_EQ(alpha.At(4, 0).r, Pattern(1, 0).r);
    ReleaseBaseImage(&image.m);
    ReleaseBaseImage(&alpha.m);
    Bytes const second = SmallPng(2, 2, PNG_COLOR_TYPE_RGB);
    // An alpha picture given in memory is used in place of the companion file. title_a.png is
    // still on disk and is 5 wide, so the width of 2 checked below shows which one was read.
    EXPECT_EQ(LoadBaseImageWithAlpha(picture.c_str(), nullptr, 0, 0, second.data(), static_cast<int>(second.size()), 1,
                                     &image.m, &alpha.m, 0), 0);
    EXPECT_EQ(alpha.m.width, 2);
    Image none;
    // Without a main picture the call fails as a whole.
    EXPECT_EQ(LoadBaseImageWithAlpha((folder_.Path() + "/missing.png").c_str(), nullptr, 0, 0, nullptr, 0, 0, &none.m,
                                     &alpha.m, 0), -1);
}

TEST_F(Loading, PremultiplicationAndColourKey)
{
    Bytes const rgba = SmallPng(3, 1, PNG_COLOR_TYPE_RGBA);
    SetImageLoadPremultipliedAlpha(1);
    Image pre;
    ASSERT_EQ(LoadBaseImageSimple(nullptr, rgba.data(), static_cast<int>(rgba.size()), 1, &pre.m, 0), 0);
    Rgba const p = Pattern(2, 0, true);
    // Each colour channel becomes c * a / 255, rounded down, and the alpha itself stays as it was.
    EXPECT_EQ(pre.At(2, 0), (Rgba{p.r * p.a / 255, p.g * p.a / 255, p.b * p.a / 255, p.a}));

    // A picture without alpha: the transparent colour becomes alpha 0, the rest opaque.
    Bytes const tga = MakeTga(2, 2, 1, 24, 0x20, {}, {}, 0, 0, 0, {0x30, 0x20, 0x10, 5, 6, 7}, false);
    // The key is written 0xRRGGBB and matches the stored bytes 0x30, 0x20, 0x10. Premultiplication
    // is still on from above; with it off, the walk test gets the same kind of TGA back without an
    // alpha byte.
    SetImageLoadTransparentColor(0x102030);
    Image keyed;
    ASSERT_EQ(LoadBaseImageSimple(nullptr, tga.data(), static_cast<int>(tga.size()), 1, &keyed.m, 0), 0);
    EXPECT_EQ(keyed.m.format.alphaMask, 0xFF000000u);
    // The keyed pixel loses its colour as well as its alpha, so the whole word is 0.
    EXPECT_EQ(keyed.Raw(0, 0), 0u);
    EXPECT_EQ(keyed.Raw(1, 0), 0xFF070605u);
}

TEST_F(Loading, BitmapOutput)
{
    std::string const path = Write("p.png", SmallPng(3, 2, PNG_COLOR_TYPE_RGBA));
    platform::BITMAPINFO* info = nullptr;
    void* pixels = nullptr;
    BASE_IMAGE unused{};
    // This form hands back a bitmap header and a pixel block instead of filling the BASE_IMAGE.
    ASSERT_EQ(LoadBaseImage(path.c_str(), nullptr, 0, 0, 1, 0, &unused, &info, &pixels), 0);
    EXPECT_EQ(info->bmiHeader.biBitCount, 24);
    // A negative height marks a top-down bitmap, so the first row in memory is the top one.
    EXPECT_EQ(info->bmiHeader.biHeight, -2);
    // Three 24-bit pixels take 9 bytes, and DIB rows are padded to a multiple of four, so row 1
    // starts at byte 12. Pixel 1 of that row is at bytes 3 to 5 as blue, green, red.
    auto const* row = static_cast<std::uint8_t const*>(pixels) + 12;
    Rgba const p = Pattern(1, 1, true);
    EXPECT_EQ((Rgba{row[5], row[4], row[3], 0}), (Rgba{p.r, p.g, p.b, 0}));
    // Header and pixels are two separate blocks, and the caller owns both.
    OV_FREE(info);
    OV_FREE(pixels);
}

TEST(Bitmaps, FromAndToWindowsBitmaps)
{
    // Top-down 16-bit bit fields are used in place or copied.
    std::vector<std::uint8_t> info(sizeof(platform::BITMAPINFOHEADER) + 256 * 4, 0);
    auto* bi = reinterpret_cast<platform::BITMAPINFO*>(info.data());
    // Two 16-bit pixels fill 4 bytes, already a full DIB row, so the array needs no padding and
    // can serve as the image's own rows.
    bi->bmiHeader = {40, 2, -2, 1, 16, platform::BI_BITFIELDS, 0, 0, 0, 0, 0};
    std::uint32_t const masks[3] = {0xF800, 0x7E0, 0x1F};
    // With BI_BITFIELDS the three channel masks stand where the colour table would begin.
    std::memcpy(platform::DibColorTable(bi), masks, sizeof masks);
    std::uint16_t bits[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    Image inPlace;
    // The result 0 means that the image borrows the caller's bits; 1 further down means that it
    // has a block of its own.
    EXPECT_EQ(BitmapToBaseImage(bi, bits, &inPlace.m, 0), 0);
    EXPECT_EQ(inPlace.m.pixels, bits);
    EXPECT_EQ(inPlace.At(1, 0), (Rgba{0, 255, 0, 0}));
    // Detaches the stack array, so that nothing can free it through the image as if it were an
    // allocated block.
    inPlace.m.pixels = nullptr;
    Image copied;
    EXPECT_EQ(BitmapToBaseImage(bi, bits, &copied.m, 1), 1);
    EXPECT_NE(copied.m.pixels, bits);
    // Top-down 32-bit uncompressed is refused; bottom-up goes through the DIB drawing.
    bi->bmiHeader.biBitCount = 32;
    bi->bmiHeader.biCompression = platform::BI_RGB;
    std::uint32_t quads[4] = {0x112233, 0x445566, 0x778899, 0xAABBCC};
    Image refused;
    EXPECT_EQ(BitmapToBaseImage(bi, quads, &refused.m, 1), -1);
    bi->bmiHeader.biHeight = 2;
    Image drawn;
    // Copying was not asked for, yet the result is 1, because the drawing produces new 24-bit
    // pixels that cannot share the caller's 32-bit ones.
    ASSERT_EQ(BitmapToBaseImage(bi, quads, &drawn.m, 0), 1);
    EXPECT_EQ(drawn.m.format.bytesPerPixel, 3);
    EXPECT_EQ(drawn.Raw(0, 0), 0x778899u);  // the last stored row is the top
    // A failed section is logged.
    vun2test::LogCapture log;
    // The switch applies to the whole process and must be turned off again. The check in between
    // is an EXPECT, which carries on after a failure, so the reset is reached either way.
    platform::SetDibSectionFailure(true);
    Image failed;
    EXPECT_EQ(BitmapToBaseImage(bi, quads, &failed.m, 0), -1);
    platform::SetDibSectionFailure(false);
    EXPECT_TRUE(log.Contains("ＤＩＢの作成に失敗しました3"));

    // An 8-bit image goes out with its palette; a 24-bit one with aligned rows.
    COLOR_FORMAT pal{};
    SetupGrayColorFormat(&pal);
    Image grey;
    ASSERT_EQ(CreateBaseImageWithFormat(3, 2, &pal, &grey.m), 0);
    void* out = nullptr;
    // The 8-bit pixels are handed out as they are: 0 means that out points into the image and must
    // not be freed separately. The header and the palette are written into bi, over the masks used
    // above.
    EXPECT_EQ(BaseImageToRgb24Pixels(&grey.m, bi, &out, 0, 0), 0);
    EXPECT_EQ(out, grey.m.pixels);
    EXPECT_EQ(bi->bmiHeader.biBitCount, 8);
    EXPECT_EQ(platform::DibColorTable(bi)[9].rgbGreen, 9);
    // A row of 3 bytes is padded to 4, so two rows make 8 bytes.
    std::memset(grey.m.pixels, 77, 8);
    // The last argument forces a copy. The result 1 passes ownership of out to the caller, hence
    // the OV_FREE below.
    ASSERT_EQ(BaseImageToRgb24Pixels(&grey.m, bi, &out, 0, 1), 1);
    EXPECT_EQ(static_cast<std::uint8_t*>(out)[1], 77);
    OV_FREE(out);
}

// ---------------------------------------------------------------- YUV
struct Yuv {
    int y, u, v;
};

Rgba Expected(Yuv p)
{
    // Works in fixed point with 32768 as 1.0. The limits are tested before the shift, so a
    // negative sum gives 0 and one above 255 * 32768 gives 255.
    auto limit = [](int s) { return s < 0 ? 0 : s > 255 * 32768 ? 255 : s >> 15; };
    int const u = p.u - 128;
    int const v = p.v - 128;
    // Luma is used over its full range 0 to 255, with no offset of 16, while both chroma values
    // are centred on 128.
    int const l = p.y * 32768;
    return {limit(l + 45940 * v), limit(l - 11272 * u - 23396 * v), limit(l + 58064 * u), 255};
}

TEST(YuvFrames, WorkedValues)
{
    EXPECT_EQ(Expected({255, 128, 128}), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(Expected({0, 128, 128}), (Rgba{0, 0, 0, 255}));
    // Here v is 127. Red is 128 * 32768 + 45940 * 127 = 10028684, above 8355840, so it is held at
    // 255. Green is 4194304 - 23396 * 127 = 1223012, which shifted by 15 gives 37. Blue has no v
    // term and stays 128.
    EXPECT_EQ(Expected({128, 128, 255}), (Rgba{255, 37, 128, 255}));
    Image image;
    ASSERT_EQ(CreateXrgb8BaseImage(2, 1, &image.m), 0);
    // Read as Y0, U, Y1, V, this is the third value above: luma 128, U 128, V 255. Its 255, 37,
    // 128 appear below as FF, 25, 80 under an opaque alpha.
    std::uint8_t const frame[4] = {128, 128, 128, 255};
    DecodeYUY2Frame(frame, 2, 1, &image.m);
    EXPECT_EQ(image.Raw(0, 0), 0xFFFF2580u);
}

TEST(YuvFrames, EveryLayoutFindsItsLumaAndChroma)
{
    int const w = 5;  // odd: the last column stays as it was
    int const h = 3;  // odd: for 4:2:0 the last row stays too
    // The steps keep every sample inside a byte (luma peaks at 16 + 160 + 46 = 222), and no U
    // value in use equals a V value, so swapped planes or a wrong offset change the result.
    auto Y = [](int x, int y) { return 16 + x * 40 + y * 23; };
    auto U = [](int cx, int cy) { return 60 + cx * 50 + cy * 30; };
    auto V = [](int cx, int cy) { return 200 - cx * 45 - cy * 20; };
    struct Layout {
        char const* name;
        int (*decode)(void const*, int, int, BASE_IMAGE*);
        // How many luma columns and rows share one chroma sample: 2 and 2 for 4:2:0, 4 and 1 for
        // NV11, 2 and 1 for the packed layouts.
        int xShare, yShare;
    } const layouts[] = {{"YV12", DecodeYV12Frame, 2, 2}, {"NV12", DecodeNV12Frame, 2, 2}, {"NV11", DecodeNV11Frame, 4, 1},
                         {"YUY2", DecodeYUY2Frame, 2, 1}, {"UYVY", DecodeUYVYFrame, 2, 1}, {"YVYU", DecodeYVYUFrame, 2, 1}};
    for (Layout const& l : layouts) {
        Bytes frame;
        std::string const name = l.name;
        if (name == "YV12" || name == "NV12" || name == "NV11") {
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) frame.push_back(static_cast<std::uint8_t>(Y(x, y)));
            // Rounded down, so an odd column or row has no chroma of its own: 5 x 3 gives 2 x 1
            // samples at 4:2:0 and 1 x 3 for NV11.
            int const cw = w / l.xShare;
            int const ch = h / l.yShare;
            if (name == "YV12") {
                // YV12 stores the whole V plane before the U plane, while the two NV layouts below
                // interleave U and V byte by byte.
                for (int cy = 0; cy < ch; ++cy)
                    for (int cx = 0; cx < cw; ++cx) frame.push_back(static_cast<std::uint8_t>(V(cx, cy)));
                for (int cy = 0; cy < ch; ++cy)
                    for (int cx = 0; cx < cw; ++cx) frame.push_back(static_cast<std::uint8_t>(U(cx, cy)));
            } else {
                for (int cy = 0; cy < ch; ++cy)
                    for (int cx = 0; cx < cw; ++cx) {
                        frame.push_back(static_cast<std::uint8_t>(U(cx, cy)));
                        frame.push_back(static_cast<std::uint8_t>(V(cx, cy)));
                    }
            }
        } else {
            for (int y = 0; y < h; ++y)
                for (int pair = 0; pair < w / 2; ++pair) {
                    std::uint8_t const y0 = static_cast<std::uint8_t>(Y(pair * 2, y));
                    std::uint8_t const y1 = static_cast<std::uint8_t>(Y(pair * 2 + 1, y));
                    std::uint8_t const u = static_cast<std::uint8_t>(U(pair, y));
                    std::uint8_t const v = static_cast<std::uint8_t>(V(pair, y));
                    if (name == "YUY2") frame.insert(frame.end(), {y0, u, y1, v});
                    if (name == "UYVY") frame.insert(frame.end(), {u, y0, v, y1});
                    if (name == "YVYU") frame.insert(frame.end(), {y0, v, y1, u});
                    if (pair == w / 2 - 1) frame.insert(frame.end(), {0, 0});  // rows are 2w bytes
                }
        }
        Image image;
        ASSERT_EQ(CreateXrgb8BaseImage(w, h, &image.m), 0);
        // A marker value, so that pixels the decoder leaves alone can be told from converted ones.
        std::memset(image.m.pixels, 0xAB, static_cast<std::size_t>(image.m.pitch) * h);
        ASSERT_EQ(l.decode(frame.data(), w, h, &image.m), 0);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Whole chroma groups only: for NV11 columns 0 to 3 are converted and column 4 is
                // not, and at 4:2:0 row 2 is left too.
                bool const converted = x < w / l.xShare * l.xShare && y < h / l.yShare * l.yShare;
                std::uint32_t expected = 0xABABABABu;
                if (converted) {
                    Rgba const c = Expected({Y(x, y), U(x / l.xShare, y / l.yShare), V(x / l.xShare, y / l.yShare)});
                    expected = static_cast<std::uint32_t>(c.a << 24 | c.r << 16 | c.g << 8 | c.b);
                }
                ASSERT_EQ(image.Raw(x, y), expected) << l.name << " at " << x << "," << y;
            }
        }
    }
}

TEST(YuvFrames, MovieTables)
{
    BuildYuvToRgbTables();
    EXPECT_EQ(YuvRgbTables.clamp[0], 0);
    // The clamp table is indexed with an offset of 512, so a sum may run from -512 (index 0) to
    // 767 (index 1279) without a range test.
    EXPECT_EQ(YuvRgbTables.clamp[512 + 200], 200);
    EXPECT_EQ(YuvRgbTables.clamp[1279], 255);
    // These tables count luma from 16, unlike the frame decoders above, where luma 0 is black.
    EXPECT_EQ(YuvRgbTables.luma[16], 0);
    EXPECT_EQ(YuvRgbTables.redFromV[255], 26148 * 127);
    // The entry is positive because U = 0 lies 128 below the centre, and U lowers green as it
    // rises.
    EXPECT_EQ(YuvRgbTables.greenFromU[0], 6406 * 128);
    EXPECT_EQ(YuvRgbTables.blueFromU[128], 0);
}

// ---------------------------------------------------------------- soft images
TEST(SoftImages, TypeRegistersAndTearsDown)
{
    EXPECT_EQ(TerminateSoftImageSystem(), -1);
    ASSERT_EQ(InitializeSoftImageSystem(), 0);
    EXPECT_EQ(InitializeSoftImageSystem(), -1);
    // Taken after initialisation, so that the count covers just the blocks made for the two soft
    // images.
    int const blocks = GetTrackedBlockCount();
    RESOURCE_HANDLE const handle = NewHandle(HANDLE_TYPE_SOFTIMAGE, -1);
    ASSERT_GE(handle, 0);
    auto* record = GetRecordOf<SOFT_IMAGE_RECORD>(handle, HANDLE_TYPE_SOFTIMAGE);
    ASSERT_NE(record, nullptr);
    // Gives the record pixels of its own, so that deleting the handle has to free them for the
    // block count below to match.
    ASSERT_EQ(CreateArgb8BaseImage(8, 8, &record->image), 0);
    RESOURCE_HANDLE const second = NewHandle(HANDLE_TYPE_SOFTIMAGE, -1);
    ASSERT_EQ(CreateXrgb8BaseImage(4, 4, &GetRecordOf<SOFT_IMAGE_RECORD>(second, HANDLE_TYPE_SOFTIMAGE)->image), 0);
    EXPECT_EQ(DeleteHandle(handle), 0);
    // A deleted handle must no longer resolve to a record, even though its number is still held
    // here.
    EXPECT_EQ(GetRecordOf<SOFT_IMAGE_RECORD>(handle, HANDLE_TYPE_SOFTIMAGE), nullptr);
    // The second handle was deliberately left alive for this call to remove.
    EXPECT_EQ(DeleteAllSoftImages(), 0);
    EXPECT_EQ(HandleTables[HANDLE_TYPE_SOFTIMAGE].count, 0);
    EXPECT_EQ(GetTrackedBlockCount(), blocks);
    EXPECT_EQ(TerminateSoftImageSystem(), 0);
    EXPECT_EQ(HandleTables[HANDLE_TYPE_SOFTIMAGE].initialised, 0);
    EXPECT_EQ(TerminateSoftImageSystem(), -1);

    // The module follows the same protocol: a second initialisation and a second termination are
    // both refused with -1.
    EXPECT_EQ(InitializeBaseImageModule(), 0);
    EXPECT_EQ(InitializeBaseImageModule(), -1);
    EXPECT_EQ(TerminateBaseImageModule(), 0);
    EXPECT_EQ(TerminateBaseImageModule(), -1);
}

}  // namespace
