// Pictures loaded into graphs on the stand-in: every picture format from a
// folder and an archive, from memory, with an "_a" alpha picture, divided into
// pieces of one store, cut into several textures; the texels read back, the
// restore data each graph keeps, failures that leave no handle or block
// behind, and the same loads as asynchronous jobs.
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "GraphPictures.h"
#include "GraphicsEngineFixture.h"
#include "OvASyncLoad.h"
#include "OvArchive_.h"
#include "OvGraphicsCore.h"
#include "OvGraphicsGraph.h"
#include "OvGraphicsLoad.h"
#include "OvHandle.h"
#include "OvMemory.h"
#include "PictureWriters.h"
#include "WaitUntil.h"
#include "../pictures/Support.h"

using namespace ovkit;
using namespace platform;

namespace {

using vun2test::AlphaGrey;
using vun2test::GreyPng;
using vun2test::Keyed;
using vun2test::PictureRgb;
using vun2test::Png;

void Write(std::string const& path, std::vector<std::uint8_t> const& bytes) { vun2test::WriteBytes(path, bytes); }

class GraphLoads : public vun2test::GraphicsEngine {
protected:
    // Handles in the graph table now, not a running total. Tests take it as a baseline and compare
    // it afterwards, so a handle left behind by a failed or deleted load shows up as a difference.
    static int GraphCount() { return HandleTables[HANDLE_TYPE_GRAPH].count; }

    static std::vector<std::uint32_t> Read(RESOURCE_HANDLE graph) { return vun2test::ReadGraphTexels(graph); }

    // The expected colour is asked for in picture coordinates: ox and oy say where the graph's
    // top-left texel lies in the source picture, so a piece cut at (8, 16) is compared with
    // want(8, 16) onwards. The parameter is a plain function pointer, so a lambda passed here must
    // not capture anything.
    static int Wrong(RESOURCE_HANDLE graph, std::uint32_t (*want)(int, int), int ox = 0, int oy = 0)
    {
        return vun2test::CountWrongTexels(graph, want, ox, oy);
    }
};

// 0: the extended device (uploads through staging textures); 1: the plain one (managed pool).
class GraphLoadsOnDevice : public GraphLoads, public ::testing::WithParamInterface<int> {};

// Loads with asynchronous loading on: the handles come back at once and count
// a pending load until their job has run on a worker.
class AsyncGraphLoads : public GraphLoads {
protected:
    // The setting is switched on before the test body calls Start, so these tests rely on Start
    // leaving it on; the first asynchronous test asserts that it still reads 1.
    void SetUp() override
    {
        GraphLoads::SetUp();
        ChangeAsyncLoadSetting(1);
    }
    // Undone in reverse order: the setting goes back to 0 before the base fixture tears down, so
    // it does not carry over into tests that expect an immediate result.
    void TearDown() override
    {
        ChangeAsyncLoadSetting(0);
        GraphLoads::TearDown();
    }

    // Serves the workers until none of the handles counts a pending load.
    static bool Loaded(std::vector<RESOURCE_HANDLE> const& handles)
    {
        return vun2test::WaitUntil([&] {
            for (RESOURCE_HANDLE handle : handles) {
                if (IsHandleLoading(handle) > 0) {
                    return false;
                }
            }
            return true;
        });
    }

    // Waits, without serving it, until a worker asks the main thread for
    // something: its job is then running.
    static bool WorkerWaiting()
    {
        for (int i = 0; i < 20000 && GetAsyncRequestCount() == 0; ++i) {
            platform::Sleep(1);
        }
        return GetAsyncRequestCount() > 0;
    }

    // Stronger than waiting for the handles: a failed job deletes its handle after the handle has
    // stopped counting the load, so handle and block counts are settled only once the job itself
    // is gone.
    static bool AllJobsGone()
    {
        return vun2test::WaitUntil([] { return GetAsyncJobCount() == 0; });
    }
};

class AsyncGraphLoadsOnDevice : public AsyncGraphLoads, public ::testing::WithParamInterface<int> {};

}  // namespace

// The parameter is stored straight into D3D9.extendedUnusable, so 1 rules the extended device out
// and the tests run on the plain one. That is why 1 is named Plain and 0 Extended.
INSTANTIATE_TEST_SUITE_P(DeviceKinds, GraphLoadsOnDevice, ::testing::Values(0, 1),
                         [](auto const& info) { return info.param != 0 ? "Plain" : "Extended"; });
INSTANTIATE_TEST_SUITE_P(DeviceKinds, AsyncGraphLoadsOnDevice, ::testing::Values(0, 1),
                         [](auto const& info) { return info.param != 0 ? "Plain" : "Extended"; });

