// The program as a user meets it: one copy per desktop (also of two started
// together) and per save folder, no desktop at all, Ctrl+C from the terminal
// or its closing, a system file it cannot read or that is no file, a folder
// it cannot write.
// Each copy runs in a folder of its own with its log on (a second copy may
// share the first's); the Xvfb servers are started by the tests.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FifoSentinel.h"
#include "HeadlessGraphics.h"
#include "LogOrder.h"
#include "ScratchDirectory.h"
#include "ShownWindows.h"
#include "WholeFile.h"

extern char** environ;

namespace {

// Generous: a busy two-core machine starts Xvfb and the program slowly.
constexpr double kPatience = 90.0;

double Now()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Polls until `done` holds or the time is up.
template <class Condition>
bool Eventually(Condition done, double seconds = kPatience)
{
    double const end = Now() + seconds;
    while (!done()) {
        if (Now() > end) {
            return false;
        }
        ::usleep(20000);
    }
    return true;
}

// The environment with `changes` applied: "NAME=value" sets, "NAME" removes.
std::vector<std::string> ChangedEnvironment(std::vector<std::string> const& changes)
{
    auto nameOf = [](std::string const& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string const name = nameOf(*entry);
        bool changed = false;
        for (auto const& change : changes) {
            changed = changed || nameOf(change) == name;
        }
        if (!changed) {
            result.emplace_back(*entry);
        }
    }
    for (auto const& change : changes) {
        if (change.find('=') != std::string::npos) {
            result.push_back(change);
        }
    }
    return result;
}

// The game's data as shipped: the three archives and the fonts beside them.
void CopyDemoData(std::string const& folder)
{
    std::string const demo = VUN2_DEMO_DIR;
    std::string const command = "mkdir -p '" + folder + "/resource' && cp '" + demo + "/data.dat' '" + demo +
                                "/resource.dat' '" + demo + "/bgm.dat' '" + folder + "/' && cp -r '" + demo +
                                "/resource/font' '" + folder + "/resource/'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Where and as whom a copy runs: in its own scratch folder unless `folder`
// names another; as an ordinary user (for whom file modes hold: root reads
// anything) when asked.
struct Place {
    std::string folder;
    bool ordinaryUser = false;
    bool hangUpIgnored = false;  // as nohup starts it
    rlim_t fileSizeLimit = RLIM_INFINITY;  // as `ulimit -f` sets it
};

constexpr char kSetpriv[] = "/usr/bin/setpriv";

// Why the program cannot be run as an ordinary user here; empty when it can.
std::string NoOrdinaryUser()
{
    if (::getpwnam("nobody") == nullptr || ::getgrnam("nogroup") == nullptr) {
        return "no user nobody or group nogroup";
    }
    if (::access(kSetpriv, X_OK) != 0) {
        return "no setpriv";
    }
    return {};
}

// One run of `vun2` in a scratch folder of its own (its log and standard
// error land there), holding the game's data unless `prepare` makes it
// otherwise; killed if a test leaves it running. Unless told otherwise, that
// folder is also its session's runtime folder, so that copies of other tests
// running meanwhile do not count as a second copy.
class Program {
public:
    // `prepare` fills the folder before the start (the game's data by default;
    // nothing for a copy sent into another running copy's folder).
    explicit Program(std::vector<std::string> changes, Place place = {},
                     std::function<void(std::string const&)> const& prepare = CopyDemoData)
        : work_(place.folder.empty() ? folder_.Path() : place.folder)
    {
        if (prepare) {
            prepare(work_);
        }
        changes.emplace_back("VUN2_LOG=1");
        // A message box takes its default answer: nobody is there to answer it
        // (unless the test is).
        if (std::none_of(changes.begin(), changes.end(),
                         [](std::string const& change) { return change.rfind("VUN2_MESSAGEBOX_DEFAULT=", 0) == 0; })) {
            changes.emplace_back("VUN2_MESSAGEBOX_DEFAULT=1");
        }
        // Set or removed by the test, the runtime folder is as it says.
        if (std::none_of(changes.begin(), changes.end(), [](std::string const& change) {
                return change.substr(0, change.find('=')) == "XDG_RUNTIME_DIR";
            })) {
            changes.push_back("XDG_RUNTIME_DIR=" + folder_.Path());
        }
        std::vector<std::string> environment = ChangedEnvironment(changes);
        std::vector<char*> envp;
        for (auto& entry : environment) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        std::vector<std::string> command;
        if (place.ordinaryUser) {
            command = {kSetpriv, "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"};
            // The user reaches and writes the folder it runs in.
            ::chmod(work_.substr(0, work_.rfind('/')).c_str(), 0711);
            ::chmod(work_.c_str(), 0777);
        }
        command.emplace_back(VUN2_PROGRAM);
        std::vector<char*> argv;
        for (auto& word : command) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        std::string const errors = Errors();
        pid_ = ::fork();
        if (pid_ == 0) {
            int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (::chdir(work_.c_str()) != 0 || fd < 0 || ::dup2(fd, 2) < 0) {
                ::_exit(127);
            }
            if (place.hangUpIgnored) {
                ::signal(SIGHUP, SIG_IGN);
            }
            if (place.fileSizeLimit != RLIM_INFINITY) {
                // Whatever this process does with the signal, the program starts with its default.
                ::signal(SIGXFSZ, SIG_DFL);
                rlimit const limit{place.fileSizeLimit, place.fileSizeLimit};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
    }

    ~Program()
    {
        if (pid_ > 0 && Status() == kRunning) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status_, 0);
        }
    }

    Program(Program const&) = delete;
    Program& operator=(Program const&) = delete;

    static constexpr int kRunning = -1;

    // The wait status, or kRunning.
    int Status()
    {
        if (status_ == kRunning && pid_ > 0 && ::waitpid(pid_, &status_, WNOHANG) != pid_) {
            status_ = kRunning;
        }
        return status_;
    }

    // Waits for the end: the wait status, or kRunning when it does not come.
    int Wait(double seconds = kPatience)
    {
        Eventually([this] { return Status() != kRunning; }, seconds);
        return Status();
    }

    // Whether the log has reached `text`, waiting for it while the program runs.
    bool Reaches(char const* text)
    {
        Eventually([&] { return Log().find(text) != std::string::npos || Status() != kRunning; });
        return Log().find(text) != std::string::npos;
    }

    void Signal(int number) { ::kill(pid_, number); }
    pid_t Pid() const { return pid_; }
    std::string Log() const { return vun2test::ReadWholeFile(work_ + "/Log.txt"); }
    std::string Errors() const { return folder_.Path() + "/stderr.txt"; }
    std::string Folder() const { return work_; }

private:
    vun2test::ScratchDirectory folder_{"vun2-program", false};
    std::string work_;
    pid_t pid_ = -1;
    int status_ = kRunning;
};

bool ExitedWith(int status, int code) { return status != Program::kRunning && WIFEXITED(status) && WEXITSTATUS(status) == code; }

// The window is up, and with it the mark that the class is taken on its desktop.
constexpr char kWindowUp[] = "ウインドウの作成に成功しました";
// The graphics device exists: start-up is all but done.
constexpr char kDeviceUp[] = "IDirect3DDevice9Ex オブジェクトを取得します";
constexpr char kSecondCopy[] = "二重起動されています、ソフトを終了します";
constexpr char kNoLeaks[] = "Total size:0(0.000kb)  Alloc num:0";

TEST(Program, WithoutADisplaySaysSoAndFailsItsStart)
{
    Program program({"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
    int const status = program.Wait(20.0);  // it used to run invisibly for ever
    ASSERT_NE(status, Program::kRunning) << "still running without a display";
    EXPECT_TRUE(ExitedWith(status, 255)) << status;
    std::string const errors = vun2test::ReadWholeFile(program.Errors());
    EXPECT_EQ(errors.rfind("no display: ", 0), 0u) << errors;
    EXPECT_NE(program.Log().find("ウインドウの作成に失敗しました"), std::string::npos);
}

TEST(Program, ASecondSignalEndsItAtOnce)
{
    Program program({"SDL_VIDEODRIVER=offscreen"});
    ASSERT_TRUE(program.Reaches(kDeviceUp)) << program.Log();
    // Two signals at once: the first asks for the close, the second ends it.
    program.Signal(SIGINT);
    program.Signal(SIGTERM);
    int const status = program.Wait();
    ASSERT_NE(status, Program::kRunning);
    EXPECT_TRUE(WIFSIGNALED(status)) << status;
}

// ALSA without a configuration has no device, as on a machine without a sound
// card: its own complaints stay off the terminal, and one line of ours says
// what it means.
TEST(Program, WithoutASoundDeviceSaysSoInOneLineAndRuns)
{
    vun2test::ScratchDirectory alsa("vun2-alsa", false);
    std::string const config = alsa.Path() + "/asound.conf";
    std::ofstream(config).close();
    Program program({"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=alsa", "ALSA_CONFIG_PATH=" + config});
    ASSERT_TRUE(program.Reaches(kDeviceUp)) << program.Log();
    program.Signal(SIGINT);
    EXPECT_TRUE(ExitedWith(program.Wait(), 0));
    std::string const errors = vun2test::ReadWholeFile(program.Errors());
    EXPECT_EQ(errors.rfind("no sound: ", 0), 0u) << errors;
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;
    EXPECT_NE(errors.find("; the game runs without sound\n"), std::string::npos) << errors;
}

// Missing or damaged game data ends the start: one line on standard error and
// in the log naming the archive and what is wrong (and a box, answered by
// default here), status 255, the window opened for the start taken down again.
TEST(Program, MissingOrDamagedGameDataEndsTheStartInOneLine)
{
    struct Case {
        char const* archive;
        bool cut;  // cut in half, else removed
        char const* line;
    };
    Case const cases[] = {
        {"data.dat", false, "game data: data.dat is missing; the game cannot start\n"},
        {"resource.dat", false, "game data: resource.dat is missing; the game cannot start\n"},
        {"bgm.dat", false, "game data: bgm.dat is missing; the game cannot start\n"},
        {"data.dat", true, "game data: data.dat is damaged (cut short, or not this game's archive); the game cannot start\n"},
        {"resource.dat", true,
         "game data: resource.dat is damaged (cut short, or not this game's archive); the game cannot start\n"},
        {"bgm.dat", true, "game data: bgm.dat is damaged (cut short, or not this game's archive); the game cannot start\n"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.archive) + (c.cut ? " cut in half" : " removed"));
        Program program({"SDL_VIDEODRIVER=offscreen"}, {}, [&c](std::string const& folder) {
            CopyDemoData(folder);
            std::string const path = folder + "/" + c.archive;
            if (c.cut) {
                std::string const bytes = vun2test::ReadWholeFile(path);
                std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() / 2);
            } else {
                std::remove(path.c_str());
            }
        });
        int const status = program.Wait();
        ASSERT_NE(status, Program::kRunning) << "still running on broken data";
        EXPECT_TRUE(ExitedWith(status, 255)) << status;
        EXPECT_EQ(vun2test::ReadWholeFile(program.Errors()), c.line);
        std::string const log = program.Log();
        std::string const line(c.line, std::strlen(c.line) - 1);
        vun2test::ExpectInOrder(log, {kWindowUp, line + "\r\n", "ウインドウが破棄されようとしています", kNoLeaks});
    }
}

// The file's bytes, mode and identity, to see that nothing touched it.
struct FileLook {
    std::string bytes;
    mode_t mode = 0;
    ino_t inode = 0;
    bool operator==(FileLook const&) const = default;
};
FileLook Look(std::string const& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return {};
    }
    return {S_ISREG(info.st_mode) ? vun2test::ReadWholeFile(path) : std::string(), info.st_mode, info.st_ino};
}

// Every entry of a folder by name, as Look sees it (none while there is no folder).
std::map<std::string, FileLook> LookInto(std::string const& folder)
{
    std::map<std::string, FileLook> entries;
    std::error_code missing;
    for (auto const& entry : std::filesystem::directory_iterator(folder, missing)) {
        entries[entry.path().filename().string()] = Look(entry.path().string());
    }
    return entries;
}

// Lines of `text` that begin with `start`.
int LinesStartingWith(std::string const& text, std::string const& start)
{
    int count = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t const end = std::min(text.find('\n', at), text.size());
        count += text.compare(at, start.size(), start) == 0 ? 1 : 0;
        at = end + 1;
    }
    return count;
}

