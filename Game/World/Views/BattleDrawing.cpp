// The battle view over the main screen's still: the opening blur, the entry
// slide, the member panels, the units' dot figures, the battle log, and the
// outcome's still; and the same frame without pixels (stepUndrawn).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>

#include "BattleField.h"
#include "BlendModes.h"
#include "GameApplication.h"
#include "GuildMember.h"
#include "InterfaceBasePlayer.h"
#include "InterfaceBaseUI.h"
#include "InterfaceVunBattle.h"
#include "PartsOfMouseTarget.h"
#include "WorldMath.h"

namespace {

using Unit = GadgetBattleUnitBattleObjectUnit;

constexpr int ScreenWidth = 800, ScreenHeight = 600;
// The view's pictures in the image table.
constexpr int BarBackImage = 18;
constexpr int MpFillImage = 19;
constexpr int HpFillImage = 20;
constexpr int LowHpFillImage = 21;
constexpr int FrameImage = 400;
constexpr int LowHpFrameImage = 401;
constexpr int GlowImage = 402;
constexpr int OverlayImage = 403;
constexpr int BannerImage = 404;
constexpr int LogPanelImage = 405;
constexpr int ActionIcon = 350;  // the plain and the special attack
constexpr int LevelBadgeCharacter = 292;
// Backdrops in the work pictures: the main screen as the view opened, its
// blur, and the outcome's still.
constexpr int BackdropOpened = 0, BackdropBlurred = 1, BackdropStill = 2;

constexpr std::size_t PanelFlash = 608;  // member: frames its panel flashes red
constexpr std::size_t LevelHighlight = 1112;  // player: the member shown with white level digits
constexpr int BattleInfoFlag = 112;           // player +120: the units' HP and speed shown

// Place 1 starts at x 135. A panel's second bar ends 124 pixels right of its start, so a step of
// 130 keeps neighbouring panels apart.
constexpr int PanelStep = 130;
constexpr int BarHeight = 80;
constexpr int LogLines = 6;

// Blend mode and brightness stay set between drawings, so code that changes them comes back here
// before the next picture, which would otherwise inherit the tint.
void plainBlend()
{
    ovkit::SetBlendModeParam(BlendNone, 255);
    ovkit::SetBrightColor(255, 255, 255);
}

// Text at a place of the screen in one colour, with a black outline.
void placeText(DrawContext& draw, int x, int y, std::uint32_t color)
{
    draw.left = x;
    draw.top = y;
    // The context is shared, so a slide left by an earlier drawing must not shift this text.
    std::fill(std::begin(draw.slide), std::end(draw.slide), 0);
    draw.textColor = color;
    draw.edgeColor = ovkit::PackColorCode(0, 0, 0);
}

// x, moved left as far as a text needs to end on the screen: the labels of
// the party's back row would run past its right edge. A byte of the text
// is taken as three quarters of the font's size wide (the log's 10.5 for
// its 14-pixel font), its outline 2 pixels.
int onScreenX(DrawContext const& draw, int x, int font, char const* text)
{
    // "HP12345" is 7 bytes; at a font size of 14 that makes 7 * 14 * 3 / 4 + 2 = 75 pixels, so its
    // x is held to 725 at most.
    int const width = static_cast<int>(std::strlen(text)) * draw.fonts.entries[font].size * 3 / 4 + 2;
    return std::min(x, ScreenWidth - width);
}

// The picture over the screen, then 16 copies shifted by -10 .. 5 each way
// at `alpha`: the blur of the opening and the closing.
void drawBlurred(ovkit::RESOURCE_HANDLE under, ovkit::RESOURCE_HANDLE over, int alpha)
{
    // The lower picture must go down opaque. At alpha 30 the 17 layers above it (one unshifted, 16
    // in the grid) leave roughly 12 percent of it showing in the middle of the screen.
    plainBlend();
    ovkit::PutGraph(0, 0, under, 0);
    ovkit::SetBlendModeParam(BlendAlpha, alpha);
    ovkit::PutGraphStretched(0, 0, ScreenWidth, ScreenHeight, over, 0);
    for (int h = -10; h <= 5; h += 5) {
        for (int v = -10; v <= 5; v += 5) {
            ovkit::PutGraphStretched(h, v, ScreenWidth + h, ScreenHeight + v, over, 0);
        }
    }
    plainBlend();
}

// The lower `filled` of a bar's 80 rows from image n, whatever its size.
void drawBarFill(DrawContext const& draw, int n, int x, int y, int filled)
{
    ovkit::RESOURCE_HANDLE const graph = draw.imageGraph(n);
    int const w = draw.imageWidth(n), h = draw.imageHeight(n);
    if (graph <= 0 || filled <= 0 || h <= 0) {
        return;
    }
    // Screen rows are scaled to the image's own height and taken from its bottom. With a 40-row
    // image and filled 40, source is 20: image rows 20 to 39 cover the lower 40 rows of the bar.
    int const source = h * filled / BarHeight;
    ovkit::PutGraphPartStretchedF(static_cast<float>(x), static_cast<float>(y + BarHeight - filled),
                                  static_cast<float>(x + 20), static_cast<float>(y + BarHeight), 0, h - source, w,
                                  source, graph, 1);
}

// A bar's filled rows: value of maximum over 80, none below a maximum of 1.
int barFill(double value, int maximum)
{
    // A maximum of 0 would divide by zero below.
    if (maximum < 1) {
        return 0;
    }
    // 50 of 200 fills 50 * 80 / 200 = 20 rows. A value above its maximum counts as full, and a
    // negative one as empty.
    return std::clamp(cutToInt(std::min(value, static_cast<double>(maximum)) * BarHeight / maximum), 0, BarHeight);
}

}  // namespace

