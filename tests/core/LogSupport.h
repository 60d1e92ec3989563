// A fresh log on the manual clock, with the debugger output captured, for tests
// that look at what the engine writes. The log keeps one folder for the whole
// process, so a death test's child writes where the test reads.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "LogCapture.h"

namespace vun2test {

class LogTest : public ::testing::Test {
protected:
    void SetUp() override { log_.emplace(LogOptions{.manualClock = true, .startLog = true, .processFolder = true}); }
    void TearDown() override { log_.reset(); }

    std::string const& Folder() const { return log_->Folder(); }
    std::string LogPath() const { return log_->LogPath(); }
    std::string LogText() const { return log_->LogText(); }
    std::string DebugText() { return log_->DebugText(); }

private:
    std::optional<LogCapture> log_;
};

}  // namespace vun2test
