// The engine's random generator: known words, both regeneration roads, RandomUpTo's range.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <sstream>
#include <vector>

#include "Kernel/Kernel.h"
#include "Kernel/KernelTestHooks.h"
#include "OvRandom.h"
#include "OvRandomTestHooks.h"
#include "OvSystemBase.h"

namespace {

using namespace ovkit;

class RandomTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The generator's state is shared by the whole process, so each test starts from the
        // never-seeded state, with the vector road switched on.
        TestResetRandom();
        SetRandomVectorPath(true);
    }
    void TearDown() override
    {
        // Undoes the switches that tests may have changed, also after a failed assertion; a road
        // left off would silently change what later tests cover.
        platform::TestDisableCpuId(false);
        SetRandomVectorPath(true);
        SetRandomWidePath(true);
        TestResetRandom();
    }

    // Seeds and then draws, so the shared generator is left standing just after the last word
    // returned. Callers that want to replay the words must seed again.
    static std::vector<std::uint32_t> Words(std::uint32_t seed, int count)
    {
        SeedRandom(seed);
        std::vector<std::uint32_t> words(static_cast<std::size_t>(count));
        for (auto& word : words) {
            word = NextRandomWord();
        }
        return words;
    }
};

TEST_F(RandomTest, Seed4357GivesKnownFirstWords)
{
    // Fixed values pin the seeding, the twist and the tempering at once, where comparing the roads
    // with each other would miss an error they share.
    SeedRandom(4357);
    EXPECT_EQ(NextRandomWord(), 2867219139u);
    EXPECT_EQ(NextRandomWord(), 1585203162u);
}

TEST_F(RandomTest, NeverSeededStartsAtSecondBatchOfDefaultSeed)
{
    // A batch is 624 words, so an unseeded generator begins with what is word 624, counted from 0,
    // after seeding with 4357. This draw must come first, because the reference below reseeds the
    // shared state.
    EXPECT_EQ(NextRandomWord(), 1044672925u);
    std::uint32_t second = NextRandomWord();

    std::vector<std::uint32_t> reference = Words(4357, 626);
    EXPECT_EQ(reference[624], 1044672925u);
    EXPECT_EQ(reference[625], second);
}

TEST_F(RandomTest, SameSeedSameSequence)
{
    EXPECT_EQ(Words(12345, 2000), Words(12345, 2000));
    EXPECT_NE(Words(12345, 16), Words(12346, 16));
}

TEST_F(RandomTest, VectorAndScalarRoadsGiveTheSameWords)
{
    // The vector road needs this answer from the processor check; without it the comparison below
    // would not exercise that road.
    ASSERT_EQ(HasMMXInstructions(), 1);
    for (std::uint32_t seed : {0u, 1u, 4357u, 19650218u, 0x80000000u, 0xFFFFFFFFu}) {
        SetRandomVectorPath(false);
        // 624 * 4 + 7 = 2503 words run through four whole batches and into a fifth, so differences
        // that a regeneration carries forward would show.
        std::vector<std::uint32_t> scalar = Words(seed, 624 * 4 + 7);
        SetRandomVectorPath(true);
        // With the wide road off, the vector road works on four words at a time; switching it back
        // on below selects eight where the processor has AVX2.
        SetRandomWidePath(false);
        std::vector<std::uint32_t> four = Words(seed, 624 * 4 + 7);
        SetRandomWidePath(true);
        std::vector<std::uint32_t> eight = Words(seed, 624 * 4 + 7);
        EXPECT_EQ(scalar, four) << "seed " << seed;
        EXPECT_EQ(scalar, eight) << "seed " << seed << (HasAvx2Instructions() ? "" : " (no AVX2 here)");
    }
}

TEST_F(RandomTest, DirectVectorRegenerationMatchesScalar)
{
    // Turns off the automatic choice of the vector road, so the first half is scalar. The second
    // half calls the vector function by name, which does not depend on the switch.
    SetRandomVectorPath(false);
    SeedRandom(777);
    RegenerateRandom();
    std::vector<std::uint32_t> scalar(624);
    for (auto& word : scalar) {
        word = NextRandomWord();
    }
    SeedRandom(777);
    RegenerateRandomMMX();
    // 624 draws use up exactly the batch made by the direct call, so no later regeneration enters
    // the comparison.
    for (int i = 0; i < 624; ++i) {
        ASSERT_EQ(NextRandomWord(), scalar[static_cast<std::size_t>(i)]) << "word " << i;
    }
}

TEST_F(RandomTest, WithoutProcessorIdentificationTheScalarRoadServes)
{
    // Drawn before the processor check is disabled, to serve as the reference. 1300 words reach
    // into a third batch, so the scalar road has to regenerate repeatedly.
    std::vector<std::uint32_t> vector = Words(99, 1300);
    platform::TestDisableCpuId(true);
    EXPECT_EQ(HasMMXInstructions(), 0);
    EXPECT_EQ(Words(99, 1300), vector);
}

// The twist and tempering against the standard library's MT19937, loaded with the
// state that the 69069 seeding produces.
TEST_F(RandomTest, MatchesStandardTwisterFromTheSameState)
{
    std::uint32_t const seed = 4357;
    std::ostringstream state;
    std::uint32_t x = seed;
    // Each state word joins the upper halves of two successive values of x. For seed 4357 the
    // first upper half is 0; then x becomes 69069 * 4357 + 1 = 300933634, whose upper half is
    // 4591, so the first word is 4591.
    for (int i = 0; i < 624; ++i) {
        std::uint32_t word = x & 0xFFFF0000u;
        x = 69069u * x + 1u;
        word |= x >> 16;
        x = 69069u * x + 1u;
        state << word << ' ';
    }
    std::mt19937 reference;
    // The standard engine is loaded through its text form, the state words separated by spaces,
    // which avoids its own and different seeding.
    std::istringstream(state.str()) >> reference;

    std::vector<std::uint32_t> ours = Words(seed, 624 * 3);
    for (std::size_t i = 0; i < ours.size(); ++i) {
        ASSERT_EQ(ours[i], reference()) << "word " << i;
    }
}

