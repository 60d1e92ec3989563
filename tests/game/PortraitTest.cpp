// The standing portraits: which parts a frame shows, and the message window's
// speakers drawn through the bench with their mouths and eyes moving.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FrameCompare.h"
#include "GameFrames.h"
#include "GuildMember.h"
#include "InterfaceBaseUI.h"
#include "MessageBench.h"
#include "StoryTables.h"

using namespace vun2test;

namespace {

// Expression 1: eyes 1, 2, 3; top part 1 (picture 7); mouths of row 3
// (pictures 10-12). Expression 2 the same, reversed, with the eyes held in
// their first two stages; expression 3 names parts the sheet lacks.
CharacterRecord Record()
{
    CharacterRecord r{};
    int const groups[4][5] = {{1, 2, 3, 1, 1}, {4, 4, 5, 2, 2}, {0, 16, 3, 12, 3}, {1, 2, 3, 1, 0}};
    std::copy(&groups[0][0], &groups[0][0] + 20, &r.expressionParts[0][0]);
    r.alternateParts[1] = 1;
    return r;
}

// The sheets' parts sit at (250, 280) of the 700 x 700 body, whose corner the
// window puts at (-145, -75) on the left and (245, -75) on the right: the eyes'
// and the mouth's middles.
struct Spot {
    int x, y;
};
constexpr Spot LeftEye{149, 250}, RightEye{539, 250}, LeftMouth{205, 320}, RightMouth{595, 320};
constexpr Spot LeftHair{205, 75};

struct PortraitRgb {
    int r, g, b;
};
PortraitRgb At(PngSpec const& frame, Spot s)
{
    auto const i = static_cast<std::size_t>((s.y * frame.width + s.x) * 3);
    return {frame.samples[i], frame.samples[i + 1], frame.samples[i + 2]};
}
bool Skin(PortraitRgb c) { return c.r > 220 && c.g > 180 && c.b > 150; }
// The open mouth's red, the eyes' ink.
bool MouthOpen(PortraitRgb c) { return c.r > 110 && c.r < 190 && c.g < 80; }
bool Ink(PortraitRgb c) { return c.r < 60 && c.g < 60 && c.b < 60; }

// Character 1 says a line on the left, then `right` is shown on the right,
// both faded in.
bool ShowBothSides(WindowBench& w, GadgetEventDetail right)
{
    w.Queue(Message("こんにちは", 1, 1));
    w.Queue(std::move(right));
    int const open = w.RunUntilOpen();
    if (open < 0) {
        return false;
    }
    ClickAt(w.bench, open + 4);
    ClickAt(w.bench, open + 24);
    return w.bench.Run(40) == 40 && w.window().current == MessageWindow::RightSlot;
}

}  // namespace

