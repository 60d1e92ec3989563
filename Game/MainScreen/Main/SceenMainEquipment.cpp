// The equipment selection list (equippable, stored and developable items) and
// the material list.
#include "SceenMain.h"

#include <algorithm>
#include <cstdio>

#include "BlendModes.h"
#include "GameApplication.h"
#include "GuildMember.h"
#include "InterfaceVunMenu.h"
#include "WorldMath.h"

namespace {

// Lays out and draws two scrolling lists on the right, with details of the hovered entry on the
// left. Both lists share listEntries and listScroll, so each frame hides every entry before
// placing its own. Hit regions are placed even when nothing is drawn; drawing then reads them
// back. The Look functions and recipe helpers work out texts, counts and dimming without touching
// the screen. Masking of unknown entries is decided there, apart from the drawing.
constexpr int ItemRows = 9;
constexpr int MaterialCells = 27;
constexpr int MaterialCap = 9999;
constexpr int StorageCountCap = 99;

// Id 0 is excluded along with negative ones, so passing this check also makes the id a valid table
// index.
bool knownMaterial(int material) { return material > 0 && material < UnitWeaponTable::MaterialCount; }
bool knownItem(int item) { return item > 0 && item < UnitWeaponTable::WeaponCount; }

// Code 0 means no icon, and a graph that is not positive is skipped, so callers need no check of
// their own.
void drawIcon(DrawContext& context, int icon, int left, int top, int size)
{
    ovkit::RESOURCE_HANDLE const graph = icon != 0 ? context.iconGraph(icon) : -1;
    if (graph > 0) {
        ovkit::PutGraphStretched(left, top, left + size, top + size, graph, 1);
    }
}

// The brightness stays in force for later drawing, so each user puts it back to 255 after its
// dimmed pieces.
void setDimmed(bool dimmed)
{
    int const level = dimmed ? 155 : 255;
    ovkit::SetBrightColor(level, level, level);
}

}  // namespace

// Clears visibility alone; id, index, rectangle and hover remain from the last layout. That is why
// readers must test shown before trusting an entry.
void SceenMain::hideListEntries()
{
    for (auto& entry : listEntries) {
        entry.shown = 0;
        entry.enabled = 0;
    }
}

// Returns the region number, not the item id, or -1 when none qualifies. If several are hovered,
// the last one wins. The shown and id tests reject stale entries and blank rows.
int SceenMain::lastHoveredEntry(int count) const
{
    int found = -1;
    for (int r = 0; r < count && r < ListEntries; ++r) {
        auto const& entry = listEntries[static_cast<std::size_t>(r)];
        if (entry.hovered != 0 && entry.shown != 0 && entry.id != -1) {
            found = r;
        }
    }
    return found;
}

// Draws with the blend, brightness and text colour already set. It overwrites the context's
// position and slides, so a picture placed earlier must be placed again before it is redrawn.
void SceenMain::listText(int font, int x, int y, std::string const& text)
{
    if (text.empty()) {
        return;
    }
    DrawContext& context = app_->draw;
    context.left = x;
    context.top = y;
    std::fill(std::begin(context.slide), std::end(context.slide), 0);
    context.drawString(font, text.c_str(), false, 1.0);
}

// Draws nothing when the list cannot scroll. The offset is divided by the bound plus one, so the
// thumb starts short of the track's end even at full scroll. With bound 4 and scroll 2 its top is
// 2 / 5 * 315 + 55 = 181; a growing thumb is then 10 + 63 = 73 pixels long, a fixed one 10.
void SceenMain::drawListScrollBar(bool thumbGrows)
{
    if (listScrollBound <= 0) {
        return;
    }
    ovkit::SetBlendModeParam(BlendAlpha, 200);
    ovkit::PutBox(772, 55, 777, 370, ovkit::PackColorCode(200, 200, 200), 1);
    double const pages = static_cast<double>(listScrollBound) + 1;
    int const top = cutToInt(listScroll / pages * 315 + 55);
    int const length = 10 + (thumbGrows ? cutToInt(315 / pages) : 0);
    ovkit::SetBlendModeParam(BlendNone, 201);
    ovkit::PutBox(767, top, 782, top + length, ovkit::PackColorCode(230, 230, 230), 1);
}

