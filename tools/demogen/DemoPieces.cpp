// The drawings of the pieces the screens fix: banners, gauges, frames,
// windows and the map's icons.
#include <algorithm>
#include <cmath>

#include "DemoPicturesInternal.h"

namespace demogen {

// The rows the screens fix get drawings of their own.
void Pictures::imagePiece(Canvas& c, Piece const& p)
{
    switch (p.id) {
    case 1: curtain(c, p); break;
    case 30: answerButton(c, p, "いいえ", "NO", {70, 110, 190, 255}); break;
    case 33: answerButton(c, p, "はい", "YES", {210, 120, 50, 255}); break;
    // The results' burst and banner, and the confirm's panel: no word of its own.
    case 35: burst(c, p, {255, 170, 60, 255}, nullptr); break;
    case 36: fileWindow(c, p, "ロード", "LOAD", {28, 40, 86, 245}, {150, 190, 255, 255}); break;
    case 37: fileWindow(c, p, "セーブ", "SAVE", {70, 34, 40, 245}, {255, 190, 140, 255}); break;
    case 43: panel(c, p, {24, 46, 60, 235}, {140, 220, 230, 255}, "一覧"); break;
    case 44: panel(c, p, {30, 40, 80, 235}, Gold); break;
    case 45: panel(c, p, {50, 36, 20, 235}, Gold, "メモ"); break;
    case 150: panel(c, p, {46, 30, 56, 235}, {220, 180, 255, 255}, "思い出の書"); break;
    case 158: panel(c, p, {20, 54, 40, 235}, {160, 240, 170, 255}, "勧誘"); break;
    case 159: panel(c, p, {60, 40, 24, 235}, {255, 210, 150, 255}, "隊の設定"); break;
    case 157: burst(c, p, {120, 200, 255, 255}, "ENHANCE"); break;
    case 56: gauge(c, p, false); break;
    case 57: gauge(c, p, true); break;
    case 70: cell(c, p, true); break;
    case 71: cell(c, p, false); break;
    case 50: fileRow(c, p, {0, 0, 0, 0}); break;
    case 51: fileRow(c, p, {40, 80, 160, 255}); break;
    case 53: fileRow(c, p, {160, 70, 30, 255}); break;
    // The light laid over the floors by the time of day: its colour alone,
    // with no frame or label, since it covers the whole map.
    case 180: c.verticalGradient(p.x, p.y, p.w, p.h, Mix(HueOf(p.id), White, 0.35), Darker(HueOf(p.id), 0.7)); break;
    case 120: panel(c, p, {26, 50, 70, 235}, {150, 220, 210, 255}); break;
    case 121: bar(c, p, false); break;
    case 122: bar(c, p, true); break;
    case 123: panel(c, p, {20, 30, 70, 225}, {150, 190, 255, 255}); break;
    case 127: ribbon(c, p); break;
    case 128: titleBackground(c, p); break;
    case 131: logo(c, p); break;
    case 74: clockFace(c, p); break;
    case 75: clockHand(c, p); break;
    // Opaque: the window lies over the log, and the screen draws it translucent.
    case 160: messageBox(c, p, {16, 24, 56, 255}, {150, 190, 255, 255}); break;
    case 161: messageBox(c, p, {60, 40, 20, 255}, Gold); break;
    case 162: namePlate(c, p); break;
    case 163: backlog(c, p); break;
    case 164: mapOverlay(c, p); break;
    case 18: case 19: case 20: case 21: battleBar(c, p); break;
    case 400: case 401: memberFrame(c, p, p.id == 400 ? Gold : Rgba{230, 60, 50, 255}); break;
    case 402: c.ellipse(p.x + p.w / 2.0, p.y + p.h / 2.0, p.w / 2.0 - 2, p.h / 6.0, {255, 230, 160, 200}); break;
    case 403: c.verticalGradient(p.x, p.y, p.w, p.h, {90, 90, 90, 255}, {20, 20, 20, 255}); break;
    case 404: battleBanner(c, p); break;
    // Solid too: the battle log's panel lies over the blurred base log.
    case 405: panel(c, p, {16, 24, 48, 255}, {150, 190, 255, 255}); break;
    // The quest details' stamps: drawn over the details' lower right corner.
    case 300: stamp(c, p, "受注可", {40, 150, 90, 255}); break;
    case 301: stamp(c, p, "受注不可", {200, 50, 50, 255}); break;
    case 302: stamp(c, p, "クリア済", {220, 160, 30, 255}); break;
    default: plainPiece(c, p); break;
    }
}

// A burst behind a banner: rays from the middle, a band across with its
// word, or a framed plate where the screen writes its own; drawn grown
// and added, it reads as a flash.
void Pictures::burst(Canvas& c, Piece const& p, Rgba light, char const* word)
{
    double const cx = p.x + p.w / 2.0, cy = p.y + p.h / 2.0;
    constexpr int Rays = 24;
    for (int k = 0; k < Rays; ++k) {
        double const a = k * 2 * 3.14159265358979 / Rays;
        double const reach = (k % 2 == 0 ? 0.48 : 0.36) * std::min(p.w * 1.0, p.h * 1.6);
        double const ex = std::clamp(cx + reach * std::cos(a), p.x + 1.0, p.x + p.w - 2.0);
        double const ey = std::clamp(cy + reach * 0.6 * std::sin(a), p.y + 1.0, p.y + p.h - 2.0);
        c.line(cx, cy, ex, ey, k % 2 == 0 ? 10 : 6, {light.r, light.g, light.b, 110});
    }
    c.ellipse(cx, cy, p.w * 0.22, p.h * 0.3, {light.r, light.g, light.b, 150});
    c.ellipse(cx, cy, p.w * 0.12, p.h * 0.16, {255, 255, 240, 200});
    if (word == nullptr) {
        // The result screens and the confirm write into the plate centred on
        // the screen: from the confirm's question (y 220) to the victory's
        // third row of gauges and figures (y 451) and the second row of loot,
        // from x 155 to the gauges' right end (649). At 600 x 360 the plate
        // spans (140, 206)-(660, 468).
        int const left = p.x + p.w / 15;
        int const top = p.y + p.h * 43 / 180;
        int const w = p.w - 2 * (p.w / 15);
        int const h = p.h * 131 / 180;
        c.roundedBox(left, top, w, h, 14, Gold);
        roundedGradient(c, left + 3, top + 3, w - 6, h - 6, 12, {60, 40, 30, 235}, {24, 16, 20, 235});
        cornerId(c, p.x, p.y, p.w - 6, p.h - 4, p.id);
        return;
    }
    int const band = p.h / 4;
    int const top = static_cast<int>(cy) - band / 2;
    c.verticalGradient(p.x + 20, top, p.w - 40, band, Mix(light, White, 0.3), Darker(light, 0.45));
    c.fill(p.x + 20, top, p.w - 40, 3, White);
    c.fill(p.x + 20, top + band - 3, p.w - 40, 3, White);
    c.label(font_, p.x + 20, top, p.w - 40, band, word, White, Darker(light, 0.3), 56);
    cornerId(c, p.x, p.y, p.w - 6, p.h - 4, p.id);
}

// The experience gauge: the back a dark groove with a rim (read from x 3
// on, so its first pixels are a cap), the fill a bright bar with a shine.
void Pictures::gauge(Canvas& c, Piece const& p, bool fill)
{
    if (fill) {
        c.verticalGradient(p.x, p.y, p.w, p.h, {170, 255, 140, 255}, {30, 150, 60, 255});
        c.fill(p.x, p.y + 3, p.w, 3, {255, 255, 255, 120});
        for (int x = p.x + 20; x < p.x + p.w; x += 20) {
            c.fill(x, p.y + p.h - 6, 1, 4, {0, 60, 20, 160});
        }
        return;
    }
    c.fill(p.x, p.y, 3, p.h, Gold);
    c.verticalGradient(p.x + 3, p.y, p.w - 3, p.h, {10, 12, 24, 255}, {40, 44, 70, 255});
    c.frame(p.x + 3, p.y, p.w - 3, p.h, 2, {150, 160, 200, 255});
    for (int x = p.x + 23; x < p.x + p.w - 2; x += 20) {
        c.fill(x, p.y + p.h - 6, 1, 4, {150, 160, 200, 160});
    }
}

// A grid cell's frame: a rim round a dark well where a figure stands;
// the empty one is dim and crossed.
void Pictures::cell(Canvas& c, Piece const& p, bool lit)
{
    Rgba const edge = lit ? Rgba{200, 210, 255, 255} : Rgba{90, 90, 110, 255};
    c.roundedBox(p.x, p.y, p.w, p.h, 6, edge);
    roundedGradient(c, p.x + 2, p.y + 2, p.w - 4, p.h - 4, 5, lit ? Rgba{50, 60, 110, 230} : Rgba{30, 30, 40, 230},
                    lit ? Rgba{16, 20, 44, 230} : Rgba{12, 12, 18, 230});
    c.ellipse(p.x + p.w / 2.0, p.y + p.h - 9, p.w * 0.3, 3, {0, 0, 0, 90});
    if (!lit) {
        c.line(p.x + 12, p.y + 12, p.x + p.w - 12, p.y + p.h - 12, 2, edge);
    }
    if (labels_) {
        c.tinyNumber(p.x + 4, p.y + 4, p.id, 1, {edge.r, edge.g, edge.b, 160});
    }
}

// The main screen's clock: a dial with twelve ticks, turned about its middle.
void Pictures::clockFace(Canvas& c, Piece const& p)
{
    double const cx = p.x + p.w / 2.0, cy = p.y + p.h / 2.0, r = std::min(p.w, p.h) / 2.0 - 2;
    c.ellipse(cx, cy, r, r, {230, 220, 190, 255});
    c.ellipse(cx, cy, r - 4, r - 4, {40, 40, 70, 255});
    for (int k = 0; k < 12; ++k) {
        double const a = k * 3.14159265358979 / 6;
        c.line(cx + (r - 14) * std::sin(a), cy - (r - 14) * std::cos(a), cx + (r - 6) * std::sin(a),
               cy - (r - 6) * std::cos(a), k % 3 == 0 ? 3 : 1.5, Gold);
    }
}

// The clock's hand: it turns about the picture's middle, so it fills only
// the upper half, from the hub up; the lower half stays clear.
void Pictures::clockHand(Canvas& c, Piece const& p)
{
    double const cx = p.x + p.w / 2.0, cy = p.y + p.h / 2.0;
    c.line(cx, cy, cx, p.y + 2, p.w * 0.4, {255, 90, 60, 255});
    c.ellipse(cx, cy, p.w / 2.0 - 0.5, p.w / 2.0 - 0.5, Gold);
}

// A battle bar: the back dark, the fills one colour each (MP blue, HP
// green, low HP red), lighter at the top.
void Pictures::battleBar(Canvas& c, Piece const& p)
{
    Rgba const colors[4] = {{30, 30, 40, 255}, {70, 110, 240, 255}, {60, 200, 90, 255}, {230, 60, 50, 255}};
    Rgba const base = colors[p.id - 18];
    c.verticalGradient(p.x, p.y, p.w, p.h, Mix(base, White, 0.3), base);
    c.frame(p.x, p.y, p.w, p.h, 1, Darker(base, 0.5));
}

// A member panel's frame: a ring around an open middle where the
// portrait shows.
void Pictures::memberFrame(Canvas& c, Piece const& p, Rgba edge)
{
    c.frame(p.x, p.y, p.w, p.h, 4, edge);
    c.frame(p.x + 4, p.y + 4, p.w - 8, p.h - 8, 1, Darker(edge, 0.5));
}

// The battle's banner across the top: a band fading to one side with a
// bright rule (no words: the view draws it turned over).
void Pictures::battleBanner(Canvas& c, Piece const& p)
{
    c.horizontalGradient(p.x, p.y, p.w, p.h, {120, 20, 20, 230}, {20, 10, 30, 120});
    c.fill(p.x, p.y + p.h - 4, p.w, 2, Gold);
}

// The message window's box: translucent so the scene shows through, a
// lighter rim, and the place of the three text lines marked faintly.
void Pictures::messageBox(Canvas& c, Piece const& p, Rgba fill, Rgba edge)
{
    c.roundedBox(p.x, p.y, p.w, p.h, 14, {edge.r, edge.g, edge.b, 230});
    roundedGradient(c, p.x + 3, p.y + 3, p.w - 6, p.h - 6, 12, Mix(fill, White, 0.12), fill);
    for (int k = 1; k <= 3; ++k) {
        c.fill(p.x + 30, p.y + 12 + 30 * k, p.w - 60, 1, {edge.r, edge.g, edge.b, 50});
    }
    cornerId(c, p.x, p.y, p.w - 6, p.h - 4, p.id, {edge.r, edge.g, edge.b, 160});
}

// The speaker's name plate: a dark tag with a gold edge on the left, solid
// since it stands over the log's lines.
void Pictures::namePlate(Canvas& c, Piece const& p)
{
    c.roundedBox(p.x, p.y, p.w, p.h, p.h / 2, {236, 196, 92, 255});
    roundedGradient(c, p.x + 2, p.y + 2, p.w - 4, p.h - 4, p.h / 2 - 2, {60, 60, 100, 255}, {20, 20, 50, 255});
    c.fill(p.x + 14, p.y + 8, 5, p.h - 16, Gold);
    cornerId(c, p.x, p.y, p.w - 14, p.h + 2, p.id, {255, 255, 255, 120});
}

// The backlog: the whole screen covered (its lines would cross the log's
// below), ruled every 25 pixels where the lines stand, with the scroll
// bar's track on the right. The game writes its 22 lines from y 35 to 585,
// so the title keeps to the band above them.
void Pictures::backlog(Canvas& c, Piece const& p)
{
    c.verticalGradient(p.x, p.y, p.w, p.h, {10, 14, 36, 255}, {4, 6, 18, 255});
    c.frame(p.x + 4, p.y + 4, p.w - 8, p.h - 8, 2, {150, 190, 255, 200});
    c.outlinedText(font_, 18, p.x + 30, p.y + 9, "バックログ", White, Ink, 2);
    for (int y = p.y + 585; y >= p.y + 35; y -= 25) {
        c.fill(p.x + 24, y, p.w - 80, 1, {150, 190, 255, 45});
    }
    c.fill(p.x + p.w - 40, p.y + 50, 6, p.h - 100, {150, 190, 255, 90});
    cornerId(c, p.x, p.y, p.w - 14, p.h - 12, p.id, {150, 190, 255, 200});
}

// The map's light: dark in the middle and bright at the edges, so added
// in colour it tints the edges most and taken away it darkens them.
void Pictures::mapOverlay(Canvas& c, Piece const& p)
{
    double const cx = p.x + p.w / 2.0;
    double const cy = p.y + p.h / 2.0;
    double const reach = std::hypot(p.w / 2.0, p.h / 2.0);
    for (int j = 0; j < p.h; ++j) {
        for (int i = 0; i < p.w; ++i) {
            double const d = std::hypot(p.x + i - cx, p.y + j - cy) / reach;
            auto const v = static_cast<std::uint8_t>(std::clamp(40 + 215 * d * d, 0.0, 255.0));
            c.set(p.x + i, p.y + j, {v, v, v, 255});
        }
    }
    cornerId(c, p.x, p.y, p.w - 6, p.h - 4, p.id, {0, 0, 0, 200});
}

// The icons of the dungeon map: entry and stairs of the six bands, the
// terrain tiles with their edges, and the white particles the map tints.
bool Pictures::mapIcon(Canvas& c, Piece const& p)
{
    // Band b's floor, other terrain and edges below, left, above, right.
    static constexpr int Bands[6][6] = {{256, 286, 262, 263, 264, 265}, {287, 257, 296, 297, 298, 299},
                                        {258, 288, 270, 271, 272, 273}, {259, 289, 274, 275, 276, 277},
                                        {260, 290, 278, 279, 280, 281}, {261, 291, 282, 283, 284, 285}};
    Rgba const floors[6] = {{96, 128, 72, 255}, {88, 96, 120, 255}, {110, 100, 140, 255},
                            {130, 110, 86, 255}, {140, 70, 50, 255}, {70, 70, 90, 255}};
    int const x = p.x;
    int const y = p.y;
    if (p.id >= 200 && p.id <= 211) {
        int const band = (p.id - 200) % 6;
        Rgba const base = floors[band];
        if (p.id < 206) {
            // The entry: a lit doorway with an arrow out.
            c.fill(x, y, 32, 32, Darker(base, 0.5));
            c.roundedBox(x + 4, y + 2, 24, 28, 10, Mix(base, White, 0.25));
            c.roundedBox(x + 8, y + 6, 16, 24, 7, {250, 230, 150, 255});
            c.line(x + 16, y + 24, x + 16, y + 11, 3, Ink);
            c.line(x + 11, y + 15, x + 16, y + 10, 3, Ink);
            c.line(x + 21, y + 15, x + 16, y + 10, 3, Ink);
        } else {
            // The stairs: steps going down into the dark.
            c.fill(x + 2, y + 2, 28, 28, Ink);
            for (int k = 0; k < 4; ++k) {
                c.fill(x + 2 + 6 * k, y + 4 + 6 * k, 28 - 6 * k, 5, Mix(base, White, 0.5 - 0.1 * k));
            }
            c.frame(x + 1, y + 1, 30, 30, 1, Gold);
        }
        if (labels_) {
            c.tinyNumber(x + 2, y + 2, band + 1, 1, White);
        }
        return true;
    }
    if (p.id == 316 || p.id == 317 || p.id == 320) {
        double const cx = x + p.w / 2.0;
        double const cy = y + p.h / 2.0;
        if (p.id == 316) {
            // A leaf, its vein darker.
            c.ellipse(cx, cy, 6, 12, {230, 230, 230, 255});
            c.line(cx, cy - 11, cx, cy + 13, 1.5, {150, 150, 150, 255});
        } else if (p.id == 317) {
            // A soft flake.
            c.ellipse(cx, cy, 9, 9, {255, 255, 255, 110});
            c.ellipse(cx, cy, 5, 5, White);
        } else {
            // A spark: a four-pointed star.
            c.line(cx - 13, cy, cx + 13, cy, 2.5, White);
            c.line(cx, cy - 13, cx, cy + 13, 2.5, White);
            c.ellipse(cx, cy, 4, 4, White);
        }
        return true;
    }
    if (p.id < 256 || p.id > 299) {
        return false;
    }
    for (int band = 0; band < 6; ++band) {
        for (int kind = 0; kind < 6; ++kind) {
            if (Bands[band][kind] != p.id) {
                continue;
            }
            Rgba const base = floors[band];
            if (kind == 0) {
                floorTile(c, x, y, base, p.id);
            } else if (kind == 1) {
                // The other terrain: water, rippled.
                c.verticalGradient(x, y, 32, 32, Mix(base, {60, 120, 220, 255}, 0.7), Mix(base, {20, 50, 140, 255}, 0.7));
                c.line(x + 5, y + 11, x + 15, y + 11, 1.5, {200, 230, 255, 200});
                c.line(x + 16, y + 22, x + 27, y + 22, 1.5, {200, 230, 255, 200});
            } else {
                // An edge toward a wall: a dark rim on that side only.
                Rgba const shade = Darker(base, 0.3);
                switch (kind) {
                case 2: c.verticalGradient(x, y + 24, 32, 8, {0, 0, 0, 0}, shade); break;
                case 3: c.horizontalGradient(x, y, 8, 32, shade, {0, 0, 0, 0}); break;
                case 4: c.verticalGradient(x, y, 32, 8, shade, {0, 0, 0, 0}); break;
                default: c.horizontalGradient(x + 24, y, 8, 32, {0, 0, 0, 0}, shade); break;
                }
                return true;
            }
            tileId(c, p);
            return true;
        }
    }
    // Terrain ids no band uses: a plain floor in grey, tinted by the id.
    floorTile(c, x, y, HueOf(p.id, 0.15, 0.45), p.id);
    tileId(c, p);
    return true;
}

void Pictures::tileId(Canvas& c, Piece const& p)
{
    if (labels_) {
        c.tinyNumber(p.x + 32 - Canvas::tinyNumberWidth(p.id, 1) - 1, p.y + 26, p.id, 1, {255, 255, 255, 150});
    }
}

// A floor of four flagstones, each a little different.
void Pictures::floorTile(Canvas& c, int x, int y, Rgba base, int id)
{
    for (int k = 0; k < 4; ++k) {
        int const sx = x + (k % 2) * 16;
        int const sy = y + (k / 2) * 16;
        double const shade = 0.85 + 0.05 * ((id + k * 3) % 4);
        c.fill(sx, sy, 16, 16, Darker(base, 0.6));
        c.fill(sx + 1, sy + 1, 14, 14, Darker(base, shade));
        c.fill(sx + 2, sy + 2, 5, 1, Mix(base, White, 0.3));
    }
}

// A red theatre curtain in folds with a gold valance at both edges: it is
// drawn as the upper and the lower half of the screen.
void Pictures::curtain(Canvas& c, Piece const& p)
{
    int const folds = 12;
    for (int i = 0; i < p.w; ++i) {
        double const phase = 2 * 3.14159265358979 * folds * i / p.w;
        double const light = 0.55 + 0.45 * std::cos(phase);
        Rgba const velvet{static_cast<std::uint8_t>(60 + 150 * light), static_cast<std::uint8_t>(8 + 20 * light),
                          static_cast<std::uint8_t>(16 + 24 * light), 255};
        c.verticalGradient(p.x + i, p.y, 1, p.h, Darker(velvet, 0.8), velvet);
    }
    int const band = std::max(6, p.h / 14);
    for (int edge : {p.y, p.y + p.h - band}) {
        c.verticalGradient(p.x, edge, p.w, band, Gold, Darker(Gold, 0.6));
        for (int i = p.x + 8; i < p.x + p.w; i += 16) {
            c.ellipse(i, edge + band / 2.0, 3, 3, {255, 240, 180, 255});
        }
    }
    cornerId(c, p.x, p.y, p.w, p.h - band, p.id, {255, 220, 140, 200});
}

void Pictures::answerButton(Canvas& c, Piece const& p, char const* word, char const* latin, Rgba colour)
{
    double const cx = p.x + p.w / 2.0;
    double const cy = p.y + p.h / 2.0;
    double const r = std::min(p.w, p.h) / 2.0 - 3;
    c.ellipse(cx, cy + 3, r, r, {0, 0, 0, 110});
    c.ellipse(cx, cy, r, r, White);
    c.ellipse(cx, cy, r - 5, r - 5, colour);
    c.ellipse(cx, cy - r * 0.35, r * 0.7, r * 0.45, {255, 255, 255, 50});
    int const h = p.h / 4;
    c.label(font_, p.x, static_cast<int>(cy) - h - 4, p.w, h + 8, word, White, Darker(colour, 0.4), 36);
    c.label(font_, p.x, static_cast<int>(cy) + 8, p.w, h, latin, White, Darker(colour, 0.4), 24);
    if (labels_) {
        c.tinyNumber(static_cast<int>(cx) - Canvas::tinyNumberWidth(p.id, 1) / 2, static_cast<int>(cy + r) - 16,
                     p.id, 1, {255, 255, 255, 180});
    }
}

// A rounded box filled with a vertical gradient, its corners left as they were.
void Pictures::roundedGradient(Canvas& c, int x, int y, int w, int h, int radius, Rgba top, Rgba bottom)
{
    Canvas inner(w, h);
    inner.verticalGradient(0, 0, w, h, top, bottom);
    Canvas shaped(w, h);
    shaped.roundedBox(0, 0, w, h, radius, White);
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            if (shaped.at(i, j).a != 0) {
                c.set(x + i, y + j, inner.at(i, j));
            }
        }
    }
}

