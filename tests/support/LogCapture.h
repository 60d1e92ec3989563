// Catches what the engine log writes while a test runs: the log file goes to a
// scratch folder and the debugger output is collected as text. Options put the
// clock in the test's hand, start the log afresh, or keep the log in one folder
// for the whole process, where a death test's child writes too.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "Kernel/Kernel.h"
#include "Kernel/KernelTestHooks.h"
#include "OvLog.h"
#include "OvThread.h"
#include "ScratchDirectory.h"
#include "WholeFile.h"

namespace vun2test {

struct LogOptions {
    bool manualClock = false;  // the clock stands at 5000 ms and moves only when the test says
    bool startLog = false;     // StartLog at once: a fresh Log.txt whose times count from 0
    bool processFolder = false;  // one folder for the process, kept for a death test's child
};

class LogCapture {
public:
    explicit LogCapture(LogOptions options = {}) : options_(options)
    {
        if (!options_.processFolder) {
            own_ = std::make_unique<ScratchDirectory>("vun2-log", false);
        }
        ovkit::LoadWinApiTable();
        if (options_.manualClock) {
            platform::TestUseManualClock(true);
            platform::TestSetClock(5000);
        }
        platform::SetDebugOutputSink([this](char const* text) {
            std::lock_guard lock(mutex_);
            text_ += text;
        });
        ovkit::SetLogFileOutput(1);
        ovkit::SetLogFolder(Folder().c_str());
        if (options_.startLog) {
            ovkit::StartLog();
        }
    }

    ~LogCapture()
    {
        platform::SetDebugOutputSink(nullptr);
        if (options_.manualClock) {
            platform::TestUseManualClock(false);
        }
        ovkit::SetLogFileOutput(1);
        ovkit::SetLogFolder(nullptr);
    }

    LogCapture(LogCapture const&) = delete;
    LogCapture& operator=(LogCapture const&) = delete;

    std::string const& Folder() const
    {
        return own_ ? own_->Path() : ScratchDirectory::ForProcess("vun2-log", "VUN2_TEST_LOG_FOLDER").Path();
    }
    std::string LogPath() const { return Folder() + "/Log.txt"; }
    std::string LogText() const { return ReadWholeFile(LogPath()); }

    // What reached the debugger output.
    std::string DebugText()
    {
        std::lock_guard lock(mutex_);
        return text_;
    }

    bool Contains(char const* part) { return DebugText().find(part) != std::string::npos; }

private:
    LogOptions options_;
    std::unique_ptr<ScratchDirectory> own_;
    std::mutex mutex_;
    std::string text_;
};

}  // namespace vun2test
