// Graph handles and records on the stand-in: the cut into textures under a
// small maximum texture size, the formats and pools of the textures on both
// device kinds, derived graphs, refused handles, deletes of shared stores, the
// staging-texture cache and the memory-image stores of the software road.
#include <cstring>
#include <vector>

#include "GraphicsEngineFixture.h"
#include "OvGraphicsGraph.h"
#include "OvGraphicsSettings.h"
#include "OvGraphicsState.h"
#include "OvMemory.h"

using namespace ovkit;
using namespace platform;

namespace {

// Makes graphs through their handles, then follows each handle to its record, its store and the
// textures behind it, and checks what is found there. Most tests run on one fixture: switches for
// the software road or the plain device are set first, Start brings the engine up, and MakeGraph
// or SetupGraphFromImage fills a handle. Pixel tests send a Picture through TransferImageToGraph,
// read the textures back and compare them with Expected. Settings, staging entries and blend state
// live in globals shared with the engine, so a test that changes them directly has to mind what it
// leaves behind.
std::vector<int> Cut(int limit, int size, int exact = 0)
{
    int sizes[256];
    int const count = ComputeTextureSize(limit, size, sizes, 256, exact);
    // Only the entries that were filled in are copied. A refused size gives a count of 0 and so an
    // empty list, and the clamp keeps the end of the range from falling before its start.
    return {sizes, sizes + (count > 0 ? count : 0)};
}

// Adds helpers without state to the engine fixture. Start is left to each test, because the
// rendering flag, the extended-device switch and the size limit must be settled before the engine
// comes up.
class Graphs : public vun2test::GraphicsEngine {
protected:
    // A fresh graph of the size, made the way the loaders make one.
    static RESOURCE_HANDLE MakeGraph(int width, int height, int alpha = 0, int colorKey = 1, int bits = 0)
    {
        GRAPH_CREATE_PARAM param;
        // Mind the order: this call takes bits before alpha and colour key, while MakeGraph takes
        // bits last. Zero bits follows the depth of the screen, which gives the 32-bit formats in
        // these tests.
        InitGraphCreateParam(&param, bits, alpha, colorKey);
        RESOURCE_HANDLE const handle = AddGraphHandle();
        // No DeleteHandle is needed when the setup fails, since a failing SetupGraphFromImage
        // removes the handle itself; TextureCreationFailureDeletesTheHandleAndKeepsNothing holds
        // it to that.
        if (handle == -1 || SetupGraphFromImage(&param, handle, width, height, 0, alpha, 0, 0, -1, 0) != 0) {
            return -1;
        }
        return handle;
    }

    static D3DSURFACE_DESC Desc(IDirect3DSurface9* surface)
    {
        // Zeroed because the result of GetDesc is not looked at: after a failed call the format
        // reads as D3DFMT_UNKNOWN instead of stray memory, and a format check then fails.
        D3DSURFACE_DESC desc{};
        surface->GetDesc(&desc);
        return desc;
    }
};

}  // namespace

TEST(GraphTextureCut, SidesFollowTheDivisionRule)
{
    struct Case {
        int limit;
        int size;
        std::vector<int> pieces;
    };
    // A size within the limit takes one piece, rounded up to a power of two: 200 gives 256. A
    // larger one takes whole pieces first, then its rest. For 300 the rest is 44 and splits
    // exactly into 32, 8 and 4; for 484 the rest is 228 and one piece of 256 covers it. Size 0
    // still gives one piece of 1.
    Case const cases[] = {
        {2048, 640, {1024}},           {2048, 480, {512}},
        {256, 640, {256, 256, 128}},   {256, 480, {256, 128, 64, 32}},
        {256, 200, {256}},             {256, 1000, {256, 256, 256, 256}},
        {256, 300, {256, 32, 8, 4}},   {256, 484, {256, 256}},
        {256, 257, {256, 1}},          {256, 256, {256}},
        {256, 128, {128}},             {256, 1, {1}},
        {256, 0, {1}},                 {8, 24, {8, 8, 8}},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(Cut(c.limit, c.size), c.pieces) << c.limit << " " << c.size;
    }
    // At a limit of 16, a size of 1000 needs 62 whole pieces for the first 992 alone, far more
    // than the two entries here. The answer is 0, not a shortened list.
    int sizes[2];
    EXPECT_EQ(ComputeTextureSize(16, 1000, sizes, 2, 0), 0) << "more pieces than room: refused, not overrun";
}

TEST(GraphTextureCut, DrawScreensTakeExactSizesUnlessPowersOfTwoAreDemanded)
{
    // These fields belong to the engine's global state and no fixture resets them here, so they
    // are put back at the end. The checks between are EXPECTs, which do not leave the test early,
    // so the restore is reached even when one fails.
    int const pow2 = D3D9.pow2Only;
    int const conditional = D3D9.nonPow2Conditional;
    D3D9.pow2Only = 1;
    D3D9.nonPow2Conditional = 1;
    EXPECT_EQ(Cut(2048, 800, 1), std::vector<int>{800});
    EXPECT_EQ(Cut(2048, 800, 0), std::vector<int>{1024});
    // With powers of two demanded, the exact flag counts only while the conditional capability is
    // set. Without it 800 becomes 1024 for a draw screen too.
    D3D9.nonPow2Conditional = 0;
    EXPECT_EQ(Cut(2048, 800, 1), std::vector<int>{1024});
    D3D9.pow2Only = pow2;
    D3D9.nonPow2Conditional = conditional;
}

TEST(GraphFormats, CreateKeyPicksTheFormatIndex)
{
    // alpha, colour key, 32-bit, draw target -> index
    struct Case {
        int alpha, key, bits32, target, index;
    };
    // For image textures the index adds up: 1 for 32 bits, 2 for alpha, 4 for a colour key, so a
    // key at 32 bits gives 5. Draw targets have their own entries: 11 and 12 for opaque ones at
    // the two depths, and 13 for alpha or key, even where the 32-bit flag is 0.
    Case const cases[] = {
        {0, 0, 0, 0, 0}, {0, 0, 1, 0, 1},  {1, 0, 0, 0, 2},  {1, 0, 1, 0, 3},  {0, 1, 0, 0, 4},
        {0, 1, 1, 0, 5}, {0, 0, 0, 1, 11}, {0, 0, 1, 1, 12}, {1, 0, 1, 1, 13}, {0, 1, 0, 1, 13},
    };
    for (Case const& c : cases) {
        // Both sides are pointers, so this asks for the very same table entry and not merely one
        // with equal contents.
        EXPECT_EQ(GetTexColorFormatFor(c.alpha, c.key, c.bits32, c.target), GetTexColorFormat(c.index))
            << c.alpha << c.key << c.bits32 << c.target;
    }
    EXPECT_EQ(GetTexColorFormat(3)->alphaMask, 0xFF000000u);
    // The 16-bit keyed format has a single alpha bit, which is enough for a key: a texel is either
    // there or not.
    EXPECT_EQ(GetTexColorFormat(4)->alphaMask, 0x8000u);
    EXPECT_EQ(GetTexColorFormat(6)->kind, 1);
    EXPECT_EQ(GetTexColorFormat(6)->bitsPerPixel, 4);
    EXPECT_EQ(GetTexColorFormat(10)->bitsPerPixel, 8);
    // An index without an entry gives null, so a caller has to check before reading through the
    // result.
    EXPECT_EQ(GetTexColorFormat(25), nullptr);
}

