// Typed text, the input method's composition and dropped files, from SDL's
// text, text-editing and drop events.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

#include "Kernel/Kernel.h"
#include "Window/WindowInternal.h"
#include "Window/WindowTestHooks.h"

namespace platform {

namespace {

// Turns SDL's text, editing and drop events into the window messages a program expects, and
// answers the Imm and Drag calls the program then makes. The composition as the desktop has it now
// is kept in `live`, and a copy joins `posted` with each WM_IME_COMPOSITION. The program's
// questions are answered from `taken`, so they match the message being handled rather than later
// typing. Dropped paths gather in the window until the drop completes and then pass to the program
// with WM_DROPFILES. Text and paths leave here in code page 932, and offsets count its bytes.
constexpr LPARAM kCompositionFlags = GCS_COMPSTR | GCS_COMPATTR | GCS_COMPCLAUSE | GCS_CURSORPOS | GCS_DELTASTART;

bool Composes(HWND w) { return w->imeEnabled && w->ime.open; }

// The context of a live window of this process, or null.
HIMC ContextOf(HIMC context)
{
    // The tests run in this order because `owner` is read from the context. It is null until
    // ImmGetContext sets it, and the last test accepts only the context built into that very
    // window.
    if (context == nullptr || Resolve(context->owner) == nullptr || &context->owner->ime != context) {
        return nullptr;
    }
    return context;
}

// Bytes that the first `characters` UTF-8 characters of `utf8` take in code page 932.
DWORD Cp932BytesOfPrefix(char const* utf8, int characters)
{
    std::size_t end = 0;
    std::size_t const size = std::strlen(utf8);
    // Each round takes one lead byte and then its continuation bytes (10xxxxxx). For an "a"
    // followed by one kana and `characters` 2, `end` stops at 4 and the converted prefix is 3
    // bytes. Asking for more characters than there are takes the whole text.
    for (int i = 0; i < characters && end < size; ++i) {
        ++end;
        while (end < size && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) {
            ++end;
        }
    }
    return static_cast<DWORD>(Utf8ToCp932(std::string(utf8, end).c_str()).size());
}

void Commit(HWND w, std::string text)
{
    HIMC__& ime = w->ime;
    // With `live` emptied, ImeTakesKeys lets keys through again and the next editing text starts a
    // new composition.
    ime.live = ImeSnapshot{};
    ime.fedClauses.clear();
    ime.fedAttributes.clear();
    ImeSnapshot done;
    done.result = std::move(text);
    PostComposition(w, std::move(done), GCS_RESULTSTR);
    PostMessageA(w, WM_IME_ENDCOMPOSITION, 0, 0);
}

}  // namespace

// WM_IME_COMPOSITION, answered from `snapshot` once it is taken from the queue.
void PostComposition(HWND w, ImeSnapshot snapshot, LPARAM flags)
{
    WPARAM first = 0;
    // `text` refers into `snapshot`, so wParam must be worked out before the snapshot is moved
    // away. It holds the first character: bytes 0x82 0xA0 give 0x82A0, a plain "A" gives 0x41, and
    // no text gives 0.
    std::string const& text = snapshot.result.empty() ? snapshot.composition : snapshot.result;
    if (!text.empty()) {
        auto const lead = static_cast<unsigned char>(text[0]);
        first = IsDBCSLeadByte(lead) != 0 && text.size() > 1 ? (lead << 8) | static_cast<unsigned char>(text[1]) : lead;
    }
    {
        auto& system = System();
        std::lock_guard lock(system.mutex);
        // Stored before the message is posted, so that the snapshot is there when the message is
        // taken. One goes in per message, in the same order.
        w->ime.posted.push_back(std::move(snapshot));
    }
    PostMessageA(w, WM_IME_COMPOSITION, first, flags);
}

// The composition's clauses and attributes: what the test side gave, else
// one clause, split around the part the desktop marks as being converted.
void Describe(HIMC__ const& ime, ImeSnapshot& next, DWORD markStart, DWORD markEnd)
{
    DWORD const size = static_cast<DWORD>(next.composition.size());
    // Given attributes are used only when there is exactly one for each byte of the text; a list
    // of another length belongs to some other text.
    if (ime.fedAttributes.size() == size) {
        next.attributes = ime.fedAttributes;
    } else {
        next.attributes.assign(size, ATTR_INPUT);
        for (DWORD i = markStart; i < markEnd && i < size; ++i) {
            next.attributes[i] = ATTR_TARGET_CONVERTED;
        }
    }
    if (!ime.fedClauses.empty() && ime.fedClauses.front() == 0 && ime.fedClauses.back() == size) {
        next.clauses = ime.fedClauses;
        return;
    }
    // Bounds run from 0 to the size. A mark at 0, at the end or equal to the bound before it adds
    // nothing: for 6 bytes, marks 2 and 4 give {0, 2, 4, 6}, while marks 0 and 0 give {0, 6}.
    next.clauses = {0};
    for (DWORD mark : {markStart, markEnd}) {
        if (mark > next.clauses.back() && mark < size) {
            next.clauses.push_back(mark);
        }
    }
    next.clauses.push_back(size);
}

void PostNotify(HWND w, WPARAM command, LPARAM value) { PostMessageA(w, WM_IME_NOTIFY, command, value); }

// ---------------------------------------------------------------- from SDL's events

void OnTextInput(HWND w, char const* utf8)
{
    std::string text = Utf8ToCp932(utf8);
    if (text.empty() || !w->imeEnabled) {
        return;
    }
    // Text that arrives during a composition is its result; otherwise it is plain typing.
    if (Composes(w) && !w->ime.live.composition.empty()) {
        Commit(w, std::move(text));
        return;
    }
    // A double-byte character goes out as two WM_CHARs, lead byte first. The cast keeps bytes from
    // 0x80 up from being sign-extended into wParam where char is signed.
    for (char byte : text) {
        PostMessageA(w, WM_CHAR, static_cast<unsigned char>(byte), 1);
    }
}

void OnTextEditing(HWND w, char const* utf8, int start, int length)
{
    if (!Composes(w)) {
        return;
    }
    HIMC__& ime = w->ime;
    ImeSnapshot next;
    next.composition = Utf8ToCp932(utf8);
    // Empty text ends the composition; when none is under way, the program has nothing to be told.
    if (next.composition.empty()) {
        if (!ime.live.composition.empty()) {
            CancelComposition(w);
        }
        return;
    }
    // Must be read before `live` is replaced: an empty `live` marks a new composition, whose
    // WM_IME_STARTCOMPOSITION has to precede its first text.
    bool const starting = ime.live.composition.empty();
    DWORD const size = static_cast<DWORD>(next.composition.size());
    // `start` and `length` count characters, while the program gets bytes. In three double-byte
    // characters, start 1 and length 1 mark bytes 2 to 4 of 6. Negative values count as 0.
    DWORD const markStart = std::min(Cp932BytesOfPrefix(utf8, std::max(start, 0)), size);
    DWORD const markEnd = std::min(Cp932BytesOfPrefix(utf8, std::max(start, 0) + std::max(length, 0)), size);
    next.cursor = markStart;
    Describe(ime, next, markStart, markEnd);
    ime.live = next;
    if (starting) {
        PostMessageA(w, WM_IME_STARTCOMPOSITION, 0, 0);
    }
    PostComposition(w, std::move(next), kCompositionFlags);
}

void ApplyTextInput()
{
    auto& system = System();
    // Only the thread that runs SDL's video switches its text input; a call from another thread
    // changes nothing.
    if (!system.videoReady || system.videoThread != GetCurrentThreadId()) {
        return;
    }
    bool any = false;
    {
        std::lock_guard lock(system.mutex);
        for (HWND each : system.windows) {
            any = any || (each->imeEnabled && !each->destroying);
        }
    }
    // One enabled window is enough to keep text input on. SDL is called only when the state has to
    // change, and after the mutex is released.
    if (any && SDL_IsTextInputActive() == SDL_FALSE) {
        SDL_StartTextInput();
    } else if (!any && SDL_IsTextInputActive() == SDL_TRUE) {
        SDL_StopTextInput();
    }
}

bool ImeTakesKeys(HWND w) { return Composes(w) && !w->ime.live.composition.empty(); }

void CancelComposition(HWND w)
{
    HIMC__& ime = w->ime;
    ime.fedClauses.clear();
    ime.fedAttributes.clear();
    if (ime.live.composition.empty()) {
        return;
    }
    // Emptied before SDL is told, so an empty editing event that follows finds no composition and
    // posts nothing more.
    ime.live = ImeSnapshot{};
    if (System().videoReady) {
        SDL_ClearComposition();
    }
    // The empty snapshot lets the program read a text of length zero before it sees the end
    // message.
    PostComposition(w, ImeSnapshot{}, kCompositionFlags);
    PostMessageA(w, WM_IME_ENDCOMPOSITION, 0, 0);
}

void OnDropFile(HWND w, char const* utf8Path)
{
    if ((w->exStyle & WS_EX_ACCEPTFILES) == 0) {
        return;  // the window takes no files
    }
    // The path gets a drive form: /tmp/a.txt becomes Z:\tmp\a.txt.
    std::string path = std::string("Z:") + utf8Path;
    std::replace(path.begin(), path.end(), '/', '\\');
    if (w->drop == nullptr) {
        w->drop = new HDROP__;
    }
    w->drop->paths.push_back(Utf8ToCp932(path.c_str()));
}

void OnDropComplete(HWND w)
{
    if (w->drop == nullptr) {
        return;
    }
    // Detached first, so that the next drop starts a list of its own. Once posted, the list
    // belongs to the receiver, which frees it with DragFinish; if posting fails, it is freed here.
    HDROP drop = std::exchange(w->drop, nullptr);
    if (PostMessageA(w, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0) == 0) {
        delete drop;
    }
}

void ReleaseWindowInput(HWND w)
{
    // Frees only a drop still being gathered; one already posted has left `w->drop`.
    delete std::exchange(w->drop, nullptr);
    w->ime.posted.clear();
}

// ---------------------------------------------------------------- input method

HIMC ImmGetContext(HWND hwnd)
{
    HWND w = Resolve(hwnd);
    if (w == nullptr || w->thread != GetCurrentThreadId()) {
        return nullptr;
    }
    // The context is a part of the window, so nothing is allocated here and ImmReleaseContext has
    // nothing to free. Setting the owner is what makes ContextOf accept it.
    w->ime.owner = w;
    return &w->ime;
}

BOOL ImmReleaseContext(HWND hwnd, HIMC context)
{
    return Resolve(hwnd) != nullptr && ContextOf(context) != nullptr ? 1 : 0;
}

BOOL ImmGetOpenStatus(HIMC context)
{
    HIMC c = ContextOf(context);
    return c != nullptr && c->open ? 1 : 0;
}

BOOL ImmSetOpenStatus(HIMC context, BOOL open)
{
    HIMC c = ContextOf(context);
    if (c == nullptr) {
        return 0;
    }
    // Only a real change is notified. Closing cancels the composition first, so its messages are
    // queued ahead of IMN_SETOPENSTATUS.
    if (c->open != (open != 0)) {
        if (open == 0) {
            CancelComposition(c->owner);
        }
        c->open = open != 0;
        PostNotify(c->owner, IMN_SETOPENSTATUS, 0);
    }
    return 1;
}

BOOL ImmGetConversionStatus(HIMC context, DWORD* conversion, DWORD* sentence)
{
    HIMC c = ContextOf(context);
    if (c == nullptr) {
        return 0;
    }
    // The mode is derived from the open state alone. Either pointer may be null when the caller
    // wants just the other value.
    if (conversion != nullptr) {
        *conversion = c->open ? IME_CMODE_NATIVE : IME_CMODE_ALPHANUMERIC;
    }
    if (sentence != nullptr) {
        *sentence = IME_SMODE_NONE;
    }
    return 1;
}

BOOL ImmNotifyIME(HIMC context, DWORD action, DWORD index, DWORD value)
{
    HIMC c = ContextOf(context);
    if (c == nullptr) {
        return 0;
    }
    switch (action) {
    case NI_COMPOSITIONSTR:
        if (index == CPS_CANCEL) {
            CancelComposition(c->owner);
            return 1;
        }
        if (index == CPS_COMPLETE) {
            if (!c->live.composition.empty()) {
                // Copied out because Commit empties `live`. The text as it stands becomes the
                // result.
                std::string text = c->live.composition;
                if (System().videoReady) {
                    SDL_ClearComposition();
                }
                Commit(c->owner, std::move(text));
            }
            return 1;
        }
        return 0;
    // Both page values are kept apart from the list; ImmGetCandidateListA writes them into its
    // header.
    case NI_SETCANDIDATE_PAGESTART: c->pageStart = value; return 1;
    case NI_SETCANDIDATE_PAGESIZE: c->pageSize = value; return 1;
    default: return 0;
    }
}

LONG ImmGetCompositionStringA(HIMC context, DWORD index, void* buffer, DWORD bufferBytes)
{
    HIMC c = ContextOf(context);
    if (c == nullptr) {
        return IMM_ERROR_GENERAL;
    }
    ImeSnapshot const& s = c->taken;
    void const* data = nullptr;
    std::size_t size = 0;
    switch (index) {
    case GCS_CURSORPOS: return static_cast<LONG>(s.cursor);
    case GCS_DELTASTART: return 0;
    case GCS_COMPSTR: data = s.composition.data(); size = s.composition.size(); break;
    case GCS_RESULTSTR: data = s.result.data(); size = s.result.size(); break;
    case GCS_COMPATTR: data = s.attributes.data(); size = s.attributes.size(); break;
    // Sizes are in bytes, so the clauses {0, 2, 4, 6} report 16.
    case GCS_COMPCLAUSE: data = s.clauses.data(); size = s.clauses.size() * sizeof(DWORD); break;
    default: return IMM_ERROR_NODATA;
    }
    // A call without a buffer learns the size needed. With one, the data is cut to fit and gets no
    // terminating null.
    if (bufferBytes == 0 || buffer == nullptr) {
        return static_cast<LONG>(size);
    }
    size = std::min<std::size_t>(size, bufferBytes);
    // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
    if (size != 0) {
        std::memcpy(buffer, data, size);
    }
    return static_cast<LONG>(size);
}

BOOL ImmSetCompositionStringA(HIMC context, DWORD, void const*, DWORD, void const*, DWORD)
{
    (void)ContextOf(context);
    return 0;
}

DWORD ImmGetCandidateListA(HIMC context, DWORD index, CANDIDATELIST* list, DWORD bufferBytes)
{
    HIMC c = ContextOf(context);
    if (c == nullptr || index != 0 || c->candidates.empty()) {
        return 0;
    }
    auto const size = static_cast<DWORD>(c->candidates.size());
    if (bufferBytes == 0 || list == nullptr) {
        return size;
    }
    // Unlike a composition string, a list is copied whole or not at all.
    if (bufferBytes < size) {
        return 0;
    }
    std::memcpy(list, c->candidates.data(), size);
    auto* header = list;
    // Written to the caller's copy only; the stored image stays as it was.
    header->dwPageStart = c->pageStart;
    header->dwPageSize = c->pageSize;
    return size;
}

// ---------------------------------------------------------------- dropped files

void DragAcceptFiles(HWND hwnd, BOOL accept)
{
    HWND w = Resolve(hwnd);
    if (w == nullptr) {
        return;
    }
    if (accept != 0) {
        w->exStyle |= WS_EX_ACCEPTFILES;
    } else {
        w->exStyle &= ~WS_EX_ACCEPTFILES;
    }
    // SDL has one drop switch for the whole process, so a change to one window has to look at all
    // the others.
    auto& system = System();
    bool any = false;
    {
        std::lock_guard lock(system.mutex);
        for (HWND each : system.windows) {
            any = any || (each->exStyle & WS_EX_ACCEPTFILES) != 0;
        }
    }
    // The desktop offers drops only while some window takes them.
    if (system.videoReady && system.videoThread == GetCurrentThreadId()) {
        SDL_EventState(SDL_DROPFILE, any ? SDL_ENABLE : SDL_DISABLE);
    }
}

UINT DragQueryFileA(HDROP drop, UINT index, char* buffer, UINT bufferSize)
{
    if (drop == nullptr) {
        return 0;
    }
    // This index asks for the number of files instead of a path.
    if (index == 0xFFFFFFFFu) {
        return static_cast<UINT>(drop->paths.size());
    }
    if (index >= drop->paths.size()) {
        return 0;
    }
    std::string const& path = drop->paths[index];
    if (buffer == nullptr) {
        return static_cast<UINT>(path.size());
    }
    // Must come before the copy, as `bufferSize - 1` would wrap round. A 12-byte path in an 8-byte
    // buffer gives 7 bytes and the null, and returns 7.
    if (bufferSize == 0) {
        return 0;
    }
    std::size_t const n = std::min<std::size_t>(path.size(), bufferSize - 1);
    std::memcpy(buffer, path.data(), n);
    buffer[n] = '\0';
    return static_cast<UINT>(n);
}

// Ends the ownership that WM_DROPFILES handed over; null does nothing.
void DragFinish(HDROP drop) { delete drop; }

}  // namespace platform
