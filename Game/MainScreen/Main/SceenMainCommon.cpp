// The panels both base views share: the viewed-party boxes, the clock box,
// the log; the sweets slots and the order list.
#include "SceenMain.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "BlendModes.h"
#include "GameApplication.h"
#include "GuildMember.h"
#include "InterfaceBasePlayer.h"
#include "InterfaceBaseUI.h"
#include "WorldMath.h"

namespace {

constexpr int GuildOpenFlag = 194;
constexpr int ViewButtonImage = 113;
constexpr int ButtonImage = 70;
constexpr int EmptyButtonImage = 71;
constexpr int CommonBoxImage = 73;
constexpr int ClockFaceImage = 74;
constexpr int ClockHandImage = 75;
constexpr int LogBoxImage = 106;
constexpr int OrderKind = 2;
constexpr int OrderRows = 9;
constexpr int SidewaysDirection = 2;

struct Rgb {
    int r, g, b;
};

void setBright(Rgb c) { ovkit::SetBrightColor(c.r, c.g, c.b); }

// Text at a place of the screen, unmoved by what a region left slid.
void placeText(DrawContext& context, int x, int y)
{
    context.left = x;
    context.top = y;
    std::fill(std::begin(context.slide), std::end(context.slide), 0);
}

}  // namespace

// A selector outside 0-2 in the record falls back to slot 0, so the result can index the three
// view buttons without a further check.
int SceenMain::viewedSlot() const
{
    int const slot = playerfields::getInt(app_->player, playerfields::ViewSelector);
    return slot >= 0 && slot < ViewButtons ? slot : 0;
}

// Callers can index the player's parties with any nonzero result, since ids outside 1 to
// GuildPartyCount - 1 come back as 0. The slots lie in the record as consecutive 4-byte integers,
// hence the stride of 4.
int SceenMain::viewedParty(int slot) const
{
    if (slot < 0 || slot >= ViewButtons) {
        return 0;
    }
    int const party = playerfields::getInt(app_->player, playerfields::ViewedParties + 4 * static_cast<std::size_t>(slot));
    return party > 0 && party < GuildPartyCount ? party : 0;
}

int SceenMain::barHeight(int current, int maximum)
{
    if (maximum < 1) {
        return 0;
    }
    // The 24LL makes the product 64-bit, so large point values cannot overflow it. The division
    // truncates: 50 of 120 gives 1200 / 120 = 10 pixels, and 1 of 100 gives none. The clamp holds
    // the bar in its frame when the current value is above the maximum or below zero.
    return std::clamp(static_cast<int>(24LL * current / maximum), 0, 24);
}

// The tick's share of the cycle is turned into degrees and then into radians, so a quarter of the
// cycle gives about 1.57. The cast comes before the division; without it a whole-number division
// could drop the fraction.
double SceenMain::clockAngle(int cycleTick)
{
    return static_cast<double>(cycleTick) / InterfaceBasePlayer::cycleLength() * 360 * 0.017453293;
}

// Right-aligns the label by counting 10.5 pixels for each byte back from x = 800, less a margin
// that is wider on floors 101-200. A label of 10 bytes starts at 800 - 105 - 30 = 665 on floor 50
// and at 650 on floor 150.
std::string SceenMain::floorText(int floor, int& x)
{
    std::string text = InterfaceVunDungeon::floorLabel(floor);
    int const margin = floor > 100 && floor <= 200 ? 45 : 30;
    x = cutToInt(800 - text.size() * 10.5 - margin);
    return text;
}

void SceenMain::orderScrollThumb(int value, int maximum, int& top, int& length)
{
    // No orders listed (maximum -1) puts the thumb at the top: nothing to divide by.
    long long const rows = static_cast<long long>(maximum) + 1;
    // The 315 and the 55 are the height and top of the track that orderListFrame draws from 55 to
    // 370; change them together. With maximum 8 there are 9 rows of 35 pixels each, so value 2
    // puts the top at 70 + 55 = 125.
    top = rows > 0 ? cutToInt(315.0 * value / rows + 55) : 55;
    // A list of at most five orders gets length 0, which leaves only the 10 pixels the caller
    // adds. From maximum 5 on, the length is one row's share of the track, 35 pixels for nine
    // rows.
    length = maximum >= 5 ? cutToInt(315.0 / rows) : 0;
}

void SceenMain::drawCommonParty() { commonPartyFrame(true); }