// A framed window: an edge, a dark rim, a gradient inside, the heading
// when there is one, a rule under it on windows tall enough for one.
void Pictures::panel(Canvas& c, Piece const& p, Rgba fill, Rgba edge, std::string const& heading)
{
    c.roundedBox(p.x, p.y, p.w, p.h, 18, edge);
    c.roundedBox(p.x + 3, p.y + 3, p.w - 6, p.h - 6, 16, Darker(fill, 0.6));
    roundedGradient(c, p.x + 5, p.y + 5, p.w - 10, p.h - 10, 14, Mix(fill, White, 0.18), fill);
    if (!heading.empty()) {
        c.outlinedText(font_, 22, p.x + 30, p.y + 12, heading, White, Darker(fill, 0.3), 2);
    }
    if (p.h >= 200) {
        c.fill(p.x + 20, p.y + 40, p.w - 40, 2, {edge.r, edge.g, edge.b, 140});
    }
    cornerId(c, p.x, p.y, p.w - 8, p.h - 6, p.id);
}

// The save and load screens' window: the ten slot rows of 350 x 42 sit at
// (60, 60 + 44 i) of it, the summary of the chosen slot right of them.
void Pictures::fileWindow(Canvas& c, Piece const& p, char const* heading, char const* latin, Rgba fill, Rgba edge)
{
    c.roundedBox(p.x, p.y, p.w, p.h, 16, edge);
    c.roundedBox(p.x + 2, p.y + 2, p.w - 4, p.h - 4, 14, Darker(fill, 0.5));
    roundedGradient(c, p.x + 4, p.y + 4, p.w - 8, p.h - 8, 12, Mix(fill, White, 0.15), fill);
    int const width = c.outlinedText(font_, 24, p.x + 60, p.y + 14, heading, White, Darker(fill, 0.3), 2);
    c.outlinedText(font_, 14, p.x + 72 + width, p.y + 22, latin, Gold, Darker(fill, 0.3), 1);
    c.fill(p.x + 20, p.y + 50, p.w - 40, 2, {edge.r, edge.g, edge.b, 150});
    // The list's well behind the rows, and the summary's.
    Rgba const wellTop = Darker(fill, 0.45);
    Rgba const wellBottom = Darker(fill, 0.7);
    roundedGradient(c, p.x + 50, p.y + 56, 370, p.h - 60, 8, wellTop, wellBottom);
    roundedGradient(c, p.x + 440, p.y + 56, p.w - 460, p.h - 60, 8, wellTop, wellBottom);
    c.label(font_, p.x + 440, p.y + 60, p.w - 460, 30, "記録の詳細", Gold, Ink, 18);
    c.fill(p.x + 456, p.y + 92, p.w - 492, 1, {edge.r, edge.g, edge.b, 120});
    cornerId(c, p.x, p.y, p.w - 8, p.h - 4, p.id);
}

