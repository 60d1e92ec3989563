// Catches what the engine log writes while a test runs: the log goes to a fresh
// folder of its own, and the debugger output is collected as text.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "Kernel/Kernel.h"
#include "OvLog.h"
#include "OvThread.h"

namespace ovtest {

class LogCapture {
public:
    LogCapture()
    {
        ovkit::LoadWinApiTable();
        char pattern[] = "/tmp/vun2-log-XXXXXX";
        if (mkdtemp(pattern) != nullptr) {
            folder_ = pattern;
        }
        ovkit::SetLogFileOutput(1);
        ovkit::SetLogFolder(folder_.c_str());
        platform::SetDebugOutputSink([this](char const* text) {
            std::lock_guard lock(mutex_);
            text_ += text;
        });
    }

    ~LogCapture()
    {
        platform::SetDebugOutputSink(nullptr);
        ovkit::SetLogFolder(nullptr);
        if (!folder_.empty()) {
            unlink((folder_ + "/Log.txt").c_str());
            rmdir(folder_.c_str());
        }
    }

    LogCapture(LogCapture const&) = delete;
    LogCapture& operator=(LogCapture const&) = delete;

    std::string Text()
    {
        std::lock_guard lock(mutex_);
        return text_;
    }

    bool Contains(char const* part) { return Text().find(part) != std::string::npos; }

private:
    std::mutex mutex_;
    std::string text_;
    std::string folder_;
};

}  // namespace ovtest
