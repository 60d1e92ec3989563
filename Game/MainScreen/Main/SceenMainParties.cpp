// The party list and the party thumbnail of the base view. One pass serves
// the drawn frame and the undrawn one: the regions' layout, the stored and
// shown motivations and the thumbnail's party are written alike, and only
// the pixels are left out without drawing.
#include "SceenMain.h"

#include <algorithm>

#include "BlendModes.h"
#include "Formatted.h"
#include "GameApplication.h"
#include "GuildMember.h"
#include "InterfaceBasePlayer.h"

namespace {

// Member place shown at position i: the back places stand in the upper row.
constexpr int PositionPlace[6] = {1, 3, 5, 0, 2, 4};

// The order that the second shout to all parties stores.
constexpr int PartyReturnOrder = 7;
// While this flag is 0 the shown motivation stands still and the panels carry no status texts.
constexpr int InfoFlag = 111;
constexpr int RequestFlag = 121;
constexpr int DevelopFlag = 124;

// Party id's record, or null for an id a damaged save may hold.
GuildParty* GuildPartyOf(GameApplication* app, int party)
{
    return party >= 0 && party < GuildPartyCount ? &app->player.parties[party] : nullptr;
}


// Counts the filled places out of six; member id 0 marks an empty one. Callers that divide by the
// result must rule out 0 first.
int MemberCount(GuildParty const& p)
{
    int count = 0;
    for (int i = 0; i < 6; ++i) {
        count += partyfields::placeMember(p, i) != 0 ? 1 : 0;
    }
    return count;
}

// An id outside the table falls back to record 0, so the reference is valid for whatever a party's
// place holds.
CharacterRecord const& Character(GameApplication* app, int id)
{
    return app->characters.records[id > 0 && id < CharacterTable::Count ? id : 0];
}

// A negative handle becomes 0, which Stretched leaves undrawn.
ovkit::RESOURCE_HANDLE MemberFigure(GameApplication* app, int member, int step)
{
    return std::max(0, app->characters.dotGraph(member, 3, step));
}

void Stretched(int x1, int y1, int x2, int y2, ovkit::RESOURCE_HANDLE graph)
{
    if (graph > 0) {
        ovkit::PutGraphStretched(x1, y1, x2, y2, graph, 1);
    }
}

// The position travels in draw.left and draw.top, which stay changed afterwards. Set the rectangle
// again before drawing a picture through the same context.
void Text(DrawContext& draw, int font, std::string const& text, int x, int y)
{
    draw.left = x;
    draw.top = y;
    draw.drawString(font, text.c_str(), false, 1.0);
}

// A member's shadow under its figure in the list.
void MemberShadow(GameApplication* app, PartsOfMouseTarget const& u)
{
    Stretched(u.left + 4, u.bottom - 22, u.right - 6, u.bottom + 2, app->draw.sheets.shadow);
}

void Show(PartsOfMouseTarget& r, bool on)
{
    r.shown = r.enabled = r.slideIn = on ? 1 : 0;
}

}  // namespace

// Cutting off the fraction of the share left rounds the progress up: 1 left of 3 is 33.3, cut to
// 33, giving 67. A total of 0 or less counts as finished and avoids the division.
int partyDevelopmentPercent(int left, int total)
{
    if (total <= 0) {
        return 100;
    }
    return 100 - static_cast<int>(static_cast<double>(left) / total * 100);
}

void SceenMain::drawPartyList1() { partyListLayout(true); }
void SceenMain::drawPartyList2() { partyListMain(true); }
void SceenMain::drawPartyThumbnail() { partyThumbnail(true); }

// Same order as when drawing: the layout sets the rectangles and party ids that the other two
// passes read.
void SceenMain::stepPartyListUndrawn()
{
    partyListLayout(false);
    partyListMain(false);
    partyThumbnail(false);
}