TEST_F(Graphs, LargeGraphIsCutIntoTexturesOfTheChosenFormat)
{
    Start(Small());
    ASSERT_EQ(D3D9.hardwareMode, 1);
    RESOURCE_HANDLE const graph = MakeGraph(640, 480);
    ASSERT_NE(graph, -1);
    GRAPH_RECORD const* record = GetGraphRecord(graph, 0);
    GRAPH_ORIG const* store = record->store;
    // The sides are cut separately at 256: 640 gives three columns and 480 gives four rows, hence
    // twelve textures.
    ASSERT_EQ(store->divisionCount, 12);
    EXPECT_EQ(store->formatIndex, 5) << "transparent colour on a 32-bit screen";
    int const across[] = {256, 256, 128};
    int const down[] = {256, 128, 64, 32};
    // Textures are stored row by row, so i % 3 is the column and i / 3 the row. Number 7, for
    // example, is column 1 of row 2 and measures 256 by 64.
    for (int i = 0; i < 12; ++i) {
        GRAPH_TEXTURE_DIVISION const& division = store->divisions[i];
        EXPECT_EQ(division.textureWidth, across[i % 3]) << i;
        EXPECT_EQ(division.textureHeight, down[i / 3]) << i;
        D3DSURFACE_DESC const desc = Desc(division.surfaces[0]);
        EXPECT_EQ(desc.Format, D3D9.textureFormats[5]);
        EXPECT_EQ(desc.Width, static_cast<UINT>(division.textureWidth));
    }
    // The last column holds 640 - 512 = 128 texels and the last row 480 - 448 = 32. Both sides
    // split into exact powers of two, so nothing is left unused at the edges.
    EXPECT_EQ(store->divisions[2].usedWidth, 128);
    EXPECT_EQ(store->divisions[11].usedHeight, 32);
    // The whole graph overlaps all twelve: its record grew to hold them.
    EXPECT_EQ(record->divisionCount, 12);
    EXPECT_EQ(record->header.recordSize, GraphRecordSize(12));
    int width = 0;
    int height = 0;
    // The answer is the size of a texture, not of the graph: 256 by 256 matches the first of the
    // twelve, while the graph itself is 640 by 480.
    EXPECT_EQ(QueryGraphTextureInfo(graph, &width, &height), 0);
    EXPECT_EQ(width, 256);
    EXPECT_EQ(height, 256);
    // Graphs left alive are deleted by shut-down; the fixture checks no block and no texture stays.
}

TEST_F(Graphs, FormatsFollowAlphaKeyAndDepth)
{
    Start(Small());
    struct Case {
        int alpha, key, bits, index;
    };
    // Zero bits gives the odd indexes of the 32-bit formats, as the screen has that depth. Asking
    // for 16 bits gives the even index just below each: 5 becomes 4 for a keyed graph.
    Case const cases[] = {{0, 0, 0, 1}, {1, 0, 0, 3}, {0, 1, 0, 5}, {0, 0, 16, 0}, {1, 0, 16, 2}, {0, 1, 16, 4}};
    for (Case const& c : cases) {
        RESOURCE_HANDLE const graph = MakeGraph(32, 32, c.alpha, c.key, c.bits);
        ASSERT_NE(graph, -1);
        GRAPH_ORIG const* store = GetGraphRecord(graph, 0)->store;
        EXPECT_EQ(store->formatIndex, c.index) << c.alpha << c.key << c.bits;
        EXPECT_EQ(Desc(store->divisions[0].surfaces[0]).Format, D3D9.textureFormats[c.index]);
        DeleteHandle(graph);
    }
}

TEST_F(Graphs, ExtendedDeviceUsesTheDefaultPoolAndThePlainDeviceTheManagedOne)
{
    for (int plain = 0; plain < 2; ++plain) {
        // Has to be set before Start, which makes the device; the assertion after it confirms
        // which kind came up.
        D3D9.extendedUnusable = plain;
        Start(Small());
        ASSERT_EQ(D3D9.deviceEx != nullptr, plain == 0);
        RESOURCE_HANDLE const graph = MakeGraph(64, 64);
        ASSERT_NE(graph, -1);
        GRAPH_ORIG const* store = GetGraphRecord(graph, 0)->store;
        // Direct3D 9Ex devices do not accept the managed pool, so there the textures go to the
        // default pool. The store's key records the choice as well, and the two have to agree.
        EXPECT_EQ(Desc(store->divisions[0].surfaces[0]).Pool, plain != 0 ? D3DPOOL_MANAGED : D3DPOOL_DEFAULT);
        EXPECT_EQ(store->key.bytes[KEY_MANAGED], plain != 0 ? 1 : 0);
        // The graph is left alive on purpose, so that shut-down has to free it. The counts are
        // taken here, inside the pass, because the next Start would make new objects and hide what
        // the first device left.
        TerminateEngine();
        EXPECT_EQ(TestLiveDirect3DObjects(), 0);
        EXPECT_EQ(GetTrackedBlockCount(), 0);
        platform::TestResetWindows();
        // Shut-down and the window reset undo the preparation the fixture made, so it is repeated,
        // with hardware rendering switched on again, before the next pass can call Start.
        vun2test::PrepareWindowedEngine("設定試験");
        SetHardwareRenderingFlag(1);
    }
}

