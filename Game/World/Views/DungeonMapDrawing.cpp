// The dungeon map of the viewed party: the floor's tiles around its marker,
// the parties' sprites and the band's drifting particles.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "BlendModes.h"
#include "GameApplication.h"
#include "InterfaceVunDungeon.h"

namespace {

using namespace expeditionfields;

constexpr int Cell = 32;
constexpr int StripHeight = 8;
constexpr int ParticlesPerBand = 100;
constexpr int ParticleSlots = 75;  // of each band's 100, at full effect level

// Icons of the floor by band: plain ground, ground of terrain 3, and the edges
// toward a terrain-2 neighbour below, left, above and right.
struct BandIcons {
    int ground, rough, below, left, above, right;
};
// Indexed by band - 1, so the band must lie between 1 and 6.
constexpr BandIcons TileIcons[6] = {
    {256, 286, 262, 263, 264, 265}, {287, 257, 296, 297, 298, 299}, {258, 288, 270, 271, 272, 273},
    {259, 289, 274, 275, 276, 277}, {260, 290, 278, 279, 280, 281}, {261, 291, 282, 283, 284, 285},
};
// The entry and stairs icons run on by band: band 3 uses 202 and 208.
constexpr int EntryIcon = 200;
constexpr int StairsIcon = 206;

bool cellInGrid(int x, int y) { return x >= 0 && x < DungeonGrid && y >= 0 && y < DungeonGrid; }

// The effect-level option: 0 all particles, 1 half, 2 none.
double particleFactor(int effectLevel)
{
    switch (effectLevel) {
    case 1:
        return 0.5;
    case 2:
        return 0;
    default:
        return 1;
    }
}

// Band 5's sparks take five hues by their index.
void setSparkColor(int i)
{
    // Brightness rises with the index from 100: spark 7 gets 107 and, as 7 % 5 is 2, shines blue.
    int const v = i % 150 + 100;
    switch (i % 5) {
    case 0:
        ovkit::SetBrightColor(v, 0, 0);
        break;
    case 1:
        ovkit::SetBrightColor(255, v, 0);
        break;
    case 2:
        ovkit::SetBrightColor(0, 0, v);
        break;
    case 3:
        ovkit::SetBrightColor(0, v, 0);
        break;
    default:
        ovkit::SetBrightColor(0, v, v);
        break;
    }
}

// A value past one edge is set exactly on the other, dropping the overshoot: with -50 and 850, 851
// becomes -50.
void wrap(double& v, double low, double high)
{
    if (v < low) {
        v = high;
    } else if (v > high) {
        v = low;
    }
}

}  // namespace

// layOutMap has to succeed first, because the three steps read mapView_. When it fails, the
// markers and particles do not move either. The sprites go over the tiles, and the particles over
// both.
void InterfaceVunDungeon::drawDungeonMap(int frameCounter)
{
    if (!layOutMap()) {
        return;
    }
    drawFloorTiles();
    drawPartyMarker(frameCounter);
    drawFloorParticles();
}

