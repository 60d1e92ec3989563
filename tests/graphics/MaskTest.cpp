// Drawing through the mask on the device and on the memory screen. Each
// pixel of a masked scene must be what the same scene draws without the mask
// where the mask byte is 0, and the picture from before the scene elsewhere;
// the two roads may differ only where their unmasked drawing differs. Also the
// mask buffer's layout, its carrying over when it grows, nesting, refusals,
// a change of draw target and a device restore.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "GraphScene.h"
#include "GraphicsEngineFixture.h"
#include "OvGraphicsLoad.h"
#include "OvGraphicsMask.h"
#include "OvGraphicsMaskTestHooks.h"
#include "OvGraphicsSettings.h"
#include "OvGraphicsTarget.h"

using namespace ovkit;
using namespace platform;

namespace {

// Runs the engine on one road at a time, draws with and without the mask, and compares the frames
// read back pixel by pixel. MaskByte is the one definition of the test mask: MaskBytes hands it to
// the engine, and the tests ask it again for the wanted pixels, so no picture has to be stored.
// The fixture's helpers go in order: StartOn, then MakeMask, then EnableMaskScreen(1) for the
// drawing that is to be masked. MaskState and the draw counters are read directly, the counters as
// differences.
constexpr int kWidth = 800;
constexpr int kHeight = 600;

// Open cells, cells closed by 255 and by small values (any non-zero byte
// protects), an open band on the right with a closed disc in it.
std::uint8_t MaskByte(int x, int y)
{
    // The disc has its centre at (680, 420) and a radius of 70, edge excluded: the centre gives
    // 255, while (750, 420) gives 70 * 70, which is not below 4900, so it is open.
    if (x >= 600) {
        int const dx = x - 680;
        int const dy = y - 420;
        return dx * dx + dy * dy < 70 * 70 ? 255 : 0;
    }
    static constexpr std::uint8_t cells[] = {0, 255, 0, 1, 0, 128};
    // Cells are 50 by 40 pixels, and a step right or down moves one entry on, so open and closed
    // cells alternate. At (60, 90) the index is 1 + 2 = 3, which gives the value 1: closed.
    return cells[(x / 50 + y / 40) % 6];
}

// Rows lie one after another without padding, so with a width of 800 the pixel (680, 420) is byte
// 336680.
std::vector<std::uint8_t> MaskBytes(int width, int height)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            bytes[static_cast<std::size_t>(y) * width + x] = MaskByte(x, y);
        }
    }
    return bytes;
}

// The whole screen covered with a picture that tells positions.
void DrawOldPicture(RESOURCE_HANDLE tile)
{
    SetBlendModeParam(0, 0);
    // The steps match the 200 by 150 tile the caller makes: four columns and four rows cover 800
    // by 600 with no gap. A tile of another size would leave old pixels or overlap.
    for (int y = 0; y < kHeight; y += 150) {
        for (int x = 0; x < kWidth; x += 200) {
            ASSERT_EQ(PutGraph(x, y, tile, 0), 0);
        }
    }
}

// Makes five draw calls under three blend settings. The masked test expects five ended masked
// draws from it, so a call added or removed here changes that number too. The checks are EXPECTs,
// so a failed draw does not return early with a blend setting left on.
void DrawScene(RESOURCE_HANDLE picture)
{
    EXPECT_EQ(PutGraph(50, 40, picture, 0), 0);
    SetBlendModeParam(1, 128);
    EXPECT_EQ(PutGraph(250, 180, picture, 0), 0);
    SetBlendModeParam(0, 0);
    EXPECT_EQ(PutBox(500, 100, 780, 560, PackColorCode(200, 40, 40), 1), 0);
    SetBlendModeParam(2, 200);
    EXPECT_EQ(PutBox(0, 500, 800, 600, PackColorCode(20, 90, 160), 1), 0);
    SetBlendModeParam(0, 0);
    // Partly off the screen: the rectangle is clamped into the draw area.
    EXPECT_EQ(PutGraph(650, 450, picture, 0), 0);
}

// The helpers use ASSERT, which on failure leaves only the helper: the test body that called it
// goes on.
class Masks : public vun2test::GraphicsEngine {
protected:
    // kMemory runs with the hardware flag off. The other three use the device and differ in the
    // profile it reports: the default one, one with shader versions of 0.0, and one lacking
    // D3DFMT_A8R8G8B8.
    enum Road { kMemory, kShaders, kFixedStages, kNarrowAlpha };

