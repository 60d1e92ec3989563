// The shader-constant set without a device: used ranges, banks and their
// owners, and what the device copy holds.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "OvGraphicsShaderConstants.h"

using namespace ovkit;

namespace {

using Ranges = std::vector<std::pair<int, int>>;

// Each pair is half-open: adding 4 registers from 0 reads back as {0, 4}. Entries at or past the
// list's count are not looked at, so leftovers there cannot fail a comparison.
Ranges RangesOf(SHADER_CONSTANT_RANGE_LIST const& list)
{
    Ranges ranges;
    for (int i = 0; i < list.count; ++i) {
        ranges.emplace_back(list.ranges[i].start, list.ranges[i].end);
    }
    return ranges;
}

// GoogleTest builds a new fixture for each test, so no bank, owner or device value carries over
// from one test to the next.
struct ShaderConstantSet : ::testing::Test {
    void SetUp() override { InitShaderConstantSet(set.get()); }
    float DeviceFloat(int type, int index, int component) const
    {
        // A float register takes 16 bytes, four per component, so register 10, component 0 starts
        // at byte 160. This stride suits the float types; the bool copy is packed as single ints.
        float value = 0.0f;
        std::memcpy(&value, set->deviceCopy[type] + index * 16 + component * 4, 4);
        return value;
    }
    int Owner(int type, int index) const { return set->owner[type][index]; }
    std::unique_ptr<SHADER_CONSTANT_SET> set = std::make_unique<SHADER_CONSTANT_SET>();
};

}  // namespace

TEST(ShaderConstantRanges, UniteAndSubtract)
{
    struct Step {
        // An add of 1 unites the range with the list and 0 takes it out.
        int add, start, count;
    };
    struct Case {
        char const* name;
        std::vector<Step> steps;
        Ranges wanted;
    };
    // Wanted ends are exclusive. In "edges cut" the removal covers 5 up to 25, so {0, 10} shrinks
    // to {0, 5} and {20, 30} to {25, 30}. In "spanning several" the last step covers 1 up to 9,
    // which bridges both gaps and overlaps the outer ranges, giving {0, 10}.
    std::vector<Case> const cases = {
        {"a range between two touching ones joins them", {{1, 0, 4}, {1, 8, 4}, {1, 4, 4}}, {{0, 12}}},
        {"removing from the middle splits", {{1, 0, 12}, {0, 5, 2}}, {{0, 5}, {7, 12}}},
        {"removing over everything empties", {{1, 2, 2}, {1, 10, 2}, {0, 0, 20}}, {}},
        {"kept sorted", {{1, 20, 2}, {1, 2, 2}, {1, 10, 2}}, {{2, 4}, {10, 12}, {20, 22}}},
        {"overlap merges", {{1, 2, 5}, {1, 5, 5}}, {{2, 10}}},
        {"edges cut", {{1, 0, 10}, {1, 20, 10}, {0, 5, 20}}, {{0, 5}, {25, 30}}},
        {"count 0 does nothing", {{1, 3, 0}}, {}},
        {"spanning several", {{1, 0, 2}, {1, 4, 2}, {1, 8, 2}, {1, 1, 8}}, {{0, 10}}},
    };
    for (Case const& c : cases) {
        SHADER_CONSTANT_RANGE_LIST list{};
        for (Step const& step : c.steps) {
            AddShaderConstantUsedRange(&list, step.add, step.start, step.count);
        }
        EXPECT_EQ(RangesOf(list), c.wanted) << c.name;
    }
    // Every other register of 256: the list holds 128 ranges.
    SHADER_CONSTANT_RANGE_LIST list{};
    // The gaps of one register keep neighbours from merging, so this fills the list to its last
    // entry.
    for (int r = 0; r < 256; r += 2) {
        AddShaderConstantUsedRange(&list, 1, r, 1);
    }
    EXPECT_EQ(list.count, 128);
    std::uint8_t map[256] = {};
    // The last range is {254, 255}: register 254 takes the mark 7, and 255, its exclusive end,
    // stays 0.
    FillShaderConstantUseMap(&list, map, 7);
    EXPECT_EQ(map[254], 7);
    EXPECT_EQ(map[255], 0);
}

