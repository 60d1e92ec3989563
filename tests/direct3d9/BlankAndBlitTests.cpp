// DirectDraw's vertical blank and the GDI picture blits.
#include <time.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Direct3D9TestSupport.h"
#include "ThreadShare.h"
#include "Modules/ModulesTestHooks.h"
#include "Kernel/KernelTestHooks.h"
#include "Direct3D9/Direct3D9TestHooks.h"
#include "Gdi/GdiTestHooks.h"
#include "Window/WindowPicture.h"

namespace d3dtest {
namespace {

// Gives back an object that still needs Initialize before its other calls work. The pointer starts
// null and stays so when COM refuses the class, so callers check it before use and release what
// they get. The HRESULT is handed out only to callers who pass a place for it.
IDirectDraw7* MakeDirectDraw(HRESULT* result = nullptr)
{
    IDirectDraw7* directDraw = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_DirectDraw7, nullptr, 7, IID_IDirectDraw7, reinterpret_cast<void**>(&directDraw));
    if (result != nullptr) {
        *result = hr;
    }
    return directDraw;
}

TEST_F(D3DTest, DirectDrawIsMadeThroughComAndInitialisedOnce)
{
    IDirectDraw7* directDraw = MakeDirectDraw();
    ASSERT_NE(directDraw, nullptr);
    // Asked between creation and Initialize on purpose: an object made through COM exists but
    // refuses work until Initialize has succeeded, and a second Initialize is refused as well.
    EXPECT_EQ(directDraw->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr), DDERR_NOTINITIALIZED);
    ASSERT_EQ(directDraw->Initialize(nullptr), DD_OK);
    EXPECT_EQ(directDraw->Initialize(nullptr), DDERR_ALREADYINITIALIZED);
    EXPECT_EQ(directDraw->SetCooperativeLevel(window_, DDSCL_NORMAL), DD_OK);
    // The display's rate: the driver's, else the 60 Hz the blanks keep (the
    // offscreen driver and Xvfb tell none); the test side's, or none at all.
    struct Case {
        int told;
        HRESULT result;
        DWORD frequency;
    };
    // The frequency starts at 7 so that a refused call can be seen to leave it alone: told 0, the
    // call gives DDERR_UNSUPPORTED and 7 remains. Told 144, it gives 144. Told -1, the answer
    // depends on the display, so the expected 0 only marks the looser check below.
    for (Case const& c : {Case{-1, DD_OK, 0}, Case{144, DD_OK, 144}, Case{0, DDERR_UNSUPPORTED, 7}}) {
        TestSetMonitorFrequency(c.told);
        DWORD frequency = 7;
        EXPECT_EQ(directDraw->GetMonitorFrequency(&frequency), c.result) << c.told;
        if (c.frequency != 0) {
            EXPECT_EQ(frequency, c.frequency) << c.told;
        } else {
            EXPECT_GT(frequency, 1u);  // whatever the display here says, a rate
        }
    }
    TestSetMonitorFrequency(-1);
    directDraw->Release();

    // A fresh object is needed, since the first one was already initialised and would answer
    // DDERR_ALREADYINITIALIZED instead of the injected error.
    TestFailD3D9Step(D3D9Step::DirectDrawInitialize, 1, DDERR_GENERIC);
    directDraw = MakeDirectDraw();
    EXPECT_EQ(directDraw->Initialize(nullptr), DDERR_GENERIC);
    directDraw->Release();

    // With the class absent the creation itself fails, so no object comes back and there is
    // nothing to release; the reason arrives only through the HRESULT.
    TestSetComClassAbsent(CLSID_DirectDraw7, true);
    HRESULT hr = S_OK;
    EXPECT_EQ(MakeDirectDraw(&hr), nullptr);
    EXPECT_EQ(hr, REGDB_E_CLASSNOTREG);
}

