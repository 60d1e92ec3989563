// The quest list with the hovered quest's details.
#include "SceenMain.h"

#include <algorithm>

#include "BlendModes.h"
#include "GameApplication.h"
#include "GuildMember.h"
#include "InterfaceBasePlayer.h"
#include "WorldMath.h"

namespace {

// Nine rows of 35 pixels start at y 60, so the last one spans 340 to 372. The last row set for the
// page in questListFrame is 8 and has to follow this number.
constexpr int QuestRows = 9;
constexpr int BossMemo = 31;
constexpr int DefeatMemo = 39;
constexpr int StampTaken = 300;
constexpr int StampRefused = 301;
constexpr int StampCleared = 302;
// Member figures keep to this one row of the sheet, while the client's figure changes rows over
// time.
constexpr int FigureRow = 3;

}  // namespace

// Floors 101 to 200 are counted from 1 again behind a mark: 100 shows as 100Ｆ and 135 as 真35Ｆ.
std::string SceenMain::floorShown(char const* head, int floor)
{
    bool const deep = floor > 100 && floor <= 200;
    return std::string(head) + (deep ? "真" : "") + std::to_string(floor > 100 ? floor - 100 : floor) + "Ｆ";
}

// An index or quest id out of range gives the default look. A masked quest shows a mask text
// instead of its name, and it is dimmed too, since only CandidateShown is bright.
SceenMain::ListRowLook SceenMain::questRowLook(int index) const
{
    ListRowLook look;
    if (index < 0 || index >= static_cast<int>(questList.size())) {
        return look;
    }
    MainCandidate const& entry = questList[static_cast<std::size_t>(index)];
    if (entry.id < 0 || entry.id >= QuestTable::Count) {
        return look;
    }
    look.text = entry.state == CandidateMasked ? maskText(8) : app_->quests.records[entry.id].name;
    look.dimmed = entry.state != CandidateShown;
    return look;
}

// Gathers what the panel shows without drawing or changing anything, so questListFrame can use it
// with and without pictures. An invalid quest returns with shown unset, which the drawing relies
// on before it indexes the quest table.
SceenMain::QuestDetailsLook SceenMain::questDetails(int quest) const
{
    QuestDetailsLook look;
    if (quest < 0 || quest >= QuestTable::Count) {
        return look;
    }
    QuestRecord const& q = app_->quests.records[quest];
    look.shown = true;
    look.start = floorShown("開始 ", q.startFloor);
    look.goal = floorShown("～　終了 ", q.goalFloor);
    // No thumbnail party (the orders menu's list) holds nobody and fulfils nothing.
    int const party = thumbnail.party > 0 && thumbnail.party < GuildPartyCount ? thumbnail.party : 0;
    GuildParty const* shown = party != 0 ? &app_->player.parties[party] : nullptr;
    // Without a party the loop does not run, so nobody counts as present.
    auto present = [&](int unit) {
        for (int place = 0; shown != nullptr && place < 6; ++place) {
            if (partyfields::placeMember(*shown, place) == unit) {
                return true;
            }
        }
        return false;
    };
    // Empty places of the composition are dropped, so the figures stand side by side without gaps.
    auto figures = [&](int composition) {
        std::vector<QuestFigure> list;
        if (composition < 0 || composition >= PartyTable::Count) {
            return list;
        }
        for (int unit : app_->parties.records[composition].members) {
            if (unit != 0) {
                list.push_back({unit, present(unit)});
            }
        }
        return list;
    };
    if (int const required = InterfaceBasePlayer(*app_).questRequiredComposition(quest); required != 0) {
        look.required = figures(required);
    }
    // The excluded party matters only while it is in use; otherwise its line is left out.
    if (q.excludedParty > 0 && q.excludedParty < GuildPartyCount && app_->player.parties[q.excludedParty].inUse == 1) {
        look.excludedShown = true;
        look.excluded = figures(q.excludedParty);
    }
    if (q.goalFloor > 0) {
        look.conditions.push_back(floorShown("目標階に到達　……　", q.goalFloor));
    }
    if (q.bossParty != 0) {
        look.boss = true;
        look.conditions.emplace_back("クエストボスを撃破");
    }
    if (q.requiredItem != 0) {
        // An unknown material leaves the brackets empty instead of reading outside the table.
        bool const known = q.requiredItem > 0 && q.requiredItem < UnitWeaponTable::MaterialCount;
        std::string const name = known ? app_->weapons.materials[q.requiredItem].name : std::string();
        look.conditions.push_back("『" + name + "』を入手");
    }
    bool const cleared = playerfields::questCleared(app_->player, quest);
    bool const meets = party != 0 && InterfaceBasePlayer(*app_).partyMeetsQuestMembers(party, quest);
    if (q.requiredVictories > 0) {
        look.defeat = true;
        int left = q.requiredVictories;
        // Victories count only for a party that meets the member rules, which also guarantees that
        // a party is there to read. With 10 required and 4 won, 6 are left; a cleared quest shows
        // the full 10.
        if (!cleared && meets) {
            // More defeated than asked (a save's counter) shows none left, never a negative count.
            left = std::max(0, left - partyInt(*shown, partyfields::QuestVictories));
        }
        look.conditions.push_back("敵を撃破　……　あと" + std::to_string(left) + "体");
    }
    if (quest != 0) {
        // Cleared outranks the member check, and without a party an uncleared quest gets the
        // refused stamp.
        look.stamp = cleared ? StampCleared : meets ? StampTaken : StampRefused;
    }
    return look;
}

