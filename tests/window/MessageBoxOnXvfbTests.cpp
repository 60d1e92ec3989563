// Real message boxes on an X server: the question read back from the box's X
// window against FreeType's own rendering of it in the face the box names,
// and boxes answered by keys and clicks sent through XTest, each checked by
// its answer. Run by window.message_box_under_xvfb; skipped on other drivers.
// A box whose keys never arrive ends by the test side's patience, which the
// log tells apart from an answer: a broken injection fails, never hangs.
#include <SDL.h>
#include <fcntl.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "NoFreeDescriptor.h"
#include "PictureWriters.h"
#include "ScopedVariable.h"
#include "WholeFile.h"
#include "Window/WindowTestHooks.h"
#include "WindowTestSupport.h"

// Last: Xlib's macros (None, Bool) clash with Google Test's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace wintest {
namespace {

// Code page 932, as the game asks; the box reports its lines in UTF-8.
constexpr char kQuestion[] = "リセットしますか？";
constexpr char kCaption[] = "ネリカの星図館2";

// A picture of coverage (0-1) per pixel.
struct Coverage {
    int width = 0;
    int height = 0;
    std::vector<double> values;
    double& at(int x, int y) { return values[static_cast<std::size_t>(y) * width + x]; }
    double at(int x, int y) const { return values[static_cast<std::size_t>(y) * width + x]; }
};

void WritePng(Coverage const& c, std::string const& name)
{
    vun2test::PngSpec spec;
    spec.width = c.width;
    spec.height = c.height;
    for (double v : c.values) {
        int const level = 255 - static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
        spec.samples.insert(spec.samples.end(), {level, level, level});
    }
    std::filesystem::create_directories(VUN2_TEST_OUTPUT);
    vun2test::WriteWholeFile(std::string(VUN2_TEST_OUTPUT) + "/" + name, vun2test::MakePng(spec));
}

std::vector<char32_t> CodePoints(std::string const& utf8)
{
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < utf8.size();) {
        auto const b = static_cast<unsigned char>(utf8[i]);
        int const length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? b : b & (0xFF >> (length + 1));
        for (int k = 1; k < length && i + k < utf8.size(); ++k) {
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        out.push_back(c);
        i += length;
    }
    return out;
}

// The box's lines as FreeType renders them in the box's face and size, at the
// pen positions the box reports.
Coverage RenderLines(TestShownMessageBox const& box)
{
    Coverage c{box.width, box.height, std::vector<double>(static_cast<std::size_t>(box.width) * box.height)};
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, box.fontFile.c_str(), 0, &face) != 0 ||
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(box.pixelSize)) != 0) {
        ADD_FAILURE() << "FreeType cannot open " << box.fontFile;
        FT_Done_FreeType(library);
        return c;
    }
    for (std::size_t line = 0; line < box.lines.size(); ++line) {
        int x = box.lineOrigins[line].x;
        int const baseline = box.lineOrigins[line].y;
        for (char32_t cp : CodePoints(box.lines[line])) {
            if (FT_Load_Char(face, cp, FT_LOAD_RENDER | FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL) != 0) {
                continue;
            }
            FT_GlyphSlot slot = face->glyph;
            FT_Bitmap const& bitmap = slot->bitmap;
            for (unsigned row = 0; row < bitmap.rows; ++row) {
                for (unsigned column = 0; column < bitmap.width; ++column) {
                    int const px = x + slot->bitmap_left + static_cast<int>(column);
                    int const py = baseline - slot->bitmap_top + static_cast<int>(row);
                    if (px >= 0 && py >= 0 && px < c.width && py < c.height) {
                        c.at(px, py) += bitmap.buffer[row * bitmap.pitch + column] / 255.0;
                    }
                }
            }
            x += static_cast<int>((slot->advance.x + 32) >> 6);
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return c;
}

// The width of a line in the box's face, pen to pen.
int Advance(TestShownMessageBox const& box, std::string const& line)
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    int width = 0;
    if (FT_Init_FreeType(&library) == 0 && FT_New_Face(library, box.fontFile.c_str(), 0, &face) == 0 &&
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(box.pixelSize)) == 0) {
        for (char32_t cp : CodePoints(line)) {
            if (FT_Load_Char(face, cp, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL) == 0) {
                width += static_cast<int>((face->glyph->advance.x + 32) >> 6);
            }
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return width;
}

// The box's window as the X server shows it, as the text's coverage: how far
// each pixel is from the background towards the ink.
Coverage ReadBack(Display* display, TestShownMessageBox const& box)
{
    Coverage c{box.width, box.height, std::vector<double>(static_cast<std::size_t>(box.width) * box.height)};
    XImage* image = XGetImage(display, box.x11Window, 0, 0, static_cast<unsigned>(box.width),
                              static_cast<unsigned>(box.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        ADD_FAILURE() << "XGetImage of the box's window failed";
        return c;
    }
    double const background = (box.background >> 8) & 0xFF;
    double const ink = (box.ink >> 8) & 0xFF;
    for (int y = 0; y < box.height; ++y) {
        for (int x = 0; x < box.width; ++x) {
            double const green = (XGetPixel(image, x, y) & image->green_mask) * 255.0 / image->green_mask;
            c.at(x, y) = std::clamp((background - green) / (background - ink), 0.0, 1.0);
        }
    }
    XDestroyImage(image);
    return c;
}

// The box's window area above its buttons: where the question is.
int TextBottom(TestShownMessageBox const& box)
{
    int bottom = box.height;
    for (RECT const& b : box.buttons) {
        bottom = std::min(bottom, static_cast<int>(b.top));
    }
    return bottom;
}

// Types a key (with Shift held when asked) through XTest, as a keyboard
// would, to the window that has the focus.
void Type(Display* display, KeySym sym, bool shift = false)
{
    KeyCode const shiftCode = XKeysymToKeycode(display, XK_Shift_L);
    KeyCode const code = XKeysymToKeycode(display, sym);
    if (shift) {
        XTestFakeKeyEvent(display, shiftCode, True, 0);
    }
    XTestFakeKeyEvent(display, code, True, 0);
    XTestFakeKeyEvent(display, code, False, 0);
    if (shift) {
        XTestFakeKeyEvent(display, shiftCode, False, 0);
    }
    XSync(display, False);
}

// Sends a key to the box.
void Key(Display* display, TestShownMessageBox const& box, KeySym sym, bool shift = false)
{
    XSetInputFocus(display, box.x11Window, RevertToParent, CurrentTime);
    Type(display, sym, shift);
}

// Moves the pointer onto the middle of a button of the box.
void PointAt(Display* display, TestShownMessageBox const& box, int button)
{
    RECT const& r = box.buttons[static_cast<std::size_t>(button)];
    int rootX = 0;
    int rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display, box.x11Window, DefaultRootWindow(display), static_cast<int>(r.left + r.right) / 2,
                          static_cast<int>(r.top + r.bottom) / 2, &rootX, &rootY, &child);
    XTestFakeMotionEvent(display, -1, rootX, rootY, 0);
}

// A left click on the middle of a button of the box.
void Click(Display* display, TestShownMessageBox const& box, int button)
{
    PointAt(display, box, button);
    XTestFakeButtonEvent(display, 1, True, 0);
    XTestFakeButtonEvent(display, 1, False, 0);
    XSync(display, False);
}

// The close box of the box's frame, as a window manager sends it.
void Close(Display* display, TestShownMessageBox const& box)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = box.x11Window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, box.x11Window, False, NoEventMask, &event);
    XSync(display, False);
}

