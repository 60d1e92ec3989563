// The message box: a small modal window of our own, drawn on its window
// surface (no GPU) with the GDI stand-in's glyphs, so that its Japanese reads
// right on any desktop whatever fonts the X server has.
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Gdi/Dib.h"
#include "Gdi/Font.h"
#include "Kernel/Kernel.h"
#include "Window/WindowInternal.h"

namespace platform {

namespace {

constexpr int kPixelSize = 16;  // the text's em
constexpr int kMargin = 20;
constexpr int kLineGap = 4;
constexpr int kWrapWidth = 480;  // lines longer than this wrap
constexpr int kMinTextWidth = 200;
constexpr int kButtonHeight = 28;
constexpr int kButtonMinWidth = 88;
constexpr int kButtonPadding = 16;
constexpr int kButtonGap = 8;

constexpr Uint32 kBackground = 0xF0F0F0;
constexpr Uint32 kInk = 0x000000;
constexpr Uint32 kButtonFace = 0xE1E1E1;
constexpr Uint32 kButtonPressed = 0xCCE4F7;
constexpr Uint32 kButtonEdge = 0xADADAD;
constexpr Uint32 kFocusEdge = 0x0078D7;

// The characters of a code page 932 text: lead x 256 + trail, or one byte.
std::vector<UINT> Characters(std::string const& text)
{
    std::vector<UINT> out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto const lead = static_cast<unsigned char>(text[i]);
        bool const doubleByte = ((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)) && i + 1 < text.size();
        out.push_back(doubleByte ? (lead << 8) | static_cast<unsigned char>(text[++i]) : lead);
    }
    return out;
}

std::string Bytes(UINT character)
{
    std::string out;
    if (character > 0xFF) {
        out += static_cast<char>(character >> 8);
    }
    out += static_cast<char>(character & 0xFF);
    return out;
}

struct Glyph {
    GLYPHMETRICS metrics{};
    std::vector<BYTE> levels;  // 0-64, rows padded to 4 bytes
};

// The box's face: the Japanese one the GDI stand-in substitutes for an
// unnamed font, at kPixelSize.
class Face {
public:
    Face()
    {
        font_ = CreateFontA(-kPixelSize, 0, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                            CLIP_DEFAULT_PRECIS, 0, 0, nullptr);
        dc_ = font_ != nullptr ? CreateCompatibleDC(nullptr) : nullptr;
        if (dc_ != nullptr) {
            SelectObject(dc_, font_);
            GetTextMetricsA(dc_, &metrics_);
        }
    }
    ~Face()
    {
        if (dc_ != nullptr) {
            DeleteDC(dc_);
        }
        if (font_ != nullptr) {
            DeleteObject(font_);
        }
    }
    Face(Face const&) = delete;
    Face& operator=(Face const&) = delete;

    bool ok() const { return dc_ != nullptr; }
    HFONT font() const { return font_; }
    TEXTMETRICA const& metrics() const { return metrics_; }

    Glyph const& glyph(UINT character)
    {
        auto [it, added] = glyphs_.try_emplace(character);
        if (added) {
            static constexpr MAT2 kIdentity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
            Glyph& g = it->second;
            DWORD const size = GetGlyphOutlineA(dc_, character, GGO_GRAY8_BITMAP, &g.metrics, 0, nullptr, &kIdentity);
            if (size != GDI_ERROR && size > 0) {
                g.levels.resize(size);
                GetGlyphOutlineA(dc_, character, GGO_GRAY8_BITMAP, &g.metrics, size, g.levels.data(), &kIdentity);
            } else if (size == GDI_ERROR) {
                g.metrics = {};
            }
        }
        return it->second;
    }

