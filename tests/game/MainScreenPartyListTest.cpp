// The base view's party list and party thumbnail on the demo data: the cells'
// and figures' layout, the status texts, the stored and shown motivations, the
// thumbnail's party, a dragged party, and the list drawn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DrawFixture.h"
#include "FrameCompare.h"
#include "GameBench.h"
#include "GameFrames.h"
#include "GuildMember.h"
#include "InterfaceBasePlayer.h"
#include "SceenMain.h"

using drawtest::Rgb;
using namespace partyfields;

namespace {

using vun2test::FrameFolder;

// Runs a game on the test bench, writes parties and members straight into the player's records,
// and checks what the base view's party list makes of them. PartyList is the shared fixture: Main
// and State may be used once Start has returned true, since they dereference the pointer it finds.
// Party fills a record and puts it in a list slot; stepPartyListUndrawn turns the slots into
// cells, figures and thumbnail, which the tests read back. Hover, press and menu state are set by
// hand between steps. The last test calls the draw functions and examines the picture.
class PartyList {
public:
    explicit PartyList(bool software = false) : bench_(vun2test::GameBenchOptions{.software = software, .hear = false}) {}

    bool Start()
    {
        if (!bench_.Start()) {
            return false;
        }
        // The cast is unchecked, so index 7 must be the SceenMain screen. A null entry stays null
        // and makes Start return false.
        main_ = static_cast<SceenMain*>(bench_.Screens().screen(7));
        return main_ != nullptr;
    }
    GameApplication& App() { return bench_.App(); }
    vun2test::GameBench& Bench() { return bench_; }
    SceenMain& Main() { return *main_; }
    SceenState& State() { return main_->state(); }

    // Party k, formed, in list slot s, its places 0-5 holding `members` (0 empty).
    GuildParty& Party(int k, int s, std::vector<int> const& members, int motivation = 50)
    {
        GuildParty& p = App().player.parties[k];
        // Writes six places even for a shorter list, so a party used again keeps no member of an
        // earlier call: {0, 21} becomes 0, 21, 0, 0, 0, 0.
        for (int i = 0; i < 6; ++i) {
            p.members[i] = i < static_cast<int>(members.size()) ? members[i] : 0;
            if (p.members[i] != 0) {
                GuildMember(App().player.members[p.members[i]]).set(GuildMember::Motivation, motivation);
            }
        }
        p.inUse = 1;
        p.state = 0;
        Main().setPartyOrderSlot(s, k);
        return p;
    }
    void SetMotivation(int member, int value)
    {
        GuildMember(App().player.members[member]).set(GuildMember::Motivation, value);
    }

private:
    vun2test::GameBench bench_;
    SceenMain* main_ = nullptr;
};

}  // namespace

