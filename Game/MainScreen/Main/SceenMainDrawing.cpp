// The main screen's frame: the views' panels in order, the menu bar, the view
// change's fade, the captures and the opening's title card. Each part leaves
// its blend, bright and colours for the next: the order is part of the picture.
#include "SceenMain.h"

#include <algorithm>
#include <cmath>

#include "BlendModes.h"
#include "GameApplication.h"
#include "GuildMember.h"
#include "WorldMath.h"

namespace {

// Composes one frame of the main screen, or advances that frame without drawing it. draw and
// stepUndrawn branch alike: a black screen, a battle whose backdrop is captured, or the base views
// with bars and title card. Functions ending in Frame take a pictures switch, so layout and
// countdowns run in both modes while drawing happens in one. The parts share the library's blend
// and brightness, the DrawContext's rectangle and picture, and the captured backdrops. A state
// change added to one path belongs in the other too, or the screen would depend on how many frames
// were drawn.
constexpr int BlackScreenFlag = 161;
constexpr int DungeonViewFlag = 122;
constexpr int MizuhaFlag = 129;
constexpr int RecruitFlag = 198;
constexpr int NamingFlag = 124;
constexpr int LabelsFromStep = 5;
constexpr int RoomImage = 321;
constexpr int MenuBarImage = 72;
constexpr int MenuButtonImage = 70;
constexpr int EmptyMenuButtonImage = 71;
constexpr int CardImage = 131;
constexpr int LeftBackdropImage = 107;
constexpr int RightBackdropImage = 108;
constexpr int PlacedBarFrame = 30;  // the base views' bar stands in place
constexpr int TransitionFrames = 30;
// Length of the title card's fade at each end, so a card needs a wait longer than 120 frames to
// stand at full opacity in between.
constexpr int CardFadeFrames = 60;

void noBlend(int parameter = 255) { ovkit::SetBlendModeParam(BlendNone, parameter); }

}  // namespace

// Takes one of three exclusive paths. While the black flag or a captured battle holds, the later
// steps do not run at all, so the view change, the help line and the title card keep their state
// until the base path returns.
void SceenMain::draw()
{
    if (storyFlag(BlackScreenFlag)) {
        noBlend();
        ovkit::SetBrightColor(255, 255, 255);
        ovkit::PutBox(0, 0, 800, 600, ovkit::PackColorCode(0, 0, 0), 1);
        return;
    }
    // Both conditions are needed: a battle that is shown but not yet captured still takes the base
    // path for one frame, because that frame supplies the picture it opens over.
    if (battle_.shown != 0 && battle_.backdropCaptured != 0) {
        battle_.draw();
        drawMenuBar(battleMenuBarFrame());
        drawMenuBarButtons();
        app_->infoBar.draw();
        return;
    }
    drawBaseMode();
    drawMenuBar(PlacedBarFrame);
    drawMenuBarButtons();
    app_->helpLine.draw();
    app_->infoBar.draw();
    // The first frame of a shown battle is the picture its view opens over.
    if (battle_.shown != 0 && battle_.backdropCaptured == 0) {
        battle_.backdropCaptured = 1;
        // Taken after the bars and the help line but before the title card, so the picture holds
        // the former and not the latter. Setting the flag makes the next frame take the battle
        // path.
        ovkit::CaptureScreenToGraph(0, 0, 800, 600, app_->draw.workPictures[0]);
    }
    if (app_->helpLine.shown != 0) {
        app_->helpLine.tick();
    }
    drawOpeningCard();
}

// Repeats draw's branches in the same order and applies their state changes alone. The capture
// flag is set here too, so a battle leaves the base path after one frame whether or not that frame
// was drawn.
void SceenMain::stepUndrawn()
{
    if (storyFlag(BlackScreenFlag)) {
        return;
    }
    if (battle_.shown != 0 && battle_.backdropCaptured != 0) {
        battle_.stepUndrawn();
        menuBarFrame(battleMenuBarFrame(), false);
        return;
    }
    baseModeFrame(false);
    menuBarFrame(PlacedBarFrame, false);
    if (battle_.shown != 0 && battle_.backdropCaptured == 0) {
        battle_.backdropCaptured = 1;
    }
    if (app_->helpLine.shown != 0) {
        app_->helpLine.tick();
    }
    openingCardFrame(false);
}