TEST_F(Graphs, StaleDeletedAndForeignHandlesAreRefused)
{
    Start(Small());
    RESOURCE_HANDLE const graph = MakeGraph(16, 16);
    ASSERT_NE(graph, -1);
    int width = 0;
    ASSERT_EQ(QueryGraphSize(graph, &width, nullptr), 0);
    EXPECT_EQ(width, 16);
    ASSERT_EQ(DeleteHandle(graph), 0);
    RESOURCE_HANDLE const again = MakeGraph(16, 16);  // may take the same slot with a new check value
    ASSERT_NE(again, -1);
    // Slot and type are right but the check bits are cleared. This is what a handle looks like
    // when only its slot number is kept.
    auto const slotOnly = static_cast<RESOURCE_HANDLE>(static_cast<std::uint32_t>(again) & ~HANDLE_CHECK_MASK);
    // Keeps slot and check value and changes only the type bits to those of a shader, so nothing
    // but the type test can refuse it.
    auto const foreign = static_cast<RESOURCE_HANDLE>((static_cast<std::uint32_t>(again) & ~HANDLE_TYPE_MASK_BITS) |
                                                      (static_cast<std::uint32_t>(HANDLE_TYPE_SHADER) << HANDLE_TYPE_SHIFT));
    for (RESOURCE_HANDLE bad : {graph, slotOnly, foreign, RESOURCE_HANDLE{-1}, RESOURCE_HANDLE{0x7FFFFFFF}}) {
        // A made-up handle can turn out equal to the live one, for instance slotOnly when the
        // check value is 0. It would then rightly be accepted, so it is left out.
        if (bad == again) {
            continue;
        }
        EXPECT_EQ(QueryGraphSize(bad, &width, nullptr), -1) << std::hex << bad;
        EXPECT_EQ(IsGraphHandleValid(bad), 0);
        EXPECT_EQ(SetGraphLostFlag(bad, &width), -1);
        EXPECT_EQ(CreateDerivedGraph(0, 0, 4, 4, bad), -1);
    }
    int screenWidth = 0;
    int screenHeight = 0;
    // The value -2 is no slot in the handle table; the size query answers it with the size of the
    // screen. The other negative value tried, -1, is refused above.
    EXPECT_EQ(QueryGraphSize(-2, &screenWidth, &screenHeight), 0);
    EXPECT_EQ(screenWidth, 800);
    EXPECT_EQ(screenHeight, 600);
    // A graph still loading is refused by ordinary operations but its size can be asked.
    AddHandleLoadCount(again, 0);
    EXPECT_EQ(IsGraphHandleValid(again), 0);
    EXPECT_EQ(QueryGraphSize(again, &width, nullptr), 0);
    EXPECT_EQ(CreateDerivedGraph(0, 0, 4, 4, again), -1);
    // The last argument of 1 lets the source be a graph that is still loading, which the plain
    // CreateDerivedGraph refused just before.
    RESOURCE_HANDLE const derived = CreateDerivedGraphEx(0, 0, 4, 4, again, 1);
    EXPECT_NE(derived, -1);
    RemoveHandleLoadCount(again);
}

TEST_F(Graphs, DerivedGraphsShareTheStoreAndCrossTextures)
{
    Start(Small());
    RESOURCE_HANDLE const sheet = MakeGraph(640, 480);
    ASSERT_NE(sheet, -1);
    // Taken after the sheet is made, so it already counts the sheet's twelve textures and their
    // surfaces. The last check of the test relies on that.
    int const liveBefore = TestLiveDirect3DObjects();

    struct Case {
        int x, y, w, h;
        int handle;  // 1 made, 0 refused
        int width, height, pieces;
    };
    // The columns of the sheet start at 0, 256 and 512 and its rows at 0, 256, 384 and 448. The
    // rectangle from 200 to 600 across and 200 to 300 down meets three columns and two rows, so
    // six pieces. A rectangle that runs past the right or bottom edge is cut, while an origin
    // outside the sheet or a side of zero or less is refused.
    Case const cases[] = {
        {10, 20, 30, 40, 1, 30, 40, 1},
        {200, 0, 100, 50, 1, 100, 50, 2},     // crosses x = 256
        {200, 200, 400, 100, 1, 400, 100, 6},  // three columns, two rows: the record grows
        {600, 470, 100, 100, 1, 40, 10, 1},   // runs past the source: cut to it
        {-1, 0, 10, 10, 0, 0, 0, 0},
        {0, -1, 10, 10, 0, 0, 0, 0},
        {640, 0, 10, 10, 0, 0, 0, 0},
        {0, 480, 10, 10, 0, 0, 0, 0},
        {0, 0, 0, 10, 0, 0, 0, 0},
        {0, 0, 10, -5, 0, 0, 0, 0},
    };
    std::vector<RESOURCE_HANDLE> made;
    for (Case const& c : cases) {
        RESOURCE_HANDLE const derived = CreateDerivedGraph(c.x, c.y, c.w, c.h, sheet);
        ASSERT_EQ(derived != -1, c.handle == 1) << c.x << "," << c.y;
        if (derived == -1) {
            continue;
        }
        made.push_back(derived);
        int width = 0;
        int height = 0;
        EXPECT_EQ(QueryGraphSize(derived, &width, &height), 0);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        GRAPH_RECORD const* record = GetGraphRecord(derived, 0);
        EXPECT_EQ(record->divisionCount, c.pieces) << c.x << "," << c.y;
        EXPECT_EQ(record->header.recordSize, GraphRecordSize(c.pieces));
        EXPECT_EQ(record->store, GetGraphRecord(sheet, 0)->store);
        // The pieces cover the graph exactly once.
        int area = 0;
        // Summing the areas shows a gap or an overlap as a wrong total. The rectangle at (200, 0)
        // gives 56 x 50 on the first texture and 44 x 50 on the second, together its 100 x 50.
        for (int i = 0; i < record->divisionCount; ++i) {
            GRAPH_DRAW_DIVISION const& piece = record->divisions[i];
            area += piece.width * piece.height;
            EXPECT_EQ(piece.corners[3].x, static_cast<float>(piece.destX + piece.width));
            // Texture coordinates divide by the full texture width, not the used one. For the
            // piece that ends at x = 256 this is (200 + 56) / 256 = 1; for its neighbour it is 44
            // / 256.
            EXPECT_FLOAT_EQ(piece.corners[1].u, static_cast<float>(piece.sourceX + piece.width) /
                                                    static_cast<float>(piece.textureDivision->textureWidth));
        }
        EXPECT_EQ(area, c.width * c.height);
    }
    // The sheet holds one reference and each derived graph one more: five here, for the four
    // rectangles that were accepted.
    EXPECT_EQ(GetGraphRecord(sheet, 0)->store->referenceCount, 1 + static_cast<int>(made.size()));
    EXPECT_EQ(TestLiveDirect3DObjects(), liveBefore) << "derived graphs make no texture";

    // A graph derived from a derived graph lands at the sum of both offsets.
    RESOURCE_HANDLE const inner = CreateDerivedGraph(5, 5, 10, 10, made[0]);
    ASSERT_NE(inner, -1);
    EXPECT_EQ(GetGraphRecord(inner, 0)->storeX, 15);
    EXPECT_EQ(GetGraphRecord(inner, 0)->storeY, 25);
    made.push_back(inner);

    // Deleting the sheet keeps the pieces drawable; the last one frees the textures.
    int lost = -1;
    // The address is kept with the graph: 0 is written at once, and 1 when the graph is deleted.
    // The variable therefore has to outlive the graph, and its start value of -1 shows that the
    // first write took place.
    ASSERT_EQ(SetGraphLostFlag(sheet, &lost), 0);
    EXPECT_EQ(lost, 0);
    ASSERT_EQ(DeleteHandle(sheet), 0);
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(TestLiveDirect3DObjects(), liveBefore);
    for (RESOURCE_HANDLE derived : made) {
        GRAPH_RECORD const* record = GetGraphRecord(derived, 0);
        ASSERT_NE(record, nullptr);
        EXPECT_NE(record->divisions[0].textureDivision->texture, nullptr);
    }
    for (RESOURCE_HANDLE derived : made) {
        DeleteHandle(derived);
    }
    EXPECT_EQ(TestLiveDirect3DObjects(), liveBefore - 24) << "twelve textures and their twelve surfaces";
}

