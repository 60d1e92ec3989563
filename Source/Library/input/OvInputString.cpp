// Text input: the typed-character ring that the window fills, key-input
// handles that take characters from it each frame and apply the editing codes,
// and the input method's composition and candidates, which the engine keeps
// to draw them itself.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "OvInput.h"
#include "OvLog.h"
#include "OvMemory.h"
#include "OvString.h"
#include "OvThread.h"
#include "Window/Window.h"

namespace ovkit {

using namespace platform;

// The state that the functions below share. HandleIMEMessage and Paste put bytes into the ring
// through PushTypedChar, and StepKeyInput takes them out for the record named by activeHandle.
// activeHandle is -1 when no field takes input. The composition, clauses, attributes and candidate
// list are filled by HandleIMEMessage and read when the text is drawn.
TEXT_INPUT_STATE TextInput;

namespace {

constexpr int RingLast = TYPED_CHAR_RING_SIZE - 1;
constexpr int HandleTypeKeyInput = 9;

bool IsLead(std::uint8_t byte) { return IsDoubleByteLead(byte, GetCharSet()) != 0; }

}  // namespace

// Turns a handle into its record, or null if the handle is stale or not a key-input handle. A
// handle packs the slot in bits 0-15, a check number in bits 16-25 and the type in bits 26-30, so
// slot 2 with check 5 is 0x24050002.
KEY_INPUT_RECORD* GetKeyInputRecord(int handle)
{
    if (handle < 0 || ((handle >> 26) & 0x1F) != HandleTypeKeyInput) {
        return nullptr;
    }
    int const slot = handle & 0xFFFF;
    if (slot >= MAX_KEY_INPUTS) {
        return nullptr;
    }
    KEY_INPUT_RECORD* record = &TextInput.keyInputs[slot];
    // A slot is reused after its handle is deleted. The check number differs from one handle to
    // the next, so an old handle to a reused slot is refused here instead of reaching the new
    // owner's text.
    if (record->used == 0 || record->check != ((handle >> 16) & 0x3FF)) {
        return nullptr;
    }
    return record;
}

namespace {

// The flag records the wanted state even when the system call is not available or there is no
// window yet, because MakeKeyInputHandle and DeleteKeyInputHandle decide by the flag alone whether
// a switch is due.
void SwitchIME(bool on)
{
    if (WinApi.user.WINNLSEnableIME != nullptr && GetMainWindow() != nullptr) {
        CallWinApi<BOOL(HWND, BOOL)>(WinApi.user.WINNLSEnableIME, GetMainWindow(), on ? 1 : 0);
    }
    TextInput.imeEnabled = on ? 1 : 0;
}

// Resets the size together with the pointer, since CandidateText checks its offsets against that
// size. Calling it with no list kept does no harm.
void FreeCandidateList()
{
    if (TextInput.candidateList != nullptr) {
        OV_FREE(TextInput.candidateList);
        TextInput.candidateList = nullptr;
    }
    TextInput.candidateListSize = 0;
}

// The window's input context for one call; null when there is none to ask.
class ImeContext {
public:
    // Gets the context on construction and releases it in the destructor, so each scope that needs
    // the input method holds it for that scope only. When no context is obtained the other methods
    // return a neutral value (-1 from Read, 0 from the rest), and callers may use them untested.
    ImeContext()
        : window_(GetMainWindow())
    {
        if (window_ != nullptr && WinApi.imm.ImmGetContext != nullptr) {
            context_ = CallWinApi<HIMC(HWND)>(WinApi.imm.ImmGetContext, window_);
        }
    }
    ~ImeContext()
    {
        if (context_ != nullptr && WinApi.imm.ImmReleaseContext != nullptr) {
            CallWinApi<BOOL(HWND, HIMC)>(WinApi.imm.ImmReleaseContext, window_, context_);
        }
    }
    // A copy would release the same context twice.
    ImeContext(ImeContext const&) = delete;
    ImeContext& operator=(ImeContext const&) = delete;

    explicit operator bool() const { return context_ != nullptr; }
    HIMC get() const { return context_; }

    // Bytes of a composition string read into `buffer` (at most size bytes); -1 when none.
    int Read(DWORD index, void* buffer, int size) const
    {
        if (context_ == nullptr || WinApi.imm.ImmGetCompositionStringA == nullptr) {
            return -1;
        }
        LONG const got = CallWinApi<LONG(HIMC, DWORD, void*, DWORD)>(WinApi.imm.ImmGetCompositionStringA, context_,
                                                                    index, buffer, static_cast<DWORD>(size));
        // Callers use the result as an index into the buffer, so it is kept between -1 and size
        // whatever the input method reports.
        return got < 0 ? -1 : static_cast<int>(got > size ? size : got);
    }

