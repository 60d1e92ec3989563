// The engine's start-up settings, one frame of the loop in order, and the exit.
#include "GameMain.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include <iconv.h>
#include <unistd.h>

#include "FolderClaim.h"
#include "GameApplication.h"
#include "Ovkit.h"
#include "RecordFiles.h"
#include "SceenManager.h"

namespace {

constexpr char WindowTitle[] = "ネリカの星図館2(ver1.0.2)";
constexpr int KeyEscape = 1;
constexpr int KeyF6 = 64;
constexpr int KeyF12 = 88;

// A path as the file system holds it (UTF-8) in the game's code page, each
// character the code page lacks (and each byte that is no UTF-8) shown as "?".
std::string PathInCodePage(std::string const& path)
{
    iconv_t const convert = ::iconv_open("CP932", "UTF-8");
    if (convert == reinterpret_cast<iconv_t>(-1)) {
        return {};
    }
    std::string out(path.size() * 2 + 1, '\0');
    char* in = const_cast<char*>(path.data());
    std::size_t inLeft = path.size();
    char* at = out.data();
    std::size_t outLeft = out.size();
    while (inLeft > 0 && ::iconv(convert, &in, &inLeft, &at, &outLeft) == static_cast<std::size_t>(-1)) {
        // The character that stopped it: as many bytes as its lead says, at least one.
        auto const lead = static_cast<unsigned char>(*in);
        std::size_t skip = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        skip = skip < inLeft ? skip : inLeft;
        in += skip;
        inLeft -= skip;
        *at++ = '?';
        --outLeft;
        ::iconv(convert, nullptr, nullptr, nullptr, nullptr);
    }
    ::iconv_close(convert);
    out.resize(out.size() - outLeft);
    return out;
}

// A path for a box: a long one by its last folders only, so that the box
// stays on the screen.
std::string PathForBox(std::string const& path)
{
    constexpr std::size_t Longest = 240;
    if (path.size() <= Longest) {
        return path;
    }
    // From a folder's start, else from a character's.
    std::size_t cut = path.size() - Longest + 3;
    if (std::size_t const folder = path.find('/', cut); folder != std::string::npos) {
        cut = folder;
    }
    while (cut < path.size() && (static_cast<unsigned char>(path[cut]) & 0xC0) == 0x80) {
        ++cut;
    }
    return "..." + path.substr(cut);
}

// Another running copy holds the save folder: a line for the terminal, and a
// box for a player who started this one from the desktop.
void TellFolderHeld()
{
    std::string const path = GadgetFileBase::folderPath(GadgetFileBase::Folder);
    std::fprintf(stderr, "vun2 is already running on the save folder %s\n", path.c_str());
    std::string const text = "同じセーブフォルダを使うゲームがすでに起動しています。\n" + PathInCodePage(PathForBox(path)) +
                             "\nゲームを終了します。";
    ovkit::ShowOkBox(text.c_str(), WindowTitle);
}

// The folder the game runs in has no name the system gives (removed, or past
// PATH_MAX under a folder this user may not read): no path to its data or
// saves would lead anywhere, so the start ends with a line and a box.
bool TellFolderUnnamed()
{
    char* const working = ::getcwd(nullptr, 0);
    if (working != nullptr) {
        std::free(working);
        return false;
    }
    std::fprintf(stderr, "vun2 cannot name the folder it runs in (%s); the game cannot start\n", std::strerror(errno));
    ovkit::ShowOkBox("ゲームのあるフォルダの場所を得られません（削除されたか、読めないフォルダの中にあります）。\n"
                     "ゲームを起動できません。",
                     WindowTitle);
    return true;
}

// The folder could not be taken, so nothing stops a second copy on it: a line
// on the terminal and in the log lets that copy be explained.
void TellFolderUnguarded(int error)
{
    std::string const line = "vun2 cannot claim the save folder " + GadgetFileBase::folderPath(GadgetFileBase::Folder) +
                             " (" + std::strerror(error) + "): a second copy started on it is not stopped\n";
    std::fputs(line.c_str(), stderr);
    ovkit::WriteLog(line.c_str());
}

}  // namespace

