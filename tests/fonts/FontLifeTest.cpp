// Fonts through the engine's life: built by asynchronous-load jobs, deleted
// while their job waits or runs, refused while drawing is disabled or held
// back, added from the game's files, moved to memory caches when a device
// rebuild ends in software mode, the on-screen log's own font, and 8-bit
// screens.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Direct3D9/Direct3D9TestHooks.h"
#include "FontSupport.h"
#include "Gdi/GdiTestHooks.h"
#include "OvASyncLoad.h"
#include "OvFont.h"
#include "OvGraphicsCore.h"
#include "OvGraphicsDevice.h"
#include "OvLog.h"
#include "OvLogScreen.h"
#include "OvLogTestHooks.h"
#include "OvMemImg.h"
#include "OvMemory.h"
#include "OvString.h"
#include "OvSystemBase.h"
#include "WaitUntil.h"

using namespace ovkit;
using vun2test::WaitUntil;

namespace {

constexpr std::uint32_t kLifeBackground = fonttest::ScreenBackground;
using fonttest::ClearScreen;
using fonttest::ScreenPixel;
using fonttest::WriteScreenPng;

// Jobs that hold the workers they run on until they are let go.
struct Blockers {
    std::atomic<int> started{0};
    std::atomic<bool> release{true};
};

Blockers Held;

void BlockingJob(ASYNC_LOAD_JOB*)
{
    Held.started += 1;
    while (!Held.release) {
        platform::Sleep(1);
    }
}

class FontLife : public fonttest::EngineWithGameFonts {
protected:
    void TearDown() override
    {
        platform::TestHoldCreateFont(false);
        TestSetLogDrawOn(0);
        for (int line = 0; line < 80; ++line) {
            TestSetOnScreenLogLine(line, "");
        }
        Held.release = true;
        ChangeAsyncLoadSetting(0);
        GraphicsBase.draw.drawingDisabled = 0;
        fonttest::EngineWithGameFonts::TearDown();
    }
    void Start(bool device, int bits = 32)
    {
        SetHardwareRenderingFlag(device ? 1 : 0);
        SetScreenMode(800, 600, bits, 60);
        ASSERT_EQ(InitializeEngine(), 0);
        ASSERT_EQ(IsDeviceCreated(), device ? 1 : 0);
        if (!device) {
            ClearScreen();
        }
    }
    // The pixels of a band of the screen, row by row.
    static std::vector<std::uint32_t> Band(int top, int bottom)
    {
        std::vector<std::uint32_t> pixels;
        for (int y = top; y < bottom; ++y) {
            for (int x = 0; x < 800; ++x) {
                pixels.push_back(ScreenPixel(x, y));
            }
        }
        return pixels;
    }
    static int Inked()
    {
        int count = 0;
        for (std::uint32_t p : Band(0, 600)) {
            count += p != kLifeBackground;
        }
        return count;
    }
    static int FontCount() { return HandleTables[HANDLE_TYPE_FONT].count; }
};

RESOURCE_HANDLE LifeFont(int size, int thickness, int type, int edge = -1)
{
    return CreateFontToHandle("Ume Gothic C5", size, thickness, type, -1, edge, 0, -1);
}

// CreateFontToHandle with the asynchronous-loading setting on.
RESOURCE_HANDLE GameAsync(int size, int thickness, int type, int edge = -1)
{
    ChangeAsyncLoadSetting(1);
    RESOURCE_HANDLE handle = LifeFont(size, thickness, type, edge);
    ChangeAsyncLoadSetting(0);
    return handle;
}

bool JobsDone()
{
    return WaitUntil([] { return GetAsyncJobCount() == 0; });
}

}  // namespace

// ---------------------------------------------------------------- asynchronous creation