TEST(Portrait, PartsOfAFrame)
{
    CharacterRecord const r = Record();
    struct Case {
        int expression, counter;
        bool talking;
        int side;
        int talk, blink, top, topDrop;
    };
    Case const cases[] = {
        // Silent: the mouth closed whatever the counter; eyes open.
        {1, 50, false, 0, 10, 1, 7, 0},
        {1, 20, false, 0, 10, 1, 7, 0},
        // Talking: half (0-2), open (3-8), half, closed (11-14) ... a 36-frame cycle.
        {1, 0, true, 0, 11, 2, 7, 3},
        {1, 5, true, 0, 12, 3, 7, 6},
        {1, 12, true, 0, 10, 3, 7, 6},
        {1, 20, true, 0, 12, 1, 7, 0},
        {1, 33, true, 0, 10, 1, 7, 0},
        {1, 36 + 5, true, 0, 12, 1, 7, 0},
        // The blink: half 0-3, closed 4-12, half 13-15 of 240; side 1 120 later.
        {1, 4, false, 0, 10, 3, 7, 6},
        {1, 15, false, 0, 10, 2, 7, 3},
        {1, 16, false, 0, 10, 1, 7, 0},
        {1, 124, false, 1, 10, 3, 7, 6},
        {1, 4, false, 1, 10, 1, 7, 0},
        {1, 5999, false, 0, 10, 1, 7, 0},
        // Reversed mouths; equal first blink parts keep the top part still.
        {2, 50, false, 0, 15, 4, 8, 0},
        {2, 5, true, 0, 13, 5, 8, 0},
        // Part numbers the sheet lacks (0, 16, 18, row 5) show nothing.
        {3, 100, true, 0, -1, -1, -1, 0},
        {3, 1, true, 0, -1, -1, -1, 3},
        {3, 6, true, 0, -1, 3, -1, 6},
        {4, 100, false, 0, 7, 1, 7, 0},
        // No expression outside 1-4.
        {0, 100, false, 0, -1, -1, -1, 0},
        {5, 100, true, 0, -1, -1, -1, 0},
        {-1, 100, true, 1, -1, -1, -1, 0},
    };
    for (Case const& c : cases) {
        PortraitParts const parts = InterfaceBaseUI::portraitParts(r, c.expression, c.counter, c.talking, c.side);
        SCOPED_TRACE(testing::Message() << "expression " << c.expression << " counter " << c.counter << " side "
                                        << c.side << (c.talking ? " talking" : ""));
        EXPECT_EQ(parts.talk, c.talk);
        EXPECT_EQ(parts.blink, c.blink);
        EXPECT_EQ(parts.top, c.top);
        EXPECT_EQ(parts.topDrop, c.topDrop);
    }
}

// A party's portraits: sliding out right, then left, the focused place on
// top; the timers count down after, the focused place's slides kept.
TEST(Portrait, PartyPortraitsSlideAroundTheFocusedPlace)
{
    auto player = std::make_unique<GadgetFilePlayer>();
    struct Member {
        int id, left, right, focus, hp, maxHp;
        int leftAfter, rightAfter, focusAfter;
    };
    Member const members[] = {
        {5, 0, 1, 0, 10, 10, 0, 0, 0},    // last step right
        {61, 3, 0, 4, 10, 10, 3, 0, 3},   // focused, standing 50 further right
        {0, 0, 0, 0, 0, 0, 0, 0, 0},      // an empty place
        {7, 2, 0, 0, 10, 10, 1, 0, 0},    // sliding left
        {8, 0, 10, 0, 29, 100, 0, 9, 0},  // hurt, starting right
        {9, 1, 0, 0, 0, 0, 0, 0, 0},      // no hit points at all
    };
    GuildParty& party = player->parties[3];
    for (int place = 0; place < 6; ++place) {
        Member const& m = members[place];
        party.members[place] = m.id;
        GuildMember g(player->members[m.id]);
        g.set(GuildMember::PortraitLeft, m.left);
        g.set(GuildMember::PortraitRight, m.right);
        g.set(GuildMember::PortraitFocus, m.focus);
        g.setCurrent(0, m.hp);
        g.setStat(0, m.maxHp);
    }
    std::vector<PartyPortrait> const shown = InterfaceBaseUI::partyPortraits(*player, 3, 1);
    struct Wanted {
        int member, x, expression, alpha;
    };
    std::vector<Wanted> const wanted = {
        {5, 345, 1, 25}, {8, 245, 4, 255},                    // sliding right
        {61, 270, 1, 76}, {7, 195, 1, 51}, {9, 145, 1, 25},  // sliding left
        {61, 295, 1, 215},                                   // in front
    };
    ASSERT_EQ(shown.size(), wanted.size());
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shown[i].member, wanted[i].member);
        EXPECT_EQ(shown[i].x, wanted[i].x);
        EXPECT_EQ(shown[i].expression, wanted[i].expression);
        EXPECT_EQ(shown[i].alpha, wanted[i].alpha);
    }
    for (Member const& m : members) {
        GuildMember const g(player->members[m.id]);
        SCOPED_TRACE(m.id);
        EXPECT_EQ(g.get(GuildMember::PortraitLeft), m.leftAfter);
        EXPECT_EQ(g.get(GuildMember::PortraitRight), m.rightAfter);
        EXPECT_EQ(g.get(GuildMember::PortraitFocus), m.focusAfter);
    }
    // No party outside the record; no focused place outside 0-5.
    EXPECT_TRUE(InterfaceBaseUI::partyPortraits(*player, -1, 1).empty());
    EXPECT_TRUE(InterfaceBaseUI::partyPortraits(*player, GuildPartyCount, 1).empty());
    // Left now: 8 sliding right, 61 and 7 sliding left.
    EXPECT_EQ(InterfaceBaseUI::partyPortraits(*player, 3, 6).size(), 3U);
}

