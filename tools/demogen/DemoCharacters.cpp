// The characters' pictures: walking figures, portraits with their expression
// parts, and faces.
#include <algorithm>
#include <cmath>

#include "DemoPicturesInternal.h"

namespace demogen {

namespace {

// How a character looks: hair style, clothes and a mark of its own, and its
// colours. Every character takes its hair and clothes colours from its id
// and the plain look (a bob, round shoulders); the ones a player meets in the
// first hour, whose colours fall close to one another's, are drawn apart.
enum Hair { Bob, Long, Ponytail, Spiky, Bun, TwinTails };
enum Outfit { Plain, HoodedRobe, HighCollar, Armour, Scarf };
enum Mark { NoMark, Headband, Ribbon, Circlet, Glasses };

struct Look {
    Hair hair = Bob;
    Outfit outfit = Plain;
    Mark mark = NoMark;
    Rgba hairColour;
    Rgba cloth;
    Rgba trim;  // ribbons, ties, scarves, buttons
};

Look LookOf(int id)
{
    Look look;
    look.hairColour = Darker(HueOf(id * 3 + 1, 0.6, 0.8), 0.7);
    look.cloth = HueOf(id, 0.6, 0.85);
    look.trim = HueOf(id * 5 + 2, 0.5, 1.0);
    struct Cast {
        int id;
        Hair hair;
        Outfit outfit;
        Mark mark;
    };
    // The prologue's three, 陽だまり団, 月下の騎士団, 風読み隊 and 森のささやき.
    static constexpr Cast cast[] = {
        {1, Bun, Plain, Ribbon},          {2, Spiky, Scarf, NoMark},        {7, Ponytail, HighCollar, NoMark},
        {16, Bun, Plain, NoMark},         {19, Spiky, Armour, NoMark},      {22, TwinTails, Scarf, NoMark},
        {36, Long, Armour, NoMark},       {39, Long, HoodedRobe, Circlet},  {42, Spiky, HighCollar, NoMark},
        {41, Bob, Armour, Headband},      {44, TwinTails, Plain, NoMark},   {47, Ponytail, Scarf, NoMark},
        {46, Long, HighCollar, Glasses},  {49, TwinTails, HighCollar, Glasses}, {52, Spiky, Plain, Headband},
    };
    for (Cast const& c : cast) {
        if (c.id == id) {
            look.hair = c.hair;
            look.outfit = c.outfit;
            look.mark = c.mark;
        }
    }
    if (id == 39) {
        // セツ, the priest of the falling stars: silver hair, a deep blue robe, gold.
        look.hairColour = {214, 220, 236, 255};
        look.cloth = {52, 62, 132, 255};
        look.trim = Gold;
    }
    return look;
}

// What lies behind a face of radius r at (cx, cy): the hood, the hair that
// falls behind the head (the plain bob's only on the portrait's body).
void BehindFace(Canvas& c, double cx, double cy, double r, Look const& look, bool body)
{
    Rgba const hair = look.hairColour;
    if (look.outfit == HoodedRobe) {
        c.ellipse(cx, cy - 0.12 * r, 1.42 * r, 1.6 * r, Darker(look.cloth, 0.75));
    }
    switch (look.hair) {
    case Bob:
        if (body) {
            c.ellipse(cx, cy - r * 32.5 / 140, r * 175 / 140, r * 205 / 140, hair);
        }
        break;
    case Long: {
        double const bottom = cy + (body ? 1.9 : 1.3) * r;
        c.ellipse(cx, cy - 0.2 * r, 1.22 * r, 1.4 * r, hair);
        for (int side : {-1, 1}) {
            c.polygon({{cx + side * 1.22 * r, cy - 0.2 * r}, {cx + side * 0.6 * r, cy - 0.2 * r},
                       {cx + side * 0.62 * r, bottom}, {cx + side * 1.32 * r, bottom - 0.15 * r}},
                      hair);
        }
        break;
    }
    case Ponytail:
        c.ellipse(cx + 1.12 * r, cy + 0.45 * r, 0.36 * r, 1.05 * r, hair);
        c.ellipse(cx, cy - 0.25 * r, 1.12 * r, 1.22 * r, hair);
        c.ellipse(cx + 0.98 * r, cy - 0.5 * r, 0.17 * r, 0.17 * r, look.trim);
        break;
    case Spiky:
        c.ellipse(cx, cy - 0.3 * r, 1.08 * r, 1.08 * r, hair);
        break;
    case Bun:
        c.ellipse(cx, cy - 1.28 * r, 0.5 * r, 0.42 * r, hair);
        c.ellipse(cx, cy - 0.25 * r, 1.1 * r, 1.22 * r, hair);
        c.line(cx - 0.4 * r, cy - 1.02 * r, cx + 0.4 * r, cy - 1.02 * r, 0.1 * r, look.trim);
        break;
    case TwinTails:
        for (int side : {-1, 1}) {
            c.ellipse(cx + side * 1.3 * r, cy + 0.5 * r, 0.34 * r, 1.05 * r, hair);
        }
        c.ellipse(cx, cy - 0.25 * r, 1.1 * r, 1.2 * r, hair);
        for (int side : {-1, 1}) {
            c.ellipse(cx + side * 1.1 * r, cy - 0.38 * r, 0.17 * r, 0.17 * r, look.trim);
        }
        break;
    }
}

// The hair over the forehead, the hood's rim and the mark, above the eyes
// (their tops at cy - 0.27 r with the brows) and outside the cheeks.
void OverFace(Canvas& c, double cx, double cy, double r, Look const& look)
{
    Rgba const hair = look.hairColour;
    switch (look.hair) {
    case Bob:
    case Bun:
        c.ellipse(cx, cy - 0.75 * r, 1.05 * r, 0.45 * r, hair);
        break;
    case Long:
        c.ellipse(cx, cy - 0.75 * r, 1.05 * r, 0.45 * r, hair);
        for (int side : {-1, 1}) {
            c.polygon({{cx + side * 1.0 * r, cy - 0.6 * r}, {cx + side * 0.72 * r, cy - 0.55 * r},
                       {cx + side * 0.78 * r, cy + 0.5 * r}, {cx + side * 1.02 * r, cy + 0.45 * r}},
                      hair);
        }
        break;
    case Ponytail:
        c.ellipse(cx + 0.05 * r, cy - 0.78 * r, 1.03 * r, 0.42 * r, hair);
        c.polygon({{cx - 0.9 * r, cy - 0.7 * r}, {cx - 0.2 * r, cy - 0.75 * r}, {cx - 0.75 * r, cy - 0.32 * r}}, hair);
        break;
    case Spiky: {
        std::vector<std::pair<double, double>> points = {{cx - 1.08 * r, cy - 0.3 * r}, {cx - 1.08 * r, cy - 0.8 * r}};
        for (int k = 0; k <= 12; ++k) {
            double const x = cx - 1.08 * r + k * (2.16 * r / 12);
            points.emplace_back(x, cy - (k % 2 == 0 ? 1.05 : 1.5) * r);
        }
        points.emplace_back(cx + 1.08 * r, cy - 0.8 * r);
        points.emplace_back(cx + 1.08 * r, cy - 0.3 * r);
        points.emplace_back(cx + 0.55 * r, cy - 0.55 * r);
        points.emplace_back(cx + 0.2 * r, cy - 0.4 * r);
        points.emplace_back(cx - 0.2 * r, cy - 0.55 * r);
        points.emplace_back(cx - 0.6 * r, cy - 0.42 * r);
        c.polygon(points, hair);
        break;
    }
    case TwinTails:
        c.ellipse(cx, cy - 0.75 * r, 1.05 * r, 0.45 * r, hair);
        c.fill(static_cast<int>(cx - 0.78 * r), static_cast<int>(cy - 0.75 * r), static_cast<int>(1.56 * r),
               static_cast<int>(0.36 * r), hair);
        break;
    }
    if (look.outfit == HoodedRobe) {
        c.arc(cx, cy - 0.12 * r, 1.32 * r, 1.5 * r, 150, 390, 0.22 * r, look.cloth, 24);
        c.arc(cx, cy - 0.12 * r, 1.2 * r, 1.38 * r, 150, 390, 0.05 * r, look.trim, 24);
    }
    switch (look.mark) {
    case NoMark: break;
    case Headband:
        c.line(cx - 1.02 * r, cy - 0.6 * r, cx + 1.02 * r, cy - 0.6 * r, 0.12 * r, look.trim);
        break;
    case Ribbon:
        c.polygon({{cx + 0.75 * r, cy - 1.0 * r}, {cx + 0.45 * r, cy - 1.25 * r}, {cx + 0.45 * r, cy - 0.75 * r}},
                  look.trim);
        c.polygon({{cx + 0.75 * r, cy - 1.0 * r}, {cx + 1.05 * r, cy - 1.25 * r}, {cx + 1.05 * r, cy - 0.75 * r}},
                  look.trim);
        c.ellipse(cx + 0.75 * r, cy - 1.0 * r, 0.09 * r, 0.09 * r, Darker(look.trim, 0.7));
        break;
    case Circlet: {
        c.arc(cx, cy - 0.2 * r, 0.98 * r, 0.45 * r, 200, 340, 0.05 * r, look.trim, 24);
        std::vector<std::pair<double, double>> star;
        for (int k = 0; k < 10; ++k) {
            double const a = (-90 + 36.0 * k) * 3.14159265358979 / 180;
            double const d = (k % 2 == 0 ? 0.14 : 0.06) * r;
            star.emplace_back(cx + d * std::cos(a), cy - 0.62 * r + d * std::sin(a));
        }
        c.polygon(star, look.trim);
        break;
    }
    case Glasses:
        for (int side : {-1, 1}) {
            c.arc(cx + side * 0.4 * r, cy - 0.05 * r, 0.25 * r, 0.25 * r, 0, 360, 0.04 * r, {80, 56, 40, 255}, 24);
        }
        c.line(cx - 0.15 * r, cy - 0.08 * r, cx + 0.15 * r, cy - 0.08 * r, 0.04 * r, {80, 56, 40, 255});
        break;
    }
}

}  // namespace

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
    Look const look = LookOf(id);
    Rgba const hair = look.hairColour;
    Rgba const cloth = look.cloth;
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
        px(side ? 8 : 11, 14 + lift, 2, 2, look.trim);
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
void Pictures::face(Canvas& c, int x, int y, int w, int h, int id, int eyes, int mouth, bool body)
{
    Look const look = LookOf(id);
    Rgba const skin{250, 214, 180, 255};
    double const cx = x + w / 2.0;
    double const cy = y + h * 0.55;
    double const r = std::min(w, h) * 0.4;
    BehindFace(c, cx, cy, r, look, body);
    c.ellipse(cx, cy, r, r, mouth == 4 ? Rgba{240, 190, 170, 255} : skin);
    OverFace(c, cx, cy, r, look);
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
// parts at one alpha, and skin laid over skin would show lighter. Below the
// chin (rows 605-655 of x 175-525, where a name plate would stand) the
// clothes run across in one colour a row.
void Pictures::portrait(int id, std::string const& name, int w, int h)
{
    Canvas c(700 + 3 * w, std::max(700, 5 * h));
    c.setSoftEdges(false);
    Look const look = LookOf(id);
    Rgba const cloth = look.cloth;
    Rgba const neck{240, 200, 170, 255};
    switch (look.outfit) {
    case Plain:
        c.ellipse(350, 720, 260, 230, cloth);
        c.ellipse(350, 700, 80, 40, Darker(cloth, 0.7));
        break;
    case HoodedRobe:
        // A robe closed by gold bands down to a star.
        c.ellipse(350, 720, 260, 230, cloth);
        c.line(300, 490, 350, 585, 12, look.trim);
        c.line(400, 490, 350, 585, 12, look.trim);
        c.ellipse(350, 588, 15, 15, look.trim);
        break;
    case HighCollar:
        c.ellipse(350, 720, 260, 230, cloth);
        c.polygon({{270, 465}, {430, 465}, {450, 570}, {250, 570}}, Darker(cloth, 0.7));
        for (int y : {588, 680}) {
            c.ellipse(350, y, 12, 12, look.trim);
        }
        break;
    case Armour:
        // A breastplate with its rims across, the shoulder plates above.
        c.ellipse(350, 720, 260, 230, {168, 174, 190, 255});
        c.line(130, 592, 570, 592, 8, {110, 116, 132, 255});
        c.line(120, 675, 580, 675, 8, {110, 116, 132, 255});
        c.ellipse(150, 545, 110, 55, cloth);
        c.ellipse(550, 545, 110, 55, cloth);
        break;
    case Scarf:
        c.ellipse(350, 720, 260, 230, cloth);
        break;
    }
    c.fill(315, 380, 70, 110, neck);
    c.ellipse(350, 470, 90, 40, neck);
    if (look.outfit == Scarf) {
        c.ellipse(350, 490, 135, 50, look.trim);
        c.polygon({{380, 500}, {440, 500}, {450, 598}, {395, 598}}, Darker(look.trim, 0.85));
    }
    face(c, 175, 140, 350, 350, id, -1, -1, true);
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