// Places the panels and their member figures anew on each call and refreshes the flags. Only
// shadows and daylight are drawn here; the figures' rectangles and pictures are left for
// partyListMain.
void SceenMain::partyListLayout(bool drawing)
{
    // The figures change step every 10 frames and repeat after four: frame 25 gives step 2.
    int const step = state().frameCounter / 10 % 4;
    bool const sweetsChoice = state().menu == MenuSweets && state().item > 0;
    for (int s = 0; s < mainfields::PartyListCount; ++s) {
        SceenMainMouseTargetParty& r = parties[s];
        int const c = s % 6, row = s / 6;
        // Six panels to a row: slot 7 is column 1, row 1, so its corner is at 183, 169.
        int const x0 = 60 + 123 * c, y0 = 86 + 83 * row;
        int const id = partyOrderSlot(s);
        GuildParty const* p = GuildPartyOf(app_, id);
        r.setRect(x0, y0, x0 + 120, y0 + 80);
        // -1 marks a slot whose stored id is out of range; GuildPartyOf turns it back into null in
        // the later passes.
        r.party = p != nullptr ? id : -1;
        r.column = c;
        r.row = row;
        Show(r, true);
        r.dimmed = 0;
        // While sweets are being given, a party that is empty, out exploring (state 2) or above
        // 100 motivation cannot be chosen. The null test has to come first because the others read
        // the record.
        if (sweetsChoice && (p == nullptr || MemberCount(*p) == 0 || partyInt(*p, partyfields::State) == 2 ||
                             partyInt(*p, partyfields::Motivation) > 100)) {
            r.enabled = 0;
            r.dimmed = 1;
        }
        for (int i = 0; i < 6; ++i) {
            SceenMainMouseTargetUnit& u = r.units[i];
            int const m = p != nullptr ? partyfields::placeMember(*p, PositionPlace[i]) : 0;
            if (m == 0) {
                Show(u, false);
                continue;
            }
            Show(u, true);
            u.framed = 0;
            u.picture = MemberFigure(app_, m, step);
            // The lower row stands 10 pixels further left and 35 lower than the upper one, which
            // staggers the figures.
            int const g = i < 3 ? x0 + 6 + 35 * i : x0 - 4 + 35 * (i - 3);
            int const b = i < 3 ? y0 - 29 : y0 + 6;
            CharacterRecord const& figure = Character(app_, m);
            int const w = figure.spriteWidth, h = figure.spriteHeight;
            if (drawing) {
                // Shadows of an exploring party are fainter, 100 against 200.
                ovkit::SetBlendModeParam(BlendAlpha, partyInt(*p, partyfields::State) == 2 ? 100 : 200);
                Stretched(g + 4, b + 48, g + 42, b + 64, app_->draw.sheets.shadow);
            }
            // Twice the sprite's size, standing on b + 64 and centred on g + 24. A 16 by 24 sprite
            // spans g + 8 to g + 40 and b + 16 to b + 64. It is set without drawing too, as the
            // rectangle also serves the mouse.
            u.setRect(g + 24 - w, b + 64 - 2 * h, g + 24 + w, b + 64);
        }
    }
    if (!drawing) {
        return;
    }
    // The day's light over the room and the shadows only: the panels follow.
    int const phase = playerfields::getInt(app_->player, playerfields::CyclePhase);
    // Phase 1 lays a yellow tint over the screen and phase 2 darkens it by subtraction; other
    // phases leave it as it is.
    if (phase == 1 || phase == 2) {
        if (phase == 1) {
            ovkit::SetBrightColor(255, 200, 0);
            ovkit::SetBlendModeParam(BlendAlpha, 100);
        } else {
            ovkit::SetBrightColor(150, 150, 0);
            ovkit::SetBlendModeParam(BlendSubtract, 200);
        }
        Stretched(0, 0, 800, 600, app_->draw.imageGraph(180));
    }
    // Colour and blend are global drawing state, so the tint would carry over into whatever is
    // drawn next.
    ovkit::SetBrightColor(255, 255, 255);
    ovkit::SetBlendModeParam(BlendNone, 255);
}