void SceenMain::drawAttributeGrid(int top, std::array<bool, 18> const& lit)
{
    ovkit::SetBlendModeParam(BlendAlpha, 150);
    ovkit::PutBox(30, top - 5, 385, top + 65, ovkit::PackColorCode(100, 100, 200), 1);
    for (int c = 0; c < 9; ++c) {
        for (int r = 0; r < 2; ++r) {
            // Ids run down each column before moving right. Column 3, row 1 is id 8, which reads
            // lit[7] and stands at x 149.
            int const id = 2 * c + r + 1;
            int const x1 = 35 + 38 * c, y1 = top + 30 * r;
            setDimmed(!lit[static_cast<std::size_t>(id - 1)]);
            ovkit::SetBlendModeParam(BlendAlpha, 150);
            ovkit::PutBox(x1, y1, x1 + 38, y1 + 30, ovkit::PackColorCode(100, 100, 200), 1);
            ovkit::SetBlendModeParam(BlendAlpha, 255);
            listText(19, x1 + 8, y1 + 5, attributeName(id));
        }
    }
    ovkit::SetBrightColor(255, 255, 255);
}

// Describes one candidate row. The id's meaning depends on the menu: an item id when developing,
// otherwise a place in storage, where 0 is valid. Bad indexes return the look as filled so far,
// with no text.
SceenMain::ListRowLook SceenMain::weaponRowLook(int index) const
{
    ListRowLook look;
    if (index < 0 || index >= GameApplication::CandidateCount) {
        return look;
    }
    MenuCandidate const& entry = app_->candidates[index];
    look.dimmed = entry.state != CandidateShown;
    UnitWeaponTable const& weapons = app_->weapons;
    if (state_->menu == MenuDevelop) {
        if (!knownItem(entry.id)) {
            return look;
        }
        UnitWeaponRecord const& item = weapons.weapons[entry.id];
        look.text = entry.state == CandidateMasked ? maskText(9) : item.name;
        look.icon = item.ability;
        int held = 0;
        for (int k = 0; k < playerfields::StorageCount; ++k) {
            // Counts stored copies by item id over the whole storage; the cap limits the number
            // shown.
            held += playerfields::storedItem(app_->player, k).item.itemId == entry.id ? 1 : 0;
        }
        look.count = std::min(held, StorageCountCap);
        // The rank letter is computed from a slot, so a blank one carrying just the item id stands
        // in for a recipe that has no stored piece.
        ItemSlot fresh{};
        fresh.itemId = entry.id;
        look.rank = weapons.rankLetter(fresh);
        return look;
    }
    if (entry.id < 0 || entry.id >= playerfields::StorageCount) {
        return look;
    }
    ItemSlot const slot = playerfields::storedItem(app_->player, entry.id).item;
    // Masking replaces the name alone; icon, rank and mastery still come from the stored slot.
    look.text = entry.state == CandidateMasked ? maskText(9) : weapons.slotName(slot);
    look.icon = weapons.slotAbility(slot, 1);
    look.rank = weapons.rankLetter(slot);
    // An empty slot keeps the default mastery, as recipes do.
    if (slot.itemId != 0) {
        look.mastery = weapons.masteryRatio(slot);
    }
    return look;
}

// Here masking hides the icon, while the count is still filled in. No name is set, since the
// material cells show an icon and a number.
SceenMain::ListRowLook SceenMain::materialRowLook(int index) const
{
    ListRowLook look;
    if (index < 0 || index >= GameApplication::MaterialListCount) {
        return look;
    }
    MenuCandidate const& entry = app_->materialList[index];
    look.dimmed = entry.state != CandidateShown;
    if (!knownMaterial(entry.id)) {
        return look;
    }
    if (entry.state != CandidateMasked) {
        look.icon = app_->weapons.materials[entry.id].findCode;
    }
    look.count = std::clamp(menufields::materialCount(app_->player, entry.id), 0, MaterialCap);
    return look;
}

// Builds one row for each usable place of the recipe, in recipe order. Materials and counts are
// paired by place, so a skipped place must skip both. Holding 3 of 5 needed gives a dimmed row;
// holding exactly 5 does not.
std::vector<SceenMain::RequirementLook> SceenMain::recipeRequirements(int item) const
{
    std::vector<RequirementLook> rows;
    if (!knownItem(item)) {
        return rows;
    }
    UnitWeaponRecord const& record = app_->weapons.weapons[item];
    for (int place = 0; place < 7; ++place) {
        int const material = record.materials[place];
        if (!knownMaterial(material)) {
            continue;
        }
        RequirementLook row;
        row.material = material;
        row.held = menufields::materialCount(app_->player, material);
        row.needed = record.counts[place];
        row.dimmed = row.held < row.needed;
        row.icon = app_->weapons.materials[material].findCode;
        // The name stays masked until the material has been obtained, but its icon and amounts are
        // given regardless.
        row.name = menufields::materialObtained(app_->player, material) ? app_->weapons.materials[material].name
                                                                        : maskText(9);
        rows.push_back(row);
    }
    return rows;
}