TEST_P(GraphLoadsOnDevice, PicturesLoadFromAFolderAndAnArchiveWithBlackKeyed)
{
    // Has to be set before Start, which brings the device up; changing it later would leave the
    // test on the wrong kind of device.
    D3D9.extendedUnusable = GetParam();
    Start(Small());
    std::vector<std::uint8_t> const png = Png(40, 30, PictureRgb);
    Write("pic.png", png);
    ova::Options options;
    // Must be the same string as the one given to StoreArchiveKey below, since the archive is
    // built with one and read with the other.
    options.keyString = "graphkey";
    ova::Entry file;
    // Stored in upper case, while the path below asks for it in lower case, so the load also
    // covers a lookup that ignores case.
    file.name = "ARC.PNG";
    file.data = png;
    ova::Entry folder;
    folder.name = "CG";
    folder.directory = true;
    // push_back copies the entry, so the tree is filled from the inside out: the file is complete
    // before it goes into the folder, and the folder before it goes into the root. A change made
    // to file after this line would not reach the archive.
    folder.children.push_back(file);
    ova::Entry root;
    root.directory = true;
    root.children.push_back(folder);
    Write("res.dat", ova::Build(root, options));
    // With this extension set, the leading "res" of "res\cg\arc.png" can be found as the archive
    // res.dat, although no folder of that name was written.
    StoreArchiveExtension("dat");
    StoreArchiveKey("graphkey");

    for (char const* path : {"pic.png", "res\\cg\\arc.png"}) {
        SCOPED_TRACE(path);
        RESOURCE_HANDLE const graph = LoadGraphFile(path, 0);
        ASSERT_NE(graph, -1);
        int width = 0;
        int height = 0;
        EXPECT_EQ(QueryGraphSize(graph, &width, &height), 0);
        EXPECT_EQ(width, 40);
        EXPECT_EQ(height, 30);
        GRAPH_RECORD const* record = GetGraphRecord(graph, 0);
        EXPECT_EQ(record->store->key.bytes[KEY_COLOR_KEY], 1);
        EXPECT_EQ(record->store->key.bytes[KEY_DRAW_TARGET], 0);
        EXPECT_EQ(record->store->transparentColor, 0);
        EXPECT_EQ(Wrong(graph, Keyed), 0);
        // Restore data: the full path alone, owned by this graph.
        ASSERT_NE(record->restoreData, nullptr);
        EXPECT_EQ(record->restoreData->referenceCount, 1);
        ASSERT_NE(record->restoreData->fileName, nullptr);
        char full[FILE_PATH_MAX];
        MakeFullPath(path, full, nullptr);
        EXPECT_STREQ(record->restoreData->fileName, full);
        // A load from a file can be repeated from its path, so neither pixels nor file bytes are
        // kept. The loads from memory and from images, tested further down, keep those copies
        // instead.
        EXPECT_EQ(record->restoreData->image, nullptr);
        EXPECT_EQ(record->restoreData->fileImage, nullptr);
        EXPECT_EQ(record->restoreX, 0);
        EXPECT_EQ(DeleteHandle(graph), 0);
    }
}

