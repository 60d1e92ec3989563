// The information bar's help texts of the main screen: the text for each view,
// cursor and hovered region, which are permanent, the tip timer, and texts of
// the data files that are never formats.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "GameBench.h"
#include "GuildMember.h"
#include "InterfaceBasePlayer.h"
#include "SceenMain.h"

using namespace partyfields;

namespace {

// Runs one game for one test and keeps a plain pointer to its main screen. The bench owns that
// screen, so main_ is good only while the Help object lives. Every test builds its own Help, and
// the records a test rewrites are reached through that Help's own bench.
class Help {
public:
    Help()
    {
        vun2test::GameBenchOptions options;
        options.hear = false;
        bench_ = std::make_unique<vun2test::GameBench>(options);
    }
    // Must have returned true before Main, State or ClearHovers is used, because main_ is null
    // until then. The static_cast checks nothing at run time, so the number 7 has to stay the
    // index of the main screen.
    bool Start()
    {
        if (!bench_->Start()) {
            return false;
        }
        main_ = static_cast<SceenMain*>(bench_->Screens().screen(7));
        return main_ != nullptr;
    }
    GameApplication& App() { return bench_->App(); }
    SceenMain& Main() { return *main_; }
    SceenState& State() { return main_->state(); }
    // Resets just the hovered flags of the five region arrays. An entry's id survives, so the id 3
    // that a case puts into list entry 5 is still there afterwards and simply goes unread while
    // nothing hovers it.
    void ClearHovers()
    {
        SceenMain& m = Main();
        for (auto& r : m.menuBar) r.hovered = 0;
        for (auto& r : m.partyButtons) r.hovered = 0;
        for (auto& r : m.viewButtons) r.hovered = 0;
        for (auto& r : m.panelRows) r.hovered = 0;
        for (auto& r : m.listEntries) r.hovered = 0;
    }

private:
    std::unique_ptr<vun2test::GameBench> bench_;
    SceenMain* main_ = nullptr;
};

// One row of the table: the view and cursor to set, the region to hover, then the expected text.
// permanent says that the text must leave the display timer at 0.
struct Case {
    int view, menu, item;
    std::function<void(Help&)> hover;  // null: nothing hovered
    std::string text;
    bool permanent;
};

// Returns a function instead of setting the flag at once, because the table is built before the
// loop and each hover has to happen after ClearHovers. k is captured by value since the parameter
// is gone when the function runs.
std::function<void(Help&)> MenuBar(int k)
{
    return [k](Help& h) { h.Main().menuBar[k].hovered = 1; };
}
std::function<void(Help&)> PartyButton(int k)
{
    return [k](Help& h) { h.Main().partyButtons[k].hovered = 1; };
}
std::function<void(Help&)> PanelRow(int r)
{
    return [r](Help& h) { h.Main().panelRows[r].hovered = 1; };
}

}  // namespace