// While its job runs the handle is refused by every operation; once done it
// is the same font a synchronous creation makes, and draws the same pixels.
TEST_F(FontLife, AnAsynchronousFontIsRefusedUntilItsJobIsDone)
{
    Start(false);
    RESOURCE_HANDLE built = LifeFont(24, 6, 3, 2);
    ASSERT_NE(built, -1);
    platform::TestHoldCreateFont(true);
    RESOURCE_HANDLE loading = GameAsync(24, 6, 3, 2);
    ASSERT_NE(loading, -1);
    ASSERT_TRUE(WaitUntil([] { return platform::TestCreateFontWaiting() == 1; }));
    EXPECT_EQ(IsHandleLoading(loading), 1);
    EXPECT_EQ(IsFontHandleValid(loading), 0);
    EXPECT_EQ(GetFontSize(loading), -1);
    EXPECT_EQ(SetFontSpace(2, loading), -1);
    EXPECT_EQ(MeasureTextWidth("星図館", -1, loading, 0), -1);
    EXPECT_EQ(DrawTextWithFont(10, 10, "星図館", 0xFFFFFF, loading, 0, 0), -1);
    EXPECT_EQ(Inked(), 0);

    platform::TestHoldCreateFont(false);
    ASSERT_TRUE(JobsDone());
    ASSERT_EQ(IsFontHandleValid(loading), 1);
    FONT_RECORD const* a = GetFontRecord(built);
    FONT_RECORD const* b = GetFontRecord(loading);
    EXPECT_EQ(b->size, 24);
    EXPECT_EQ(b->type, 3);
    EXPECT_EQ(b->edgeSize, 2);
    EXPECT_EQ(b->cellSize, a->cellSize);
    EXPECT_EQ(b->lineHeight, a->lineHeight);
    EXPECT_EQ(b->slotCount, a->slotCount);
    EXPECT_EQ(b->charSet, a->charSet);
    EXPECT_EQ(b->textureCache, 0);
    char const text[] = "ネリカの星図館2";
    EXPECT_EQ(DrawTextWithFont(10, 10, text, 0xFFE040, built, 0x2040C0, 0), 0);
    EXPECT_EQ(DrawTextWithFont(10, 60, text, 0xFFE040, loading, 0x2040C0, 0), 0);
    EXPECT_GT(Inked(), 200);
    if (Band(10, 50) != Band(60, 100)) {
        ADD_FAILURE() << "the font built by a job draws other pixels";
        WriteScreenPng("async-font-wanted.png", platform::RECT{0, 10, 800, 50}, 2);
        WriteScreenPng("async-font-got.png", platform::RECT{0, 60, 800, 100}, 2);
    }
}

// A job whose font cannot be made deletes its handle: the caller's handle
// becomes invalid and the table is as before.
TEST_F(FontLife, AnAsynchronousFontThatFailsLeavesNoHandle)
{
    Start(false);
    int const before = FontCount();
    platform::TestFailCreateFont(3);
    RESOURCE_HANDLE handle = GameAsync(16, 4, 0);
    ASSERT_NE(handle, -1) << "the handle comes back before the font is made";
    ASSERT_TRUE(JobsDone());
    EXPECT_EQ(IsFontHandleValid(handle), 0);
    EXPECT_EQ(GetHandleRecord(handle), nullptr);
    EXPECT_EQ(FontCount(), before);
    EXPECT_TRUE(Logged("指定のフォントの作成に失敗しました"));
}

// A font whose job waits behind busy workers is deleted at once and its job
// taken back: it never runs.
TEST_F(FontLife, DeletingAFontWhoseJobWaitsTakesTheJobBack)
{
    Start(false);
    Held.started = 0;
    Held.release = false;
    int const allowed = GetAsyncAllowedWorkerCount();
    ASSERT_GE(allowed, 1);
    for (int i = 0; i < allowed; ++i) {
        ASYNC_LOAD_JOB* job = NewAsyncJob(0);
        ASSERT_NE(job, nullptr);
        job->callback = &BlockingJob;
        ASSERT_EQ(QueueAsyncJob(job), 0);
    }
    ASSERT_TRUE(WaitUntil([allowed] { return Held.started == allowed; }));

    platform::TestHoldCreateFont(true);
    int const before = FontCount();
    RESOURCE_HANDLE handle = GameAsync(16, 4, 2);
    ASSERT_NE(handle, -1);
    EXPECT_EQ(GetAsyncJobCount(), allowed + 1);
    EXPECT_EQ(DeleteHandle(handle), 0);
    EXPECT_EQ(GetAsyncJobCount(), allowed) << "the font's job is gone";
    EXPECT_EQ(FontCount(), before);

    Held.release = true;
    ASSERT_TRUE(JobsDone());
    EXPECT_EQ(platform::TestCreateFontWaiting(), 0) << "no job built the deleted font";
    EXPECT_EQ(IsFontHandleValid(handle), 0);
}