TEST(MainScreenPartyList, CellsAndFiguresAreLaidOutBySlotAndPosition)
{
    PartyList t;
    ASSERT_TRUE(t.Start());
    t.Party(5, 7, {11, 12, 13, 14, 15, 16});
    t.Party(6, 0, {0, 21});
    t.Main().setPartyOrderSlot(23, 99);  // a damaged save's party id
    t.Main().stepPartyListUndrawn();

    struct Cell {
        int slot, left, top, column, row;
    };
    // Slots run six to a row: column is slot % 6 and row is slot / 6, with cells 123 apart across
    // and 83 apart down. Slot 7 is column 1, row 1, so left is 60 + 123 = 183 and top 86 + 83 =
    // 169. Slot 23 holds the bad party id and still gets an ordinary cell.
    for (Cell const c : {Cell{0, 60, 86, 0, 0}, Cell{7, 183, 169, 1, 1}, Cell{23, 675, 335, 5, 3}}) {
        SceenMainMouseTargetParty const& r = t.Main().parties[c.slot];
        EXPECT_EQ(r.left, c.left) << c.slot;
        EXPECT_EQ(r.top, c.top) << c.slot;
        EXPECT_EQ(r.right, c.left + 120) << c.slot;
        EXPECT_EQ(r.bottom, c.top + 80) << c.slot;
        EXPECT_EQ(r.column, c.column) << c.slot;
        EXPECT_EQ(r.row, c.row) << c.slot;
        EXPECT_EQ(r.shown + r.enabled + r.slideIn, 3) << c.slot;
    }
    EXPECT_EQ(t.Main().parties[7].party, 5);
    EXPECT_EQ(t.Main().parties[23].party, -1);
    EXPECT_EQ(t.Main().parties[24].shown, 0);

    // Position i shows place (1, 3, 5, 0, 2, 4)[i]; base points from the cell.
    struct Figure {
        int position, member, g, b;
    };
    // Relative to the cell at 183, 169, the upper row starts 6 right and 29 up, the lower row 4
    // left and 6 down, with 35 between neighbours. Position 0 shows place 1, which Party filled
    // with member 12.
    for (Figure const f : {Figure{0, 12, 189, 140}, Figure{1, 14, 224, 140}, Figure{2, 16, 259, 140},
                           Figure{3, 11, 179, 175}, Figure{4, 13, 214, 175}, Figure{5, 15, 249, 175}}) {
        SceenMainMouseTargetUnit const& u = t.Main().parties[7].units[f.position];
        CharacterRecord const& c = t.App().characters.records[f.member];
        ASSERT_GT(c.spriteWidth, 0);
        // The figure is twice the sprite's size, centred on g + 24 and standing on b + 64.
        // Position 0 is centred on 189 + 24 = 213 with its feet at 140 + 64 = 204, whatever the
        // sprite measures.
        EXPECT_EQ(u.left, f.g + 24 - c.spriteWidth) << f.position;
        EXPECT_EQ(u.right, f.g + 24 + c.spriteWidth) << f.position;
        EXPECT_EQ(u.top, f.b + 64 - 2 * c.spriteHeight) << f.position;
        EXPECT_EQ(u.bottom, f.b + 64) << f.position;
        EXPECT_EQ(u.shown, 1) << f.position;
        EXPECT_EQ(u.picture, t.App().characters.dotGraph(f.member, 3, 0)) << f.position;
    }
    // Party 6: place 1 alone stands at position 0; the others are hidden.
    EXPECT_EQ(t.Main().parties[0].units[0].shown, 1);
    for (int i = 1; i < 6; ++i) {
        EXPECT_EQ(t.Main().parties[0].units[i].shown + t.Main().parties[0].units[i].enabled, 0) << i;
    }
    for (auto const& u : t.Main().parties[23].units) {
        EXPECT_EQ(u.shown, 0);
    }
    // The walk steps every 10 frames of the screen.
    t.State().frameCounter = 25;
    t.Main().stepPartyListUndrawn();
    EXPECT_EQ(t.Main().parties[7].units[0].picture, t.App().characters.dotGraph(12, 3, 2));
}

TEST(MainScreenPartyList, SweetsChoiceDimsPartiesThatCannotTakeThem)
{
    PartyList t;
    ASSERT_TRUE(t.Start());
    t.Party(1, 0, {1});
    t.Party(2, 1, {2}).state = 2;
    t.Party(3, 2, {3}, 120);
    t.Party(4, 3, {});
    t.State().menu = SceenMain::MenuSweets;
    t.State().item = 1;
    t.Main().stepPartyListUndrawn();  // stores the average motivations first thing next frame
    t.Main().stepPartyListUndrawn();
    // Slot 0 has state 0 and members at 50, so it may be chosen. Slot 1 is out with state 2, slot
    // 2 has an average of 120, and slot 3 has no members: three separate reasons to be dimmed.
    int const dimmed[4] = {0, 1, 1, 1};
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(t.Main().parties[s].dimmed, dimmed[s]) << s;
        EXPECT_EQ(t.Main().parties[s].enabled, 1 - dimmed[s]) << s;
    }
}