TEST(MainScreenHelp, TextByViewCursorAndHover)
{
    Help h;
    ASSERT_TRUE(h.Start());
    GameApplication& app = h.App();
    // Party 4 in the thumbnail: move 2, aggressiveness 1, retry 2, exploring.
    GuildParty& p = app.player.parties[4];
    // These three values pick the texts that party buttons 0, 1 and 2 are expected to show further
    // down; changing one here means changing its sentence in the table.
    setPartyInt(p, Policy, 2);
    setPartyInt(p, Aggressiveness, 1);
    setPartyInt(p, Retry, 2);
    p.state = 2;
    h.Main().thumbnail.party = 4;
    // The cursor's member 7 (menu 1, depth 1) and its class's first line.
    h.State().value[1 * SceenState::Items + 1] = 7;
    UnitSettingRecord* memberClass = app.settings.record(1, app.settings.memberClass(7).id);
    ASSERT_NE(memberClass, nullptr);
    memberClass->description[0] = "七番の組の説明";
    std::string const classLine = memberClass->description[0];
    // The order is found by the id of the hovered entry and not by its place in the list: the case
    // hovers entry 5, gives it id 3 and expects this record's line.
    UnitSettingRecord* order = app.settings.record(2, 3);
    ASSERT_NE(order, nullptr);
    order->description[0] = "三番目の方針";

    // A button without a text of its own falls back to the text for no hover: menu bar button 6 at
    // 0/0/1 and party button 3 at 0/1/1 repeat the line of their null case. The same button can
    // also differ by cursor, as menu bar button 0 does between 0/1/0 and 1/1/2.
    std::vector<Case> const cases = {
        {2, 0, 0, nullptr, "", false},
        {2, 0, 0, MenuBar(7), "情報の表示を切り替えます。", false},
        {1, 0, 0, nullptr, "[click]項目の選択や実行　[R-click]拠点に戻る　[scroll]ログ", false},
        {1, 4, 1, nullptr, "パーティーの移動方針を決定してください。", false},
        {1, 4, 1, [](Help& x) { x.Main().listEntries[5].hovered = 1; x.Main().listEntries[5].id = 3; }, "三番目の方針", false},
        {0, 0, 1, nullptr, "[click]項目の選択や実行　[R-click]情報切替　[scroll]ログ", true},
        {0, 0, 1, MenuBar(1), "体感時間を変更してもらいます。", false},
        {0, 0, 1, MenuBar(5), "時間停止リミッターの変更ができます。", false},
        {0, 0, 1, MenuBar(7), "探索中の全パーティーに指示を出します。", false},
        {0, 0, 1, MenuBar(6), "[click]項目の選択や実行　[R-click]情報切替　[scroll]ログ", true},
        {0, 1, 0, MenuBar(0), "ゲームのセーブ・ロードやオプション設定を行います。", false},
        {0, 1, 0, MenuBar(4), "ダンジョン攻略モードに移行します。", false},
        {1, 1, 2, MenuBar(0), "[click]変更する項目の選択　[scroll]キャラチェンジ", false},
        {0, 1, 0, MenuBar(8), "フリーメンバーの勧誘が行えます。", false},
        {0, 1, 0, [](Help& x) { x.Main().viewButtons[2].hovered = 1; }, "探索モードに切り替えます。", false},
        {0, 1, 1, nullptr, "[click]キャラクター選択 / 右ボックス[click]で方針変更できます。", false},
        {0, 1, 1, PartyButton(0), "階段が見つかったら、すぐ次の階を目指します。", false},
        {0, 1, 1, PartyButton(1), "かなりギリギリまで頑張ります。", false},
        {0, 1, 1, PartyButton(2), "勝手に再挑戦します。やる気が低いと何もしません。", false},
        {0, 1, 1, PartyButton(3), "[click]キャラクター選択 / 右ボックス[click]で方針変更できます。", false},
        {0, 1, 1, PartyButton(4), "クエストをパーティーに発注します。", false},
        {0, 1, 1, PartyButton(6), "ダンジョン探索中のパーティーを帰還させます。すぐには帰れられないかも。", false},
        {0, 1, 2, nullptr, "[click]変更する項目の選択　[scroll]キャラチェンジ", false},
        {0, 1, 2, PanelRow(3), "力こそパワー。敵に与えるダメージが増やし、ＨＰもアップ。", false},
        {0, 1, 2, PanelRow(15), classLine, false},
        {0, 1, 2, PanelRow(19), "キャラクターのアルカナ属性です。仮面探しとクラス解放などに関係します。", false},
    };
    for (Case const& c : cases) {
        app.player.mainScreenMode() = c.view;
        h.State().menu = c.menu;
        h.State().item = c.item;
        h.ClearHovers();
        if (c.hover) {
            c.hover(h);
        }
        // Seeds the bar so that leftovers can't pass for results. An expected empty text proves
        // that the update cleared the earlier sentence, and with the timer at 0 a value of 600 can
        // come only from this update.
        app.infoBar.setText("前の文", true);
        app.infoBar.displayTimer = 0;
        h.Main().updateInfoBarText();
        // The label names view, menu and item but not the hovered region, so several cases share
        // one, such as 0/1/1. The expected text in the failure message tells them apart.
        std::string const label = std::to_string(c.view) + "/" + std::to_string(c.menu) + "/" + std::to_string(c.item);
        EXPECT_EQ(app.infoBar.text, c.text) << label;
        // A text that is neither permanent nor empty starts the 600-frame timer. Permanent texts
        // and the empty one leave it at 0.
        bool const timed = !c.permanent && !c.text.empty();
        EXPECT_EQ(app.infoBar.displayTimer, timed ? 600 : 0) << label;
    }
}