// Deleting a font while its job builds it waits for the job, then deletes
// what the job made; the slot is free again.
TEST_F(FontLife, DeletingAFontWhileItsJobRunsWaitsForTheJob)
{
    Start(false);
    int const before = FontCount();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        platform::TestHoldCreateFont(true);
        RESOURCE_HANDLE handle = GameAsync(20, 6, 19, 1);
        ASSERT_NE(handle, -1);
        ASSERT_TRUE(WaitUntil([] { return platform::TestCreateFontWaiting() == 1; }));
        std::int32_t deleted = 0;
        SetHandleDeleteNotify(handle, &deleted);
        std::thread opener([&deleted] {
            WaitUntil([&deleted] { return std::atomic_ref<std::int32_t>(deleted).load() == -1; });
            platform::TestHoldCreateFont(false);
        });
        EXPECT_EQ(DeleteHandle(handle), 0);
        opener.join();
        ASSERT_TRUE(JobsDone());
        EXPECT_EQ(GetHandleRecord(handle), nullptr);
        EXPECT_EQ(FontCount(), before);
    }
    // A font made afterwards works as ever.
    RESOURCE_HANDLE handle = GameAsync(16, 4, 0);
    ASSERT_TRUE(JobsDone());
    EXPECT_EQ(MeasureTextWidth("ああ", -1, handle, 0), 32);
}

// ---------------------------------------------------------------- drawing held back

TEST_F(FontLife, NoTextIsDrawnWhileDrawingIsDisabled)
{
    Start(false);
    RESOURCE_HANDLE handle = LifeFont(16, 4, 0);
    GraphicsBase.draw.drawingDisabled = 1;
    EXPECT_EQ(DrawTextWithFont(10, 10, "星図館", 0xFFFFFF, handle, 0, 0), 0);
    EXPECT_EQ(DrawTextWithFont(10, 10, "星図館", 0xFFFFFF, -1, 0, 0), 0) << "not even the handle is looked at";
    EXPECT_FALSE(Logged("フォントハンドル値が異常です"));
    EXPECT_EQ(MeasureTextWidth("星図館", -1, handle, 0), -1);
    EXPECT_EQ(SplitTextIntoChars(-1, "星", handle, nullptr, nullptr), 0);
    EXPECT_EQ(GetFontRecord(handle)->index[0x90 | 0xAF << 8].cached, 0) << "nothing is rasterised";
    EXPECT_EQ(Inked(), 0);
    // The graphics settings' reset ends with drawing enabled.
    ResetGraphicsBaseSettings();
    EXPECT_EQ(GraphicsBase.draw.drawingDisabled, 0);

    EXPECT_EQ(DrawTextWithFont(10, 10, "星図館", 0xFFFFFF, handle, 0, 0), 0);
    EXPECT_GT(Inked(), 20);
}

// An empty draw area holds text back before anything else is looked at;
// measuring goes on.
TEST_F(FontLife, AnEmptyDrawAreaHoldsTextBack)
{
    Start(false);
    RESOURCE_HANDLE handle = LifeFont(16, 4, 0);
    for (platform::RECT const area : {platform::RECT{100, 100, 100, 300}, platform::RECT{100, 100, 300, 100}}) {
        SetMemImgDrawArea(&area);
        EXPECT_EQ(DrawTextWithFont(100, 100, "星図館", 0xFFFFFF, handle, 0, 0), 0);
        EXPECT_EQ(DrawTextWithFont(100, 100, "星図館", 0xFFFFFF, -1, 0, 0), 0);
    }
    EXPECT_FALSE(Logged("フォントハンドル値が異常です"));
    EXPECT_EQ(MeasureTextWidth("星図館", -1, handle, 0), 48);
    EXPECT_EQ(Inked(), 0);
}

// ---------------------------------------------------------------- the game's font files

