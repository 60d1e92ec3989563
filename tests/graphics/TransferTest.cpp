// Pictures into graphs beyond one plain level: mip chains made or brought by
// the picture, cube maps, block-compressed pictures (copied, or decoded when
// the device has no such format), draw-target stores, palette keys of memory
// images, and a transfer made by a load job whose device calls wait for the
// main thread. Textures are read back on both device kinds.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "GraphicsEngineFixture.h"
#include "OvASyncLoad.h"
#include "OvGraphicsGraph.h"
#include "OvGraphicsMarshal.h"
#include "OvHandle.h"
#include "OvMemory.h"
#include "WaitUntil.h"

using namespace ovkit;
using namespace platform;

namespace {

// A picture held by the test: `faces` faces of `levels` A8R8G8B8 levels each.
struct OwnedPicture {
    // image.pixels points into this vector, so the vector must keep its size after the
    // constructor. A copy of the struct would still point at the pixels of the one it was copied
    // from.
    std::vector<std::uint32_t> pixels;
    BASE_IMAGE image{};

    OwnedPicture(int width, int height, int levels = 1, int faces = 1)
    {
        SetupArgb8ColorFormat(&image.format);
        image.width = width;
        image.height = height;
        image.pitch = width * 4;
        // A picture of one level says 0 here rather than 1. The mip test depends on the
        // difference: with 0 the transfer makes the lower levels, with a count it takes them from
        // the picture.
        image.mipCount = levels > 1 ? levels : 0;
        image.faceCount = faces;
        // The size is asked for after the format, sides and counts are set, because it is worked
        // out from them. It stands for the bytes of one face with its whole chain, hence the
        // division by 4 for pixels and the factor for the faces.
        pixels.resize(static_cast<std::size_t>(GetBaseImageDataSize(&image) / 4) * static_cast<std::size_t>(faces));
        image.pixels = pixels.data();
    }

