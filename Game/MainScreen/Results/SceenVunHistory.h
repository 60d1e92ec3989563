// The achievements screen: every achievement as a figure in a grid of ten
// to a row, its title and description on hover.
#pragma once

#include <cstdint>
#include <string>

#include "PartsOfMouseTarget.h"
#include "SceenBase.h"

// A cell of the grid, standing for a list position.
class SceenVunHistoryMouseTarget : public PartsOfMouseTarget {
public:
    std::int32_t achievement = -1;
    std::int32_t listIndex = -1;
};

class SceenVunHistory : public SceenBase {
public:
    static constexpr int Capacity = 1000;
    static constexpr int StateShown = 1;
    static constexpr int StateHidden = 3;

    bool update(int event) override;
    void setup(int id, GameApplication* application) override { bindState(id, application); }
    void draw() override;
    void stepUndrawn() override;
    void onOpen() override;
    void onClose() override;

    int listed() const { return count_; }
    int stateAt(int position) const { return position >= 0 && position < count_ ? states_[position] : 0; }
    int topRow() const { return topRow_; }
    int lastTopRow() const { return lastTopRow_; }
    SceenVunHistoryMouseTarget const& cell(int position) const { return cells_[position]; }
    // "解放実績 : unlocked / listed　経験値ボーナス : bonus％"
    std::string summary() const;

private:
    void buildList();
    bool previousTierUnlocked(int id) const;
    // Places the cells of the page in view; only they can be hovered.
    void layOut();
    void hover();
    void drawCells();

    std::int32_t ids_[Capacity];
    std::int32_t states_[Capacity];
    int count_ = 0;
    SceenVunHistoryMouseTarget cells_[Capacity];
    std::int32_t topRow_ = 0;
    std::int32_t lastTopRow_ = 0;
};