void SceenMain::drawBaseMode() { baseModeFrame(true); }

// Runs the panels of the current view, then the view change, then the backdrop capture. The
// drawing order is the stacking order: later panels cover earlier ones. The undrawn branches call
// the Frame or Undrawn counterpart of panels that have one, and pass over the box and the log.
void SceenMain::baseModeFrame(bool pictures)
{
    int const view = mode();
    if (view == ViewBase || view == ViewDungeon) {
        if (pictures) {
            noBlend();
            drawFixedPicture(RoomImage, 0, 0, 800, 600);
        }
    }
    if (view == ViewBase) {
        // Each list lays out its own rows; none is left from a list no longer shown.
        hideListEntries();
        if (pictures) {
            drawPartyList1();
            drawCommonBox();
            drawCommonParty();
            drawPartyList2();
            drawCommonLog();
            drawSweets();
            drawPartyThumbnail();
            drawUnit();
            drawQuestList();
            drawWeaponSelectList();
            drawMaterialList();
        } else {
            stepPartyListUndrawn();
            commonPartyFrame(false);
            sweetsFrame(false);
            unitFrame(false);
            questListFrame(false);
            weaponSelectListFrame(false);
            materialListFrame(false);
        }
    } else if (view == ViewDungeon) {
        if (pictures) {
            world_->dungeon.drawDungeonMap(state().frameCounter);
            drawCommonParty();
            drawCommonBox();
            drawOrderList();
            drawCommonLog();
        } else {
            world_->dungeon.stepMapUndrawn();
            commonPartyFrame(false);
            orderListFrame(false);
        }
    }
    if (pictures) {
        // drawViewTransition lowers the counter itself, so the undrawn branch lowers it here;
        // either way it falls by one per frame and stops at zero.
        drawViewTransition();
    } else if (viewTransition > 0) {
        viewTransition -= 1;
    }
    SceenState& s = state();
    // Captures once each time the flag is cleared. It comes after the panels and the fade but
    // before draw adds the menu bar, so the stored picture has no bar in it.
    if (s.backdropCaptured == 0) {
        s.backdropCaptured = 1;
        if (pictures) {
            // Made at the first capture, as every screen's backdrop is.
            if (s.backdrop <= 0) {
                s.backdrop = ovkit::CreateScreenGraph(800, 600, 0);
            }
            if (s.backdrop > 0) {
                ovkit::CaptureScreenToGraph(0, 0, 800, 600, s.backdrop);
            }
        }
    }
}

// Prepares the context without drawing. The slides are zeroed because offsets left by an earlier
// picture would otherwise shift this one.
void SceenMain::placeFixedPicture(int image, int left, int top, int right, int bottom)
{
    DrawContext& context = app_->draw;
    std::fill(std::begin(context.slide), std::end(context.slide), 0);
    context.setRect(left, top, right, bottom);
    context.picture = context.imageGraph(image);
    context.transparent = 1;
}

// Uses whatever blend and brightness are current, so callers set those first. The rectangle and
// picture stay in the context afterwards, which lets a caller call drawPicture again to lay the
// same image over itself.
void SceenMain::drawFixedPicture(int image, int left, int top, int right, int bottom)
{
    placeFixedPicture(image, left, top, right, bottom);
    app_->draw.drawPicture();
}

// Gives the vertical offset of the bar for a slide frame. The clamp admits values outside the
// easing's range, such as the zero or negative frame that a battle yields while its counter is
// still at or above the slide length.
int SceenMain::menuBarSlide(int slideFrame) const
{
    return app_->draw.easedOffset(std::clamp(slideFrame, 1, 100), 200, true);
}

// The entry slide counts down from its length once the battle's opening is
// over: the frames since, so the bar rises into place as the view comes in.
int SceenMain::battleMenuBarFrame() const { return battle_.entrySlideLength - battle_.entrySlideCounter; }

// Centres a caption by its length in bytes, not characters, moving it 8 pixels for every two bytes
// away from four. Length 4 gives 4, length 2 gives 12 and length 6 gives -4; odd lengths are cut
// toward zero, so 3 and 5 also give 4.
int SceenMain::captionOffset(std::string const& label)
{
    int const length = static_cast<int>(label.size());
    return (4 - length) / 2 * 8 + 4;
}

void SceenMain::drawMenuBar(int slideFrame) { menuBarFrame(slideFrame, true); }