    // Pixel (x, y) of a level of a face.
    std::uint32_t& At(int face, int level, int x, int y)
    {
        // Faces lie one after another, each with its full chain, so a face starts at a multiple of
        // the size of one face.
        std::size_t offset = static_cast<std::size_t>(GetBaseImageDataSize(&image) / 4) * static_cast<std::size_t>(face);
        int width = image.width;
        int height = image.height;
        // Steps over the larger levels to reach the wanted one. For level 2 of an 8 x 8 picture
        // the offset grows by 64 and then 16, to 80, and the width ends at 2. A side stops at 1,
        // so long thin pictures keep valid levels.
        for (int i = 0; i < level; ++i) {
            offset += static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
            width = width > 1 ? width / 2 : 1;
            height = height > 1 ? height / 2 : 1;
        }
        return pixels[offset + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
};

struct Level {
    std::vector<std::uint8_t> bytes;
    // Bytes from one row to the next as the texture reports them, which can be more than the width
    // needs. For a block format it is the step between rows of blocks.
    UINT pitch = 0;
    // For 32-bit formats only, since it steps 4 bytes a pixel. Nothing is checked, so x and y must
    // lie inside the level that was read.
    std::uint32_t At(int x, int y) const
    {
        std::uint32_t value = 0;
        std::memcpy(&value, bytes.data() + static_cast<std::size_t>(y) * pitch + static_cast<std::size_t>(x) * 4, 4);
        return value;
    }
};

Level Read(IDirect3DBaseTexture9* texture, int face, int level)
{
    Level out;
    // EXPECT is used because the ASSERT macros need a function that returns void. The streamed
    // face and level tell which read of a loop went wrong.
    EXPECT_TRUE(TestReadTextureLevel(texture, static_cast<UINT>(face), static_cast<UINT>(level), &out.bytes, &out.pitch))
        << "face " << face << " level " << level;
    return out;
}

class Transfers : public vun2test::GraphicsEngine {
protected:
    static Direct3D9TestProfile Memory()
    {
        Direct3D9TestProfile profile;
        // These tests judge textures by reading them back and draw nothing, so the test device
        // need not rasterise.
        profile.rasterise = false;
        return profile;
    }

    // Runs the body once on the extended device (staging textures and
    // UpdateTexture) and once on the plain one (managed pool locked directly).
    template <typename BODY>
    void OnBothDeviceKinds(Direct3D9TestProfile const& profile, BODY body)
    {
        // The extended pass comes first and uses the engine as the fixture prepared it. The plain
        // pass has to rebuild that state itself. An ASSERT that fails inside the body leaves only
        // the body, so the second pass still runs.
        for (int plain = 0; plain < 2; ++plain) {
            SCOPED_TRACE(plain != 0 ? "plain device" : "extended device");
            if (plain != 0) {
                TerminateEngine();
                // Checked between the passes, so that a device object left over from the first is
                // reported here and does not upset the counts of the second.
                ASSERT_EQ(TestLiveDirect3DObjects(), 0);
                platform::TestResetWindows();
                vun2test::PrepareWindowedEngine("設定試験");
                SetHardwareRenderingFlag(1);
            }
            // Has to be set before Start, which creates the device. The assertion after Start
            // proves that the wanted kind was really made, as otherwise both passes could test the
            // same path.
            D3D9.extendedUnusable = plain;
            Start(profile);
            ASSERT_EQ(D3D9.deviceEx != nullptr, plain == 0);
            body();
        }
    }

    // A texture store for a picture of the size: alpha kept, no colour key.
    static RESOURCE_HANDLE MakeStore(int width, int height, int mipLevels, int blockKind = 0, int cube = 0)
    {
        GRAPH_CREATE_PARAM param;
        InitGraphCreateParam(&param, 32, 1, 0);
        param.cubeMap = cube;
        RESOURCE_HANDLE const handle = AddGraphHandle();
        // The 0 at the end marks a call from the main thread; the load job tests pass 1. A block
        // kind of 5 asks for DXT5, and 0 for a plain 32-bit store.
        if (SetupGraphFromImage(&param, handle, width, height, 0, 1, 0, blockKind, mipLevels, 0) != 0) {
            return -1;
        }
        return handle;
    }

    // Looks through the record without a check, so the handle must be that of a graph whose setup
    // succeeded.
    static GRAPH_ORIG* Store(RESOURCE_HANDLE handle) { return GetGraphRecord(handle, 1)->store; }
};

// Red follows x and green follows y, so swapped axes or a wrong pitch show up: (1, 2) gives
// 0xFF1D3E55. Within 8 x 8 each product fits its byte (7 * 31 = 217). In larger pictures green
// runs over into red and red into the alpha that is already full, which does no harm because both
// sides of a comparison use this same function.
std::uint32_t Gradient(int x, int y) { return 0xFF000000u | static_cast<std::uint32_t>(x * 29) << 16 | static_cast<std::uint32_t>(y * 31) << 8 | 0x55u; }

// 2 x 2 averaging of each channel, dropping the remainder.
std::uint32_t Average(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d)
{
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // Each channel is summed apart so that no carry reaches its neighbour. Four values make at
        // most 1020, and a quarter of that fits the byte again. Channel values 0, 29, 0, 29 add up
        // to 58 and give 14.
        std::uint32_t const sum = (a >> shift & 0xFF) + (b >> shift & 0xFF) + (c >> shift & 0xFF) + (d >> shift & 0xFF);
        out |= (sum / 4) << shift;
    }
    return out;
}

}  // namespace

TEST_F(Transfers, MipChainsAreBuiltFromLevelZeroOrCopiedFromThePicture)
{
    OnBothDeviceKinds(Memory(), [&] {
        RESOURCE_HANDLE const graph = MakeStore(8, 8, 4);
        ASSERT_NE(graph, -1);
        GRAPH_ORIG const* store = Store(graph);
        // Four levels of an 8 x 8 texture are 8, 4, 2 and 1 pixels wide, the full chain.
        ASSERT_EQ(store->mipLevels, 4);
        IDirect3DBaseTexture9* texture = store->divisions[0].texture;

        // One level given: the rest halved from it.
        OwnedPicture one(8, 8);
        // Holds the expected pixels of the level being checked, packed without padding. It begins
        // as level 0 and is replaced by its own halving after each round.
        std::vector<std::uint32_t> want(64);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                one.At(0, 0, x, y) = want[static_cast<std::size_t>(y * 8 + x)] = Gradient(x, y);
            }
        }
        platform::RECT const whole{0, 0, 8, 8};
        ASSERT_EQ(TransferImageToGraph(&one.image, graph, &whole, 0, 0, nullptr, 0, 0, 1, 0), 0);
        // Each expected level is made from the one above it and not from level 0, so the
        // remainders dropped at each step add up just as they do in a chain built level by level.
        for (int level = 0, size = 8; level < 4; ++level, size /= 2) {
            Level const got = Read(texture, 0, level);
            int wrong = 0;
            for (int y = 0; y < size; ++y) {
                for (int x = 0; x < size; ++x) {
                    wrong += got.At(x, y) != want[static_cast<std::size_t>(y * size + x)] ? 1 : 0;
                }
            }
            EXPECT_EQ(wrong, 0) << "level " << level;
            // At size 1 the quarter is 0, so one element is kept. The loops below do not run then,
            // and the result is not used again.
            std::vector<std::uint32_t> next(static_cast<std::size_t>(size * size / 4 > 0 ? size * size / 4 : 1));
            for (int y = 0; y < size / 2; ++y) {
                for (int x = 0; x < size / 2; ++x) {
                    auto w = [&](int i, int j) { return want[static_cast<std::size_t>((2 * y + j) * size + 2 * x + i)]; };
                    // y * size / 2 is evaluated from the left, which equals y * (size / 2) because
                    // size is even whenever this runs. With size 8, row 1 starts at 4.
                    next[static_cast<std::size_t>(y * size / 2 + x)] = Average(w(0, 0), w(1, 0), w(0, 1), w(1, 1));
                }
            }
            want = next;
        }

        // The picture's own chain: each level as it is, read with the lock's pitch.
        OwnedPicture chain(8, 8, 4);
        // The colours have nothing to do with each other. Levels halved from level 0 would all
        // come out as 0xFF102030, so the checks below pass only if the picture's own levels were
        // used.
        std::uint32_t const colours[4] = {0xFF102030u, 0x80405060u, 0xFF708090u, 0x40A0B0C0u};
        for (int level = 0, size = 8; level < 4; ++level, size /= 2) {
            for (int y = 0; y < size; ++y) {
                for (int x = 0; x < size; ++x) {
                    chain.At(0, level, x, y) = colours[level];
                }
            }
        }
        ASSERT_EQ(TransferImageToGraph(&chain.image, graph, &whole, 0, 0, nullptr, 0, 0, 1, 0), 0);
        for (int level = 0, size = 8; level < 4; ++level, size /= 2) {
            Level const got = Read(texture, 0, level);
            // The first and last pixel are enough for a level of one colour: a wrong offset or
            // size would bring in the colour of another level at one of the ends.
            EXPECT_EQ(got.At(0, 0), colours[level]) << level;
            EXPECT_EQ(got.At(size - 1, size - 1), colours[level]) << level;
        }
    });
}

