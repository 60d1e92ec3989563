// Clickable regions (hit test, ripples, held clicks, slides), the cursor over
// a screen's grid, and the drawn region, help line and information bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "DrawFixture.h"
#include "PartsOfMouseTarget.h"

using drawtest::DrawBench;
using drawtest::Near;
using drawtest::Rgb;

namespace {

// A region at (100, 200)-(300, 250) that can be hit.
PartsOfMouseTarget LiveRegion()
{
    PartsOfMouseTarget region;
    region.left = 100;
    region.top = 200;
    region.right = 300;
    region.bottom = 250;
    region.shown = 1;
    region.enabled = 1;
    region.slideIn = 1;
    return region;
}

void Unblend()
{
    ovkit::SetBrightColor(255, 255, 255);
    ovkit::SetBlendModeParam(0, 0);
}

InputState MouseAt(int x, int y)
{
    InputState input{};
    input.mouseX = x;
    input.mouseY = y;
    return input;
}

TEST(MouseTarget, TheHitTestTakesAllFourEdgesAndFourFlags)
{
    struct Case {
        int x, y;
        void (*change)(PartsOfMouseTarget&);
        bool inside;
    };
    auto none = [](PartsOfMouseTarget&) {};
    Case const cases[] = {
        {100, 200, none, true},
        {300, 250, none, true},
        {100, 250, none, true},
        {200, 225, none, true},
        {99, 225, none, false},
        {301, 225, none, false},
        {200, 199, none, false},
        {200, 251, none, false},
        {200, 225, [](PartsOfMouseTarget& r) { r.enabled = 0; }, false},
        {200, 225, [](PartsOfMouseTarget& r) { r.slideIn = 0; }, false},  // shown but sliding out
        {200, 225, [](PartsOfMouseTarget& r) { r.shown = 0; }, false},
        {200, 225, [](PartsOfMouseTarget& r) { r.blocked = 1; }, false},
        {200, 225, [](PartsOfMouseTarget& r) { r.dimmed = 1; }, true},
    };
    for (Case const& c : cases) {
        PartsOfMouseTarget region = LiveRegion();
        c.change(region);
        EXPECT_EQ(region.updateHover(MouseAt(c.x, c.y), false), c.inside ? 1 : 0) << c.x << "," << c.y;
        EXPECT_EQ(region.hovered, c.inside ? 1 : 0);
        EXPECT_EQ(region.hoverFrames, c.inside ? 1 : 0);
    }
}

TEST(MouseTarget, EnteringAddsOneRippleEachTime)
{
    PartsOfMouseTarget region = LiveRegion();
    region.updateHover(MouseAt(200, 225), false);
    region.updateHover(MouseAt(201, 226), false);
    region.updateHover(MouseAt(202, 227), false);
    EXPECT_EQ(region.ripples, (std::vector<std::int32_t>{30}));
    EXPECT_EQ(region.hoverFrames, 3);
    region.updateHover(MouseAt(0, 0), false);
    EXPECT_EQ(region.hoverFrames, 0);
    region.updateHover(MouseAt(200, 225), false);
    EXPECT_EQ(region.ripples.size(), 2u);
    // Without ripples, hovering still counts.
    PartsOfMouseTarget quiet = LiveRegion();
    quiet.ripplesOn = 0;
    EXPECT_EQ(quiet.updateHover(MouseAt(200, 225), false), 1);
    EXPECT_TRUE(quiet.ripples.empty());
}

TEST(MouseTarget, AHeldClickCountsToALongPress)
{
    PartsOfMouseTarget region = LiveRegion();
    InputState held = MouseAt(200, 225);
    held.leftBefore = held.leftPrevious = held.leftCurrent = 1;
    // Frame k of counting gives counter k, long from 10, never above 11.
    for (int frame = 1; frame <= 12; ++frame) {
        region.updateHover(held, true);
        EXPECT_EQ(region.pressRepeat, std::min(frame, 11)) << frame;
        EXPECT_EQ(region.isLongPressed(), frame >= 10) << frame;
    }
    // Released inside it counts down; outside too; never below 0.
    region.updateHover(MouseAt(200, 225), true);
    EXPECT_EQ(region.pressRepeat, 10);
    for (int frame = 0; frame < 20; ++frame) {
        region.updateHover(MouseAt(0, 0), true);
    }
    EXPECT_EQ(region.pressRepeat, 0);
    // Held for fewer than three frames, or without counting, nothing counts.
    InputState fresh = MouseAt(200, 225);
    fresh.leftCurrent = 1;
    fresh.leftPrevious = 1;
    region.updateHover(fresh, true);
    region.updateHover(held, false);
    EXPECT_EQ(region.pressRepeat, 0);
}

TEST(MouseTarget, ResetAndTexts)
{
    PartsOfMouseTarget region = LiveRegion();
    region.hovered = 1;
    region.slideX = 40;
    region.slideFrame = 30;
    region.blocked = 1;
    region.framed = 0;
    region.ripplesOn = 0;
    region.captionColor = 0;
    region.caption = "x";
    region.reset();
    EXPECT_EQ(region.hovered + region.slideX + region.slideFrame + region.enabled + region.slideIn + region.blocked, 0);
    EXPECT_EQ(region.framed, 1);
    EXPECT_EQ(region.ripplesOn, 1);
    EXPECT_EQ(region.captionColor, ovkit::PackColorCode(255, 255, 255));
    EXPECT_EQ(region.shown, 1);  // left as it was, with the rectangle and the caption
    EXPECT_EQ(region.right, 300);
    EXPECT_EQ(region.caption, "x");
    region.textColors[2] = 0;
    region.setTexts("abc");
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(region.texts[i], "abc");
        EXPECT_EQ(region.textColors[i], ovkit::PackColorCode(255, 200, 200));
    }
}

