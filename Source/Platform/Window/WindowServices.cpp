// Message boxes, the clipboard, and the entries of the libraries the engine
// reaches by name (User32, Imm32, dwmapi, comctl32).
#include <algorithm>
#include <cctype>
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

// ---------------------------------------------------------------- message boxes

int MessageBoxA(HWND owner, char const* text, char const* caption, UINT type)
{
    // The platform layer's literals are UTF-8.
    static const std::vector<BoxButton> kButtons[] = {
        {{IDOK, "OK"}},
        {{IDOK, "OK"}, {IDCANCEL, "キャンセル"}},
        {{IDABORT, "中止"}, {IDRETRY, "再試行"}, {IDIGNORE, "無視"}},
        {{IDYES, "はい"}, {IDNO, "いいえ"}, {IDCANCEL, "キャンセル"}},
        {{IDYES, "はい"}, {IDNO, "いいえ"}},
        {{IDRETRY, "再試行"}, {IDCANCEL, "キャンセル"}},
    };
    UINT kind = type & 0xF;
    // The low four bits index the table, so its order must follow the MB_ values from MB_OK (0) to
    // MB_RETRYCANCEL (5). Higher kinds fail with 0, which is no button's answer.
    if (kind >= std::size(kButtons)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto const& buttons = kButtons[kind];
    // The default button is counted from 0 in bits 8 to 11: MB_DEFBUTTON2 (0x100) gives 1. A
    // number past the last button falls back to the last one.
    std::size_t defaultIndex = std::min<std::size_t>((type >> 8) & 0xF, buttons.size() - 1);
    // Esc and the close box: Cancel, No of Yes/No, or the one button; none
    // for Abort/Retry/Ignore.
    std::size_t escapeIndex = buttons.size() == 1 ? 0 : kNoEscape;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        if (buttons[i].answer == IDCANCEL || (buttons[i].answer == IDNO && kind == MB_YESNO)) {
            escapeIndex = i;
        }
    }
    // This answer stands when the box is neither scripted nor shown.
    int answer = buttons[defaultIndex].answer;
    std::string shownText = text != nullptr ? text : "";
    std::string shownCaption = caption != nullptr ? caption : "Error";

    auto& system = System();
    bool scripted = false;
    {
        // The lock covers just the script queue. Holding it while the box waits for the user would
        // stop other threads that need the shared state.
        std::lock_guard lock(system.mutex);
        if (!system.scriptedAnswers.empty()) {
            answer = system.scriptedAnswers.front();
            system.scriptedAnswers.pop_front();
            scripted = true;
        }
    }
    char const* quiet = std::getenv("VUN2_MESSAGEBOX_DEFAULT");
    // The order matters: a scripted or quiet box never starts video, and HeadlessDriver can tell
    // the driver only after EnsureVideo has started it.
    bool show = !scripted && (quiet == nullptr || std::strcmp(quiet, "1") != 0) && EnsureVideo() && !HeadlessDriver();
    bool unanswered = false;
    // On the way out after a termination signal (a session ending) nobody is
    // waited for: the box is not shown and answers as Esc would, as one that
    // was up when the signal came does.
    if (show && TerminationSignalled()) {
        show = false;
        unanswered = true;
        answer = buttons[escapeIndex != kNoEscape ? escapeIndex : defaultIndex].answer;
    }
    if (show) {
        // 0, as the system's box gives when it cannot be shown: no answer.
        answer = ShowMessageBox(owner, shownText, shownCaption, buttons, defaultIndex, escapeIndex, unanswered);
    }
    std::lock_guard lock(system.mutex);
    // Keeps the first 256 boxes; later ones are answered but not logged.
    if (system.messageBoxLog.size() < 256) {
        system.messageBoxLog.push_back({shownText, shownCaption, type, answer, unanswered});
    }
    return answer;
}

// ---------------------------------------------------------------- clipboard

namespace {

struct Clipboard {
    // A plain mutex that cannot be taken twice by one thread, so the clipboard functions must not
    // call each other while they hold it.
    std::mutex mutex;
    bool open = false;
    DWORD thread = 0;
    HANDLE taken = nullptr;  // the last block handed out by GetClipboardData
};

Clipboard& TheClipboard()
{
    static Clipboard clipboard;
    return clipboard;
}

}  // namespace