    void StartOn(Road road)
    {
        bool const device = road != kMemory;
        SetHardwareRenderingFlag(device ? 1 : 0);
        SetScreenMode(kWidth, kHeight, 32, 60);
        Direct3D9TestProfile profile = device ? Direct3D9TestProfile{} : Small();
        if (road == kFixedStages) {
            profile.vertexShaderVersion = D3DVS_VERSION(0, 0);
            profile.pixelShaderVersion = D3DPS_VERSION(0, 0);
        }
        if (road == kNarrowAlpha) {
            // The mask's alpha goes into the high byte of a 16-bit texel.
            profile.missingFormats = {D3DFMT_A8R8G8B8};
        }
        Start(profile);
        // Checks that the engine really took the road asked for. Without this, a fallback to
        // another road could pass the pixel comparisons while the wanted road went untested.
        ASSERT_EQ(D3D9.hardwareMode, device ? 1 : 0);
        ASSERT_EQ(D3D9.programmableShaders, road == kShaders || road == kNarrowAlpha ? 1 : 0);
        if (road == kNarrowAlpha) {
            // Either format will do, since both hold alpha at the top of the 16-bit texel: four
            // bits in one, a single bit in the other.
            ASSERT_TRUE(D3D9.maskFormats[1] == D3DFMT_A4R4G4B4 || D3D9.maskFormats[1] == D3DFMT_A1R5G5B5);
        }
    }

    // The mask screen made, the test mask drawn into it, use off.
    static void MakeMask()
    {
        ASSERT_EQ(TestCreateMaskScreen(), 0);
        std::vector<std::uint8_t> const bytes = MaskBytes(kWidth, kHeight);
        RESOURCE_HANDLE const mask = TestMakeMask(kWidth, kHeight, bytes.data());
        ASSERT_NE(mask, -1);
        ASSERT_EQ(TestDrawMask(mask, 0, 0), 0);
        // The handle was only the source of the drawing. The mask now lives in the mask screen,
        // and the tests still find its bytes there after this.
        DeleteHandle(mask);
    }

    // What the draw target shows (not the mask screen the draws go to).
    static d3dtest::Frame Target()
    {
        if (D3D9.hardwareMode == 0) {
            return vun2test::MemoryScreen();
        }
        // Batched vertices must be drawn and the scene ended before the surface is read, or the
        // frame would lack the latest draws.
        FlushVertexBatch();
        EndSceneIfBegun();
        d3dtest::Frame frame = d3dtest::ReadFrame(D3D9.device, RealDrawTargetSurface(0));
        // Alpha is forced to 255, so that frames are compared by colour alone: 0x00123456 and
        // 0xFF123456 count as equal.
        for (std::uint32_t& pixel : frame.pixels) {
            pixel |= 0xFF000000u;
        }
        return frame;
    }

    // The order matters: the loss has to be seen and the graphics device taken down first, and the
    // devices must report D3D_OK again before the engine is asked to rebuild.
    static void LoseAndRestore()
    {
        TestSetDevicesLost(D3DERR_DEVICELOST);
        ASSERT_EQ(DeviceTestCooperativeLevel(), 1);
        ASSERT_EQ(TerminateGraphicsDevice(), 0);
        TestSetDevicesLost(D3D_OK);
        ASSERT_EQ(ReinitializeGraphicsAfterReset(), 0);
        ASSERT_EQ(IsDeviceCreated(), 1);
    }
};

// Pixels where the frame differs from wanted.
int Differing(d3dtest::Frame const& got, d3dtest::Frame const& wanted)
{
    // Walks the pixels of got and uses the same index in wanted, so both frames must have the same
    // size.
    int count = 0;
    for (std::size_t i = 0; i < got.pixels.size(); ++i) {
        count += got.pixels[i] != wanted.pixels[i] ? 1 : 0;
    }
    return count;
}

// What happens to the engine between making the mask and drawing the masked scene.
enum class Before { Nothing, TargetChange, DeviceRestore };

struct MaskedScene {
    d3dtest::Frame unmasked;
    d3dtest::Frame masked;
};

}  // namespace