// The attributes belong to the weapon's kind, not to its own record, so all items of a kind light
// the same cells.
std::array<bool, 18> SceenMain::recipeAttributes(int item) const
{
    std::array<bool, 18> lit{};
    if (!knownItem(item)) {
        return lit;
    }
    WeaponKindRecord const& kind = app_->weapons.kindOf(app_->weapons.weapons[item]);
    for (std::size_t k = 0; k < lit.size(); ++k) {
        lit[k] = kind.attributes[k] != 0;
    }
    return lit;
}

std::array<bool, 18> SceenMain::materialAttributes(int material) const
{
    std::array<bool, 18> lit{};
    if (!knownMaterial(material)) {
        return lit;
    }
    WeaponMaterialRecord const& record = app_->weapons.materials[material];
    for (std::size_t k = 0; k < lit.size(); ++k) {
        // Rank 4 and above lights all 18 cells. Below that at most one is lit: attribute 5 lights
        // index 4, and a value outside 1 to 18 lights none.
        lit[k] = record.rank >= 4 || record.attribute == static_cast<int>(k) + 1;
    }
    return lit;
}

// An empty heading also tells materialListFrame to show no details, so it must stay empty for
// unknown and unobtained materials. A rarity outside 0 to 2 merely leaves its word out.
std::string SceenMain::materialHeading(int material) const
{
    if (!knownMaterial(material) || !menufields::materialObtained(app_->player, material)) {
        return {};
    }
    static constexpr char const* Rarities[3] = {"ノーマル", "レア", "スーパーレア"};
    WeaponMaterialRecord const& record = app_->weapons.materials[material];
    char const* rarity = record.rarity >= 0 && record.rarity < 3 ? Rarities[record.rarity] : "";
    return "ランク" + std::to_string(record.rank) + " " + rarity + "素材";
}

std::string SceenMain::hoveredRecipeName() const
{
    int const hovered = lastHoveredEntry(ItemRows);
    if (hovered == -1) {
        return {};
    }
    auto const& entry = listEntries[static_cast<std::size_t>(hovered)];
    if (!knownItem(entry.id)) {
        return {};
    }
    // Masked by the hovered entry's own state: the cursor may stand on another recipe.
    bool const masked = entry.index >= 0 && entry.index < GameApplication::CandidateCount &&
                        app_->candidates[entry.index].state == CandidateMasked;
    return masked ? maskText(9) : app_->weapons.weapons[entry.id].name;
}

void SceenMain::drawWeaponSelectList() { weaponSelectListFrame(true); }

