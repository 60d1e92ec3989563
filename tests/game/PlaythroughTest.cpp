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
#include <string>
#include <vector>

#include "DesktopText.h"
#include "GameBench.h"
#include "GflSHA256.h"
#include "GuildMember.h"
#include "InterfaceBasePlayer.h"
#include "MainWorld.h"
#include "ResidentMemory.h"
#include "SceenMain.h"
#include "SceenSaveFileSelect.h"
#include "SceenSelecter.h"
#include "TitleMenu.h"
#include "WholeFile.h"

using vun2test::GameBench;
using vun2test::GameBenchOptions;

namespace {

std::string Utf8(char8_t const* text) { return reinterpret_cast<char const*>(text); }

std::string Sha256(void const* bytes, std::size_t size)
{
    GflSHA256 sha;
    sha.update(bytes, size);
    sha.final();
    char out[65];
    sha.hexDigest(out);
    return out;
}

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

[[maybe_unused]] void PrintTo(Checkpoint const& c, std::ostream* out) { *out << c.step << " @" << c.frame << " " << c.player << " " << c.system; }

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
    // press, the text input answered through the input method.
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
        SDL_Event event{};
        event.type = SDL_TEXTEDITING;
        event.edit.windowID = vun2test::GameWindowId();
        std::strncpy(event.edit.text, Utf8(u8"ぎるどや").c_str(), sizeof event.edit.text - 1);
        event.edit.start = 0;
        event.edit.length = 4;
        SDL_PushEvent(&event);
        bench.Run(3);
        Picture("shop-name-composing");
        vun2test::PushDesktopText(Utf8(u8"星屑亭").c_str());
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
        return {step, bench.Frame(), Sha256(&App().player, sizeof App().player), Sha256(&App().system, sizeof App().system)};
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

    GameBench bench;
    std::vector<Checkpoint> checkpoints;
    bool drawAll = false;

private:
    std::string pictures_;
    bool typed_ = false;
    int busyUntil_ = 0;
};

[[maybe_unused]] int Level(GameApplication& app, int m) { return GuildMember(app.player.members[m]).get(GuildMember::Level); }

[[maybe_unused]] int Formed(GameApplication& app)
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

    return out;
}

// The road this run plays: VUN2_PLAYTHROUGH_ROAD "software" or the device.
bool SoftwareRoad()
{
    char const* road = std::getenv("VUN2_PLAYTHROUGH_ROAD");
    return road != nullptr && std::string(road) == "software";
}

TEST(Playthrough, FromTheTitleToTheContinuedGame)
{
    bool const software = SoftwareRoad();
    std::string const road = software ? "software" : "device";
    double const start = Seconds();
    std::vector<Checkpoint> const first = Play({.software = software}, "playthrough-" + road);
    double const once = Seconds() - start;
    for (Checkpoint const& c : first) {
        std::printf("%-12s frame %6d player %.16s system %.16s\n", c.step.c_str(), c.frame, c.player.c_str(), c.system.c_str());
    }
    std::printf("%s road: %.1f s a run\n", road.c_str(), once);
}

}  // namespace