// Refreshes the stored motivations, draws the panels and finally moves a held party to the mouse.
// Needs partyListLayout to have run first in the same pass.
void SceenMain::partyListMain(bool drawing)
{
    if (motivationRefresh > 0) {
        --motivationRefresh;
    }
    // Recomputed on every 60th call, drawn or not, and for all records including 0. Between
    // refreshes the shown value creeps towards the stored one.
    if (motivationRefresh < 1) {
        motivationRefresh = 60;
        InterfaceBasePlayer rules(*app_);
        for (int p = 0; p < GuildPartyCount; ++p) {
            setPartyInt(app_->player.parties[p], partyfields::Motivation, rules.partyAverageMotivation(p));
        }
    }
    int const frame = state().frameCounter;
    DrawContext& draw = app_->draw;
    for (auto& r : parties) {
        if (!drawing) {
            // When drawing, drawStatusTexts makes this step itself, so the value moves once per
            // pass in both modes.
            r.stepShownMotivation(app_);
            continue;
        }
        r.drawRipples(app_);
        ovkit::SetBlendModeParam(BlendNone, 255);
        r.drawBackdrop(app_, frame, 255, 255, 255);
        // A hovered panel is drawn a second time with the glow blend on top of its normal picture.
        if (r.hovered != 0) {
            draw.setGlowBlend(true, 0.5, frame);
            r.drawBackdrop(app_, frame, 255, 255, 255);
        }
        if (SceenMain::partyFormed(GuildPartyOf(app_, r.party))) {
            for (auto& u : r.units) {
                ovkit::SetBlendModeParam(BlendNone, 255);
                ovkit::SetBlendModeParam(BlendAlpha, 170);
                if (u.shown != 0) {
                    MemberShadow(app_, u);
                }
                ovkit::SetBlendModeParam(BlendNone, 255);
                if (u.shown != 0) {
                    u.draw(app_);
                }
                if (u.hovered != 0) {
                    draw.setGlowBlend(r.hovered != 0, 0.5, frame);
                    if (u.shown != 0) {
                        u.draw(app_);
                    }
                }
            }
        }
        r.drawStatusTexts(app_, frame);
    }
    // A party held down follows the mouse; the next frame's hover test sees
    // it there.
    int const mx = app_->input.mouseX, my = app_->input.mouseY;
    // A separate loop after the list, so the held party lies over all other panels.
    for (auto& r : parties) {
        if (!r.isLongPressed()) {
            continue;
        }
        int const halfW = (r.right - r.left) / 2, halfH = (r.bottom - r.top) / 2;
        // Centres the panel on the mouse: with left 60, width 120 and the mouse at 300, dx is 180
        // and the panel spans 240 to 360. The layout resets the rectangle on its next pass, so the
        // shifts do not add up.
        int const dx = mx - halfW - r.left, dy = my - halfH - r.top;
        r.setRect(r.left + dx, r.top + dy, r.right + dx, r.bottom + dy);
        if (drawing) {
            ovkit::SetBlendModeParam(BlendAlpha, 100);
            r.drawBackdrop(app_, 0, 255, 255, 255);
        }
        for (auto& u : r.units) {
            // Figures take the panel's shift, keeping their places inside it.
            u.setRect(u.left + dx, u.top + dy, u.right + dx, u.bottom + dy);
            if (drawing && u.shown != 0) {
                ovkit::SetBlendModeParam(BlendAlpha, 100);
                MemberShadow(app_, u);
                u.draw(app_);
            }
        }
    }
}