// The window's title as the desktop shows it (UTF-8).
std::string Title(Display* display, Window window)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &left, &data) == Success &&
        data != nullptr) {
        title.assign(reinterpret_cast<char const*>(data), count);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return title;
}

class MessageBoxOnXvfb : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        owner_ = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 100, 100, 640, 480);
        char const* driver = SDL_GetCurrentVideoDriver();
        if (owner_ == nullptr || driver == nullptr || std::string(driver) != "x11") {
            GTEST_SKIP() << "needs SDL's x11 driver (window.message_box_under_xvfb)";
        }
        // Ended by the default button if the keys below never reach the box.
        TestSetMessageBoxPatience(20000);
    }

    // Shows a box; once it is on the screen `act` runs on a thread of its own
    // with a connection to the X server, while this thread waits for the answer.
    int Ask(UINT type, std::function<void(Display*, TestShownMessageBox const&)> const& act,
            char const* text = kQuestion)
    {
        std::thread helper([&] {
            TestShownMessageBox box;
            for (int waited = 0; waited < 1000 && !TestGetShownMessageBox(&box); ++waited) {
                ::usleep(10000);
            }
            Display* display = box.x11Window != 0 ? XOpenDisplay(nullptr) : nullptr;
            if (display == nullptr) {
                ADD_FAILURE() << "no box on the X server";
                return;
            }
            act(display, box);
            XCloseDisplay(display);
        });
        int const answer = MessageBoxA(owner_, text, kCaption, type);
        helper.join();
        auto const log = TestTakeMessageBoxLog();
        EXPECT_EQ(log.size(), 1u);
        if (!log.empty()) {
            EXPECT_FALSE(log.back().unanswered) << "the box ended by the patience: the keys never reached it";
            EXPECT_EQ(log.back().answer, answer);
        }
        return answer;
    }

    vun2test::ScopedVariable shown_{"VUN2_MESSAGEBOX_DEFAULT", "0"};
    HWND owner_ = nullptr;
};