void InterfaceVunDungeon::drawFloorTiles()
{
    MapView const& view = mapView_;
    DungeonFloor const& floor = app_->dungeon.floors[view.floor];
    DrawContext const& draw = app_->draw;
    int const band = mapBand(view.floor);
    BandIcons const& icons = TileIcons[band - 1];
    int const phase = playerfields::getInt(app_->player, playerfields::CyclePhase);
    // In phase 2 the floor loses its blue and is dimmed to 150 in red and green, which gives a
    // dark yellow tint.
    int const brightRed = phase == 2 ? 150 : 255, brightGreen = phase == 2 ? 150 : 255, brightBlue = phase == 2 ? 0 : 255;
    GuildParty const* viewed = partyRecord(view.party);
    // Stairs are drawn on floors before the quest's goal: with a goal of 5, floor 4 shows them and
    // floor 5 does not.
    bool const stairsShown = view.floor < questRecord(viewed->quest).goalFloor;
    ovkit::RESOURCE_HANDLE const ground = draw.iconGraph(icons.ground), rough = draw.iconGraph(icons.rough);
    ovkit::RESOURCE_HANDLE const edges[4] = {draw.iconGraph(icons.left), draw.iconGraph(icons.right),
                                             draw.iconGraph(icons.above), draw.iconGraph(icons.below)};
    // Must keep the order of edges above (left, right, above, below), which is not the order of
    // BandIcons.
    constexpr int EdgeStep[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    std::uint32_t const cover = ovkit::PackColorCode(30, 30, 30);

    // A cell draws its tile, its strip, its edges, its cover and its icon in
    // this order; the cells of a row do not overlap, so each row draws them
    // step by step over all its cells, changing the blending and brightness
    // a few times a row and not at every cell.
    auto screenX = [&](int x) { return x * Cell + view.originX; };
    auto screenY = [&](int y) { return y * Cell + view.originY; };
    // Rows go from top to bottom so that a tile covers the strip hanging down from the cell above
    // it. The view's bounds must lie inside the grid, since the row's own cells are read without a
    // check.
    for (int y = view.top; y <= view.bottom; ++y) {
        DungeonCell const* row = floor.cells[y];
        int const sy = screenY(y);
        ovkit::SetBlendModeParam(BlendNone, 255);
        ovkit::SetBrightColor(brightRed, brightGreen, brightBlue);
        for (int x = view.left; x <= view.right; ++x) {
            DungeonCell const& cell = row[x];
            if (cell.inside == 0) {
                continue;
            }
            int const sx = screenX(x);
            ovkit::PutGraphStretched(sx, sy, sx + Cell, sy + Cell, cell.patch == 3 ? rough : ground, 1);
            // Terrain 2 draws no edge itself. Its neighbours draw one towards it: a cell with
            // terrain 2 on its left gets the left picture.
            if (cell.patch != 2) {
                for (int k = 0; k < 4; ++k) {
                    int const nx = x + EdgeStep[k][0], ny = y + EdgeStep[k][1];
                    // The bounds test comes first, as a cell on the grid's rim has neighbours
                    // outside the array.
                    if (cellInGrid(nx, ny) && floor.cells[ny][nx].patch == 2) {
                        ovkit::PutGraphStretched(sx, sy, sx + Cell, sy + Cell, edges[k], 1);
                    }
                }
            }
        }
        // The strip below gives the tile its thickness where nothing lies below it.
        ovkit::SetBrightColor(188, 188, 188);
        for (int x = view.left; x <= view.right; ++x) {
            if (row[x].inside != 0) {
                int const sx = screenX(x);
                ovkit::PutGraphStretched(sx, sy + Cell, sx + Cell, sy + Cell + StripHeight, row[x].patch == 3 ? rough : ground, 1);
            }
        }
        ovkit::SetBrightColor(brightRed, brightGreen, brightBlue);
        ovkit::SetBlendModeParam(BlendAlpha, 100);
        for (int x = view.left; x <= view.right; ++x) {
            // The cover also takes in the strip, or an unseen cell would keep a bright lower edge.
            if (row[x].inside != 0 && row[x].seenTimer <= 0) {
                int const sx = screenX(x);
                ovkit::PutBox(sx, sy, sx + Cell, sy + Cell + StripHeight, cover, 1);
            }
        }
        ovkit::SetBlendModeParam(BlendNone, 255);
        for (int x = view.left; x <= view.right; ++x) {
            DungeonCell const& cell = row[x];
            // Entry and stairs stay hidden while their cell is covered.
            if (cell.inside == 0 || cell.seenTimer <= 0) {
                continue;
            }
            int const sx = screenX(x);
            if (cell.kind == 1) {
                ovkit::PutGraphStretched(sx, sy, sx + Cell, sy + Cell, draw.iconGraph(EntryIcon + band - 1), 1);
            } else if (cell.kind == 4 && stairsShown) {
                ovkit::PutGraphStretched(sx, sy, sx + Cell, sy + Cell, draw.iconGraph(StairsIcon + band - 1), 1);
            }
        }
    }

    ovkit::RESOURCE_HANDLE const overlay = draw.imageGraph(MapOverlayImage);
    // A factor of 0.5 adds orange at 25 and, for the next line, subtracts at 100. Both passes
    // cover the whole screen, including the space around the floor.
    int const warm = static_cast<int>(rules_->cycleFactor(1) * 50);
    int const dusk = static_cast<int>(rules_->cycleFactor(2) * 200);
    if (overlay > 0) {
        ovkit::SetBlendModeParam(BlendAdd, warm);
        ovkit::SetBrightColor(255, 100, 0);
        ovkit::PutGraphStretched(0, 0, 800, 600, overlay, 1);
        ovkit::SetBlendModeParam(BlendSubtract, dusk);
        ovkit::SetBrightColor(150, 150, 0);
        ovkit::PutGraphStretched(0, 0, 800, 600, overlay, 1);
    }
    ovkit::SetBlendModeParam(BlendNone, 255);
    ovkit::SetBrightColor(255, 255, 255);
}

void InterfaceVunDungeon::drawPartyMarker(int frameCounter)
{
    MapView const& view = mapView_;
    // The sprite's step changes every 10 frames: counter 25 gives step 2, and 40 is back at 0.
    int const step = frameCounter / 10 % 4;
    ovkit::SetBlendModeParam(BlendNone, 255);
    ovkit::SetBrightColor(255, 255, 255);
    for (int party : partiesInMapWindow()) {
        GuildParty& p = app_->player.parties[party];
        int leader = 0;
        // The first filled place supplies the sprite; a member number of 0 means an empty place.
        for (int place = 0; place < 6 && leader == 0; ++place) {
            leader = placeMember(party, place);
        }
        int const previousX = partyInt(p, PreviousX), previousY = partyInt(p, PreviousY);
        // Left is 3, right 1, up 0, and 2 serves both down and standing still. A sideways change
        // wins over a vertical one.
        int const direction = p.cellX < previousX ? 3 : p.cellX > previousX ? 1 : p.cellY < previousY ? 0 : 2;
        // Moved before the checks below, so a party without a leader or picture still keeps its
        // marker up to date, and the drawn position is read after the move.
        moveMapMarker(party);
        if (leader == 0) {
            continue;
        }
        int const picture = app_->characters.dotGraph(leader, direction, step);
        if (picture <= 0) {
            continue;
        }
        // The 48 by 64 sprite is centred on a 32-pixel cell by the 8, and its feet meet the cell's
        // lower edge by the 32.
        int const sx = partyInt(p, MapDrawnX) - 8 + view.originX, sy = partyInt(p, MapDrawnY) - 32 + view.originY;
        ovkit::PutGraphStretched(sx, sy, sx + 48, sy + 64, picture, 1);
    }
}

// Moves and draws the particles of the current band in one pass, so they drift while the map is
// drawn. Bands 1 and 4 have none.
void InterfaceVunDungeon::drawFloorParticles()
{
    int const band = mapBand(mapView_.floor);
    if (band == 1 || band == 4) {
        return;
    }
    double const factor = particleFactor(app_->system.option188);
    int const icon = band == 2 ? 316 : band == 3 ? 317 : 320;
    ovkit::RESOURCE_HANDLE const graph = app_->draw.iconGraph(icon);
    ovkit::SetBlendModeParam(BlendAdd, band == 6 ? 100 : 200);
    ovkit::SetBrightColor(255, 255, 255);
    if (band == 2) {
        ovkit::SetBrightColor(55, 200, 30);
    }
    // Each band owns its own stretch of the array: band 3 starts at index 200.
    DungeonParticle* particles = app_->dungeon.particles + (band - 1) * ParticlesPerBand;
    // At half level the limit is 37.5, so indices 0 to 37 run. Particles beyond the limit stay
    // where they are.
    for (int i = 0; i < factor * ParticleSlots; ++i) {
        DungeonParticle& p = particles[i];
        if (band == 2 || band == 3) {
            p.angle += 0.005;
            double const size = std::abs(p.scale);
            // Larger particles fall faster, which gives depth: scale 0.9 yields 2.7, scale 0.5
            // stays 0.5, and 0.2 drops to about 0.07. Band 3 then moves down by half of that, band
            // 2 by a sixth.
            p.ySpeed = p.scale < 0.3 ? size / 3 : p.scale > 0.6 ? size * 3 : size;
            p.x += p.xSpeed;
            p.y += band == 2 ? p.ySpeed / 6 : p.ySpeed * 0.5;
        } else {
            // The speed is made positive first, so these particles rise whatever sign was stored.
            p.ySpeed = std::abs(p.ySpeed);
            p.x += p.xSpeed;
            p.y -= p.ySpeed * 5;
        }
        if (band == 5) {
            setSparkColor(i);
        }
        // The limits lie 50 pixels outside the 800 by 600 screen, which keeps the jump to the
        // other side near or beyond its edge.
        wrap(p.x, -50, 850);
        wrap(p.y, -50, 650);
        // Checked after the movement, so a missing picture does not stop the drift.
        if (graph <= 0) {
            continue;
        }
        int const x = static_cast<int>(p.x), y = static_cast<int>(p.y);
        ovkit::PutGraphRotated(x, y, p.scale, p.angle, graph, 1, 0);
        if (band == 6) {
            ovkit::PutGraphRotated(x, y, p.scale * 2.5, p.angle, graph, 1, 0);
        }
    }
    ovkit::SetBlendModeParam(BlendNone, 200);
    ovkit::SetBrightColor(255, 255, 255);
}
