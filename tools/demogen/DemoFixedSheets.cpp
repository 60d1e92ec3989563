// The sheets a fixed division cuts: strips of words, digits and marks.
#include <algorithm>
#include <cmath>

#include "DemoPicturesInternal.h"

namespace demogen {

// A sheet of `count` pieces of w x h, side by side or one under the other.
template <typename Draw>
void Pictures::strip(std::string const& relative, int count, int w, int h, bool down, Draw draw)
{
    // A strip that goes down grows in height only, one that goes across in width only: 89 pieces
    // of 400 x 25 going down make a 400 x 2225 canvas.
    Canvas c(down ? w : w * count, down ? h * count : h);
    for (int k = 0; k < count; ++k) {
        // draw gets the piece's top left corner on the whole sheet, so it must add x and y to its
        // own coordinates.
        draw(c, down ? 0 : k * w, down ? k * h : 0, k);
    }
    save(c, relative);
}

// The strips set between other drawings: the class book's two header
// lines (drawn from x 645, so in their first 150 pixels); the save and load
// screens' rows: "ファイル" in the 30 pixels before the slot number (so in
// half-width letters), the play time's label, the empty slot's words, the
// slot numbers 1-10 and the hours' colon.
std::string Pictures::stripWord(int k)
{
    // An empty result means the strip has no words of its own; fixedSheets then draws a coloured
    // band there instead.
    switch (k) {
    case 9: return "決定で思い出す";
    case 10: return "取消で閉じる";
    case 29: return "プレイ時間";
    case 34: return "ﾌｧｲﾙ";
    case 35: return "データがありません";
    case 47: return ":";
    // Strip 37 gives "1" and strip 46 gives "10".
    default: return k >= 37 && k <= 46 ? std::to_string(k - 36) : std::string();
    }
}

void Pictures::fixedSheets()
{
    strip("cg/sysmsglist_01.png", 89, 400, 25, true, [&](Canvas& c, int x, int y, int k) {
        if (std::string const word = stripWord(k); !word.empty()) {
            // Words set between other drawings: bare lettering, as the digits are.
            int const room = k == 34 ? 30 : k == 9 || k == 10 ? 150 : 400;
            int size = 20;
            // Shrinks the lettering until it fits its room with 6 pixels to spare, but stops at
            // size 8 even if the word is still too wide.
            while (size > 8 && Canvas::textWidth(font_, size, word) + 6 > room) {
                --size;
            }
            // Centres by the font size, then lifts by one pixel: size 20 in the 25 pixel row
            // starts at y + 1.
            c.outlinedText(font_, size, x + (k == 47 ? 4 : 2), y + (25 - size) / 2 - 1, word, White,
                           {30, 30, 60, 255}, 2);
            // Leaves before the band and its number, so these words come out the same with or
            // without labels.
            return;
        }
        // The offset added to the index (300 here, 400 to 800 below) keeps the sheets' HueOf
        // arguments from overlapping.
        Rgba const base = HueOf(k + 300, 0.5, 0.55);
        c.horizontalGradient(x, y, 400, 25, {base.r, base.g, base.b, 230}, {base.r, base.g, base.b, 40});
        c.fill(x, y + 24, 400, 1, Gold);
        if (labels_) {
            c.outlinedText(font_, 16, x + 8, y + 3, "メッセージ帯 #" + std::to_string(k), White, Ink, 1);
        }
    });
    strip("cg/sysmsglist_04.png", 8, 600, 300, true, [&](Canvas& c, int x, int y, int k) {
        panel(c, {k, x, y, 600, 300, {}}, Darker(HueOf(k + 400, 0.5, 0.5), 1.0), Gold);
        if (labels_) {
            c.label(font_, x, y + 100, 600, 80, "メッセージ枠 #" + std::to_string(k), White, Ink, 40);
        }
    });
    strip("cg/explode_01.png", 25, 64, 64, false, [&](Canvas& c, int x, int y, int k) {
        // Counting from k + 1 keeps the first frame's radius above zero: t runs from 0.04 to 1,
        // the outer radius from 1.2 to 30, and fade from 246 down to 51.
        double const t = (k + 1) / 25.0;
        auto const fade = static_cast<std::uint8_t>(255 * (1 - t * 0.8));
        // Largest first, so that the smaller, brighter discs lie on top.
        c.ellipse(x + 32, y + 32, 30 * t, 30 * t, {200, 60, 20, fade});
        c.ellipse(x + 32, y + 32, 22 * t, 22 * t, {255, 170, 40, fade});
        c.ellipse(x + 32, y + 32, 12 * t, 12 * t, {255, 250, 200, fade});
        if (labels_) {
            c.tinyNumber(x + 2, y + 2, k, 1, White);
        }
    });
    strip("cg/alphabet_01.png", 26, 26, 25, true, [&](Canvas& c, int x, int y, int k) {
        c.label(font_, x, y, 26, 25, std::string(1, static_cast<char>('A' + k)), White, Ink, 24);
    });
    for (int size : {8, 6}) {
        strip(size == 8 ? "cg/radar1.png" : "cg/radar2.png", 8, size, size, false, [&](Canvas& c, int x, int y, int k) {
            // Half a pixel is kept free at the edge: radius 3.5 in the 8 pixel piece, 2.5 in the 6
            // pixel one.
            c.ellipse(x + size / 2.0, y + size / 2.0, size / 2.0 - 0.5, size / 2.0 - 0.5, HueOf(k * 2 + 1, 0.8, 1.0));
        });
    }
    strip("cg/damage_type.png", 2, 80, 32, true, [&](Canvas& c, int x, int y, int k) {
        plainPiece(c, {k, x, y, 80, 32, {}});
        // Covers the plain piece except for a border 2 pixels wide.
        c.fill(x + 2, y + 2, 76, 28, k == 0 ? Rgba{170, 60, 40, 255} : Rgba{70, 60, 190, 255});
        // The first is what a missed hit shows in place of its "0".
        c.label(font_, x, y, 80, 32, k == 0 ? "MISS" : "魔法", White, Ink, 22);
    });
    strip("cg/rp.png", 11, 13, 36, false, [&](Canvas& c, int x, int y, int k) {
        c.label(font_, x, y, 13, 36, k < 10 ? std::to_string(k) : std::string("+"), Gold, Ink, 20);
    });
    for (int n = 1; n <= 11; ++n) {
        Canvas c(48, 224);
        Rgba const base = HueOf(n + 500, 0.45, 0.7);
        for (int k = 0; k < 42; ++k) {
            // Three columns by fourteen rows of 16 pixel tiles fill the 48 x 224 canvas exactly;
            // tile 41 lands at 32, 208.
            tile(c, k % 3 * 16, k / 3 * 16, base, k, k);
        }
        if (labels_) {
            c.tinyNumber(2, 2, n, 1, Gold);
        }
        save(c, Printf("cg/maptile%d.png", n));
    }
    for (int n = 1; n <= 4; ++n) {
        Canvas c(48, 16);
        for (int k = 0; k < 3; ++k) {
            // k + n repeats between sheets (n 1, k 1 and n 2, k 0 both give 2), while n * 10 + k
            // is different for each tile.
            tile(c, k * 16, 0, HueOf(n + 520, 0.6, 0.8), k + n, n * 10 + k);
        }
        save(c, Printf("cg/maptiletipss%d.png", n));
    }
    for (int n = 1; n <= 19; ++n) {
        Canvas c(64, 64);
        Rgba const hue = HueOf(n + 600, 0.6, 1.0);
        // Ten discs, radius 30 down to 3: the centre lies under all of them, the rim under one.
        // Multiples of three are flattened to half height.
        for (int r = 30; r > 0; r -= 3) {
            c.ellipse(32, 32, r, r * (n % 3 == 0 ? 0.5 : 1.0), {hue.r, hue.g, hue.b, static_cast<std::uint8_t>(40)});
        }
        // Independent of the flattening above, so effect 6 has both the flat shape and the cross.
        if (n % 2 == 0) {
            c.line(8, 32, 56, 32, 3, White);
            c.line(32, 8, 32, 56, 3, White);
        }
        if (labels_) {
            c.tinyNumber(2, 2, n, 1, White);
        }
        save(c, Printf("cg/effect/effect%02d.png", n));
    }
    Canvas shadow(64, 32);
    // Both radii shrink together, from 31 x 15 to 10 x 4.5, which keeps the outline a flat oval.
    for (int r = 0; r < 8; ++r) {
        shadow.ellipse(32, 16, 31 - r * 3, 15 - r * 1.5, {0, 0, 0, 30});
    }
    save(shadow, "cg/shadow.png");
    for (int n = 1; n <= 37; ++n) {
        Canvas c(160, 40);
        plainPiece(c, {n, 0, 0, 160, 40, "メニュー"});
        save(c, Printf("cg/menu/menu%d.png", n));
    }
    for (int n = 1; n <= 5; ++n) {
        Canvas c(128, 128);
        Rgba const hue = HueOf(n + 700, 0.35, 1.0);
        // The same stacking as the effects, with 21 fainter discs.
        for (int r = 63; r > 0; r -= 3) {
            c.ellipse(64, 64, r, r, {hue.r, hue.g, hue.b, 14});
        }
        if (labels_) {
            c.tinyNumber(4, 4, n, 2, White);
        }
        save(c, Printf("cg/light%d.png", n));
    }
    for (int n = 1; n <= 29; ++n) {
        Canvas c(64, 64);
        Rgba const hue = HueOf(n + 800);
        // The darker box must come first: the lighter one overlaps it, leaving a dark edge at the
        // sides and below.
        c.roundedBox(6, 10, 52, 48, 8, Darker(hue, 0.6));
        c.roundedBox(10, 6, 44, 44, 8, hue);
        if (labels_) {
            c.label(font_, 10, 6, 44, 44, "#" + std::to_string(n), White, Ink, 20);
        } else {
            // A lit face on the block.
            c.roundedBox(16, 12, 32, 32, 6, Mix(hue, White, 0.25));
            c.ellipse(32, 28, 8, 8, Darker(hue, 0.7));
        }
        save(c, Printf("cg/object/object%d.png", n));
    }
}

}  // namespace demogen