TEST_F(Graphs, DrawScreenGraphsAreFilledAndImageGraphsAreNot)
{
    // The larger texture limit lets 300 by 200 fit one texture, so any split or rounding seen
    // below comes from the rules for draw screens.
    Start(Small(2048));
    GRAPH_CREATE_PARAM param;
    InitGraphCreateParamScreen(&param, 0, 0);
    RESOURCE_HANDLE const screen = AddGraphHandle();
    ASSERT_EQ(SetupGraphFromImage(&param, screen, 300, 200, 0, 0, 0, 0, -1, 0), 0);
    GRAPH_ORIG const* store = GetGraphRecord(screen, 0)->store;
    EXPECT_EQ(store->formatIndex, 12);
    EXPECT_EQ(store->divisions[0].textureWidth, 300) << "the device takes any size";
    D3DSURFACE_DESC const desc = Desc(store->divisions[0].surfaces[0]);
    // Masked, because the usage field may carry other flags too. Direct3D 9 allows render targets
    // only in the default pool, whichever kind of device is in use.
    EXPECT_EQ(desc.Usage & D3DUSAGE_RENDERTARGET, D3DUSAGE_RENDERTARGET);
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    // Red 300 and green -5 lie outside 0 to 255, and the call must still succeed. Only the return
    // value is checked, not the colour that arrives.
    EXPECT_EQ(FillGraphColor(screen, 300, 20, -5, 40, 0), 0);
    RESOURCE_HANDLE const image = MakeGraph(16, 16);
    EXPECT_EQ(FillGraphColor(image, 1, 2, 3, 4, 0), 0);
}

TEST_F(Graphs, TextureCreationFailureDeletesTheHandleAndKeepsNothing)
{
    Start(Small());
    // Both counts are taken before the handle is added, so coming back to them means that the
    // handle's record is gone as well as its store and textures.
    int const liveBefore = TestLiveDirect3DObjects();
    int const blocksBefore = GetTrackedBlockCount();
    GRAPH_CREATE_PARAM param;
    InitGraphCreateParam(&param, 0, 0, 1);
    RESOURCE_HANDLE const failing = AddGraphHandle();
    TestFailD3D9Step(D3D9Step::CreateTexture, 1);
    // At the limit of 256 a width of 300 takes four textures, 256, 32, 8 and 4 wide. The armed
    // failure leaves the store incomplete, and the setup has to undo everything itself.
    EXPECT_EQ(SetupGraphFromImage(&param, failing, 300, 16, 0, 0, 0, 0, -1, 0), -1);
    EXPECT_EQ(IsGraphHandleValid(failing), 0);
    EXPECT_TRUE(Logged("テクスチャの作成に失敗しました"));
    EXPECT_EQ(TestLiveDirect3DObjects(), liveBefore);
    EXPECT_EQ(GetTrackedBlockCount(), blocksBefore);
}

TEST_F(Graphs, StagingTexturesAreLentReusedAndRefused)
{
    Start(Small());
    std::vector<int> lent;
    for (int i = 0; i < TRANSFER_TEXTURE_SAME_KEY_LIMIT; ++i) {
        // Nothing is given back inside the loop, so each request for the same key must make a new
        // texture. The 3 is the format index, as the format check below shows.
        int const entry = AcquireTransferTexture(0, 64, 32, 1, 3, 0);
        ASSERT_NE(entry, -1) << i;
        lent.push_back(entry);
    }
    // This code is distinct from the -1 of a failed creation: a caller can tell that all are lent
    // out and one may come back, from a texture that could not be made.
    EXPECT_EQ(AcquireTransferTexture(0, 64, 32, 1, 3, 0), TRANSFER_TEXTURE_NONE_FREE) << "sixteen of one key lent out";
    TRANSFER_TEXTURE_ENTRY const& first = TransferTextures.entries[lent[0]];
    auto* texture = static_cast<IDirect3DTexture9*>(first.texture);
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &surface), D3D_OK);
    EXPECT_EQ(Desc(surface).Pool, D3DPOOL_SYSTEMMEM);
    EXPECT_EQ(Desc(surface).Format, D3D9.textureFormats[3]);
    // GetSurfaceLevel adds a reference for the caller. Unless it is given back, the surface stays
    // alive and the object counts below no longer hold.
    surface->Release();

    // Given back, the same texture is lent again and counted.
    ASSERT_EQ(ReleaseTransferTextureSlot(lent[3], 0), 0);
    int const liveBefore = TestLiveDirect3DObjects();
    // Giving a texture back only marks it idle and does not destroy it. The same entry is lent
    // again, its count goes from 1 to 2, and the number of Direct3D objects stays put.
    EXPECT_EQ(AcquireTransferTexture(0, 64, 32, 1, 3, 0), lent[3]);
    EXPECT_EQ(TransferTextures.entries[lent[3]].useCount, 2u);
    EXPECT_EQ(TestLiveDirect3DObjects(), liveBefore);

    // A staging texture that cannot be made fails the request and takes no entry.
    int const used = TransferTextures.usedCount;
    TestFailD3D9Step(D3D9Step::CreateTexture, 1);
    // The size differs from the one used so far, so no idle entry can serve and a creation has to
    // be tried.
    EXPECT_EQ(AcquireTransferTexture(0, 128, 128, 1, 3, 0), -1);
    EXPECT_EQ(TransferTextures.usedCount, used);
    EXPECT_TRUE(Logged("メモリテクスチャの作成に失敗しました"));
    // The highest valid entry is TRANSFER_TEXTURE_MAX - 1, so this index is the first one out of
    // range.
    EXPECT_EQ(ReleaseTransferTextureSlot(TRANSFER_TEXTURE_MAX, 0), -1);

    // Every entry is released with the device.
}