TEST_F(Transfers, CubeMapsReceiveEveryFace)
{
    OnBothDeviceKinds(Memory(), [&] {
        RESOURCE_HANDLE const cube = MakeStore(16, 16, 1, 0, 1);
        ASSERT_NE(cube, -1);
        ASSERT_NE(Store(cube)->key.bytes[KEY_CUBE], 0);
        OwnedPicture faces(16, 16, 1, 6);
        for (int face = 0; face < 6; ++face) {
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 16; ++x) {
                    // Each face gets its own grey and x goes into the low four bits, which the
                    // grey leaves clear. Face 2 at x = 5 is 0xFF606065. The greatest factor, 6,
                    // gives 0xC0 a channel, so nothing carries over.
                    faces.At(face, 0, x, y) = 0xFF000000u | static_cast<std::uint32_t>(face + 1) * 0x202020u | static_cast<std::uint32_t>(x);
                }
            }
        }
        platform::RECT const whole{0, 0, 16, 16};
        // The rectangle describes a single face, yet one call fills all six.
        ASSERT_EQ(TransferImageToGraph(&faces.image, cube, &whole, 0, 0, nullptr, 0, 0, 1, 0), 0);
        for (int face = 0; face < 6; ++face) {
            Level const got = Read(Store(cube)->divisions[0].texture, face, 0);
            EXPECT_EQ(got.At(5, 9), faces.At(face, 0, 5, 9)) << face;
        }
        // A flat picture into a cube store, and a cube picture into a flat one, are refused.
        OwnedPicture flat(16, 16);
        EXPECT_EQ(TransferImageToGraph(&flat.image, cube, &whole, 0, 0, nullptr, 0, 0, 1, 0), -1);
        RESOURCE_HANDLE const plain = MakeStore(16, 16, 1);
        EXPECT_EQ(TransferImageToGraph(&faces.image, plain, &whole, 0, 0, nullptr, 0, 0, 1, 0), -1);
    });
}