// Every picture format the loaders take, from a folder and from an archive:
// opaque ones keyed (black to alpha 0), those with alpha keep it.
TEST_P(GraphLoadsOnDevice, EveryPictureFormatLoadsFromAFolderAndAnArchive)
{
    D3D9.extendedUnusable = GetParam();
    Start(Small());
    constexpr int W = 20;
    constexpr int H = 12;
    // Sets the top bit of blue, so no texel is black: 0x000000 becomes 0x000080. The pictures with
    // alpha therefore hold no colour that the black key could take out, and a lost alpha cannot be
    // mistaken for keying.
    auto bright = [](int x, int y) { return PictureRgb(x, y) | 0x000080u; };
    // Packs alpha, red, green and blue from the top byte down. The cast comes before the shift
    // because an alpha of 128 or more shifted by 24 would not fit a signed int.
    auto withAlpha = [&](int x, int y) { return static_cast<std::uint32_t>(AlphaGrey(x, y)) << 24 | bright(x, y); };
    std::vector<std::uint32_t> opaque;
    std::vector<std::uint32_t> alpha;
    pictest::Bytes bgr;
    pictest::Bytes bgra;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            opaque.push_back(PictureRgb(x, y));
            alpha.push_back(withAlpha(x, y));
            // Takes the bytes from the low end up, which gives blue, green, red: 0x112233 is
            // pushed as 33, 22, 11. The four-byte loop below does the same and adds alpha last.
            for (int k = 0; k < 3; ++k) {
                bgr.push_back(static_cast<std::uint8_t>(PictureRgb(x, y) >> (8 * k)));
            }
            for (int k = 0; k < 4; ++k) {
                bgra.push_back(static_cast<std::uint8_t>(withAlpha(x, y) >> (8 * k)));
            }
        }
    }
    std::vector<std::uint32_t> keyed;
    std::vector<std::uint32_t> alphaWanted;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            keyed.push_back(Keyed(x, y));
            alphaWanted.push_back(withAlpha(x, y));
        }
    }
    pictest::DdsSpec dds;
    dds.width = W;
    dds.height = H;
    dds.pfFlags = 0x41;
    dds.rgbBits = 32;
    // The masks describe the bgra bytes read as a little-endian 32-bit value: the first byte,
    // blue, falls under 0xFF and the last, alpha, under 0xFF000000.
    dds.masks[0] = 0xFF0000;
    dds.masks[1] = 0xFF00;
    dds.masks[2] = 0xFF;
    dds.masks[3] = 0xFF000000u;
    pictest::Bytes const jpeg = pictest::MakeJpeg(W, H, false);
    int components = 0;
    // JPEG is lossy, so the source colours cannot serve as the expected ones. They come from a
    // separate decode of the same bytes, and the format's tolerance of 2 per channel leaves room
    // for small differences between the two decodes.
    pictest::Bytes const decoded = pictest::DecodeJpegAlone(jpeg, &components);
    // The loop below steps through the decoded bytes three at a time, so any other number of
    // components would make it misread colours and run past the end.
    ASSERT_EQ(components, 3);
    std::vector<std::uint32_t> jpegWanted;
    for (std::size_t i = 0; i < decoded.size(); i += 3) {
        std::uint32_t const rgb = static_cast<std::uint32_t>(decoded[i]) << 16 |
                                  static_cast<std::uint32_t>(decoded[i + 1]) << 8 | decoded[i + 2];
        // The key matches exact black only: a decoded 0, 0, 0 is expected as fully transparent,
        // while 1, 0, 0 is expected as the opaque 0xFF010000.
        jpegWanted.push_back(rgb == 0 ? 0u : rgb | 0xFF000000u);
    }
    vun2test::PngSpec rgbaPng;
    rgbaPng.width = W;
    rgbaPng.height = H;
    rgbaPng.colorType = PNG_COLOR_TYPE_RGBA;
    for (std::uint32_t const value : alpha) {
        // The shifts reorder a packed value into the red, green, blue, alpha order of an RGBA PNG:
        // 0x80112233 gives the samples 11, 22, 33, 80 in hex.
        for (int shift : {16, 8, 0, 24}) {
            rgbaPng.samples.push_back(static_cast<int>(value >> shift & 0xFF));
        }
    }
    struct Format {
        char const* name;
        pictest::Bytes file;
        // Points at one of the local vectors above, which must outlive the table. The address also
        // acts as a marker: the comparison below tells pictures with alpha from keyed ones by
        // whether it is alphaWanted.
        std::vector<std::uint32_t> const* wanted;
        int tolerance;  // per channel
    };
    // TGA appears twice, as plain 24-bit rows without alpha and as run-length packed 32-bit rows
    // with it. The two share an extension, so the row number goes into the file name: pic1.tga and
    // pic2.tga.
    std::vector<Format> const formats = {
        {"bmp", pictest::MakeBmp(W, H, 24, 0, {}, {}, pictest::BmpRows(W, H, 24, true, opaque)), &keyed, 0},
        {"tga", pictest::MakeTga(2, W, H, 24, 0x20, {}, {}, 0, 0, 0, bgr, false), &keyed, 0},
        {"tga", pictest::MakeTga(10, W, H, 32, 0x28, {}, {}, 0, 0, 0, pictest::TgaRle(bgra, 4), true), &alphaWanted,
         0},
        {"bgra", pictest::MakeBgra(W, H, false, bgra), &alphaWanted, 0},
        {"dds", pictest::MakeDds(dds, bgra), &alphaWanted, 0},
        {"png", vun2test::MakePng(rgbaPng), &alphaWanted, 0},
        {"jpg", jpeg, &jpegWanted, 2},
    };
    StoreArchiveExtension("dat");
    StoreArchiveKey("formats");
    for (std::size_t f = 0; f < formats.size(); ++f) {
        Format const& format = formats[f];
        std::string const name = "pic" + std::to_string(f) + "." + format.name;
        SCOPED_TRACE(name);
        Write(name, format.file);
        ova::Entry file;
        file.name = name;
        file.data = format.file;
        ova::Entry root;
        root.directory = true;
        root.children.push_back(file);
        ova::Options options;
        options.keyString = "formats";
        // Each format gets its own archive name, so no load can be answered from an archive
        // written for an earlier format.
        std::string const archive = "arc" + std::to_string(f);
        Write(archive + ".dat", ova::Build(root, options));
        for (std::string const& path : {name, archive + "\\" + name}) {
            SCOPED_TRACE(path);
            RESOURCE_HANDLE const graph = LoadGraphFile(path.c_str(), 0);
            ASSERT_NE(graph, -1);
            std::vector<std::uint32_t> const got = Read(graph);
            // Stops here on a size mismatch, because the loop below indexes the expected texels by
            // the size of the ones read.
            ASSERT_EQ(got.size(), format.wanted->size());
            int wrong = 0;
            for (std::size_t i = 0; i < got.size(); ++i) {
                std::uint32_t const want = (*format.wanted)[i];
                for (int shift = 0; shift < 32; shift += 8) {
                    int const g = static_cast<int>(got[i] >> shift & 0xFF);
                    int const w = static_cast<int>(want >> shift & 0xFF);
                    // A keyed texel's colour is whatever the store holds.
                    bool const keyedOut = (want >> 24) == 0 && shift < 24 && format.wanted != &alphaWanted;
                    // Counts channels, not texels, so one bad texel can add up to four. For a
                    // keyed picture with 0 wanted, a texel of 0x00123456 adds nothing, because
                    // only its alpha is compared. For a picture with alpha, colour counts even
                    // where alpha is 0: 0x00002280 wanted and 0 read adds two.
                    wrong += !keyedOut && std::abs(g - w) > format.tolerance ? 1 : 0;
                }
            }
            EXPECT_EQ(wrong, 0);
            DeleteHandle(graph);
        }
    }
}