// Gathers the labels first, because whether there are any decides if the bar appears, and a
// non-empty label is what enables a button. Rectangles and pictures are refreshed on undrawn
// frames as well, so the buttons stay usable there.
void SceenMain::menuBarFrame(int slideFrame, bool pictures)
{
    int const s = menuBarSlide(slideFrame);
    std::string labels[MenuBarButtons];
    bool labelled = false;
    for (int k = 0; k < MenuBarButtons; ++k) {
        labels[k] = menuBarLabel(k);
        labelled = labelled || !labels[k].empty();
    }
    int const view = mode();
    int const menu = state().menu;
    if (!labelled) {
        // Hidden where they last stood: the thumbnail's command box shows in their place.
        for (auto& r : menuBar) {
            r.shown = 0;
            r.enabled = 0;
        }
        // These menus keep an empty bar on screen even when no button has a label. With nothing
        // opened, item is 0 and the bar stays as well.
        bool const barKept = menu == MenuOrders || menu == MenuQuest || menu == MenuSweets || menu == MenuDevelop;
        if (!barKept && state().item > 0 && (view == ViewBase || view == ViewBattle)) {
            return;
        }
    }
    if (pictures) {
        noBlend();
        ovkit::SetBrightColor(255, 255, 255);
    }
    if (view != ViewBase && view != ViewDungeon && view != ViewBattle) {
        return;
    }
    if (pictures) {
        drawFixedPicture(MenuBarImage, 632, 402 + s, 802, 572 + s);
        if (labelled) {
            // Lays the bar picture a second time as a glow, reusing the rectangle and image that
            // drawFixedPicture just left in the context.
            app_->draw.setGlowBlend(true, 2.0, state().frameCounter);
            app_->draw.drawPicture();
        }
    }
    DrawContext const& context = app_->draw;
    for (int k = 0; k < MenuBarButtons; ++k) {
        PartsOfMouseTarget& r = menuBar[static_cast<std::size_t>(k)];
        // Buttons fill three columns, 50 pixels apart. Button 5 is column 2 of row 1, so it stands
        // at x 741 and y 462 plus the slide.
        int const x = 641 + 50 * (k % 3);
        int const y = 412 + s + 50 * (k / 3);
        r.setRect(x, y, x + 50, y + 50);
        r.shown = 1;
        r.slideIn = 1;
        r.caption = labels[k];
        if (!labels[k].empty()) {
            r.enabled = 1;
            r.picture = context.imageGraph(MenuButtonImage);
            r.captionX = captionOffset(labels[k]);
            r.captionY = 15;
        } else {
            // A button without a label is still shown with the empty picture, but disabled. This
            // also undoes the hiding above when the bar is kept.
            r.enabled = 0;
            r.picture = context.imageGraph(EmptyMenuButtonImage);
        }
    }
}

// Works from the regions menuBarFrame set in the same frame, so it must follow it. Hovered buttons
// are drawn again in a second pass, which puts their ripples and glow over neighbouring buttons.
void SceenMain::drawMenuBarButtons()
{
    for (auto& r : menuBar) {
        noBlend();
        r.draw(app_);
    }
    for (auto& r : menuBar) {
        if (r.hovered != 0) {
            r.drawRipples(app_);
            app_->draw.setGlowBlend(true, 2.0, state().frameCounter);
            r.draw(app_);
        }
    }
    // While a party is chosen for sweets, button k is lit for sweets slot k
    // with a blank caption: it shows the slot's sweets, the chosen one glowing.
    if (state().menu == MenuSweets && state().item > 0 && mode() == ViewBase) {
        int const chosen = valueAt(MenuSweets, 0);
        for (int k = 0; k < MenuBarButtons; ++k) {
            PartsOfMouseTarget const& r = menuBar[static_cast<std::size_t>(k)];
            if (r.shown != 0 && r.enabled != 0) {
                drawSweetsIcon(getSweetsSlot(k), r.left, r.top, k == chosen);
            }
        }
    }
    // With a menu open the last blend is left as it stands for whatever is drawn next.
    if (state().item == 0) {
        noBlend();
    }
}