// The game adds its two files through the engine's header, as it does before
// its first font: only then is "Ume Gothic C5" known, and its fonts are made
// from the game's own file.
TEST_F(FontLife, TheGameAddsItsFontFilesThroughTheEngine)
{
    Start(false);
    platform::TestResetFonts();
    platform::TestHideSystemFontFolder(fonttest::UmeFolder);
    EXPECT_EQ(EnumFontNames(nullptr, 0, "Ume Gothic C5", -1), 0);
    EXPECT_EQ(ovkit::AddFontResourceExA("resource\\font\\missing.ttf", ovkit::FR_PRIVATE, nullptr), 0);
    EXPECT_EQ(ovkit::AddFontResourceExA("resource\\font\\ume-pgc5.ttf", ovkit::FR_PRIVATE, nullptr), 1);
    EXPECT_EQ(ovkit::AddFontResourceExA("resource\\font\\ume-tgc5.ttf", ovkit::FR_PRIVATE, nullptr), 1);
    EXPECT_EQ(EnumFontNames(nullptr, 0, "Ume Gothic C5", CHARSET_SHIFTJIS), 1);
    RESOURCE_HANDLE handle = LifeFont(16, 4, 0);
    FONT_RECORD const* font = GetFontRecord(handle);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->charSet, CHARSET_SHIFTJIS) << "the face is listed, so the character set stays";
    std::string const file = platform::TestFontFile(font->gdiFont);
    EXPECT_NE(file.find("resource/font/ume-tgc5.ttf"), std::string::npos) << file;
    EXPECT_EQ(file.find(fonttest::UmeFolder), std::string::npos) << file;
}

// Damaged faces: one whose tables claim a character hundreds of thousands of
// pixels wide has its fonts refused on both roads, with the log line; one whose
// line gap is its whole height keeps the size asked (no taller font is made for
// leading that leaves no room); a sound face made the same way gives a font.
TEST_F(FontLife, FacesClaimingHugeCellsOrLeadingAreRefusedOrKeepTheirSize)
{
    for (bool device : {false, true}) {
        SCOPED_TRACE(device ? "texture cache" : "memory cache");
        if (device) {
            TearDown();
            SetUp();
        }
        Start(device);
        fonttest::TrueTypeMetrics wide;
        wide.winAscent = 1;
        wide.winDescent = 1;
        wide.advanceWidthMax = 65535;
        vun2test::WriteWholeFile("resource/font/wide.ttf", fonttest::MakeTrueTypeFont("Wide Face", wide));
        fonttest::TrueTypeMetrics gap;
        gap.lineGap = 1000;  // with 1,000 units a em: leading equal to the cell height
        vun2test::WriteWholeFile("resource/font/gap.ttf", fonttest::MakeTrueTypeFont("Gap Face", gap));
        vun2test::WriteWholeFile("resource/font/sound.ttf", fonttest::MakeTrueTypeFont("Sound Face", {}));
        ASSERT_EQ(ovkit::AddFontResourceExA("resource\\font\\gap.ttf", ovkit::FR_PRIVATE, nullptr), 1);
        ASSERT_EQ(ovkit::AddFontResourceExA("resource\\font\\wide.ttf", ovkit::FR_PRIVATE, nullptr), 1);
        ASSERT_EQ(ovkit::AddFontResourceExA("resource\\font\\sound.ttf", ovkit::FR_PRIVATE, nullptr), 1);
        for (int type : {0, 2, 19}) {
            EXPECT_EQ(CreateFontToHandle("Wide Face", 16, 4, type, -1, -1, 0, -1), -1) << type;
        }
        EXPECT_TRUE(Logged("フォントの文字サイズが大きすぎます"));
        for (int type : {0, 2, 19}) {
            RESOURCE_HANDLE const spaced = CreateFontToHandle("Gap Face", 16, 4, type, -1, -1, 0, -1);
            ASSERT_NE(spaced, -1) << type;
            FONT_RECORD const* font = GetFontRecord(spaced);
            EXPECT_NE(platform::TestFontFile(font->gdiFont).find("gap.ttf"), std::string::npos) << type;
            EXPECT_EQ(font->topTrim, 0) << type;
            EXPECT_LE(font->lineHeight, 24) << type;
            EXPECT_GT(MeasureTextWidth("AA", -1, spaced, 0), 0) << type;
        }
        RESOURCE_HANDLE const sound = CreateFontToHandle("Sound Face", 16, 4, 2, -1, -1, 0, -1);
        ASSERT_NE(sound, -1);
        EXPECT_GT(MeasureTextWidth("AA", -1, sound, 0), 0);
        EXPECT_NE(platform::TestFontFile(GetFontRecord(sound)->gdiFont).find("sound.ttf"), std::string::npos);
    }
}