// A system file the user may not read is no damaged file: the game says so
// once, runs on the defaults and leaves the file as it was, to the end. The
// start reads it once.
TEST(Program, ASystemFileItCannotReadIsLeftAsItIs)
{
    if (std::string const why = NoOrdinaryUser(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    vun2test::ScratchDirectory folder("vun2-unreadable", false);
    std::string const save = folder.Path() + "/save";
    std::string const file = save + "/save0.dat";
    ASSERT_EQ(::mkdir(save.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(save.c_str(), 0777), 0);  // under any umask: the game could replace the file
    std::ofstream(file, std::ios::binary) << "VUN2.00.01 and the record the player wants back";
    ASSERT_EQ(::chmod(file.c_str(), 0), 0);
    FileLook const before = Look(file);
    Program program({"SDL_VIDEODRIVER=offscreen"}, {folder.Path(), true});
    ASSERT_TRUE(program.Reaches(kDeviceUp)) << program.Log() << vun2test::ReadWholeFile(program.Errors());
    program.Signal(SIGINT);
    EXPECT_TRUE(ExitedWith(program.Wait(), 0));
    EXPECT_TRUE(Look(file) == before) << "the file was replaced or changed";
    EXPECT_NE(::access((file + ".damaged").c_str(), F_OK), 0);
    std::string const errors = vun2test::ReadWholeFile(program.Errors());
    EXPECT_EQ(LinesStartingWith(errors, "cannot read save/save0.dat (Permission denied): "), 1) << errors;
}

// Under a file-size limit smaller than a record (`ulimit -f`), every write
// of the system file fails as too large, and says so, and the game runs on to
// its end; no part of a file is left in save/.
TEST(Program, AFileSizeLimitFailsTheWritesAndTheGameRunsOn)
{
    Program program({"SDL_VIDEODRIVER=offscreen"}, {"", false, false, 128 * 1024});
    std::string const line = "cannot write save/save0.dat (File too large)\n";
    // The start's write of a fresh system file.
    ASSERT_TRUE(Eventually([&] {
        return vun2test::ReadWholeFile(program.Errors()).find(line) != std::string::npos ||
               program.Status() != Program::kRunning;
    })) << program.Log();
    ASSERT_EQ(program.Status(), Program::kRunning) << "ended by " << ::strsignal(WTERMSIG(program.Status()));
    program.Signal(SIGINT);
    int const status = program.Wait();
    EXPECT_TRUE(ExitedWith(status, 0)) << status;
    EXPECT_EQ(vun2test::ReadWholeFile(program.Errors()), line + line);
    EXPECT_TRUE(LookInto(program.Folder() + "/save").empty());
}

// A FIFO in place of the system file is refused, not waited on: the window
// comes up, a signal ends the run, and the FIFO is still there.
TEST(Program, AFifoInPlaceOfTheSystemFileHoldsNothingUp)
{
    vun2test::ScratchDirectory folder("vun2-fifo", false);
    ASSERT_EQ(::mkdir((folder.Path() + "/save").c_str(), 0755), 0);
    vun2test::FifoSentinel fifo(folder.Path() + "/save/save0.dat");
    Program program({"SDL_VIDEODRIVER=offscreen"}, {folder.Path()});
    ASSERT_TRUE(program.Reaches(kDeviceUp)) << program.Log() << vun2test::ReadWholeFile(program.Errors());
    program.Signal(SIGTERM);
    EXPECT_TRUE(ExitedWith(program.Wait(), 0));
    EXPECT_EQ(fifo.Readers(), 0) << "the game opened the FIFO to read";
    EXPECT_TRUE(fifo.StillThere());
    std::string const errors = vun2test::ReadWholeFile(program.Errors());
    EXPECT_EQ(LinesStartingWith(errors, "cannot read save/save0.dat (not a regular file): "), 1) << errors;
}

// A second copy on the same desktop and folder ends before it touches the
// first's files: a damaged system file is neither kept aside nor rewritten,
// a save's temporary is not removed.
TEST(Program, ASecondCopyTouchesNoFileOfTheFirst)
{
    vun2test::ScratchDirectory session("vun2-session", false);
    Program first({"SDL_VIDEODRIVER=offscreen", "XDG_RUNTIME_DIR=" + session.Path()});
    ASSERT_TRUE(first.Reaches(kDeviceUp)) << first.Log() << vun2test::ReadWholeFile(first.Errors());
    std::string const save = first.Folder() + "/save";
    std::string const file = save + "/save0.dat";
    // Its start has settled the files: the fresh system file is written after
    // the temporaries are removed.
    ASSERT_TRUE(Eventually([&] { return ::access(file.c_str(), F_OK) == 0; })) << first.Log();
    std::string const temporary = save + "/record-Ab12Cd.tmp";
    std::ofstream(file, std::ios::binary) << "damaged";
    std::ofstream(temporary, std::ios::binary) << "a save under way";
    FileLook const before = Look(file);

    Program second({"SDL_VIDEODRIVER=offscreen", "XDG_RUNTIME_DIR=" + session.Path()}, {first.Folder()}, nullptr);
    EXPECT_TRUE(ExitedWith(second.Wait(), 255));
    EXPECT_EQ(vun2test::ReadWholeFile(second.Errors()), "vun2 is already running on this desktop\n");
    EXPECT_TRUE(Look(file) == before) << "the second copy rewrote the system file";
    EXPECT_NE(::access((file + ".damaged").c_str(), F_OK), 0);
    EXPECT_EQ(::access(temporary.c_str(), F_OK), 0) << "the second copy removed the first's temporary";
    EXPECT_EQ(first.Status(), Program::kRunning);
    first.Signal(SIGINT);
    EXPECT_TRUE(ExitedWith(first.Wait(), 0));
}

// The terminal closing (SIGHUP) ends the game as Ctrl+C and SIGTERM do: the
// window closes and the system file is written as it ends. Started to outlive
// the terminal (nohup), it leaves SIGHUP ignored.
TEST(Program, AHangUpEndsItWithTheExitWriteAsCtrlCAndSigtermDo)
{
    struct Case {
        int signal;
        bool ignoredAtStart;
    };
    Case const cases[] = {{SIGHUP, false}, {SIGINT, false}, {SIGTERM, false}, {SIGHUP, true}};
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(::strsignal(c.signal)) + (c.ignoredAtStart ? ", ignored at the start" : ""));
        Program program({"SDL_VIDEODRIVER=offscreen"}, {"", false, c.ignoredAtStart});
        ASSERT_TRUE(program.Reaches(kDeviceUp)) << program.Log() << vun2test::ReadWholeFile(program.Errors());
        if (c.ignoredAtStart) {
            // The disposition as the kernel keeps it: ignored, not caught.
            std::string const status = vun2test::ReadWholeFile("/proc/" + std::to_string(program.Pid()) + "/status");
            auto mask = [&](char const* field) {
                std::size_t const at = status.find(field);
                return at == std::string::npos ? 0ull : std::strtoull(status.c_str() + at + std::strlen(field), nullptr, 16);
            };
            unsigned long long const bit = 1ull << (SIGHUP - 1);
            EXPECT_NE(mask("SigIgn:") & bit, 0u);
            EXPECT_EQ(mask("SigCgt:") & bit, 0u);
            program.Signal(SIGINT);
            EXPECT_TRUE(ExitedWith(program.Wait(), 0));
            continue;
        }
        // Written fresh by the start; removed, only the exit writes it again.
        std::string const file = program.Folder() + "/save/save0.dat";
        ASSERT_TRUE(Eventually([&] { return ::access(file.c_str(), F_OK) == 0; })) << program.Log();
        ASSERT_EQ(std::remove(file.c_str()), 0);
        program.Signal(c.signal);
        int const status = program.Wait();
        EXPECT_TRUE(ExitedWith(status, 0)) << status;
        EXPECT_EQ(vun2test::ReadWholeFile(file).substr(0, 10), "VUN2.00.01") << "no exit write";
        vun2test::ExpectInOrder(program.Log(), {"ウインドウを閉じようとしています", kNoLeaks});
    }
}

// Two copies started together in one folder on one desktop (a double click
// on a launcher does it), round after round, at most 300 ms apart: exactly
// one runs, the other ends as a second copy before it touches save/; over a
// damaged system file the one backup holds the damaged bytes. The one that
// runs is killed once it has settled the files. Each round starts the game:
// labelled slow, run apart (VUN2_TOGETHER_ROUNDS, 50).
TEST(ProgramsStartedTogether, ExactlyOneRunsAndTheDamagedFileIsKept)
{
    char const* wanted = std::getenv("VUN2_TOGETHER_ROUNDS");
    int const rounds = wanted != nullptr ? std::atoi(wanted) : 50;
    vun2test::ScratchDirectory session("vun2-session", false);
    vun2test::ScratchDirectory work("vun2-together", false);
    CopyDemoData(work.Path());
    std::string const save = work.Path() + "/save";
    std::vector<std::string> const changes = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                                              "XDG_RUNTIME_DIR=" + session.Path()};
    int const gapsMs[] = {0, 0, 0, 1, 10, 30, 100, 300};
    for (int round = 0; round < rounds && !::testing::Test::HasFailure(); ++round) {
        int const gap = gapsMs[round % std::size(gapsMs)];
        SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(gap) + " ms apart");
        ASSERT_EQ(std::system(("rm -rf '" + save + "'").c_str()), 0);
        ASSERT_EQ(::mkdir(save.c_str(), 0755), 0);
        std::string const damaged = "VUN2.00.01 damaged in round " + std::to_string(round);
        std::ofstream(save + "/save0.dat", std::ios::binary) << damaged;

        Program first(changes, {work.Path()}, nullptr);
        ::usleep(static_cast<useconds_t>(gap) * 1000);
        Program second(changes, {work.Path()}, nullptr);
        ASSERT_TRUE(Eventually([&] { return first.Status() != Program::kRunning || second.Status() != Program::kRunning; }))
            << "both copies run";
        Program& refused = first.Status() != Program::kRunning ? first : second;
        Program& running = &refused == &first ? second : first;
        EXPECT_TRUE(ExitedWith(refused.Status(), 255)) << refused.Status();
        EXPECT_EQ(vun2test::ReadWholeFile(refused.Errors()), "vun2 is already running on this desktop\n");
        ASSERT_EQ(running.Status(), Program::kRunning) << "neither runs";
        // Settled: the damaged file kept aside, a fresh one in its place.
        std::string fresh;
        EXPECT_TRUE(Eventually([&] {
            fresh = vun2test::ReadWholeFile(save + "/save0.dat");
            return fresh.size() > damaged.size() || running.Status() != Program::kRunning;
        }));
        EXPECT_EQ(running.Status(), Program::kRunning);
        running.Signal(SIGKILL);
        running.Wait();
        EXPECT_EQ(fresh.substr(0, 10), "VUN2.00.01");
        EXPECT_EQ(vun2test::ReadWholeFile(save + "/save0.dat.damaged"), damaged);
        EXPECT_NE(::access((save + "/save0.dat.damaged.1").c_str(), F_OK), 0) << "kept twice";
    }
}