    int width(std::string const& text)
    {
        int total = 0;
        for (UINT c : Characters(text)) {
            total += glyph(c).metrics.gmCellIncX;
        }
        return total;
    }

private:
    HFONT font_ = nullptr;
    HDC dc_ = nullptr;
    TEXTMETRICA metrics_{};
    std::map<UINT, Glyph> glyphs_;
};

// Lines split at "\n" and wrapped at `width`: after the last space that
// fits, else before the character that does not.
std::vector<std::string> Wrap(Face& face, std::string const& text, int width)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        std::size_t const end = text.find('\n', start);
        std::string paragraph = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!paragraph.empty() && paragraph.back() == '\r') {
            paragraph.pop_back();
        }
        std::string line;
        bool wrapped = false;
        for (UINT c : Characters(paragraph)) {
            std::string const bytes = Bytes(c);
            if (!line.empty() && face.width(line + bytes) > width) {
                std::size_t const space = line.rfind(' ');
                if (space != std::string::npos && space > 0 && c != ' ') {
                    lines.push_back(line.substr(0, space));
                    line.erase(0, space + 1);
                } else {
                    lines.push_back(line);
                    line.clear();
                }
                wrapped = true;
            }
            // A space that a wrap puts at the start of a line is dropped.
            if (!(line.empty() && c == ' ' && wrapped)) {
                line += bytes;
            }
        }
        lines.push_back(line);
        if (end == std::string::npos) {
            return lines;
        }
        start = end + 1;
    }
}

struct Layout {
    int width = 0;
    int height = 0;
    std::vector<std::string> lines;  // code page 932
    std::vector<POINT> origins;
    std::vector<std::string> labels;  // code page 932
    std::vector<RECT> buttons;
};

Layout Arrange(Face& face, std::string const& text, std::vector<BoxButton> const& buttons)
{
    Layout layout;
    layout.lines = Wrap(face, text, kWrapWidth);
    int textWidth = kMinTextWidth;
    for (auto const& line : layout.lines) {
        textWidth = std::max(textWidth, face.width(line));
    }
    int rowWidth = 0;
    std::vector<int> widths;
    for (auto const& button : buttons) {
        layout.labels.push_back(Utf8ToCp932(button.label));
        widths.push_back(std::max(kButtonMinWidth, face.width(layout.labels.back()) + 2 * kButtonPadding));
        rowWidth += widths.back() + (widths.size() > 1 ? kButtonGap : 0);
    }
    layout.width = std::max(textWidth, rowWidth) + 2 * kMargin;
    TEXTMETRICA const& m = face.metrics();
    int const lineHeight = m.tmHeight + kLineGap;
    int y = kMargin;
    for (std::size_t i = 0; i < layout.lines.size(); ++i) {
        layout.origins.push_back({kMargin, y + m.tmAscent});
        y += lineHeight;
    }
    y += kMargin - kLineGap;
    int x = (layout.width - rowWidth) / 2;
    for (int w : widths) {
        layout.buttons.push_back({x, y, x + w, y + kButtonHeight});
        x += w + kButtonGap;
    }
    layout.height = y + kButtonHeight + kMargin;
    return layout;
}

