// DXT1, DXT3 and DXT5 pictures of sizes that are and are not multiples of the
// block, with and without a mip chain, loaded from DDS files as graphs and
// drawn back unscaled on the shader device, the texture-stage device and the
// memory screen: every pixel is what the picture reader's decoder makes of the
// file, its colour drawn as a copy and its alpha through an alpha blend.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "GraphPictures.h"
#include "GraphicsEngineFixture.h"
#include "OvGraphics.h"
#include "OvGraphicsCore.h"
#include "OvGraphicsSettings.h"
#include "../pictures/Support.h"

using namespace ovkit;

namespace {

using pictest::Bytes;

struct Size {
    int width;
    int height;
};

// Smaller than a block, one block, and sides that do and do not fill their
// power-of-two texture or their last block.
Size const Sizes[] = {{2, 2}, {4, 4}, {5, 5}, {12, 12}, {60, 36}, {61, 37}, {64, 40}, {100, 100}};

// 5- and 6-bit values whose 8-bit expansion every decoder agrees on (the
// value scaled and rounded down, or its bits repeated).
unsigned const Five[] = {0, 3, 7, 10, 15, 19, 27, 31};
unsigned const Six[] = {0, 5, 13, 22, 29, 42, 47, 63};

std::uint32_t Mix(std::uint32_t seed)
{
    seed ^= seed >> 15;
    seed *= 0x2C1B3C6Du;
    seed ^= seed >> 12;
    seed *= 0x297A2D39u;
    return seed ^ seed >> 15;
}

// One block: two colours and only the indices that pick them (no colour
// between them, whose rounding decoders choose differently); alpha 0 or 255.
void AppendBlock(Bytes& out, int kind, std::uint32_t seed)
{
    std::uint32_t const h = Mix(seed);
    auto colour = [](std::uint32_t bits) {
        return Five[bits & 7] << 11 | Six[bits >> 3 & 7] << 5 | Five[bits >> 6 & 7];
    };
    unsigned c0 = colour(h);
    unsigned c1 = colour(h >> 9);
    if (c0 == c1) {
        c1 = c0 == 0 ? 0xFFFF : 0;
    }
    // Four-colour blocks (c0 above c1) in every kind.
    if (c0 < c1) {
        std::swap(c0, c1);
    }
    std::uint32_t const texels = Mix(seed + 0x9E3779B9u);
    std::uint32_t const opaque = Mix(seed + 0x7F4A7C15u) | 0x0101u;
    if (kind == 3) {
        std::uint64_t alpha = 0;
        for (int t = 0; t < 16; ++t) {
            alpha |= std::uint64_t(opaque >> t & 1 ? 15 : 0) << (4 * t);
        }
        pictest::Put32(out, static_cast<std::uint32_t>(alpha));
        pictest::Put32(out, static_cast<std::uint32_t>(alpha >> 32));
    } else if (kind == 5) {
        std::uint64_t indices = 0;
        for (int t = 0; t < 16; ++t) {
            indices |= std::uint64_t(opaque >> t & 1 ? 0 : 1) << (3 * t);
        }
        out.push_back(255);
        out.push_back(0);
        for (int i = 0; i < 6; ++i) {
            out.push_back(static_cast<std::uint8_t>(indices >> (8 * i)));
        }
    }
    std::uint32_t indices = 0;
    for (int t = 0; t < 16; ++t) {
        indices |= (texels >> t & 1) << (2 * t);
    }
    pictest::Put16(out, c0);
    pictest::Put16(out, c1);
    pictest::Put32(out, indices);
}

Bytes DdsFile(int kind, Size size, bool mips)
{
    int const levels = mips ? pictest::FullMipCount(size.width, size.height) : 1;
    Bytes blocks;
    for (int level = 0; level < levels; ++level) {
        int const w = std::max(1, size.width >> level);
        int const h = std::max(1, size.height >> level);
        for (int by = 0; by < (h + 3) / 4; ++by) {
            for (int bx = 0; bx < (w + 3) / 4; ++bx) {
                AppendBlock(blocks, kind, static_cast<std::uint32_t>(((kind * 16 + level) * 64 + by) * 64 + bx));
            }
        }
    }
    pictest::DdsSpec spec;
    spec.width = size.width;
    spec.height = size.height;
    spec.pfFlags = 0x4;
    spec.fourCC = pictest::Code(("DXT" + std::to_string(kind)).c_str());
    if (mips) {
        spec.flags |= 0x20000;
        spec.caps |= 0x400008;
        spec.mips = static_cast<std::uint32_t>(levels);
    }
    return pictest::MakeDds(spec, blocks);
}

// The reader's image of the file, decoded: 0xAARRGGBB a pixel.
std::vector<std::uint32_t> Decoded(Bytes const& file)
{
    pictest::Image image;
    EXPECT_EQ(pictest::LoadWith(LoadDdsImage, file, &image.m), 0);
    EXPECT_EQ(DecodeBlockCompressedBaseImage(&image.m), 0);
    std::vector<std::uint32_t> out;
    for (int y = 0; y < image.m.height; ++y) {
        for (int x = 0; x < image.m.width; ++x) {
            out.push_back(image.Raw(x, y));
        }
    }
    return out;
}

enum class Road { ShaderDevice, StageDevice, MemoryScreen };

char const* RoadName(Road road)
{
    return road == Road::ShaderDevice ? "ShaderDevice" : road == Road::StageDevice ? "StageDevice" : "MemoryScreen";
}

void PrintTo(Road road, std::ostream* out) { *out << RoadName(road); }

int const kBackground = 0x123456;  // no pixel of the pictures has it

class BlockPictures : public vun2test::GraphicsEngine, public ::testing::WithParamInterface<Road> {
protected:
    void StartRoad()
    {
        platform::Direct3D9TestProfile profile;
        switch (GetParam()) {
        case Road::ShaderDevice:
            break;
        case Road::StageDevice:
            // Also the plain device, whose managed textures are locked directly.
            profile.vertexShaderVersion = 0;
            profile.pixelShaderVersion = 0;
            D3D9.extendedUnusable = 1;
            break;
        case Road::MemoryScreen:
            SetHardwareRenderingFlag(0);
            SetScreenMode(800, 600, 32, 60);
            profile = Small();
            break;
        }
        Start(profile);
        ASSERT_EQ(D3D9.hardwareMode, GetParam() == Road::MemoryScreen ? 0 : 1);
        ASSERT_EQ(D3D9.programmableShaders, GetParam() == Road::ShaderDevice ? 1 : 0);
    }