// An X server of the test's own, on the first free display. It never starts
// afresh (-noreset): it would when its last client leaves, as an xdotool call
// ending while a program still connects, and that program would find no display.
class Xvfb {
public:
    Xvfb()
    {
        char const* server = VUN2_XVFB_PROGRAM;
        int ready[2];
        if (server[0] == '\0' || ::pipe2(ready, O_CLOEXEC) != 0) {
            return;
        }
        std::string const fd = std::to_string(ready[1]);
        pid_ = ::fork();
        if (pid_ == 0) {
            int devNull = ::open("/dev/null", O_WRONLY);
            ::dup2(devNull, 1);
            ::dup2(devNull, 2);
            ::fcntl(ready[1], F_SETFD, 0);
            ::execl(server, "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-noreset", "-nolisten",
                    "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(ready[1]);
        // The server writes its display number once it listens.
        std::string number;
        pollfd wait{ready[0], POLLIN, 0};
        double const end = Now() + kPatience;
        while (number.find('\n') == std::string::npos && Now() < end) {
            char chunk[16];
            if (::poll(&wait, 1, 100) > 0) {
                ssize_t const got = ::read(ready[0], chunk, sizeof chunk);
                if (got <= 0) {
                    break;
                }
                number.append(chunk, static_cast<std::size_t>(got));
            }
        }
        ::close(ready[0]);
        if (number.find('\n') != std::string::npos) {
            display_ = ":" + number.substr(0, number.find('\n'));
        }
    }

    ~Xvfb()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    Xvfb(Xvfb const&) = delete;
    Xvfb& operator=(Xvfb const&) = delete;

    // ":N", or empty when the server did not start.
    std::string const& Display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// The program on an X display as on a desktop (the video driver is its own
// choice), in the session whose runtime folder is given (none: unset).
std::vector<std::string> OnDisplay(std::string const& display, std::string const& session)
{
    return {"DISPLAY=" + display, "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "SDL_AUDIODRIVER=dummy",
            session.empty() ? "XDG_RUNTIME_DIR" : "XDG_RUNTIME_DIR=" + session};
}

class ProgramOnXvfb : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (VUN2_XVFB_PROGRAM[0] == '\0') {
            GTEST_SKIP() << "no Xvfb";
        }
    }
};

TEST_F(ProgramOnXvfb, OneCopyRunsPerDisplay)
{
    Xvfb first;
    Xvfb second;
    ASSERT_FALSE(first.Display().empty());
    ASSERT_FALSE(second.Display().empty());
    vun2test::ScratchDirectory session("vun2-session", false);

    Program one(OnDisplay(first.Display(), session.Path()));
    ASSERT_TRUE(one.Reaches(kWindowUp)) << one.Log() << vun2test::ReadWholeFile(one.Errors());
    Program two(OnDisplay(second.Display(), session.Path()));
    ASSERT_TRUE(two.Reaches(kWindowUp)) << two.Log() << vun2test::ReadWholeFile(two.Errors());
    EXPECT_EQ(two.Log().find(kSecondCopy), std::string::npos);

    Program three(OnDisplay(first.Display(), session.Path()));
    EXPECT_TRUE(ExitedWith(three.Wait(), 255));
    EXPECT_NE(three.Log().find(kSecondCopy), std::string::npos) << three.Log();
    EXPECT_EQ(vun2test::ReadWholeFile(three.Errors()), "vun2 is already running on this desktop\n");

    EXPECT_EQ(one.Status(), Program::kRunning);
    EXPECT_EQ(two.Status(), Program::kRunning);
    one.Signal(SIGINT);
    two.Signal(SIGINT);
    EXPECT_TRUE(ExitedWith(one.Wait(), 0));
    EXPECT_TRUE(ExitedWith(two.Wait(), 0));
}

// What xdotool prints on `display`.
std::string Xdotool(std::string const& display, std::string const& arguments)
{
    std::string const command = "DISPLAY=" + display + " " + VUN2_XDOTOOL_PROGRAM + " " + arguments + " 2>/dev/null";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char chunk[256];
        while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) {
            out += chunk;
        }
        ::pclose(pipe);
    }
    return out;
}

