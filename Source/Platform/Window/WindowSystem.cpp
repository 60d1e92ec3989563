// The display side of the window stand-in: SDL start, frame metrics, display
// modes, device contexts, cursor, icons and system parameters (message boxes,
// the clipboard and the libraries reached by name: WindowServices.cpp).
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Kernel/Kernel.h"
#include "Modules/Modules.h"
#include "StandIns.h"
#include "Window/WindowInternal.h"
#include "Window/WindowTestHooks.h"

namespace platform {

namespace {

// Answers the Win32 display calls from the shared state in System() and carries their effects over
// to SDL. EnsureVideo starts SDL once and records the starting thread; cursor and screen saver
// changes reach SDL only on that thread and are otherwise just stored. A display mode change is
// recorded, never applied to the monitor: windows are fitted to it by SyncSdlWindow and told by
// SendToAll. Window classes are made visible to other processes by locked marker files, one for
// each class and desktop, held either by a class record or by a claim.
constexpr int kBorder = 1;
// These pixel sizes serve both AdjustWindowRectEx and GetSystemMetrics, so a frame worked out from
// the metrics agrees with the adjusted rectangle.
constexpr int kFixedFrame = 3;
constexpr int kSizeFrame = 4;
constexpr int kEdge = 2;
constexpr int kCaption = 22;
constexpr int kSmallCaption = 16;
constexpr int kMenu = 20;

struct StockCursor {
    // The number that LoadCursorA receives in place of a name.
    int id;
    SDL_SystemCursor sdl;
};
constexpr StockCursor kStockCursors[] = {
    {32512, SDL_SYSTEM_CURSOR_ARROW}, {32513, SDL_SYSTEM_CURSOR_IBEAM}, {32514, SDL_SYSTEM_CURSOR_WAIT},
    {32515, SDL_SYSTEM_CURSOR_CROSSHAIR}, {32649, SDL_SYSTEM_CURSOR_HAND},
};

// Handles are addresses of the map's entries. A std::map does not move its entries when others are
// added, so a handle given out stays good; a vector would break that.
std::map<int, HCURSOR__>& StockCursors()
{
    static auto* cursors = new std::map<int, HCURSOR__>;
    return *cursors;
}

HCURSOR ArrowCursor()
{
    auto& cursor = StockCursors()[32512];
    // The lookup creates the entry with no useful id the first time, so the id is set here before
    // the handle goes out.
    cursor.id = 32512;
    return &cursor;
}

// As with cursors, a handle is the address of an entry, so entries must not be erased while a
// window class may still refer to one.
std::map<int, HICON__>& IconResources()
{
    static auto* icons = new std::map<int, HICON__>;
    return *icons;
}

// It has no pixels, so SurfaceOfIcon gives null for it and ApplyWindowIcon leaves the SDL window's
// icon as it is.
HICON__& ApplicationIcon()
{
    static auto* icon = new HICON__;
    return *icon;
}

// Tells live handles from stale ones by address alone, so a released DC is refused without being
// read. Guarded by the system mutex.
std::set<HDC>& LiveDCs()
{
    static auto* dcs = new std::set<HDC>;
    return *dcs;
}

int DesktopWidth()
{
    auto& system = System();
    // An override above zero wins, then the first display's size, then a fixed 1024, which with
    // DesktopHeight's 768 gives a usable desktop even when video cannot start.
    if (system.desktopWidthOverride > 0) {
        return system.desktopWidthOverride;
    }
    SDL_DisplayMode mode{};
    if (EnsureVideo() && SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0) {
        return mode.w;
    }
    return 1024;
}

int DesktopHeight()
{
    auto& system = System();
    if (system.desktopHeightOverride > 0) {
        return system.desktopHeightOverride;
    }
    SDL_DisplayMode mode{};
    if (EnsureVideo() && SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.h > 0) {
        return mode.h;
    }
    return 768;
}

std::vector<DisplayMode> ModeList()
{
    static constexpr int kSizes[][2] = {{640, 480},   {800, 600},   {1024, 768}, {1280, 720}, {1280, 960},
                                        {1280, 1024}, {1366, 768},  {1600, 900}, {1920, 1080}};
    int dw = DesktopWidth();
    int dh = DesktopHeight();
    std::vector<std::pair<int, int>> sizes;
    for (auto const& size : kSizes) {
        // Sizes that do not fit the desktop are left out: 1366x768 keeps 640x480, 800x600,
        // 1024x768, 1280x720 and itself, which makes ten modes with both depths.
        if (size[0] <= dw && size[1] <= dh) {
            sizes.emplace_back(size[0], size[1]);
        }
    }
    // The desktop's own size is always offered, so going back to it by an explicit mode is
    // accepted.
    if (std::find(sizes.begin(), sizes.end(), std::make_pair(dw, dh)) == sizes.end()) {
        sizes.emplace_back(dw, dh);
    }
    // Ordered by width, then height, with 16 bits before 32. EnumDisplaySettingsA uses the
    // position as the mode number, so the order must be the same on each call.
    std::sort(sizes.begin(), sizes.end());
    std::vector<DisplayMode> modes;
    for (auto const& [w, h] : sizes) {
        modes.push_back({w, h, 16, 60});
        modes.push_back({w, h, 32, 60});
    }
    return modes;
}

void FillDevMode(DEVMODEA* mode, DisplayMode const& m)
{
    std::memset(mode, 0, sizeof(*mode));
    // Twelve characters without their terminator; the zero after them comes from the memset above.
    std::memcpy(mode->dmDeviceName, "\\\\.\\DISPLAY1", 12);
    mode->dmSize = sizeof(DEVMODEA);
    mode->dmSpecVersion = 0x0401;
    mode->dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
    mode->dmBitsPerPel = static_cast<DWORD>(m.bits);
    mode->dmPelsWidth = static_cast<DWORD>(m.width);
    mode->dmPelsHeight = static_cast<DWORD>(m.height);
    mode->dmDisplayFrequency = static_cast<DWORD>(m.frequency);
}

DisplayMode CurrentMode()
{
    auto& system = System();
    // Until a mode is set, the desktop's size is asked for each time, so a changed override or
    // display shows at once.
    if (system.modeChanged) {
        return system.currentMode;
    }
    return {DesktopWidth(), DesktopHeight(), 32, 60};
}

// The folder of this user's markers: the runtime folder, else a folder of
// the user's own in /tmp (none when someone else has taken that name).
std::string MarkerFolder()
{
    uid_t const user = ::getuid();
    struct stat info {};
    char const* runtime = std::getenv("XDG_RUNTIME_DIR");
    // The variable is believed only when it names an absolute path to a directory of this user;
    // otherwise the folder in /tmp is tried.
    if (runtime != nullptr && runtime[0] == '/' && ::stat(runtime, &info) == 0 && S_ISDIR(info.st_mode) &&
        info.st_uid == user) {
        return runtime;
    }
    std::string folder = "/tmp/vun2-" + std::to_string(user);
    ::mkdir(folder.c_str(), 0700);
    // The result of mkdir is not needed, since the folder often exists already; what counts is
    // what is there now. lstat does not follow a symbolic link, so a link under that name is
    // refused, as is a folder with any access for group or others.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != user ||
        (info.st_mode & 077) != 0) {
        return {};
    }
    return folder;
}

// The desktop the windows open on: the video driver and its display. Each X
// display and each Wayland compositor is one; the offscreen driver is its own.
std::string DesktopName()
{
    char const* driver = SDL_GetCurrentVideoDriver();
    // No driver is current before video starts. The name is then empty, and MarkerPath gives no
    // path.
    std::string name = driver != nullptr ? driver : "";
    if (name == "x11") {
        char const* variable = std::getenv("DISPLAY");
        std::string display = variable != nullptr ? variable : "";
        // ":1", ":1.0" and "unix:1" name the same display.
        std::size_t const colon = display.rfind(':');
        if (colon != std::string::npos) {
            // The screen number after the dot is cut off, as screens of one display share a
            // desktop. "unix:1.0" splits into "unix" and ":1", loses "unix" and ends as "x11:1". A
            // host name before the colon is kept.
            std::size_t const dot = display.find('.', colon);
            std::string const number = display.substr(colon, dot == std::string::npos ? dot : dot - colon);
            display.resize(colon);
            if (display == "unix") {
                display.clear();
            }
            display.append(number);
        }
        name += display;
    } else if (name == "wayland") {
        char const* variable = std::getenv("WAYLAND_DISPLAY");
        name += ":";
        // An unset variable means the default socket name, so both spellings lead to the same
        // marker.
        name += variable != nullptr && variable[0] != '\0' ? variable : "wayland-0";
    }
    return name;
}

// A file name part: letters, digits, "-" and "_" as they are, other bytes as %XX.
std::string FileNamePart(std::string const& text)
{
    static char const kHex[] = "0123456789ABCDEF";
    std::string part;
    for (unsigned char c : text) {
        // Slashes are escaped, so a class name cannot lead out of the marker folder. "x11:1"
        // becomes "x11%3A1".
        if (std::isalnum(c) != 0 || c == '-' || c == '_') {
            part += static_cast<char>(c);
        } else {
            part += '%';
            part += kHex[c >> 4];
            part += kHex[c & 15];
        }
    }
    return part;
}

// The marker file of a class on the current desktop; empty when there is no
// desktop or no folder for markers.
std::string MarkerPath(std::string const& folded)
{
    std::string const desktop = DesktopName();
    // The desktop is asked first, so that no folder is created when there is no desktop to mark.
    std::string const folder = desktop.empty() ? std::string() : MarkerFolder();
    if (folder.empty()) {
        return {};
    }
    // "@" inside either part is written as %40, so the one between them parts class from desktop
    // without doubt.
    std::string name = "vun2-class-" + FileNamePart(folded) + "@" + FileNamePart(desktop);
    // Long class names: a cut name and a hash of the whole keep it within a file name.
    constexpr std::size_t kLongest = 200;
    if (name.size() > kLongest) {
        // 64-bit FNV-1a over the whole name. Every process must compute the same value, so
        // std::hash, which may differ between builds, would not do.
        std::uint64_t hash = 0xCBF29CE484222325u;
        for (unsigned char c : name) {
            hash = (hash ^ c) * 0x100000001B3u;
        }
        char tail[18];
        std::snprintf(tail, sizeof tail, "~%016llx", static_cast<unsigned long long>(hash));
        // 183 characters of the name and the 17 of the tail ("~" and 16 hex digits) make 200
        // again; ".lock" brings it to 205.
        name = name.substr(0, kLongest - 17) + tail;
    }
    return folder + "/" + name + ".lock";
}

// Takes the marker: the locked descriptor, or -1 when another process holds
// it (`held` then true) or no marker can be made. The lock belongs to the
// open file, so it goes when the last descriptor closes, also when the
// process is killed.
int LockMarker(std::string const& path, bool* held = nullptr)
{
    // The zeroed start and length cover the whole file whatever its size, and open file locks
    // require the zeroed process id.
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (held != nullptr) {
        *held = false;
    }
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Close-on-exec keeps a started program from inheriting the descriptor, which would hold
        // the lock after this process has ended.
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            return -1;
        }
        // Fails at once instead of waiting. A lock on the open file survives when MarkerLocked
        // closes its own descriptor of the same file; a classic process lock would be dropped by
        // that. It also conflicts with a second open in this same process, so callers must first
        // check whether the marker is already theirs.
        if (::fcntl(fd, F_OFD_SETLK, &whole) != 0) {
            // Saved first, because close may change errno.
            int const error = errno;
            ::close(fd);
            if (held != nullptr) {
                *held = error == EAGAIN || error == EACCES;
            }
            return -1;
        }
        // The holder before us removes the file as it lets go: the lock must
        // be on the file that the path still names.
        struct stat held {};
        struct stat named {};
        // Device and inode must match. Otherwise this lock could sit on a deleted file while
        // another process creates a new one under the name and locks that, and both would think
        // they hold the class.
        if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            return fd;
        }
        ::close(fd);
    }
    // Taken and let go under our hands each time: others are taking it.
    if (held != nullptr) {
        *held = true;
    }
    return -1;
}