TEST_F(ShaderConstantSet, AHigherAppliedBankKeepsTheDeviceValue)
{
    SetShaderConstantUseState(set.get(), 3);  // banks 0 and 1
    float const one[4] = {1, 1, 1, 1};
    float const two[4] = {2, 2, 2, 2};
    SetShaderConstants(set.get(), SHADER_CONSTANT_VS_FLOAT, 1, 10, one, 1, 1);
    // Bank 1 already owns register 10, so this write must stay in bank 0 without reaching the
    // device. The reset below depends on it having been kept.
    SetShaderConstants(set.get(), SHADER_CONSTANT_VS_FLOAT, 0, 10, two, 1, 1);
    EXPECT_EQ(Owner(SHADER_CONSTANT_VS_FLOAT, 10), 1);
    EXPECT_EQ(DeviceFloat(SHADER_CONSTANT_VS_FLOAT, 10, 0), 1.0f);
    // Ownership falls to the next applied bank that holds the register, and that bank's stored 2.0
    // has to be written to the device.
    ResetShaderConstants(set.get(), SHADER_CONSTANT_VS_FLOAT, 1, 10, 1);
    EXPECT_EQ(Owner(SHADER_CONSTANT_VS_FLOAT, 10), 0);
    EXPECT_EQ(DeviceFloat(SHADER_CONSTANT_VS_FLOAT, 10, 0), 2.0f);
    // Resetting the last bank that holds it leaves the device value alone.
    ResetShaderConstants(set.get(), SHADER_CONSTANT_VS_FLOAT, 0, 10, 1);
    EXPECT_EQ(Owner(SHADER_CONSTANT_VS_FLOAT, 10), SHADER_CONSTANT_NO_OWNER);
    EXPECT_EQ(DeviceFloat(SHADER_CONSTANT_VS_FLOAT, 10, 0), 2.0f);
}

TEST_F(ShaderConstantSet, SwitchingBanksWritesTheOwnersValues)
{
    SetShaderConstantUseState(set.get(), 1);
    // The fives go to register 20 and the sixes to 21. The filter covers 21 alone, so 20 shows
    // that a switch leaves its neighbour as it was.
    float const engine[8] = {5, 5, 5, 5, 6, 6, 6, 6};
    float const filter[4] = {9, 9, 9, 9};
    SetShaderConstants(set.get(), SHADER_CONSTANT_PS_FLOAT, 0, 20, engine, 2, 1);
    // Not applied: kept in the bank, not on the device.
    SetShaderConstants(set.get(), SHADER_CONSTANT_PS_FLOAT, 3, 21, filter, 1, 1);
    EXPECT_EQ(DeviceFloat(SHADER_CONSTANT_PS_FLOAT, 21, 0), 6.0f);
    // Bit n of the mask applies bank n: 9 is 1 + 8.
    SetShaderConstantUseState(set.get(), 9);  // banks 0 and 3
    EXPECT_EQ(DeviceFloat(SHADER_CONSTANT_PS_FLOAT, 21, 0), 9.0f);
    EXPECT_EQ(DeviceFloat(SHADER_CONSTANT_PS_FLOAT, 20, 0), 5.0f);
    // Dropping bank 3 hands register 21 back to bank 0, whose 6.0 must be written again over the
    // 9.0.
    SetShaderConstantUseState(set.get(), 1);
    EXPECT_EQ(DeviceFloat(SHADER_CONSTANT_PS_FLOAT, 21, 0), 6.0f);
    EXPECT_EQ(Owner(SHADER_CONSTANT_PS_FLOAT, 21), 0);
}

TEST_F(ShaderConstantSet, RangesPastATypesRegistersAreRefused)
{
    SetShaderConstantUseState(set.get(), 1);
    float const values[8] = {};
    int const words[2] = {1, 1};
    // Start plus count may reach the register count but not pass it: 223 + 2 is 225 against 224,
    // while 222 + 2 below just fits. For the bools the limit is 16.
    EXPECT_EQ(SetShaderConstants(set.get(), SHADER_CONSTANT_PS_FLOAT, 0, 223, values, 2, 1), -1);
    EXPECT_EQ(SetShaderConstants(set.get(), SHADER_CONSTANT_VS_BOOL, 0, 15, words, 2, 1), -1);
    EXPECT_EQ(SetShaderConstants(set.get(), SHADER_CONSTANT_VS_BOOL, 0, -1, words, 1, 1), -1);
    EXPECT_EQ(SetShaderConstants(set.get(), 6, 0, 0, words, 1, 1), -1);
    EXPECT_EQ(SetShaderConstants(set.get(), SHADER_CONSTANT_VS_INT, 4, 0, values, 1, 1), -1);
    // A refused call must not record even the part that would have fitted, here register 223.
    EXPECT_EQ(RangesOf(set->banks[SHADER_CONSTANT_PS_FLOAT][0].used), Ranges{});
    EXPECT_EQ(SetShaderConstants(set.get(), SHADER_CONSTANT_PS_FLOAT, 0, 222, values, 2, 1), 0);
    EXPECT_EQ(SetShaderConstants(set.get(), SHADER_CONSTANT_VS_BOOL, 0, 14, words, 2, 1), 0);
    // Resets keep the same limit: 10 + 7 is 17, one past the 16 bools.
    EXPECT_EQ(ResetShaderConstants(set.get(), SHADER_CONSTANT_VS_BOOL, 0, 10, 7), -1);
}
