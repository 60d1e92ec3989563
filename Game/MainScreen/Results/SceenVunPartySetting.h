// The party setting screen: the formed parties with their names, move
// policies, aggressiveness and retry settings to step through.
#pragma once

#include <cstdint>
#include <string>

#include "PartsOfMouseTarget.h"
#include "SceenBase.h"

// A party's row: its member cells, standing for a party and a list position.
class SceenVunPartySettingMouseTarget : public PartsOfMouseTarget {
public:
    std::int32_t party = 0;
    std::int32_t listIndex = -1;
};

class SceenVunPartySetting : public SceenBase {
public:
    static constexpr int Blocks = 24;
    static constexpr int VisibleRows = 7;
    enum Toggle : int { NameToggle = 0, PolicyToggle = 1, AggressivenessToggle = 2, RetryToggle = 3, Toggles = 4 };

    struct Block {
        SceenVunPartySettingMouseTarget row;
        PartsOfMouseTarget toggles[Toggles];
    };

    bool update(int event) override;
    void setup(int id, GameApplication* application) override { bindState(id, application); }
    void draw() override;
    void stepUndrawn() override;
    void onOpen() override;
    void onClose() override;

    int listed() const { return listed_; }
    int topRow() const { return topRow_; }
    int lastTopRow() const { return lastTopRow_; }
    Block const& block(int position) const { return blocks_[position]; }

    // A setting's label and its explanation; a value outside 0-2 reads as 0.
    static char const* label(int toggle, std::int32_t value);
    static char const* explanation(int toggle, std::int32_t value);

private:
    void buildList();
    // Places the rows in view and their toggles; every other toggle is hidden,
    // so a click finds only what is drawn.
    void layOut();
    void hoverToggles(bool countPresses);
    void decide();
    void act(Block& block, int toggle);
    void rename(Block& block);
    std::int32_t settingValue(int party, int toggle) const;
    std::string nameOf(int party) const;

    Block blocks_[Blocks];
    int listed_ = 0;
    std::int32_t topRow_ = 0;
    std::int32_t lastTopRow_ = 0;
};
