// The recruit screen.
#include "SceenVunSeal.h"

#include <algorithm>
#include <string>

#include "BlendModes.h"
#include "Formatted.h"
#include "GameApplication.h"
#include "GuildMember.h"
#include "Ovkit.h"
#include "ResultDrawing.h"
#include "SceenRegions.h"

namespace {

// Offers the members who can be recruited as a scrolling grid and has the player confirm one.
// buildList collects them on opening, layOut places the page in view, a tick marks the hovered
// cell, and decide first asks and on a later call reads the answer. The chosen member's number is
// left in the shared recruitChosen, which opening and cancelling set to 0.
constexpr int SealPanelImage = 158;
constexpr int NoticeFont = 9;
constexpr int FigureDirection = 3;

// The panel's corner as the grid counts from it; the panel itself sits 15 higher.
struct SealPanel {
    int x, y, width, height;

    // Centres the picture on an 800 by 600 area: a 600 wide image would start at x 100.
    explicit SealPanel(DrawContext const& context)
        : x((800 - context.imageWidth(SealPanelImage)) / 2),
          y((600 - context.imageHeight(SealPanelImage)) / 2),
          width(context.imageWidth(SealPanelImage)),
          height(context.imageHeight(SealPanelImage))
    {
    }
};

}  // namespace

void SceenVunSeal::onOpen()
{
    SceenState& s = state();
    openBaseScreen(*this, *app_);
    s.openFlash = 10;
    buildList();
    // Drops any choice left from an earlier visit, so that a value found after closing belongs to
    // this one.
    app_->sceens.recruitChosen = 0;
}

void SceenVunSeal::onClose() { closeBaseScreen(*this); }

void SceenVunSeal::buildList()
{
    std::fill(std::begin(members_), std::end(members_), -1);
    // All cells are cleared, not just those about to be filled, so nothing from an earlier, longer
    // list survives. They stay hidden until layOut runs from draw or stepUndrawn.
    for (SceenVunSealMouseTarget& cell : cells_) {
        cell.reset();
        cell.shown = 0;
        cell.enabled = 0;
        cell.slideIn = 0;
        cell.hovered = 0;
        cell.member = -1;
        cell.listIndex = -1;
    }
    topRow_ = 0;
    count_ = 0;
    // Starts at 1 because member 0 is not a candidate, and stops at Capacity to stay inside cells_
    // and members_.
    for (int m = 1; m < GuildMemberCount && count_ < Capacity; ++m) {
        GuildMember const g(app_->player.members[m]);
        if (g.get(GuildMember::Recruitable) != 1 || g.get(GuildMember::InGuild) == 1) {
            continue;
        }
        SceenVunSealMouseTarget& cell = cells_[count_];
        cell.member = m;
        cell.listIndex = count_;
        cell.enabled = 1;
        cell.slideIn = 1;
        cell.dimmed = 0;
        members_[count_] = m;
        // Overwritten for each member found, so it ends as the last list position: 5 members leave
        // 4.
        state().valueMaximum[state().cell()] = count_;
        ++count_;
    }
    lastTopRow_ = results::lastGridTopRow(count_);
}

void SceenVunSeal::layOut()
{
    SealPanel const panel(app_->draw);
    results::layOutGridPage(cells_, count_, topRow_, panel.x, panel.y);
}

void SceenVunSeal::hover()
{
    app_->infoBar.setText("");
    hoverRegions(*app_, cells_, count_);
    for (int k = 0; k < count_; ++k) {
        if (cells_[k].hovered != 0) {
            std::string const& name = app_->battleUnits.units[cells_[k].member].name;
            app_->infoBar.setText(formatted("『%s』を勧誘し、パーティーに加えます。", name.c_str()).c_str());
        }
    }
}

bool SceenVunSeal::update(int event)
{
    SceenState& s = state();
    switch (event) {
    case SceenEventTick:
        hover();
        break;
    case SceenEventDecide:
        decide();
        break;
    case SceenEventCancel:
        // A cancel may come while input is off for the question, so input is turned on again
        // before closing.
        s.inputOn = 1;
        app_->sceens.recruitChosen = 0;
        app_->sound.playSe(29);
        onClose();
        break;
    default:
        scrollRows(event, topRow_, lastTopRow_);
        break;
    }
    return true;
}

void SceenVunSeal::decide()
{
    if (state().inputOn == 0) {
        // The decide comes again while the question is out: only its answer
        // counts, whatever the mouse is over by now.
        if (app_->sceens[SceenIdConfirm].closed == 0) {
            return;
        }
        // This call is made for the answer. On 0 the screen closes with recruitChosen still
        // holding the member; otherwise it stays open.
        if (askConfirm("", -1, -1) == 0) {
            onClose();
        }
        return;
    }
    for (int k = 0; k < count_; ++k) {
        SceenVunSealMouseTarget const& cell = cells_[k];
        if (cell.shown == 0 || cell.hovered == 0) {
            continue;
        }
        // Stored before the question goes out, because the visit that reads the answer does not
        // look at the cells again.
        app_->sceens.recruitChosen = cell.member;
        std::string const& name = app_->battleUnits.units[cell.member].name;
        askConfirm(formatted("%sを勧誘しますか？", name.c_str()).c_str(), -1, -1);
        return;
    }
}

void SceenVunSeal::stepUndrawn()
{
    stepFallingOpenFlash(state());
    if (count_ > 0) {
        layOut();
    }
}

void SceenVunSeal::draw()
{
    SceenState& s = state();
    DrawContext& context = app_->draw;
    results::drawBaseBackdrop(*this, context);

    SealPanel const panel(context);
    // Lifts the picture by 15 without moving the grid, which is laid out from panel.y.
    int const top = panel.y - 15;
    drawFallingOpenFlash(context, s, SealPanelImage, panel.x, top, panel.x + panel.width, top + panel.height);
    int const t = s.frameCounter;
    ovkit::SetBrightColor(255, 255, 255);
    context.picture = context.imageGraph(SealPanelImage);
    context.setRect(panel.x, top, panel.x + panel.width, top + panel.height);
    // The same picture is drawn twice: once blended at 200, then added on top at a strength that
    // pulses over 120 counts.
    ovkit::SetBlendModeParam(BlendAlpha, 200);
    context.drawPicture();
    ovkit::SetBlendModeParam(BlendAdd, static_cast<int>(50 + 50 * triangleWave(t % 120, 120)));
    context.drawPicture();

    // An empty list ends the drawing here, before the grid, the scroll bar and the info bar.
    if (count_ == 0) {
        ovkit::SetBlendModeParam(BlendNone, 255);
        context.left = panel.x + 120;
        context.top = panel.y + 225;
        context.textColor = ovkit::PackColorCode(255, 255, 255);
        context.edgeColor = ovkit::PackColorCode(0, 0, 0);
        context.drawString(NoticeFont, "勧誘対象はいないみたいです", true, 1.0);
        return;
    }

    layOut();
    int const first = results::GridColumns * topRow_;
    // The second condition cuts the last page short when the members do not fill it.
    for (int n = 0; n < results::GridPage && first + n < count_; ++n) {
        SceenVunSealMouseTarget& cell = cells_[first + n];
        results::drawGridCell(*app_, cell, cell.left, cell.top, cell.member, FigureDirection, t);
    }
    results::drawScrollBar(context, results::scrollBarX(context), panel.y + 100, topRow_, lastTopRow_ + 1);
    ovkit::SetBlendModeParam(BlendNone, 255);
    app_->infoBar.draw();
}
