// Drawing a key-input text: the text scrolled so that the cursor stays in
// the draw area, its cursor and selection, and the input method's composition
// and candidate window, all in the default font. Texts and boxes that reach
// the area's right edge go on on the next line.
#include <cstdio>
#include <cstring>

#include "OvFont.h"
#include "OvGraphicsCamera.h"
#include "OvInput.h"
#include "OvString.h"

namespace ovkit {

namespace {

// This is the step by which text and boxes move left when they wrap. The wrapping loops end only
// if it is positive, so the drawing functions return early when the area has no width.
int AreaWidth(platform::RECT const& area) { return area.right - area.left; }

// The start point moved into the area: raised to its left and top, then a
// line down and an area width left for as long as it lies past the right edge.
void IntoArea(int* x, int* y, platform::RECT const& area, int lineHeight)
{
    *x = *x < area.left ? static_cast<int>(area.left) : *x;
    *y = *y < area.top ? static_cast<int>(area.top) : *y;
    // In an area from 0 to 640, a start at x = 700 becomes x = 60 one line lower.
    while (*x >= area.right) {
        *x -= AreaWidth(area);
        *y += lineHeight;
    }
}

int Width(char const* text, int length, RESOURCE_HANDLE font)
{
    if (length <= 0) {
        return 0;
    }
    int const width = MeasureTextWidth(text, length, font, 0);
    // A failed measurement counts as no width, so that it cannot move positions to the left.
    return width < 0 ? 0 : width;
}

int CharSize(char const* text, int at)
{
    // A lead byte directly before the terminator counts as one byte, which keeps the loops that
    // step by this size from running past the end.
    return IsDoubleByteLead(static_cast<std::uint8_t>(text[at]), GetCharSet()) != 0 && text[at + 1] != '\0' ? 2 : 1;
}

// Byte size of the character that ends at `at`.
int SizeBefore(char const* text, int at)
{
    // Walks from the start of the text, because a second byte can have the same value as a lead
    // byte and cannot be judged alone. `at` must lie on a character boundary; 0 gives 0.
    int last = 0;
    for (int i = 0; i < at; i += CharSize(text, i)) {
        last = i;
    }
    return at - last;
}

// Colors fills these by position, so the order here and the order there must change together.
struct TextColors {
    std::uint32_t text, cursor, composition, imeCursor, clauseLine, converting, textEdge, selectedCandidateEdge,
        candidateFrame, candidateBack, selectionBox, selectedText, selectedTextEdge;
};

TextColors Colors()
{
    return {PackColorCode(255, 255, 255), PackColorCode(255, 255, 255), PackColorCode(255, 255, 0),
            PackColorCode(0, 255, 255),   PackColorCode(255, 255, 255), PackColorCode(255, 0, 0),
            PackColorCode(0, 0, 0),       PackColorCode(0, 0, 0),       PackColorCode(255, 255, 0),
            PackColorCode(0, 0, 0),       PackColorCode(255, 255, 255), PackColorCode(0, 0, 0),
            PackColorCode(128, 128, 128)};
}

RESOURCE_HANDLE DefaultFont()
{
    // The refresh comes first, so the handle returned is that of the font as it stands after it.
    RefreshDefaultFont();
    return GetDefaultFontHandle();
}

// The text once at (x, y) and again a line lower and an area width further
// left for as long as it runs past the right edge.
void DrawRunning(int x, int y, int lineHeight, char const* text, int length, std::uint32_t color,
                 std::uint32_t edge, RESOURCE_HANDLE font, platform::RECT const& area)
{
    char piece[3] = {};
    char const* drawn = text;
    // DrawTextWithFont takes no length and draws up to the terminator. A single character from the
    // middle of a text is therefore copied and terminated first; anything longer than two bytes
    // must already end at `length`.
    if (length <= 2) {
        std::memcpy(piece, text, static_cast<std::size_t>(length));
        drawn = piece;
    }
    int const width = Width(text, length, font);
    for (;;) {
        DrawTextWithFont(x, y, drawn, color, font, edge, 0);
        if (x + width <= area.right || AreaWidth(area) <= 0) {
            return;
        }
        x -= AreaWidth(area);
        y += lineHeight;
    }
}

}  // namespace

int FillWrappedBox(int x1, int y1, int x2, int y2, int lineHeight, std::uint32_t color, int filled)
{
    platform::RECT area{};
    GetDrawAreaRect(&area);
    if (AreaWidth(area) <= 0) {
        return 0;
    }
    // The size is taken before IntoArea moves the corner, so a moved box keeps its width and
    // height.
    int const width = x2 - x1;
    int const height = y2 - y1;
    IntoArea(&x1, &y1, area, lineHeight);
    for (;;) {
        platform::RECT box{x1, y1, x1 + width, y1 + height};
        // Each pass draws the part inside the area. With an area from 0 to 640, a box from 600 to
        // 700 is drawn as 600 to 640, then moved to -40 and drawn as 0 to 60 on the next line.
        ClipRectToRect(&box, area);
        if (box.right > box.left && box.bottom > box.top) {
            PutBox(box.left, box.top, box.right, box.bottom, color, filled);
        }
        if (x1 + width <= area.right) {
            return 0;
        }
        x1 -= AreaWidth(area);
        y1 += lineHeight;
    }
}

// The selection is given as byte offsets into `text`, in either order, and a start of -1 means
// none. Without a selection the text is drawn in one go; with one, it is drawn character by
// character so that each can have its own colours.
int DrawWrappedText(int x, int y, int lineHeight, char const* text, WRAPPED_TEXT_COLORS const& colors,
                    RESOURCE_HANDLE font, int selectionStart, int selectionEnd)
{
    platform::RECT area{};
    GetDrawAreaRect(&area);
    if (AreaWidth(area) <= 0 || text == nullptr) {
        return 0;
    }
    IntoArea(&x, &y, area, lineHeight);
    int const length = StringLength(text);
    int const from = selectionStart < selectionEnd ? selectionStart : selectionEnd;
    int const to = selectionStart < selectionEnd ? selectionEnd : selectionStart;
    if (selectionStart == -1 || from == to) {
        DrawRunning(x, y, lineHeight, text, length, colors.text, colors.edge, font, area);
        return 0;
    }
    int const height = GetFontSize(font);
    for (int i = 0; i < length;) {
        int const size = CharSize(text, i);
        int const width = Width(text + i, size, font);
        bool const selected = i >= from && i < to;
        // The box goes first, since the character is drawn over it.
        if (selected) {
            FillWrappedBox(x, y, x + width, y + height, lineHeight, colors.selectionBox, 1);
        }
        DrawRunning(x, y, lineHeight, text + i, size, selected ? colors.selectedText : colors.text,
                    selected ? colors.selectedEdge : colors.edge, font, area);
        x += width;
        // At x = 635 with a width of 12 and a right edge of 640, the next character starts at 647
        // - 640 = 7 on the line below, just after the rest of this one.
        if (x >= area.right) {
            // The character that crossed the edge was drawn again there.
            x -= AreaWidth(area);
            y += lineHeight;
        }
        i += size;
    }
    return 0;
}

// Draws the composition at (x, y) and, when a page is given, the candidate window near its cursor.
// The cursor bar appears only without a page.
int DrawIMEPicture(int x, int y, IME_CANDIDATE_PAGE const* page)
{
    RESOURCE_HANDLE const font = DefaultFont();
    platform::RECT area{};
    GetDrawAreaRect(&area);
    if (font == -1 || AreaWidth(area) <= 0) {
        return 0;
    }
    TextColors const c = Colors();
    int const s = GetFontSize(font);
    int const m = s / 10;
    // The same line height as in DrawKeyInputText, so both wrap onto the same lines. A font size
    // of 20 gives m = 2 and a line height of 26.
    int const lineHeight = s + 3 * m;
    char const* composition = TextInput.composition;
    int const length = StringLength(composition);
    IntoArea(&x, &y, area, lineHeight);

    // Order matters here: the background of the whole composition first, then the boxes of the
    // characters whose attribute is 1, then the text on top.
    FillWrappedBox(x, y, x + Width(composition, length, font), y + s, lineHeight, c.composition, 1);
    for (int i = 0; i < length; i += CharSize(composition, i)) {
        if (i < TextInput.attributeCount && TextInput.attributes[i] == 1) {
            int const left = x + Width(composition, i, font);
            FillWrappedBox(left, y, left + Width(composition + i, 1, font), y + s, lineHeight, c.converting, 1);
        }
    }
    WRAPPED_TEXT_COLORS const plain{0, c.composition, 0, 0, 0};
    DrawWrappedText(x, y, lineHeight, composition, plain, font, -1, -1);

    // imeCursor counts characters, so it is turned into bytes before the width up to it can be
    // measured.
    int const cursorX = x + Width(composition, CharsToBytes(composition, TextInput.imeCursor), font);
    if (page == nullptr) {
        FillWrappedBox(cursorX, y, cursorX + 2, y + s, lineHeight, c.imeCursor, 1);
    }
    // Each clause lies between two neighbouring offsets, hence one line fewer than there are
    // offsets. The line is shortened by 2 * m at both ends, which leaves a gap between clauses.
    for (int i = 0; i + 1 < TextInput.clauseCount; ++i) {
        int const start = x + Width(composition, TextInput.clauses[i], font);
        int const end = x + Width(composition, TextInput.clauses[i + 1], font);
        FillWrappedBox(start + 2 * m, y + s + m, end - 2 * m, y + s + 2 * m, lineHeight, c.clauseLine, 1);
    }
    if (page == nullptr) {
        return 0;
    }

    int const inset = s / 3;
    int widest = Width(page->counter, StringLength(page->counter), font);
    for (int i = 0; i < page->count; ++i) {
        int const width = Width(page->lines[i], StringLength(page->lines[i]), font);
        widest = width > widest ? width : widest;
    }
    int const width = widest + 2 * inset;
    // One row more than there are candidates, for the counter.
    int const height = (page->count + 1) * s + 2 * inset;
    int left = cursorX;
    int top = y + s + s / 2;
    if (top + height > area.bottom) {
        // Works out to y - height - s / 2, above the composition. With s = 20, y = 400 and a
        // height of 132, the window would start at 430; moved up it starts at 258 and ends at 390.
        // If there is no room above either, it is set against the bottom edge.
        int const above = top - (height + s + 2 * (s / 2));
        top = above >= area.top ? above : static_cast<int>(area.bottom) - height;
    }
    if (left + width > area.right) {
        left = static_cast<int>(area.right) - width;
    }
    PutBox(left, top, left + width, top + height, c.candidateBack, 1);
    PutBox(left, top, left + width, top + height, c.candidateFrame, 0);
    for (int i = 0; i < page->count; ++i) {
        bool const selected = i == page->selected;
        DrawTextWithFont(left + inset, top + inset + i * s, page->lines[i], selected ? c.converting : c.text, font,
                         selected ? c.selectedCandidateEdge : c.textEdge, 0);
    }
    int const counterWidth = Width(page->counter, StringLength(page->counter), font);
    // The counter takes the row after the last candidate and is aligned to the right.
    DrawTextWithFont(left + width - inset - counterWidth, top + inset + page->count * s, page->counter, c.text, font,
                     c.textEdge, 0);
    return 0;
}

int DrawKeyInputText(int x, int y, int handle)
{
    KEY_INPUT_RECORD* r = GetKeyInputRecord(handle);
    if (r == nullptr || r->finished != 0) {
        return -1;
    }
    platform::RECT area{};
    GetDrawAreaRect(&area);
    if (area.right <= area.left || area.bottom <= area.top) {
        return -1;
    }
    RESOURCE_HANDLE const font = DefaultFont();
    if (font == -1) {
        return -1;
    }
    int const s = GetFontSize(font);
    int const lineHeight = s + (s / 10) * 3;
    IntoArea(&x, &y, area, lineHeight);
    int room = static_cast<int>(area.right) - x;
    // Adds a full area width for each further line that fits completely below the first. With y =
    // 0, a line height of 26 and a bottom edge of 60, that is one more line.
    for (int below = y + 2 * lineHeight; below <= area.bottom; below += lineHeight) {
        room += AreaWidth(area);
    }

    char const* text = r->buffer;
    // The text may have become shorter since it was last drawn, and the widths below are measured
    // from scrollStart.
    if (r->scrollStart > r->length) {
        r->scrollStart = r->length;
    }
    // Scrolls only as far as needed: a text that fits is shown from its start, a cursor before the
    // visible part becomes the new start, and a cursor beyond the room moves the start forward.
    // Otherwise the view stays as it was.
    if (Width(text, r->length, font) + 4 < room) {
        r->scrollStart = 0;
    } else if (r->cursor < r->scrollStart) {
        r->scrollStart = r->cursor;
    } else if (Width(text + r->scrollStart, r->cursor - r->scrollStart, font) > room) {
        // The cursor at the right end: back from it while the text fits.
        int start = r->cursor;
        int passed = 0;
        while (start > 0) {
            int const size = SizeBefore(text, start);
            int const width = Width(text + start - size, size, font);
            // With room for 100 pixels and characters 30 wide, three are kept before the cursor,
            // as a fourth would need 120.
            if (passed + width > room) {
                break;
            }
            passed += width;
            start -= size;
        }
        r->scrollStart = start;
    }

    bool const active = handle == TextInput.activeHandle;
    int const cursorX = x + Width(text + r->scrollStart, r->cursor - r->scrollStart, font);
    TextColors const c = Colors();
    if (active && TextInput.cursorShown != 0) {
        FillWrappedBox(cursorX, y, cursorX + 2, y + s, lineHeight, c.cursor, 1);
    }
    WRAPPED_TEXT_COLORS const colors{c.text, c.textEdge, c.selectionBox, c.selectedText, c.selectedTextEdge};
    bool const selected = r->selectionStart != -1;
    DrawWrappedText(x, y, lineHeight, text + r->scrollStart, colors, font,
                    selected ? r->selectionStart - r->scrollStart : -1,
                    selected ? r->selectionEnd - r->scrollStart : -1);
    // The composition is drawn last, at the cursor and over the text. It is not yet part of the
    // buffer and enters it only when committed.
    if (active) {
        DrawIMECandidates(cursorX, y, 5);
    }
    return 0;
}

}  // namespace ovkit
