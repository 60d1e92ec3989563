// The application object's large blocks (screen-state timers, the dungeon
// table) stay untouched zero pages: making one costs little resident memory.
#include <gtest/gtest.h>

#include "GameApplication.h"
#include "ResidentMemory.h"

namespace {

using vun2test::ResidentBytes;

TEST(ApplicationMemory, MakingTheApplicationObjectAddsUnder16MB)
{
    long const before = ResidentBytes();
    auto app = GameApplication::create();
    long const after = ResidentBytes();
    EXPECT_GT(sizeof(GameApplication), 250u << 20);
    EXPECT_LT(after - before, 16L << 20) << (after - before);
    // The screen blocks bind without touching their timers either.
    app->sceens[SceenIdTitle].valueTimers[0][0] = 1;
    EXPECT_LT(ResidentBytes() - before, 16L << 20);
}

}  // namespace
