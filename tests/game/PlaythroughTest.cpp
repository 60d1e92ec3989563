// A game played from the title as a player plays it, on the game bench: clicks
// at the centres of the regions the last frame laid out, keys and the input
// method only. At each step the player and system records' digests are kept
// and what the step did is checked by meaning; the list of digests must be
// the same on both drawing roads and on a second run.
#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DesktopText.h"
#include "GameBench.h"
#include "GuildMember.h"
#include "InterfaceBasePlayer.h"
#include "MainWorld.h"
#include "RecordDigest.h"
#include "ResidentMemory.h"
#include "SceenMain.h"
#include "SceenSaveFileSelect.h"
#include "SceenSelecter.h"
#include "SceenVunPartyResult.h"
#include "SceenVunPartySetting.h"
#include "SceenVunSeal.h"
#include "TitleMenu.h"
#include "WholeFile.h"

using vun2test::GameBench;
using vun2test::GameBenchOptions;

namespace {

std::string Utf8Text(char8_t const* text) { return reinterpret_cast<char const*>(text); }

double Seconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct Checkpoint {
    std::string step;
    int frame = 0;
    std::string player;  // SHA-256 of the player record's image
    std::string system;  // and of the system record's
    bool operator==(Checkpoint const&) const = default;
};

void PrintTo(Checkpoint const& c, std::ostream* out)
{
    *out << c.step << " @" << c.frame << " " << c.player << " " << c.system;
}

class Player {
public:
    explicit Player(GameBenchOptions options, std::string pictures) : bench(options), pictures_(std::move(pictures)) {}

    GameApplication& App() { return bench.App(); }
    SceenMain& Main() { return static_cast<SceenMain&>(*bench.Screens().screen(SceenIdMain)); }
    SceenState& State(int id) { return App().sceens[id]; }
    bool Open(int id) { return State(id).active != 0; }
    int Frame() const { return bench.Frame(); }

    // One frame, and the player's answer to what stands in the way: a message
    // read, a result screen closed, a shown battle's turns hurried by a long
    // press, the text input answered through the input method. The message
    // window, the result screens and the shown battle take a press anywhere:
    // the hand presses low in the middle, clear of their buttons.
    void Step()
    {
        // Drawn while a screen that lays its regions out only in its picture
        // is up; the main screen lays out its own undrawn as well.
        bool const modal = Open(SceenIdTitle) || Open(SceenIdSelecter) || Open(SceenIdConfirm) || Open(SceenIdSave) ||
                           Open(SceenIdLoad) || Open(SceenIdInput);
        bench.Screens().drawing = drawAll || modal;
        bench.Run(1);
        int const f = bench.Frame();
        if (busyUntil_ > f) {
            return;
        }
        if (Open(SceenIdInput) && State(SceenIdInput).opening == 0 && !typed_) {
            Compose();
            return;
        }
        typed_ = typed_ && Open(SceenIdInput);
        bool const battle = Main().battle().shown != 0;
        if (battle && !Open(SceenIdMessage) && !AnyResultOpen()) {
            if (f % 64 == 0) {
                bench.MouseMoveAt(f + 2, 400, 550);
                bench.MouseButtonAt(f + 2, 1, true, 400, 550);
                bench.MouseButtonAt(f + 62, 1, false, 400, 550);
                busyUntil_ = f + 64;
            }
            return;
        }
        if ((Open(SceenIdMessage) || AnyResultOpen()) && f % 20 == 0) {
            bench.ClickAt(f + 4, 400, 550);
            busyUntil_ = f + 5;
        }
    }

    bool AnyResultOpen()
    {
        for (int id : {SceenIdVunBattleResult, SceenIdVunPartyResult, SceenIdVunCustomResult}) {
            if (Open(id)) {
                return true;
            }
        }
        return false;
    }

    // Steps until done() holds or `limit` frames ran; whether it held.
    bool Until(std::function<bool()> const& done, int limit)
    {
        for (int i = 0; i < limit && bench.Running(); ++i) {
            if (done()) {
                return true;
            }
            Step();
        }
        return done();
    }