// 0x00RRGGBB pixels, top-down.
class Canvas {
public:
    Canvas(int width, int height) : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height) {}

    void fill(RECT const& r, Uint32 colour)
    {
        for (int y = std::max(0, static_cast<int>(r.top)); y < std::min(height_, static_cast<int>(r.bottom)); ++y) {
            for (int x = std::max(0, static_cast<int>(r.left)); x < std::min(width_, static_cast<int>(r.right)); ++x) {
                pixels_[static_cast<std::size_t>(y) * width_ + x] = colour;
            }
        }
    }

    void frame(RECT const& r, int thickness, Uint32 colour)
    {
        fill({r.left, r.top, r.right, r.top + thickness}, colour);
        fill({r.left, r.bottom - thickness, r.right, r.bottom}, colour);
        fill({r.left, r.top, r.left + thickness, r.bottom}, colour);
        fill({r.right - thickness, r.top, r.right, r.bottom}, colour);
    }

    // The text with its pen starting at (x, baseline).
    void text(Face& face, std::string const& text, int x, int baseline, Uint32 colour)
    {
        for (UINT c : Characters(text)) {
            Glyph const& g = face.glyph(c);
            int const columns = static_cast<int>(g.metrics.gmBlackBoxX);
            int const pitch = (columns + 3) & ~3;
            int const left = x + g.metrics.gmptGlyphOrigin.x;
            int const top = baseline - g.metrics.gmptGlyphOrigin.y;
            for (int row = 0; !g.levels.empty() && row < static_cast<int>(g.metrics.gmBlackBoxY); ++row) {
                for (int column = 0; column < columns; ++column) {
                    blend(left + column, top + row, colour, g.levels[static_cast<std::size_t>(row) * pitch + column]);
                }
            }
            x += g.metrics.gmCellIncX;
        }
    }

    void show(SDL_Window* window)
    {
        SDL_Surface* target = SDL_GetWindowSurface(window);
        SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(pixels_.data(), width_, height_, 32, width_ * 4,
                                                                 SDL_PIXELFORMAT_RGB888);
        if (target != nullptr && source != nullptr) {
            SDL_BlitSurface(source, nullptr, target, nullptr);
            SDL_UpdateWindowSurface(window);
        }
        SDL_FreeSurface(source);
    }

private:
    void blend(int x, int y, Uint32 colour, int level)
    {
        if (x < 0 || y < 0 || x >= width_ || y >= height_ || level <= 0) {
            return;
        }
        Uint32& p = pixels_[static_cast<std::size_t>(y) * width_ + x];
        level = std::min(level, 64);
        Uint32 out = 0;
        for (int shift : {0, 8, 16}) {
            int const under = static_cast<int>((p >> shift) & 0xFF);
            int const over = static_cast<int>((colour >> shift) & 0xFF);
            out |= static_cast<Uint32>((under * (64 - level) + over * level + 32) / 64) << shift;
        }
        p = out;
    }

    int width_;
    int height_;
    std::vector<Uint32> pixels_;
};

void Draw(SDL_Window* window, Face& face, Layout const& layout, int focus, int pressed)
{
    Canvas canvas(layout.width, layout.height);
    canvas.fill({0, 0, layout.width, layout.height}, kBackground);
    for (std::size_t i = 0; i < layout.lines.size(); ++i) {
        canvas.text(face, layout.lines[i], layout.origins[i].x, layout.origins[i].y, kInk);
    }
    int const ascent = face.metrics().tmAscent;
    int const height = face.metrics().tmHeight;
    for (std::size_t i = 0; i < layout.buttons.size(); ++i) {
        RECT const& r = layout.buttons[i];
        canvas.fill(r, static_cast<int>(i) == pressed ? kButtonPressed : kButtonFace);
        bool const focused = static_cast<int>(i) == focus;
        canvas.frame(r, focused ? 2 : 1, focused ? kFocusEdge : kButtonEdge);
        int const x = (r.left + r.right - face.width(layout.labels[i])) / 2;
        int const baseline = (r.top + r.bottom - height) / 2 + ascent;
        canvas.text(face, layout.labels[i], x, baseline, kInk);
    }
    canvas.show(window);
}