BOOL OpenClipboard(HWND)
{
    auto& clipboard = TheClipboard();
    std::lock_guard lock(clipboard.mutex);
    // The thread that has the clipboard open may open it again. There is no count, so a single
    // CloseClipboard ends all its opens.
    if (clipboard.open && clipboard.thread != GetCurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    clipboard.open = true;
    clipboard.thread = GetCurrentThreadId();
    return 1;
}

BOOL CloseClipboard()
{
    auto& clipboard = TheClipboard();
    std::lock_guard lock(clipboard.mutex);
    if (!clipboard.open) {
        return 0;
    }
    // The block in `taken` is kept, so text fetched before the close stays readable after it.
    clipboard.open = false;
    return 1;
}

BOOL EmptyClipboard()
{
    auto& clipboard = TheClipboard();
    std::lock_guard lock(clipboard.mutex);
    if (!clipboard.open || !EnsureVideo()) {
        return 0;
    }
    SDL_SetClipboardText("");
    return 1;
}

HANDLE GetClipboardData(UINT format)
{
    auto& clipboard = TheClipboard();
    std::lock_guard lock(clipboard.mutex);
    // Text is the one format served. The checks run left to right, so video is started only for a
    // request that could succeed.
    if (!clipboard.open || format != CF_TEXT || !EnsureVideo() || SDL_HasClipboardText() == SDL_FALSE) {
        return nullptr;
    }
    char* utf8 = SDL_GetClipboardText();
    // SDL holds the text as UTF-8 while callers of CF_TEXT get code page 932.
    std::string const text = Utf8ToCp932(utf8 != nullptr ? utf8 : "");
    SDL_free(utf8);
    if (text.empty()) {
        return nullptr;
    }
    // One byte more than the text, for the terminating zero that the copy below includes.
    HANDLE block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    if (block == nullptr) {
        return nullptr;
    }
    std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    // The block belongs to the clipboard and callers must not free it. It lives until the next
    // successful fetch; a failed one returns earlier and leaves it in place.
    if (clipboard.taken != nullptr) {
        GlobalFree(clipboard.taken);
    }
    clipboard.taken = block;
    return block;
}

HANDLE SetClipboardData(UINT format, HANDLE block)
{
    auto& clipboard = TheClipboard();
    std::lock_guard lock(clipboard.mutex);
    if (!clipboard.open || format != CF_TEXT || block == nullptr || !EnsureVideo()) {
        return nullptr;
    }
    SIZE_T const size = GlobalSize(block);
    auto const* bytes = static_cast<char const*>(GlobalLock(block));
    // The text ends at the first zero byte or at the end of the block, so a block without a
    // terminator is not read past its size.
    std::string const text(bytes, strnlen(bytes, size));
    GlobalUnlock(block);
    SDL_SetClipboardText(Cp932ToUtf8(text.c_str()).c_str());
    // On success the block is taken over and freed here, and the returned handle is only a sign of
    // success. On the failures above it still belongs to the caller.
    GlobalFree(block);
    return block;
}

// ---------------------------------------------------------------- libraries reached by name

BOOL WINNLSEnableIME(HWND hwnd, BOOL enable)
{
    HWND w = Resolve(hwnd);
    if (w == nullptr) {
        return 0;
    }
    BOOL old = w->imeEnabled ? 1 : 0;
    // A composition in progress is dropped while the window still counts as enabled, and only from
    // the window's own thread.
    if (enable == 0 && w->thread == GetCurrentThreadId()) {
        CancelComposition(w);
    }
    w->imeEnabled = enable != 0;
    // Follows the change of the flag because text input stays on while some window has the input
    // method enabled.
    ApplyTextInput();
    return old;
}

BOOL WINNLSGetEnableStatus(HWND hwnd)
{
    HWND w = Resolve(hwnd);
    return w != nullptr && w->imeEnabled ? 1 : 0;
}

BOOL UpdateLayeredWindow(HWND hwnd, HDC, POINT*, SIZE*, HDC, POINT*, COLORREF, BLENDFUNCTION*, DWORD)
{
    HWND w = Resolve(hwnd);
    // Only the handle and the layered style are checked. The picture arguments are ignored, so
    // success says nothing about what is on screen.
    if (w == nullptr || (w->exStyle & WS_EX_LAYERED) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return 1;
}

HRESULT DwmEnableComposition(UINT action)
{
    if (action > DWM_EC_ENABLECOMPOSITION) {
        return E_INVALIDARG;
    }
    // Just a stored flag: DwmIsCompositionEnabled reports it and ResetSystemSide turns it back on.
    System().compositionEnabled = action == DWM_EC_ENABLECOMPOSITION;
    return S_OK;
}

HRESULT DwmIsCompositionEnabled(BOOL* enabled)
{
    if (enabled == nullptr) {
        return E_INVALIDARG;
    }
    *enabled = System().compositionEnabled ? 1 : 0;
    return S_OK;
}

// Has nothing to set up; it exists so that the name can be found in comctl32.dll.
void InitCommonControls() {}

void RegisterWindowModules()
{
    // The strings are what callers look the entries up by, so they must stay as they are even if a
    // function here is renamed.
    RegisterModule("User32.dll", {{"WINNLSEnableIME", AsProc(&WINNLSEnableIME)},
                                  {"WINNLSGetEnableStatus", AsProc(&WINNLSGetEnableStatus)},
                                  {"UpdateLayeredWindow", AsProc(&UpdateLayeredWindow)}});
    RegisterModule("Imm32.dll", {{"ImmGetContext", AsProc(&ImmGetContext)},
                                 {"ImmReleaseContext", AsProc(&ImmReleaseContext)},
                                 {"ImmGetOpenStatus", AsProc(&ImmGetOpenStatus)},
                                 {"ImmSetOpenStatus", AsProc(&ImmSetOpenStatus)},
                                 {"ImmGetConversionStatus", AsProc(&ImmGetConversionStatus)},
                                 {"ImmNotifyIME", AsProc(&ImmNotifyIME)},
                                 {"ImmGetCompositionStringA", AsProc(&ImmGetCompositionStringA)},
                                 {"ImmSetCompositionStringA", AsProc(&ImmSetCompositionStringA)},
                                 {"ImmGetCandidateListA", AsProc(&ImmGetCandidateListA)}});
    RegisterModule("dwmapi.dll", {{"DwmEnableComposition", AsProc(&DwmEnableComposition)},
                                  {"DwmIsCompositionEnabled", AsProc(&DwmIsCompositionEnabled)}});
    RegisterModule("comctl32.dll", {{"InitCommonControls", AsProc(&InitCommonControls)}});
}

}  // namespace platform