TEST(MainScreenPartyList, StatusTexts)
{
    PartyList t;
    ASSERT_TRUE(t.Start());
    t.App().player.gameFlags[111] = 1;
    struct Case {
        int party, status, retry, quest, countdown, order, floor, left, total;
        std::vector<std::string> texts;
    };
    // With retry 1 or 2 and a quest set, the wait shows as countdown / 100 cut down: 900 gives 9,
    // 59 gives 0. Without a quest the party waits for orders. At state 2, order 7 turns exploring
    // into returning. Floors 3 and 100 show as they are; 150 shows as 50 with a prefix and 201 as
    // 101, both less 100. At state 3 the percentage is the part done, (100 - 25) / 100 = 75, and a
    // total of 0 counts as finished.
    std::vector<Case> const cases = {
        {2, 0, 1, 3, 900, 0, 0, 0, 0, {"待機(9)"}},
        {2, 0, 2, 3, 59, 0, 0, 0, 0, {"待機(0)"}},
        {2, 0, 1, 0, 900, 0, 0, 0, 0, {"指示待"}},
        {1, 0, 0, 3, 0, 0, 0, 0, 0, {"采配中"}},
        {2, 0, 0, 3, 0, 0, 0, 0, 0, {"待機中"}},
        {2, 1, 0, 0, 0, 0, 0, 0, 0, {"休憩中"}},
        {2, 2, 0, 0, 0, 7, 3, 0, 0, {"帰還中", "3F"}},
        {2, 2, 0, 0, 0, 0, 150, 0, 0, {"探索中", "真50F"}},
        {2, 2, 0, 0, 0, 0, 201, 0, 0, {"探索中", "101F"}},
        {2, 2, 0, 0, 0, 0, 100, 0, 0, {"探索中", "100F"}},
        {2, 3, 0, 0, 0, 0, 0, 25, 100, {"開発中", "75％"}},
        {2, 3, 0, 0, 0, 0, 0, 25, 0, {"開発中", "100％"}},
        {2, 9, 0, 0, 0, 0, 0, 0, 0, {}},
    };
    for (Case const& c : cases) {
        GuildParty& p = t.Party(c.party, 0, {5, 6}, 42);
        p.state = c.status;
        p.floor = c.floor;
        setPartyInt(p, Retry, c.retry);
        setPartyInt(p, RetryQuest, c.quest);
        setPartyInt(p, RestCountdown, c.countdown);
        setPartyInt(p, Order, c.order);
        setPartyInt(p, DevelopmentLeft, c.left);
        setPartyInt(p, DevelopmentTotal, c.total);
        // Members, stored average and shown value are 42 alike, so neither a refresh nor the
        // gradual approach of the shown value can alter the expected text during this step.
        setPartyInt(p, ShownMotivation, 42);
        setPartyInt(p, Motivation, 42);
        t.Main().stepPartyListUndrawn();
        SceenMainMouseTargetParty const& r = t.Main().parties[0];
        std::vector<PartyStatusLine> const lines = r.statusLines(&t.App());
        std::string const label = c.texts.empty() ? "status 9" : c.texts[0];
        if (c.texts.empty()) {
            EXPECT_TRUE(lines.empty()) << label;
            continue;
        }
        ASSERT_EQ(lines.size(), c.texts.size() + 1) << label;
        for (std::size_t i = 0; i < c.texts.size(); ++i) {
            EXPECT_EQ(lines[i].text, c.texts[i]) << label;
            EXPECT_EQ(lines[i].font, 9) << label;
        }
        int const textY = c.status <= 1 ? r.top + 32 : r.top + 21;
        EXPECT_EQ(lines[0].x, r.left + 15) << label;
        EXPECT_EQ(lines[0].y, textY) << label;
        // The field is five bytes of 9 pixels: "3F" has two bytes and starts (5 - 2) * 9 = 27
        // further right, while a five-byte text has no offset.
        if (c.texts.size() == 2) {
            // Right-aligned by the bytes of the text.
            EXPECT_EQ(lines[1].x, r.left + 15 + (5 - static_cast<int>(c.texts[1].size())) * 9) << label;
            EXPECT_EQ(lines[1].y, r.top + 46) << label;
        }
        PartyStatusLine const& motivation = lines.back();
        EXPECT_EQ(motivation.text, "やる気:42％") << label;
        EXPECT_EQ(motivation.font, 28) << label;
        EXPECT_EQ(motivation.x, r.left + 15 + (10 - static_cast<int>(motivation.text.size())) * 5) << label;
        EXPECT_EQ(motivation.y, r.top + (c.status <= 1 ? 12 : 4)) << label;
    }
    // A party without members, or not formed, or party 0, shows nothing.
    t.Party(2, 0, {});
    t.Main().stepPartyListUndrawn();
    EXPECT_TRUE(t.Main().parties[0].statusLines(&t.App()).empty());
    // Member 5 stays in the record; clearing inUse after the helper has set it is enough to empty
    // the lines.
    t.Party(2, 0, {5}).inUse = 0;
    t.Main().stepPartyListUndrawn();
    EXPECT_TRUE(t.Main().parties[0].statusLines(&t.App()).empty());
}