// The button under a point of the box, or -1.
int ButtonAt(Layout const& layout, int x, int y)
{
    for (std::size_t i = 0; i < layout.buttons.size(); ++i) {
        RECT const& r = layout.buttons[i];
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Answering keys down when the box opens answer nothing until let go. SDL
// forgets a held key once the box takes the focus, and the X server's
// auto-repeat then brings it back as if pressed anew: where the desktop can
// tell, a hold ends once it has the key up and no key event from before that is
// left queued; elsewhere at the release SDL reports.
class HeldKeys {
public:
    explicit HeldKeys(SDL_Window* box) : box_(box)
    {
        std::vector<SDL_Scancode> keys;
        for (AnsweringKey const& answering : kAnsweringKeys) {
            keys.push_back(answering.scancode);
        }
        std::vector<DesktopKey> const desktop = DesktopKeys(box, keys);
        Uint8 const* state = SDL_GetKeyboardState(nullptr);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (state[keys[i]] != 0 || desktop[i] == DesktopKey::Down) {
                (desktop[i] == DesktopKey::Unknown ? byRelease_ : byDesktop_).insert(keys[i]);
            }
        }
    }

    bool held(SDL_Scancode key) const { return byRelease_.count(key) != 0 || byDesktop_.count(key) != 0; }
    // A key is held in one of the two sets, never both.
    int count() const { return static_cast<int>(byRelease_.size() + byDesktop_.size()); }

    // A release SDL reports, which may be SDL forgetting the key.
    void released(SDL_Scancode key)
    {
        byRelease_.erase(key);
        if (byDesktop_.count(key) != 0) {
            settle();
        }
    }

    // Also called whenever the queue runs empty: a release that SDL drops
    // (it had forgotten the key) shows only here.
    void settle()
    {
        if (byDesktop_.empty()) {
            return;
        }
        std::vector<SDL_Scancode> const keys(byDesktop_.begin(), byDesktop_.end());
        std::vector<DesktopKey> const now = DesktopKeys(box_, keys);
        // Key events from before the answer, a repeat among them, may still be
        // queued behind it: the next settle asks again.
        SDL_PumpEvents();
        if (SDL_HasEvents(SDL_KEYDOWN, SDL_KEYUP) == SDL_TRUE) {
            return;
        }
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (now[i] != DesktopKey::Down) {
                byDesktop_.erase(keys[i]);
            }
        }
    }

private:
    SDL_Window* box_;
    std::set<SDL_Scancode> byRelease_;
    std::set<SDL_Scancode> byDesktop_;
};

bool IsOurs(std::uint32_t windowId, std::uint32_t boxId)
{
    if (windowId == boxId || windowId == 0) {
        return true;
    }
    auto& system = System();
    std::lock_guard lock(system.mutex);
    return std::any_of(system.windows.begin(), system.windows.end(), [windowId](HWND w) { return w->sdlId == windowId; });
}

void Publish(SDL_Window* box, Face& face, Layout const& layout, int focus, int held)
{
    auto& system = System();
    std::lock_guard lock(system.mutex);
    system.shownBox = box;
    system.shownBoxFont = face.font();
    TestShownMessageBox& view = system.shownBoxView;
    view = {};
    view.width = layout.width;
    view.height = layout.height;
    view.pixelSize = kPixelSize;
    for (auto const& line : layout.lines) {
        view.lines.push_back(Cp932ToUtf8(line.c_str()));
    }
    view.lineOrigins = layout.origins;
    view.buttons = layout.buttons;
    view.focus = focus;
    view.held = held;
    view.background = kBackground;
    view.ink = kInk;
}

// One descriptor held back for the box's face from the start of video on: a
// box that tells of too many open files must still open its font file.
int spareDescriptor = -1;

// The box's face; when it cannot be made, the descriptor held back is given
// up for it and it is tried again (held back anew once the box is gone).
std::unique_ptr<Face> OpenFace()
{
    auto face = std::make_unique<Face>();
    if (!face->ok() && spareDescriptor >= 0) {
        ::close(spareDescriptor);
        spareDescriptor = -1;
        face = std::make_unique<Face>();
    }
    return face;
}

// A box that cannot be shown leaves a line on standard error: nobody saw it.
int NotShown(std::string const& text, std::string const& caption, std::string const& why)
{
    std::string shown = Cp932ToUtf8(text.c_str());
    std::replace(shown.begin(), shown.end(), '\n', ' ');
    std::fprintf(stderr, "message box not shown (%s): %s: %s\n", why.c_str(), Cp932ToUtf8(caption.c_str()).c_str(),
                 shown.c_str());
    return 0;
}

}  // namespace

