// The frame of the graph and blend filters: the dispatcher, the render state
// saved around the passes, the pass targets, the filter quad, the CPU road's
// images, the filter shader slots and the filter bodies the dispatcher runs.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "Direct3D9/Direct3D9.h"
#include "OvGraphicsFilter.h"
#include "OvHandle.h"

namespace ovkit {

enum GRAPH_BLEND_TYPE {
    GRAPH_BLEND_NORMAL = 0,
    GRAPH_BLEND_RGBA_MIX = 1,
    GRAPH_BLEND_MULTIPLE = 2,
    GRAPH_BLEND_DIFFERENCE = 3,
    GRAPH_BLEND_ADD = 4,
    GRAPH_BLEND_SCREEN = 5,
    GRAPH_BLEND_OVERLAY = 6,
    GRAPH_BLEND_DODGE = 7,
    GRAPH_BLEND_BURN = 8,
    GRAPH_BLEND_DARKEN = 9,
    GRAPH_BLEND_LIGHTEN = 10,
    GRAPH_BLEND_SOFT_LIGHT = 11,
    GRAPH_BLEND_HARD_LIGHT = 12,
    GRAPH_BLEND_EXCLUSION = 13,
    GRAPH_BLEND_NORMAL_ALPHACH = 14,
    GRAPH_BLEND_ADD_ALPHACH = 15,
    GRAPH_BLEND_MULTIPLE_A_ONLY = 16,
    GRAPH_BLEND_NUM = 17,
};

// The graph filters' shader files, in slot order.
inline constexpr int FILTER_SHADER_NAME_COUNT = 21;
extern char const* const FILTER_SHADER_NAMES[FILTER_SHADER_NAME_COUNT];

// Pixel-shader handles once made, -1 before; deleting a handle sets its slot
// back to -1 so that the next use makes it again (after a device restore).
struct FILTER_SHADER_SLOTS {
    std::int32_t graph[FILTER_SHADER_NAME_COUNT];
    std::int32_t blend[GRAPH_BLEND_NUM];
    std::int32_t rgbaMixBase;
    std::int32_t rgbaMixNamed[16];
    std::int32_t rgbaMixTable[256];
};
extern FILTER_SHADER_SLOTS FilterShaderSlots;
void ResetFilterShaderSlots();

// What SaveRenderTargets keeps for RestoreRenderTargets.
struct FILTER_RENDER_SAVE {
    platform::IDirect3DSurface9* targets[16];
    platform::IDirect3DSurface9* depth;  // a counted reference
    int blendMode, blendParam;
    int alphaTestMode, alphaTestRef;
    int zBuffer3D;
    int drawMode;
    int fogEnable;
    int lighting;
    int deviceLighting;
};

// 1 when filters run as pixel shaders (a device with model 2.0 and the fixed shaders).
int FilterPathProgrammable();

// 0 when the filter ran or the clipped rectangle was empty; -1 refused or a pass could not run.
int GraphFilterDispatch(int blendFlag, RESOURCE_HANDLE source, RESOURCE_HANDLE blendGraph, RESOURCE_HANDLE destination,
                        int ratio, int type, int x1, int y1, int x2, int y2, int blendX, int blendY,
                        int blendPositionFlag, int destX, int destY, ...);
int GraphFilterDispatchV(int blendFlag, RESOURCE_HANDLE source, RESOURCE_HANDLE blendGraph,
                         RESOURCE_HANDLE destination, int ratio, int type, int x1, int y1, int x2, int y2, int blendX,
                         int blendY, int blendPositionFlag, int destX, int destY, va_list args);

int AcquireFilterSource(RESOURCE_HANDLE graph, BASE_IMAGE* image, platform::RECT const* rect);
int AcquireFilterTarget(FILTER_CONTEXT* context, int newDestination, int width, int height);
int ReleaseFilterImages(FILTER_CONTEXT* context);
int CreateFilterWorkTexture(FILTER_CONTEXT* context, int passCount, int separate, RESOURCE_HANDLE* source,
                            RESOURCE_HANDLE* target);
int SaveRenderTargets(FILTER_RENDER_SAVE* save);
int RestoreRenderTargets(FILTER_RENDER_SAVE* save);
int DrawFilterPass(FILTER_CONTEXT* context, int scale);
int CopyFilterSourceToWork(FILTER_CONTEXT* context, RESOURCE_HANDLE lastTarget, int separate, int lastResult);

// The shader protocol: the slot's shader (made on first use; -1 with the log
// line when it cannot be made) and one pass drawn with it, its constants from
// register 0 cleared afterwards. secondTexture: a graph for stage 1, -1 to
// unbind it, 0 to leave it.
int MakeFilterShader(char const* name, std::int32_t* slot);
int RunFilterShaderPass(FILTER_CONTEXT* context, int shader, float const (*constants)[4], int registerCount,
                        int nearest, RESOURCE_HANDLE secondTexture, int scale);

// The filter bodies: each takes its path by FilterPathProgrammable.
int FilterMono(FILTER_CONTEXT* context, float cb, float cr);
int FilterGauss(FILTER_CONTEXT* context, int pixelWidth, float strength);
int FilterDownScale(FILTER_CONTEXT* context, int factor);
int FilterBrightClip(float const* fillColor, FILTER_CONTEXT* context, int compareKind, float border, int fillFlag);
int FilterHsb(int hueKind, FILTER_CONTEXT* context, float hue, float saturation, float brightness);
int FilterInvert(FILTER_CONTEXT* context);
int FilterLevel(FILTER_CONTEXT* context, float minimum, float maximum, float gamma, float outMinimum, float outMaximum);
int FilterTwoColor(float const* color2, float const* color1, FILTER_CONTEXT* context, float threshold);
int FilterGradientMap(int reverseFlag, FILTER_CONTEXT* context, RESOURCE_HANDLE gradient);
int FilterToPremultipliedAlpha(FILTER_CONTEXT* context);
int FilterToInterpolatedAlpha(FILTER_CONTEXT* context);

// Blend filters.
int BlendFilterBasic(FILTER_CONTEXT* context);
int BlendFilterRgbaMix(FILTER_CONTEXT* context, int red, int green, int blue, int alpha);
// The CPU roads on the context's held images (source, blend, destination).
int BlendFilterBasicCpu(FILTER_CONTEXT* context);
int BlendFilterRgbaMixCpu(FILTER_CONTEXT* context, int red, int green, int blue, int alpha);

// Graphics start-up: one invert of an 8 x 8 graph in place decides whether
// filters may write the texture they read (D3D9.inPlaceFilter).
int ProbeInPlaceFilter();

}  // namespace ovkit
