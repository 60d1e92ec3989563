// The shader packs the program carries: expanded once, every fixed shader a
// draw can select present under its name, the model shaders in their entries,
// and a failed expansion leaving nothing behind.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Kernel/KernelTestHooks.h"
#include "OvMemory.h"
#include "OvaWriter.h"
#include "OvGraphicsShaderPack.h"

using namespace ovkit;

namespace {

constexpr std::uint32_t kPixelShader20 = 0xFFFF0200u;
constexpr std::uint32_t kVertexShader20 = 0xFFFE0200u;
constexpr std::uint32_t kEndToken = 0x0000FFFFu;

class ShaderPackTest : public ::testing::Test {
protected:
    void SetUp() override { blocksBefore_ = GetTrackedBlockCount(); }
    void TearDown() override
    {
        platform::TestFailHeap(0);
        FreeShaderPacks();
        EXPECT_EQ(GetTrackedBlockCount(), blocksBefore_);
    }

    // Nothing of a failed expansion is left.
    void ExpectNothingKept()
    {
        EXPECT_EQ(ShaderPacks.expanded, 0);
        EXPECT_EQ(GetTrackedBlockCount(), blocksBefore_);
        for (void* block : ShaderPacks.blocks) {
            EXPECT_EQ(block, nullptr);
        }
        EXPECT_EQ(ShaderPacks.modelVertexCode, nullptr);
        EXPECT_EQ(GetArchiveImage(&ShaderPacks.fixedShaderArchive), nullptr);
        EXPECT_EQ(GetArchiveImage(&ShaderPacks.filterShaderArchive), nullptr);
    }

    int blocksBefore_ = 0;
};

// A program's first and last tokens.
void ExpectProgram(void const* code, std::size_t size, std::uint32_t version, std::string const& what)
{
    ASSERT_NE(code, nullptr) << what;
    ASSERT_GE(size, 8u) << what;
    ASSERT_EQ(size % 4, 0u) << what;
    std::uint32_t first, last;
    std::memcpy(&first, code, 4);
    std::memcpy(&last, static_cast<unsigned char const*>(code) + size - 4, 4);
    EXPECT_EQ(first, version) << what;
    EXPECT_EQ(last, kEndToken) << what;
}

// The names a draw selects: every untextured type; without a blend graph
// every type, with one the plain, complemented and times-four types; both
// texture-alpha uses; igcolor and ach always 0.
std::vector<std::string> SelectedNames()
{
    std::vector<std::string> names;
    char name[64];
    for (int type = 0; type < 7; ++type) {
        MakeUntexturedShaderName(name, type, 0);
        names.push_back(name);
    }
    for (int blend = 0; blend < 4; ++blend) {
        for (int type = 0; type < 7; ++type) {
            if (blend != 0 && type != 0 && type != 2 && type != 3) {
                continue;
            }
            for (int igtalpha = 0; igtalpha < 2; ++igtalpha) {
                MakeTexturedShaderName(name, blend, type, 0, igtalpha, 0);
                names.push_back(name);
            }
        }
    }
    return names;
}

TEST_F(ShaderPackTest, ExpandsOnceAndFreesEverything)
{
    ASSERT_EQ(ExpandShaderPacks(), 1);
    EXPECT_EQ(ShaderPacks.expanded, 1);
    int const blocks = GetTrackedBlockCount();
    void* const first = ShaderPacks.blocks[0];
    EXPECT_EQ(ExpandShaderPacks(), 1);
    EXPECT_EQ(GetTrackedBlockCount(), blocks);
    EXPECT_EQ(ShaderPacks.blocks[0], first);
    EXPECT_EQ(FreeShaderPacks(), 1);
    ExpectNothingKept();
    std::size_t size = 1;
    EXPECT_EQ(FindFixedShaderCode("ps_mask_blend.pso", &size), nullptr);
    EXPECT_EQ(size, 0u);
    // Expanded again after a free, as after a graphics restart.
    EXPECT_EQ(ExpandShaderPacks(), 1);
    EXPECT_NE(FindFixedShaderCode("ps_mask_blend.pso", nullptr), nullptr);
}

TEST_F(ShaderPackTest, NamesAndSlotsFollowTheirFormulas)
{
    char name[64];
    MakeTexturedShaderName(name, 2, 3, 1, 0, 1);
    EXPECT_STREQ(name, "ps_blend2_type3_igcolor1_igtalpha0_ach1.pso");
    EXPECT_EQ(TexturedShaderSlot(2, 3, 1, 0, 1), 141);
    MakeUntexturedShaderName(name, 6, 1);
    EXPECT_STREQ(name, "ps_nonetex_type6_ach1.pso");
    EXPECT_EQ(UntexturedShaderSlot(6, 1), 13);
    // Every combination has a slot of its own inside the table.
    std::set<int> slots;
    for (int blend = 0; blend < 4; ++blend) {
        for (int type = 0; type < 7; ++type) {
            for (int bits = 0; bits < 8; ++bits) {
                slots.insert(TexturedShaderSlot(blend, type, bits >> 2, (bits >> 1) & 1, bits & 1));
            }
        }
    }
    EXPECT_EQ(slots.size(), static_cast<std::size_t>(TEXTURED_SHADER_COUNT));
    EXPECT_EQ(*slots.begin(), 0);
    EXPECT_EQ(*slots.rbegin(), TEXTURED_SHADER_COUNT - 1);
}

TEST_F(ShaderPackTest, HoldsEverySelectedShaderAndTheModelEntries)
{
    ASSERT_EQ(ExpandShaderPacks(), 1);
    std::vector<std::string> names = SelectedNames();
    EXPECT_EQ(names.size(), 39u);
    names.push_back(MASK_BLEND_SHADER_NAME);
    for (std::string const& name : names) {
        std::size_t size = 0;
        void const* code = FindFixedShaderCode(name.c_str(), &size);
        ExpectProgram(code, size, kPixelShader20, name);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(code) % 4, 0u) << name;
    }
    // Names no draw selects are left out.
    for (char const* name : {"ps_nonetex_type0_ach1.pso", "ps_blend0_type0_igcolor1_igtalpha0_ach0.pso",
                             "ps_blend1_type1_igcolor0_igtalpha0_ach0.pso", "ps_blend3_type6_igcolor0_igtalpha1_ach0.pso"}) {
        EXPECT_EQ(FindFixedShaderCode(name, nullptr), nullptr) << name;
    }