// Each case draws the old picture and the scene without the mask, then both again with the mask on
// for the scene only. The wanted frame is put together from the first two frames; the plain memory
// and device runs are kept for a comparison of the roads after the loop.
TEST_F(Masks, MaskedDrawingKeepsProtectedPixelsOnBothRoads)
{
    struct Case {
        char const* name;
        Road road;
        Before before;
    };
    Case const cases[] = {
        {"memory", kMemory, Before::Nothing},
        {"memory-target-change", kMemory, Before::TargetChange},
        {"device", kShaders, Before::Nothing},
        {"device-target-change", kShaders, Before::TargetChange},
        {"device-restore", kShaders, Before::DeviceRestore},
        {"device-fixed-stages", kFixedStages, Before::Nothing},
        {"device-narrow-alpha", kNarrowAlpha, Before::Nothing},
    };
    MaskedScene memory;
    MaskedScene device;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        StartOn(c.road);
        MakeMask();
        // The restore comes before the graphs and the frames are made, so what is compared later
        // was drawn on the restored device.
        if (c.before == Before::DeviceRestore) {
            ASSERT_EQ(EnableMaskScreen(1), 0);
            LoseAndRestore();
            // In use again, with the mask it had.
            EXPECT_EQ(GetMaskScreenUseFlag(), 1);
            EXPECT_EQ(IsMaskInEffect(), 1);
            EXPECT_EQ(MaskState.buffer[420 * MaskState.pitch + 680], 255);
            // Use goes off again because the old picture and the first scene must be drawn
            // unmasked.
            ASSERT_EQ(EnableMaskScreen(0), 0);
        }
        RESOURCE_HANDLE const tile = vun2test::MakeGraph(200, 150);
        RESOURCE_HANDLE const picture = vun2test::MakeGraph(300, 200);
        ASSERT_NE(tile, -1);
        ASSERT_NE(picture, -1);

        DrawOldPicture(tile);
        d3dtest::Frame const old = Target();
        DrawScene(picture);
        d3dtest::Frame const unmasked = Target();

        // The unmasked scene has overwritten the old picture. It is drawn again while the mask is
        // still off, so that it also fills the protected pixels.
        DrawOldPicture(tile);
        ASSERT_EQ(EnableMaskScreen(1), 0);
        if (c.before == Before::TargetChange) {
            GRAPH_CREATE_PARAM param;
            InitGraphCreateParamScreen(&param, 32, 0);
            // A target larger than 800 by 600 makes the mask buffer grow while in use. The scene
            // is then drawn on the back screen, which shows that the mask survived both changes of
            // target. The big screen is deleted only once it is no longer the target.
            RESOURCE_HANDLE const big = CreateScreenGraphCore(&param, 1024, 640, 0, 0, 0);
            ASSERT_NE(big, -1);
            ASSERT_EQ(SelectDrawTarget(big), 0);
            EXPECT_EQ(MaskState.width, 1024);
            EXPECT_EQ(MaskState.height, 640);
            EXPECT_EQ(MaskState.pitch, 1024);
            EXPECT_EQ(IsMaskInEffect(), 1);
            ASSERT_EQ(SelectDrawTarget(DRAW_SCREEN_BACK), 0);
            EXPECT_EQ(IsMaskInEffect(), 1);
            DeleteHandle(big);
        }
        long long const ends = MaskedDrawEnds;
        DrawScene(picture);
        EXPECT_EQ(MaskedDrawEnds - ends, 5);
        d3dtest::Frame const masked = Target();
        ASSERT_EQ(EnableMaskScreen(0), 0);

        d3dtest::Frame wanted = old;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                std::size_t const i = static_cast<std::size_t>(y) * kWidth + x;
                // At (10, 10) the mask byte is 0, so the scene's pixel is wanted; at (60, 10) it
                // is 255, so the old picture's pixel is.
                wanted.pixels[i] = MaskByte(x, y) == 0 ? unmasked.pixels[i] : old.pixels[i];
            }
        }
        ASSERT_EQ(masked.pixels.size(), wanted.pixels.size());
        // Guards the test itself: if the scene changed nothing, a mask that was ignored would pass
        // as well.
        ASSERT_NE(Differing(unmasked, old), 0);
        int const wrong = Differing(masked, wanted);
        EXPECT_EQ(wrong, 0);
        // Setting the environment variable to anything, even an empty value, writes the frames of
        // passing cases too.
        if (wrong != 0 || std::getenv("VUN2_WRITE_FRAMES") != nullptr) {
            std::printf("frames in %s\n", WriteFrames(std::string("mask-") + c.name, masked, wanted).c_str());
        }
        // Only the runs with no step in between are kept, so the two roads are compared after the
        // same calls.
        if (c.before == Before::Nothing && (c.road == kMemory || c.road == kShaders)) {
            (c.road == kShaders ? device : memory) = MaskedScene{unmasked, masked};
        }
        ASSERT_EQ(TerminateEngine(), 0);
    }

    // The mask adds no difference between the roads: where they differ with
    // the mask, they differ without it too.
    int roadDifference = 0;
    int maskedDifference = 0;
    int added = 0;
    for (std::size_t i = 0; i < device.masked.pixels.size(); ++i) {
        bool const unmaskedDiffers = device.unmasked.pixels[i] != memory.unmasked.pixels[i];
        bool const maskedDiffers = device.masked.pixels[i] != memory.masked.pixels[i];
        roadDifference += unmaskedDiffers ? 1 : 0;
        maskedDifference += maskedDiffers ? 1 : 0;
        // Counts pixels on which the roads agree without the mask but not with it. A pixel that
        // differs both ways is in the first two totals and not in this one; only this count has to
        // be zero.
        added += maskedDiffers && !unmaskedDiffers ? 1 : 0;
    }
    std::printf("roads differ on %d pixels unmasked, %d masked, %d only with the mask\n", roadDifference,
                maskedDifference, added);
    EXPECT_EQ(added, 0);
    if (added != 0) {
        std::printf("frames in %s\n", WriteFrames("mask-roads", device.masked, memory.masked).c_str());
    }
}

