// Graphs made in the test and the frames they draw: a picture whose pixels
// tell their position, the memory screen as a frame, and frames written to the
// build's output folder for a look.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "DrawSupport.h"
#include "OvBaseImage.h"
#include "OvGraphicsCore.h"
#include "OvGraphicsGraph.h"
#include "OvGraphicsPut.h"
#include "OvHandle.h"

namespace vun2test {

// An opaque picture whose pixel (x, y) tells its position.
inline std::uint32_t PicturePixel(int x, int y)
{
    return 0x400000u | static_cast<std::uint32_t>((x * 5) & 0xFF) << 8 | static_cast<std::uint32_t>((y * 7 + 1) & 0xFF);
}

// A graph holding the picture, made the way the loaders make one; -1 when it fails.
inline ovkit::RESOURCE_HANDLE MakeGraph(int width, int height)
{
    using namespace ovkit;
    GRAPH_CREATE_PARAM param;
    InitGraphCreateParam(&param, 32, 0, 0);
    RESOURCE_HANDLE const handle = AddGraphHandle();
    if (SetupGraphFromImage(&param, handle, width, height, 0, 0, 0, 0, -1, 0) != 0) {
        return -1;
    }
    BASE_IMAGE image{};
    CreateXrgb8BaseImage(width, height, &image);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(image.pixels) + y * image.pitch);
        for (int x = 0; x < width; ++x) {
            row[x] = PicturePixel(x, y);
        }
    }
    platform::RECT const whole{0, 0, width, height};
    int const result = TransferImageToGraph(&image, handle, &whole, 0, 0, nullptr, 0, 0, 0, 0);
    ReleaseBaseImage(&image);
    return result == 0 ? handle : -1;
}

// The 32-bit memory screen as a frame (0xAARRGGBB, opaque).
inline d3dtest::Frame MemoryScreen()
{
    ovkit::MEMIMG const& screen = ovkit::SoftwarePath.screen;
    d3dtest::Frame frame;
    frame.width = screen.width;
    frame.height = screen.height;
    for (int y = 0; y < screen.height; ++y) {
        auto const* row = reinterpret_cast<std::uint32_t const*>(screen.pixels + y * screen.base->pitch);
        for (int x = 0; x < screen.width; ++x) {
            frame.pixels.push_back(0xFF000000u | (row[x] & 0xFFFFFFu));
        }
    }
    return frame;
}

// Writes got and wanted as PNG in the build's output folder (tests work in a
// scratch folder that goes with them). Returns where they went.
inline std::string WriteFrames(std::string const& what, d3dtest::Frame const& got, d3dtest::Frame const& wanted)
{
    std::filesystem::path const working = std::filesystem::current_path();
    std::filesystem::create_directories(VUN2_TEST_OUTPUT);
    std::filesystem::current_path(VUN2_TEST_OUTPUT);
    std::string const folder = d3dtest::WriteFramePair(what, got, wanted);
    std::filesystem::current_path(working);
    return folder;
}

// Pixels of got that differ from wanted; the two frames are written for a
// look when any does, or when VUN2_WRITE_FRAMES is set.
inline int CountWrongPixels(std::string const& what, d3dtest::Frame const& got, d3dtest::Frame const& wanted)
{
    int wrong = 0;
    for (std::size_t i = 0; i < got.pixels.size() && i < wanted.pixels.size(); ++i) {
        wrong += got.pixels[i] != wanted.pixels[i] ? 1 : 0;
    }
    wrong += got.pixels.size() != wanted.pixels.size() ? 1 : 0;
    if (wrong != 0 || std::getenv("VUN2_WRITE_FRAMES") != nullptr) {
        std::printf("frames in %s\n", WriteFrames(what, got, wanted).c_str());
    }
    return wrong;
}

}  // namespace vun2test