// Chooses a label from the view, the open menu and its depth. An empty result means the button
// does nothing in the current state, since menuBarFrame disables it on that basis.
std::string SceenMain::menuBarLabel(int button) const
{
    if (button < 0 || button >= MenuBarButtons) {
        return {};
    }
    SceenState const& s = *state_;
    int const view = mode();
    // Looks the button up in a small table. A null label counts as absent, so a condition can
    // switch off one entry without a separate table.
    auto at = [button](std::initializer_list<std::pair<int, char const*>> table) -> std::string {
        for (auto const& [k, label] : table) {
            if (k == button && label != nullptr) {
                return label;
            }
        }
        return {};
    };
    if (s.item <= 0) {
        if (view == ViewBattle) {
            return at({{4, "開始"}, {7, "情報"}, {8, battle_.escapeAllowed != 0 ? "逃走" : nullptr}});
        }
        // Tested after the battle case, so battle commands appear at any opening step while the
        // base and dungeon commands wait for step 5.
        if (playerfields::getInt(app_->player, mainfields::OpeningStep) < LabelsFromStep) {
            return {};
        }
        if (view == ViewBase) {
            return at({{0, "ｼｽﾃﾑ"},
                       {1, "実績"},
                       {2, "メモ"},
                       {3, storyFlag(MizuhaFlag) ? "ミズハ" : nullptr},
                       {4, storyFlag(DungeonViewFlag) ? "探索" : nullptr},
                       {5, "方針"},
                       {7, "情報"},
                       {8, storyFlag(RecruitFlag) ? "勧誘" : nullptr}});
        }
        if (view == ViewDungeon) {
            return at({{0, "ｼｽﾃﾑ"}, {1, "実績"}, {2, "メモ"}, {4, "拠点"}, {5, "指示"}});
        }
        return {};
    }
    if (view != ViewBase && view != ViewDungeon) {
        return {};
    }
    bool const base = view == ViewBase;
    switch (s.menu) {
    case MenuOrders:
        if (s.item == 1) {
            return at({{1, "時間"}, {2, "素材"}, {3, "戦闘"}, {4, base ? "突撃" : nullptr}, {5, "ﾘﾐｯﾀ"}, {7, "号令"}});
        }
        return {};
    case MenuParty: {
        int const row = valueAt(MenuParty, 2);
        if (!base || s.item != 3) {
            return {};
        }
        if (row >= 1 && row <= 6) {
            return at({{1, "↑↑"}, {4, "↑増"}, {7, "↓減"}, {8, "↓↓"}});
        }
        // Rows 7 to 10 stand for skills 0 to 3, so row 9 reads skill 2. A skill of 0 offers
        // learning alone; any other value offers forgetting, changing and strengthening, and
        // weakening is added just for values above 0. An out-of-range member reads as 0.
        if (row >= 7 && row <= 10) {
            int const member = valueAt(MenuParty, 1);
            int const skill = member > 0 && member < GuildMemberCount
                                  ? GuildMember(app_->player.members[member]).skill(row - 7)
                                  : 0;
            return at({{1, skill != 0 ? "忘却" : nullptr},
                       {2, skill != 0 ? "変更" : nullptr},
                       {4, skill != 0 ? "↑強" : "習得"},
                       {7, skill > 0 ? "↓弱" : nullptr}});
        }
        if (row >= 11 && row <= 14) {
            bool const naming = storyFlag(NamingFlag);
            return at({{1, naming ? "合成" : nullptr}, {4, "変更"}, {7, naming ? "命名" : nullptr}});
        }
        return {};
    }
    case MenuViewChange:
        return base ? "探索" : "拠点";
    case MenuSweets:
        // The full-width space is not an empty string, so it enables the button of a filled slot
        // without visible text.
        return base && getSweetsSlot(button) != 0 ? "　" : "";
    default:
        return {};
    }
}

// Opacity of the old picture laid over the new view. With 30 frames left the step is 0, with 1
// left it is 29; the clamp keeps a longer countdown inside the easing table.
int SceenMain::viewTransitionAlpha() const
{
    int const step = std::clamp(cutToInt(TransitionFrames - viewTransition), 0, DrawContext::EasingSteps - 1);
    return cutToInt((1 - app_->draw.easeA[step]) * 255);
}

void SceenMain::drawViewTransition()
{
    if (viewTransition <= 0) {
        return;
    }
    ovkit::SetBlendModeParam(BlendAlpha, viewTransitionAlpha());
    ovkit::PutGraph(0, 0, state().backdrop, 0);
    noBlend();
    viewTransition -= 1;
}