TEST(MainScreenHelp, BattleViewByStateAndSilentPastItemZero)
{
    Help h;
    ASSERT_TRUE(h.Start());
    GameApplication& app = h.App();
    app.player.mainScreenMode() = SceenMain::ViewBattle;
    h.State().menu = 0;
    struct Case {
        int phase;
        char const* text;
    };
    // The order of the phases matters for the last one: the round before leaves "そのまま" in the bar,
    // so the empty text for PhaseOutcomeWait must really have been written.
    for (Case const c : {Case{InterfaceVunBattle::PhaseTurnBegun, "[click]項目の選択や実行 / 戦闘開始　[scroll]ログ"},
                         Case{InterfaceVunBattle::PhaseActing, "[click]押し続けで高速戦闘 [ctrl/R-click]ターン終了まで加速"},
                         Case{InterfaceVunBattle::PhaseOutcomeWait, ""}}) {
        h.Main().battle().phase = c.phase;
        h.State().item = 0;
        h.Main().updateInfoBarText();
        EXPECT_EQ(app.infoBar.text, c.text) << c.phase;
        // Past item 0 nothing is set: the bar keeps its text.
        h.State().item = 2;
        app.infoBar.setText("そのまま", true);
        h.Main().updateInfoBarText();
        EXPECT_EQ(app.infoBar.text, "そのまま") << c.phase;
    }
}

// At item 0 the instruction gives way to the tip unless a hover text's 600
// frames still run.
TEST(MainScreenHelp, TipReturnsSixHundredFramesAfterAHoverText)
{
    Help h;
    ASSERT_TRUE(h.Start());
    GameApplication& app = h.App();
    app.player.mainScreenMode() = SceenMain::ViewBase;
    h.State().menu = 0;
    h.State().item = 0;
    // With both counters at 0 the first update may show a tip at once. The expected tip is looked
    // up after the update, so the check holds whichever index the update settled on.
    app.infoBar.displayTimer = 0;
    app.infoBar.tipCountdown = 0;
    h.Main().updateInfoBarText();
    EXPECT_EQ(app.infoBar.text, InfoBar::Tips[app.infoBar.tipIndex]);
    h.Main().menuBar[2].hovered = 1;
    h.Main().updateInfoBarText();
    EXPECT_EQ(app.infoBar.text, "ミズハさんのメモを読むことができます。");
    h.Main().menuBar[2].hovered = 0;
    // The loop calls nothing but updateInfoBarText, so that call does the counting down. Updates 1
    // to 600 show the instruction and the 601st the tip, which also shows that the instruction
    // doesn't start the 600 frames anew.
    for (int frame = 1; frame <= 600; ++frame) {
        h.Main().updateInfoBarText();
        ASSERT_EQ(app.infoBar.text, "[click]項目の選択や実行　[scroll]ログ") << frame;
    }
    h.Main().updateInfoBarText();
    EXPECT_EQ(app.infoBar.text, InfoBar::Tips[app.infoBar.tipIndex]);
}

