// The system menu and the orders to all parties, asked through the selector
// and the confirm question.
#include <algorithm>
#include <string>

#include "GameApplication.h"
#include "GameRandom.h"
#include "GuildMember.h"
#include "InterfaceBasePlayer.h"
#include "SceenMain.h"

namespace {

constexpr int Mizuha = 94;
constexpr int OrdersButton = 3;
constexpr int BattleSkipFlag = 150;
constexpr int MaterialsMemo = 8;
constexpr int BattleSkipMemo = 40;
// Both loops over the parties start at 1, so record 0 gets neither a shout's order nor a charge.
constexpr int FirstParty = 1;
constexpr int LastParty = 24;
constexpr int QuestPageEntries = 9;

// The orders menu's sub-commands: the menu-bar button pressed at depth 1.
enum SubCommand : int { Speed = 1, Materials = 2, BattleSkip = 3, Charge = 4, Limiter = 5, Shout = 7 };

struct Choice {
    char const* text;
    char const* help;  // null: none
};

// The row's place is the answer systemMenu switches on, so rows and cases have to be reordered
// together.
constexpr Choice SystemChoices[] = {
    {"データセーブ", "ここまでの内容をセーブします"},
    {"データロード", "セーブデータをよみこみます"},
    {"オプション", "キーコンフィグとかします"},
    {"タイトルに戻る", "タイトルに戻ります"},
};
// The chosen row number is stored unchanged as option204; moving a row changes what a saved
// setting means.
constexpr Choice SpeedChoices[] = {
    {"低速", "最も遅いスピードです。"},
    {"中速", "そこそこ速いスピードです。"},
    {"高速", "最も速いスピードです。"},
};
constexpr Choice LimiterChoices[] = {
    {"リミッター「限定」", "ほとんどのメニュー選択時、時間が停止します。"},
    {"リミッター「解除」", "メニュー選択している間も、時間が止まりません。"},
};
// Rows run parallel to ShoutOrders and ShoutLines, which are indexed by the same answer. The first
// row has no help, so askSelecter clears its hasHelp.
constexpr Choice ShoutChoices[] = {
    {"全員『どんどん先へ！』！", nullptr},
    {"全員『帰還して！』！", "全パーティーの指示を『帰還して！』にします。"},
    {"全員『マイペース』！", "全パーティーの指示を『マイペース』にします。"},
    {"全員『ゆっくり探索』！", "全パーティーの指示を『ゆっくり探索』にします。"},
};
// The order each shout gives, and its lines: a draw of 0-3 picks one of the
// first four, 4 and 5 the fifth.
constexpr int ShoutOrders[] = {1, 7, 0, 2};
constexpr char const* ShoutLines[4][5] = {
    {"みんな、今がチャンスよ！！", "カチコミはじめるわよ！", "大儀は我にあり！", "全速前進！！", "全軍突撃よ！"},
    {"みんな～おやつの時間よ～！", "早く帰らないとゴハンなくなるわよ～！", "みんな～帰ってきなさい～！",
     "新作のプリンができたわよ～", "早く帰らないとメシ抜きよ～"},
    {"好きにやってていいみたいよ～！", "マイペースで～！", "自由時間よ～！", "指示はなしよ～！",
     "テキトーによろしく～！"},
    {"ゆっくりしてきなさい～！", "急がなくて良いわ～！", "ゆっくりよ～！", "アイテム拾ってきなさい～！",
     "おみやげよろしく～！"},
};

// Fills the one shared request, opens the selector and switches the asking screen's input off.
// That switched-off input is what takeSelecterAnswer later reads as a question still waiting, so
// the two belong together.
template <std::size_t N>
void askSelecter(GameApplication& app, SceenState& asking, char const* question, Choice const (&choices)[N])
{
    static_assert(N >= 1 && N <= SelecterRequest::Choices);
    SelecterRequest& request = app.selecter;
    request.question = question;
    // An index, not a count: four choices give 3.
    request.highestChoice = static_cast<int>(N) - 1;
    for (int i = 0; i < SelecterRequest::Choices; ++i) {
        SelecterRequest::Choice& choice = request.choices[i];
        // Every slot is reset, the unused ones too, so a question with three choices shows nothing
        // left from an earlier one with four.
        choice = SelecterRequest::Choice{};
        if (i < static_cast<int>(N)) {
            choice.text = choices[i].text;
            choice.shown = 1;
            choice.hasHelp = choices[i].help != nullptr ? 1 : 0;
            choice.help = choices[i].help != nullptr ? choices[i].help : "";
        }
    }
    SceenState& selecter = app.sceens[SceenIdSelecter];
    // Cleared before opening, or an earlier closing would pass for the answer to this question.
    selecter.closed = 0;
    selecter.cancelAllowed = 1;
    selecter.openRequest = 1;
    asking.inputOn = 0;
}

// The selector's answer once it has closed on a question this screen asked
// (its input is off while it waits): input back on, the flag cleared.
bool takeSelecterAnswer(GameApplication& app, SceenState& asking, int& answer)
{
    SceenState& selecter = app.sceens[SceenIdSelecter];
    if (asking.inputOn != 0 || selecter.closed == 0) {
        return false;
    }
    // Clearing the flag makes one closing count once.
    selecter.closed = 0;
    asking.inputOn = 1;
    // Handed over unchecked. Cancelling is allowed, so each caller tests the range or has a
    // default case before using it.
    answer = selecter.answer;
    return true;
}

// Input off for the question the next frame asks; no old answer is taken for its.
void holdForQuestion(GameApplication& app, SceenState& asking)
{
    app.sceens[SceenIdSelecter].closed = 0;
    asking.inputOn = 0;
}

}  // namespace

