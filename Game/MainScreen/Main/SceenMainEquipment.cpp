// The equipment selection list (equippable, stored and developable items) and
// the material list.
#include "SceenMain.h"

#include "GameApplication.h"

void SceenMain::drawWeaponSelectList() { weaponSelectListFrame(true); }
void SceenMain::drawMaterialList() { materialListFrame(true); }

void SceenMain::weaponSelectListFrame(bool) {}
void SceenMain::materialListFrame(bool) {}