// Opens for equipment rows 11 to 14 of the party menu at depth 4, or for development from depth 2.
// It places the nine hit regions first, then draws in passes so that overlapping pieces stack
// correctly.
void SceenMain::weaponSelectListFrame(bool pictures)
{
    SceenState& s = state();
    int const menu = s.menu;
    int const row = value(MenuParty, 2);
    bool const open = (menu == MenuParty && s.item == 4 && row >= 11 && row <= 14) ||
                      (menu == MenuDevelop && s.item >= 2);
    if (!open) {
        return;
    }
    // Keeps the depth inside one menu's share of the flattened menu-by-depth table written below.
    int const depth = std::clamp(s.item, 0, SceenState::Items - 1);
    int const frame = s.frameCounter;
    DrawContext& context = app_->draw;
    if (pictures) {
        drawRightBackdrop();
    }
    // Index of the last visible row, which must agree with ItemRows: nine rows end at 8.
    s.pageLastRow[menu * SceenState::Items + depth] = 8;
    // All 36: a longer list's rows left below would stay hoverable, unseen.
    hideListEntries();
    for (int r = 0; r < ItemRows; ++r) {
        // Each region shows the candidate at its row plus the scroll. With scroll 12, region 3
        // holds candidate 15 at y 165. Indexes outside the table become -1, and such rows stay
        // hidden.
        int const i = listScroll + r;
        int const y = 60 + 35 * r;
        auto& entry = listEntries[static_cast<std::size_t>(r)];
        entry.index = i;
        entry.id = i >= 0 && i < GameApplication::CandidateCount ? app_->candidates[i].id : -1;
        if (entry.id == -1) {
            continue;
        }
        entry.setRect(490, y, 760, y + 32);
        entry.shown = entry.enabled = entry.slideIn = 1;
    }
    // The regions above are needed for hovering even on an undrawn frame; everything after this is
    // picture.
    if (!pictures) {
        return;
    }
    for (int r = 0; r < ItemRows; ++r) {
        listEntries[static_cast<std::size_t>(r)].drawHighlighted(app_, frame, false);
    }
    for (int r = 0; r < ItemRows; ++r) {
        auto const& entry = listEntries[static_cast<std::size_t>(r)];
        if (entry.id == -1) {
            continue;
        }
        int const x1 = entry.left, y1 = entry.top;
        ListRowLook const look = weaponRowLook(entry.index);
        ovkit::SetBlendModeParam(BlendAlpha, 255);
        // A negative mastery means the row has no bar. A ratio of 0.5 fills 100 of the 200 pixels,
        // and the colour changes once the ratio reaches 1.
        if (look.mastery >= 0) {
            ovkit::PutBox(x1 + 42, y1 + 23, x1 + 242, y1 + 29, ovkit::PackColorCode(100, 100, 100), 1);
            std::uint32_t const bar = look.mastery >= 1.0 ? ovkit::PackColorCode(240, 200, 100)
                                                          : ovkit::PackColorCode(100, 200, 240);
            ovkit::PutBox(x1 + 42, y1 + 23, cutToInt(x1 + 42 + look.mastery * 200), y1 + 29, bar, 1);
        }
        setDimmed(look.dimmed);
        drawIcon(context, look.icon, x1 + 1, y1 - 10, 48);
        listText(19, x1 + 45, y1 + 6, look.text);
        if (look.count > 0) {
            listText(19, x1 + 255, y1 + 6, std::to_string(look.count));
        }
        ovkit::SetBrightColor(255, 255, 255);
    }
    // Icons are 48 pixels high on rows 35 apart and reach past the start of the name. This second
    // pass puts them over all rows' bars and text, with the rank letter on top.
    for (int r = 0; r < ItemRows; ++r) {
        auto const& entry = listEntries[static_cast<std::size_t>(r)];
        if (entry.id == -1) {
            continue;
        }
        ListRowLook const look = weaponRowLook(entry.index);
        ovkit::SetBlendModeParam(BlendAlpha, 255);
        setDimmed(look.dimmed);
        drawIcon(context, look.icon, entry.left + 1, entry.top - 10, 48);
        listText(28, entry.left + 1, entry.top + 8, look.rank);
        ovkit::SetBrightColor(255, 255, 255);
    }
    drawListScrollBar(true);
    // The details below read the entry ids as item ids, which holds in the development menu alone;
    // in the party menu they are storage places.
    if (menu != MenuDevelop) {
        return;
    }
    drawLeftBackdrop(false);
    int const hovered = lastHoveredEntry(ItemRows);
    int const item = hovered != -1 ? listEntries[static_cast<std::size_t>(hovered)].id : -1;
    // With no row hovered the item is -1, which fails here and leaves the left panel empty.
    if (!knownItem(item)) {
        return;
    }
    UnitWeaponRecord const& record = app_->weapons.weapons[item];
    ovkit::SetBlendModeParam(BlendAlpha, 255);
    listText(19, 85, 55, "ランク" + std::to_string(record.rank) + " 装備");
    listText(10, 85, 80, hoveredRecipeName());
    drawIcon(context, record.ability, 15, 45, 72);
    context.textColor = ovkit::PackColorCode(255, 255, 255);
    ovkit::SetBrightColor(255, 255, 255);
    listText(19, 40, 125, "装備可能なキャラ属性");
    drawAttributeGrid(160, recipeAttributes(item));
    ovkit::SetBlendModeParam(BlendNone, 255);
    listText(19, 40, 245, "必要な素材");
    int y = 275;
    // Requirement rows step down by 35 from y 275, so the third is at 345. Brightness is restored
    // after each, as the next row sets its own dimming.
    for (RequirementLook const& need : recipeRequirements(item)) {
        setDimmed(need.dimmed);
        drawIcon(context, need.icon, 36, y - 10, 48);
        listText(19, 80, y + 6, need.name);
        char amounts[32];
        std::snprintf(amounts, sizeof amounts, "%d / %d", need.held, need.needed);
        listText(19, 280, y + 6, amounts);
        ovkit::SetBrightColor(255, 255, 255);
        y += 35;
    }
}

void SceenMain::drawMaterialList() { materialListFrame(true); }