// Picks the panel's picture from the members' motivation. An unformed party gets the default icon
// with its colour reduced to 188/255.
void SceenMainMouseTargetParty::drawBackdrop(GameApplication* app, int, int red, int green, int blue)
{
    DrawContext& draw = app->draw;
    if (!prepareDraw(draw, red, green, blue)) {
        return;
    }
    GuildParty const* p = GuildPartyOf(app, party);
    bool const formed = SceenMain::partyFormed(p);
    if (!formed) {
        ovkit::SetBrightColor(red * 188 / 255, green * 188 / 255, blue * 188 / 255);
    }
    int icon = 247;
    if (formed && MemberCount(*p) > 0) {
        long long sum = 0;
        for (int i = 0; i < 6; ++i) {
            int const m = partyfields::placeMember(*p, i);
            if (m != 0) {
                // Read from the members themselves, so the icon can change before the party's
                // stored average is refreshed.
                sum += GuildMember(app->player.members[m]).get(GuildMember::Motivation);
            }
        }
        long long const average = sum / MemberCount(*p);
        // The average is cut to a whole number first: a sum of 122 over three members is 40 and
        // still gives 349. 41 to 70 gives 348, anything higher 247.
        icon = average <= 40 ? 349 : average <= 70 ? 348 : 247;
    }
    draw.setRect(left, top, right, bottom);
    draw.picture = draw.iconGraph(icon);
    draw.transparent = 1;
    if (draw.picture > 0) {
        draw.drawPicture();
    }
}

// Moves the shown motivation one point towards the stored one. The result says whether this panel
// may show status texts, not whether the value changed. It relies on partyFormed being false for a
// null record, since the record is read right after.
bool SceenMainMouseTargetParty::stepShownMotivation(GameApplication* app)
{
    GuildParty* p = GuildPartyOf(app, party);
    if (party == 0 || !SceenMain::partyFormed(p) || app->player.gameFlags[InfoFlag] == 0) {
        return false;
    }
    std::int32_t const shown = partyInt(*p, partyfields::ShownMotivation);
    std::int32_t const target = partyInt(*p, partyfields::Motivation);
    if (shown != target) {
        setPartyInt(*p, partyfields::ShownMotivation, shown < target ? shown + 1 : shown - 1);
    }
    return true;
}

// Builds the panel's texts without drawing: the status, a second line for exploring or developing,
// then the motivation in the same colour. An empty party, record 0 or an unknown status yields no
// lines.
std::vector<PartyStatusLine> SceenMainMouseTargetParty::statusLines(GameApplication* app) const
{
    std::vector<PartyStatusLine> lines;
    GuildParty const* p = GuildPartyOf(app, party);
    if (party == 0 || !SceenMain::partyFormed(p) || MemberCount(*p) == 0) {
        return lines;
    }
    int const x = left + 15, y = top + 32;
    int const status = partyInt(*p, partyfields::State);
    PartyStatusLine first{{}, 9, x, y, 0, 0, 0};
    // Copies the colour of the first line at the moment of the call, so the colour has to be set
    // before. The length is in bytes: 3 bytes start 18 pixels right of x, 5 start at x, longer
    // texts further left.
    auto second = [&](std::string text) {
        int const length = static_cast<int>(text.size());
        lines.push_back({text, 9, x + (5 - length) * 9, y + 14, first.red, first.green, first.blue});
    };
    switch (status) {
    case 0: {
        int const retry = partyInt(*p, partyfields::Retry);
        if (retry == 1 || retry == 2) {
            // The countdown is shown in units of 60 and held to one digit: 150 gives 2, and 600 or
            // more gives 9.
            int const seconds = std::clamp(partyInt(*p, partyfields::RestCountdown) / 60, 0, 9);
            first.text = partyInt(*p, partyfields::RetryQuest) == 0 ? "指示待" : formatted("待機(%d)", seconds);
        } else {
            first.text = party == 1 ? "采配中" : "待機中";
        }
        first.red = 255, first.green = 255, first.blue = 44;
        lines.push_back(first);
        break;
    }
    case 1:
        first.text = "休憩中";
        first.red = 144, first.green = 255, first.blue = 144;
        lines.push_back(first);
        break;
    case 2:
        // Raised by 11 pixels to make room for the second line.
        first.y = y - 11;
        if (partyInt(*p, partyfields::Order) == PartyReturnOrder) {
            first.text = "帰還中";
            first.red = 255, first.green = 144, first.blue = 144;
        } else {
            first.text = "探索中";
            first.red = 155, first.green = 255, first.blue = 244;
        }
        lines.push_back(first);
        second(InterfaceVunDungeon::floorLabel(partyInt(*p, partyfields::Floor)));
        break;
    case 3:
        first.y = y - 11;
        first.text = "開発中";
        first.red = 255, first.green = 144, first.blue = 144;
        lines.push_back(first);
        second(formatted("%d％", partyDevelopmentPercent(partyInt(*p, partyfields::DevelopmentLeft),
                                                          partyInt(*p, partyfields::DevelopmentTotal))));
        break;
    default:
        return lines;
    }
    std::string const motivation = formatted("やる気:%d％", partyInt(*p, partyfields::ShownMotivation));
    int const length = static_cast<int>(motivation.size());
    // Statuses 0 and 1 have one line, so the motivation can sit at 12; the two-line statuses push
    // it up to 4. Each byte short of 10 moves it 5 pixels right.
    lines.push_back({motivation, 28, left + 15 + (10 - length) * 5, top + (status <= 1 ? 12 : 4), first.red,
                     first.green, first.blue});
    return lines;
}

