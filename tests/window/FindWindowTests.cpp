// A second running copy: FindWindowA sees a class held by another process.
#include <cstdlib>
#include <string>
#include <vector>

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
// named class until its standard input closes.
struct WindowHolder {
    WindowHolder()
    {
        char const* cls = std::getenv("VUN2_WINDOW_HOLDER");
        if (cls == nullptr) {
            return;
        }
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = &DefWindowProcA;
        wc.lpszClassName = cls;
        RegisterClassExA(&wc);
        HWND w = CreateWindowExA(0, cls, "holder", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        char const* answer = w != nullptr ? "ready\n" : "failed\n";
        (void)!::write(1, answer, std::char_traits<char>::length(answer));
        char c;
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
    if (::pipe(in) != 0 || ::pipe(out) != 0) {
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

// Waits for the holder's answer: true when its window is up.
bool HolderReady(Child const& child)
{
    char answer[16] = {};
    return child.pid > 0 && ::read(child.fromChild, answer, sizeof answer - 1) > 0 && std::string(answer) == "ready\n";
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