TEST_F(D3DTest, VerticalBlanksFollowTheManualClock)
{
    // The exact periods below can be compared only on the manual clock, where no time passes
    // between the end of a wait and the reading of the counter.
    TestUseManualClock(true);
    IDirectDraw7* directDraw = MakeDirectDraw();
    ASSERT_EQ(directDraw->Initialize(nullptr), DD_OK);
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    // Turns counter ticks into microseconds by dividing by the ticks in one microsecond, so the
    // counter must run at 1 MHz or faster; a slower one would make the divisor zero.
    auto micro = [&] {
        LARGE_INTEGER now{};
        QueryPerformanceCounter(&now);
        return now.QuadPart / (frequency.QuadPart / 1000000);
    };
    // This wait ends on a blank, so every difference taken in the loop spans one whole period
    // rather than a part of one.
    directDraw->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
    std::vector<LONGLONG> periods;
    LONGLONG previous = micro();
    for (int i = 0; i < 6; ++i) {
        directDraw->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
        periods.push_back(micro() - previous);
        previous = micro();
    }
    // A 60 Hz period is 16666.67 microseconds, so whole microseconds must alternate to avoid
    // drift: 16667 + 16666 + 16667 = 50000 for three blanks, and 100000 for all six.
    EXPECT_EQ(periods, (std::vector<LONGLONG>{16667, 16666, 16667, 16667, 16666, 16667}));
    // Time already past a blank waits only for the next one.
    TestSetVerticalBlankPeriods({10000});
    directDraw->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
    previous = micro();
    TestAdvanceClock(4);
    directDraw->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
    EXPECT_EQ(micro() - previous, 10000);
    // One wait to reach a blank, six in the loop and two with the 10000 period make nine.
    EXPECT_EQ(TestVerticalBlankWaits(), 9);
    directDraw->Release();
}

// On the real clock the wait sleeps to the blank: the waiting thread uses a
// sliver of the time it waits (spinning through the last milliseconds of
// each period took a tenth of it).
TEST_F(D3DTest, VerticalBlankWaitsSleepRatherThanSpin)
{
    TestUseManualClock(false);
    IDirectDraw7* directDraw = MakeDirectDraw();
    ASSERT_EQ(directDraw->Initialize(nullptr), DD_OK);
    directDraw->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
    double const share = vun2test::LeastBusyShare(
        [&] {
            double const wall = vun2test::ClockSeconds(CLOCK_MONOTONIC);
            for (int i = 0; i < 12; ++i) {
                directDraw->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
            }
            // Guards the measurement: if the waits came back at once, the low processor share
            // would prove nothing. At 60 Hz twelve blanks take about 0.2 seconds, well over the
            // bound.
            EXPECT_GT(vun2test::ClockSeconds(CLOCK_MONOTONIC) - wall, 0.1);  // eleven periods and more
        },
        0.03);
    EXPECT_LT(share, 0.03);
    directDraw->Release();
}

// Lays the three colour masks directly behind the header, where a BITMAPINFO with BI_BITFIELDS is
// expected to carry them. No field may come between the two.
struct DibHeader {
    BITMAPINFOHEADER header;
    DWORD masks[3];
};

// A positive height means rows stored from the bottom up, a negative one from the top down.
// Whatever is not set here stays zero, the masks of a BI_RGB picture included.
DibHeader Header(int width, int height, int bits, DWORD compression, DWORD red = 0, DWORD green = 0, DWORD blue = 0)
{
    DibHeader dib{};
    dib.header.biSize = sizeof(BITMAPINFOHEADER);
    dib.header.biWidth = width;
    dib.header.biHeight = height;
    dib.header.biPlanes = 1;
    dib.header.biBitCount = static_cast<WORD>(bits);
    dib.header.biCompression = compression;
    dib.masks[0] = red;
    dib.masks[1] = green;
    dib.masks[2] = blue;
    return dib;
}

// The header is the first member, so its address is that of the whole structure. The result points
// into the caller's object and is good only while that lives.
BITMAPINFO const* Info(DibHeader const& dib) { return reinterpret_cast<BITMAPINFO const*>(&dib); }

