// Drops the right to write into folders that do not allow it (and, when
// asked, to read and list what the modes forbid), for a root running the
// tests, on this thread only; given back at the end.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vun2test {

class WithoutFolderOverride {
public:
    enum class Reading { Kept, Dropped };
    explicit WithoutFolderOverride(Reading reading = Reading::Kept)
    {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        ::syscall(SYS_capget, &header_, saved_);
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
        if (reading == Reading::Dropped) {
            reduced[0].effective &= ~(1u << CAP_DAC_READ_SEARCH);
        }
        ::syscall(SYS_capset, &header_, reduced);
    }
    ~WithoutFolderOverride() { ::syscall(SYS_capset, &header_, saved_); }
    WithoutFolderOverride(WithoutFolderOverride const&) = delete;
    WithoutFolderOverride& operator=(WithoutFolderOverride const&) = delete;

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
};

}  // namespace vun2test
