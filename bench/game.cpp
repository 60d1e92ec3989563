// The whole game's frames through the game's test bench on the demo data, on
// both roads (software, and llvmpipe with two threads), pacing off (the
// bench's clock is stepped by hand): 600 frames of each of
//  - the title, open;
//  - the base view: twelve parties of six, the mouse over one;
//  - the dungeon view: three parties out on floor 45;
//  - the battle view: party 1 against the demo's enemy party 81 from its
//    first orders on, the player's long presses driving the turns: three
//    turns of actions (acting_frames counts them) with the battle's own
//    lines in the message window, then the defeat and its line;
//  - a result screen: the battle result over the base view, gauges filling;
//  - the message window over the base view: two portraits, a line revealed;
//  - the staff roll from its 900th frame on, the names scrolling;
// and beside them, on the same engine in the same run, the draw road's frame
// of bench_drawroad (1,000 sprites, 40 boxes, a capture) presented.
// Each frame is timed three ways: the main thread's CPU, the process's CPU
// (llvmpipe's threads included) and the wall clock; the counters are the
// median and 99th percentile of the 600 samples (ms); on llvmpipe also the
// draw calls the device stand-in received a frame.
// In child processes of their own, so that nothing measured before counts:
// the start from the archives to the first title frame drawn and the resident
// memory with the title open; and the resident memory after the world's
// scripted run (tests/game/WorldRunTest.cpp's player: every view, battles
// shown, messages, results) of VUN2_BENCH_GAME_RUN_FRAMES frames (30,000).
// Beside each: the heap's blocks in use and free, the pixels the device
// stand-in keeps in memory and the GL textures it made, the graphs' picture
// textures against the pixels they use, and draw targets; every 10,000
// frames of the run also the portrait sheets loaded.
// After the run a table sets the figures against their budgets: medians
// within 4 ms of main-thread CPU (software 8), 99th percentiles under 12 ms,
// 256 MB at the title, 512 MB after the run, the first frame within 2 s.
// The still backdrop drawn from its kept copy is checked pixel for pixel
// against composing it afresh in tests/game/BackdropTest.cpp.
// GAME_PNG=prefix writes each case's last frame as prefix-<view>-<road>.png.
//
//   build-bench/bench/bench_game --benchmark_repetitions=3
#include <malloc.h>
#include <set>
#include "OvGraphicsGraph.h"
#include "OvHandle.h"
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Direct3D9/Direct3D9TestHooks.h"
#include "DrawRoadFrame.h"
#include "GameFrames.h"
#include "PlayerHand.h"
#include "ResidentMemory.h"
#include "SceenMain.h"
#include "TitleMenu.h"
#include "WholeFile.h"
#include "WorldScript.h"

using vun2bench::OpenMain;
using vun2bench::OpenTitle;
using vun2bench::Seconds;
using namespace vun2bench::drawroad;

namespace {

vun2bench::LlvmpipeThreads const threads;

constexpr int Frames = 600;

enum View { Title, Base, Dungeon, Battle, Result, Message, StaffRoll, DrawRoad, ViewCount };
char const* const ViewNames[ViewCount] = {"title",   "base",    "dungeon",   "battle",
                                          "result",  "message", "staffroll", "drawroad"};
char const* RoadName(bool software) { return software ? "software" : "llvmpipe"; }

// The clocks a frame is timed by: main thread, process, wall.
constexpr int ClockCount = 3;
constexpr clockid_t Clocks[ClockCount] = {CLOCK_THREAD_CPUTIME_ID, CLOCK_PROCESS_CPUTIME_ID, CLOCK_MONOTONIC};
char const* const ClockNames[ClockCount] = {"cpu", "process", "wall"};

struct Figures {
    double median[ClockCount] = {};
    double p99[ClockCount] = {};
};

// Every repetition's figures, by view and road, for the closing table.
std::map<std::pair<int, bool>, std::vector<Figures>>& Collected()
{
    static std::map<std::pair<int, bool>, std::vector<Figures>> collected;
    return collected;
}
// Figures of the child processes, by name, for the closing table.
std::map<std::string, std::vector<double>>& ChildFigures()
{
    static std::map<std::string, std::vector<double>> figures;
    return figures;
}

// Nearest rank: the smallest sample at or above the share q of them.
double Percentile(std::vector<double> samples, double q)
{
    if (samples.empty()) {
        return 0;
    }
    std::sort(samples.begin(), samples.end());
    auto const rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(samples.size())));
    return samples[std::max<std::size_t>(rank, 1) - 1];
}