TEST_F(D3DTest, SetDIBitsToDeviceShowsEveryDepthAndOrientation)
{
    HDC dc = GetDC(window_);
    // 2 x 2 pictures whose top row is red, green and bottom row blue, white.
    std::uint32_t top32[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    std::uint32_t bottom32[4] = {0x0000FF, 0xFFFFFF, 0xFF0000, 0x00FF00};
    std::uint16_t bottom565[4] = {0x001F, 0xFFFF, 0xF800, 0x07E0};
    // Each row holds two pixels of three bytes in the order blue, green, red, then two bytes of
    // padding to reach a multiple of four: blue, white, padding, then red, green, padding.
    std::uint8_t bottom24[16] = {0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0, 0, 0};
    struct Case {
        DibHeader dib;
        void const* bits;
    } const cases[] = {
        {Header(2, -2, 32, BI_BITFIELDS, 0xFF0000, 0xFF00, 0xFF), top32},
        {Header(2, 2, 32, BI_RGB), bottom32},
        {Header(2, 2, 16, BI_BITFIELDS, 0xF800, 0x07E0, 0x001F), bottom565},
        {Header(2, 2, 24, BI_RGB), bottom24},
    };
    for (auto const& c : cases) {
        // The return value counts the rows taken, so 2 is success. All four pictures must show the
        // same colours, which also demands that a full 5-bit or 6-bit channel widens to 0xFF:
        // 0xF800 becomes 0xFF0000.
        ASSERT_EQ(SetDIBitsToDevice(dc, 4, 6, 2, 2, 0, 0, 0, 2, c.bits, Info(c.dib), DIB_RGB_COLORS), 2);
        EXPECT_EQ(WindowPixel(4, 6), 0xFF0000u) << c.dib.header.biBitCount;
        EXPECT_EQ(WindowPixel(5, 6), 0x00FF00u);
        EXPECT_EQ(WindowPixel(4, 7), 0x0000FFu);
        EXPECT_EQ(WindowPixel(5, 7), 0xFFFFFFu);
    }
    // Eight bits per pixel and a null device context are both answered with zero rows.
    DibHeader bad = Header(2, 2, 8, BI_RGB);
    EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, 2, 2, 0, 0, 0, 2, top32, Info(bad), DIB_RGB_COLORS), 0);
    EXPECT_EQ(SetDIBitsToDevice(nullptr, 0, 0, 2, 2, 0, 0, 0, 2, top32, Info(cases[0].dib), DIB_RGB_COLORS), 0);
    ReleaseDC(window_, dc);
}

// Pixels shown in the window's surface: whole rows where nothing is stretched
// or mirrored, pixel by pixel otherwise, both clipped to the window (320 x 240)
// and taking the same source pixel as the nearest-pixel model.
TEST_F(D3DTest, WindowPixelsAreShownAsTheNearestSourcePixels)
{
    int const sw = 12, sh = 9;
    std::vector<std::uint32_t> source(static_cast<std::size_t>(sw * sh));
    for (int i = 0; i < sw * sh; ++i) {
        // Every source pixel gets its own value, so a wrong row or column cannot pass unnoticed.
        // The largest, 108 times 0x010203, is 0x6CD944 and still fits in 24 bits.
        source[static_cast<std::size_t>(i)] = 0x010203u * static_cast<std::uint32_t>(i + 1);
    }
    struct Case {
        char const* name;
        int x, y, width, height, srcX, srcY, srcWidth, srcHeight;
        bool mirrorX, mirrorY;
    } const cases[] = {
        {"1:1 from inside the source", 20, 30, 8, 5, 3, 2, 8, 5, false, false},
        {"1:1 past the left and top edges", -3, -2, 10, 7, 1, 1, 10, 7, false, false},
        {"1:1 past the right and bottom edges", 315, 236, 9, 6, 2, 3, 9, 6, false, true},
        {"mirrored across", 40, 40, 12, 9, 0, 0, 12, 9, true, false},
        {"stretched twice", 60, 60, 24, 18, 0, 0, 12, 9, false, false},
        {"shrunk", 100, 100, 6, 5, 0, 0, 12, 9, true, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ShowWindowPixels(window_, c.x, c.y, c.width, c.height, source.data(), sw * 4, c.srcX, c.srcY,
                                     c.srcWidth, c.srcHeight, c.mirrorX, c.mirrorY));
        int width = 0;
        int height = 0;
        // The first read passes no buffer and only learns the size; the second fills a vector made
        // to that size.
        ASSERT_TRUE(TestReadWindowPixels(window_, &width, &height, nullptr, 0));
        std::vector<DWORD> shown(static_cast<std::size_t>(width * height));
        TestReadWindowPixels(window_, &width, &height, shown.data(), static_cast<int>(shown.size()));
        for (int dy = std::max(c.y, 0); dy < std::min(c.y + c.height, 240); ++dy) {
            for (int dx = std::max(c.x, 0); dx < std::min(c.x + c.width, 320); ++dx) {
                // The integer division picks the nearest source pixel. Stretched from 12 to 24
                // columns, offsets 2 and 3 both give column 1. For the picture placed at x = -3,
                // the loop starts at 0, so the offset is 3 and srcX 1 makes it column 4.
                int sx = (dx - c.x) * c.srcWidth / c.width;
                int sy = (dy - c.y) * c.srcHeight / c.height;
                // Mirroring counts back from the far end of the source rectangle: shrunk from 12
                // to 6 columns, offset 1 gives 2, and mirrored 12 - 1 - 2 = 9.
                sx = c.srcX + (c.mirrorX ? c.srcWidth - 1 - sx : sx);
                sy = c.srcY + (c.mirrorY ? c.srcHeight - 1 - sy : sy);
                ASSERT_EQ(shown[static_cast<std::size_t>(dy * width + dx)], source[static_cast<std::size_t>(sy * sw + sx)] & 0xFFFFFF)
                    << dx << "," << dy;
            }
        }
    }
}