// One slot row of those windows, `lit` while the pointer is on it.
void Pictures::fileRow(Canvas& c, Piece const& p, Rgba lit)
{
    bool const plain = lit.a == 0;
    Rgba const top = plain ? Rgba{70, 85, 130, 230} : Mix(lit, White, 0.1);
    Rgba const bottom = plain ? Rgba{30, 38, 70, 230} : Darker(lit, 0.55);
    c.roundedBox(p.x, p.y, p.w, p.h, 8, plain ? Rgba{150, 170, 220, 255} : Mix(lit, White, 0.6));
    roundedGradient(c, p.x + 2, p.y + 2, p.w - 4, p.h - 4, 6, top, bottom);
    c.fill(p.x + 10, p.y + 3, p.w - 20, 1, {255, 255, 255, 70});
    // The slot number's seat.
    c.roundedBox(p.x + 8, p.y + 6, 68, p.h - 12, 5, {0, 0, 0, 60});
}

// A round stamp in ink of one colour on clear ground, its word across the
// middle; the corners stay clear so the details' text beside it shows.
void Pictures::stamp(Canvas& c, Piece const& p, char const* word, Rgba ink)
{
    double const cx = p.x + p.w / 2.0, cy = p.y + p.h / 2.0;
    double const r = std::min(p.w, p.h) / 2.0 - 10;
    c.arc(cx, cy, r, r, 0, 360, 6, ink, 96);
    c.arc(cx, cy, r - 11, r - 11, 0, 360, 2, ink, 96);
    int const left = static_cast<int>(cx - r) + 4;
    int const width = static_cast<int>(2 * r) - 8;
    int const band = static_cast<int>(r * 0.5);
    int const top = static_cast<int>(cy) - band / 2;
    c.fill(left, top, width, band, ink);
    c.label(font_, left, top, width, band, word, White, Darker(ink, 0.5), 40);
    cornerId(c, p.x, p.y, p.w, p.h, p.id, Darker(ink, 0.6));
}