void SceenMainMouseTargetParty::drawStatusTexts(GameApplication* app, int)
{
    // The call both advances the value and decides whether anything is written, so it must stay
    // even if the texts change.
    if (stepShownMotivation(app)) {
        DrawContext& draw = app->draw;
        draw.textColor = ovkit::PackColorCode(255, 255, 255);
        draw.edgeColor = ovkit::PackColorCode(0, 0, 0);
        for (PartyStatusLine const& line : statusLines(app)) {
            ovkit::SetBrightColor(line.red, line.green, line.blue);
            Text(draw, line.font, line.text, line.x, line.y);
        }
    }
    ovkit::SetBrightColor(255, 255, 255);
}

// Chooses the party to show, then lays out its buttons and six member cells. Must follow
// partyListMain's layout data, since it reads the panels' hover flags and party ids.
void SceenMain::partyThumbnail(bool drawing)
{
    int const item = state().item;
    int const frame = state().frameCounter;
    // While browsing, the thumbnail follows the hovered panel and goes away when no formed party
    // is under the mouse. At other depths thumbnail.party is left alone, so the chosen party
    // stays.
    if (item == 0 || (state().menu == MenuSweets && item == 1)) {
        thumbnail.party = -1;
        Show(thumbnail, false);
        for (auto const& r : parties) {
            if (r.hovered != 0 && SceenMain::partyFormed(GuildPartyOf(app_, r.party))) {
                thumbnail.party = r.party;
            }
        }
        if (thumbnail.party != -1) {
            Show(thumbnail, true);
        }
        for (auto& u : thumbnail.units) {
            // Cells are visible while browsing but take no input until item is 1.
            u.shown = u.slideIn = 1;
            u.enabled = 0;
        }
    } else if (item == 1) {
        for (auto& u : thumbnail.units) {
            Show(u, true);
        }
    }
    DrawContext& draw = app_->draw;
    // prepareDraw belongs to drawing, so the undrawn pass reads the shown flag instead.
    bool const shown = drawing ? thumbnail.prepareDraw(draw, 255, 255, 255) : thumbnail.shown != 0;
    GuildParty const* p = GuildPartyOf(app_, thumbnail.party);
    if (!shown || p == nullptr) {
        return;
    }
    if (drawing) {
        draw.textColor = ovkit::PackColorCode(255, 255, 255);
        draw.edgeColor = ovkit::PackColorCode(0, 0, 0);
        draw.setRect(2, 420, 635, 570);
        draw.picture = draw.imageGraph(106);
        draw.transparent = 1;
        ovkit::SetBlendModeParam(BlendAlpha, 200);
        draw.drawPicture();
        // The same picture again, added at 50 to brighten the translucent panel.
        ovkit::SetBlendModeParam(BlendAdd, 50);
        draw.drawPicture();
        if (item == 1) {
            draw.setGlowBlend(true, 1.0, frame);
            draw.drawPicture();
        }
        ovkit::SetBlendModeParam(BlendAlpha, 255);
        draw.setRect(632, 402, 802, 572);
        draw.picture = draw.imageGraph(72);
        draw.drawPicture();
    }
    for (int k = 0; k < PartyButtons; ++k) {
        PartsOfMouseTarget& b = partyButtons[k];
        Show(b, true);
        b.blocked = 0;
        b.caption.clear();
        // The first four buttons are text rows 23 pixels apart, so k = 2 starts at 465. The rest
        // are 50 pixel squares side by side, so k = 5 starts at 691.
        if (k < 4) {
            b.setRect(652, 419 + 23 * k, 782, 439 + 23 * k);
            // Picture 0 sends a row to the branch below that draws a plain glowing box on hover.
            b.picture = 0;
        } else {
            b.setRect(641 + 50 * (k - 4), 512, 691 + 50 * (k - 4), 562);
            b.captionX = 4;
            b.captionY = 15;
            b.picture = draw.imageGraph(70);
        }
        if (!drawing) {
            continue;
        }
        if (b.picture != 0) {
            b.drawHighlighted(app_, frame, false);
        } else if (b.hovered != 0) {
            draw.setRect(b.left - 5, b.top - 2, b.right + 5, b.bottom + 2);
            draw.setGlowBlend(true, 2.0, frame);
            draw.drawBox(ovkit::PackColorCode(200, 200, 200), true);
        }
    }
    // The square buttons' commands by the party's status; a status a damaged
    // save holds offers none.
    int const status = partyInt(*p, partyfields::State);
    // Comes after the loop, which has enabled all buttons, and takes back those the status does
    // not offer. Runs undrawn as well, so what can be pressed does not depend on drawing.
    auto offer = [&](int k, char const* caption, bool on) {
        PartsOfMouseTarget& b = partyButtons[k];
        b.caption = on ? caption : "";
        b.enabled = on ? 1 : 0;
        if (drawing && on) {
            Text(draw, 11, b.caption, b.left + b.captionX, b.top + b.captionY);
        }
    };
    offer(4, "依頼", status == 0 && storyFlag(RequestFlag));
    offer(5, "開発", (status == 0 || status == 1 || status == 3) && storyFlag(DevelopFlag));
    offer(6, "帰還", status == 2);
    if (drawing) {
        static char const* const Moves[3] = {"まったり", "ゆったり", "即降り"};
        static char const* const Fights[3] = {"ほどほど", "ギリギリ", "ﾋｬｯﾊｰ!"};
        int const move = partyInt(*p, partyfields::Policy);
        int const fight = partyInt(*p, partyfields::Aggressiveness);
        int const retry = partyInt(*p, partyfields::Retry);
        std::string const rows[4] = {
            formatted("移動　：%s", move >= 0 && move <= 2 ? Moves[move] : ""),
            formatted("好戦度：%s", fight >= 0 && fight <= 2 ? Fights[fight] : ""),
            formatted("再挑戦：%s", retry == 1 ? "オート" : retry == 2 ? "ウェイト" : "手動"),
            "　",
        };
        for (int k = 0; k < 4; ++k) {
            Text(draw, 28, rows[k], partyButtons[k].left - 2, partyButtons[k].top + 1);
        }
        ovkit::SetBlendModeParam(BlendAlpha, 255);
        ovkit::SetBrightColor(255, 255, 255);
    }
    for (int k = 0; k < 6; ++k) {
        SceenMainMouseTargetPartyThumbUnit& u = thumbnail.units[k];
        // Two columns and three rows: k = 3 is at 335, 477.
        int const x = k % 2 * 315 + 20, y = k / 2 * 46 + 431;
        u.setRect(x, y, x + 310, y + 40);
        u.glow = item == 1 && u.hovered != 0 ? 1 : 0;
        u.position = k;
        // May be 0 for an empty place; drawCell then draws nothing, and the drag loop below skips
        // it.
        u.member = partyfields::placeMember(*p, k);
        if (drawing) {
            u.drawCell(app_, frame);
        }
    }
    if (!drawing) {
        return;
    }
    int const mx = app_->input.mouseX, my = app_->input.mouseY;
    for (auto const& u : thumbnail.units) {
        if (u.isLongPressed() && u.member != 0) {
            CharacterRecord const& figure = Character(app_, u.member);
            ovkit::SetBlendModeParam(BlendAlpha, 100);
            // Drawn last to lie over the cells, at twice the sprite's size and centred on the
            // mouse.
            Stretched(mx - figure.spriteWidth, my - figure.spriteHeight, mx + figure.spriteWidth,
                      my + figure.spriteHeight, MemberFigure(app_, u.member, 0));
        }
    }
}