double Median(std::vector<double> const& values) { return Percentile(values, 0.5); }

// A frame, the input after it included; empty when the view could not be
// made ready (the reason in `why`).
using FrameBody = std::function<void()>;

// Two speakers' lines queued over the base view; the first read out, the
// second being revealed on the other side.
bool OpenMessages(vun2test::GameBench& bench)
{
    auto const message = [](char const* text, int speaker) {
        GadgetEventDetail entry;
        entry.command = "MSG";
        entry.speaker = speaker;
        entry.expression = 1;
        entry.sequence = speaker;
        entry.lines[0] = text;
        entry.lines[1] = "二行目もここまで、しっかりと書いてある。";
        entry.lines[2] = "三行目で終わり……。";
        return entry;
    };
    bench.App().events.queue.push_back(message("はじめのことば。", 1));
    bench.App().events.queue.push_back(message("あいうえおかきくけこ。さしすせそたちつて", 2));
    int const open = vun2test::RunUntilOpen(bench, SceenIdMessage);
    if (open < 0) {
        return false;
    }
    vun2test::ClickAt(bench, open + 4);
    vun2test::ClickAt(bench, open + 24);
    bench.Run(40);
    return bench.App().sceens[SceenIdMessage].active != 0;
}

FrameBody Prepare(vun2test::GameBench& bench, View view, std::string& why, DrawRoadPictures& pictures)
{
    GameApplication& app = bench.App();
    FrameBody const frame = [&bench] { bench.Run(1); };
    switch (view) {
    case Title:
        return frame;
    case StaffRoll:
        // Past the logo, into the names.
        app.sceens[SceenIdStaffRoll].openRequest = 1;
        bench.Run(900);
        return frame;
    case DrawRoad:
        pictures.Load();
        ovkit::SelectDrawTarget(-2);
        return [&pictures] {
            pictures.Draw();
            ovkit::FlipScreen();
        };
    default:
        break;
    }
    SceenMain* main = OpenMain(bench, view == Dungeon);
    if (main == nullptr) {
        why = "the main screen did not open";
        return {};
    }
    switch (view) {
    case Base: {
        // Over the third party of the list's first row.
        bench.MouseMoveAt(bench.Frame() + 2, 60 + 123 * 2 + 60, 86 + 40);
        bench.Run(30);
        return frame;
    }
    case Dungeon:
        bench.Run(30);
        return frame;
    case Battle: {
        why = vun2bench::BeginBattle(bench, *main);
        if (!why.empty()) {
            return {};
        }
        // The player's long presses begin the turns and hurry the actions.
        auto hand = std::make_shared<vun2test::PlayerHand>();
        return [&bench, main, hand] {
            bench.Run(1);
            hand->Step(bench, bench.Frame(), main->battle().shown != 0);
        };
    }
    case Result:
        vun2bench::PrepareScreen(app, *main, SceenIdVunBattleResult);
        app.sceens[SceenIdVunBattleResult].openRequest = 1;
        bench.Run(45);
        if (app.sceens[SceenIdVunBattleResult].active == 0) {
            why = "the battle result did not open";
            return {};
        }
        return frame;
    case Message:
        if (!OpenMessages(bench)) {
            why = "the message window did not open";
            return {};
        }
        return frame;
    default:
        why = "no such view";
        return {};
    }
}