void SceenMain::drawQuestList() { questListFrame(true); }

// With pictures off it still places the rows, finds the hovered quest and unlocks its memos, then
// stops before drawing. Hit areas and memos therefore do not depend on a frame being drawn.
void SceenMain::questListFrame(bool pictures)
{
    SceenState& s = state();
    int const menu = s.menu;
    bool const open = s.item >= 2 && (menu == MenuQuest || (menu == MenuOrders && value(MenuOrders, 1) == 4));
    if (!open) {
        return;
    }
    DrawContext& context = app_->draw;
    int const frame = s.frameCounter;
    if (pictures) {
        drawRightBackdrop();
    }
    s.pageLastRow[menu * SceenState::Items + 2] = 8;
    // All entries are hidden first and only rows with a quest are shown again, so rows past the
    // end of a short list cannot be hovered from an earlier frame.
    hideListEntries();
    int const chosen = value(menu, 2);
    for (int r = 0; r < QuestRows; ++r) {
        int const i = listScroll + r;
        int const y = 60 + 35 * r;
        auto& entry = listEntries[static_cast<std::size_t>(r)];
        entry.index = i;
        entry.id = i >= 0 && i < static_cast<int>(questList.size()) ? questList[static_cast<std::size_t>(i)].id : -1;
        if (entry.id == -1) {
            continue;
        }
        if (pictures) {
            ovkit::SetBlendModeParam(BlendAlpha, 150);
            ovkit::PutBox(490, y, 760, y + 32, ovkit::PackColorCode(100, 100, 200), 1);
            if (i == chosen) {
                context.setGlowBlend(s.item == 4, 1.0, frame);
                ovkit::PutBox(490, y, 760, y + 32, ovkit::PackColorCode(255, 200, 0), 1);
            }
            ovkit::SetBlendModeParam(BlendAlpha, 255);
        }
        entry.shown = entry.enabled = entry.slideIn = 1;
        entry.setRect(490, y, 760, y + 32);
    }
    // The hover is read after the rectangles are set, so it refers to this frame's rows.
    int const region = lastHoveredEntry(QuestRows);
    int const hovered = region != -1 ? listEntries[static_cast<std::size_t>(region)].id : -1;
    QuestDetailsLook const details = hovered != -1 ? questDetails(hovered) : QuestDetailsLook{};
    if (details.boss) {
        app_->tips.unlockMemo(BossMemo);
    }
    if (details.defeat) {
        app_->tips.unlockMemo(DefeatMemo);
    }
    if (!pictures) {
        return;
    }
    // Highlights get a pass of their own between boxes and names, so they cover the boxes but not
    // the text.
    for (int r = 0; r < QuestRows; ++r) {
        listEntries[static_cast<std::size_t>(r)].drawHighlighted(app_, frame, false);
    }
    for (int r = 0; r < QuestRows; ++r) {
        auto const& entry = listEntries[static_cast<std::size_t>(r)];
        if (entry.id == -1) {
            continue;
        }
        ListRowLook const row = questRowLook(entry.index);
        ovkit::SetBrightColor(row.dimmed ? 155 : 255, row.dimmed ? 155 : 255, row.dimmed ? 155 : 255);
        listText(19, entry.left + 4, entry.top + 5, row.text);
        ovkit::SetBrightColor(255, 255, 255);
    }
    drawListScrollBar(s.valueMaximum[menu * SceenState::Items + 2] >= 5);
    drawLeftBackdrop(false);
    if (!details.shown) {
        return;
    }
    QuestRecord const& q = app_->quests.records[hovered];
    ovkit::SetBlendModeParam(BlendAlpha, 255);
    listText(10, 85, 80, q.name);
    // The walk picture changes every 10 frames and repeats after four: frame 37 gives 3, frame 40
    // gives 0. The client's row changes every 150 frames.
    int const walk = frame / 10 % 4;
    int const client = app_->characters.dotGraph(q.value19, frame / 150 % 4, walk);
    if (client > 0) {
        ovkit::PutGraphStretched(30, 45, 78, 109, client, 1);
    }
    context.textColor = ovkit::PackColorCode(255, 255, 255);
    ovkit::SetBrightColor(255, 255, 255);
    for (int n = 0; n < 5; ++n) {
        // A lone dash marks an unused description line; its space stays empty.
        if (q.description[n] != "-") {
            listText(29, 30, 140 + 25 * n, q.description[n]);
        }
    }
    listText(19, 30, 295, details.start);
    listText(19, 130, 295, details.goal);
    ovkit::SetBrightColor(255, 200, 0);
    listText(19, 30, 350, "クリア条件");
    ovkit::SetBrightColor(255, 255, 255);
    // The lines below flow down from here. With required and excluded members the labels stand at
    // 375 and 420 and the first condition at 470; with neither it stands at 400.
    int y = 375;
    auto drawFigures = [&](std::vector<QuestFigure> const& figures) {
        int k = 0;
        for (QuestFigure const& f : figures) {
            int const graph = app_->characters.dotGraph(f.unit, FigureRow, f.present ? walk : 0);
            int const level = f.present ? 255 : 155;
            ovkit::SetBrightColor(level, level, level);
            if (graph > 0) {
                int const x = 160 + 50 * k;
                ovkit::PutGraphStretched(x, y - 34, x + 48, y + 30, graph, 1);
            }
            // The position advances even when a picture is missing, so the others keep their
            // places.
            ++k;
        }
        ovkit::SetBrightColor(255, 255, 255);
    };
    if (!details.required.empty()) {
        drawFigures(details.required);
        listText(19, 30, y, "必須メンバー");
        y += 25;
    }
    if (details.excludedShown) {
        y += 20;
        drawFigures(details.excluded);
        if (!details.excluded.empty()) {
            listText(19, 30, y, "参加不可……");
            y += 25;
        }
    }
    y += 25;
    for (std::string const& line : details.conditions) {
        listText(19, 30, y, line);
        y += 25;
    }
    if (details.stamp != 0) {
        ovkit::SetBlendModeParam(BlendAlpha, 235);
        drawFixedPicture(details.stamp, 300, 400, 500, 600);
    }
}