TEST_F(MessageBoxOnXvfb, DrawsTheQuestionInItsFaceAsFreeTypeDoes)
{
    // A second paragraph long enough to wrap.
    std::string const text = std::string(kQuestion) + "\n" +
                             "データの書き込みに失敗しました。保存先のフォルダに空きがあるか、書き込めるかどうかを確かめてから、もう一度保存してください。";
    int answer = Ask(
        MB_YESNO,
        [&](Display* display, TestShownMessageBox const& box) {
            // Esc ends the box whatever is found.
            struct Escape {
                Display* d;
                TestShownMessageBox const& b;
                ~Escape() { Key(d, b, XK_Escape); }
            } const escape{display, box};
            EXPECT_EQ(Title(display, box.x11Window), Cp932ToUtf8(kCaption));
            // Centred over the owner's client area.
            RECT client{};
            GetClientRect(owner_, &client);
            POINT centre{client.right / 2, client.bottom / 2};
            ClientToScreen(owner_, &centre);
            int left = 0;
            int top = 0;
            Window child = 0;
            XTranslateCoordinates(display, box.x11Window, DefaultRootWindow(display), 0, 0, &left, &top, &child);
            EXPECT_LE(std::abs(left + box.width / 2 - centre.x), 1);
            EXPECT_LE(std::abs(top + box.height / 2 - centre.y), 1);
            ASSERT_FALSE(box.fontFile.empty());
            ASSERT_GE(box.lines.size(), 3u) << "the long paragraph wraps";
            EXPECT_EQ(box.lines[0], Cp932ToUtf8(kQuestion));
            std::string joined = box.lines[0] + "\n";
            for (std::size_t i = 1; i < box.lines.size(); ++i) {
                joined += box.lines[i];
            }
            EXPECT_EQ(joined, Cp932ToUtf8(text.c_str())) << "wrapping keeps every character";
            for (std::size_t i = 0; i < box.lines.size(); ++i) {
                EXPECT_LE(Advance(box, box.lines[i]), box.width - 2 * box.lineOrigins[i].x) << "line " << i << " within the margins";
            }
            Coverage got = ReadBack(display, box);
            Coverage wanted = RenderLines(box);
            // Only the question's part; the buttons are drawn as well but not by FreeType here.
            int const bottom = TextBottom(box);
            got.height = wanted.height = bottom;
            got.values.resize(static_cast<std::size_t>(got.width) * bottom);
            wanted.values.resize(got.values.size());
            // Tolerance: a pixel's coverage within 0.08 (the box keeps 64 levels
            // and blends in 8 bits), at most 0.2 % of the pixels beyond; the ink
            // in all within 2 %.
            int off = 0;
            double gotInk = 0;
            double wantedInk = 0;
            for (std::size_t i = 0; i < got.values.size(); ++i) {
                off += std::abs(got.values[i] - std::min(1.0, wanted.values[i])) > 0.08 ? 1 : 0;
                gotInk += got.values[i];
                wantedInk += std::min(1.0, wanted.values[i]);
            }
            bool const alike = off * 500 <= static_cast<int>(got.values.size()) &&
                               std::abs(gotInk - wantedInk) <= 0.02 * wantedInk && wantedInk > 100;
            if (!alike) {
                WritePng(got, "message-box-got.png");
                WritePng(wanted, "message-box-wanted.png");
            }
            EXPECT_TRUE(alike) << off << " pixels off; ink " << gotInk << " against " << wantedInk
                               << "; pictures in " << VUN2_TEST_OUTPUT;
        },
        text.c_str());
    EXPECT_EQ(answer, IDNO);
}

