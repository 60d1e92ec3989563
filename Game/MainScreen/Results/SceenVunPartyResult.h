// The party result screen: a party home from the dungeon, its members'
// levels gained and its loot, and the greeting at the dismissal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "SceenBase.h"

class SceenMain;

class SceenVunPartyResult : public SceenBase {
public:
    static constexpr int CountDownAtOpen = 300;
    static constexpr int ItemsPerRow = 12;

    bool update(int event) override;
    void setup(int id, GameApplication* application) override { bindState(id, application); }
    void draw() override;
    void stepUndrawn() override;
    void onOpen() override;
    void onClose() override;

    // The greeting's two sets, by the draw of 0-5: the familiar one for
    // members 60-62, the polite one for the others.
    static char const* greeting(int member, int draw);
    // Item k's corner among n: twelve to a row, the rows sharing 120 pixels.
    static void lootCell(int k, std::size_t n, int* x, int* y);
    // "<party>が帰還しました！", or the routed party's line.
    std::string headline() const;

    std::int32_t countDown() const { return countDown_; }
    std::int32_t itemsAnnounced() const { return announced_; }

    SceenMain* main = nullptr;  // the world and its battle, bound by the manager

private:
    // The party shown, 0 when the index is outside the parties.
    int party() const;
    std::vector<int> const* loot() const;
    // The count-down's step and the reveal's sound: the items shown.
    int advanceReveal();
    void dismiss();
    void drawMembers();
    void drawLoot(int shown);

    std::int32_t countDown_ = 0;
    std::int32_t announced_ = 0;
};
