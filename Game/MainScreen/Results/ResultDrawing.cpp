// What the screens over the main screen draw alike.
#include "ResultDrawing.h"

#include "BlendModes.h"
#include "Ovkit.h"
#include "SceenRegions.h"

namespace results {

namespace {

// Draws the pieces shared by the result, base and list screens: bursts, panels, headlines,
// figures, grid cells and scroll bars. The helpers work through the application's one DrawContext,
// setting its rectangle, picture and colours before calling its draw methods. Those settings, like
// ovkit's blend mode and brightness, outlive a call, so each piece sets what it depends on and the
// order of the lines matters.
constexpr int HeadlineImage = 123;
constexpr int HeadlineFont = 19;
constexpr int CellImage = 70;
constexpr int TrackLength = 420;
constexpr int RowImage = 122;
constexpr int HeadingFont = 17;

// Slides stay in the context until zeroed; left over, they would also act on the next picture
// drawn.
void clearSlides(DrawContext& context)
{
    for (int& slide : context.slide) {
        slide = 0;
    }
}

}  // namespace

void drawBurstAndBanner(GameApplication& app, SceenState& s, int image, bool burstSlides, bool bannerSlides)
{
    DrawContext& context = app.draw;
    setEasing(context, s);
    int left = 0, top = 0;
    centred(context, image, &left, &top);
    int const right = left + context.imageWidth(image);
    int const bottom = top + context.imageHeight(image);
    if (burstSlides) {
        context.setVerticalOpen(image);
    }
    drawFallingOpenFlash(context, s, image, left, top, right, bottom);
    // The burst's slide must be gone before the banner, which opens only if bannerSlides asks for
    // it.
    clearSlides(context);
    if (bannerSlides) {
        context.setVerticalOpen(image);
    }
    ovkit::SetBrightColor(255, 255, 255);
    context.picture = context.imageGraph(image);
    context.setRect(left, top, right, bottom);
    context.drawPictureGlow();
    clearSlides(context);
}

void drawBaseBackdrop(SceenBase& screen, DrawContext& context)
{
    SceenState& s = screen.state();
    context.eased = 0;
    clearSlides(context);
    screen.drawBackdrop(s.alphaFactor, true);
    // Reset only after the backdrop has used the fade; earlier, the backdrop would be drawn at
    // full strength at once.
    s.alphaFactor = 1;
}

void drawBasePanel(GameApplication& app, SceenState& s, int image, char const* heading)
{
    DrawContext& context = app.draw;
    int x = 0, y = 0;
    centred(context, image, &x, &y);
    int const top = y - 15;
    drawFallingOpenFlash(context, s, image, x, top, x + context.imageWidth(image), top + context.imageHeight(image));
    ovkit::SetBrightColor(255, 255, 255);
    ovkit::SetBlendModeParam(BlendAlpha, 255);
    context.picture = context.imageGraph(image);
    // The height is fixed, from y - 15 to y + 535, while the burst above follows the picture's own
    // size.
    context.setRect(x, top, x + 650, y + 535);
    context.drawPictureGlow();
    ovkit::SetBlendModeParam(BlendNone, 255);
    context.left = x + 150;
    // Measured from the centred corner, not from the raised top, so the heading sits 90 pixels
    // below the panel's upper edge.
    context.top = y + 75;
    context.textColor = ovkit::PackColorCode(255, 255, 255);
    context.edgeColor = ovkit::PackColorCode(0, 0, 0);
    context.drawString(HeadingFont, heading, false, 1.0);
}

void placeHeadline(DrawContext& context)
{
    context.left = (800 - context.imageWidth(HeadlineImage)) / 2 + 95;
    context.top = (600 - context.imageHeight(HeadlineImage)) / 2 + 135;
}

void drawHeadline(GameApplication& app, char const* text)
{
    // drawPulsingText is given no position, so the context's left and top must be set first.
    placeHeadline(app.draw);
    drawPulsingText(app, HeadlineFont, text);
}

void drawStandingFigure(GameApplication& app, int character, int direction, int step, int centreX, int bottom,
                        int sizedAs)
{
    int const picture = app.characters.dotGraph(character, direction, step);
    if (picture <= 0) {
        return;
    }
    CharacterRecord const& record =
        app.characters.records[sizedAs > 0 && sizedAs < CharacterTable::Count ? sizedAs : character];
    DrawContext& context = app.draw;
    context.picture = picture;
    context.transparent = 1;
    // The record holds half the drawn size: with 24 x 32, centre 100 and bottom 200, the figure
    // fills (76, 136) to (124, 200).
    context.setRect(centreX - record.spriteWidth, bottom - 2 * record.spriteHeight, centreX + record.spriteWidth, bottom);
    context.drawPicture();
}

void drawGridCell(GameApplication& app, PartsOfMouseTarget& cell, int x1, int y1, int character, int direction,
                  int frame, int sizedAs)
{
    DrawContext& context = app.draw;
    cell.setRect(x1, y1, x1 + 50, y1 + 50);
    cell.picture = context.imageGraph(CellImage);
    if (cell.prepareDraw(context, 255, 255, 255)) {
        cell.drawHighlighted(&app, frame, false);
    }
    if (character <= 0) {
        return;
    }
    // Each walking step lasts ten frames and four make a cycle: frame 25 shows step 2, frame 40
    // step 0 again. Without hover the figure rests on step 0.
    int const step = cell.hovered != 0 ? frame / 10 % 4 : 0;
    int const grey = cell.dimmed != 0 ? 155 : 255;
    ovkit::SetBlendModeParam(BlendNone, 255);
    ovkit::SetBrightColor(grey, grey, grey);
    drawStandingFigure(app, character, direction, step, x1 + 24, y1 + 42, sizedAs);
    if (cell.hovered != 0) {
        context.setGlowBlend(true, 2.0, frame);
        drawStandingFigure(app, character, direction, step, x1 + 24, y1 + 42, sizedAs);
    }
    // Puts full brightness back, so that a dimmed cell's grey doesn't carry over to what is drawn
    // next.
    ovkit::SetBrightColor(255, 255, 255);
}

int scrollBarX(DrawContext const& context) { return (800 - context.imageWidth(RowImage)) / 2 + 580; }

void drawScrollBar(DrawContext& context, int x, int y, int at, int n)
{
    context.setRect(x, y, x + 5, y + TrackLength);
    ovkit::SetBlendModeParam(BlendAlpha, 200);
    context.drawBox(ovkit::PackColorCode(200, 200, 200), true);
    // Must come before the thumb, whose place and height both divide by n.
    if (n < 1) {
        return;
    }
    // Widened so that a large `at` times 420 can't overflow an int. For 5 of 20 the thumb starts
    // at y + 105 and is 21 high; `at` isn't clamped, and n - 1 is the last position that keeps the
    // thumb on the track.
    int const thumb = static_cast<int>(y + static_cast<long long>(at) * TrackLength / n);
    context.setRect(x - 5, thumb, x + 10, thumb + TrackLength / n);
    ovkit::SetBlendModeParam(BlendNone, 255);
    context.drawBox(ovkit::PackColorCode(230, 230, 230), true);
}

}  // namespace results
