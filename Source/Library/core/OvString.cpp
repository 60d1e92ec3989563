// Text, memory and number helpers.
#include "OvString.h"

#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Kernel/Kernel.h"

namespace ovkit {

namespace {

// Chosen once at window start-up, read by every thread afterwards.
std::atomic<int> CharSet{CHARSET_NONE};
// Relaxed access keeps each value whole but orders nothing else, so the character set and the code
// page do not change as a pair.
std::atomic<int> CodePage{0};

// Korean, Big5 and GB take each byte from 0x80 up as a lead. Any other value, CHARSET_NONE
// included, falls to the Shift-JIS ranges, so 0xB1 is a single byte there but a lead byte under
// GB.
inline bool IsLead(unsigned char byte, int charset)
{
    if (charset >= CHARSET_KOREAN && charset <= CHARSET_GB) {
        return byte >= 0x80;
    }
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

#if !defined(__SSE2__)
// Anything the int range cannot hold, NaN included, becomes the processor's
// integer-indefinite value, as a hardware conversion gives it.
inline int TruncateDouble(double value)
{
    // The limits lie just outside the int range because truncation still brings -2147483648.5 to a
    // valid int. The test is negated so that NaN, which fails both comparisons, is caught too.
    if (!(value > -2147483649.0 && value < 2147483648.0)) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}
#endif

}  // namespace

// ---------------------------------------------------------------- character set

void SetCharSet(int charset) { CharSet.store(charset, std::memory_order_relaxed); }
int GetCharSet() { return CharSet.load(std::memory_order_relaxed); }
void SetCodePage(int codePage) { CodePage.store(codePage, std::memory_order_relaxed); }
int GetCodePage() { return CodePage.load(std::memory_order_relaxed); }

int IsDoubleByteLead(unsigned char byte, int charset) { return IsLead(byte, charset) ? 1 : 0; }

// Tells the role of the byte at a position: 0 for a single byte, 1 for a lead, 2 for a trail, -1
// at or past the end. It walks from the start, since a byte's value alone does not settle its
// role. In Shift-JIS, the bytes 41 82 A0 (hex) give 0, 1, 2 for positions 0 to 2, and -1 for
// position 3.
int GetCharPart(char const* text, int position, int charset)
{
    if (position < 0) {
        return -1;
    }
    auto const* bytes = reinterpret_cast<unsigned char const*>(text);
    int i = 0;
    while (bytes[i] != 0) {
        if (IsLead(bytes[i], charset)) {
            // Tested before the terminator check, so a lone lead byte at the end still answers 1
            // for its own position.
            if (position == i) {
                return 1;
            }
            // A lead byte right before the terminator stands alone.
            if (bytes[i + 1] == 0) {
                return -1;
            }
            if (position == i + 1) {
                return 2;
            }
            i += 2;
        } else {
            if (position == i) {
                return 0;
            }
            i += 1;
        }
    }
    return -1;
}

// The length of -1 makes the conversion run through the source's terminator, which is then part of
// the output and of the returned count. An outputBytes of 0 asks for the needed size only.
int WideToMultiByte(int codePage, WideChar const* text, char* output, int outputBytes)
{
    return platform::WideCharToMultiByte(static_cast<platform::UINT>(codePage), 0, text, -1, output, outputBytes,
                                         nullptr, nullptr);
}

int MultiByteToWide(int codePage, char const* text, WideChar* output, int outputChars)
{
    return platform::MultiByteToWideChar(static_cast<platform::UINT>(codePage), 0, text, -1, output, outputChars);
}

// ---------------------------------------------------------------- strings

int StringLength(char const* text) { return static_cast<int>(std::strlen(text)); }

int WideStringLength(WideChar const* text)
{
    int length = 0;
    while (text[length] != 0) {
        ++length;
    }
    return length;
}

// The move allows overlap, so text can be shifted within its own buffer; the + 1 carries the
// terminator along.
void CopyString(char* destination, char const* source) { std::memmove(destination, source, std::strlen(source) + 1); }

// Writes up to count bytes and then a terminator, so the destination needs count + 1 bytes:
// "abcdef" with count 3 fills four. A count of 0 or less writes just the terminator.
void CopyStringN(char* destination, char const* source, int count)
{
    int i = 0;
    for (; i < count && source[i] != 0; ++i) {
        destination[i] = source[i];
    }
    destination[i] = 0;
}

int CopyTextOut(char* buffer, int size, char const* text, int length)
{
    if (buffer == nullptr || size <= 0) {
        return length;
    }
    // One byte is kept for the terminator: with size 4, a length of 3 is copied whole, while a
    // length of 4 is cut to 3.
    int const copied = length < size ? length : size - 1;
    std::memcpy(buffer, text, static_cast<std::size_t>(copied));
    buffer[copied] = '\0';
    return copied;
}

void AppendString(char* destination, char const* source) { CopyString(destination + std::strlen(destination), source); }

void AppendWideString(WideChar* destination, WideChar const* source)
{
    destination += WideStringLength(destination);
    // The test comes after the copy, so the source's terminator is written as well.
    do {
        *destination++ = *source;
    } while (*source++ != 0);
}

// Answers only equal (0) or different (1), with no order between the strings, so it cannot serve
// as a sort comparison.
int StringCompare(char const* first, char const* second) { return std::strcmp(first, second) == 0 ? 0 : 1; }

int StringCompareN(char const* first, char const* second, int count)
{
    if (count <= 0) {
        return 0;
    }
    // Compares exactly count bytes without stopping at a terminator, so both sides must have that
    // many readable bytes.
    return std::memcmp(first, second, static_cast<std::size_t>(count)) == 0 ? 0 : 1;
}

char const* FindSubstring(char const* text, char const* part)
{
    // An empty text gives null even for an empty part; in any other text, an empty part matches at
    // the first byte.
    if (text[0] == 0) {
        return nullptr;
    }
    for (char const* start = text; *start != 0; ++start) {
        int i = 0;
        while (part[i] != 0 && start[i] == part[i]) {
            ++i;
        }
        if (part[i] == 0) {
            return start;
        }
        if (start[i] == 0) {
            return nullptr;  // the rest of the text is shorter than the part
        }
    }
    return nullptr;
}

namespace {

// Visits each single-byte character of a string, skipping double-byte characters
// whole, until the visitor returns true; gives the byte it stopped at, or null.
template <typename Byte, typename Visit>
Byte* WalkSingleBytes(Byte* bytes, Visit visit)
{
    // Read once, so that a change of character set during the walk cannot switch the rule halfway
    // through a string.
    int const charset = GetCharSet();
    while (*bytes != 0) {
        if (IsLead(*bytes, charset)) {
            // Stepping over a pair here would jump past the terminator and read beyond the string.
            if (bytes[1] == 0) {
                break;
            }
            bytes += 2;
        } else {
            // The visitor gets the byte by reference, which lets the upper-casing change it in
            // place.
            if (visit(*bytes)) {
                return bytes;
            }
            bytes += 1;
        }
    }
    return nullptr;
}

}  // namespace

// Trail bytes are never compared: in the Shift-JIS pair 83 5C (hex), a search for the backslash 5C
// passes by. The walk ends at the terminator without visiting it, so searching for 0 gives null,
// unlike strchr.
char const* FindCharInString(char const* text, int byte)
{
    auto const wanted = static_cast<unsigned char>(byte);
    auto const* found = WalkSingleBytes(reinterpret_cast<unsigned char const*>(text),
                                        [wanted](unsigned char const& c) { return c == wanted; });
    return reinterpret_cast<char const*>(found);
}

void UpperCaseString(char* text)
{
    WalkSingleBytes(reinterpret_cast<unsigned char*>(text), [](unsigned char& c) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<unsigned char>(c - 'a' + 'A');
        }
        // Never stopping early takes the walk through the whole string. Only a to z change,
        // whatever the locale.
        return false;
    });
}

