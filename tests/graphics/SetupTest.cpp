// Device set-up on the stand-in's capability profiles: the log of what was
// chosen, the formats, the Z buffer, the read timing, the fixed shaders and
// declarations, the maximum-brightness lookup and the fallbacks.
#include <string>
#include <vector>

#include "GraphicsEngineFixture.h"
#include "LogOrder.h"

using namespace ovkit;
using namespace platform;

namespace {

using DeviceSetup = vun2test::GraphicsEngine;

// Counts by prefix, so arguments can be left off: "CreateOffscreenPlainSurface 256" covers any
// height and format. It needs a live device, as the log belongs to it.
int CountCalls(std::string const& prefix)
{
    int count = 0;
    for (auto const& line : TestDeviceCallLog(D3D9.device)) {
        count += line.starts_with(prefix) ? 1 : 0;
    }
    return count;
}

// Model and user declarations together. The model table is indexed by two bump states, three skin
// states and 0 to 8 texture coordinates, 54 slots in all, which leaves two of the expected 56 for
// the user table.
int LiveDeclarations()
{
    int count = 0;
    for (auto* declaration : D3D9.modelDeclarations) {
        count += declaration != nullptr ? 1 : 0;
    }
    for (auto* declaration : D3D9.userDeclarations) {
        count += declaration != nullptr ? 1 : 0;
    }
    return count;
}

}  // namespace

TEST_F(DeviceSetup, ProgrammableProfileLogsItsChoicesInOrder)
{
    // The packs have to be in place before Start, since set-up creates the fixed shaders while it
    // runs.
    packs_.Install();
    Start(Recording());
    ASSERT_EQ(D3D9.hardwareMode, 1);
    vun2test::ExpectInOrder(LogText(), {
        "Driver:", "画面のフォーマットは D3DFMT_X8R8G8B8 です",
        "16bit Zバッファフォーマットは D3DFMT_D16 です", "24bit Zバッファフォーマットは D3DFMT_D24X8 です",
        "32bit Zバッファフォーマットは D3DFMT_D32 です",
        "16bit カラーフォーマットは D3DFMT_R5G6B5 です", "32bit カラーフォーマットは D3DFMT_X8R8G8B8 です",
        "アルファ付き 16bit カラーフォーマットは D3DFMT_A4R4G4B4 です",
        "ＤＸＴ１テクスチャフォーマットはD3DFMT_DXT1 です",
        "描画用 16bit カラーフォーマットは D3DFMT_R5G5B5 です",  // a 32-bit screen tries X1R5G5B5 first
        "描画用 32bit カラーフォーマットは D3DFMT_X8R8G8B8 です",
        "一度に描画できるプリミティブの最大数:1048575", "同時にレンダリングできるバッファの数:4",
        "最大テクスチャサイズ　幅:8192 高さ:8192", "テクスチャステージテンポラリレジスタ：使用可",
        "減算合成のハードウェア対応：ネイティブ", "ハードウェア頂点シェーダーバージョンコード：200",
        "エミュレーション頂点シェーダーバージョンコード：エミュレーション無し", "ピクセルシェーダーバージョンコード：200",
        "バックバッファロック", "Ｚバッファを作成します.... 成功",
    });
    EXPECT_EQ(D3D9.textureFormats[11], D3DFMT_X1R5G5B5);
    // On a 32-bit screen the mask formats come from entries 12 and 5. On the 16-bit screen of the
    // format-table test they come from 11 and 4.
    EXPECT_EQ(D3D9.maskFormats[0], D3D9.textureFormats[12]);
    EXPECT_EQ(D3D9.maskFormats[1], D3D9.textureFormats[5]);
    // The 800 by 600 screen is rounded up to powers of two, each side on its own: both give 1024
    // here, while 200 by 600 gives 256 by 1024 in the read-timing test.
    EXPECT_EQ(D3D9.zBufferWidth, 1024);
    EXPECT_EQ(D3D9.zBufferHeight, 1024);
    // The checks above hold with or without shaders. Those below need the programmable path, so
    // the test stops here when the packs cannot be looked up.
    if (!vun2test::TestShaderPacks::LookupReadsArchive()) {
        GTEST_SKIP() << "the fixed-shader lookup of this build reads no archive: no programmable path";
    }
    EXPECT_EQ(D3D9.programmableShaders, 1);
    EXPECT_TRUE(Logged("プログラマブルシェーダーを使用します"));
    EXPECT_NE(D3D9.modelVertexShader, nullptr);
    EXPECT_NE(D3D9.modelPixelShader, nullptr);
    EXPECT_NE(D3D9.untexturedShaders[3 * 2 + 0], nullptr);
    EXPECT_EQ(D3D9.untexturedShaders[3 * 2 + 1], nullptr);  // a name the archive lacks leaves its slot empty
    EXPECT_NE(D3D9.maskBlendShader, nullptr);
    EXPECT_EQ(LiveDeclarations(), 56);
    EXPECT_NE(D3D9.maxBrightnessTexture, nullptr);
    EXPECT_EQ(GetUsableShaderModel(), 200);
}