// Lays out the three party boxes and order buttons and caps the members' points, drawing as well
// when pictures is true. The layout and the caps must stay outside the pictures checks, because
// undrawn frames need the same regions and the same record.
void SceenMain::commonPartyFrame(bool pictures)
{
    int const view = mode();
    int const frame = state().frameCounter;
    DrawContext& context = app_->draw;
    for (int k = 0; k < ViewButtons; ++k) {
        auto& box = viewButtons[static_cast<std::size_t>(k)];
        auto& order = orderButtons[static_cast<std::size_t>(k)];
        box.shown = box.enabled = box.slideIn = 0;
        // Cleared for every view and raised again below only outside the base view. Without this,
        // the buttons of the dungeon view would still take hits after a change back to the base
        // view.
        order.shown = order.enabled = order.slideIn = 0;
    }
    for (int k = 0; k < ViewButtons; ++k) {
        // The boxes start at 16, 172 and 328, each 150 wide with a gap of 6. The last ends at 478,
        // just left of the clock box at 484.
        int const x = 16 + 156 * k;
        auto& box = viewButtons[static_cast<std::size_t>(k)];
        box.shown = box.enabled = box.slideIn = 1;
        box.setRect(x, 2, x + 150, 82);
        box.picture = context.imageGraph(ViewButtonImage);
        if (view != ViewBase) {
            // Over the boxes' lower edge: in the dungeon view the order buttons take the hits there.
            auto& order = orderButtons[static_cast<std::size_t>(k)];
            order.shown = order.enabled = order.slideIn = 1;
            // The top 16 pixels, from 66 to 82, overlap the party box; the rest hangs below it.
            order.setRect(x, 66, x + 150, 96);
        }
    }
    if (pictures) {
        for (int k = 0; k < ViewButtons; ++k) {
            viewButtons[static_cast<std::size_t>(k)].drawHighlighted(app_, frame, false);
            auto& order = orderButtons[static_cast<std::size_t>(k)];
            // An order button is drawn only while hovered, and only for a slot that holds a party.
            // Its region stays active for an empty slot too.
            if (order.hovered != 0 && viewedParty(k) != 0) {
                order.drawHighlighted(app_, frame, false);
            }
        }
    }
    for (int k = 0; k < ViewButtons; ++k) {
        int const party = viewedParty(k);
        if (party == 0) {
            continue;
        }
        GuildParty const& p = app_->player.parties[party];
        if (pictures) {
            ovkit::SetBlendModeParam(BlendAlpha, 255);
        }
        for (int j = 0; j < 6; ++j) {
            int const m = partyfields::placeMember(p, j);
            if (m == 0) {
                continue;
            }
            // Six places in two rows of three, 46 pixels apart across and 32 down. Place 4 of the
            // second box lands at x = 156 + 24 + 46 = 226 and y = 5 + 32 = 37.
            int const bx = 156 * k + 24 + 46 * (j % 3);
            int const by = 5 + 32 * (j / 3);
            GuildMember member(app_->player.members[m]);
            if (pictures) {
                CharacterRecord const& figure = app_->characters.records[m];
                int const w = figure.spriteWidth, h = figure.spriteHeight;
                // Each of the four walking pictures holds for ten frames, so the walk repeats
                // every 40 frames.
                int const graph = app_->characters.dotGraph(m, SidewaysDirection, frame / 10 % 4);
                // Centres the figure in a 24-pixel cell; a sprite wider than that sticks out
                // equally on both sides. Its feet stand on by + 32 whatever its height.
                int const fx = bx + (24 - w) / 2;
                if (graph > 0) {
                    ovkit::PutGraphStretched(fx, by + 32 - h, fx + w, by + 32, graph, 1);
                }
            }
            // A maximum lowered since (a class change) caps the points in the record.
            member.setCurrent(1, std::min(member.current(1), member.stat(1)));
            // Both caps run before the gauges are measured and also in undrawn frames, so the
            // stored points do not depend on whether the frame is drawn.
            member.setCurrent(0, std::min(member.current(0), member.stat(0)));
            if (pictures) {
                int const a = barHeight(member.current(0), member.stat(0));
                int const b = barHeight(member.current(1), member.stat(1));
                // The gauges grow upward from a common base at by + 30, so a height of 0 leaves no
                // bar. Value 0 is the yellow one on the left, value 1 the green one.
                ovkit::PutBox(bx + 24, by + 30 - a, bx + 32, by + 30, ovkit::PackColorCode(200, 200, 0), 1);
                ovkit::PutBox(bx + 34, by + 30 - b, bx + 42, by + 30, ovkit::PackColorCode(0, 200, 0), 1);
            }
        }
        if (pictures && view == ViewDungeon) {
            UnitSettingRecord const* order = app_->settings.record(OrderKind, partyInt(p, partyfields::Order));
            std::string const name = order != nullptr ? order->name : std::string();
            // The start moves left 6 pixels for each byte, so a longer name grows to both sides. A
            // name of 8 bytes in the first box starts at 16 + 87 - 48 = 55.
            placeText(context, 156 * k + 16 + 87 - 6 * static_cast<int>(name.size()), 71);
            context.drawString(17, name.c_str(), false, 1.0);
        }
    }
}