// Each case: the box's type, what is done to it, and the answer wanted.
struct Answering {
    char const* name;
    UINT type;
    std::function<void(Display*, TestShownMessageBox const&)> act;
    int answer;
};

TEST_F(MessageBoxOnXvfb, AnswersKeysAndClicksAsItsButtonsSay)
{
    auto key = [](KeySym sym, bool shift = false) {
        return [sym, shift](Display* d, TestShownMessageBox const& b) { Key(d, b, sym, shift); };
    };
    auto keys = [](std::vector<KeySym> syms) {
        return [syms](Display* d, TestShownMessageBox const& b) {
            for (KeySym s : syms) {
                Key(d, b, s);
            }
        };
    };
    auto click = [](int button) { return [button](Display* d, TestShownMessageBox const& b) { Click(d, b, button); }; };
    std::vector<Answering> const cases = {
        {"Enter: the default button", MB_YESNO, key(XK_Return), IDYES},
        {"Enter: the second default", MB_YESNO | MB_DEFBUTTON2, key(XK_Return), IDNO},
        {"keypad Enter", MB_OKCANCEL | MB_DEFBUTTON2, key(XK_KP_Enter), IDCANCEL},
        {"Esc: No of Yes/No", MB_YESNO, key(XK_Escape), IDNO},
        {"Esc: Cancel", MB_YESNOCANCEL, key(XK_Escape), IDCANCEL},
        {"Esc: the one button", MB_OK, key(XK_Escape), IDOK},
        {"Tab then Enter: the next button", MB_YESNO, keys({XK_Tab, XK_Return}), IDNO},
        {"Tab wraps round", MB_YESNO | MB_DEFBUTTON2, keys({XK_Tab, XK_Return}), IDYES},
        {"Shift+Tab: the one before", MB_YESNOCANCEL,
         [](Display* d, TestShownMessageBox const& b) {
             Key(d, b, XK_Tab, true);
             Key(d, b, XK_space);
         },
         IDCANCEL},
        {"Right, Right, Left then Space", MB_ABORTRETRYIGNORE, keys({XK_Right, XK_Right, XK_Left, XK_space}), IDRETRY},
        {"the close box: No of Yes/No", MB_YESNO, Close, IDNO},
        {"the close box: Cancel", MB_YESNOCANCEL | MB_DEFBUTTON2, Close, IDCANCEL},
        {"a click on the second button", MB_YESNO, click(1), IDNO},
        {"a click on the third button", MB_YESNOCANCEL, click(2), IDCANCEL},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Ask(c.type, c.act), c.answer);
    }
}

// Polls every 10 ms until `done` holds, for 20 s at most.
bool Eventually(std::function<bool()> const& done)
{
    for (int waited = 0; waited < 2000; ++waited) {
        if (done()) {
            return true;
        }
        ::usleep(10000);
    }
    return done();
}