    SHADER_CODE const& vertex = ShaderPacks.modelVertexCode[MODEL_VERTEX_SHADER_USED];
    SHADER_CODE const& pixel = ShaderPacks.modelPixelCode[MODEL_PIXEL_SHADER_USED];
    ExpectProgram(vertex.code, vertex.size, kVertexShader20, "model vertex shader");
    ExpectProgram(pixel.code, pixel.size, kPixelShader20, "model pixel shader");
    int present = 0;
    for (int i = 0; i < MODEL_VERTEX_SHADER_COUNT + MODEL_PIXEL_SHADER_COUNT; ++i) {
        present += ShaderPacks.modelVertexCode[i].size != 0 ? 1 : 0;
    }
    EXPECT_EQ(present, 2);
    // Every precompiled RGBA mix of the source's channels.
    for (int i = 0; i < RGBA_MIX_SHADER_COUNT; ++i) {
        SHADER_CODE const& entry = ShaderPacks.rgbaMix[i];
        ExpectProgram(entry.code, entry.size, kPixelShader20, "RGBA mix " + std::to_string(i));
    }
}

TEST_F(ShaderPackTest, AFailedAllocationFreesEveryBlockSoFar)
{
    // Fail the first, second, ... allocation until the expansion gets through.
    int failAt = 0;
    for (; failAt < 32; ++failAt) {
        platform::TestFailHeapAfter(failAt, 1);
        int const result = ExpandShaderPacks();
        platform::TestFailHeap(0);
        if (result == 1) {
            break;
        }
        ExpectNothingKept();
    }
    // At least the four packs and the model table.
    EXPECT_GE(failAt, 5);
    EXPECT_LT(failAt, 32);
    EXPECT_EQ(ShaderPacks.expanded, 1);
}

// The embedded packs with one replaced.
SHADER_PACK_BLOBS WithPack(int index, std::vector<std::uint8_t> const& bytes)
{
    SHADER_PACK_BLOBS blobs = EmbeddedShaderPacks;
    blobs.packs[index] = {bytes.data(), bytes.size()};
    return blobs;
}

TEST_F(ShaderPackTest, BrokenPacksFreeEveryBlockSoFar)
{
    std::vector<std::uint8_t> const notAnArchive(64, 0x5A);
    std::vector<std::uint8_t> const garbage = ova::CompressLZ(notAnArchive.data(), notAnArchive.size());
    std::vector<std::uint8_t> truncated(EmbeddedShaderPacks.packs[3].bytes,
                                        EmbeddedShaderPacks.packs[3].bytes + EmbeddedShaderPacks.packs[3].size / 2);
    // A code table whose first size runs past its block.
    std::vector<std::uint8_t> overrun(RGBA_MIX_SHADER_COUNT * 2 + 8, 0);
    overrun[0] = 9;
    std::vector<std::uint8_t> const overrunBlock = ova::CompressLZ(overrun.data(), overrun.size());
    struct Case {
        char const* what;
        int pack;
        std::vector<std::uint8_t> const* bytes;
    } const cases[] = {
        {"fixed shaders not an archive", 0, &garbage},
        {"filter shaders not an archive", 2, &garbage},
        {"model table cut short", 3, &truncated},
        {"RGBA-mix code past the end", 1, &overrunBlock},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(ExpandShaderPacksFrom(WithPack(c.pack, *c.bytes)), 0) << c.what;
        ExpectNothingKept();
    }
}

}  // namespace