TEST_F(GraphLoads, AnAlphaPictureBesideThePictureGivesTheAlpha)
{
    Start(Small());
    auto bright = [](int x, int y) { return PictureRgb(x, y) | 0x000080u; };
    Write("hero.png", Png(20, 12, bright));
    // Only hero.png is named in the load, so this file can take part only if the loader looks for
    // it by itself. Its grey levels are the alpha values expected below.
    Write("hero_a.png", GreyPng(20, 12));
    RESOURCE_HANDLE const graph = LoadGraphFile("hero.png", 0);
    ASSERT_NE(graph, -1);
    EXPECT_EQ(GetGraphRecord(graph, 0)->store->key.bytes[KEY_ALPHA], 1);
    std::vector<std::uint32_t> const got = Read(graph);
    int wrong = 0;
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 20; ++x) {
            std::uint32_t const want = static_cast<std::uint32_t>(AlphaGrey(x, y)) << 24 | bright(x, y);
            // Texels are read back row by row without gaps, so (3, 2) in this 20-wide picture is
            // at index 43.
            wrong += got[static_cast<std::size_t>(y) * 20 + x] != want ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(GraphLoads, LargePicturesAreCutIntoSeveralTexturesUnderASmallLimit)
{
    Start(Small(32));
    Write("wide.png", Png(100, 70, PictureRgb));
    RESOURCE_HANDLE const graph = LoadGraphFile("wide.png", 0);
    ASSERT_NE(graph, -1);
    // With textures of at most 32 x 32, a 100 x 70 picture needs at least 4 columns and 3 rows,
    // which makes 12 divisions. The check asks for more than 4 and so does not depend on the exact
    // cut.
    EXPECT_GT(GetGraphRecord(graph, 0)->store->divisionCount, 4);
    EXPECT_EQ(Wrong(graph, Keyed), 0);
}

TEST_F(GraphLoads, DividedPicturesShareOneStoreAndOneRestoreRecord)
{
    Start(Small(16));
    Write("icons.png", Png(32, 24, PictureRgb));
    int const before = GraphCount();
    RESOURCE_HANDLE pieces[10];
    // The 4 x 3 grid of 8 x 8 cells covers the 32 x 24 picture exactly, but only 10 of its 12
    // cells are asked for; the last two of the bottom row get no handle.
    ASSERT_EQ(LoadDivGraphFile("icons.png", 10, 4, 3, 8, 8, pieces, 0), 0);
    EXPECT_EQ(GraphCount() - before, 10) << "the whole-picture graph is gone";
    GRAPH_RECORD const* first = GetGraphRecord(pieces[0], 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->restoreData->referenceCount, 10);
    for (int k = 0; k < 10; ++k) {
        SCOPED_TRACE(k);
        GRAPH_RECORD const* piece = GetGraphRecord(pieces[k], 0);
        ASSERT_NE(piece, nullptr);
        EXPECT_EQ(piece->store, first->store);
        EXPECT_EQ(piece->restoreData, first->restoreData);
        // Pieces are numbered along the rows: piece 6 is column 2 of row 1, so it starts at (16,
        // 8) in the picture. The restore position has to be right, since all the pieces share one
        // record that names only the whole picture.
        EXPECT_EQ(piece->restoreX, (k % 4) * 8);
        EXPECT_EQ(piece->restoreY, (k / 4) * 8);
        EXPECT_EQ(Wrong(pieces[k], Keyed, (k % 4) * 8, (k / 4) * 8), 0);
    }
    // Refilled in place from another picture of the same layout.
    auto shifted = [](int x, int y) { return Keyed(x + 1, y); };
    Write("icons2.png", Png(32, 24, [](int x, int y) { return PictureRgb(x + 1, y); }));
    GRAPH_LOAD_PARAM params;
    InitGraphLoadParams(&params);
    // The 1 after the parameters loads into the handles already in pieces instead of making new
    // ones. Piece 5 is checked: column 1 of row 1, hence the offset (8, 8).
    ASSERT_EQ(LoadDivGraphParams(&params, 1, "icons2.png", 10, 4, 3, 8, 8, pieces, 1, 0, 0), 0);
    EXPECT_EQ(Wrong(pieces[5], shifted, 8, 8), 0);
    EXPECT_EQ(LoadDivGraphParams(&params, 1, "icons2.png", 10, 5, 3, 8, 8, pieces, 1, 0, 0), -1)
        << "five columns do not fit a 32-wide picture";
    // Deleting one piece leaves the shared record to the others.
    EXPECT_EQ(DeleteHandle(pieces[0]), 0);
    EXPECT_EQ(GetGraphRecord(pieces[1], 0)->restoreData->referenceCount, 9);
}

TEST_F(GraphLoads, GraphsFromMemoryAndFromImagesKeepCopiesOfTheirSource)
{
    Start(Small());
    std::vector<std::uint8_t> png = Png(16, 16, PictureRgb);
    GRAPH_LOAD_PARAM params;
    InitGraphLoadParams(&params);
    RESOURCE_HANDLE const fromMemory =
        LoadGraphFromMemoryCore(&params, 0, -1, png.data(), static_cast<int>(png.size()), nullptr, 0, 1, 0, 0);
    ASSERT_NE(fromMemory, -1);
    EXPECT_EQ(Wrong(fromMemory, Keyed), 0);
    GRAPH_RESTORE_DATA const* kept = GetGraphRecord(fromMemory, 0)->restoreData;
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(kept->fileImageSize, static_cast<int>(png.size()));
    std::vector<std::uint8_t> const original = png;
    // Assigning the same size overwrites the buffer in place. Had the graph kept only a pointer to
    // the caller's bytes, it would now see zeros and the comparison with the saved original would
    // fail.
    png.assign(png.size(), 0);  // the caller's bytes may go
    EXPECT_EQ(std::memcmp(kept->fileImage, original.data(), original.size()), 0);

    BASE_IMAGE image{};
    ASSERT_EQ(CreateXrgb8BaseImage(12, 10, &image), 0);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 12; ++x) {
            SetBaseImagePixel(&image, x, y, static_cast<int>(PictureRgb(x, y) >> 16 & 0xFF),
                              static_cast<int>(PictureRgb(x, y) >> 8 & 0xFF), static_cast<int>(PictureRgb(x, y) & 0xFF),
                              255);
        }
    }
    RESOURCE_HANDLE const fromImage = CreateGraphFromBaseImages(&image, nullptr, 1);
    ASSERT_NE(fromImage, -1);
    EXPECT_EQ(Wrong(fromImage, Keyed), 0);
    kept = GetGraphRecord(fromImage, 0)->restoreData;
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(kept->image, nullptr);
    EXPECT_NE(kept->image->pixels, image.pixels);
    EXPECT_EQ(std::memcmp(kept->image->pixels, image.pixels, static_cast<std::size_t>(GetBaseImageDataSize(&image))), 0);
    // Mirrored: the graph is the mirror image, the caller's image is given back as it was.
    std::vector<std::uint8_t> const before(static_cast<std::uint8_t*>(image.pixels),
                                           static_cast<std::uint8_t*>(image.pixels) + GetBaseImageDataSize(&image));
    RESOURCE_HANDLE const mirrored = LoadGraphFromImagesCore(&params, 0, -1, &image, nullptr, 1, 1, 0, 0);
    ASSERT_NE(mirrored, -1);
    // The image is 12 wide, so column x of the graph shows column 11 - x of the source: column 0
    // shows 11 and column 11 shows 0.
    EXPECT_EQ(Wrong(mirrored, [](int x, int y) { return Keyed(11 - x, y); }), 0);
    EXPECT_EQ(std::memcmp(image.pixels, before.data(), before.size()), 0);
    EXPECT_EQ(GetGraphRecord(mirrored, 0)->restoreData->mirrored, 1);
    // Into an existing graph of another size: refused, the graph kept.
    EXPECT_EQ(LoadGraphFromImagesCore(&params, 1, fromMemory, &image, nullptr, 1, 0, 0, 0), -1);
    EXPECT_TRUE(IsGraphHandleValid(fromMemory));
    // The image still belongs to the test, since the graphs made from it hold their own copies.
    ReleaseBaseImage(&image);
}