// Loads leave their staging textures idle; past the budget the least used
// idle ones are released (on equal counts the later one), never the one just
// given back, so a run of like pictures still takes the same texture.
TEST_F(Graphs, IdleStagingTexturesArePrunedToTheirBudget)
{
    // The default profile stands in for Small, whose maximum texture size of 256 is below the
    // sides of 1024 and more asked for here.
    Start(platform::Direct3D9TestProfile{});
    int const side = 1024;  // 4 MB at 32 bits: four fill the budget
    std::vector<int> lent;
    for (int i = 0; i < 6; ++i) {
        lent.push_back(AcquireTransferTexture(0, side, side, 1, 3, 0));
        ASSERT_GE(lent.back(), 0) << i;
    }
    // 1024 x 1024 texels of 4 bytes make 4 MB, so the budget of four such textures is 16 MB.
    ASSERT_EQ(TransferTextureBytes(TransferTextures.entries[lent[0]]), 4ll << 20);
    // Lent, given back and lent once more, entry 6 has a use count of 2 against 1 for the others.
    // This is what spares it later.
    ASSERT_EQ(AcquireTransferTexture(0, side, side, 1, 3, 0), 6);  // counted twice
    ASSERT_EQ(ReleaseTransferTextureSlot(6, 0), 0);
    ASSERT_EQ(AcquireTransferTexture(0, side, side, 1, 3, 0), 6);
    int const liveBefore = TestLiveDirect3DObjects();
    // Entries 0 to 3 come to exactly 16 MB and stay. The fifth makes 20 MB, so one has to go; all
    // counts are equal, so the latest goes, but not 4 itself, which was just given back. That
    // leaves 3, and in the next round 4.
    for (int entry : lent) {
        ASSERT_EQ(ReleaseTransferTextureSlot(entry, 0), 0);
    }
    // Idle: 0-3 kept; 4 given back drops 3, 5 drops 4; 6 is still lent.
    std::vector<int> kept;
    // Looks one slot beyond the seven entries made, so an unexpected extra one would show up too.
    for (int index = 0; index < 8; ++index) {
        if (TransferTextures.entries[index].used != 0) {
            kept.push_back(index);
        }
    }
    EXPECT_EQ(kept, (std::vector<int>{0, 1, 2, 5, 6}));
    // Four idle entries plus the lent one. A lent texture counts as used but not towards the
    // budget, or another idle one would have gone.
    EXPECT_EQ(TransferTextures.usedCount, 5);
    EXPECT_LT(TestLiveDirect3DObjects(), liveBefore);
    // Given back, the twice-used one stays, and the once-used later one goes.
    ASSERT_EQ(ReleaseTransferTextureSlot(6, 0), 0);
    EXPECT_EQ(TransferTextures.entries[6].used, 1);
    EXPECT_EQ(TransferTextures.entries[5].used, 0);
    // A like request takes an idle one without making a texture.
    int const live = TestLiveDirect3DObjects();
    int const again = AcquireTransferTexture(0, side, side, 1, 3, 0);
    // Entries 0, 1, 2 and 6 are all idle and all fit; the first is taken, even though 6 has been
    // used more often.
    EXPECT_EQ(again, 0);
    EXPECT_EQ(TransferTextures.entries[0].useCount, 2u);
    EXPECT_EQ(TestLiveDirect3DObjects(), live);
    ASSERT_EQ(ReleaseTransferTextureSlot(again, 0), 0);
    // One larger than the budget stays alone once given back.
    int const large = AcquireTransferTexture(0, 4096, 2048, 1, 3, 0);
    ASSERT_GE(large, 0);
    // 4096 x 2048 x 4 bytes is 32 MB, twice the budget. Every other idle texture is dropped in the
    // attempt to fit, and this one stays only because the texture just given back is never
    // dropped.
    ASSERT_EQ(ReleaseTransferTextureSlot(large, 0), 0);
    EXPECT_EQ(TransferTextures.usedCount, 1);
    EXPECT_EQ(TransferTextures.entries[large].used, 1);
}

TEST_F(Graphs, SoftwareRoadKeepsMemoryImages)
{
    // Must come before Start, which settles the mode; the assertion below confirms that the
    // software road was taken.
    SetHardwareRenderingFlag(0);
    Start(Small());
    ASSERT_EQ(D3D9.hardwareMode, 0);
    RESOURCE_HANDLE const graph = MakeGraph(40, 30, 1);
    ASSERT_NE(graph, -1);
    GRAPH_RECORD const* record = GetGraphRecord(graph, 0);
    EXPECT_EQ(record->store->key.bytes[KEY_MEMIMG], 1);
    EXPECT_EQ(record->store->formatIndex, GRAPH_MEMIMG_FORMAT_32 + 1);
    RESOURCE_HANDLE const derived = CreateDerivedGraph(10, 5, 100, 100, graph);
    ASSERT_NE(derived, -1);
    GRAPH_RECORD const* piece = GetGraphRecord(derived, 0);
    // The request for 100 by 100 at (10, 5) is cut to what the 40 by 30 source has left: 30 by 25.
    EXPECT_EQ(piece->softImage.width, 30);
    EXPECT_EQ(piece->softImage.height, 25);
    // The derived image is a window into the same memory, not a copy. That is why the fill below
    // can be seen through the source graph.
    EXPECT_EQ(piece->softImage.base, record->softImage.base);
    EXPECT_EQ(FillGraphColor(derived, 255, 0, 0, 255, 0), 0);
    std::uint32_t const red = PackMemImgColor(&piece->softImage, 255, 0, 0);
    auto const* row = reinterpret_cast<std::uint32_t const*>(record->softImage.pixels + 5 * record->softImage.base->pitch);
    // Row 5, column 10 of the source is the top left pixel of the derived graph, so it turns red,
    // while column 9 lies just outside and must not. The mask leaves out the top byte, which is
    // not part of the colour.
    EXPECT_EQ(row[10] & 0xFFFFFF, red & 0xFFFFFF);
    EXPECT_NE(row[9] & 0xFFFFFF, red & 0xFFFFFF);
    int width = 0;
    EXPECT_EQ(QueryGraphTextureInfo(derived, &width, nullptr), 0);
    // Without textures the query gives the size of the graph's own image, 30 after the cut, rather
    // than that of the 40 wide source.
    EXPECT_EQ(width, 30);
    DeleteHandle(graph);
    // The derived graph still holds a reference to the store, so the shared memory outlives the
    // handle of the graph it was cut from.
    EXPECT_EQ(IsMemImgValid(&GetGraphRecord(derived, 0)->softImage), 1);
}