// Drawn and undrawn frames share viewFrame, so the opening, the slide, the start of the round and
// the flashes count down alike whether or not pixels are made.
void InterfaceVunBattle::draw() { viewFrame(true); }

void InterfaceVunBattle::stepUndrawn() { viewFrame(false); }

// Runs one frame in a fixed order: hold for messages, background, counters, places of buttons and
// cards, then the layers from back to front, and last the outcome's still or the closing. Steps
// that change the battle's state stand outside the pictures branches or have an undrawn
// counterpart, and a new step has to keep to that.
void InterfaceVunBattle::viewFrame(bool pictures)
{
    if (shown == 0) {
        return;
    }
    DrawContext& draw = app_->draw;
    // Popups and particles add these offsets to their places, so they are cleared before anything
    // is drawn.
    draw.screenOffsetX = 0;
    draw.screenOffsetY = 0;
    // A waiting message holds the opening: the return comes before the countdown, and the screen
    // shows the sharp picture until the messages are gone.
    if (openingCounter > 0 && !app_->events.messages.empty()) {
        if (pictures) {
            plainBlend();
            ovkit::PutGraph(0, 0, draw.workPictures[BackdropOpened], 0);
        }
        return;
    }
    // Once the still is taken the live frame stops for good: no counter below moves and no figure
    // is drawn again while the flag stays set.
    if (stillCaptured == 0) {
        if (pictures) {
            drawBackground();
        }
        // Counted down after drawBackground, which has to see the value 1 to keep the finished
        // blur. The next frame then finds 0 and uses that picture.
        if (openingCounter > 0) {
            --openingCounter;
        }
        // In the frame where the opening reaches 0 the slide already takes its first step. The
        // places below are computed from the new counter.
        stepEntrySlide();
        placeMemberButtons(draw.easedOffset(entrySlideLength - entrySlideCounter, -300, false));
        placeCards();
        if (pictures) {
            drawEntryOverlay();
            // With a member's detail open the panels come last, because the selected panel also
            // draws the skill description box, which reaches over the field and would be covered
            // by the figures.
            if (memberDetail == 0) {
                drawMemberPanels();
                drawUnitFigures();
                drawReplyMember();
            } else {
                drawUnitFigures();
                drawReplyMember();
                drawMemberPanels();
            }
            popups.draw();
            particles.draw();
            drawBattleLog();
            app_->infoBar.draw();
            plainBlend();
        } else {
            countDownPortraits();
        }
        // Runs after the panels, so a flash with one frame left is still drawn before it drops to
        // 0.
        countDownPanelFlashes();
    }
    if (phase == PhaseOutcomeWait) {
        // The live frame goes on during the wait. When the counter is at 0, the screen as just
        // drawn above is captured.
        if (outcomeWaitCounter > 0) {
            return;
        }
        // The flag is set in undrawn frames too, so that they stop the live part at the same
        // moment. The capture happens once and the still is redrawn in later frames of this phase.
        if (stillCaptured == 0) {
            stillCaptured = 1;
            if (pictures) {
                ovkit::CaptureScreenToGraph(0, 0, ScreenWidth, ScreenHeight, draw.workPictures[BackdropStill]);
            }
        }
        if (pictures) {
            drawStill();
        }
    }
    if (phase == PhaseClosing && pictures) {
        drawClosing();
    }
}

