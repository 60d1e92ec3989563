// The world's views drawn on their own through the game's test bench on the
// demo data, on both roads (software, and llvmpipe with two threads), each
// beside the draw road's frame (bench/drawroad.cpp: 1,000 sprites, 40 boxes,
// a capture) drawn by the same engine in the same run:
//  - the dungeon map: floor 45 (tiles, edges, cover, icons), six parties and
//    75 particles;
//  - the message window: two portraits and a line of text shown whole;
//  - the battle view in its action phase: six member panels, fifteen units
//    (the demo's enemy party 81), the popups and particles of a few
//    actions and the battle log (goal for these three: under 4 ms); and a
//    frame of the opening's blur, seventeen stretched copies of the backdrop.
// A frame is the drawing, the batch flushed and, on the device, the back
// buffer read into system memory so that the rasteriser's work is counted
// (the read-back alone is measured too); timed by the wall clock (llvmpipe
// works on threads of its own).
//
//   build/bench/bench_gameviews --benchmark_repetitions=3
#include <algorithm>

#include "BattleView.h"
#include "DrawRoadFrame.h"
#include "GameFrames.h"
#include "GuildMember.h"
#include "InterfaceBasePlayer.h"
#include "InterfaceVunBattle.h"
#include "InterfaceVunDungeon.h"
#include "SceenMessage.h"
#include "TitleMenu.h"

using vun2bench::OpenTitle;
using namespace vun2bench::drawroad;

namespace {

vun2bench::LlvmpipeThreads const threads;

// The back buffer into a system-memory surface: waits for the rasteriser.
class ReadBack {
public:
    explicit ReadBack(bool software)
    {
        if (!software && ovkit::D3D9.device != nullptr) {
            ovkit::D3D9.device->CreateOffscreenPlainSurface(kWidth, kHeight, platform::D3DFMT_X8R8G8B8,
                                                            platform::D3DPOOL_SYSTEMMEM, &surface_, nullptr);
        }
    }
    ~ReadBack()
    {
        if (surface_ != nullptr) {
            surface_->Release();
        }
    }
    ReadBack(ReadBack const&) = delete;
    ReadBack& operator=(ReadBack const&) = delete;

