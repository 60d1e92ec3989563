// The skill slots, the learnable-skill list and the tooltip texts of skills
// and equipment.
#include "SceenMain.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "BlendModes.h"
#include "GameApplication.h"
#include "GuildMember.h"
#include "InterfaceBasePlayer.h"
#include "InterfaceBaseUI.h"
#include "WorldMath.h"

namespace {

// Places and draws the four skill slots of a guild member, fills the scrolled list of skills shown
// beside them, and builds the texts for skills and equipment. The public draw and layout calls run
// one frame function with pictures on or off, so region rectangles and list flags come out alike
// in both. unitSkillsFrame sets the slots first, then runs skillSelectListFrame when the list is
// open, and last describes the skill in the slot or under the pointer. The list copies a window of
// skillList, starting at listScroll, into the shared listEntries. Brightness and blend mode are
// global drawing state, so the code sets them before a picture and puts white back after coloured
// text.
constexpr int FirstSkillRow = 7;
// Two columns of nine rows. The loops below index listEntries up to this count, and a page step is
// derived from it, so the grid, the paging and the array have to agree.
constexpr int SkillListCells = 18;
// Serves twice: as the lowest s.item at which the list is open, and as the value index of
// MenuParty that holds the chosen list entry.
constexpr int SkillListDepth = 4;
constexpr int ListBackdropImage = 108;

// Text at a place of the screen, unmoved by what a region left slid.
void textAt(DrawContext& context, int x, int y, std::string const& text)
{
    // The rectangle has no extent, since a text needs only its left top corner.
    context.setRect(x, y, x, y);
    std::fill(std::begin(context.slide), std::end(context.slide), 0);
    context.drawString(19, text.c_str(), false, 1.0);
}

void iconAt(DrawContext& context, int x, int y, int icon)
{
    // A handle of 0 or below means there is no picture, and the place stays empty. A drawn icon is
    // stretched to 32 by 32, the height of a slot or a list cell.
    ovkit::RESOURCE_HANDLE const graph = context.iconGraph(icon);
    if (graph > 0) {
        ovkit::PutGraphStretched(x, y, x + 32, y + 32, graph, 1);
    }
}

}  // namespace

void SceenMain::drawUnitSkills(int member) { unitSkillsFrame(member, true); }
void SceenMain::drawSkillSelectList() { skillSelectListFrame(true); }
void SceenMain::layoutUnitSkills(int member) { unitSkillsFrame(member, false); }