// Derives the card's look from the remaining wait alone. At 30 elapsed frames the fade-in gives
// alpha 127 and top 125. The fade-in is tested first, so a total length of 120 or less passes
// straight into the fade-out, where a wait of 30 again gives 127.
SceenMain::OpeningCardLook SceenMain::openingCardLook(int wait, int length)
{
    OpeningCardLook look;
    if (wait < 1) {
        return look;
    }
    look.drawn = true;
    int const elapsed = length - wait;
    if (elapsed < CardFadeFrames) {
        look.alpha = elapsed * 255 / CardFadeFrames;
        look.top = cutToInt(100 + elapsed * 50.0 / CardFadeFrames);
    } else if (wait > CardFadeFrames) {
        look.alpha = 255;
    } else {
        look.fadingOut = true;
        look.alpha = wait * 255 / CardFadeFrames;
    }
    return look;
}

void SceenMain::drawOpeningCard() { openingCardFrame(true); }

void SceenMain::openingCardFrame(bool pictures)
{
    OpeningCardLook const look = openingCardLook(openingWait, openingWaitLength);
    if (!look.drawn) {
        return;
    }
    if (look.fadingOut) {
        // Written on each fade-out frame, drawn or not, so the base view lies beneath the card as
        // it clears.
        app_->player.mainScreenMode() = ViewBase;
    }
    if (!pictures) {
        return;
    }
    std::uint32_t const black = ovkit::PackColorCode(0, 0, 0);
    // Fading in, the black is solid and the card alone appears over it. Fading out, black and card
    // share one alpha, so the view shows through both.
    if (look.fadingOut) {
        ovkit::SetBlendModeParam(BlendAlpha, look.alpha);
        ovkit::PutBox(0, 0, 800, 600, black, 1);
    } else {
        noBlend();
        ovkit::PutBox(0, 0, 800, 600, black, 1);
        ovkit::SetBlendModeParam(BlendAlpha, look.alpha);
    }
    drawFixedPicture(CardImage, 50, look.top, 750, look.top + 600);
}

// Picks the unit panel's form from the party menu's depth and row; 0 is the plain form. Rows 7 to
// 10 and 11 to 14 are the same skill and equipment ranges menuBarLabel uses, so the two must
// change together.
int SceenMain::unitPanelMode() const
{
    SceenState const& s = *state_;
    if (s.menu != MenuParty) {
        return 0;
    }
    int const row = valueAt(MenuParty, 2);
    int const choice = valueAt(MenuParty, 3);
    if (s.item >= 3 && row == 15) {
        return 1;
    }
    if (s.item >= 3 && row >= 7 && row <= 10) {
        return 2;
    }
    if (s.item >= 4 && row >= 11 && row <= 14 && (choice == 4 || choice == 2)) {
        return 3;
    }
    return 0;
}

// Lays one picture three times: translucent, added at 50, then as a glow. The glow blend is still
// set on return, so callers choose their own before drawing on the panel; text colour and
// brightness are reset to white.
void SceenMain::drawLeftBackdrop(bool pulsing)
{
    ovkit::SetBlendModeParam(BlendAlpha, 200);
    drawFixedPicture(LeftBackdropImage, 15, 40, 475, 540);
    DrawContext& context = app_->draw;
    ovkit::SetBlendModeParam(BlendAdd, 50);
    context.drawPicture();
    context.setGlowBlend(pulsing, 1.0, state().frameCounter);
    context.drawPicture();
    context.textColor = ovkit::PackColorCode(255, 255, 255);
    ovkit::SetBrightColor(255, 255, 255);
}

// Layers the picture like the left panel, but its glow is always pulsing and it ends with blending
// off.
void SceenMain::drawRightBackdrop()
{
    ovkit::SetBlendModeParam(BlendAlpha, 200);
    drawFixedPicture(RightBackdropImage, 480, 40, 790, 390);
    DrawContext& context = app_->draw;
    ovkit::SetBlendModeParam(BlendAdd, 50);
    context.drawPicture();
    context.textColor = ovkit::PackColorCode(255, 255, 255);
    ovkit::SetBrightColor(255, 255, 255);
    context.setGlowBlend(true, 1.0, state().frameCounter);
    context.drawPicture();
    noBlend();
}
