// The blurred backdrop of the screens over the main screen: once its fade is
// over it is drawn from a kept copy, which must give the pixels of composing
// it afresh in every frame.
#include <gtest/gtest.h>

#include <vector>

#include "DrawFixture.h"
#include "FrameCompare.h"
#include "MainScreenOpen.h"
#include "SceenBase.h"

using namespace vun2test;

namespace {

struct KeptBackdrop {
    explicit KeptBackdrop(bool keep) { SceenBase::keepBlurredBackdrop = keep; }
    ~KeptBackdrop() { SceenBase::keepBlurredBackdrop = true; }
};

// The frames of the memo screen over the main screen from the end of its
// 30-frame fade on.
std::vector<PngSpec> MemoFrames(bool software, bool keep)
{
    KeptBackdrop const setting(keep);
    GameBenchOptions options;
    options.software = software;
    GameBench bench(options);
    std::vector<PngSpec> frames;
    if (OpenMainScreen(bench) == nullptr) {
        return frames;
    }
    bench.Screens().drawing = true;
    bench.Run(3);
    bench.App().sceens[SceenIdMemo].openRequest = 1;
    bench.Run(26);
    for (int i = 0; i < 12 && bench.Running(); ++i) {
        bench.Run(1);
        frames.push_back(bench.BackScreen());
    }
    return frames;
}

class Backdrop : public ::testing::TestWithParam<bool> {};

TEST_P(Backdrop, TheKeptCopyDrawsWhatComposingAfreshDraws)
{
    std::vector<PngSpec> const kept = MemoFrames(GetParam(), true);
    std::vector<PngSpec> const composed = MemoFrames(GetParam(), false);
    ASSERT_EQ(kept.size(), 12u);
    ASSERT_EQ(composed.size(), kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        FrameDifference const difference = CompareFrames(kept[i], composed[i], 0);
        EXPECT_FALSE(difference.sizes);
        EXPECT_EQ(difference.pixels, 0) << "frame " << i << ", worst " << difference.worst;
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, Backdrop, ::testing::Bool(), drawtest::RoadName);

}  // namespace
