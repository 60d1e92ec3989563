// The graph filters' and blend filters' dispatcher: the call's parameters
// decoded and checked, the rectangles clipped, and the body of the filter's
// kind run in its passes inside the filter frame.
#include <cstdarg>

#include "OvGraphicsDevice.h"
#include "OvGraphicsFilterBlur.h"
#include "OvGraphicsFilterFrame.h"
#include "OvGraphicsFilterFramePrivate.h"
#include "OvGraphicsLoad.h"
#include "OvGraphicsSettings.h"
#include "OvGraphicsState.h"
#include "OvGraphicsTarget.h"

namespace ovkit {

using namespace platform;

// ---------------------------------------------------------------- the dispatcher

namespace {

// When the multisampled draw target is one of the graphs a filter reads, what
// was drawn there goes into its texture first.
void ResolveIfDrawTarget(RESOURCE_HANDLE graph)
{
    if (graph == GraphicsBase.drawTarget && IsGraphRenderTarget(graph) != 0) {
        FlushVertexBatch();  // what is still batched belongs to the picture
        // The order matters: the batched vertices must be drawn before the scene closes, and the
        // copy comes last so that it contains them. GraphFilterDispatchV begins the scene again
        // before the passes.
        EndSceneIfBegun();
        CopyRenderTargetSurface(GetGraphRecord(graph, 0)->store, GraphicsBase.drawTargetFace);
    }
}

// A colour word of the screen format as red, green, blue / 255 and alpha / 255.
void ColorWordFloats(int word, int alpha, float out[4])
{
    int red = 0;
    int green = 0;
    int blue = 0;
    UnpackColorCode(static_cast<std::uint32_t>(word), &red, &green, &blue);
    out[0] = static_cast<float>(red) / 255.0f;
    out[1] = static_cast<float>(green) / 255.0f;
    out[2] = static_cast<float>(blue) / 255.0f;
    out[3] = static_cast<float>(alpha) / 255.0f;
}

// A 0-255 setting as a percentage, in floats: any int the caller passes
// (multiplying in ints overflowed past 21 million).
float Percent255(int value) { return static_cast<float>(value) * 100.0f / 255.0f; }

// The decoded parameters of one call.
struct FILTER_ARGS {
    // The slots have no fixed meaning; it depends on the filter type. DecodeFilterArgs and
    // RunFilterBody must agree on the layout, so a change to one type's case has to be made in
    // both.
    int i[4];
    float f[10];
    int hasFill;
};

int DecodeFilterArgs(FILTER_CONTEXT const* context, va_list args, FILTER_ARGS* out)
{
    *out = FILTER_ARGS{};
    // Of the blends only the RGBA mix brings extra arguments, its four channel selectors. For the
    // other blends nothing is read from the list.
    if (context->blendFlag != 0) {
        if (context->type == GRAPH_BLEND_RGBA_MIX) {
            for (int& selector : out->i) {
                selector = va_arg(args, int);
            }
        }
        return 0;
    }
    switch (context->type) {
    case GRAPH_FILTER_MONO:
        // Arguments are taken one statement at a time in the order the caller passed them. Inside
        // a single call's argument list the order of evaluation would not be fixed, and values
        // could change places.
        out->f[0] = Percent255(va_arg(args, int));
        out->f[1] = Percent255(va_arg(args, int));
        break;
    case GRAPH_FILTER_GAUSS:
        out->i[0] = va_arg(args, int);
        // Passed in hundredths: 150 becomes 1.5.
        out->f[0] = static_cast<float>(va_arg(args, int)) / 100.0f;
        break;
    case GRAPH_FILTER_DOWN_SCALE:
        out->i[0] = va_arg(args, int);
        break;
    case GRAPH_FILTER_BRIGHT_CLIP: {
        out->i[0] = va_arg(args, int);
        out->f[0] = static_cast<float>(va_arg(args, int));
        out->i[1] = va_arg(args, int);
        // The colour word and alpha are in the call only when the fill flag is set. Reading them
        // without it would take arguments that were not passed.
        if (out->i[1] != 0) {
            int const word = va_arg(args, int);
            int const alpha = va_arg(args, int);
            ColorWordFloats(word, alpha, &out->f[1]);
            out->hasFill = 1;
        }
        break;
    }
    case GRAPH_FILTER_HSB:
        out->i[0] = va_arg(args, int);
        out->f[0] = static_cast<float>(va_arg(args, int));
        out->f[1] = Percent255(va_arg(args, int));
        out->f[2] = Percent255(va_arg(args, int));
        break;
    case GRAPH_FILTER_LEVEL:
        out->f[0] = static_cast<float>(va_arg(args, int));
        out->f[1] = static_cast<float>(va_arg(args, int));
        // Gamma arrives in hundredths, so 100 means an unchanged curve; the four bounds around it
        // are plain 0-255 values.
        out->f[2] = static_cast<float>(va_arg(args, int)) / 100.0f;
        out->f[3] = static_cast<float>(va_arg(args, int));
        out->f[4] = static_cast<float>(va_arg(args, int));
        break;
    case GRAPH_FILTER_TWO_COLOR: {
        out->f[0] = static_cast<float>(va_arg(args, int));
        int const word1 = va_arg(args, int);
        int const alpha1 = va_arg(args, int);
        int const word2 = va_arg(args, int);
        int const alpha2 = va_arg(args, int);
        // The first colour fills f[1] to f[4] and the second f[5] to f[8], behind the threshold in
        // f[0].
        ColorWordFloats(word1, alpha1, &out->f[1]);
        ColorWordFloats(word2, alpha2, &out->f[5]);
        break;
    }
    case GRAPH_FILTER_GRADIENT_MAP:
        out->i[0] = va_arg(args, int);
        // The gradient graph's handle comes first, then the reverse flag. The dispatcher also uses
        // i[0] to resolve that graph when it is the draw target.
        out->i[1] = va_arg(args, int);
        break;
    default:
        break;
    }
    return 0;
}

// Parameters a body would refuse after the scene was begun: refused before
// anything is drawn. Channel selectors outside 0-7 name no channel.
bool ParametersUsable(FILTER_CONTEXT const* context, FILTER_ARGS const& a)
{
    if (context->blendFlag != 0) {
        if (context->type != GRAPH_BLEND_RGBA_MIX) {
            return true;
        }
        for (int selector : a.i) {
            if (selector < 0 || selector > 7) {
                return false;
            }
        }
        return true;
    }
    // Bright clip accepts only the comparisons 2 and 5, the same pair that FilterBrightClipCpu and
    // BrightClipShaderName accept.
    return context->type != GRAPH_FILTER_BRIGHT_CLIP || a.i[0] == 2 || a.i[0] == 5;
}

int RunFilterBody(FILTER_CONTEXT* context, FILTER_ARGS const& a)
{
    if (context->blendFlag != 0) {
        return context->type == GRAPH_BLEND_RGBA_MIX ? BlendFilterRgbaMix(context, a.i[0], a.i[1], a.i[2], a.i[3])
                                                     : BlendFilterBasic(context);
    }
    switch (context->type) {
    case GRAPH_FILTER_MONO:
        return FilterMono(context, a.f[0], a.f[1]);
    case GRAPH_FILTER_GAUSS:
        return FilterGauss(context, a.i[0], a.f[0]);
    case GRAPH_FILTER_DOWN_SCALE:
        return FilterDownScale(context, a.i[0]);
    case GRAPH_FILTER_BRIGHT_CLIP:
        // The body tells a missing colour from a black one by the null pointer, so hasFill decides
        // here and not the colour values.
        return FilterBrightClip(a.hasFill != 0 ? &a.f[1] : nullptr, context, a.i[0], a.f[0], a.i[1]);
    case GRAPH_FILTER_HSB:
        return FilterHsb(a.i[0], context, a.f[0], a.f[1], a.f[2]);
    case GRAPH_FILTER_INVERT:
        return FilterInvert(context);
    case GRAPH_FILTER_LEVEL:
        return FilterLevel(context, a.f[0], a.f[1], a.f[2], a.f[3], a.f[4]);
    case GRAPH_FILTER_TWO_COLOR:
        // The second colour goes first, the same order as in FilterTwoColorCpu. Swapping the two
        // pointers would compile and exchange the colours on screen.
        return FilterTwoColor(&a.f[5], &a.f[1], context, a.f[0]);
    case GRAPH_FILTER_GRADIENT_MAP:
        return FilterGradientMap(a.i[1], context, a.i[0]);
    case GRAPH_FILTER_PREMUL_ALPHA:
        return FilterToPremultipliedAlpha(context);
    case GRAPH_FILTER_INTERP_ALPHA:
        return FilterToInterpolatedAlpha(context);
    default:
        return -1;
    }
}

int PassCount(FILTER_CONTEXT const* context, FILTER_ARGS const& a)
{
    // Blends, and any filter without the programmable path, run in one pass. Otherwise gauss takes
    // two, and HSB takes two unless its kind is 1, matching HsbShaderName.
    if (context->blendFlag != 0 || FilterPathProgrammable() == 0) {
        return 1;
    }
    if (context->type == GRAPH_FILTER_GAUSS) {
        return 2;
    }
    if (context->type == GRAPH_FILTER_HSB) {
        return a.i[0] == 1 ? 1 : 2;
    }
    return 1;
}

}  // namespace

int GraphFilterDispatchV(int blendFlag, RESOURCE_HANDLE source, RESOURCE_HANDLE blendGraph,
                         RESOURCE_HANDLE destination, int ratio, int type, int x1, int y1, int x2, int y2, int blendX,
                         int blendY, int blendPositionFlag, int destX, int destY, va_list args)
{
    GRAPH_RECORD* src = LiveGraph(source);
    GRAPH_RECORD* dest = LiveGraph(destination);
    // An empty or reversed rectangle from the caller is an error. One that only becomes empty
    // through the clipping below returns 0, since there is simply nothing to draw.
    if (src == nullptr || dest == nullptr || x1 >= x2 || y1 >= y2) {
        return -1;
    }
    if (blendFlag != 0 ? (LiveGraph(blendGraph) == nullptr || type < 0 || type >= GRAPH_BLEND_NUM)
                       : static_cast<unsigned>(type) >= GRAPH_FILTER_NUM) {
        return -1;
    }
    ratio = ratio < 0 ? 0 : ratio > 255 ? 255 : ratio;

    // Cutting the left edge moves the blend and destination positions by the same amount, so each
    // pixel keeps its partner. With x1 = -10 and destX = 5, x1 becomes 0 and destX 15.
    if (x1 < 0) {
        blendX -= x1;
        destX -= x1;
        x1 = 0;
    }
    if (y1 < 0) {
        blendY -= y1;
        destY -= y1;
        y1 = 0;
    }
    // Done after the source cut, which may already have moved destX into the graph. What is still
    // negative is taken off the source's left edge: destX = -20 moves x1 from 0 to 20.
    if (destX < 0) {
        blendX -= destX;
        x1 -= destX;
        destX = 0;
    }
    if (destY < 0) {
        blendY -= destY;
        y1 -= destY;
        destY = 0;
    }
    // The cuts above move only the left and top edges, so they can pass the right and bottom ones.
    if (x2 <= x1 || y2 <= y1) {
        return 0;
    }
    x2 = x2 < src->width ? x2 : src->width;
    y2 = y2 < src->height ? y2 : src->height;
    if (x1 >= src->width || y1 >= src->height || x2 <= 0 || y2 <= 0) {
        return 0;
    }
    if (destX >= dest->width || destY >= dest->height) {
        return 0;
    }
    int w = x2 - x1;
    int h = y2 - y1;
    if (w <= 0 || h <= 0) {
        return 0;
    }

    FILTER_CONTEXT context{};
    context.blendFlag = blendFlag != 0 ? 1 : 0;
    context.type = type;
    context.source = source;
    context.blendGraph = blendGraph;
    context.destination = destination;
    context.ratio = static_cast<float>(ratio) / 255.0f;
    context.blendX = blendX;
    context.blendY = blendY;
    context.blendPositionFlag = blendPositionFlag;
    context.destX = destX;
    context.destY = destY;
    FILTER_ARGS a{};
    // Decoding needs blendFlag and type from the context, so both are set before this call.
    DecodeFilterArgs(&context, args, &a);
    context.downScaleFactor = a.i[0];
    if (!ParametersUsable(&context, a)) {
        return -1;
    }

    if (context.blendFlag == 0 && type == GRAPH_FILTER_DOWN_SCALE) {
        int const f = DownScaleFactor(a.i[0]);
        // The output is smaller by the factor f, so the room in the destination is measured in
        // output pixels and multiplied back. With f = 4, w = 200, destX = 60 and a destination 100
        // wide, 60 + 50 is too far and w becomes 40 * 4 = 160.
        if (destX + w / f > dest->width) {
            w = (dest->width - destX) * f;
        }
        if (destY + h / f > dest->height) {
            h = (dest->height - destY) * f;
        }
    } else {
        if (destX + w > dest->width) {
            w = dest->width - destX;
        }
        if (destY + h > dest->height) {
            h = dest->height - destY;
        }
    }
    // A blend graph read at a position is read only where it has pixels: the
    // rectangle is cut to the part of the blend rectangle inside it.
    if (context.blendFlag != 0 && blendPositionFlag != 0) {
        GRAPH_RECORD const* blend = LiveGraph(blendGraph);
        // A blend position of -8 drops the first 8 columns: source and destination move right by
        // 8, the width shrinks by 8 and reading starts at column 0. Only the context's blend
        // position is updated; the local one is not used after this.
        if (blendX < 0) {
            x1 -= blendX;
            context.destX -= blendX;
            w += blendX;
            context.blendX = 0;
        }
        if (blendY < 0) {
            y1 -= blendY;
            context.destY -= blendY;
            h += blendY;
            context.blendY = 0;
        }
        w = context.blendX + w > blend->width ? blend->width - context.blendX : w;
        h = context.blendY + h > blend->height ? blend->height - context.blendY : h;
        // The local copies must follow the context, because the test for separate and the source
        // rectangle of later passes use them.
        destX = context.destX;
        destY = context.destY;
    }
    // The right and bottom edges are worked out again, since the destination and blend cuts
    // changed only the sizes. The sizes may have dropped to 0 or below, hence the test that
    // follows.
    x2 = x1 + w;
    y2 = y1 + h;
    if (w <= 0 || h <= 0) {
        return 0;
    }
    context.sourceX1 = x1;
    context.sourceY1 = y1;
    context.sourceX2 = x2;
    context.sourceY2 = y2;

    if (D3D9.hardwareMode != 0) {
        ResolveIfDrawTarget(source);
        ResolveIfDrawTarget(destination);
        if (context.blendFlag != 0) {
            ResolveIfDrawTarget(blendGraph);
        }
        // The gradient map reads a third graph, named by its first argument, and that one can be
        // the draw target too.
        if (context.blendFlag == 0 && type == GRAPH_FILTER_GRADIENT_MAP) {
            ResolveIfDrawTarget(a.i[0]);
        }
    }

    int const passCount = PassCount(&context, a);
    // Gauss asks for a separate target at any position. Other kinds need one when source and
    // destination positions differ or when in-place filtering is off.
    int separate = context.blendFlag == 0 && type == GRAPH_FILTER_GAUSS ? 1 : 0;
    if (x1 != destX || y1 != destY || D3D9.inPlaceFilter == 0) {
        separate = 1;
    }

    bool const device = D3D9.hardwareMode != 0 && D3D9.device != nullptr;
    if (device) {
        BeginSceneIfNeeded();
    }
    FILTER_RENDER_SAVE save{};
    // Taken before the first pass and put back after the loop. The loop leaves only through break,
    // so a failed pass gets its targets restored as well.
    SaveRenderTargets(&save);
    RESOURCE_HANDLE current = source;
    RESOURCE_HANDLE target = destination;
    int passesRun = 0;
    int lastResult = -1;
    for (int pass = 0; pass < passCount; ++pass) {
        // Each pass starts from the last result and the caller's destination, because the pass
        // before replaced context.destination with its own target. CreateFilterWorkTexture may
        // then change both graphs through current and target.
        context.source = current;
        context.destination = destination;
        context.pass = pass;
        if (CreateFilterWorkTexture(&context, passCount, separate, &current, &target) != 0 || !GraphTableReady() ||
            LiveGraph(target) == nullptr) {
            break;
        }
        context.source = current;
        context.destination = target;
        // Kept beyond the loop, because the copy step below is told how the last body ended; it
        // stays -1 if none ran.
        lastResult = RunFilterBody(&context, a);
        // A body that could not run (no shader, no image) fails the call: a
        // later pass would read a target nothing was written to.
        if (lastResult != 0) {
            break;
        }
        // Only a finished pass hands its target on as the next source and is counted. Each early
        // exit therefore leaves passesRun short, which makes the call return -1.
        current = target;
        ++passesRun;
        // The next pass reads what this one wrote, at the destination position.
        context.sourceX1 = destX;
        context.sourceY1 = destY;
        context.sourceX2 = destX + w;
        context.sourceY2 = destY + h;
    }
    RestoreRenderTargets(&save);
    // The passes moved the rectangle and swapped the graphs, so the context goes back to the
    // caller's clipped rectangle and graphs before the copy step reads it.
    context.sourceX1 = x1;
    context.sourceY1 = y1;
    context.sourceX2 = x2;
    context.sourceY2 = y2;
    context.source = source;
    context.destination = destination;
    CopyFilterSourceToWork(&context, target, separate, lastResult);
    // Setting the viewport and copying end the scene; the caller goes on
    // drawing in the scene the filter began.
    if (device) {
        BeginSceneIfNeeded();
    }
    return passesRun == passCount ? 0 : -1;
}

int GraphFilterDispatch(int blendFlag, RESOURCE_HANDLE source, RESOURCE_HANDLE blendGraph, RESOURCE_HANDLE destination,
                        int ratio, int type, int x1, int y1, int x2, int y2, int blendX, int blendY,
                        int blendPositionFlag, int destX, int destY, ...)
{
    va_list args;
    // destY is the last named parameter, as va_start requires. The called function consumes the
    // list, so nothing may be read from args afterwards except by starting it again.
    va_start(args, destY);
    int const result = GraphFilterDispatchV(blendFlag, source, blendGraph, destination, ratio, type, x1, y1, x2, y2,
                                            blendX, blendY, blendPositionFlag, destX, destY, args);
    va_end(args);
    return result;
}

int GraphFilterFront(RESOURCE_HANDLE graph, int type, ...)
{
    // The sizes start at 0, so if the query leaves them untouched the rectangle is empty and the
    // dispatcher returns -1.
    int width = 0;
    int height = 0;
    QueryGraphSize(graph, &width, &height);
    va_list args;
    va_start(args, type);
    int const result =
        GraphFilterDispatchV(0, graph, -1, graph, 0, type, 0, 0, width, height, 0, 0, 0, 0, 0, args);
    va_end(args);
    return result;
}

}  // namespace ovkit
