// An environment variable set for one scope and put back as it was after it.
#pragma once

#include <stdlib.h>

#include <optional>
#include <string>

namespace vun2test {

class ScopedVariable {
public:
    ScopedVariable(char const* name, std::string const& value) : name_(name)
    {
        if (char const* before = ::getenv(name)) {
            before_ = before;
        }
        ::setenv(name, value.c_str(), 1);
    }

    ~ScopedVariable()
    {
        if (before_) {
            ::setenv(name_.c_str(), before_->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }

    ScopedVariable(ScopedVariable const&) = delete;
    ScopedVariable& operator=(ScopedVariable const&) = delete;

private:
    std::string name_;
    std::optional<std::string> before_;
};

}  // namespace vun2test