// For n of 0 or more the expected value is word * (n + 1) / 2^32, rounded down, so n itself can be
// reached. With n = 9, 0x19999999 * 10 stays just below 2^32 and gives 0, while 0x1999999A * 10
// passes it and gives 1. A negative n gives 0.
struct ScaleCase {
    std::uint32_t word;
    int n;
    int expected;
};

TEST_F(RandomTest, ScalingCoversTheWholeRange)
{
    ScaleCase const cases[] = {
        {0xFFFFFFFFu, 0, 0},
        {0xFFFFFFFFu, 1, 1},
        {0xFFFFFFFFu, 9, 9},
        {0xFFFFFFFFu, INT_MAX, INT_MAX},
        {0xFFFFFFFFu, -1, 0},
        {0xFFFFFFFFu, -2, 0},
        {0xFFFFFFFFu, INT_MIN, 0},
        {0u, 9, 0},
        {0u, INT_MAX, 0},
        {0x80000000u, 1, 1},
        {0x7FFFFFFFu, 1, 0},
        {0x80000000u, 9, 5},
        {0x80000000u, INT_MAX, 0x40000000},
        {0x19999999u, 9, 0},
        {0x1999999Au, 9, 1},
    };
    for (ScaleCase const& c : cases) {
        EXPECT_EQ(ScaleRandomWord(c.word, c.n), c.expected) << "word " << c.word << " n " << c.n;
    }
}

TEST_F(RandomTest, RandomUpToTakesOneWordPerDrawAndStaysInRange)
{
    for (int n : {0, 1, 9, 99, INT_MAX, -1, -7, INT_MIN}) {
        // The raw words are recorded first and the same seed is set again, so each draw can be
        // checked against the one word it should have used. A draw that took two words, or none,
        // would shift the rest.
        std::vector<std::uint32_t> words = Words(2024, 3000);
        SeedRandom(2024);
        int lowest = INT_MAX;
        int highest = INT_MIN;
        for (std::uint32_t word : words) {
            int value = RandomUpTo(n);
            ASSERT_EQ(value, ScaleRandomWord(word, n)) << "n " << n;
            lowest = std::min(lowest, value);
            highest = std::max(highest, value);
        }
        EXPECT_GE(lowest, 0) << "n " << n;
        EXPECT_LE(highest, std::max(n, 0)) << "n " << n;
        // Both ends are required just for small ranges, where 3000 draws from this fixed seed
        // reach them. For INT_MAX they would hardly ever turn up, so there the bounds alone are
        // checked.
        if (n >= 0 && n <= 99) {
            EXPECT_EQ(lowest, 0) << "n " << n;
            EXPECT_EQ(highest, n) << "n " << n;
        }
    }
}

// Batches that start anywhere in the output words and cross regenerations,
// from a generator never seeded too.
TEST_F(RandomTest, RandomUpToArrayBatchesCrossRegenerations)
{
    // The running total before the batch of 620 is 13 and after it 633, so that batch crosses the
    // boundary at 624. The sizes around 4 leave the following batches starting at uneven
    // positions.
    std::vector<int> const counts = {1, 3, 4, 5, 620, 624, 625, 1300, 7, 2000};
    for (int n : {INT_MAX, 100, 1, 0}) {
        TestResetRandom();
        std::vector<int> single;
        for (int count : counts) {
            for (int i = 0; i < count; ++i) {
                single.push_back(RandomUpTo(n));
            }
        }
        // The next raw word shows how many words the single draws used. Equal results alone would
        // not show it, since with n = 0 each draw is 0.
        std::uint32_t const nextAfterSingle = NextRandomWord();
        TestResetRandom();
        std::vector<int> batched;
        for (int count : counts) {
            std::vector<int> batch(static_cast<std::size_t>(count));
            ASSERT_EQ(RandomUpToArray(n, batch.data(), count), 0);
            batched.insert(batched.end(), batch.begin(), batch.end());
        }
        EXPECT_EQ(batched, single) << "n " << n;
        EXPECT_EQ(NextRandomWord(), nextAfterSingle) << "n " << n;  // one word per draw
    }
}

TEST_F(RandomTest, RandomUpToArrayDrawsWhatSingleCallsDraw)
{
    for (int n : {0, 50, 100, -3}) {
        std::vector<std::uint32_t> words = Words(77, 1500);
        SeedRandom(77);
        // Prefilled with -9, which no draw can return, so an element left unwritten is noticed.
        std::vector<int> batch(1000, -9);
        ASSERT_EQ(RandomUpToArray(n, batch.data(), 1000), 0);
        // A count of 0 succeeds even with a null target, whereas a null target with a positive
        // count is refused below.
        ASSERT_EQ(RandomUpToArray(n, nullptr, 0), 0);
        // Refusals draw nothing: the next single draw is word 1000.
        EXPECT_EQ(RandomUpToArray(n, batch.data(), -1), -1);
        EXPECT_EQ(RandomUpToArray(n, nullptr, 5), -1);
        EXPECT_EQ(RandomUpTo(n), ScaleRandomWord(words[1000], n)) << "n " << n;
        for (std::size_t i = 0; i < batch.size(); ++i) {
            ASSERT_EQ(batch[i], ScaleRandomWord(words[i], n)) << "n " << n << " draw " << i;
        }
    }
}

}  // namespace