void HoldMessageBoxDescriptor()
{
    if (spareDescriptor < 0) {
        spareDescriptor = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
}

int ShowMessageBox(HWND owner, std::string const& text, std::string const& caption,
                   std::vector<BoxButton> const& buttons, std::size_t defaultIndex, std::size_t escapeIndex,
                   bool& unanswered)
{
    auto& system = System();
    unanswered = false;
    // The box's events are the desktop's: only the thread that pumps them can wait for it.
    if (!system.videoReady || system.videoThread != GetCurrentThreadId() || buttons.empty()) {
        return NotShown(text, caption, "not on the thread that runs the windows");
    }
    // Destroyed after the face, whose font file is then closed.
    struct HoldAgain {
        ~HoldAgain() { HoldMessageBoxDescriptor(); }
    } const holdAgain;
    std::unique_ptr<Face> const made = OpenFace();
    Face& face = *made;
    if (!face.ok()) {
        return NotShown(text, caption, "no font for its text");
    }
    Layout const layout = Arrange(face, text, buttons);
    int x = SDL_WINDOWPOS_CENTERED;
    int y = SDL_WINDOWPOS_CENTERED;
    HWND w = Resolve(owner);
    HWND const activeBefore = system.active;
    if (w != nullptr && w->sdl != nullptr) {
        int ox = 0;
        int oy = 0;
        int ow = 0;
        int oh = 0;
        SDL_GetWindowPosition(w->sdl, &ox, &oy);
        SDL_GetWindowSize(w->sdl, &ow, &oh);
        x = ox + (ow - layout.width) / 2;
        y = oy + (oh - layout.height) / 2;
    }
    // Above the program's windows, a full-screen one too, where it cannot be missed.
    SDL_Window* box = SDL_CreateWindow(Cp932ToUtf8(caption.c_str()).c_str(), x, y, layout.width, layout.height,
                                       SDL_WINDOW_HIDDEN | SDL_WINDOW_SKIP_TASKBAR | SDL_WINDOW_ALWAYS_ON_TOP);
    if (box == nullptr) {
        return NotShown(text, caption, SDL_GetError());
    }
    if (w != nullptr && w->sdl != nullptr) {
        SDL_SetWindowModalFor(box, w->sdl);
    }
    SDL_ShowWindow(box);
    SDL_RaiseWindow(box);
    SDL_SetWindowInputFocus(box);
    std::uint32_t const boxId = SDL_GetWindowID(box);
    int focus = static_cast<int>(defaultIndex);
    int pressed = -1;
    Draw(box, face, layout, focus, pressed);
    HeldKeys held(box);
    int heldShown = held.count();
    Publish(box, face, layout, focus, heldShown);
    int const patience = system.messageBoxPatience;
    Uint32 const due = SDL_GetTicks() + static_cast<Uint32>(patience);

    int const count = static_cast<int>(buttons.size());
    std::set<SDL_Scancode> armed;  // answering keys that went down in the box
    std::vector<SDL_Event> kept;   // for the program's windows, after the box
    int answer = 0;
    while (answer == 0) {
        // The test side waits on this before pressing a held key anew.
        if (int const heldNow = held.count(); heldNow != heldShown) {
            heldShown = heldNow;
            std::lock_guard lock(system.mutex);
            system.shownBoxView.held = heldNow;
        }
        // A termination signal is not kept waiting on the player: the box
        // takes its Esc answer (else its default) and the close goes on after it.
        if (TerminationSignalled()) {
            answer = buttons[escapeIndex != kNoEscape ? escapeIndex : defaultIndex].answer;
            unanswered = true;
            break;
        }
        if (patience > 0 && SDL_TICKS_PASSED(SDL_GetTicks(), due)) {
            answer = buttons[defaultIndex].answer;
            unanswered = true;
            break;
        }
        // Polled: while SDL waits, events pushed by other threads wake it
        // through the newest window, the box, which may be gone by then.
        SDL_Event event;
        if (SDL_PollEvent(&event) == 0) {
            held.settle();
            SDL_Delay(10);
            continue;
        }
        int const focusBefore = focus;
        int const pressedBefore = pressed;
        bool redraw = false;
        if (event.type == system.injectEvent) {
            // The test side's keys and mouse for the program's windows are input too.
            int const kind = event.user.code;
            if (kind != kInjectKey && kind != kInjectMouseMove && kind != kInjectMouseButton && kind != kInjectWheel) {
                kept.push_back(event);
            }
            continue;
        }
        switch (event.type) {
        case SDL_WINDOWEVENT:
            if (event.window.windowID != boxId) {
                kept.push_back(event);
            } else if (event.window.event == SDL_WINDOWEVENT_CLOSE && escapeIndex != kNoEscape) {
                answer = buttons[escapeIndex].answer;
            } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SHOWN ||
                       event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                redraw = true;
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            FollowUndeliveredInput(event);
            // Keys typed to the owner while the box is up are the box's: the
            // owner takes no input until it is answered.
            if (!IsOurs(event.key.windowID, boxId)) {
                break;
            }
            SDL_Scancode const key = event.key.keysym.scancode;
            bool const shift = (event.key.keysym.mod & KMOD_SHIFT) != 0;
            if (event.type == SDL_KEYDOWN) {
                if (key == SDL_SCANCODE_TAB || key == SDL_SCANCODE_RIGHT || key == SDL_SCANCODE_LEFT) {
                    bool const back = key == SDL_SCANCODE_LEFT || (key == SDL_SCANCODE_TAB && shift);
                    focus = (focus + (back ? count - 1 : 1)) % count;
                } else if (event.key.repeat == 0 && !held.held(key)) {
                    armed.insert(key);
                }
                break;
            }
            // Answered when the key comes up, so that the program finds it
            // released, and a key held since before the box answers nothing.
            held.released(key);
            if (armed.erase(key) == 0) {
                break;
            }
            AnsweringKey const* const answering = FindAnsweringKey(key);
            if (answering != nullptr && !answering->escape) {
                answer = buttons[static_cast<std::size_t>(focus)].answer;
            } else if (answering != nullptr && escapeIndex != kNoEscape) {
                answer = buttons[escapeIndex].answer;
            }
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            FollowUndeliveredInput(event);
            if (event.button.windowID == boxId && event.button.button == SDL_BUTTON_LEFT) {
                int const hit = ButtonAt(layout, event.button.x, event.button.y);
                if (event.type == SDL_MOUSEBUTTONDOWN) {
                    pressed = hit;
                    focus = hit >= 0 ? hit : focus;
                } else {
                    if (hit >= 0 && hit == pressed) {
                        answer = buttons[static_cast<std::size_t>(hit)].answer;
                    }
                    pressed = -1;
                }
            }
            break;
        case SDL_MOUSEMOTION:
        case SDL_MOUSEWHEEL:
        case SDL_TEXTINPUT:
        case SDL_TEXTEDITING:
        case SDL_DROPCOMPLETE:
        case SDL_DROPBEGIN: break;
        case SDL_TEXTEDITING_EXT: SDL_free(event.editExt.text); break;
        case SDL_DROPFILE:
        case SDL_DROPTEXT: SDL_free(event.drop.file); break;
        default: kept.push_back(event); break;
        }
        if (answer == 0 && (redraw || focus != focusBefore || pressed != pressedBefore)) {
            Draw(box, face, layout, focus, pressed);
            std::lock_guard lock(system.mutex);
            system.shownBoxView.focus = focus;
        }
    }
    {
        std::lock_guard lock(system.mutex);
        system.shownBox = nullptr;
        system.shownBoxFont = nullptr;
        system.shownBoxView = {};
    }
    SDL_DestroyWindow(box);
    // The owner, else the window that was active, has the keyboard again.
    HWND back = w != nullptr ? w : Resolve(activeBefore);
    if (back != nullptr && back->sdl != nullptr && !back->minimized) {
        SDL_RaiseWindow(back->sdl);
        SDL_SetWindowInputFocus(back->sdl);
    }
    for (SDL_Event& event : kept) {
        SDL_PushEvent(&event);
    }
    return answer;
}

}  // namespace platform