    // The shop's name: a composition shown with its clause, then committed, then Enter.
    void Compose()
    {
        typed_ = true;
        int const f = bench.Frame();
        platform::TestFeedImeClauses(ovkit::GetMainWindow(), {0, 6}, {1, 1, 1, 1, 1, 1});
        vun2test::PushDesktopComposition(Utf8Text(u8"ぎるどや").c_str(), 0, 4);
        bench.Run(3);
        Picture("shop-name-composing");
        vun2test::PushDesktopText(Utf8Text(u8"星屑亭").c_str());
        bench.Run(4);
        bench.KeyAt(bench.Frame() + 2, platform::VK_RETURN, true);
        bench.KeyAt(bench.Frame() + 3, platform::VK_RETURN, false);
        busyUntil_ = f + 12;
    }

    // A PNG of the last frame into the test output (the first run of the device road only).
    void Picture(std::string const& name)
    {
        if (pictures_.empty()) {
            return;
        }
        std::filesystem::create_directories(VUN2_TEST_OUTPUT);
        vun2test::WriteWholeFile(std::string(VUN2_TEST_OUTPUT) + "/" + pictures_ + "-" + name + ".png", bench.BackScreenPng());
    }

    Checkpoint Check(std::string const& step)
    {
        return {step, bench.Frame(), vun2test::HexDigest(&App().player, sizeof App().player), vun2test::HexDigest(&App().system, sizeof App().system)};
    }

    // Whether the main screen takes the player's input: nothing over it.
    bool Idle()
    {
        SceenState const& main = State(SceenIdMain);
        return main.active != 0 && main.opening == 0 && main.inputOn != 0 && Main().battle().shown == 0 &&
               !Open(SceenIdMessage) && !AnyResultOpen() && !Open(SceenIdInput) && !Open(SceenIdConfirm) &&
               !Open(SceenIdSelecter) && !Open(SceenIdSave) && !Open(SceenIdLoad) && busyUntil_ <= bench.Frame();
    }
    // Steps until the main screen has stood idle for a few frames.
    bool Settle(int limit = 3000)
    {
        int idle = 0;
        return Until([&] { return (idle = Idle() ? idle + 1 : 0) >= 3; }, limit);
    }

