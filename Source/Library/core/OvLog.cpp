// The engine log. Each write opens "Log.txt", appends and closes it again, so the
// file is complete even when the process ends abruptly.
#include "OvLog.h"
#include "OvLogState.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Kernel/Kernel.h"
#include "OvMemory.h"
#include "OvString.h"
#include "OvSystemBase.h"
#include "OvThread.h"

namespace ovkit {

// Formats, converts and appends log text to a file and mirrors it to the debugger, all driven by
// this one shared state. The two formatting calls build a bounded text that ends in a line feed
// and hand it to WriteLog, which turns line feeds into CR LF, adds a time and tab prefix at the
// start of a line, and reopens the file for that write. A folder has to be set first, since an
// empty one silences the log; StartLog then empties the file and resets the clock, indent and line
// state.
LOG_STATE LogState = {0, 0, "", "Log.txt", 0, 0, 0, -1, 1, {}, 0, 16};

namespace {

// A reference, not a copy: a change made through the short name is seen by whoever reads LogState.
LOG_STATE& Log = LogState;

// Short texts are converted on the stack; longer ones in a tracked block.
constexpr int fixedWorkBytes = 256;

// The log file's path: the folder, a "\" unless it already ends in one, the name.
void BuildLogPath(char* path, std::size_t size)
{
    int const length = StringLength(Log.folder);
    // The length test comes first so that an empty folder doesn't read the byte before the array.
    // Both callers return early on an empty folder, which would otherwise give "\Log.txt", a path
    // at the root of the current drive.
    bool const hasSeparator = length > 0 && (Log.folder[length - 1] == '\\' || Log.folder[length - 1] == '/');
    FormatString(path, size, "%s%s%s", Log.folder, hasSeparator ? "" : "\\", Log.fileName);
}

// Length of the text once its line feeds, up to the first one that already
// follows a carriage return, are written as CR LF.
int ConvertedLength(char const* text, int length)
{
    int extra = 0;
    for (char const* feed = FindCharInString(text, '\n'); feed != nullptr; feed = FindCharInString(feed + 1, '\n')) {
        // ConvertLineEnds has to stop at this same point, because WriteLog sizes its buffer from
        // this count. For "a\nb" the length is 3, one feed is counted, and the result is 4.
        if (feed != text && feed[-1] == '\r') {
            break;
        }
        ++extra;
    }
    return length + extra;
}

// Writes exactly ConvertedLength bytes plus the terminator; `out` must have that room and must not
// overlap `text`.
void ConvertLineEnds(char const* text, char* out)
{
    char const* from = text;
    for (char const* feed = FindCharInString(text, '\n'); feed != nullptr; feed = FindCharInString(feed + 1, '\n')) {
        if (feed != text && feed[-1] == '\r') {
            break;
        }
        std::size_t const run = static_cast<std::size_t>(feed - from);
        std::memcpy(out, from, run);
        out += run;
        *out++ = '\r';
        *out++ = '\n';
        from = feed + 1;
    }
    // Copies what follows the last converted feed, terminator included. After an early stop this
    // tail still holds its line ends, and they go out unchanged.
    std::size_t const rest = std::strlen(from);
    std::memcpy(out, from, rest + 1);
}

// The text must be null-terminated as well as counted: the file write uses the length, the
// debugger call reads up to the terminator. A file that failed to open still leaves the debugger
// copy.
void WriteOut(platform::HANDLE file, char const* text, std::size_t length)
{
    if (file != platform::INVALID_HANDLE_VALUE) {
        platform::DWORD written = 0;
        platform::WriteFile(file, text, static_cast<platform::DWORD>(length), &written, nullptr);
    }
    platform::OutputDebugStringA(text);
}

// A cut may leave the lead byte of a double-byte character at the end: drop it.
void DropCutLeadByte(char* text)
{
    // Empty text gives -1 here, and the range test then keeps text[-1] from being read.
    int const last = StringLength(text) - 1;
    if (last >= 0 && GetCharPart(text, last, GetCharSet()) == 1) {
        text[last] = '\0';
    }
}

// ---------------------------------------------------------------- wide formatting

void PutWide(char16_t* buffer, std::size_t size, std::size_t& at, char16_t c)
{
    // Keeps the last place for the terminator but counts the character either way, so `at` ends as
    // the full length. With size 4, "abcde" stores three characters and leaves `at` at 5.
    if (at + 1 < size) {
        buffer[at] = c;
    }
    ++at;
}

// Takes its characters from `wide` when that is set, otherwise from `narrow`, widened byte by byte
// without any code page conversion.
void PutPadded(char16_t* buffer, std::size_t size, std::size_t& at, char16_t const* wide, char const* narrow,
               std::size_t length, int width, bool left)
{
    // The sign is tested before the cast, because a width of -1 (none given) would turn into a
    // huge unsigned value. Width 5 with a length of 3 pads by 2.
    std::size_t const pad = width > 0 && static_cast<std::size_t>(width) > length ? width - length : 0;
    if (!left) {
        for (std::size_t i = 0; i < pad; ++i) {
            PutWide(buffer, size, at, u' ');
        }
    }
    for (std::size_t i = 0; i < length; ++i) {
        // Going through unsigned char stops sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
        PutWide(buffer, size, at, wide != nullptr ? wide[i] : static_cast<char16_t>(static_cast<unsigned char>(narrow[i])));
    }
    if (left) {
        for (std::size_t i = 0; i < pad; ++i) {
            PutWide(buffer, size, at, u' ');
        }
    }
}

}  // namespace

// The wide printf of the desktop run time on 16-bit wide text: %s and %c take
// wide arguments, %S, %C, %hs and %hc narrow ones, %ls, %lc and %ws wide ones;
// numbers as printf. Bounded by `size`; the result is the full length. %n is
// refused (nothing is written for it).
int FormatWideVarArgs(char16_t* buffer, std::size_t size, char16_t const* format, std::va_list args)
{
    std::size_t at = 0;
    for (char16_t const* p = format; *p != u'\0'; ++p) {
        if (*p != u'%') {
            PutWide(buffer, size, at, *p);
            continue;
        }
        // Collect the directive as narrow text for the numeric cases.
        char directive[32] = "%";
        std::size_t directiveLength = 1;
        bool left = false;
        int width = -1;
        int precision = -1;
        // Leaves the directive terminated after each character, so it can go to snprintf as soon
        // as the conversion letter is in.
        auto keep = [&](char16_t c) {
            if (directiveLength + 1 < sizeof directive) {
                directive[directiveLength++] = static_cast<char>(c);
                directive[directiveLength] = '\0';
            }
        };
        ++p;
        while (*p == u'-' || *p == u'+' || *p == u' ' || *p == u'#' || *p == u'0') {
            // Left alignment is also noted apart from the directive, since strings and characters
            // are padded by PutPadded and never reach snprintf.
            left = left || *p == u'-';
            keep(*p++);
        }
        if (*p == u'*') {
            width = va_arg(args, int);
            if (width < 0) {
                left = true;
                width = -width;
            }
            char digits[16];
            // The star is replaced by its digits, because snprintf is later given only the value
            // and no separate width argument.
            std::snprintf(digits, sizeof digits, "%d", width);
            for (char const* d = digits; *d != '\0'; ++d) {
                keep(static_cast<char16_t>(*d));
            }
            ++p;
        } else {
            while (*p >= u'0' && *p <= u'9') {
                // The first digit replaces the -1 that means no width: "12" goes from -1 to 1 to
                // 12.
                width = (width < 0 ? 0 : width * 10) + (*p - u'0');
                keep(*p++);
            }
        }
        if (*p == u'.') {
            keep(*p++);
            // A point without digits means precision zero, so "%.s" prints no characters; without
            // a point the value stays -1, which means no limit for strings.
            precision = 0;
            if (*p == u'*') {
                precision = va_arg(args, int);
                char digits[16];
                std::snprintf(digits, sizeof digits, "%d", precision < 0 ? 0 : precision);
                for (char const* d = digits; *d != '\0'; ++d) {
                    keep(static_cast<char16_t>(*d));
                }
                ++p;
            } else {
                while (*p >= u'0' && *p <= u'9') {
                    precision = precision * 10 + (*p - u'0');
                    keep(*p++);
                }
            }
        }
        // Length: h, hh, l, ll, w, z, j, t, L, I64.
        int longs = 0;
        int shorts = 0;
        bool wideString = false;
        bool sizeLength = false;
        // Length letters are only counted, not kept in the directive, because the integer cases
        // widen their value and add their own "ll".
        for (;; ++p) {
            if (*p == u'h') {
                ++shorts;
            } else if (*p == u'l') {
                ++longs;
            } else if (*p == u'w') {
                wideString = true;
            } else if (*p == u'z' || *p == u'j' || *p == u't') {
                sizeLength = true;
            } else if (*p == u'L') {
                longs = 2;
            } else if (*p == u'I' && p[1] == u'6' && p[2] == u'4') {
                longs = 2;
                // Together with the loop's own step this passes all three characters of "I64".
                p += 2;
            } else {
                break;
            }
        }
        char16_t const conversion = *p;
        // A format that ends inside a directive, such as "50%", leaves the outer loop here; going
        // on would step past the terminator.
        if (conversion == u'\0') {
            break;
        }
        char out[512];
        // Stays 0 for conversions that write straight to the buffer, which skips the shared output
        // step after the switch.
        int produced = 0;
        switch (conversion) {
        case u'%':
            PutWide(buffer, size, at, u'%');
            break;
        case u's':
        case u'S': {
            bool const wide = conversion == u's' ? shorts == 0 : (longs > 0 || wideString);
            void const* text = va_arg(args, void const*);
            if (text == nullptr) {
                PutPadded(buffer, size, at, nullptr, "(null)", 6, width, left);
                break;
            }
            std::size_t length = 0;
            if (wide) {
                auto const* w = static_cast<char16_t const*>(text);
                // The precision is checked before the character is read, so "%.3s" reads at most
                // three characters and the text needs no terminator after them.
                while ((precision < 0 || length < static_cast<std::size_t>(precision)) && w[length] != u'\0') {
                    ++length;
                }
                PutPadded(buffer, size, at, w, nullptr, length, width, left);
            } else {
                auto const* n = static_cast<char const*>(text);
                while ((precision < 0 || length < static_cast<std::size_t>(precision)) && n[length] != '\0') {
                    ++length;
                }
                PutPadded(buffer, size, at, nullptr, n, length, width, left);
            }
            break;
        }
        case u'c':
        case u'C': {
            // Variable arguments promote a 16-bit character to int, so it has to be fetched as
            // int.
            char16_t const c = static_cast<char16_t>(va_arg(args, int));
            bool const wide = conversion == u'c' ? shorts == 0 : (longs > 0 || wideString);
            char16_t const one[1] = {wide ? c : static_cast<char16_t>(static_cast<unsigned char>(c))};
            PutPadded(buffer, size, at, one, nullptr, 1, width, left);
            break;
        }
        case u'd':
        case u'i':
        case u'u':
        case u'x':
        case u'X':
        case u'o': {
            // The value is always passed as a long long, so the directive must say so: "%-6hd"
            // becomes "%-6lld".
            keep(u'l');
            keep(u'l');
            keep(conversion);
            bool const isSigned = conversion == u'd' || conversion == u'i';
            if (isSigned) {
                long long value = longs >= 2 ? va_arg(args, long long)
                                  : longs == 1 || sizeLength ? va_arg(args, long)
                                                             : va_arg(args, int);
                if (longs == 0 && !sizeLength) {
                    // Undoes the promotion to int that the "ll" directive would otherwise show:
                    // 70000 under "%hd" prints as 4464, and 300 under "%hhd" as 44.
                    value = shorts >= 2 ? static_cast<signed char>(value) : shorts == 1 ? static_cast<short>(value) : value;
                }
                produced = std::snprintf(out, sizeof out, directive, value);
            } else {
                // Fetching at the argument's own unsigned type before widening keeps "%x" of -1 at
                // ffffffff instead of sixteen digits.
                unsigned long long value = longs >= 2 ? va_arg(args, unsigned long long)
                                           : longs == 1 || sizeLength ? va_arg(args, unsigned long)
                                                                      : va_arg(args, unsigned int);
                if (longs == 0 && !sizeLength) {
                    value = shorts >= 2   ? static_cast<unsigned char>(value)
                            : shorts == 1 ? static_cast<unsigned short>(value)
                                          : value;
                }
                produced = std::snprintf(out, sizeof out, directive, value);
            }
            break;
        }
        case u'e':
        case u'E':
        case u'f':
        case u'F':
        case u'g':
        case u'G':
        case u'a':
        case u'A':
            keep(conversion);
            produced = std::snprintf(out, sizeof out, directive, va_arg(args, double));
            break;
        case u'p':
            keep(u'p');
            produced = std::snprintf(out, sizeof out, directive, va_arg(args, void*));
            break;
        // The pointer is still fetched, so that the directives after it read their own arguments.
        case u'n':
            (void)va_arg(args, void*);
            break;
        default:
            // Not a conversion: shown as written.
            PutWide(buffer, size, at, u'%');
            PutWide(buffer, size, at, conversion);
            break;
        }
        if (produced > 0) {
            // snprintf reports the length it wanted, which can exceed `out`; for "%600d" only 511
            // characters are there to copy.
            std::size_t const shown = produced < static_cast<int>(sizeof out) ? static_cast<std::size_t>(produced)
                                                                             : sizeof out - 1;
            // No width is passed because snprintf has already padded the text.
            PutPadded(buffer, size, at, nullptr, out, shown, -1, false);
        }
    }
    // A size of zero leaves the buffer untouched; otherwise the terminator goes after the text or,
    // when it was cut, into the last place.
    if (size > 0) {
        buffer[at < size ? at : size - 1] = u'\0';
    }
    return static_cast<int>(at);
}

// Stores the inverse of `on`. Switching it off also silences the debugger copy, since WriteLog
// returns before writing to either.
int SetLogFileOutput(int on)
{
    Log.fileOutputOff = on == 0 ? 1 : 0;
    return 0;
}

void SetLogFolder(char const* folder)
{
    // Null clears the folder, which stops both StartLogFile and WriteLog.
    if (folder == nullptr) {
        Log.folder[0] = '\0';
        return;
    }
    // The folder is passed as an argument, not as the format, so a percent sign in the path stays
    // literal.
    FormatString(Log.folder, sizeof Log.folder, "%s", folder);
}

// Points into the shared state, so the text changes with the next SetLogFolder.
char const* GetLogFolder() { return Log.folder; }

int StartLogFile()
{
    // Without a folder there is no log to write (WriteLog is silent then too).
    if (Log.fileOutputOff != 0 || Log.folder[0] == '\0') {
        return 0;
    }
    // Room for both arrays in full plus an added separator.
    char path[sizeof Log.folder + sizeof Log.fileName + 2];
    BuildLogPath(path, sizeof path);
    // CREATE_NEW fails on an existing file, so the old log has to go first; if it can't be
    // deleted, the creation fails and -1 is returned.
    platform::DeleteFileA(path);
    platform::HANDLE file = platform::CreateFileA(path, platform::GENERIC_WRITE, 0, nullptr, platform::CREATE_NEW,
                                                  platform::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == platform::INVALID_HANDLE_VALUE) {
        return -1;
    }
    platform::CloseHandle(file);
    return 0;
}

// The indent, line state and clock are reset even when the file could not be created; only the
// result tells of that failure.
int StartLog()
{
    int const result = StartLogFile();
    Log.indentLevel = 0;
    Log.lineOpen = 0;
    Log.startTime = GetMilliCount();
    return result;
}

// Returns -1 on every path, written or not, so the result says nothing about success.
int WriteLog(char const* text)
{
    // Without a file to write to nothing is written, so nothing is converted either.
    if (WinApi.winmm == nullptr || text == nullptr || Log.fileOutputOff != 0 || Log.folder[0] == '\0') {
        return -1;
    }
    int const length = StringLength(text);
    int const converted = ConvertedLength(text, length);
    char fixed[fixedWorkBytes];
    char* work = fixed;
    if (converted + 1 > fixedWorkBytes) {
        // Enough for the worst case, a text of nothing but line feeds, which doubles, plus the
        // terminator.
        work = static_cast<char*>(TrackedAlloc(length * 2 + 1, nullptr, -1));
        if (work == nullptr) {
            return -1;
        }
    }
    ConvertLineEnds(text, work);

    char path[sizeof Log.folder + sizeof Log.fileName + 2];
    BuildLogPath(path, sizeof path);
    platform::HANDLE file = platform::CreateFileA(path, platform::GENERIC_WRITE, 0, nullptr, platform::OPEN_ALWAYS,
                                                  platform::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != platform::INVALID_HANDLE_VALUE) {
        // An opened file starts at offset zero, so without this move each write would overwrite
        // the beginning of the log.
        platform::SetFilePointer(file, 0, nullptr, platform::FILE_END);
    }
    // Only a text that starts a new line gets the prefix: "a" and then "b\n", the first at 15 ms,
    // come out as "15:ab". A text with several lines gets a single prefix.
    if (Log.lineOpen == 0) {
        char prefix[32];
        int const used = FormatString(prefix, sizeof prefix, "%d:", MilliSince(GetMilliCount(), Log.startTime));
        WriteOut(file, prefix, static_cast<std::size_t>(used));
        if (Log.indentLevel > 0) {
            char tabs[64];
            // 63 tabs and the terminator fill the array exactly; deeper levels look the same as
            // 63.
            int const count = Log.indentLevel < 63 ? Log.indentLevel : 63;
            std::memset(tabs, '\t', static_cast<std::size_t>(count));
            tabs[count] = '\0';
            WriteOut(file, tabs, static_cast<std::size_t>(count));
        }
    }
    WriteOut(file, work, static_cast<std::size_t>(converted));
    // Decides whether the next write gets a prefix. The length test keeps an empty text from
    // reading before the buffer.
    Log.lineOpen = converted > 0 && work[converted - 1] == '\n' ? 0 : 1;
    if (file != platform::INVALID_HANDLE_VALUE) {
        platform::CloseHandle(file);
    }
    if (work != fixed) {
        TrackedFree(work);
    }
    return -1;
}

int WriteLogForward(char const* text) { return WriteLog(text); }

int WriteLogFormat(char const* format, ...)
{
    char buffer[1024];
    std::va_list args;
    va_start(args, format);
    // One byte stays free for the line end.
    int const full = FormatStringV(buffer, sizeof buffer - 1, format, args);
    va_end(args);
    // A failed format still logs an empty line, and the buffer must hold terminated text before
    // the line feed is appended.
    if (full < 0) {
        buffer[0] = '\0';
    } else if (full >= static_cast<int>(sizeof buffer) - 1) {
        // Has to run before the append, or a stray lead byte would pair with the line feed. The
        // limit passed was 1023, so 1022 characters still fit and 1023 or more mean a cut.
        DropCutLeadByte(buffer);
    }
    AppendString(buffer, "\n");
    return WriteLog(buffer);
}

int WriteLogFormatWide(char16_t const* format, ...)
{
    char16_t wide[1024];
    std::va_list args;
    va_start(args, format);
    // The limit is one below the array size, which leaves a place for the line feed appended next.
    FormatWideVarArgs(wide, sizeof wide / sizeof wide[0] - 1, format, args);
    va_end(args);
    AppendWideString(wide, u"\n");
    // Every wide character takes at most two bytes, so the whole text converts;
    // it is then cut to the 1,024-byte buffer, keeping its line end.
    char converted[2 * 1024 + 1];
    // When the conversion yields nothing, a bare line feed is logged so the entry still leaves a
    // line.
    if (WideToMultiByte(932, wide, converted, sizeof converted) <= 0) {
        return WriteLog("\n");
    }
    char narrow[1024];
    if (StringLength(converted) < static_cast<int>(sizeof narrow)) {
        return WriteLog(converted);
    }
    // Takes 1022 bytes, leaving room for a line feed and the terminator; the text's own line feed
    // was in the part cut off, so it is added again.
    std::memcpy(narrow, converted, sizeof narrow - 2);
    narrow[sizeof narrow - 2] = '\0';
    DropCutLeadByte(narrow);
    AppendString(narrow, "\n");
    return WriteLog(narrow);
}

// Shows from the next line that gets a prefix; a line already open is not changed.
int LogIndentIn()
{
    ++Log.indentLevel;
    return 0;
}

int LogIndentOut()
{
    // Stops at zero, so surplus calls can't push the level negative and swallow later indents.
    if (Log.indentLevel > 0) {
        --Log.indentLevel;
    }
    return 0;
}

// ---------------------------------------------------------------- on-screen log
// Drawn by OvLogScreen.cpp, above the fonts; the flip reaches it through here.

int DrawOnScreenLog()
{
    // The drawing is reached through a function pointer; while none is set, nothing is drawn and
    // the result is 0.
    return SystemOperations.drawOnScreenLog != nullptr ? SystemOperations.drawOnScreenLog() : 0;
}

int IsLogDrawOn() { return Log.onScreenDrawOn; }

}  // namespace ovkit
