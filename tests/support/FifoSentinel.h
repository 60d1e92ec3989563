// A FIFO in place of a file, watched so that nothing can hang on it: a
// thread keeps trying to open the other end without waiting. Whenever a
// reader has opened it (and would wait for ever for a writer), the sentinel's
// open succeeds: it counts the reader and closes again, so the reader sees the
// end of an empty file and goes on. A writer waiting for a reader is let go
// the same way. A test asks Readers() == 0: nobody opened the FIFO to read
// (a file put in its place is not counted: StillThere() says so).
// The count does not depend on timing: an open that waits is always found.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "SupportFailure.h"

namespace vun2test {

class FifoSentinel {
public:
    explicit FifoSentinel(std::string path) : path_(std::move(path))
    {
        if (::mkfifo(path_.c_str(), 0666) != 0) {
            SupportFailure("cannot make the FIFO " + path_);
            return;
        }
        watcher_ = std::thread([this] { Watch(); });
    }

    ~FifoSentinel()
    {
        stop_ = true;
        if (watcher_.joinable()) {
            watcher_.join();
        }
    }

    FifoSentinel(FifoSentinel const&) = delete;
    FifoSentinel& operator=(FifoSentinel const&) = delete;

    // How many times a reader was found holding it open.
    int Readers() const { return readers_; }
    // Whether the path still names a FIFO.
    bool StillThere() const
    {
        struct stat info{};
        return ::lstat(path_.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
    }

private:
    void Watch()
    {
        while (!stop_) {
            // Succeeds only while somebody has it open for reading.
            int const writer = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) {
                struct stat info {};
                if (::fstat(writer, &info) == 0 && S_ISFIFO(info.st_mode)) {
                    ++readers_;
                }
                ::close(writer);
            }
            // A writer's open returns once a reader came, however briefly.
            int const reader = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (reader >= 0) {
                ::close(reader);
            }
            ::usleep(5000);
        }
    }

    std::string path_;
    std::atomic<bool> stop_{false};
    std::atomic<int> readers_{0};
    std::thread watcher_;
};

}  // namespace vun2test