TEST(MouseTarget, SlidesEaseTheRegionIn)
{
    struct Case {
        bool slideIn;
        int before, after;
    };
    Case const cases[] = {{true, 0, 1}, {true, 59, 60}, {true, 60, 60}, {false, 60, 48},
                          {false, 9, 8}, {false, 1, 0},  {false, 0, 0}, {true, -5, 0}};
    auto context = std::make_unique<DrawContext>();
    context->fillEasingTables();
    for (Case const& c : cases) {
        PartsOfMouseTarget region = LiveRegion();
        region.slideIn = c.slideIn ? 1 : 0;
        region.slideFrame = c.before;
        region.slideX = -200;
        region.slideY = 30;
        EXPECT_TRUE(region.prepareDraw(*context, 255, 255, 255));
        EXPECT_EQ(region.slideFrame, c.after) << c.before;
        EXPECT_EQ(context->easingFrame, c.after);
        EXPECT_EQ(context->easingLength, 60);
        EXPECT_EQ(context->slide[0], -200);
        EXPECT_EQ(context->slide[3], 30);
    }
    // At frame 0 the region is its full slide away, at 60 in place.
    context->left = 100;
    context->easingFrame = 0;
    EXPECT_EQ(context->easedOffset(0, -200, false), -200);
    EXPECT_EQ(context->easedOffset(60, -200, false), 0);
    PartsOfMouseTarget hidden;
    EXPECT_FALSE(hidden.prepareDraw(*context, 255, 255, 255));
}