// A small ribbon that marks an entry: red cloth, a notch cut at its foot.
void Pictures::ribbon(Canvas& c, Piece const& p)
{
    Rgba const cloth{200, 40, 60, 255};
    c.verticalGradient(p.x + 2, p.y, p.w - 4, p.h - 6, Mix(cloth, White, 0.25), Darker(cloth, 0.75));
    for (int j = 0; j < 8; ++j) {
        int const half = (p.w - 4) / 2;
        int const cut = half * (8 - j) / 8;
        c.fill(p.x + 2, p.y + p.h - 8 + j, half - cut, 1, Darker(cloth, 0.75));
        c.fill(p.x + 2 + half + cut, p.y + p.h - 8 + j, half - cut, 1, Darker(cloth, 0.75));
    }
    c.fill(p.x + 2, p.y, 2, p.h - 6, Gold);
    c.fill(p.x + p.w - 4, p.y, 2, p.h - 6, Gold);
    c.fill(p.x, p.y, p.w, 3, Darker(Gold, 0.7));
    c.ellipse(p.x + p.w / 2.0, p.y + 11, 4, 4, {255, 230, 160, 255});
}

void Pictures::bar(Canvas& c, Piece const& p, bool lit)
{
    Rgba const top = lit ? Rgba{255, 214, 120, 240} : Rgba{60, 80, 140, 210};
    Rgba const bottom = lit ? Rgba{200, 110, 30, 240} : Rgba{25, 35, 75, 210};
    Rgba const edge = lit ? Rgba{255, 250, 220, 255} : Rgba{140, 170, 230, 255};
    c.roundedBox(p.x, p.y, p.w, p.h, p.h / 2, edge);
    roundedGradient(c, p.x + 2, p.y + 2, p.w - 4, p.h - 4, p.h / 2 - 2, top, bottom);
    if (lit) {
        c.ellipse(p.x + 26, p.y + p.h / 2.0, 7, 7, White);
    }
    cornerId(c, p.x, p.y + 4, p.w - 16, p.h - 4, p.id, lit ? Rgba{90, 40, 0, 200} : Rgba{200, 210, 255, 160});
}

}  // namespace demogen
