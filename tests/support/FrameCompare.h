// A frame compared with its reference picture in the source tree: equal
// within a tolerance per channel, with a few stray pixels allowed (the device
// road rasterises edges a little apart). A frame that differs is written
// beside the reference it missed, both as PNG, into the tests' output folder;
// VUN2_UPDATE_FRAMES=1 writes the frame as the new reference instead.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "PictureWriters.h"
#include "WholeFile.h"

namespace vun2test {

// An RGB picture read with libpng; width 0 when there is none.
inline PngSpec ReadPngRgb(std::string const& path)
{
    PngSpec spec;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return spec;
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
        return spec;
    }
    spec.width = static_cast<int>(image.width);
    spec.height = static_cast<int>(image.height);
    spec.samples.assign(pixels.begin(), pixels.end());
    return spec;
}

struct FrameDifference {
    int pixels = 0;      // pixels off by more than the tolerance
    int worst = 0;       // the largest channel difference
    bool sizes = false;  // the sizes differ
};

inline FrameDifference CompareFrames(PngSpec const& got, PngSpec const& wanted, int tolerance)
{
    FrameDifference difference;
    if (got.width != wanted.width || got.height != wanted.height || got.samples.size() != wanted.samples.size()) {
        difference.sizes = true;
        return difference;
    }
    for (std::size_t i = 0; i < got.samples.size(); i += 3) {
        int off = 0;
        for (std::size_t c = 0; c < 3; ++c) {
            off = std::max(off, std::abs(got.samples[i + c] - wanted.samples[i + c]));
        }
        difference.worst = std::max(difference.worst, off);
        difference.pixels += off > tolerance ? 1 : 0;
    }
    return difference;
}

// Checks the frame against "<folder>/<name>.png"; at most one pixel in a
// thousand may be off by more than the tolerance.
inline void ExpectFrameLike(PngSpec const& got, std::string const& folder, std::string const& name, int tolerance = 8)
{
    std::string const reference = folder + "/" + name + ".png";
    char const* update = std::getenv("VUN2_UPDATE_FRAMES");
    if (update != nullptr && std::string(update) == "1") {
        WriteWholeFile(reference, MakePng(got));
        return;
    }
    PngSpec const wanted = ReadPngRgb(reference);
    ASSERT_GT(wanted.width, 0) << "no reference " << reference << " (VUN2_UPDATE_FRAMES=1 writes it)";
    FrameDifference const difference = CompareFrames(got, wanted, tolerance);
    bool const alike = !difference.sizes && difference.pixels * 1000 <= got.width * got.height;
    if (!alike) {
        std::filesystem::create_directories(VUN2_TEST_OUTPUT);
        std::string const out = std::string(VUN2_TEST_OUTPUT) + "/" + name;
        WriteWholeFile(out + ".got.png", MakePng(got));
        WriteWholeFile(out + ".wanted.png", MakePng(wanted));
        ADD_FAILURE() << name << ": " << difference.pixels << " pixels off (worst " << difference.worst
                      << "), sizes differ: " << difference.sizes << "; see " << out << ".got.png";
    }
}

}  // namespace vun2test