    LONG Cursor() const
    {
        if (context_ == nullptr || WinApi.imm.ImmGetCompositionStringA == nullptr) {
            return 0;
        }
        return CallWinApi<LONG(HIMC, DWORD, void*, DWORD)>(WinApi.imm.ImmGetCompositionStringA, context_,
                                                          GCS_CURSORPOS, nullptr, 0);
    }

    BOOL Notify(DWORD action, DWORD index, DWORD value) const
    {
        if (context_ == nullptr || WinApi.imm.ImmNotifyIME == nullptr) {
            return 0;
        }
        return CallWinApi<BOOL(HIMC, DWORD, DWORD, DWORD)>(WinApi.imm.ImmNotifyIME, context_, action, index, value);
    }

    BOOL SetOpen(BOOL open) const
    {
        if (context_ == nullptr || WinApi.imm.ImmSetOpenStatus == nullptr) {
            return 0;
        }
        return CallWinApi<BOOL(HIMC, BOOL)>(WinApi.imm.ImmSetOpenStatus, context_, open);
    }

private:
    HWND window_;
    HIMC context_ = nullptr;
};

// A composition string read whole into a buffer of `size` bytes, terminated;
// a double-byte character cut by the end is dropped.
int ReadImeText(ImeContext const& ime, DWORD index, char* buffer, int size)
{
    // One byte is held back for the terminator, so size must be at least 1. A failed read gives an
    // empty string, not the old contents.
    int length = ime.Read(index, buffer, size - 1);
    if (length < 0) {
        length = 0;
    }
    buffer[length] = 0;
    if (length > 0 && GetCharPart(buffer, length - 1, GetCharSet()) == 1) {
        buffer[--length] = 0;
    }
    return length;
}

// An empty first byte is what DrawIMECandidates takes as "nothing being composed". The counts are
// reset with it, because clauses and attributes are positions in the old text.
void ClearComposition()
{
    TextInput.composition[0] = 0;
    TextInput.clauseCount = 0;
    TextInput.attributeCount = 0;
}

bool VistaOrNewer() { return GetOsVersionCode() >= 0x108; }

// Keeps a copy of the input method's candidate list.
void KeepCandidateList(ImeContext const& ime)
{
    if (!ime || WinApi.imm.ImmGetCandidateListA == nullptr) {
        return;
    }
    auto getList = [&](CANDIDATELIST* list, DWORD size) {
        return CallWinApi<DWORD(HIMC, DWORD, CANDIDATELIST*, DWORD)>(WinApi.imm.ImmGetCandidateListA, ime.get(), 0,
                                                                      list, size);
    };
    // The first call, with no buffer, only asks for the size. A size of 0 returns before anything
    // is freed, so the list kept earlier stays.
    DWORD const size = getList(nullptr, 0);
    if (size == 0) {
        return;
    }
    FreeCandidateList();
    auto* list = static_cast<CANDIDATELIST*>(OV_ALLOC(static_cast<int>(size)));
    if (list == nullptr) {
        FatalErrorFormat("漢字変換候補を保存するメモリの確保に失敗しました( 確保しようとしたサイズ %d バイト )",
                         static_cast<int>(size));
    }
    // The old list is already gone at this point, so a failed read leaves no candidates at all.
    // The new block is stored in the shared state only once it has been filled.
    if (size < sizeof(CANDIDATELIST) || getList(list, size) == 0) {
        OV_FREE(list);
        WriteLogFormat("漢字変換候補の取得に失敗しました  BufSize:%d\n", static_cast<int>(size));
        return;
    }
    TextInput.candidateList = list;
    TextInput.candidateListSize = static_cast<int>(size);
}

// A candidate of the kept list, or null when its offset lies outside the list.
char const* CandidateText(int index)
{
    CANDIDATELIST const* list = TextInput.candidateList;
    // The end of the offset table entry for this index. The table starts 24 bytes into the list,
    // so index 2 needs 24 + 3 * 4 = 36 bytes, and dwOffset[2] may be read only if the kept block
    // is that long.
    auto const headerEnd = offsetof(CANDIDATELIST, dwOffset) + (static_cast<std::size_t>(index) + 1) * sizeof(DWORD);
    if (list == nullptr || index < 0 || static_cast<DWORD>(index) >= list->dwCount ||
        headerEnd > static_cast<std::size_t>(TextInput.candidateListSize)) {
        return nullptr;
    }
    DWORD const offset = list->dwOffset[index];
    auto const* bytes = reinterpret_cast<char const*>(list);
    // The text must also end inside the block. Without a terminator in the remaining bytes, the
    // formatting in GetIMECandidatePage would read past it.
    if (offset >= static_cast<DWORD>(TextInput.candidateListSize) ||
        std::memchr(bytes + offset, 0, TextInput.candidateListSize - offset) == nullptr) {
        return nullptr;
    }
    return bytes + offset;
}

bool ShiftDown() { return CheckKeyPressed(0x2A) != 0 || CheckKeyPressed(0x36) != 0; }

// A selection that starts and ends at the same byte counts as none. Shift with a cursor key can
// produce one by moving away and back again.
bool HasSelection(KEY_INPUT_RECORD const& r) { return r.selectionStart != -1 && r.selectionStart != r.selectionEnd; }

void RemoveBytes(KEY_INPUT_RECORD& r, int at, int count)
{
    // The extra byte moves the terminator along with the tail, so the buffer stays a valid string
    // even when the removed part is at the end.
    std::memmove(r.buffer + at, r.buffer + at + count, static_cast<std::size_t>(r.length - at - count + 1));
    r.length -= count;
}

// The size of the character that ends at `position` (1 or 2).
int SizeBefore(KEY_INPUT_RECORD const& r, int position)
{
    // Looks at the byte just before the position: 2 from GetCharPart marks it as the second half
    // of a double-byte character. Position 0 also gives 1, so callers test for the start of the
    // text first.
    return position >= 2 && GetCharPart(r.buffer, position - 1, GetCharSet()) == 2 ? 2 : 1;
}

// With Shift held, the first move fixes selectionStart at the old cursor and later moves shift
// only the other end. From cursor 5, one step left gives start 5 and end 4, so start may be
// greater than end. A move without Shift drops the selection.
void MoveCursor(KEY_INPUT_RECORD& r, int to)
{
    if (ShiftDown()) {
        if (r.selectionStart == -1) {
            r.selectionStart = r.cursor;
        }
        r.cursor = to;
        r.selectionEnd = to;
    } else {
        r.cursor = to;
        r.selectionStart = r.selectionEnd = -1;
    }
}

// Needs a real selection. The two ends are put in order first, as a selection made leftwards has
// its start behind its end: start 6 and end 2 copy the four bytes from 2 to 5.
void CopySelection(KEY_INPUT_RECORD const& r)
{
    int const from = r.selectionStart < r.selectionEnd ? r.selectionStart : r.selectionEnd;
    int const to = r.selectionStart < r.selectionEnd ? r.selectionEnd : r.selectionStart;
    auto* text = static_cast<char*>(OV_ALLOC(to - from + 1));
    if (text == nullptr) {
        return;
    }
    std::memcpy(text, r.buffer + from, static_cast<std::size_t>(to - from));
    text[to - from] = 0;
    WriteClipboardText(text);
    OV_FREE(text);
}

// Pasted text goes through the typed-character ring rather than straight into a record, so it
// meets the same number and width tests as typed text. StepKeyInput is still looping when this
// runs and takes the bytes in the same call.
void Paste()
{
    int const size = ReadClipboardText(nullptr, 0);
    if (size <= 0) {
        return;
    }
    auto* text = static_cast<std::uint8_t*>(OV_CALLOC(size));
    if (text == nullptr) {
        return;
    }
    if (ReadClipboardText(reinterpret_cast<char*>(text), size) == 0) {
        for (int i = 0; text[i] != 0; ++i) {
            // Line ends are left out because code 13 would finish the input in the middle of the
            // paste.
            if (text[i] == '\r' || text[i] == '\n') {
                continue;
            }
            PushTypedChar(text[i]);
            if (IsLead(text[i]) && text[i + 1] != 0) {
                PushTypedChar(text[++i]);
            }
        }
    }
    OV_FREE(text);
}

// A character to insert: 0 when inserted, -1 when refused.
int InsertCharacter(KEY_INPUT_RECORD& r, std::uint8_t const* ch, int size)
{
    // The tests come before the selection is replaced: a refused character
    // leaves the selection alone. They judge the text as it will be.
    bool const selection = HasSelection(r);
    int const from = selection ? (r.selectionStart < r.selectionEnd ? r.selectionStart : r.selectionEnd) : r.cursor;
    int const to = selection ? (r.selectionStart < r.selectionEnd ? r.selectionEnd : r.selectionStart) : r.cursor;
    if (r.numbersOnly != 0) {
        char const* dot = std::strchr(r.buffer, '.');
        // A point inside the selection is about to be replaced, so it does not count. In "1.5"
        // with bytes 1 to 2 selected a new point is accepted; with nothing selected it is refused.
        bool const dotKept = dot != nullptr && (dot - r.buffer < from || dot - r.buffer >= to);
        bool const digit = size == 1 && ch[0] >= '0' && ch[0] <= '9';
        bool const minus = size == 1 && ch[0] == '-' && from == 0;
        bool const point = size == 1 && ch[0] == '.' && !dotKept;
        if (!digit && !minus && !point) {
            return -1;
        }
    }
    if ((r.singleByteOnly != 0 && size != 1) || (r.doubleByteOnly != 0 && size != 2)) {
        return -1;
    }
    // A character that cannot fit even into an empty text is refused.
    if (size > r.maxLength) {
        return -1;
    }
    // From here on the character is certain to go in. Deleting the selection also moves the cursor
    // to where the selection began, which is the insertion point.
    DeleteKeyInputSelection(&r);
    // A full text gives up characters at its end to make room. With maxLength 4, typing "e" into
    // "abcd" gives "abce" with the cursor at the end, and "aebc" with the cursor at 1. Whole
    // characters are dropped, so no lead byte is left alone.
    while (r.length + size > r.maxLength) {
        int const last = SizeBefore(r, r.length);
        bool const atEnd = r.cursor == r.length;
        r.length -= last;
        r.buffer[r.length] = 0;
        // A cursor that stood at the end follows the shortened text. Otherwise it moves only if
        // the text now ends before it.
        if (atEnd || r.cursor > r.length) {
            r.cursor = r.length;
        }
    }
    // Opens a gap at the cursor. The count includes the terminator, and the loop above has made
    // sure that the result fits in maxLength + 1 bytes.
    std::memmove(r.buffer + r.cursor + size, r.buffer + r.cursor, static_cast<std::size_t>(r.length - r.cursor + 1));
    std::memcpy(r.buffer + r.cursor, ch, static_cast<std::size_t>(size));
    r.cursor += size;
    r.length += size;
    return 0;
}

// Takes one whole character from the ring and either runs it as an editing code or inserts it.
// Codes change the record directly, and finishing or cancelling also clears activeHandle.
void ApplyCharacter(KEY_INPUT_RECORD& r, std::uint8_t const* ch, int size)
{
    // A double-byte character becomes -1, which matches no case, so its first byte cannot be
    // mistaken for an editing code.
    int const code = size == 1 ? ch[0] : -1;
    switch (code) {
    case 8:
        if (HasSelection(r)) {
            DeleteKeyInputSelection(&r);
        } else if (r.cursor > 0) {
            int const n = SizeBefore(r, r.cursor);
            RemoveBytes(r, r.cursor - n, n);
            r.cursor -= n;
        }
        break;
    case 0x10:  // Delete, and the typed control code 16
        if (!HasSelection(r)) {
            if (r.cursor < r.length) {
                RemoveBytes(r, r.cursor, IsLead(static_cast<std::uint8_t>(r.buffer[r.cursor])) ? 2 : 1);
            }
        } else if (ShiftDown()) {
            CopySelection(r);
            DeleteKeyInputSelection(&r);
        } else {
            DeleteKeyInputSelection(&r);
        }
        break;
    case 0x1D:
        if (r.cursor > 0) {
            MoveCursor(r, r.cursor - SizeBefore(r, r.cursor));
        }
        break;
    case 0x1C:
        if (r.cursor < r.length) {
            MoveCursor(r, r.cursor + (IsLead(static_cast<std::uint8_t>(r.buffer[r.cursor])) ? 2 : 1));
        }
        break;
    case 0x1A: MoveCursor(r, 0); break;
    case 0x19: MoveCursor(r, r.length); break;
    case 3:
        if (HasSelection(r)) {
            CopySelection(r);
        }
        break;
    case 24:
        if (HasSelection(r)) {
            CopySelection(r);
            DeleteKeyInputSelection(&r);
        }
        break;
    case 22: Paste(); break;
    // Finishing clears activeHandle as well, so the next StepKeyInput does nothing until
    // ActivateKeyInput is called again.
    case 13:
        r.finished = 1;
        TextInput.activeHandle = -1;
        break;
    case 27:
        // Without cancelAllowed, Escape is swallowed and the input goes on. When it is allowed,
        // finished is set too, which stops the loop in StepKeyInput, and GetKeyInputState reports
        // 2 rather than 1.
        if (r.cancelAllowed != 0) {
            r.cancelled = 1;
            r.finished = 1;
            TextInput.activeHandle = -1;
        }
        break;
    case 9:
    case 0x1E:
    case 0x1F: break;
    default: InsertCharacter(r, ch, size); break;
    }
}

}  // namespace

// PopTypedChar asks this before it tests for a lead byte, so these codes are always taken as
// single characters.
int IsTextControlCode(int code)
{
    switch (code) {
    case 0x10: case 0x1D: case 0x1C: case 0x1E: case 0x1F: case 0x1A: case 0x19: case 0x17: case 0x15: return 1;
    default: return 0;
    }
}

int InitializeTextInput()
{
    WriteLog("文字コードバッファの初期化を行います... ");
    FreeCandidateList();
    // The records own their text buffers, so these must be freed before the whole state is
    // overwritten below.
    for (auto& record : TextInput.keyInputs) {
        if (record.buffer != nullptr) {
            OV_FREE(record.buffer);
        }
    }
    // Kept across the reset, because it mirrors a switch already made on the window, and the reset
    // does not touch the window.
    int const imeEnabled = TextInput.imeEnabled;
    TextInput = TEXT_INPUT_STATE{};
    TextInput.imeEnabled = imeEnabled;
    TextInput.activeHandle = -1;
    TextInput.cursorShown = 1;
    WriteLog("完了しました\n");
    return 0;
}

int IsTypedCharRingFull()
{
    // One slot always stays empty, since equal read and write positions mean an empty ring. It
    // therefore holds at most RingLast bytes. The second test is the wrapped case, with the reader
    // at 0 and the writer on the last slot.
    return TextInput.ringWrite + 1 == TextInput.ringRead || (TextInput.ringRead == 0 && TextInput.ringWrite == RingLast)
               ? 1
               : 0;
}

// Adds one byte, so a double-byte character takes two calls, lead byte first. When the ring is
// full the byte is dropped and -1 returned.
int PushTypedChar(int code)
{
    if (IsTypedCharRingFull() != 0) {
        return -1;
    }
    TextInput.ring[TextInput.ringWrite] = static_cast<std::uint8_t>(code);
    TextInput.ringWrite = TextInput.ringWrite == RingLast ? 0 : TextInput.ringWrite + 1;
    return 0;
}

// Takes one character of 1 or 2 bytes, so out needs room for two. 0 means that no complete
// character is waiting. With remove at 0 the read position ends where it began, and the same
// character comes again next time.
int PopTypedChar(std::uint8_t* out, int remove)
{
    if (TextInput.ringRead == TextInput.ringWrite) {
        return 0;
    }
    auto step = [](int position) { return position == RingLast ? 0 : position + 1; };
    auto back = [](int position) { return position == 0 ? RingLast : position - 1; };
    int size = 1;
    out[0] = TextInput.ring[TextInput.ringRead];
    TextInput.ringRead = step(TextInput.ringRead);
    if (IsTextControlCode(out[0]) == 0 && IsLead(out[0])) {
        if (TextInput.ringRead == TextInput.ringWrite) {
            // The second byte has not arrived yet.
            TextInput.ringRead = back(TextInput.ringRead);
            return 0;
        }
        out[1] = TextInput.ring[TextInput.ringRead];
        if (remove != 0) {
            TextInput.ringRead = step(TextInput.ringRead);
        }
        size = 2;
    }
    if (remove == 0) {
        TextInput.ringRead = back(TextInput.ringRead);
    }
    return size;
}

int FlushTypedChars()
{
    // Messages are pumped on each turn, so characters still waiting in the window's queue arrive
    // in the ring and are thrown away with the rest.
    while (PumpMessagesUnlocked() == 0 && TextInput.ringRead != TextInput.ringWrite) {
        std::uint8_t const byte = TextInput.ring[TextInput.ringRead];
        TextInput.ringRead = TextInput.ringRead == RingLast ? 0 : TextInput.ringRead + 1;
        if (byte == 0) {
            break;
        }
        if (byte == 0xFF) {
            WriteLog("文字バッファエラー\n");
        }
    }
    TextInput.ringRead = 0;
    TextInput.ringWrite = 0;
    // Text still being composed belongs to the input being discarded. It is cancelled so that it
    // cannot be committed into the next field.
    if (GetMainWindow() != nullptr && TextInput.imeEnabled != 0 && TextInput.imeOpen != 0) {
        ClearComposition();
        ImeContext ime;
        ime.Notify(NI_COMPOSITIONSTR, CPS_CANCEL, 0);
    }
    return 0;
}

int MakeKeyInputHandle(int maxLength, int cancelAllowed, int singleByteOnly, int numbersOnly, int doubleByteOnly)
{
    // The upper bound keeps maxLength + 1, the size with the terminator, from overflowing an int.
    if (maxLength < 0 || maxLength > 0x7FFFFFFE) {
        return -1;
    }
    int slot = 0;
    while (slot < MAX_KEY_INPUTS && TextInput.keyInputs[slot].used != 0) {
        ++slot;
    }
    if (slot == MAX_KEY_INPUTS) {
        return -1;
    }
    KEY_INPUT_RECORD& r = TextInput.keyInputs[slot];
    r = KEY_INPUT_RECORD{};
    r.buffer = static_cast<char*>(OV_CALLOC(maxLength + 1));
    if (r.buffer == nullptr) {
        return -1;
    }
    r.maxLength = maxLength;
    r.cancelAllowed = cancelAllowed;
    r.singleByteOnly = singleByteOnly;
    r.numbersOnly = numbersOnly;
    r.doubleByteOnly = doubleByteOnly;
    r.selectionStart = r.selectionEnd = -1;
    r.check = TextInput.checkCounter;
    // The counter runs from 0 to 1022 and then starts again, so it fits the ten bits that the
    // handle has for it.
    TextInput.checkCounter = TextInput.checkCounter + 1 > 1022 ? 0 : TextInput.checkCounter + 1;
    r.used = 1;
    if (TextInput.imeEnabled == 0) {
        SwitchIME(true);
    }
    FlushTypedChars();
    return slot | (r.check << 16) | (HandleTypeKeyInput << 26);
}

int ActivateKeyInput(int handle)
{
    // Zero is refused, and so is a positive handle with no live record.
    if (handle == 0 || (handle > 0 && GetKeyInputRecord(handle) == nullptr)) {
        return -1;
    }
    TextInput.cursorShown = 1;
    if (handle == TextInput.activeHandle && GetKeyInputRecord(handle)->finished == 0) {
        return 0;
    }
    if (TextInput.activeHandle != -1) {
        KEY_INPUT_RECORD* previous = GetKeyInputRecord(TextInput.activeHandle);
        if (previous == nullptr) {
            return -1;
        }
        previous->selectionStart = previous->selectionEnd = -1;
    }
    // A negative handle leaves no field active. The field that was active has already lost its
    // selection above but keeps its text.
    if (handle < 0) {
        TextInput.activeHandle = -1;
        return 0;
    }
    // Characters typed before the field became active must not land in it. Clearing finished and
    // cancelled below lets a completed field be edited again, with its text unchanged.
    FlushTypedChars();
    TextInput.activeHandle = handle;
    KEY_INPUT_RECORD* r = GetKeyInputRecord(handle);
    r->finished = 0;
    r->cancelled = 0;
    return 0;
}

int GetKeyInputState(int handle)
{
    KEY_INPUT_RECORD const* r = GetKeyInputRecord(handle);
    if (r == nullptr) {
        return -1;
    }
    // Cancelled is tested first, because cancelling sets finished as well.
    return r->cancelled != 0 ? 2 : r->finished != 0 ? 1 : 0;
}

int GetKeyInputText(char* buffer, int handle)
{
    KEY_INPUT_RECORD const* r = GetKeyInputRecord(handle);
    if (r == nullptr || buffer == nullptr) {
        return -1;
    }
    // Copies the terminator too. The length is not passed in, so the caller's buffer must hold the
    // handle's maxLength + 1 bytes.
    std::memcpy(buffer, r->buffer, static_cast<std::size_t>(r->length + 1));
    return 0;
}

int DeleteKeyInputHandle(int handle)
{
    KEY_INPUT_RECORD* r = GetKeyInputRecord(handle);
    if (r == nullptr) {
        return -1;
    }
    OV_FREE(r->buffer);
    *r = KEY_INPUT_RECORD{};
    if (TextInput.activeHandle == handle) {
        TextInput.activeHandle = -1;
    }
    // The input method stays on while at least one handle exists. Deleting the last one switches
    // it off and drops what it was composing.
    bool anyLeft = false;
    for (auto const& record : TextInput.keyInputs) {
        anyLeft = anyLeft || record.used != 0;
    }
    if (!anyLeft && TextInput.imeEnabled != 0) {
        SwitchIME(false);
        FreeCandidateList();
        ClearComposition();
        TextInput.composing = 0;
    }
    return 0;
}

int ClearKeyInputTable()
{
    for (int slot = 0; slot < MAX_KEY_INPUTS; ++slot) {
        KEY_INPUT_RECORD const& r = TextInput.keyInputs[slot];
        if (r.used != 0) {
            // The handle is rebuilt from slot and check just as MakeKeyInputHandle made it, so
            // deletion takes the usual path, including the switch-off after the last one.
            DeleteKeyInputHandle(slot | (r.check << 16) | (HandleTypeKeyInput << 26));
        }
    }
    TextInput.activeHandle = -1;
    return 0;
}

int DeleteKeyInputSelection(KEY_INPUT_RECORD* r)
{
    if (r->selectionStart == -1) {
        return 0;
    }
    int const from = r->selectionStart < r->selectionEnd ? r->selectionStart : r->selectionEnd;
    int const to = r->selectionStart < r->selectionEnd ? r->selectionEnd : r->selectionStart;
    // Handles either order of the ends. With start 6 and end 2, four bytes are removed at 2 and
    // the cursor goes to 2.
    RemoveBytes(*r, from, to - from);
    r->cursor = from;
    r->buffer[r->length] = 0;
    r->selectionStart = r->selectionEnd = -1;
    // The shortened text may now end before the point where drawing starts.
    if (r->scrollStart > r->length) {
        r->scrollStart = r->length;
    }
    return 0;
}

int StepKeyInput()
{
    if (TextInput.imeRestartStep != 0) {
        // The input method is restarted with its composition kept.
        ImeContext ime;
        // Saved before the cancel, which can lead to HandleIMEMessage clearing the composition.
        // The copy is handed back once the input method is open again.
        std::strncpy(TextInput.savedComposition, TextInput.composition, IME_SAVED_COMPOSITION_SIZE - 1);
        TextInput.savedComposition[IME_SAVED_COMPOSITION_SIZE - 1] = 0;
        ime.Notify(NI_COMPOSITIONSTR, CPS_CANCEL, 0);
        ime.SetOpen(0);
        ime.SetOpen(1);
        ime.SetOpen(1);
        if (ime && WinApi.imm.ImmSetCompositionStringA != nullptr) {
            auto const length = static_cast<DWORD>(std::strlen(TextInput.savedComposition));
            CallWinApi<BOOL(HIMC, DWORD, void const*, DWORD, void const*, DWORD)>(
                WinApi.imm.ImmSetCompositionStringA, ime.get(), SCS_SETSTR, TextInput.savedComposition, length,
                nullptr, 0);
        }
        TextInput.imeRestartStep = 0;
    }
    if (TextInput.activeHandle == -1) {
        return 0;
    }
    KEY_INPUT_RECORD* r = GetKeyInputRecord(TextInput.activeHandle);
    if (r == nullptr) {
        return -1;
    }
    std::uint8_t ch[2];
    // Stops as soon as a character finishes the input. What was typed after it stays in the ring
    // until ActivateKeyInput or another flush drops it.
    while (r->finished == 0) {
        int const size = PopTypedChar(ch, 1);
        if (size == 0) {
            break;
        }
        ResetCursorBlink();
        ApplyCharacter(*r, ch, size);
    }
    return 0;
}

int TextInputUsesIME() { return TextInput.imeEnabled; }

// Only sets a request. The restart itself happens at the start of the next StepKeyInput, even when
// no field is active.
int RestoreIMEComposition()
{
    if (TextInput.imeEnabled != 0 && TextInput.imeOpen != 0) {
        TextInput.imeRestartStep = 1;
    }
    return 0;
}

int ResetCursorBlink()
{
    TextInput.cursorShown = 1;
    TextInput.cursorTime = GetMilliCount();
    return 0;
}

// Counts from the start of the text, since byte positions depend on the width of each earlier
// character. One single-byte and two double-byte characters give 5. A lead byte right before the
// terminator counts as one byte, so the walk cannot step over the end.
int CharsToBytes(char const* text, int n)
{
    int bytes = 0;
    for (int i = 0; i < n && text[bytes] != 0; ++i) {
        bytes += IsLead(static_cast<std::uint8_t>(text[bytes])) && text[bytes + 1] != 0 ? 2 : 1;
    }
    return bytes;
}

int BytesToChars(char const* text, int n)
{
    int chars = 0;
    // A position inside a double-byte character counts that character: after one single-byte
    // character, n = 2 gives 2.
    for (int bytes = 0; bytes < n && text[bytes] != 0; ++chars) {
        bytes += IsLead(static_cast<std::uint8_t>(text[bytes])) && text[bytes + 1] != 0 ? 2 : 1;
    }
    return chars;
}

std::intptr_t HandleIMEMessage(void* window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
{
    auto const hwnd = static_cast<HWND>(window);
    ResetCursorBlink();
    switch (message) {
    case WM_IME_STARTCOMPOSITION:
        TextInput.composing = 1;
        TextInput.imeCursor = 0;
        if (VistaOrNewer()) {
            TextInput.imeOpen = 1;
        }
        return 0;
    case WM_IME_ENDCOMPOSITION:
        ClearComposition();
        TextInput.composing = 0;
        if (VistaOrNewer()) {
            TextInput.imeOpen = 0;
        }
        return 0;
    case WM_IME_COMPOSITION: {
        ImeContext ime;
        if ((lParam & GCS_COMPSTR) != 0) {
            ReadImeText(ime, GCS_COMPSTR, TextInput.composition, IME_COMPOSITION_SIZE);
        }
        if ((lParam & GCS_RESULTSTR) != 0) {
            char result[IME_COMPOSITION_SIZE];
            int const length = ReadImeText(ime, GCS_RESULTSTR, result, IME_COMPOSITION_SIZE);
            // Committed text takes the same path as typed characters, byte by byte, and reaches
            // the active field in StepKeyInput.
            for (int i = 0; i < length; ++i) {
                PushTypedChar(static_cast<std::uint8_t>(result[i]));
            }
            // After a commit the composition may be empty or hold only the rest, so it is read
            // again. The candidates belonged to the committed text and are dropped.
            ReadImeText(ime, GCS_COMPSTR, TextInput.composition, IME_COMPOSITION_SIZE);
            FreeCandidateList();
        }
        if ((lParam & GCS_CURSORPOS) != 0) {
            // The input method gives the cursor in bytes, and it is kept in characters. This must
            // come after the composition has been read, because the count is made on that text.
            int const cursor = BytesToChars(TextInput.composition, static_cast<int>(ime.Cursor()));
            if (cursor != TextInput.imeCursor) {
                FreeCandidateList();
            }
            TextInput.imeCursor = cursor;
        }
        if ((lParam & GCS_COMPCLAUSE) != 0) {
            int const bytes = ime.Read(GCS_COMPCLAUSE, TextInput.clauses, static_cast<int>(sizeof TextInput.clauses));
            // Clauses arrive as 4-byte offsets that include the end of the last clause, so two
            // clauses give 12 bytes and a count of 3.
            TextInput.clauseCount = bytes > 0 ? bytes / 4 : 0;
        }
        if ((lParam & GCS_COMPATTR) != 0) {
            int const bytes = ime.Read(GCS_COMPATTR, TextInput.attributes, IME_MAX_ATTRIBUTES);
            TextInput.attributeCount = bytes > 0 ? bytes : 0;
        }
        return 0;
    }
    case WM_IME_SETCONTEXT:
        // The engine draws the composition and the candidates itself.
        return DefWindowProcA(hwnd, message, wParam, 0);
    case WM_IME_NOTIFY:
        switch (wParam) {
        case IMN_OPENCANDIDATE:
        case IMN_CHANGECANDIDATE:
        case IMN_SETCANDIDATEPOS: {
            ImeContext ime;
            KeepCandidateList(ime);
            return 0;
        }
        case IMN_CLOSECANDIDATE: FreeCandidateList(); return 0;
        case IMN_SETOPENSTATUS: {
            // The wait below pumps messages, which can bring the same notification in again. The
            // flag makes that inner call return at once.
            if (TextInput.inOpenStatusStep != 0) {
                return 0;
            }
            TextInput.inOpenStatusStep = 1;
            std::intptr_t const result = DefWindowProcA(hwnd, message, wParam, lParam);
            std::uint64_t const start = GetMicroCount();
            // Gives messages caused by the change a short time to be handled before the open
            // status is read. It ends early if pumping fails.
            while (GetMicroCount() - start < 2000 && PumpMessagesUnlocked() == 0) {
            }
            ImeContext ime;
            if (ime && WinApi.imm.ImmGetOpenStatus != nullptr) {
                TextInput.imeOpen = CallWinApi<BOOL(HIMC)>(WinApi.imm.ImmGetOpenStatus, ime.get()) != 0 ? 1 : 0;
            }
            TextInput.inOpenStatusStep = 0;
            return result;
        }
        default: return DefWindowProcA(hwnd, message, wParam, lParam);
        }
    default: return 0;
    }
}

int GetIMECandidatePage(int perPage, IME_CANDIDATE_PAGE* page)
{
    *page = IME_CANDIDATE_PAGE{};
    page->selected = -1;
    CANDIDATELIST const* list = TextInput.candidateList;
    if (list == nullptr || perPage <= 0) {
        return 0;
    }
    if (perPage > IME_MAX_PAGE) {
        perPage = IME_MAX_PAGE;
    }
    int const count = static_cast<int>(list->dwCount);
    int const selection = static_cast<int>(list->dwSelection);
    // The page is the one that holds the selection. With five per page and selection 7 it starts
    // at candidate 5, the selected line is 2 (shown as "3:") and, out of 20, the counter reads
    // "8/20".
    page->first = selection / perPage * perPage;
    for (int i = page->first; i < page->first + perPage && i < count; ++i) {
        char const* text = CandidateText(i);
        // A candidate that cannot be read ends the page, so the lines filled so far stay numbered
        // without gaps.
        if (text == nullptr) {
            break;
        }
        if (i == selection) {
            page->selected = page->count;
        }
        std::snprintf(page->lines[page->count], IME_PAGE_LINE_SIZE, "%d:%s", page->count + 1, text);
        ++page->count;
    }
    std::snprintf(page->counter, sizeof page->counter, "%d/%d", selection + 1, count);
    return 0;
}

int DrawIMECandidates(int x, int y, int perPage)
{
    // Returns -1 while the input method is off or closed, and 0 without drawing when nothing is
    // being composed.
    if (TextInput.imeEnabled == 0 || TextInput.imeOpen == 0) {
        return -1;
    }
    if (TextInput.composition[0] == 0) {
        return 0;
    }
    IME_CANDIDATE_PAGE page;
    GetIMECandidatePage(perPage, &page);
    DrawIMEPicture(x, y, TextInput.candidateList != nullptr ? &page : nullptr);
    if (TextInput.candidateList != nullptr) {
        ImeContext ime;
        // Tells the input method which page is on screen, so that its own paging matches what was
        // drawn.
        ime.Notify(NI_SETCANDIDATE_PAGESIZE, 0, static_cast<DWORD>(perPage));
        ime.Notify(NI_SETCANDIDATE_PAGESTART, 0, static_cast<DWORD>(page.first));
    }
    return 0;
}

}  // namespace ovkit
