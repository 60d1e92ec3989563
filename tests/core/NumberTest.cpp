// Memory and number helpers: byte blocks, truncating conversions, 128-bit arithmetic.
#include <gtest/gtest.h>

#include <cfenv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>

#include "OvString.h"

namespace {

using namespace ovkit;

TEST(MemoryHelpers, SetAndFill)
{
    unsigned char bytes[12];
    std::memset(bytes, 0xEE, sizeof bytes);
    // Just the low byte of the value is used, so 0x1234 fills with 0x34. Four bytes from index 1
    // end at index 4, and the 0xEE on either side must survive.
    SetBytes(bytes + 1, 0x1234, 4);
    EXPECT_EQ(bytes[0], 0xEE);
    EXPECT_EQ(bytes[1], 0x34);
    EXPECT_EQ(bytes[4], 0x34);
    EXPECT_EQ(bytes[5], 0xEE);
    // A length of 0 writes nothing, not even the first byte.
    SetBytes(bytes, 0, 0);
    EXPECT_EQ(bytes[0], 0xEE);

    // An odd address: rows of pixels are not always aligned.
    FillInts(bytes + 1, 0x11223344u, 2);
    // Read back through a copy, since a 32-bit access at an odd address is not valid on each
    // processor. The count is in words: 2 fill bytes 1 to 8, and byte 9 must keep 0xEE.
    std::uint32_t words[2];
    std::memcpy(words, bytes + 1, sizeof words);
    EXPECT_EQ(words[0], 0x11223344u);
    EXPECT_EQ(words[1], 0x11223344u);
    EXPECT_EQ(bytes[9], 0xEE);
}

TEST(MemoryHelpers, CompareAndCopy)
{
    char const a[] = "abcdef";
    char const b[] = "abcxef";
    // The texts first differ at index 3, so three bytes are equal and four are not. The result
    // tells equal from different and gives no order: swapping the arguments returns 1 again.
    EXPECT_EQ(CompareBytes(a, b, 3), 0);
    EXPECT_EQ(CompareBytes(a, b, 4), 1);
    EXPECT_EQ(CompareBytes(b, a, 4), 1);
    EXPECT_EQ(CompareBytes(a, b, 0), 0);

    char out[8] = {};
    // Seven bytes include the terminator, so the copy can be read as a string. The return value is
    // the number of bytes copied.
    EXPECT_EQ(CopyByteBlock(out, a, 7), 7u);
    EXPECT_STREQ(out, "abcdef");
    EXPECT_EQ(CopyByteBlock(out, b, 0), 0u);
    EXPECT_STREQ(out, "abcdef");
}

TEST(MemoryHelpers, MoveKeepsOverlappingData)
{
    struct Case {
        int from;
        // Ten bytes are moved by 1 or 5 places in both directions, so source and target overlap
        // each time. Moving up must not overwrite bytes still to be read, nor must moving down;
        // the last case moves a block onto itself.
        int to;
    } const cases[] = {{0, 1}, {1, 0}, {0, 5}, {5, 0}, {3, 3}};
    for (auto const& c : cases) {
        unsigned char block[16];
        std::iota(block, block + 16, 0);
        EXPECT_EQ(MoveBytes(block + c.to, block + c.from, 10), 10u);
        for (int i = 0; i < 10; ++i) {
            // Each byte was filled with its own index, so the value that arrives names the place
            // it came from.
            ASSERT_EQ(block[c.to + i], c.from + i) << "from " << c.from << " to " << c.to;
        }
    }
}

constexpr float FloatNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float FloatInf = std::numeric_limits<float>::infinity();

// A value and its conversion toward zero. NaN, infinities and values outside int give INT_MIN,
// where a plain C++ cast would be undefined. The limits use neighbouring floats: 2147483520 is the
// largest one below 2^31, and -2147483904 the first below -2^31.
struct FloatCase {
    float value;
    int expected;
};
// Groups of four for the four-at-once conversion.
FloatCase const FloatCases[] = {
    {-1.9f, -1},          {2.99f, 2},           {-0.5f, 0},          {0.5f, 0},
    {1.0f, 1},            {-2.5f, -2},          {2147483520.0f, 2147483520},
    {-2147483648.0f, INT_MIN},  // exactly the most negative int
    {2147483648.0f, INT_MIN},   {-2147483904.0f, INT_MIN}, {FloatNaN, INT_MIN}, {FloatInf, INT_MIN},
    {-FloatInf, INT_MIN}, {1e20f, INT_MIN},     {-1e20f, INT_MIN},   {12345.678f, 12345},
};

// Doubles can hold fractions at the edge of int, so 2147483647.9 still truncates to INT_MAX and
// -2147483648.9 to INT_MIN, while one whole step further is out of range. Like the float table,
// this one needs a multiple of four entries for the four-at-once loop.
struct DoubleCase {
    double value;
    int expected;
};
DoubleCase const DoubleCases[] = {
    {-1.9, -1},
    {2.99, 2},
    {2147483647.9, INT_MAX},
    {-2147483648.9, INT_MIN},
    {2147483648.0, INT_MIN},
    {-2147483649.0, INT_MIN},
    {std::numeric_limits<double>::quiet_NaN(), INT_MIN},
    {1e300, INT_MIN},
    {-std::numeric_limits<double>::infinity(), INT_MIN},
    {-0.999999, 0},
    {123456789.5, 123456789},
    {-123456789.5, -123456789},
};

class TruncationTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        // The rounding mode belongs to the thread and outlasts the test, so the old one is saved
        // before the change and put back in TearDown.
        saved_ = std::fegetround();
        ASSERT_EQ(std::fesetround(GetParam()), 0);
    }
    void TearDown() override { std::fesetround(saved_); }
    int saved_ = FE_TONEAREST;
};

