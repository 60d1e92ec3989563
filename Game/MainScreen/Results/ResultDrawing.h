// What the screens over the main screen draw alike: the result screens'
// burst, banner and headline, a standing dot figure, the grids of figures
// ten to a row and the lists' scroll bar.
#pragma once

#include <algorithm>

#include "GameApplication.h"
#include "PartsOfMouseTarget.h"
#include "SceenBase.h"
#include "SceenState.h"

namespace results {

// The result screens' opening: the burst around `image` centred on the
// screen (ten frames at most, shrinking towards it) and the banner over it.
// A sliding part opens from the picture's middle line during the fade.
void drawBurstAndBanner(GameApplication& app, SceenState& s, int image, bool burstSlides, bool bannerSlides);

// The headline's place, taken from image 123's size (the picture itself is
// not drawn), and the headline there: font 19, white on black, pulsing.
void placeHeadline(DrawContext& context);
void drawHeadline(GameApplication& app, char const* text);

// The base screens (achievements, party setting, recruit) draw over their
// blurred backdrop at the fade, then everything else at full strength and
// without slides.
void drawBaseBackdrop(SceenBase& screen, DrawContext& context);
// Their burst around `image` (centred, 15 pixels higher), the panel glowing
// over 650 x 550 and the heading at (x + 150, y + 75) in font 17.
void drawBasePanel(GameApplication& app, SceenState& s, int image, char const* heading);

// A character's dot figure at twice its size, its feet at `bottom`, centred
// on `centreX`; nothing for a character without one. With `sizedAs` a
// character id the figure takes that character's size instead of its own.
void drawStandingFigure(GameApplication& app, int character, int direction, int step, int centreX, int bottom,
                        int sizedAs = 0);

// The grids of the achievements and recruit screens: ten cells of 50 x 50
// to a row, seven rows shown, from (x + 25, y + 120), 60 across, 57 down.
constexpr int GridColumns = 10;
constexpr int GridRows = 7;
constexpr int GridPage = GridColumns * GridRows;

// The last first row a grid of `entries` scrolls to: no row past the last
// one with an entry.
inline int lastGridTopRow(int entries)
{
    return std::max(0, (std::max(0, entries) + GridColumns - 1) / GridColumns - GridRows);
}

inline void gridCellCorner(int x, int y, int n, int* x1, int* y1)
{
    *x1 = x + 25 + 60 * (n % GridColumns);
    *y1 = y + 120 + 57 * (n / GridColumns);
}

// Lays out the page of a grid from `topRow` for panel corner (x, y): the
// page's cells shown at their places, every other cell hidden and not
// hovered, the first too, so a cell out of view keeps no rectangle a click
// could find.
template <typename Cell>
void layOutGridPage(Cell* cells, int count, int topRow, int x, int y)
{
    int const first = GridColumns * topRow;
    for (int k = 0; k < count; ++k) {
        int const n = k - first;
        if (n < 0 || n >= GridPage) {
            cells[k].shown = 0;
            cells[k].hovered = 0;
            continue;
        }
        int x1 = 0, y1 = 0;
        gridCellCorner(x, y, n, &x1, &y1);
        cells[k].setRect(x1, y1, x1 + 50, y1 + 50);
        cells[k].shown = 1;
    }
}

// A grid cell at (x1, y1): its region placed there with picture image 70
// and drawn highlighted in white (when shown: the caller shows it); then, when `character` > 0, its dot
// figure standing in the cell, walking while hovered, grey while dimmed,
// and once more glowing while hovered; sized as `sizedAs` when that is > 0.
void drawGridCell(GameApplication& app, PartsOfMouseTarget& cell, int x1, int y1, int character, int direction,
                  int frame, int sizedAs = 0);

// The lists' scroll bar's x, by the list row picture (image 122) centred.
int scrollBarX(DrawContext const& context);
// The lists' scroll bar: a 5 x 420 track at (x, y) and a thumb of 1/n of it
// at position `at` of n (nothing of the thumb when n < 1).
void drawScrollBar(DrawContext& context, int x, int y, int at, int n);

}  // namespace results