int FormatString(char* buffer, std::size_t size, char const* format, ...)
{
    std::va_list args;
    va_start(args, format);
    int result = FormatStringV(buffer, size, format, args);
    va_end(args);
    return result;
}

int FormatStringV(char* buffer, std::size_t size, char const* format, std::va_list args)
{
    int result = std::vsnprintf(buffer, size, format, args);
    if (result < 0 && size > 0) {
        buffer[0] = 0;  // a failed format leaves no half-written text behind
    }
    return result;
}

// Digits are produced lowest first and then copied out in reverse: -255 in radix 16 collects f and
// f, and gives "-ff". The buffer must hold up to 34 bytes, for a sign, 32 binary digits and the
// terminator. A radix outside 2 to 36 gives an empty string.
char* IntToString(int value, char* buffer, int radix)
{
    if (radix < 2 || radix > 36) {
        buffer[0] = 0;
        return buffer;
    }
    // The magnitude in unsigned arithmetic, so that the most negative int works too.
    unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    char digits[33];
    int count = 0;
    // The loop runs at least once, so that 0 comes out as "0" and not as an empty string.
    do {
        unsigned digit = magnitude % static_cast<unsigned>(radix);
        digits[count++] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
        magnitude /= static_cast<unsigned>(radix);
    } while (magnitude != 0);
    char* out = buffer;
    if (value < 0) {
        *out++ = '-';
    }
    while (count > 0) {
        *out++ = digits[--count];
    }
    *out = 0;
    return buffer;
}

// ---------------------------------------------------------------- memory

void SetBytes(void* destination, int value, std::size_t count)
{
    // An empty range never reaches the library call, so its pointer may be null; the compare, copy
    // and move helpers below keep the same rule.
    if (count != 0) {
        std::memset(destination, value & 0xFF, count);
    }
}