// A face whose header metrics are sound but whose glyph's points reach thirty
// ems up gives a font, yet that glyph is refused and drawn as nothing on both
// roads, with the log line, instead of a bitmap of hundreds of thousands of
// pixels per character; the same glyph within its em draws.
TEST_F(FontLife, GlyphsReachingFarPastTheirEmAreNotDrawn)
{
    for (bool device : {false, true}) {
        SCOPED_TRACE(device ? "texture cache" : "memory cache");
        if (device) {
            TearDown();
            SetUp();
        }
        Start(device);
        auto Failures = [this] {
            std::string const log = LogText();
            int count = 0;
            for (auto at = log.find("GetGlyphOutline 関数が失敗しました"); at != std::string::npos;
                 at = log.find("GetGlyphOutline 関数が失敗しました", at + 1)) {
                ++count;
            }
            return count;
        };
        fonttest::TrueTypeMetrics reaching;
        reaching.glyphTop = 30000;
        vun2test::WriteWholeFile("resource/font/reach.ttf", fonttest::MakeTrueTypeFont("Reaching Face", reaching));
        vun2test::WriteWholeFile("resource/font/sound.ttf", fonttest::MakeTrueTypeFont("Sound Face", {}));
        ASSERT_EQ(ovkit::AddFontResourceExA("resource\\font\\reach.ttf", ovkit::FR_PRIVATE, nullptr), 1);
        ASSERT_EQ(ovkit::AddFontResourceExA("resource\\font\\sound.ttf", ovkit::FR_PRIVATE, nullptr), 1);
        for (int type : {0, 2, 19}) {
            SCOPED_TRACE(type);
            RESOURCE_HANDLE const font = CreateFontToHandle("Reaching Face", 40, 4, type, -1, -1, 0, -1);
            ASSERT_NE(font, -1);
            EXPECT_NE(platform::TestFontFile(GetFontRecord(font)->gdiFont).find("reach.ttf"), std::string::npos);
            int const failures = Failures();
            if (!device) {
                ClearScreen();
            }
            EXPECT_EQ(DrawTextWithFont(10, 10, "AAA", 0xFFFFFF, font, 0x0000FF, 0), 0);
            EXPECT_GT(Failures(), failures);
            if (!device) {
                EXPECT_EQ(Inked(), 0);
            }
            CloseResourceHandle(font);
        }
        RESOURCE_HANDLE const sound = CreateFontToHandle("Sound Face", 40, 4, 2, -1, -1, 0, -1);
        ASSERT_NE(sound, -1);
        if (!device) {
            ClearScreen();
            EXPECT_EQ(DrawTextWithFont(10, 10, "AAA", 0xFFFFFF, sound, 0x0000FF, 0), 0);
            EXPECT_GT(Inked(), 100);
        }
    }
}

// ---------------------------------------------------------------- device rebuilds

// A rebuild that ends in software mode moves every font to a memory cache,
// under the same handle and with its settings, and text draws into the
// memory screen.
TEST_F(FontLife, ARebuildThatEndsInSoftwareModeMovesFontsToMemoryCaches)
{
    Start(true);
    RESOURCE_HANDLE handle = LifeFont(24, 6, 3, 2);
    ASSERT_NE(handle, -1);
    ASSERT_EQ(GetFontRecord(handle)->textureCache, 1);
    SetFontSpace(2, handle);
    RESOURCE_HANDLE const defaultFont = GetDefaultFontHandle();
    int const count = FontCount();

    TerminateGraphicsDevice();
    platform::TestFailD3D9Step(platform::D3D9Step::CreateDeviceEx);
    platform::TestFailD3D9Step(platform::D3D9Step::CreateDevice);
    ASSERT_EQ(ReinitializeGraphicsAfterReset(), 0);
    ASSERT_EQ(D3D9.hardwareMode, 0);

    FONT_RECORD const* font = GetFontRecord(handle);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->textureCache, 0);
    EXPECT_NE(font->memoryCache, nullptr);
    EXPECT_EQ(font->size, 24);
    EXPECT_EQ(font->type, 3);
    EXPECT_EQ(font->edgeSize, 2);
    EXPECT_EQ(font->spacing, 2);
    EXPECT_EQ(GetDefaultFontHandle(), defaultFont);
    EXPECT_EQ(GetFontRecord(defaultFont)->textureCache, 0);
    EXPECT_EQ(FontCount(), count);

    ClearScreen();
    EXPECT_EQ(DrawTextWithFont(10, 10, "星図館", 0xFFE040, handle, 0x2040C0, 0), 0);
    EXPECT_GT(Inked(), 100);
}