// Draws one member's figure, name, level, HP and points. The content is placed from position
// alone, while the glow box uses the cell's rectangle, so changes to the grid must be made here
// and in partyThumbnail.
void SceenMainMouseTargetPartyThumbUnit::drawCell(GameApplication* app, int frame)
{
    // The id indexes the member records below, so it is checked before anything is read.
    if (shown == 0 || member <= 0 || member >= GuildMemberCount) {
        return;
    }
    DrawContext& draw = app->draw;
    int const place = std::clamp(position, 0, 5);
    int const x = place % 2 * 315, y = place / 2 * 46;
    ovkit::SetBlendModeParam(BlendAlpha, 150);
    if (glow != 0) {
        draw.setGlowBlend(true, 1.0, frame);
        ovkit::PutBox(left - 5, top - 6, right - 5, bottom + 2, ovkit::PackColorCode(255, 200, 0), 1);
    }
    ovkit::SetBlendModeParam(BlendAlpha, 255);
    CharacterRecord const& figure = Character(app, member);
    int const w = figure.spriteWidth, h = figure.spriteHeight;
    Stretched(x + 44 - w, y + 466 - 2 * h, x + 44 + w, y + 466, MemberFigure(app, member, frame / 10 % 4));
    ovkit::SetBlendModeParam(BlendNone, 100);
    GuildMember const m(app->player.members[member]);
    int const level = m.get(GuildMember::Level);
    int const maximumHp = m.stat(0);
    // Writes the label, then the value 25 pixels to its right in orange, and returns to white for
    // the next text.
    auto labelled = [&](char const* label, std::string const& value, int lx, int ly) {
        Text(draw, 19, label, lx, ly);
        ovkit::SetBrightColor(255, 200, 100);
        Text(draw, 19, value, lx + 25, ly);
        ovkit::SetBrightColor(255, 255, 255);
    };
    ovkit::SetBrightColor(200, 255, 200);
    Text(draw, 19, figure.name, x + 70, y + 427);
    ovkit::SetBrightColor(255, 255, 255);
    labelled("Lv", formatted("%d", level), x + 70, y + 447);
    // A three-digit level pushes HP and Pt 10 pixels right, and a maximum HP of 1000 or more
    // pushes Pt another 20. Level 120 with 1500 HP puts Pt at x + 265.
    int const wide = level >= 100 ? 10 : 0;
    labelled("HP", formatted("%d/%d", m.current(0), maximumHp), x + 125 + wide, y + 447);
    labelled("Pt", formatted("%d", m.get(GuildMember::PointsLeft)), x + 235 + wide + (maximumHp >= 1000 ? 20 : 0),
             y + 447);
}
