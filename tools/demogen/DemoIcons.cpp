// The icons: small symbols on a dark tile, drawn by the block that holds the
// id (IconLayout.h): an item by its kind and tinted by its tier, a mastered
// item on gold; skills, sweets and materials in families of their own, the
// shape turning with the id and the colour its own, so that no two look alike
// and none reads as a number. The map's icons and the party's moods are drawn
// apart.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "DemoPicturesInternal.h"
#include "IconLayout.h"

namespace demogen {

namespace {

enum class Symbol {
    Sword, Katana, Spear, Axe, Bow, Gun, Staff, Knuckle, Cannon, Drill, Whip, Dagger,
    Armour, Robe, Tunic, Shield, TowerShield, Gauntlet, Ring, Bracelet, Cloak, Amulet, Charm, Glasses, Orb,
    Boots, Helmet, Hat,
    Flame, Crystal, Bolt, Swirl, Slash, Heart, Star, ArrowUp, ArrowDown, Drop, Moon, Eye,
    Gem, Ore, Herb, Potion, Scroll, Feather, Coin, Book,
    Cookie, Pudding, Tart, MoonDumplings, HoneyBread, FruitWater, Madeleine, Konpeito, Cake, Dorayaki, Yokan,
    SkeweredDumplings, Daifuku, Kinton, CrystalCandy, Warabimochi, Parfait, SweetPotato, ShavedIce, Crepe, Mousse,
    CreamPuff, Kohakuto, Galette,
    RawOre, Sand, Hide, Log, Shard, Snowflake, Obsidian, Scale, Cloth, Bone, Amber, Core, HairRibbon, Stardust,
};

// Item kinds 1-28 in the order of the weapon kinds' table.
constexpr Symbol Kinds[iconlayout::KindCount + 1] = {
    Symbol::Star,   Symbol::Sword,       Symbol::Knuckle,  Symbol::Katana,  Symbol::Axe,     Symbol::Spear,
    Symbol::Whip,   Symbol::Staff,       Symbol::Dagger,   Symbol::Armour,  Symbol::Drill,   Symbol::Bow,
    Symbol::Cannon, Symbol::Gun,         Symbol::Robe,     Symbol::Tunic,   Symbol::Shield,  Symbol::TowerShield,
    Symbol::Gauntlet, Symbol::Ring,      Symbol::Bracelet, Symbol::Cloak,   Symbol::Amulet,  Symbol::Charm,
    Symbol::Glasses, Symbol::Orb,        Symbol::Boots,    Symbol::Helmet,  Symbol::Hat,
};
constexpr Symbol Marks[] = {Symbol::Star, Symbol::Heart, Symbol::Drop, Symbol::Moon, Symbol::Eye, Symbol::ArrowUp,
                            Symbol::ArrowDown, Symbol::Bolt, Symbol::Coin};
constexpr Symbol Skills[] = {Symbol::Flame, Symbol::Crystal, Symbol::Bolt,    Symbol::Swirl, Symbol::Slash,
                             Symbol::Heart, Symbol::Star,    Symbol::ArrowUp, Symbol::Moon,  Symbol::Eye};
constexpr Symbol Things[] = {Symbol::Gem,     Symbol::Ore,  Symbol::Herb, Symbol::Potion,
                             Symbol::Scroll,  Symbol::Feather, Symbol::Coin, Symbol::Book};

// Sweets n of unitsweets.txt (icon 365 + n) as what it is, in its own colour.
struct Sweet {
    Symbol symbol;
    Rgba colour;
};
constexpr Sweet Sweets[iconlayout::SweetsCount] = {
    {Symbol::Cookie, {214, 160, 92, 255}},         // クッキー
    {Symbol::Pudding, {246, 206, 96, 255}},        // プリン
    {Symbol::Tart, {214, 60, 84, 255}},            // 星のタルト
    {Symbol::MoonDumplings, {236, 228, 200, 255}}, // 月見団子
    {Symbol::HoneyBread, {222, 156, 72, 255}},     // 蜂蜜パン
    {Symbol::FruitWater, {250, 160, 60, 255}},     // 果実水
    {Symbol::Madeleine, {232, 176, 86, 255}},      // 焼き菓子
    {Symbol::Konpeito, {240, 150, 190, 255}},      // 金平糖
    {Symbol::Cake, {244, 150, 172, 255}},          // 星図館のケーキ
    {Symbol::Dorayaki, {196, 120, 58, 255}},       // どら焼き
    {Symbol::Yokan, {158, 58, 72, 255}},           // 羊羹
    {Symbol::SkeweredDumplings, {206, 136, 64, 255}}, // みたらし団子
    {Symbol::Daifuku, {232, 70, 86, 255}},         // 苺の大福
    {Symbol::Kinton, {246, 196, 60, 255}},         // 栗きんとん
    {Symbol::CrystalCandy, {120, 210, 240, 255}},  // 水晶飴
    {Symbol::Warabimochi, {200, 176, 120, 255}},   // 神殿のわらび餅
    {Symbol::Parfait, {236, 120, 150, 255}},       // 星降るパフェ
    {Symbol::SweetPotato, {164, 62, 110, 255}},    // 灰焼きの芋
    {Symbol::ShavedIce, {232, 70, 100, 255}},      // 氷菓
    {Symbol::Crepe, {240, 110, 50, 255}},          // 炎のクレープ
    {Symbol::Mousse, {170, 130, 220, 255}},        // 月影のムース
    {Symbol::CreamPuff, {230, 172, 90, 255}},      // 真層のシュー
    {Symbol::Kohakuto, {250, 170, 80, 255}},       // 星屑の琥珀糖
    {Symbol::Galette, {196, 136, 70, 255}},        // 星図のガレット
};

// A material's icon shows the material, found by its name in the materials'
// table; a better grade of it (名前・上) wears a gold star in the corner.
struct Material {
    char const* name;
    Symbol symbol;
    Rgba colour;
};
constexpr Material Materials[] = {
    {"鉄鉱石", Symbol::RawOre, {140, 156, 192, 255}},
    {"銅鉱石", Symbol::RawOre, {222, 124, 70, 255}},
    {"銀鉱石", Symbol::RawOre, {236, 240, 250, 255}},
    {"金鉱石", Symbol::RawOre, {246, 204, 64, 255}},
    {"星の砂", Symbol::Sand, {236, 216, 160, 255}},
    {"獣の皮", Symbol::Hide, {176, 120, 76, 255}},
    {"古木", Symbol::Log, {128, 88, 52, 255}},
    {"水晶片", Symbol::Shard, {176, 232, 250, 255}},
    {"魔石", Symbol::Gem, {176, 88, 230, 255}},
    {"竜の鱗", Symbol::Scale, {36, 146, 138, 255}},
    {"月光草", Symbol::Herb, {168, 220, 236, 255}},
    {"霊布", Symbol::Cloth, {214, 206, 246, 255}},
    {"黒曜石", Symbol::Obsidian, {64, 60, 86, 255}},
    {"精霊の涙", Symbol::Drop, {136, 206, 252, 255}},
    {"骨片", Symbol::Bone, {238, 230, 206, 255}},
    {"羽毛", Symbol::Feather, {240, 242, 250, 255}},
    {"琥珀", Symbol::Amber, {236, 158, 48, 255}},
    {"灰の結晶", Symbol::Shard, {168, 166, 176, 255}},
    {"氷晶", Symbol::Snowflake, {170, 222, 255, 255}},
    {"炎の核", Symbol::Core, {214, 56, 36, 255}},
    {"迷子の髪飾り", Symbol::HairRibbon, {244, 120, 172, 255}},
    {"真層の星屑", Symbol::Stardust, {250, 232, 150, 255}},
};
constexpr char BetterGrade[] = "・上";

// The tiers' colours: wood, iron, steel, silver, the enchanted and the
// starry; the off-ladder items a sea green; the mastered gold.
constexpr Rgba TierColours[iconlayout::BlockSize] = {
    {156, 108, 62, 255}, {128, 132, 142, 255}, {86, 132, 196, 255}, {214, 220, 236, 255},
    {156, 76, 206, 255}, {240, 196, 70, 255},  {56, 176, 150, 255}, {255, 206, 64, 255},
};

template <std::size_t N>
Symbol Pick(Symbol const (&family)[N], int id)
{
    return family[static_cast<std::size_t>(id) % N];
}

// The symbol, its colour and its metal (blades, rims) for an id.
struct Look {
    Symbol symbol;
    Rgba main;
    Rgba metal;
    bool mastered = false;
    bool better = false;  // a material's better grade
};

// The look of the material of that name; false for a material no look is
// drawn for.
bool MaterialLook(std::string name, Look& look)
{
    std::size_t const grade = sizeof BetterGrade - 1;
    look.better = name.size() > grade && name.compare(name.size() - grade, grade, BetterGrade) == 0;
    if (look.better) {
        name.resize(name.size() - grade);
    }
    for (Material const& m : Materials) {
        if (name == m.name) {
            look.symbol = m.symbol;
            look.main = m.colour;
            return true;
        }
    }
    return false;
}

Look LookOf(int id)
{
    Rgba const steel{215, 225, 240, 255};
    Rgba const hue = HueOf(id, 0.6, 0.9);
    if (id == 350) {
        return {Symbol::Sword, hue, steel};  // the battle's attack
    }
    if (int const kind = iconlayout::KindOfIcon(id); kind != 0) {
        int const place = id - iconlayout::KindBlocks[kind];
        Rgba const tier = TierColours[place];
        // A wooden blade is wood; the others take their metal's colour.
        Rgba const metal = place == 0 ? Mix(tier, White, 0.15) : Mix(tier, steel, 0.45);
        return {Kinds[kind], tier, metal, place == iconlayout::Mastered};
    }
    if (iconlayout::Skills.holds(id)) {
        return {Pick(Skills, id), hue, steel};
    }
    if (iconlayout::Sweets.holds(id)) {
        Sweet const& sweet = Sweets[static_cast<std::size_t>(id - iconlayout::SweetsIcon(1))];
        return {sweet.symbol, sweet.colour, steel};
    }
    if (iconlayout::Materials.holds(id)) {
        return {Pick(Things, id), hue, steel};
    }
    return {Pick(Marks, id), hue, steel};
}

// Draws a symbol on the 32 x 32 grid scaled into a square: each part first
// widened in a dark outline, then in its colours, so it reads on any ground.
class Pen {
public:
    Pen(Canvas& c, double x, double y, double size) : c_(c), x_(x), y_(y), u_(size / 32) {}