// Runs in three steps: slot regions, the open list, then the description. With pictures off it
// still sets the slot rectangles and the list entries, which the mouse handling needs, and draws
// nothing.
void SceenMain::unitSkillsFrame(int member, bool pictures)
{
    SceenState& s = state();
    int const frame = s.frameCounter;
    for (int slot = 0; slot < 4; ++slot) {
        // Slots 0 to 3 are panel rows 7 to 10. Slot 2 is row 9 and spans y 420 to 452. The same
        // numbers stand in unitRowRect, so a change here has to be made there too.
        auto& row = panelRows[static_cast<std::size_t>(FirstSkillRow + slot)];
        row.row = FirstSkillRow + slot;
        row.setRect(30, 350 + 35 * slot, 190, 382 + 35 * slot);
        if (pictures) {
            row.drawWithMarkGlow(app_, frame);
        }
    }
    // Record 0 is no member. The test comes after the regions are set, so the slots keep their
    // places even when there is nobody to show.
    bool const known = member > 0 && member < GuildMemberCount;
    if (pictures && known) {
        DrawContext& context = app_->draw;
        GuildMember const held(app_->player.members[member]);
        InterfaceBasePlayer const rules(*app_);
        for (int slot = 0; slot < 4; ++slot) {
            auto const& row = panelRows[static_cast<std::size_t>(FirstSkillRow + slot)];
            ovkit::SetBlendModeParam(BlendAlpha, 255);
            int const level = held.skillLevel(slot);
            UnitSkillRecord const* skill = app_->skills.definedSkill(held.skill(slot));
            // A slot whose id has no defined skill gets a dim placeholder text without an icon or
            // a level.
            if (skill == nullptr) {
                ovkit::SetBrightColor(200, 200, 240);
                textAt(context, row.left + 36, row.top + 4, "(習得可能)");
            } else {
                iconAt(context, row.left + 2, row.top, skill->icon);
                // A skill without an upgraded name keeps its own at every level.
                std::string const& name = app_->skills.skillName(skill->id, level);
                ovkit::SetBrightColor(255, 255, 255);
                textAt(context, row.left + 36, row.top + 4, name.empty() ? skill->name : name);
                // Levels are stored from 0, so a stored 0 reads Lv1. The longest int still fits
                // the 16 bytes with its prefix and the closing zero.
                char text[16];
                std::snprintf(text, sizeof text, "Lv%d", level + 1);
                ovkit::SetBrightColor(255, 220, 100);
                textAt(context, row.left + 121, row.top + 4, rules.isSkillLevelMax(member, slot) ? "Max" : text);
            }
            ovkit::SetBrightColor(255, 255, 255);
        }
    }
    int const row = valueAt(MenuParty, 2);
    bool const skillRow = row >= FirstSkillRow && row < FirstSkillRow + 4;
    // The list belongs to a chosen skill slot, not to any other panel row. It runs ahead of the
    // description because both work on listEntries.
    if (s.menu == MenuParty && skillRow && s.item >= SkillListDepth) {
        skillSelectListFrame(pictures);
    }
    if (!pictures || !known || unitPanelMode() != 2) {
        return;
    }
    GuildMember const held(app_->player.members[member]);
    // These defaults serve a list entry, which is described at level 0 with its own state as mode.
    // A skill already in a slot brings its level instead and keeps mode 1.
    int skill = 0, level = 0, mode = 1;
    if (s.item == 3) {
        skill = held.skill(row - FirstSkillRow);
        level = held.skillLevel(row - FirstSkillRow);
    } else {
        // The description follows the last hovered row; commands take the first.
        int hovered = -1;
        for (int u = 0; u < SkillListCells; ++u) {
            hovered = listEntries[static_cast<std::size_t>(u)].hovered != 0 ? u : hovered;
        }
        // From the cell on screen to the place in skillList: with listScroll 2, a hovered cell 5
        // means entry 7.
        int const index = hovered < 0 ? -1 : listScroll + hovered;
        // A hovered cell can lie past the end of a short list; then there is nothing to describe.
        if (index < 0 || index >= static_cast<int>(skillList.size())) {
            return;
        }
        skill = skillList[static_cast<std::size_t>(index)].id;
        mode = skillList[static_cast<std::size_t>(index)].state;
    }
    // Both 0 and -1 stand for an empty slot or entry.
    if (skill == 0 || skill == -1) {
        return;
    }
    InterfaceBaseUI ui;
    ui.bind(app_);
    ui.drawSkillDescription(held, skill, level, mode, 0, 0);
}