TEST_F(GraphLoads, FailedLoadsLeaveNoHandleAndNoBlock)
{
    Start(Small());
    // Begins like a PNG but breaks off after a few bytes, so the file is found yet cannot be
    // decoded. The log must therefore not report it as missing.
    Write("broken.png", {0x89, 'P', 'N', 'G', 1, 2, 3});
    Write("sheet.png", Png(16, 16, PictureRgb));
    int const graphs = GraphCount();
    // Both baselines are taken after Start and after the files are written, so what the engine
    // allocates for itself is already included and the final comparison sees only what the failed
    // loads leave.
    int const blocks = GetTrackedBlockCount();
    EXPECT_EQ(LoadGraphFile("missing.png", 0), -1);
    EXPECT_TRUE(Logged("画像ファイル"));
    EXPECT_TRUE(Logged("missing.png がありません"));
    EXPECT_EQ(LoadGraphFile("broken.png", 0), -1) << "an existing file no loader takes is a movie, and there are none";
    EXPECT_FALSE(Logged("broken.png がありません"));

    // Filled with 7 so that the check below can tell a failure that writes -1 into every slot from
    // one that leaves the array untouched.
    RESOURCE_HANDLE pieces[4] = {7, 7, 7, 7};
    EXPECT_EQ(LoadDivGraphFile("missing.png", 4, 2, 2, 8, 8, pieces, 0), -1);
    EXPECT_TRUE(Logged("missing.png のロードに失敗しました"));
    for (RESOURCE_HANDLE piece : pieces) {
        EXPECT_EQ(piece, -1);
    }
    // The third piece starts outside the 16-wide picture.
    EXPECT_EQ(LoadDivGraphFile("sheet.png", 3, 3, 1, 8, 8, pieces, 0), -1);
    EXPECT_TRUE(Logged("グラフィックの分割に失敗しました in CreateDivGraphFromGraphImage"));
    // Each row below breaks one rule and leaves the rest valid: a zero count, zero columns, zero
    // rows, a zero width, a negative height, and finally 5 pieces from a 2 x 2 grid that has only
    // 4 cells.
    struct Bad {
        int count, columns, rows, width, height;
    };
    for (Bad const& bad : {Bad{0, 2, 2, 8, 8}, Bad{4, 0, 2, 8, 8}, Bad{4, 2, 0, 8, 8}, Bad{4, 2, 2, 0, 8},
                           Bad{4, 2, 2, 8, -1}, Bad{5, 2, 2, 8, 8}}) {
        EXPECT_EQ(LoadDivGraphFile("sheet.png", bad.count, bad.columns, bad.rows, bad.width, bad.height, pieces, 0), -1)
            << bad.count << " " << bad.columns << " " << bad.rows << " " << bad.width << " " << bad.height;
    }
    EXPECT_EQ(GraphCount(), graphs);
    EXPECT_EQ(GetTrackedBlockCount(), blocks);
}