namespace {

// The record of a DXT5 image of the size, its rows of blocks packed; no pixels.
BASE_IMAGE Dxt5Image(int width, int height)
{
    BASE_IMAGE image{};
    image.format.kind = 5;
    // A DXT5 block takes 16 bytes for 4 x 4 texels, which makes 8 bits a texel.
    image.format.bitsPerPixel = 8;
    image.width = width;
    image.height = height;
    // A block that is only partly covered still counts in full: a width of 5 needs two blocks, so
    // 32 bytes a row.
    image.pitch = (width + 3) / 4 * 16;
    image.faceCount = 1;
    return image;
}

// The 32-bit pixels the decoder makes of width x height texels of DXT5
// blocks, `pitch` bytes from one row of blocks to the next.
std::vector<std::uint32_t> DecodeDxt5(std::uint8_t const* blocks, int pitch, int width, int height)
{
    BASE_IMAGE image = Dxt5Image(width, height);
    int const rows = (height + 3) / 4;
    // The decoder works in place on the image record and leaves larger 32-bit pixels behind
    // image.pixels. It is therefore given a copy in an engine block, which keeps the caller's
    // blocks unchanged and lets ReleaseBaseImage free the result.
    image.pixels = OV_ALLOC(image.pitch * rows);
    for (int row = 0; row < rows; ++row) {
        // Copied row by row because blocks read from a texture may lie further apart than the
        // packed rows of the image.
        std::memcpy(static_cast<std::uint8_t*>(image.pixels) + row * image.pitch, blocks + row * pitch,
                    static_cast<std::size_t>(image.pitch));
    }
    EXPECT_EQ(DecodeBlockCompressedBaseImage(&image), 0);
    std::vector<std::uint32_t> out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // Takes the decoded rows as packed, width * 4 bytes each. The pixels must be saved here,
    // before the image is released.
    std::memcpy(out.data(), image.pixels, out.size() * 4);
    ReleaseBaseImage(&image);
    return out;
}

// A DXT5 picture: alpha 255 and 0 at every block's end points, colours from
// the block's position, and indices that differ from texel to texel.
struct Dxt5Picture {
    BASE_IMAGE image;
    std::vector<std::uint8_t> blocks;

    explicit Dxt5Picture(int width = 8, int height = 8) : image(Dxt5Image(width, height))
    {
        // Both sides are rounded up to whole blocks: 61 x 37 gives 16 * 10 = 160 blocks.
        int const count = (width + 3) / 4 * ((height + 3) / 4);
        blocks.resize(static_cast<std::size_t>(count) * 16);
        for (int b = 0; b < count; ++b) {
            std::uint8_t* block = blocks.data() + b * 16;
            // With the first alpha greater than the second, DXT5 spreads six more values between
            // them, so the indices below reach eight different alphas.
            block[0] = 255;
            block[1] = 0;
            for (int i = 2; i < 8; ++i) {
                block[i] = static_cast<std::uint8_t>(b * 59 + i * 37);
            }
            // The red bits move down by two places a block and start over after five: block 0 has
            // 0xF81F, block 1 has 0x3E1F. Some blocks end up with the first colour below the
            // second, which is fine, as DXT5 always uses four colours.
            std::uint16_t const c0 = static_cast<std::uint16_t>(0xF800 >> (b % 5 * 2) | 0x1F);
            std::uint16_t const c1 = 0x07E0;
            std::memcpy(block + 8, &c0, 2);
            std::memcpy(block + 10, &c1, 2);
            for (int row = 0; row < 4; ++row) {
                // Two bits a texel. Row 0 of block 0 is 0x1B, which picks entries 3, 2, 1, 0 from
                // left to right. The block and row terms change this pattern, so blocks or rows
                // put in the wrong place are noticed.
                block[12 + row] = static_cast<std::uint8_t>(0x1B ^ (b * 13 + row * 71));
            }
        }
        // Points into the vector, so it is set once the vector has its final size.
        image.pixels = blocks.data();
    }

    std::vector<std::uint32_t> Decoded() const
    {
        return DecodeDxt5(blocks.data(), image.pitch, image.width, image.height);
    }
};

}  // namespace