// Works in passes: clear the entries, fill and place the cells, then draw glows, icons and texts,
// and last the scroll bar. With pictures off it stops once the cells are placed.
void SceenMain::skillSelectListFrame(bool pictures)
{
    SceenState& s = state();
    DrawContext& context = app_->draw;
    int const frame = s.frameCounter;
    bool const choosing = s.item == 5;
    if (pictures) {
        ovkit::SetBlendModeParam(BlendAlpha, 255);
        drawFixedPicture(ListBackdropImage, 480, 40, 790, 390);
        // drawPicture takes no argument: it repeats the backdrop that is still set in the context,
        // this time with the glow blend.
        context.setGlowBlend(choosing, 1.0, frame);
        context.drawPicture();
        context.textColor = ovkit::PackColorCode(255, 255, 255);
        ovkit::SetBrightColor(255, 255, 255);
        context.setGlowBlend(true, 1.0, frame);
        context.drawPicture();
    }
    // One page moves the choice by 18 entries.
    s.pageLastRow[MenuParty * SceenState::Items + SkillListDepth] = SkillListCells - 1;
    // The entries are shared with the other lists of the panel, so the flags are cleared over the
    // whole array. Cells that get no skill below then stay hidden.
    for (auto& entry : listEntries) {
        entry.shown = 0;
        entry.enabled = 0;
    }
    int const chosen = valueAt(MenuParty, SkillListDepth);
    for (int u = 0; u < SkillListCells; ++u) {
        auto& entry = listEntries[static_cast<std::size_t>(u)];
        int const i = listScroll + u;
        entry.index = i;
        // Outside the list the id is -1. With 20 skills and listScroll 4, cells 0 to 15 take
        // entries 4 to 19, and cells 16 and 17 are left empty.
        entry.id = i >= 0 && i < static_cast<int>(skillList.size()) ? skillList[static_cast<std::size_t>(i)].id : -1;
        if (entry.id == 0 || entry.id == -1) {
            continue;
        }
        // Even cells form the left column, odd ones the right. Cell 5 lies at x 632, y 130.
        int const x = 490 + 142 * (u % 2), y = 60 + 35 * (u / 2);
        entry.setRect(x, y, x + 135, y + 32);
        if (pictures) {
            ovkit::SetBlendModeParam(BlendAlpha, 150);
            ovkit::PutBox(x, y, x + 135, y + 32, ovkit::PackColorCode(100, 100, 200), 1);
            // Compares list positions, not cells, so the mark moves with its entry when the list
            // scrolls.
            if (i == chosen) {
                context.setGlowBlend(choosing, 1.0, frame);
                ovkit::PutBox(x, y, x + 135, y + 32, ovkit::PackColorCode(255, 200, 0), 1);
            }
        }
        entry.shown = entry.enabled = entry.slideIn = 1;
    }
    if (!pictures) {
        return;
    }
    // A pass of its own, so that the icons and texts of the next loop lie over the glows.
    for (int u = 0; u < SkillListCells; ++u) {
        listEntries[static_cast<std::size_t>(u)].drawWithHoverGlow(app_, frame);
    }
    for (int u = 0; u < SkillListCells; ++u) {
        auto const& entry = listEntries[static_cast<std::size_t>(u)];
        if (entry.shown == 0) {
            continue;
        }
        ovkit::SetBlendModeParam(BlendAlpha, 255);
        // A shown entry got its id from skillList at this very index, so the index needs no second
        // range check.
        int const state = skillList[static_cast<std::size_t>(entry.index)].state;
        UnitSkillRecord const* skill = app_->skills.definedSkill(entry.id);
        // A masked candidate hides its name but keeps its icon; an undefined skill gives an empty
        // text, and the cell gets neither.
        std::string const text = state == CandidateMasked ? maskText(4) : skill != nullptr ? skill->name : std::string();
        setCandidateBright(state);
        if (!text.empty()) {
            iconAt(context, entry.left + 2, entry.top + 1, skill != nullptr ? skill->icon : 0);
            textAt(context, entry.left + 36, entry.top + 4, text);
        }
        ovkit::SetBrightColor(255, 255, 255);
    }
    ovkit::SetBlendModeParam(BlendAlpha, 200);
    // The track is 315 pixels long, from 55 to 370, the same length and start skillScrollThumb
    // computes with.
    ovkit::PutBox(772, 55, 777, 370, ovkit::PackColorCode(200, 200, 200), 1);
    int top = 0, length = 0;
    skillScrollThumb(listScroll, listScrollBound, top, length);
    ovkit::SetBlendModeParam(BlendNone, 201);
    ovkit::PutBox(767, top, 782, top + length, ovkit::PackColorCode(230, 230, 230), 1);
}