// Takes one step of the slide per frame once the opening is over. The round begins on the step
// that brings the counter to one below its length: with a length of 30, that is the step from 30
// to 29. Later steps miss the comparison, so a slide does not begin the round twice.
void InterfaceVunBattle::stepEntrySlide()
{
    if (openingCounter > 0 || entrySlideCounter <= 0) {
        return;
    }
    --entrySlideCounter;
    if (entrySlideCounter == entrySlideLength - 1) {
        beginRound();
    }
}

// During the opening the blur is rebuilt from the sharp picture in each frame, so it does not pile
// up from frame to frame. Its alpha climbs towards 30 as the counter falls: with a length of 20
// and a counter of 10, share is 0.5 and alpha 15.
void InterfaceVunBattle::drawBackground()
{
    DrawContext& draw = app_->draw;
    if (openingCounter <= 0) {
        plainBlend();
        ovkit::PutGraph(0, 0, draw.workPictures[BackdropBlurred], 0);
        return;
    }
    double const share = openingLength > 0 ? 1.0 - static_cast<double>(openingCounter) / openingLength : 1.0;
    ovkit::RESOURCE_HANDLE const opened = draw.workPictures[BackdropOpened];
    drawBlurred(opened, opened, cutToInt(share * 30));
    // The last opening frame is captured here, before panels, figures or log are drawn, so the
    // kept backdrop holds the blur alone.
    if (openingCounter == 1) {
        ovkit::CaptureScreenToGraph(0, 0, ScreenWidth, ScreenHeight, draw.workPictures[BackdropBlurred]);
    }
}

void InterfaceVunBattle::drawEntryOverlay()
{
    DrawContext& draw = app_->draw;
    double const share =
        entrySlideLength > 0 ? static_cast<double>(entrySlideLength - entrySlideCounter) / entrySlideLength : 1.0;
    ovkit::SetBrightColor(255, 255, 255);
    // The darkening follows the slide: nothing at its start, 75 at its end. An entry without
    // length gets the full 75 at once.
    ovkit::SetBlendModeParam(BlendSubtract, cutToInt(share * 75));
    ovkit::PutGraphStretched(-160, 0, ScreenWidth, ScreenHeight, draw.imageGraph(OverlayImage), 1);
    plainBlend();
    // The corners run from bottom right to top left of the top 80 rows, so their order is part of
    // how the banner is turned.
    ovkit::PutGraphStretched(ScreenWidth, 80, 0, 0, draw.imageGraph(BannerImage), 1);
}

void InterfaceVunBattle::drawStill()
{
    plainBlend();
    ovkit::PutGraph(0, 0, app_->draw.workPictures[BackdropStill], 0);
}

// The opening in reverse: the outcome's still is blurred over the main screen's picture, and its
// alpha follows closingCounter. At half the length alpha is 15; at 0 the main screen's picture is
// left by itself.
void InterfaceVunBattle::drawClosing()
{
    // A closing of no length shows no still at all, and divides by nothing.
    int const alpha = closingLength > 0 ? cutToInt(30.0 * closingCounter / closingLength) : 0;
    DrawContext& draw = app_->draw;
    drawBlurred(draw.workPictures[BackdropOpened], draw.workPictures[BackdropStill], alpha);
}