TEST_F(Graphs, BlendGraphsTakeTheFirstTextureOfTheirStore)
{
    Start(Small());
    RESOURCE_HANDLE const sheet = MakeGraph(640, 480);
    ASSERT_NE(sheet, -1);
    GRAPH_ORIG const* store = GetGraphRecord(sheet, 0)->store;
    ASSERT_GT(store->divisionCount, 1);
    // The range of 300 is over the top and is stored as 255, while the border of 100 is kept as
    // given. The call succeeds in spite of the cut.
    EXPECT_EQ(SetBlendGraphBorder(sheet, 100, 300), 0);
    EXPECT_EQ(GraphicsBase.draw.blendGraph, sheet);
    EXPECT_EQ(GraphicsBase.draw.blendBorder, 100);
    EXPECT_EQ(GraphicsBase.draw.blendRange, 255);
    // The sheet has twelve textures, but blending works with one, so only the top left 256 by 256
    // part of it can take effect.
    EXPECT_EQ(StateCache.blendTexture, store->divisions[0].texture);
    EXPECT_EQ(StateCache.blendTextureWidth, static_cast<float>(store->divisions[0].textureWidth));

    // A deleted graph is refused and the blend graph stays as it was.
    RESOURCE_HANDLE const gone = MakeGraph(16, 16);
    ASSERT_EQ(DeleteHandle(gone), 0);
    EXPECT_EQ(SetBlendGraphBorder(gone, 1, 1), -1);
    EXPECT_EQ(GraphicsBase.draw.blendGraph, sheet);
    // A handle of -1 is the way to switch blending off and succeeds, whereas the deleted handle
    // just before fails and changes nothing.
    EXPECT_EQ(SetBlendGraphBorder(-1, 0, 0), 0);
    EXPECT_EQ(GraphicsBase.draw.blendGraph, -1);
    EXPECT_EQ(StateCache.blendTexture, nullptr);
}

TEST_F(Graphs, SoftwareBlendGraphsAreTheirMemoryImages)
{
    SetHardwareRenderingFlag(0);
    Start(Small());
    RESOURCE_HANDLE const image = MakeGraph(40, 30, 1);
    ASSERT_NE(image, -1);
    EXPECT_EQ(SetBlendGraphParams(image, 0, 128), 0);
    // The blend image is the store's own memory image, compared by address, so no copy is made for
    // blending.
    EXPECT_EQ(SoftwarePath.blendImage, GetGraphRecord(image, 0)->store->memImg);
    EXPECT_EQ(SetBlendGraphParams(-1, 0, 0), 0);
    EXPECT_EQ(SoftwarePath.blendImage, nullptr);
}

namespace {

// A picture whose pixel (x, y) is a colour made from its position, with black
// where x + y is a multiple of 7 (the transparent colour of loaded pictures).
std::uint32_t PicturePixel(int x, int y)
{
    // The constant 0x40 in blue keeps every other pixel from being black by chance. At (256, 0)
    // both position bytes are 0, and without it that pixel would be keyed away.
    return (x + y) % 7 == 0 ? 0u : 0x00000000u | static_cast<std::uint32_t>(x & 0xFF) << 16 |
                                       static_cast<std::uint32_t>(y & 0xFF) << 8 | 0x40u;
}

// Owns its pixels from construction to destruction. Use it as a local object and pass its image by
// address: a copy would hold the same pixel memory and release it a second time.
struct Picture {
    BASE_IMAGE image{};
    Picture(int width, int height)
    {
        CreateXrgb8BaseImage(width, height, &image);
        for (int y = 0; y < height; ++y) {
            // The pitch counts bytes, not pixels, so the step to row y is made on a byte pointer
            // before the cast.
            auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(image.pixels) + y * image.pitch);
            for (int x = 0; x < width; ++x) {
                row[x] = PicturePixel(x, y);
            }
        }
    }
    ~Picture() { ReleaseBaseImage(&image); }
};

// A picture as the textures must hold it: opaque, black keyed to alpha 0.
std::uint32_t Expected(int x, int y)
{
    // For (5, 3) the sum is 8, so 0xFF050340 is expected; for (3, 4) the sum is 7, so 0. In the
    // second case only the alpha matters to the comparisons below.
    std::uint32_t const pixel = PicturePixel(x, y);
    return pixel == 0 ? 0u : pixel | 0xFF000000u;
}

}  // namespace

