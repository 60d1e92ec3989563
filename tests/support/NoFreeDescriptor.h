// The process's open-file limit lowered to its lowest free descriptor, so
// that every open fails (EMFILE) as when a process has used up its limit;
// given back by Restore or at the end.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace vun2test {

class NoFreeDescriptor {
public:
    NoFreeDescriptor()
    {
        int const lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (lowest < 0 || ::getrlimit(RLIMIT_NOFILE, &saved_) != 0) {
            return;
        }
        ::close(lowest);
        rlimit full = saved_;
        full.rlim_cur = static_cast<rlim_t>(lowest);
        lowered_ = ::setrlimit(RLIMIT_NOFILE, &full) == 0;
    }
    ~NoFreeDescriptor() { Restore(); }
    NoFreeDescriptor(NoFreeDescriptor const&) = delete;
    NoFreeDescriptor& operator=(NoFreeDescriptor const&) = delete;

    // Whether the limit was lowered.
    bool Lowered() const { return lowered_; }
    void Restore()
    {
        if (lowered_) {
            ::setrlimit(RLIMIT_NOFILE, &saved_);
            lowered_ = false;
        }
    }

private:
    rlimit saved_{};
    bool lowered_ = false;
};

}  // namespace vun2test