    void Frame()
    {
        ovkit::FlushVertexBatch();
        if (surface_ == nullptr) {
            return;
        }
        platform::IDirect3DSurface9* target = nullptr;
        ovkit::D3D9.device->GetRenderTarget(0, &target);
        ovkit::D3D9.device->GetRenderTargetData(target, surface_);
        target->Release();
    }

private:
    platform::IDirect3DSurface9* surface_ = nullptr;
};

std::unique_ptr<vun2test::GameBench> OpenBench(benchmark::State& state, bool software)
{
    auto bench = OpenTitle(software);
    if (bench == nullptr) {
        state.SkipWithError("the title did not open");
    }
    return bench;
}

template <typename Draw>
void MeasureDraws(benchmark::State& state, bool software, Draw draw)
{
    ReadBack readBack(software);
    ovkit::SelectDrawTarget(-2);
    for (auto _ : state) {
        draw();
        readBack.Frame();
    }
}

// Floor 45 of the generated maps with the left half seen, the viewed party
// on an inside cell near the middle and five more around it.
void PrepareFloor(GameApplication& app, InterfaceVunDungeon& dungeon)
{
    constexpr int Floor = 45;
    std::vector<std::pair<int, int>> const inside = vun2bench::SeeFloorFromTheMiddle(app, Floor);
    for (int k = 1; k <= 6 && k <= static_cast<int>(inside.size()); ++k) {
        GuildParty& p = app.player.parties[k];
        p.members[0] = k;
        p.floor = Floor;
        p.cellX = inside[static_cast<std::size_t>(k - 1) * 3].first;
        p.cellY = inside[static_cast<std::size_t>(k - 1) * 3].second;
        p.inUse = 1;
        p.state = 2;
        setPartyInt(p, partyfields::MapDrawnX, -1);
        setPartyInt(p, partyfields::MapDrawnY, -1);
    }
    playerfields::setInt(app.player, playerfields::ViewSelector, 0);
    playerfields::setInt(app.player, playerfields::ViewedParties, 1);
    dungeon.setup(7, &app);
}

void BM_DungeonMap(benchmark::State& state)
{
    bool const software = state.range(0) == 1;
    auto bench = OpenBench(state, software);
    if (bench == nullptr) {
        return;
    }
    InterfaceVunDungeon dungeon;
    PrepareFloor(bench->App(), dungeon);
    int frame = 0;
    MeasureDraws(state, software, [&] { dungeon.drawDungeonMap(++frame); });
}

void BM_MessageWindow(benchmark::State& state)
{
    bool const software = state.range(0) == 1;
    auto bench = OpenBench(state, software);
    if (bench == nullptr) {
        return;
    }
    GadgetEventDetail entry;
    entry.command = "MSG";
    entry.speaker = 1;
    entry.sequence = 1;
    entry.lines[0] = "あいうえおかきくけこ。さしすせそたちつて";
    entry.lines[1] = "二行目もここまで、しっかりと書いてある。";
    entry.lines[2] = "三行目で終わり……。";
    bench->App().events.queue.push_back(entry);
    if (vun2test::RunUntilOpen(*bench, SceenIdMessage) < 0 || bench->Run(400) != 400) {
        state.SkipWithError("the window did not open");
        return;
    }
    SceenBase& window = *bench->Screens().screen(SceenIdMessage);
    MeasureDraws(state, software, [&] { window.draw(); });
}

// Party 1 of the demo's first six members against its enemy party 81, the
// backdrop a captured picture of bands; the first turn begun and eight
// actions taken, so that popups and particles are alive.
void PrepareBattle(GameApplication& app, InterfaceVunBattle& battle, BattleView& view)
{
    for (int band = 0; band < 6; ++band) {
        ovkit::PutBox(0, band * 100, 800, band * 100 + 100, ovkit::PackColorCode(40 * band, 160 - 25 * band, 120), 1);
    }
    ovkit::CaptureScreenToGraph(0, 0, 800, 600, app.draw.workPictures[0]);
    GuildParty& g = app.player.parties[1];
    for (int place = 0; place < 6; ++place) {
        int const m = place + 1;
        g.members[place] = m;
        InterfaceBasePlayer(app).setupMemberFromUnit(true, m);
        GuildMember member(app.player.members[m]);
        member.setCurrent(0, member.stat(0));
    }
    g.floor = 10;
    setPartyInt(g, partyfields::Encounter, 81);
    battle.setup(7, &app);
    view.attach(battle);
    battle.party = 1;
    battle.instant = 0;
    battle.beginBattle();
    for (int frame = 0; frame < 45; ++frame) {
        battle.stepAnimated();
        battle.stepUndrawn();
    }
    while (battle.phase != InterfaceVunBattle::PhaseTurnBegun) {
        battle.stepAnimated();
        battle.stepUndrawn();
    }
    battle.beginTurn();
    for (int action = 0; action < 8 && battle.phase == InterfaceVunBattle::PhaseActing; ++action) {
        battle.waitCounter = 0;
        battle.stepAnimated();
    }
}

// The battle set up on the bench; its frames measured from `before` on.
template <typename Before>
void MeasureBattle(benchmark::State& state, Before before)
{
    bool const software = state.range(0) == 1;
    auto bench = OpenBench(state, software);
    if (bench == nullptr) {
        return;
    }
    InterfaceVunBattle battle;
    BattleView view;
    PrepareBattle(bench->App(), battle, view);
    state.counters["units"] = static_cast<double>(battle.units.size());
    MeasureDraws(state, software, [&] {
        before(battle);
        battle.draw();
    });
}

void BM_BattleActions(benchmark::State& state)
{
    MeasureBattle(state, [](InterfaceVunBattle&) {});
}

void BM_BattleOpeningBlur(benchmark::State& state)
{
    // Halfway through the opening, every frame: the blur and its picture.
    MeasureBattle(state, [](InterfaceVunBattle& battle) {
        battle.phase = InterfaceVunBattle::PhaseEntered;
        battle.openingCounter = 20;
    });
}

void BM_DrawRoadFrame(benchmark::State& state)
{
    bool const software = state.range(0) == 1;
    auto bench = OpenBench(state, software);
    if (bench == nullptr) {
        return;
    }
    DrawRoadPictures pictures;
    pictures.Load();
    ovkit::SelectDrawTarget(-2);
    if (pictures.Draw() != 0) {
        state.SkipWithError("a draw of the frame was refused");
        return;
    }
    MeasureDraws(state, software, [&] { pictures.Draw(); });
}

// The floor under every device figure above: the batch flushed and the back
// buffer read back with nothing drawn.
void BM_ReadBackOnly(benchmark::State& state)
{
    bool const software = state.range(0) == 1;
    auto bench = OpenBench(state, software);
    if (bench == nullptr) {
        return;
    }
    MeasureDraws(state, software, [] {});
}

}  // namespace

BENCHMARK(BM_DungeonMap)->ArgName("software")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MessageWindow)->ArgName("software")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BattleActions)->ArgName("software")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BattleOpeningBlur)->ArgName("software")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DrawRoadFrame)->ArgName("software")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadBackOnly)->ArgName("software")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