    void outline(bool on) { outline_ = on; }
    void line(double x0, double y0, double x1, double y1, double width, Rgba colour)
    {
        c_.line(X(x0), Y(y0), X(x1), Y(y1), (width + (outline_ ? 2.4 : 0)) * u_, tint(colour));
    }
    void ellipse(double cx, double cy, double rx, double ry, Rgba colour)
    {
        double const grow = outline_ ? 1.2 : 0;
        c_.ellipse(X(cx), Y(cy), (rx + grow) * u_, (ry + grow) * u_, tint(colour));
    }
    void polygon(std::vector<std::pair<double, double>> points, Rgba colour)
    {
        if (!outline_) {
            for (auto& [px, py] : points) {
                px = X(px);
                py = Y(py);
            }
            c_.polygon(points, colour);
            return;
        }
        // The outline: the shape moved a little each way.
        for (auto [dx, dy] : {std::pair{-1.2, 0.0}, {1.2, 0.0}, {0.0, -1.2}, {0.0, 1.2}}) {
            std::vector<std::pair<double, double>> moved = points;
            for (auto& [px, py] : moved) {
                px = X(px + dx);
                py = Y(py + dy);
            }
            c_.polygon(moved, tint(colour));
        }
    }
    // An arc of a circle as short strokes, angles in degrees, 0 to the right, clockwise.
    void arc(double cx, double cy, double r, double from, double to, double width, Rgba colour)
    {
        int const steps = 10;
        for (int k = 0; k < steps; ++k) {
            double const a0 = (from + (to - from) * k / steps) * 3.14159265358979 / 180;
            double const a1 = (from + (to - from) * (k + 1) / steps) * 3.14159265358979 / 180;
            line(cx + r * std::cos(a0), cy + r * std::sin(a0), cx + r * std::cos(a1), cy + r * std::sin(a1), width,
                 colour);
        }
    }

private:
    double X(double gx) const { return x_ + gx * u_; }
    double Y(double gy) const { return y_ + gy * u_; }
    Rgba tint(Rgba colour) const { return outline_ ? Rgba{12, 12, 20, colour.a} : colour; }

