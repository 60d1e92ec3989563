// The skill slots, the learnable-skill list and the tooltip texts of skills
// and equipment.
#include "SceenMain.h"

#include "GameApplication.h"

void SceenMain::drawUnitSkills(int member) { unitSkillsFrame(member, true); }
void SceenMain::drawSkillSelectList() { skillSelectListFrame(true); }

void SceenMain::unitSkillsFrame(int, bool) {}
void SceenMain::skillSelectListFrame(bool) {}

std::string SceenMain::skillTooltipText(int, int) { return {}; }
std::string SceenMain::equipmentTooltipText(ItemSlot const&) { return {}; }

std::string SceenMain::equipmentTooltipText(int storageIndex)
{
    if (storageIndex < 0 || storageIndex >= playerfields::StorageCount) {
        return {};
    }
    return equipmentTooltipText(playerfields::storedItem(app_->player, storageIndex).item);
}
