// The unscaled blit: refusals, clipping, start pointers and the choice of the
// kernel loops for the call.
#include <algorithm>
#include <cstdint>
#include <utility>

#include "OvMemImg.h"
#include "OvMemImgKernel.h"
#include "OvSystemBase.h"

namespace ovkit {

namespace {

// Draws one memory image onto another without scaling. MemImageBlit checks the images, clips the
// target rectangle, lets the draw state decide whether anything is to be drawn, and packs
// pointers, sizes and colour inputs into a job for a row kernel chosen by pixel width and
// processor. Validity must be settled first, since the later steps read the stores without testing
// them. The draw state is process-wide and is read afresh on each call.
long long Clamp(long long v, long long lo, long long hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

// The result never has a negative size: a draw area wholly outside the image collapses to an empty
// one. It is in the coordinates of the view, not of the store.
platform::RECT MemImgClipArea(MEMIMG const* dest)
{
    platform::RECT const& a = MemImgDrawState.drawArea;
    platform::RECT r{std::max(a.left, 0), std::max(a.top, 0), std::min(a.right, dest->width), std::min(a.bottom, dest->height)};
    if (r.right < r.left) {
        r.right = r.left;
    }
    if (r.bottom < r.top) {
        r.bottom = r.top;
    }
    return r;
}

bool MemImgDrawPairValid(MEMIMG const* dest, MEMIMG const* source, MEMIMG const* blend)
{
    // Released or never created images, and a blend image that is not an
    // 8-bit plane covering the source, draw nothing.
    if (IsMemImgValid(dest) == 0 || IsMemImgValid(source) == 0) {
        return false;
    }
    if (blend != nullptr && (IsMemImgValid(blend) == 0 || blend->base->colorType != MEMIMG_COLOR_CHANNEL8 ||
                             blend->width < source->width || blend->height < source->height)) {
        return false;
    }
    MEMIMG_BASE const* db = dest->base;
    MEMIMG_BASE const* sb = source->base;
    // Nothing is converted between colour types, so both sides must share one. The source may have
    // a palette or alpha, the target neither.
    if (sb->colorType != db->colorType || db->paletteFlag == 1 || db->alphaFlag == 1) {
        return false;
    }
    return db->colorType == MEMIMG_COLOR_RGB565 || db->colorType == MEMIMG_COLOR_RGB32;
}

// Compares whole address ranges, row padding included, so it can report more than real overlap:
// two views side by side in one store count as overlapping. The ends are exclusive, so ranges that
// merely touch do not.
bool MemImgPixelsOverlap(MEMIMG const* a, MEMIMG const* b)
{
    auto span = [](MEMIMG const* m) {
        std::uintptr_t first = reinterpret_cast<std::uintptr_t>(m->pixels);
        std::uintptr_t bytes = static_cast<std::uintptr_t>(m->base->pitch) * static_cast<std::uintptr_t>(m->height);
        return std::pair<std::uintptr_t, std::uintptr_t>(first, first + bytes);
    };
    auto [a0, a1] = span(a);
    auto [b0, b1] = span(b);
    return a0 < b1 && b0 < a1;
}

int MemImgSourceKind(MEMIMG const* source)
{
    MEMIMG_BASE const* sb = source->base;
    return sb->paletteFlag != 0 ? MEMIMG_SOURCE_PALETTE : (sb->alphaFlag != 0 ? MEMIMG_SOURCE_ALPHA : MEMIMG_SOURCE_DIRECT);
}

// Returns the mode the kernels shall run, or -1 when the call would draw nothing.
int MemImgKernelMode(int sourceKind)
{
    // Blend mode and its parameter tests come before any pixel.
    std::uint32_t mode = static_cast<std::uint32_t>(MemImgDrawState.blendMode);
    // Only the low 8 bits count, so a parameter of 256 acts as 0.
    std::uint32_t param = static_cast<std::uint32_t>(MemImgDrawState.blendParam) & 255u;
    // Modes 0 to 4, 10 and 11 pass. The unsigned cast turns a negative mode into a huge one, which
    // is refused here too.
    if ((mode > 4 && mode < 10) || mode > 11) {
        return -1;
    }
    // Full strength in mode 1 is replaced by mode 0, so the tests that follow no longer see it as
    // mode 1.
    if (mode == 1 && param == 255) {
        mode = 0;
    }
    if ((mode == 1 || mode == 2) && param == 0) {
        return -1;
    }
    // A palettised source goes on even with parameter 0; the other kinds stop here.
    if (mode == 3 && param == 0 && sourceKind != MEMIMG_SOURCE_PALETTE) {
        return -1;
    }
    return static_cast<int>(mode);
}

// Fills the part of the job that does not depend on position. The factor table and palette are
// pointed to, not copied, so both must stay unchanged until the kernel is done.
void SetMemImgKernelInputs(MEMIMG_BLIT_JOB* job, MEMIMG const* source, int mode, int transparent)
{
    MEMIMG_BASE const* sb = source->base;
    job->mode = mode;
    job->sourceKind = MemImgSourceKind(source);
    job->transparent = transparent != 0 ? 1 : 0;
    std::uint32_t bright = MemImgDrawState.bright;
    // Only the low 24 bits matter: with all three channels at 255 the brightness step is marked as
    // not needed.
    job->hasBright = (bright & 0xFFFFFFu) != 0xFFFFFFu ? 1 : 0;
    job->param = static_cast<std::uint32_t>(MemImgDrawState.blendParam) & 255u;
    job->bright[0] = bright & 255u;
    job->bright[1] = (bright >> 8) & 255u;
    job->bright[2] = (bright >> 16) & 255u;
    job->key = sb->transparentColor;
    job->factor = MemImgDrawState.factorTable;
    // Palettised sources read all 256 entries of their own palette block.
    job->palette = sb->palette;
    job->mmx = GetMemImgMMXFlag();
}

void MemImageBlit(MEMIMG* dest, MEMIMG const* source, int x, int y, int transparent, MEMIMG const* blend)
{
    if (!MemImgDrawPairValid(dest, source, blend)) {
        return;
    }
    MEMIMG_BASE const* db = dest->base;
    MEMIMG_BASE const* sb = source->base;

    // Clip to the draw area, and to the destination itself so that a draw area
    // larger than the image never writes outside it.
    platform::RECT const area = MemImgClipArea(dest);
    // Held in 64 bits because x plus the source width may exceed the range of int.
    long long left = x;
    long long top = y;
    long long right = left + source->width;
    long long bottom = top + source->height;
    long long clipLeft = area.left;
    long long clipTop = area.top;
    long long clipRight = area.right;
    long long clipBottom = area.bottom;
    // Clamping both edges into the same range makes a rectangle wholly outside end with zero
    // width. With x = -10, a source 50 wide and an area from 0 to 640, left becomes 0 and right
    // 40.
    left = Clamp(left, clipLeft, clipRight);
    right = Clamp(right, clipLeft, clipRight);
    top = Clamp(top, clipTop, clipBottom);
    bottom = Clamp(bottom, clipTop, clipBottom);
    int w = static_cast<int>(right - left);
    int h = static_cast<int>(bottom - top);
    if (w <= 0 || h <= 0) {
        return;
    }
    // How many source columns and rows the clipping cut off at the left and top; in that example
    // 10 columns are skipped.
    int ox = static_cast<int>(left - x);
    int oy = static_cast<int>(top - y);

    int sourceKind = MemImgSourceKind(source);
    int mode = MemImgKernelMode(sourceKind);
    if (mode < 0) {
        return;
    }

    // The run table describes whole rows of the store: only a view of all of
    // the store, drawn unclipped with flag 1, may follow it.
    bool runTable = transparent == 1 && sb->runTableValid == 1 && sb->runTable != nullptr && w == source->width &&
                    h == source->height && source->width == sb->width && source->height == sb->height &&
                    source->pixels == sb->pixels;

    int sourceBytes = sb->colorFormat->bytesPerPixel;
    int destBytes = db->colorFormat->bytesPerPixel;
    // The job starts zeroed, so its blend pointer stays null when there is no blend image.
    MEMIMG_BLIT_JOB job{};
    job.source = source->pixels + static_cast<std::ptrdiff_t>(sb->pitch) * oy + static_cast<std::ptrdiff_t>(sourceBytes) * ox;
    job.sourcePitch = sb->pitch;
    // Clipped coordinates place the target, while the source and blend pointers move by the
    // cut-off part, so all three start at the same pixel.
    job.dest = dest->pixels + static_cast<std::ptrdiff_t>(db->pitch) * top + static_cast<std::ptrdiff_t>(destBytes) * left;
    job.destPitch = db->pitch;
    if (blend != nullptr) {
        // The blend image has one byte per pixel, so ox is added unscaled.
        job.blend = blend->pixels + static_cast<std::ptrdiff_t>(blend->base->pitch) * oy + ox;
        job.blendPitch = blend->base->pitch;
    }
    job.width = w;
    job.height = h;
    job.runTable = runTable ? sb->runTable : nullptr;
    SetMemImgKernelInputs(&job, source, mode, transparent);

    bool avx2 = HasAvx2Instructions() != 0;
    // MemImgDrawPairValid let only RGB565 and RGB32 through, so the other branch is always the
    // 16-bit one.
    if (db->colorType == MEMIMG_COLOR_RGB32) {
        avx2 ? MemImgBlitRows32Avx2(job) : MemImgBlitRows32(job);
    } else {
        avx2 ? MemImgBlitRows16Avx2(job) : MemImgBlitRows16(job);
    }
}

}  // namespace ovkit