TEST_F(DeviceSetup, FixedFunctionProfileKeepsTheFixedStages)
{
    Direct3D9TestProfile profile = Recording();
    profile.vertexShaderVersion = 0;
    profile.pixelShaderVersion = 0;
    profile.blendOp = false;
    profile.tssArgTemp = false;
    profile.maxTextureWidth = 0;
    profile.maxTextureHeight = 0;
    // The packs are installed although they go unused, so that the missing programmable path is
    // due to the shader versions of 0 and not to absent shader code.
    packs_.Install();
    Start(profile);
    ASSERT_EQ(D3D9.hardwareMode, 1);
    vun2test::ExpectInOrder(LogText(), {
        "最大テクスチャサイズ　幅:256 高さ:256", "テクスチャステージテンポラリレジスタ：使用不可",
        "減算合成のハードウェア対応：エミュレート", "ハードウェア頂点シェーダーバージョンコード：0",
        "エミュレーション頂点シェーダーバージョンコード：0", "ピクセルシェーダーバージョンコード：0",
        "プログラマブルシェーダーを使用しません",
    });
    EXPECT_EQ(D3D9.programmableShaders, 0);
    // The profile reports a largest texture of 0 by 0; set-up takes that as unknown and assumes
    // 256.
    EXPECT_EQ(D3D9.maxTextureSize, 256);
    EXPECT_EQ(D3D9.nativeSubtract, 0);
    EXPECT_EQ(LiveDeclarations(), 0);
    EXPECT_EQ(D3D9.maxBrightnessTexture, nullptr);
    EXPECT_EQ(D3D9.modelVertexShader, nullptr);
    EXPECT_EQ(GetUsableShaderModel(), 0);
    // Without the programmable path no constant reaches the device, but the device copy keeps them.
    EXPECT_EQ(CountCalls("SetPixelShaderConstantF 0 1"), 0);
}

TEST_F(DeviceSetup, AShaderTheDeviceRefusesLeavesTheFixedStages)
{
    struct Case {
        D3D9Step step;
        char const* logged;
    };
    // Each round is a complete start and shutdown with one creation step failing. A refused shader
    // must not cost the device: hardwareMode stays 1, and only the programmable path and what
    // belongs to it is given up.
    for (Case const& c : {Case{D3D9Step::CreateVertexShader, "頂点シェーダーオブジェクトの作成に失敗しました"},
                          Case{D3D9Step::CreatePixelShader, "ピクセルシェーダーオブジェクトの作成に失敗しました"}}) {
        SCOPED_TRACE(c.logged);
        packs_.Install();
        TestFailD3D9Step(c.step);
        Start(Recording());
        EXPECT_EQ(D3D9.hardwareMode, 1);
        EXPECT_EQ(D3D9.programmableShaders, 0);
        EXPECT_EQ(D3D9.modelVertexShader, nullptr);
        EXPECT_EQ(LiveDeclarations(), 0);
        vun2test::ExpectInOrder(LogText(), {c.logged, "プログラマブルシェーダーを使用しません"});
        packs_.Remove();
        TerminateEngine();
        TestResetDirect3D9();
        EXPECT_EQ(TestLiveDirect3DObjects(), 0);
    }
}