// The cursor: one case per row, on a fresh grid.
TEST(MoveCursor, WrapsMenuAndItemAndClampsTheValue)
{
    struct Case {
        int menuMaximum, itemMaximum, menu, item;
        int valueMaximum, pageLastRow, value, row;  // of the starting cell
        int nextValueMaximum, nextValue;             // of the cell reached, when another
        int valueStep, pageStep, itemStep, menuStep;
        int menuAfter, itemAfter, valueAfter, rowAfter;
    };
    Case const cases[] = {
        // The value: clamped at the last value and at 0.
        {0, 0, 0, 0, 5, 9, 5, 5, 0, 0, 1, 0, 0, 0, 0, 0, 5, 5},
        {0, 0, 0, 0, 5, 9, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 20, 3, 2, 2, 0, 0, 1, 0, 0, 0, 0, 0, 3, 3},
        {0, 0, 0, 0, 20, 3, 3, 3, 0, 0, 1, 0, 0, 0, 0, 0, 4, 3},  // the row stays on the page
        {0, 0, 0, 0, 20, 6, 7, 0, 0, 0, -1, 0, 0, 0, 0, 0, 6, 0},  // at its top too
        {0, 0, 0, 0, 20, 4, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 5, 0},  // a page is page last row + 1
        {0, 0, 0, 0, 20, 4, 18, 2, 0, 0, 0, 1, 0, 0, 0, 0, 20, 4},
        // Items and menus wrap; only a step into an item clears it.
        {0, 2, 0, 2, 9, 9, 4, 4, 9, 7, 0, 0, 1, 0, 0, 0, 0, 0},
        {0, 2, 0, 0, 9, 9, 4, 4, 9, 7, 0, 0, -1, 0, 0, 2, 7, 0},
        {3, 0, 3, 0, 9, 9, 4, 4, 9, 6, 0, 0, 0, 1, 0, 0, 6, 0},
        {3, 0, 0, 0, 9, 9, 4, 4, 9, 6, 0, 0, 0, -1, 3, 0, 6, 0},
        // The value step moves the cell left behind.
        {0, 1, 0, 0, 9, 9, 4, 4, 9, 0, 1, 0, 1, 0, 0, 1, 0, 0},
        // Maxima outside the grid are bounded: 29 menus, 9 items, 999 values.
        {40, 0, 0, 0, 9, 9, 0, 0, 9, 1, 0, 0, 0, -1, 29, 0, 1, 0},
        {0, 15, 0, 0, 9, 9, 0, 0, 9, 1, 0, 0, -1, 0, 0, 9, 1, 0},
        {0, 0, 0, 0, 5000, 2000, 0, 0, 0, 0, 3000, 0, 0, 0, 0, 0, 999, 999},
    };
    auto app = GameApplication::create();
    int row = 0;
    for (Case const& c : cases) {
        ++row;
        SceenState& state = app->sceens[40 + row];
        state.menuMaximum = c.menuMaximum;
        state.itemMaximum = c.itemMaximum;
        state.menu = c.menu;
        state.item = c.item;
        int const from = state.cell();
        state.valueMaximum[from] = c.valueMaximum;
        state.pageLastRow[from] = c.pageLastRow;
        state.value[from] = c.value;
        state.cursorRow[from] = c.row;
        // The cell reached when the item or menu moves.
        int const menuTo = std::clamp(c.menuAfter, 0, SceenState::Menus - 1);
        int const to = menuTo * SceenState::Items + std::clamp(c.itemAfter, 0, SceenState::Items - 1);
        if (to != from) {
            state.valueMaximum[to] = c.nextValueMaximum;
            state.pageLastRow[to] = 9;
            state.value[to] = c.nextValue;
        }
        app->moveCursor(state, c.valueStep, c.pageStep, c.itemStep, c.menuStep, 0);
        EXPECT_EQ(state.menu, c.menuAfter) << "row " << row;
        EXPECT_EQ(state.item, c.itemAfter) << "row " << row;
        EXPECT_EQ(state.value[state.cell()], c.valueAfter) << "row " << row;
        EXPECT_EQ(state.cursorRow[state.cell()], c.rowAfter) << "row " << row;
        EXPECT_EQ(state.valueTimers[state.cell()][state.value[state.cell()]], 20) << "row " << row;
        EXPECT_EQ(state.pulse, 200) << "row " << row;
        if (to != from && c.valueStep != 0) {
            EXPECT_EQ(state.value[from], c.value + c.valueStep) << "row " << row;
        }
    }
    // An item step holds the pad's repeat back.
    app->input.repeat[3] = 5;
    app->moveCursor(app->sceens[90], 0, 0, 1, 0, -1);
    EXPECT_EQ(app->input.repeat[3], -25);
}