bool GameApplication::startEngine()
{
    GadgetFileBase::beginRun();
    ovkit::SetWindowTitle(WindowTitle);
    ovkit::SetWindowIcon(101);
    ovkit::SelectWindowStyle(9);
    ovkit::SetDisableDesktopComposition(1);
    ovkit::SetArchiveExtension("dat");
    ovkit::SetMouseCursorVisible(1);
    ovkit::SetAlwaysRun(1);
    ovkit::SetLogFileOutput(0);
    // For developers and tests: VUN2_LOG=1 writes the engine log (Log.txt in the working folder).
    if (char const* log = std::getenv("VUN2_LOG"); log != nullptr && std::strcmp(log, "1") == 0) {
        ovkit::SetLogFileOutput(1);
    }
    ovkit::SetUseArchive(1);
    ovkit::SetScreenMode(800, 600, 32, 60);
    // One copy per desktop, and one per save folder whatever the desktop or
    // environment of each, settled before anything in save is read: two
    // copies on one folder would both keep a damaged system file aside (the
    // second the first's fresh one), remove each other's temporaries and
    // write over each other's saves.
    if (ovkit::CheckRunningCopy() != 0) {
        // A second copy: the engine's start refuses it too, and logs why.
        ovkit::InitializeEngine();
        return false;
    }
    if (TellFolderUnnamed()) {
        return false;
    }
    int unguarded = 0;
    GadgetFileBase::FolderClaim const claim = GadgetFileBase::claimFolder(GadgetFileBase::Folder, &unguarded);
    if (claim == GadgetFileBase::FolderClaim::HeldElsewhere) {
        TellFolderHeld();
        return false;
    }
    // The system file decides full screen, so it is read before the window
    // exists; it is written once the start has gone through.
    GadgetFileBase::ReadResult const found = system.readFile(GadgetFileSystem::Read::First);
    fullScreen = system.fullScreen != 0 ? 1 : 0;
    ovkit::SetArchiveKeyString(VUN2_ARCHIVE_KEY);
    ovkit::ChangeWindowMode(fullScreen != 0 ? 0 : 1);
    ovkit::SelectDrawTarget(-2);
    ovkit::SetPresentVBlankWait(0);
    if (ovkit::InitializeEngine() == -1) {
        return false;
    }
    if (claim == GadgetFileBase::FolderClaim::Unguarded) {
        TellFolderUnguarded(unguarded);
    }
    // The only running copy now: what a killed save left is stale, and what
    // the read found may be settled (a missing or damaged file written fresh).
    GadgetFileBase::removeStaleTemporaries(GadgetFileBase::Folder);
    system.settleFile(found);
    systemFileFresh = 1;
    ovkit::SelectDrawTarget(-2);
    tablesLoaded = 1;
    return true;
}

bool GameLoop::startEngine()
{
    if (!app_.startEngine()) {
        end_ = LoopEnd::StartFailed;
        return false;
    }
    // Which road draws, and why: a slow window on a machine without a
    // graphics card is explained by the log.
    char road[320];
    if (ovkit::GetDrawRoadText(road, sizeof road) > 0) {
        char line[352];
        std::snprintf(line, sizeof line, "drawing road: %s\n", road);
        ovkit::WriteLog(line);
    }
    char failure[512];
    if (ovkit::GetSoundFailureText(failure, sizeof failure) > 0) {
        std::fprintf(stderr, "no sound: %s; the game runs without sound\n", failure);
    }
    return true;
}

bool GameLoop::checkData()
{
    static constexpr char const* Archives[] = {"data.dat", "resource.dat", "bgm.dat"};
    static constexpr char const* Faults[] = {"", "is missing", "is not a file", "cannot be read",
                                             "is damaged (cut short, or not this game's archive)"};
    // The same for a player who started the game from the desktop, with no terminal to read.
    static constexpr char const* Told[] = {"", "が見つかりません", "がファイルではありません", "を読み込めません",
                                           "が壊れています（途中で切れているか、このゲームのものではありません）"};
    for (char const* archive : Archives) {
        int const fault = ovkit::CheckArchiveFile(archive);
        if (fault == 0) {
            continue;
        }
        int const kind = fault < static_cast<int>(std::size(Faults)) ? fault : 3;
        char line[160];
        std::snprintf(line, sizeof line, "game data: %s %s; the game cannot start\n", archive, Faults[kind]);
        std::fputs(line, stderr);
        ovkit::WriteLog(line);
        char told[256];
        std::snprintf(told, sizeof told, "ゲームのデータ %s %s。\nゲームを起動できません。", archive, Told[kind]);
        ovkit::ShowOkBox(told, WindowTitle);
        end_ = LoopEnd::DataMissing;
        return false;
    }
    return true;
}

