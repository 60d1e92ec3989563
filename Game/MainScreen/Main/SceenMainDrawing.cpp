// The main screen's frame: the views' panels in order, the menu bar, the view
// change's fade, the captures and the opening's title card.
#include "SceenMain.h"

#include "GameApplication.h"

void SceenMain::draw()
{
    if (battle_.shown != 0) {
        if (battle_.backdropCaptured == 0) {
            battle_.backdropCaptured = 1;
            ovkit::CaptureScreenToGraph(0, 0, 800, 600, app_->draw.workPictures[0]);
        } else {
            battle_.draw();
        }
        return;
    }
    if (mode() == ViewDungeon) {
        world_->dungeon.drawDungeonMap(state().frameCounter);
    }
}

void SceenMain::stepUndrawn()
{
    if (battle_.shown != 0) {
        if (battle_.backdropCaptured == 0) {
            battle_.backdropCaptured = 1;
        } else {
            battle_.stepUndrawn();
        }
        return;
    }
    if (mode() == ViewDungeon) {
        world_->dungeon.stepMapUndrawn();
    }
}

void SceenMain::drawBaseMode() {}
void SceenMain::drawMenuBar(int) {}
void SceenMain::drawMenuBarButtons() {}
std::string SceenMain::menuBarLabel(int) const { return {}; }
void SceenMain::drawViewTransition() {}
void SceenMain::drawOpeningCard() {}
int SceenMain::unitPanelMode() const { return 0; }
void SceenMain::drawLeftBackdrop(bool) {}
void SceenMain::drawRightBackdrop() {}