// ---------------------------------------------------------------- drawn

TEST(DrawnWidgets, ARegionWithItsRipplesAndCaption)
{
    DrawBench fixture(false);
    ASSERT_TRUE(fixture.Start());
    GameApplication& app = fixture.App();
    PartsOfMouseTarget region = LiveRegion();
    region.caption = "はじめから";
    region.captionX = 20;
    region.captionY = 12;
    region.slideFrame = 60;
    region.updateHover(MouseAt(200, 225), false);
    // The ripple grows from the region's edge as it fades.
    int outside[12] = {};
    for (int frame = 0; frame < 12; ++frame) {
        DrawBench::Fill(drawtest::Grey);
        region.drawHighlighted(&app, frame, false);
        Unblend();
        fixture.Snap();
        if (frame == 4) {
            fixture.Save("region-ripples.png");
        }
        outside[frame] = fixture.Count(60, 160, 340, 200, [](Rgb p) { return !Near(p, drawtest::Grey); });
    }
    EXPECT_GT(outside[1], 100);
    EXPECT_GT(outside[4], outside[1]);
    EXPECT_EQ(region.ripples, std::vector<std::int32_t>{8});
    // Inside: the box, the caption's text.
    EXPECT_GT(fixture.Count(100, 200, 300, 250, [](Rgb p) { return Near(p, drawtest::White, 30); }), 20);
    // Aged out: no ripple is drawn or kept.
    for (int frame = 0; frame < 10; ++frame) {
        region.drawRipples(&app);
    }
    EXPECT_TRUE(region.ripples.empty());
    DrawBench::Fill(drawtest::Grey);
    region.drawHighlighted(&app, 0, false);
    Unblend();
    fixture.Snap();
    EXPECT_EQ(fixture.Count(60, 160, 340, 200, [](Rgb p) { return !Near(p, drawtest::Grey); }), 0);
}

TEST(DrawnWidgets, TheHelpLineBreathesAndShowsItsTextLateInTheRound)
{
    DrawBench fixture(false);
    ASSERT_TRUE(fixture.Start());
    GameApplication& app = fixture.App();
    HelpLine& line = app.helpLine;
    EXPECT_EQ(line.text, "（ここに説明が表示されます）");
    line.setText("");
    EXPECT_EQ(line.shown, 0);
    line.setText("左クリックで決定します");
    EXPECT_EQ(line.shown, 1);
    struct Case {
        int pulse;
        bool text;
    };
    // The text's alpha: (30 - pulse) x 255 / 30 at the top of the 120-frame wave.
    for (Case c : {Case{1, true}, Case{10, true}, Case{29, false}, Case{30, false}, Case{60, false}, Case{120, false}}) {
        line.pulse = c.pulse;
        app.timers.animation = 60;
        DrawBench::Fill(drawtest::Grey);
        line.draw();
        Unblend();
        fixture.Snap();
        if (c.pulse == 10) {
            fixture.Save("help-line.png");
        }
        // The band darkens the grey by 100-125 of 255.
        Rgb const band = fixture.Pixel(10, 80);
        EXPECT_LT(band.r, 90) << c.pulse;
        EXPECT_GT(band.r, 60) << c.pulse;
        EXPECT_TRUE(Near(fixture.Pixel(10, 70), drawtest::Grey)) << c.pulse;
        int const white = fixture.Count(60, 80, 500, 120, [](Rgb p) { return p.r > 150 && p.g > 150 && p.b > 150; });
        EXPECT_EQ(white > 10, c.text) << c.pulse << ": " << white;
    }
    line.pulse = 1;
    line.tick();
    EXPECT_EQ(line.pulse, 120);
    line.tick();
    EXPECT_EQ(line.pulse, 119);
    line.clear();
    line.draw();
    EXPECT_EQ(line.shown, 0);
}

