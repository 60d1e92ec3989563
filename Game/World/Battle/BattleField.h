// The battle field's rules beside its object slots (GadgetBattleUnit): what a
// boss battle makes of an enemy's HP.
#pragma once

// An enemy's maximum HP in a boss battle on a floor: scaled by its kind
// (unit ids below 110 x60, unit 325 x45, the rest x18), then by the depth.
int bossMaximumHp(int unitId, int maximumHp, int floor);