// The sides mirror each other, with row 0 nearest the middle. Without a slide, row 1 and column 2
// give 560 + 90 + 24 = 674 for the party and 300 - 24 - 90 = 186 for the enemies. The entry offset
// is added on one side and taken off on the other, so the sides move in opposite directions.
int InterfaceVunBattle::cardX(int side, int row, int column) const
{
    int const slide = app_->draw.easedOffset(entrySlideLength - entrySlideCounter, 200, true);
    if (side == PartySide) {
        return 560 + row * 90 + column * 12 + slide;
    }
    return 300 - column * 12 - row * 90 - slide;
}

// Both sides share these heights, so the side goes unused. Row 1 stands 24 pixels lower than its
// neighbours: with column 2 it comes to 240 + 128 + 24 = 392, before the wave of the entry slide
// is taken off.
int InterfaceVunBattle::cardY(int, int row, int column) const
{
    int const stagger = row % 2 == 1 ? 24 : 0;
    return 240 + column * 64 + stagger - cutToInt(triangleWave(entrySlideCounter, entrySlideLength) * 20);
}

// Gives the units in painting order: the party before the enemies, row 2 before row 0, and upper
// columns before lower ones, so nearer figures cover those behind. Placing and drawing both use
// this list and so agree on who stands. Empty places, units off the field and fallen ones are left
// out.
std::vector<GadgetBattleUnitBattleObjectUnit*> InterfaceVunBattle::standingFigures() const
{
    std::vector<Unit*> figures;
    for (int side : {PartySide, EnemySide}) {
        for (int row = 2; row >= 0; --row) {
            for (int column = 0; column < 3; ++column) {
                Unit* u = unit(sides[side].formation[formationIndex(row * 3 + column)]);
                if (u != nullptr && u->onField != 0 && u->down == 0) {
                    figures.push_back(u);
                }
            }
        }
    }
    return figures;
}

void InterfaceVunBattle::placeCard(GadgetBattleUnitBattleObjectUnit& u)
{
    int const side = u.isParty() ? PartySide : EnemySide;
    u.cardX = cardX(side, u.row, u.column);
    u.cardY = cardY(side, u.row, u.column);
}

void InterfaceVunBattle::placeCards()
{
    for (Unit* u : standingFigures()) {
        if (u->character != -1) {
            placeCard(*u);
        }
    }
}

void InterfaceVunBattle::drawUnitSprite(GadgetBattleUnitBattleObjectUnit& u, int character)
{
    if (character == -1) {
        return;
    }
    placeCard(u);
    // The party uses direction 3 and the enemies 1, so the sides look at each other across the
    // middle.
    int const picture =
        app_->characters.dotGraph(character, u.isParty() ? 3 : 1, tenthModFour(app_->timers.battle.animation));
    // The character must be within the table before its record is read, as it is used directly as
    // the index.
    if (picture <= 0 || character < 0 || character >= CharacterTable::Count) {
        return;
    }
    CharacterRecord const& record = app_->characters.records[character];
    int const w = record.spriteWidth, h = record.spriteHeight;
    // Sprites are drawn at three times their size, centred on cardX - 36 with their bottom on
    // cardY. A 24 by 32 sprite starts at cardX - 72 and cardY - 96, while a 48 by 64 one starts 36
    // pixels further left and 96 higher, keeping the same centre and foot line.
    int x = u.cardX - 72 + (24 - w) * 3 / 2;
    int y = u.cardY - 96 + (32 - h) * 3;
    // These characters are shifted after the size rule, so their bottom edge lies below cardY, by
    // 38 or by 78 pixels.
    if (character == 323) {
        x += 218;
        y += 38;
    } else if (character >= 325 && character <= 331) {
        y += 78;
    }
    ovkit::PutGraphStretched(x, y, x + w * 3, y + h * 3, picture, 1);
}