// The server's auto-repeat on, with a short delay, for as long as it lives.
class QuickRepeat {
public:
    explicit QuickRepeat(Display* display) : display_(display)
    {
        XKeyboardState state{};
        XGetKeyboardControl(display_, &state);
        wasOn_ = state.global_auto_repeat == AutoRepeatModeOn;
        XkbGetAutoRepeatRate(display_, XkbUseCoreKbd, &delay_, &interval_);
        XAutoRepeatOn(display_);
        XkbSetAutoRepeatRate(display_, XkbUseCoreKbd, 150, 30);
        XSync(display_, False);
    }
    ~QuickRepeat()
    {
        XkbSetAutoRepeatRate(display_, XkbUseCoreKbd, delay_, interval_);
        if (!wasOn_) {
            XAutoRepeatOff(display_);
        }
        XSync(display_, False);
    }
    QuickRepeat(QuickRepeat const&) = delete;
    QuickRepeat& operator=(QuickRepeat const&) = delete;

private:
    Display* display_;
    bool wasOn_ = true;
    unsigned delay_ = 0;
    unsigned interval_ = 0;
};

// Held down on the owner before the box opens: a key, or the left button (0).
struct Held {
    char const* name;
    KeySym key;
    UINT vk;
};

// Held into the box past the server's repeat delay and let go there, a key or
// button answers nothing: Tab still moves the box's focus to No, and Enter
// answers No. (Taking the focus from the owner makes SDL forget a held key, and
// the repeats that follow reach the box as a fresh press.)
TEST_F(MessageBoxOnXvfb, AKeyOrButtonHeldWhenItOpensAnswersNothing)
{
    std::unique_ptr<Display, decltype(&XCloseDisplay)> const connection(XOpenDisplay(nullptr), &XCloseDisplay);
    Display* display = connection.get();
    ASSERT_NE(display, nullptr);
    Window const owner = TestGetX11Window(owner_);
    ASSERT_NE(owner, 0u);
    QuickRepeat const repeat(display);
    // The owner's middle, where the box opens.
    RECT client{};
    GetClientRect(owner_, &client);
    int middleX = 0;
    int middleY = 0;
    Window child = 0;
    XTranslateCoordinates(display, owner, DefaultRootWindow(display), client.right / 2, client.bottom / 2, &middleX,
                          &middleY, &child);
    std::vector<Held> const cases = {
        {"Esc, else Cancel", XK_Escape, VK_ESCAPE},
        {"Enter, else Yes", XK_Return, VK_RETURN},
        {"keypad Enter, else Yes", XK_KP_Enter, VK_RETURN},
        {"Space, else Yes", XK_space, VK_SPACE},
        {"the left button let go on Cancel", 0, 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        KeyCode const code = c.key != 0 ? XKeysymToKeycode(display, c.key) : 0;
        XSetInputFocus(display, owner, RevertToParent, CurrentTime);
        XTestFakeMotionEvent(display, -1, middleX, middleY, 0);
        XSync(display, False);
        Drain();
        Log().clear();
        if (code != 0) {
            XTestFakeKeyEvent(display, code, True, 0);
        } else {
            XTestFakeButtonEvent(display, 1, True, 0);
        }
        XSync(display, False);
        // The owner is told before the box opens, as the game is of its Esc.
        UINT const told = code != 0 ? WM_KEYDOWN : WM_LBUTTONDOWN;
        EXPECT_TRUE(Eventually([&] {
            Drain();
            return std::any_of(Log().begin(), Log().end(), [&](Received const& r) {
                return r.message == told && (code == 0 || r.wParam == c.vk);
            });
        })) << "the owner never had it down";
        int const answer = Ask(MB_YESNOCANCEL, [&](Display* d, TestShownMessageBox const& b) {
            if (code != 0) {
                EXPECT_EQ(b.held, 1) << "the box did not take the key as held";
                // Held until a repeat of it reaches the box.
                XSelectInput(d, b.x11Window, KeyPressMask);
                XSync(d, False);
                EXPECT_TRUE(Eventually([&] {
                    XEvent event;
                    while (XCheckWindowEvent(d, b.x11Window, KeyPressMask, &event)) {
                        if (event.xkey.keycode == code) {
                            return true;
                        }
                    }
                    return false;
                })) << "no repeat of the key reached the box";
                XTestFakeKeyEvent(d, code, False, 0);
            } else {
                PointAt(d, b, 2);
                XTestFakeButtonEvent(d, 1, False, 0);
            }
            XSync(d, False);
            // A press of the held key counts once the box has its release: a
            // loaded machine may hand the box both in one go.
            TestShownMessageBox now;
            EXPECT_TRUE(Eventually([&] { return !TestGetShownMessageBox(&now) || now.held == 0; }));
            // Typed where the focus is: the box may be gone.
            Type(d, XK_Tab);
            EXPECT_TRUE(Eventually([&] { return !TestGetShownMessageBox(&now) || now.focus == 1; }));
            EXPECT_TRUE(TestGetShownMessageBox(&now)) << "the box went when the held one was let go";
            Type(d, XK_Return);
        });
        EXPECT_EQ(answer, IDNO);
    }
}

TEST_F(MessageBoxOnXvfb, InputForTheOwnerIsDroppedItsOtherEventsWaitForTheAnswer)
{
    Drain();
    Log().clear();
    EXPECT_EQ(Ask(MB_YESNO,
                  [this](Display* d, TestShownMessageBox const& b) {
                      // Typed to the owner while the box is up: dropped.
                      TestInjectKey(owner_, 'A', true);
                      TestInjectKey(owner_, 'A', false);
                      TestInjectMouseButton(owner_, 1, true, 10, 10);
                      TestInjectMouseButton(owner_, 1, false, 10, 10);
                      // Not input: the owner gets it after the box.
                      TestInjectClose(owner_);
                      Key(d, b, XK_Return);
                  }),
              IDYES);
    EXPECT_TRUE(Only({WM_CLOSE}).empty()) << "nothing reaches the owner while the box is up";
    // Twice: SDL ends a pump at the mark its last one left, before events
    // pushed since.
    Drain();
    Drain();
    EXPECT_TRUE(Only({WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_LBUTTONDOWN, WM_LBUTTONUP}).empty());
    EXPECT_EQ(Only({WM_CLOSE}).size(), 1u);
}

// The process's descriptors all taken (its open-file limit reached), a box
// still opens its face and waits for its answer: it may be the one that says
// a save failed for that reason. So does the next one, the descriptor the
// first took being held back again.
TEST_F(MessageBoxOnXvfb, ShowsWhenNoDescriptorIsFree)
{
    std::unique_ptr<Display, decltype(&XCloseDisplay)> const connection(XOpenDisplay(nullptr), &XCloseDisplay);
    ASSERT_NE(connection, nullptr);
    Display* display = connection.get();
    for (int round : {1, 2}) {
        SCOPED_TRACE(round);
        vun2test::NoFreeDescriptor full;
        ASSERT_TRUE(full.Lowered());
        int const none = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        int const openError = none < 0 ? errno : 0;
        if (none >= 0) {
            ::close(none);
        }
        bool seen = false;
        std::thread helper([display, &seen] {
            TestShownMessageBox box;
            for (int waited = 0; waited < 1000 && !TestGetShownMessageBox(&box); ++waited) {
                ::usleep(10000);
            }
            if (box.x11Window != 0) {
                seen = true;
                Key(display, box, XK_Return);
            }
        });
        int const answer = MessageBoxA(owner_, "開いているファイルが多すぎます。", kCaption, MB_OK);
        full.Restore();
        helper.join();
        EXPECT_EQ(openError, EMFILE);
        EXPECT_TRUE(seen) << "no box on the X server";
        EXPECT_EQ(answer, IDOK);
        auto const log = TestTakeMessageBoxLog();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_FALSE(log[0].unanswered) << "ended by the patience: the keys never reached it";
    }
}

// A box that should be shown but cannot be (here: asked on a thread that does
// not run the windows) answers 0 and says why on standard error.
TEST_F(MessageBoxOnXvfb, ABoxThatCannotBeShownSaysSo)
{
    testing::internal::CaptureStderr();
    int answer = -1;
    std::thread([&answer] { answer = MessageBoxA(nullptr, "データの\n書き込み", kCaption, MB_YESNO); }).join();
    std::string const errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(errors, "message box not shown (not on the thread that runs the windows): " + Cp932ToUtf8(kCaption) + ": " +
                          Cp932ToUtf8("データの 書き込み") + "\n");
    TestTakeMessageBoxLog();
}

}  // namespace
}  // namespace wintest