TEST_F(Transfers, BlockCompressedPicturesAreCopiedIntoTheirFormatAndRefusedFromPlainOnes)
{
    OnBothDeviceKinds(Memory(), [&] {
        Dxt5Picture picture;
        RESOURCE_HANDLE const graph = MakeStore(8, 8, 1, 5);
        ASSERT_NE(graph, -1);
        // Makes sure the store really holds blocks. With a fallback to a 32-bit format the byte
        // comparison below would mean nothing.
        ASSERT_EQ(D3D9.textureFormats[Store(graph)->formatIndex], D3DFMT_DXT5);
        platform::RECT const whole{0, 0, 8, 8};
        ASSERT_EQ(TransferImageToGraph(&picture.image, graph, &whole, 0, 0, nullptr, 0, 0, 1, 0), 0);
        Level const got = Read(Store(graph)->divisions[0].texture, 0, 0);
        ASSERT_GE(got.bytes.size(), 32u * 2);
        // The picture has two rows of two blocks, 32 bytes each. They are packed in the picture
        // but got.pitch apart in the texture, so each row is compared by itself.
        EXPECT_EQ(std::memcmp(got.bytes.data(), picture.blocks.data(), 32), 0);
        EXPECT_EQ(std::memcmp(got.bytes.data() + got.pitch, picture.blocks.data() + 32, 32), 0);

        // A plain picture cannot be written into blocks: the texture keeps what it had.
        OwnedPicture plain(8, 8);
        // This case reports success although nothing is written. Only the log and the unchanged
        // bytes show that the picture was turned away.
        ASSERT_EQ(TransferImageToGraph(&plain.image, graph, &whole, 0, 0, nullptr, 0, 0, 1, 0), 0);
        EXPECT_TRUE(Logged("DXTフォーマットのテクスチャに標準形式のイメージを転送することはできません"));
        EXPECT_EQ(Read(Store(graph)->divisions[0].texture, 0, 0).bytes, got.bytes);

        // Into a plain texture the blocks are decoded first.
        RESOURCE_HANDLE const argb = MakeStore(8, 8, 1);
        ASSERT_EQ(TransferImageToGraph(&picture.image, argb, &whole, 0, 0, nullptr, 0, 0, 1, 0), 0);
        Level const decoded = Read(Store(argb)->divisions[0].texture, 0, 0);
        std::vector<std::uint32_t> const want = picture.Decoded();
        int wrong = 0;
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                wrong += decoded.At(x, y) != want[static_cast<std::size_t>(y * 8 + x)] ? 1 : 0;
            }
        }
        EXPECT_EQ(wrong, 0);
    });
}

// Pictures that stop short of their texture, or of their last block: whole
// blocks are copied, and the texels past the picture repeat its last column
// and row. Writes off the block edges are refused and change nothing.
TEST_F(Transfers, BlockPicturesOfAnySizeFillTheirTexturesWithTheEdgeRepeated)
{
    OnBothDeviceKinds(Memory(), [&] {
        // The sizes cover a last block that is partly filled (5 x 5, 61 x 37), a single block not
        // filled (2 x 2), a height short of its block (12 x 7) and an exact fit (16 x 16).
        for (auto [width, height] : {std::pair{5, 5}, {12, 7}, {61, 37}, {2, 2}, {16, 16}}) {
            SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
            Dxt5Picture picture(width, height);
            RESOURCE_HANDLE const graph = MakeStore(width, height, 1, 5);
            ASSERT_NE(graph, -1);
            GRAPH_TEXTURE_DIVISION const& division = Store(graph)->divisions[0];
            platform::RECT const whole{0, 0, width, height};
            ASSERT_EQ(TransferImageToGraph(&picture.image, graph, &whole, 0, 0, nullptr, 0, 0, 1, 0), 0);
            Level const got = Read(division.texture, 0, 0);
            // The whole texture is decoded, margin included, and compared as texels. Blocks at the
            // edge have to hold repeated texels, so their bytes need not match those of the
            // picture.
            std::vector<std::uint32_t> const texels = DecodeDxt5(got.bytes.data(), static_cast<int>(got.pitch),
                                                                 division.textureWidth, division.textureHeight);
            std::vector<std::uint32_t> const want = picture.Decoded();
            int wrong = 0;
            for (int y = 0; y < division.textureHeight; ++y) {
                for (int x = 0; x < division.textureWidth; ++x) {
                    // Past the picture: its last column and row.
                    int const fromX = std::min(x, width - 1);
                    int const fromY = std::min(y, height - 1);
                    wrong += texels[static_cast<std::size_t>(y * division.textureWidth + x)] !=
                                     want[static_cast<std::size_t>(fromY * width + fromX)]
                                 ? 1
                                 : 0;
                }
            }
            EXPECT_EQ(wrong, 0);
            DeleteHandle(graph);
        }

        Dxt5Picture picture(12, 8);
        RESOURCE_HANDLE const graph = MakeStore(12, 8, 1, 5);
        ASSERT_NE(graph, -1);
        IDirect3DBaseTexture9* texture = Store(graph)->divisions[0].texture;
        platform::RECT const whole{0, 0, 12, 8};
        ASSERT_EQ(TransferImageToGraph(&picture.image, graph, &whole, 0, 0, nullptr, 0, 0, 1, 0), 0);
        Level const before = Read(texture, 0, 0);
        platform::RECT const offEdge{2, 0, 10, 8};
        // The left edge, 2, is not a multiple of 4. The next call has a source on block edges but
        // a destination x of 2, so each side of the rule is tested alone.
        EXPECT_EQ(TransferImageToGraph(&picture.image, graph, &offEdge, 0, 0, nullptr, 0, 0, 1, 0), -1);
        platform::RECT const left{0, 0, 8, 8};
        EXPECT_EQ(TransferImageToGraph(&picture.image, graph, &left, 2, 0, nullptr, 0, 0, 1, 0), -1);
        EXPECT_EQ(Read(texture, 0, 0).bytes, before.bytes);
        // On block edges a part lands where it is put: the picture's third
        // column of blocks into the texture's first.
        platform::RECT const third{8, 0, 12, 8};
        ASSERT_EQ(TransferImageToGraph(&picture.image, graph, &third, 0, 0, nullptr, 0, 0, 1, 0), 0);
        Level const after = Read(texture, 0, 0);
        // A picture row is three blocks, 48 bytes, so the third column starts at byte 32 in the
        // first row and at 48 + 32 = 80 in the second.
        EXPECT_EQ(std::memcmp(after.bytes.data(), picture.blocks.data() + 32, 16), 0);
        EXPECT_EQ(std::memcmp(after.bytes.data() + after.pitch, picture.blocks.data() + 80, 16), 0);
        // The texture's second column was outside the written part and must be as before.
        EXPECT_EQ(std::memcmp(after.bytes.data() + 16, before.bytes.data() + 16, 16), 0);
    });
}