void InterfaceVunBattle::drawUnitFigures()
{
    DrawContext& draw = app_->draw;
    bool const info = phase == PhaseTurnBegun && app_->player.gameFlags[BattleInfoFlag] != 0;
    // Switches between 5 and 7 with the animation, and lifts both labels of a unit together.
    int const bob = 2 * (tenthModFour(app_->timers.battle.animation) % 2) + 5;
    for (Unit* u : standingFigures()) {
        plainBlend();
        drawUnitSprite(*u, u->character);
        if (!info) {
            continue;
        }
        char text[32];
        // HP above the limit is masked: at the common limit 99999 is written out and 100000
        // becomes question marks. Unit 325 is shown up to 999999.
        int const hpLimit = u->unitId == 325 ? 999999 : 99999;
        if (u->hp > hpLimit) {
            std::snprintf(text, sizeof text, "HP??????");
        } else {
            std::snprintf(text, sizeof text, "HP%d", cutToInt(u->hp));
        }
        // The party's card in row 2, column 2 rests at x 764, so its label would begin at 776 with
        // 24 pixels left. onScreenX pulls it back.
        placeText(draw, onScreenX(draw, u->cardX + 12, 9, text), u->cardY - bob, ovkit::PackColorCode(255, 255, 255));
        draw.drawString(9, text, false, 1.0);
        std::snprintf(text, sizeof text, "速度%d", cutToInt(unitSpeed(*u)));
        placeText(draw, onScreenX(draw, u->cardX + 17, 17, text), u->cardY - bob + 25,
                  ovkit::PackColorCode(255, 255, 255));
        draw.drawString(17, text, false, 1.0);
    }
    plainBlend();
}

void InterfaceVunBattle::drawReplyMember()
{
    if (memberDetail == 0) {
        return;
    }
    InterfaceBaseUI ui;
    ui.bind(app_);
    ui.drawPartyPortraits(party, selectedSlot);
}

// Takes the place of drawReplyMember in an undrawn frame, under the same memberDetail condition.
void InterfaceVunBattle::countDownPortraits()
{
    if (memberDetail != 0) {
        InterfaceBaseUI::partyPortraits(app_->player, party, selectedSlot);
    }
}

// slideY is the same eased offset that drawMemberPanels uses as its top, so the buttons travel
// with their panels. They are placed before the panels, which draw them. Place 2 spans x 267 to
// 387.
void InterfaceVunBattle::placeMemberButtons(int slideY)
{
    // The buttons belong to BattleView, which sets this pointer in attach.
    if (memberButtons == nullptr) {
        return;
    }
    for (int place = 0; place < PartyPlaces; ++place) {
        // An empty place keeps its button as it was, which is hidden after resetButtons.
        if (memberOfPlace(place) == 0) {
            continue;
        }
        PartsOfMouseTarget& button = memberButtons[place];
        int const left = 7 + PanelStep * place, top = slideY + 93;
        button.setRect(left, top, left + 120, top + 24);
        button.shown = button.enabled = button.slideIn = 1;
    }
}

void InterfaceVunBattle::countDownPanelFlashes()
{
    for (int place = 0; place < PartyPlaces; ++place) {
        int const m = memberOfPlace(place);
        if (m == 0) {
            continue;
        }
        GuildMember member(app_->player.members[m]);
        if (member.get(PanelFlash) > 0) {
            member.set(PanelFlash, member.get(PanelFlash) - 1);
        }
    }
}