TEST_F(Graphs, PicturesReachTheTexturesOnBothDeviceKinds)
{
    for (int plain = 0; plain < 2; ++plain) {
        SCOPED_TRACE(plain != 0 ? "plain device, managed pool" : "extended device, staging textures");
        D3D9.extendedUnusable = plain;
        Start(Small());
        Picture picture(300, 200);
        GRAPH_CREATE_PARAM param;
        InitGraphCreateParam(&param, 0, 0, 1);
        // Names black as the key colour, so the pixels of the picture with value 0 must come back
        // with alpha 0.
        param.transparentColor = 0;
        RESOURCE_HANDLE const graph = AddGraphHandle();
        ASSERT_EQ(SetupGraphFromImage(&param, graph, 300, 200, 0, 0, 0, 0, -1, 0), 0);
        // The counter keeps running across calls and passes, so only the difference over the
        // transfer says anything.
        int const updatesBefore = TestD3D9StepCalls(D3D9Step::UpdateTexture);
        platform::RECT const whole{0, 0, 300, 200};
        ASSERT_EQ(TransferImageToGraph(&picture.image, graph, &whole, 0, 0, nullptr, 0, 1, 1, 0), 0);
        GRAPH_ORIG const* store = GetGraphRecord(graph, 0)->store;
        ASSERT_EQ(store->divisionCount, 4);
        // The width of 300 is cut into 256, 32, 8 and 4, and the height of 200 fits one row. The
        // extended device uploads each of the four once from a staging texture; managed textures
        // are written directly and need no update call.
        EXPECT_EQ(TestD3D9StepCalls(D3D9Step::UpdateTexture) - updatesBefore, plain != 0 ? 0 : 4);
        for (int i = 0; i < store->divisionCount; ++i) {
            GRAPH_TEXTURE_DIVISION const& division = store->divisions[i];
            std::vector<std::uint8_t> bytes;
            UINT pitch = 0;
            ASSERT_TRUE(TestReadTextureLevel(division.texture, 0, 0, &bytes, &pitch));
            auto texel = [&](int x, int y) {
                std::uint32_t value = 0;
                std::memcpy(&value, bytes.data() + static_cast<std::size_t>(y) * pitch + static_cast<std::size_t>(x) * 4, 4);
                return value;
            };
            int wrong = 0;
            for (int y = 0; y < division.usedHeight; ++y) {
                for (int x = 0; x < division.usedWidth; ++x) {
                    // Moves from texture to graph coordinates. The second texture starts at x =
                    // 256, so its texel (0, 0) has to equal Expected(256, 0).
                    std::uint32_t const want = Expected(division.x + x, division.y + y);
                    std::uint32_t const got = texel(x, y);
                    wrong += (want == 0 ? got >> 24 != 0 : got != want) ? 1 : 0;
                }
            }
            EXPECT_EQ(wrong, 0) << "division " << i;
            // The row past the picture repeats its last row.
            for (int x = 0; x < division.usedWidth; x += 17) {
                // The texture is 256 high and the picture 200, so row 200 is the first unused one.
                // Linear filtering at the bottom edge can reach it, and any other content there
                // would bleed into the picture.
                EXPECT_EQ(texel(x, 200), texel(x, 199)) << i << " " << x;
            }
        }
        // A rectangle of zero width transfers nothing.
        platform::RECT const empty{10, 10, 10, 50};
        // Left equals right, so there is nothing to copy. This counts as success, not as an error.
        EXPECT_EQ(TransferImageToGraph(&picture.image, graph, &empty, 0, 0, nullptr, 0, 1, 1, 0), 0);
        TerminateEngine();
        EXPECT_EQ(TestLiveDirect3DObjects(), 0);
        platform::TestResetWindows();
        vun2test::PrepareWindowedEngine("設定試験");
        SetHardwareRenderingFlag(1);
    }
}