// PutBox begins and ends a masked draw of its own, so calling it between BeginMaskedDraw and
// EndMaskedDraw gives two levels. The target must stay unchanged until the outer end.
TEST_F(Masks, NestedBeginsCompositeOnceAtTheLastEndAndOnlyInsideTheDrawArea)
{
    for (Road const road : {kMemory, kShaders}) {
        SCOPED_TRACE(road == kMemory ? "memory" : "device");
        StartOn(road);
        MakeMask();
        ASSERT_EQ(EnableMaskScreen(1), 0);
        platform::RECT const whole{0, 0, kWidth, kHeight};
        d3dtest::Frame const before = Target();

        ASSERT_EQ(BeginMaskedDraw(&whole), 0);
        EXPECT_EQ(PutBox(0, 0, 300, 300, PackColorCode(250, 250, 0), 1), 0);
        // The box's own end is the inner one.
        EXPECT_EQ(Differing(Target(), before), 0);
        ASSERT_EQ(EndMaskedDraw(&whole), 0);
        d3dtest::Frame const after = Target();
        int changed = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                std::size_t const i = static_cast<std::size_t>(y) * kWidth + x;
                bool const drawn = x < 300 && y < 300 && MaskByte(x, y) == 0;
                changed += after.pixels[i] != before.pixels[i] ? 1 : 0;
                // Checks both directions: open pixels inside the box must change, and the rest
                // must not. The box's colour therefore has to differ from what the screen showed
                // before.
                ASSERT_EQ(after.pixels[i] != before.pixels[i], drawn) << x << ", " << y;
            }
        }
        EXPECT_GT(changed, 0);

        // An end whose rectangle lies outside the draw area composites nothing.
        ASSERT_EQ(SetDrawAreaRect(0, 0, 400, 300), 0);
        platform::RECT const outside{500, 400, 600, 500};
        // The rectangle starts at (500, 400) and the draw area stops at (400, 300), so they share
        // no pixel. The box fills the whole area, yet none of it may reach the target.
        ASSERT_EQ(BeginMaskedDraw(&outside), 0);
        EXPECT_EQ(PutBox(0, 0, 400, 300, PackColorCode(0, 250, 250), 1), 0);
        ASSERT_EQ(EndMaskedDraw(&outside), 0);
        EXPECT_EQ(Differing(Target(), after), 0);
        EXPECT_EQ(MaskState.nesting, 0);
        // An end without a begin leaves the nesting alone.
        EXPECT_EQ(EndMaskedDraw(&whole), 0);
        EXPECT_EQ(MaskState.nesting, 0);
        ASSERT_EQ(TerminateEngine(), 0);
    }
}