    Canvas& c_;
    double x_;
    double y_;
    double u_;
    bool outline_ = false;
};

// One of a few small things scattered over a symbol: its centre, size and colour.
struct Bit {
    double x, y, r;
    Rgba colour;
};

// A star of the given points, its inner corners at 0.45 of its radius.
void DrawStar(Pen& pen, double cx, double cy, double r, Rgba colour, int points = 5)
{
    std::vector<std::pair<double, double>> corners;
    for (int k = 0; k < 2 * points; ++k) {
        double const a = (-90 + 180.0 * k / points) * 3.14159265358979 / 180;
        double const d = k % 2 == 0 ? r : r * 0.45;
        corners.emplace_back(cx + d * std::cos(a), cy + d * std::sin(a));
    }
    pen.polygon(corners, colour);
}

void DrawSymbol(Pen& pen, Look const& look)
{
    Rgba const main = look.main;
    Rgba const steel = look.metal;
    Rgba const wood{150, 100, 60, 255};
    Rgba const light = Mix(main, White, 0.55);
    Rgba const dark = Darker(main, 0.6);
    Rgba const gold = Gold;
    switch (look.symbol) {
    case Symbol::Sword:
        pen.line(11, 21, 25, 7, 4, steel);
        pen.line(8, 17, 15, 24, 3, main);
        pen.line(11, 21, 6, 26, 3, Darker(main, 0.7));
        break;
    case Symbol::Spear:
        pen.line(6, 26, 21, 11, 2.2, wood);
        pen.polygon({{19, 9}, {27, 5}, {23, 13}}, steel);
        pen.line(17, 11, 21, 15, 2.2, main);
        break;
    case Symbol::Axe:
        pen.line(9, 27, 20, 8, 2.6, wood);
        pen.polygon({{17, 6}, {26, 9}, {27, 18}, {19, 13}}, steel);
        pen.ellipse(18, 9.5, 2, 2, main);
        break;
    case Symbol::Bow:
        pen.arc(8, 16, 12, -70, 70, 2.6, main);
        pen.line(12, 4.7, 12, 27.3, 1, light);
        pen.line(8, 16, 27, 16, 1.6, steel);
        pen.polygon({{27, 16}, {23, 13}, {23, 19}}, steel);
        break;
    case Symbol::Staff:
        pen.line(10, 28, 19, 9, 2.6, wood);
        pen.ellipse(20.5, 7.5, 4.5, 4.5, main);
        pen.ellipse(19.3, 6.3, 1.5, 1.5, light);
        break;
    case Symbol::Dagger:
        pen.polygon({{13, 17}, {24, 6}, {16, 20}}, steel);
        pen.line(10, 15, 17, 22, 2.6, main);
        pen.line(13, 19, 8, 24, 3, Darker(main, 0.7));
        break;
    case Symbol::Shield:
        pen.polygon({{7, 6}, {25, 6}, {25, 15}, {16, 27}, {7, 15}}, main);
        pen.line(16, 8, 16, 23, 2, light);
        pen.line(9.5, 13, 22.5, 13, 2, light);
        break;
    case Symbol::Helmet:
        pen.polygon({{6, 21}, {7, 12}, {11, 7}, {16, 5.5}, {21, 7}, {25, 12}, {26, 21}}, steel);
        pen.line(6, 21, 26, 21, 3, main);
        pen.line(16, 7, 16, 19, 2, main);
        break;
    case Symbol::Tunic:
        pen.polygon({{10, 5}, {13, 7}, {19, 7}, {22, 5}, {28, 11}, {24, 15}, {22, 13}, {22, 27}, {10, 27}, {10, 13},
                     {8, 15}, {4, 11}},
                    main);
        pen.line(10, 19, 22, 19, 2, light);
        break;
    case Symbol::Ring:
        pen.arc(16, 19, 7.5, 0, 360, 3, gold);
        pen.polygon({{16, 5}, {20.5, 9.5}, {16, 13}, {11.5, 9.5}}, main);
        break;
    case Symbol::Amulet:
        pen.arc(16, 10, 9, 200, 340, 1.5, gold);
        pen.line(7.5, 13, 16, 17, 1.5, gold);
        pen.line(24.5, 13, 16, 17, 1.5, gold);
        pen.ellipse(16, 21, 5.5, 5.5, main);
        pen.ellipse(14.5, 19.5, 1.6, 1.6, light);
        break;
    case Symbol::Boots:
        pen.polygon({{9, 5}, {17, 5}, {17, 19}, {26, 21}, {26, 26}, {9, 26}}, main);
        pen.line(9, 24, 26, 24, 2, Darker(main, 0.6));
        pen.line(10, 9, 16, 9, 1.5, light);
        break;
    case Symbol::Katana:
        // A long curved blade, a round guard, a bound grip.
        pen.arc(30, 26, 20, 200, 266, 2.6, steel);
        pen.ellipse(11.5, 19.5, 2.8, 2.8, main);
        pen.line(10.5, 21, 5, 27.5, 2.8, dark);
        break;
    case Symbol::Gun:
        pen.polygon({{5, 10}, {27, 10}, {27, 15}, {5, 15}}, steel);
        pen.polygon({{6, 14}, {14, 14}, {12, 26}, {5, 26}}, main);
        pen.line(15, 15, 17, 19, 1.5, dark);
        pen.line(25, 8.5, 25, 10, 1.5, steel);
        break;
    case Symbol::Knuckle:
        // Four rings over a grip bar.
        for (int k = 0; k < 4; ++k) {
            pen.arc(8.5 + 5 * k, 12, 2.6, 0, 360, 2, steel);
        }
        pen.polygon({{5, 15.5}, {27, 15.5}, {25, 22}, {7, 22}}, main);
        pen.line(8, 18.5, 24, 18.5, 1, light);
        break;
    case Symbol::Cannon:
        // A barrel on a wheel.
        pen.line(9, 19, 27, 9, 6, steel);
        pen.ellipse(27, 9, 2.2, 2.2, Ink);
        pen.arc(12, 22, 6, 0, 360, 2.2, wood);
        pen.line(12, 16.5, 12, 27.5, 1.2, wood);
        pen.line(6.5, 22, 17.5, 22, 1.2, wood);
        pen.ellipse(12, 22, 1.8, 1.8, main);
        break;
    case Symbol::Drill:
        // A cone with a spiral over a grip.
        pen.polygon({{10, 9}, {10, 23}, {29, 16}}, steel);
        for (int k = 0; k < 3; ++k) {
            double const x = 12 + 5 * k;
            double const half = 6.5 - 2.2 * k;
            pen.line(x, 16 + half, x + 3, 16 - half, 1.2, dark);
        }
        pen.polygon({{3, 12}, {10, 12}, {10, 20}, {3, 20}}, main);
        break;
    case Symbol::Whip:
        // A grip and a lash in two waves.
        pen.line(4, 28, 10.2, 18.5, 3, main);
        pen.arc(14.5, 16, 5, 150, 330, 1.8, steel);
        pen.arc(23.1, 11, 5, 150, 10, 1.8, steel);
        pen.ellipse(28, 12, 1.3, 1.3, steel);
        break;
    case Symbol::Armour:
        // A breastplate with shoulder plates.
        pen.polygon({{7, 7}, {12, 5}, {16, 8}, {20, 5}, {25, 7}, {26, 15}, {23, 27}, {9, 27}, {6, 15}}, steel);
        pen.line(16, 9, 16, 25, 1.4, dark);
        pen.arc(16, 16, 9, 200, 340, 1.6, main);
        pen.ellipse(7.5, 8.5, 3, 2.5, main);
        pen.ellipse(24.5, 8.5, 3, 2.5, main);
        break;
    case Symbol::Robe:
        // A long gown down to the ground, a sash.
        pen.polygon({{12, 4}, {20, 4}, {23, 9}, {28, 28}, {4, 28}, {9, 9}}, main);
        pen.polygon({{13, 4}, {16, 10}, {19, 4}}, dark);
        pen.line(8.5, 16, 23.5, 16, 2, gold);
        pen.line(16, 17, 16, 27, 1, light);
        break;
    case Symbol::TowerShield:
        // Tall and square, with a rim and a boss.
        pen.polygon({{8, 3}, {24, 3}, {24, 24}, {16, 29.5}, {8, 24}}, main);
        pen.line(8, 3, 24, 3, 1.6, steel);
        pen.line(8, 3, 8, 24, 1.6, steel);
        pen.line(24, 3, 24, 24, 1.6, steel);
        pen.ellipse(16, 14, 3.5, 3.5, steel);
        break;
    case Symbol::Gauntlet:
        // A gloved hand over a cuff.
        pen.polygon({{9, 20}, {9, 11}, {11, 6}, {14, 6}, {15, 10}, {17, 5}, {20, 5}, {21, 10}, {23, 8}, {25, 10},
                     {23, 20}},
                    steel);
        pen.line(12.5, 8, 12.5, 14, 1, dark);
        pen.line(18.5, 7, 18.5, 14, 1, dark);
        pen.polygon({{8, 20}, {24, 20}, {25, 28}, {7, 28}}, main);
        break;
    case Symbol::Bracelet:
        // A wide band studded with stones.
        pen.arc(16, 16, 10, 0, 360, 4, steel);
        for (int k = 0; k < 4; ++k) {
            double const a = (45 + 90 * k) * 3.14159265 / 180;
            pen.ellipse(16 + 10 * std::cos(a), 16 + 10 * std::sin(a), 2.2, 2.2, main);
        }
        break;
    case Symbol::Cloak:
        // A cape falling wide from a clasp.
        pen.polygon({{11, 5}, {21, 5}, {22, 8}, {28, 27}, {22, 25}, {16, 28}, {10, 25}, {4, 27}, {10, 8}}, main);
        pen.line(13, 10, 10, 24, 1, light);
        pen.line(19, 10, 22, 24, 1, light);
        pen.ellipse(16, 7, 2.4, 2.4, gold);
        break;
    case Symbol::Charm:
        // A paper talisman on a cord.
        pen.line(16, 2, 16, 6, 1.2, gold);
        pen.polygon({{10, 5}, {22, 5}, {22, 29}, {10, 29}}, Rgba{244, 232, 196, 255});
        pen.line(10, 8, 22, 8, 2, main);
        pen.line(10, 26, 22, 26, 2, main);
        pen.line(16, 11, 16, 23, 1.6, Darker(main, 0.5));
        pen.line(13, 14, 19, 14, 1.2, Darker(main, 0.5));
        pen.line(13, 19, 19, 19, 1.2, Darker(main, 0.5));
        break;
    case Symbol::Glasses:
        pen.ellipse(9.5, 17, 5, 5, Mix(main, White, 0.7));
        pen.ellipse(22.5, 17, 5, 5, Mix(main, White, 0.7));
        pen.arc(9.5, 17, 5.5, 0, 360, 1.8, steel);
        pen.arc(22.5, 17, 5.5, 0, 360, 1.8, steel);
        pen.line(15, 16, 17, 16, 1.5, steel);
        pen.line(4, 16, 2, 11, 1.4, steel);
        pen.line(28, 16, 30, 11, 1.4, steel);
        break;
    case Symbol::Orb:
        pen.polygon({{9, 27}, {23, 27}, {20, 21}, {12, 21}}, steel);
        pen.ellipse(16, 13, 9.5, 9.5, main);
        pen.ellipse(12.5, 9.5, 2.8, 2.8, light);
        break;
    case Symbol::Hat:
        // A pointed hat over a wide brim.
        pen.ellipse(16, 23, 14, 4, main);
        pen.polygon({{9, 23}, {14, 5}, {19, 4}, {23, 23}}, main);
        pen.line(9.5, 19, 22.5, 19, 2.2, light);
        break;
    case Symbol::Cookie: {
        // A round biscuit with chocolate chips.
        pen.ellipse(16, 16, 11.5, 11.5, main);
        pen.ellipse(15, 15, 9, 9, Mix(main, White, 0.18));
        Rgba const chip{92, 52, 30, 255};
        for (auto [x, y] : {std::pair{11.5, 11.0}, {19.5, 10.5}, {15.5, 16.5}, {21.5, 18.5}, {10.5, 20.0}, {16.5, 23.0}}) {
            pen.ellipse(x, y, 1.7, 1.5, chip);
        }
        break;
    }
    case Symbol::Pudding:
        // Custard on a plate under its caramel.
        pen.ellipse(16, 26, 13, 3.2, Rgba{232, 236, 246, 255});
        pen.polygon({{8, 25}, {24, 25}, {21, 10}, {11, 10}}, main);
        pen.polygon({{11, 10}, {21, 10}, {21.8, 14}, {10.2, 14}}, Rgba{150, 76, 28, 255});
        pen.ellipse(16, 10, 5, 1.6, Rgba{120, 58, 20, 255});
        pen.line(12, 17, 11.5, 23, 1.4, light);
        break;
    case Symbol::Tart: {
        // A pastry shell full of berries, a star on top.
        Rgba const crust{214, 156, 86, 255};
        pen.polygon({{3, 18}, {29, 18}, {26, 27}, {6, 27}}, crust);
        pen.ellipse(16, 18, 13, 4, Darker(crust, 0.8));
        pen.ellipse(16, 17.5, 11, 3, main);
        for (double x : {9.0, 13.0, 19.0, 23.0}) {
            pen.ellipse(x, 17, 1.8, 1.4, light);
        }
        for (double x : {8.0, 12.0, 16.0, 20.0, 24.0}) {
            pen.line(x, 20.5, x - 0.5, 26, 1, Darker(crust, 0.7));
        }
        DrawStar(pen, 16, 9.5, 6, gold);
        break;
    }
    case Symbol::MoonDumplings: {
        // White dumplings heaped three, two and one on a wooden stand.
        Rgba const stand{196, 140, 80, 255};
        pen.polygon({{3, 24}, {29, 24}, {27, 27}, {5, 27}}, stand);
        pen.polygon({{9, 27}, {23, 27}, {22, 30}, {10, 30}}, Darker(stand, 0.75));
        for (auto [x, y] : {std::pair{9.0, 19.5}, {16.0, 19.5}, {23.0, 19.5}, {12.5, 13.0}, {19.5, 13.0}, {16.0, 6.5}}) {
            pen.ellipse(x, y, 3.8, 3.6, main);
            pen.ellipse(x - 1.2, y - 1.2, 1.1, 1.0, White);
        }
        break;
    }
    case Symbol::HoneyBread: {
        // A loaf with honey running down from the top.
        pen.polygon({{5, 15}, {27, 15}, {27, 26}, {5, 26}}, main);
        pen.ellipse(16, 15, 11, 7.5, main);
        pen.line(9, 12, 12, 17, 1.2, Darker(main, 0.7));
        pen.line(15, 10, 18, 16, 1.2, Darker(main, 0.7));
        pen.line(21, 11, 24, 16, 1.2, Darker(main, 0.7));
        Rgba const honey{252, 200, 40, 255};
        pen.ellipse(16, 9.5, 7, 2.6, honey);
        pen.line(11, 10, 11, 16, 2.4, honey);
        pen.line(18, 10, 18, 19, 2.4, honey);
        pen.ellipse(18, 19.5, 1.6, 1.8, honey);
        break;
    }
    case Symbol::FruitWater: {
        // A glass of juice with a slice of orange and a straw.
        Rgba const glass{214, 234, 248, 255};
        pen.polygon({{8, 7}, {23, 7}, {21, 28}, {10, 28}}, glass);
        pen.polygon({{8.9, 13}, {22.1, 13}, {20.6, 27}, {10.4, 27}}, main);
        pen.line(12, 16, 12.5, 25, 1.2, light);
        pen.line(17, 3, 14.5, 22, 1.6, Rgba{230, 60, 80, 255});
        pen.ellipse(23, 8, 5, 5, Rgba{250, 214, 80, 255});
        pen.ellipse(23, 8, 3.6, 3.6, Rgba{252, 236, 150, 255});
        pen.line(23, 4.5, 23, 11.5, 0.8, Rgba{250, 214, 80, 255});
        pen.line(19.5, 8, 26.5, 8, 0.8, Rgba{250, 214, 80, 255});
        break;
    }
    case Symbol::Madeleine:
        // A shell-shaped cake, its ribs fanning from the foot.
        pen.polygon({{16, 27}, {6, 20}, {5, 13}, {9, 7}, {16, 5}, {23, 7}, {27, 13}, {26, 20}}, main);
        for (double x : {8.0, 12.0, 16.0, 20.0, 24.0}) {
            pen.line(16, 25, x, 9 + std::abs(x - 16) * 0.35, 1.1, Darker(main, 0.72));
        }
        pen.line(8, 12, 11, 8.5, 1.2, light);
        break;
    case Symbol::Konpeito: {
        // Little spiky sugar stars of many colours.
        for (Bit const& b : {Bit{10, 10, 5, main}, Bit{21, 9, 4.5, Rgba{250, 236, 120, 255}},
                             Bit{16, 18, 5, Rgba{250, 250, 250, 255}}, Bit{8, 23, 4.5, Rgba{140, 200, 250, 255}},
                             Bit{23, 22, 4.8, Rgba{160, 230, 150, 255}}}) {
            DrawStar(pen, b.x, b.y, b.r, b.colour, 8);
        }
        break;
    }
    case Symbol::Cake:
        // A slice of sponge with cream between and a strawberry on top.
        pen.polygon({{4, 14}, {26, 9}, {28, 13}, {28, 27}, {4, 27}}, Rgba{248, 234, 200, 255});
        pen.polygon({{4, 14}, {26, 9}, {28, 13}, {6, 17}}, Rgba{255, 252, 246, 255});
        pen.line(4.5, 21, 28, 21, 2.2, main);
        pen.ellipse(15, 10, 3.4, 3, Rgba{220, 40, 60, 255});
        pen.line(15, 7, 16.5, 5.5, 1, Rgba{70, 150, 60, 255});
        break;
    case Symbol::Dorayaki:
        // Two pancakes with sweet bean paste between.
        pen.ellipse(16, 22.5, 12.5, 4.5, Darker(main, 0.85));
        pen.polygon({{4.5, 14}, {27.5, 14}, {27, 19.5}, {5, 19.5}}, Rgba{96, 36, 44, 255});
        pen.ellipse(16, 10.5, 12.5, 4.5, main);
        pen.ellipse(13, 9.5, 6, 1.8, light);
        break;
    case Symbol::Yokan:
        // A bar of bean jelly on a leaf, one end cut.
        pen.polygon({{3, 24}, {25, 27}, {29, 22}, {8, 19}}, Rgba{80, 150, 70, 255});
        pen.polygon({{5, 12}, {20, 12}, {20, 24}, {5, 24}}, main);
        pen.polygon({{5, 12}, {20, 12}, {25, 8}, {10, 8}}, Mix(main, White, 0.25));
        pen.polygon({{20, 12}, {25, 8}, {25, 20}, {20, 24}}, Darker(main, 0.7));
        pen.line(7, 14, 7, 21, 1, light);
        break;
    case Symbol::SkeweredDumplings:
        // Three dumplings on a stick under a glossy sauce.
        pen.line(4, 29, 27, 4, 1.8, wood);
        for (auto [x, y] : {std::pair{10.5, 22.0}, {15.5, 16.5}, {20.5, 11.0}}) {
            pen.ellipse(x, y, 4.8, 4.8, main);
            pen.ellipse(x - 1.5, y - 1.8, 1.6, 1.1, light);
        }
        break;
    case Symbol::Daifuku:
        // A soft round rice cake with a strawberry peeping from the top.
        pen.ellipse(16, 9.5, 4.8, 4.5, main);
        pen.polygon({{13, 6}, {16, 3}, {19, 6}, {16, 7.5}}, Rgba{70, 160, 60, 255});
        pen.ellipse(16, 19.5, 12, 8.5, Rgba{250, 246, 240, 255});
        pen.ellipse(16, 13, 5, 2, main);
        pen.ellipse(11, 17, 2.5, 1.6, White);
        break;
    case Symbol::Kinton:
        // Golden chestnut paste heaped in a lacquered bowl, a chestnut on top.
        pen.ellipse(16, 17, 11, 7, main);
        pen.polygon({{4, 18}, {28, 18}, {24, 27}, {8, 27}}, Rgba{150, 36, 40, 255});
        pen.line(5, 18, 27, 18, 1.6, Rgba{200, 70, 60, 255});
        pen.ellipse(16, 10.5, 5, 4, Rgba{252, 214, 80, 255});
        pen.ellipse(16, 8, 3.2, 1.6, Rgba{140, 84, 40, 255});
        pen.ellipse(11, 15, 2, 1.2, light);
        break;
    case Symbol::CrystalCandy:
        // A faceted clear candy on a stick.
        pen.line(16, 18, 16, 30, 2, Rgba{244, 236, 220, 255});
        pen.polygon({{16, 2}, {24, 8}, {24, 16}, {16, 21}, {8, 16}, {8, 8}}, main);
        pen.polygon({{16, 2}, {24, 8}, {16, 11}, {8, 8}}, light);
        pen.line(16, 11, 16, 21, 1, light);
        break;
    case Symbol::Warabimochi: {
        // Soft clear dumplings dusted with roasted flour, on a dish, with a pick.
        pen.ellipse(16, 23, 13.5, 5, Rgba{90, 120, 150, 255});
        pen.ellipse(16, 22, 12, 3.8, Rgba{140, 170, 200, 255});
        Rgba const dust{226, 184, 100, 255};
        for (auto [x, y] : {std::pair{9.5, 18.0}, {22.5, 18.0}, {16.0, 19.5}, {12.5, 12.5}, {19.5, 12.5}}) {
            pen.ellipse(x, y, 4.4, 3.6, main);
            pen.ellipse(x, y - 1.4, 3.6, 1.8, dust);
        }
        pen.line(24, 13, 29, 3, 1.2, wood);
        break;
    }
    case Symbol::Parfait:
        // A tall glass of layers under cream, a star on top.
        pen.ellipse(16, 28, 6, 1.6, Rgba{214, 234, 248, 255});
        pen.line(16, 20, 16, 28, 1.6, Rgba{214, 234, 248, 255});
        pen.polygon({{9, 7}, {23, 7}, {20, 21}, {12, 21}}, Rgba{214, 234, 248, 255});
        pen.polygon({{11.6, 17}, {20.4, 17}, {20, 21}, {12, 21}}, Rgba{130, 80, 50, 255});
        pen.polygon({{10.5, 12}, {21.5, 12}, {20.4, 17}, {11.6, 17}}, Rgba{255, 248, 236, 255});
        pen.polygon({{9.4, 8.5}, {22.6, 8.5}, {21.5, 12}, {10.5, 12}}, main);
        pen.ellipse(16, 7, 6.5, 3, Rgba{255, 252, 246, 255});
        DrawStar(pen, 16, 3.8, 3.6, gold);
        break;
    case Symbol::SweetPotato:
        // A roast sweet potato broken open: purple skin, golden inside.
        pen.polygon({{3, 19}, {7, 12}, {14, 9}, {22, 10}, {27, 14}, {27, 21}, {21, 24}, {12, 25}, {6, 23}}, main);
        pen.ellipse(25, 17.5, 3.6, 5.8, Rgba{252, 206, 70, 255});
        pen.line(8, 14, 16, 11, 1.2, light);
        pen.ellipse(11, 20, 1, 0.8, Rgba{110, 110, 110, 255});
        pen.ellipse(17, 21, 1, 0.8, Rgba{110, 110, 110, 255});
        break;
    case Symbol::ShavedIce:
        // A heap of shaved ice with red syrup in a glass cup.
        pen.polygon({{7, 19}, {25, 19}, {22, 27}, {10, 27}}, Rgba{150, 196, 236, 255});
        pen.ellipse(16, 28, 6, 1.6, Rgba{150, 196, 236, 255});
        pen.ellipse(16, 16, 10.5, 7.5, Rgba{240, 248, 255, 255});
        pen.polygon({{8, 12}, {12, 8}, {16, 7}, {21, 8}, {24, 13}, {19, 15}, {13, 14}}, main);
        pen.ellipse(12, 19, 1.4, 1.2, White);
        break;
    case Symbol::Crepe:
        // A crepe rolled into a cone round cream and fruit.
        pen.ellipse(16, 9.5, 9.5, 4.5, Rgba{255, 250, 240, 255});
        pen.ellipse(11.5, 8, 2.4, 2.2, Rgba{220, 40, 60, 255});
        pen.ellipse(19.5, 7.5, 2.4, 2.2, main);
        pen.polygon({{6, 10}, {26, 10}, {16, 30}}, Rgba{240, 204, 130, 255});
        pen.line(6.5, 10.5, 21, 20.5, 1.6, Rgba{220, 176, 100, 255});
        pen.line(25.5, 10.5, 12, 21, 1.2, Rgba{220, 176, 100, 255});
        break;
    case Symbol::Mousse:
        // A round mousse cake in layers on a plate, a crescent moon on top.
        pen.ellipse(16, 26, 13, 3.2, Rgba{232, 236, 246, 255});
        pen.polygon({{6, 12}, {26, 12}, {26, 25}, {6, 25}}, main);
        pen.polygon({{6, 19}, {26, 19}, {26, 25}, {6, 25}}, Darker(main, 0.6));
        pen.ellipse(16, 25, 10, 2.2, Darker(main, 0.6));
        pen.ellipse(16, 12, 10, 3, light);
        pen.arc(16, 9, 3.2, 100, 300, 1.6, gold);
        break;
    case Symbol::CreamPuff:
        // A puffed pastry split round its cream, sugar dusted.
        pen.ellipse(16, 20, 11.5, 6.5, Darker(main, 0.9));
        pen.ellipse(16, 16, 11, 3.6, Rgba{255, 248, 226, 255});
        pen.ellipse(16, 11.5, 9.5, 6, main);
        for (auto [x, y] : {std::pair{12.0, 9.0}, {16.5, 7.5}, {20.0, 10.0}, {14.5, 12.0}}) {
            pen.ellipse(x, y, 0.9, 0.9, White);
        }
        break;
    case Symbol::Kohakuto: {
        // Clear jelly crystals like cut gems, of three colours.
        for (Bit const& b : {Bit{11, 11, 6, main}, Bit{21.5, 13, 5.5, Rgba{150, 200, 250, 255}},
                             Bit{14, 22, 5.5, Rgba{240, 140, 180, 255}}}) {
            pen.polygon({{b.x - b.r * 0.6, b.y - b.r}, {b.x + b.r * 0.7, b.y - b.r * 0.8}, {b.x + b.r, b.y + b.r * 0.3},
                         {b.x + b.r * 0.2, b.y + b.r}, {b.x - b.r, b.y + b.r * 0.5}},
                        b.colour);
            pen.line(b.x - b.r * 0.4, b.y - b.r * 0.5, b.x + b.r * 0.3, b.y + b.r * 0.4, 1, Mix(b.colour, White, 0.6));
        }
        break;
    }
    case Symbol::Galette:
        // A buckwheat crepe folded square round an egg.
        pen.polygon({{5, 5}, {27, 5}, {27, 27}, {5, 27}}, main);
        pen.polygon({{9, 9}, {23, 9}, {23, 23}, {9, 23}}, Mix(main, White, 0.2));
        pen.line(5, 5, 9, 9, 1.2, Darker(main, 0.7));
        pen.line(27, 5, 23, 9, 1.2, Darker(main, 0.7));
        pen.line(27, 27, 23, 23, 1.2, Darker(main, 0.7));
        pen.line(5, 27, 9, 23, 1.2, Darker(main, 0.7));
        pen.ellipse(16, 16, 6, 5.5, Rgba{255, 252, 244, 255});
        pen.ellipse(16, 16, 2.8, 2.8, Rgba{250, 180, 30, 255});
        break;
    case Symbol::Flame:
        pen.polygon({{16, 3}, {22, 12}, {25, 18}, {23, 25}, {16, 29}, {9, 25}, {7, 18}, {11, 13}, {13, 17}}, main);
        pen.polygon({{16, 14}, {20, 20}, {19, 25}, {16, 27}, {13, 25}, {12, 21}}, Mix(main, {255, 240, 160, 255}, 0.7));
        break;
    case Symbol::Crystal:
        pen.polygon({{16, 3}, {23, 12}, {16, 29}, {9, 12}}, main);
        pen.line(16, 5, 16, 27, 1.2, light);
        pen.line(9.5, 12, 22.5, 12, 1.2, light);
        break;
    case Symbol::Bolt:
        pen.polygon({{19, 3}, {8, 18}, {15, 18}, {12, 29}, {24, 13}, {17, 13}}, main);
        break;
    case Symbol::Swirl:
        pen.arc(16, 16, 10, 180, 470, 2.6, main);
        pen.arc(16, 16, 5, 0, 270, 2.2, light);
        break;
    case Symbol::Slash:
        for (int k = 0; k < 3; ++k) {
            pen.line(7 + 5 * k, 26, 15 + 5 * k, 5, 2.4, k == 1 ? light : main);
        }
        break;
    case Symbol::Heart:
        pen.ellipse(11.5, 12, 5.5, 5.5, main);
        pen.ellipse(20.5, 12, 5.5, 5.5, main);
        pen.polygon({{6.3, 14}, {25.7, 14}, {16, 26}}, main);
        pen.ellipse(10.5, 10.5, 1.8, 1.8, light);
        break;
    case Symbol::Star:
        pen.polygon({{16, 3}, {19.5, 12}, {29, 12.5}, {21.5, 18.5}, {24, 28}, {16, 22.5}, {8, 28}, {10.5, 18.5},
                     {3, 12.5}, {12.5, 12}},
                    main);
        break;
    case Symbol::ArrowUp:
        pen.polygon({{16, 3}, {27, 15}, {20, 15}, {20, 28}, {12, 28}, {12, 15}, {5, 15}}, main);
        break;
    case Symbol::ArrowDown:
        pen.polygon({{16, 29}, {27, 17}, {20, 17}, {20, 4}, {12, 4}, {12, 17}, {5, 17}}, main);
        break;
    case Symbol::Drop:
        pen.polygon({{16, 3}, {22, 14}, {10, 14}}, main);
        pen.ellipse(16, 19, 7.5, 8, main);
        pen.ellipse(13.5, 18, 2, 3, light);
        break;
    case Symbol::Moon:
        pen.arc(16, 16, 9, 70, 290, 5, main);
        pen.ellipse(24, 8, 1.3, 1.3, light);
        break;
    case Symbol::Eye:
        pen.polygon({{3, 16}, {9, 10}, {16, 8}, {23, 10}, {29, 16}, {23, 22}, {16, 24}, {9, 22}}, light);
        pen.ellipse(16, 16, 5.5, 5.5, main);
        pen.ellipse(16, 16, 2.2, 2.2, Ink);
        break;
    case Symbol::Gem:
        pen.polygon({{10, 6}, {22, 6}, {28, 13}, {16, 28}, {4, 13}}, main);
        pen.line(4.5, 13, 27.5, 13, 1.2, light);
        pen.line(12, 7, 16, 26, 1, light);
        pen.line(20, 7, 16, 26, 1, light);
        break;
    case Symbol::Ore:
        pen.polygon({{6, 22}, {8, 12}, {15, 6}, {24, 9}, {28, 19}, {22, 27}, {11, 27}}, Mix(main, {110, 110, 120, 255}, 0.6));
        pen.ellipse(13, 15, 2.5, 2.5, main);
        pen.ellipse(20, 19, 3, 3, main);
        pen.ellipse(17, 11, 1.6, 1.6, light);
        break;
    case Symbol::Herb:
        pen.line(16, 28, 16, 10, 1.8, {70, 140, 60, 255});
        pen.polygon({{16, 20}, {8, 17}, {5, 10}, {12, 11}}, main);
        pen.polygon({{16, 15}, {24, 12}, {27, 5}, {20, 6}}, main);
        pen.ellipse(16, 8, 3, 4, light);
        break;
    case Symbol::Potion:
        pen.polygon({{13, 5}, {19, 5}, {19, 11}, {26, 19}, {24, 28}, {8, 28}, {6, 19}, {13, 11}}, Rgba{200, 220, 240, 255});
        pen.polygon({{7.5, 19}, {24.5, 19}, {23, 26.5}, {9, 26.5}}, main);
        pen.line(12, 4, 20, 4, 2.5, wood);
        break;
    case Symbol::Scroll:
        pen.polygon({{8, 7}, {24, 7}, {24, 25}, {8, 25}}, Rgba{240, 225, 185, 255});
        pen.line(6, 7, 26, 7, 3.5, main);
        pen.line(6, 25, 26, 25, 3.5, main);
        for (int k = 0; k < 3; ++k) {
            pen.line(11, 12 + 4 * k, 21, 12 + 4 * k, 1, Darker(main, 0.6));
        }
        break;
    case Symbol::Feather:
        pen.polygon({{25, 4}, {27, 10}, {20, 20}, {12, 25}, {11, 19}, {17, 10}}, main);
        pen.line(26, 5, 6, 28, 1.3, light);
        break;
    case Symbol::Coin:
        pen.ellipse(16, 16, 10.5, 10.5, gold);
        pen.ellipse(16, 16, 7, 7, main);
        pen.polygon({{16, 11}, {18, 16}, {16, 21}, {14, 16}}, light);
        break;
    case Symbol::Book:
        pen.polygon({{7, 6}, {24, 6}, {24, 27}, {7, 27}}, main);
        pen.line(10, 7, 10, 26, 1.5, Darker(main, 0.6));
        pen.polygon({{24, 8}, {26, 9}, {26, 26}, {24, 25}}, Rgba{240, 235, 220, 255});
        pen.polygon({{14, 11}, {21, 11}, {21, 15}, {14, 15}}, light);
        break;
    case Symbol::RawOre:
        // A lump of grey rock with veins and nuggets of its metal.
        pen.polygon({{4, 21}, {7, 11}, {14, 5}, {24, 7}, {29, 17}, {24, 27}, {10, 28}}, Rgba{116, 108, 104, 255});
        pen.polygon({{7, 11}, {14, 5}, {24, 7}, {18, 12}}, Rgba{146, 138, 132, 255});
        pen.line(9, 20, 15, 16, 1.4, dark);
        pen.ellipse(13, 14, 3, 2.6, main);
        pen.ellipse(21, 18, 3.8, 3.2, main);
        pen.ellipse(12, 23, 2.4, 2, main);
        pen.ellipse(20, 16.6, 1.4, 1.1, light);
        pen.ellipse(12.4, 13, 1.1, 0.9, light);
        break;
    case Symbol::Sand:
        // A heap of pale sand that glints.
        pen.polygon({{3, 27}, {7, 21}, {12, 16}, {20, 16}, {25, 21}, {29, 27}}, main);
        for (auto [x, y] : {std::pair{10.0, 23.0}, {15.0, 20.0}, {19.5, 24.0}, {23.0, 22.0}, {14.0, 25.0}}) {
            pen.ellipse(x, y, 0.9, 0.9, Darker(main, 0.7));
        }
        DrawStar(pen, 22, 9, 4.5, White, 4);
        DrawStar(pen, 11, 8, 3, light, 4);
        DrawStar(pen, 17, 17.5, 2.4, White, 4);
        break;
    case Symbol::Hide:
        // A pelt stretched out: four legs, a tail.
        pen.polygon({{9, 4}, {13, 8}, {19, 8}, {23, 4}, {26, 10}, {23, 15}, {27, 23}, {22, 28}, {17, 25}, {16, 29},
                     {15, 25}, {10, 28}, {5, 23}, {9, 15}, {6, 10}},
                    main);
        pen.ellipse(16, 16, 5, 6.5, Mix(main, White, 0.25));
        pen.line(16, 11, 16, 21, 1, dark);
        break;
    case Symbol::Log: {
        // A length of old trunk, its cut end showing the rings.
        Rgba const grain{222, 184, 130, 255};
        pen.polygon({{4, 11}, {21, 9}, {23, 24}, {6, 26}}, main);
        pen.ellipse(5, 18.5, 2.5, 7.5, Darker(main, 0.7));
        pen.line(8, 15, 18, 14, 1.2, dark);
        pen.line(9, 21, 19, 20, 1.2, dark);
        pen.ellipse(22, 16.5, 6, 8, grain);
        pen.arc(22, 16.5, 3.6, 0, 360, 1, Darker(grain, 0.6));
        pen.ellipse(22, 16.5, 1.2, 1.2, Darker(grain, 0.6));
        break;
    }
    case Symbol::Shard:
        // Crystals growing from one base.
        pen.polygon({{5, 27}, {5, 17}, {8, 13}, {11, 17}, {12, 27}}, Darker(main, 0.8));
        pen.polygon({{20, 27}, {21, 16}, {25, 12}, {28, 17}, {26, 27}}, Darker(main, 0.8));
        pen.polygon({{11, 28}, {11, 10}, {16, 3}, {21, 10}, {21, 28}}, main);
        pen.line(14, 10, 14, 25, 1.4, light);
        pen.polygon({{11, 10}, {16, 3}, {16, 10}}, light);
        break;
    case Symbol::Snowflake:
        // Six arms, each with two twigs.
        for (int k = 0; k < 6; ++k) {
            double const a = (90 + 60 * k) * 3.14159265358979 / 180;
            double const ca = std::cos(a);
            double const sa = std::sin(a);
            pen.line(16, 16, 16 + 12 * ca, 16 + 12 * sa, 2, main);
            for (int side : {-1, 1}) {
                double const b = a + side * 0.8;
                pen.line(16 + 7 * ca, 16 + 7 * sa, 16 + 7 * ca + 4 * std::cos(b), 16 + 7 * sa + 4 * std::sin(b), 1.4,
                         main);
            }
        }
        pen.ellipse(16, 16, 3, 3, light);
        break;
    case Symbol::Obsidian:
        // A black glassy stone with sharp, shining breaks.
        pen.polygon({{5, 21}, {10, 8}, {20, 4}, {28, 12}, {25, 25}, {13, 28}}, main);
        pen.polygon({{10, 8}, {20, 4}, {17, 13}}, Mix(main, White, 0.25));
        pen.line(17, 13, 25, 25, 1, Mix(main, White, 0.3));
        pen.line(12, 11, 16, 8, 1.6, Rgba{230, 230, 250, 255});
        pen.line(22, 14, 24, 19, 1.2, Rgba{200, 200, 230, 255});
        break;
    case Symbol::Scale: {
        // A hard scale, round above and pointed below, its growth rings
        // inside its rim, a glint of its gloss.
        auto scale = [&](double k, Rgba colour) {
            std::vector<std::pair<double, double>> points;
            for (int a = 180; a <= 360; a += 20) {
                double const r = a * 3.14159265358979 / 180;
                points.emplace_back(16 + 11 * k * std::cos(r), 13 + 9 * k * std::sin(r));
            }
            points.emplace_back(16 + 8 * k, 13 + 9 * k);
            points.emplace_back(16, 13 + 16 * k);
            points.emplace_back(16 - 8 * k, 13 + 9 * k);
            pen.polygon(points, colour);
        };
        scale(1.0, main);
        scale(0.7, Mix(main, White, 0.2));
        scale(0.4, Mix(main, White, 0.35));
        pen.ellipse(11.5, 8.5, 2.6, 1.4, White);
        break;
    }
    case Symbol::Cloth:
        // A length of cloth hanging in folds from a rod.
        pen.polygon({{6, 7}, {26, 7}, {27, 24}, {23, 28}, {19, 24}, {15, 28}, {11, 24}, {6, 27}}, main);
        pen.line(11, 9, 10, 23, 1.2, light);
        pen.line(17, 9, 16, 25, 1.2, dark);
        pen.line(22, 9, 22, 23, 1.2, light);
        pen.line(4, 6, 28, 6, 2.2, Rgba{150, 110, 70, 255});
        break;
    case Symbol::Bone:
        // A bone, knobbed at both ends.
        pen.line(10, 22, 22, 10, 4.2, main);
        for (auto [x, y] : {std::pair{7.0, 21.0}, {11.0, 25.0}, {21.0, 7.0}, {25.0, 11.0}}) {
            pen.ellipse(x, y, 3.4, 3.4, main);
        }
        pen.line(12, 19, 19, 12, 1, Mix(main, White, 0.5));
        break;
    case Symbol::Amber: {
        // A lump of clear honey-coloured stone, a small winged insect caught in it.
        pen.polygon({{8, 22}, {6, 15}, {10, 8}, {18, 5}, {25, 9}, {27, 18}, {22, 26}, {14, 28}}, main);
        pen.polygon({{10, 21}, {9, 15}, {12, 10}, {18, 8}, {23, 11}, {24, 18}, {20, 24}, {14, 25}},
                    Mix(main, {255, 214, 120, 255}, 0.45));
        pen.line(11, 13, 15, 10, 1.6, light);
        pen.ellipse(18, 18, 1.6, 1, Mix(main, White, 0.6));
        pen.ellipse(21, 18, 1.6, 1, Mix(main, White, 0.6));
        pen.ellipse(19.5, 20, 2.6, 1, Rgba{90, 50, 20, 255});
        break;
    }
    case Symbol::Core:
        // A glowing orb with a flame burning inside.
        pen.ellipse(16, 16, 12, 12, main);
        pen.ellipse(16, 16, 9, 9, Mix(main, {255, 140, 40, 255}, 0.5));
        pen.polygon({{16, 7}, {21, 14}, {22, 19}, {19, 24}, {13, 24}, {10, 19}, {11, 14}, {14, 17}},
                    Rgba{255, 196, 70, 255});
        pen.ellipse(16, 19.5, 2.6, 3.4, Rgba{255, 246, 200, 255});
        break;
    case Symbol::HairRibbon:
        // A bow with two tails, on a small clip.
        pen.line(9, 15, 23, 15, 2, steel);
        pen.polygon({{16, 13}, {15, 16}, {11, 27}, {14.5, 26}, {17, 16}}, Darker(main, 0.8));
        pen.polygon({{16, 13}, {17, 16}, {21, 27}, {17.5, 26}, {15, 16}}, Darker(main, 0.8));
        pen.polygon({{16, 13}, {5, 6}, {4, 14}, {6, 21}}, main);
        pen.polygon({{16, 13}, {27, 6}, {28, 14}, {26, 21}}, main);
        pen.ellipse(16, 13, 3.2, 3.2, dark);
        pen.line(8, 10, 11, 12, 1, light);
        pen.line(24, 10, 21, 12, 1, light);
        break;
    case Symbol::Stardust:
        // Small stars scattered with glittering specks.
        DrawStar(pen, 11, 12, 6.5, main);
        DrawStar(pen, 22, 8, 4, light);
        DrawStar(pen, 21, 21, 5.5, main);
        DrawStar(pen, 9, 24, 3.5, light);
        for (auto [x, y] : {std::pair{16.0, 17.0}, {27.0, 15.0}, {15.0, 27.0}, {5.0, 17.0}, {16.0, 5.0}}) {
            pen.ellipse(x, y, 1, 1, White);
        }
        break;
    }
}

// The symbol over its own dark outline.
void DrawOutlined(Pen& pen, Look const& look)
{
    pen.outline(true);
    DrawSymbol(pen, look);
    pen.outline(false);
    DrawSymbol(pen, look);
}

}  // namespace

void Pictures::iconPiece(Canvas& c, Piece const& p)
{
    if (mapIcon(c, p) || moodIcon(c, p)) {
        return;
    }
    Look look = LookOf(p.id);
    if (std::string const material = materialOf(p.id); !material.empty() && !MaterialLook(material, look)) {
        std::fprintf(stderr, "demogen: no icon is drawn for the material %s\n", material.c_str());
        ok_ = false;
        return;
    }
    Rgba const base = look.mastered ? Rgba{150, 110, 30, 255} : look.main;
    // Where the icon is drawn in its piece: the whole piece, but for a
    // material the part of it that the material list's cell holds.
    double const unitX = p.w / 32.0;
    double const unitY = p.h / 32.0;
    double x = p.x, y = p.y, w = p.w, h = p.h;
    if (iconlayout::Materials.holds(p.id)) {
        x += iconlayout::MaterialDrawing.x * unitX;
        y += iconlayout::MaterialDrawing.y * unitY;
        w = iconlayout::MaterialDrawing.size * unitX;
        h = iconlayout::MaterialDrawing.size * unitY;
    }
    // The ground: a disc dark in its own hue with a lighter rim (gold when
    // mastered), clear at the corners: the lists draw icons half as large
    // again as their rows' pitch, one over the next.
    double const cx = x + w / 2.0;
    double const cy = y + h / 2.0;
    double const radius = std::min(w, h) * 0.375;
    c.ellipse(cx, cy, radius + 1, radius + 1, look.mastered ? Gold : Darker(base, 0.6));
    c.ellipse(cx, cy, radius, radius, Darker(base, 0.3));
    if (p.id == 0) {
        // No icon: an empty socket.
        c.ellipse(cx, cy, w * 0.28, h * 0.28, {0, 0, 0, 90});
    } else {
        double const size = std::min(w, h) - 2 * std::min(unitX, unitY);
        Pen pen(c, x + (w - size) / 2.0, y + (h - size) / 2.0, size);
        DrawOutlined(pen, look);
        if (look.mastered) {
            // Mastered: a spark in the corner.
            Pen spark(c, x + w * 0.62, y + unitY, w * 0.36);
            DrawOutlined(spark, {Symbol::Star, {255, 250, 210, 255}, White});
        }
        if (look.better) {
            Pen star(c, x + w * 0.62, y + unitY, w * 0.36);
            DrawOutlined(star, {Symbol::Star, Gold, White});
        }
    }
    if (labels_) {
        int const width = Canvas::tinyNumberWidth(p.id, 1);
        c.fill(p.x + p.w - width - 3, p.y + p.h - 8, width + 2, 7, {0, 0, 0, 170});
        c.tinyNumber(p.x + p.w - width - 2, p.y + p.h - 7, p.id, 1, White);
    }
}

// The name of the material whose icon the id is (the materials' column 5),
// "" for an id no material takes; two materials on one id fail the run.
std::string Pictures::materialOf(int id)
{
    if (!iconlayout::Materials.holds(id)) {
        return {};
    }
    if (materialNames_.empty()) {
        for (TableRow const& row : ReadTable(tables_, "unitweapon_material.txt")) {
            std::string const name = Column(row, 1);
            auto const [at, fresh] = materialNames_.emplace(Number(row, 5), name);
            if (!fresh && at->second != name) {
                std::fprintf(stderr, "demogen: %s and %s share icon %d\n", at->second.c_str(), name.c_str(), at->first);
                ok_ = false;
            }
        }
    }
    auto const material = materialNames_.find(id);
    return material != materialNames_.end() ? material->second : std::string();
}

// The party's mood behind its cell (stretched over it): a calm ground in
// the mood's colour, lighter at the top; high spirits green, middling amber,
// low a cold blue.
bool Pictures::moodIcon(Canvas& c, Piece const& p)
{
    Rgba tone;
    switch (p.id) {
    case 247: tone = {40, 120, 80, 255}; break;
    case 348: tone = {150, 110, 40, 255}; break;
    case 349: tone = {50, 70, 130, 255}; break;
    default: return false;
    }
    c.verticalGradient(p.x, p.y, p.w, p.h, Mix(tone, White, 0.15), Darker(tone, 0.45));
    c.frame(p.x, p.y, p.w, p.h, 1, Mix(tone, White, 0.4));
    if (labels_) {
        c.tinyNumber(p.x + 2, p.y + p.h - 7, p.id, 1, White);
    }
    return true;
}

}  // namespace demogen