TEST_F(GraphLoads, ScreenGraphsAreEmptyTextureGraphsAndPicturesDrawnOnceGo)
{
    Start(Small());
    RESOURCE_HANDLE const screen = CreateScreenGraph(64, 48, 1);
    ASSERT_NE(screen, -1);
    GRAPH_RECORD const* record = GetGraphRecord(screen, 0);
    EXPECT_EQ(record->store->key.bytes[KEY_DRAW_TARGET], 0) << "no render target from the default settings";
    EXPECT_EQ(record->width, 64);
    EXPECT_EQ(record->restoreData, nullptr);
    EXPECT_EQ(CreateScreenGraph(0, 48, 0), -1);

    Write("title.png", Png(16, 16, PictureRgb));
    // Taken after the screen graph was made, which lives on through the test. Drawing a file once
    // must give back the graph it loads, so the count has to return to this value.
    int const graphs = GraphCount();
    EXPECT_EQ(DrawImageFileOnce(0, 0, "title.png", 1), 0);
    EXPECT_EQ(DrawImageFileOnce(0, 0, "nothing.png", 1), -1);
    GraphicsBase.draw.drawingDisabled = 1;
    EXPECT_EQ(DrawImageFileOnce(0, 0, "nothing.png", 1), 0) << "nothing is loaded while drawing is off";
    GraphicsBase.draw.drawingDisabled = 0;
    EXPECT_EQ(GraphCount(), graphs);
}

// ---------------------------------------------------------------- asynchronous loads

TEST_P(AsyncGraphLoadsOnDevice, SingleDividedAndScreenGraphsLoadOnWorkersWithEveryDeviceCallOnTheMainThread)
{
    D3D9.extendedUnusable = GetParam();
    // Small textures: the worker cuts the picture into many and grows the record.
    Start(Small(32));
    ASSERT_EQ(QueryAsyncLoadSetting(), 1);
    Write("wide.png", Png(100, 70, PictureRgb));
    Write("icons.png", Png(32, 24, PictureRgb));
    std::vector<std::uint8_t> const png = Png(16, 16, PictureRgb);
    int const before = GraphCount();

    RESOURCE_HANDLE const single = LoadGraphFile("wide.png", 0);
    ASSERT_NE(single, -1);
    // Its job cannot end before the main thread serves its device calls.
    EXPECT_EQ(IsHandleLoading(single), 1);
    EXPECT_EQ(GetGraphRecord(single, 0), nullptr) << "a loading graph is refused";
    RESOURCE_HANDLE pieces[10];
    ASSERT_EQ(LoadDivGraphFile("icons.png", 10, 4, 3, 8, 8, pieces, 0), 0);
    GRAPH_LOAD_PARAM params;
    InitGraphLoadParams(&params);
    // The core function takes the asynchronous choice as its last argument instead of reading the
    // setting itself, so the current setting is passed on.
    RESOURCE_HANDLE const fromMemory = LoadGraphFromMemoryCore(&params, 0, -1, png.data(), static_cast<int>(png.size()),
                                                               nullptr, 0, 1, 0, QueryAsyncLoadSetting());
    ASSERT_NE(fromMemory, -1);
    RESOURCE_HANDLE const screen = CreateScreenGraph(64, 48, 1);
    ASSERT_NE(screen, -1);
    // A multisampled draw screen: the adapter is asked which samples it offers.
    GRAPH_CREATE_PARAM target;
    InitGraphCreateParamScreen(&target, 32, 0);
    // Set after the initialising call, which would otherwise overwrite it.
    target.multiSampleType = 4;
    RESOURCE_HANDLE const multisampled = CreateScreenGraphCore(&target, 64, 48, 0, 1, 0);
    ASSERT_NE(multisampled, -1);
    std::vector<RESOURCE_HANDLE> all{single, fromMemory, screen, multisampled};
    all.insert(all.end(), pieces, pieces + 10);
    for (RESOURCE_HANDLE handle : all) {
        // Each of the ten pieces counts the one divided load for itself. The count is still 1
        // everywhere because the main thread has served no request yet, so no job has been able to
        // finish.
        EXPECT_EQ(IsHandleLoading(handle), 1);
    }
    ASSERT_TRUE(Loaded(all));
    ASSERT_TRUE(AllJobsGone());
    EXPECT_EQ(TestDirect3D9CallsOffDeviceThread(), 0);

    EXPECT_GT(GetGraphRecord(single, 0)->store->divisionCount, 4);
    EXPECT_EQ(Wrong(single, Keyed), 0);
    char full[FILE_PATH_MAX];
    MakeFullPath("wide.png", full, nullptr);
    EXPECT_STREQ(GetGraphRecord(single, 0)->restoreData->fileName, full);
    EXPECT_EQ(Wrong(fromMemory, Keyed), 0);
    EXPECT_EQ(GetGraphRecord(fromMemory, 0)->restoreData->fileImageSize, static_cast<int>(png.size()));
    GRAPH_RECORD const* first = GetGraphRecord(pieces[0], 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->restoreData->referenceCount, 10);
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(GetGraphRecord(pieces[k], 0)->store, first->store) << k;
        EXPECT_EQ(Wrong(pieces[k], Keyed, (k % 4) * 8, (k / 4) * 8), 0) << k;
    }
    EXPECT_EQ(GetGraphRecord(screen, 0)->width, 64);
    EXPECT_NE(GetGraphRecord(multisampled, 0)->store->divisions[0].multiSampleSurface, nullptr);
    // Four single graphs and ten pieces make 14.
    EXPECT_EQ(GraphCount() - before, 14) << "the divided load's whole-picture graph is gone";

    // The count above sees a device call made off the main thread.
    std::thread([single] { ReleaseGraphOrigTextures(GetGraphRecord(single, 0)->store); }).join();
    EXPECT_GT(TestDirect3D9CallsOffDeviceThread(), 0);
}

