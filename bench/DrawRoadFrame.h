// The draw road benchmark's frame, shared with the game's benchmarks that
// measure beside it: a full-screen background, 1,000 sprites of 64 x 64 from
// 16 pictures in three blends, 40 boxes at half alpha and a full-screen capture.
#pragma once

#include <string>

#include "BenchScene.h"
#include "Ovkit.h"

namespace vun2bench::drawroad {

constexpr int kWidth = 800, kHeight = 600, kSide = 64, kPictures = 16, kSprites = 1000, kBoxes = 40;

// Blend mode and parameter of sprite i: a third in each; the engine's mode 0
// on a picture with alpha blends by it as SDL's BLEND does.
struct Blend {
    int mode, param;
};
constexpr Blend kBlends[3] = {{0, 0}, {1, 128}, {2, 255}};
inline int BlendOf(int sprite) { return sprite * 3 / kSprites; }
// Runs of eight sprites share a picture, as sprites of one kind tend to.
inline int PictureOf(int sprite) { return (sprite / 8) % kPictures; }

inline vun2test::BenchLayout const& Places()
{
    static vun2test::BenchLayout const layout = vun2test::MakeBenchLayout(11, kWidth, kHeight, kSide, kSprites, kBoxes);
    return layout;
}

// The frame's draws, the same on both roads: 0 when every draw was taken.
inline int DrawRoadFrame(ovkit::RESOURCE_HANDLE background, ovkit::RESOURCE_HANDLE const* sprites,
                         ovkit::RESOURCE_HANDLE capture)
{
    vun2test::BenchLayout const& at = Places();
    int failed = 0;
    ovkit::SetBlendModeParam(0, 0);
    failed |= ovkit::PutGraph(0, 0, background, 0);
    int blend = -1;
    for (int i = 0; i < kSprites; ++i) {
        if (BlendOf(i) != blend) {
            blend = BlendOf(i);
            ovkit::SetBlendModeParam(kBlends[blend].mode, kBlends[blend].param);
        }
        failed |= ovkit::PutGraph(at.sprites[static_cast<std::size_t>(i)].x, at.sprites[static_cast<std::size_t>(i)].y,
                           sprites[PictureOf(i)], 1);
    }
    ovkit::SetBlendModeParam(1, 128);
    for (int i = 0; i < kBoxes; ++i) {
        SDL_Rect const& b = at.boxes[static_cast<std::size_t>(i)];
        std::uint32_t const c = at.boxColours[static_cast<std::size_t>(i)];
        failed |= ovkit::PutBox(b.x, b.y, b.x + b.w, b.y + b.h,
                         ovkit::PackColorCode(static_cast<int>(c >> 16), static_cast<int>((c >> 8) & 255), static_cast<int>(c & 255)),
                         1);
    }
    failed |= ovkit::CaptureScreenToGraph(0, 0, kWidth, kHeight, capture);
    return failed;
}

// The frame's pictures written into the working folder and loaded, with the
// capture's graph, for an engine already started.
struct DrawRoadPictures {
    ovkit::RESOURCE_HANDLE background = -1, capture = -1;
    ovkit::RESOURCE_HANDLE sprites[kPictures] = {};

    void Load()
    {
        vun2test::WriteBenchPictureFiles(kWidth, kHeight, kSide, kPictures);
        background = ovkit::LoadGraphFile("BG.PNG", 0);
        for (int i = 0; i < kPictures; ++i) {
            sprites[i] = ovkit::LoadGraphFile(("SP" + std::to_string(i) + ".PNG").c_str(), 0);
        }
        capture = ovkit::CreateScreenGraph(kWidth, kHeight, 0);
    }
    int Draw() const { return DrawRoadFrame(background, sprites, capture); }
};

}  // namespace vun2bench::drawroad