TEST_F(DeviceSetup, WithoutPacksTheExpansionFailureIsLogged)
{
    // Tries the expansion first. If it succeeds there is no failure to observe, so what was
    // expanded is freed again and the test is skipped.
    if (ExpandShaderPacks() != 0) {
        FreeShaderPacks();
        GTEST_SKIP() << "this build carries its shader packs";
    }
    Start(Recording());
    EXPECT_EQ(D3D9.programmableShaders, 0);
    vun2test::ExpectInOrder(LogText(), {"シェーダーコードを展開するメモリ領域の確保に失敗しました",
                                        "プログラマブルシェーダーを使用しません"});
}

TEST_F(DeviceSetup, TheLookupTextureFallsBackWhenItCannotBeMade)
{
    Start(Recording());
    ASSERT_EQ(IsDeviceCreated(), 1);
    // Called directly, so the texture can be tested without shader packs: set-up on its own makes
    // it only along with the programmable path.
    EXPECT_EQ(CreateMaxBrightnessVolumeTexture(), 0);
    ASSERT_NE(D3D9.maxBrightnessTexture, nullptr);
    D3DVOLUME_DESC desc{};
    D3D9.maxBrightnessTexture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 128u);
    EXPECT_EQ(desc.Depth, 128u);
    EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
    struct Case {
        D3D9Step step;
        int count;
        char const* logged;
    };
    for (Case const& c : {
             Case{D3D9Step::CreateVolumeTexture, 1,
                  "RGBカラーを輝度を最大にしたRGB値に変換するためのボリュームテクスチャの作成に失敗しました"},
             Case{D3D9Step::LockBox, 1,
                  "RGBカラーを輝度を最大にしたRGB値に変換するための転送元用ボリュームテクスチャのロックに失敗しました"},
         }) {
        SCOPED_TRACE(c.logged);
        TestFailD3D9Step(c.step, c.count);
        EXPECT_EQ(CreateMaxBrightnessVolumeTexture(), -1);
        // A texture from the call above still exists when the first case runs. The failed call
        // must leave the pointer null and not keep the old texture.
        EXPECT_EQ(D3D9.maxBrightnessTexture, nullptr);
        EXPECT_TRUE(Logged(c.logged));
        // A count of 0 disarms the step, so that a failure left unused cannot leak into the next
        // case.
        TestFailD3D9Step(c.step, 0);
    }
    EXPECT_EQ(D3D9.hardwareMode, 1);
}

TEST_F(DeviceSetup, FormatTablesFollowTheScreenAndTheAdapter)
{
    // No DXT: DXT1 pictures use index 4's format, DXT2-DXT5 index 3's.
    Direct3D9TestProfile profile = Recording();
    profile.missingFormats = {D3DFMT_DXT1, D3DFMT_DXT2, D3DFMT_DXT3, D3DFMT_DXT4, D3DFMT_DXT5};
    Start(profile);
    // DXT1 falls back to entry 4 and the other four DXT formats to entry 3, so pictures in those
    // formats still get a usable texture format.
    EXPECT_EQ(D3D9.textureFormats[6], D3D9.textureFormats[4]);
    for (int index = 7; index <= 10; ++index) {
        EXPECT_EQ(D3D9.textureFormats[index], D3D9.textureFormats[3]) << index;
    }
    EXPECT_TRUE(Logged("ＤＸＴ１テクスチャフォーマットは使えません"));
    TerminateEngine();

    // A 16-bit screen draws into R5G6B5 first.
    TestSetDesktopBits(16);
    Start(Recording());
    EXPECT_EQ(D3D9.screenFormat, D3DFMT_R5G6B5);
    EXPECT_EQ(D3D9.textureFormats[11], D3DFMT_R5G6B5);
    EXPECT_EQ(D3D9.maskFormats[0], D3D9.textureFormats[11]);
    EXPECT_EQ(D3D9.maskFormats[1], D3D9.textureFormats[4]);
    TerminateEngine();
    TestSetDesktopBits(32);

    // No 16-bit colour format at all: the set-up fails and the engine draws in memory.
    profile = Recording();
    profile.missingFormats = {D3DFMT_R5G6B5, D3DFMT_X1R5G5B5};
    Start(profile);
    // Unlike a missing DXT format, this has no substitute: set-up gives the device up.
    EXPECT_EQ(D3D9.hardwareMode, 0);
    EXPECT_TRUE(Logged("使用できる 16bit カラーフォーマットが見つかりませんでした"));
}

