// A fresh folder under /tmp for one test, optionally made the current
// directory; removed again (with the previous directory restored) at the end.
// VUN2_KEEP=1 keeps it for a look afterwards.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace vun2test {

class ScratchDirectory {
public:
    explicit ScratchDirectory(char const* prefix, bool enter)
    {
        std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "no scratch folder";
            return;
        }
        path_ = pattern;
        if (enter) {
            char cwd[4096];
            if (::getcwd(cwd, sizeof cwd) != nullptr && ::chdir(path_.c_str()) == 0) {
                previous_ = cwd;
            } else {
                ADD_FAILURE() << "cannot enter " << path_;
            }
        }
    }

    ~ScratchDirectory()
    {
        if (!previous_.empty() && ::chdir(previous_.c_str()) != 0) {
            ADD_FAILURE() << "cannot return to " << previous_;
        }
        if (!path_.empty() && std::getenv("VUN2_KEEP") == nullptr) {
            std::system(("rm -rf '" + path_ + "'").c_str());
        }
    }

    ScratchDirectory(ScratchDirectory const&) = delete;
    ScratchDirectory& operator=(ScratchDirectory const&) = delete;

    std::string const& Path() const { return path_; }

private:
    std::string path_;
    std::string previous_;
};

}  // namespace vun2test