// The speaker's mouth opens and shuts while the text reveals, and stays shut
// once it is whole.
TEST(Portrait, MouthMovesWhileTheTextReveals)
{
    WindowBench w;
    ASSERT_TRUE(w.started);
    w.Queue(Message(TwentyCharacters));
    int const open = w.RunUntilOpen();
    ASSERT_GT(open, 0);
    ASSERT_EQ(w.bench.Run(12), 12);  // faded in
    int openFrames = 0, shutFrames = 0;
    while (!w.window().textComplete && w.bench.Frame() < open + 200) {
        ASSERT_EQ(w.bench.Run(1), 1);
        PortraitRgb const mouth = At(w.bench.BackScreen(), LeftMouth);
        openFrames += MouthOpen(mouth) ? 1 : 0;
        shutFrames += Skin(mouth) ? 1 : 0;
    }
    ASSERT_TRUE(w.window().textComplete);
    EXPECT_GT(openFrames, 20);
    EXPECT_GT(shutFrames, 10);
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(w.bench.Run(1), 1);
        EXPECT_TRUE(Skin(At(w.bench.BackScreen(), LeftMouth))) << "frame " << w.bench.Frame();
    }
}

// Both sides blink every 240 frames, the right side 120 frames after the left.
TEST(Portrait, TheSidesBlinkHalfACycleApart)
{
    WindowBench w;
    ASSERT_TRUE(w.started);
    ASSERT_TRUE(ShowBothSides(w, Message("みぎ", 2, 2)));
    std::vector<int> shut[2];  // frames whose eyes show closed, left and right
    for (int i = 0; i < 480; ++i) {
        ASSERT_EQ(w.bench.Run(1), 1);
        PngSpec const frame = w.bench.BackScreen();
        for (int side = 0; side < 2; ++side) {
            PortraitRgb const eye = At(frame, side == 0 ? LeftEye : RightEye);
            if (Skin(eye)) {
                shut[side].push_back(w.bench.Frame());
            } else {
                EXPECT_TRUE(Ink(eye)) << "side " << side << " frame " << w.bench.Frame();
            }
        }
    }
    // Two blinks of 9 shut frames each a side.
    ASSERT_EQ(shut[0].size(), 18U);
    ASSERT_EQ(shut[1].size(), 18U);
    EXPECT_EQ(shut[0][9] - shut[0][0], 240);
    int const apart = shut[1][0] - shut[0][0];
    EXPECT_TRUE(apart == 120 || apart == -120) << apart;
}