// ---------------------------------------------------------------- the on-screen log

// The on-screen log starts with the engine and takes a slot of the font table
// for its font (16 pixels, thickness 4, edged); a device rebuild keeps it in
// that one slot; a restarted font system loses it, and the log makes it anew.
TEST_F(FontLife, TheOnScreenLogKeepsOneFontOfItsOwn)
{
    Start(false);
    auto logFonts = [] {
        int found = 0;
        HANDLE_TABLE const& table = HandleTables[HANDLE_TYPE_FONT];
        for (int slot = table.lowestSlot; table.count != 0 && slot <= table.highestSlot; ++slot) {
            auto const* font = reinterpret_cast<FONT_RECORD const*>(table.records[slot]);
            found += font != nullptr && font->size == 16 && font->thickness == 4 && font->type == 1 &&
                     font->edgeSize == 1 && font->faceName[0] == '\0';
        }
        return found;
    };
    EXPECT_EQ(CanStartOnScreenLog(), 1);
    EXPECT_EQ(FontCount(), 2) << "the default font and the log's";
    EXPECT_EQ(logFonts(), 1);

    ASSERT_EQ(RecreateAllFonts(), 0);
    EXPECT_EQ(MakeOnScreenLogFont(), 0);
    EXPECT_EQ(FontCount(), 2) << "the rebuilt font is taken back, not made twice";

    ASSERT_EQ(SetScreenMode(640, 480, 32, 60), 0);
    EXPECT_EQ(FontCount(), 1) << "the font system restarted with the default font";
    EXPECT_EQ(MakeOnScreenLogFont(), 0);
    EXPECT_EQ(FontCount(), 2);
    EXPECT_EQ(logFonts(), 1);
    EXPECT_EQ(DrawOnScreenLog(), 0);
    EXPECT_EQ(FontCount(), 2);

    EXPECT_EQ(EndOnScreenLog(), 0);
    EXPECT_EQ(FontCount(), 1);
}

// With the on-screen log on, every presented frame shows its lines over the
// picture: line i from the top at i x 16 pixels, white with a black edge (its
// cell is 18 rows: the edge adds one above and one below); an empty line shows
// nothing, and with the log off the frame is the picture.
class OnScreenLogDrawing : public FontLife, public ::testing::WithParamInterface<bool> {
protected:
    // The frame the window shows, 0x00RRGGBB rows top-down.
    static std::vector<platform::DWORD> ShownFrame()
    {
        int width = 0;
        int height = 0;
        std::vector<platform::DWORD> pixels(800 * 600);
        EXPECT_TRUE(platform::TestReadWindowPixels(GetMainWindow(), &width, &height, pixels.data(),
                                                   static_cast<int>(pixels.size())));
        EXPECT_EQ(width, 800);
        EXPECT_EQ(height, 600);
        return pixels;
    }
    static void PresentPicture()
    {
        PutFilledBox(0, 0, 800, 600, PackColorCode(0x20, 0x30, 0x40));
        ASSERT_EQ(FlipScreen(), 0);
    }
    struct Ink {
        int white = 0;
        int black = 0;
        int other = 0;  // neither the picture nor the text's two colours (the edge's blend)
    };
    static Ink InkIn(std::vector<platform::DWORD> const& frame, int top, int bottom)
    {
        Ink ink;
        for (int y = top; y < bottom; ++y) {
            for (int x = 0; x < 800; ++x) {
                platform::DWORD const p = frame[static_cast<std::size_t>(y) * 800 + x] & 0xFFFFFFu;
                ink.white += p == 0xFFFFFFu;
                ink.black += p == 0u;
                ink.other += p != 0xFFFFFFu && p != 0u && p != kLifeBackground;
            }
        }
        return ink;
    }
    static void WriteFramePng(char const* name, std::vector<platform::DWORD> const& frame)
    {
        vun2test::PngSpec spec;
        spec.width = 800;
        spec.height = 600;
        for (platform::DWORD p : frame) {
            spec.samples.insert(spec.samples.end(), {static_cast<int>(p >> 16 & 0xFF), static_cast<int>(p >> 8 & 0xFF),
                                                     static_cast<int>(p & 0xFF)});
        }
        fonttest::WritePngFile(name, spec);
    }
};