TEST_F(Transfers, ADeviceWithoutBlockFormatsGetsDecodedPictures)
{
    Direct3D9TestProfile profile = Memory();
    profile.missingFormats = {D3DFMT_DXT1, D3DFMT_DXT2, D3DFMT_DXT3, D3DFMT_DXT4, D3DFMT_DXT5};
    OnBothDeviceKinds(profile, [&] {
        Dxt5Picture picture;
        RESOURCE_HANDLE const graph = MakeStore(8, 8, 1, 5);
        ASSERT_NE(graph, -1);
        // The store was asked for as DXT5 but falls back to a 32-bit format, so the transfer has
        // to decode.
        ASSERT_EQ(D3D9.textureFormats[Store(graph)->formatIndex], D3DFMT_A8R8G8B8);
        platform::RECT const whole{0, 0, 8, 8};
        // Counted after the store is made, so that only blocks the transfer itself leaves behind
        // make a difference.
        int const blocksBefore = GetTrackedBlockCount();
        ASSERT_EQ(TransferImageToGraph(&picture.image, graph, &whole, 0, 0, nullptr, 0, 0, 1, 0), 0);
        EXPECT_EQ(GetTrackedBlockCount(), blocksBefore) << "the decoded copy is released";
        Level const got = Read(Store(graph)->divisions[0].texture, 0, 0);
        std::vector<std::uint32_t> const want = picture.Decoded();
        EXPECT_EQ(got.At(0, 0), want[0]);
        EXPECT_EQ(got.At(7, 7), want[63]);
        EXPECT_EQ(got.At(3, 5), want[5 * 8 + 3]);
    });
}