void BM_Frames(benchmark::State& state)
{
    auto const view = static_cast<View>(state.range(0));
    bool const software = state.range(1) == 1;
    auto bench = OpenTitle(software);
    if (bench == nullptr) {
        state.SkipWithError("the title did not open");
        return;
    }
    DrawRoadPictures pictures;
    std::string why;
    FrameBody const body = Prepare(*bench, view, why, pictures);
    if (!body) {
        state.SkipWithError(why.c_str());
        return;
    }
    std::array<std::vector<double>, ClockCount> samples;
    for (auto& s : samples) {
        s.reserve(Frames);
    }
    int actingFrames = 0;
    // Draw calls the device stand-in received (none on the software road).
    long long const drawsBefore = ovkit::D3D9.device != nullptr ? platform::TestDirect3D9DrawCounters(ovkit::D3D9.device).draws : 0;
    for (auto _ : state) {
        double before[ClockCount];
        for (int c = 0; c < ClockCount; ++c) {
            before[c] = Seconds(Clocks[c]);
        }
        body();
        for (int c = ClockCount - 1; c >= 0; --c) {
            samples[static_cast<std::size_t>(c)].push_back((Seconds(Clocks[c]) - before[c]) * 1000);
        }
        state.SetIterationTime(samples[0].back() / 1000);
        if (view == Battle) {
            auto* main = static_cast<SceenMain*>(bench->Screens().screen(SceenIdMain));
            actingFrames += main->battle().phase == InterfaceVunBattle::PhaseActing;
        }
    }
    if (!bench->Running()) {
        state.SkipWithError("the game ended while measured");
        return;
    }
    Figures figures;
    for (int c = 0; c < ClockCount; ++c) {
        figures.median[c] = Median(samples[static_cast<std::size_t>(c)]);
        figures.p99[c] = Percentile(samples[static_cast<std::size_t>(c)], 0.99);
        state.counters[std::string(ClockNames[c]) + "_p50"] = figures.median[c];
        state.counters[std::string(ClockNames[c]) + "_p99"] = figures.p99[c];
    }
    if (view == Battle) {
        state.counters["acting_frames"] = actingFrames;
    }
    if (ovkit::D3D9.device != nullptr) {
        state.counters["draws"] = static_cast<double>(platform::TestDirect3D9DrawCounters(ovkit::D3D9.device).draws - drawsBefore) /
                                  static_cast<double>(state.iterations());
    }
    Collected()[{view, software}].push_back(figures);
    if (char const* prefix = std::getenv("GAME_PNG")) {
        vun2test::WriteWholeFile(std::string(prefix) + "-" + ViewNames[view] + "-" + RoadName(software) + ".png",
                                 bench->BackScreenPng());
    }
}

// --- Child processes: a fresh process for each figure of start and memory.

constexpr char const* ChildVariable = "VUN2_GAME_BENCH_CHILD";

long StatusKilobytes(char const* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::atol(line.c_str() + std::strlen(field) + 1);
        }
    }
    return -1;
}

void PrintFigure(std::string const& name, double value) { std::printf("figure %s %.6f\n", name.c_str(), value); }

// The graphs' textures by store: pictures' textures against the pixels they
// use (sides padded to powers of two), and draw targets.
void PrintTextureFigures(std::string const& when)
{
    std::set<ovkit::GRAPH_ORIG const*> seen;
    double pictures = 0, used = 0, targets = 0;
    ovkit::HANDLE_TABLE const& table = ovkit::HandleTables[ovkit::HANDLE_TYPE_GRAPH];
    for (int slot = 0; table.records != nullptr && slot < table.maxCount; ++slot) {
        auto const* record = reinterpret_cast<ovkit::GRAPH_RECORD const*>(table.records[slot]);
        if (record == nullptr || record->store == nullptr || !seen.insert(record->store).second ||
            record->store->key.bytes[ovkit::KEY_TEXTURE] == 0) {
            continue;
        }
        bool const target = record->store->key.bytes[ovkit::KEY_DRAW_TARGET] != 0;
        for (int d = 0; d < record->store->divisionCount; ++d) {
            ovkit::GRAPH_TEXTURE_DIVISION const& piece = record->store->divisions[d];
            double const bytes = 4.0 * piece.textureWidth * piece.textureHeight;
            (target ? targets : pictures) += bytes;
            used += target ? 0 : 4.0 * piece.usedWidth * piece.usedHeight;
        }
    }
    PrintFigure(when + "_picture_texture_mb", pictures / (1 << 20));
    PrintFigure(when + "_picture_used_mb", used / (1 << 20));
    PrintFigure(when + "_draw_target_mb", targets / (1 << 20));
}

// The resident memory, and its anonymous part (the heap, pictures in memory)
// and the part mapped from files (the program, the libraries: Mesa's LLVM).
void PrintResident(std::string const& when)
{
    PrintFigure(when + "_mb", static_cast<double>(vun2test::ResidentBytes()) / (1 << 20));
    PrintFigure(when + "_anon_mb", static_cast<double>(StatusKilobytes("RssAnon:")) / 1024);
    PrintFigure(when + "_file_mb", static_cast<double>(StatusKilobytes("RssFile:")) / 1024);
    // The heap's blocks in use and free, and pixels the device stand-in holds
    // in memory beside the GL textures (Mesa's own pixels) it made.
    struct mallinfo2 const heap = ::mallinfo2();
    PrintFigure(when + "_heap_used_mb", static_cast<double>(heap.uordblks + heap.hblkhd) / (1 << 20));
    PrintFigure(when + "_heap_free_mb", static_cast<double>(heap.fordblks) / (1 << 20));
    PrintFigure(when + "_d3d_store_mb", static_cast<double>(platform::TestDirect3D9StoreBytes()) / (1 << 20));
    PrintFigure(when + "_gl_texture_mb", static_cast<double>(platform::TestDirect3D9TextureBytes()) / (1 << 20));
    PrintTextureFigures(when);
}