void SceenMain::drawCommonBox() { commonBoxFrame(true); }

void SceenMain::commonBoxFrame(bool pictures)
{
    // This box has no regions, counters or caps to keep up, so an undrawn frame has nothing to do
    // here.
    if (!pictures) {
        return;
    }
    static constexpr Rgb PhaseTints[3] = {{50, 200, 100}, {255, 200, 0}, {150, 150, 255}};
    static constexpr Rgb PhaseTexts[3] = {{100, 250, 150}, {255, 200, 100}, {180, 180, 255}};
    static constexpr char const* PhaseMessages[3] = {"反転結界は健在だ", "反転結界は健在だ", "闇が世界に満ちる"};
    int const stored = playerfields::getInt(app_->player, playerfields::CyclePhase);
    // The phase indexes the three tables above, so a stored value outside 0-2 is shown as phase 0
    // instead of reading past them.
    int const phase = stored >= 0 && stored < 3 ? stored : 0;
    int const frame = state().frameCounter;
    DrawContext& context = app_->draw;
    // The tint stays in force for the box, the clock face and the hand, until the bright colour is
    // set back to white before the shop name.
    setBright(PhaseTints[phase]);
    ovkit::SetBlendModeParam(BlendAlpha, 255);
    drawFixedPicture(CommonBoxImage, 484, 2, 794, 82);
    ovkit::SetBlendModeParam(BlendNone, 150);
    double const hand = clockAngle(playerfields::getInt(app_->player, playerfields::CyclePosition));
    struct Layer {
        int image;
        double angle;
    };
    // The face comes first so that the hand lies over it. Each is drawn three times: plain, then
    // as a faint additive copy turned 0.5 radians further, then as a pulsing copy turned 1.0
    // radian.
    for (Layer const layer : {Layer{ClockFaceImage, 0.0}, Layer{ClockHandImage, hand}}) {
        ovkit::RESOURCE_HANDLE const graph = context.imageGraph(layer.image);
        ovkit::PutGraphRotated(527, 41, 1.0, layer.angle, graph, 1, 0);
        ovkit::SetBlendModeParam(BlendAdd, 25);
        ovkit::PutGraphRotated(527, 41, 1.0, layer.angle + 0.5, graph, 1, 0);
        context.setGlowBlend(true, 0.25, frame);
        ovkit::PutGraphRotated(527, 41, 1.0, layer.angle + 1.0, graph, 1, 0);
        ovkit::SetBlendModeParam(BlendNone, 150);
    }
    ovkit::SetBrightColor(255, 255, 255);
    // One byte longer than the stored field and zeroed, so a name that fills all 50 bytes still
    // ends in a terminator.
    char shop[51] = {};
    std::memcpy(shop, playerfields::bytes(app_->player) + mainfields::ShopName, 50);
    placeText(context, 569, 16);
    context.drawString(17, shop, false, 1.0);
    if (storyFlag(GuildOpenFlag)) {
        setBright(PhaseTexts[phase]);
        placeText(context, 569, 41);
        context.drawString(28, PhaseMessages[phase], false, 1.0);
        ovkit::SetBrightColor(255, 255, 255);
    }
    if (mode() == ViewDungeon) {
        int const party = viewedParty(viewedSlot());
        // A viewed slot without a party shows the label of floor 0.
        int const floor = party != 0 ? app_->player.parties[party].floor : 0;
        int x = 0;
        std::string const text = floorText(floor, x);
        placeText(context, x, 30);
        context.drawStringAt(9, text.c_str(), 0, 0);
    }
}

