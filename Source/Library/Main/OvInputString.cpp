// Text input: the typed-character ring that the window fills, and key-input
// handles that take characters from it each frame and apply the editing codes.
// The input method's composition and candidates are not followed yet: the
// window enables and disables it with the handles.
#include <cstring>

#include "OvInput.h"
#include "OvLog.h"
#include "OvMemory.h"
#include "OvString.h"
#include "OvThread.h"
#include "Window/Window.h"

namespace ovkit {

using namespace platform;

// Holds the typed-byte ring, the key-input records and the handle being edited. Bytes enter
// through PushTypedChar; StepKeyInput pops whole characters for the active handle and
// ApplyCharacter edits the record's text, selection and cursor. Pasted text goes back through the
// same ring, so it meets the same limits as typing. A handle must be made and then activated
// before it receives characters, and Enter or a permitted Escape ends the editing and leaves no
// handle active.
TEXT_INPUT_STATE TextInput;

namespace {

constexpr int RingLast = TYPED_CHAR_RING_SIZE - 1;
constexpr int HandleTypeKeyInput = 9;

bool IsLead(std::uint8_t byte) { return IsDoubleByteLead(byte, GetCharSet()) != 0; }

// Turns a handle back into its record, or null. The slot sits in bits 0 to 15, the check in bits
// 16 to 25 and the type above them. The check exposes a stale handle: when its slot has been given
// out again, the new record normally carries another check value.
KEY_INPUT_RECORD* RecordOf(int handle)
{
    if (handle < 0 || ((handle >> 26) & 0x1F) != HandleTypeKeyInput) {
        return nullptr;
    }
    int const slot = handle & 0xFFFF;
    if (slot >= MAX_KEY_INPUTS) {
        return nullptr;
    }
    KEY_INPUT_RECORD* record = &TextInput.keyInputs[slot];
    if (record->used == 0 || record->check != ((handle >> 16) & 0x3FF)) {
        return nullptr;
    }
    return record;
}

// The flag records the wish even when the system function or the window is absent and no call was
// made.
void SwitchIME(bool on)
{
    if (WinApi.user.WINNLSEnableIME != nullptr && GetMainWindow() != nullptr) {
        CallWinApi<BOOL(HWND, BOOL)>(WinApi.user.WINNLSEnableIME, GetMainWindow(), on ? 1 : 0);
    }
    TextInput.imeEnabled = on ? 1 : 0;
}

bool ShiftDown() { return CheckKeyPressed(0x2A) != 0 || CheckKeyPressed(0x36) != 0; }

// The start is the anchor and the end follows the cursor, so the end may lie before the start.
// Both being equal means the selection has shrunk to nothing, which does not count.
bool HasSelection(KEY_INPUT_RECORD const& r) { return r.selectionStart != -1 && r.selectionStart != r.selectionEnd; }

// The extra byte in the move is the terminator. Removing 2 bytes at 1 from "abcde" moves the 3
// bytes of "de" and its zero. The cursor is left to the caller.
void RemoveBytes(KEY_INPUT_RECORD& r, int at, int count)
{
    std::memmove(r.buffer + at, r.buffer + at + count, static_cast<std::size_t>(r.length - at - count + 1));
    r.length -= count;
}

// The size of the character that ends at `position` (1 or 2).
int SizeBefore(KEY_INPUT_RECORD const& r, int position)
{
    return position >= 2 && GetCharPart(r.buffer, position - 1, GetCharSet()) == 2 ? 2 : 1;
}

// With Shift held, the first move anchors the selection at the old cursor and later moves only
// shift its end: from cursor 2, two steps right select 2 to 4. Without Shift any selection is
// dropped.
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

// Callers check HasSelection first. The two ends are ordered here because the selection may have
// been made leftwards.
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

// The first read asks for the size, the second fetches the text. The characters join the ring
// behind those already waiting, and the loop in StepKeyInput that led here pops them next. Once
// the ring is full, further ones are lost.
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
            // Line breaks are left out because a carriage return in the ring would act as Enter
            // and finish the input.
            if (text[i] == '\r' || text[i] == '\n') {
                continue;
            }
            PushTypedChar(text[i]);
            // The second byte is pushed together with its lead, so that it is not tested as a lead
            // byte itself.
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
    // The range of text the new character will replace. Without a selection both ends are the
    // cursor and the range is empty.
    int const from = selection ? (r.selectionStart < r.selectionEnd ? r.selectionStart : r.selectionEnd) : r.cursor;
    int const to = selection ? (r.selectionStart < r.selectionEnd ? r.selectionEnd : r.selectionStart) : r.cursor;
    if (r.numbersOnly != 0) {
        char const* dot = std::strchr(r.buffer, '.');
        // An existing point blocks a new one only if it survives the replacement. In "1.5" with
        // just the point selected, typing a point is accepted. A minus is accepted only where it
        // would become the first byte.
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
    DeleteKeyInputSelection(&r);
    // A full text makes room by losing whole characters from its end. With a limit of 5, typing X
    // at cursor 2 of "abcde" gives "abXcd", and at the end it gives "abcdX". The size test above
    // guarantees that this loop stops.
    while (r.length + size > r.maxLength) {
        int const last = SizeBefore(r, r.length);
        bool const atEnd = r.cursor == r.length;
        r.length -= last;
        r.buffer[r.length] = 0;
        if (atEnd || r.cursor > r.length) {
            r.cursor = r.length;
        }
    }
    // Opens the gap at the cursor and carries the terminator along, hence the extra byte.
    std::memmove(r.buffer + r.cursor + size, r.buffer + r.cursor, static_cast<std::size_t>(r.length - r.cursor + 1));
    std::memcpy(r.buffer + r.cursor, ch, static_cast<std::size_t>(size));
    r.cursor += size;
    r.length += size;
    return 0;
}

void ApplyCharacter(KEY_INPUT_RECORD& r, std::uint8_t const* ch, int size)
{
    // A double-byte character gets the code -1, so its first byte cannot match a control code and
    // it goes to insertion.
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
            // Cursor steps cover a whole character, so the cursor does not stop between the two
            // bytes of a double-byte one.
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
    // Control codes 3, 24 and 22 are Ctrl+C, Ctrl+X and Ctrl+V. Copy and cut do nothing without a
    // selection.
    case 24:
        if (HasSelection(r)) {
            CopySelection(r);
            DeleteKeyInputSelection(&r);
        }
        break;
    case 22: Paste(); break;
    case 13:
        // Setting finished also stops the loop in StepKeyInput, so characters typed after Enter
        // stay in the ring.
        r.finished = 1;
        TextInput.activeHandle = -1;
        break;
    case 27:
        // Escape sets both flags, and GetKeyInputState tests cancelled first to tell the two
        // endings apart. Where cancelling is not allowed the key is ignored.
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

// PopTypedChar asks this before the lead-byte test, so these codes are taken as single bytes
// whatever the character set.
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
    // The buffers must be freed before the state is overwritten, since the records hold their
    // pointers.
    for (auto& record : TextInput.keyInputs) {
        if (record.buffer != nullptr) {
            OV_FREE(record.buffer);
        }
    }
    // The input method's flag survives the reset because the reset does not switch the input
    // method itself. The active handle needs an explicit -1, as zero is not the value for none.
    int const imeEnabled = TextInput.imeEnabled;
    TextInput = TEXT_INPUT_STATE{};
    TextInput.imeEnabled = imeEnabled;
    TextInput.activeHandle = -1;
    TextInput.cursorShown = 1;
    WriteLog("完了しました\n");
    return 0;
}

// One slot always stays empty, because equal read and write positions already mean an empty ring.
// The second test covers the wrap: read at 0 and write at the last slot is full.
int IsTypedCharRingFull()
{
    return TextInput.ringWrite + 1 == TextInput.ringRead || (TextInput.ringRead == 0 && TextInput.ringWrite == RingLast)
               ? 1
               : 0;
}

int PushTypedChar(int code)
{
    if (IsTypedCharRingFull() != 0) {
        return -1;
    }
    TextInput.ring[TextInput.ringWrite] = static_cast<std::uint8_t>(code);
    TextInput.ringWrite = TextInput.ringWrite == RingLast ? 0 : TextInput.ringWrite + 1;
    return 0;
}

// Returns the number of bytes put in out, 0 when no complete character waits. With remove 0 the
// character is only looked at and the read position ends where it began.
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
    // Only the first byte was stepped over in this case, so one step back is enough for both
    // sizes.
    if (remove == 0) {
        TextInput.ringRead = back(TextInput.ringRead);
    }
    return size;
}

int FlushTypedChars()
{
    // Messages are pumped before every byte, so that keys still queued for the window can reach
    // the ring and be discarded too. Whatever ends the loop, both positions are reset and the ring
    // is empty afterwards.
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
    return 0;
}

int MakeKeyInputHandle(int maxLength, int cancelAllowed, int singleByteOnly, int numbersOnly, int doubleByteOnly)
{
    // The upper limit keeps maxLength + 1, the buffer size with its terminator, within an int.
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
    // The counter runs from 0 to 1022 and then starts again, which fits the 10 bits it has in the
    // handle.
    TextInput.checkCounter = TextInput.checkCounter + 1 > 1022 ? 0 : TextInput.checkCounter + 1;
    // The slot is marked used only after the allocation succeeded, so a failure leaves it free.
    r.used = 1;
    if (TextInput.imeEnabled == 0) {
        SwitchIME(true);
    }
    FlushTypedChars();
    // For slot 3 and check 5 this gives 3 + 327680 + 603979776 = 604307459. RecordOf takes the
    // same fields apart, so the two must change together.
    return slot | (r.check << 16) | (HandleTypeKeyInput << 26);
}

int ActivateKeyInput(int handle)
{
    if (handle == 0 || (handle > 0 && RecordOf(handle) == nullptr)) {
        return -1;
    }
    TextInput.cursorShown = 1;
    if (handle == TextInput.activeHandle && RecordOf(handle)->finished == 0) {
        return 0;
    }
    if (TextInput.activeHandle != -1) {
        KEY_INPUT_RECORD* previous = RecordOf(TextInput.activeHandle);
        if (previous == nullptr) {
            return -1;
        }
        // The handle that loses the input keeps its text and cursor but not its selection.
        previous->selectionStart = previous->selectionEnd = -1;
    }
    if (handle < 0) {
        TextInput.activeHandle = -1;
        return 0;
    }
    // Characters typed before the switch are thrown away so that they do not land in the newly
    // active text.
    FlushTypedChars();
    TextInput.activeHandle = handle;
    KEY_INPUT_RECORD* r = RecordOf(handle);
    // Only the end flags are cleared. A finished handle activated again goes on with the text it
    // already has.
    r->finished = 0;
    r->cancelled = 0;
    return 0;
}

int GetKeyInputState(int handle)
{
    KEY_INPUT_RECORD const* r = RecordOf(handle);
    if (r == nullptr) {
        return -1;
    }
    return r->cancelled != 0 ? 2 : r->finished != 0 ? 1 : 0;
}

int GetKeyInputText(char* buffer, int handle)
{
    KEY_INPUT_RECORD const* r = RecordOf(handle);
    if (r == nullptr || buffer == nullptr) {
        return -1;
    }
    // The terminator is copied too, so the caller's buffer needs room for up to maxLength + 1
    // bytes.
    std::memcpy(buffer, r->buffer, static_cast<std::size_t>(r->length + 1));
    return 0;
}

int DeleteKeyInputHandle(int handle)
{
    KEY_INPUT_RECORD* r = RecordOf(handle);
    if (r == nullptr) {
        return -1;
    }
    OV_FREE(r->buffer);
    *r = KEY_INPUT_RECORD{};
    if (TextInput.activeHandle == handle) {
        TextInput.activeHandle = -1;
    }
    // The input method is switched on with the first handle and off again here once no record is
    // in use.
    bool anyLeft = false;
    for (auto const& record : TextInput.keyInputs) {
        anyLeft = anyLeft || record.used != 0;
    }
    if (!anyLeft && TextInput.imeEnabled != 0) {
        SwitchIME(false);
    }
    return 0;
}

int ClearKeyInputTable()
{
    for (int slot = 0; slot < MAX_KEY_INPUTS; ++slot) {
        KEY_INPUT_RECORD const& r = TextInput.keyInputs[slot];
        if (r.used != 0) {
            // The handle is rebuilt from slot and check so that each record goes through the
            // normal deletion, which frees its buffer.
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
    RemoveBytes(*r, from, to - from);
    // The cursor moves to the start of the removed range, because its old position may lie beyond
    // the shortened text.
    r->cursor = from;
    r->buffer[r->length] = 0;
    r->selectionStart = r->selectionEnd = -1;
    if (r->scrollStart > r->length) {
        r->scrollStart = r->length;
    }
    return 0;
}

int StepKeyInput()
{
    if (TextInput.activeHandle == -1) {
        return 0;
    }
    KEY_INPUT_RECORD* r = RecordOf(TextInput.activeHandle);
    if (r == nullptr) {
        return -1;
    }
    std::uint8_t ch[2];
    // Runs until the ring has no complete character or the input is finished. A lone lead byte
    // also ends the loop and waits in the ring for the next call.
    while (r->finished == 0) {
        int const size = PopTypedChar(ch, 1);
        if (size == 0) {
            break;
        }
        TextInput.cursorShown = 1;
        ApplyCharacter(*r, ch, size);
    }
    return 0;
}

int TextInputUsesIME() { return TextInput.imeEnabled; }

int RestoreIMEComposition() { return 0; }

std::intptr_t HandleIMEMessage(void* window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
{
    TextInput.cursorShown = 1;
    return DefWindowProcA(static_cast<HWND>(window), message, wParam, lParam);
}

}  // namespace ovkit
