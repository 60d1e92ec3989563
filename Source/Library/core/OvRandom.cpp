// The engine's random generator: MT19937 seeded through a 69069 congruential
// generator. Output words are tempered in a batch at each regeneration, so a
// draw is an array read and an index step; a batch of draws is scaled straight
// from the output words.
#include "OvRandom.h"
#include "OvRandomState.h"

#include <algorithm>
#include <atomic>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "Kernel/Kernel.h"
#include "OvSystemBase.h"

namespace ovkit {

RANDOM_STATE RandomState = NeverSeededRandom;

namespace {

RANDOM_STATE& Random = RandomState;

constexpr int StateWords = RandomStateWords;
constexpr int Middle = 397;
constexpr std::uint32_t MatrixWord = 0x9908B0DFu;
constexpr std::uint32_t UpperMask = 0x80000000u;
constexpr std::uint32_t LowerMask = 0x7FFFFFFFu;
constexpr std::uint32_t TemperB = 0x9D2C5680u;
constexpr std::uint32_t TemperC = 0xEFC60000u;
constexpr std::uint32_t DefaultSeed = 4357;

std::atomic<bool> VectorPath{true};
std::atomic<bool> WidePath{true};

inline std::uint32_t TwistWord(std::uint32_t word, std::uint32_t next, std::uint32_t far)
{
    std::uint32_t y = (word & UpperMask) | (next & LowerMask);
    return far ^ (y >> 1) ^ ((next & 1u) != 0 ? MatrixWord : 0u);
}

inline std::uint32_t Temper(std::uint32_t y)
{
    y ^= y >> 11;
    y ^= (y << 7) & TemperB;
    y ^= (y << 15) & TemperC;
    y ^= y >> 18;
    return y;
}

void RegenerateScalar()
{
    std::uint32_t* w = Random.words;
    int k = 0;
    for (; k < StateWords - Middle; ++k) {
        w[k] = TwistWord(w[k], w[k + 1], w[k + Middle]);
    }
    w[StateWords] = w[0];
    for (; k < StateWords; ++k) {
        w[k] = TwistWord(w[k], w[k + 1], w[k - (StateWords - Middle)]);
    }
    for (int i = 0; i < StateWords; ++i) {
        Random.output[i] = Temper(w[i]);
    }
    Random.nextIndex = 0;
}

#if defined(__SSE2__)
// Four words per step in a vector register. The loads need not be aligned: a
// step reads the word after its last one as well.
inline __m128i Load4(std::uint32_t const* p) { return _mm_loadu_si128(reinterpret_cast<__m128i const*>(p)); }
inline void Store4(std::uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

inline __m128i TwistFour(__m128i word, __m128i next, __m128i far)
{
    __m128i const upper = _mm_set1_epi32(static_cast<int>(UpperMask));
    __m128i const lower = _mm_set1_epi32(static_cast<int>(LowerMask));
    __m128i const one = _mm_set1_epi32(1);
    __m128i const matrix = _mm_set1_epi32(static_cast<int>(MatrixWord));
    __m128i y = _mm_or_si128(_mm_and_si128(word, upper), _mm_and_si128(next, lower));
    // An odd successor selects the matrix word: (next & 1) == 1 gives an all-ones mask.
    __m128i odd = _mm_cmpeq_epi32(_mm_and_si128(next, one), one);
    return _mm_xor_si128(_mm_xor_si128(far, _mm_srli_epi32(y, 1)), _mm_and_si128(odd, matrix));
}

inline __m128i TemperFour(__m128i y)
{
    __m128i const b = _mm_set1_epi32(static_cast<int>(TemperB));
    __m128i const c = _mm_set1_epi32(static_cast<int>(TemperC));
    y = _mm_xor_si128(y, _mm_srli_epi32(y, 11));
    y = _mm_xor_si128(y, _mm_and_si128(_mm_slli_epi32(y, 7), b));
    y = _mm_xor_si128(y, _mm_and_si128(_mm_slli_epi32(y, 15), c));
    y = _mm_xor_si128(y, _mm_srli_epi32(y, 18));
    return y;
}

// The four-word steps of RegenerateRandomMMX, eight words at a time.
[[gnu::target("avx2")]] inline __m256i Load8(std::uint32_t const* p)
{
    return _mm256_loadu_si256(reinterpret_cast<__m256i const*>(p));
}
[[gnu::target("avx2")]] inline void Store8(std::uint32_t* p, __m256i v)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

[[gnu::target("avx2")]] inline __m256i TwistEight(__m256i word, __m256i next, __m256i far)
{
    __m256i const upper = _mm256_set1_epi32(static_cast<int>(UpperMask));
    __m256i const lower = _mm256_set1_epi32(static_cast<int>(LowerMask));
    __m256i const one = _mm256_set1_epi32(1);
    __m256i const matrix = _mm256_set1_epi32(static_cast<int>(MatrixWord));
    __m256i y = _mm256_or_si256(_mm256_and_si256(word, upper), _mm256_and_si256(next, lower));
    __m256i odd = _mm256_cmpeq_epi32(_mm256_and_si256(next, one), one);
    return _mm256_xor_si256(_mm256_xor_si256(far, _mm256_srli_epi32(y, 1)), _mm256_and_si256(odd, matrix));
}

[[gnu::target("avx2")]] inline __m256i TemperEight(__m256i y)
{
    __m256i const b = _mm256_set1_epi32(static_cast<int>(TemperB));
    __m256i const c = _mm256_set1_epi32(static_cast<int>(TemperC));
    y = _mm256_xor_si256(y, _mm256_srli_epi32(y, 11));
    y = _mm256_xor_si256(y, _mm256_and_si256(_mm256_slli_epi32(y, 7), b));
    y = _mm256_xor_si256(y, _mm256_and_si256(_mm256_slli_epi32(y, 15), c));
    y = _mm256_xor_si256(y, _mm256_srli_epi32(y, 18));
    return y;
}

[[gnu::target("avx2")]] void RegenerateAvx2()
{
    std::uint32_t* w = Random.words;
    constexpr int split = StateWords - Middle;
    int k = 0;
    // As in the four-word road: far words old before the split and new after it,
    // successors (the scratch copy of the new word 0 included) still old.
    for (; k + 8 <= split; k += 8) {
        Store8(w + k, TwistEight(Load8(w + k), Load8(w + k + 1), Load8(w + k + Middle)));
    }
    for (; k < split; ++k) {
        w[k] = TwistWord(w[k], w[k + 1], w[k + Middle]);
    }
    w[StateWords] = w[0];
    for (; k + 8 <= StateWords; k += 8) {
        Store8(w + k, TwistEight(Load8(w + k), Load8(w + k + 1), Load8(w + k - split)));
    }
    for (; k < StateWords; ++k) {
        w[k] = TwistWord(w[k], w[k + 1], w[k - split]);
    }
    static_assert(StateWords % 8 == 0);
    for (int i = 0; i < StateWords; i += 8) {
        Store8(Random.output + i, TemperEight(Load8(w + i)));
    }
    Random.nextIndex = 0;
}

// floor(word * m / 2^32) for four words: the even and the odd lanes multiplied
// apart, their high halves put back in place.
inline __m128i ScaleFour(__m128i words, __m128i m)
{
    __m128i const even = _mm_srli_epi64(_mm_mul_epu32(words, m), 32);
    __m128i const odd = _mm_mul_epu32(_mm_srli_epi64(words, 32), m);
    return _mm_or_si128(even, _mm_and_si128(odd, _mm_set1_epi64x(static_cast<long long>(0xFFFFFFFF00000000ull))));
}
#endif

// Draws of RandomUpTo(n) from count output words.
void ScaleWords(std::uint32_t const* words, int n, int* out, int count)
{
    if (n < 0) {
        std::fill(out, out + count, 0);
        return;
    }
    int i = 0;
#if defined(__SSE2__)
    __m128i const m = _mm_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(n) + 1u));
    for (; i + 4 <= count; i += 4) {
        __m128i const words4 = _mm_loadu_si128(reinterpret_cast<__m128i const*>(words + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), ScaleFour(words4, m));
    }
#endif
    for (; i < count; ++i) {
        out[i] = ScaleRandomWord(words[i], n);
    }
}

// Before a word is handed out: a spent batch is replaced, and a generator
// never seeded is seeded with the default seed first.
inline void RefillWhenSpent()
{
    if (__builtin_expect(Random.nextIndex >= StateWords, 0)) {
        if (Random.seeded == 0) {
            // The first batch of the default seed is never handed out.
            SeedRandom(DefaultSeed);
        }
        RegenerateRandom();
    }
}

}  // namespace