TEST_F(Transfers, DrawTargetStoresTakePicturesThroughSystemMemorySurfaces)
{
    OnBothDeviceKinds(Memory(), [&] {
        GRAPH_CREATE_PARAM param;
        InitGraphCreateParamScreen(&param, 32, 0);
        RESOURCE_HANDLE const graph = AddGraphHandle();
        ASSERT_EQ(SetupGraphFromImage(&param, graph, 40, 30, 0, 0, 0, 0, 1, 0), 0);
        ASSERT_NE(Store(graph)->key.bytes[KEY_DRAW_TARGET], 0);
        OwnedPicture picture(40, 30);
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 40; ++x) {
                picture.At(0, 0, x, y) = Gradient(x, y);
            }
        }
        // Both counts are taken with the store already in place, so what changes afterwards comes
        // from the transfer alone.
        int const surfacesBefore = TestD3D9StepCalls(D3D9Step::CreateOffscreenPlainSurface);
        int const live = TestLiveDirect3DObjects();
        platform::RECT const whole{0, 0, 40, 30};
        ASSERT_EQ(TransferImageToGraph(&picture.image, graph, &whole, 0, 0, nullptr, 0, 0, 1, 0), 0);
        EXPECT_EQ(TestD3D9StepCalls(D3D9Step::CreateOffscreenPlainSurface) - surfacesBefore, 1);
        EXPECT_EQ(TestLiveDirect3DObjects(), live) << "the system-memory surface is released";
        Level const got = Read(Store(graph)->divisions[0].texture, 0, 0);
        int wrong = 0;
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 40; ++x) {
                // Alpha is masked out, so only the three colour channels have to survive.
                wrong += (got.At(x, y) & 0xFFFFFF) != (Gradient(x, y) & 0xFFFFFF) ? 1 : 0;
            }
        }
        EXPECT_EQ(wrong, 0);
        // A surface that cannot be made fails the transfer with its message.
        TestFailD3D9Step(D3D9Step::CreateOffscreenPlainSurface, 1);
        // The step was told to fail once, just before this call. Unlike a plain picture sent to a
        // block texture, this failure is returned to the caller.
        EXPECT_EQ(TransferImageToGraph(&picture.image, graph, &whole, 0, 0, nullptr, 0, 0, 1, 0), -1);
        EXPECT_TRUE(Logged("画像転送用のシステムメモリテクスチャの作成に失敗しました"));
    });
}

TEST_F(Transfers, PaletteMemoryImagesKeyTheFirstEntryHoldingTheTransparentColour)
{
    // Set before Start so that the graph lives in a memory image, whose palette key is read
    // through memImg below.
    SetHardwareRenderingFlag(0);
    Start(Memory());
    struct Case {
        std::int32_t transparent;
        std::uint32_t index;
    };
    // Entries 0 red, 1 blue, 2 and 3 green.
    Case const cases[] = {{0x00FF00, 2}, {0x0000FF, 1}, {0x123456, 0}};
    // Green stands in entries 2 and 3 and the lower one must win. 0x123456 is in no entry and
    // gives index 0. The colours are written as 0xRRGGBB while the palette bytes run blue, green,
    // red.
    for (Case const& c : cases) {
        GRAPH_CREATE_PARAM param;
        InitGraphCreateParam(&param, 0, 0, 1);
        param.transparentColor = c.transparent;
        RESOURCE_HANDLE const graph = AddGraphHandle();
        ASSERT_EQ(SetupGraphFromImage(&param, graph, 4, 4, 0, 0, 1, 0, -1, 0), 0);
        BASE_IMAGE image{};
        SetupPaletteColorFormat(&image.format);
        std::uint8_t const palette[4][4] = {{0, 0, 255, 0}, {255, 0, 0, 0}, {0, 255, 0, 0}, {0, 255, 0, 0}};
        std::memcpy(image.format.palette, palette, sizeof palette);
        std::uint8_t pixels[16] = {0, 1, 2, 3};
        image.width = 4;
        image.height = 4;
        image.pitch = 4;
        image.pixels = pixels;
        image.faceCount = 1;
        platform::RECT const whole{0, 0, 4, 4};
        ASSERT_EQ(TransferImageToGraph(&image, graph, &whole, 0, 0, nullptr, 0, 1, 1, 0), 0);
        MEMIMG_BASE const* base = Store(graph)->memImg->base;
        ASSERT_NE(base->paletteFlag, 0);
        // For an image with a palette this field holds an index into the palette and not a colour.
        EXPECT_EQ(base->transparentColor, c.index) << std::hex << c.transparent;
        DeleteHandle(graph);
    }
}

