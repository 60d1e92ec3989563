// A lost device and its restore on the stand-in: graphs come back from their
// files, file images and image copies (texels read back), a sheet of pieces is
// read once, a missing picture is logged and passed by; the draw target, draw
// area, matrices, shaders, buffers and render targets are as before; and the
// graphics shut-down releases every device object before the device ends.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "GraphPictures.h"
#include "GraphicsEngineFixture.h"
#include "LogOrder.h"
#include "OvASyncLoad.h"
#include "OvBaseImage.h"
#include "OvFile.h"
#include "OvGraphicsCamera.h"
#include "OvGraphicsCore.h"
#include "OvGraphicsGraph.h"
#include "OvGraphicsLoad.h"
#include "OvGraphicsShader.h"
#include "OvHandle.h"
#include "OvSystemBase.h"

using namespace ovkit;
using namespace platform;
using vun2test::CountWrongTexels;
using vun2test::Keyed;
using vun2test::PictureRgb;
using vun2test::Png;
using vun2test::WriteBytes;

namespace {

// Paths opened through the file layer while it lives.
class OpenRecorder {
public:
    // The saved table and the path list are static and shared by all recorders, so two must not
    // live at once: the second would overwrite the table the first has to put back. The list is
    // cleared here, so counts cover just the opens made after construction.
    OpenRecorder()
    {
        Original() = *GetStreamFunctionTable();
        Paths().clear();
        // Only the open entry is replaced in this copy; every other file operation keeps going to
        // the function it had before.
        STREAM_FUNCTION_TABLE counting = Original();
        counting.open = &Open;
        SetStreamFunctions(&counting);
    }
    ~OpenRecorder() { SetStreamFunctions(&Original()); }
    // A copy's destructor would put the saved table back while the first recorder is still meant
    // to be counting.
    OpenRecorder(OpenRecorder const&) = delete;
    OpenRecorder& operator=(OpenRecorder const&) = delete;

    // Opens of paths ending in the name (case as written).
    static int Count(std::string const& name)
    {
        int count = 0;
        for (auto const& path : Paths()) {
            // The length test must come first: for a path shorter than the name the unsigned
            // subtraction would wrap and compare would throw. For "pic.png", 7 characters, a path
            // of 12 is compared from position 5. Only the ending is matched, so "xpic.png" would
            // count too.
            count += path.size() >= name.size() && path.compare(path.size() - name.size(), name.size(), name) == 0;
        }
        return count;
    }
    // Held in a static function because Open is a plain function pointer with no object to reach.
    // The list outlives the recorder until the next one clears it.
    static std::vector<std::string>& Paths()
    {
        static std::vector<std::string> paths;
        return paths;
    }

private:
    static STREAM_FUNCTION_TABLE& Original()
    {
        static STREAM_FUNCTION_TABLE table;
        return table;
    }
    static STREAM_HANDLE Open(char const* path, int useCache, int blockRead, int asyncRead)
    {
        // Recorded before the open is tried, so a file that cannot be opened is counted as well.
        Paths().emplace_back(path);
        return Original().open(path, useCache, blockRead, asyncRead);
    }
};

// The log names a failed file by its full path, so the expected messages are built with this.
std::string FullPath(char const* name)
{
    char full[FILE_PATH_MAX];
    EXPECT_EQ(MakeFullPath(name, full, nullptr), 0);
    return full;
}

class Restore : public vun2test::GraphicsEngine {
protected:
    // The device is lost as a full-screen window losing the focus loses it, then made again.
    static void LoseAndRestore()
    {
        // The order matters: the loss is reported, the old device is torn down, and the loss is
        // lifted before a new device is asked for. A failed ASSERT leaves only this helper, and
        // the calling test carries on after it.
        TestSetDevicesLost(D3DERR_DEVICELOST);
        ASSERT_EQ(DeviceTestCooperativeLevel(), 1);
        ASSERT_EQ(TerminateGraphicsDevice(), 0);
        ASSERT_EQ(IsDeviceCreated(), 0);
        TestSetDevicesLost(D3D_OK);
        ASSERT_EQ(ReinitializeGraphicsAfterReset(), 0);
        ASSERT_EQ(IsDeviceCreated(), 1);
    }

