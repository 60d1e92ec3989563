// The battle's damage popups and hit particles: added by the hits with their
// scatter drawn at once, aged once a frame of a shown battle, drawn by the
// battle view; and the drift of the battle block of the frame timers.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "Ovkit.h"

class DrawContext;
struct GlobalTimers;
struct NumberSheet;

// Entries in insertion order, at most N: a full queue lets its oldest entry
// go, since a battle of many hits must not grow without end.
template <typename Entry, int N>
class EffectQueue {
public:
    static constexpr int Capacity = N;

    void clear() { count_ = 0; }
    void push(Entry const& entry)
    {
        if (count_ == N) {
            std::move(entries_.begin() + 1, entries_.end(), entries_.begin());
            --count_;
        }
        entries_[static_cast<std::size_t>(count_++)] = entry;
    }
    // Every entry's life drops by 1; the spent ones go, the rest keep their order.
    void age()
    {
        int kept = 0;
        for (int i = 0; i < count_; ++i) {
            Entry& entry = entries_[static_cast<std::size_t>(i)];
            entry.life -= 1;
            if (entry.life > 0) {
                entries_[static_cast<std::size_t>(kept++)] = entry;
            }
        }
        count_ = kept;
    }
    int size() const { return count_; }
    Entry const& operator[](int i) const { return entries_[static_cast<std::size_t>(i)]; }
    Entry const* begin() const { return entries_.data(); }
    Entry const* end() const { return entries_.data() + count_; }

private:
    std::array<Entry, N> entries_{};
    int count_ = 0;
};

// Where a hit's effect lands over a unit's card: a scatter of four draws of
// up to 20 each, made in this order whether or not anything is added.
struct EffectScatter {
    int x, y;
};
EffectScatter scatterOverCard(int cardX, int cardY, int extent1, int extent2);

struct DamagePopup {
    int y;
    int x;
    int value;  // its absolute value is drawn
    int type;   // 0 damage, 1 heal
    int life;   // frames left
    std::uint8_t large;  // 18 x 24 digits in place of 12 x 16; battle popups keep them small
    int subKind;  // colour variant of a damage popup
};

class DamagePopupList {
public:
    static constexpr int Life = 60;
    static constexpr int DigitSheet = 2;  // the number sheet of 12 x 16 digits
    static constexpr int Rise = 50;       // how far a digit jumps
    static constexpr int PlaceDelay = 2;  // frames per digit place

    void bind(DrawContext* draw);
    // Empties the list and takes the digits and the miss picture from the draw context.
    void clear();
    void add(int x, int y, int value, int type, int subKind);
    // A popup over a unit's card, scattered (four draws).
    void addOverCard(int cardX, int cardY, int extent1, int extent2, int value, int type);
    void age() { popups_.age(); }
    // Defined with the battle view (BattleEffectsDrawing.cpp).
    void draw();

    // The top edge of the digit at a place (0 the units) of a popup with
    // that much life left, over its top line.
    int digitTop(int topLine, int life, int place) const;

    EffectQueue<DamagePopup, 128> const& popups() const { return popups_; }

private:
    DrawContext* draw_ = nullptr;
    NumberSheet const* digits_ = nullptr;
    ovkit::RESOURCE_HANDLE miss_ = 0;
    EffectQueue<DamagePopup, 128> popups_;
};

struct BattleParticle {
    int kind;  // 2 hit, 3 down burst
    double x, y;
    double life;
    int lifeLength;
    double scale;
    int red, green, blue;
    int extra;
};

class BattleParticleList {
public:
    static constexpr int Life = 20;
    static constexpr int HitEffect = 2;    // the spinning picture of a hit
    static constexpr int BurstEffect = 1;  // the flash of a unit going down

    void bind(DrawContext* draw);
    // Empties the list, zeroes the countdown and takes the pictures from the draw context.
    void clear();
    // A negative kind adds nothing.
    void add(int kind, double x, double y, int red, int green, int blue, double scale, int extra);
    // One white particle; the colour code is kept by the caller (always 0).
    void spawnHit(int kind, double x, double y, int colourCode, double scale, int extra);
    // One hit particle over a unit's card, scattered (four draws).
    void spawnHitOverCard(int kind, int cardX, int cardY, int extent1, int extent2, int colourCode, double scale,
                          int extra);
    void age();
    // Defined with the battle view (BattleEffectsDrawing.cpp).
    void draw();

    EffectQueue<BattleParticle, 256> const& particles() const { return particles_; }
    int countdown() const { return countdown_; }

private:
    DrawContext* draw_ = nullptr;
    ovkit::RESOURCE_HANDLE hit_ = 0;
    ovkit::RESOURCE_HANDLE burst_ = 0;
    int countdown_ = 0;
    EffectQueue<BattleParticle, 256> particles_;
};

// Once a frame of a shown battle after the entry slide: the animation counter
// steps (599 wraps to 0), two values are drawn, the working timers count
// down and the refill timer starts again when it ran out.
void driftBattleBackground(GlobalTimers& timers);
