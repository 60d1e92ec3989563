// The picture generator's drawing class and what its files share; each kind
// of picture is drawn in a file of its own.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Canvas.h"
#include "DemoPictures.h"

namespace demogen {

namespace fs = std::filesystem;

constexpr Rgba White{255, 255, 255, 255};
constexpr Rgba Ink{20, 20, 30, 255};
constexpr Rgba Gold{236, 196, 92, 255};

inline int Number(TableRow const& row, std::size_t column)
{
    return column < row.size() ? std::atoi(row[column].c_str()) : 0;
}

inline std::string Column(TableRow const& row, std::size_t column)
{
    return column < row.size() && row[column] != "-" ? row[column] : std::string();
}

inline std::string Printf(char const* format, int n)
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
    Pictures(std::string const& tables, std::string const& resource, std::string const& fontPath, bool labels)
        : tables_(tables), resource_(resource), font_(fontPath), labels_(labels)
    {
    }

    // Jobs 0-5 the sheets, from 6 on one character row each.
    static constexpr int SheetJobs = 6;

    bool run(int job);
    std::vector<std::string> const& files() const { return files_; }

private:
    // DemoPictures.cpp: saving; the table sheets with their plain pieces, the title's and
    // the loading screen's pictures, the digits and the tiles.
    void save(Canvas const& canvas, std::string const& relative);
    void cornerId(Canvas& c, int x, int y, int w, int h, int id, Rgba colour = {255, 255, 255, 160});
    void plainPiece(Canvas& c, Piece const& p);
    void labelledPiece(Canvas& c, Piece const& p, Rgba base);
    void sheet(std::vector<Piece> const& pieces, std::string const& relative, void (Pictures::*special)(Canvas&, Piece const&));
    void tableSheets();
    void stars(Canvas& c, int x, int y, int w, int h, int count, unsigned seed);
    void titleBackground(Canvas& c, Piece const& p);
    void logo(Canvas& c, Piece const& p);
    void loadingPictures();
    void numberSheets();
    void tile(Canvas& c, int x, int y, Rgba base, int kind, int number);
    void tileBlock(Canvas& c, int x, int y, int across, int down, int id);
    void tileSheets();
    void stageMap();

    // DemoIcons.cpp: the icons, and the party's moods among them.
    void iconPiece(Canvas& c, Piece const& p);
    std::string materialOf(int id);
    bool moodIcon(Canvas& c, Piece const& p);

    // DemoPieces.cpp: the drawings of the pieces the screens fix.
    void imagePiece(Canvas& c, Piece const& p);
    void burst(Canvas& c, Piece const& p, Rgba light, char const* word);
    void gauge(Canvas& c, Piece const& p, bool fill);
    void cell(Canvas& c, Piece const& p, bool lit);
    void clockFace(Canvas& c, Piece const& p);
    void clockHand(Canvas& c, Piece const& p);
    void battleBar(Canvas& c, Piece const& p);
    void memberFrame(Canvas& c, Piece const& p, Rgba edge);
    void battleBanner(Canvas& c, Piece const& p);
    void messageBox(Canvas& c, Piece const& p, Rgba fill, Rgba edge);
    void namePlate(Canvas& c, Piece const& p);
    void backlog(Canvas& c, Piece const& p);
    void mapOverlay(Canvas& c, Piece const& p);
    bool mapIcon(Canvas& c, Piece const& p);
    void tileId(Canvas& c, Piece const& p);
    static void floorTile(Canvas& c, int x, int y, Rgba base, int id);
    void curtain(Canvas& c, Piece const& p);
    void answerButton(Canvas& c, Piece const& p, char const* word, char const* latin, Rgba colour);
    static void roundedGradient(Canvas& c, int x, int y, int w, int h, int radius, Rgba top, Rgba bottom);
    void panel(Canvas& c, Piece const& p, Rgba fill, Rgba edge, std::string const& heading = {});
    void fileWindow(Canvas& c, Piece const& p, char const* heading, char const* latin, Rgba fill, Rgba edge);
    void fileRow(Canvas& c, Piece const& p, Rgba lit);
    void ribbon(Canvas& c, Piece const& p);
    void stamp(Canvas& c, Piece const& p, char const* word, Rgba ink);
    void bar(Canvas& c, Piece const& p, bool lit);

    // DemoFixedSheets.cpp: the sheets of a fixed division.
    template <typename Draw>
    void strip(std::string const& relative, int count, int w, int h, bool down, Draw draw);
    static std::string stripWord(int k);
    void fixedSheets();

    // DemoCharacters.cpp: the characters' figures, portraits and faces.
    void dotFigure(Canvas& c, int x, int y, int w, int h, int id, int direction, int step);
    void character(TableRow const& row);
    void face(Canvas& c, int x, int y, int w, int h, int id, int eyes, int mouth, bool body = false);
    void portrait(int id, std::string const& name, int w, int h);
    void portraitPart(Canvas& c, int x, int y, int row, int column);

    std::string tables_;
    std::string resource_;
    Font font_;
    bool labels_;  // ids and table names drawn on the pieces
    std::vector<std::string> files_;
    std::map<int, std::string> materialNames_;  // by icon id, read on the first icon's need
    bool ok_ = true;
};

}  // namespace demogen