bool GameLoop::startGame()
{
    ovkit::SetAlwaysRun(1);
    // Shown while the tables load. It is the first picture read from the
    // data: where it fails the others will too, and the screens draw nothing
    // in their place, so why is said here, on the terminal and in the log.
    static constexpr char Loading[] = "resource\\bg\\loading.png";
    if (ovkit::DrawImageFileOnce(0, 0, Loading, 0) != 0) {
        char line[160];
        std::snprintf(line, sizeof line, "game data: %s %s; the game shows no picture in its place\n", Loading,
                      ovkit::GetFileSizeByName(Loading) < 0 ? "is neither in resource.dat nor in the folder resource"
                                                            : "cannot be read as a picture");
        std::fputs(line, stderr);
        ovkit::WriteLog(line);
    }
    ovkit::FlipScreen();
    app_.loadTables(true);
    app_.reset();
    screens_.app = &app_;
    screens_.setupAll();
    app_.system.bgmCrossfade = 0;
    return pump();
}

bool GameLoop::step()
{
    // No frame reloads the tables: a reload would leave every handle of the
    // first load behind.
    GameApplication& a = app_;
    // Esc asks while held, in a window only; the loop waits for the answer.
    if (ovkit::CheckKeyPressed(KeyEscape) != 0 && a.fullScreen == 0 &&
        ovkit::AskYesNoBox("リセットしますか？", WindowTitle) == 1) {
        a.resetRequest = 1;
    }
    if (ovkit::CheckKeyPressed(KeyF12) != 0) {
        a.resetRequest = 1;
    }
    // Counted down before F6 is read: held, it toggles every 60 frames.
    if (a.muteCoolDown > 0) {
        --a.muteCoolDown;
    }
    if (ovkit::CheckKeyPressed(KeyF6) != 0 && a.muteCoolDown == 0) {
        a.system.mute = a.system.mute != 0 ? 0 : 1;
        a.muteCoolDown = 60;
        a.system.bgmCrossfade = 0;
        a.sound.applyBgmVolume();
    }
    if (a.resetRequest != 0) {
        a.reset();
        screens_.setupAll();
        a.input.padHoldOff = 60;
    }
    // Without a picture the screen is neither cleared nor shown: a run of
    // the world alone costs its updates only.
    if (screens_.drawing) {
        ovkit::ClearDrawScreenRect(nullptr);
    }
    if (a.opening.play()) {
        screens_.frame();
        if (screens_.drawing) {
            a.fps.draw();
        }
    }
    if (screens_.drawing) {
        ovkit::FlipScreen();
    }
    a.timers.tick();
    ++a.player.gameValues[GadgetFilePlayer::PlayFramesValue];
    a.input.poll();
    if (a.quit != 0) {
        end_ = LoopEnd::Quit;
        return false;
    }
    a.fps.measure();
    return true;
}

void GameLoop::pace()
{
    // Asleep until the millisecond clock turns to the frame's due reading,
    // then reading it: a busy wait would cost a core. The millisecond clock
    // turns as the microsecond one passes a whole thousand (read first, so
    // that a turn in between makes the wake early, never late); where it
    // turns a little later, short naps see it turn.
    std::uint64_t sleptTo = ~std::uint64_t{0};
    for (;;) {
        std::uint64_t const now = ovkit::GetMicroCount();
        int const elapsed = MilliSince(ovkit::GetMilliCount(), app_.lastFrameTime);
        if (elapsed >= FrameMs) {
            break;
        }
        std::uint64_t const due = (now / 1000 + static_cast<std::uint64_t>(FrameMs - elapsed)) * 1000;
        if (now >= sleptTo || due <= now) {
            ovkit::SleepMicro(50);
        } else {
            sleptTo = due;
            ovkit::SleepMicro(due - now);
        }
    }
    // A fresh reading: a late frame is not caught up.
    app_.lastFrameTime = ovkit::GetMilliCount();
}

bool GameLoop::pump()
{
    if (ovkit::PumpMessages() != 0) {
        end_ = LoopEnd::WindowClosed;
        return false;
    }
    return true;
}

int GameLoop::finish()
{
    int status = -1;
    if (end_ == LoopEnd::DataMissing) {
        // Nothing was played: the window goes, the system file stays as the start left it.
        ovkit::TerminateEngine();
    } else if (end_ != LoopEnd::StartFailed) {
        // Whatever ended the loop.
        app_.saveSystemFile();
        ovkit::TerminateEngine();
        status = 0;
    }
    GadgetFileBase::releaseFolder();
    return status;
}

int GameMain()
{
    static GameApplication application;
    static SceenManager screens;
    GameLoop loop(application, screens);
    if (loop.startUp()) {
        while (loop.frame()) {
        }
    }
    return loop.finish();
}
