// Catches what the engine log writes while a test runs: the log goes to a fresh
// folder of its own, and the debugger output is collected as text.
#pragma once

#include <mutex>
#include <string>

#include "Kernel/Kernel.h"
#include "OvLog.h"
#include "OvThread.h"
#include "ScratchDirectory.h"

namespace ovtest {

class LogCapture {
public:
    LogCapture()
    {
        ovkit::LoadWinApiTable();
        ovkit::SetLogFileOutput(1);
        ovkit::SetLogFolder(folder_.Path().c_str());
        platform::SetDebugOutputSink([this](char const* text) {
            std::lock_guard lock(mutex_);
            text_ += text;
        });
    }

    ~LogCapture()
    {
        platform::SetDebugOutputSink(nullptr);
        ovkit::SetLogFolder(nullptr);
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
    vun2test::ScratchDirectory folder_{"vun2-log", false};
};

}  // namespace ovtest
