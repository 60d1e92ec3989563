// The demo data's pictures, drawn from shapes, gradients and labels: every
// piece a table or a fixed division cuts out is a piece of its own showing its id.
#include "DemoPictures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "Canvas.h"

namespace demogen {

namespace {

namespace fs = std::filesystem;

constexpr Rgba White{255, 255, 255, 255};
constexpr Rgba Ink{20, 20, 30, 255};
constexpr Rgba Gold{236, 196, 92, 255};

int Number(TableRow const& row, std::size_t column)
{
    return column < row.size() ? std::atoi(row[column].c_str()) : 0;
}

std::string Column(TableRow const& row, std::size_t column)
{
    return column < row.size() && row[column] != "-" ? row[column] : std::string();
}

std::string Printf(char const* format, int n)
{
    char text[64];
    std::snprintf(text, sizeof text, format, n);
    return text;
}

// A rectangle of a picture table: id, place and the label of its comment column.
struct Piece {
    int id = 0;
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    std::string label;
};

class Pictures {
public:
    Pictures(std::string const& tables, std::string const& resource, std::string const& fontPath)
        : tables_(tables), resource_(resource), font_(fontPath)
    {
    }

    // Jobs 0-5 the sheets, from 6 on one character row each.
    static constexpr int SheetJobs = 6;

    bool run(int job)
    {
        if (!font_.ok()) {
            std::fprintf(stderr, "demogen: no font\n");
            return false;
        }
        switch (job) {
        case 0: loadingPictures(); break;
        case 1: tableSheets(); break;
        case 2: numberSheets(); break;
        case 3: tileSheets(); break;
        case 4: fixedSheets(); break;
        case 5: stageMap(); break;
        default: character(ReadTable(tables_, "character.txt").at(static_cast<std::size_t>(job - SheetJobs))); break;
        }
        return ok_;
    }

    std::vector<std::string> const& files() const { return files_; }

private:
    void save(Canvas const& canvas, std::string const& relative)
    {
        fs::path const path = fs::path(resource_) / relative;
        fs::create_directories(path.parent_path());
        bool const jpeg = path.extension() == ".jpg";
        if (!(jpeg ? canvas.writeJpeg(path.string(), 85) : canvas.writePng(path.string()))) {
            std::fprintf(stderr, "demogen: cannot write %s\n", path.string().c_str());
            ok_ = false;
        }
        files_.push_back(relative);
    }

    // The id in the corner of a picture that has a drawing of its own.
    void cornerId(Canvas& c, int x, int y, int w, int h, int id, Rgba colour = {255, 255, 255, 160})
    {
        std::string const text = "#" + std::to_string(id);
        int const width = Canvas::textWidth(font_, 12, text);
        c.text(font_, 12, x + w - width - 6, y + h - 17, text, colour);
    }

    // A piece with nothing special to show: its own colour, a frame, its id and label.
    void plainPiece(Canvas& c, Piece const& p)
    {
        Rgba const base = HueOf(p.id);
        c.verticalGradient(p.x, p.y, p.w, p.h, Mix(base, White, 0.35), Darker(base, 0.7));
        int const border = std::min(p.w, p.h) >= 24 ? 2 : 1;
        c.frame(p.x, p.y, p.w, p.h, border, Darker(base, 0.4));
        std::string const id = "#" + std::to_string(p.id);
        bool const twoLines = !p.label.empty() && p.h >= 36;
        if (twoLines) {
            int const half = (p.h - 2 * border) / 2;
            c.label(font_, p.x + border, p.y + border + 2, p.w - 2 * border, half, id, White, Ink, 28);
            if (c.label(font_, p.x + border, p.y + border + half - 2, p.w - 2 * border, half, p.label, White, Ink, 22)) {
                return;
            }
        }
        if (twoLines || c.label(font_, p.x + border, p.y + border, p.w - 2 * border, p.h - 2 * border, id, White, Ink)) {
            return;
        }
        int const scale = p.h >= 14 && Canvas::tinyNumberWidth(p.id, 2) + 2 <= p.w ? 2 : 1;
        if (Canvas::tinyNumberWidth(p.id, scale) <= p.w && 5 * scale <= p.h) {
            c.tinyNumber(p.x + (p.w - Canvas::tinyNumberWidth(p.id, scale)) / 2, p.y + (p.h - 5 * scale) / 2, p.id,
                         scale, White);
        }
    }

    // A sheet cut by a picture table, as large as its rows need.
    void sheet(std::vector<Piece> const& pieces, std::string const& relative, void (Pictures::*special)(Canvas&, Piece const&))
    {
        int width = 1;
        int height = 1;
        for (Piece const& p : pieces) {
            width = std::max(width, p.x + p.w);
            height = std::max(height, p.y + p.h);
        }
        Canvas c(width, height);
        for (Piece const& p : pieces) {
            if (special != nullptr) {
                (this->*special)(c, p);
            } else {
                plainPiece(c, p);
            }
        }
        save(c, relative);
    }

