// A second running copy: FindWindowA sees a class held by another process.
#include <cstdlib>
#include <string>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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
        std::_Exit(0);
    }
} holder;

struct Child {
    pid_t pid = -1;
    int toChild = -1;
    int fromChild = -1;
};

Child StartHolder(char const* cls)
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
    std::string holderVar = std::string("VUN2_WINDOW_HOLDER=") + cls;
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e) {
        env.push_back(*e);
    }
    env.push_back(holderVar.data());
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

TEST_F(WindowTest, AClassHeldByAnotherProcessIsFound)
{
    // Named after this process: other test runs go on in parallel.
    std::string name = "VunSecondCopyProbe" + std::to_string(::getpid());
    char const* cls = name.c_str();
    EXPECT_EQ(FindWindowA(cls, nullptr), nullptr);

    Child child = StartHolder(cls);
    ASSERT_GT(child.pid, 0);
    char answer[16] = {};
    ASSERT_GT(::read(child.fromChild, answer, sizeof answer - 1), 0);
    ASSERT_STREQ(answer, "ready\n");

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

    ::close(child.toChild);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    ::close(child.fromChild);
    EXPECT_EQ(FindWindowA(cls, nullptr), nullptr) << "the copy has ended";
}

}  // namespace
}  // namespace wintest
