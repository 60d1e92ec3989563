// RandomUpTo, the game's only random source, against the standard library's
// MT19937 in the same run: raw words and bounded draws.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "OvRandom.h"

namespace {

// Times single random words, bounded draws and whole batches of 624 words, each beside a standard
// library generator seeded with the same number. Every benchmark seeds before its loop, so a run
// starts from a known state and the seeding isn't timed. The vector path is a setting that
// outlives a benchmark: those with the "vector" argument set it from the argument and put it back
// to true, as the bounded draws take it as they find it.
void BM_OvNextRandomWord(benchmark::State& state)
{
    ovkit::SetRandomVectorPath(state.range(0) != 0);
    ovkit::SeedRandom(4357);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ovkit::NextRandomWord());
    }
    ovkit::SetRandomVectorPath(true);
}
BENCHMARK(BM_OvNextRandomWord)->ArgName("vector")->Arg(0)->Arg(1);

void BM_StdMt19937Word(benchmark::State& state)
{
    std::mt19937 engine(4357);
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine());
    }
}
BENCHMARK(BM_StdMt19937Word);

void BM_OvRandomUpTo(benchmark::State& state)
{
    ovkit::SeedRandom(4357);
    int const n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(ovkit::RandomUpTo(n));
    }
}
BENCHMARK(BM_OvRandomUpTo)->Arg(9)->Arg(99)->Arg(1000000)->Arg(0x7FFFFFFF);

void BM_StdUniformInt(benchmark::State& state)
{
    std::mt19937 engine(4357);
    // Both ends are included, so the argument 9 draws from the ten values 0 to 9.
    std::uniform_int_distribution<int> distribution(0, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(distribution(engine));
    }
}
BENCHMARK(BM_StdUniformInt)->Arg(9)->Arg(99)->Arg(1000000)->Arg(0x7FFFFFFF);

// Whole batches: one regeneration of 624 words per iteration.
void BM_OvRegenerate(benchmark::State& state)
{
    ovkit::SetRandomVectorPath(state.range(0) != 0);
    ovkit::SeedRandom(4357);
    for (auto _ : state) {
        ovkit::RegenerateRandom();
        benchmark::ClobberMemory();
    }
    ovkit::SetRandomVectorPath(true);
    // Counting words rather than batches makes the rate comparable with the single-word runs.
    state.SetItemsProcessed(state.iterations() * 624);
}
BENCHMARK(BM_OvRegenerate)->ArgName("vector")->Arg(0)->Arg(1);

void BM_StdMt19937Batch(benchmark::State& state)
{
    std::mt19937 engine(4357);
    for (auto _ : state) {
        engine.discard(624);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 624);
}
BENCHMARK(BM_StdMt19937Batch);

}  // namespace