// Walks the cursor down the rows of member 7 at item 3. The row gives the name in brackets and the
// hovered menu bar button picks the sentence around it: row 8 is "ｽｷﾙ2" with or without button 2,
// but the sentence changes. Row 16 is expected to give an empty text.
TEST(MainScreenHelp, RowNamesReplaceOnlyThePlaceholder)
{
    Help h;
    ASSERT_TRUE(h.Start());
    GameApplication& app = h.App();
    app.player.mainScreenMode() = SceenMain::ViewBase;
    h.State().menu = 1;
    h.State().item = 3;
    h.State().value[1 * SceenState::Items + 1] = 7;
    struct Case {
        int row, button;
        char const* text;
    };
    for (Case const c : {Case{1, -1, "【ＨＰ】ボーナスをパラメータに割り振ります。[scroll+(ctrl)]でも可。"},
                         Case{8, -1, "【ｽｷﾙ2】ボーナスを消費して強化できます。[scroll]でも実行できます。"},
                         Case{8, 2, "【ｽｷﾙ2】別のスキルに置き換えます。"},
                         Case{10, 1, "【ｽｷﾙ4】スキルを消去します。何度でも再習得できます。"},
                         Case{14, -1, "【補助B】[もう一度click/どこかclick]変更 [scroll-up]合成"},
                         Case{15, -1, "チェンジするクラスを選択してください。"},
                         Case{16, -1, ""}}) {
        // Needed in each round, or button 2 from the third case would still be hovered in the
        // fourth, which is about button 1.
        h.ClearHovers();
        if (c.button >= 0) {
            h.Main().menuBar[c.button].hovered = 1;
        }
        h.State().value[1 * SceenState::Items + 2] = c.row;
        h.Main().updateInfoBarText();
        EXPECT_EQ(app.infoBar.text, c.text) << c.row;
    }
    // A class's line from the data is no format: its percents stay as they
    // are, its "%s" gives way to the (empty) row name.
    h.ClearHovers();
    h.State().value[1 * SceenState::Items + 2] = 15;
    // Record 0 is the one that the hovered entry's id 0 leads to. Handed to a printf-style
    // function as the format, this line would make %d and %x read arguments nobody passed and %n
    // write through one; the expected result has lost just its "%s".
    UnitSettingRecord* none = app.settings.record(1, 0);
    ASSERT_NE(none, nullptr);
    none->description[0] = "%d%n%x%s100％";
    h.Main().listEntries[0].hovered = 1;
    h.Main().listEntries[0].id = 0;
    h.Main().updateInfoBarText();
    EXPECT_EQ(app.infoBar.text, "%d%n%x100％");
    // Item 4 on an equipment row: nothing hovered, or an empty candidate.
    h.State().item = 4;
    h.State().value[1 * SceenState::Items + 2] = 12;
    h.ClearHovers();
    h.Main().updateInfoBarText();
    EXPECT_EQ(app.infoBar.text, "セットする装備を選択してください。[scroll]でページスクロールします。");
    // List entry 3 goes with candidate 3. Its id of -1 marks an empty candidate, so the text is
    // the same as with nothing hovered.
    h.Main().listEntries[3].hovered = 1;
    app.candidates[3].id = -1;
    h.Main().updateInfoBarText();
    EXPECT_EQ(app.infoBar.text, "セットする装備を選択してください。[scroll]でページスクロールします。");
    // The sentence for item 4 follows the row: 12 asks for equipment, 8 for a skill.
    h.State().value[1 * SceenState::Items + 2] = 8;
    h.ClearHovers();
    h.Main().updateInfoBarText();
    EXPECT_EQ(app.infoBar.text, "習得するスキルを選択してください。[scroll]でページスクロールします。");
}

// Cursor values a damaged save holds: no member, a menu outside the grid.
TEST(MainScreenHelp, DamagedCursorShowsNoMemberText)
{
    Help h;
    ASSERT_TRUE(h.Start());
    GameApplication& app = h.App();
    app.player.mainScreenMode() = 7;
    h.Main().thumbnail.party = 99;
    // Menus -1 and 29 lie on either side of the grid, while 1 is a proper menu that leads on to
    // the bad member 5000 and the class row 15.
    for (int menu : {-1, 1, 29}) {
        for (int item = 0; item <= 4; ++item) {
            h.State().menu = menu;
            h.State().item = item;
            h.State().value[1 * SceenState::Items + 1] = 5000;
            h.State().value[1 * SceenState::Items + 2] = 15;
            // Everything is hovered so that the code for hovered regions also meets the bad party,
            // member and id instead of being passed over.
            for (auto& r : h.Main().panelRows) r.hovered = 1;
            for (auto& r : h.Main().partyButtons) r.hovered = 1;
            h.Main().listEntries[0].hovered = 1;
            h.Main().listEntries[0].id = 99999;
            h.Main().updateInfoBarText();
        }
    }
    // No text is compared. The test passes when all 15 updates, three menus by five items, return
    // normally.
    SUCCEED();
}