TEST(MainScreenPartyList, StoredMotivationRefreshesEverySixtyListFrames)
{
    PartyList t;
    ASSERT_TRUE(t.Start());
    GuildParty& p = t.Party(3, 0, {1, 2}, 50);
    setPartyInt(p, Motivation, 0);
    t.Main().stepPartyListUndrawn();
    EXPECT_EQ(partyInt(p, Motivation), 50);
    t.SetMotivation(1, 90);
    // The step above made the first refresh. Steps 1 to 59 must leave 50 in place although the
    // members now average more; step 60 then writes (90 + 50) / 2 = 70.
    for (int frame = 1; frame < 60; ++frame) {
        t.Main().stepPartyListUndrawn();
        ASSERT_EQ(partyInt(p, Motivation), 50) << frame;
    }
    t.Main().stepPartyListUndrawn();
    EXPECT_EQ(partyInt(p, Motivation), 70);
    // The world's own frames never write it: outside the base view's list it
    // stands, whatever the members' motivations do.
    t.SetMotivation(2, 10);
    // Twice the refresh interval. The members now average (90 + 10) / 2 = 50, so a write by the
    // world would show up as 50 instead of 70.
    for (int frame = 0; frame < 120; ++frame) {
        t.Main().world().updateWorld();
    }
    EXPECT_EQ(partyInt(p, Motivation), 70);
}

TEST(MainScreenPartyList, ShownMotivationMovesOnlyWhileInformationIsShown)
{
    PartyList t;
    ASSERT_TRUE(t.Start());
    GuildParty& p = t.Party(3, 0, {1}, 50);
    setPartyInt(p, ShownMotivation, 47);
    t.App().player.gameFlags[111] = 0;
    for (int frame = 0; frame < 5; ++frame) {
        t.Main().stepPartyListUndrawn();
    }
    EXPECT_EQ(partyInt(p, ShownMotivation), 47);
    t.App().player.gameFlags[111] = 1;
    std::vector<int> seen;
    for (int frame = 0; frame < 5; ++frame) {
        t.Main().stepPartyListUndrawn();
        seen.push_back(partyInt(p, ShownMotivation));
    }
    // One point per step from 47, then it rests at the average without overshooting.
    EXPECT_EQ(seen, (std::vector<int>{48, 49, 50, 50, 50}));
    t.SetMotivation(1, 48);
    // Sixty steps in a row contain one refresh, which brings the average from 50 to 48; the shown
    // value must then follow downwards too.
    for (int frame = 0; frame < 60; ++frame) {
        t.Main().stepPartyListUndrawn();
    }
    EXPECT_EQ(partyInt(p, ShownMotivation), 48);
}