void SceenMain::drawCommonLog()
{
    DrawContext& context = app_->draw;
    ovkit::SetBrightColor(255, 255, 255);
    context.textColor = ovkit::PackColorCode(255, 255, 255);
    context.edgeColor = ovkit::PackColorCode(0, 0, 0);
    placeFixedPicture(LogBoxImage, 2, 420, 635, 570);
    context.drawPictureGlow();
    ovkit::SetBlendModeParam(BlendNone, 255);
    MessageLog const& log = app_->logs.logs[MessageLogSet::WorldLog];
    int y = 428;
    // Oldest first, so the newest is the lowest; a line without a speaker
    // (the auto-save's) is not for this box.
    for (int i = 5; i >= 0; --i) {
        MessageLogLine const& line = log.lines[i];
        if (line.head.empty()) {
            continue;
        }
        placeText(context, 10, y);
        context.textColor = line.firstColor;
        context.drawString(19, line.head.c_str(), false, 1.0);
        // The tail continues the head in its own colour, placed by 10.5 pixels for each byte of
        // the head: after 8 bytes it starts at 10 + 84 = 94.
        placeText(context, 10 + cutToInt(line.head.size() * 10.5), y);
        context.textColor = line.secondColor;
        context.drawString(19, line.tail.c_str(), false, 1.0);
        // Only drawn lines advance y, so skipped ones leave no gap. Six full lines start at 428 to
        // 543 and stay inside the box, which ends at 570.
        y += 23;
    }
}

void SceenMain::drawSweets() { sweetsFrame(true); }

// Lays out the first six sweets slots in a column 52 pixels apart, from y = 95 to 355. Pictures
// and rectangles are set in undrawn frames as well, because the hit test depends on them.
void SceenMain::sweetsFrame(bool pictures)
{
    DrawContext& context = app_->draw;
    int const frame = state().frameCounter;
    for (int i = 0; i < SweetsButtons; ++i) {
        int const y = 95 + 52 * i;
        int const sweets = getSweetsSlot(i);
        auto& slot = sweetsButtons[static_cast<std::size_t>(i)];
        slot.enabled = sweets != 0 ? 1 : 0;
        slot.picture = context.imageGraph(sweets != 0 ? ButtonImage : EmptyButtonImage);
        slot.setRect(5, y, 55, y + 50);
        if (pictures) {
            ovkit::SetBlendModeParam(BlendNone, 255);
            slot.drawHighlighted(app_, frame, false);
        }
        slot.shown = slot.slideIn = 1;
        // While the cursor is at item 1, empty slots can be hit as well. This comes after the
        // button is drawn, so the drawing above still has an empty slot disabled.
        if (state().item == 1) {
            slot.enabled = 1;
        }
        if (pictures) {
            drawSweetsIcon(sweets, 5, y, slot.hovered != 0);
        }
    }
}

void SceenMain::drawSweetsIcon(int sweets, int left, int top, bool glowing)
{
    // Guards the table lookup: 0 is an empty slot and -1 comes from a slot number outside the
    // range. Both get the handle -1 and leave at the check below, as does any icon without a
    // positive handle.
    bool const known = sweets > 0 && sweets < UnitSweetsTable::Count;
    DrawContext& context = app_->draw;
    ovkit::RESOURCE_HANDLE const icon = known ? context.iconGraph(app_->sweets.records[sweets].icon) : -1;
    if (icon <= 0) {
        return;
    }
    ovkit::SetBlendModeParam(BlendNone, 255);
    // The icon is 48 pixels square, one pixel in from the button's sides and raised 2 pixels above
    // its top. The glow repeats the same rectangle, so keep the two calls alike.
    ovkit::PutGraphStretched(left + 1, top - 2, left + 49, top + 46, icon, 1);
    if (glowing) {
        context.setGlowBlend(true, 2.0, state().frameCounter);
        ovkit::PutGraphStretched(left + 1, top - 2, left + 49, top + 46, icon, 1);
    }
}

void SceenMain::drawOrderList() { orderListFrame(true); }

