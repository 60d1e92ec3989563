// The cursor over a screen's state grid, moved by keys, pad and wheel.
#include <algorithm>

#include "GameApplication.h"

void GameApplication::moveCursor(SceenState& state, int valueStep, int pageStep, int itemStep, int menuStep,
                                 int sound)
{
    if (sound != -1) {
        if (sound != 0) {
            this->sound.playSe(sound, false);
        } else if (valueStep != 0 || pageStep != 0 || menuStep != 0) {
            this->sound.playSe(valueStep > 0 || pageStep > 0 || menuStep > 0 ? 33 : 34, false);
        }
    }
    if (itemStep != 0) {
        if (sound != -1) {
            this->sound.playSe(itemStep > 0 ? 16 : 17, false);
        }
        input.delayRepeat();
    }
    // Maxima come from list builders: kept inside the grid.
    state.menuMaximum = std::clamp(state.menuMaximum, 0, SceenState::Menus - 1);
    state.itemMaximum = std::clamp(state.itemMaximum, 0, SceenState::Items - 1);
    int const old = state.cell();
    if (old >= 0 && old < SceenState::Cells) {
        state.value[old] += valueStep;
        state.cursorRow[old] += valueStep;
        state.value[old] += pageStep * (state.pageLastRow[old] + 1);
    }
    state.item += itemStep;
    state.menu += menuStep;
    if (state.menu < 0) {
        state.menu = state.menuMaximum;
    } else if (state.menu > state.menuMaximum) {
        state.menu = 0;
    }
    if (state.item < 0) {
        state.item = state.itemMaximum;
    } else if (state.item > state.itemMaximum) {
        state.item = 0;
    }
    int const cell = state.cell();
    std::int32_t& value = state.value[cell];
    std::int32_t& row = state.cursorRow[cell];
    // Entering a deeper item starts it from its top.
    if (itemStep > 0) {
        value = 0;
        row = 0;
    }
    int const last = state.pageLastRow[cell];
    int const maximum = std::min(state.valueMaximum[cell], SceenState::Values - 1);
    // A step above the page's first row scrolls the page: the row stays on it.
    row = std::max(0, std::min(row, last));
    if (value > maximum) {
        value = maximum;
        row = std::min(last, maximum);
    }
    if (value < 0) {
        value = 0;
        row = 0;
    }
    if (value < row) {
        value = row;
    }
    if (value >= 0 && value < SceenState::Values && state.valueTimers[cell][value] == 0) {
        state.valueTimers[cell][value] = 20;
    }
    state.pulse = 200;
}
