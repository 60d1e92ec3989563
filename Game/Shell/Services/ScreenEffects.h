// The application's effect holders that live beside the battle's lists: the
// screen effects, aged once a frame by the screen machine before any screen,
// and the battle effect layer with its marker, cleared at each battle start.
#pragma once

#include <cstdint>

class DrawContext;
class GadgetBattleUnit;
struct GadgetFilePlayer;
struct GlobalTimers;

class ScreenEffectList {
public:
    // Keeps the clocks whose event count-down holds the draw back.
    void bind(GlobalTimers* clocks);
    // Once a frame, before the screens: outside an event (its count-down at
    // 0 or below) one value is drawn from the game's generator and kept, so
    // the generator moves on with every quiet frame. No road of the game adds
    // a screen effect, so there is nothing else to age.
    void age();

    // The value the last quiet frame drew, -1 before the first.
    int lastDraw() const { return lastDraw_; }

private:
    GlobalTimers* timers_ = nullptr;
    int lastDraw_ = -1;
};

// What the battle's effects draw with, bound once the tables have loaded.
class BattleEffectLayer {
public:
    DrawContext* draw = nullptr;
    GlobalTimers* timers = nullptr;
    GadgetBattleUnit* battleUnits = nullptr;
    GadgetFilePlayer* player = nullptr;
    std::int32_t marker = 0;

    void bind(DrawContext* drawContext, GlobalTimers* clocks, GadgetBattleUnit* units, GadgetFilePlayer* playerRecord);
    // Every battle starts with the marker at 0.
    void clearBattleMarker() { marker = 0; }
};