    void tableSheets()
    {
        struct Table {
            char const* file;
            char const* sheet;
            void (Pictures::*special)(Canvas&, Piece const&);
        };
        Table const tables[] = {
            {"image.txt", "cg/imagearchive_%02d.png", &Pictures::imagePiece},
            {"imageobject.txt", "cg/imageobject_%02d.png", nullptr},
            {"imageicon.txt", "icon/iconlist_%02d.png", &Pictures::iconPiece},
        };
        for (Table const& table : tables) {
            std::map<int, std::vector<Piece>> sheets;
            for (TableRow const& row : ReadTable(tables_, table.file)) {
                sheets[Number(row, 5)].push_back(
                    {Number(row, 0), Number(row, 1), Number(row, 2), Number(row, 3), Number(row, 4), Column(row, 6)});
            }
            for (auto const& [number, pieces] : sheets) {
                sheet(pieces, Printf(table.sheet, number), table.special);
            }
        }
    }

    void iconPiece(Canvas& c, Piece const& p)
    {
        if (mapIcon(c, p)) {
            return;
        }
        Rgba const base = HueOf(p.id, 0.6, 0.9);
        c.fill(p.x, p.y, p.w, p.h, Darker(base, 0.35));
        // Shapes in turn, so that neighbours differ in more than colour.
        double const cx = p.x + p.w / 2.0;
        double const cy = p.y + p.h / 2.0 - 3;
        double const r = std::min(p.w, p.h) * 0.3;
        switch (p.id % 4) {
        case 0: c.ellipse(cx, cy, r, r, base); break;
        case 1: c.roundedBox(static_cast<int>(cx - r), static_cast<int>(cy - r), static_cast<int>(2 * r),
                             static_cast<int>(2 * r), 3, base); break;
        case 2: c.line(cx - r, cy + r, cx + r, cy - r, r * 0.8, base); break;
        default:
            c.line(cx - r, cy + r * 0.8, cx, cy - r, 3, base);
            c.line(cx, cy - r, cx + r, cy + r * 0.8, 3, base);
            c.line(cx - r, cy + r * 0.8, cx + r, cy + r * 0.8, 3, base);
            break;
        }
        c.frame(p.x, p.y, p.w, p.h, 1, base);
        int const width = Canvas::tinyNumberWidth(p.id, 1);
        c.fill(p.x + p.w - width - 3, p.y + p.h - 8, width + 2, 7, {0, 0, 0, 170});
        c.tinyNumber(p.x + p.w - width - 2, p.y + p.h - 7, p.id, 1, White);
    }

    // The rows the screens fix get drawings of their own.
    void imagePiece(Canvas& c, Piece const& p)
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
        case 160: messageBox(c, p, {16, 24, 56, 215}, {150, 190, 255, 255}); break;
        case 161: messageBox(c, p, {60, 40, 20, 215}, Gold); break;
        case 162: namePlate(c, p); break;
        case 163: backlog(c, p); break;
        case 164: mapOverlay(c, p); break;
        case 18: case 19: case 20: case 21: battleBar(c, p); break;
        case 400: case 401: memberFrame(c, p, p.id == 400 ? Gold : Rgba{230, 60, 50, 255}); break;
        case 402: c.ellipse(p.x + p.w / 2.0, p.y + p.h / 2.0, p.w / 2.0 - 2, p.h / 6.0, {255, 230, 160, 200}); break;
        case 403: c.verticalGradient(p.x, p.y, p.w, p.h, {90, 90, 90, 255}, {20, 20, 20, 255}); break;
        case 404: battleBanner(c, p); break;
        case 405: panel(c, p, {16, 24, 48, 225}, {150, 190, 255, 255}); break;
        default: plainPiece(c, p); break;
        }
    }