// Whether a process holds the marker; looks without taking it.
bool MarkerLocked(std::string const& path)
{
    // Opened without O_CREAT, so looking leaves no file behind. A file that is missing or cannot
    // be opened counts as not held.
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    // The query overwrites `probe`: with the lock that stands in the way, or with F_UNLCK when the
    // write lock could be had.
    bool const locked = ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    ::close(fd);
    return locked;
}

// Starts SDL video on a real desktop: the X display that DISPLAY names or the
// Wayland compositor that WAYLAND_DISPLAY names, in SDL's order. SDL's
// offscreen and dummy drivers are for tests, which choose them (or any other
// driver) in SDL_VIDEODRIVER. On failure, says why.
bool OpenDesktop(std::string& failure)
{
    failure.clear();
    char const* chosen = std::getenv("SDL_VIDEODRIVER");
    // A driver chosen by hand is tried alone; its failure is final and does not fall back to
    // another desktop.
    if (chosen != nullptr && chosen[0] != '\0') {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            return true;
        }
        failure = std::string("the video driver \"") + chosen + "\" of SDL_VIDEODRIVER did not start (" +
                  SDL_GetError() + ")";
        return false;
    }
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        char const* driver = SDL_GetVideoDriver(i);
        char const* variable = std::strcmp(driver, "x11") == 0       ? "DISPLAY"
                               : std::strcmp(driver, "wayland") == 0 ? "WAYLAND_DISPLAY"
                                                                     : nullptr;
        // Drivers other than x11 and wayland have no variable here and are skipped, so a start
        // without a desktop fails rather than ending in an offscreen driver unnoticed.
        char const* display = variable != nullptr ? std::getenv(variable) : nullptr;
        if (display == nullptr || display[0] == '\0') {
            continue;
        }
        // The hint limits SDL to the driver being tried. It is reset whatever the outcome, so that
        // it does not stick for a later start.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver, SDL_HINT_OVERRIDE);
        bool const opened = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
        if (opened) {
            return true;
        }
        failure += failure.empty() ? "" : "; ";
        failure += std::string(variable) + "=" + display + " cannot be opened (" + SDL_GetError() + ")";
    }
    // Still empty means that nothing was tried at all; failed attempts have each left their
    // reason, joined by "; ".
    if (failure.empty()) {
        failure = "neither DISPLAY nor WAYLAND_DISPLAY is set; the game needs an X or Wayland desktop";
    }
    return false;
}