// The count is in 32-bit values, not bytes: 3 writes 12 bytes.
void FillInts(void* destination, std::uint32_t value, std::size_t count)
{
    auto* bytes = static_cast<unsigned char*>(destination);
    // Pixel rows are not always 4-byte aligned; byte copies stay well defined.
    for (std::size_t i = 0; i < count; ++i) {
        std::memcpy(bytes + i * 4, &value, 4);
    }
}

int CompareBytes(void const* first, void const* second, std::size_t count)
{
    if (count == 0) {
        return 0;
    }
    return std::memcmp(first, second, count) == 0 ? 0 : 1;
}

// The two blocks must not overlap, as memcpy requires; MoveBytes is the one for overlapping
// ranges. Both return count.
std::size_t CopyByteBlock(void* destination, void const* source, std::size_t count)
{
    if (count != 0) {
        std::memcpy(destination, source, count);
    }
    return count;
}

std::size_t MoveBytes(void* destination, void const* source, std::size_t count)
{
    if (count != 0 && destination != source) {
        std::memmove(destination, source, count);
    }
    return count;
}

// ---------------------------------------------------------------- numbers
// The truncating conversions use the truncating instructions, which ignore the
// rounding mode in force and give 0x80000000 for NaN and out-of-range values.

int FloatToInt(float value)
{
#if defined(__SSE2__)
    return _mm_cvttss_si32(_mm_set_ss(value));
#else
    // Widening a float to double is exact, so the one range test serves both types.
    return TruncateDouble(value);
#endif
}

int DoubleToInt(double value)
{
#if defined(__SSE2__)
    return _mm_cvttsd_si32(_mm_set_sd(value));
#else
    return TruncateDouble(value);
#endif
}

void FloatsToInts4(float const values[4], int out[4])
{
#if defined(__SSE2__)
    // The unaligned load and store let callers pass arrays without 16-byte alignment.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_cvttps_epi32(_mm_loadu_ps(values)));
#else
    for (int i = 0; i < 4; ++i) {
        out[i] = TruncateDouble(values[i]);
    }
#endif
}

void DoublesToInts4(double const values[4], int out[4])
{
#if defined(__SSE2__)
    __m128i low = _mm_cvttpd_epi32(_mm_loadu_pd(values));
    __m128i high = _mm_cvttpd_epi32(_mm_loadu_pd(values + 2));
    // Each conversion leaves its two ints in the lower half of its register; joining the lower
    // halves restores the order 0, 1, 2, 3.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi64(low, high));
#else
    for (int i = 0; i < 4; ++i) {
        out[i] = TruncateDouble(values[i]);
    }
#endif
}

int AbsInt(int value)
{
    // The most negative int comes back unchanged (two's complement wrap, no overflow).
    return value < 0 ? static_cast<int>(0u - static_cast<unsigned>(value)) : value;
}

// Negative zero is not below zero, so it comes back with its sign; NaN also passes through
// unchanged.
float AbsF(float value) { return value < 0.0f ? -value : value; }

// The math wrappers compute in double and round once to float.
float SqrtF(float value) { return static_cast<float>(std::sqrt(static_cast<double>(value))); }

void SinCosF(float angle, float* sine, float* cosine)
{
    double const a = angle;
    *sine = static_cast<float>(std::sin(a));
    *cosine = static_cast<float>(std::cos(a));
}

float PowF(float base, float exponent)
{
    return static_cast<float>(std::pow(static_cast<double>(base), static_cast<double>(exponent)));
}

float Atan2F(float y, float x) { return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x))); }

float ExpF(float value) { return static_cast<float>(std::exp(static_cast<double>(value))); }

float AcosF(float value) { return static_cast<float>(std::acos(static_cast<double>(value))); }

double Log10D(double value) { return std::log10(value); }

void Mul64To128(std::uint64_t a, std::uint64_t b, std::uint32_t result[4])
{
    // One factor is widened before multiplying; a plain 64-bit product would lose its upper half.
    // With a = 2^32 and b = 3, the result words are 0, 3, 0, 0.
    unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    for (int i = 0; i < 4; ++i) {
        result[i] = static_cast<std::uint32_t>(product >> (32 * i));
    }
}

void Div128By64(std::uint32_t const numerator[4], std::uint64_t divisor, std::uint64_t* quotient)
{
    if (divisor == 0) {
        *quotient = 0;  // no quotient exists; never divide by zero
        return;
    }
    unsigned __int128 value = 0;
    // Starts at the most significant word, so each shift makes room for the next lower one. Only
    // the low 64 bits of the quotient are stored, so callers need a quotient that fits.
    for (int i = 3; i >= 0; --i) {
        value = (value << 32) | numerator[i];
    }
    *quotient = static_cast<std::uint64_t>(value / divisor);
}

}  // namespace ovkit