void SceenMain::orderListFrame(bool pictures)
{
    SceenState& s = state();
    // The list entries are shared with the other lists, so this must leave before hiding them when
    // another menu is open.
    if (s.menu != MenuDungeonOrder) {
        return;
    }
    DrawContext& context = app_->draw;
    if (pictures) {
        drawRightBackdrop();
    }
    // The grids are flat, with SceenState::Items cells for each menu: base + d is this menu's cell
    // at depth d.
    int const base = MenuDungeonOrder * SceenState::Items;
    // The last visible row counted from 0, so it must stay one less than OrderRows.
    s.pageLastRow[base + 1] = 8;
    for (auto& entry : listEntries) {
        entry.shown = 0;
        entry.enabled = 0;
    }
    // Keeps the grid index inside this menu's own cells even if the cursor's item is out of range.
    int const item = std::clamp(s.item, 0, SceenState::Items - 1);
    int const frame = s.frameCounter;
    for (int r = 0; r < OrderRows; ++r) {
        int const y = 60 + 35 * r;
        int const n = r + s.cursorRow[base + item] - s.cursorRow[base + 1];
        auto& entry = listEntries[static_cast<std::size_t>(r)];
        entry.index = n;
        // A row beyond either end of the order list gets id -1, like an empty candidate, and so
        // stays hidden and disabled as set above.
        entry.id = n >= 0 && n < static_cast<int>(orderList.size()) ? orderList[static_cast<std::size_t>(n)].id : -1;
        if (entry.id == -1) {
            continue;
        }
        if (pictures) {
            ovkit::SetBlendModeParam(BlendAlpha, 150);
            ovkit::PutBox(490, y, 760, y + 32, ovkit::PackColorCode(100, 100, 200), 1);
            // The row matching the value at depth 2 gets a yellow box over the blue one; the blend
            // is put back afterwards for the next row.
            if (n == s.value[base + 2]) {
                context.setGlowBlend(item == MenuDungeonOrder, 1.0, frame);
                ovkit::PutBox(490, y, 760, y + 32, ovkit::PackColorCode(255, 200, 0), 1);
            }
            ovkit::SetBlendModeParam(BlendAlpha, 255);
        }
        entry.shown = entry.enabled = entry.slideIn = 1;
        entry.setRect(490, y, 760, y + 32);
    }
    // The regions are complete at this point, and what follows only draws.
    if (!pictures) {
        return;
    }
    // Highlights and names have passes of their own after all the row boxes, so that highlights
    // lie over the boxes and names over the highlights.
    for (int r = 0; r < OrderRows; ++r) {
        listEntries[static_cast<std::size_t>(r)].drawHighlighted(app_, frame, false);
    }
    for (int r = 0; r < OrderRows; ++r) {
        auto const& entry = listEntries[static_cast<std::size_t>(r)];
        ovkit::SetBlendModeParam(BlendAlpha, 255);
        int const state = entry.index >= 0 && entry.index < static_cast<int>(orderList.size())
                              ? orderList[static_cast<std::size_t>(entry.index)].state
                              : -1;
        std::string name;
        if (state == 3) {
            // The mask has a fixed eight marks, so it does not give away the length of the name,
            // unlike maskTextLike.
            name = "？？？？？？？？";
        } else if (UnitSettingRecord const* order = entry.id != -1 ? app_->settings.record(OrderKind, entry.id) : nullptr) {
            name = order->name;
        }
        // Everything but state 1 is dimmed, masked names included. The bright colour is global to
        // the drawing, so it is set back to white after each row.
        if (state != 1) {
            ovkit::SetBrightColor(155, 155, 155);
        }
        placeText(context, entry.left + 4, entry.top + 5);
        context.drawString(19, name.c_str(), false, 1.0);
        ovkit::SetBrightColor(255, 255, 255);
    }
    ovkit::SetBlendModeParam(BlendAlpha, 200);
    ovkit::PutBox(772, 55, 777, 370, ovkit::PackColorCode(200, 200, 200), 1);
    ovkit::SetBlendModeParam(BlendNone, 201);
    int top = 0, length = 0;
    orderScrollThumb(s.value[base + 1], s.valueMaximum[base + 1], top, length);
    // The 10 pixels added here keep the thumb visible when its length is 0.
    ovkit::PutBox(767, top, 782, top + length + 10, ovkit::PackColorCode(230, 230, 230), 1);
}

// A count of zero or less gives an empty text.
std::string SceenMain::maskText(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "？";
    }
    return text;
}

// Masks keep a hidden text's length: one mark per two bytes.
std::string SceenMain::maskTextLike(std::string const& text) { return InterfaceBaseUI::maskedLike(text); }

// Masked and empty candidates are dimmed like the others. The colour stays set for whatever is
// drawn next, so a caller must restore white when it is done.
void SceenMain::setCandidateBright(int state)
{
    int const level = state == CandidateShown ? 255 : 155;
    ovkit::SetBrightColor(level, level, level);
}