// Runs in two phases. A call without an answer plays the sound and asks; the call after the
// selector has closed raises the chosen screen's open request or the reset request. Any other
// answer does nothing, and input is already back on by then.
void SceenMain::systemMenu()
{
    int answer = -1;
    if (!takeSelecterAnswer(*app_, state(), answer)) {
        app_->sound.playSe(48);
        askSelecter(*app_, state(), "システムメニューを選択してください", SystemChoices);
        return;
    }
    switch (answer) {
    case 0:
        app_->sceens[SceenIdSave].openRequest = 1;
        break;
    case 1:
        app_->sceens[SceenIdLoad].openRequest = 1;
        break;
    case 2:
        app_->sceens[SceenIdOption].openRequest = 1;
        break;
    case 3:
        app_->resetRequest = 1;
        break;
    default:
        break;
    }
}

// Works by depth in s.item: at 0 the orders button opens the menu, at 1 a menu-bar button picks
// the sub-command, at 2 the picked sub-command runs. Returns true when the orders menu has dealt
// with the call, false when another menu is open or nothing here applies.
bool SceenMain::ordersToAllParties()
{
    SceenState& s = state();
    if (s.item > 0 && s.menu != MenuOrders) {
        return false;
    }
    if (s.item <= 0) {
        if (menuBar[OrdersButton].hovered == 0) {
            return false;
        }
        s.menu = MenuOrders;
        app_->moveCursor(s, 0, 0, 1, 0, 0);
        // Charge is the preset sub-command until a hovered button replaces it.
        value(MenuOrders, 1) = Charge;
        return true;
    }
    if (s.item == 1) {
        for (int k = 0; k < MenuBarButtons; ++k) {
            if (menuBar[static_cast<std::size_t>(k)].hovered != 0) {
                // Stored before the sub-command starts, because the switch at depth 2 finds out
                // from this value which one is running.
                value(MenuOrders, 1) = k;
                ordersSubCommand(k);
                break;
            }
        }
        return true;
    }
    if (s.item == 2) {
        switch (value(MenuOrders, 1)) {
        case Speed:
            askGameSpeed();
            break;
        case Charge:
            chargeOnOneQuest();
            break;
        case Limiter:
            askTimeStopLimiter();
            break;
        case Shout:
            shoutToAllParties();
            break;
        default:
            break;
        }
        return true;
    }
    return false;
}

// Starts a sub-command from depth 1. Speed, Limiter and Shout speak, move on and hold input,
// leaving their question to the depth 2 handler. Materials and Charge prepare a list first, and
// BattleSkip is finished here without moving on.
void SceenMain::ordersSubCommand(int button)
{
    SceenState& s = state();
    EventTable& events = app_->events;
    switch (button) {
    case Speed:
        events.pushMessage("体感時間を操作したいの？", Mizuha, 1, "");
        app_->moveCursor(s, 0, 0, 1, 0, -1);
        holdForQuestion(*app_, s);
        break;
    case Materials: {
        app_->tips.unlockMemo(MaterialsMemo);
        int last = -1;
        menuLists_.listMaterials(last);
        app_->moveCursor(s, 0, 0, 1, 0, 0);
        // The new list sets the upper bound, and choice and scroll restart at 0, so a position
        // from a longer list cannot point past its end.
        valueMaximum(MenuOrders, 2) = last;
        value(MenuOrders, 2) = 0;
        listScroll = 0;
        break;
    }
    case BattleSkip: {
        std::uint8_t& skip = app_->player.gameFlags[BattleSkipFlag];
        // Any nonzero value counts as on and becomes 0.
        skip = skip != 0 ? 0 : 1;
        app_->tips.unlockMemo(BattleSkipMemo);
        events.pushMessage(skip != 0 ? "戦闘スキップをオンにしたわ" : "戦闘スキップをオフにしたわ", Mizuha, 1, "");
        break;
    }
    case Charge:
        listQuests(MenuOrders, 2);
        app_->moveCursor(s, 0, 0, 1, 0, 0);
        break;
    case Limiter:
        events.pushMessage("メニューを選んでいる間の、<br>時間停止リミッターを変更するの？", Mizuha, 1, "");
        app_->moveCursor(s, 0, 0, 1, 0, -1);
        holdForQuestion(*app_, s);
        break;
    case Shout: {
        bool anyOut = false;
        for (int p = FirstParty; p <= LastParty; ++p) {
            anyOut = anyOut || partyExploring(&app_->player.parties[p]);
        }
        // With nobody out the cursor stays at depth 1 and no question follows.
        if (!anyOut) {
            events.pushMessage("誰も探索してないわよ", Mizuha, 1, "");
            break;
        }
        events.pushMessage("全員に指示ね？", Mizuha, 1, "");
        app_->moveCursor(s, 0, 0, 1, 0, -1);
        holdForQuestion(*app_, s);
        break;
    }
    default:
        break;
    }
}

