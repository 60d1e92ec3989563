// The save writer killed at random moments: a child process, the game on the
// bench, writes slot 3 and the system file in a loop and says on a pipe what
// each write holds before it begins and when it is done; the parent kills it
// with SIGKILL, then reads both files with the game's reader. Each must read
// whole and hold either the last record written to it or the one in flight,
// never a fresh record; a killed write leaves at most its temporary, named
// as no record file is, and the next start removes it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "GameBench.h"
#include "GameRecords.h"
#include "GflSHA256.h"
#include "RecordFiles.h"
#include "ScratchDirectory.h"

extern char** environ;

namespace {

constexpr char ChildPipe[] = "VUN2_SAVE_KILL_PIPE";
constexpr char ChildSave[] = "VUN2_SAVE_KILL_SAVE";
constexpr int Slot = 3;

// The kills VUN2_SAVE_KILLS asks for: 100 unless told.
int Kills()
{
    char const* kills = std::getenv("VUN2_SAVE_KILLS");
    return kills != nullptr ? std::atoi(kills) : 100;
}

// The digest the writer stores for an image: byte 4, the read-error flag,
// goes out as 0.
std::string StoredDigest(void const* image, std::size_t size)
{
    auto const* bytes = static_cast<std::uint8_t const*>(image);
    std::uint8_t const zero = 0;
    GflSHA256 sha;
    sha.update(bytes, 4);
    sha.update(&zero, 1);
    sha.update(bytes + 5, size - 5);
    sha.final();
    char out[65];
    sha.hexDigest(out);
    return out;
}

// Where each record carries the number of the write that made it.
std::int32_t& PlayerCount(GadgetFilePlayer& player) { return player.gameValues[999]; }
std::int32_t SystemCount(GadgetFileSystem const& system)
{
    std::int32_t n = 0;
    std::memcpy(&n, system.gap244, sizeof n);
    return n;
}
void SetSystemCount(GadgetFileSystem& system, std::int32_t n) { std::memcpy(system.gap244, &n, sizeof n); }

// Milliseconds on the monotonic clock.
long NowMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

bool IsTemporary(std::string const& name)
{
    return name.size() == 17 && name.compare(0, 7, "record-") == 0 && name.compare(13, 4, ".tmp") == 0;
}

int TemporariesIn(std::string const& folder)
{
    int found = 0;
    for (auto const& entry : std::filesystem::directory_iterator(folder)) {
        found += IsTemporary(entry.path().filename().string()) ? 1 : 0;
    }
    return found;
}

// The child: the game started on the bench (in an empty folder) with its
// "save" folder the parent's, then writes by the game's writer until it is
// killed. Lines:
// "start <count in save0.dat> <temporaries after the start> <its folder>", then per write
// "P|S <count> <digest>" before it and "p|s" after it.
TEST(SaveKill, ChildWritesUntilKilled)
{
    char const* pipe = std::getenv(ChildPipe);
    char const* save = std::getenv(ChildSave);
    if (pipe == nullptr || save == nullptr) {
        GTEST_SKIP() << "run by the kill test";
    }
    int const out = std::atoi(pipe);
    auto say = [out](std::string const& line) {
        std::string const text = line + "\n";
        ASSERT_EQ(::write(out, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    };
    // The start without the demo data costs half: the writer and the start's
    // read of the system file are the same.
    vun2test::GameBench bench({.demoData = false, .hear = false});
    bench.Remove("save");
    ASSERT_EQ(::symlink(save, bench.File("save").c_str()), 0);
    ASSERT_TRUE(bench.Start());
    GameApplication& app = bench.App();
    say("start " + std::to_string(SystemCount(app.system)) + " " + std::to_string(TemporariesIn(save)) + " " +
        bench.Folder());
    std::int32_t n = SystemCount(app.system);
    long const until = NowMs() + 120000;
    while (NowMs() < until) {
        ++n;
        PlayerCount(app.player) = n;
        say("P " + std::to_string(n) + " " + StoredDigest(&app.player, sizeof app.player));
        ASSERT_TRUE(app.player.saveToSlot(Slot));
        say("p");
        SetSystemCount(app.system, n);
        say("S " + std::to_string(n) + " " + StoredDigest(&app.system, sizeof app.system));
        ASSERT_TRUE(app.system.save());
        say("s");
    }
}

// What the parent knows of one file: the record last written whole, and the
// one in flight, if any.
struct FileState {
    char kind;  // 'P' slot 3, 'S' the system file
    std::string finished;
    std::int32_t finishedCount = 0;
    std::string flight;
    std::int32_t flightCount = 0;
};

struct Child {
    pid_t pid = -1;
    int from = -1;
    std::string pending;  // read, not yet a whole line
};

Child StartChild(std::string const& save)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return {};
    }
    // Everything the child needs is made before the fork.
    std::vector<std::string> variables;
    for (char** v = environ; *v != nullptr; ++v) {
        variables.emplace_back(*v);
    }
    variables.push_back(std::string(ChildPipe) + "=" + std::to_string(ends[1]));
    variables.push_back(std::string(ChildSave) + "=" + save);
    std::vector<char*> environment;
    for (std::string& v : variables) {
        environment.push_back(v.data());
    }
    environment.push_back(nullptr);
    std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=SaveKill.ChildWritesUntilKilled";
    char* arguments[] = {program.data(), filter.data(), nullptr};
    pid_t const pid = ::fork();
    if (pid == 0) {
        ::fcntl(ends[1], F_SETFD, 0);
        ::execve(program.c_str(), arguments, environment.data());
        ::_exit(127);
    }
    ::close(ends[1]);
    return {pid, ends[0], {}};
}

// The child's next line, waiting at most `ms`; false at its end or on time out.
bool ReadLine(Child& child, std::string& line, int ms)
{
    long const until = NowMs() + ms;
    for (;;) {
        if (std::size_t const end = child.pending.find('\n'); end != std::string::npos) {
            line = child.pending.substr(0, end);
            child.pending.erase(0, end + 1);
            return true;
        }
        int const left = static_cast<int>(until - NowMs());
        pollfd wait{child.from, POLLIN, 0};
        if (left <= 0 || ::poll(&wait, 1, left) <= 0) {
            return false;
        }
        char buffer[4096];
        ssize_t const got = ::read(child.from, buffer, sizeof buffer);
        if (got <= 0) {
            return false;
        }
        child.pending.append(buffer, static_cast<std::size_t>(got));
    }
}

void Note(std::string const& line, FileState& player, FileState& system)
{
    std::istringstream words(line);
    char kind = 0;
    words >> kind;
    FileState& file = kind == 'P' || kind == 'p' ? player : system;
    if (kind == 'P' || kind == 'S') {
        words >> file.flightCount >> file.flight;
    } else if (kind == 'p' || kind == 's') {
        file.finished = file.flight;
        file.finishedCount = file.flightCount;
        file.flight.clear();
    }
}

// The file as the game's reader finds it: whole, and one of the two records
// it may hold; it then counts as the finished one. True when it held the one
// in flight.
template <typename Record>
bool Check(char const* name, FileState& file, int kill, std::int32_t (*count)(Record const&))
{
    auto record = std::make_unique<Record>();
    bool const read = GadgetFileBase::read("save", name, record.get(), sizeof *record);
    EXPECT_TRUE(read) << name << ", kill " << kill;
    std::string const digest = StoredDigest(record.get(), sizeof *record);
    bool const last = digest == file.finished;
    bool const next = !file.flight.empty() && digest == file.flight;
    EXPECT_TRUE(read && (last || next)) << name << ", kill " << kill << ": neither the last record nor the one in flight";
    file.finished = digest;
    file.finishedCount = next ? file.flightCount : file.finishedCount;
    file.flight.clear();
    // Never a fresh record: it carries the number of a write.
    EXPECT_GE(count(*record), 1) << name << ", kill " << kill;
    EXPECT_EQ(count(*record), file.finishedCount) << name << ", kill " << kill;
    return next && !last;
}

std::int32_t CountOfPlayer(GadgetFilePlayer const& player) { return player.gameValues[999]; }

TEST(SaveKill, KilledWritesLeaveTheLastRecordOrTheNextAndNoStrayFile)
{
    int const kills = Kills();
    vun2test::ScratchDirectory folder("vun2-kill", true);
    std::filesystem::create_directory("save");
    std::string const save = folder.Path() + "/save";
    std::mt19937 random(20261214);
    // A kill lands a drawn number of writes into a child's run (none: before
    // its first), a drawn time after that write began: within the write or
    // soon after it.
    std::uniform_int_distribution<int> writesBefore(0, 40);
    std::uniform_int_distribution<int> delayUs(0, 2000);
    FileState player{'P'};
    FileState system{'S'};
    // Both files as a game left them: write 1.
    {
        auto first = std::make_unique<GadgetFileSystem>();
        first->reset();
        SetSystemCount(*first, 1);
        ASSERT_TRUE(first->save());
        system.finished = StoredDigest(first.get(), sizeof *first);
        system.finishedCount = 1;
        auto slot = std::make_unique<GadgetFilePlayer>();
        slot->reset();
        PlayerCount(*slot) = 1;
        ASSERT_TRUE(slot->saveToSlot(Slot));
        player.finished = StoredDigest(slot.get(), sizeof *slot);
        player.finishedCount = 1;
    }
    int withTemporary = 0;
    int withFlight = 0;  // kills after a rename, before the write was reported done
    int writes = 0;
    long const began = NowMs();
    for (int kill = 1; kill <= kills; ++kill) {
        Child child = StartChild(save);
        ASSERT_GT(child.pid, 0);
        std::string line;
        int found = -1;
        int temporaries = -1;
        char benchFolder[4096] = {};
        if (!ReadLine(child, line, 60000) ||
            std::sscanf(line.c_str(), "start %d %d %4095s", &found, &temporaries, benchFolder) != 3) {
            ::kill(child.pid, SIGKILL);
            ::waitpid(child.pid, nullptr, 0);
            FAIL() << "the child did not start: " << line;
        }
        // The start found the system file whole, as the last check left it,
        // and removed what the killed write left.
        EXPECT_EQ(found, system.finishedCount) << "kill " << kill;
        EXPECT_EQ(temporaries, 0) << "kill " << kill;
        int const before = writesBefore(random);
        int const delay = delayUs(random);
        for (int begun = 0; begun < before && ReadLine(child, line, 10000);) {
            Note(line, player, system);
            writes += line == "p" || line == "s" ? 1 : 0;
            begun += line[0] == 'P' || line[0] == 'S' ? 1 : 0;
        }
        ::usleep(static_cast<useconds_t>(delay));
        ::kill(child.pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child.pid, &status, 0), child.pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child ended before the kill";
        while (ReadLine(child, line, 5000)) {
            Note(line, player, system);
            writes += line == "p" || line == "s" ? 1 : 0;
        }
        ::close(child.from);
        if (std::strstr(benchFolder, "/vun2-game-") != nullptr) {
            std::filesystem::remove_all(benchFolder);
        }
        // Only the two files and at most one temporary, named as no record is.
        int left = 0;
        for (auto const& entry : std::filesystem::directory_iterator("save")) {
            std::string const name = entry.path().filename().string();
            if (IsTemporary(name)) {
                ++left;
            } else {
                EXPECT_TRUE(name == "save0.dat" || name == "save3.dat") << name;
            }
        }
        EXPECT_LE(left, 1);
        withTemporary += left;
        bool const newer = Check<GadgetFilePlayer>("save3.dat", player, kill, CountOfPlayer);
        withFlight += Check<GadgetFileSystem>("save0.dat", system, kill, SystemCount) || newer ? 1 : 0;
        if (HasFailure()) {
            return;
        }
    }
    double const seconds = static_cast<double>(NowMs() - began) / 1000.0;
    std::printf("%d kills in %.1f s, %d with a temporary left, %d with a file holding the record in flight, %d writes "
                "finished\n",
                kills, seconds, withTemporary, withFlight, writes);
    // Most kills tear a write; too few to tell in a short run.
    EXPECT_GE(withTemporary * 2, kills >= 50 ? kills : 2);
}

}  // namespace
