// What each icon id of the demo data holds: the icons the game's code fixes,
// and the blocks the tables give their skills, sweets, materials and items,
// no id in two of them. The generator draws an icon by its block; the data
// tests hold the tables to the blocks.
#pragma once

namespace iconlayout {

constexpr int IconCount = 450;

struct Range {
    int first;
    int last;
    constexpr bool holds(int id) const { return id >= first && id <= last; }
};

// Drawn by the game's own code: no icon, the map's entries and stairs, the
// parties' moods, the terrain, the map's particles and the battle's attack.
constexpr Range Fixed[] = {{0, 0}, {200, 211}, {247, 247}, {256, 299}, {316, 317}, {320, 320}, {348, 350}};

// The materials' column holds both the icon and the find code; the codes
// 64-66, 68, 69, 79 and 108-112 double the find chance, so the block spans them.
constexpr Range Materials{60, 119};
// The material list draws a material's 32 x 32 piece at 48 pixels from 4
// left of its cell and 10 above; the cell is 32 tall, its rows 35 apart, and
// the count starts 35 pixels in. So only the piece's pixels 3-25 across and
// 7-27 down land in the cell left of the count: a material is drawn in this
// square of the piece's grid, a pixel in from those for its outline.
struct Square {
    double x;
    double y;
    double size;
};
constexpr Square MaterialDrawing{5, 8, 19};
// The skills' block; the fixed icons inside it stay theirs.
constexpr Range Skills{300, 365};
constexpr Range Sweets{366, 389};
// Sweets n (1-24) shows icon 365 + n.
constexpr int SweetsCount = Sweets.last - Sweets.first + 1;
constexpr int SweetsIcon(int n) { return Sweets.first - 1 + n; }

// Every item kind (1-28) has a block of eight: the six tiers of the plain
// ladder (木 鉄 鋼 銀 魔 星), one for the items off the ladder, and the
// icon a mastered item shows.
constexpr int KindCount = 28;
constexpr int BlockSize = 8;
constexpr int OffLadder = 6;
constexpr int Mastered = 7;
constexpr int KindBlocks[KindCount + 1] = {
    -1,                                   // kind 0 is never defined
    1,   120, 9,   25,  17,  144, 49,     // 剣 ナックル 刀 斧 槍 鞭 杖
    152, 160, 136, 33,  128, 41,  168,    // 短剣 鎧 ドリル 弓 兵器 銃 ローブ
    176, 184, 192,                        // 服 盾 大盾
    212, 220, 228, 236,                   // 篭手 指輪 腕輪 外套
    390, 398, 406, 414, 422, 430, 438,    // 首飾り 護符 眼鏡 宝珠 靴 兜 帽子
};

// The place of an item in its kind's block: its tier on the ladder g, g+1,
// g+6 ... g+21 of its block of fifty ids, else the off-ladder place.
constexpr int PlaceOf(int itemId)
{
    switch (itemId % 50) {
    case 0: return 0;
    case 1: return 1;
    case 6: return 2;
    case 11: return 3;
    case 16: return 4;
    case 21: return 5;
    default: return OffLadder;
    }
}

constexpr int PlainIcon(int kind, int itemId) { return KindBlocks[kind] + PlaceOf(itemId); }
constexpr int MasteredIcon(int kind) { return KindBlocks[kind] + Mastered; }

// The kind whose block holds the id, 0 for none.
constexpr int KindOfIcon(int id)
{
    for (int kind = 1; kind <= KindCount; ++kind) {
        if (id >= KindBlocks[kind] && id < KindBlocks[kind] + BlockSize) {
            return kind;
        }
    }
    return 0;
}

constexpr bool IsFixed(int id)
{
    for (Range const& r : Fixed) {
        if (r.holds(id)) {
            return true;
        }
    }
    return false;
}

constexpr bool BlocksStandAlone()
{
    for (int kind = 1; kind <= KindCount; ++kind) {
        for (int id = KindBlocks[kind]; id < KindBlocks[kind] + BlockSize; ++id) {
            if (id <= 0 || id >= IconCount || IsFixed(id) || Materials.holds(id) || Skills.holds(id) ||
                Sweets.holds(id) || KindOfIcon(id) != kind) {
                return false;
            }
        }
    }
    return true;
}
static_assert(BlocksStandAlone(), "an item kind's icon block overlaps another block");

}  // namespace iconlayout