// Builds each panel from back to front: button, selection, red flash, frame, turning glow,
// portrait, bars, level, action. The frame and level come from the member's record, while the bars
// and the hurt portrait need the unit and are left out or plain when there is none.
void InterfaceVunBattle::drawMemberPanels()
{
    DrawContext& draw = app_->draw;
    int const counter = app_->timers.battle.animation;
    int const top = draw.easedOffset(entrySlideLength - entrySlideCounter, -300, false);
    int const highlighted = static_cast<int>(playerfields::getInt(app_->player, LevelHighlight));
    for (int place = 0; place < PartyPlaces; ++place) {
        int const m = memberOfPlace(place);
        if (m == 0) {
            continue;
        }
        GuildMember member(app_->player.members[m]);
        Unit const* u = unit(member.get(GuildMember::BattleSlot));
        int const x0 = 5 + PanelStep * place;
        bool const selected = memberDetail != 0 && place == selectedSlot;
        if (memberButtons != nullptr && memberButtons[place].shown != 0) {
            memberButtons[place].drawHighlighted(app_, counter, selected);
            plainBlend();
        }
        int const maximumHp = member.stat(0);
        // The low frame starts at 30 percent: with a maximum of 200, 61 HP keeps the plain one and
        // 60 does not.
        ovkit::RESOURCE_HANDLE const frame =
            draw.imageGraph(member.current(0) > 0.3 * maximumHp ? FrameImage : LowHpFrameImage);
        if (selected) {
            // The selected frame swells by g pixels on each side and weakens as it grows: at g 4
            // its strength is 0.8 * 100 + 155 = 235. The cycle takes 30 counts.
            int const g = cutToInt((1 - triangleWave(30 - counter % 30, 30)) * 8);
            ovkit::SetBrightColor(255, 100, 100);
            ovkit::SetBlendModeParam(BlendAdd, cutToInt((1 - g / 20.0) * 100 + 155));
            ovkit::PutGraphStretched(x0 - g, top - g + 8, x0 + g + 79, top + g + 87, frame, 1);
            plainBlend();
        }
        if (member.get(PanelFlash) > 0) {
            ovkit::SetBrightColor(255, 0, 0);
            ovkit::SetBlendModeParam(BlendAdd, 255);
            // Two red copies, 5 and 10 pixels larger on each side, go beneath the normal frame and
            // show around it as a border.
            for (int copy = 1; copy <= 2; ++copy) {
                int const grow = 5 * copy;
                ovkit::PutGraphStretched(x0 - 1 - grow, top + 7 - grow, x0 + 88 + grow, top + 96 + grow, frame, 1);
            }
            plainBlend();
        }
        ovkit::PutGraphStretched(x0 - 1, top + 7, x0 + 88, top + 96, frame, 1);
        ovkit::SetBlendModeParam(BlendAdd, cutToInt(triangleWave(counter % 60, 60) * 200));
        // One full turn takes 120 counts, so a count of 30 is a quarter turn. The brightness
        // pulses twice in that time.
        ovkit::PutGraphRotated(x0 + 43, top + 51, 1.0, 2 * std::numbers::pi * (counter % 120) / 120,
                               draw.imageGraph(GlowImage), 1, 0);
        plainBlend();
        int const id = member.get(GuildMember::UnitId);
        bool const hurt = u != nullptr && u->hp < u->maximumHp * 0.5;
        int const portrait = app_->characters.subPicture(id, hurt ? 4 : 1);
        if (portrait > 0) {
            ovkit::PutGraphStretched(x0, top + 8, x0 + 85, top + 93, portrait, 1);
        }
        if (u != nullptr) {
            double const values[2] = {u->hp, u->mp};
            int const maxima[2] = {u->maximumHp, u->maximumMp};
            int const pulse = cutToInt(triangleWave(counter % 60, 60) * 90);
            for (int k = 0; k < 2; ++k) {
                int const x = x0 + 82 + 22 * k, y = top + 9;
                int const filled = barFill(values[k], maxima[k]);
                // The bar has its own limit, apart from the frame's: 70 of 200 HP fills 28 rows
                // and takes the low picture, though the frame is still plain at 35 percent.
                int const fill = k == 1 ? MpFillImage : filled < 31 ? LowHpFillImage : HpFillImage;
                ovkit::PutGraphStretched(x, y, x + 20, y + BarHeight, draw.imageGraph(BarBackImage), 1);
                drawBarFill(draw, fill, x, y, filled);
                // The same rows are drawn again additively, so the filled part pulses and the
                // empty part stays dark.
                ovkit::SetBlendModeParam(BlendAdd, pulse);
                drawBarFill(draw, fill, x, y, filled);
                plainBlend();
            }
        }
        // The level: three digits (four above 999) ending at the portrait's
        // right, their baseline on the portrait's lower part.
        int const level = std::max(0, member.get(GuildMember::Level));
        int const digits = level > 999 ? 4 : 3;
        int const digitsLeft = x0 + 80 - 13 * digits;
        if (m == highlighted) {
            ovkit::SetBrightColor(255, 255, 255);
        } else {
            ovkit::SetBrightColor(255, 188, 144);
        }
        // Digits are taken from the lowest up and placed from right to left, with leading zeros
        // kept: level 42 yields 2, 4, 0 and reads 042. The level was held at 0 or above because a
        // negative remainder would index before the digit pictures.
        for (int k = 0, rest = level; k < digits; ++k, rest /= 10) {
            ovkit::PutGraph(digitsLeft + 13 * (digits - 1 - k), top + 55, draw.sheets.rpDigits[rest % 10], 1);
        }
        plainBlend();
        int const badge = app_->characters.dotGraph(LevelBadgeCharacter, 0, 2);
        if (badge > 0) {
            ovkit::PutGraphStretched(digitsLeft - 32, top + 57, digitsLeft, top + 89, badge, 1);
        }
        if (phase == PhaseTurnBegun) {
            drawActionOfMember(member, x0, top, selected);
        }
    }
    plainBlend();
}