    // GetRenderTarget adds a reference, which is given back at once. The pointer returned is
    // therefore for comparing only and must not be released by the caller; it is null when nothing
    // is bound at that index.
    static IDirect3DSurface9* BoundTarget(int index)
    {
        IDirect3DSurface9* surface = nullptr;
        D3D9.device->GetRenderTarget(static_cast<DWORD>(index), &surface);
        if (surface != nullptr) {
            surface->Release();  // the device keeps it
        }
        return surface;
    }

    // Asks the device itself instead of GraphicsBase, so a test can tell a matrix the engine
    // remembers from one that was really set again on the new device.
    static D3DMATRIX DeviceTransform(D3DTRANSFORMSTATETYPE state)
    {
        D3DMATRIX m{};
        D3D9.device->GetTransform(state, &m);
        return m;
    }
};

// 0: the extended device (uploads through staging textures); 1: the plain one (managed pool).
class RestoreOnDevice : public Restore, public ::testing::WithParamInterface<int> {};

// Compared bit for bit with no tolerance: a restored matrix has to be the same values, not a
// recomputed near match.
bool SameMatrix(MAT44 const& a, MAT44 const& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool SameMatrix(D3DMATRIX const& a, D3DMATRIX const& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Gives each index its own value, 4096, 4103 and so on up to 4173 for index 11, all exact as
// floats, so a shifted or partly filled buffer shows.
int Marker(int index) { return 0x1000 + index * 7; }

// Global because the callback takes no arguments; -1 means it has not run.
int AsyncSettingSeenByCallback = -1;
// Notes the setting and then does the default restore, so graphs still come back while this
// callback is installed.
int CountingRestore()
{
    AsyncSettingSeenByCallback = QueryAsyncLoadSetting();
    return RestoreGraphsDefault();
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(DeviceKinds, RestoreOnDevice, ::testing::Values(0, 1),
                         [](auto const& info) { return info.param != 0 ? "Plain" : "Extended"; });

TEST_P(RestoreOnDevice, GraphsComeBackFromTheirFileFileImageAndImageCopy)
{
    D3D9.extendedUnusable = GetParam();
    // The rasterising device, with textures small enough to cut each graph into several.
    Direct3D9TestProfile profile;
    // A graph of 100 by 70 exceeds 64 both ways, so it needs at least two textures across and two
    // down. The restore then has to fill several textures from one picture.
    profile.maxTextureWidth = 64;
    profile.maxTextureHeight = 64;
    Start(profile);
    std::vector<std::uint8_t> const png = Png(100, 70, PictureRgb);
    WriteBytes("pic.png", png);
    RESOURCE_HANDLE const fromFile = LoadGraphFile("pic.png", 0);
    GRAPH_LOAD_PARAM params;
    InitGraphLoadParams(&params);
    RESOURCE_HANDLE const fromMemory =
        LoadGraphFromMemoryCore(&params, 0, -1, png.data(), static_cast<int>(png.size()), nullptr, 0, 0, 0, 0);
    BASE_IMAGE image{};
    ASSERT_EQ(LoadBaseImageSimple(nullptr, png.data(), static_cast<int>(png.size()), 1, &image, 0), 0);
    RESOURCE_HANDLE const fromImage = CreateGraphFromBaseImages(&image, nullptr, 0);
    // The caller's image is gone before the device is lost, so the restore can rely only on what
    // the graph itself kept, which is checked below.
    ReleaseBaseImage(&image);
    RESOURCE_HANDLE const screen = CreateScreenGraph(32, 32, 0);
    for (RESOURCE_HANDLE graph : {fromFile, fromMemory, fromImage, screen}) {
        ASSERT_NE(graph, -1);
    }
    // These check that the cases really differ: an image copy is held for one graph, the screen
    // graph has nothing to restore from, and the file's graph is truly divided.
    ASSERT_NE(GetGraphRecord(fromImage, 0)->restoreData->image, nullptr);
    ASSERT_EQ(GetGraphRecord(screen, 0)->restoreData, nullptr);
    ASSERT_GT(GetGraphRecord(fromFile, 0)->store->divisionCount, 1);

    // Made after the loads, so their own opens of the picture are not counted.
    OpenRecorder opens;
    LoseAndRestore();
    for (RESOURCE_HANDLE graph : {fromFile, fromMemory, fromImage}) {
        EXPECT_EQ(CountWrongTexels(graph, Keyed), 0) << graph;
    }
    // The file is read once; file image and image copy need no file.
    EXPECT_EQ(OpenRecorder::Count("pic.png"), 1);
    // The count above would miss an open of some unrelated file; this finds one.
    for (auto const& path : OpenRecorder::Paths()) {
        EXPECT_NE(path.find("pic"), std::string::npos) << path;
    }
    // A graph without restore data comes back empty.
    EXPECT_EQ(CountWrongTexels(screen, [](int, int) { return 0u; }), 0);
    vun2test::ExpectInOrder(LogText(), {"グラフィックを復帰します", "グラフィックの復帰が完了しました"});
}

TEST_F(Restore, ASheetCutIntoAHundredGraphsIsReadOnce)
{
    Start(GraphicsEngine::Small());
    WriteBytes("sheet.png", Png(80, 80, PictureRgb));
    std::vector<RESOURCE_HANDLE> pieces(100, -1);
    // Ten columns by ten rows of 8 by 8 pieces use up the 80 by 80 sheet exactly.
    ASSERT_EQ(LoadDivGraphFile("sheet.png", 100, 10, 10, 8, 8, pieces.data(), 0), 0);
    OpenRecorder opens;
    LoseAndRestore();
    EXPECT_EQ(OpenRecorder::Count("sheet.png"), 1);
    for (int k : {0, 9, 57, 99}) {
        // The last two arguments are the piece's corner in the sheet: piece 57 is in column 7 of
        // row 5, so its texels are compared from (56, 40).
        EXPECT_EQ(CountWrongTexels(pieces[k], Keyed, (k % 10) * 8, (k / 10) * 8), 0) << k;
    }
}

TEST_F(Restore, AMissingPictureIsLoggedWithItsFullPathAndTheOthersComeBack)
{
    Start(GraphicsEngine::Small());
    WriteBytes("gone.png", Png(16, 16, PictureRgb));
    WriteBytes("kept.png", Png(16, 16, PictureRgb));
    WriteBytes("shrunk.png", Png(40, 40, PictureRgb));
    RESOURCE_HANDLE const gone = LoadGraphFile("gone.png", 0);
    RESOURCE_HANDLE const kept = LoadGraphFile("kept.png", 0);
    std::vector<RESOURCE_HANDLE> pieces(4, -1);
    // Two by two pieces of 20 by 20 fill the 40 by 40 picture, so once the file is only 4 by 4 not
    // even the first piece fits.
    ASSERT_EQ(LoadDivGraphFile("shrunk.png", 4, 2, 2, 20, 20, pieces.data(), 0), 0);
    std::string const gonePath = FullPath("gone.png");
    std::string const shrunkPath = FullPath("shrunk.png");
    ASSERT_EQ(std::remove("gone.png"), 0);
    // Changed on disk since the load: too small for the pieces' rectangles.
    WriteBytes("shrunk.png", Png(4, 4, PictureRgb));

    LoseAndRestore();
    // A file that is gone and one that is now too small give the same message.
    EXPECT_TRUE(Logged(("ファイル:" + gonePath + " がロードできませんでした").c_str())) << LogText();
    EXPECT_TRUE(Logged(("ファイル:" + shrunkPath + " がロードできませんでした").c_str())) << LogText();
    EXPECT_EQ(CountWrongTexels(kept, Keyed), 0);
    // The handle of the lost picture stays usable and reads as zero, and the restore still reports
    // its end after both failures.
    EXPECT_EQ(CountWrongTexels(gone, [](int, int) { return 0u; }), 0) << "its pixels are lost";
    EXPECT_TRUE(Logged("グラフィックの復帰が完了しました"));
}

TEST_F(Restore, TheCallbackRunsWithAsynchronousLoadingOff)
{
    Start(GraphicsEngine::Small());
    // Passing null does not leave the engine without a callback: it selects the default restore,
    // so one is still reported as set.
    EXPECT_EQ(SetGraphRestoreCallback(nullptr), 0);
    EXPECT_EQ(HasGraphRestoreCallback(), 1);
    EXPECT_EQ(GraphicsBase.restoreCallback, &RestoreGraphsDefault);
    ASSERT_EQ(SetGraphRestoreCallback(&CountingRestore), 0);
    // Switched on before the loss, so the 0 seen by the callback must come from the restore, and
    // the 1 read afterwards shows that the setting was put back.
    ChangeAsyncLoadSetting(1);
    AsyncSettingSeenByCallback = -1;
    LoseAndRestore();
    EXPECT_EQ(AsyncSettingSeenByCallback, 0);
    EXPECT_EQ(QueryAsyncLoadSetting(), 1);
    // Turned off again so that later loads are not affected.
    ChangeAsyncLoadSetting(0);
}

TEST_F(Restore, TargetAreaMatricesShadersBuffersAndRenderTargetsAreAsBefore)
{
    packs_.Install();
    Start(Recording());
    if (D3D9.programmableShaders == 0) {
        GTEST_SKIP() << "render targets beside the draw target need the programmable path";
    }
    ASSERT_EQ(SelectDrawTarget(DRAW_SCREEN_BACK), 0);
    // All four edges differ, so a swapped or reset edge shows in the checks after the restore.
    ASSERT_EQ(SetDrawAreaRect(10, 20, 300, 200), 0);
    MAT44 world{};
    MAT44 view{};
    // World and view get different scales and, below, different translations in the fourth row, so
    // neither can pass for the other or for an identity matrix.
    for (int i = 0; i < 4; ++i) {
        world.m[i][i] = 2.0f;
        view.m[i][i] = 0.5f;
    }
    world.m[3][0] = 7.0f;
    view.m[3][1] = -3.0f;
    SetWorldMatrix(world);
    SetViewMatrix(view);
    SetPerspectiveFov(0.75f);

    std::vector<std::uint8_t> const vertexCode = vun2test::ShaderBytes(true);
    std::vector<std::uint8_t> const pixelCode = vun2test::ShaderBytes(false);
    int const vertexShader = CreateShaderHandle(1, vertexCode.data(), static_cast<int>(vertexCode.size()), 0, 0, 0);
    int const pixelShader = CreatePixelShaderHandle(pixelCode.data(), static_cast<int>(pixelCode.size()));
    // Four vertices of three floats, 12 bytes each, make the 12 floats filled below and the 48
    // bytes compared after the restore.
    int const vertexBuffer = CreateVertexBufferHandle(4, D3DFVF_XYZ, 12);
    int const indexBuffer = CreateIndexBufferHandle(6, 0);
    ASSERT_NE(vertexShader, -1);
    ASSERT_NE(pixelShader, -1);
    std::vector<float> vertices(12);
    for (int i = 0; i < 12; ++i) {
        vertices[static_cast<std::size_t>(i)] = static_cast<float>(Marker(i));
    }
    std::vector<std::uint16_t> const indices = {0, 1, 2, 2, 1, 3};
    ASSERT_EQ(SetVertexBufferData(0, vertices.data(), 4, vertexBuffer), 0);
    ASSERT_EQ(SetIndexBufferData(0, indices.data(), 6, indexBuffer), 0);
    GRAPH_CREATE_PARAM screenParam;
    InitGraphCreateParamScreen(&screenParam, 32, 0);
    RESOURCE_HANDLE const target = CreateScreenGraphCore(&screenParam, 64, 64, 0, 0, 0);
    ASSERT_EQ(SetRenderTargetGraph(1, target, 0), 0);

    // A copy of the whole struct, taken together with the device's own transforms. Both are needed
    // because a new device starts with identity transforms even if the engine's matrices survive.
    GRAPHICS_BASE_SETTINGS const before = GraphicsBase;
    D3DMATRIX const deviceWorld = DeviceTransform(D3DTS_WORLD);
    D3DMATRIX const deviceView = DeviceTransform(D3DTS_VIEW);
    D3DMATRIX const deviceProjection = DeviceTransform(D3DTS_PROJECTION);
    LoseAndRestore();

    EXPECT_EQ(GetDrawTarget(), DRAW_SCREEN_BACK);
    // The surface pointers are read after the restore, so this compares with the new device's
    // surfaces, whichever of the two serves as the back screen.
    EXPECT_EQ(BoundTarget(0), D3D9.subBackBuffer != nullptr ? D3D9.subBackBuffer : D3D9.backBuffer);
    platform::RECT area{};
    GetDrawAreaRect(&area);
    EXPECT_EQ(area.left, 10);
    EXPECT_EQ(area.top, 20);
    EXPECT_EQ(area.right, 300);
    EXPECT_EQ(area.bottom, 200);
    EXPECT_TRUE(SameMatrix(GraphicsBase.world, before.world));
    EXPECT_TRUE(SameMatrix(GraphicsBase.view, before.view));
    EXPECT_TRUE(SameMatrix(GraphicsBase.projection, before.projection));
    EXPECT_TRUE(SameMatrix(GraphicsBase.viewport, before.viewport));
    EXPECT_EQ(GraphicsBase.camera.projectionKind, 0) << "the projection keeps its description";
    EXPECT_TRUE(SameMatrix(DeviceTransform(D3DTS_WORLD), deviceWorld));
    EXPECT_TRUE(SameMatrix(DeviceTransform(D3DTS_VIEW), deviceView));
    EXPECT_TRUE(SameMatrix(DeviceTransform(D3DTS_PROJECTION), deviceProjection));

    // The handles are the ones from before the loss; what must be present again is the device
    // object inside each record.
    EXPECT_NE(GetRecordOf<SHADER_RECORD>(vertexShader, HANDLE_TYPE_SHADER)->vertexShader, nullptr);
    EXPECT_NE(GetRecordOf<SHADER_RECORD>(pixelShader, HANDLE_TYPE_SHADER)->pixelShader, nullptr);
    auto* vertexRecord = GetRecordOf<VERTEX_BUFFER_RECORD>(vertexBuffer, HANDLE_TYPE_VERTEXBUFFER);
    auto* indexRecord = GetRecordOf<INDEX_BUFFER_RECORD>(indexBuffer, HANDLE_TYPE_INDEXBUFFER);
    ASSERT_NE(vertexRecord->buffer, nullptr);
    ASSERT_NE(indexRecord->buffer, nullptr);
    void* locked = nullptr;
    // Offset and size of zero lock the whole buffer.
    ASSERT_EQ(vertexRecord->buffer->Lock(0, 0, &locked, 0), D3D_OK);
    EXPECT_EQ(std::memcmp(locked, vertices.data(), 48), 0) << "the system copy went back into the new buffer";
    vertexRecord->buffer->Unlock();
    ASSERT_EQ(indexRecord->buffer->Lock(0, 0, &locked, 0), D3D_OK);
    // Six 16-bit indices take 12 bytes.
    EXPECT_EQ(std::memcmp(locked, indices.data(), 12), 0);
    indexRecord->buffer->Unlock();

    EXPECT_EQ(GraphicsBase.renderTargets[1], target);
    // The handle in slot 1 alone would not prove the binding, so the device's surface is compared
    // with the one the graph now owns.
    EXPECT_EQ(BoundTarget(1), GetGraphRecord(target, 0)->store->divisions[0].surfaces[0]);
}

TEST_F(Restore, TheShutDownReleasesGraphsAndStagingTexturesBeforeTheDeviceEnds)
{
    // Objects of the layer left when the device is held over the shut-down:
    // the device's own, and nothing of a graph or a staging texture.
    auto liveBesideTheDevice = [this](bool withObjects) {
        Start(Recording());
        if (withObjects) {
            EXPECT_NE(CreateScreenGraph(32, 32, 0), -1);
            // Neither this texture nor the graph is released here, so the shut-down has to do it.
            EXPECT_NE(AcquireTransferTexture(0, 64, 64, 1, 5, 0), -1);
        }
        IDirect3DDevice9* device = D3D9.device;
        // The extra reference keeps the device alive through the shut-down; otherwise it would end
        // there and nothing would be left to count. It is given back only after the count is
        // taken.
        device->AddRef();
        EXPECT_EQ(TerminateGraphics(), 0);
        EXPECT_EQ(D3D9.device, nullptr);
        EXPECT_EQ(TransferTextures.usedCount, 0);
        EXPECT_EQ(HandleTables[HANDLE_TYPE_GRAPH].initialised, 0);
        int const live = TestLiveDirect3DObjects();
        device->Release();
        TerminateEngine();
        return live;
    };
    // The bare run gives the number of objects the held device accounts for by itself. The run
    // with a graph and a staging texture must end at the same number, or one of them was left
    // behind.
    int const bare = liveBesideTheDevice(false);
    EXPECT_GT(bare, 0);
    EXPECT_EQ(liveBesideTheDevice(true), bare);
}

TEST_F(Restore, ANeverStartedCoreOnlyEndsTheFontSystem)
{
    // No Start comes first, so the shut-down must succeed with no device and no graph handle
    // table, and must create neither.
    EXPECT_EQ(TerminateGraphics(), 0);
    EXPECT_EQ(HandleTables[HANDLE_TYPE_GRAPH].initialised, 0);
    EXPECT_EQ(D3D9.device, nullptr);
    EXPECT_EQ(TestLiveDirect3DObjects(), 0);
}
