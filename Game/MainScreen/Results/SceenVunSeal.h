// The recruit screen: the members who may join, as figures in a grid; the
// one chosen and confirmed is left for the menu bar to place.
#pragma once

#include <cstdint>

#include "PartsOfMouseTarget.h"
#include "SceenBase.h"

// A grid cell, standing for a list position and its member.
class SceenVunSealMouseTarget : public PartsOfMouseTarget {
public:
    std::int32_t member = -1;
    std::int32_t listIndex = -1;
};

class SceenVunSeal : public SceenBase {
public:
    static constexpr int Capacity = 300;

    bool update(int event) override;
    void setup(int id, GameApplication* application) override { bindState(id, application); }
    void draw() override;
    void stepUndrawn() override;
    void onOpen() override;
    void onClose() override;

    int listed() const { return count_; }
    int memberAt(int position) const { return position >= 0 && position < count_ ? members_[position] : -1; }
    int topRow() const { return topRow_; }
    int lastTopRow() const { return lastTopRow_; }
    SceenVunSealMouseTarget const& cell(int position) const { return cells_[position]; }

private:
    void buildList();
    // Places the cells of the page in view; every other cell is hidden, so
    // only what is drawn can be hovered and chosen.
    void layOut();
    void hover();
    void decide();

    std::int32_t members_[Capacity];
    int count_ = 0;
    SceenVunSealMouseTarget cells_[Capacity];
    std::int32_t topRow_ = 0;
    std::int32_t lastTopRow_ = 0;
};