    // A click at the centre of a region as the last frame laid it out; the
    // frames run until the screens have seen its release.
    template <class Region>
    bool Click(Region const& r)
    {
        if (r.shown == 0) {
            return false;
        }
        int const f = bench.Frame();
        bench.ClickAt(f + 4, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        busyUntil_ = f + 6;
        for (int i = 0; i < 4; ++i) {
            Step();
        }
        return true;
    }
    bool ClickParty(int party)
    {
        for (auto const& r : Main().parties) {
            if (r.party == party && r.shown != 0) {
                return Click(r);
            }
        }
        return false;
    }
    // Runs until the screen has opened and takes its input.
    bool UntilOpen(int id, int limit = 120)
    {
        return Until([&] { return Open(id) && State(id).opening == 0 && State(id).inputOn != 0; }, limit);
    }
    // The confirm's yes, where it laid its answers out.
    bool AnswerYes()
    {
        if (!UntilOpen(SceenIdConfirm)) {
            return false;
        }
        Step();
        auto const& confirm = static_cast<SceenConfirm&>(*bench.Screens().screen(SceenIdConfirm));
        return Click(confirm.answer(SceenConfirm::Yes));
    }
    bool Choose(int i)
    {
        if (!UntilOpen(SceenIdSelecter)) {
            return false;
        }
        Step();
        auto const& selecter = static_cast<SceenSelecter&>(*bench.Screens().screen(SceenIdSelecter));
        return Click(selecter.choice(i));
    }
    bool ClickSlot(int id, int index)
    {
        if (!UntilOpen(id)) {
            return false;
        }
        Step();
        auto const& files = static_cast<SceenSaveFileSelect&>(*bench.Screens().screen(id));
        return Click(files.region(index));
    }

    // Right clicks until the main screen's cursor is back at its top.
    void Back()
    {
        for (int i = 0; i < 6 && State(SceenIdMain).item > 0; ++i) {
            int const f = bench.Frame();
            bench.RightClickAt(f + 4);
            busyUntil_ = f + 6;
            for (int k = 0; k < 4; ++k) {
                Step();
            }
            Settle();
        }
    }
    int Item() { return State(SceenIdMain).item; }
    void RightClick()
    {
        int const f = bench.Frame();
        bench.RightClickAt(f + 4);
        busyUntil_ = f + 6;
        for (int k = 0; k < 4; ++k) {
            Step();
        }
    }

    GameBench bench;
    std::vector<Checkpoint> checkpoints;
    bool drawAll = false;

private:
    std::string pictures_;
    bool typed_ = false;
    int busyUntil_ = 0;
};

int MemberLevel(GameApplication& app, int m) { return GuildMember(app.player.members[m]).get(GuildMember::Level); }

int Formed(GameApplication& app)
{
    int n = 0;
    for (GuildParty const& g : app.player.parties) {
        n += g.inUse == 1;
    }
    return n;
}

// The script, one step after the other, each closed by a checkpoint.
std::vector<Checkpoint> Play(GameBenchOptions options, std::string const& pictures)
{
    Player p(options, pictures);
    GameApplication& app = p.App();
    GadgetFilePlayer& player = app.player;
    std::vector<Checkpoint>& out = p.checkpoints;

    // A new game from the title's menu.
    int const open = vun2test::StartAndOpenMenu(p.bench);
    EXPECT_GT(open, 0);
    if (open <= 0) {
        return out;
    }
    p.Choose(0);
    // The opening: the prologue party's two battles with their result, the
    // story, the shop named through the input method, the guild handed over.
    int shown = 0;
    bool wasShown = false;
    std::vector<int> outcomes;
    bool const opened = p.Until(
        [&] {
            bool const now = p.Open(SceenIdMain) && p.Main().battle().shown != 0;
            if (now && !wasShown) {
                ++shown;
            }
            if (!now && wasShown) {
                outcomes.push_back(playerfields::getInt(player, mainfields::BattleOutcome));
            }
            wasShown = now;
            return player.gameFlags[194] != 0 && p.Idle();
        },
        8000);
    EXPECT_TRUE(opened) << "frame " << p.Frame();
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(outcomes.size(), 2u);
    if (outcomes.size() == 2) {
        EXPECT_EQ(outcomes[0], 1);
        EXPECT_NE(outcomes[1], 0);
    }
    EXPECT_STREQ(reinterpret_cast<char const*>(playerfields::bytes(player) + mainfields::ShopName), "星屑亭");
    EXPECT_EQ(player.eventDone[8980], 1);
    EXPECT_EQ(player.gameFlags[196], 1);
    EXPECT_EQ(player.parties[16].inUse, 0);
    EXPECT_EQ(player.parties[1].inUse, 1);
    out.push_back(p.Check("opening"));
    p.drawAll = true;
    p.Step();
    p.drawAll = false;
    p.Picture("guild");

    // A bonus point: a member with points left gets one more in a stat by the
    // raise button; the first one plays the story's event.
    int pointParty = 0, pointMember = 0, pointSlot = -1;
    for (int q = 1; q < GuildPartyCount && pointMember == 0; ++q) {
        GuildParty const& g = player.parties[q];
        for (int place = 0; place < 6 && g.inUse == 1 && pointMember == 0; ++place) {
            int const m = partyfields::placeMember(g, place);
            if (m > 0 && GuildMember(player.members[m]).get(GuildMember::PointsLeft) > 0) {
                pointParty = q;
                pointMember = m;
                pointSlot = place;
            }
        }
    }
    EXPECT_GT(pointMember, 0) << "nobody has a point to spend";
    if (pointMember > 0) {
        int const left = GuildMember(player.members[pointMember]).get(GuildMember::PointsLeft);
        int const before = GuildMember(player.members[pointMember]).statPoints(0);
        EXPECT_TRUE(p.ClickParty(pointParty));
        p.Settle();
        EXPECT_EQ(p.Item(), 1);
        for (auto const& u : p.Main().thumbnail.units) {
            if (u.position == pointSlot) {
                EXPECT_TRUE(p.Click(u));
            }
        }
        p.Settle();
        EXPECT_EQ(p.Item(), 2);
        p.Step();
        EXPECT_TRUE(p.Click(p.Main().panelRows[1]));
        p.Settle();
        EXPECT_EQ(p.Item(), 3);
        p.Step();
        EXPECT_TRUE(p.Click(p.Main().menuBar[4]));
        p.Settle();
        GuildMember const g(player.members[pointMember]);
        EXPECT_EQ(g.get(GuildMember::PointsLeft), left - 1);
        EXPECT_EQ(g.statPoints(0), before + 1);
        p.Back();
    }
    EXPECT_EQ(player.eventDone[5573], 1);
    EXPECT_EQ(player.gameFlags[122], 1);
    out.push_back(p.Check("bonus point"));

    // The first parties sent: each formed party at home that may leave takes
    // the first quest its list shows, answered yes. The player waits for the
    // world to offer one.
    auto const offered = [&] {
        for (int q = 1; q < QuestTable::Count; ++q) {
            if (player.quest(q)[0] != 0 && p.Main().world().isQuestAvailable(q)) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(p.Until([&] { return offered() && p.Idle(); }, 6000));
    auto const sendParties = [&] {
        int sent = 0;
        for (int q = 2; q < GuildPartyCount; ++q) {
            GuildParty const& g = player.parties[q];
            if (g.inUse != 1 || g.state != 0) {
                continue;
            }
            // A story the world tells meanwhile (a party joining) takes the
            // clicks: the player reads it, goes back and asks again.
            bool asked = false;
            for (int attempt = 0; attempt < 2 && !asked && g.state == 0; ++attempt) {
                p.Back();
                p.Settle();
                if (!p.ClickParty(q)) {
                    break;
                }
                p.Settle();
                p.Step();
                EXPECT_TRUE(p.Click(p.Main().partyButtons[4]));
                p.Settle();
                p.Step();
                EXPECT_TRUE(p.Click(p.Main().listEntries[0]));
                asked = p.AnswerYes();
            }
            if (!asked) {
                continue;
            }
            p.Settle();
            EXPECT_EQ(g.state, 2) << "party " << q;
            sent += g.state == 2;
            p.Back();
        }
        return sent;
    };
    EXPECT_GE(sendParties(), 1);
    out.push_back(p.Check("parties sent"));

    // The dungeon view, where the viewed party's battles show. The player
    // watches until one is won (its result screen filling the levels), one
    // lost and its party home routed, sending the parties out again when all
    // are home.
    auto const toView = [&](int view) {
        if (player.mainScreenMode() != view) {
            p.Settle();
            p.Click(p.Main().menuBar[4]);
            p.Settle();
        }
        return player.mainScreenMode() == view;
    };
    EXPECT_TRUE(toView(SceenMain::ViewDungeon));
    p.drawAll = true;
    p.Step();
    p.drawAll = false;
    p.Picture("dungeon");
    bool won = false, lost = false, resultShown = false, lootShown = false, lootPictured = false, inBattle = false, battlePictured = false, routed = false;
    int risen = 0;
    int fought = 0;
    std::vector<int> levels(6);
    for (int round = 0; round < 80000 && !(won && lost && routed && lootShown); ++round) {
        p.Step();
        resultShown = resultShown || p.Open(SceenIdVunBattleResult);
        if (p.Open(SceenIdVunPartyResult)) {
            auto const& home = static_cast<SceenVunPartyResult&>(*p.bench.Screens().screen(SceenIdVunPartyResult));
            routed = routed || home.headline().find("敗走") != std::string::npos;
        }
        if (!lootShown && p.Open(SceenIdVunPartyResult) && p.State(SceenIdVunPartyResult).opening == 0) {
            // The party shown is the one home with its finds.
            for (int q = 1; q < GuildPartyCount; ++q) {
                lootShown = lootShown || !p.Main().world().foundMaterials(q).empty();
            }
        }
        if (lootShown && !lootPictured) {
            lootPictured = true;
            // Looked at once the loot is revealed, before the hand closes it.
            p.bench.Screens().drawing = true;
            p.bench.Run(150);
            p.Picture("party-result");
        }
        InterfaceVunBattle const& b = p.Main().battle();
        if (!battlePictured && b.shown != 0 && b.phase == InterfaceVunBattle::PhaseActing && b.turnNumber >= 2) {
            battlePictured = true;
            p.drawAll = true;
            p.Step();
            p.drawAll = false;
            p.Picture("battle");
        }
        if (b.shown != 0 && !inBattle) {
            fought = b.party;
            for (int place = 0; place < 6; ++place) {
                int const m = partyfields::placeMember(player.parties[fought], place);
                levels[static_cast<std::size_t>(place)] = m > 0 ? MemberLevel(app, m) : 0;
            }
        }
        if (b.shown == 0 && inBattle) {
            int const outcome = playerfields::getInt(player, mainfields::BattleOutcome);
            if (outcome == 2 && !lost) {
                lost = true;
                out.push_back(p.Check("battle lost"));
            }
            if (outcome == 1 && !won) {
                // The result screen moves the experience into the levels.
                p.Until([&] {
                    resultShown = resultShown || p.Open(SceenIdVunBattleResult);
                    return p.Idle();
                }, 3000);
                for (int place = 0; place < 6; ++place) {
                    int const m = partyfields::placeMember(player.parties[fought], place);
                    risen += m > 0 && MemberLevel(app, m) > levels[static_cast<std::size_t>(place)];
                }
                won = true;
                out.push_back(p.Check("battle won"));
            }
        }
        inBattle = b.shown != 0;
        bool away = false;
        for (int q = 2; q < GuildPartyCount; ++q) {
            away = away || (player.parties[q].inUse == 1 && player.parties[q].state != 0);
        }
        if (!away && p.Idle() && offered()) {
            toView(SceenMain::ViewBase);
            sendParties();
            toView(SceenMain::ViewDungeon);
        }
    }
    EXPECT_TRUE(won);
    EXPECT_TRUE(lost);
    EXPECT_TRUE(routed) << "the beaten party came home routed";
    EXPECT_TRUE(resultShown);
    EXPECT_GT(risen, 0);
    EXPECT_TRUE(lootShown);
    std::printf("battles: won %d lost %d, %d levels risen, loot %d at frame %d\n", won, lost, risen, lootShown, p.Frame());
    out.push_back(p.Check("home with loot"));
    p.Settle();

    // A development: a party at home makes the first recipe it has the
    // materials for; the item waits in storage until the party finishes it.
    auto const stored = [&] {
        int n = 0;
        for (int i = 0; i < playerfields::StorageCount; ++i) {
            n += playerfields::storedItem(player, i).item.itemId != 0;
        }
        return n;
    };
    EXPECT_TRUE(toView(SceenMain::ViewBase));
    int developer = 0;
    p.Until([&] {
        for (int q = 2; q < GuildPartyCount && developer == 0; ++q) {
            GuildParty const& g = player.parties[q];
            if (g.inUse == 1 && g.state == 0) {
                developer = q;
            }
        }
        return developer > 0 && p.Idle();
    }, 30000);
    EXPECT_GT(developer, 0);
    if (developer > 0) {
        p.Settle();
        EXPECT_TRUE(p.ClickParty(developer));
        p.Settle();
        p.Step();
        EXPECT_TRUE(p.Click(p.Main().partyButtons[5]));
        p.Settle();
        p.Step();
        int entry = -1;
        for (int k = 0; k < SceenMain::ListEntries && entry < 0; ++k) {
            auto const& e = p.Main().listEntries[static_cast<std::size_t>(k)];
            if (e.shown != 0 && e.index >= 0 && app.candidates[e.index].state == 1) {
                entry = k;
            }
        }
        EXPECT_GE(entry, 0) << "no recipe to make";
        if (entry >= 0) {
            int const before = stored();
            EXPECT_TRUE(p.Click(p.Main().listEntries[static_cast<std::size_t>(entry)]));
            EXPECT_TRUE(p.AnswerYes());
            p.Settle();
            EXPECT_EQ(stored(), before + 1);
            EXPECT_EQ(player.parties[developer].state, 3) << "developing";
        }
        p.Back();
        // The party works on it while the world runs.
        EXPECT_TRUE(p.Until([&] { return player.parties[developer].state == 0 && p.Idle(); }, 30000));
    }
    out.push_back(p.Check("development"));

    // A synthesis: a member at home merges a stored item into its first
    // equipment (row 11, slot 0), and the enhancement result shows what it did.
    bool synthesized = false;
    EXPECT_TRUE(toView(SceenMain::ViewBase));
    for (int q = 1; q < GuildPartyCount && !synthesized; ++q) {
        GuildParty const& g = player.parties[q];
        for (int place = 0; place < 6 && g.inUse == 1 && g.state == 0 && !synthesized; ++place) {
            int const m = partyfields::placeMember(g, place);
            if (m <= 0 || GuildMember(player.members[m]).slot(0).itemId == 0) {
                continue;
            }
            p.Settle();
            EXPECT_TRUE(p.ClickParty(q));
            p.Settle();
            for (auto const& u : p.Main().thumbnail.units) {
                if (u.position == place) {
                    p.Click(u);
                }
            }
            p.Settle();
            p.Step();
            p.Click(p.Main().panelRows[11]);
            p.Settle();
            p.Step();
            p.Click(p.Main().menuBar[1]);
            p.Settle();
            p.Step();
            int entries = 0;
            for (auto const& e : p.Main().listEntries) {
                entries += e.shown != 0;
            }
            EXPECT_EQ(p.Item(), 4) << "the synthesis list";
            if (entries > 0 && p.Click(p.Main().listEntries[0]) && p.AnswerYes()) {
                synthesized = p.Until([&] { return p.Open(SceenIdVunCustomResult); }, 60);
                if (synthesized) {
                    // The worn item took the stored one's experience in.
                    EnhancementResult const& r = app.enhancementResult;
                    EXPECT_EQ(r.after.itemId, r.before.itemId);
                    EXPECT_GT(r.after.experience, r.before.experience);
                    EXPECT_EQ(GuildMember(player.members[m]).slot(0).experience, r.after.experience);
                    p.bench.Screens().drawing = true;
                    p.bench.Run(20);
                    p.Picture("enhancement");
                }
                p.Settle();
            }
            p.Back();
        }
    }
    EXPECT_TRUE(synthesized);
    out.push_back(p.Check("synthesis"));

    // Party settings: the first formed party's policy stepped on by a click.
    p.Settle();
    EXPECT_TRUE(p.Click(p.Main().menuBar[5]));
    EXPECT_TRUE(p.UntilOpen(SceenIdVunPartySetting));
    p.Step();
    auto const& setting = static_cast<SceenVunPartySetting&>(*p.bench.Screens().screen(SceenIdVunPartySetting));
    int const set = setting.block(0).row.party;
    EXPECT_GT(set, 0);
    if (set <= 0) {
        return out;
    }
    int const policy = partyInt(player.parties[set], partyfields::Policy);
    EXPECT_TRUE(p.Click(setting.block(0).toggles[SceenVunPartySetting::PolicyToggle]));
    p.Step();
    EXPECT_EQ(partyInt(player.parties[set], partyfields::Policy), (policy + 1) % 3);
    p.RightClick();
    EXPECT_TRUE(p.Settle());
    out.push_back(p.Check("party settings"));

    // A recruit through the menu bar, when someone may join.
    EXPECT_TRUE(p.Click(p.Main().menuBar[8]));
    EXPECT_TRUE(p.UntilOpen(SceenIdVunSeal));
    p.Step();
    auto const& seal = static_cast<SceenVunSeal&>(*p.bench.Screens().screen(SceenIdVunSeal));
    EXPECT_GT(seal.listed(), 0);
    if (seal.listed() > 0) {
        int const joining = seal.memberAt(0);
        EXPECT_TRUE(p.Click(seal.cell(0)));
        EXPECT_TRUE(p.AnswerYes());
        EXPECT_TRUE(p.Settle());
        EXPECT_EQ(GuildMember(player.members[joining]).get(GuildMember::InGuild), 1) << joining;
        bool placed = false;
        for (GuildParty const& g : player.parties) {
            placed = placed || (g.inUse == 1 && std::find(std::begin(g.members), std::end(g.members), joining) != std::end(g.members));
        }
        EXPECT_TRUE(placed) << joining;
    } else {
        p.RightClick();
        EXPECT_TRUE(p.Settle());
    }
    out.push_back(p.Check("recruit"));

    // Saved to slot 3 through the system menu.
    p.Settle();
    EXPECT_TRUE(p.Click(p.Main().menuBar[0]));
    EXPECT_TRUE(p.Choose(0));
    EXPECT_TRUE(p.ClickSlot(SceenIdSave, 2));
    EXPECT_TRUE(p.AnswerYes());
    p.Settle();
    std::string const slot = vun2test::ReadWholeFile(p.bench.File("save/save3.dat"));
    EXPECT_EQ(slot.size(), 82 + sizeof(GadgetFilePlayer));
    Checkpoint saved = p.Check("saved");
    // The slot holds the record as it was saved, its digest in the header.
    saved.player = slot.size() > 82 ? vun2test::HexDigest(slot.data() + 82, slot.size() - 82) : "";
    EXPECT_EQ(slot.substr(14, 64), saved.player);
    auto const read = std::make_unique<GadgetFilePlayer>();
    EXPECT_TRUE(read->loadFromSlot(3));
    EXPECT_EQ(read->saveSlot(), 3);
    EXPECT_EQ(std::memcmp(read->gameFlags, player.gameFlags, sizeof player.gameFlags), 0);
    EXPECT_EQ(std::memcmp(read->eventDone, player.eventDone, sizeof player.eventDone), 0);
    EXPECT_EQ(app.system.lastSaveSlot, 2);
    out.push_back(saved);

    // F12: back to the title with a new game's record.
    p.bench.KeyAt(p.Frame() + 2, platform::VK_F12, true);
    p.bench.KeyAt(p.Frame() + 4, platform::VK_F12, false);
    EXPECT_TRUE(p.Until([&] { return p.Open(SceenIdTitle) && !p.Open(SceenIdMain); }, 600));
    EXPECT_EQ(player.gameFlags[194], 0);
    EXPECT_EQ(player.eventDone[8980], 0);
    EXPECT_EQ(playerfields::bytes(player)[mainfields::ShopName], 0);
    out.push_back(p.Check("reset"));

    // "つづきから", slot 3: the game as saved, its parties home.
    p.Until([] { return false; }, 120);
    int const f = p.Frame();
    p.bench.ClickAt(f + 4, 400, 550);
    EXPECT_TRUE(p.Choose(1));
    EXPECT_TRUE(p.ClickSlot(SceenIdLoad, 2));
    EXPECT_TRUE(p.AnswerYes());
    EXPECT_TRUE(p.Settle());
    for (int flag : {39, 121, 122, 194, 196}) {
        EXPECT_EQ(player.gameFlags[flag], read->gameFlags[flag]) << flag;
    }
    EXPECT_EQ(std::memcmp(read->eventDone, player.eventDone, sizeof player.eventDone), 0);
    EXPECT_STREQ(reinterpret_cast<char const*>(playerfields::bytes(player) + mainfields::ShopName), "星屑亭");
    int formedSaved = 0;
    for (GuildParty const& g : read->parties) {
        formedSaved += g.inUse == 1;
    }
    EXPECT_EQ(Formed(app), formedSaved);
    EXPECT_GE(Formed(app), 2);
    out.push_back(p.Check("continued"));

    // And on: 30,000 frames of the world with the player reading along.
    int const playedBefore = player.gameValues[GadgetFilePlayer::PlayFramesValue];
    p.Until([] { return false; }, 30000);
    EXPECT_EQ(player.gameFlags[194], 1);
    EXPECT_GE(player.gameValues[GadgetFilePlayer::PlayFramesValue] - playedBefore, 30000);
    out.push_back(p.Check("played on"));
    p.drawAll = true;
    p.Step();
    p.Picture("end");
    // The game still running: the figure the benchmark's memory goal compares.
    std::printf("resident memory at the end of the run: %.1f MB\n",
                static_cast<double>(vun2test::ResidentBytes()) / (1024.0 * 1024.0));

    return out;
}

// The road this run plays: VUN2_PLAYTHROUGH_ROAD "software" or the device.
bool OnSoftwareRoad()
{
    char const* road = std::getenv("VUN2_PLAYTHROUGH_ROAD");
    return road != nullptr && std::string(road) == "software";
}

// The list as text, one checkpoint a line.
std::string ListedCheckpoints(std::vector<Checkpoint> const& list)
{
    std::string text;
    for (Checkpoint const& c : list) {
        text += c.step + " " + std::to_string(c.frame) + " " + c.player + " " + c.system + "\n";
    }
    return text;
}

// Played twice on one road; the second run must give the first's
// checkpoints, and the other road's list, when its run has left one, too.
TEST(Playthrough, FromTheTitleToTheContinuedGame)
{
    bool const software = OnSoftwareRoad();
    std::string const road = software ? "software" : "device";
    double const start = Seconds();
    std::vector<Checkpoint> const first = Play({.software = software}, "playthrough-" + road);
    double const once = Seconds() - start;
    long const resident = vun2test::ResidentBytes();
    ASSERT_FALSE(::testing::Test::HasFailure());
    std::vector<Checkpoint> const second = Play({.software = software}, "");
    EXPECT_EQ(second, first);
    for (Checkpoint const& c : first) {
        std::printf("%-14s frame %6d player %.16s system %.16s\n", c.step.c_str(), c.frame, c.player.c_str(), c.system.c_str());
    }
    std::string const listed = ListedCheckpoints(first);
    std::filesystem::create_directories(VUN2_TEST_OUTPUT);
    vun2test::WriteWholeFile(std::string(VUN2_TEST_OUTPUT) + "/playthrough-" + road + ".txt", listed.data(), listed.size());
    std::string const other = std::string(VUN2_TEST_OUTPUT) + "/playthrough-" + (software ? "device" : "software") + ".txt";
    // Only a list this program wrote counts: an older build's may differ.
    if (std::filesystem::exists(other) &&
        std::filesystem::last_write_time(other) > std::filesystem::last_write_time("/proc/self/exe")) {
        EXPECT_EQ(listed, vun2test::ReadWholeFile(other)) << "the roads differ";
    }
    std::printf("%s road: %.1f s a run; resident memory %.1f MB after the first, %.1f MB after the second\n", road.c_str(),
                once, static_cast<double>(resident) / (1024.0 * 1024.0),
                static_cast<double>(vun2test::ResidentBytes()) / (1024.0 * 1024.0));
}

}  // namespace
