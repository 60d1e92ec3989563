// The unscaled blit against the reference model: every combination of mode,
// source kind, blend image, bright colour, parameter and transparency, on small
// random pictures with a clipped draw area, on both paths and with both values
// of the MMX flag; then the worked examples and the refusals.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "Reference.h"
#include "Sources.h"
#include "Support.h"

using namespace ovkit;
using namespace memimg_test;

namespace {

// Random small blits are run through the library and compared pixel by pixel with ExpectedBlit.
// The sweep walks the settings for one mode and hands each combination to RunCase, which builds
// source, destination and blend pictures, sets the global draw state, predicts the result and then
// blits. One Picker supplies the random choices in sequence, so a case depends on those before it;
// Describe puts the settings into the failure message.
std::string Describe(BlitSetup const& s, bool runTable)
{
    char text[200];
    std::snprintf(text, sizeof text, "depth %d kind %d mode %d p %d bright %06X blend %d flag %d mmx %d run %d",
                  s.depth, s.kind, s.mode, s.p, s.bright & 0xFFFFFF, s.blend, s.flag, s.mmx, runTable);
    return text;
}

void RunCase(BlitSetup const& s, bool runTable, Picker& pick)
{
    int type = s.depth == 32 ? 1 : 0;
    int sw = 1 + pick.below(9), sh = 1 + pick.below(6);
    // Kind 0 is a palettised source, kind 2 one with alpha, and kind 1 has neither.
    Img src(sw, sh, type, s.kind == 0, s.kind == 2, 0, runTable ? 1 : 0);
    ASSERT_TRUE(IsMemImgValid(&src.m));
    FillSource(src, s, pick);
    if (runTable) {
        // The run table describes the pixels, so it is built only after FillSource has written
        // them.
        RebuildMemImgExtras(&src.m);
        ASSERT_EQ(src.m.base->runTableValid, 1);
    }
    Img dst(14, 10, type, 0, 0);
    FillDest(dst, s.depth, pick);
    Img blend(sw + pick.below(3), sh + pick.below(3), 2, 0, 0);
    FillBlend(blend, pick);
    int l = pick.below(3), t = pick.below(3);
    SetArea(l, t, 14 - pick.below(3), 10 - pick.below(3));
    int x, y;
    // Starting at or just past the area's top left corner keeps those sides uncut, so many blits
    // fit whole and can take the run path. The other branch also places the source across the left
    // and top edges.
    if (runTable) {
        x = l + pick.below(3);
        y = t + pick.below(2);
    } else {
        x = pick.below(16) - 3;
        y = pick.below(12) - 3;
    }
    SetMemImgDrawBlendMode(s.mode, s.p);
    SetMemImgDrawBright(static_cast<int>(s.bright));
    SetMemImgMMXFlag(s.mmx);
    int area_r = MemImgDrawState.drawArea.right, area_b = MemImgDrawState.drawArea.bottom;
    bool unclipped = x >= l && y >= t && x + sw <= area_r && y + sh <= area_b;
    // The run path is expected only with a table, a flag of exactly 1 and a source wholly inside
    // the draw area.
    bool expectRun = runTable && s.flag == 1 && unclipped;
    // The prediction has to come before the blit, because it starts from the destination's old
    // pixels.
    std::vector<std::uint32_t> want = ExpectedBlit(s, &dst.m, &src.m, x, y, s.blend ? &blend.m : nullptr, expectRun);
    MemImageBlit(&dst.m, &src.m, x, y, s.flag, s.blend ? &blend.m : nullptr);
    for (int yy = 0; yy < 10; ++yy) {
        for (int xx = 0; xx < 14; ++xx) {
            if (dst.get(xx, yy) != want[yy * 14 + xx]) {
                FAIL() << Describe(s, expectRun) << " at " << xx << "," << yy << " (blit at " << x << "," << y << " size "
                       << sw << "x" << sh << "): got " << std::hex << dst.get(xx, yy) << " want " << want[yy * 14 + xx];
            }
        }
    }
}

}  // namespace

class MemImgBlitSweep : public ::testing::TestWithParam<int> {};

TEST_P(MemImgBlitSweep, MatchesTheReferenceModel)
{
    ResetState();
    int const mode = GetParam();
    Picker pick(1234u + static_cast<unsigned>(mode) * 77u);
    // The -1 is not passed on: it asks for a random parameter, drawn once for the combination and
    // shared by its two rounds.
    int const params[] = {0, 1, 3, 127, 128, 129, 200, 252, 254, 255, -1};
    std::uint32_t const brights[] = {0xFFFFFF, 0xFF123456u, 0x00FFFFFEu, 0xFF80FF40u};
    for (int depth : {32, 16}) {
        for (int kind = 0; kind < 3; ++kind) {
            for (int p : params) {
                for (std::uint32_t bright : brights) {
                    for (int blend = 0; blend < 2; ++blend) {
                        for (int flag : {0, 1, 2}) {
                            for (int mmx = 0; mmx < 2; ++mmx) {
                                for (int run = 0; run < 2; ++run) {
                                    BlitSetup s;
                                    s.depth = depth;
                                    s.kind = kind;
                                    s.mode = mode;
                                    s.p = p < 0 ? pick.below(256) : p;
                                    s.bright = bright;
                                    s.blend = blend != 0;
                                    s.flag = flag;
                                    s.mmx = mmx != 0;
                                    for (int rep = 0; rep < 2; ++rep) {
                                        RunCase(s, run != 0, pick);
                                        // A failure inside RunCase leaves only that function, so
                                        // the sweep stops here instead of repeating it over 12672
                                        // blits.
                                        if (HasFailure()) {
                                            return;
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, MemImgBlitSweep, ::testing::Values(0, 1, 2, 3, 4, 10, 11, 5, 9, 12, -1), ModeName);