TEST_F(AsyncGraphLoads, GraphsDeletedWhileTheyLoadGoWithTheirRestoreData)
{
    Start(Small(32));
    Write("wide.png", Png(100, 70, PictureRgb));
    Write("icons.png", Png(32, 24, PictureRgb));
    int const graphs = GraphCount();
    int const blocks = GetTrackedBlockCount();

    // Queued and deleted at once, and deleted while its job runs.
    EXPECT_EQ(DeleteHandle(LoadGraphFile("wide.png", 0)), 0);
    RESOURCE_HANDLE const running = LoadGraphFile("wide.png", 0);
    ASSERT_NE(running, -1);
    // Without this the delete might come before any worker had picked the job up, which would
    // repeat the case above instead of testing a running job.
    ASSERT_TRUE(WorkerWaiting());
    EXPECT_EQ(DeleteHandle(running), 0) << "the delete serves the job until it has ended";
    EXPECT_EQ(GetHandleRecord(running), nullptr);
    ASSERT_TRUE(AllJobsGone());
    EXPECT_EQ(GraphCount(), graphs);
    EXPECT_EQ(GetTrackedBlockCount(), blocks) << "restore data and store went with the graph";

    // One piece of a divided load deleted before its job ran: the others load.
    RESOURCE_HANDLE pieces[10];
    ASSERT_EQ(LoadDivGraphFile("icons.png", 10, 4, 3, 8, 8, pieces, 0), 0);
    EXPECT_EQ(DeleteHandle(pieces[3]), 0);
    std::vector<RESOURCE_HANDLE> rest(pieces, pieces + 10);
    // Removes piece 3, whose handle is already deleted, so only the nine living pieces are waited
    // for. The shared restore record must then count 9 as well.
    rest.erase(rest.begin() + 3);
    ASSERT_TRUE(Loaded(rest));
    ASSERT_TRUE(AllJobsGone());
    EXPECT_EQ(GetHandleRecord(pieces[3]), nullptr);
    EXPECT_EQ(GetGraphRecord(pieces[4], 0)->restoreData->referenceCount, 9);
    // Piece 9 is column 1 of row 2, so it starts at (8, 16).
    EXPECT_EQ(Wrong(pieces[9], Keyed, 8, 16), 0);
    for (RESOURCE_HANDLE piece : rest) {
        EXPECT_EQ(DeleteHandle(piece), 0);
    }
    EXPECT_EQ(GraphCount(), graphs);
    EXPECT_EQ(GetTrackedBlockCount(), blocks);
    EXPECT_EQ(TestDirect3D9CallsOffDeviceThread(), 0);

    // Shut-down meets a load still pending: the fixture's leak checks follow.
    ASSERT_NE(LoadGraphFile("wide.png", 0), -1);
}

