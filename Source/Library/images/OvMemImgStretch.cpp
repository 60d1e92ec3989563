// The stretched blit: a whole image drawn into a rectangle, scaled on each axis
// by nearest sample and mirrored on an axis given in reverse order.
#include <algorithm>
#include <vector>

#include "OvMemImg.h"
#include "OvMemImgKernel.h"
#include "OvSystemBase.h"

namespace ovkit {

namespace {

// The walk of one axis: first source index, accumulator at the first drawn
// pixel. Step and offset are 64-bit, so no size overflows them.
struct Axis {
    std::int64_t step;
    std::int64_t start;
    std::int64_t first;
};

Axis WalkAxis(std::int64_t length, std::int64_t sourceLength, std::int64_t offset, bool mirrored)
{
    Axis a{};
    a.step = length * 65536 / sourceLength;
    std::int64_t skip = offset * 65536 / a.step;
    a.start = a.step - (offset * 65536 - skip * a.step);
    a.first = mirrored ? sourceLength - 1 - skip : skip;
    return a;
}

// The source index of each drawn column (row) under a stepping rule: the
// accumulator lowered by a pixel at each one, then advanced while not above 0
// (general) or while below 0 (fast).
void Walk(std::vector<std::int32_t>& out, int count, Axis const& axis, bool fast)
{
    out.resize(static_cast<std::size_t>(count));
    std::int64_t const step = axis.step;
    std::int64_t acc = axis.start;
    std::int32_t n = 0;
    for (int x = 0; x < count; ++x) {
        out[static_cast<std::size_t>(x)] = n;
        acc -= 65536;
        if (acc <= 0) {
            do {
                ++n;
                acc += step;
            } while (fast ? acc < 0 : acc <= 0);
        }
    }
}

}  // namespace

void MemImageStretchBlit(MEMIMG* dest, MEMIMG const* source, platform::RECT const* rect, int transparent, MEMIMG const* blend)
{
    if (rect == nullptr || !MemImgDrawPairValid(dest, source, blend)) {
        return;
    }
    bool const mirrorX = rect->left > rect->right;
    bool const mirrorY = rect->top > rect->bottom;
    std::int64_t const left = std::min(rect->left, rect->right);
    std::int64_t const right = std::max(rect->left, rect->right);
    std::int64_t const top = std::min(rect->top, rect->bottom);
    std::int64_t const bottom = std::max(rect->top, rect->bottom);
    std::int64_t const w = right - left;
    std::int64_t const h = bottom - top;
    if (w == 0 || h == 0) {
        return;
    }
    if (!mirrorX && !mirrorY && w == source->width && h == source->height) {
        MemImageBlit(dest, source, static_cast<int>(left), static_cast<int>(top), transparent, blend);
        return;
    }
    // A step below one 65536th of a pixel, or a source past 65536 pixels a
    // side, would step outside the source.
    std::int64_t const sw = source->width;
    std::int64_t const sh = source->height;
    if (sw <= 0 || sh <= 0 || sw > 65536 || sh > 65536 || w * 65536 < sw || h * 65536 < sh) {
        return;
    }
    platform::RECT const area = MemImgClipArea(dest);
    std::int64_t const cl = std::clamp<std::int64_t>(left, area.left, area.right);
    std::int64_t const cr = std::clamp<std::int64_t>(right, area.left, area.right);
    std::int64_t const ct = std::clamp<std::int64_t>(top, area.top, area.bottom);
    std::int64_t const cb = std::clamp<std::int64_t>(bottom, area.top, area.bottom);
    if (cr <= cl || cb <= ct) {
        return;
    }
    int const sourceKind = MemImgSourceKind(source);
    int const mode = MemImgKernelMode(sourceKind);
    if (mode < 0) {
        return;
    }
    Axis const ax = WalkAxis(w, sw, cl - left, mirrorX);
    Axis const ay = WalkAxis(h, sh, ct - top, mirrorY);

    MEMIMG_BASE const* db = dest->base;
    MEMIMG_BASE const* sb = source->base;
    std::ptrdiff_t const sourceBytes = sb->colorFormat->bytesPerPixel;
    MEMIMG_STRETCH_JOB job{};
    MEMIMG_BLIT_JOB& j = job.pixels;
    j.dest = dest->pixels + static_cast<std::ptrdiff_t>(db->pitch) * ct +
             static_cast<std::ptrdiff_t>(db->colorFormat->bytesPerPixel) * cl;
    j.destPitch = db->pitch;
    j.source = source->pixels + static_cast<std::ptrdiff_t>(sb->pitch) * ay.first + sourceBytes * ax.first;
    j.sourcePitch = mirrorY ? -static_cast<std::ptrdiff_t>(sb->pitch) : sb->pitch;
    job.sourceStep = mirrorX ? -sourceBytes : sourceBytes;
    job.readable = mirrorX ? 0 : static_cast<int>(sw - ax.first);
    if (blend != nullptr) {
        j.blend = blend->pixels + static_cast<std::ptrdiff_t>(blend->base->pitch) * ay.first + ax.first;
        j.blendPitch = mirrorY ? -static_cast<std::ptrdiff_t>(blend->base->pitch) : blend->base->pitch;
        job.blendStep = mirrorX ? -1 : 1;
    }
    j.width = static_cast<int>(cr - cl);
    j.height = static_cast<int>(cb - ct);
    SetMemImgKernelInputs(&j, source, mode, transparent);
    j.sharesDest = MemImgPixelsOverlap(dest, source) ? 1 : 0;
    if (mode == 3 && j.param == 255 && blend == nullptr && j.hasBright == 0 && sourceKind != MEMIMG_SOURCE_ALPHA) {
        job.fullSubtract = (db->colorType == MEMIMG_COLOR_RGB32 && j.mmx != 0) ? 1 : 2;
    }
    // Kept between calls so that a frame of stretched draws allocates once.
    thread_local std::vector<std::int32_t> tables[4];
    for (int rule = 0; rule < 2; ++rule) {
        Walk(tables[rule], j.width, ax, rule == 1);
        Walk(tables[2 + rule], j.height, ay, rule == 1);
        job.columns[rule] = tables[rule].data();
        job.rows[rule] = tables[2 + rule].data();
    }
    bool const wide = db->colorType == MEMIMG_COLOR_RGB32;
    bool const avx2 = HasAvx2Instructions() != 0;
    WithKernelMode(mode, [&](auto m) {
        constexpr int M = decltype(m)::value;
        if (avx2) {
            wide ? memimg_scaled_avx2::StretchRows<32, M>(job) : memimg_scaled_avx2::StretchRows<16, M>(job);
        } else {
            wide ? memimg_scaled_plain::StretchRows<32, M>(job) : memimg_scaled_plain::StretchRows<16, M>(job);
        }
    });
}

}  // namespace ovkit
