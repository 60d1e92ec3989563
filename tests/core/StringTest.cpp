// Text helpers: double-byte rules by character set, bounded copies and formatting.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "OvString.h"

namespace {

using namespace ovkit;

// Shift-JIS pieces, written as bytes so that the tables read the same in any build:
// "表" is 0x95 0x5C (a backslash as second byte), "ア" is 0x83 0x41, "ッ" is 0x83 0x62.
#define SJIS_HYOU "\x95\x5C"
// The second byte is also the letter 'A', so in SJIS_A "A" the same byte value stands once as half
// of a character and once on its own.
#define SJIS_A "\x83\x41"
// The second byte is also the letter 'b'; upper-casing it byte by byte would give 0x42 and so a
// different character.
#define SJIS_TSU "\x83\x62"

// The character set is a global setting, so tests that change it use this fixture, which puts the
// old value back even after a fatal failure. Tests that pass the set as an argument do without it.
class CharSetTest : public ::testing::Test {
protected:
    void SetUp() override { saved_ = GetCharSet(); }
    void TearDown() override { SetCharSet(saved_); }
    int saved_ = 0;
};

TEST_F(CharSetTest, SettingsRoundTrip)
{
    // The fixture restores the character set but not the code page, so this test has to put the
    // page back itself.
    int const savedPage = GetCodePage();
    SetCharSet(CHARSET_BIG5);
    SetCodePage(950);
    EXPECT_EQ(GetCharSet(), CHARSET_BIG5);
    EXPECT_EQ(GetCodePage(), 950);
    SetCodePage(savedPage);
}

TEST(StringHelpers, LeadBytesFollowTheCharSet)
{
    // The values sit on the edges of the ranges: for Shift-JIS, 0x81-0x9F and 0xE0-0xFC lead while
    // 0x80, 0xA0, 0xDF and 0xFD do not. Korean already starts at 0x80. CHARSET_NONE and the bare
    // numbers 5 and -1 answer as Shift-JIS does for the bytes tried.
    struct Case {
        int byte;
        int charset;
        int expected;
    } const cases[] = {
        {0x81, CHARSET_SHIFTJIS, 1}, {0x9F, CHARSET_SHIFTJIS, 1}, {0xE0, CHARSET_SHIFTJIS, 1},
        {0xFC, CHARSET_SHIFTJIS, 1}, {0x80, CHARSET_SHIFTJIS, 0}, {0xA0, CHARSET_SHIFTJIS, 0},
        {0xDF, CHARSET_SHIFTJIS, 0}, {0xFD, CHARSET_SHIFTJIS, 0}, {0x41, CHARSET_SHIFTJIS, 0},
        {0x80, CHARSET_KOREAN, 1},   {0xA5, CHARSET_KOREAN, 1},   {0x7F, CHARSET_KOREAN, 0},
        {0xFF, CHARSET_BIG5, 1},     {0x80, CHARSET_GB, 1},       {0x81, CHARSET_NONE, 1},
        {0xA5, CHARSET_NONE, 0},     {0xA5, 5, 0},                {0x81, -1, 1},
    };
    for (auto const& c : cases) {
        // std::hex stays in force for the rest of the message, so the character set is printed in
        // hexadecimal too.
        EXPECT_EQ(IsDoubleByteLead(static_cast<unsigned char>(c.byte), c.charset), c.expected)
            << std::hex << c.byte << " charset " << c.charset;
    }
}

TEST(StringHelpers, CharPartWalksWholeCharacters)
{
    // Expected is 0 for a single byte, 1 for a lead byte, 2 for a second byte and -1 for a
    // position outside the text. SJIS_A "A" has three bytes and gives 1, 2, 0, then -1 at its
    // terminator. What a byte is depends on those before it: 0x41 is a second byte after 0x83 but
    // a single one after another 0x41.
    struct Case {
        char const* text;
        int position;
        int charset;
        int expected;
    } const cases[] = {
        {SJIS_A "A", 0, CHARSET_SHIFTJIS, 1},
        {SJIS_A "A", 1, CHARSET_SHIFTJIS, 2},
        {SJIS_A "A", 2, CHARSET_SHIFTJIS, 0},
        {SJIS_A "A", 3, CHARSET_SHIFTJIS, -1},
        {SJIS_A "A", 9, CHARSET_SHIFTJIS, -1},
        {SJIS_A "A", -1, CHARSET_SHIFTJIS, -1},
        {"A" SJIS_A, 1, CHARSET_SHIFTJIS, 1},
        {"A" SJIS_A, 2, CHARSET_SHIFTJIS, 2},
        {"\x41\x41", 1, CHARSET_SHIFTJIS, 0},
        // A lone lead byte before the terminator is a character of its own.
        {"A\x83", 1, CHARSET_SHIFTJIS, 1},
        {"A\x83", 2, CHARSET_SHIFTJIS, -1},
        // Half-width kana are single bytes in Shift-JIS, lead bytes elsewhere.
        {"\xA5" "A", 0, CHARSET_SHIFTJIS, 0},
        {"\xA5" "A", 1, CHARSET_SHIFTJIS, 0},
        {"\xA5" "A", 1, CHARSET_KOREAN, 2},
        {"", 0, CHARSET_SHIFTJIS, -1},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(GetCharPart(c.text, c.position, c.charset), c.expected)
            << "position " << c.position << " charset " << c.charset;
    }
}

TEST_F(CharSetTest, FindCharSkipsDoubleByteCharacters)
{
    // With 表 in front of "a\b", the backslash is found at 3, past two bytes of 表 and the 'a'. A
    // lead byte is no match even when it stands alone at the end. Searching for 0 finds nothing,
    // where strchr would return the terminator.
    struct Case {
        int charset;
        char const* text;
        int byte;
        int expected;  // offset, -1 for none
    } const cases[] = {
        {CHARSET_SHIFTJIS, SJIS_HYOU "abc", 0x5C, -1},
        {CHARSET_SHIFTJIS, SJIS_HYOU "a\\b", 0x5C, 3},
        {CHARSET_SHIFTJIS, SJIS_HYOU "a\\b", 0x95, -1},
        {CHARSET_SHIFTJIS, "ab\x83", 0x83, -1},
        {CHARSET_SHIFTJIS, "ab\x83", 'b', 1},
        {CHARSET_SHIFTJIS, "\xA5\x5C", 0x5C, 1},
        {CHARSET_KOREAN, "\xA5\x5C", 0x5C, -1},
        {CHARSET_NONE, SJIS_HYOU "\\", 0x5C, 2},
        {CHARSET_SHIFTJIS, "abc", 0, -1},
        {CHARSET_SHIFTJIS, "", 'a', -1},
    };
    for (auto const& c : cases) {
        // FindCharInString takes no character set; it goes by the global one, which must be set
        // before the call.
        SetCharSet(c.charset);
        char const* found = FindCharInString(c.text, c.byte);
        int offset = found == nullptr ? -1 : static_cast<int>(found - c.text);
        EXPECT_EQ(offset, c.expected) << "byte " << c.byte << " charset " << c.charset;
    }
}

TEST_F(CharSetTest, UpperCaseLeavesSecondBytesAlone)
{
    // The bytes 0xA5 0x62 show the difference: Shift-JIS reads a single byte and a 'b', which
    // becomes 0x42, while Korean reads one character and changes nothing. A lone lead byte at the
    // end must not carry the walk past the terminator.
    struct Case {
        int charset;
        char const* text;
        char const* expected;
    } const cases[] = {
        {CHARSET_SHIFTJIS, "a" SJIS_TSU "z", "A" SJIS_TSU "Z"},
        {CHARSET_SHIFTJIS, "ab\x83", "AB\x83"},
        {CHARSET_SHIFTJIS, "\xA5\x62", "\xA5\x42"},
        {CHARSET_KOREAN, "\xA5\x62", "\xA5\x62"},
        {CHARSET_SHIFTJIS, "Mixed 123 {}", "MIXED 123 {}"},
        {CHARSET_SHIFTJIS, "", ""},
    };
    for (auto const& c : cases) {
        SetCharSet(c.charset);
        // The conversion works in place, so it needs a writable copy of the literal.
        std::string text(c.text);
        UpperCaseString(text.data());
        EXPECT_EQ(text, c.expected) << "charset " << c.charset;
    }
}

TEST(StringHelpers, CompareGivesEqualOrNot)
{
    EXPECT_EQ(StringCompare("abc", "abd"), 1);
    EXPECT_EQ(StringCompare("abc", "abc"), 0);
    EXPECT_EQ(StringCompare("abc", "ab"), 1);
    // A shorter first text gives 1 as well, not a negative value as strcmp would, so the result
    // cannot serve for sorting.
    EXPECT_EQ(StringCompare("ab", "abc"), 1);
    EXPECT_EQ(StringCompare("", ""), 0);
    EXPECT_EQ(StringCompare("b", "a"), 1);  // no ordering
    EXPECT_EQ(StringCompareN("abcX", "abcY", 3), 0);
    EXPECT_EQ(StringCompareN("abcX", "abcY", 4), 1);
    // A count of 0 compares nothing and so reports equal, whatever the texts hold.
    EXPECT_EQ(StringCompareN("abc", "xyz", 0), 0);
}

TEST(StringHelpers, CopyNCutsAndTerminates)
{
    // The count leaves out the terminator: 3 writes four bytes, and 0 or less writes the
    // terminator alone. Unlike strncpy, a long source still ends in a terminator and a short one
    // is not padded with zeros.
    struct Case {
        char const* source;
        int count;
        char const* expected;
    } const cases[] = {
        {"abcdef", 3, "abc"}, {"abcdef", 0, ""}, {"abcdef", -5, ""},
        {"ab", 10, "ab"},     {"abc", 3, "abc"}, {SJIS_A "b", 1, "\x83"},  // byte-wise: a character can be cut
    };
    for (auto const& c : cases) {
        char buffer[16];
        std::memset(buffer, '#', sizeof buffer);
        CopyStringN(buffer, c.source, c.count);
        EXPECT_STREQ(buffer, c.expected) << c.source << " " << c.count;
        // For "abc" used is 4, so buffer[4] must still hold the fill; padding after "ab" with a
        // count of 10 would show up at buffer[3].
        std::size_t const used = std::strlen(c.expected) + 1;
        EXPECT_EQ(buffer[used], '#') << "wrote past the terminator";
    }
}

TEST(StringHelpers, CopyAppendAndLength)
{
    char buffer[32];
    CopyString(buffer, "ab" SJIS_A);
    // Lengths are in bytes: two letters and one double-byte character make 4.
    EXPECT_EQ(StringLength(buffer), 4);
    AppendString(buffer, "cd");
    EXPECT_STREQ(buffer, "ab" SJIS_A "cd");
    AppendString(buffer, "");
    EXPECT_EQ(StringLength(buffer), 6);
    EXPECT_EQ(StringLength(""), 0);

    char16_t wide[16] = u"ロ";
    AppendWideString(wide, u"ab");
    EXPECT_EQ(std::u16string(wide), u"ロab");
    // Wide lengths count char16_t units, so ロ is 1 here, not 2.
    EXPECT_EQ(WideStringLength(wide), 3);
    EXPECT_EQ(WideStringLength(u""), 0);
}

TEST(StringHelpers, FindSubstringByBytes)
{
    // An empty part matches at 0 in "hello" but not in an empty text, where strstr would return
    // the start. "aab" with "ab" needs a fresh start at 1 after a partial match at 0.
    struct Case {
        char const* text;
        char const* part;
        int expected;
    } const cases[] = {
        {"hello", "ll", 2}, {"hello", "hello", 0}, {"hello", "", 0},  {"", "", -1},   {"", "a", -1},
        {"abc", "abcd", -1}, {"aab", "ab", 1},     {"hello", "x", -1}, {"abab", "b", 1},
        // Byte positions: the second byte of a character can start a match.
        {SJIS_HYOU "\\", "\\", 1},
    };
    for (auto const& c : cases) {
        char const* found = FindSubstring(c.text, c.part);
        int offset = found == nullptr ? -1 : static_cast<int>(found - c.text);
        EXPECT_EQ(offset, c.expected) << '"' << c.text << "\" \"" << c.part << '"';
    }
}

TEST(StringHelpers, FormatIsBoundedByTheBuffer)
{
    char buffer[12];
    std::memset(buffer, '#', sizeof buffer);
    // The result is the length of the whole text, 8 + 1 + 2 = 11, although only seven characters
    // and the terminator fit; a result not below the size means the text was cut.
    EXPECT_EQ(FormatString(buffer, 8, "%s-%d", "abcdefgh", 42), 11);
    EXPECT_STREQ(buffer, "abcdefg");
    EXPECT_EQ(buffer[8], '#');

    EXPECT_EQ(FormatString(buffer, sizeof buffer, "%d-%s", 12, "ab"), 5);
    EXPECT_STREQ(buffer, "12-ab");

    EXPECT_EQ(FormatString(buffer, 1, "%s", "xyz"), 3);
    EXPECT_STREQ(buffer, "");
    // With size 0 nothing is written, so a null buffer serves to measure: "00007" is 5.
    EXPECT_EQ(FormatString(nullptr, 0, "%05d", 7), 5);
}

TEST(StringHelpers, IntToStringInEveryRadix)
{
    // A negative value gets a minus sign and its magnitude in any radix tried, hence "-ff" and not
    // a two's complement pattern. INT_MIN is the edge case, as its magnitude does not fit in an
    // int. A radix outside 2 to 36 gives an empty string.
    struct Case {
        int value;
        int radix;
        char const* expected;
    } const cases[] = {
        {-255, 16, "-ff"},          {0, 10, "0"},        {0, 2, "0"},
        {255, 2, "11111111"},       {-7, 10, "-7"},      {123456789, 10, "123456789"},
        {INT_MAX, 36, "zik0zj"},    {INT_MAX, 16, "7fffffff"},
        {INT_MIN, 10, "-2147483648"}, {INT_MIN, 16, "-80000000"},
        {5, 1, ""},                 {5, 37, ""},         {5, 0, ""},
    };
    for (auto const& c : cases) {
        char buffer[40];
        EXPECT_EQ(IntToString(c.value, buffer, c.radix), buffer);
        EXPECT_STREQ(buffer, c.expected) << c.value << " radix " << c.radix;
    }
}

TEST(StringHelpers, ConversionsThroughCodePage932)
{
    char bytes[8];
    // The count includes the terminator: two bytes for ロ, one for 'A' and one more make 4.
    EXPECT_EQ(WideToMultiByte(932, u"ロA", bytes, sizeof bytes), 4);
    EXPECT_STREQ(bytes, "\x83\x8D" "A");
    EXPECT_EQ(WideToMultiByte(932, u"ロA", bytes, 2), 0);  // too small

    char16_t wide[8];
    EXPECT_EQ(MultiByteToWide(932, "\x83\x8D" "A", wide, 8), 3);
    EXPECT_EQ(std::u16string(wide), u"ロA");
    // Three units are needed, with the terminator; a buffer of 2 gives 0, not the count of a
    // partial conversion.
    EXPECT_EQ(MultiByteToWide(932, "\x83\x8D" "A", wide, 2), 0);
    EXPECT_EQ(MultiByteToWide(12345, "A", wide, 8), 0);  // unknown code page
}

}  // namespace
