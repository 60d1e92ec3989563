// Code page conversions through the C library's iconv.
#include <iconv.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "Kernel.h"
#include "KernelInternal.h"

namespace platform {

// Converts text between code pages and UTF-16 or UTF-8. IconvName turns a code page number into a
// converter name, and Convert runs the whole input through that converter, putting a replacement
// wherever iconv stops on bad input. The two desktop-style calls convert into a temporary string
// first, then report its size, refuse a short buffer or copy it out. The string helpers stay on
// code page 932 whatever systemCodePage holds.
std::atomic<UINT> systemCodePage{932};

namespace {

char const* IconvName(UINT codePage)
{
    // Both default codes resolve to systemCodePage at the time of the call. A null name makes the
    // callers fail with ERROR_INVALID_PARAMETER.
    switch (codePage == CP_ACP || codePage == CP_OEMCP ? systemCodePage.load() : codePage) {
    case 932: return "CP932";
    case 936: return "CP936";
    case 949: return "CP949";
    case 950: return "CP950";
    case 1252: return "CP1252";
    case 65001: return "UTF-8";
    default: return nullptr;
    }
}

// Converts `length` bytes; undecodable input is replaced by `replacement` (in the
// target encoding) and skipped one unit at a time.
bool Convert(char const* from, char const* to, char const* input, size_t length, std::string const& replacement,
             size_t inputUnit, std::string* output, bool* replaced)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    output->clear();
    char buffer[256];
    auto* in = const_cast<char*>(input);
    size_t inLeft = length;
    while (inLeft > 0) {
        char* out = buffer;
        size_t outLeft = sizeof buffer;
        size_t result = iconv(cd, &in, &inLeft, &out, &outLeft);
        // Output made before iconv stopped is kept, even when it reports an error.
        output->append(buffer, static_cast<size_t>(out - buffer));
        if (result == static_cast<size_t>(-1)) {
            if (errno == E2BIG) {
                // Only the 256-byte buffer was full; in and inLeft already stand past the
                // converted input, so the next round carries on from there.
                continue;
            }
            // EILSEQ or EINVAL (a cut sequence at the end): replace one unit.
            output->append(replacement);
            if (replaced != nullptr) {
                *replaced = true;
            }
            size_t skip = inLeft < inputUnit ? inLeft : inputUnit;
            in += skip;
            inLeft -= skip;
            // A UTF-8 character the target cannot hold is one replacement, not one a byte.
            while (std::strcmp(from, "UTF-8") == 0 && inLeft > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80) {
                // For the euro sign, E2 82 AC, the unit skip took E2 and this loop takes 82 and
                // AC.
                ++in;
                --inLeft;
            }
            // Null arguments return the converter to its initial state, so nothing of the failed
            // sequence affects what follows.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return true;
}

}  // namespace

UINT GetACP() { return systemCodePage.load(); }
UINT GetOEMCP() { return systemCodePage.load(); }

BOOL IsDBCSLeadByte(BYTE byte)
{
    switch (systemCodePage.load()) {
    // The gap from 0xA0 to 0xDF holds the single-byte katakana, which must not swallow the byte
    // after them.
    case 932: return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 936:
    case 949:
    case 950: return byte >= 0x81 && byte <= 0xFE;
    default: return 0;
    }
}

int MultiByteToWideChar(UINT codePage, DWORD, char const* input, int inputBytes, WCHAR* output, int outputChars)
{
    char const* name = IconvName(codePage);
    if (name == nullptr || input == nullptr || outputChars < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A negative length takes in the terminator, so "AB" yields 3 units; an explicit length adds
    // none.
    size_t length = inputBytes < 0 ? std::strlen(input) + 1 : static_cast<size_t>(inputBytes);
    std::string converted;
    std::string const replacement("\xFD\xFF", 2);  // U+FFFD little-endian
    if (!Convert(name, "UTF-16LE", input, length, replacement, 1, &converted, nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int needed = static_cast<int>(converted.size() / 2);
    // Tested before the size check, so a caller can measure first without supplying a buffer.
    if (outputChars == 0) {
        return needed;
    }
    if (needed > outputChars) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    for (int i = 0; i < needed; ++i) {
        // Joins the bytes low first, through unsigned char to avoid sign extension: 42 30 becomes
        // 0x3042.
        output[i] = static_cast<WCHAR>(static_cast<unsigned char>(converted[2 * i]) |
                                       (static_cast<unsigned char>(converted[2 * i + 1]) << 8));
    }
    return needed;
}

int WideCharToMultiByte(UINT codePage, DWORD, WCHAR const* input, int inputChars, char* output, int outputBytes,
                        char const* defaultChar, BOOL* usedDefaultChar)
{
    char const* name = IconvName(codePage);
    if (name == nullptr || input == nullptr || outputBytes < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t length = 0;
    if (inputChars < 0) {
        while (input[length] != 0) {
            ++length;
        }
        ++length;
    } else {
        length = static_cast<size_t>(inputChars);
    }
    std::vector<char> bytes(length * 2);
    for (size_t i = 0; i < length; ++i) {
        // The low byte goes first to match the UTF-16LE name given to iconv, whatever the host's
        // byte order.
        bytes[2 * i] = static_cast<char>(input[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(input[i] >> 8);
    }
    std::string converted;
    bool replaced = false;
    std::string const replacement = defaultChar != nullptr ? std::string(defaultChar) : std::string("?");
    // Bad input is skipped one 16-bit unit at a time, so a surrogate pair the target cannot hold
    // gives two replacements.
    if (!Convert("UTF-16LE", name, bytes.data(), bytes.size(), replacement, 2, &converted, &replaced)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (usedDefaultChar != nullptr) {
        *usedDefaultChar = replaced ? 1 : 0;
    }
    int needed = static_cast<int>(converted.size());
    if (outputBytes == 0) {
        return needed;
    }
    if (needed > outputBytes) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // No terminator is added here; the output has one only if the input length covered it.
    std::memcpy(output, converted.data(), converted.size());
    return needed;
}

namespace {

// Seven-bit text reads the same in code page 932 and UTF-8 (as iconv has them),
// so paths and names in ASCII, the common case, skip opening a converter.
bool Ascii(char const* text)
{
    for (; *text != '\0'; ++text) {
        if ((static_cast<unsigned char>(*text) & 0x80) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string Cp932ToUtf8(char const* text)
{
    // Null must not reach Ascii, which reads the text at once; it falls through to the empty
    // string below.
    if (text != nullptr && Ascii(text)) {
        return text;
    }
    std::string converted;
    if (text == nullptr || !Convert("CP932", "UTF-8", text, std::strlen(text), "\xEF\xBF\xBD", 1, &converted, nullptr)) {
        return text != nullptr ? std::string(text) : std::string();
    }
    return converted;
}

std::string Utf8ToCp932(char const* text)
{
    if (text != nullptr && Ascii(text)) {
        return text;
    }
    std::string converted;
    if (text == nullptr || !Convert("UTF-8", "CP932", text, std::strlen(text), "?", 1, &converted, nullptr)) {
        // Null gives an empty string; if no converter can be opened, the text comes back
        // unconverted.
        return text != nullptr ? std::string(text) : std::string();
    }
    return converted;
}

}  // namespace platform
