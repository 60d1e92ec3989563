// A fresh folder under /tmp for one test, optionally made the current
// directory; removed again (with the previous directory restored) at the end.
// VUN2_KEEP=1 keeps it for a look afterwards.
//
// Every scratch folder of a test process, and of the processes it starts,
// lies in one folder of the process's own, which goes when the process ends:
// a death test's child ends without its clean-up, so its folders go then too.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "SupportFailure.h"

namespace vun2test {

class ScratchDirectory {
public:
    explicit ScratchDirectory(char const* prefix, bool enter)
    {
        std::string pattern = Root() + "/" + prefix + "-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            SupportFailure("no scratch folder");
            return;
        }
        path_ = pattern;
        owner_ = ::getpid();
        if (enter) {
            char cwd[4096];
            if (::getcwd(cwd, sizeof cwd) != nullptr && ::chdir(path_.c_str()) == 0) {
                previous_ = cwd;
            } else {
                SupportFailure("cannot enter " + path_);
            }
        }
    }

    ~ScratchDirectory()
    {
        if (!previous_.empty() && ::chdir(previous_.c_str()) != 0) {
            SupportFailure("cannot return to " + previous_);
        }
        // Only the process that made the folder removes it: not a death test's child.
        if (!path_.empty() && owner_ == ::getpid() && std::getenv("VUN2_KEEP") == nullptr) {
            std::system(("rm -rf '" + path_ + "'").c_str());
        }
    }

    ScratchDirectory(ScratchDirectory const&) = delete;
    ScratchDirectory& operator=(ScratchDirectory const&) = delete;

    // One folder for the whole test process (the first call names it), removed
    // when the process ends. Its path is kept in the environment variable
    // `variable`, so a death test's child, started anew, writes into the same one.
    static ScratchDirectory const& ForProcess(char const* prefix, char const* variable)
    {
        static ScratchDirectory const folder = [&] {
            if (char const* inherited = std::getenv(variable)) {
                return ScratchDirectory(inherited);
            }
            ScratchDirectory made(prefix, false);
            ::setenv(variable, made.path_.c_str(), 1);
            return made;
        }();
        return folder;
    }

    std::string const& Path() const { return path_; }

private:
    // The process's folder of scratch folders; one that a parent made is used
    // as it is, and the parent removes it.
    class ProcessRoot {
    public:
        ProcessRoot()
        {
            if (char const* inherited = std::getenv("VUN2_TEST_SCRATCH"); inherited != nullptr && inherited[0] == '/') {
                path_ = inherited;
                return;
            }
            std::string pattern = "/tmp/vun2-test-XXXXXX";
            if (::mkdtemp(pattern.data()) == nullptr) {
                SupportFailure("no scratch folder");
                return;
            }
            path_ = pattern;
            owner_ = ::getpid();
            ::setenv("VUN2_TEST_SCRATCH", path_.c_str(), 1);
        }
        ~ProcessRoot()
        {
            if (owner_ == ::getpid() && std::getenv("VUN2_KEEP") == nullptr) {
                std::system(("rm -rf '" + path_ + "'").c_str());
            }
        }
        ProcessRoot(ProcessRoot const&) = delete;
        ProcessRoot& operator=(ProcessRoot const&) = delete;
        std::string path_ = "/tmp";
        pid_t owner_ = -1;
    };

    static std::string const& Root()
    {
        static ProcessRoot const root;
        return root.path_;
    }

    // A folder made by another process: used, never removed.
    explicit ScratchDirectory(std::string inherited) : path_(std::move(inherited)) {}

    ScratchDirectory(ScratchDirectory&& other) noexcept
        : path_(std::move(other.path_)), previous_(std::move(other.previous_)), owner_(other.owner_)
    {
        other.path_.clear();
        other.previous_.clear();
    }

    std::string path_;
    std::string previous_;
    pid_t owner_ = -1;
};

}  // namespace vun2test