TEST_F(DeviceSetup, ReadTimingUsesASquareThatFitsTheScreen)
{
    SetScreenMode(200, 600, 32, 60);
    Start(Recording());
    ASSERT_EQ(D3D9.hardwareMode, 1);
    std::string const log = LogText();
    // Three passes, each with two system-memory squares of 128.
    EXPECT_EQ(CountCalls("CreateOffscreenPlainSurface 128 128"), 6);
    EXPECT_EQ(CountCalls("CreateOffscreenPlainSurface 256"), 0);
    // Either message will do, because the test only wants to see that the lock was tried and its
    // outcome logged.
    EXPECT_TRUE(log.find("バックバッファロック転送の時間:") != std::string::npos ||
                log.find("バックバッファロックはロックできません") != std::string::npos);
    EXPECT_EQ(D3D9.zBufferWidth, 256);
    EXPECT_EQ(D3D9.zBufferHeight, 1024);
    TerminateEngine();

    // A read that cannot lock leaves screen reads on the render-target road.
    TestFailD3D9Step(D3D9Step::LockRect);
    SetScreenMode(800, 600, 32, 60);
    Start(Recording());
    // Screen reads consult this flag, so after the failed lock they go through a render target
    // instead of locking the back buffer.
    EXPECT_EQ(D3D9.backBufferLock, 0);
    EXPECT_TRUE(Logged("バックバッファロックはロックできません"));
}

TEST_F(DeviceSetup, VertexDeclarationsHaveTheModelLayouts)
{
    Start(Recording());
    ASSERT_EQ(CreateVertexDeclarations(), 0);
    EXPECT_EQ(LiveDeclarations(), 56);
    struct Case {
        int bump, skin, coordinates;
        WORD firstTexCoord;
        UINT elements;
    };
    // Starting from 6 elements with texture coordinates at byte 32, each skin step adds two
    // elements and 20 bytes, and bump adds two elements and 24 bytes. Bump with skin 2 therefore
    // gives 32 + 40 + 24 = 96, and eight coordinates in place of one raise its count from 12 to
    // 19.
    for (Case const c : {Case{0, 0, 1, 32, 6}, Case{0, 1, 1, 52, 8}, Case{0, 2, 1, 72, 10}, Case{1, 0, 1, 56, 8},
                         Case{1, 1, 1, 76, 10}, Case{1, 2, 8, 96, 19}}) {
        IDirect3DVertexDeclaration9* declaration = D3D9.modelDeclarations[(c.bump * 3 + c.skin) * 9 + c.coordinates];
        ASSERT_NE(declaration, nullptr);
        D3DVERTEXELEMENT9 elements[32]{};
        UINT count = 32;
        declaration->GetDeclaration(elements, &count);
        EXPECT_EQ(count, c.elements) << c.bump << c.skin;
        // The count includes the end marker, and the coordinates are the last elements before it.
        // With 19 elements and 8 coordinates the first one is 19 - 1 - 8 = 10.
        int const texCoord = static_cast<int>(count) - 1 - c.coordinates;
        EXPECT_EQ(elements[texCoord].Usage, D3DDECLUSAGE_TEXCOORD);
        EXPECT_EQ(elements[texCoord].Offset, c.firstTexCoord) << c.bump << c.skin;
    }
    UINT count = 16;
    D3DVERTEXELEMENT9 elements[16]{};
    D3D9.userDeclarations[1]->GetDeclaration(elements, &count);
    EXPECT_EQ(count, 10u);
    EXPECT_EQ(elements[8].Offset, 80);
    ReleaseVertexDeclarations();
    EXPECT_EQ(LiveDeclarations(), 0);
}