// Started from a desktop, nobody reads standard error: missing game data is
// told in a box that waits for the player, and the start ends once it is
// answered, or at once on a termination signal (a session ending).
TEST_F(ProgramOnXvfb, MissingGameDataWaitsInABoxForThePlayer)
{
    if (VUN2_XDOTOOL_PROGRAM[0] == '\0') {
        GTEST_SKIP() << "no xdotool";
    }
    Xvfb server;
    ASSERT_FALSE(server.Display().empty());
    vun2test::ScratchDirectory session("vun2-session", false);
    for (bool const signalled : {false, true}) {
        SCOPED_TRACE(signalled ? "SIGTERM" : "Return");
        std::vector<std::string> changes = OnDisplay(server.Display(), session.Path());
        changes.emplace_back("VUN2_MESSAGEBOX_DEFAULT=0");
        Program program(changes, {}, [](std::string const& folder) {
            CopyDemoData(folder);
            std::remove((folder + "/bgm.dat").c_str());
        });
        // The box: a second window of the program, and the one with the keyboard.
        std::string const pid = std::to_string(program.Pid());
        bool const boxUp = Eventually([&] {
            std::string const windows = Xdotool(server.Display(), "search --onlyvisible --pid " + pid);
            std::string const focus = Xdotool(server.Display(), "getwindowfocus");
            return program.Status() != Program::kRunning ||
                   (std::count(windows.begin(), windows.end(), '\n') == 2 && !focus.empty() &&
                    windows.substr(windows.find('\n') + 1) == focus);
        });
        ASSERT_TRUE(boxUp);
        ASSERT_EQ(program.Status(), Program::kRunning)
            << "ended without waiting for the player\n" << program.Log() << vun2test::ReadWholeFile(program.Errors());
        EXPECT_EQ(vun2test::ReadWholeFile(program.Errors()), "game data: bgm.dat is missing; the game cannot start\n");
        if (signalled) {
            program.Signal(SIGTERM);
        } else {
            Xdotool(server.Display(), "key Return");
        }
        EXPECT_TRUE(ExitedWith(program.Wait(), 255));
    }
}