// No portrait for an expression outside 1-4, a character without a sheet or
// an id outside the table; the others stand.
TEST(Portrait, NothingWithoutAPortraitOrExpression)
{
    struct Case {
        int speaker, expression;
        bool drawn;
    };
    for (Case const c : {Case{1, 1, true}, Case{1, 4, true}, Case{1, 0, false}, Case{1, 5, false},
                         Case{499, 1, false}, Case{600, 1, false}}) {
        WindowBench w;
        ASSERT_TRUE(w.started);
        GadgetEventDetail entry = Message("だれ", c.speaker);
        entry.operand = "だれか";
        entry.expression = c.expression;
        w.Queue(entry);
        ASSERT_GT(w.RunUntilOpen(), 0);
        ASSERT_EQ(w.bench.Run(15), 15);
        PngSpec const frame = w.bench.BackScreen();
        // Character 1's hair and its face's skin.
        PortraitRgb const hair = At(frame, LeftHair);
        bool const drawn = Skin(At(frame, {205, 290})) && hair.g > hair.r + 40 && hair.b > hair.r + 40;
        EXPECT_EQ(drawn, c.drawn) << "speaker " << c.speaker << " expression " << c.expression;
    }
}

// While a speaker fades in, body and parts are drawn at one alpha: beside
// the eyes, as elsewhere on the face, the screen shows the face's skin at that
// alpha over what was behind it; no lighter patch where a part lies over the
// body (skin drawn twice at half alpha is some 60 a channel lighter).
TEST(Portrait, AFadingFaceShowsNoPatchAroundItsParts)
{
    WindowBench w;
    ASSERT_TRUE(w.started);
    PngSpec const behind = w.bench.BackScreen();
    w.Queue(Message(TwentyCharacters));
    int const open = w.RunUntilOpen();
    ASSERT_GT(open, 0);
    PortraitRgb const skin{250, 214, 180};
    int checked = 0;
    for (int i = 0; i < 12; ++i) {
        ASSERT_EQ(w.bench.Run(1), 1);
        std::vector<MessageWindow::Portrait> const& left = w.window().portraits[0];
        ASSERT_EQ(left.size(), 1U);
        int const fadeIn = left[0].fadeIn;
        int const alpha = 255 - fadeIn * 255 / 10;
        int const rise = w.app().draw.easedOffset(10 - fadeIn, 600, true);
        // From the parts' corner: spots beside the eyes inside their cell,
        // and one on the skin left of the cell.
        Spot const spots[] = {{105 + 20, rise + 225}, {105 + 185, rise + 225}, {105 - 20, rise + 225}};
        if (fadeIn < 2 || fadeIn > 8 || rise + 225 > 440) {
            continue;
        }
        PngSpec const frame = w.bench.BackScreen();
        for (Spot const spot : spots) {
            PortraitRgb const got = At(frame, spot), back = At(behind, spot);
            auto blend = [&](int face, int under) { return (face * alpha + under * (255 - alpha)) / 255; };
            PortraitRgb const wanted{blend(skin.r, back.r), blend(skin.g, back.g), blend(skin.b, back.b)};
            EXPECT_LE(std::abs(got.r - wanted.r) + std::abs(got.g - wanted.g) + std::abs(got.b - wanted.b), 12)
                << "fade-in " << fadeIn << " at (" << spot.x << ", " << spot.y << "): (" << got.r << ", " << got.g
                << ", " << got.b << "), wanted (" << wanted.r << ", " << wanted.g << ", " << wanted.b << ")";
        }
        if (checked++ == 0) {
            ExpectFrameLike(frame, FrameFolder, "portrait-fading");
        }
    }
    EXPECT_GT(checked, 0);
}

// Two speakers: the right one blushing, talking with its mouth open; the
// left one silent.
TEST(Portrait, Frames)
{
    WindowBench w;
    ASSERT_TRUE(w.started);
    GadgetEventDetail right = Message(TwentyCharacters, 2, 2);
    right.expression = 2;
    ASSERT_TRUE(ShowBothSides(w, right));
    // Forward to a frame with the right mouth open.
    for (int i = 0; i < 36 && !MouthOpen(At(w.bench.BackScreen(), RightMouth)); ++i) {
        ASSERT_EQ(w.bench.Run(1), 1);
    }
    ASSERT_TRUE(MouthOpen(At(w.bench.BackScreen(), RightMouth)));
    ExpectFrameLike(w.bench.BackScreen(), FrameFolder, "portrait-talking");
}