TEST(MainScreenPartyList, ThumbnailShowsTheLastHoveredFormedParty)
{
    PartyList t;
    ASSERT_TRUE(t.Start());
    t.Party(3, 0, {1});
    t.Party(4, 1, {2});
    t.Party(5, 2, {3}).inUse = 0;
    SceenMain& m = t.Main();
    // Sets menu and item, replaces the cells' hover flags with the given slots, then steps once.
    // No mouse is involved: the step uses the flags as they stand.
    auto step = [&](int menu, int item, std::vector<int> hovered) {
        t.State().menu = menu;
        t.State().item = item;
        for (auto& r : m.parties) {
            r.hovered = 0;
        }
        for (int s : hovered) {
            m.parties[s].hovered = 1;
        }
        m.stepPartyListUndrawn();
    };
    step(0, 0, {});
    EXPECT_EQ(m.thumbnail.party, -1);
    EXPECT_EQ(m.thumbnail.shown, 0);
    // Both slots are hovered and the higher one wins, so party 4 with its member 2 is chosen. At
    // item 0 the member cells are not choosable.
    step(0, 0, {0, 1});
    EXPECT_EQ(m.thumbnail.party, 4);
    EXPECT_EQ(m.thumbnail.shown + m.thumbnail.enabled + m.thumbnail.slideIn, 3);
    EXPECT_EQ(m.thumbnail.units[0].enabled, 0);
    EXPECT_EQ(m.thumbnail.units[0].member, 2);
    step(0, 0, {0, 2});  // party 5 is not formed
    EXPECT_EQ(m.thumbnail.party, 3);
    // Item 1 keeps the party and makes its members choosable; deeper items
    // keep everything.
    step(1, 1, {1});
    EXPECT_EQ(m.thumbnail.party, 3);
    EXPECT_EQ(m.thumbnail.units[0].enabled, 1);
    step(1, 3, {1});
    EXPECT_EQ(m.thumbnail.party, 3);
    EXPECT_EQ(m.thumbnail.shown, 1);
    // The sweets choice at item 1 chooses again.
    step(SceenMain::MenuSweets, 1, {1});
    EXPECT_EQ(m.thumbnail.party, 4);
    // Nothing hovered clears the thumbnail here, whereas menu 1 at the same item kept its party.
    step(SceenMain::MenuSweets, 1, {});
    EXPECT_EQ(m.thumbnail.party, -1);
    EXPECT_EQ(m.thumbnail.shown, 0);
}

TEST(MainScreenPartyList, ThumbnailButtonsByStatusAndFlags)
{
    PartyList t;
    ASSERT_TRUE(t.Start());
    GuildParty& p = t.Party(3, 0, {1, 0, 2});
    SceenMain& m = t.Main();
    m.parties[0].hovered = 1;
    struct Case {
        int status;
        bool request, develop;
        char const* captions[3];
    };
    // Button 4 needs state 0 and flag 121, button 5 state 0 or 1 and flag 124, and button 6
    // appears at state 2. The flags alone are not enough: state 7 shows no caption with both set.
    for (Case const c : {Case{0, true, true, {"依頼", "開発", ""}}, Case{0, false, false, {"", "", ""}},
                         Case{1, true, true, {"", "開発", ""}}, Case{2, true, true, {"", "", "帰還"}},
                         Case{3, true, false, {"", "", ""}}, Case{7, true, true, {"", "", ""}}}) {
        p.state = c.status;
        t.App().player.gameFlags[121] = c.request ? 1 : 0;
        t.App().player.gameFlags[124] = c.develop ? 1 : 0;
        m.stepPartyListUndrawn();
        for (int k = 4; k < 7; ++k) {
            EXPECT_EQ(m.partyButtons[k].caption, c.captions[k - 4]) << c.status << " " << k;
            EXPECT_EQ(m.partyButtons[k].enabled, c.captions[k - 4][0] != 0 ? 1 : 0) << c.status << " " << k;
        }
    }
    EXPECT_EQ(m.partyButtons[0].top, 419);
    EXPECT_EQ(m.partyButtons[3].bottom, 508);
    EXPECT_EQ(m.partyButtons[5].left, 691);
    // Cells in place order: place 1 is empty.
    int const members[6] = {1, 0, 2, 0, 0, 0};
    // Two columns 315 apart and three rows 46 apart, counted across first: cell 3 is at 315 + 20 =
    // 335, 46 + 431 = 477. Unlike the list's figures, cell k is place k.
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(m.thumbnail.units[k].member, members[k]);
        EXPECT_EQ(m.thumbnail.units[k].left, k % 2 * 315 + 20);
        EXPECT_EQ(m.thumbnail.units[k].top, k / 2 * 46 + 431);
    }
}

