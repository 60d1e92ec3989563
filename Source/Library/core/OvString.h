// Text, memory and number helpers. Strings are zero-terminated byte strings in
// the multibyte character set in force; searches and case changes never look at
// the second byte of a double-byte character.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace ovkit {

enum CHARSET : int {
    CHARSET_NONE = 0,
    CHARSET_SHIFTJIS = 1,
    CHARSET_KOREAN = 2,
    CHARSET_BIG5 = 3,
    CHARSET_GB = 4,
};

using WideChar = char16_t;

void SetCharSet(int charset);
int GetCharSet();
void SetCodePage(int codePage);
int GetCodePage();
int IsDoubleByteLead(unsigned char byte, int charset);
int GetCharPart(char const* text, int position, int charset);
int WideToMultiByte(int codePage, WideChar const* text, char* output, int outputBytes);
int MultiByteToWide(int codePage, char const* text, WideChar* output, int outputChars);

int StringLength(char const* text);
int WideStringLength(WideChar const* text);
void CopyString(char* destination, char const* source);
void CopyStringN(char* destination, char const* source, int count);
void AppendString(char* destination, char const* source);
void AppendWideString(WideChar* destination, WideChar const* source);
int StringCompare(char const* first, char const* second);
int StringCompareN(char const* first, char const* second, int count);
char const* FindSubstring(char const* text, char const* part);
char const* FindCharInString(char const* text, int byte);
void UpperCaseString(char* text);
// Hands a text to a caller's buffer: cut to fit and zero-terminated, giving the
// bytes copied; without a buffer, the text's whole length.
int CopyTextOut(char* buffer, int size, char const* text, int length);
// Formatting is bounded by the destination's size: longer results are cut and
// stay zero-terminated. Results as vsnprintf (the full length, -1 on error).
int FormatString(char* buffer, std::size_t size, char const* format, ...) __attribute__((format(printf, 3, 4)));
int FormatStringV(char* buffer, std::size_t size, char const* format, std::va_list args);
char* IntToString(int value, char* buffer, int radix);

void SetBytes(void* destination, int value, std::size_t count);
void FillInts(void* destination, std::uint32_t value, std::size_t count);
int CompareBytes(void const* first, void const* second, std::size_t count);
std::size_t CopyByteBlock(void* destination, void const* source, std::size_t count);
std::size_t MoveBytes(void* destination, void const* source, std::size_t count);

int FloatToInt(float value);
int DoubleToInt(double value);
void FloatsToInts4(float const values[4], int out[4]);
void DoublesToInts4(double const values[4], int out[4]);
int AbsInt(int value);
float AbsF(float value);
float SqrtF(float value);
void SinCosF(float angle, float* sine, float* cosine);
float PowF(float base, float exponent);
float Atan2F(float y, float x);
float ExpF(float value);
float AcosF(float value);
double Log10D(double value);
// 128-bit values as four 32-bit words, least significant first.
void Mul64To128(std::uint64_t a, std::uint64_t b, std::uint32_t result[4]);
void Div128By64(std::uint32_t const numerator[4], std::uint64_t divisor, std::uint64_t* quotient);

}  // namespace ovkit