TEST_F(Masks, TheBufferIsPaddedToFourBytesAndGrowsCarryingTheMaskOver)
{
    for (Road const road : {kShaders, kNarrowAlpha}) {
        SCOPED_TRACE(road == kShaders ? "8-bit alpha" : "16-bit texels");
        StartOn(road);
        struct Size {
            int width, height, pitch, textureWidth, textureHeight;
        };
        // The pitch is the width rounded up to a multiple of 4 (101 gives 104, 100 stays), and
        // texture sides go up to a power of two (101 gives 128, 7 gives 8).
        for (Size const s : {Size{101, 7, 104, 128, 8}, Size{100, 7, 100, 128, 8}, Size{1, 1, 4, 1, 1}}) {
            ASSERT_EQ(BuildMaskSurface(1, s.width, s.height), 0);
            EXPECT_EQ(MaskState.pitch, s.pitch) << s.width;
            EXPECT_EQ(MaskState.textureWidth, s.textureWidth);
            EXPECT_EQ(MaskState.textureHeight, s.textureHeight);
            // The buffer does not shrink, so each size needs a fresh start; InitMaskHandleType
            // must follow TerminateMask before a surface can be built again.
            ASSERT_EQ(TerminateMask(), 0);
            ASSERT_EQ(InitMaskHandleType(), 0);
        }

        MakeMask();
        EXPECT_EQ(MaskState.textureWidth, 1024);
        EXPECT_EQ(MaskState.textureHeight, 1024);
        // The pitch goes from 800 to 1000, so the start of row 1 moves from byte 800 to byte 1000:
        // the old mask has to be carried over row by row.
        ASSERT_EQ(BuildMaskSurface(1, 1000, 600), 0);
        EXPECT_EQ(MaskState.width, 1000);
        EXPECT_EQ(MaskState.pitch, 1000);
        EXPECT_EQ(MaskState.textureWidth, 1024);
        // A smaller size never shrinks it.
        ASSERT_EQ(BuildMaskSurface(1, 10, 10), 0);
        EXPECT_EQ(MaskState.width, 1000);

        std::vector<std::uint8_t> texels;
        UINT pitch = 0;
        ASSERT_TRUE(TestReadTextureLevel(MaskState.maskTexture, 0, 0, &texels, &pitch));
        int const texelBytes = D3D9.maskFormats[1] == D3DFMT_A8R8G8B8 ? 4 : 2;
        int wrongBuffer = 0;
        int wrongTexture = 0;
        for (int y = 0; y < 600; y += 3) {
            for (int x = 0; x < 1000; ++x) {
                // Columns 800 to 999 are new and must be open.
                std::uint8_t const want = x < kWidth ? MaskByte(x, y) : 0;
                wrongBuffer += MaskState.buffer[y * MaskState.pitch + x] != want ? 1 : 0;
                // Alpha is in the texel's last byte: for x = 10 that is byte 43 of the row with
                // 4-byte texels and byte 21 with 2-byte ones. The texture has its own pitch, apart
                // from the buffer's.
                std::uint8_t const alpha = texels[y * pitch + x * texelBytes + texelBytes - 1];
                // A 16-bit texel's high byte is all set for any protected pixel.
                std::uint8_t const wantAlpha = texelBytes == 4 ? want : want != 0 ? 0xFF : 0;
                wrongTexture += alpha != wantAlpha ? 1 : 0;
            }
        }
        EXPECT_EQ(wrongBuffer, 0);
        EXPECT_EQ(wrongTexture, 0);
        ASSERT_EQ(TerminateEngine(), 0);
    }
}

// Walks the mask's states in order: set up without a screen, with a screen, taken down, and set up
// again.
TEST_F(Masks, WithoutAMaskScreenNothingIsMaskedAndTheOperationsRefuse)
{
    Start(Small(8192));
    RESOURCE_HANDLE const graph = vun2test::MakeGraph(20, 10);
    // No mask buffer yet.
    EXPECT_EQ(EnableMaskScreen(1), -1);
    EXPECT_EQ(GetMaskScreenUseFlag(), 0);
    EXPECT_EQ(IsMaskInEffect(), 0);
    long long const begins = MaskedDrawBegins;
    EXPECT_EQ(PutGraph(0, 0, graph, 0), 0);
    // With no mask in effect a draw does not even begin a masked draw.
    EXPECT_EQ(MaskedDrawBegins, begins);
    EXPECT_EQ(TestDrawMask(graph, 0, 0), -1);
    EXPECT_EQ(TestMakeMask(0, 4, nullptr), -1);

    // Refused because the mask is already set up; the same call succeeds at the end, after
    // TerminateMask.
    EXPECT_EQ(InitMaskHandleType(), -1);
    ASSERT_EQ(TestCreateMaskScreen(), 0);
    EXPECT_EQ(EnableMaskScreen(1), 0);
    EXPECT_EQ(IsMaskInEffect(), 1);
    // Taking the mask down while it is in use also clears the use flag. From here the calls are
    // refused until InitMaskHandleType runs again.
    EXPECT_EQ(TerminateMask(), 0);
    EXPECT_EQ(IsMaskInEffect(), 0);
    EXPECT_EQ(GetMaskScreenUseFlag(), 0);
    EXPECT_EQ(TerminateMask(), -1);
    EXPECT_EQ(RecreateMaskScreen(), -1);
    EXPECT_EQ(EnableMaskScreen(1), -1);
    EXPECT_EQ(TestCreateMaskScreen(), -1);
    EXPECT_EQ(InitMaskHandleType(), 0);
}