TEST_F(ProgramOnXvfb, CtrlCClosesTheWindowAndShutsDownCleanly)
{
    Xvfb server;
    ASSERT_FALSE(server.Display().empty());
    vun2test::ScratchDirectory session("vun2-session", false);
    Program program(OnDisplay(server.Display(), session.Path()));
    ASSERT_TRUE(program.Reaches(kDeviceUp)) << program.Log() << vun2test::ReadWholeFile(program.Errors());
    program.Signal(SIGINT);
    int const status = program.Wait();
    EXPECT_TRUE(ExitedWith(status, 0)) << status << "\n" << vun2test::ReadWholeFile(program.Errors());
    vun2test::ExpectInOrder(program.Log(), {"ウインドウを閉じようとしています", "ウインドウが破棄されようとしています",
                                            "ＣＯＭを終了... 完了", "Alloc memory dump", kNoLeaks});
    // The system file, written fresh at the start and again at the exit.
    EXPECT_EQ(vun2test::ReadWholeFile(program.Folder() + "/save/save0.dat").substr(0, 10), "VUN2.00.01");
}

// The windows `pid` shows on `display` (xdotool's ids, one a line).
std::string VisibleWindows(std::string const& display, pid_t pid)
{
    return Xdotool(display, "search --onlyvisible --pid " + std::to_string(pid));
}