TEST_F(DeviceSetup, UsableShaderModelFollowsTheAdapter)
{
    struct Case {
        DWORD vertex, pixel;
        int programmable;
        int model;
    };
    // Vertex shader 3.0 with pixel shader 2.0 is still model 200, so the lower version limits the
    // result. Vertex shader 1.1 with pixel shader 2.0 also counts as 200, and without the
    // programmable path the answer is 0 whatever the versions.
    for (Case const c : {Case{D3DVS_VERSION(3, 0), D3DPS_VERSION(3, 0), 1, 300},
                         Case{D3DVS_VERSION(3, 0), D3DPS_VERSION(2, 0), 1, 200},
                         Case{D3DVS_VERSION(1, 1), D3DPS_VERSION(2, 0), 1, 200},
                         Case{D3DVS_VERSION(3, 0), D3DPS_VERSION(3, 0), 0, 0}}) {
        Direct3D9TestProfile profile = Recording();
        profile.vertexShaderVersion = c.vertex;
        profile.pixelShaderVersion = c.pixel;
        Start(profile);
        // Set by hand after Start, since set-up writes this flag itself and no shader packs are
        // installed here.
        D3D9.programmableShaders = c.programmable;
        EXPECT_EQ(GetUsableShaderModel(), c.model) << std::hex << c.vertex << " " << c.pixel;
        TerminateEngine();
    }
}

// Worked values, and the lookup texture's texels from them.
TEST(MaxBrightness, WorkedValuesAndTheLookupTexels)
{
    struct Case {
        int r, g, b;
        int wantR, wantG, wantB;
    };
    // The largest component is raised to 255 and the others scale with it: 10, 20, 30 times 8.5
    // gives 85, 170, 255. Exact halves are pinned in both directions, as 50 of 100 and 100 of 200
    // are both 127.5 but must give 127 and 128. Black becomes white, 300 is held at 255, and a
    // colour that already contains 255 stays unchanged.
    for (Case const c : {Case{100, 50, 0, 255, 127, 0}, Case{200, 100, 50, 255, 128, 64}, Case{10, 20, 30, 85, 170, 255},
                         Case{128, 128, 0, 255, 255, 0}, Case{0, 0, 0, 255, 255, 255}, Case{64, 64, 64, 255, 255, 255},
                         Case{300, 0, 0, 255, 0, 0}, Case{254, 254, 255, 254, 254, 255}}) {
        std::uint8_t r = 0;
        std::uint8_t g = 0;
        std::uint8_t b = 0;
        ComputeMaxBrightnessRGB(c.r, c.g, c.b, &r, &g, &b);
        EXPECT_EQ(r, c.wantR) << c.r << " " << c.g << " " << c.b;
        EXPECT_EQ(g, c.wantG) << c.r << " " << c.g << " " << c.b;
        EXPECT_EQ(b, c.wantB) << c.r << " " << c.g << " " << c.b;
    }
    constexpr unsigned Edge = 16;
    std::vector<std::uint32_t> texels(Edge * Edge * Edge);
    // The row pitch is 16 * 4 = 64 bytes and the slice pitch 16 * 64 = 1024, so the box is packed
    // without gaps and at() can index the vector directly.
    D3DLOCKED_BOX box{static_cast<int>(Edge * 4), static_cast<int>(Edge * Edge * 4), texels.data()};
    FillMaxBrightnessBox(box, Edge);
    auto at = [&](unsigned x, unsigned y, unsigned z) { return texels[(z * Edge + y) * Edge + x]; };
    EXPECT_EQ(at(0, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(at(7, 3, 5), 0xFFFFFFFFu);  // the dark corner is white
    EXPECT_EQ(at(8, 0, 0), 0xFFFF0000u);
    // x is red, y green and z blue, and the index is doubled to get the colour: (10, 5, 0) stands
    // for (20, 10, 0), whose green comes out as 0x7F, the 127 of the table above.
    EXPECT_EQ(at(10, 5, 0), 0xFFFF7F00u);  // (20, 10, 0) as (100, 50, 0)
    EXPECT_EQ(at(5, 10, 15), 0xFF55AAFFu); // (10, 20, 30)
}