// Lists materials in a grid of three columns and nine rows when choice 2 of the orders menu is
// open at depth 2. Cells are placed and their backgrounds drawn in one loop; icons and counts
// follow once the hovered cell is known.
void SceenMain::materialListFrame(bool pictures)
{
    SceenState& s = state();
    if (!(s.menu == MenuOrders && s.item == 2 && value(MenuOrders, 1) == 2)) {
        return;
    }
    int const frame = s.frameCounter;
    DrawContext& context = app_->draw;
    if (pictures) {
        drawRightBackdrop();
    }
    int const cell = MenuOrders * SceenState::Items + 2;
    s.pageLastRow[cell] = 8;
    hideListEntries();
    // Bounded by the list's own maximum and by the array, so a stale maximum cannot read past the
    // end.
    int const last = std::min(s.valueMaximum[cell], GameApplication::MaterialListCount - 1);
    int const cursor = s.cursorRow[cell];
    int laid = 0;
    for (int b = 0; b < MaterialCells; ++b) {
        int const i = listScroll + b;
        if (i < 0) {
            continue;
        }
        if (i > last) {
            break;
        }
        auto& entry = listEntries[static_cast<std::size_t>(b)];
        entry.index = i;
        entry.id = app_->materialList[i].id;
        // Advanced before the blank test, so laid spans gaps as well; the drawing loop below skips
        // those by their shown flag.
        laid = b + 1;
        if (entry.id == -1) {
            continue;
        }
        // A blank entry leaves its cell empty instead of pulling later ones forward. Cell 7 is
        // column 1 of row 2, at x 585 and y 130.
        int const x1 = 495 + 90 * (b % 3), y1 = 60 + 35 * (b / 3);
        if (pictures) {
            ovkit::SetBlendModeParam(BlendAlpha, 150);
            ovkit::PutBox(x1, y1, x1 + 85, y1 + 32, ovkit::PackColorCode(100, 100, 200), 1);
            // The cursor is compared with the cell on the page, not with the scrolled list index.
            // Its glow blend lasts until the next cell sets its own.
            if (b == cursor) {
                context.setGlowBlend(true, 1.0, frame);
                ovkit::PutBox(x1, y1, x1 + 85, y1 + 32, ovkit::PackColorCode(255, 200, 0), 1);
            }
        }
        entry.setRect(x1, y1, x1 + 85, y1 + 32);
        entry.shown = entry.enabled = entry.slideIn = 1;
    }
    if (!pictures) {
        return;
    }
    // Among this frame's cells: the hover refresh saw them laid out alike.
    int const hoveredRegion = lastHoveredEntry(ListEntries);
    int const hovered = hoveredRegion != -1 ? listEntries[static_cast<std::size_t>(hoveredRegion)].id : -1;
    for (int b = 0; b < MaterialCells; ++b) {
        listEntries[static_cast<std::size_t>(b)].drawHighlighted(app_, frame, false);
    }
    for (int b = 0; b < laid; ++b) {
        auto const& entry = listEntries[static_cast<std::size_t>(b)];
        if (entry.shown == 0) {
            continue;
        }
        ListRowLook const look = materialRowLook(entry.index);
        ovkit::SetBlendModeParam(BlendAlpha, 255);
        setDimmed(look.dimmed);
        drawIcon(context, look.icon, entry.left - 4, entry.top - 10, 48);
        if (look.count > 0) {
            listText(28, entry.left + 35, entry.top + 11, std::to_string(look.count));
        }
        ovkit::SetBrightColor(255, 255, 255);
    }
    drawListScrollBar(s.valueMaximum[cell] >= 5);
    drawLeftBackdrop(false);
    std::string const heading = materialHeading(hovered);
    // Covers nothing hovered, an unknown id and a material not yet obtained. Past this point the
    // id is known to be valid, which the table access below relies on.
    if (heading.empty()) {
        return;
    }
    WeaponMaterialRecord const& record = app_->weapons.materials[hovered];
    ovkit::SetBlendModeParam(BlendAlpha, 255);
    listText(19, 85, 55, heading);
    listText(10, 85, 80, record.name);
    drawIcon(context, record.findCode, 15, 45, 72);
    context.textColor = ovkit::PackColorCode(255, 255, 255);
    ovkit::SetBrightColor(255, 255, 255);
    listText(19, 40, 145, "入手可能なキャラ属性");
    drawAttributeGrid(185, materialAttributes(hovered));
    for (int k = 0; k < 3; ++k) {
        // A lone dash marks an unused description line. Lines keep their fixed places, so skipping
        // one leaves a gap.
        if (record.description[k] != "-") {
            listText(19, 40, 270 + 25 * k, record.description[k]);
        }
    }
    // Hands neutral blending and full brightness to the parts drawn next.
    ovkit::SetBlendModeParam(BlendNone, 255);
    ovkit::SetBrightColor(255, 255, 255);
}
