// The top-level windows made and shown on an X display from a moment on, as
// the X server tells a client that watches its root window: a window shown
// however briefly is counted. Xlib stays out of this header: its macros
// (Status, None, Bool) clash with the tests' names.
#pragma once

#include <memory>
#include <string>

namespace vun2test {

class ShownWindows {
public:
    // Watches `display` from the return on; not Watching() when it cannot connect.
    explicit ShownWindows(std::string const& display);
    ~ShownWindows();
    ShownWindows(ShownWindows const&) = delete;
    ShownWindows& operator=(ShownWindows const&) = delete;

    bool Watching() const;
    // The windows made since the watch began that were shown, by what the
    // server had told when this was called.
    int Count();

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
};

}  // namespace vun2test
