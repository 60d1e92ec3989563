// A fresh log in a temporary folder, on the manual clock, with the debugger
// output captured, for tests that look at what the engine writes.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

#include "Kernel/Kernel.h"
#include "Kernel/KernelTestHooks.h"
#include "OvLog.h"
#include "OvThread.h"

namespace vun2test {

// One folder per test process; a death test's child, started anew, inherits it.
inline std::string const& TemporaryFolder()
{
    static std::string folder = [] {
        if (char const* inherited = std::getenv("VUN2_CORE_TEST_FOLDER")) {
            return std::string(inherited);
        }
        char pattern[] = "/tmp/vun2-core-XXXXXX";
        char const* made = ::mkdtemp(pattern);
        if (made == nullptr) {
            return std::string("/tmp");
        }
        ::setenv("VUN2_CORE_TEST_FOLDER", made, 1);
        std::atexit([] {
            std::string const folder = std::getenv("VUN2_CORE_TEST_FOLDER");
            ::unlink((folder + "/Log.txt").c_str());
            ::rmdir(folder.c_str());
        });
        return std::string(made);
    }();
    return folder;
}

inline std::string ReadWholeFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool FileExists(std::string const& path) { return std::ifstream(path).good(); }

class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ovkit::LoadWinApiTable();
        platform::TestUseManualClock(true);
        platform::TestSetClock(5000);
        platform::SetDebugOutputSink([this](char const* text) {
            std::lock_guard lock(mutex);
            debugText += text;
        });
        ovkit::SetLogFileOutput(1);
        ovkit::SetLogFolder(TemporaryFolder().c_str());
        ovkit::StartLog();
    }

    void TearDown() override
    {
        platform::SetDebugOutputSink(nullptr);
        platform::TestUseManualClock(false);
        ovkit::SetLogFileOutput(1);
    }

    std::string LogPath() const { return TemporaryFolder() + "/Log.txt"; }
    std::string LogText() const { return ReadWholeFile(LogPath()); }
    std::string DebugText()
    {
        std::lock_guard lock(mutex);
        return debugText;
    }

    std::mutex mutex;
    std::string debugText;
};

}  // namespace vun2test