SDL_Surface* SurfaceOfIcon(HICON icon)
{
    if (icon == nullptr || icon->pixels.empty()) {
        return nullptr;
    }
    // The surface borrows the icon's pixels, at 4 bytes each, and does not copy them. It must be
    // freed before the icon is registered anew, and the caller frees it.
    return SDL_CreateRGBSurfaceWithFormatFrom(icon->pixels.data(), icon->width, icon->height, 32, icon->width * 4,
                                              SDL_PIXELFORMAT_ARGB8888);
}

}  // namespace

// ---------------------------------------------------------------- shared helpers

bool HeadlessDriver()
{
    char const* driver = SDL_GetCurrentVideoDriver();
    // No driver yet counts as not headless, so callers start video first when the answer matters.
    return driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

bool EnsureVideo()
{
    auto& system = System();
    std::lock_guard lock(system.mutex);
    // Success and failure are both remembered: a failed start is not tried again, and its reason
    // stays for GetVideoFailure.
    if (system.videoReady) {
        return true;
    }
    if (system.videoFailed) {
        return false;
    }
    // The hints come before the start because SDL reads some of them only then. This one leaves
    // SIGINT and SIGTERM alone, which SDL would otherwise turn into quit events.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A full-screen window stays up when it loses the focus; the next hint lets the click that
    // activates a window also reach it as a click.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, system.screenSaverEnabled ? "1" : "0");
    // Pictures reach a window through its own framebuffer: an accelerated one
    // would draw with OpenGL in whatever context is current, Direct3D's included.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Compositions longer than an event's 32 bytes come whole.
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    if (!OpenDesktop(system.videoFailure)) {
        system.videoFailed = true;
        return false;
    }
    system.videoReady = true;
    // The thread that gets here first becomes the video thread for good; cursor changes from other
    // threads are only stored.
    system.videoThread = GetCurrentThreadId();
    HoldMessageBoxDescriptor();
    system.injectEvent = SDL_RegisterEvents(1);
    // Typed characters and the input method's composition come from text
    // input, on while some window has the input method enabled (it starts so).
    // Drops are offered only while a window takes them (DragAcceptFiles).
    SDL_StartTextInput();
    SDL_EventState(SDL_DROPFILE, SDL_DISABLE);
    SDL_EventState(SDL_DROPTEXT, SDL_DISABLE);
    if (system.screenSaverEnabled) {
        SDL_EnableScreenSaver();
    } else {
        SDL_DisableScreenSaver();
    }
    // A cursor that was set before video started is kept.
    if (system.cursor == nullptr) {
        system.cursor = ArrowCursor();
    }
    return true;
}

std::string GetVideoFailure()
{
    auto& system = System();
    std::lock_guard lock(system.mutex);
    return system.videoFailed ? system.videoFailure : std::string();
}

std::string FoldClassName(char const* name)
{
    std::string folded(name);
    for (std::size_t i = 0; i < folded.size(); ++i) {
        auto const c = static_cast<unsigned char>(folded[i]);
        // Only ASCII letters are folded, and both bytes of a double-byte character are stepped
        // over. The bytes 83 41 42 become 83 41 62: the 41 belongs to a katakana letter, the 42 is
        // a real "B".
        if (IsDBCSLeadByte(c) != 0 && i + 1 < folded.size()) {
            ++i;  // the trail byte may look like a letter
        } else if (c >= 'A' && c <= 'Z') {
            folded[i] = static_cast<char>(c - 'A' + 'a');
        }
    }
    return folded;
}

void HoldClassMarker(ClassRecord* cls)
{
    if (System().claims.count(cls->folded) != 0) {
        return;  // the claim stands for the windows too
    }
    cls->markerPath = MarkerPath(cls->folded);
    // -1 means no marker, because none can be made or because another process has it. The window
    // is not refused for that, and ReleaseClassMarker then does nothing.
    cls->marker = cls->markerPath.empty() ? -1 : LockMarker(cls->markerPath);
}

void ReleaseClassMarker(ClassRecord* cls)
{
    if (cls->marker >= 0) {
        // Removed while still locked: a later holder never locks a file that is gone.
        ::unlink(cls->markerPath.c_str());
        ::close(cls->marker);
        cls->marker = -1;
    }
}

bool ClassMarkerHeldElsewhere(std::string const& folded)
{
    auto& system = System();
    {
        std::lock_guard lock(system.mutex);
        auto it = system.classes.find(folded);
        // Must come before the look at the file: our own lock, seen through a fresh descriptor,
        // would look like somebody else's.
        if ((it != system.classes.end() && it->second->marker >= 0) || system.claims.count(folded) != 0) {
            return false;  // the marker is ours
        }
    }
    if (!EnsureVideo()) {
        return false;  // no desktop: no window of anybody's
    }
    std::string const path = MarkerPath(folded);
    return !path.empty() && MarkerLocked(path);
}

BOOL ClaimWindowClass(char const* className)
{
    if (className == nullptr || className[0] == '\0') {
        // An empty name is refused as well as a null one, since the marker could not tell what it
        // stands for.
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string const folded = FoldClassName(className);
    auto& system = System();
    std::lock_guard lock(system.mutex);
    // Claiming twice succeeds but is not counted, so one release ends the claim.
    if (system.claims.count(folded) != 0) {
        return 1;
    }
    // A window of ours holds the marker already: the claim takes it over.
    auto cls = system.classes.find(folded);
    if (cls != system.classes.end() && cls->second->marker >= 0) {
        system.claims[folded] = {cls->second->marker, cls->second->markerPath};
        // The descriptor changes hands. With -1 left behind, closing the last window cannot remove
        // the marker that the claim now holds.
        cls->second->marker = -1;
        return 1;
    }
    // Without a desktop, or a folder to mark it in, nobody's window can be
    // seen either: nothing to hold.
    std::string const path = EnsureVideo() ? MarkerPath(folded) : std::string();
    if (path.empty()) {
        return 1;
    }
    bool held = false;
    int const marker = LockMarker(path, &held);
    if (marker >= 0) {
        system.claims[folded] = {marker, path};
        return 1;
    }
    // Only a marker held by another process refuses the claim. When no marker could be made for
    // some other reason the call succeeds without recording one.
    if (held) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return 0;
    }
    return 1;
}

void ReleaseWindowClassClaim(char const* className)
{
    if (className == nullptr) {
        return;
    }
    std::string const folded = FoldClassName(className);
    auto& system = System();
    std::lock_guard lock(system.mutex);
    auto claim = system.claims.find(folded);
    if (claim == system.claims.end()) {
        return;
    }
    auto cls = system.classes.find(folded);
    // The reverse of the handover in ClaimWindowClass: with windows still open, lock and path go
    // back to the class without a moment in which another process could take them.
    if (cls != system.classes.end() && cls->second->windowCount > 0) {
        // Its windows hold it on.
        cls->second->marker = claim->second.marker;
        cls->second->markerPath = claim->second.path;
    } else {
        // Removed while still locked, as a window's marker is.
        ::unlink(claim->second.path.c_str());
        ::close(claim->second.marker);
    }
    system.claims.erase(claim);
}

// The size of the recorded mode, not of the real desktop: after a change to 640x480 this is 640
// whatever the monitor shows.
int ScreenWidth() { return CurrentMode().width; }
int ScreenHeight() { return CurrentMode().height; }

int DesktopBits()
{
    auto& system = System();
    if (system.desktopBitsOverride > 0) {
        return system.desktopBitsOverride;
    }
    return CurrentMode().bits;
}

bool IsFullScreenWindow(HWND w)
{
    // Needs a popup with no caption, border or thick frame that is not a child.
    if ((w->style & (WS_CAPTION | WS_THICKFRAME | WS_BORDER | WS_CHILD)) != 0 || (w->style & WS_POPUP) == 0) {
        return false;
    }
    RECT client = ClientRectOnScreen(w);
    // Covering the screen is enough, an exact fit is not needed. As the size is that of the
    // current mode, a mode change can turn a window full-screen or back without the window
    // changing.
    return client.left <= 0 && client.top <= 0 && client.right >= ScreenWidth() && client.bottom >= ScreenHeight();
}

void SyncSdlWindow(HWND w)
{
    if (w->sdl == nullptr) {
        return;
    }
    // Each wanted state is compared with the one last passed to SDL, kept in the Applied fields,
    // and only differences are sent. Code that changes the SDL window by another way must keep
    // those fields true.
    int shown = (w->style & WS_VISIBLE) != 0 ? 1 : 0;
    int full = IsFullScreenWindow(w) ? 1 : 0;
    int border = (w->style & (WS_CAPTION | WS_THICKFRAME)) != 0 ? 1 : 0;
    int top = (w->exStyle & WS_EX_TOPMOST) != 0 ? 1 : 0;
    RECT client = ClientRectOnScreen(w);
    // Full screen is left before anything else, because size and position do not take effect on a
    // window that is still full-screen.
    if (full != w->fullApplied && full == 0) {
        SDL_SetWindowFullscreen(w->sdl, 0);
        w->fullApplied = 0;
        // The record now has width and height 0 (-1 minus -1), so a window with a client area gets
        // its size sent again below.
        w->clientApplied = {-1, -1, -1, -1};
    }
    if (border != w->borderApplied) {
        SDL_SetWindowBordered(w->sdl, border != 0 ? SDL_TRUE : SDL_FALSE);
        w->borderApplied = border;
    }
    if (top != w->topApplied) {
        SDL_SetWindowAlwaysOnTop(w->sdl, top != 0 ? SDL_TRUE : SDL_FALSE);
        w->topApplied = top;
    }
    if (full == 0) {
        RECT const& applied = w->clientApplied;
        // SDL needs at least one pixel each way, while a client area may be empty.
        int width = std::max(1, static_cast<int>(client.right - client.left));
        int height = std::max(1, static_cast<int>(client.bottom - client.top));
        if (applied.right - applied.left != client.right - client.left ||
            applied.bottom - applied.top != client.bottom - client.top) {
            SDL_SetWindowSize(w->sdl, width, height);
        }
        if (applied.left != client.left || applied.top != client.top) {
            SDL_SetWindowPosition(w->sdl, client.left, client.top);
        }
        w->clientApplied = client;
    }
    if (shown != w->shownApplied) {
        if (shown != 0) {
            SDL_ShowWindow(w->sdl);
        } else {
            SDL_HideWindow(w->sdl);
        }
        w->shownApplied = shown;
    }
    // Full screen is entered last, after the frame is settled and the window shown. Size and
    // position are not sent for it; SDL fits it to the desktop.
    if (full != w->fullApplied && full != 0) {
        SDL_SetWindowFullscreen(w->sdl, SDL_WINDOW_FULLSCREEN_DESKTOP);
        w->fullApplied = 1;
    }
}

void SyncAllWindows()
{
    std::vector<HWND> own;
    {
        auto& system = System();
        std::lock_guard lock(system.mutex);
        for (HWND w : system.windows) {
            // SDL windows are touched only from the thread that owns them, so windows of other
            // threads are left out.
            if (w->thread == GetCurrentThreadId()) {
                own.push_back(w);
            }
        }
    }
    for (HWND w : own) {
        // The list is a copy made under the lock, so each window is checked again before use, in
        // case it is gone by now.
        if (Resolve(w) != nullptr) {
            SyncSdlWindow(w);
        }
    }
}

void SendToAll(UINT message, WPARAM wParam, LPARAM lParam)
{
    std::vector<HWND> all;
    {
        auto& system = System();
        std::lock_guard lock(system.mutex);
        // Works on a copy because a handler may create or destroy windows, which would change the
        // list during the walk.
        all = system.windows;
    }
    for (HWND w : all) {
        if (Resolve(w) == nullptr) {
            continue;
        }
        // Windows of this thread get the message before the call returns. Those of other threads
        // get it through their queue, so this thread does not wait for them.
        if (w->thread == GetCurrentThreadId()) {
            SendMessageA(w, message, wParam, lParam);
        } else {
            PostMessageA(w, message, wParam, lParam);
        }
    }
}

void ApplyCursorVisibility()
{
    auto& system = System();
    // From another thread, or before video starts, the request stays in the shared state and takes
    // effect the next time this runs on the video thread.
    if (!system.videoReady || system.videoThread != GetCurrentThreadId()) {
        return;
    }
    // The count and the cursor both have a say: a null cursor hides the pointer even with the
    // count at zero or above.
    bool visible = system.cursorCount >= 0 && system.cursor != nullptr;
    if (visible) {
        static std::map<int, SDL_Cursor*> made;
        int id = system.cursor->id;
        for (auto const& stock : kStockCursors) {
            if (stock.id == id) {
                // Each SDL cursor is made at its first use and kept for the rest of the run. If
                // making it fails, the next call tries again and the old shape stays.
                auto& cursor = made[id];
                if (cursor == nullptr) {
                    cursor = SDL_CreateSystemCursor(stock.sdl);
                }
                if (cursor != nullptr) {
                    SDL_SetCursor(cursor);
                }
            }
        }
    }
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void ApplyWindowIcon(HWND w)
{
    if (w->sdl == nullptr) {
        return;
    }
    SDL_Surface* surface = SurfaceOfIcon(w->cls->wc.hIcon);
    if (surface != nullptr) {
        SDL_SetWindowIcon(w->sdl, surface);
        // SDL keeps its own copy of the icon, so the surface can go at once.
        SDL_FreeSurface(surface);
    }
}

void ResetSystemSide()
{
    auto& system = System();
    std::lock_guard lock(system.mutex);
    // Goes back to the starting values but leaves video running, and does not touch windows,
    // classes or claims.
    system.desktopWidthOverride = 0;
    system.desktopHeightOverride = 0;
    system.desktopBitsOverride = 0;
    system.modeChanged = false;
    system.cursorCount = 0;
    system.cursor = ArrowCursor();
    // The pointer where a fresh process has it: the engine reads it every frame.
    system.cursorPos = {};
    system.clipping = false;
    system.clip = {};
    system.screenSaverEnabled = true;
    system.foregroundLockTimeout = 200000;
    system.compositionEnabled = true;
    system.scriptedAnswers.clear();
    system.messageBoxLog.clear();
    // Comes after the fields are reset, since ApplyCursorVisibility reads the cursor and the count
    // set above.
    if (system.videoReady && system.videoThread == GetCurrentThreadId()) {
        SDL_EnableScreenSaver();
        ApplyCursorVisibility();
    }
}

// ---------------------------------------------------------------- metrics

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle)
{
    if (rect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int frame = 0;
    // The widest frame wins. WS_CAPTION contains WS_DLGFRAME, so a captioned window without a
    // sizing frame gets the fixed 3 pixels.
    if ((style & WS_THICKFRAME) != 0) {
        frame = kSizeFrame;
    } else if ((style & WS_DLGFRAME) != 0 || (exStyle & WS_EX_DLGMODALFRAME) != 0) {
        frame = kFixedFrame;
    } else if ((style & WS_BORDER) != 0) {
        frame = kBorder;
    }
    if ((exStyle & WS_EX_CLIENTEDGE) != 0) {
        frame += kEdge;
    }
    if ((exStyle & WS_EX_STATICEDGE) != 0) {
        frame += kBorder;
    }
    int top = frame;
    // WS_CAPTION is two bits, so both are asked for; WS_BORDER alone must not add a caption. A
    // captioned window with a menu has 3 + 22 + 20 = 45 on top, so 0, 0, 640, 480 becomes -3, -45,
    // 643, 483.
    if ((style & WS_CAPTION) == WS_CAPTION) {
        top += (exStyle & WS_EX_TOOLWINDOW) != 0 ? kSmallCaption : kCaption;
    }
    if (menu != 0) {
        top += kMenu;
    }
    rect->left -= frame;
    rect->right += frame;
    rect->top -= top;
    rect->bottom += frame;
    return 1;
}

int GetSystemMetrics(int index)
{
    switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN: return ScreenWidth();
    case SM_CYSCREEN: return ScreenHeight();
    // The height below a caption: 768 gives 746. The width has nothing taken off.
    case SM_CYFULLSCREEN: return ScreenHeight() - kCaption;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return 17;
    case SM_CYCAPTION: return kCaption;
    case SM_CXBORDER:
    case SM_CYBORDER: return kBorder;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return kFixedFrame;
    case SM_CXFRAME:
    case SM_CYFRAME: return kSizeFrame;
    case SM_CXEDGE:
    case SM_CYEDGE: return kEdge;
    case SM_CYSMCAPTION: return kSmallCaption;
    case SM_CYMENU: return kMenu;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXSIZE:
    case SM_CYSIZE: return kCaption - 2;
    case SM_CXMIN: return 112;
    case SM_CYMIN: return 27;
    case SM_CMONITORS: return 1;
    // An index not listed gives 0 without an error, which callers cannot tell from a true zero.
    default: return 0;
    }
}

BOOL SystemParametersInfoA(UINT action, UINT uiParam, void* param, UINT)
{
    auto& system = System();
    switch (action) {
    case SPI_SETSCREENSAVEACTIVE:
        // Stored even before video starts; EnsureVideo passes the stored value to SDL then.
        system.screenSaverEnabled = uiParam != 0;
        if (system.videoReady && system.videoThread == GetCurrentThreadId()) {
            if (system.screenSaverEnabled) {
                SDL_EnableScreenSaver();
            } else {
                SDL_DisableScreenSaver();
            }
        }
        return 1;
    case SPI_GETSCREENSAVEACTIVE:
        if (param == nullptr) {
            break;
        }
        *static_cast<BOOL*>(param) = system.screenSaverEnabled ? 1 : 0;
        return 1;
    case SPI_GETFOREGROUNDLOCKTIMEOUT:
        if (param == nullptr) {
            break;
        }
        *static_cast<DWORD*>(param) = system.foregroundLockTimeout;
        return 1;
    case SPI_SETFOREGROUNDLOCKTIMEOUT:
        // The value travels in the pointer itself, which is therefore not read through.
        system.foregroundLockTimeout = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(param));
        return 1;
    case SPI_GETWORKAREA:
        if (param == nullptr) {
            break;
        }
        *static_cast<RECT*>(param) = {0, 0, ScreenWidth(), ScreenHeight()};
        return 1;
    default: break;
    }
    // Reached by unknown actions and by the queries that were given a null pointer.
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

// ---------------------------------------------------------------- cursor

HCURSOR LoadCursorA(HINSTANCE instance, char const* name)
{
    // Only the system's own cursors can be loaded, by number and without a module. Loading one
    // twice gives the same handle.
    if (instance == nullptr && IS_INTRESOURCE(name)) {
        int id = static_cast<int>(reinterpret_cast<UINT_PTR>(name));
        for (auto const& stock : kStockCursors) {
            if (stock.id == id) {
                auto& cursor = StockCursors()[id];
                cursor.id = id;
                return &cursor;
            }
        }
    }
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor)
{
    auto& system = System();
    HCURSOR old = system.cursor;
    system.cursor = cursor;
    // SDL is bothered only on a real change, as callers may set the same cursor again and again.
    if (old != cursor) {
        ApplyCursorVisibility();
    }
    return old;
}

HCURSOR GetCursor() { return System().cursor; }

int ShowCursor(BOOL show)
{
    auto& system = System();
    int count = system.cursorCount += show != 0 ? 1 : -1;
    // The pointer changes only between 0 and -1. From 0, two hides give -1 and -2, and it takes
    // two shows to bring it back.
    if (count == 0 || count == -1) {
        ApplyCursorVisibility();
    }
    return count;
}

BOOL GetCursorPos(POINT* point)
{
    if (point == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    *point = System().cursorPos;
    return 1;
}

BOOL SetCursorPos(int x, int y)
{
    auto& system = System();
    if (system.clipping) {
        // The right and bottom edges lie outside the clip: with 0 to 640, x 700 becomes 639. The
        // inner max keeps the upper bound from falling below the lower one, which std::clamp does
        // not allow, when the clip is empty.
        x = std::clamp(x, static_cast<int>(system.clip.left), std::max<int>(system.clip.left, system.clip.right - 1));
        y = std::clamp(y, static_cast<int>(system.clip.top), std::max<int>(system.clip.top, system.clip.bottom - 1));
    }
    system.cursorPos = {x, y};
    if (system.videoReady && system.videoThread == GetCurrentThreadId() && !HeadlessDriver()) {
        SDL_WarpMouseGlobal(x, y);
    }
    return 1;
}

BOOL ClipCursor(RECT const* rect)
{
    auto& system = System();
    if (rect == nullptr) {
        system.clipping = false;
        return 1;
    }
    system.clipping = true;
    system.clip = *rect;
    POINT p = system.cursorPos;
    // Setting the position again pulls a pointer that is outside into the new clip, so the clip
    // has to be stored first.
    SetCursorPos(p.x, p.y);
    return 1;
}

BOOL GetClipCursor(RECT* rect)
{
    if (rect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto& system = System();
    *rect = system.clipping ? system.clip : RECT{0, 0, ScreenWidth(), ScreenHeight()};
    return 1;
}

// ---------------------------------------------------------------- icons

void RegisterIconResource(int id, int width, int height, DWORD const* argbPixels)
{
    auto& system = System();
    std::lock_guard lock(system.mutex);
    auto& icon = IconResources()[id];
    icon.width = width;
    icon.height = height;
    // Copies width times height pixels, so the caller may drop its array afterwards. Registering
    // an id again refills the same entry, and handles already given out then show the new picture.
    icon.pixels.assign(argbPixels, argbPixels + static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
}

HICON LoadIconA(HINSTANCE instance, char const* name)
{
    if (!IS_INTRESOURCE(name)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    int id = static_cast<int>(reinterpret_cast<UINT_PTR>(name));
    if (instance == nullptr) {
        // Without a module only the standard application icon exists; the registered ones need a
        // module handle, whose value is not looked at further.
        if (id == 32512) {
            return &ApplicationIcon();
        }
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    auto& system = System();
    std::lock_guard lock(system.mutex);
    auto it = IconResources().find(id);
    if (it == IconResources().end()) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    return &it->second;
}

// ---------------------------------------------------------------- display modes

BOOL EnumDisplaySettingsA(char const* device, DWORD modeNumber, DEVMODEA* mode)
{
    if (device != nullptr || mode == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (modeNumber == ENUM_CURRENT_SETTINGS || modeNumber == ENUM_REGISTRY_SETTINGS) {
        // The registry settings are the desktop's own, whatever mode is set. The current ones
        // follow a mode change and the override of the depth.
        DisplayMode current = modeNumber == ENUM_CURRENT_SETTINGS ? CurrentMode()
                                                                  : DisplayMode{DesktopWidth(), DesktopHeight(), 32, 60};
        if (modeNumber == ENUM_CURRENT_SETTINGS) {
            current.bits = DesktopBits();
        }
        FillDevMode(mode, current);
        return 1;
    }
    auto modes = ModeList();
    // The normal end of an enumeration: a caller counting up from 0 stops here, and no error is
    // set.
    if (modeNumber >= modes.size()) {
        return 0;
    }
    FillDevMode(mode, modes[modeNumber]);
    return 1;
}

LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags)
{
    auto& system = System();
    DisplayMode wanted{DesktopWidth(), DesktopHeight(), 32, 60};
    bool restore = mode == nullptr;
    if (!restore) {
        // The structure must reach at least past the display frequency, the last field read here.
        // Older, shorter forms are accepted from there on.
        if (mode->dmSize < offsetof(DEVMODEA, dmICMMethod)) {
            return DISP_CHANGE_BADPARAM;
        }
        // Fields not flagged in dmFields keep their current value, so a caller can change the
        // depth alone.
        wanted = CurrentMode();
        if ((mode->dmFields & DM_PELSWIDTH) != 0) {
            wanted.width = static_cast<int>(mode->dmPelsWidth);
        }
        if ((mode->dmFields & DM_PELSHEIGHT) != 0) {
            wanted.height = static_cast<int>(mode->dmPelsHeight);
        }
        if ((mode->dmFields & DM_BITSPERPEL) != 0) {
            wanted.bits = static_cast<int>(mode->dmBitsPerPel);
        }
        // Frequencies 0 and 1 mean the hardware's default and pass; otherwise only 60 exists.
        if ((mode->dmFields & DM_DISPLAYFREQUENCY) != 0 && mode->dmDisplayFrequency > 1 &&
            mode->dmDisplayFrequency != 60) {
            return DISP_CHANGE_BADMODE;
        }
        bool known = false;
        for (auto const& m : ModeList()) {
            known = known || (m.width == wanted.width && m.height == wanted.height && m.bits == wanted.bits);
        }
        if (!known) {
            return DISP_CHANGE_BADMODE;
        }
        wanted.frequency = 60;
    }
    // A test goes through all the checks above but leaves the state alone and sends no message.
    if ((flags & CDS_TEST) != 0) {
        return DISP_CHANGE_SUCCESSFUL;
    }
    // Read before the state is written, or the comparison below would find no difference.
    DisplayMode before = CurrentMode();
    {
        std::lock_guard lock(system.mutex);
        // Going back clears the flag, and CurrentMode then follows the desktop again rather than
        // the stored mode.
        system.modeChanged = !restore;
        system.currentMode = wanted;
    }
    // Setting the same mode again disturbs no window. Otherwise windows are fitted first, so that
    // handlers of the message meet them in their new state.
    if (before.width != wanted.width || before.height != wanted.height || before.bits != wanted.bits) {
        SyncAllWindows();
        SendToAll(WM_DISPLAYCHANGE, static_cast<WPARAM>(wanted.bits), MAKELPARAM(wanted.width, wanted.height));
    }
    return DISP_CHANGE_SUCCESSFUL;
}

// ---------------------------------------------------------------- device contexts

HDC GetDC(HWND hwnd)
{
    // A null window is valid and stands for the screen; a handle that is given but not known is an
    // error.
    if (hwnd != nullptr && Resolve(hwnd) == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    auto& system = System();
    std::lock_guard lock(system.mutex);
    auto* dc = new HDC__;
    dc->hwnd = hwnd;
    LiveDCs().insert(dc);
    return dc;
}

int ReleaseDC(HWND, HDC dc)
{
    auto& system = System();
    std::lock_guard lock(system.mutex);
    // Taken out of the set before it is deleted. A second release, or an unknown handle, gives 0
    // and deletes nothing.
    if (LiveDCs().erase(dc) == 0) {
        return 0;
    }
    delete dc;
    return 1;
}

int GetDeviceCaps(HDC dc, int index)
{
    {
        auto& system = System();
        std::lock_guard lock(system.mutex);
        // The lock ends with this check, as the answers below depend on the display and not on the
        // DC.
        if (LiveDCs().count(dc) == 0) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
    }
    switch (index) {
    case HORZRES:
    case DESKTOPHORZRES: return ScreenWidth();
    case VERTRES:
    case DESKTOPVERTRES: return ScreenHeight();
    case BITSPIXEL: return DesktopBits();
    case PLANES: return 1;
    // -1 says that there are more colours than a palette device could count.
    case NUMCOLORS: return -1;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case VREFRESH: return CurrentMode().frequency;
    default: return 0;
    }
}

HWND WindowFromDC(HDC dc)
{
    auto& system = System();
    std::lock_guard lock(system.mutex);
    // Null for a stale handle and also for a DC of the whole screen.
    return LiveDCs().count(dc) != 0 ? dc->hwnd : nullptr;
}

HGDIOBJ GetStockObject(int object)
{
    if (object < 0 || object > NULL_BRUSH) {
        return nullptr;
    }
    // Each stock brush is a distinct, never freed object.
    static char storage[NULL_BRUSH + 1];
    // The address of a byte serves as the handle: unlike for each number, the same on each call,
    // and with nothing to read behind it.
    return &storage[object];
}

int FillRect(HDC dc, RECT const* rect, HBRUSH brush)
{
    // Only the arguments are checked; no pixel is written.
    if (dc == nullptr || rect == nullptr || brush == nullptr) {
        return 0;
    }
    return 1;
}

}  // namespace platform
