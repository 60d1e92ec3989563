// Pictures loaded into graphs on the stand-in: from a folder, an archive and
// memory, with an "_a" alpha picture, divided into pieces of one store, cut
// into several textures; the texels read back, the restore data each graph
// keeps, and failures that leave no handle or block behind.
#include <cstring>
#include <string>
#include <vector>

#include "GraphPictures.h"
#include "GraphicsEngineFixture.h"
#include "OvArchive_.h"
#include "OvGraphicsCore.h"
#include "OvGraphicsGraph.h"
#include "OvGraphicsLoad.h"
#include "OvHandle.h"
#include "OvMemory.h"
#include "PictureWriters.h"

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
    static int GraphCount() { return HandleTables[HANDLE_TYPE_GRAPH].count; }

    static std::vector<std::uint32_t> Read(RESOURCE_HANDLE graph) { return vun2test::ReadGraphTexels(graph); }

    static int Wrong(RESOURCE_HANDLE graph, std::uint32_t (*want)(int, int), int ox = 0, int oy = 0)
    {
        return vun2test::CountWrongTexels(graph, want, ox, oy);
    }
};

// 0: the extended device (uploads through staging textures); 1: the plain one (managed pool).
class GraphLoadsOnDevice : public GraphLoads, public ::testing::WithParamInterface<int> {};

}  // namespace

INSTANTIATE_TEST_SUITE_P(DeviceKinds, GraphLoadsOnDevice, ::testing::Values(0, 1),
                         [](auto const& info) { return info.param != 0 ? "Plain" : "Extended"; });

TEST_P(GraphLoadsOnDevice, PicturesLoadFromAFolderAndAnArchiveWithBlackKeyed)
{
    D3D9.extendedUnusable = GetParam();
    Start(Small());
    std::vector<std::uint8_t> const png = Png(40, 30, PictureRgb);
    Write("pic.png", png);
    ova::Options options;
    options.keyString = "graphkey";
    ova::Entry file;
    file.name = "ARC.PNG";
    file.data = png;
    ova::Entry folder;
    folder.name = "CG";
    folder.directory = true;
    folder.children.push_back(file);
    ova::Entry root;
    root.directory = true;
    root.children.push_back(folder);
    Write("res.dat", ova::Build(root, options));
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
        EXPECT_EQ(record->restoreData->image, nullptr);
        EXPECT_EQ(record->restoreData->fileImage, nullptr);
        EXPECT_EQ(record->restoreX, 0);
        EXPECT_EQ(DeleteHandle(graph), 0);
    }
}

TEST_F(GraphLoads, AnAlphaPictureBesideThePictureGivesTheAlpha)
{
    Start(Small());
    auto bright = [](int x, int y) { return PictureRgb(x, y) | 0x000080u; };
    Write("hero.png", Png(20, 12, bright));
    Write("hero_a.png", GreyPng(20, 12));
    RESOURCE_HANDLE const graph = LoadGraphFile("hero.png", 0);
    ASSERT_NE(graph, -1);
    EXPECT_EQ(GetGraphRecord(graph, 0)->store->key.bytes[KEY_ALPHA], 1);
    std::vector<std::uint32_t> const got = Read(graph);
    int wrong = 0;
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 20; ++x) {
            std::uint32_t const want = static_cast<std::uint32_t>(AlphaGrey(x, y)) << 24 | bright(x, y);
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
    EXPECT_GT(GetGraphRecord(graph, 0)->store->divisionCount, 4);
    EXPECT_EQ(Wrong(graph, Keyed), 0);
}

TEST_F(GraphLoads, DividedPicturesShareOneStoreAndOneRestoreRecord)
{
    Start(Small(16));
    Write("icons.png", Png(32, 24, PictureRgb));
    int const before = GraphCount();
    RESOURCE_HANDLE pieces[10];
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
        EXPECT_EQ(piece->restoreX, (k % 4) * 8);
        EXPECT_EQ(piece->restoreY, (k / 4) * 8);
        EXPECT_EQ(Wrong(pieces[k], Keyed, (k % 4) * 8, (k / 4) * 8), 0);
    }
    // Refilled in place from another picture of the same layout.
    auto shifted = [](int x, int y) { return Keyed(x + 1, y); };
    Write("icons2.png", Png(32, 24, [](int x, int y) { return PictureRgb(x + 1, y); }));
    GRAPH_LOAD_PARAM params;
    InitGraphLoadParams(&params);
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
    EXPECT_EQ(Wrong(mirrored, [](int x, int y) { return Keyed(11 - x, y); }), 0);
    EXPECT_EQ(std::memcmp(image.pixels, before.data(), before.size()), 0);
    EXPECT_EQ(GetGraphRecord(mirrored, 0)->restoreData->mirrored, 1);
    // Into an existing graph of another size: refused, the graph kept.
    EXPECT_EQ(LoadGraphFromImagesCore(&params, 1, fromMemory, &image, nullptr, 1, 0, 0, 0), -1);
    EXPECT_TRUE(IsGraphHandleValid(fromMemory));
    ReleaseBaseImage(&image);
}

TEST_F(GraphLoads, FailedLoadsLeaveNoHandleAndNoBlock)
{
    Start(Small());
    Write("broken.png", {0x89, 'P', 'N', 'G', 1, 2, 3});
    Write("sheet.png", Png(16, 16, PictureRgb));
    int const graphs = GraphCount();
    int const blocks = GetTrackedBlockCount();
    EXPECT_EQ(LoadGraphFile("missing.png", 0), -1);
    EXPECT_TRUE(Logged("画像ファイル"));
    EXPECT_TRUE(Logged("missing.png がありません"));
    EXPECT_EQ(LoadGraphFile("broken.png", 0), -1) << "an existing file no loader takes is a movie, and there are none";
    EXPECT_FALSE(Logged("broken.png がありません"));

    RESOURCE_HANDLE pieces[4] = {7, 7, 7, 7};
    EXPECT_EQ(LoadDivGraphFile("missing.png", 4, 2, 2, 8, 8, pieces, 0), -1);
    EXPECT_TRUE(Logged("missing.png のロードに失敗しました"));
    for (RESOURCE_HANDLE piece : pieces) {
        EXPECT_EQ(piece, -1);
    }
    // The third piece starts outside the 16-wide picture.
    EXPECT_EQ(LoadDivGraphFile("sheet.png", 3, 3, 1, 8, 8, pieces, 0), -1);
    EXPECT_TRUE(Logged("グラフィックの分割に失敗しました in CreateDivGraphFromGraphImage"));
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
    int const graphs = GraphCount();
    EXPECT_EQ(DrawImageFileOnce(0, 0, "title.png", 1), 0);
    EXPECT_EQ(DrawImageFileOnce(0, 0, "nothing.png", 1), -1);
    GraphicsBase.draw.drawingDisabled = 1;
    EXPECT_EQ(DrawImageFileOnce(0, 0, "nothing.png", 1), 0) << "nothing is loaded while drawing is off";
    GraphicsBase.draw.drawingDisabled = 0;
    EXPECT_EQ(GraphCount(), graphs);
}
