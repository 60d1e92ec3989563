// The characters' pictures: walking figures, portraits with their expression
// parts, and faces.
#include <algorithm>
#include <cmath>

#include "DemoPicturesInternal.h"

namespace demogen {

// A walking figure: 4 rows (back, left, right, front) of 3 steps, drawn
// as pixel art on a 24 x 32 grid (whole multiples of it in a larger frame,
// standing on its bottom) so that it stays crisp when the game scales it.
void Pictures::dotFigure(Canvas& c, int x, int y, int w, int h, int id, int direction, int step)
{
    int const k = std::max(1, std::min(w / 24, h / 32));
    int const left = x + (w - 24 * k) / 2;
    int const top = y + h - 32 * k;
    bool const side = direction == 1 || direction == 2;
    // Grid columns mirror for the figure facing right.
    auto px = [&](int gx, int gy, int gw, int gh, Rgba colour) {
        int const mx = direction == 2 ? 24 - gx - gw : gx;
        c.fill(left + mx * k, top + gy * k, gw * k, gh * k, colour);
    };
    auto outlined = [&](int gx, int gy, int gw, int gh, Rgba colour) {
        px(gx - 1, gy - 1, gw + 2, gh + 2, Ink);
        px(gx, gy, gw, gh, colour);
    };
    Rgba const hair = Darker(HueOf(id * 3 + 1, 0.6, 0.8), 0.7);
    Rgba const cloth = HueOf(id, 0.6, 0.85);
    Rgba const trousers = Darker(cloth, 0.45);
    Rgba const skin{250, 214, 180, 255};
    // The body drops a pixel while the legs are apart.
    int const lift = step == 1 ? 0 : 1;
    int const swing = step == 0 ? -1 : step == 2 ? 1 : 0;

    // Legs and shoes from the shirt's hem down to row 30.
    int const hem = 22 + lift;
    if (side) {
        // Striding: the legs apart on steps 0 and 2 (the near one swapped), together on step 1.
        int const apart = swing == 0 ? 0 : 3;
        for (int leg = 0; leg < 2; ++leg) {
            int const forward = (leg == 0 ? 1 : -1) * swing;
            int const gx = 10 - forward * apart;
            Rgba const colour = leg == 0 ? trousers : Darker(trousers, 0.75);
            outlined(gx, hem, 4, 29 - hem, colour);
            px(gx - 1, 29, 5, 2, Ink);
        }
    } else {
        for (int leg = 0; leg < 2; ++leg) {
            // The lifted leg ends two rows higher.
            int const lifted = (leg == 0 ? swing < 0 : swing > 0) ? 2 : 0;
            int const gx = leg == 0 ? 7 : 13;
            outlined(gx, hem, 4, 29 - hem - lifted, trousers);
            px(gx, 29 - lifted, 4, 2, Ink);
        }
    }

    // The shirt, its arms and a badge on it (the character's number in the
    // developer's variant).
    outlined(5, 11 + lift, 14, hem - 11 - lift, cloth);
    if (side) {
        outlined(3 - swing, 12 + lift, 2, 7, Darker(cloth, 0.75));
        px(3 - swing, 19 + lift, 2, 2, skin);
    } else {
        for (int arm = 0; arm < 2; ++arm) {
            int const reach = (arm == 0 ? swing : -swing) * 2;
            int const gx = arm == 0 ? 3 : 19;
            outlined(gx, 12 + lift, 2, 7 + reach, Darker(cloth, 0.75));
            px(gx, 19 + lift + reach, 2, 2, skin);
        }
    }
    // Ink on a pale shirt, white on a dark one.
    int const light = cloth.r * 3 + cloth.g * 6 + cloth.b;
    Rgba const digits = light > 1500 ? Ink : White;
    int const digitsWidth = Canvas::tinyNumberWidth(id, 1);
    if (!labels_) {
        // A belt, and a badge of a second colour of the character's own.
        px(5, hem - 2, 14, 1, Darker(cloth, 0.55));
        px(side ? 8 : 11, 14 + lift, 2, 2, HueOf(id * 5 + 2, 0.5, 1.0));
    } else if (digitsWidth <= 12) {
        int const gx = 12 - (digitsWidth + 1) / 2;
        // Digits read left to right whichever way the figure faces.
        c.tinyNumber(left + gx * k, top + (14 + lift) * k, id, k, digits);
    }

    // The head: skin with hair on top, all hair from behind.
    outlined(7, 1 + lift, 10, 10, direction == 0 ? hair : skin);
    if (direction == 3) {
        px(7, 1 + lift, 10, 3, hair);
        px(7, 4 + lift, 1, 3, hair);
        px(16, 4 + lift, 1, 3, hair);
        px(9, 6 + lift, 1, 2, Ink);
        px(14, 6 + lift, 1, 2, Ink);
    } else if (side) {
        // Facing left: the hair falls behind, one eye in front.
        px(7, 1 + lift, 10, 3, hair);
        px(12, 4 + lift, 5, 5, hair);
        px(8, 6 + lift, 1, 2, Ink);
    }
}

// The dot figure, the portrait and the four small pictures of one
// character, in hard edges (pixel figures, and palette PNGs a quarter the size).
void Pictures::character(TableRow const& row)
{
    int const id = Number(row, 0);
    int const dotW = Number(row, 7);
    int const dotH = Number(row, 8);
    if (id <= 0) {
        return;
    }
    if (dotW > 0 && dotH > 0) {
        Canvas c(dotW * 3, dotH * 4);
        c.setSoftEdges(false);
        // The battle view draws the enemies 323 and 325-331 shifted from their
        // cards (323 by 218 right and 38 down, the others 78 down, at 3x):
        // their cells are larger by that much and the figure stands in the
        // top left 24 x 32, so that it lands where any other figure stands.
        bool const shifted = id == 323 || (id >= 325 && id <= 331);
        int const figureW = shifted ? std::min(dotW, 24) : dotW;
        int const figureH = shifted ? std::min(dotH, 32) : dotH;
        for (int direction = 0; direction < 4; ++direction) {
            for (int step = 0; step < 3; ++step) {
                dotFigure(c, step * dotW, direction * dotH, figureW, figureH, id, direction, step);
            }
        }
        save(c, Printf("charadot/dot%03d.png", id));
    }
    portrait(id, Column(row, 1), std::max(Number(row, 17), 1), std::max(Number(row, 18), 1));
    for (int k = 1; k <= 4; ++k) {
        Canvas c(96, 96);
        c.setSoftEdges(false);
        face(c, 0, 0, 96, 96, id, k == 4 ? 3 : k - 1, k == 4 ? 4 : 0);
        if (labels_) {
            c.tinyNumber(3, 3, id, 1, Ink);
            c.tinyNumber(96 - 6, 96 - 8, k, 1, Ink);
        }
        save(c, Printf("chara_s/s%03d", id) + "_" + std::to_string(k) + ".png");
    }
}

// A face in a w x h box: eyes by `eyes` (0 open, 1 half, 2 closed, 3 wide),
// mouth by `mouth` (0 smile, 1 flat, 2 open, 3 frown, 4 hurt); below 0 none.
void Pictures::face(Canvas& c, int x, int y, int w, int h, int id, int eyes, int mouth)
{
    Rgba const hair = Darker(HueOf(id * 3 + 1, 0.6, 0.8), 0.7);
    Rgba const skin{250, 214, 180, 255};
    double const cx = x + w / 2.0;
    double const cy = y + h * 0.55;
    double const r = std::min(w, h) * 0.4;
    c.ellipse(cx, cy, r, r, mouth == 4 ? Rgba{240, 190, 170, 255} : skin);
    c.ellipse(cx, cy - r * 0.75, r * 1.05, r * 0.45, hair);
    for (int side : {-1, 1}) {
        double const ex = cx + side * r * 0.4;
        double const ey = cy - r * 0.05;
        switch (eyes) {
        case -1: break;
        case 0: c.ellipse(ex, ey, r * 0.1, r * 0.16, Ink); break;
        case 1: c.ellipse(ex, ey + r * 0.05, r * 0.11, r * 0.08, Ink); break;
        case 2: c.line(ex - r * 0.12, ey, ex + r * 0.12, ey, std::max(1.0, r * 0.05), Ink); break;
        default:
            c.ellipse(ex, ey, r * 0.15, r * 0.2, White);
            c.ellipse(ex, ey, r * 0.08, r * 0.1, Ink);
            break;
        }
    }
    double const my = cy + r * 0.45;
    double const lw = std::max(1.0, r * 0.06);
    switch (mouth) {
    case -1: break;
    case 0:
        c.line(cx - r * 0.2, my - r * 0.05, cx, my + r * 0.05, lw, Ink);
        c.line(cx, my + r * 0.05, cx + r * 0.2, my - r * 0.05, lw, Ink);
        break;
    case 1: c.line(cx - r * 0.18, my, cx + r * 0.18, my, lw, Ink); break;
    case 2: c.ellipse(cx, my, r * 0.14, r * 0.12, {150, 40, 50, 255}); break;
    case 3:
        c.line(cx - r * 0.2, my + r * 0.05, cx, my - r * 0.05, lw, Ink);
        c.line(cx, my - r * 0.05, cx + r * 0.2, my + r * 0.05, lw, Ink);
        break;
    default:
        c.line(cx - r * 0.2, my, cx + r * 0.2, my, lw, {150, 40, 50, 255});
        c.ellipse(cx + r * 0.65, cy - r * 0.3, r * 0.08, r * 0.14, {120, 180, 255, 255});
        break;
    }
}

// The 700 x 700 body and 3 x 5 expression parts of w x h to its right,
// drawn over the body's face at the record's part offset (250, 280 in
// character.txt): rows 0-1 eyes open, half, closed (row 1 wide open);
// row 2 extras (freckles, blush, sweat); rows 3-4 mouths closed, half, open
// (row 3 smiling, row 4 frowning). The body's face has no eyes and no mouth,
// and the parts hold nothing but theirs: a fading portrait draws body and
// parts at one alpha, and skin laid over skin would show lighter.
void Pictures::portrait(int id, std::string const& name, int w, int h)
{
    Canvas c(700 + 3 * w, std::max(700, 5 * h));
    c.setSoftEdges(false);
    Rgba const cloth = HueOf(id, 0.6, 0.85);
    Rgba const hair = Darker(HueOf(id * 3 + 1, 0.6, 0.8), 0.7);
    c.ellipse(350, 720, 260, 230, cloth);
    c.ellipse(350, 700, 80, 40, Darker(cloth, 0.7));
    c.fill(315, 380, 70, 110, {240, 200, 170, 255});
    c.ellipse(350, 470, 90, 40, {240, 200, 170, 255});
    c.ellipse(350, 300, 175, 205, hair);
    face(c, 175, 140, 350, 350, id, -1, -1);
    if (labels_) {
        // The developer's variant names the portrait; the game writes the speaker's name itself.
        c.roundedBox(170, 600, 360, 80, 16, {0, 0, 0, 140});
        c.label(font_, 170, 600, 360, 50, name.empty() ? "#" + std::to_string(id) : name, White, Ink, 40);
        c.label(font_, 170, 645, 360, 32, "#" + std::to_string(id), Gold, Ink, 26);
    }
    for (int row = 0; row < 5; ++row) {
        for (int column = 0; column < 3; ++column) {
            portraitPart(c, 700 + column * w, row * h, row, column);
        }
    }
    save(c, Printf("chara_t/t%03d.png", id));
}

// One part in a cell whose corner lies at (250, 280) of the body, on clear
// ground: the eyes go at cell (44, 45) and (156, 45), the mouth at (100, 115).
void Pictures::portraitPart(Canvas& c, int x, int y, int row, int column)
{
    Rgba const mouthRed{150, 40, 50, 255};
    double const r = 140;  // the body face's radius
    if (row <= 1) {
        for (int ex : {44, 156}) {
            double const cx = x + ex, cy = y + 45;
            if (row == 1) {
                c.line(cx - 16, y + 15, cx + 16, y + 15, 4, Ink);  // raised brows
            }
            if (column == 0 && row == 1) {
                c.ellipse(cx, cy, r * 0.14, r * 0.17, White);
                c.ellipse(cx, cy, r * 0.08, r * 0.1, Ink);
            } else if (column == 0) {
                c.ellipse(cx, cy, r * 0.1, r * 0.16, Ink);
            } else if (column == 1) {
                c.ellipse(cx, cy + 6, r * 0.11, r * 0.07, Ink);
            } else {
                c.line(cx - 18, cy + 4, cx + 18, cy + 4, 6, Ink);
            }
        }
    } else if (row == 2) {
        if (column == 0) {
            for (int fx : {34, 166}) {  // freckles
                c.ellipse(x + fx, y + 82, 3, 3, {200, 150, 120, 255});
            }
        } else if (column == 1) {
            c.ellipse(x + 22, y + 85, 18, 9, {240, 120, 130, 255});
            c.ellipse(x + 178, y + 85, 18, 9, {240, 120, 130, 255});
        } else if (column == 2) {
            c.ellipse(x + 186, y + 24, 9, 14, {120, 180, 255, 255});
        }
    } else {
        double const cx = x + 100, cy = y + 115;
        if (column == 0) {
            double const bend = row == 3 ? 7 : -7;  // smiling or frowning
            c.line(cx - 28, cy - bend, cx, cy + bend, 8, Ink);
            c.line(cx, cy + bend, cx + 28, cy - bend, 8, Ink);
        } else {
            double const open = column == 1 ? 0.5 : 1.0;
            double const wide = row == 3 ? r * 0.16 : r * 0.22;  // a frown opens wide
            c.ellipse(cx, cy, wide, r * 0.13 * open + 2, Ink);
            c.ellipse(cx, cy, wide - 3, r * 0.13 * open - 1, mouthRed);
        }
    }
}

}  // namespace demogen