TEST_F(Graphs, PiecesOfADerivedGraphAreFilledInGraphCoordinates)
{
    Start(Small());
    Picture picture(64, 64);
    GRAPH_CREATE_PARAM param;
    InitGraphCreateParam(&param, 0, 0, 1);
    param.transparentColor = 0;
    RESOURCE_HANDLE const sheet = AddGraphHandle();
    ASSERT_EQ(SetupGraphFromImage(&param, sheet, 300, 200, 0, 0, 0, 0, -1, 0), 0);
    // A piece across the first two textures receives the picture at its own origin.
    RESOURCE_HANDLE const piece = CreateDerivedGraph(240, 20, 40, 30, sheet);
    ASSERT_NE(piece, -1);
    // A source of 40 by 30, the size of the piece, taken from an inner position. Mixing up source,
    // piece and sheet coordinates would therefore show.
    platform::RECT const source{5, 6, 45, 36};
    ASSERT_EQ(TransferImageToGraph(&picture.image, piece, &source, 0, 0, nullptr, 0, 1, 0, 0), 0);
    GRAPH_ORIG const* store = GetGraphRecord(sheet, 0)->store;
    int wrong = 0;
    // The piece spans x = 240 to 279. The first texture takes 16 of its columns and the second,
    // which covers 256 to 287, the other 24, so two textures are enough.
    for (int d = 0; d < 2; ++d) {
        GRAPH_TEXTURE_DIVISION const& division = store->divisions[d];
        std::vector<std::uint8_t> bytes;
        UINT pitch = 0;
        ASSERT_TRUE(TestReadTextureLevel(division.texture, 0, 0, &bytes, &pitch));
        for (int y = 20; y < 50; ++y) {
            for (int x = 240; x < 280; ++x) {
                if (x < division.x || x >= division.x + division.usedWidth) {
                    continue;
                }
                std::uint32_t got = 0;
                std::memcpy(&got, bytes.data() + static_cast<std::size_t>(y - division.y) * pitch +
                                      static_cast<std::size_t>(x - division.x) * 4, 4);
                // From sheet to picture: take off the origin of the piece, then add that of the
                // source. Sheet (256, 20), the first texel in the second texture, must hold
                // picture (21, 6).
                std::uint32_t const want = Expected(x - 240 + 5, y - 20 + 6);
                wrong += (want == 0 ? got >> 24 != 0 : got != want) ? 1 : 0;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(Graphs, SoftwareRoadTransfersIntoTheMemoryImage)
{
    SetHardwareRenderingFlag(0);
    Start(Small());
    Picture picture(20, 10);
    RESOURCE_HANDLE const graph = MakeGraph(20, 10);
    ASSERT_NE(graph, -1);
    platform::RECT const whole{0, 0, 20, 10};
    ASSERT_EQ(TransferImageToGraph(&picture.image, graph, &whole, 0, 0, nullptr, 0, 1, 1, 0), 0);
    MEMIMG const& image = GetGraphRecord(graph, 0)->softImage;
    auto const* row = reinterpret_cast<std::uint32_t const*>(image.pixels + 3 * image.base->pitch);
    // Position (5, 3) is not one of the black ones, so the expected colour is 0x050340 and cannot
    // be met by untouched zero memory.
    EXPECT_EQ(row[5] & 0xFFFFFF, PicturePixel(5, 3) & 0xFFFFFF);
}

TEST_F(Graphs, PartialTransferThroughAStagingTextureKeepsTheRestOfTheTexture)
{
    Start(Small());
    // Staging textures are used for transfers on the extended device only; on a plain one this
    // test would pass without touching what it is about.
    ASSERT_NE(D3D9.deviceEx, nullptr);
    Picture first(64, 64);
    Picture patch(8, 8);
    // Gives all bytes of the patch the same value, so each pixel is 0x7F7F7F7F. The top byte is no
    // alpha in this image format, and the texel must come back opaque as 0xFF7F7F7F.
    std::memset(patch.image.pixels, 0x7F, static_cast<std::size_t>(patch.image.pitch) * 8);
    GRAPH_CREATE_PARAM param;
    InitGraphCreateParam(&param, 0, 0, 1);
    param.transparentColor = 0;
    RESOURCE_HANDLE const graph = AddGraphHandle();
    ASSERT_EQ(SetupGraphFromImage(&param, graph, 64, 64, 0, 0, 0, 0, -1, 0), 0);
    platform::RECT const whole{0, 0, 64, 64};
    ASSERT_EQ(TransferImageToGraph(&first.image, graph, &whole, 0, 0, nullptr, 0, 1, 1, 0), 0);
    // Another graph of the same size goes through the same staging texture and
    // leaves its picture there; then the patch reuses it: only the patch may travel.
    Picture other(64, 64);
    std::memset(other.image.pixels, 0x30, static_cast<std::size_t>(other.image.pitch) * 64);
    RESOURCE_HANDLE const second = AddGraphHandle();
    ASSERT_EQ(SetupGraphFromImage(&param, second, 64, 64, 0, 0, 0, 0, -1, 0), 0);
    ASSERT_EQ(TransferImageToGraph(&other.image, second, &whole, 0, 0, nullptr, 0, 1, 1, 0), 0);
    platform::RECT const small{0, 0, 8, 8};
    ASSERT_EQ(TransferImageToGraph(&patch.image, graph, &small, 10, 10, nullptr, 0, 1, 1, 0), 0);
    std::vector<std::uint8_t> bytes;
    UINT pitch = 0;
    ASSERT_TRUE(TestReadTextureLevel(GetGraphRecord(graph, 0)->store->divisions[0].texture, 0, 0, &bytes, &pitch));
    auto texel = [&](int x, int y) {
        std::uint32_t value = 0;
        std::memcpy(&value, bytes.data() + static_cast<std::size_t>(y) * pitch + static_cast<std::size_t>(x) * 4, 4);
        return value;
    };
    // The patch covers 10 to 17 in both directions, so (12, 12) is inside it and the next two
    // positions are outside. Were the whole staging texture copied, those two would show the 0x30
    // grey of the other picture.
    EXPECT_EQ(texel(12, 12), 0xFF7F7F7Fu);
    EXPECT_EQ(texel(1, 2), Expected(1, 2));
    EXPECT_EQ(texel(40, 50), Expected(40, 50));
}

TEST_F(Graphs, ARebuiltDeviceGetsEveryStoreItsTexturesBack)
{
    Start(Small());
    RESOURCE_HANDLE const sheet = MakeGraph(300, 40);
    // Spans x = 250 to 269, so this graph too depends on two textures that have to come back.
    RESOURCE_HANDLE const piece = CreateDerivedGraph(250, 0, 20, 20, sheet);
    ASSERT_NE(piece, -1);
    // Stays lent while the device is rebuilt, to show that an entry in use survives as well.
    int const staging = AcquireTransferTexture(0, 64, 64, 1, 5, 0);
    ASSERT_NE(staging, -1);
    ASSERT_EQ(ReinitializeGraphicsAfterReset(), 0);
    EXPECT_EQ(TransferTextures.usedCount, 1) << "the staging cache keeps its entries";
    EXPECT_NE(TransferTextures.entries[staging].texture, nullptr);
    GRAPH_ORIG const* store = GetGraphRecord(sheet, 0)->store;
    for (int i = 0; i < store->divisionCount; ++i) {
        ASSERT_NE(store->divisions[i].texture, nullptr) << i;
        ASSERT_NE(store->divisions[i].surfaces[0], nullptr) << i;
        D3DSURFACE_DESC desc{};
        store->divisions[i].surfaces[0]->GetDesc(&desc);
        EXPECT_EQ(desc.Format, D3D9.textureFormats[store->formatIndex]);
    }
    // A derived graph points at the texture entries of the store instead of keeping texture
    // pointers of its own. Refilling the store is therefore enough, and the derived records need
    // no rebuild.
    EXPECT_EQ(GetGraphRecord(piece, 0)->divisions[0].textureDivision->texture, store->divisions[0].texture);
}

TEST_F(Graphs, GraphsMadeFromImagesTakeTheirSizeFormatAndPixels)
{
    Start(Small());
    Picture picture(48, 40);
    BASE_IMAGE withAlpha{};
    ASSERT_EQ(CreateArgb8BaseImage(8, 8, &withAlpha), 0);
    GRAPH_CREATE_PARAM param;
    InitGraphCreateParam(&param, 0, 0, 1);
    param.transparentColor = 0;
    RESOURCE_HANDLE const keyed = AddGraphHandle();
    ASSERT_EQ(CreateGraphFromGraphImage(&param, keyed, &picture.image, nullptr, 0, 0), 0);
    RESOURCE_HANDLE const alpha = AddGraphHandle();
    ASSERT_EQ(CreateGraphFromGraphImage(&param, alpha, &withAlpha, nullptr, 0, 0), 0);
    EXPECT_EQ(GetGraphRecord(keyed, 0)->store->formatIndex, 5);
    // The same parameters ask for a colour key in both calls, but an image with alpha of its own
    // gets the alpha format 3 instead of the keyed 5.
    EXPECT_EQ(GetGraphRecord(alpha, 0)->store->formatIndex, 3);
    RESOURCE_HANDLE const mismatched = AddGraphHandle();
    EXPECT_EQ(CreateGraphFromGraphImage(&param, mismatched, &picture.image, &withAlpha, 0, 0), -1)
        << "an alpha image of another size";
    DeleteHandle(mismatched);
    ReleaseBaseImage(&withAlpha);

    // A 16 x 16 graph filled from (20, 10) of the picture keeps that position.
    RESOURCE_HANDLE const piece = MakeGraph(16, 16);
    ASSERT_EQ(CreateGraphFromBitmapCore(&picture.image, nullptr, 20, 10, piece, 1, 0), 0);
    GRAPH_RECORD const* record = GetGraphRecord(piece, 0);
    EXPECT_EQ(record->restoreX, 20);
    EXPECT_EQ(record->restoreY, 10);
    std::vector<std::uint8_t> bytes;
    UINT pitch = 0;
    ASSERT_TRUE(TestReadTextureLevel(record->store->divisions[0].texture, 0, 0, &bytes, &pitch));
    std::uint32_t got = 0;
    // This is texel (4, 3) of the graph. With the offset of (20, 10) it comes from picture pixel
    // (24, 13), which is not black, so the full value 0xFF180D40 can be compared.
    std::memcpy(&got, bytes.data() + 3 * pitch + 4 * 4, 4);
    EXPECT_EQ(got, Expected(24, 13));
    EXPECT_EQ(FillGraphFromImages(&picture.image, nullptr, nullptr, 0, 0, piece), -1) << "the source rectangle is required";
    platform::RECT const glyph{0, 0, 4, 4};
    EXPECT_EQ(FillGraphFromImages(&picture.image, nullptr, &glyph, 8, 8, piece), 0);
    // The restore position is the picture column that falls on column 0 of the graph: source left
    // 0 minus destination 8 gives -8. It may thus be negative, and it replaces the 20 of the
    // earlier fill.
    EXPECT_EQ(GetGraphRecord(piece, 0)->restoreX, -8);
}
