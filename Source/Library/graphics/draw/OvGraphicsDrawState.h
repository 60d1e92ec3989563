// The draw-state application's tables: the blend states of each blend mode and
// the texture-stage templates of the fixed stages, and the applied stage
// description the set-up compares against.
#pragma once

#include <cstdint>

#include "OvGraphicsDraw.h"

namespace ovkit {

// One row per blend mode 0-22; -1 leaves the device value as it is.
struct BLEND_STATE_ROW {
    int destBlend;
    int srcBlend;
    int stageKind;  // 0-6: the texture-stage set-up and the pixel-shader type
    int blendOp;
    int alphaBlendEnable;
};
inline constexpr int BLEND_STATE_ROW_COUNT = 23;
extern BLEND_STATE_ROW const BLEND_STATE_TABLE[BLEND_STATE_ROW_COUNT];

// Stage kinds.
inline constexpr int STAGE_KIND_COUNT = 7;

// One stage of a template: words of -1 are not written.
struct STAGE_TEMPLATE_STAGE {
    int texCoordIndex;
    int resultArg;
    std::int16_t alphaArg1;
    std::int16_t alphaArg2;
    std::int16_t alphaOp;
    std::int16_t colorArg1;
    std::int16_t colorArg2;
    std::int16_t colorOp;
};

struct STAGE_TEMPLATE {
    int stageCount;
    STAGE_TEMPLATE_STAGE stages[CACHED_STAGE_COUNT];
};

inline constexpr int STAGE_TEMPLATE_COUNT = 336;

// kind 0-6; graphSelector 0 without a blend graph, else 1 + the blend-graph
// kind; textureAlpha 0 ignored, 1 alpha blending, 2 alpha test.
constexpr int StageTemplateIndex(int kind, int graphSelector, int colorKey, int alphaKey, int textureAlpha)
{
    return 3 * (16 * kind + 4 * graphSelector + 2 * colorKey + alphaKey) + textureAlpha;
}
STAGE_TEMPLATE const& GetStageTemplate(int index);

// The border kind's alpha shift: the texture-factor alpha added to (or
// subtracted from) the blend texture's alpha, and the scale after it.
struct BORDER_SHIFT {
    int scale;  // 1, 2 or 4
    int shift;  // 0-255
    int add;    // 1 add, 0 subtract
};
BORDER_SHIFT ComputeBorderShift(int border, int range);

// What the last stage set-up wrote (the stages themselves are the cache's).
struct APPLIED_STAGE_STATE {
    STAGE_RENDER_STATES states;
    float factorColor[4];
};
extern APPLIED_STAGE_STATE AppliedStageState;

// The 8 x 8 white picture bound for the times-four kinds of untextured draws
// on the fixed stages: made on first use, -1 until then and after its handle dies.
extern std::int32_t WhiteTextureGraph;

}  // namespace ovkit
