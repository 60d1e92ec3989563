/*
 * Supplies the drawing tests with a small render target, vertex and texture builders, and a way to
 * read, compare and save what was drawn. A test builds a quad, draws it through device_ into
 * target_, and ReadFrame copies the target to system memory as a Frame whose pixels are compared
 * with expected colours. When frames differ, WriteFramePair saves both as PNG files. Textures and
 * surfaces made by a test are its own to release before the fixture's TearDown.
 */
#include "DrawSupport.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace d3dtest {

D3DCOLOR ColorFromFloats(float const* rgba)
{
    // Clamping comes before scaling, so 1.2 gives 255 instead of spilling into the next channel.
    // Halves round away from zero: 0.5 is 127.5 and becomes 128.
    auto byte = [](float x) { return static_cast<unsigned>(std::lround(std::clamp(x, 0.0f, 1.0f) * 255.0f)); };
    return D3DCOLOR_ARGB(byte(rgba[3]), byte(rgba[0]), byte(rgba[1]), byte(rgba[2]));
}

bool NearColor(D3DCOLOR a, D3DCOLOR b, int tolerance)
{
    for (int shift = 0; shift < 32; shift += 8) {
        // The bytes become signed before the subtraction, since an unsigned difference such as
        // 0x7F - 0x80 would wrap to a huge value. Alpha is compared like the colours.
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance) {
            return false;
        }
    }
    return true;
}

void DrawTest::SetUp()
{
    // The base makes window_, which MakeDevice needs.
    D3DTest::SetUp();
    device_ = MakeDevice(32, 32);
    ASSERT_NE(device_, nullptr);
    ASSERT_EQ(device_->CreateRenderTarget(kSize, kSize, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE_, &target_, nullptr),
              D3D_OK);
    ASSERT_EQ(device_->SetRenderTarget(0, target_), D3D_OK);
    device_->SetRenderState(D3DRS_LIGHTING, FALSE_);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->SetFVF(kFvfSpecTex3);
}

void DrawTest::TearDown()
{
    // The surface goes before its device, and both before the base's TearDown, which counts live
    // objects. Drop accepts null, so a SetUp that stopped half-way is handled too.
    Drop(target_);
    Drop(device_);
    D3DTest::TearDown();
}

Frame ReadFrame(IDirect3DDevice9* device, IDirect3DSurface9* target)
{
    Frame frame;
    D3DSURFACE_DESC desc{};
    target->GetDesc(&desc);
    IDirect3DSurface9* copy = nullptr;
    // GetRenderTargetData needs a system-memory surface of the same size and format as the target.
    // Without one the caller gets an empty 0 x 0 frame and a recorded failure.
    if (device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy, nullptr) != D3D_OK) {
        ADD_FAILURE() << "no system-memory surface";
        return frame;
    }
    EXPECT_EQ(device->GetRenderTargetData(target, copy), D3D_OK);
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    frame.width = static_cast<int>(desc.Width);
    frame.height = static_cast<int>(desc.Height);
    for (UINT y = 0; y < desc.Height; ++y) {
        // Rows are stepped by Pitch, which may be larger than the width times the pixel size.
        auto const* row = static_cast<std::uint8_t const*>(locked.pBits) + static_cast<std::ptrdiff_t>(y) * locked.Pitch;
        for (UINT x = 0; x < desc.Width; ++x) {
            if (desc.Format == D3DFMT_R5G6B5) {
                std::uint16_t v;
                std::memcpy(&v, row + x * 2, 2);
                frame.pixels.push_back(v);
                continue;
            }
            std::uint32_t v;
            std::memcpy(&v, row + x * 4, 4);
            // The top byte of X8R8G8B8 carries no defined value; setting it to 0xFF lets such a
            // pixel compare equal to an opaque colour.
            frame.pixels.push_back(desc.Format == D3DFMT_X8R8G8B8 ? (v | 0xFF000000u) : v);
        }
    }
    copy->UnlockRect();
    copy->Release();
    return frame;
}

Frame ReadFrame(IDirect3DDevice9* device)
{
    IDirect3DSurface9* target = nullptr;
    device->GetRenderTarget(0, &target);
    Frame frame = ReadFrame(device, target);
    // GetRenderTarget added a reference, which would otherwise count as a live object in TearDown.
    target->Release();
    return frame;
}

namespace {

void WritePng(std::string const& path, Frame const& frame)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so the writer and the file are released on this
    // path as well as at the end.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(frame.width), static_cast<png_uint_32>(frame.height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<std::size_t>(frame.width) * 4);
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            std::uint32_t p = frame.At(x, y);
            // PNG wants the bytes as R, G, B, A: 0xFF102030 is written as 10 20 30 FF.
            row[x * 4 + 0] = static_cast<png_byte>(p >> 16);
            row[x * 4 + 1] = static_cast<png_byte>(p >> 8);
            row[x * 4 + 2] = static_cast<png_byte>(p);
            row[x * 4 + 3] = static_cast<png_byte>(p >> 24);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

}  // namespace

std::string WriteFramePair(std::string const& what, Frame const& got, Frame const& wanted)
{
    // There is a current test only while one runs, so this must be called from within a test.
    auto const* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name() + "." + what;
    // A slash, as in parameterised test names, would point into another folder; a step called "new
    // target" becomes "new_target".
    for (char& c : name) {
        if (c == '/' || c == ' ') {
            c = '_';
        }
    }
    std::filesystem::path folder = std::filesystem::current_path() / "d3d9-frames";
    std::filesystem::create_directories(folder);
    WritePng((folder / (name + ".got.png")).string(), got);
    WritePng((folder / (name + ".wanted.png")).string(), wanted);
    return folder.string();
}

IDirect3DTexture9* MakeTexture(IDirect3DDevice9* device, int width, int height, std::vector<D3DCOLOR> const& texels)
{
    IDirect3DTexture9* texture = nullptr;
    if (device->CreateTexture(static_cast<UINT>(width), static_cast<UINT>(height), 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                              &texture, nullptr) != D3D_OK) {
        ADD_FAILURE() << "no texture";
        return nullptr;
    }
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (int y = 0; y < height; ++y) {
        // Copied row by row because the texture's pitch need not equal width * 4. texels must hold
        // at least width * height entries.
        std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + static_cast<std::ptrdiff_t>(y) * locked.Pitch,
                    texels.data() + static_cast<std::size_t>(y) * width, static_cast<std::size_t>(width) * 4);
    }
    texture->UnlockRect(0);
    return texture;
}

std::vector<SpecTex3Vertex> Quad(float x0, float y0, float x1, float y1, D3DCOLOR diffuse, D3DCOLOR specular, float u0,
                                 float v0, float u1, float v1)
{
    // Positions sit half a pixel before the covered pixels' centres.
    x0 -= 0.5f;
    y0 -= 0.5f;
    x1 -= 0.5f;
    y1 -= 0.5f;
    // Upper left, upper right, lower left, lower right: the order in which a strip forms two
    // triangles. For Quad(0, 0, 8, 8) the edges lie at -0.5 and 7.5, so the pixel centres 0 to 7
    // fall inside, and pixel x reads u = (x + 0.5) / 8.
    return {
        {x0, y0, 0, 1, diffuse, specular, u0, v0, u0, v0, u0, v0},
        {x1, y0, 0, 1, diffuse, specular, u1, v0, u1, v0, u1, v0},
        {x0, y1, 0, 1, diffuse, specular, u0, v1, u0, v1, u0, v1},
        {x1, y1, 0, 1, diffuse, specular, u1, v1, u1, v1, u1, v1},
    };
}

}  // namespace d3dtest