int RunRunFrames()
{
    char const* frames = std::getenv("VUN2_BENCH_GAME_RUN_FRAMES");
    return frames != nullptr ? std::atoi(frames) : 30000;
}

// "title <software>": from the engine's start to the first title frame drawn
// (the archives opened and read), and the resident memory 100 frames on.
int TitleChild(bool software)
{
    vun2test::GameBenchOptions options;
    options.software = software;
    options.hear = false;
    vun2test::GameBench bench(options);
    double const before = Seconds(CLOCK_MONOTONIC);
    double const cpuBefore = Seconds(CLOCK_THREAD_CPUTIME_ID);
    if (!bench.Start()) {
        return 1;
    }
    double const started = Seconds(CLOCK_MONOTONIC);
    if (bench.Run(1) != 1) {
        return 1;
    }
    double const drawn = Seconds(CLOCK_MONOTONIC);
    // The whole, and its parts: the engine's start (window, device, the
    // processor measured), the game's (tables, archives, pictures, fonts,
    // sounds), the first frame; the main thread's CPU of the whole, which
    // the machine's load does not stretch.
    PrintFigure("first_frame_s", drawn - before);
    PrintFigure("first_frame_cpu_s", Seconds(CLOCK_THREAD_CPUTIME_ID) - cpuBefore);
    PrintFigure("start_engine_s", started - before - bench.StartGameSeconds());
    PrintFigure("start_game_s", bench.StartGameSeconds());
    PrintFigure("start_frame_s", drawn - started);
    if (bench.Run(99) != 99) {
        return 1;
    }
    PrintResident("title");
    return 0;
}

// "run <software>": the world's scripted run from a new game, drawn; the
// resident memory every 10,000 frames and at the end, and its peak.
int RunChild(bool software)
{
    vun2test::GameBenchOptions options;
    options.software = software;
    options.hear = false;
    vun2test::WorldSceen main;
    vun2test::GameBench bench(options);
    bench.Screens().bind(SceenIdMain, main);
    vun2test::WorldPlayer player;
    if (player.Begin(bench) <= 0) {
        return 1;
    }
    int const frames = RunRunFrames();
    double const before = Seconds(CLOCK_MONOTONIC);
    while (bench.Frame() < frames && bench.Running()) {
        bench.Run(1);
        player.Step(bench, main);
        if (bench.Frame() % 10000 == 0) {
            // What grows: portrait sheets stay from a character's first line.
            struct mallinfo2 const heap = ::mallinfo2();
            int portraits = 0;
            for (CharacterRecord const& r : bench.App().characters.records) {
                portraits += r.portraitLoaded != 0 ? 1 : 0;
            }
            std::printf("resident at frame %d: %.1f MB (heap %.1f used, %.1f free; device stores %.1f, GL textures %.1f; "
                        "%d portraits)\n",
                        bench.Frame(), static_cast<double>(vun2test::ResidentBytes()) / (1 << 20),
                        static_cast<double>(heap.uordblks + heap.hblkhd) / (1 << 20),
                        static_cast<double>(heap.fordblks) / (1 << 20),
                        static_cast<double>(platform::TestDirect3D9StoreBytes()) / (1 << 20),
                        static_cast<double>(platform::TestDirect3D9TextureBytes()) / (1 << 20), portraits);
            std::fflush(stdout);
        }
    }
    if (bench.Frame() != frames) {
        return 1;
    }
    PrintFigure("run_s", Seconds(CLOCK_MONOTONIC) - before);
    PrintResident("run");
    PrintFigure("run_peak_mb", static_cast<double>(StatusKilobytes("VmHWM:")) / 1024);
    PrintFigure("run_battles", main.shownBattles);
    PrintFigure("run_deepest", bench.App().player.deepestFloor());
    return 0;
}

int RunAsChild(std::string const& what)
{
    std::istringstream words(what);
    std::string kind;
    int software = 0;
    words >> kind >> software;
    if (kind == "title") {
        return TitleChild(software == 1);
    }
    if (kind == "run") {
        return RunChild(software == 1);
    }
    return 2;
}