// One game per save folder, whatever the desktop and the environment of each
// copy. Two started together over one folder holding a damaged system file:
// exactly one runs, and its backup is the damaged original; the other ends at
// once, status 255, with a line naming the folder. One started later shows a
// box on its own display, ends on its answer and touches nothing in the
// folder meanwhile. The same on a first run (no folder yet) and on a
// read-only folder (as a user whom file modes hold). Copies in two folders
// both run.
TEST_F(ProgramOnXvfb, OneCopyRunsPerSaveFolder)
{
    Xvfb displays[2];
    ASSERT_FALSE(displays[0].Display().empty());
    ASSERT_FALSE(displays[1].Display().empty());
    vun2test::ScratchDirectory sessions[2] = {vun2test::ScratchDirectory("vun2-session", false),
                                              vun2test::ScratchDirectory("vun2-session", false)};
    enum Session { First, Second, Unset };
    enum Folder { Damaged, Missing, ReadOnly };  // the save folder as the copies find it
    struct Case {
        char const* what;
        bool oneFolder;
        bool twoDisplays;
        Session sessions[2];
        Folder folder = Damaged;
    };
    Case const cases[] = {
        {"runtime folder set and unset, one display", true, false, {First, Unset}},
        {"two runtime folders, one display", true, false, {First, Second}},
        {"two displays, one runtime folder", true, true, {First, First}},
        {"a first run, two displays, runtime folder set and unset", true, true, {Unset, First}, Missing},
        {"a read-only folder, two displays", true, true, {First, First}, ReadOnly},
        {"two folders, one display", false, false, {First, Second}},
        {"two folders, two displays", false, true, {First, First}},
    };
    std::string const damaged = "VUN2.00.01 the damaged original";
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        bool const readOnly = c.folder == ReadOnly;
        if (readOnly && !NoOrdinaryUser().empty()) {
            continue;
        }
        vun2test::ScratchDirectory folders[2] = {vun2test::ScratchDirectory("vun2-folder", false),
                                                 vun2test::ScratchDirectory("vun2-folder", false)};
        std::string saves[2];
        for (int i : {0, 1}) {
            CopyDemoData(folders[i].Path());
            char real[PATH_MAX];
            ASSERT_NE(::realpath(folders[i].Path().c_str(), real), nullptr);
            saves[i] = std::string(real) + "/save";
            if (c.folder != Missing) {
                ASSERT_EQ(::mkdir(saves[i].c_str(), 0755), 0);
                std::ofstream(saves[i] + "/save0.dat", std::ios::binary) << damaged;
                ASSERT_EQ(::chmod(saves[i].c_str(), readOnly ? 0555 : 0755), 0);
            }
        }
        auto environment = [&](int copy) {
            return OnDisplay(displays[c.twoDisplays ? copy : 0].Display(),
                             c.sessions[copy] == Unset ? std::string() : sessions[c.sessions[copy]].Path());
        };
        auto place = [&](int copy) { return Place{folders[c.oneFolder ? 0 : copy].Path(), readOnly}; };
        std::unique_ptr<Program> copies[2];
        for (int i : {0, 1}) {
            copies[i] = std::make_unique<Program>(environment(i), place(i), nullptr);
        }
        if (!c.oneFolder) {
            for (int i : {0, 1}) {
                EXPECT_TRUE(Eventually([&] {
                    return LookInto(saves[i])["save0.dat.damaged"].bytes == damaged || copies[i]->Status() != Program::kRunning;
                })) << "not settled";
                EXPECT_EQ(copies[i]->Status(), Program::kRunning) << vun2test::ReadWholeFile(copies[i]->Errors());
                copies[i]->Signal(SIGINT);
                EXPECT_TRUE(ExitedWith(copies[i]->Wait(), 0));
            }
            continue;
        }
        ASSERT_TRUE(Eventually([&] {
            return copies[0]->Status() != Program::kRunning || copies[1]->Status() != Program::kRunning;
        })) << "both copies run";
        int const refused = copies[0]->Status() != Program::kRunning ? 0 : 1;
        Program& running = *copies[1 - refused];
        std::string const told = "vun2 is already running on the save folder " + saves[0] + "\n";
        EXPECT_TRUE(ExitedWith(copies[refused]->Status(), 255)) << copies[refused]->Status();
        EXPECT_EQ(vun2test::ReadWholeFile(copies[refused]->Errors()), told);
        ASSERT_EQ(running.Status(), Program::kRunning) << "neither runs";
        // Settled: the damaged original kept aside and a fresh file written
        // (on a first run the fresh file alone); where nothing may be written,
        // the damaged file left as it was.
        std::map<std::string, FileLook> settled;
        ASSERT_TRUE(Eventually([&] {
            settled = LookInto(saves[0]);
            return (readOnly ? running.Reaches(kDeviceUp) : settled["save0.dat"].bytes.size() > damaged.size()) ||
                   running.Status() != Program::kRunning;
        }));
        ASSERT_EQ(running.Status(), Program::kRunning) << vun2test::ReadWholeFile(running.Errors());
        std::vector<std::string> names;
        for (auto const& [name, look] : settled) {
            names.push_back(name);
        }
        if (c.folder == ReadOnly) {
            EXPECT_EQ(names, std::vector<std::string>{"save0.dat"});
            EXPECT_EQ(settled["save0.dat"].bytes, damaged);
        } else if (c.folder == Missing) {
            EXPECT_EQ(names, std::vector<std::string>{"save0.dat"});
            EXPECT_EQ(settled["save0.dat"].bytes.substr(0, 10), "VUN2.00.01");
        } else {
            EXPECT_EQ(names, (std::vector<std::string>{"save0.dat", "save0.dat.damaged"}));
            EXPECT_EQ(settled["save0.dat.damaged"].bytes, damaged);
            EXPECT_EQ(settled["save0.dat"].bytes.substr(0, 10), "VUN2.00.01");
        }

        // A copy started later, in the refused one's place, with a damaged
        // system file and a save's temporary there: a box on its own display
        // (and no window else), the folder as it was until it is answered.
        if (!readOnly) {
            std::ofstream(saves[0] + "/save0.dat", std::ios::binary) << damaged;
            std::ofstream(saves[0] + "/record-Ab12Cd.tmp", std::ios::binary) << "a save under way";
        }
        std::map<std::string, FileLook> const before = LookInto(saves[0]);
        std::vector<std::string> changes = environment(refused);
        changes.emplace_back("VUN2_MESSAGEBOX_DEFAULT=0");
        Program later(changes, place(refused), nullptr);
        if (VUN2_XDOTOOL_PROGRAM[0] != '\0') {
            std::string const display = displays[c.twoDisplays ? refused : 0].Display();
            EXPECT_TRUE(Eventually([&] {
                std::string const windows = VisibleWindows(display, later.Pid());
                return later.Status() != Program::kRunning || std::count(windows.begin(), windows.end(), '\n') == 1;
            }));
            EXPECT_EQ(later.Status(), Program::kRunning) << "no box waited for the player";
            EXPECT_EQ(VisibleWindows(displays[c.twoDisplays ? 1 - refused : 1].Display(), later.Pid()), "");
            EXPECT_EQ(vun2test::ReadWholeFile(later.Errors()), told);
            EXPECT_TRUE(LookInto(saves[0]) == before) << "touched while its box is up";
            later.Signal(SIGTERM);
        }
        EXPECT_TRUE(ExitedWith(later.Wait(), 255));
        EXPECT_EQ(vun2test::ReadWholeFile(later.Errors()), told);
        EXPECT_TRUE(LookInto(saves[0]) == before) << "the later copy touched the folder";
        EXPECT_EQ(running.Status(), Program::kRunning);
        running.Signal(SIGINT);
        EXPECT_TRUE(ExitedWith(running.Wait(), 0));
    }
}