    // A burst behind a banner: rays from the middle, a band across with its
    // word, or a framed plate where the screen writes its own; drawn grown
    // and added, it reads as a flash.
    void burst(Canvas& c, Piece const& p, Rgba light, char const* word)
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
            int const w = p.w * 3 / 4;
            int const h = p.h / 2;
            c.roundedBox(static_cast<int>(cx) - w / 2, static_cast<int>(cy) - h / 2, w, h, 14, Gold);
            roundedGradient(c, static_cast<int>(cx) - w / 2 + 3, static_cast<int>(cy) - h / 2 + 3, w - 6, h - 6, 12,
                            {60, 40, 30, 220}, {24, 16, 20, 220});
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
    void gauge(Canvas& c, Piece const& p, bool fill)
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
    void cell(Canvas& c, Piece const& p, bool lit)
    {
        Rgba const edge = lit ? Rgba{200, 210, 255, 255} : Rgba{90, 90, 110, 255};
        c.roundedBox(p.x, p.y, p.w, p.h, 6, edge);
        roundedGradient(c, p.x + 2, p.y + 2, p.w - 4, p.h - 4, 5, lit ? Rgba{50, 60, 110, 230} : Rgba{30, 30, 40, 230},
                        lit ? Rgba{16, 20, 44, 230} : Rgba{12, 12, 18, 230});
        c.ellipse(p.x + p.w / 2.0, p.y + p.h - 9, p.w * 0.3, 3, {0, 0, 0, 90});
        if (!lit) {
            c.line(p.x + 12, p.y + 12, p.x + p.w - 12, p.y + p.h - 12, 2, edge);
        }
        c.tinyNumber(p.x + 4, p.y + 4, p.id, 1, {edge.r, edge.g, edge.b, 160});
    }

    // The main screen's clock: a dial with twelve ticks, turned about its middle.
    void clockFace(Canvas& c, Piece const& p)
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
    void clockHand(Canvas& c, Piece const& p)
    {
        double const cx = p.x + p.w / 2.0, cy = p.y + p.h / 2.0;
        c.line(cx, cy, cx, p.y + 2, p.w * 0.4, {255, 90, 60, 255});
        c.ellipse(cx, cy, p.w / 2.0 - 0.5, p.w / 2.0 - 0.5, Gold);
    }

    // A battle bar: the back dark, the fills one colour each (MP blue, HP
    // green, low HP red), lighter at the top.
    void battleBar(Canvas& c, Piece const& p)
    {
        Rgba const colors[4] = {{30, 30, 40, 255}, {70, 110, 240, 255}, {60, 200, 90, 255}, {230, 60, 50, 255}};
        Rgba const base = colors[p.id - 18];
        c.verticalGradient(p.x, p.y, p.w, p.h, Mix(base, White, 0.3), base);
        c.frame(p.x, p.y, p.w, p.h, 1, Darker(base, 0.5));
    }

    // A member panel's frame: a ring around an open middle where the
    // portrait shows.
    void memberFrame(Canvas& c, Piece const& p, Rgba edge)
    {
        c.frame(p.x, p.y, p.w, p.h, 4, edge);
        c.frame(p.x + 4, p.y + 4, p.w - 8, p.h - 8, 1, Darker(edge, 0.5));
    }

    // The battle's banner across the top: a band fading to one side with a
    // bright rule (no words: the view draws it turned over).
    void battleBanner(Canvas& c, Piece const& p)
    {
        c.horizontalGradient(p.x, p.y, p.w, p.h, {120, 20, 20, 230}, {20, 10, 30, 120});
        c.fill(p.x, p.y + p.h - 4, p.w, 2, Gold);
    }

    // The message window's box: translucent so the scene shows through, a
    // lighter rim, and the place of the three text lines marked faintly.
    void messageBox(Canvas& c, Piece const& p, Rgba fill, Rgba edge)
    {
        c.roundedBox(p.x, p.y, p.w, p.h, 14, {edge.r, edge.g, edge.b, 230});
        roundedGradient(c, p.x + 3, p.y + 3, p.w - 6, p.h - 6, 12, Mix(fill, White, 0.12), fill);
        for (int k = 1; k <= 3; ++k) {
            c.fill(p.x + 30, p.y + 12 + 30 * k, p.w - 60, 1, {edge.r, edge.g, edge.b, 50});
        }
        cornerId(c, p.x, p.y, p.w - 6, p.h - 4, p.id, {edge.r, edge.g, edge.b, 160});
    }

    // The speaker's name plate: a dark tag with a gold edge on the left.
    void namePlate(Canvas& c, Piece const& p)
    {
        c.roundedBox(p.x, p.y, p.w, p.h, p.h / 2, {236, 196, 92, 235});
        roundedGradient(c, p.x + 2, p.y + 2, p.w - 4, p.h - 4, p.h / 2 - 2, {60, 60, 100, 235}, {20, 20, 50, 235});
        c.fill(p.x + 14, p.y + 8, 5, p.h - 16, Gold);
        cornerId(c, p.x, p.y, p.w - 14, p.h + 2, p.id, {255, 255, 255, 120});
    }