TEST_F(Transfers, ALoadJobsTransferReachesTheDeviceOnlyThroughTheMainThread)
{
    Start(Memory());
    // The count of UpdateTexture calls below has a meaning only on the extended device, which
    // uploads through staging textures.
    ASSERT_NE(D3D9.deviceEx, nullptr);
    OwnedPicture picture(40, 30);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            picture.At(0, 0, x, y) = Gradient(x, y);
        }
    }
    // The callback captures nothing, so all it shares with the test has to be static. Statics
    // outlive a run, which is why each is set again before the job is queued.
    static RESOURCE_HANDLE graph;
    static BASE_IMAGE const* image;
    static std::atomic<int> result;
    static std::atomic<int> done;
    graph = AddGraphHandle();
    ASSERT_NE(graph, -1);
    // Marks the handle as loading before the job can start; the matching removal comes once the
    // job is done.
    AddHandleLoadCount(graph, 0);
    // Only the address is handed over, so the picture has to stay alive until the job has
    // finished.
    image = &picture.image;
    // -2 means the job never got that far and -3 that the setup failed. Any other value is what
    // the transfer returned.
    result = -2;
    done = 0;
    int const updates = TestD3D9StepCalls(D3D9Step::UpdateTexture);
    ASYNC_LOAD_JOB* job = NewAsyncJob(0);
    ASSERT_NE(job, nullptr);
    job->callback = [](ASYNC_LOAD_JOB*) {
        GRAPH_CREATE_PARAM param;
        InitGraphCreateParam(&param, 32, 1, 0);
        platform::RECT const whole{0, 0, 40, 30};
        int made = SetupGraphFromImage(&param, graph, 40, 30, 0, 1, 0, 0, 1, 1);
        result = made != 0 ? -3 : TransferImageToGraph(image, graph, &whole, 0, 0, nullptr, 0, 0, 1, 1);
        // Stored last, so a main thread that sees 1 also sees the final result.
        done = 1;
    };
    ASSERT_EQ(QueueAsyncJob(job), 0);
    // The worker's first device call waits until the main thread serves it.
    platform::Sleep(50);
    // The main thread slept without serving any request, so a finished job here would mean the
    // worker had called the device by itself.
    EXPECT_EQ(done.load(), 0);
    ASSERT_TRUE(vun2test::WaitUntil([] { return done.load() == 1; }));
    EXPECT_EQ(result.load(), 0);
    RemoveHandleLoadCount(graph);
    EXPECT_EQ(TestD3D9StepCalls(D3D9Step::UpdateTexture) - updates, 1);
    Level const got = Read(Store(graph)->divisions[0].texture, 0, 0);
    EXPECT_EQ(got.At(0, 0), Gradient(0, 0));
    EXPECT_EQ(got.At(39, 29), Gradient(39, 29));
    EXPECT_EQ(got.At(40, 29), Gradient(39, 29)) << "the column past the picture repeats its last";
}

TEST_F(Transfers, ALoadJobWhoseTextureCannotBeMadeLeavesNoDeviceObject)
{
    Direct3D9TestProfile profile = Memory();
    // A 200 x 16 graph stays within this limit, so the failure comes from the step made to fail
    // and not from the size.
    profile.maxTextureWidth = 256;
    Start(profile);
    static RESOURCE_HANDLE graph;
    static std::atomic<int> result;
    static std::atomic<int> done;
    graph = AddGraphHandle();
    ASSERT_NE(graph, -1);
    result = -2;
    done = 0;
    int const live = TestLiveDirect3DObjects();
    // The texture the worker asks for cannot be made.
    int const creations = TestD3D9StepCalls(D3D9Step::CreateTexture);
    ASYNC_LOAD_JOB* job = NewAsyncJob(0);
    ASSERT_NE(job, nullptr);
    job->callback = [](ASYNC_LOAD_JOB*) {
        GRAPH_CREATE_PARAM param;
        InitGraphCreateParam(&param, 32, 1, 0);
        TestFailD3D9Step(D3D9Step::CreateTexture, 1);
        result = SetupGraphFromImage(&param, graph, 200, 16, 0, 1, 0, 0, 1, 1);
        // A job deletes its failed handle itself, on the main thread.
        EXPECT_EQ(IsGraphHandleValid(graph), 1);
        // The failed setup leaves the handle valid, as checked just above, so the job has to give
        // it up. This happens before done is set, so the main thread finds it gone.
        DeleteHandleMarshalled(graph, 1);
        done = 1;
    };
    ASSERT_EQ(QueueAsyncJob(job), 0);
    ASSERT_TRUE(vun2test::WaitUntil([] { return done.load() == 1; }));
    EXPECT_EQ(result.load(), -1);
    // Exactly one creation was tried: the failure ends the setup without a second attempt.
    EXPECT_EQ(TestD3D9StepCalls(D3D9Step::CreateTexture) - creations, 1);
    EXPECT_EQ(TestLiveDirect3DObjects(), live);
    EXPECT_EQ(IsGraphHandleValid(graph), 0);
}