// A session ending must not be held by the game. With its folder read-only
// (as a user whom file modes hold) and nothing written since, a termination
// signal at the title ends it as a good close does: the failed exit write is
// told on standard error and in the log, in no box (none is shown on the
// display, not even for a moment), and the folder stays as it was.
TEST_F(ProgramOnXvfb, ASignalEndsItWithoutABoxForAFailedExitWrite)
{
    if (std::string const why = NoOrdinaryUser(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    Xvfb server;
    ASSERT_FALSE(server.Display().empty());
    vun2test::ScratchDirectory session("vun2-session", false);
    for (int const signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(::strsignal(signal));
        std::vector<std::string> changes = OnDisplay(server.Display(), session.Path());
        changes.emplace_back("VUN2_MESSAGEBOX_DEFAULT=0");
        Program program(changes, {"", true});
        std::string const save = program.Folder() + "/save";
        // Written fresh by the start; then nothing more can be.
        ASSERT_TRUE(program.Reaches(kDeviceUp)) << program.Log() << vun2test::ReadWholeFile(program.Errors());
        ASSERT_TRUE(Eventually([&] { return ::access((save + "/save0.dat").c_str(), F_OK) == 0; }));
        ASSERT_EQ(::chmod(save.c_str(), 0555), 0);
        std::map<std::string, FileLook> const before = LookInto(save);
        vun2test::ShownWindows shown(server.Display());
        ASSERT_TRUE(shown.Watching());
        program.Signal(signal);
        int const status = program.Wait();
        EXPECT_TRUE(ExitedWith(status, 0)) << status << " (a box waits for the player)";
        EXPECT_EQ(shown.Count(), 0) << "a window was shown after the signal";
        EXPECT_TRUE(LookInto(save) == before);
        std::string const errors = vun2test::ReadWholeFile(program.Errors());
        EXPECT_EQ(LinesStartingWith(errors, "cannot write save/save0.dat ("), 1) << errors;
        vun2test::ExpectInOrder(program.Log(),
                                {"ウインドウを閉じようとしています", "cannot write save/save0.dat (", kNoLeaks});
        if (status == Program::kRunning) {
            break;
        }
    }
}

}  // namespace