// A release in the next frame hits what this frame drew: the dragged party's
// copy under the mouse, not its cell.
TEST(MainScreenPartyList, DraggedPartyIsCentredOnTheMouse)
{
    PartyList t;
    ASSERT_TRUE(t.Start());
    t.Party(3, 0, {1, 2});
    SceenMain& m = t.Main();
    m.stepPartyListUndrawn();
    // A copy, not a reference: the next step rewrites this unit, and the old position is needed to
    // measure the shift.
    SceenMainMouseTargetUnit const before = m.parties[0].units[0];
    m.parties[0].pressRepeat = 10;
    t.App().input.mouseX = 401;
    t.App().input.mouseY = 301;
    m.stepPartyListUndrawn();
    SceenMainMouseTargetParty const& r = m.parties[0];
    // Half the cell's 120 by 80 is taken off the mouse position: 401 - 60 = 341 and 301 - 40 =
    // 261.
    EXPECT_EQ(r.left, 341);
    EXPECT_EQ(r.top, 261);
    EXPECT_EQ(r.right, 461);
    EXPECT_EQ(r.bottom, 341);
    EXPECT_EQ(r.units[0].left - before.left, 341 - 60);
    EXPECT_EQ(r.units[0].bottom - before.bottom, 261 - 86);
    EXPECT_EQ(m.parties[0].updateHover(t.App().input, false), 1);
    // The cell's own place hits nothing now.
    t.App().input.mouseX = 70;
    t.App().input.mouseY = 90;
    EXPECT_EQ(m.parties[0].updateHover(t.App().input, false), 0);
    // Released: the next layout puts it back.
    m.parties[0].pressRepeat = 0;
    m.stepPartyListUndrawn();
    EXPECT_EQ(m.parties[0].left, 60);
}

// Twelve six-member parties with the information on, one hovered: the list,
// the day's light and the thumbnail as the base view draws them.
TEST(MainScreenPartyList, DrawnWithTwelveFullParties)
{
    PartyList t;
    ASSERT_TRUE(t.Start());
    ASSERT_EQ(t.Bench().Run(2), 2);
    GameApplication& app = t.App();
    app.player.gameFlags[111] = 1;
    app.player.gameFlags[121] = 1;
    // Party k goes in slot k - 1 with six consecutive members, 1 to 72 over the loop: party 5 has
    // 25 to 30. Motivation runs from 9 to 108, so the last party goes above 100.
    for (int k = 1; k <= 12; ++k) {
        std::vector<int> members;
        for (int i = 0; i < 6; ++i) {
            members.push_back((k - 1) * 6 + i + 1);
        }
        GuildParty& p = t.Party(k, k - 1, members, k * 9);
        GuildMember leader(app.player.members[members[0]]);
        leader.set(GuildMember::Level, 120);
        leader.setStat(0, 1500);
        leader.setCurrent(0, 777);
        // Gives each of the states 0 to 3 to three parties.
        p.state = k % 4;
        p.floor = 150;
        setPartyInt(p, ShownMotivation, k * 9 - 1);
    }
    playerfields::setInt(app.player, playerfields::CyclePhase, 1);
    SceenMain& m = t.Main();
    m.parties[4].hovered = 1;
    t.State().frameCounter = 0;
    // The colour checks below compare against this flat ground, so it has to be laid before the
    // three draw calls.
    drawtest::DrawBench::Fill({40, 60, 90});
    m.drawPartyList1();
    m.drawPartyList2();
    m.drawPartyThumbnail();
    vun2test::PngSpec const frame = t.Bench().BackScreen();
    auto at = [&](int x, int y) { return drawtest::PixelOf(frame, x, y); };
    // The room far from any cell keeps its colour under the day's yellow.
    Rgb const room = at(790, 300);
    EXPECT_LT(room.b, 60) << room;
    // The thumbnail shows party 5 (slot 4) with its leader's cell.
    EXPECT_EQ(m.thumbnail.party, 5);
    EXPECT_EQ(m.thumbnail.units[0].member, 25);
    int changed = 0;
    // The box lies over the thumbnail's first cell, which starts at 20, 431. It holds 310 * 40 =
    // 12400 pixels; more than 2000 must differ clearly from the lit room, and the tolerance of 20
    // ignores small shifts of colour.
    for (int y = 430; y < 470; ++y) {
        for (int x = 20; x < 330; ++x) {
            Rgb const c = at(x, y);
            changed += drawtest::Near(c, room, 20) ? 0 : 1;
        }
    }
    EXPECT_GT(changed, 2000);
    vun2test::ExpectFrameLike(frame, FrameFolder, "main_party_list");
}
