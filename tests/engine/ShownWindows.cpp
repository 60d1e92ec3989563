/*
 * Counts windows from the root window's events: the constructor selects them, and each count
 * drains the queue, keeping the ids of created windows so that a map of an older window is
 * ignored. The totals live in Connection and carry over between calls.
 */
#include "ShownWindows.h"

#include <set>

#include <X11/Xlib.h>

namespace vun2test {

struct ShownWindows::Connection {
    Display* display = nullptr;
    std::set<Window> made;
    int shown = 0;
};

ShownWindows::ShownWindows(std::string const& display) : connection_(std::make_unique<Connection>())
{
    Display* const d = XOpenDisplay(display.c_str());
    connection_->display = d;
    if (d != nullptr) {
        XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
        // The selection holds once the server has taken it.
        XSync(d, False);
    }
}

ShownWindows::~ShownWindows()
{
    if (connection_->display != nullptr) {
        XCloseDisplay(connection_->display);
    }
}

bool ShownWindows::Watching() const { return connection_->display != nullptr; }

int ShownWindows::Count()
{
    Display* const d = connection_->display;
    if (d == nullptr) {
        return 0;
    }
    // The round trip brings in the events the server has already sent, so the loop sees them and
    // never has to wait.
    XSync(d, False);
    while (XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
        if (event.type == CreateNotify) {
            connection_->made.insert(event.xcreatewindow.window);
        } else if (event.type == MapNotify && connection_->made.count(event.xmap.window) != 0) {
            ++connection_->shown;
        }
    }
    return connection_->shown;
}

}  // namespace vun2test