int HasMMXInstructions()
{
    if (!platform::CpuIdAvailable()) {
        return 0;
    }
    unsigned registers[4] = {};
    platform::CpuId(0, registers);
    if (registers[0] < 1) {
        return 0;
    }
    platform::CpuId(1, registers);
    return (registers[3] >> 23) & 1u;
}

void SetRandomVectorPath(bool enabled) { VectorPath.store(enabled, std::memory_order_relaxed); }

void SetRandomWidePath(bool enabled) { WidePath.store(enabled, std::memory_order_relaxed); }

void SeedRandom(std::uint32_t seed)
{
    std::uint32_t x = seed;
    for (int i = 0; i < StateWords; ++i) {
        std::uint32_t word = x & 0xFFFF0000u;
        x = 69069u * x + 1u;
        Random.words[i] = word | (x >> 16);
        x = 69069u * x + 1u;
    }
    Random.mmxAvailable = HasMMXInstructions();
    Random.seeded = 1;
    RegenerateRandom();
}

void RegenerateRandom()
{
    if (Random.mmxAvailable != 0 && VectorPath.load(std::memory_order_relaxed)) {
        RegenerateRandomMMX();
        return;
    }
    RegenerateScalar();
}

void RegenerateRandomMMX()
{
#if defined(__SSE2__)
    if (HasAvx2Instructions() != 0 && WidePath.load(std::memory_order_relaxed)) {
        RegenerateAvx2();
        return;
    }
    std::uint32_t* w = Random.words;
    constexpr int split = StateWords - Middle;  // 227: the first word whose far word is already new
    int k = 0;
    // Before the split a step's far words are all old, after it all new; a step's
    // successors, the one after its last word included, are still old.
    for (; k + 4 <= split; k += 4) {
        Store4(w + k, TwistFour(Load4(w + k), Load4(w + k + 1), Load4(w + k + Middle)));
    }
    for (; k < split; ++k) {
        w[k] = TwistWord(w[k], w[k + 1], w[k + Middle]);
    }
    w[StateWords] = w[0];
    for (; k + 4 < StateWords; k += 4) {
        Store4(w + k, TwistFour(Load4(w + k), Load4(w + k + 1), Load4(w + k - split)));
    }
    // Word 623 alone: its successor is the scratch copy of the new word 0.
    for (; k < StateWords; ++k) {
        w[k] = TwistWord(w[k], w[k + 1], w[k - split]);
    }
    static_assert(StateWords % 4 == 0);
    for (int i = 0; i < StateWords; i += 4) {
        _mm_store_si128(reinterpret_cast<__m128i*>(Random.output + i),
                        TemperFour(_mm_load_si128(reinterpret_cast<__m128i const*>(w + i))));
    }
    Random.nextIndex = 0;
#else
    RegenerateScalar();
#endif
}

std::uint32_t NextRandomWord()
{
    RefillWhenSpent();
    return Random.output[Random.nextIndex++];
}

int RandomUpTo(int n) { return ScaleRandomWord(NextRandomWord(), n); }

int RandomUpToArray(int n, int* out, int count)
{
    if (count < 0 || (out == nullptr && count > 0)) {
        return -1;
    }
    while (count > 0) {
        RefillWhenSpent();
        int const take = std::min(count, StateWords - Random.nextIndex);
        ScaleWords(Random.output + Random.nextIndex, n, out, take);
        Random.nextIndex += take;
        out += take;
        count -= take;
    }
    return 0;
}

}  // namespace ovkit