// Runs this program as a child doing `what`; its figures by name, or why not.
std::map<std::string, double> Child(std::string const& what, std::string& why)
{
    std::map<std::string, double> figures;
    char self[4096] = {};
    ssize_t const length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        why = "no path to this program";
        return figures;
    }
    std::string const command = std::string(ChildVariable) + "='" + what + "' '" + std::string(self, length) + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        why = "the child did not start";
        return figures;
    }
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::istringstream words(line);
        std::string head, name;
        double value = 0;
        if (words >> head >> name >> value && head == "figure") {
            figures[name] = value;
        } else {
            std::fputs(line, stderr);
        }
    }
    if (::pclose(pipe) != 0) {
        why = "the child failed: " + what;
    }
    return figures;
}

void ChildCase(benchmark::State& state, char const* kind)
{
    bool const software = state.range(0) == 1;
    for (auto _ : state) {
        std::string why;
        double const before = Seconds(CLOCK_MONOTONIC);
        auto const figures = Child(std::string(kind) + " " + (software ? "1" : "0"), why);
        state.SetIterationTime(Seconds(CLOCK_MONOTONIC) - before);
        if (!why.empty()) {
            state.SkipWithError(why.c_str());
            return;
        }
        for (auto const& [name, value] : figures) {
            state.counters[name] = value;
            ChildFigures()[name + " " + RoadName(software)].push_back(value);
        }
    }
}

void BM_StartAndTitleMemory(benchmark::State& state) { ChildCase(state, "title"); }
void BM_MemoryAfterWorldRun(benchmark::State& state) { ChildCase(state, "run"); }

// --- The closing table.

void PrintTable()
{
    if (Collected().empty() && ChildFigures().empty()) {
        return;
    }
    std::printf("\nMedians over the repetitions of each case's median and 99th percentile (ms); budget on main-thread CPU\n");
    std::printf("%-10s %-9s %8s %8s %8s %8s %8s %8s  %s\n", "view", "road", "cpu p50", "cpu p99", "proc p50",
                "proc p99", "wall p50", "wall p99", "budget");
    for (auto const& [key, runs] : Collected()) {
        auto const [view, software] = key;
        double m[ClockCount], p[ClockCount];
        for (int c = 0; c < ClockCount; ++c) {
            std::vector<double> medians, p99s;
            for (Figures const& f : runs) {
                medians.push_back(f.median[c]);
                p99s.push_back(f.p99[c]);
            }
            m[c] = Median(medians);
            p[c] = Median(p99s);
        }
        std::string verdict = "peer";
        if (view != DrawRoad) {
            double const limit = software ? 8 : 4;
            verdict = m[0] <= limit && p[0] < 12 ? "met" : "NOT met";
            if (m[0] > limit) {
                verdict += " (median)";
            }
            if (p[0] >= 12) {
                verdict += " (p99)";
            }
        }
        std::printf("%-10s %-9s %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f  %s\n", ViewNames[view], RoadName(software), m[0],
                    p[0], m[1], p[1], m[2], p[2], verdict.c_str());
    }
    struct Limit {
        char const* prefix;
        double limit;
    };
    Limit const limits[] = {{"first_frame_s", 2}, {"title_mb", 256}, {"run_mb", 512}, {"run_peak_mb", 512}};
    for (auto const& [name, values] : ChildFigures()) {
        double const value = Median(values);
        std::string verdict;
        for (Limit const& l : limits) {
            if (name.rfind(std::string(l.prefix) + " ", 0) == 0) {
                verdict = value < l.limit ? "met" : "NOT met";
                verdict += " (" + std::to_string(static_cast<int>(l.limit)) + ")";
            }
        }
        std::printf("%-24s %10.2f  %s\n", name.c_str(), value, verdict.c_str());
    }
    std::printf("(the world's run: %d frames)\n", RunRunFrames());
}

}  // namespace

BENCHMARK(BM_StartAndTitleMemory)
    ->ArgName("software")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frames)
    ->ArgNames({"view", "software"})
    ->ArgsProduct({{Title, Base, Dungeon, Battle, Result, Message, StaffRoll, DrawRoad}, {0, 1}})
    ->Iterations(Frames)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// One run a road, whatever the repetitions asked: minutes each.
BENCHMARK(BM_MemoryAfterWorldRun)
    ->ArgName("software")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Repetitions(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    if (char const* what = std::getenv(ChildVariable)) {
        return RunAsChild(what);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintTable();
    return 0;
}
