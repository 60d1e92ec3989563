// A second running copy: FindWindowA sees a class held by another process.
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ScratchDirectory.h"
#include "WindowTestSupport.h"

extern char** environ;

namespace wintest {
namespace {

// Started again as a helper process, the test program holds a window of the
// named class until its standard input closes. As a claimer, it claims the
// class instead, once a byte arrives, and says whether it got it.
struct WindowHolder {
    WindowHolder()
    {
        char const* cls = std::getenv("VUN2_WINDOW_HOLDER");
        if (cls == nullptr) {
            return;
        }
        char c;
        if (std::getenv("VUN2_WINDOW_CLAIMER") != nullptr) {
            (void)!::write(1, "waiting\n", 8);
            if (::read(0, &c, 1) != 1) {
                std::_Exit(1);
            }
            char const* answer = ClaimWindowClass(cls) != 0 ? "claimed\n" : "refused\n";
            (void)!::write(1, answer, 8);
            while (::read(0, &c, 1) > 0) {
            }
            std::_Exit(0);
        }
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = &DefWindowProcA;
        wc.lpszClassName = cls;
        RegisterClassExA(&wc);
        HWND w = CreateWindowExA(0, cls, "holder", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        char const* answer = w != nullptr ? "ready\n" : "failed\n";
        (void)!::write(1, answer, std::char_traits<char>::length(answer));
        while (::read(0, &c, 1) > 0) {
        }
        DestroyWindow(w);  // and with it the class's marker
        std::_Exit(0);
    }
} holder;

struct Child {
    pid_t pid = -1;
    int toChild = -1;
    int fromChild = -1;
};

// `changes` ("NAME=value") come before the inherited environment and so win.
Child StartHolder(char const* cls, std::vector<std::string> changes = {})
{
    int in[2];
    int out[2];
    Child child;
    // Kept from the children: another holder with our end open would never see its input close.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
        return child;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    changes.push_back(std::string("VUN2_WINDOW_HOLDER=") + cls);
    std::vector<char*> env;
    for (auto& change : changes) {
        env.push_back(change.data());
    }
    for (char** e = environ; *e != nullptr; ++e) {
        env.push_back(*e);
    }
    env.push_back(nullptr);
    char self[] = "/proc/self/exe";
    char* argv[] = {self, nullptr};
    if (posix_spawn(&child.pid, "/proc/self/exe", &actions, nullptr, argv, env.data()) != 0) {
        child.pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    child.toChild = in[1];
    child.fromChild = out[0];
    return child;
}

// The holder's next answer ("ready\n" when its window is up).
std::string HolderAnswer(Child const& child)
{
    char answer[16] = {};
    return child.pid > 0 && ::read(child.fromChild, answer, sizeof answer - 1) > 0 ? answer : "";
}

bool HolderReady(Child const& child) { return HolderAnswer(child) == "ready\n"; }

// A claimer waiting for its cue; its answer follows the byte it is sent.
Child StartClaimer(char const* cls)
{
    Child child = StartHolder(cls, {"VUN2_WINDOW_CLAIMER=1"});
    EXPECT_EQ(HolderAnswer(child), "waiting\n");
    return child;
}

std::string Claim(Child const& child)
{
    (void)!::write(child.toChild, "g", 1);
    return HolderAnswer(child);
}

void EndHolder(Child const& child)
{
    ::close(child.toChild);
    ::waitpid(child.pid, nullptr, 0);
    ::close(child.fromChild);
}

TEST_F(WindowTest, AClassHeldByAnotherProcessIsFound)
{
    // Named after this process: other test runs go on in parallel.
    std::string name = "VunSecondCopyProbe" + std::to_string(::getpid());
    char const* cls = name.c_str();
    EXPECT_EQ(FindWindowA(cls, nullptr), nullptr);

    Child child = StartHolder(cls);
    ASSERT_TRUE(HolderReady(child));

    std::string folded = "vunsecondcopyprobe" + std::to_string(::getpid());
    HWND other = FindWindowA(folded.c_str(), nullptr);
    EXPECT_NE(other, nullptr);
    EXPECT_TRUE(IsWindow(other));
    EXPECT_FALSE(DestroyWindow(other)) << "another process's window";
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    // Our own window of the class is found first; closing it keeps the other one visible.
    HWND own = Make(WS_POPUP, 0, 0, 0, 10, 10, cls);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(FindWindowA(cls, nullptr), own);
    DestroyWindow(own);
    EXPECT_NE(FindWindowA(cls, nullptr), nullptr);

    EndHolder(child);
    EXPECT_EQ(FindWindowA(cls, nullptr), nullptr) << "the copy has ended";
}

TEST_F(WindowTest, AnotherProcessIsSeenOnlyOnItsOwnDesktopForItsOwnClass)
{
    vun2test::ScratchDirectory otherSession("vun2-runtime", false);
    std::string const pid = std::to_string(::getpid());
    char const* display = std::getenv("DISPLAY");
    std::string const ownDisplay = display != nullptr ? display : ":0";
    struct Case {
        std::vector<std::string> holderEnvironment;
        std::string held;
        std::string sought;
        bool seen;
    };
    Case const cases[] = {
        {{}, "VunDesktopProbe" + pid, "VUNDESKTOPPROBE" + pid, true},
        // The same X display by other names (under Xvfb; elsewhere the driver ignores it).
        {{"DISPLAY=" + ownDisplay + ".0"}, "VunDesktopProbe" + pid, "VunDesktopProbe" + pid, true},
        {{"DISPLAY=unix" + ownDisplay}, "VunDesktopProbe" + pid, "VunDesktopProbe" + pid, true},
        // Another desktop: SDL's dummy driver stands for a second display.
        {{"SDL_VIDEODRIVER=dummy"}, "VunDesktopProbe" + pid, "VunDesktopProbe" + pid, false},
        // Another session's runtime folder, as another user has.
        {{"XDG_RUNTIME_DIR=" + otherSession.Path()}, "VunDesktopProbe" + pid, "VunDesktopProbe" + pid, false},
        // Code page 932 names that differ in a trail byte only.
        {{}, "\x83\x4A" + pid, "\x83\x6A" + pid, false},
        {{}, "\x83\x4A" + pid, "\x83\x4A" + pid, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.sought);
        Child child = StartHolder(c.held.c_str(), c.holderEnvironment);
        ASSERT_TRUE(HolderReady(child));
        EXPECT_EQ(FindWindowA(c.sought.c_str(), nullptr) != nullptr, c.seen);
        EndHolder(child);
    }
}

// Processes that claim a class at the same moment: exactly one gets it, and
// holds it with no window against every other process, until it lets go.
TEST_F(WindowTest, OfProcessesClaimingAClassTogetherExactlyOneGetsIt)
{
    std::string const name = "VunClaimRace" + std::to_string(::getpid());
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        std::vector<Child> claimers;
        for (int i = 0; i < 6; ++i) {
            claimers.push_back(StartClaimer(name.c_str()));
        }
        for (Child const& child : claimers) {
            (void)!::write(child.toChild, "g", 1);
        }
        int claimed = 0;
        for (Child const& child : claimers) {
            std::string const answer = HolderAnswer(child);
            EXPECT_TRUE(answer == "claimed\n" || answer == "refused\n") << answer;
            claimed += answer == "claimed\n" ? 1 : 0;
        }
        EXPECT_EQ(claimed, 1);
        // Taken, though no window of it exists anywhere.
        EXPECT_NE(FindWindowA(name.c_str(), nullptr), nullptr);
        EXPECT_FALSE(ClaimWindowClass(name.c_str()));
        EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
        for (Child const& child : claimers) {
            EndHolder(child);
        }
        EXPECT_EQ(FindWindowA(name.c_str(), nullptr), nullptr) << "the claimer has ended";
    }
}

// A claim serves this process's own windows of the class and stands past
// them; let go while a window is open, the window keeps the class taken.
TEST_F(WindowTest, AClaimAndTheProcesssWindowsHoldTheClassTogether)
{
    std::string const name = "VunClaimOwn" + std::to_string(::getpid());
    ASSERT_TRUE(ClaimWindowClass(name.c_str()));
    EXPECT_TRUE(ClaimWindowClass(name.c_str())) << "claimed twice";
    EXPECT_EQ(FindWindowA(name.c_str(), nullptr), nullptr) << "no window of ours yet";
    HWND own = Make(WS_POPUP, 0, 0, 0, 10, 10, name.c_str());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(FindWindowA(name.c_str(), nullptr), own);
    DestroyWindow(own);
    Child refused = StartClaimer(name.c_str());
    EXPECT_EQ(Claim(refused), "refused\n") << "the claim ended with the window";
    EndHolder(refused);

    own = Make(WS_POPUP, 0, 0, 0, 10, 10, name.c_str());
    ASSERT_NE(own, nullptr);
    ReleaseWindowClassClaim(name.c_str());
    Child stillRefused = StartClaimer(name.c_str());
    EXPECT_EQ(Claim(stillRefused), "refused\n") << "the window no longer holds the class";
    EndHolder(stillRefused);

    // A claim made while a window is open takes its hold over, and lets it go.
    ASSERT_TRUE(ClaimWindowClass(name.c_str()));
    DestroyWindow(own);
    ReleaseWindowClassClaim(name.c_str());
    Child taker = StartClaimer(name.c_str());
    EXPECT_EQ(Claim(taker), "claimed\n");
    EndHolder(taker);
}

TEST_F(WindowTest, AKilledProcessLeavesNoClaimOnItsClass)
{
    std::string const name = "VunKilledHolder" + std::to_string(::getpid());
    Child first = StartHolder(name.c_str());
    ASSERT_TRUE(HolderReady(first));
    EXPECT_NE(FindWindowA(name.c_str(), nullptr), nullptr);
    ::kill(first.pid, SIGKILL);
    EndHolder(first);
    EXPECT_EQ(FindWindowA(name.c_str(), nullptr), nullptr);

    // A new copy takes the class over.
    Child second = StartHolder(name.c_str());
    ASSERT_TRUE(HolderReady(second));
    EXPECT_NE(FindWindowA(name.c_str(), nullptr), nullptr);
    EndHolder(second);
}

}  // namespace
}  // namespace wintest