    // The backlog: the whole screen darkened, ruled every 25 pixels where
    // the lines stand, with the scroll bar's track on the right.
    void backlog(Canvas& c, Piece const& p)
    {
        c.verticalGradient(p.x, p.y, p.w, p.h, {10, 14, 36, 215}, {4, 6, 18, 235});
        c.frame(p.x + 10, p.y + 10, p.w - 20, p.h - 20, 2, {150, 190, 255, 200});
        c.outlinedText(font_, 22, p.x + 30, p.y + 18, "バックログ", White, Ink, 2);
        for (int y = p.y + 585; y > p.y + 50; y -= 25) {
            c.fill(p.x + 24, y, p.w - 80, 1, {150, 190, 255, 45});
        }
        c.fill(p.x + p.w - 40, p.y + 50, 6, p.h - 100, {150, 190, 255, 90});
        cornerId(c, p.x, p.y, p.w - 14, p.h - 12, p.id, {150, 190, 255, 200});
    }

    // The map's light: dark in the middle and bright at the edges, so added
    // in colour it tints the edges most and taken away it darkens them.
    void mapOverlay(Canvas& c, Piece const& p)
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
    bool mapIcon(Canvas& c, Piece const& p)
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
            c.tinyNumber(x + 2, y + 2, band + 1, 1, White);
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
                c.tinyNumber(x + 32 - Canvas::tinyNumberWidth(p.id, 1) - 1, y + 26, p.id, 1, {255, 255, 255, 150});
                return true;
            }
        }
        // Terrain ids no band uses: a plain floor in grey.
        floorTile(c, x, y, {110, 110, 110, 255}, p.id);
        c.tinyNumber(x + 32 - Canvas::tinyNumberWidth(p.id, 1) - 1, y + 26, p.id, 1, {255, 255, 255, 150});
        return true;
    }

    // A floor of four flagstones, each a little different.
    static void floorTile(Canvas& c, int x, int y, Rgba base, int id)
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
    void curtain(Canvas& c, Piece const& p)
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

    void answerButton(Canvas& c, Piece const& p, char const* word, char const* latin, Rgba colour)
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
        c.tinyNumber(static_cast<int>(cx) - Canvas::tinyNumberWidth(p.id, 1) / 2, static_cast<int>(cy + r) - 16, p.id, 1,
                     {255, 255, 255, 180});
    }

    // A rounded box filled with a vertical gradient, its corners left as they were.
    static void roundedGradient(Canvas& c, int x, int y, int w, int h, int radius, Rgba top, Rgba bottom)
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
    void panel(Canvas& c, Piece const& p, Rgba fill, Rgba edge, std::string const& heading = {})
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
    void fileWindow(Canvas& c, Piece const& p, char const* heading, char const* latin, Rgba fill, Rgba edge)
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
    void fileRow(Canvas& c, Piece const& p, Rgba lit)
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

    // A small ribbon that marks an entry: red cloth, a notch cut at its foot.
    void ribbon(Canvas& c, Piece const& p)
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

    void bar(Canvas& c, Piece const& p, bool lit)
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

    void stars(Canvas& c, int x, int y, int w, int h, int count, unsigned seed)
    {
        for (int k = 0; k < count; ++k) {
            seed = seed * 1103515245u + 12345u;
            int const sx = x + static_cast<int>((seed >> 8) % static_cast<unsigned>(w));
            seed = seed * 1103515245u + 12345u;
            int const sy = y + static_cast<int>((seed >> 8) % static_cast<unsigned>(h));
            double const r = k % 9 == 0 ? 1.8 : 0.9;
            c.ellipse(sx, sy, r, r, {255, 255, 230, static_cast<std::uint8_t>(140 + k % 5 * 25)});
        }
    }

    // A night sky over a hill with the guild's house, lights in its windows.
    void titleBackground(Canvas& c, Piece const& p)
    {
        c.verticalGradient(p.x, p.y, p.w, p.h * 2 / 3, {8, 12, 40, 255}, {60, 50, 110, 255});
        c.verticalGradient(p.x, p.y + p.h * 2 / 3, p.w, p.h - p.h * 2 / 3, {60, 50, 110, 255}, {150, 90, 110, 255});
        stars(c, p.x, p.y, p.w, p.h / 2, 160, 128);
        // The moon low on the left, where the logo does not cover it; a
        // disc of the sky's own colour over it makes the crescent.
        c.ellipse(p.x + p.w * 0.12, p.y + p.h * 0.55, 34, 34, {250, 240, 200, 255});
        double const shadowY = p.h * 0.55 - 8;
        c.ellipse(p.x + p.w * 0.12 + 12, p.y + shadowY, 30, 30,
                  Mix({8, 12, 40, 255}, {60, 50, 110, 255}, shadowY / (p.h * 2 / 3 - 1)));
        c.ellipse(p.x + p.w * 0.3, p.y + p.h * 1.05, p.w * 0.55, p.h * 0.33, {20, 30, 40, 255});
        c.ellipse(p.x + p.w * 0.85, p.y + p.h * 1.1, p.w * 0.45, p.h * 0.35, {28, 36, 50, 255});
        int const hx = p.x + p.w * 62 / 100;
        int const hy = p.y + p.h * 70 / 100;
        c.fill(hx, hy, 120, 70, {35, 30, 45, 255});
        for (int k = 0; k < 60; ++k) {
            c.fill(hx - 10 + k, hy - k * 2 / 3, 140 - 2 * k, 1, {45, 30, 40, 255});
        }
        for (int k = 0; k < 3; ++k) {
            c.fill(hx + 14 + 36 * k, hy + 18, 18, 22, {255, 200, 110, 255});
        }
        cornerId(c, p.x, p.y, p.w, p.h, p.id);
    }

    // The title: the game's name in Japanese over a Latin line, stars about it,
    // on transparency; only the upper half holds the drawing.
    void logo(Canvas& c, Piece const& p)
    {
        int const cx = p.x + p.w / 2;
        c.ellipse(cx, p.y + 150, p.w * 0.46, 120, {40, 60, 140, 90});
        for (int k = 0; k < 5; ++k) {
            double const a = -3.14159265 / 2 + k * 2 * 3.14159265 / 5;
            c.line(cx + 150 * std::cos(a) * 0.3, p.y + 150 + 150 * std::sin(a) * 0.3, cx + 290 * std::cos(a),
                   p.y + 150 + 110 * std::sin(a), 2, {255, 230, 150, 120});
        }
        std::string const title = "ネリカの星図館";
        int const size = 72;
        int const width = Canvas::textWidth(font_, size, title);
        c.outlinedText(font_, size, cx - width / 2 - 20, p.y + 70, title, {255, 244, 214, 255}, {60, 30, 90, 255}, 5);
        c.outlinedText(font_, 110, cx + width / 2 - 14, p.y + 40, "2", Gold, {90, 40, 20, 255}, 5);
        std::string const latin = "VUN2  Nerika's Star Atlas";
        int const latinWidth = Canvas::textWidth(font_, 34, latin);
        c.outlinedText(font_, 34, cx - latinWidth / 2, p.y + 175, latin, {200, 220, 255, 255}, {20, 30, 80, 255}, 3);
        c.fill(cx - latinWidth / 2, p.y + 222, latinWidth, 3, {255, 230, 150, 200});
        stars(c, p.x + 20, p.y + 20, p.w - 40, 240, 40, 131);
        cornerId(c, p.x, p.y, p.w, p.h, p.id);
    }

    void loadingPictures()
    {
        struct Screen {
            char const* file;
            char const* japanese;
            char const* latin;
            Rgba top;
            Rgba bottom;
        };
        Screen const screens[] = {
            {"bg/loading.png", "読み込み中…", "LOADING", {10, 20, 50, 255}, {40, 70, 120, 255}},
            {"bg/nowloading.png", "ただいま準備中…", "NOW LOADING", {30, 10, 40, 255}, {90, 50, 100, 255}},
            {"bg/op.jpg", "ネリカの星図館2", "OPENING", {60, 30, 20, 255}, {200, 140, 80, 255}},
        };
        unsigned seed = 1;
        for (Screen const& s : screens) {
            Canvas c(800, 600, s.top);
            c.verticalGradient(0, 0, 800, 600, s.top, s.bottom);
            stars(c, 0, 0, 800, 420, 90, seed++);
            c.roundedBox(150, 230, 500, 140, 20, {0, 0, 0, 120});
            c.label(font_, 150, 240, 500, 70, s.japanese, White, Ink, 48);
            c.label(font_, 150, 305, 500, 50, s.latin, Gold, Ink, 36);
            for (int k = 0; k < 8; ++k) {
                c.ellipse(340 + k * 17, 400, 5, 5, {255, 255, 255, static_cast<std::uint8_t>(60 + k * 24)});
            }
            c.text(font_, 14, 10, 578, s.file, {255, 255, 255, 140});
            save(c, s.file);
        }
    }

    // Digit pictures, one column of ten, white on transparency with a dark edge.
    void numberSheets()
    {
        for (TableRow const& row : ReadTable(tables_, "imagenumber.txt")) {
            int const id = Number(row, 0);
            int const count = std::max(1, Number(row, 1));
            int const w = Number(row, 2);
            int const h = Number(row, 3);
            if (id <= 0 || w <= 0 || h <= 0) {
                continue;
            }
            Canvas c(w, h * count);
            for (int d = 0; d < count; ++d) {
                std::string const digit = std::to_string(d % 10);
                if (!c.label(font_, 0, d * h, w, h, digit, White, {30, 30, 60, 255}, h + 2)) {
                    c.tinyNumber((w - 3) / 2, d * h + (h - 5) / 2, d % 10, 1, White);
                }
            }
            save(c, Printf("cg/imagenumber_%02d.png", id));
        }
    }

    // A 16 x 16 tile: ground of the set's colour, a pattern by kind, a number.
    void tile(Canvas& c, int x, int y, Rgba base, int kind, int number)
    {
        Rgba const shade = Mix(base, White, 0.12 * (kind % 3));
        c.fill(x, y, 16, 16, shade);
        switch (kind % 4) {
        case 0:
            for (int k = 0; k < 4; ++k) {
                c.fill(x + (k * 5 + 2) % 15, y + 3 + k * 3, 2, 2, Darker(shade, 0.7));
            }
            break;
        case 1:
            c.fill(x, y + 7, 16, 1, Darker(shade, 0.6));
            c.fill(x + 7, y, 1, 7, Darker(shade, 0.6));
            c.fill(x + 3, y + 8, 1, 8, Darker(shade, 0.6));
            break;
        case 2: c.ellipse(x + 8, y + 8, 5, 5, Darker(shade, 0.75)); break;
        default: c.line(x + 2, y + 14, x + 14, y + 2, 2, Darker(shade, 0.65)); break;
        }
        c.frame(x, y, 16, 16, 1, Darker(shade, 0.5));
        int const width = Canvas::tinyNumberWidth(number, 1);
        if (width <= 14) {
            c.tinyNumber(x + 16 - width - 1, y + 10, number, 1, {255, 255, 255, 200});
        }
    }

    // A block of tiles cut from a sheet: the block's id large in its first tile.
    void tileBlock(Canvas& c, int x, int y, int across, int down, int id)
    {
        Rgba const base = HueOf(id, 0.45, 0.7);
        for (int j = 0; j < down; ++j) {
            for (int i = 0; i < across; ++i) {
                tile(c, x + i * 16, y + j * 16, base, j * across + i, j * across + i);
            }
        }
        c.fill(x, y, 16, 16, Darker(base, 0.4));
        int const scale = Canvas::tinyNumberWidth(id, 2) <= 14 ? 2 : 1;
        c.tinyNumber(x + (16 - Canvas::tinyNumberWidth(id, scale)) / 2, y + (16 - 5 * scale) / 2, id, scale, Gold);
    }

    void tileSheets()
    {
        struct Table {
            char const* file;
            char const* sheet;
            int down;
        };
        for (Table const& table : {Table{"imagemaptipset.txt", "cg/imagemaptipset_%02d.png", 8},
                                   Table{"imagemaptile.txt", "cg/imagemaptile_%02d.png", 4}}) {
            std::map<int, std::vector<TableRow>> sheets;
            for (TableRow const& row : ReadTable(tables_, table.file)) {
                if (Number(row, 0) > 0 && Number(row, 1) > 0 && Number(row, 2) > 0) {
                    sheets[Number(row, 3)].push_back(row);
                }
            }
            for (auto const& [number, rows] : sheets) {
                int columns = 1;
                int lines = 1;
                for (TableRow const& row : rows) {
                    columns = std::max(columns, Number(row, 1));
                    lines = std::max(lines, Number(row, 2));
                }
                Canvas c(columns * 48, lines * table.down * 16);
                for (TableRow const& row : rows) {
                    tileBlock(c, (Number(row, 1) - 1) * 48, (Number(row, 2) - 1) * table.down * 16, 3, table.down,
                              Number(row, 0));
                }
                save(c, Printf(table.sheet, number));
            }
        }
    }

    // A sheet of `count` pieces of w x h, side by side or one under the other.
    template <typename Draw>
    void strip(std::string const& relative, int count, int w, int h, bool down, Draw draw)
    {
        Canvas c(down ? w : w * count, down ? h * count : h);
        for (int k = 0; k < count; ++k) {
            draw(c, down ? 0 : k * w, down ? k * h : 0, k);
        }
        save(c, relative);
    }

    // The strips set between other drawings: the class book's two header
    // lines (drawn from x 645, so in their first 150 pixels); the save and load
    // screens' rows: "ファイル" in the 30 pixels before the slot number (so in
    // half-width letters), the play time's label, the empty slot's words, the
    // slot numbers 1-10 and the hours' colon.
    static std::string stripWord(int k)
    {
        switch (k) {
        case 9: return "決定で思い出す";
        case 10: return "取消で閉じる";
        case 29: return "プレイ時間";
        case 34: return "ﾌｧｲﾙ";
        case 35: return "データがありません";
        case 47: return ":";
        default: return k >= 37 && k <= 46 ? std::to_string(k - 36) : std::string();
        }
    }

    void fixedSheets()
    {
        strip("cg/sysmsglist_01.png", 89, 400, 25, true, [&](Canvas& c, int x, int y, int k) {
            if (std::string const word = stripWord(k); !word.empty()) {
                // Words set between other drawings: bare lettering, as the digits are.
                int const room = k == 34 ? 30 : k == 9 || k == 10 ? 150 : 400;
                int size = 20;
                while (size > 8 && Canvas::textWidth(font_, size, word) + 6 > room) {
                    --size;
                }
                c.outlinedText(font_, size, x + (k == 47 ? 4 : 2), y + (25 - size) / 2 - 1, word, White,
                               {30, 30, 60, 255}, 2);
                return;
            }
            Rgba const base = HueOf(k + 300, 0.5, 0.55);
            c.horizontalGradient(x, y, 400, 25, {base.r, base.g, base.b, 230}, {base.r, base.g, base.b, 40});
            c.fill(x, y + 24, 400, 1, Gold);
            c.outlinedText(font_, 16, x + 8, y + 3, "メッセージ帯 #" + std::to_string(k), White, Ink, 1);
        });
        strip("cg/sysmsglist_04.png", 8, 600, 300, true, [&](Canvas& c, int x, int y, int k) {
            panel(c, {k, x, y, 600, 300, {}}, Darker(HueOf(k + 400, 0.5, 0.5), 1.0), Gold);
            c.label(font_, x, y + 100, 600, 80, "メッセージ枠 #" + std::to_string(k), White, Ink, 40);
        });
        strip("cg/explode_01.png", 25, 64, 64, false, [&](Canvas& c, int x, int y, int k) {
            double const t = (k + 1) / 25.0;
            auto const fade = static_cast<std::uint8_t>(255 * (1 - t * 0.8));
            c.ellipse(x + 32, y + 32, 30 * t, 30 * t, {200, 60, 20, fade});
            c.ellipse(x + 32, y + 32, 22 * t, 22 * t, {255, 170, 40, fade});
            c.ellipse(x + 32, y + 32, 12 * t, 12 * t, {255, 250, 200, fade});
            c.tinyNumber(x + 2, y + 2, k, 1, White);
        });
        strip("cg/alphabet_01.png", 26, 26, 25, true, [&](Canvas& c, int x, int y, int k) {
            c.label(font_, x, y, 26, 25, std::string(1, static_cast<char>('A' + k)), White, Ink, 24);
        });
        for (int size : {8, 6}) {
            strip(size == 8 ? "cg/radar1.png" : "cg/radar2.png", 8, size, size, false, [&](Canvas& c, int x, int y, int k) {
                c.ellipse(x + size / 2.0, y + size / 2.0, size / 2.0 - 0.5, size / 2.0 - 0.5, HueOf(k * 2 + 1, 0.8, 1.0));
            });
        }
        strip("cg/damage_type.png", 2, 80, 32, true, [&](Canvas& c, int x, int y, int k) {
            plainPiece(c, {k, x, y, 80, 32, {}});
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
                tile(c, k % 3 * 16, k / 3 * 16, base, k, k);
            }
            c.tinyNumber(2, 2, n, 1, Gold);
            save(c, Printf("cg/maptile%d.png", n));
        }
        for (int n = 1; n <= 4; ++n) {
            Canvas c(48, 16);
            for (int k = 0; k < 3; ++k) {
                tile(c, k * 16, 0, HueOf(n + 520, 0.6, 0.8), k + n, n * 10 + k);
            }
            save(c, Printf("cg/maptiletipss%d.png", n));
        }
        for (int n = 1; n <= 19; ++n) {
            Canvas c(64, 64);
            Rgba const hue = HueOf(n + 600, 0.6, 1.0);
            for (int r = 30; r > 0; r -= 3) {
                c.ellipse(32, 32, r, r * (n % 3 == 0 ? 0.5 : 1.0), {hue.r, hue.g, hue.b, static_cast<std::uint8_t>(40)});
            }
            if (n % 2 == 0) {
                c.line(8, 32, 56, 32, 3, White);
                c.line(32, 8, 32, 56, 3, White);
            }
            c.tinyNumber(2, 2, n, 1, White);
            save(c, Printf("cg/effect/effect%02d.png", n));
        }
        Canvas shadow(64, 32);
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
            for (int r = 63; r > 0; r -= 3) {
                c.ellipse(64, 64, r, r, {hue.r, hue.g, hue.b, 14});
            }
            c.tinyNumber(4, 4, n, 2, White);
            save(c, Printf("cg/light%d.png", n));
        }
        for (int n = 1; n <= 29; ++n) {
            Canvas c(64, 64);
            Rgba const hue = HueOf(n + 800);
            c.roundedBox(6, 10, 52, 48, 8, Darker(hue, 0.6));
            c.roundedBox(10, 6, 44, 44, 8, hue);
            c.label(font_, 10, 6, 44, 44, "#" + std::to_string(n), White, Ink, 20);
            save(c, Printf("cg/object/object%d.png", n));
        }
    }

    // A walking figure: 4 rows (back, left, right, front) of 3 steps, drawn
    // as pixel art on a 24 x 32 grid (whole multiples of it in a larger frame,
    // standing on its bottom) so that it stays crisp when the game scales it.
    void dotFigure(Canvas& c, int x, int y, int w, int h, int id, int direction, int step)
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

        // The shirt, its arms and the character's number on it.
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
        if (digitsWidth <= 12) {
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
    void character(TableRow const& row)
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
            for (int direction = 0; direction < 4; ++direction) {
                for (int step = 0; step < 3; ++step) {
                    dotFigure(c, step * dotW, direction * dotH, dotW, dotH, id, direction, step);
                }
            }
            save(c, Printf("charadot/dot%03d.png", id));
        }
        portrait(id, Column(row, 1), std::max(Number(row, 17), 1), std::max(Number(row, 18), 1));
        for (int k = 1; k <= 4; ++k) {
            Canvas c(96, 96);
            c.setSoftEdges(false);
            face(c, 0, 0, 96, 96, id, k == 4 ? 3 : k - 1, k == 4 ? 4 : 0);
            c.tinyNumber(3, 3, id, 1, Ink);
            c.tinyNumber(96 - 6, 96 - 8, k, 1, Ink);
            save(c, Printf("chara_s/s%03d", id) + "_" + std::to_string(k) + ".png");
        }
    }

    // A face in a w x h box: eyes by `eyes` (0 open, 1 half, 2 closed, 3 wide),
    // mouth by `mouth` (0 smile, 1 flat, 2 open, 3 frown, 4 hurt).
    void face(Canvas& c, int x, int y, int w, int h, int id, int eyes, int mouth)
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
    // (row 3 smiling, row 4 frowning).
    void portrait(int id, std::string const& name, int w, int h)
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
        face(c, 175, 140, 350, 350, id, 0, 0);
        c.roundedBox(170, 600, 360, 80, 16, {0, 0, 0, 140});
        c.label(font_, 170, 600, 360, 50, name.empty() ? "#" + std::to_string(id) : name, White, Ink, 40);
        c.label(font_, 170, 645, 360, 32, "#" + std::to_string(id), Gold, Ink, 26);
        for (int row = 0; row < 5; ++row) {
            for (int column = 0; column < 3; ++column) {
                portraitPart(c, 700 + column * w, row * h, w, h, row, column);
            }
        }
        save(c, Printf("chara_t/t%03d.png", id));
    }

    // One part in a w x h cell whose corner lies at (250, 280) of the body:
    // the body's eyes sit at cell (44, 45) and (156, 45), its mouth at (100, 115).
    void portraitPart(Canvas& c, int x, int y, int w, int h, int row, int column)
    {
        Rgba const skin{250, 214, 180, 255};
        Rgba const mouthRed{150, 40, 50, 255};
        double const r = 140;  // the body face's radius
        if (row <= 1) {
            c.fill(x + 14, y + 12, std::min(172, w - 14), 62, skin);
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
            c.fill(x + 56, y + 94, 88, std::min(42, h - 94), skin);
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

    // 40 x 80 tiles of 16 x 16, each with its number.
    void stageMap()
    {
        Canvas c(640, 1280);
        for (int r = 0; r < 80; ++r) {
            for (int column = 0; column < 40; ++column) {
                int const number = r * 40 + column;
                tile(c, column * 16, r * 16, HueOf(number / 8 + 900, 0.4, 0.7), number, number);
            }
        }
        save(c, "map/map_01.png");
    }

    std::string tables_;
    std::string resource_;
    Font font_;
    std::vector<std::string> files_;
    bool ok_ = true;
};

}  // namespace

std::vector<TableRow> ReadTable(std::string const& folder, std::string const& name)
{
    std::vector<TableRow> rows;
    std::ifstream in(fs::path(folder) / name, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '\t') {
            continue;
        }
        TableRow row;
        std::size_t start = 0;
        for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
            row.push_back(line.substr(start, tab - start));
        }
        row.push_back(line.substr(start));
        rows.push_back(std::move(row));
    }
    return rows;
}

int PictureJobCount(std::string const& tables)
{
    return Pictures::SheetJobs + static_cast<int>(ReadTable(tables, "character.txt").size());
}

bool WritePictureJob(int job, std::string const& tables, std::string const& resource, std::string const& fontPath,
                     std::vector<std::string>* files)
{
    Pictures pictures(tables, resource, fontPath);
    bool const ok = pictures.run(job);
    files->insert(files->end(), pictures.files().begin(), pictures.files().end());
    return ok;
}

}  // namespace demogen