TEST(DrawnWidgets, TheInformationBar)
{
    DrawBench fixture(true);
    ASSERT_TRUE(fixture.Start());
    GameApplication& app = fixture.App();
    InfoBar& bar = app.infoBar;
    EXPECT_EQ(bar.context, &app.draw);
    bar.setText("ギルドに新しい依頼が届きました", true);
    EXPECT_EQ(bar.displayTimer, 0);
    bar.setText("");
    EXPECT_EQ(bar.displayTimer, 0);
    bar.setText("ギルドに新しい依頼が届きました");
    EXPECT_EQ(bar.displayTimer, 600);
    DrawBench::Fill(drawtest::Grey);
    bar.draw();
    Unblend();
    fixture.Snap();
    fixture.Save("info-bar.png");
    EXPECT_TRUE(Near(fixture.Pixel(790, 572), Rgb{0, 0, 0})) << fixture.Pixel(790, 572);
    EXPECT_TRUE(Near(fixture.Pixel(790, 568), drawtest::Grey)) << fixture.Pixel(790, 568);
    EXPECT_GT(fixture.Count(0, 570, 400, 600, [](Rgb p) { return p.r > 200 && p.g > 200 && p.b > 200; }), 20);

    // A help text's line break shows as a space on the bar's one line.
    auto barPixels = [&](char const* text) {
        bar.setText(text);
        DrawBench::Fill(drawtest::Grey);
        bar.draw();
        Unblend();
        fixture.Snap();
        std::vector<int> pixels;
        for (int y = 570; y < 600; ++y) {
            for (int x = 0; x < 800; ++x) {
                Rgb const p = fixture.Pixel(x, y);
                pixels.insert(pixels.end(), {p.r, p.g, p.b});
            }
        }
        return pixels;
    };
    EXPECT_EQ(barPixels("依頼<br>届きました"), barPixels("依頼　届きました"));
}

}  // namespace

namespace {

// The cursor's sounds, each move made between two frames of the title and
// heard as started in the next: value, page and menu steps up 33, down 34;
// item steps 16 and 17 after them; a sound of its own in place of 33 and 34;
// -1 none.
TEST(MoveCursor, PlaysTheCursorSounds)
{
    struct Case {
        int valueStep, pageStep, itemStep, menuStep, sound;
        std::vector<std::string> wanted;
    };
    std::vector<Case> const cases = {
        {1, 0, 0, 0, 0, {"SE 33"}},
        {-1, 0, 0, 0, 0, {"SE 34"}},
        {0, 1, 0, 0, 0, {"SE 33"}},
        {0, 0, 0, -1, 0, {"SE 34"}},
        {1, 0, -1, 0, 0, {"SE 33", "SE 17"}},
        {0, 0, 1, 0, 0, {"SE 16"}},
        {0, 0, 0, 0, 5, {"SE 5"}},
        {0, 0, 1, 0, 5, {"SE 5", "SE 16"}},
        {1, 0, 1, 0, -1, {}},
        {0, 0, 0, 0, 0, {}},
    };
    vun2test::GameBench bench;
    ASSERT_TRUE(bench.Start());
    // The title plays nothing once a game has started.
    bench.App().player.started() = 1;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        Case const& c = cases[i];
        bench.AfterStep(static_cast<int>(i) + 1, [&bench, c] {
            SceenState& state = bench.App().sceens[60];
            state.valueMaximum[state.cell()] = 9;
            state.pageLastRow[state.cell()] = 9;
            bench.App().moveCursor(state, c.valueStep, c.pageStep, c.itemStep, c.menuStep, c.sound);
        });
    }
    ASSERT_EQ(bench.Run(static_cast<int>(cases.size()) + 1), static_cast<int>(cases.size()) + 1);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(bench.SoundsStarted(static_cast<int>(i) + 2), cases[i].wanted) << "case " << i;
    }
}

}  // namespace
