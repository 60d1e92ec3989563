// The battle result screen: the experience a shown battle's victory gave,
// moved into the winning party's gauges and levels.
#pragma once

#include <cstdint>

#include "SceenBase.h"

class GuildMember;
class SceenMain;

// The experience gauge's filled width of 200: nothing for a maximum of 0 or
// less, never past the gauge.
int battleGaugeWidth(std::int32_t progress, std::int32_t maximum);

class SceenVunBattleResult : public SceenBase {
public:
    static constexpr int OpenFrames = 10;
    static constexpr int CountDownFrames = 120;

    bool update(int event) override;
    void setup(int id, GameApplication* application) override { bindState(id, application); }
    void draw() override;
    void stepUndrawn() override;
    void onOpen() override;
    void onClose() override;

    SceenMain* main = nullptr;  // the world and its battle, bound by the manager

    int countDown() const { return countDown_; }
    bool moving() const { return moving_; }
    bool hurry() const { return hurry_; }

private:
    // The party's member in slot i, or null for an empty slot (or a party or
    // member index no record has).
    bool member(int i, int* id) const;
    void tick();
    // One step of a member's gauge; true when it moved.
    bool stepGauge(GuildMember& m);
    // A hurried member's gauges run to the end, level by level; true when
    // it moved. The count-down falls as the steps it stands for would.
    bool finishGauges(GuildMember& m);
    void levelUp(GuildMember& m);
    void decide();
    void drawMember(int slot, int id);

    std::int32_t countDown_ = 0;
    bool moving_ = false;
    bool hurry_ = false;
};