// Splits the track into bound + 1 equal steps. With bound 4 and offset 1 there are five steps of
// 63 pixels: top is 118 and length 73.
void SceenMain::skillScrollThumb(int offset, int bound, int& top, int& length)
{
    // A bound below 0 (nothing listed) leaves the thumb at the top: nothing to divide by.
    double const rows = static_cast<double>(bound) + 1;
    top = rows > 0 ? cutToInt(offset / rows * 315 + 55) : 55;
    // With one step or none the length is just the fixed 10 pixels.
    length = 10 + (bound >= 1 ? cutToInt(315 / rows) : 0);
}

// Joins the heading of the skill's type and its name. The range check must come first because the
// table is indexed directly; an id without a skill gives an empty text.
std::string SceenMain::skillTooltipText(int skill, int)
{
    if (skill == 0 || skill == -1 || skill < 0 || skill >= UnitSkillTable::SkillCount) {
        return {};
    }
    static constexpr char const* Headings[] = {"【常時】", "【支援】", "【戦技】", "【霊撃】"};
    UnitSkillRecord const& record = app_->skills.skills[skill];
    // A type outside 0 to 3 has no heading, and the text is the name alone.
    std::string text = record.type >= 0 && record.type <= 3 ? Headings[record.type] : "";
    return text + record.name;
}

// Starts with a heading for the place the item is worn, then appends one part for each bonus that
// is not zero. An empty slot gives an empty text.
std::string SceenMain::equipmentTooltipText(ItemSlot const& slot)
{
    if (slot.itemId == 0 || slot.itemId == -1) {
        return {};
    }
    UnitWeaponTable const& table = app_->weapons;
    WeaponKindRecord const& kind = table.kindOf(table.item(slot.itemId));
    // The weapon place is tested before the others, so an item marked for several places gets the
    // weapon heading.
    bool const weapon = kind.places[0] == 1;
    std::string text;
    if (weapon) {
        static constexpr char const* Ranges[] = {"【近射程武器】", "【中射程武器】", "【遠射程武器】"};
        text = kind.style >= 0 && kind.style <= 2 ? Ranges[kind.style] : "";
    } else if (kind.places[1] == 1) {
        text = "【 身体 装備】";
    } else if (kind.places[2] == 1) {
        text = "【補助Ａ装備】";
    } else if (kind.places[3] == 1) {
        text = "【補助Ｂ装備】";
    }
    // Each part is added to the text, never formatted over the text it reads.
    auto add = [&](char const* label, int value, char const* unit) {
        if (value != 0) {
            text += label + std::to_string(value) + unit;
        }
    };
    int const dealt = table.damageDealtBonus(slot), taken = table.damageTakenBonus(slot);
    // Weapons name the damage dealt first, other equipment the damage taken.
    if (weapon) {
        add(" 与ダメ+", dealt, "");
        add(" 被ダメ-", taken, "");
    } else {
        add(" 被ダメ-", taken, "");
        add(" 与ダメ+", dealt, "");
    }
    add(" 命中", table.accuracyPercent(slot, 1), "％");
    add(" クリティカル+", table.criticalPercent(slot), "％");
    add(" グレイズ+", table.grazePercent(slot), "％");
    add(" 最終ダメ-", table.finalDamagePercent(slot), "％");
    int const speed = table.speedBonus(slot);
    // The label brings the plus sign, a negative number its own minus: 3 reads スピード+3 and -3 reads
    // スピード-3.
    add(speed > 0 ? " スピード+" : " スピード", speed, "");
    add(" ＨＰ+", table.hpBonus(slot), "");
    add(" ＭＰ+", table.mpBonus(slot), "");
    return text;
}

// Looks the item up in the storage and hands it to the overload above, which also deals with an
// empty place.
std::string SceenMain::equipmentTooltipText(int storageIndex)
{
    if (storageIndex < 0 || storageIndex >= playerfields::StorageCount) {
        return {};
    }
    return equipmentTooltipText(playerfields::storedItem(app_->player, storageIndex).item);
}