TEST_P(OnScreenLogDrawing, AFrameShowsTheLogsLines)
{
    bool const device = GetParam();
    Start(device);
    TestSetOnScreenLogLine(0, "ログ表示 Log line 0");
    TestSetOnScreenLogLine(2, "三行目 line 2");
    TestSetLogDrawOn(1);
    PresentPicture();
    std::vector<platform::DWORD> const shown = ShownFrame();
    WriteFramePng(device ? "onscreen-log-device.png" : "onscreen-log-memory.png", shown);
    constexpr int cell = 18;
    for (int line : {0, 2}) {
        Ink const ink = InkIn(shown, line * 16, line * 16 + cell);
        EXPECT_GT(ink.white, 60) << "line " << line << " in white";
        EXPECT_GT(ink.black, 60) << "line " << line << " edged in black";
    }
    Ink const empty = InkIn(shown, cell, 32);
    EXPECT_EQ(empty.white + empty.black + empty.other, 0) << "an empty line shows nothing";
    Ink const below = InkIn(shown, 32 + cell, 600);
    EXPECT_EQ(below.white + below.black + below.other, 0);

    TestSetLogDrawOn(0);
    PresentPicture();
    Ink const off = InkIn(ShownFrame(), 0, 600);
    EXPECT_EQ(off.white + off.black + off.other, 0) << "with the log off the frame is the picture";
}

INSTANTIATE_TEST_SUITE_P(Roads, OnScreenLogDrawing, ::testing::Bool(),
                         [](::testing::TestParamInfo<bool> const& info) { return info.param ? "Device" : "Memory"; });

// ---------------------------------------------------------------- 8-bit screens

// An 8-bit screen has no anti-aliasing: every type keeps only its edge bit
// (supersampled ones too), and text is the text and edge colours alone.
TEST_F(FontLife, AnEightBitScreenDrawsWithoutAntialiasing)
{
    Start(false, 8);
    ASSERT_EQ(GetScreenColorBits(), 8);
    struct Case {
        int asked, made, bits;
    };
    for (Case const c : {Case{0, 0, 1}, Case{1, 1, 8}, Case{2, 0, 1}, Case{3, 1, 8}, Case{18, 0, 1}, Case{19, 1, 8},
                         Case{34, 0, 1}, Case{35, 1, 8}}) {
        SCOPED_TRACE(c.asked);
        RESOURCE_HANDLE handle = LifeFont(24, 6, c.asked);
        ASSERT_NE(handle, -1);
        FONT_RECORD const* font = GetFontRecord(handle);
        EXPECT_EQ(font->type, c.made);
        EXPECT_EQ(font->memoryCacheBits, c.bits);
        ClearScreen();
        SetMemImgDrawBlendMode(0, 255);
        EXPECT_EQ(DrawTextWithFont(10, 10, "国語", 0xFFFFFF, handle, 0x0000FF, 0), 0);
        int text = 0;
        int others = 0;
        for (std::uint32_t p : Band(0, 60)) {
            text += p == 0xFFFFFFu;
            others += p != 0xFFFFFFu && p != 0x0000FFu && p != kLifeBackground;
        }
        EXPECT_GT(text, 40);
        EXPECT_EQ(others, 0) << "no partial coverage";
        if (c.asked == 35) {
            WriteScreenPng("eight-bit-type35.png", platform::RECT{0, 0, 120, 60}, 4);
        }
        DeleteHandle(handle);
    }
}