// Actions 0 and 1 are the two basic attacks, and 2 to 5 stand for skill slots 0 to 3. An empty
// slot, an undefined skill or another action leaves the text empty, so the icon is drawn with
// index 0 and the method ends there.
void InterfaceVunBattle::drawActionOfMember(GuildMember const& member, int x0, int top, bool selected)
{
    DrawContext& draw = app_->draw;
    int const action = member.get(GuildMember::ChosenAction);
    int icon = 0;
    std::string text;
    UnitSkillRecord const* skill = nullptr;
    int skillLevel = 0;
    if (action == 0 || action == 1) {
        icon = ActionIcon;
        text = action == 0 ? "通常攻撃" : "必殺攻撃";
    } else if (action >= 2 && action <= 5) {
        int const id = member.skill(action - 2);
        skillLevel = member.skillLevel(action - 2);
        skill = id != -1 ? app_->skills.definedSkill(id) : nullptr;
        if (skill != nullptr) {
            icon = skill->icon;
            // From skill level 5 the upgraded name is used, if the skill has one.
            text = skillLevel >= 5 && !skill->upgradedName.empty() ? skill->upgradedName : skill->name;
        }
    }
    ovkit::PutGraphStretched(x0 + 2, top + 89, x0 + 34, top + 121, draw.iconGraph(icon), 1);
    if (text.empty()) {
        return;
    }
    placeText(draw, x0 + 35, top + 94, ovkit::PackColorCode(255, 255, 255));
    draw.drawString(17, text.c_str(), false, 1.0);
    if (!selected) {
        return;
    }
    // The selected member's text is drawn a second time in orange, added over the white.
    placeText(draw, x0 + 35, top + 94, ovkit::PackColorCode(255, 200, 0));
    ovkit::SetBlendModeParam(BlendAdd, 200);
    draw.drawStringAt(17, text.c_str(), 0, 0);
    plainBlend();
    if (skill != nullptr) {
        ovkit::SetBlendModeParam(BlendAlpha, 150);
        // With top at 0 the panels end at y 121, above this box, so the panels of later places do
        // not paint over it.
        ovkit::PutBox(50, 140, 400, 400, ovkit::PackColorCode(0, 20, 40), 1);
        plainBlend();
        InterfaceBaseUI ui;
        ui.bind(app_);
        ui.drawSkillDescription(member, skill->id, skillLevel, 1, -130, -150);
        plainBlend();
    }
}

void InterfaceVunBattle::drawBattleLog()
{
    DrawContext& draw = app_->draw;
    int const slide = draw.easedOffset(entrySlideLength - entrySlideCounter, 200, true);
    plainBlend();
    draw.setRect(2, 420, 635, 570);
    std::fill(std::begin(draw.slide), std::end(draw.slide), 0);
    draw.picture = draw.imageGraph(LogPanelImage);
    draw.transparent = 1;
    if (draw.picture > 0) {
        draw.drawPictureGlow();
    }
    plainBlend();
    MessageLog const& log = app_->logs.logs[MessageLogSet::BattleLog];
    int y = 428 + slide;
    for (int line = LogLines - 1; line >= 0; --line) {
        MessageLogLine const& l = log.lines[line];
        if (l.head.empty()) {
            continue;
        }
        placeText(draw, 10, y, l.firstColor);
        draw.drawString(19, l.head.c_str(), false, 1.0);
        if (!l.tail.empty()) {
            // The tail starts where the head is reckoned to end: a head of 20 bytes puts it at 10
            // + 210 = 220.
            placeText(draw, 10 + cutToInt(static_cast<double>(l.head.size()) * 10.5), y, l.secondColor);
            draw.drawString(19, l.tail.c_str(), false, 1.0);
        }
        plainBlend();
        y += 23;
    }
}