    static void Clear()
    {
        Screen.backgroundRed = kBackground >> 16 & 0xFF;
        Screen.backgroundGreen = kBackground >> 8 & 0xFF;
        Screen.backgroundBlue = kBackground & 0xFF;
        ClearDrawScreenRect(nullptr);
    }

    d3dtest::Frame Frame() const
    {
        if (GetParam() == Road::MemoryScreen) {
            return vun2test::MemoryScreen();
        }
        FlushVertexBatch();
        EndSceneIfBegun();
        return d3dtest::ReadFrame(D3D9.device);
    }
};

struct Placed {
    std::string name;
    int x;
    int y;
    Size size;
    std::vector<std::uint32_t> pixels;
    RESOURCE_HANDLE graph;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Roads, BlockPictures,
                         ::testing::Values(Road::ShaderDevice, Road::StageDevice, Road::MemoryScreen),
                         [](auto const& info) { return std::string(RoadName(info.param)); });

TEST_P(BlockPictures, EverySizeLoadsAndDrawsTheDecodersPixels)
{
    StartRoad();
    // Six groups in two columns (DXT1, DXT3, DXT5, each without and with mip
    // levels), every size side by side in a group.
    std::vector<Placed> placed;
    int group = 0;
    for (int kind : {1, 3, 5}) {
        for (bool mips : {false, true}) {
            int x = group % 2 * 400;
            int const y = group / 2 * 104 + 2;
            ++group;
            for (Size size : Sizes) {
                std::string const name = "dxt" + std::to_string(kind) + "-" + std::to_string(size.width) + "x" +
                                         std::to_string(size.height) + (mips ? "-mips" : "") + ".dds";
                Bytes const file = DdsFile(kind, size, mips);
                vun2test::WriteBytes(name, file);
                RESOURCE_HANDLE const graph = LoadGraphFile(name.c_str(), 0);
                ASSERT_NE(graph, -1) << name;
                if (GetParam() != Road::MemoryScreen) {
                    platform::D3DFORMAT const blocks[] = {platform::D3DFMT_DXT1, platform::D3DFMT_DXT3,
                                                          platform::D3DFMT_DXT5};
                    EXPECT_EQ(D3D9.textureFormats[GetGraphRecord(graph, 0)->store->formatIndex], blocks[kind / 2])
                        << "the blocks are kept";
                }
                placed.push_back({name, x, y, size, Decoded(file), graph});
                x += size.width + 4;
            }
        }
    }
    EXPECT_FALSE(Logged("テクスチャのロックに失敗しました"));

    // A copy shows each pixel's colour; an alpha blend shows the background
    // where the alpha is 0 and the colour where it is 255.
    for (bool blend : {false, true}) {
        SCOPED_TRACE(blend ? "alpha blend" : "copy");
        Clear();
        SetBlendModeParam(blend ? 1 : 0, 255);
        for (Placed const& p : placed) {
            PutGraph(p.x, p.y, p.graph, blend ? 1 : 0);
        }
        SetBlendModeParam(0, 0);
        d3dtest::Frame const got = Frame();
        d3dtest::Frame wanted = got;
        int allWrong = 0;
        for (Placed const& p : placed) {
            int wrong = 0;
            for (int y = 0; y < p.size.height; ++y) {
                for (int x = 0; x < p.size.width; ++x) {
                    std::uint32_t const pixel = p.pixels[static_cast<std::size_t>(y) * p.size.width + x];
                    bool const shows = !blend || pixel >> 24 == 0xFF;
                    std::uint32_t const want = 0xFF000000u | (shows ? pixel & 0xFFFFFFu : kBackground);
                    std::uint32_t& at = wanted.pixels[static_cast<std::size_t>(p.y + y) * wanted.width + p.x + x];
                    wrong += (at | 0xFF000000u) != want ? 1 : 0;
                    at = want;
                }
            }
            EXPECT_EQ(wrong, 0) << p.name;
            allWrong += wrong;
        }
        if (allWrong != 0 || std::getenv("VUN2_WRITE_FRAMES") != nullptr) {
            std::printf("frames in %s\n", WriteFrames(std::string("block-pictures-") + (blend ? "blend" : "copy"), got,
                                                       wanted)
                                               .c_str());
        }
    }
}