void SceenMain::askGameSpeed()
{
    int answer = -1;
    if (!takeSelecterAnswer(*app_, state(), answer)) {
        askSelecter(*app_, state(), "ゲームスピードを選んでください", SpeedChoices);
        return;
    }
    // An answer outside 0-2 keeps the present speed; the cursor goes back either way.
    if (answer >= 0 && answer <= 2) {
        app_->system.option204 = answer;  // the game speed
    }
    app_->moveCursor(state(), 0, 0, -1, 0, -1);
}

void SceenMain::askTimeStopLimiter()
{
    int answer = -1;
    if (!takeSelecterAnswer(*app_, state(), answer)) {
        askSelecter(*app_, state(), "時間停止リミッターを選んでください", LimiterChoices);
        return;
    }
    if (answer == 0 || answer == 1) {
        app_->system.option208 = answer;  // 1: time runs on through the menus
    }
    // Written after a cancel as well, with the setting unchanged.
    app_->saveSystemFile();
    app_->moveCursor(state(), 0, 0, -1, 0, -1);
}

void SceenMain::shoutToAllParties()
{
    int answer = -1;
    if (!takeSelecterAnswer(*app_, state(), answer)) {
        askSelecter(*app_, state(), "指示内容を選んでください", ShoutChoices);
        return;
    }
    // A cancelled shout leaves every order as it was.
    if (answer >= 0 && answer <= 3) {
        // The cap keeps a draw of 5 inside the five columns.
        int const draw = std::min(gameRandom(5), 4);
        app_->events.pushMessage(ShoutLines[answer][draw], Mizuha, 2, "");
        for (int p = FirstParty; p <= LastParty; ++p) {
            // Set for all 24 parties, exploring or not. Answer 1, for example, stores order 7,
            // which the party list shows as returning.
            setPartyInt(app_->player.parties[p], partyfields::Order, ShoutOrders[answer]);
        }
    }
    app_->moveCursor(state(), 0, 0, -1, 0, -1);
}

// Finds the quest under the mouse, asks for confirmation and then sends the parties. The quest is
// looked up anew on each call, and without a valid one the call ends before asking.
void SceenMain::chargeOnOneQuest()
{
    SceenState& s = state();
    int quest = -1;
    for (int i = 0; i < QuestPageEntries; ++i) {
        SceenMainMouseTargetSelecter const& entry = listEntries[static_cast<std::size_t>(i)];
        if (entry.hovered == 0) {
            continue;
        }
        if (entry.index >= 0 && entry.index < static_cast<int>(questList.size())) {
            MainCandidate const& candidate = questList[static_cast<std::size_t>(entry.index)];
            // Candidates in state 4 cannot be picked; quest stays -1 and the check below ends the
            // call.
            if (candidate.state != 4) {
                quest = candidate.id;
            }
        }
        break;
    }
    if (quest < 0 || quest >= QuestTable::Count || app_->quests.records[quest].used == 0) {
        return;
    }
    std::string const question = "『" + app_->quests.records[quest].name + "』に挑戦しますか？";
    int const answer = askConfirm(question.c_str(), -1, -1);
    // Input still off means the question is open, so the answer must not be read yet.
    if (s.inputOn == 0) {
        return;
    }
    if (answer == 0) {
        app_->events.pushMessage("ぽい", Mizuha, 1, "");
        for (int p = FirstParty; p <= LastParty; ++p) {
            // No party is filtered out here; the call is made for each of the 24.
            world().sendOrderedParty(p, quest);
        }
        // Passes -2 where a refusal passes -1: a sent charge leaves the whole menu, a refusal goes
        // back one depth.
        app_->moveCursor(s, 0, 0, -2, 0, -1);
    } else {
        app_->moveCursor(s, 0, 0, -1, 0, -1);
    }
}