TEST_F(AsyncGraphLoads, FailedJobsLeaveNoHandleAndNoBlockAndDoNotHang)
{
    Start(Small());
    Write("sheet.png", Png(16, 16, PictureRgb));
    // The staging texture a 16 x 16 picture goes through stays cached: made first.
    ChangeAsyncLoadSetting(0);
    ASSERT_EQ(DeleteHandle(LoadGraphFile("sheet.png", 0)), 0);
    ChangeAsyncLoadSetting(1);
    int const graphs = GraphCount();
    int const blocks = GetTrackedBlockCount();
    // Taken after the load done at once above, so the cached staging texture is already counted.
    // Otherwise the first job to need it would raise the number and look like a leak.
    int const live = TestLiveDirect3DObjects();

    std::vector<RESOURCE_HANDLE> failing;
    failing.push_back(LoadGraphFile("missing.png", 0));
    // The third piece starts outside the 16-wide picture.
    RESOURCE_HANDLE pieces[3];
    ASSERT_EQ(LoadDivGraphFile("sheet.png", 3, 3, 1, 8, 8, pieces, 0), 0);
    failing.insert(failing.end(), pieces, pieces + 3);
    // A zero width is refused at once when loading is synchronous. Here the call returns a handle
    // and the refusal comes from the job.
    failing.push_back(CreateScreenGraph(0, 48, 0));
    for (RESOURCE_HANDLE handle : failing) {
        ASSERT_NE(handle, -1) << "the handle exists until its job has run";
    }
    // The jobs queued so far must end before texture creation is made to fail. Otherwise the
    // divided load could stop at its texture and never reach the division error whose log line is
    // checked below.
    ASSERT_TRUE(AllJobsGone());
    // A set-up that fails on the worker: the job, not the set-up, deletes the
    // handle, once it no longer counts the load (a delete before would wait for itself).
    TestFailD3D9Step(D3D9Step::CreateTexture, -1);
    failing.push_back(LoadGraphFile("sheet.png", 0));
    failing.push_back(CreateScreenGraph(32, 32, 0));
    ASSERT_TRUE(AllJobsGone());
    // Lifted only when both jobs are gone, because they create their textures during the wait
    // above, not when they are queued.
    TestFailD3D9Step(D3D9Step::CreateTexture, 0);
    for (RESOURCE_HANDLE handle : failing) {
        EXPECT_EQ(GetHandleRecord(handle), nullptr) << std::hex << handle;
    }
    EXPECT_TRUE(Logged("missing.png がありません"));
    EXPECT_TRUE(Logged("グラフィックの分割に失敗しました in CreateDivGraphFromGraphImage"));
    EXPECT_TRUE(Logged("テクスチャの作成に失敗しました"));
    EXPECT_EQ(GraphCount(), graphs);
    EXPECT_EQ(GetTrackedBlockCount(), blocks);
    EXPECT_EQ(TestLiveDirect3DObjects(), live);
    EXPECT_EQ(TestDirect3D9CallsOffDeviceThread(), 0);
}

TEST_F(AsyncGraphLoads, ALoadWaitsWhileEveryStagingTextureOfItsKindIsLent)
{
    Start(Small());
    ASSERT_NE(D3D9.deviceEx, nullptr) << "uploads go through staging textures";
    Write("sheet.png", Png(16, 16, PictureRgb));
    // The staging key a 16 x 16 picture uses, from a load done at once.
    ChangeAsyncLoadSetting(0);
    RESOURCE_HANDLE const first = LoadGraphFile("sheet.png", 0);
    ASSERT_NE(first, -1);
    GRAPH_ORIG const* store = GetGraphRecord(first, 0)->store;
    std::vector<int> lent;
    // Borrows staging textures of this one kind until none is left; a negative entry ends the
    // loop. The first graph is kept because its store and first division supply the kind.
    for (int entry = AcquireDivisionTransferTexture(store, 0, &store->divisions[0]); entry >= 0;
         entry = AcquireDivisionTransferTexture(store, 0, &store->divisions[0])) {
        lent.push_back(entry);
    }
    // Reaching the full limit also shows that the first load gave its own staging texture back,
    // since one still lent would leave the loop one short.
    ASSERT_EQ(lent.size(), static_cast<std::size_t>(TRANSFER_TEXTURE_SAME_KEY_LIMIT));

    ChangeAsyncLoadSetting(1);
    RESOURCE_HANDLE const waiting = LoadGraphFile("sheet.png", 0);
    ASSERT_NE(waiting, -1);
    // The requests are served during the wait, so a load still pending afterwards is held up by
    // the missing staging texture and not by an idle main thread.
    for (int i = 0; i < 100; ++i) {
        RunMainThreadRequests();
        platform::Sleep(1);
    }
    EXPECT_EQ(IsHandleLoading(waiting), 1) << "no staging texture is free";
    // One free texture must be enough for the waiting load to go on; the rest stay lent until it
    // has finished.
    ASSERT_EQ(ReleaseTransferTextureSlot(lent.back(), 0), 0);
    ASSERT_TRUE(Loaded({waiting}));
    EXPECT_EQ(Wrong(waiting, Keyed), 0);
    // Stops before the last entry, which was already given back above. Writing i + 1 < size()
    // instead of i < size() - 1 also avoids the unsigned wrap that an empty list would cause.
    for (std::size_t i = 0; i + 1 < lent.size(); ++i) {
        ReleaseTransferTextureSlot(lent[i], 0);
    }
    EXPECT_EQ(TestDirect3D9CallsOffDeviceThread(), 0);
}