TEST_P(TruncationTest, TowardZeroWhateverTheRoundingMode)
{
    for (auto const& c : FloatCases) {
        // Volatile keeps the compiler from working out the conversion in advance; it must run
        // under the rounding mode set above.
        volatile float value = c.value;
        EXPECT_EQ(FloatToInt(value), c.expected) << c.value;
    }
    // The inner loops read entries i to i + 3, which stays inside the table because its 16 entries
    // divide by four.
    for (std::size_t i = 0; i < std::size(FloatCases); i += 4) {
        float values[4];
        int out[4];
        for (int j = 0; j < 4; ++j) {
            values[j] = FloatCases[i + j].value;
        }
        FloatsToInts4(values, out);
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(out[j], FloatCases[i + j].expected) << values[j];
        }
    }
    for (auto const& c : DoubleCases) {
        volatile double value = c.value;
        EXPECT_EQ(DoubleToInt(value), c.expected) << c.value;
    }
    // Twelve entries make three groups, each checked against the same expected values as the
    // single conversion.
    for (std::size_t i = 0; i < std::size(DoubleCases); i += 4) {
        double values[4];
        int out[4];
        for (int j = 0; j < 4; ++j) {
            values[j] = DoubleCases[i + j].value;
        }
        DoublesToInts4(values, out);
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(out[j], DoubleCases[i + j].expected) << values[j];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(RoundingModes, TruncationTest,
                         ::testing::Values(FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO), [](auto const& info) {
                             // The suffix becomes part of the test's name, which must be unique
                             // within the suite, so each mode maps to its own word.
                             switch (info.param) {
                             case FE_UPWARD: return "Upward";
                             case FE_DOWNWARD: return "Downward";
                             case FE_TOWARDZERO: return "TowardZero";
                             default: return "ToNearest";
                             }
                         });

TEST(NumberHelpers, AbsoluteValues)
{
    EXPECT_EQ(AbsInt(-5), 5);
    EXPECT_EQ(AbsInt(5), 5);
    EXPECT_EQ(AbsInt(0), 0);
    EXPECT_EQ(AbsInt(INT_MAX), INT_MAX);
    EXPECT_EQ(AbsInt(-INT_MAX), INT_MAX);
    // In 32 bits INT_MIN has no positive counterpart, so it comes back unchanged and the result
    // can be negative.
    EXPECT_EQ(AbsInt(INT_MIN), INT_MIN);

    EXPECT_EQ(AbsF(-2.5f), 2.5f);
    EXPECT_EQ(AbsF(3.0f), 3.0f);
    EXPECT_TRUE(std::signbit(AbsF(-0.0f)));  // -0 is not below 0
    EXPECT_TRUE(std::isnan(AbsF(FloatNaN)));
}

TEST(NumberHelpers, MathWrappersGiveFloatResults)
{
    EXPECT_EQ(SqrtF(4.0f), 2.0f);
    EXPECT_EQ(SqrtF(2.0f), std::sqrt(2.0f));
    float sine = 0;
    float cosine = 0;
    SinCosF(0.5f, &sine, &cosine);
    // The comparison is exact: the expected value is the double result rounded once to float.
    EXPECT_EQ(sine, static_cast<float>(std::sin(0.5)));
    EXPECT_EQ(cosine, static_cast<float>(std::cos(0.5)));
    SinCosF(0.0f, &sine, &cosine);
    EXPECT_EQ(sine, 0.0f);
    EXPECT_EQ(cosine, 1.0f);
    EXPECT_EQ(PowF(2.0f, 10.0f), 1024.0f);
    EXPECT_EQ(PowF(9.0f, 0.5f), 3.0f);
    // atan(1) is a quarter of pi, so these expected values are 3/4 pi and, on the next line, -1/2
    // pi. Dividing the two arguments first would lose the quadrant and fail on the 0.
    EXPECT_EQ(Atan2F(1.0f, -1.0f), static_cast<float>(3.0 * std::atan(1.0)));
    EXPECT_EQ(Atan2F(-1.0f, 0.0f), static_cast<float>(-2.0 * std::atan(1.0)));
    EXPECT_EQ(ExpF(0.0f), 1.0f);
    EXPECT_EQ(ExpF(1.0f), static_cast<float>(std::exp(1.0)));
    EXPECT_EQ(AcosF(-1.0f), static_cast<float>(4.0 * std::atan(1.0)));
    EXPECT_EQ(Log10D(1000.0), 3.0);
    EXPECT_EQ(Log10D(0.01), -2.0);
}

TEST(NumberHelpers, Product128)
{
    std::uint64_t const max = ~std::uint64_t{0};
    std::uint32_t words[4];
    // The words run from least to most significant. The low 64 bits of the product are 1 and the
    // high 64 are 2^64 - 2, hence 1, 0, 0xFFFFFFFE, 0xFFFFFFFF.
    Mul64To128(max, max, words);  // 2^128 - 2^65 + 1
    EXPECT_EQ(words[0], 1u);
    EXPECT_EQ(words[1], 0u);
    EXPECT_EQ(words[2], 0xFFFFFFFEu);
    EXPECT_EQ(words[3], 0xFFFFFFFFu);

    Mul64To128(0x100000000ull, 0x100000000ull, words);  // 2^64
    EXPECT_EQ(words[0], 0u);
    EXPECT_EQ(words[1], 0u);
    EXPECT_EQ(words[2], 1u);
    EXPECT_EQ(words[3], 0u);

    Mul64To128(0, max, words);
    // The OR of the four words is 0 just when each of them is 0.
    EXPECT_EQ(words[0] | words[1] | words[2] | words[3], 0u);
}

TEST(NumberHelpers, Quotient128By64)
{
    std::uint64_t const max = ~std::uint64_t{0};
    struct Case {
        // The same word order as the product above, so {0, 0, 1, 0} is 2^64 and halving it gives
        // 2^63. The first case undoes the largest product, and {5, 0, 1, 0} is 2^64 + 5, of which
        // 5 fits.
        std::uint32_t numerator[4];
        std::uint64_t divisor;
        std::uint64_t expected;
    } const cases[] = {
        {{1, 0, 0xFFFFFFFEu, 0xFFFFFFFFu}, max, max},
        {{7, 0, 0, 0}, 2, 3},
        {{6, 0, 0, 0}, 7, 0},
        {{0, 0, 1, 0}, 2, 0x8000000000000000ull},
        {{0, 0, 0, 0}, 5, 0},
        // Too large a quotient keeps its low 64 bits.
        {{5, 0, 1, 0}, 1, 5},
        // No quotient for a zero divisor.
        {{7, 0, 0, 0}, 0, 0},
    };
    for (auto const& c : cases) {
        // A starting value that no case expects, so a result of 0 proves that the output was
        // written, for the zero divisor too.
        std::uint64_t quotient = 12345;
        Div128By64(c.numerator, c.divisor, &quotient);
        EXPECT_EQ(quotient, c.expected) << "divisor " << c.divisor;
    }
}

// The microsecond clock: counter * 1,000,000 / frequency without overflow.
TEST(NumberHelpers, MicrosecondsFromALargeCounter)
{
    // About 8.2 * 10^16; times 1,000,000 it no longer fits in 64 bits, which is why the product is
    // kept in four words until the division.
    std::uint64_t const counter = 0x0123456789ABCDEFull;
    std::uint64_t const frequency = 10000000;
    std::uint32_t product[4];
    Mul64To128(counter, 1000000, product);
    std::uint64_t micro = 0;
    Div128By64(product, frequency, &micro);
    // 1,000,000 / 10,000,000 is a tenth, and both sides round down, so the results agree exactly.
    EXPECT_EQ(micro, counter / 10);
}

}  // namespace
