// The demo data's pictures, drawn from shapes, gradients and lettering: every
// piece a table or a fixed division cuts out is a piece of its own, told apart
// by its drawing and colour (its id written on it in the developer's variant).
// Here the jobs, the table sheets, the title's and loading pictures, digits and tiles.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>

#include "DemoPicturesInternal.h"

namespace demogen {

bool Pictures::run(int job)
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

void Pictures::save(Canvas const& canvas, std::string const& relative)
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

// The id in the corner of a picture that has a drawing of its own, in the
// developer's variant only.
void Pictures::cornerId(Canvas& c, int x, int y, int w, int h, int id, Rgba colour)
{
    if (!labels_) {
        return;
    }
    std::string const text = "#" + std::to_string(id);
    int const width = Canvas::textWidth(font_, 12, text);
    c.text(font_, 12, x + w - width - 6, y + h - 17, text, colour);
}

// A piece with nothing special to show: a frame or a panel in its own
// colour, opaque to its edges; the developer's variant writes its id and
// label on it.
void Pictures::plainPiece(Canvas& c, Piece const& p)
{
    Rgba const base = HueOf(p.id);
    if (labels_) {
        labelledPiece(c, p, base);
        return;
    }
    // Muted toward a night blue, as the game's windows are; lit at the top.
    Rgba const tone = Mix(base, {24, 30, 58, 255}, 0.55);
    c.verticalGradient(p.x, p.y, p.w, p.h, Mix(tone, White, 0.12), Darker(tone, 0.7));
    if (std::min(p.w, p.h) < 12) {
        c.frame(p.x, p.y, p.w, p.h, 1, Darker(tone, 0.5));
        return;
    }
    int const border = std::min(p.w, p.h) >= 48 ? 3 : 2;
    c.frame(p.x, p.y, p.w, p.h, 1, Darker(tone, 0.35));
    c.frame(p.x + 1, p.y + 1, p.w - 2, p.h - 2, border - 1, Mix(base, White, 0.35));
    c.fill(p.x + border, p.y + border, p.w - 2 * border, 1, {255, 255, 255, 50});
    if (std::min(p.w, p.h) >= 100) {
        // A fine inner rule and small studs at the corners, as a frame has.
        int const inset = border + 5;
        c.frame(p.x + inset, p.y + inset, p.w - 2 * inset, p.h - 2 * inset, 1,
                {base.r, base.g, base.b, 90});
        for (int cx : {p.x + inset, p.x + p.w - inset - 1}) {
            for (int cy : {p.y + inset, p.y + p.h - inset - 1}) {
                c.ellipse(cx + 0.5, cy + 0.5, 2.5, 2.5, Mix(base, White, 0.5));
            }
        }
    }
}

// The developer's variant of a plain piece: its id, and its label below
// when there is room.
void Pictures::labelledPiece(Canvas& c, Piece const& p, Rgba base)
{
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
void Pictures::sheet(std::vector<Piece> const& pieces, std::string const& relative, void (Pictures::*special)(Canvas&, Piece const&))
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

void Pictures::tableSheets()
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

void Pictures::stars(Canvas& c, int x, int y, int w, int h, int count, unsigned seed)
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
void Pictures::titleBackground(Canvas& c, Piece const& p)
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
void Pictures::logo(Canvas& c, Piece const& p)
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

void Pictures::loadingPictures()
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
        if (labels_) {
            c.text(font_, 14, 10, 578, s.file, {255, 255, 255, 140});
        }
        save(c, s.file);
    }
}

// Digit pictures, one column of ten, white on transparency with a dark edge.
void Pictures::numberSheets()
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

// A 16 x 16 tile: ground of the set's colour, a pattern by kind (a number
// in the developer's variant).
void Pictures::tile(Canvas& c, int x, int y, Rgba base, int kind, int number)
{
    Rgba const shade = Mix(base, White, 0.06 * (kind % 5));
    c.fill(x, y, 16, 16, shade);
    // A pebble placed by kind, so that no two tiles of a set are one.
    c.fill(x + 2 + kind * 5 % 11, y + 2 + kind * 7 % 11, 2, 2, Darker(shade, 0.8));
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
    if (labels_ && width <= 14) {
        c.tinyNumber(x + 16 - width - 1, y + 10, number, 1, {255, 255, 255, 200});
    }
}

// A block of tiles cut from a sheet (the developer's variant writes the
// block's id large in its first tile).
void Pictures::tileBlock(Canvas& c, int x, int y, int across, int down, int id)
{
    Rgba const base = HueOf(id, 0.45, 0.7);
    for (int j = 0; j < down; ++j) {
        for (int i = 0; i < across; ++i) {
            tile(c, x + i * 16, y + j * 16, base, j * across + i, j * across + i);
        }
    }
    if (!labels_) {
        return;
    }
    c.fill(x, y, 16, 16, Darker(base, 0.4));
    int const scale = Canvas::tinyNumberWidth(id, 2) <= 14 ? 2 : 1;
    c.tinyNumber(x + (16 - Canvas::tinyNumberWidth(id, scale)) / 2, y + (16 - 5 * scale) / 2, id, scale, Gold);
}

void Pictures::tileSheets()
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

// 40 x 80 tiles of 16 x 16.
void Pictures::stageMap()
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
                     bool labels, std::vector<std::string>* files)
{
    Pictures pictures(tables, resource, fontPath, labels);
    bool const ok = pictures.run(job);
    files->insert(files->end(), pictures.files().begin(), pictures.files().end());
    return ok;
}

}  // namespace demogen