TEST_F(D3DTest, StretchDIBitsCountsTheSourceFromTheBottom)
{
    // A 4 x 4 top-down picture: its top-left 2 x 2 quarter is red, the rest grey.
    std::vector<std::uint32_t> pixels(16, 0x808080);
    pixels[0] = pixels[1] = pixels[4] = pixels[5] = 0xFF0000;
    DibHeader dib = Header(4, -4, 32, BI_BITFIELDS, 0xFF0000, 0xFF00, 0xFF);
    HDC dc = GetDC(window_);
    // Source y 2 (from the bottom) of 2 rows is the top half, as the emulated 320 x 240 output uses it.
    ASSERT_EQ(StretchDIBits(dc, 0, 0, 8, 8, 0, 2, 2, 2, pixels.data(), Info(dib), DIB_RGB_COLORS, SRCCOPY), 2);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(WindowPixel(x, y), 0xFF0000u) << x << "," << y;
        }
    }
    ASSERT_EQ(StretchDIBits(dc, 0, 0, 8, 8, 0, 0, 4, 4, pixels.data(), Info(dib), DIB_RGB_COLORS, SRCCOPY), 4);
    // Doubled in size, shown pixel (3, 3) comes from source (1, 1), the last red one, and (4, 4)
    // from source (2, 2), the first grey one on the diagonal.
    EXPECT_EQ(WindowPixel(3, 3), 0xFF0000u);
    EXPECT_EQ(WindowPixel(4, 4), 0x808080u);
    // Four rows starting at row 1 would end at row 5 of a picture that has four, so nothing is
    // drawn. The next call is refused for its raster operation, which is not SRCCOPY.
    EXPECT_EQ(StretchDIBits(dc, 0, 0, 8, 8, 0, 1, 4, 4, pixels.data(), Info(dib), DIB_RGB_COLORS, SRCCOPY), 0);
    EXPECT_EQ(StretchDIBits(dc, 0, 0, 8, 8, 0, 0, 4, 4, pixels.data(), Info(dib), DIB_RGB_COLORS, 0x00EE0086), 0);
    ReleaseDC(window_, dc);
}

TEST_F(D3DTest, BitmapCallsRefuseHandlesThatAreNotLiveSections)
{
    DibHeader dib = Header(2, 2, 24, BI_RGB);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, Info(dib), DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    // Two 24-bit pixels take six bytes; the last two are the padding each row needs.
    std::uint8_t row[8] = {1, 2, 3, 4, 5, 6, 0, 0};
    EXPECT_EQ(SetDIBits(nullptr, bitmap, 0, 1, row, Info(dib), DIB_RGB_COLORS), 1);
    EXPECT_EQ(DeleteObject(bitmap), TRUE_);
    // A freed section and a stock brush are not read.
    EXPECT_EQ(DeleteObject(bitmap), FALSE_);
    // The handle value is kept after the deletion to show that it is looked up before use: no row
    // is copied, and a second deletion reports failure.
    EXPECT_EQ(SetDIBits(nullptr, bitmap, 0, 1, row, Info(dib), DIB_RGB_COLORS), 0);
    EXPECT_EQ(DeleteObject(GetStockObject(NULL_BRUSH)), FALSE_);
}

}  // namespace
}  // namespace d3dtest
